/*
 * Paints one entity per call as a document walk hands them over. Each call combines the walk's
 * current matrix with the painter's view, then tries solid, line and text in turn and draws the
 * first match in pixels. Texts without a Windows font become strokes, the others filled glyphs.
 * The document and canvas pointers must be set before the walk starts, and each path returns 1.
 */
#include "TextPainter.h"

#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/DXFConvText.h"
#include "text/MVFont.h"
#include "text/TTF.h"

namespace texttest {

namespace {

// Index 7 falls back to the caller's default, as do 0 and 256 (by block, by layer), so index 3
// gives StandardPalette[3] but 7 gives ADefault.
gfx::TColor ColorOf(const TkvDXFEntity* AEntity, gfx::TColor ADefault)
{
  const TkvColorCAD c = AEntity->GetColorCAD();
  if (c.Active == acIndexColor && c.Color >= 1 && c.Color <= 255 && c.Color != 7) return StandardPalette[c.Color];
  return ADefault;
}

}  // namespace

int TTextPainter::Paint(void* Self, TkvDXFEntity* AEntity)
{
  auto* p = static_cast<TTextPainter*>(Self);
  const TkvCADIterate* params = p->Doc->GetParams();
  // The left matrix applies first: block to drawing, then drawing to pixels. Swapping them would
  // scale the insert offsets wrongly.
  const TFMatrix outer = MultiplyMatrix(params ? params->Matrix : IdentityMatrix, p->View);
  gfx::Canvas& c = *p->Canvas;
  if (const auto* solid = dynamic_cast<const TkvDXFSolid*>(AEntity)) {
    // Corners in SOLID order: the third and fourth swap places around the outline.
    const TFPoint corners[] = {solid->GetPoint(), solid->GetPoint1(), solid->GetPoint3(), solid->GetPoint2()};
    std::vector<gfx::Point> points;
    for (const TFPoint& corner : corners) {
      const TFPoint q = TransformPoint(corner, outer);
      points.push_back({RoundToInt32(q.X), RoundToInt32(q.Y)});
    }
    const gfx::TColor color = ColorOf(solid, gfx::RGB(200, 200, 200));
    c.setPen(gfx::PenDesc{color, 1, gfx::psSolid});
    c.setBrush(gfx::BrushDesc{color, gfx::bsSolid, nullptr});
    c.polygon(points);
    return 1;
  }
  if (const auto* line = dynamic_cast<const TkvDXFLine*>(AEntity)) {
    const TFPoint a = TransformPoint(line->GetPoint(), outer), b = TransformPoint(line->GetPoint1(), outer);
    c.setPen(gfx::PenDesc{ColorOf(line, gfx::clBlack), 2, gfx::psSolid});
    const gfx::Point points[] = {{RoundToInt32(a.X), RoundToInt32(a.Y)}, {RoundToInt32(b.X), RoundToInt32(b.Y)}};
    c.polyline(points);
    return 1;
  }
  const auto* text = dynamic_cast<const TkvDXFText*>(AEntity);
  if (!text) return 1;  // an insert or a multi-line text: draw its block
  if (!text->GetWinFont()) {
    TkvIntegerList pairs, counts;
    // The strokes come back already transformed by outer, so the points below are used as pixels
    // without another TransformPoint.
    if (!text->GetSHXLinesEx(p->Doc->SHXFonts(), nullptr, p->Doc->GetCodePage(), &counts, &pairs, &outer)) return 1;
    std::vector<gfx::Point> points;
    // Coordinates lie flat as x, y: ten integers make five points, which counts of 2 and 3 split
    // into two strokes.
    for (int i = 0; i + 1 < pairs.Count(); i += 2) points.push_back({pairs[i], pairs[i + 1]});
    std::vector<int> parts(counts.List(), counts.List() + counts.Count());
    c.setPen(gfx::PenDesc{ColorOf(text, gfx::RGB(0, 60, 200)), 2, gfx::psSolid});
    c.polyPolyline(points, parts);
  } else {
    const TkvDXFText& t = *text;
    const int index = ContainerOfTextGlyphs().IndexOf(t.GetFont().Name(), t.GetFont().Style());
    if (index < 0) return 1;
    TkvTextGlyph* glyphs = ContainerOfTextGlyphs().GetTextGlyph(index);
    const gfx::TColor color = ColorOf(text, gfx::clBlack);
    c.setPen(gfx::PenDesc{color, 1, gfx::psSolid});
    c.setBrush(gfx::BrushDesc{color, gfx::bsSolid, nullptr});
    // Here the text's own matrix must be put before outer.
    glyphs->DrawTextExtW(c, t.GetFont().Style(), MultiplyMatrix(t.GetMatrix(), outer), t.GetUnicodeText(), "");
  }
  // Counts drawn texts only; the early returns above skip it.
  ++p->Texts;
  return 1;
}

}  // namespace texttest
