// The shape entity TkvDXFShape (SHAPE): one shape of a shape file placed with an insertion point, a size (the
// height), a width factor, an oblique angle and a rotation. It is a text whose text is the one character of the
// shape's number, drawn with the shape file that holds the shape.
#pragma once

#include <cstdint>

#include "text/DXFConvText.h"

class TkvDXFShape : public TkvDXFText {
public:
  KV_DECLARE_CLASS()

  // No own font, never drawn with a TrueType face, no name, number 0.
  TkvDXFShape();

  TkvCADEntities GetEntType() const override;
  // Finds the shape in the document's shape fonts (the number from the name, or the name from the number), takes
  // the font that holds it, and places the shape: the shear of the oblique angle, the size (height × width factor,
  // height), the rotation about the extrusion and the insertion point. A shape no font yields strokes for keeps
  // the empty box.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The text copy, then name and number.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The low byte of every code unit (shape numbers, not characters).
  AnsiString TextToCodePage(const UnicodeString& AText, int ACodePage) const override;
  // With a style: the style's primary font file name without folder, upper-cased; else the text's rule.
  UnicodeString GetSHXFont() const override;
  // The text is empty.
  bool GetIsEmpty() const override;

  const UnicodeString& GetShapeName() const { return FShapeName; }
  void SetShapeName(const UnicodeString& AValue) { FShapeName = AValue; }
  uint16_t GetShapeNumber() const { return FShapeNumber; }
  void SetShapeNumber(uint16_t AValue) { FShapeNumber = AValue; }

private:
  UnicodeString FShapeName;
  uint16_t FShapeNumber = 0;
};
