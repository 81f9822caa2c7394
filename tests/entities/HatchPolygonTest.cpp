// The filled areas: the poly-polygon's after-load sequence, the gradient polygon's names and angles, the curve
// polygon's plane and children, and the hatch's fill styles, pattern lines and budgets.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "HatchTestSupport.h"

namespace hatch_polygon_test {

using namespace hatchtest;

// Builds polygons and hatches in memory, loads them and compares the resulting boundaries, boxes,
// pattern families and parsed lines with values worked out by hand. Plain polygons are loaded by a
// direct call to Loaded; hatches that need layers, modes or a matrix go through AddToModel, which
// hands them to a document and loads them. From then on the document holds the object and the test
// keeps a raw pointer. A test that changes a loaded hatch calls Loads again before it checks what
// the load derives. SquareHatch supplies the common starting shape, so its 10 by 10 square and
// unit spacing lie behind many of the expected numbers.
std::unique_ptr<TF2DPointList> PointList(std::initializer_list<TF2DPoint> APoints)
{
  auto list = std::make_unique<TF2DPointList>();
  for (const TF2DPoint& p : APoints) list->Add(p);
  return list;
}

// A hatch of one square path from (0, 0) to (S, S) with one horizontal family of spacing 1.
TObjectPtr<TkvCADHatch> SquareHatch(double S = 10)
{
  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  AddSquare(hatch->AddBoundaryList(1), 0, 0, S);
  hatch->SetFillStyle(fsHorizontal);
  // The order matters: fsHorizontal builds the family, and fsCAD then keeps it while letting the
  // load generate lines from it. Left at fsHorizontal, the hatch would load with no parsed lines.
  hatch->SetFillStyle(fsCAD);
  return hatch;
}

TEST(HatchPolyPolygon, ClosingPointsAndCopies)
{
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  polygon->Boundaries().push_back(PointList({{0, 0}, {1, 0}, {1, 1}}));
  polygon->Boundaries().push_back(PointList({{5, 5}, {6, 5}, {6, 6}, {5, 5 + 1e-10}}));
  // The empty list and the null entry below must both get through Loaded without being read as
  // points. They stay in the vector, so the copy further down starts from four entries and ends
  // with two.
  polygon->Boundaries().push_back(PointList({}));
  polygon->Boundaries().push_back(nullptr);
  // No converter is passed: closing the polylines and computing the box must work without a
  // document.
  polygon->Loaded(nullptr);
  EXPECT_TRUE(SamePoints(PointsOf(*polygon->Boundaries()[0]), {{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  EXPECT_EQ(polygon->Boundaries()[1]->Count(), 4);  // closed within 1e-9 already
  const TFRect box = polygon->GetBox();
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Right, 6);
  // Top is the larger Y, so the two triangles together span 0 to 6 with Top 6 and Bottom 0.
  EXPECT_EQ(box.Top, 6);
  EXPECT_EQ(box.Bottom, 0);
  EXPECT_EQ(box.Z1, 0);
  EXPECT_EQ(polygon->GetHatchName(), u"SOLID");
  EXPECT_TRUE(polygon->GetSolidFill());
  EXPECT_EQ(polygon->GetEntType(), cePolyPolygon);

  // A copy drops the empty and missing polylines.
  TObjectPtr<TkvCADPolyPolygon> copy(new TkvCADPolyPolygon());
  copy->AssignEntity(polygon.get());
  ASSERT_EQ(copy->Boundaries().size(), 2u);
  // The lists are owned through unique pointers, so a copy needs lists of its own; equal points at
  // different addresses show that it has them.
  EXPECT_NE(copy->Boundaries()[0].get(), polygon->Boundaries()[0].get());
  EXPECT_TRUE(SamePoints(PointsOf(*copy->Boundaries()[1]), PointsOf(*polygon->Boundaries()[1])));
}

TEST(HatchPolyPolygon, PatternLinesOnlyWithBoundaryPoints)
{
  // Replaces the building step with a counter, so the test sees whether Loaded calls it, whatever
  // lines would come out.
  struct TCounting : TkvCADPolyPolygon {
    int Built = 0;
    void BuildPatternLines() override { ++Built; }
  };
  TObjectPtr<TCounting> empty(new TCounting());
  empty->Boundaries().push_back(PointList({}));
  empty->Loaded(nullptr);
  EXPECT_EQ(empty->Built, 0);
  // Without a point the box stays marked invalid instead of shrinking to a rectangle at the
  // origin, which could be mistaken for a real extent.
  EXPECT_TRUE(IsInvalidBox(empty->GetBox()));
  TObjectPtr<TCounting> filled(new TCounting());
  filled->Boundaries().push_back(PointList({{0, 0}, {1, 0}, {0, 1}}));
  filled->Loaded(nullptr);
  EXPECT_EQ(filled->Built, 1);
}

TEST(HatchGradient, NameTable)
{
  struct TCase {
    // Two names are built with an explicit length so that their trailing NULs reach the setter:
    // "linear" is 6 characters plus 2 NULs, hence 8. A name of nothing but NULs must count as
    // empty.
    UnicodeString Name;
    TkvGradientType Kind;
    // The name comes back from the recognised kind and not from the text that was set: "zigzag"
    // reads back as UNKNOWN, and lower case becomes upper case.
    const char16_t* Reported;
    const char16_t* HatchName;
  } cases[] = {
      {UnicodeString(u"linear\0\0", 8), gtLinear, u"LINEAR", u"GRADIENT"},
      {u"InvSpherical", gtInvSpherical, u"INVSPHERICAL", u"GRADIENT"},
      {u"CURVED", gtCurved, u"CURVED", u"GRADIENT"},
      {u"UNKNOWN", gtOther, u"UNKNOWN", u"GRADIENT"},
      {u"zigzag", gtOther, u"UNKNOWN", u"GRADIENT"},
      {u"", gtNone, u"", u"SOLID"},
      {UnicodeString(u"\0\0\0", 3), gtNone, u"", u"SOLID"},
  };
  for (const TCase& c : cases) {
    TObjectPtr<TkvCADGradientPolygon> gradient(new TkvCADGradientPolygon());
    gradient->SetGradientName(c.Name);
    EXPECT_EQ(gradient->GetGradientType(), c.Kind) << UnicodeToUtf8(c.Name);
    EXPECT_EQ(gradient->GetGradientName(), c.Reported) << UnicodeToUtf8(c.Name);
    EXPECT_EQ(gradient->GetHatchName(), c.HatchName) << UnicodeToUtf8(c.Name);
    // An unrecognised name still makes a gradient; an empty one leaves a solid fill.
    EXPECT_EQ(IsGradientPolygon(gradient.get()), c.Kind != gtNone) << UnicodeToUtf8(c.Name);
  }
}

TEST(HatchGradient, AnglesAndColours)
{
  TObjectPtr<TkvCADGradientPolygon> gradient(new TkvCADGradientPolygon());
  struct TCase {
    double Set, Stored;
  } cases[] = {{450, 90}, {-30, -30}, {-400, -40}, {3e9, -40}, {std::numeric_limits<double>::quiet_NaN(), -40}};
  // One object serves all rows, so their order is part of the test. 450 wraps to 90 and -400 to
  // -40, keeping the sign; 3e9 and NaN are refused, which shows as the -40 left by the row before.
  for (const TCase& c : cases) {
    gradient->SetGradientAngle(c.Set);
    EXPECT_EQ(gradient->GetGradientAngle(), c.Stored) << c.Set;
  }
  // Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB reading.
  EXPECT_EQ(gradient->GetGradientColor(0), 0x00FF0000u);  // blue
  EXPECT_EQ(gradient->GetGradientColor(1), 0x00FFFFFFu);
  EXPECT_TRUE(gradient->GetGradientUseCenter());
  // The valid indices are 0 and 1. Reading at 2 or -1 answers colour index 7 instead of failing,
  // and the write at 2 below is dropped.
  const TkvColorCAD seven = gradient->GetGradientColorCAD(2);
  EXPECT_EQ(seven.Active, acIndexColor);
  EXPECT_EQ(seven.Color, 7u);
  gradient->SetGradientColorCAD(2, {acIndexColor, 1, {}});
  gradient->SetGradientColorCAD(1, {acIndexColor, 1, {}});
  EXPECT_EQ(gradient->GetGradientColorCAD(2).Color, 7u);
  EXPECT_EQ(gradient->GetGradientColor(1), 0x000000FFu);  // index 1: red
  EXPECT_EQ(gradient->GetGradientColorCAD(-1).Color, 7u);
}

TEST(HatchCurvePolygon, BoxInViewAndImportModeAndTheMatrix)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADHatch> made = SquareHatch(4);
  // Just the Z of an elevation is kept; X and Y are dropped, as the next check shows. A height of
  // 5 is enough to give the hatch a matrix of its own.
  made->SetElevation({7, 8, 5});
  EXPECT_EQ(made->GetElevation().X, 0);
  TkvCADHatch* hatch = AddToModel(doc.get(), std::move(made));
  EXPECT_TRUE(hatch->HasOwnMatrix());
  EXPECT_NE(hatch->GetLayer(), nullptr);
  EXPECT_NE(hatch->GetLineType(), nullptr);

  TFRect box = hatch->GetBox();
  EXPECT_EQ(box.Z1, 5);
  EXPECT_EQ(box.Z2, 5);
  EXPECT_EQ(box.Right, 4);
  // GetBox looks at the document's mode when it is called: without a reload the same hatch now
  // answers its box in its own plane, at Z 0 instead of 5. The mode is set back before the checks
  // that expect the matrix to be applied.
  doc->SetImportMode(imImport);
  box = hatch->GetBox();
  EXPECT_EQ(box.Z1, 0);
  EXPECT_EQ(box.Right, 4);
  doc->SetImportMode(imView);

  // An extrusion of (0, 0, -1) mirrors X.
  hatch->SetElevation({0, 0, 0});
  // The square spans X 0 to 4, so mirroring gives -4 to 0, with Left still the smaller value.
  hatch->SetExtrusion({0, 0, -1});
  doc->Loads(hatch);
  box = hatch->GetBox();
  EXPECT_EQ(box.Left, -4);
  EXPECT_EQ(box.Right, 0);
  // Back to the plain plane: no matrix of its own.
  hatch->SetExtrusion({0, 0, 1});
  doc->Loads(hatch);
  // With elevation 0 and the default extrusion the load must drop the earlier matrix, not keep the
  // mirrored one; GetMatrix then answers the identity.
  EXPECT_FALSE(hatch->HasOwnMatrix());
  EXPECT_EQ(hatch->GetBox().Left, 0);
  EXPECT_TRUE(hatch->GetMatrix().E0.Z == 0 && hatch->GetMatrix().EX.X == 1);
}

TEST(HatchCurvePolygon, IterationAppliesTheMatrixFirstAndRestoresTheRecord)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADHatch> made = SquareHatch(2);
  made->SetElevation({0, 0, 3});
  TkvCADHatch* hatch = AddToModel(doc.get(), std::move(made));
  TkvCADIterate record;
  record.Matrix = TranslationMatrixXYZ(10, 0, 0);
  record.XScale = 2;
  record.YScale = 2;
  // The document is given the address of a local record. The record is destroyed before the
  // document, so the pointer is reset at the end of the test.
  doc->SetParams(&record);
  // Holds what the callback finds in the parameters while the iteration runs. XScale starts at -1
  // so that the 0 expected later can only come from a callback that ran.
  struct TSeen {
    TFMatrix Matrix;
    float XScale = -1;
    TkvDXFConverter* Doc = nullptr;
  } seen;
  seen.Doc = doc.get();
  // The lambda captures nothing and reaches its state through the self pointer that is passed
  // along with it.
  const TkvCADEntityProc proc(
      [](void* self, TkvDXFEntity*) {
        auto* s = static_cast<TSeen*>(self);
        s->Matrix = s->Doc->GetParams()->Matrix;
        s->XScale = s->Doc->GetParams()->XScale;
        return 1;
      },
      &seen);
  // The callback's return value comes back as the result of the iteration.
  EXPECT_EQ(hatch->DoIterate(doc.get(), proc, {}), 1);
  EXPECT_EQ(seen.XScale, 0);
  EXPECT_EQ(seen.Matrix.E0.X, 10);  // the elevation first, then the translation
  EXPECT_EQ(seen.Matrix.E0.Z, 3);
  // The matrix and scales are changed in the caller's own record for the duration of the call, so
  // they have to be put back: scale 2 and height 0 again, after 0 and 3 were seen inside.
  EXPECT_EQ(record.XScale, 2);
  EXPECT_EQ(record.Matrix.E0.Z, 0);

  // A procedure that raises leaves the record as it was too.
  const TkvCADEntityProc raising([](void*, TkvDXFEntity*) -> int { throw std::runtime_error("stop"); }, nullptr);
  // The restoring must also happen while the exception unwinds, so it cannot rest on code that
  // runs after a normal return.
  EXPECT_THROW(hatch->DoIterate(doc.get(), raising, {}), std::runtime_error);
  EXPECT_EQ(record.Matrix.E0.Z, 0);
  EXPECT_EQ(record.YScale, 2);
  doc->SetParams(nullptr);
}

TEST(HatchCurvePolygon, AdoptsBoundaryDataAndPatternDataOnly)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADHatch> hatch = SquareHatch(3);
  EXPECT_EQ(hatch->BoundaryDataCount(), 1);
  TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
  AddSquare(data->AddBoundaryList(1), 10, 10, 1);
  AddSquare(data->AddBoundaryList(1), 20, 20, 1);
  EXPECT_TRUE(hatch->InsertEntity(0, data.get()));
  // InsertEntity takes ownership when it answers true, so the smart pointer has to let go here;
  // otherwise the data would be freed twice.
  EXPECT_EQ(hatch->BoundaryData(), data.release());  // the old data is freed, the new one owned
  EXPECT_EQ(hatch->BoundaryDataCount(), 2);
  EXPECT_EQ(hatch->BoundaryDataLast(), hatch->GetBoundaryData(1));
  EXPECT_THROW(hatch->GetBoundaryData(2), EListError);

  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  pattern->SetName(u"MINE");
  EXPECT_TRUE(hatch->InsertEntity(0, pattern.get()));
  EXPECT_EQ(hatch->HatchPatternData(), pattern.release());
  EXPECT_EQ(hatch->GetHatchName(), u"MINE");

  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  // A refused entity still belongs to the caller, so there is no release here and the smart
  // pointer frees the line.
  EXPECT_FALSE(hatch->InsertEntity(0, line.get()));
  // The two accepted objects do not count as children either: they fill the hatch's data slots.
  EXPECT_EQ(hatch->GetCount(), 0);

  // A plain curve polygon takes boundary data but no pattern data.
  TObjectPtr<TkvCADCurvePolygon> polygon(new TkvCADCurvePolygon());
  TObjectPtr<TkvCADHatchPatternData> foreign(new TkvCADHatchPatternData());
  EXPECT_FALSE(polygon->InsertEntity(0, foreign.get()));
  EXPECT_EQ(polygon->BoundaryDataLast(), nullptr);  // no paths: nil
  polygon->ClearBoundaryData();
  EXPECT_EQ(polygon->BoundaryDataCount(), 0);
}

TEST(Hatch, FillStyleTable)
{
  // One expected line family. Sign is the Y part of its offset; the X part is 1 for every style in
  // the table.
  struct TFamily {
    double Angle;
    double Sign;
  };
  struct TCase {
    TkvFillStyle Style;
    std::vector<TFamily> Families;
  } cases[] = {
      {fsHorizontal, {{0, 1}}},       {fsVertical, {{90, 1}}},          {fsFDiagonal, {{-45, 1}}},
      {fsBDiagonal, {{45, -1}}},      {fsCross, {{0, 1}, {90, 1}}},     {fsDiagCross, {{45, -1}, {-45, 1}}},
      {fsSolid, {}},                  {fsClear, {}},
  };
  for (const TCase& c : cases) {
    TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
    EXPECT_EQ(hatch->GetFillStyle(), fsCAD);
    // An earlier family based at (5, 5) is put in first, so the counts and the base point below
    // show that a style replaces the pattern and does not add to it. For fsSolid and fsClear
    // nothing may remain.
    hatch->AddPatternData({5, 5, 0}, 1, 33);
    hatch->SetFillStyle(c.Style);
    EXPECT_EQ(hatch->GetFillStyle(), c.Style);
    const TkvCADHatchPatternData* pattern = hatch->HatchPatternData();
    ASSERT_EQ(pattern->PatternCount(), static_cast<int>(c.Families.size())) << int(c.Style);
    for (size_t i = 0; i < c.Families.size(); ++i) {
      const PkvHatchPatternData family = pattern->GetPattern(static_cast<int>(i));
      EXPECT_EQ(family->LineAngle, c.Families[i].Angle);
      EXPECT_EQ(family->Offset.X, 1);
      EXPECT_EQ(family->Offset.Y, c.Families[i].Sign);
      EXPECT_EQ(family->BaseP.X, 0);
      EXPECT_FALSE(family->IsDash);
    }
    // Setting the same style again changes nothing; fsCAD keeps the families.
    if (!c.Families.empty()) {
      // The odd angle 7 is a marker: rebuilding the families would overwrite it. The solid and
      // clear styles have no family to mark.
      hatch->HatchPatternData()->GetPattern(0)->LineAngle = 7;
      hatch->SetFillStyle(c.Style);
      EXPECT_EQ(hatch->HatchPatternData()->GetPattern(0)->LineAngle, 7);
      hatch->SetFillStyle(fsCAD);
      EXPECT_EQ(hatch->HatchPatternData()->PatternCount(), static_cast<int>(c.Families.size()));
    }
  }
  // The styles share one integer with the hatch style.
  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  hatch->SetHatchStyle(hsDiagCross);
  hatch->SetFillStyleValue(fsVertical);
  EXPECT_EQ(hatch->GetHatchStyle(), hsDiagCross);
  EXPECT_EQ(hatch->GetFillStyle(), fsVertical);
  // The fill style starts at bit 8 and the hatch style lies below it, so each setter must preserve
  // the other's bits.
  EXPECT_EQ(hatch->GetHatchStyles(), (fsVertical << 8) | hsDiagCross);
  EXPECT_EQ(hatch->HatchPatternData()->PatternCount(), 0);  // the reader's setter leaves the pattern alone
}

TEST(Hatch, PatternScaleAndAngleSwitchToCAD)
{
  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  hatch->SetFillStyle(fsHorizontal);
  // The base point is moved off the origin so that scaling it shows: (2, 4) times 0.5 gives (1,
  // 2), as the offset (1, 1) gives (0.5, 0.5).
  hatch->HatchPatternData()->GetPattern(0)->BaseP = {2, 4, 0};
  hatch->SetPatternScale(0.5);
  EXPECT_EQ(hatch->GetFillStyle(), fsCAD);
  ASSERT_EQ(hatch->HatchPatternData()->PatternCount(), 1);
  const PkvHatchPatternData family = hatch->HatchPatternData()->GetPattern(0);
  EXPECT_EQ(family->BaseP.X, 1);
  EXPECT_EQ(family->BaseP.Y, 2);
  EXPECT_EQ(family->Offset.X, 0.5);
  EXPECT_EQ(family->Offset.Y, 0.5);
  EXPECT_EQ(hatch->GetPatternScale(), 0.5);
  // A scale this close to zero is refused, and both the stored scale and the family keep their
  // values.
  hatch->SetPatternScale(1e-7);
  EXPECT_EQ(hatch->GetPatternScale(), 0.5);
  EXPECT_EQ(family->Offset.X, 0.5);

  TObjectPtr<TkvCADHatch> turned(new TkvCADHatch());
  turned->SetFillStyle(fsCross);
  // The angle is added to each family: 0 becomes 30 and 90 becomes 120.
  turned->SetPatternAngle(30);
  EXPECT_EQ(turned->GetFillStyle(), fsCAD);
  EXPECT_EQ(turned->GetPatternAngle(), 30);
  EXPECT_EQ(turned->HatchPatternData()->GetPattern(0)->LineAngle, 30);
  EXPECT_EQ(turned->HatchPatternData()->GetPattern(1)->LineAngle, 120);

  // Applied rotations and scales change the families, not the stored values.
  EXPECT_FALSE(turned->ApplyPatternRotation(1e-7));
  EXPECT_TRUE(turned->ApplyPatternRotation(10));
  EXPECT_EQ(turned->HatchPatternData()->GetPattern(0)->LineAngle, 40);
  EXPECT_EQ(turned->GetPatternAngle(), 30);
  // For scales the neutral value is 1, so a factor within 1e-7 of 1 is the one that does nothing.
  EXPECT_FALSE(turned->ApplyPatternScale(1 + 1e-7));
  EXPECT_TRUE(turned->ApplyPatternScale(2));
  EXPECT_EQ(turned->GetPatternScale(), 1);

  // The name is chosen in steps: an explicit name wins, then a gradient gives GRADIENT, and with
  // neither the answer is SOLID, even though this hatch has pattern families.
  EXPECT_EQ(turned->GetHatchName(), u"SOLID");
  turned->SetGradientName(u"LINEAR");
  EXPECT_EQ(turned->GetHatchName(), u"GRADIENT");
  turned->SetHatchName(u"ANSI31");
  EXPECT_EQ(turned->GetHatchName(), u"ANSI31");
  EXPECT_FALSE(turned->GetSolidFill());
  turned->SetSolidFill(true);
  EXPECT_FALSE(turned->GetSolidFill());
}

TEST(Hatch, OnlyCADFillStylesGenerateParsedLines)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADHatch> made(new TkvCADHatch());
  AddSquare(made->AddBoundaryList(1), 0, 0, 10);
  made->SetFillStyle(fsHorizontal);
  TkvCADHatch* hatch = AddToModel(doc.get(), std::move(made));
  EXPECT_EQ(hatch->ParsedLines()->Count(), 0);
  EXPECT_EQ(hatch->Boundaries().size(), 1u);
  hatch->SetFillStyle(fsCAD);
  doc->Loads(hatch);
  // Parsed lines are stored as point pairs, so 9 lines give 18 points.
  EXPECT_EQ(hatch->ParsedLines()->Count(), 18);  // y = 9 .. 1; the bottom edge lies on the boundary
  EXPECT_EQ(hatch->GetHatchStyle(), hsHorizontal);
  // Loaded again: the same lines, not twice as many.
  doc->Loads(hatch);
  EXPECT_EQ(hatch->ParsedLines()->Count(), 18);
}

TEST(Hatch, BudgetsLeaveTheHatchLoadedWithoutPatternLines)
{
  auto doc = NewHatchDocument();
  // Memory: a family with an offset so small that its lines alone exceed the estimate.
  TObjectPtr<TkvCADHatch> dense = SquareHatch(10);
  // At a spacing of 1e-5 a square 10 high needs about a million lines, or two million points.
  dense->HatchPatternData()->GetPattern(0)->Offset = {0, 1e-5, 0};
  TkvCADHatch* denseHatch = AddToModel(doc.get(), std::move(dense));
  EXPECT_EQ(denseHatch->ParsedLines()->Count(), 0);
  // Giving up on the pattern must cost no more than the pattern: boundaries and box are still
  // there.
  EXPECT_EQ(denseHatch->Boundaries().size(), 1u);
  EXPECT_EQ(denseHatch->GetBox().Right, 10);

  // Time, with a clock that runs 100 seconds per reading.
  TObjectPtr<TkvCADHatch> slow = SquareHatch(10);
  uint32_t now = 0;
  // Each reading answers the old value and then moves on by 100000, so the first is 0 and the
  // second 100000. The lambda refers to the local counter, which must live as long as this clock
  // is in use.
  slow->SetPatternClock([&] { return std::exchange(now, now + 100000); });
  TkvCADHatch* slowHatch = AddToModel(doc.get(), std::move(slow));
  EXPECT_EQ(slowHatch->ParsedLines()->Count(), 0);
  // One reading would leave exactly 100000, so a larger value proves that the clock was read at
  // least twice and a time span could be measured.
  EXPECT_GT(now, 100000u);
  // The same hatch with a clock at rest is generated.
  slowHatch->SetPatternClock([] { return 0u; });
  doc->Loads(slowHatch);
  EXPECT_EQ(slowHatch->ParsedLines()->Count(), 18);

  // Any other failure is no budget: it reaches the caller.
  slowHatch->SetPatternClock([]() -> uint32_t { throw std::runtime_error("clock broken"); });
  EXPECT_THROW(doc->Loads(slowHatch), std::runtime_error);
}

TEST(Hatch, CopiesCarryPathsPatternAndStyles)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADHatch> made = SquareHatch(4);
  made->SetHatchName(u"LINES");
  // Changing the angle also turns the families, so the copy has to carry both the stored 15 and
  // the turned pattern.
  made->SetPatternAngle(15);
  made->SetLineWeight(0.35);
  made->SetElevation({0, 0, 2});
  made->SetGradientName(u"CYLINDER");
  TkvCADHatch* hatch = AddToModel(doc.get(), std::move(made));
  TObjectPtr<TkvCADHatch> copy(new TkvCADHatch());
  copy->AssignEntity(hatch);
  EXPECT_EQ(copy->GetHatchName(), u"LINES");
  EXPECT_EQ(copy->GetPatternAngle(), 15);
  EXPECT_EQ(copy->GetLineWeight(), 0.35);
  // The line weight is also what the thickness answers, so it must survive the copy under both
  // names.
  EXPECT_EQ(copy->GetThickness(), 0.35);
  EXPECT_EQ(copy->GetElevation().Z, 2);
  EXPECT_EQ(copy->GetGradientType(), gtCylinder);
  EXPECT_EQ(copy->GetHatchStyles(), hatch->GetHatchStyles());
  ASSERT_EQ(copy->BoundaryDataCount(), 1);
  EXPECT_TRUE(copy->GetBoundaryData(0)->IsBoundaryEqual(hatch->GetBoundaryData(0)));
  // Equal paths made of different objects: the copy can outlive or change its items without
  // touching the source.
  EXPECT_NE(copy->GetBoundaryData(0)->GetItem(0), hatch->GetBoundaryData(0)->GetItem(0));
  // Generated lines are not copied although the source has been loaded; the copy gets its own when
  // it is loaded.
  EXPECT_EQ(copy->ParsedLines()->Count(), 0);
  // The section receives the entity while the smart pointer still holds it; the release follows in
  // the next statement, once the document has it.
  doc->GetSection(csEntities)->AddEntity(copy.get());
  doc->Loads(copy.release());
}

TEST(Hatch, HostileBoundariesLoadBounded)
{
  auto doc = NewHatchDocument();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TObjectPtr<TkvCADHatch> made = SquareHatch(10);
  Tkv2DBoundaryList* path = made->AddBoundaryList(0);
  auto* spline = new Tkv2DSpline();
  // A spline of degree 255 over 50 control points would need 50 + 255 + 1 = 306 knots; it gets
  // one, and that one is NaN.
  spline->SetDegree(255);
  for (int i = 0; i < 50; ++i) spline->AddControl({double(i % 7), double(i % 5)});
  spline->AddKnot(nan);
  path->Add(spline);
  path->Add(Line(nan, 0, 1, inf));
  // The radius is finite but its square is not: 1e600 overflows a double to infinity, which then
  // spreads through distance calculations.
  path->Add(Arc(0, 0, 1e300, 0, 0, true));
  Tkv2DBoundaryList* huge = made->AddBoundaryList(1);
  AddSquare(huge, -1e300, -1e300, 1e300);
  made->SetExtrusion({nan, 0, 0});
  made->HatchPatternData()->GetPattern(0)->Offset = {1e-300, 1, 0};
  // A finite angle far beyond the range in which a double can still tell single degrees apart.
  made->HatchPatternData()->GetPattern(0)->LineAngle = 1e308;
  PkvHatchPatternData dashed = made->AddPatternData({nan, 0, 0}, 1, 33);
  dashed->IsDash = true;
  dashed->Lines = std::make_unique<TkvDoubleList>();
  // The dash lengths mix infinity, NaN and values so small that stepping along a line by them
  // would make no progress.
  for (double d : {inf, -nan, 1e-300, -1e-300}) dashed->Lines->Add(d);
  TkvCADHatch* hatch = AddToModel(doc.get(), std::move(made));
  // No exact result is expected here, just a load that ends, keeps to the point limit and leaves
  // complete pairs.
  EXPECT_LE(hatch->ParsedLines()->Count(), HatchPointsLimit);
  EXPECT_EQ(hatch->ParsedLines()->Count() % 2, 0);
  // Three paths went in, and the load may drop one of them.
  EXPECT_GE(hatch->BoundaryDataCount(), 2);
}

// A solid fill's trapezoids cover what the fill rule covers, also where boundaries cross themselves or each other
// between the heights of their points: no piece is twisted (its left side right of its right side).
TEST(HatchFillTrapezoids, CrossingBoundariesGiveUntwistedPiecesOfTheCoveredArea)
{
  // One set of loops with its fill rule and the area it should cover. NonZero picks winding, false
  // picks alternate. The bow-tie crosses itself at (5, 5) and leaves two triangles of 25 each;
  // they run opposite ways round, but neither winding number is zero, so both rules give 50.
  struct Case {
    const char* Name;
    std::vector<std::vector<TF2DPoint>> Loops;
    bool NonZero;
    double Area;
  };
  const std::vector<Case> cases = {
      {"square", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, 100},
      {"bow-tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false, 50},
      {"bow-tie, winding", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, true, 50},
      // Two triangles of area 50 overlapping in a diamond of area 25 (run the same way round): alternate leaves it
      // out, winding keeps it.
      {"overlap", {{{0, 0}, {10, 0}, {5, 10}}, {{0, 10}, {10, 10}, {5, 0}}}, false, 50},
      {"overlap, winding", {{{0, 0}, {10, 0}, {5, 10}}, {{0, 10}, {5, 0}, {10, 10}}}, true, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvBoundaryPolylines loops;
    for (const auto& loop : c.Loops) {
      // The loops are passed without repeating their first point, so the closing edge has to be
      // supplied by FillTrapezoids.
      loops.push_back(std::make_unique<TF2DPointList>());
      for (const TF2DPoint& p : loop) loops.back()->Add(p);
    }
    std::vector<TkvFillTrapezoid> pieces;
    ASSERT_TRUE(FillTrapezoids(loops, c.NonZero, 1000, pieces));
    double area = 0;
    for (const TkvFillTrapezoid& t : pieces) {
      // The tolerance lets a piece narrow to a point, as at the crossing of the bow-tie, where
      // rounding may put left slightly past right.
      EXPECT_LE(t.BottomLeft.X, t.BottomRight.X + 1e-9);
      EXPECT_LE(t.TopLeft.X, t.TopRight.X + 1e-9);
      // Mean width times height, with signs kept, so a twisted piece would also lower the sum. A
      // piece of width 0 at the bottom, 5 at the top and height 5 adds 12.5, and four of these
      // make the bow-tie's 50.
      area += ((t.BottomRight.X - t.BottomLeft.X) + (t.TopRight.X - t.TopLeft.X)) / 2 * (t.TopLeft.Y - t.BottomLeft.Y);
    }
    EXPECT_NEAR(area, c.Area, 1e-6);
  }
}

}  // namespace hatch_polygon_test
