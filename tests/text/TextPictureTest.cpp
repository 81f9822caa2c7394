// A drawing of texts, a shape and attributes built in memory, loaded, checked against values worked out by hand, and
// drawn for a person to look at: build/test/artifacts/text_entities.png.
//
// Left half: "HI" in the fifteen justifications through the test SHX font (strokes, blue), each at its alignment
// point (red cross) with its box (grey). Right half: the same through DejaVu Sans (filled, black). Bottom: shapes of
// the shape file, a block reference with a constant attribute definition and an attribute, and a rotated, obliqued,
// mirrored pair of texts.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TextPainter.h"
#include "TextTestDocument.h"
#include "document/DXFConvInserts.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"

using texttest::TTextDocument;

namespace {

constexpr double Scale = 4;  // pixels per drawing unit
constexpr int Width = 1200, Height = 900;

// Drawing units (Y up) to pixels (Y down).
const TFMatrix View = MultiplyMatrix(ScaleMatrix(Scale, -Scale, 1), TranslationMatrixXYZ(20, Height - 80, 0));

gfx::Point Pixel(const TFPoint& P)
{
  const TFPoint q = TransformPoint(P, View);
  return {static_cast<int>(std::lround(q.X)), static_cast<int>(std::lround(q.Y))};
}

void DrawBox(gfx::Canvas& C, const TFRect& B)
{
  if (IsInvalidBox(B)) return;
  C.setPen(gfx::PenDesc{gfx::RGB(170, 170, 170), 1, gfx::psSolid});
  const gfx::Point p[] = {Pixel({B.Left, B.Top, 0}), Pixel({B.Right, B.Top, 0}), Pixel({B.Right, B.Bottom, 0}),
                          Pixel({B.Left, B.Bottom, 0}), Pixel({B.Left, B.Top, 0})};
  C.polyline(p);
}

void DrawCross(gfx::Canvas& C, const TFPoint& P)
{
  const gfx::Point q = Pixel(P);
  C.setPen(gfx::PenDesc{gfx::RGB(220, 0, 0), 1, gfx::psSolid});
  const gfx::Point h[] = {{q.x - 5, q.y}, {q.x + 6, q.y}}, v[] = {{q.x, q.y - 5}, {q.x, q.y + 6}};
  C.polyline(h);
  C.polyline(v);
}

}  // namespace

TEST(TextPicture, TextsShapesAndAttributesLoadedCheckedAndDrawn)
{
  TTextDocument d;
  // The fifteen justifications, each at the alignment point (x, y); aligned and fit run 30 units from (x, y).
  struct Just {
    uint8_t H, V;
  };
  const Just justs[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2},
                        {2, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 0}, {4, 0}, {5, 0}};
  std::vector<TkvDXFText*> texts;
  for (int side = 0; side < 2; ++side) {
    TkvDXFStyle* style = side == 0 ? d.Standard : d.DejaVu;
    for (int i = 0; i < 15; ++i) {
      const double x = side * 140 + 20 + (i % 3) * 40, y = 170 - (i / 3) * 25;
      TkvDXFText* text = d.AddText(u"HI", style, {x, y, 0}, 8);
      text->SetHAlign(justs[i].H);
      text->SetVAlign(justs[i].V);
      text->SetPoint1(justs[i].H == 3 || justs[i].H == 5 ? TFPoint{x + 30, y, 0} : TFPoint{x, y, 0});
      texts.push_back(text);
    }
  }
  // A rotated, obliqued text and its mirror.
  TkvDXFText* slanted = d.AddText(u"SLOT", d.Standard, {20, 30, 0}, 8);
  slanted->SetRotation(20);
  slanted->SetObliqueAngle(15);
  TkvDXFText* mirrored = d.AddText(u"SLOT", d.Standard, {150, 30, 0}, 8);
  mirrored->SetRotation(20);
  mirrored->SetObliqueAngle(15);
  mirrored->SetBackward(true);
  // Shapes of the shape file.
  TObjectPtr<TkvDXFShape> shape(new TkvDXFShape());
  shape->SetStyleSilent(d.Shapes);
  shape->SetShapeName(u"BOX");
  shape->SetPoint({90, 20, 0});
  shape->SetHeight(6);
  shape->SetRotation(30);
  TkvDXFShape* box = shape.get();
  d.Doc->GetSection(csEntities)->AddEntity(shape.release());
  // A block with a constant definition "SITE" (value "IH") at (0, -20) and a definition "TITLE" at (0, 0); its
  // reference at (200, 30), scaled by 2, with the attribute "TITLE" of value "HI" at (200, 45), height 10.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"TAGS");
  TkvDXFBlock* tags = block.get();
  d.Doc->GetSection(csBlocks)->AddEntity(block.release());
  auto newAttribute = [&](TkvDXFAttdef* A, const UnicodeString& ATag, const UnicodeString& AValue, int32_t AFlags,
                          const TFPoint& APoint, double AHeight) {
    A->SetTag(ATag);
    A->SetValue(AValue);
    A->SetFlags(AFlags);
    A->SetPoint(APoint);
    A->SetHeight(AHeight);
    A->SetStyle(d.Standard);
    return A;
  };
  TObjectPtr<TkvDXFAttdef> constant(new TkvDXFAttdef());
  TkvDXFAttdef* site = newAttribute(constant.get(), u"SITE", u"IH", AttribFlagConstant, {0, -20, 0}, 10);
  tags->AddEntity(constant.release());
  TObjectPtr<TkvDXFAttdef> titleDef(new TkvDXFAttdef());
  newAttribute(titleDef.get(), u"TITLE", u"", 0, {0, 0, 0}, 10);
  tags->AddEntity(titleDef.release());
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(tags);
  insert->SetPoint({200, 30, 0});
  insert->SetScale({2, 2, 1});
  TObjectPtr<TkvDXFAttrib> attrib(new TkvDXFAttrib());
  TkvDXFAttdef* title = newAttribute(attrib.get(), u"TITLE", u"HI", 0, {200, 45, 0}, 10);
  insert->AddEntity(attrib.release());
  TkvDXFInsert* ref = insert.get();
  d.Doc->GetSection(csEntities)->AddEntity(insert.release());

  LoadConverterEntities(d.Doc.get());

  // --- Values worked out by hand (a shape unit of the test font is height / 8) -----------------------------------
  // SHX left/baseline at (20, 170), height 8: 16 wide, 8 above and 2 below the baseline.
  EXPECT_EQ(texts[0]->GetStartPoint().X, 20);
  EXPECT_EQ(texts[0]->GetBox().Right, 36);
  EXPECT_EQ(texts[0]->GetBox().Bottom, 168);
  // SHX middle-centre at (60, 120): the start 8 left and 4 below.
  EXPECT_EQ(texts[7]->GetStartPoint().X, 52);
  EXPECT_EQ(texts[7]->GetStartPoint().Y, 116);
  // SHX fit over 30 units: width factor 30 / 16.
  EXPECT_DOUBLE_EQ(texts[14]->GetScale(), 30.0 / 16);
  EXPECT_DOUBLE_EQ(texts[14]->GetBox().Right, 130);
  // TrueType right/top at (240, 95): the box ends at the point and hangs 8 below it.
  EXPECT_NEAR(texts[15 + 11]->GetBox().Right, 240, 1e-9);
  EXPECT_NEAR(texts[15 + 11]->GetBox().Top, 95, 1e-5);
  EXPECT_NEAR(texts[15 + 11]->GetBox().Bottom, 87, 1e-5);
  // The slanted text: shear tan 15°, turned by 20°.
  const double c = std::cos(M_PI / 9), s = std::sin(M_PI / 9), t = std::tan(M_PI / 12);
  EXPECT_NEAR(slanted->GetMatrix().EX.X, c, 1e-6);
  EXPECT_NEAR(slanted->GetMatrix().EX.Y, s, 1e-6);
  EXPECT_NEAR(slanted->GetMatrix().EY.X, t * c - s, 1e-6);
  EXPECT_NEAR(slanted->GetMatrix().EY.Y, t * s + c, 1e-6);
  // Its mirror reads leftwards: the X row is reversed.
  EXPECT_NEAR(mirrored->GetMatrix().EX.X, -c, 1e-6);
  EXPECT_NEAR(mirrored->GetMatrix().EX.Y, -s, 1e-6);
  // The shape "BOX" (number 1): a square of side 2 units at size 6, turned by 30°.
  EXPECT_EQ(box->GetShapeNumber(), 1);
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  EXPECT_NEAR(box->GetBox().Left, 90 - 12 * s30, 1e-9);
  EXPECT_NEAR(box->GetBox().Right, 90 + 12 * c30, 1e-9);
  EXPECT_NEAR(box->GetBox().Top, 20 + 12 * (s30 + c30), 1e-9);
  EXPECT_NEAR(box->GetBox().Bottom, 20, 1e-9);
  // The attribute at (200, 45), height 10: "HI" 20 wide.
  EXPECT_EQ(title->GetBox().Left, 200);
  EXPECT_EQ(title->GetBox().Right, 220);
  EXPECT_EQ(title->GetBox().Top, 55);
  EXPECT_EQ(title->GetBox().Bottom, 42.5);
  // The constant definition shows its tag "SITE" in the block, (0, -10)-(40, -22.5); through the reference (scale 2
  // at (200, 30)) that is (200, 10)-(280, -15). The reference's box holds both.
  EXPECT_EQ(site->GetBox().Right, 40);
  const TFRect refBox = ref->GetBox();
  EXPECT_EQ(refBox.Left, 200);
  EXPECT_EQ(refBox.Right, 280);
  EXPECT_EQ(refBox.Top, 55);
  EXPECT_EQ(refBox.Bottom, -15);
  ASSERT_NE(ref->GetMatrix().EX.X, 0);
  EXPECT_EQ(ref->GetMatrix().EX.X, 2);
  EXPECT_EQ(ref->GetMatrix().E0.X, 200);

  // --- The picture ------------------------------------------------------------------------------------------------
  gfx::RasterCanvas canvas(Width, Height);
  canvas.setAntialias(true);
  for (const TkvDXFText* text : texts) {
    DrawBox(canvas, text->GetBox());
    DrawCross(canvas, text->GetHAlign() == 0 && text->GetVAlign() == 0 ? text->GetPoint() : text->GetPoint1());
  }
  for (const TkvDXFText* text : {slanted, mirrored, static_cast<TkvDXFText*>(box), static_cast<TkvDXFText*>(title)})
    DrawBox(canvas, text->GetBox());
  DrawBox(canvas, refBox);
  texttest::TTextPainter painter{d.Doc.get(), &canvas, View};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  d.Doc->Iterate({&texttest::TTextPainter::Paint, &painter}, {}, params);
  d.Doc->SetParams(nullptr);
  // Drawn through the reference, the constant definition shows its value.
  EXPECT_EQ(site->GetText(), u"IH");
  EXPECT_EQ(painter.Texts, 30 + 2 + 1 + 2);
  gfx::WritePng(canvas, qtest::ArtifactsDir() / "text_entities.png");
  EXPECT_TRUE(std::filesystem::exists(qtest::ArtifactsDir() / "text_entities.png"));
}
