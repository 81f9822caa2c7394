// gfx::PenDesc: what a pen draws with. A value; the canvas keeps a copy.
#pragma once

#include "platform/gfx/Types.h"

namespace gfx {

enum PenStyle { psSolid, psDash, psDot, psClear };

// Caps and joins of a geometric pen (ExtCreatePen flags: caps 0, 0x100, 0x200; joins 0, 0x1000, 0x2000).
enum PenCap { pcRound = 0, pcSquare = 0x100, pcFlat = 0x200 };
enum PenJoin { pjRound = 0, pjBevel = 0x1000, pjMiter = 0x2000 };

struct PenDesc {
  TColor color = clBlack;
  int width = 1;  // pixels; 0 counts as 1
  PenStyle style = psSolid;
  // A cosmetic pen (geometric false) wider than 1 has round caps and joins and draws dashed styles solid. A
  // geometric pen uses cap, join and miterLimit and keeps its dashes, scaled by its width.
  bool geometric = false;
  PenCap cap = pcRound;
  PenJoin join = pjRound;
  double miterLimit = 10.0;

  friend bool operator==(const PenDesc&, const PenDesc&) = default;
};

// The cap and join flags of ExtCreatePen.
constexpr unsigned PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200;
constexpr unsigned PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;

// The pen of an ExtCreatePen(PS_GEOMETRIC | cap | join, width, ...) call, from its style flags.
inline PenDesc GeometricPen(TColor color, int width, unsigned flags, PenStyle style = psSolid) {
  PenDesc p;
  p.color = color;
  p.width = width;
  p.style = style;
  p.geometric = true;
  unsigned cap = flags & 0xF00, join = flags & 0xF000;
  p.cap = cap == 0x100 ? pcSquare : cap == 0x200 ? pcFlat : pcRound;
  p.join = join == 0x1000 ? pjBevel : join == 0x2000 ? pjMiter : pjRound;
  return p;
}

}  // namespace gfx
