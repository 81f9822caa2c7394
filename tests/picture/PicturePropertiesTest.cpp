// The picture's properties (which setters signal Changed), units, the files a drawing depends on, and the two
// reader bases.
#include <gtest/gtest.h>

#include <functional>

#include "PictureTestDoubles.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvXrefs.h"

using ptest::PictureOfLines;
using ptest::TReaderPictureDouble;
using ptest::TVectorPictureDouble;

namespace {

// One row of the table. SetSame must set the value a new picture already has, and SetOther any
// different one. ChangesForOther is 0 for a setter that stores its value without signalling.
struct TSetterCase {
  const char* Name;
  std::function<void(TkvCADImage&)> SetSame;
  std::function<void(TkvCADImage&)> SetOther;
  int ChangesForOther;
};

// GoogleTest finds this overload by its name and prints the case's name in a failure, since it has
// no readable form for the stored functions.
void PrintTo(const TSetterCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class PictureChangedTable : public ::testing::TestWithParam<TSetterCase> {};

// Three steps on one picture: setting the current value is silent, a new value signals as often as
// the row says, and the same new value once more adds nothing.
TEST_P(PictureChangedTable, ChangedOnlyOnARealChange)
{
  const TSetterCase& c = GetParam();
  TReaderPictureDouble picture;
  int changes = 0;
  picture.setOnChange([&](const gfx::Graphic&) { ++changes; });
  c.SetSame(picture);
  EXPECT_EQ(changes, 0);
  c.SetOther(picture);
  EXPECT_EQ(changes, c.ChangesForOther);
  c.SetOther(picture);
  EXPECT_EQ(changes, c.ChangesForOther);
}

// The first function of each row also pins down the default: if a default changes, the row fails
// at its first check. To add a property, give its default there and another value in the second
// function.
INSTANTIATE_TEST_SUITE_P(
    Picture, PictureChangedTable,
    ::testing::Values(
        TSetterCase{"BackgroundColor", [](TkvCADImage& p) { p.SetBackgroundColor(0xFFFFFF); },
                    [](TkvCADImage& p) { p.SetBackgroundColor(0x102030); }, 1},
        TSetterCase{"PlotWindowAreaColor", [](TkvCADImage& p) { p.SetPlotWindowAreaColor(0xE1E1E1); },
                    [](TkvCADImage& p) { p.SetPlotWindowAreaColor(0); }, 1},
        TSetterCase{"DefaultColor", [](TkvCADImage& p) { p.SetDefaultColor(0); },
                    [](TkvCADImage& p) { p.SetDefaultColor(0xFF); }, 1},
        TSetterCase{"DrawMode", [](TkvCADImage& p) { p.SetDrawMode(dmNormal); },
                    [](TkvCADImage& p) { p.SetDrawMode(dmGray); }, 1},
        TSetterCase{"Stretch", [](TkvCADImage& p) { p.SetStretch(true); },
                    [](TkvCADImage& p) { p.SetStretch(false); }, 1},
        TSetterCase{"IsShowLineWeight", [](TkvCADImage& p) { p.SetIsShowLineWeight(true); },
                    [](TkvCADImage& p) { p.SetIsShowLineWeight(false); }, 1},
        TSetterCase{"UseWinEllipse", [](TkvCADImage& p) { p.SetUseWinEllipse(false); },
                    [](TkvCADImage& p) { p.SetUseWinEllipse(true); }, 1},
        TSetterCase{"ShowImages", [](TkvCADImage& p) { p.SetShowImages(true); },
                    [](TkvCADImage& p) { p.SetShowImages(false); }, 1},
        TSetterCase{"IsShowBackground", [](TkvCADImage& p) { p.SetIsShowBackground(true); },
                    [](TkvCADImage& p) { p.SetIsShowBackground(false); }, 0},
        // Without a current layout the flag is only stored.
        TSetterCase{"IsWithoutBorder", [](TkvCADImage& p) { p.SetIsWithoutBorder(false); },
                    [](TkvCADImage& p) { p.SetIsWithoutBorder(true); }, 0}));

// The background itself stays black as set; the white goes into a separate value, and so the
// stored colour is not lost.
TEST(PictureProperties, ABlackBackgroundGetsAWhiteSubstitute)
{
  TReaderPictureDouble picture;
  picture.SetBackgroundColor(0);
  EXPECT_EQ(picture.GetBackgroundColor(), 0u);
  EXPECT_EQ(picture.GetChangeBackgroundColor(), 0xFFFFFFu);
}

// The picture takes the flag from the header at the first question and then keeps it, while
// Measurement() follows the header each time. After the header changes, the two can therefore
// differ.
TEST(PictureProperties, MillimetresAreReadOnceThenKept)
{
  TReaderPictureDouble picture;
  TkvHeadVarStruct& header = picture.GetConverter()->HeadVarStructRef();
  header.Measurement = true;
  EXPECT_TRUE(picture.GetMillimetres());
  EXPECT_EQ(picture.Measurement().DistanceUnits, duMM);
  header.Measurement = false;
  EXPECT_TRUE(picture.GetMillimetres());  // read once
  EXPECT_EQ(picture.Measurement().DistanceUnits, duInch);  // always the header's
  header.Measurement = true;
  // The header says metric again at this point, so the false below comes from the setter alone: an
  // explicit value wins over the header.
  picture.SetMillimetres(false);
  EXPECT_FALSE(picture.GetMillimetres());
}

// The real and the integer width are two views of one value. Going to the integer, a half goes to
// the even neighbour: 2.5 gives 2, but 3.5 gives 4. Rounding halves up would give 3 in the first
// case.
TEST(PictureProperties, NullWidthRoundsHalvesToEven)
{
  TReaderPictureDouble picture;
  picture.SetNullWidth(3);
  EXPECT_EQ(picture.GetNullWidthExt(), 3.0);
  picture.SetNullWidthExt(2.5);
  EXPECT_EQ(picture.GetNullWidth(), 2);
  picture.SetNullWidthExt(3.5);
  EXPECT_EQ(picture.GetNullWidth(), 4);
}

// The switches reach pictures attached before the change as well as those attached after it, so a
// referenced drawing shows the same kinds of entities as its host.
TEST(PictureProperties, VisibilityReachesTheReferencedPicturesAndTheExtentsFollow)
{
  auto host = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  auto referenced = PictureOfLines({{0, 10, 0, 10, 0, 0}});
  // Kept before the move: the host owns the picture from then on, and the test still has to look
  // at it.
  TkvCADImage* inner = referenced.get();
  host->AddScaledDXF(std::move(referenced), u"inner.dwg", 0, {1, 1, 1}, {500, 0, 0});
  // The reference widened the host's model.
  EXPECT_DOUBLE_EQ(host->GetPureExtents().Right, 510);
  host->SetTextVisible(false);
  host->SetDimensionsVisible(false);
  EXPECT_FALSE(inner->GetTextVisible());
  EXPECT_FALSE(inner->GetDimensionsVisible());
  // A picture attached later takes the host's switches.
  auto later = PictureOfLines({{0, 10, 0, 10, 0, 0}});
  TkvCADImage* laterPicture = later.get();
  host->AddScaledDXFEx(std::move(later), u"later.dwg", false, 0, {1, 1, 1}, {0, 0, 0});
  EXPECT_FALSE(laterPicture->GetTextVisible());
}

// ---------------------------------------------------------------------------------------------------------------
// The files a drawing depends on.

// A picture of an empty drawing named AFileName, with external references to the given pictures.
TObjectPtr<TReaderPictureDouble> Drawing(const UnicodeString& AFileName)
{
  // The name is only stored. Nothing is loaded, so the paths in these tests need not exist.
  TObjectPtr<TReaderPictureDouble> picture(new TReaderPictureDouble());
  picture->FileName = AFileName;
  return picture;
}

// Adds the reference at the origin, unscaled and unturned. The host's document takes over the
// picture, so a caller that needs it later must keep a plain pointer.
void Refer(TkvCADImage& AHost, const UnicodeString& APath, TObjectPtr<TkvCADImage> APicture)
{
  AHost.GetConverter()->AddXRef(std::move(APicture), APath, {0, 0, 0}, {1, 1, 1}, 0, nullptr);
}

// Returns the list and passes the function's own answer out separately, because the two are
// checked independently.
std::vector<UnicodeString> Files(const TkvCADImage& APicture, TkvExternalFilesModes AMode, bool* AFound = nullptr)
{
  std::vector<UnicodeString> files;
  const bool found = APicture.GetExternalFiles(&files, AMode);
  if (AFound) *AFound = found;
  return files;
}

// Host A refers to B and C, and B refers to D. The list comes back sorted and not in the order of
// adding: B was added first, yet "C.dwg" precedes "C:\..." because a dot sorts before a colon.
TEST(PictureExternalFiles, ReferencesAndTheirReferences)
{
  auto host = Drawing(u"/d/A.dwg");
  auto b = Drawing(u"/d/refs/B.dwg");
  // B gets its own reference before it is moved into the host; afterwards the local pointer is
  // empty.
  Refer(*b, u"refs\\D.dwg", Drawing(u"/d/refs/D.dwg"));
  Refer(*host, u"C:\\plans\\refs\\B.dwg", std::move(b));
  // A picture without a file name. It is listed by its reference path, but drops out when full
  // names are asked for.
  Refer(*host, u"C.dwg", Drawing({}));
  bool found = false;
  EXPECT_EQ(Files(*host, {efAddXRef}, &found),
            (std::vector<UnicodeString>{u"C.dwg", u"C:\\plans\\refs\\B.dwg", u"refs\\D.dwg"}));
  EXPECT_TRUE(found);
  // Stops at the host's own references, so D, which only B refers to, is left out.
  EXPECT_EQ(Files(*host, {efAddXRef, efNoIterateChildren}),
            (std::vector<UnicodeString>{u"C.dwg", u"C:\\plans\\refs\\B.dwg"}));
  // The full names of the loaded pictures; a picture without one adds nothing.
  EXPECT_EQ(Files(*host, {efAddXRef, efConvertXrefInFullPath}),
            (std::vector<UnicodeString>{u"/d/refs/B.dwg", u"/d/refs/D.dwg"}));
  // Nothing asked for: nothing found.
  EXPECT_TRUE(Files(*host, {}, &found).empty());
  // The flag was true from the earlier call, so false here shows that the answer was written
  // again.
  EXPECT_FALSE(found);
  // Without a list only the answer.
  EXPECT_TRUE(host->GetExternalFiles(nullptr, {efAddXRef}));
}

// File names are compared without regard to letter case. The two references have different blocks,
// and after the paths are replaced they differ in case alone; the spelling met first is kept.
TEST(PictureExternalFiles, NamesThatDifferOnlyInLetterCaseAreOne)
{
  auto host = Drawing(u"/d/A.dwg");
  Refer(*host, u"one.dwg", Drawing({}));
  Refer(*host, u"two.dwg", Drawing({}));
  // The paths the references were found at take the place of the block paths.
  EntityAs<TkvDXFXref>(host->GetConverter()->BlockByName(u"one")->GetXref())->SetPath(u"x\\Plan.dwg");
  EntityAs<TkvDXFXref>(host->GetConverter()->BlockByName(u"two")->GetXref())->SetPath(u"X\\PLAN.DWG");
  EXPECT_EQ(Files(*host, {efAddXRef}), (std::vector<UnicodeString>{u"x\\Plan.dwg"}));
}

// A refers to B, and B back to A. The search has to notice a drawing it has already visited, or it
// would go round without end. Both names are listed, each once.
TEST(PictureExternalFiles, ACycleOfReferencesEnds)
{
  auto a = Drawing(u"/d/A.dwg");
  auto b = Drawing(u"/d/B.dwg");
  // Both pointers are taken before B moves into A, which keeps the picture and its document alive
  // for the rest of the test.
  TkvCADImage* bPicture = b.get();
  TkvDXFConverter* bDocument = b->GetConverter();
  Refer(*a, u"B.dwg", std::move(b));
  // B refers back to A through a picture that shares A's drawing.
  TObjectPtr<TReaderPictureDouble> aAgain(new TReaderPictureDouble());
  // Shares A's document instead of copying it; a separate copy would make no cycle.
  aAgain->Assign(*a);
  Refer(*bPicture, u"A.dwg", std::move(aAgain));
  EXPECT_EQ(Files(*a, {efAddXRef}), (std::vector<UnicodeString>{u"A.dwg", u"B.dwg"}));
  // The cycle holds A's drawing: B's reference goes first.
  TkvDXFBlock* back = bDocument->BlockByName(u"A");
  ASSERT_NE(back, nullptr);
  // A's document holds B, and B's document holds A's through the second picture, so the counts
  // could not reach zero on their own. Removing the block breaks the ring, and both drawings can
  // be freed.
  EXPECT_TRUE(bDocument->DeleteBlock(back, true));
}

// ---------------------------------------------------------------------------------------------------------------
// The reader bases.

TEST(PictureReaderBases, HandlesAreCheckedOnlyByTheHandlePicture)
{
  // Compares the two base classes that readers derive from, through doubles that leave these
  // settings as they inherit them.
  TReaderPictureDouble withHandles;
  TVectorPictureDouble vector;
  EXPECT_TRUE(withHandles.GetConverter()->HasGeneratedHandles());
  EXPECT_FALSE(vector.GetConverter()->HasGeneratedHandles());
  TkvConverterParams params;
  withHandles.GetConverterParams(params);
  EXPECT_TRUE(params.CheckHandles);
  // A newly created converter has the setting too, not just the one the picture started with.
  EXPECT_TRUE(withHandles.CreateConverter()->HasGeneratedHandles());
  // The same structure is used again while CheckHandles is still true, so the false below was
  // written by this call and is not a default.
  vector.GetConverterParams(params);
  EXPECT_FALSE(params.CheckHandles);
  EXPECT_TRUE(withHandles.GetLibraryGDIPlusExists());
  EXPECT_FALSE(withHandles.GetGuid() == vector.GetGuid());
}

// The handle picture shows plot settings but not for the model; the vector picture does the
// reverse. Both show the margins.
TEST(PictureReaderBases, ViewModesAndLineWidths)
{
  TReaderPictureDouble withHandles;
  TVectorPictureDouble vector;
  withHandles.SetDefaultViewModePlotSettings();
  vector.SetDefaultViewModePlotSettings();
  EXPECT_TRUE(withHandles.GetShowPlotSetting());
  EXPECT_TRUE(withHandles.GetShowPlotMargins());
  EXPECT_FALSE(withHandles.GetShowPlotForModel());
  EXPECT_FALSE(vector.GetShowPlotSetting());
  EXPECT_TRUE(vector.GetShowPlotMargins());
  EXPECT_TRUE(vector.GetShowPlotForModel());
  double width = 20;
  withHandles.ScaleLineWidth(width);
  EXPECT_EQ(width, 8.875);
  // ScaleLineWidth changes its argument in place, so the width has to be set back before the
  // second picture is asked.
  width = 20;
  vector.ScaleLineWidth(width);
  EXPECT_EQ(width, 20);
}

// With true, only layouts whose paper size is empty get new settings; with false, all of them do.
// The printer name serves as the mark: "kept" survives the first call and is replaced by the
// second.
TEST(PictureReaderBases, PlotSettingsAreMadeOnlyForLayoutsWithoutPaper)
{
  TVectorPictureDouble picture;
  ptest::AddModelLine(picture.GetConverter(), 0, 0, 100, 50);
  picture.GetExtents();
  // A reference into the layout's own data, so the later checks see what InitPlotSettings wrote
  // without fetching it again.
  TkvPlotSettingsData& model = picture.GetLayout(0)->GetPlotSettings()->GetPlotSettingsData();
  model.PlotPaperSize = {210, 297};
  model.PrintOrConfigName = u"kept";
  TkvDXFLayout* sheet = picture.GetLayout(1);
  sheet->SetBox({0, 20, 0, 30, 0, 0});
  // An empty paper size is what marks the sheet as having no settings of its own.
  sheet->GetPlotSettings()->GetPlotSettingsData().PlotPaperSize = {0, 0};
  picture.InitPlotSettings(true);
  EXPECT_EQ(model.PrintOrConfigName, u"kept");
  EXPECT_EQ(sheet->GetPlotSettings()->GetPlotSettingsData().PrintOrConfigName, u"none_device");
  picture.InitPlotSettings(false);
  EXPECT_EQ(model.PrintOrConfigName, u"none_device");
}

}  // namespace
