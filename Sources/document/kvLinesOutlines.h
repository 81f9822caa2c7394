// The outlines of the text and shape elements of a dash pattern, built straight through the fonts: the document's SHX
// font list and the process's TrueType glyph cache. A text element is placed as a single-line text at the element's
// offset with its rotation, the height of its style (times the element's scale) or the element's scale, width factor
// 1, no oblique angle, left and baseline justified; a shape element as a shape of its style's shape file.
#pragma once

#include <cstdint>
#include <vector>

#include "document/kvLines.h"
#include "foundation/kvFunctionTessellator.h"
#include "text/SHX.h"

// SHX glyph vertices as polylines: each vertex scaled by AScale, a vertex with the pen up starting a stroke, a vertex
// with the pen down continuing it straight (bulge 0) or along the bulge arc from the previous vertex in as many equal
// steps as the library's circle part count; then every point transformed by AMatrix. Strokes of fewer than two
// points are dropped. AArcs is the tessellator the arcs are made with.
void SHXVerticesToPolylines(const TkvSHXVertexList& AVertices, double AScale, const TFMatrix& AMatrix,
                            TkvGeneratorShapeEdge& AArcs, TkvLinesOutline& AOut);

// Builds the outlines of one pattern's elements with one set of fonts.
class TkvLinesOutliner {
public:
  explicit TkvLinesOutliner(const TkvLinesFonts& AFonts);
  TkvLinesOutliner(const TkvLinesOutliner&) = delete;
  TkvLinesOutliner& operator=(const TkvLinesOutliner&) = delete;

  // The outline of a text or shape element in the element's coordinates and its box (left as it is, the empty box,
  // when the element cannot be measured). Answers the outline's kind: slkSHX, slkTrueType, or 0 for none.
  uint8_t TextOutline(const TkvLTypeElement& AElement, TFRect& ABox, TkvLinesOutline& AOutline);
  // A shape whose shape file is not found (neither the style's file nor a registered shape file holds it) has no
  // outline: the file's name as the style gives it joins MissingShapeFiles.
  uint8_t ShapeOutline(const TkvLTypeElement& AElement, TFRect& ABox, TkvLinesOutline& AOutline);
  const std::vector<UnicodeString>& MissingShapeFiles() const { return FMissingShapeFiles; }

private:
  bool SHXText(const TkvLTypeElement& AElement, const IkvTextStyleFonts& AStyle, const UnicodeString& AStyleName,
               const UnicodeString& AOwnFont, double AHeight, TFRect& ABox, TkvLinesOutline& AOutline);
  bool TrueTypeText(const TkvLTypeElement& AElement, const IkvTextStyleFonts& AStyle, bool AWinFont,
                    const UnicodeString& AFace, double AHeight, TFRect& ABox, TkvLinesOutline& AOutline);

  const TkvLinesFonts& FFonts;
  TkvGeneratorShapeEdge FArcs;
  std::vector<UnicodeString> FMissingShapeFiles;
};
