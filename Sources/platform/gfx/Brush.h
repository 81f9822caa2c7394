// gfx::BrushDesc: what areas are filled with. A value; the canvas keeps a copy.
#pragma once

#include <memory>

#include "platform/gfx/Types.h"

namespace gfx {

class Bitmap;

// bsSolid and bsClear, then the six hatches. A hatch is an 8 x 8 pattern repeated from the device origin; its
// gaps are transparent (what was there stays).
enum BrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

struct BrushDesc {
  TColor color = clWhite;
  BrushStyle style = bsSolid;
  // When set, the brush paints this bitmap repeated from the device origin, whatever the style.
  std::shared_ptr<const Bitmap> bitmap;

  bool isClear() const { return style == bsClear && !bitmap; }
  friend bool operator==(const BrushDesc&, const BrushDesc&) = default;
};

// Row r of a hatch's 8 x 8 pattern: bit (7 - x) set where the pixel (x, r) is painted. bsSolid gives 0xFF and
// bsClear 0 in every row.
std::uint8_t HatchRow(BrushStyle style, int r);

}  // namespace gfx
