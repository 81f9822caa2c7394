// Whether a drawn text lies where its box says, turned by its angle: the computed box of a text turned by its
// rotation (and carried through the inserts that hold it), and the inked pixels of a picture measured against such a
// box. The renderer's text tests and the tests of the readers whose texts it draws share them.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvInserts.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/Bitmap.h"
#include "text/DXFConvText.h"

namespace textink {

// The four corners of a box in a text's frame turned by ARotation (degrees) about APivot and carried through the
// inserts that hold the text (the innermost first). Drawing units: the top edge from the text's start, then back
// along the bottom.
inline std::vector<TFPoint> TurnedCorners(const TFRect& ABox, const TFPoint& APivot, double ARotation,
                                          const std::vector<const TkvDXFInsert*>& AChain = {})
{
  std::vector<TFPoint> corners;
  for (const TFPoint& c : {TFPoint{ABox.Left, ABox.Top, 0}, TFPoint{ABox.Right, ABox.Top, 0},
                           TFPoint{ABox.Right, ABox.Bottom, 0}, TFPoint{ABox.Left, ABox.Bottom, 0}}) {
    const TFPoint q = RotatePointXY({c.X - APivot.X, c.Y - APivot.Y, 0}, ARotation);
    TFPoint corner{APivot.X + q.X, APivot.Y + q.Y, 0};
    for (const TkvDXFInsert* insert : AChain) corner = TransformPoint(corner, insert->GetMatrix());
    corners.push_back(corner);
  }
  return corners;
}

// The computed box of a loaded text turned by its rotation about its alignment point: a copy of the text at
// rotation 0 gives the box, which then turns and goes through the inserts that hold the text.
inline std::vector<TFPoint> TurnedBox(TkvDXFConverter* ADoc, const TkvDXFText& AText,
                                      const std::vector<const TkvDXFInsert*>& AChain = {})
{
  TObjectPtr<TkvDXFText> flat(new TkvDXFText());
  flat->AssignEntity(&AText);
  flat->SetText(AText.GetText());
  flat->SetRotation(0);
  ADoc->Loads(flat.get());
  const bool aligned = AText.GetHAlign() != 0 || AText.GetVAlign() != 0;
  return TurnedCorners(flat->GetBox(), aligned ? AText.GetPoint1() : AText.GetPoint(), AText.GetRotation(), AChain);
}

// The inked pixels against a turned box (pixels): how many lie farther than ATolerance outside it, and the extents
// of the ink along the box's first edge (along the baseline) and across it.
struct TInkAgainstBox {
  int Ink = 0;
  int Outside = 0;
  double Along = 0, Across = 0;
  int Width = 0, Height = 0;  // of the ink's axis-aligned box
};

inline TInkAgainstBox MeasureInk(const gfx::Bitmap& ABitmap, const std::vector<TFPoint>& ACorners, double ATolerance)
{
  TInkAgainstBox r;
  const TFPoint o = ACorners[0];
  const double ex = ACorners[1].X - o.X, ey = ACorners[1].Y - o.Y, fx = ACorners[3].X - o.X, fy = ACorners[3].Y - o.Y;
  const double le = std::hypot(ex, ey), lf = std::hypot(fx, fy);
  double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  for (int y = 0; y < ABitmap.height(); ++y)
    for (int x = 0; x < ABitmap.width(); ++x) {
      if (ABitmap.pixel(x, y) == 0xFFFFFF) continue;
      ++r.Ink;
      // The pixel's centre in the box's frame: u along the first edge, v along the last, both in pixels.
      const double px = x + 0.5 - o.X, py = y + 0.5 - o.Y;
      const double u = (px * ex + py * ey) / le, v = (px * fx + py * fy) / lf;
      if (u < -ATolerance || u > le + ATolerance || v < -ATolerance || v > lf + ATolerance) ++r.Outside;
      minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  if (r.Ink > 0) {
    r.Along = maxU - minU;
    r.Across = maxV - minV;
    r.Width = maxX - minX + 1;
    r.Height = maxY - minY + 1;
  }
  return r;
}

// The ink of ABitmap is one text drawn in the box of four pixel corners (as TurnedBox gives them): all of it within
// ATolerance of the box, running along the baseline for at least AMinAlong of the text's length and no more than
// its height across; a text whose baseline runs up or down the screen inks a box taller than wide, one that runs
// across it a box wider than high.
inline void ExpectInkInTurnedBox(const gfx::Bitmap& ABitmap, const std::vector<TFPoint>& APixelBox,
                                 double ATolerance = 2.5, double AMinAlong = 0.75)
{
  ASSERT_EQ(APixelBox.size(), 4u);
  const double dx = APixelBox[1].X - APixelBox[0].X, dy = APixelBox[1].Y - APixelBox[0].Y;
  const double length = std::hypot(dx, dy);
  const double height = std::hypot(APixelBox[3].X - APixelBox[0].X, APixelBox[3].Y - APixelBox[0].Y);
  ASSERT_GT(length, 3 * height);
  const TInkAgainstBox ink = MeasureInk(ABitmap, APixelBox, ATolerance);
  EXPECT_GT(ink.Ink, 40);
  EXPECT_EQ(ink.Outside, 0) << "of " << ink.Ink;
  EXPECT_GT(ink.Along, AMinAlong * length);
  EXPECT_LT(ink.Across, height + 5);
  // The baseline's turn on the screen, folded into [0, 180).
  const double turn = std::fmod(RadiansToDegrees(std::atan2(-dy, dx)) + 360.5, 180) - 0.5;
  if (std::fabs(turn - 90) < 1e-3) {
    EXPECT_GT(ink.Height, 2 * ink.Width);
  }
  if (std::fabs(turn) < 1e-3) {
    EXPECT_GT(ink.Width, 2 * ink.Height);
  }
}

}  // namespace textink
