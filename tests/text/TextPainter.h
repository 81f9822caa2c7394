// Draws the texts of a document walk onto a raster canvas, for the pictures the text tests write: SHX texts as
// strokes, TrueType texts filled, each in its own index colour when it has one (else SHX blue, TrueType black), and
// lines (the bars of diagonal fractions, table grid lines) as lines, SOLIDs (table cell fills) filled in their colour.
// Inserts and multi-line texts are entered (their blocks drawn).
#pragma once

#include "document/DXFConv.h"
#include "platform/gfx/RasterCanvas.h"

namespace texttest {

struct TTextPainter {
  TkvDXFConverter* Doc = nullptr;
  gfx::RasterCanvas* Canvas = nullptr;
  TFMatrix View = IdentityMatrix;  // drawing units to pixels
  int Texts = 0;

  // The walk's entity procedure: Doc->Iterate({&TTextPainter::Paint, &painter}, ...).
  static int Paint(void* Self, TkvDXFEntity* AEntity);
};

}  // namespace texttest
