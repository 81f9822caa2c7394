// Inserts, complex entities and the layout iterator of the drawing picture: an insert without a block opens
// nothing, one complex entity is open at a time (IGES and B-rep entities close too), image entities turned by a
// multiple of 90 degrees are turned back upright (also in a block seen through a turned insert), every layout is
// walked under the current layout's rotation, the document's iteration record comes back after a walk that raised,
// the plot sheet under the model and under a paper layout (a window plot and others), and the clip region of a plot.
#include <stdexcept>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/kvIterator.h"
#include "support/ModelTestHelpers.h"

namespace {

// An entity of a chosen kind.
class TDrawInsKindEntity : public TkvDXFEntity {
public:
  explicit TDrawInsKindEntity(TkvCADEntities AKind) : FKind(AKind) {}
  TkvCADEntities GetEntType() const override { return FKind; }

private:
  TkvCADEntities FKind;
};

// A procedure that raises at the first entity it meets.
class TDrawInsRaisingProc : public TkvIteratorProc {
public:
  int BeginProc(TkvDXFEntity*) override { throw std::runtime_error("a procedure that fails"); }
};

}  // namespace

TEST(DrawInserts, InsertWithoutBlockOpensNothing)
{
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFInsert> made(new TkvDXFInsert());
  made->SetPoint({50, 50, 0});
  TkvDXFInsert* insert = dtest::DrawAdd(*picture, std::move(made));
  ASSERT_EQ(insert->GetBlock(), nullptr);
  EXPECT_FALSE(picture->BeginInsert(insert));
  EXPECT_EQ(picture->DrawEntity(insert), 0);  // its children are not entered
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  EXPECT_EQ(dtest::DrawGeometryOps(*canvas), 1);  // the line only
}

// While a complex entity is open another is not recorded; only the one recorded closes it, whatever kind ends.
TEST(DrawInserts, OneComplexEntityAtATime)
{
  const TkvCADEntities kinds[] = {ceRegion, ceBody, ce3DSolid, ceIges, ceStep, ceBrep, ceProxy};
  for (TkvCADEntities first : kinds) {
    SCOPED_TRACE(int(first));
    auto picture = dtest::NewDrawPicture();
    TDrawInsKindEntity a(first), b(ceRegion), c(ceBody);
    picture->DrawEntity(&a);
    EXPECT_FALSE(picture->BeginComplexEntity(&b));  // a second one is not recorded
    picture->FinishEntity(&b);                       // and its end leaves the first open
    EXPECT_FALSE(picture->BeginComplexEntity(&c));
    picture->FinishEntity(&a);
    EXPECT_TRUE(picture->BeginComplexEntity(&c));  // after the first closed, another opens
    picture->EndComplexEntity(&c);
  }
}

TEST(DrawIterator, ImagesTurnedByQuartersComeBackUpright)
{
  const struct {
    const char* Name;
    TFPoint U, V;
    TFPoint ExpectedU, ExpectedV;
  } cases[] = {
      {"upright", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"U along +Y", {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"half turn", {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"30 degrees", {0.8660254037844387, 0.5, 0}, {-0.5, 0.8660254037844387, 0}, {0.8660254037844387, 0.5, 0},
       {-0.5, 0.8660254037844387, 0}},
      {"mirrored", {1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXFImageEnt> made(new TkvDXFImageEnt());
    made->SetPoint({10, 10, 0});
    made->SetUVector(c.U);
    made->SetVVector(c.V);
    made->SetSize({20, 10, 0});
    TkvDXFImageEnt* image = dtest::DrawAdd(*picture, std::move(made));
    picture->RotateImageEntities();
    EXPECT_NEAR(image->GetUVector().X, c.ExpectedU.X, 1e-9);
    EXPECT_NEAR(image->GetUVector().Y, c.ExpectedU.Y, 1e-9);
    EXPECT_NEAR(image->GetVVector().X, c.ExpectedV.X, 1e-9);
    EXPECT_NEAR(image->GetVVector().Y, c.ExpectedV.Y, 1e-9);
  }
}

TEST(DrawIterator, RecordComesBackAfterAFailedWalk)
{
  auto picture = dtest::NewDrawPicture();
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  TkvDXFConverter* doc = picture->GetConverter();
  TkvCADIterate own;
  doc->SetParams(&own);
  {
    TDrawInsRaisingProc proc;
    TkvIteratorBase iterator(&proc);
    EXPECT_THROW(iterator.Iterate(picture.get()), std::runtime_error);
    EXPECT_EQ(iterator.Converter(), nullptr);
  }
  EXPECT_EQ(doc->GetParams(), &own);
  doc->SetParams(nullptr);
  // Anything but a drawing picture is not walked.
  TkvIteratorProc plain;
  TkvIteratorBase idle(&plain);
  TObject other;
  EXPECT_FALSE(idle.Iterate(&other));
}

namespace {

// Records the start of every line it is called for, as the walk's matrix gives it.
class TDrawInsLineProc : public TkvIteratorProc {
public:
  int BeginProc(TkvDXFEntity* AEntity) override
  {
    if (auto* line = dynamic_cast<TkvDXFLine*>(AEntity)) Starts.push_back(GetPoint(line->GetPoint()));
    return 1;
  }
  std::vector<TFPoint> Starts;
};

// A line from AFrom one unit to the right, in the block of ALayout.
void DrawInsLayoutLine(TkvDXFConverter* ADoc, TkvDXFLayout* ALayout, const TFPoint& AFrom)
{
  TkvDXFBlock* block = ALayout->GetPaperSpaceBlock();
  ASSERT_NE(block, nullptr);
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(AFrom);
  line->SetPoint1({AFrom.X + 1, AFrom.Y, 0});
  ASSERT_GE(block->AddEntity(line.get()), 0);
  ADoc->Loads(line.release());
}

}  // namespace

// The walk visits the entities of every layout, each under the current layout's rotation (not its own) and then the
// mirror of Y.
TEST(DrawIterator, EveryLayoutUnderTheCurrentLayoutsRotation)
{
  auto picture = dtest::NewDrawPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  TObjectPtr<TkvDXFLayout> sheet(new TkvDXFLayout());
  sheet->SetName(u"Sheet");
  ASSERT_EQ(doc->AddLayout(sheet.get()), 2);
  sheet.release();
  ASSERT_EQ(picture->LayoutsCount(), 3);
  rtest::RenderAddLine(doc, {1, 2, 0}, {2, 2, 0});
  DrawInsLayoutLine(doc, picture->GetLayout(1), {3, 4, 0});
  DrawInsLayoutLine(doc, picture->GetLayout(2), {5, 6, 0});
  picture->GetLayout(1)->SetRotMatrix(RotationMatrixZ(180));  // not the current one: no effect
  picture->GetLayout(0)->SetRotMatrix(RotationMatrixZ(90));
  picture->SetCurrentLayout(picture->GetLayout(0));

  TDrawInsLineProc proc;
  TkvIteratorBase iterator(&proc);
  ASSERT_TRUE(iterator.Iterate(picture.get()));
  // (x, y) turned a quarter to (-y, x), then mirrored to (-y, -x).
  ASSERT_EQ(proc.Starts.size(), 3u);
  const double expected[][2] = {{-2, -1}, {-4, -3}, {-6, -5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(proc.Starts[i].X, expected[i][0], 1e-12) << i;
    EXPECT_NEAR(proc.Starts[i].Y, expected[i][1], 1e-12) << i;
  }
}

// An upright image in a block inserted turned by 90 degrees lies turned as the walk sees it: it is turned back in the
// block, by 270 degrees, so that it shows upright through the insert.
TEST(DrawIterator, AnImageSeenThroughATurnedInsertComesUpright)
{
  auto picture = dtest::NewDrawPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  // The image goes into the block before the block is loaded.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"PLOT");
  TkvDXFBlock* raw = block.get();
  ASSERT_GE(doc->GetSection(csBlocks)->AddEntity(raw), 0);
  block.release();
  TObjectPtr<TkvDXFImageEnt> made(new TkvDXFImageEnt());
  made->SetPoint({0, 0, 0});
  made->SetUVector({1, 0, 0});
  made->SetVVector({0, 1, 0});
  made->SetSize({20, 10, 0});
  TkvDXFImageEnt* image = made.get();
  ASSERT_GE(raw->AddEntity(image), 0);
  made.release();
  doc->Loads(raw);
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(raw);
  insert->SetPoint({50, 50, 0});
  insert->SetAngle(90);
  dtest::DrawAdd(*picture, std::move(insert));

  picture->RotateImageEntities();
  EXPECT_NEAR(image->GetUVector().X, 0, 1e-9);
  EXPECT_NEAR(image->GetUVector().Y, -1, 1e-9);
  EXPECT_NEAR(image->GetVVector().X, 1, 1e-9);
  EXPECT_NEAR(image->GetVVector().Y, 0, 1e-9);
}

// Hidden dimensions open nothing: their block's children are not drawn.
TEST(DrawInserts, HiddenDimensionsDrawNoChildren)
{
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    auto picture = dtest::NewDrawPicture();
    TkvDXFConverter* doc = picture->GetConverter();
    TkvDXFBlock* raw = qtest::AddBlock(doc, u"*D1");
    TObjectPtr<TkvDXFDimension> made(new TkvDXFDimension());
    made->SetBlock(raw);
    TkvDXFDimension* dimension = dtest::DrawAdd(*picture, std::move(made));
    picture->SetDimensionsVisible(visible);
    EXPECT_EQ(picture->BeginDimension(dimension), visible);
    EXPECT_EQ(picture->DrawEntity(dimension), visible ? 1 : 0);
  }
}

namespace {

// A picture of a line from (0, 0) to (100, 100) whose model layout plots a 30 x 20 sheet at 1 : 1 with margins of 2,
// the paper from (38, 38) to (68, 58), the margins area from (40, 40) to (66, 56); a window plot of the given window,
// or a plot of the extents. The view shows (0, 0) to (100, 100) with the sheet shown under the model.
TObjectPtr<dtest::TDrawPicture> DrawInsPlotPicture(TkvPlotType AType, TF2DPoint AWindowMin = {},
                                                   TF2DPoint AWindowMax = {})
{
  auto picture = dtest::NewDrawPicture();
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  picture->GetExtents();
  TkvDXFPlotSettings* settings = picture->GetCurrentLayout()->GetPlotSettings();
  EXPECT_NE(settings, nullptr);
  if (!settings) return picture;
  TkvPlotSettingsData& data = settings->GetPlotSettingsData();
  data.PlotPaperUnits = ppuMM;
  data.NumeratorOfCustomPrintScale = 0;  // scale 1
  data.PlotRotation = prNoRotation;
  data.PlotPaperSize = {30, 20};
  data.UnprintableMargin = {2, 2, 2, 2};
  data.PlotOrigin = {-40, -40};
  data.PaperImageOrigin = {0, 0};
  data.PlotType = AType;
  data.PlotWindowAreaMin = AWindowMin;
  data.PlotWindowAreaMax = AWindowMax;
  picture->SetShowPlotSetting(true);
  picture->SetShowPlotForModel(true);
  picture->SetShowPlotFrame(true);
  picture->SetShowPlotMargins(true);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  return picture;
}

// The pixel rectangle of a drawing area (corners X0, Y0 and X1, Y1), grown by APixels on every side.
gfx::Rect DrawInsPixelRect(const TkvCADImage& APicture, double AX0, double AY0, double AX1, double AY1, int APixels)
{
  const TPoint a = APicture.GetPoint({AX0, AY0, 0}), b = APicture.GetPoint({AX1, AY1, 0});
  return {std::min(a.X, b.X) - APixels, std::min(a.Y, b.Y) - APixels, std::max(a.X, b.X) + APixels,
          std::max(a.Y, b.Y) + APixels};
}

}  // namespace

// The plot sheet of a window plot: the paper in the background colour, the window area in its grey without an outline
// pen, the window's dotted outline, the paper again when it lies strictly inside the window (the window area would
// hide it), and the dashed margins.
TEST(DrawInserts, WindowPlotSheetShowsThePaperOverTheWindowArea)
{
  for (const bool paperInside : {true, false}) {
    SCOPED_TRACE(paperInside ? "paper inside the window" : "window inside the paper");
    auto picture = DrawInsPlotPicture(ptWindowSpecified, paperInside ? TF2DPoint{10, 10} : TF2DPoint{45, 45},
                                      paperInside ? TF2DPoint{90, 90} : TF2DPoint{55, 55});
    const auto canvas = dtest::DrawLogged(*picture);
    const auto polygons = canvas->OfKind("polygon");
    ASSERT_EQ(polygons.size(), paperInside ? 3u : 2u);
    EXPECT_EQ(polygons[0].Brush.color, picture->GetBackgroundColor());  // the paper
    EXPECT_EQ(polygons[1].Brush.color, picture->GetPlotWindowAreaColor());
    EXPECT_EQ(polygons[1].Pen.style, gfx::psClear);
    if (paperInside) {
      EXPECT_EQ(polygons[2].Points, polygons[0].Points);
      EXPECT_EQ(polygons[2].Brush.color, picture->GetBackgroundColor());
    }
    // The paper lies from (38, 38) to (68, 58): the margins start 2 units in.
    const TPoint corner = picture->GetPoint({38, 38, 0});
    EXPECT_EQ(polygons[0].Points[0], (gfx::Point{corner.X, corner.Y}));
    const auto lines = canvas->OfKind("polyline");
    ASSERT_GE(lines.size(), 3u);  // the window's outline, the margins, the line
    EXPECT_EQ(lines[0].Pen.style, gfx::psDot);
    EXPECT_EQ(lines[0].Pen.color, TColor(0xA0A0A0));
    EXPECT_EQ(lines[1].Pen.style, gfx::psDash);
    const TPoint margin = picture->GetPoint({40, 40, 0});
    EXPECT_EQ(lines[1].Points[0], (gfx::Point{margin.X, margin.Y}));
  }
}

// The sheet of a plot that is not a window plot: the paper and the dashed margins (white on a black background,
// black on any other), no window area; the drawing after it gets a solid pen again. The model shows no sheet
// unless asked to; a paper layout always does.
TEST(DrawInserts, PlotSheetOfTheModelAndOfAPaperLayout)
{
  for (const TColor background : {TColor(0xFFFFFF), TColor(0)}) {
    auto picture = DrawInsPlotPicture(ptDrawingExtents);
    picture->SetBackgroundColor(background);
    const auto canvas = dtest::DrawLogged(*picture);
    const auto polygons = canvas->OfKind("polygon");
    ASSERT_EQ(polygons.size(), 1u);  // the paper only
    EXPECT_EQ(polygons[0].Brush.color, background);
    const auto lines = canvas->OfKind("polyline");
    ASSERT_EQ(lines.size(), 2u);  // the margins, the line
    EXPECT_EQ(lines[0].Pen.style, gfx::psDash);
    EXPECT_EQ(lines[0].Pen.color, background == 0 ? TColor(0xFFFFFF) : TColor(0));
    const gfx::Rect margins = DrawInsPixelRect(*picture, 40, 40, 66, 56, 0);
    EXPECT_EQ(lines[0].Points.front(), (gfx::Point{margins.left, margins.bottom}));
    EXPECT_EQ(lines[0].Points.size(), 5u);
    EXPECT_EQ(lines[0].Points.back(), lines[0].Points.front());
    EXPECT_EQ(lines[1].Pen.style, gfx::psSolid);
  }

  auto picture = DrawInsPlotPicture(ptDrawingExtents);
  picture->SetShowPlotForModel(false);
  EXPECT_EQ(dtest::DrawLogged(*picture)->Count("polygon"), 0);
  // A paper layout shows its sheet without being asked.
  TkvDXFLayout* paper = nullptr;
  for (int i = 0; i < picture->LayoutsCount() && !paper; ++i)
    if (!picture->GetLayout(i)->GetIsModel()) paper = picture->GetLayout(i);
  ASSERT_NE(paper, nullptr);
  picture->SetCurrentLayout(paper);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  EXPECT_EQ(dtest::DrawLogged(*picture)->Count("polygon"), 1);
}

// With the plot settings in use, a draw is clipped to the printed area grown by a pixel: the margins area of a plot of
// the extents, the part of the window inside the margins area for a window plot. Without them there is no such region.
TEST(DrawInserts, PlotClipRegionIsThePrintedAreaAndAPixelMore)
{
  const struct {
    const char* Name;
    TkvPlotType Type;
    double X0, Y0, X1, Y1;  // the printed area
  } cases[] = {{"extents", ptDrawingExtents, 40, 40, 66, 56}, {"window", ptWindowSpecified, 50, 45, 66, 56}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = DrawInsPlotPicture(c.Type, {50, 45}, {90, 90});
    picture->SetShowPlotSetting(false);  // no sheet under the drawing: its only ink is the line
    EXPECT_FALSE(picture->CreatePlotClipRegion().has_value());
    picture->SetUsePlotSetting(true);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    // The line from (0, 0) to (100, 100) leaves ink only inside the region; the region as the draw made it.
    const gfx::Bitmap pixels = dtest::DrawPixels(*picture);
    const std::optional<gfx::Region> region = picture->CreatePlotClipRegion();
    ASSERT_TRUE(region.has_value());
    const gfx::Rect expected = DrawInsPixelRect(*picture, c.X0, c.Y0, c.X1, c.Y1, 1);
    EXPECT_EQ(region->rects(), std::vector<gfx::Rect>({expected}));
    const int inside = dtest::DrawInkIn(pixels, expected.left, expected.top, expected.right - 1, expected.bottom - 1);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(dtest::DrawInkIn(pixels, 0, 0, 100, 100), inside);
  }
}
