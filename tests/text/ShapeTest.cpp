// The shape entity: finding the shape by name or number in the document's shape fonts, its placement and box, and
// the shapes that cannot be drawn.
#include <cmath>

#include <gtest/gtest.h>

#include "TextTestDocument.h"
#include "foundation/kvFunctionGeometry.h"

using texttest::TTextDocument;

namespace {

TkvDXFShape* AddShape(TTextDocument& d, TkvDXFStyle* AStyle, uint16_t ANumber, const UnicodeString& AName,
                      const TFPoint& APoint, double AHeight)
{
  TObjectPtr<TkvDXFShape> shape(new TkvDXFShape());
  shape->SetStyleSilent(AStyle);
  shape->SetShapeNumber(ANumber);
  shape->SetShapeName(AName);
  shape->SetPoint(APoint);
  shape->SetHeight(AHeight);
  return d.Add(shape.release());
}

}  // namespace

TEST(Shape, FoundByNameOrNumberAndPlaced)
{
  TTextDocument d;
  // By number: the name comes from the shape font; a shape file (no ascent) draws one shape unit to the height.
  TkvDXFShape* box = AddShape(d, d.Shapes, 1, u"", {10, 20, 0}, 5);
  EXPECT_EQ(box->GetEntType(), ceShape);
  EXPECT_EQ(box->GetShapeName(), u"BOX");
  EXPECT_EQ(box->GetText(), UnicodeString(1, char16_t(1)));
  EXPECT_FALSE(box->GetWinFont());
  EXPECT_EQ(box->GetSHXFont(), u"QSHAPES.SHX");
  // The square of side 2 at size 5.
  const TFRect b = box->GetBox();
  EXPECT_DOUBLE_EQ(b.Left, 10);
  EXPECT_DOUBLE_EQ(b.Top, 30);
  EXPECT_DOUBLE_EQ(b.Right, 20);
  EXPECT_DOUBLE_EQ(b.Bottom, 20);
  // By name, in any letter case: the number of the first shape font that holds it.
  TkvDXFShape* diag = AddShape(d, d.Shapes, 0, u"diag", {0, 0, 0}, 1);
  EXPECT_EQ(diag->GetShapeNumber(), 2);
  EXPECT_EQ(diag->GetText(), UnicodeString(1, char16_t(2)));
  // Width factor 2, oblique 45 and a quarter turn: shear tan 45 / 2, then (height × 2, height), turned, placed.
  TkvDXFShape* turned = AddShape(d, d.Shapes, 1, u"", {10, 20, 0}, 5);
  turned->SetScale(2);
  turned->SetObliqueAngle(45);
  turned->SetRotation(90);
  d.Doc->Loads(turned);
  const TFMatrix& m = turned->GetMatrix();
  EXPECT_NEAR(m.EX.X, 0, 1e-12);
  EXPECT_NEAR(m.EX.Y, 10, 1e-12);
  EXPECT_NEAR(m.EY.X, -5, 1e-12);
  EXPECT_NEAR(m.EY.Y, 5, 1e-12);
  EXPECT_EQ(m.E0.X, 10);
  EXPECT_EQ(m.E0.Y, 20);
  // The square's corners (x, y) go to (10 - 5 y, 20 + 10 x + 5 y).
  const TFRect t = turned->GetBox();
  EXPECT_NEAR(t.Left, 0, 1e-9);
  EXPECT_NEAR(t.Right, 10, 1e-9);
  EXPECT_NEAR(t.Top, 50, 1e-9);
  EXPECT_NEAR(t.Bottom, 20, 1e-9);
  // Its strokes lie on that box.
  TkvLinesOutline strokes;
  ASSERT_TRUE(turned->GetSHXLinesEx(d.Doc->SHXFonts(), &strokes, 0, nullptr, nullptr, nullptr));
  for (const auto& stroke : strokes)
    for (const TFPoint& p : stroke) {
      EXPECT_GE(p.X, t.Left - 1e-9);
      EXPECT_LE(p.Y, t.Top + 1e-9);
    }
  // The byte text of a shape is the low byte of its code units, not a code-page conversion.
  EXPECT_EQ(box->TextToCodePage(u"\u0141\u00E9", 1252), AnsiString("\x41\xE9"));
}

TEST(Shape, ShapesThatCannotBeDrawn)
{
  TTextDocument d;
  // Number 0 and no name: the text stays as it was and no font yields strokes for it.
  TObjectPtr<TkvDXFShape> kept(new TkvDXFShape());
  kept->SetStyleSilent(d.Shapes);
  kept->SetText(u"x");
  TkvDXFShape* shape = d.Add(kept.release());
  EXPECT_EQ(shape->GetText(), u"x");
  EXPECT_TRUE(IsInvalidBox(shape->GetBox()));
  // A number the font does not hold: no strokes, the empty box.
  TkvDXFShape* missing = AddShape(d, d.Shapes, 9, u"", {0, 0, 0}, 1);
  EXPECT_EQ(missing->GetText(), UnicodeString(1, char16_t(9)));
  EXPECT_TRUE(IsInvalidBox(missing->GetBox()));
  TkvLinesOutline none;
  EXPECT_FALSE(missing->GetSHXLinesEx(d.Doc->SHXFonts(), &none, 0, nullptr, nullptr, nullptr));
  // An oblique angle with a width factor of 0: no shear (and no width), no number that is not finite.
  TkvDXFShape* flat = AddShape(d, d.Shapes, 1, u"", {0, 0, 0}, 4);
  flat->SetObliqueAngle(30);
  flat->SetScale(0);
  d.Doc->Loads(flat);
  EXPECT_EQ(flat->GetMatrix().EY.X, 0);
  EXPECT_EQ(flat->GetMatrix().EX.X, 0);
  EXPECT_TRUE(texttest::IsSoundBox(flat->GetBox()));
  EXPECT_DOUBLE_EQ(flat->GetBox().Top, 8);
  // A name no shape font holds: nothing found, nothing drawn.
  TkvDXFShape* unknown = AddShape(d, d.Shapes, 0, u"nosuch", {0, 0, 0}, 1);
  EXPECT_EQ(unknown->GetShapeNumber(), 0);
  EXPECT_TRUE(IsInvalidBox(unknown->GetBox()));
  EXPECT_TRUE(unknown->GetIsEmpty());
  // A copy takes name and number.
  TObjectPtr<TkvDXFShape> copy(new TkvDXFShape());
  copy->AssignEntity(flat);
  EXPECT_EQ(copy->GetShapeNumber(), 1);
  EXPECT_EQ(copy->GetShapeName(), u"BOX");
}
