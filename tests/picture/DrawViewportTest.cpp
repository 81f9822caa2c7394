// A viewport whose boundary is a region of two loops clips what is drawn inside it to their XOR (a ring), and what
// follows its end is drawn unclipped; a draw that raised between a viewport's begin and end leaves the next draw
// as it would be.
#include <stdexcept>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"

namespace {

// A picture that opens the viewport at one marker entity and ends it at another, raising at a third.
class TDrawVpPicture : public TkvImageWithHandles {
public:
  int DrawEntity(TkvDXFEntity* AEntity) override
  {
    if (AEntity == Open) {
      DrawViewportEntity(Viewport);
      return 0;
    }
    if (AEntity == Close) {
      EndViewport(Viewport);
      return 0;
    }
    if (AEntity == Raise && Raising) throw std::runtime_error("an entity that cannot be drawn");
    return TkvImageWithHandles::DrawEntity(AEntity);
  }

  TkvDXFEntity* Open = nullptr;
  TkvDXFEntity* Close = nullptr;
  TkvDXFEntity* Raise = nullptr;
  bool Raising = false;
  TkvDXFViewport* Viewport = nullptr;
};

TkvCADHatch* DrawVpSolid(TkvCADImage& APicture, double AX0, double AY0, double AX1, double AY1)
{
  TObjectPtr<TkvCADHatch> made(new TkvCADHatch());
  Tkv2DBoundaryList* path = made->AddBoundaryList(1);
  const TF2DPoint corners[4] = {{AX0, AY0}, {AX1, AY0}, {AX1, AY1}, {AX0, AY1}};
  for (int i = 0; i < 4; ++i) {
    auto* edge = new Tkv2DLine();
    edge->SetStartPoint(corners[i]);
    edge->SetEndPoint(corners[(i + 1) % 4]);
    path->Add(edge);
  }
  made->SetFillStyle(fsSolid);
  return dtest::DrawAdd(APicture, std::move(made));
}

void DrawVpLoop(TkvDXFEntity& ARegion, double AX0, double AY0, double AX1, double AY1)
{
  const TFPoint corners[4] = {{AX0, AY0, 0}, {AX1, AY0, 0}, {AX1, AY1, 0}, {AX0, AY1, 0}};
  for (int i = 0; i < 4; ++i) {
    TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
    line->SetPoint(corners[i]);
    line->SetPoint1(corners[(i + 1) % 4]);
    if (ARegion.AddEntity(line.get()) >= 0) line.release();
  }
}

}  // namespace

TEST(DrawViewport, RegionOfTwoLoopsClipsToTheirXor)
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  TObjectPtr<TDrawVpPicture> picture(new TDrawVpPicture());
  picture->SetIsWithoutBorder(true);
  picture->SetStretch(true);
  TkvDXFConverter* doc = picture->GetConverter();
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);

  // The region: the square 10 .. 90 and, after a separator, the square 30 .. 70.
  TObjectPtr<TkvDXFRegion> region(new TkvDXFRegion());
  DrawVpLoop(*region, 10, 10, 90, 90);
  {
    TObjectPtr<TkvDXFEntity> separator(new TkvDXFEntity());
    if (region->AddEntity(separator.get()) >= 0) separator.release();
  }
  DrawVpLoop(*region, 30, 30, 70, 70);
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  viewport->SetPSpaceCenter({50, 50, 0});
  viewport->SetPSpaceWidth(100);
  viewport->SetPSpaceHeight(100);
  viewport->SetBoundary(region.get());
  viewport->Loaded(doc);
  ASSERT_TRUE(viewport->IsDraw());
  ASSERT_EQ(viewport->GetValidBoundary(doc), region.get());
  picture->Viewport = viewport.get();

  // The markers span the view (a tiny entity would take the one-pixel shortcut and never reach DrawEntity).
  picture->Open = rtest::RenderAddLine(doc, {0, 0, 0}, {100, 100, 0});
  DrawVpSolid(*picture, 0, 0, 100, 100);
  picture->Raise = rtest::RenderAddLine(doc, {0, 0, 0}, {100, 100, 0});
  picture->Close = rtest::RenderAddLine(doc, {0, 0, 0}, {100, 100, 0});
  DrawVpSolid(*picture, 45, 45, 55, 55);  // after the end: not clipped
  dtest::DrawShow(*picture, 0, 100, 100, 0);

  const auto check = [&](const gfx::Bitmap& ABitmap) {
    EXPECT_GT(dtest::DrawInkIn(ABitmap, 20, 48, 20, 52), 0);  // in the ring
    EXPECT_GT(dtest::DrawInkIn(ABitmap, 78, 20, 80, 22), 0);
    EXPECT_EQ(dtest::DrawInkIn(ABitmap, 34, 34, 41, 41), 0);  // the hole
    EXPECT_EQ(dtest::DrawInkIn(ABitmap, 93, 93, 100, 100), 0);  // outside the outer loop
    EXPECT_GT(dtest::DrawInkIn(ABitmap, 49, 49, 51, 51), 0);  // drawn after the viewport ended
  };
  check(dtest::DrawPixels(*picture));

  // A draw that raises inside the viewport; the next draw is as the first.
  picture->Raising = true;
  gfx::Bitmap failed(101, 101, gfx::pf24bit);
  EXPECT_THROW(picture->Draw(failed.canvas(), {0, 0, 101, 101}), std::runtime_error);
  picture->Raising = false;
  check(dtest::DrawPixels(*picture));
  picture->Viewport = nullptr;
  viewport->SetBoundary(nullptr);
}
