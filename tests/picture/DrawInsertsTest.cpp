// Inserts, complex entities and the layout iterator of the drawing picture: an insert without a block opens
// nothing, one complex entity is open at a time (IGES and B-rep entities close too), image entities turned by a
// multiple of 90 degrees are turned back upright, the document's iteration record comes back after a walk that
// raised, and the plot sheet of a window plot.
#include <stdexcept>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "picture/kvIterator.h"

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

// Hidden dimensions open nothing: their block's children are not drawn.
TEST(DrawInserts, HiddenDimensionsDrawNoChildren)
{
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    auto picture = dtest::NewDrawPicture();
    TkvDXFConverter* doc = picture->GetConverter();
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(u"*D1");
    TkvDXFBlock* raw = block.get();
    ASSERT_GE(doc->GetSection(csBlocks)->AddEntity(raw), 0);
    block.release();
    doc->Loads(raw);
    TObjectPtr<TkvDXFDimension> made(new TkvDXFDimension());
    made->SetBlock(raw);
    TkvDXFDimension* dimension = dtest::DrawAdd(*picture, std::move(made));
    picture->SetDimensionsVisible(visible);
    EXPECT_EQ(picture->BeginDimension(dimension), visible);
    EXPECT_EQ(picture->DrawEntity(dimension), visible ? 1 : 0);
  }
}

// The plot sheet of a window plot: the paper in the background colour, the window area in its grey without an outline
// pen, the window's dotted outline, the paper again when it lies strictly inside the window (the window area would
// hide it), and the dashed margins.
TEST(DrawInserts, WindowPlotSheetShowsThePaperOverTheWindowArea)
{
  for (const bool paperInside : {true, false}) {
    SCOPED_TRACE(paperInside ? "paper inside the window" : "window inside the paper");
    auto picture = dtest::NewDrawPicture();
    rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
    picture->GetExtents();
    TkvDXFPlotSettings* settings = picture->GetCurrentLayout()->GetPlotSettings();
    ASSERT_NE(settings, nullptr);
    TkvPlotSettingsData& data = settings->GetPlotSettingsData();
    data.PlotPaperUnits = ppuMM;
    data.NumeratorOfCustomPrintScale = 0;  // scale 1
    data.PlotRotation = prNoRotation;
    data.PlotPaperSize = {30, 20};
    data.UnprintableMargin = {2, 2, 2, 2};
    data.PlotOrigin = {-40, -40};
    data.PaperImageOrigin = {0, 0};
    data.PlotType = ptWindowSpecified;
    data.PlotWindowAreaMin = paperInside ? TF2DPoint{10, 10} : TF2DPoint{45, 45};
    data.PlotWindowAreaMax = paperInside ? TF2DPoint{90, 90} : TF2DPoint{55, 55};
    picture->SetShowPlotSetting(true);
    picture->SetShowPlotForModel(true);
    picture->SetShowPlotFrame(true);
    picture->SetShowPlotMargins(true);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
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
