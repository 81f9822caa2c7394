// Fill styles and fills: gradient stops (normalisation, references, radial colours), pattern view boxes, local and
// shared styles, the pattern bitmap of a fill and its export as an image entity through the picture layer's hooks.
#include <cmath>

#include <gtest/gtest.h>

#include "HatchTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvGroups.h"
#include "entities/DXFConvFills.h"

namespace fill_test {

constexpr int32_t FlRed = 0x0000FF, FlBlue = 0xFF0000, FlGreen = 0x00FF00;

struct TFlStop {
  int32_t Color;
  double Offset;
};

std::vector<TFlStop> FlStopsOf(const TkvCADStyleGradient& AGradient)
{
  std::vector<TFlStop> stops;
  if (const auto* list = AGradient.Stops())
    for (const TkvGradientStop& s : *list) stops.push_back({static_cast<int32_t>(s.Color), s.Offset});
  return stops;
}

::testing::AssertionResult FlSameStops(const std::vector<TFlStop>& A, const std::vector<TFlStop>& B)
{
  if (A.size() != B.size()) return ::testing::AssertionFailure() << A.size() << " stops, expected " << B.size();
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i].Color != B[i].Color || std::fabs(A[i].Offset - B[i].Offset) > 1e-4)
      return ::testing::AssertionFailure() << "stop " << i << ": " << A[i].Color << " at " << A[i].Offset
                                           << ", expected " << B[i].Color << " at " << B[i].Offset;
  return ::testing::AssertionSuccess();
}

// Restores the picture layer's hooks when a test that sets its own ends.
struct TFlHooksRestore {
  TkvFillRenderHooks Saved = FillRenderHooks();
  ~TFlHooksRestore() { SetFillRenderHooks(Saved); }
};

TEST(Fill, GradientStopsAreNormalised)
{
  const struct {
    const char* Name;
    std::vector<TFlStop> Given, Expected;
  } cases[] = {
      {"fractions", {{FlRed, 0.2}, {FlBlue, 0.8}}, {{FlRed, 0}, {FlRed, 20}, {FlBlue, 80}, {FlBlue, 100}}},
      {"percentages", {{FlRed, 30}, {FlBlue, 60}}, {{FlRed, 0}, {FlRed, 30}, {FlBlue, 60}, {FlBlue, 100}}},
      {"unsorted", {{FlBlue, 1}, {FlGreen, 0.5}, {FlRed, 0}}, {{FlRed, 0}, {FlGreen, 50}, {FlBlue, 100}}},
      {"clamped", {{FlRed, -5}, {FlBlue, 150}}, {{FlRed, 0}, {FlBlue, 100}}},
      {"single stop", {{FlGreen, 0.5}}, {{FlGreen, 0.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvCADStyleGradient gradient;
    for (const TFlStop& s : c.Given) gradient.AddStops(s.Color, s.Offset);
    gradient.CheckParams();
    EXPECT_TRUE(FlSameStops(FlStopsOf(gradient), c.Expected));
    EXPECT_TRUE(gradient.HasStops());
  }
}

// The stops in effect follow HRef when a gradient has none; a chain that comes back ends.
TEST(Fill, GradientReferencesAndRadialColours)
{
  TkvCADStyleGradient base, user, none;
  base.AddStops(FlRed, 0);
  base.AddStops(FlBlue, 100);
  user.SetHRef(&base);
  EXPECT_TRUE(user.HasStops());
  EXPECT_FALSE(none.HasStops());
  TkvCADStylePattern pattern;
  none.SetHRef(&pattern);  // a gradient refers only to a gradient
  EXPECT_EQ(none.GetHRef(), nullptr);

  TkvSingleList positions;
  TkvIntegerList colors;
  user.GetPositionColors(positions, colors);  // radial: colours reversed, positions not
  ASSERT_EQ(positions.Count(), 2);
  EXPECT_FLOAT_EQ(positions[0], 0);
  EXPECT_FLOAT_EQ(positions[1], 1);
  EXPECT_EQ(colors[0], FlBlue);
  EXPECT_EQ(colors[1], FlRed);
  user.SetLinear(true);
  user.GetPositionColors(positions, colors);
  EXPECT_EQ(colors[0], FlRed);
  EXPECT_EQ(colors[1], FlBlue);

  // A cycle without stops ends, also through the gradient itself.
  TkvCADStyleGradient a, b;
  a.SetHRef(&b);
  b.SetHRef(&a);
  EXPECT_FALSE(a.HasStops());
  a.SetHRef(&a);
  EXPECT_FALSE(a.HasStops());
  a.GetPositionColors(positions, colors);  // nothing without stops
  EXPECT_EQ(positions.Count(), 2);
  // An empty own list stands: the reference is not followed.
  TkvCADStyleGradient empty;
  empty.AddStops(FlRed, 0);
  empty.SetHRef(&base);
  EXPECT_TRUE(empty.HasStops());
}

TEST(Fill, SpreadMethodAndTransform)
{
  TkvCADStyleGradient gradient;
  gradient.SetSpreadMethod(smRepeat);
  EXPECT_EQ(gradient.GetSpreadMethod(), smRepeat);
  gradient.SetFlags(gradient.GetFlags() | StyleFlagSpreadMask);  // the value 3
  EXPECT_EQ(gradient.GetSpreadMethod(), smPad);
  EXPECT_FALSE(gradient.HasTransform());
  gradient.SetTransform(TranslationMatrixXYZ(1, 2, 0));
  EXPECT_EQ(gradient.GetTransform().E0.Y, 2);
  gradient.SetTransform(IdentityMatrix);
  EXPECT_FALSE(gradient.HasTransform());
}

TEST(Fill, PatternViewBoxAndContainerBox)
{
  // The document the pattern's entities are loaded in outlives the pattern.
  auto doc = hatchtest::NewHatchDocument();
  TkvCADStylePattern pattern;
  pattern.SetViewBox({0, 1, 2, 10, 5});
  ASSERT_TRUE(pattern.HasViewBox());
  const TFRect box = pattern.GetContainerBox();
  EXPECT_EQ(box.Left, 1);
  EXPECT_EQ(box.Bottom, 2);
  EXPECT_EQ(box.Right, 11);
  EXPECT_EQ(box.Top, 7);
  pattern.SetViewBox({0, 1, 2, 0, 5});
  EXPECT_FALSE(pattern.HasViewBox());
  EXPECT_EQ(pattern.GetViewBox().Height, 0);

  // Without a view box the container is the box of the loaded entities.
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint({0, 0, 0});
  line->SetPoint1({5, 3, 0});
  pattern.AddEntity(std::move(line));
  pattern.Loaded(doc.get());
  EXPECT_EQ(pattern.GetContainerBox().Right, 5);
  EXPECT_EQ(pattern.GetContainerBox().Top, 3);
}

// A local style is the fill's own copy; a shared one is referenced; a copied fill copies a local style again.
TEST(Fill, LocalStylesAreCopiedSharedOnesReferenced)
{
  TObjectPtr<TkvCADFill> fill(new TkvCADFill());
  {
    TkvCADStyleGradient local;
    local.SetLocal(true);
    local.AddStops(FlRed, 0);
    local.AddStops(FlBlue, 100);
    fill->SetStyleFill(&local);
    EXPECT_NE(fill->GetStyleFill(), &local);
  }
  const auto* own = dynamic_cast<const TkvCADStyleGradient*>(fill->GetStyleFill());
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->HasStops());

  TObjectPtr<TkvCADFill> copy(new TkvCADFill());
  copy->AssignEntity(fill.get());
  EXPECT_NE(copy->GetStyleFill(), fill->GetStyleFill());
  EXPECT_TRUE(dynamic_cast<const TkvCADStyleGradient*>(copy->GetStyleFill())->HasStops());

  TkvCADStylePattern shared;
  fill->SetStyleFill(&shared);
  EXPECT_EQ(fill->GetStyleFill(), &shared);
  copy->AssignEntity(fill.get());
  EXPECT_EQ(copy->GetStyleFill(), &shared);
  fill->SetStyleFill(nullptr);
  copy->SetStyleFill(nullptr);
}

TEST(Fill, StyleMakesAGradientKind)
{
  auto doc = hatchtest::NewHatchDocument();
  TkvCADStyleGradient shared;
  TObjectPtr<TkvCADFill> made(new TkvCADFill());
  hatchtest::AddSquare(made->AddBoundaryList(1), 0, 0, 10);
  made->SetStyleFill(&shared);
  TkvCADFill* fill = hatchtest::AddToModel(doc.get(), std::move(made));
  EXPECT_TRUE(IsGradientPolygon(fill));
  EXPECT_EQ(fill->GetHatchName(), u"GRADIENT");
  fill->SetStyleFill(nullptr);
  doc->Loads(fill);
  EXPECT_FALSE(IsGradientPolygon(fill));
}

// A pattern fill's bitmap in device pixels: tiles laid from the pattern's origin; a device rectangle of 4096 pixels
// or more makes no bitmap and drops the cached one.
TEST(Fill, PatternBitmapIsTiledAndBounded)
{
  const TFlHooksRestore restore;
  auto doc = hatchtest::NewHatchDocument();
  TkvCADStylePattern pattern;
  pattern.SetSize({10, 10, 0});
  TObjectPtr<TkvCADFill> made(new TkvCADFill());
  hatchtest::AddSquare(made->AddBoundaryList(1), 0, 0, 100);
  made->SetStyleFill(&pattern);
  TkvCADFill* fill = hatchtest::AddToModel(doc.get(), std::move(made));

  EXPECT_FALSE(fill->CreateBMPFill(IdentityMatrix, nullptr));  // no picture layer to draw the tile
  int tilesDrawn = 0;
  TkvFillRenderHooks hooks;
  hooks.RenderPatternTile = [&](const TkvCADStylePattern& APattern, int W, int H, TClass) {
    EXPECT_EQ(&APattern, &pattern);
    ++tilesDrawn;
    auto tile = std::make_unique<gfx::Bitmap>(W, H);
    tile->fill(FlGreen);
    tile->setPixel(0, 0, FlRed);
    return tile;
  };
  SetFillRenderHooks(hooks);

  ASSERT_TRUE(fill->CreateBMPFill(IdentityMatrix, nullptr));
  const gfx::Bitmap* bitmap = fill->GetBMPImage();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width(), 100);
  EXPECT_EQ(bitmap->height(), 100);
  EXPECT_TRUE(bitmap->transparent());
  EXPECT_EQ(bitmap->pixel(0, 0), gfx::TColor(FlRed));
  EXPECT_EQ(bitmap->pixel(30, 70), gfx::TColor(FlRed));
  EXPECT_EQ(bitmap->pixel(35, 72), gfx::TColor(FlGreen));
  EXPECT_EQ(tilesDrawn, 1);

  // The pattern's origin moved by 3: a bitmap of the size already made stands as it is.
  pattern.SetX1(3);
  ASSERT_TRUE(fill->CreateBMPFill(TranslationMatrixXYZ(0, 0, 0), nullptr));
  EXPECT_EQ(tilesDrawn, 1);
  // Another size: 101 pixels, tiles of 11 from x = 3 (the columns left of it show the end of the tile before), and
  // rows laid from the bottom of the bitmap (101 - 2 x 11 - ... : rows 9, 20, ...).
  ASSERT_TRUE(fill->CreateBMPFill(ScaleMatrix(1.01, 1.01, 1), nullptr));
  EXPECT_EQ(tilesDrawn, 2);
  bitmap = fill->GetBMPImage();
  EXPECT_EQ(bitmap->width(), 101);
  EXPECT_EQ(bitmap->pixel(3, 9), gfx::TColor(FlRed));
  EXPECT_EQ(bitmap->pixel(14, 20), gfx::TColor(FlRed));
  EXPECT_EQ(bitmap->pixel(0, 9), gfx::TColor(FlGreen));
  EXPECT_EQ(bitmap->pixel(3, 0), gfx::TColor(FlGreen));

  // 5000 pixels wide: no bitmap.
  EXPECT_FALSE(fill->CreateBMPFill(ScaleMatrix(50, 1, 1), nullptr));
  EXPECT_EQ(fill->GetBMPImage(), nullptr);
  // A gradient has no pattern bitmap.
  TkvCADStyleGradient gradient;
  fill->SetStyleFill(&gradient);
  EXPECT_FALSE(fill->CreateBMPFill(IdentityMatrix, nullptr));
  fill->SetStyleFill(nullptr);
}

// The fill as an image entity over its box, from the picture layer's export; nothing without the layer.
TEST(Fill, ConvertToImageEntityCoversTheFill)
{
  const TFlHooksRestore restore;
  SetFillRenderHooks({});
  auto doc = hatchtest::NewHatchDocument();
  TObjectPtr<TkvCADFill> made(new TkvCADFill());
  Tkv2DBoundaryList* path = made->AddBoundaryList(1);
  path->Add(hatchtest::Line(10, 20, 110, 20));
  path->Add(hatchtest::Line(110, 20, 110, 70));
  path->Add(hatchtest::Line(110, 70, 10, 70));
  path->Add(hatchtest::Line(10, 70, 10, 20));
  TkvCADFill* fill = hatchtest::AddToModel(doc.get(), std::move(made));
  EXPECT_EQ(fill->ConvertToImageEnt(doc.get()), nullptr);
  EXPECT_FALSE(fill->RebuildSubEntityGroup(doc.get()));

  struct TSeen {
    int W = 0, H = 0;
    bool UseBuffer = true;
  } seen;
  TkvFillRenderHooks hooks;
  hooks.ExportFillPicture = [&](TkvCADFill& AFill, TkvDXFConverter*, int W, int H) {
    seen = {W, H, AFill.GetUseBuffer()};
    return std::make_unique<gfx::Bitmap>(400, 200);
  };
  SetFillRenderHooks(hooks);
  TObjectPtr<TkvDXFImageEnt> image = fill->ConvertToImageEnt(doc.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(seen.W, 4096000);
  EXPECT_EQ(seen.H, 2048000);
  EXPECT_FALSE(seen.UseBuffer);
  EXPECT_TRUE(fill->GetUseBuffer());  // the flags come back
  EXPECT_EQ(image->GetSize(), (TFPoint{400, 200, 0}));
  const TFRect box = image->GetBox();
  EXPECT_DOUBLE_EQ(box.Left, 10);
  EXPECT_DOUBLE_EQ(box.Bottom, 20);
  EXPECT_DOUBLE_EQ(box.Right, 110);
  EXPECT_DOUBLE_EQ(box.Top, 70);
  EXPECT_TRUE(image->OwnsPicture());

  // Written through its group, which owns the image.
  ASSERT_TRUE(fill->RebuildSubEntityGroup(doc.get()));
  ASSERT_EQ(fill->GetSubEntityGroup()->GetCount(), 1);
  EXPECT_EQ(fill->GetSubEntityGroup()->GetEntity(0)->GetEntType(), ceImageEnt);
}

}  // namespace fill_test
