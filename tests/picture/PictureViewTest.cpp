// View rotation and its brackets, the draw matrix, coordinates back from the picture, and the model viewport and
// "*ACTIVE" view record the writers store, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "PictureTestDoubles.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvViewports.h"
#include "support/ModelTestHelpers.h"

using ptest::PictureOfLines;
using ptest::TReaderPictureDouble;
using qtest::ExpectNear;
using qtest::kPi;

namespace {

// The picture's functions take degrees, the standard cosine and sine radians; expected values go
// through this.
double Deg(double ADegrees) { return ADegrees * kPi / 180; }

// Counts the two rotation events. A handler is a plain function with a self pointer, so the
// functions are static and get the counter back by a cast.
struct TRotationCounter {
  int Before = 0, After = 0;
  static void OnBefore(void* ASelf, TObject*) { ++static_cast<TRotationCounter*>(ASelf)->Before; }
  static void OnAfter(void* ASelf, TObject*) { ++static_cast<TRotationCounter*>(ASelf)->After; }
  // The picture keeps the address of this counter, so the counter must stay in place while the
  // picture can still be turned.
  void Watch(TkvCADImage& APicture)
  {
    APicture.OnBeforeRotate = {&OnBefore, this};
    APicture.OnAfterRotate = {&OnAfter, this};
  }
};

// One turn and what it must leave behind. Bad marks a view that is no longer a right-angle turn
// about Z, and ZRotate is the angle about Z that the picture reports.
struct TRotateCase {
  const char* Name;
  TkvAxes Axis;
  double Angle;
  bool Bad;
  double ZRotate;
  TFPoint XImage;  // where the layout rotation takes (1, 0, 0)
};

void PrintTo(const TRotateCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class PictureRotateTable : public ::testing::TestWithParam<TRotateCase> {};

// Each case turns a new picture once, so the results do not build on each other.
TEST_P(PictureRotateTable, FlagTurnAboutZAndMatrix)
{
  const TRotateCase& c = GetParam();
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->Rotate(c.Axis, c.Angle);
  EXPECT_EQ(picture->GetBadRotation(), c.Bad);
  EXPECT_NEAR(picture->GetZRotate(), c.ZRotate, 1e-12);
  ExpectNear(TransformVector(TFPoint{1, 0, 0}, picture->GetCurrentLayout()->GetRotMatrix()), c.XImage, 1e-12);
  // Rotate opens and closes its own bracket, so the depth is back at 0.
  EXPECT_EQ(picture->GetRotCount(), 0);
}

// 450 about Z is reduced to 450 - 360 = 90 and takes the X axis to the Y axis. A full turn about X
// counts as none, but -90 about X sets the flag although it is a right angle, because the view
// leaves the XY plane; the X axis itself stays put under that turn.
INSTANTIATE_TEST_SUITE_P(
    Picture, PictureRotateTable,
    ::testing::Values(TRotateCase{"Z450", axisZ, 450, false, 90, {0, 1, 0}},
                      TRotateCase{"Z30", axisZ, 30, true, 30, {std::cos(Deg(30)), std::sin(Deg(30)), 0}},
                      TRotateCase{"X360", axisX, 360, false, 0, {1, 0, 0}},
                      TRotateCase{"XMinus90", axisX, -90, true, 0, {1, 0, 0}},
                      TRotateCase{"ZMinus45_4", axisZ, -45.4, true, -45.4,
                                  {std::cos(Deg(-45.4)), std::sin(Deg(-45.4)), 0}}));

// Brackets nest: only the first opening and the last closing announce anything, and the extents
// are worked out again at that last closing. Several turns thus cost one refresh.
TEST(PictureRotation, BracketsAnnounceOnceAndRefreshAtTheOuterEnd)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  TRotationCounter counter;
  counter.Watch(*picture);
  picture->DoBeforeRotate();
  picture->DoBeforeRotate();
  // Set directly on the layout, past Rotate, so any refresh seen later comes from the bracket
  // alone.
  picture->GetCurrentLayout()->SetRotMatrix(RotationMatrixZ(90));
  picture->DoAfterRotate();
  EXPECT_EQ(counter.After, 0);
  EXPECT_DOUBLE_EQ(picture->AbsWidth(), 125);  // not refreshed inside the bracket
  picture->DoAfterRotate();
  EXPECT_EQ(counter.Before, 1);
  EXPECT_EQ(counter.After, 1);
  // After the quarter turn the height of 50 has become the width: 50 * 1.25 = 62.5.
  EXPECT_DOUBLE_EQ(picture->AbsWidth(), 62.5);
  // A close without an open bracket still refreshes and announces; the depth stays 0.
  picture->DoAfterRotate();
  EXPECT_EQ(counter.After, 2);
  EXPECT_EQ(picture->GetRotCount(), 0);
  // A standard view made of two turns is one bracket.
  picture->RotToView(vdLeft);
  // One more of each event, although this view takes two turns: the count rises from 1 to 2 before
  // and from 2 to 3 after.
  EXPECT_EQ(counter.Before, 2);
  EXPECT_EQ(counter.After, 3);
  EXPECT_TRUE(picture->GetBadRotation());
}

// The angle is compared with a small tolerance: 1e-10 off is accepted, 0.1 off is not. Once a turn
// has left the axes, the answer is false even for an exact 90.
TEST(PictureRotation, RightAnglesUntilATurnOffTheAxes)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  EXPECT_TRUE(picture->IsRightAngleRotation(270.0000000001));
  EXPECT_FALSE(picture->IsRightAngleRotation(269.9));
  picture->Rotate(axisX, 10);
  EXPECT_FALSE(picture->IsRightAngleRotation(90));
  picture->RotToView(vdTop);
  EXPECT_FALSE(picture->IsRightAngleRotation(90));  // only the default view clears the flag
  picture->RotDefault();
  EXPECT_TRUE(picture->IsRightAngleRotation(90));
  EXPECT_EQ(picture->GetCurrentLayout()->GetRotMatrix(), IdentityMatrix);
}

// The layout's own turn of 90 is cancelled by an angle of -90 on the picture, not by the matrix,
// which stays the identity.
TEST(PictureRotation, TheTopViewUndoesTheLayoutsTurnAboutZAtTheNextDraw)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->GetCurrentLayout()->SetRotZAngle(90);
  picture->RotToView(vdTop);
  EXPECT_EQ(picture->GetZRotate(), -90);
  EXPECT_EQ(picture->GetCurrentLayout()->GetRotMatrix(), IdentityMatrix);
}

// The twist is written to the model layout's matrix as a whole. It does not go through Rotate,
// which is why 30 degrees leaves the bad-rotation flag clear here but sets it in the table above.
TEST(PictureRotation, TheViewTwistGoesToTheModelLayoutInOneBracket)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFVport* active = document->GetActiveVPort();
  active->SetViewTwistAngle(30);
  document->SetActiveVPort(active);
  TRotationCounter counter;
  counter.Watch(*picture);
  picture->ApplyViewTwist(document);
  EXPECT_EQ(counter.Before, 1);
  EXPECT_EQ(counter.After, 1);
  EXPECT_EQ(picture->GetLayout(0)->GetRotMatrix(), document->GetViewTwistMatrix());
  EXPECT_FALSE(picture->GetBadRotation());
  // The extents were applied again under the twist: 100 cos 30 + 50 sin 30 wide.
  EXPECT_NEAR(picture->GetPureExtents().Right - picture->GetPureExtents().Left,
              100 * std::cos(Deg(30)) + 50 * std::sin(Deg(30)), 1e-9);
}

// The decision rests on the z range of the box passed in, not on the picture's own drawing: 0 to 0
// is flat, while 0 to 5 is turned.
TEST(PictureRotation, OnlyADrawingOffTheGroundIsTurnedToTheDefault3DView)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  // Starts opposite to the expected result, so the first check shows that the function wrote it.
  bool flat = false;
  picture->RotateIf3D({0, 50, 0, 100, 0, 0}, flat);
  EXPECT_TRUE(flat);
  EXPECT_EQ(picture->GetCurrentLayout()->GetRotMatrix(), IdentityMatrix);
  picture->RotateIf3D({0, 50, 0, 100, 0, 5}, flat);
  EXPECT_FALSE(flat);
  EXPECT_TRUE(picture->GetBadRotation());
  // South-east isometric: the X axis is turned by -45 degrees about Z first.
  const TFPoint x = TransformVector(TFPoint{1, 0, 0}, picture->GetCurrentLayout()->GetRotMatrix());
  EXPECT_NEAR(x.X, std::cos(Deg(-45)), 1e-12);
}

// With CustomDraw on, as it is in a new picture, the matrix changes silently; with it off, each
// change signals both events once.
TEST(PictureDrawMatrix, ChangesAreAnnouncedOnlyWithoutCustomDraw)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  int announced = 0, changed = 0;
  struct TCount {
    static void Call(void* ASelf, TObject*) { ++*static_cast<int*>(ASelf); }
  };
  picture->OnMatrixChanged = {&TCount::Call, &announced};
  picture->setOnChange([&](const gfx::Graphic&) { ++changed; });
  picture->ScaleDrawMatrix(2, -2, 1);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(changed, 0);
  picture->CustomDraw = false;
  picture->TranslateDrawMatrix(10, 20, 0);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(changed, 1);
  // Scaling came first and the shift after it: 3 * 2 + 10 = 16 and 4 * -2 + 20 = 12. The silent
  // scaling therefore did take effect.
  EXPECT_EQ(picture->GetPoint(TFPoint{3, 4, 0}), (TPoint{16, 12}));
  EXPECT_EQ(picture->GetDraw().DrawMatrix, picture->GetDrawMatrix());
  // Scaling and shifting leave this at 0, even with the y axis mirrored; the turn by 30 degrees
  // below sets it to 1.
  EXPECT_EQ(picture->GetDraw().Additional, 0);
  picture->SetDrawMatrix(RotationMatrixZ(30));
  EXPECT_EQ(picture->GetDraw().Additional, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Coordinates.

TEST(PictureCoordinates, CentreAndCornerOfAFlatDrawing)
{
  // The line runs from (10, 20) to (110, 70). Starting away from the origin makes a forgotten
  // offset show up in the results.
  auto picture = PictureOfLines({{10, 70, 0, 110, 20, 0}});
  // With the default border the drawing starts a tenth into the picture (0.125 of 1.25).
  ExpectNear(picture->GetCADCoords(0.1, 0.1), {10, 20, 0}, 1e-9);
  picture->SetIsWithoutBorder(true);
  // Without the border the fractions 0 to 1 cover exactly the drawing's box, and y counts from its
  // lower edge: half of 100 and of 50, added to (10, 20), gives (60, 45).
  ExpectNear(picture->GetCADCoords(0.5, 0.5), {60, 45, 0}, 1e-9);
  ExpectNear(picture->GetCADCoords(0, 0), {10, 20, 0}, 1e-9);
  ExpectNear(picture->GetCADCoords(1, 1), {110, 70, 0}, 1e-9);
  // In the UCS of the header.
  picture->GetConverter()->HeadVarStructRef().UCSORG = {10, 20, 0};
  TFPoint inUCS;
  ExpectNear(picture->GetCADCoords(0.5, 0.5, inUCS), {60, 45, 0}, 1e-9);
  // The same point measured from the UCS origin: (60 - 10, 45 - 20). The return value stays in
  // world coordinates.
  ExpectNear(inUCS, {50, 25, 0}, 1e-9);
}

// Two ways to have no box: an empty drawing, and no current layout at all. Both give the origin
// and do not raise.
TEST(PictureCoordinates, NothingToWorkWithGivesTheOrigin)
{
  TReaderPictureDouble picture;
  picture.GetExtents();  // an empty drawing: no valid layout box
  ExpectNear(picture.GetCADCoords(0.5, 0.5), {0, 0, 0});
  picture.SetCurrentLayout(nullptr);
  ExpectNear(picture.GetCADCoords(0.5, 0.5), {0, 0, 0});
}

// ---------------------------------------------------------------------------------------------------------------
// The model viewport and the "*ACTIVE" view record.

TEST(PictureActiveVPort, AFlatModel)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  const TObjectPtr<TkvDXFVport> record = picture->CreateActiveVPort(0x2A);
  EXPECT_EQ(record->GetName(), u"*ACTIVE");
  EXPECT_EQ(record->GetHandle(), 0x2Au);
  EXPECT_DOUBLE_EQ(record->GetViewHeight(), 50);
  EXPECT_DOUBLE_EQ(record->GetViewAspectRatio(), 2);
  ExpectNear(record->GetViewCenterPoint(), {50, 25, 0});
  ExpectNear(record->GetViewDirection(), {0, 0, 1});
  ExpectNear(record->GetViewTarget(), {0, 0, 0});
  EXPECT_EQ(record->GetViewTwistAngle(), 0);
  EXPECT_EQ(record->GetCircleZoomPercent(), 100);
  ExpectNear(record->GetUCSOrigin(), {0, 0, 0});
  ExpectNear(record->GetUCSXDir(), {1, 0, 0});
  ExpectNear(record->GetUCSYDir(), {0, 1, 0});
  EXPECT_FALSE(record->GetUCSVP());
}

// The turned box is about 111.6 wide and 93.3 high, and its centre moves to about (30.8, 46.7).
// The viewport and the record are made from the same box and have to agree.
TEST(PictureActiveVPort, AModelWithAViewTwist)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFVport* active = document->GetActiveVPort();
  active->SetViewTwistAngle(30);
  document->SetActiveVPort(active);
  picture->ApplyViewTwist(document);
  const TObjectPtr<TkvDXFViewport> viewport = picture->CreateModelViewport(7);
  const TObjectPtr<TkvDXFVport> record = picture->CreateActiveVPort(0);
  // The box turned by 30 degrees: 100 cos 30 + 50 sin 30 wide, 100 sin 30 + 50 cos 30 high; the centre (50, 25)
  // turned likewise.
  const double c = std::cos(Deg(30)), s = std::sin(Deg(30));
  EXPECT_EQ(viewport->GetHandle(), 7u);
  EXPECT_NEAR(viewport->GetPSpaceWidth(), 100 * c + 50 * s, 1e-9);
  EXPECT_NEAR(viewport->GetMSpaceHeight(), 100 * s + 50 * c, 1e-9);
  EXPECT_NEAR(record->GetViewHeight(), 100 * s + 50 * c, 1e-9);
  EXPECT_NEAR(record->GetViewAspectRatio(), (100 * c + 50 * s) / (100 * s + 50 * c), 1e-12);
  ExpectNear(record->GetViewCenterPoint(), {50 * c - 25 * s, 50 * s + 25 * c, 0}, 1e-9);
  // The twist turns the picture within its own plane, so the direction of view still points
  // straight up.
  ExpectNear(record->GetViewDirection(), {0, 0, 1});
  EXPECT_NEAR(record->GetViewTwistAngle(), 30, 1e-4);  // carried as a single-precision value
}

TEST(PictureActiveVPort, TheVisibleAreaOfTheModelNarrowsTheView)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  // Without the border the model's 100 units at scale 2 are exactly 200 pixels; the default border
  // would add a quarter and spoil the round numbers.
  picture->SetIsWithoutBorder(true);
  // The drawing shown 200 x 100 pixels large, of which a window of 100 x 50 pixels is visible.
  picture->SetDrawMatrix(ScaleMatrix(2, 2, 1));
  picture->SetVisibleArea({100, 50});
  const TObjectPtr<TkvDXFViewport> viewport = picture->CreateModelViewport(0);
  // Sizes scaled by 100 / 200 and 50 / 100; the centre is the drawing point under the window's centre (50, 25),
  // at the fractions 50 / 200 and 1 - 25 / 100 of the picture.
  EXPECT_DOUBLE_EQ(viewport->GetPSpaceWidth(), 50);
  EXPECT_DOUBLE_EQ(viewport->GetPSpaceHeight(), 25);
  // 50 / 200 of the width of 100 is 25, and 1 - 25 / 100 = 0.75 of the height of 50 is 37.5.
  // Pixels count downwards and the drawing upwards, hence the 1 minus.
  ExpectNear(viewport->GetMSpaceCenter(), {25, 37.5, 0}, 1e-9);
  // Another layout shown: the whole model.
  picture->SetCurrentLayout(picture->GetLayout(1));
  // The visible area belongs to the layout on show, so it must not narrow the model while another
  // layout is current.
  EXPECT_DOUBLE_EQ(picture->CreateModelViewport(0)->GetPSpaceWidth(), 100);
}

// Without entities there is no box to divide by. A box from (0, 0) to (1, 1) stands in, which
// keeps the height and the aspect ratio at 1 and the centre at 0.5.
TEST(PictureActiveVPort, AnEmptyModelIsShownAsTheUnitBox)
{
  TReaderPictureDouble picture;
  picture.GetExtents();
  const TObjectPtr<TkvDXFVport> record = picture.CreateActiveVPort(0);
  EXPECT_DOUBLE_EQ(record->GetViewHeight(), 1);
  EXPECT_DOUBLE_EQ(record->GetViewAspectRatio(), 1);
  ExpectNear(record->GetViewCenterPoint(), {0.5, 0.5, 0});
}

// The check answers true when it has just dropped a record, and false when there is none or the
// record fits. A view height of 0 does not fit.
TEST(PictureActiveVPort, ARecordThatDoesNotFitIsDropped)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  EXPECT_FALSE(picture->CheckActiveVPort());  // none set
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFVport* active = document->GetActiveVPort();
  active->SetViewHeight(0);
  EXPECT_TRUE(picture->CheckActiveVPort());
  EXPECT_FALSE(picture->CheckActiveVPort());  // dropped
  // The pointer from before the drop is used again, so the test relies on the record object
  // outliving its removal; SetActiveVPort then puts it back in force.
  active->SetViewHeight(40);
  document->SetActiveVPort(active);
  EXPECT_FALSE(picture->CheckActiveVPort());
}

}  // namespace
