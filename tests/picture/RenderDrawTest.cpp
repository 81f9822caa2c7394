// Drawing a layout: fitting the draw matrix, the one-pixel shortcut, what is shown, culling, and the canvas state a
// draw leaves behind, against a canvas that logs every call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "RenderTestSupport.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/PictureModule.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"

using rtest::RenderAddLine;
using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;
using rtest::TRenderTestPicture;

namespace {

gfx::Point RenderPixel(const TkvCADImage& APicture, const TFPoint& APoint)
{
  const TPoint p = APicture.GetPoint(APoint);
  return {p.X, p.Y};
}

TkvColorCAD RenderIndexColor(uint32_t AIndex) { return {acIndexColor, AIndex, {}}; }

}  // namespace

TEST(RenderDraw, FitDrawMatrixStretchesOrCentres)
{
  auto picture = RenderPictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->FitDrawMatrix(0, 0, 200, 200);
  EXPECT_DOUBLE_EQ(picture->GetDrawMatrix().EX.X, 2);
  EXPECT_DOUBLE_EQ(picture->GetDrawMatrix().EY.Y, -4);
  EXPECT_EQ(RenderPixel(*picture, {0, 0, 0}), (gfx::Point{0, 200}));
  EXPECT_EQ(RenderPixel(*picture, {100, 50, 0}), (gfx::Point{200, 0}));

  picture->SetStretch(false);
  picture->FitDrawMatrix(0, 0, 200, 200);
  EXPECT_DOUBLE_EQ(picture->GetDrawMatrix().EX.X, 2);
  EXPECT_DOUBLE_EQ(picture->GetDrawMatrix().EY.Y, -2);
  // Centred vertically: 100 pixels of drawing in the middle of 200.
  EXPECT_EQ(RenderPixel(*picture, {0, 0, 0}), (gfx::Point{0, 150}));
  EXPECT_EQ(RenderPixel(*picture, {100, 50, 0}), (gfx::Point{200, 50}));

  // Draw fits the same way and the line lands on those pixels (its last pixel added once more).
  TRenderLogCanvas canvas(200, 200);
  picture->Draw(canvas, {0, 0, 200, 200});
  const auto lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Points, (std::vector<gfx::Point>{{0, 150}, {200, 50}, {200, 51}}));
}

// A drawing without height or without width (one horizontal or vertical line) is fitted along the axis it has: into
// 400 x 300 pixels with the default margin (an eighth of the width on each side) a horizontal line spans 400 / 1.25 =
// 320 pixels and a vertical one 300 / 1.25 = 240, whatever its length, stretched or not.
TEST(RenderDraw, OneLineDrawingIsFittedAlongItsAxis)
{
  const struct {
    TFPoint A, B;
    int Pixels;
  } cases[] = {{{0, 0, 0}, {1, 0, 0}, 320},   {{0, 0, 0}, {100, 0, 0}, 320}, {{5, 7, 0}, {5, 8, 0}, 240},
               {{5, 7, 0}, {5, -93, 0}, 240}, {{-2, 3, 0}, {-2.5, 3, 0}, 320}};
  for (const auto& c : cases)
    for (const bool stretch : {false, true}) {
      SCOPED_TRACE(std::to_string(c.B.X - c.A.X) + " by " + std::to_string(c.B.Y - c.A.Y) +
                   (stretch ? ", stretched" : ""));
      TObjectPtr<TRenderTestPicture> picture(new TRenderTestPicture());
      RenderAddLine(picture->GetConverter(), c.A, c.B);
      picture->GetExtents();
      picture->SetStretch(stretch);
      picture->FitDrawMatrix(0, 0, 400, 300);
      const gfx::Point a = RenderPixel(*picture, c.A), b = RenderPixel(*picture, c.B);
      EXPECT_EQ(std::abs(b.x - a.x) + std::abs(b.y - a.y), c.Pixels);
      // In the middle of the picture.
      EXPECT_EQ((a.x + b.x) / 2, 200);
      EXPECT_EQ((a.y + b.y) / 2, 150);
    }
}

TEST(RenderDraw, WithoutALayoutNothingIsDrawnAndTheCanvasIsUntouched)
{
  auto picture = RenderPictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->SetCurrentLayout(nullptr);
  TRenderLogCanvas canvas(100, 100);
  gfx::PenDesc pen;
  pen.color = 0x123456;
  canvas.setPen(pen);
  picture->Draw(canvas, {0, 0, 100, 100});
  EXPECT_TRUE(canvas.Ops.empty());
  EXPECT_EQ(canvas.pen(), pen);
  EXPECT_TRUE(picture->Drawn.empty());
  // The palette a picture answers is the module's.
  EXPECT_EQ(&picture->GetPalette(), &SafePalette);
}

TEST(RenderDraw, OnePixelEntitiesDrawOncePerPixelAndColourAndAgainOnAFreshCanvas)
{
  auto picture = RenderPictureOfLines({{0, 1000, 0, 1000, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLayer* layer = document->LayerByName(u"0");
  const TkvColorCAD red = RenderIndexColor(1), blue = RenderIndexColor(5);
  RenderAddLine(document, {500.1, 500.1, 0}, {500.2, 500.2, 0}, layer, &red);
  RenderAddLine(document, {500.2, 500.1, 0}, {500.1, 500.2, 0}, layer, &red);
  picture->GetExtents();

  TRenderLogCanvas first(1000, 1000);
  picture->Draw(first, {0, 0, 1000, 1000});
  ASSERT_EQ(first.Count("pixel"), 1);
  const auto pixel = first.OfKind("pixel")[0];
  EXPECT_EQ(pixel.Color, 0x0000FFu);
  EXPECT_EQ(pixel.Points[0], RenderPixel(*picture, {500.15, 500.15, 0}));
  // Only the big line went to DrawEntity.
  EXPECT_EQ(picture->Drawn.size(), 1u);

  // The same picture drawn again onto a new canvas sets its pixel again.
  TRenderLogCanvas second(1000, 1000);
  picture->Draw(second, {0, 0, 1000, 1000});
  EXPECT_EQ(second.Count("pixel"), 1);

  // Another colour on the same pixel draws its pixel.
  RenderAddLine(document, {500.1, 500.2, 0}, {500.2, 500.1, 0}, layer, &blue);
  TRenderLogCanvas third(1000, 1000);
  picture->Draw(third, {0, 0, 1000, 1000});
  const auto pixels = third.OfKind("pixel");
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_EQ(pixels[1].Color, 0xFF0000u);
  EXPECT_EQ(pixels[1].Points[0], pixels[0].Points[0]);
}

TEST(RenderDraw, WhatIsShown)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  // Not "0": an entity on "0" inside an insert takes the insert's layer.
  TkvDXFLayer* shown = document->LayerByName(u"VISIBLE");
  TkvDXFLayer* frozen = document->LayerByName(u"FROZEN");
  frozen->SetFrozen(true);
  TkvDXFLayer* off = document->LayerByName(u"OFF");
  off->SetVisible(false);

  TkvDXFLine* onFrozen = RenderAddLine(document, {10, 10, 0}, {20, 20, 0}, frozen);
  EXPECT_FALSE(picture->IsEntityVisible(onFrozen, nullptr, false));
  TkvDXFLine* onOff = RenderAddLine(document, {10, 10, 0}, {20, 20, 0}, off);
  EXPECT_FALSE(picture->IsEntityVisible(onOff, nullptr, false));

  // An insert on a layer that is off still shows its children (on their own layers); counted recursively it does not.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"B");
  TkvDXFBlock* blockPtr = block.get();
  ASSERT_GE(document->GetSection(csBlocks)->AddEntity(block.release()), 0);
  TObjectPtr<TkvDXFLine> child(new TkvDXFLine());
  child->SetPoint({0, 0, 0});
  child->SetPoint1({5, 5, 0});
  child->SetLayer(shown);
  TkvDXFLine* childPtr = child.get();
  blockPtr->AddEntity(child.release());
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(blockPtr);
  insert->SetPoint({50, 50, 0});
  insert->SetLayer(off);
  TkvDXFInsert* insertPtr = insert.get();
  ASSERT_GE(document->GetSection(csEntities)->AddEntity(insert.release()), 0);
  LoadConverterEntities(document);
  picture->GetExtents();
  EXPECT_TRUE(picture->IsEntityVisible(insertPtr, nullptr, false));
  EXPECT_FALSE(picture->IsEntityVisible(insertPtr, nullptr, true));
  EXPECT_TRUE(picture->IsEntityVisible(childPtr, insertPtr, false));

  // Attributes only with AttMode not 0; a 3D face with all four edges hidden never.
  TObjectPtr<TkvDXFAttdef> attdef(new TkvDXFAttdef());
  EXPECT_TRUE(picture->IsEntityKindShown(attdef.get()));
  document->HeadVarStructRef().AttMode = attDisable;
  EXPECT_FALSE(picture->IsEntityKindShown(attdef.get()));
  TObjectPtr<TkvDXF3dFace> face(new TkvDXF3dFace());
  face->SetFlags(7);
  EXPECT_TRUE(picture->IsEntityKindShown(face.get()));
  face->SetFlags(15);
  EXPECT_FALSE(picture->IsEntityKindShown(face.get()));

  // A point inside a dimension shows only while the dimension itself shows.
  TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
  point->SetPoint({1, 1, 0});
  point->SetLayer(shown);
  point->Loaded(document);
  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetBlock(blockPtr);
  dimension->SetLayer(shown);
  dimension->Loaded(document);
  ASSERT_FALSE(IsInvalidBox(dimension->GetBox()));
  EXPECT_TRUE(picture->IsEntityVisible(point.get(), dimension.get(), false));
  dimension->SetLayer(off);
  EXPECT_FALSE(picture->IsEntityVisible(point.get(), dimension.get(), false));
  EXPECT_TRUE(picture->IsEntityVisible(point.get(), insertPtr, false));

  // Drawn: the frozen and the hidden line are not, the insert's child is.
  TRenderLogCanvas canvas(100, 100);
  picture->Draw(canvas, {0, 0, 100, 100});
  const auto& drawn = picture->Drawn;
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), onFrozen), 0);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), onOff), 0);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), childPtr), 1);
  EXPECT_EQ(std::count(picture->Finished.begin(), picture->Finished.end(), insertPtr), 1);
  dimension->SetBlock(nullptr);
}

TEST(RenderDraw, EntitiesOutsideTheClipAreSkippedExceptOnARecordingCanvas)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLine* inside = RenderAddLine(document, {0, 90, 0}, {10, 100, 0});
  TkvDXFLine* outside = RenderAddLine(document, {90, 0, 0}, {100, 10, 0});
  picture->GetExtents();

  TRenderLogCanvas clipped(1000, 1000);
  clipped.setClip(gfx::Region(gfx::Rect{0, 0, 500, 500}));
  picture->Draw(clipped, {0, 0, 1000, 1000});
  const auto& drawn = picture->Drawn;
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), inside), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), outside), 0);

  picture->Drawn.clear();
  TRenderLogCanvas recording(1000, 1000, true);
  recording.setClip(gfx::Region(gfx::Rect{0, 0, 500, 500}));
  picture->Draw(recording, {0, 0, 1000, 1000});
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), inside), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), outside), 1);
}

TEST(RenderDraw, TheCanvasGetsItsStateBackAlsoWhenDrawingRaises)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}, {0, 50, 0, 50, 0, 0}});
  TRenderLogCanvas canvas(100, 100);
  gfx::PenDesc pen;
  pen.color = 0x0000FF;
  pen.width = 3;
  pen.style = gfx::psDot;
  gfx::BrushDesc brush;
  brush.color = 0x00FF00;
  brush.style = gfx::bsCross;
  gfx::FontDesc font;
  font.face = u"DejaVu Sans";
  font.color = 0x808080;
  const gfx::Region clip(gfx::Rect{5, 5, 95, 95});
  canvas.setPen(pen);
  canvas.setBrush(brush);
  canvas.setFont(font);
  canvas.setClip(clip);
  picture->SetBackgroundColor(0x202020);
  picture->ColorToLineWeight().Add(u"clBlack=1");
  picture->SetDrawingBox({10, 90, 0, 90, 10, 0});

  picture->Draw(canvas, {0, 0, 100, 100});
  EXPECT_FALSE(canvas.Ops.empty());
  EXPECT_EQ(canvas.pen(), pen);
  EXPECT_EQ(canvas.brush(), brush);
  EXPECT_EQ(canvas.font(), font);
  ASSERT_TRUE(canvas.clip().has_value());
  EXPECT_EQ(*canvas.clip(), clip);

  // The stretch mode of the canvas drawn on last: halftone from the draw, then as set.
  EXPECT_EQ(picture->GetStretchMode(), gfx::sbmHalftone);
  picture->SetStretchMode(gfx::sbmColorOnColor);
  EXPECT_EQ(canvas.stretchBltMode(), gfx::sbmColorOnColor);
  // The draw itself ran with its own state: background filled, pens of its own.
  EXPECT_EQ(canvas.OfKind("fillRect")[0].Brush.color, 0x202020u);
  EXPECT_NE(canvas.OfKind("polyline")[0].Pen, pen);

  picture->RaiseOn = picture->GetConverter()->GetEntity(1);
  EXPECT_THROW(picture->Draw(canvas, {0, 0, 100, 100}), std::runtime_error);
  EXPECT_EQ(canvas.pen(), pen);
  EXPECT_EQ(canvas.brush(), brush);
  EXPECT_EQ(canvas.font(), font);
  ASSERT_TRUE(canvas.clip().has_value());
  EXPECT_EQ(*canvas.clip(), clip);
  // The document's record is the picture's own again.
  EXPECT_EQ(&picture->CurDraw(), &picture->GetDraw());
}

TEST(RenderDraw, AxesMarker)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  picture->IsDraw3DAxes = true;
  TRenderLogCanvas canvas(100, 100);
  picture->Draw(canvas, {0, 0, 100, 100});
  const auto texts = canvas.OfKind("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Text, u"X");
  EXPECT_EQ(texts[0].Font.color, 0x0000FFu);
  EXPECT_EQ(texts[2].Text, u"Z");
  EXPECT_EQ(canvas.Count("ellipse"), 1);
  // The X axis runs a quarter of the drawing to the right of the centre.
  const auto lines = canvas.OfKind("polyline");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1].Points, (std::vector<gfx::Point>{{50, 50}, {75, 50}}));
  EXPECT_EQ(lines[1].Pen.width, 2);
}

TEST(RenderDraw, TextsThatNeedOutlines)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  TkvCADIterate params = picture->GetDraw();
  params.Matrix = ScaleMatrix(2, -2, 2);  // the draw matrix of a screen: Y down, same scale across and down
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetScale(1);
  EXPECT_FALSE(picture->TextAsOutline(*text, params));
  text->SetScale(0.8);
  EXPECT_TRUE(picture->TextNeedsOutline(*text, params));
  text->SetScale(1);
  text->SetPoint({1, 2, 3});
  EXPECT_TRUE(picture->TextNeedsOutline(*text, params));
  text->SetPoint({1, 2, 0});
  params.Matrix = MultiplyMatrix(RotationMatrixZ(30), ScaleMatrix(2, -2, 2));
  EXPECT_TRUE(picture->TextNeedsOutline(*text, params));
  params.Matrix = ScaleMatrix(2, -2, 2);
  text->SetBackward(true);
  EXPECT_TRUE(picture->TextAsOutline(*text, params));
  EXPECT_FALSE(picture->TextNeedsOutline(*text, params));
}
