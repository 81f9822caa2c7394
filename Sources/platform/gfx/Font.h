// gfx::FontDesc: the logical font of a canvas. A value; the canvas keeps a copy.
#pragma once

#include "platform/gfx/Types.h"
#include "foundation/kvSysUtils.h"

namespace gfx {

struct FontDesc {
  UnicodeString face = u"Arial";
  // Positive: the cell height in pixels (ascent + descent by the font's Windows metrics). Negative: minus the em
  // height. 0: the default, an em of 11 pixels.
  int height = -11;
  int width = 0;        // average character width in pixels; 0 keeps the face's own proportions
  int escapement = 0;   // tenths of a degree; turns the baseline counter-clockwise as seen on the screen
  // Tenths of a degree (below 900 in magnitude): the glyphs lean by this angle along the baseline, a positive one
  // forward (in the reading direction). Drawing text lean by it; 0 draws them upright.
  int oblique = 0;
  // The glyphs mirrored about the baseline (upside down, read in the same direction): with the escapement turned by
  // 180 degrees it is a text written backward.
  bool mirrored = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charset = 1;  // DEFAULT_CHARSET; kept for the callers, the face decides what it can show
  TColor color = clBlack;
  int pixelsPerInch = 96;  // converts between the height and the size in points

  // The size in points: positive for an em height (negative height), negative for a cell height.
  int size() const { return -MulDiv(height, 72, pixelsPerInch); }
  void setSize(int points) { height = -MulDiv(points, pixelsPerInch, 72); }

  friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

}  // namespace gfx
