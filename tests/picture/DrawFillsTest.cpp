// Hatches and fills drawn onto pixels: brush hatch styles in the entity's colour inside the boundary only, a clear
// style drawing nothing, and pattern fills whose cell sizes (file data) are zero or far below a pixel: a zero cell
// tiles nothing, a cell under one pixel fills solid in the entity's colour, and neither hangs.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvHatch.h"

namespace {

void DrawFlSquare(TkvCADCurvePolygon& APolygon, double AX, double AY, double ASide)
{
  Tkv2DBoundaryList* path = APolygon.AddBoundaryList(1);
  const TF2DPoint corners[4] = {{AX, AY}, {AX + ASide, AY}, {AX + ASide, AY + ASide}, {AX, AY + ASide}};
  for (int i = 0; i < 4; ++i) {
    auto* edge = new Tkv2DLine();
    edge->SetStartPoint(corners[i]);
    edge->SetEndPoint(corners[(i + 1) % 4]);
    path->Add(edge);
  }
}

const TkvColorCAD DrawFlRed{acIndexColor, 1, {}};

}  // namespace

TEST(DrawFills, BrushHatchStylesInsideTheBoundaryOnly)
{
  const struct {
    TkvFillStyle Style;
    bool Ink;
    bool Solid = false;
  } cases[] = {{fsClear, false}, {fsCross, true}, {fsHorizontal, true}, {fsDiagCross, true}, {fsSolid, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Style));
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvCADHatch> made(new TkvCADHatch());
    DrawFlSquare(*made, 20, 20, 60);
    made->SetFillStyle(c.Style);
    made->SetColorCAD(DrawFlRed);
    dtest::DrawAdd(*picture, std::move(made));
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
    const int inside = dtest::DrawInkIn(bitmap, 22, 22, 78, 78);
    EXPECT_EQ(dtest::DrawInkIn(bitmap, 0, 0, 100, 100), dtest::DrawInkIn(bitmap, 20, 20, 80, 80));
    if (!c.Ink) {
      EXPECT_EQ(inside, 0);
      continue;
    }
    // A hatch: some pixels of the area, not all (solid: all), and all in the entity's colour.
    EXPECT_GT(inside, 57 * 57 / 20);
    if (c.Solid)
      EXPECT_EQ(inside, 57 * 57);
    else
      EXPECT_LT(inside, 57 * 57);
    for (int y = 20; y <= 80; ++y)
      for (int x = 20; x <= 80; ++x)
        if (bitmap.pixel(x, y) != 0xFFFFFF) {
          ASSERT_EQ(bitmap.pixel(x, y), 0x0000FFu) << x << ", " << y;
        }
  }
}

// Cell sizes from a file: a cell of no size is skipped, a cell far below a pixel (billions of cells) falls back to a
// solid fill in the entity's colour; through the tile bitmap and through the pattern's entities alike.
TEST(DrawFills, PatternCellsFromFilesAreBounded)
{
  const struct {
    const char* Name;
    double Cell;
    bool Solid;
  } cases[] = {{"zero", 0, false}, {"negative", -3, false}, {"tiny", 1e-9, true}, {"below a pixel", 0.2, true}};
  for (bool buffer : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (buffer ? " with buffer" : " by entities"));
      TkvCADStylePattern pattern;
      pattern.SetSize({c.Cell, c.Cell, 0});
      auto picture = dtest::NewDrawPicture();
      TObjectPtr<TkvCADFill> made(new TkvCADFill());
      DrawFlSquare(*made, 20, 20, 60);
      made->SetStyleFill(&pattern);
      made->SetUseBuffer(buffer);
      made->SetColorCAD(DrawFlRed);
      TkvCADFill* fill = dtest::DrawAdd(*picture, std::move(made));
      dtest::DrawShow(*picture, 0, 100, 100, 0);
      const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
      const int inside = dtest::DrawInkIn(bitmap, 22, 22, 78, 78);
      if (c.Solid)
        EXPECT_EQ(inside, 57 * 57);
      else
        EXPECT_EQ(inside, 0);
      EXPECT_EQ(dtest::DrawInkIn(bitmap, 0, 0, 100, 15), 0);
      fill->SetStyleFill(nullptr);
    }
}

// Spherical gradients: colour 1 at the centre, colour 0 at the rim; the inverse kind the other way round.
TEST(DrawFills, InverseSphericalGradientShowsColourZeroAtTheCentre)
{
  for (TkvGradientType type : {gtSpherical, gtInvSpherical}) {
    SCOPED_TRACE(int(type));
    auto picture = dtest::NewDrawPicture();
    // A gradient fill is a curve polygon (solid) with a gradient kind.
    TObjectPtr<TkvCADCurvePolygon> made(new TkvCADCurvePolygon());
    DrawFlSquare(*made, 10, 10, 80);
    made->SetGradientType(type);
    made->SetGradientColorCAD(0, TkvColorCAD{acRGBColor, 0x0000FF, {}});  // red
    made->SetGradientColorCAD(1, TkvColorCAD{acRGBColor, 0xFF0000, {}});  // blue
    dtest::DrawAdd(*picture, std::move(made));
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
    const TColor centre = bitmap.pixel(50, 50), corner = bitmap.pixel(13, 13);
    const bool inverse = type == gtInvSpherical;
    // The centre takes its colour's channel fully; the corner leans to the other colour.
    EXPECT_GT(gfx::GetRValue(centre), inverse ? 200 : 0) << std::hex << centre;
    EXPECT_GT(gfx::GetBValue(centre), inverse ? 0 : 200) << std::hex << centre;
    EXPECT_LT(inverse ? gfx::GetBValue(centre) : gfx::GetRValue(centre), 60) << std::hex << centre;
    EXPECT_GT(inverse ? gfx::GetBValue(corner) : gfx::GetRValue(corner), 128) << std::hex << corner;
    EXPECT_EQ(bitmap.pixel(5, 5), 0xFFFFFFu);  // outside the boundary
  }
}

// A linear fill gradient whose start and end meet fills the fill's box with its first stop's colour.
TEST(DrawFills, GradientWithStartAtEndFillsWithTheFirstStop)
{
  TkvCADStyleGradient gradient;
  gradient.SetLinear(true);
  gradient.AddStops(0x0000FF, 0);    // red
  gradient.AddStops(0xFF0000, 100);  // blue
  gradient.CheckParams();
  gradient.SetX1(50);
  gradient.SetY1(50);
  gradient.SetX2(50);
  gradient.SetY2(50);
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvCADFill> made(new TkvCADFill());
  DrawFlSquare(*made, 20, 20, 60);
  made->SetStyleFill(&gradient);
  TkvCADFill* fill = dtest::DrawAdd(*picture, std::move(made));
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
  for (const gfx::Point& p : {gfx::Point{25, 25}, gfx::Point{50, 50}, gfx::Point{75, 75}})
    EXPECT_EQ(bitmap.pixel(p.x, p.y), 0x0000FFu) << p.x << ", " << p.y;
  EXPECT_EQ(bitmap.pixel(10, 10), 0xFFFFFFu);
  fill->SetStyleFill(nullptr);
}

// Tiles are laid from the pattern's origin: a pattern of one vertical line in cells of 10 units from x = 22 shows the
// line at x = 22, 32, ... and nothing between.
TEST(DrawFills, PatternTilesStartAtTheOrigin)
{
  auto picture = dtest::NewDrawPicture();
  TkvCADStylePattern pattern;
  pattern.SetSize({10, 10, 0});
  pattern.SetX1(22);
  {
    TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
    line->SetPoint({0, 0, 0});
    line->SetPoint1({0, 10, 0});
    pattern.AddEntity(TObjectPtr<TkvDXFEntity>(line.release()));
  }
  pattern.Loaded(picture->GetConverter());
  TObjectPtr<TkvCADFill> made(new TkvCADFill());
  DrawFlSquare(*made, 20, 20, 60);
  made->SetStyleFill(&pattern);
  made->SetUseBuffer(false);
  TkvCADFill* fill = dtest::DrawAdd(*picture, std::move(made));
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
  for (int x : {22, 32, 42, 52, 62, 72}) {
    const int column = static_cast<int>(x * 1.01 + 0.5);
    EXPECT_GT(dtest::DrawInkIn(bitmap, column - 1, 35, column + 1, 65), 25) << x;
    EXPECT_EQ(dtest::DrawInkIn(bitmap, column + 3, 35, column + 6, 65), 0) << x;
  }
  fill->SetStyleFill(nullptr);
}
