// The drawing picture: TEXT, ATTDEF, ATTRIB and SHAPE entities, and the background masks of MTEXTs (a fill behind
// the text's runs). A text is drawn as the strokes of its SHX font, or with the platform's text output and
// per-character advances, or as glyph outlines of the process's glyph cache;
// a text whose font comes out one pixel high or less, or whose characters come out far narrower than a pixel, is
// drawn as its box.
//
// Every way draws the same shape: the one the text's matrix times the draw matrix gives its glyphs. The platform's
// text output takes that shape from the font (gfx::FontDesc): the escapement is the turn of the baseline on the
// screen (the text's rotation, the view's and the inserts' turns), the width how much wider than high the glyphs
// are against the face's own proportions (the width factor), the oblique angle their lean along the baseline, and
// a mirrored font flips them about it (a text upside down, or backward: the same flip with the baseline turned by
// 180 degrees). So a text is turned, stretched, leaned and mirrored in every TTF mode, on the canvas and on the
// selection matrix alike, with or without a glyph set; the tiny text's box follows the same turn.
//
// The text's own font object is never changed: the font the text is drawn with is a copy (gfx::FontDesc) with the
// height, width and shape the drawing asks for. The glyph cache is shared by every thread: whether its glyphs are
// filled or outlined is passed with each call, never switched on the cache.
#include <algorithm>
#include <array>
#include <cmath>

#include "document/DXFConvGeometry.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"
#include "platform/gfx/FontResolver.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/MText.h"
#include "text/MVFont.h"
#include "text/SHX.h"
#include "text/TTF.h"

using render::RoundInt;
using render::TScopeExit;

namespace {

constexpr double TextFontHeightFactor = 1.6;
constexpr double TextFontWidthFactor = 0.64;
constexpr double AdvanceCarry = 0.99;
// A text whose characters take less than this many pixels each along its baseline is drawn as its box: sixteen
// characters to a pixel, which a text high enough to be drawn as text reaches only in a view stretched far more
// across its baseline than along it.
constexpr double LeastCharacterPixels = 1.0 / 16;

int AbsRound(double AValue) { return std::abs(RoundInt(AValue)); }

// An escapement in tenths of a degree reduced to [0, 3600).
int NormalEscapement(int AValue)
{
  const int e = AValue % 3600;
  return e < 0 ? e + 3600 : e;
}

// The shape a linear map from text units to pixels gives the glyphs on the screen (pixels grow downwards).
struct TTextShape {
  bool Valid = false;
  double Angle = 0;       // the baseline's turn, degrees counter-clockwise as seen
  double Oblique = 0;     // the glyphs' lean along the baseline, degrees, forward positive
  bool Mirrored = false;  // glyphs flipped about the baseline
  double Along = 0;       // pixels per text unit along the baseline
  double Across = 0;      // pixels per text unit across it
};

TTextShape ShapeOf(const TFMatrix& AMatrix)
{
  TTextShape shape;
  const double ax = AMatrix.EX.X, ay = AMatrix.EX.Y, bx = AMatrix.EY.X, by = AMatrix.EY.Y;
  const double along = std::hypot(ax, ay);
  if (!(along > 1e-12) || !std::isfinite(along)) return shape;
  // The unit baseline and the unit "up" across it (on the screen, up is -Y).
  const double ux = ax / along, uy = ay / along;
  const double upX = uy, upY = -ux;
  const double across = bx * upX + by * upY, lean = bx * ux + by * uy;
  if (!(std::fabs(across) > 1e-12) || !std::isfinite(across) || !std::isfinite(lean)) return shape;
  shape.Valid = true;
  shape.Angle = RadiansToDegrees(std::atan2(-ay, ax));
  shape.Mirrored = across < 0;
  shape.Oblique = RadiansToDegrees(std::atan(lean / std::fabs(across)));
  shape.Along = along;
  shape.Across = std::fabs(across);
  return shape;
}

// The font takes the turn, lean and flip of a shape (its height and width are set by the caller).
void ApplyShape(gfx::FontDesc& AFont, const TTextShape& AShape)
{
  AFont.escapement = NormalEscapement(RoundInt(AShape.Angle * 10));
  const int oblique = RoundInt(AShape.Oblique * 10);
  AFont.oblique = std::abs(oblique) < 900 ? oblique : 0;
  AFont.mirrored = AShape.Mirrored;
}

}  // namespace

// The helpers of this file's routines.
class TkvDrawText {
public:
  static gfx::Point Pixel(const TkvCADImage& APicture, const TFPoint& APoint)
  {
    const TPoint p = APicture.GetPoint(APoint);
    return {p.X, p.Y};
  }

  // The pixel rectangle of a drawing box's XY corners, normalised.
  static gfx::Rect BoxPixels(const TkvCADImage& APicture, const TFRect& ABox)
  {
    const gfx::Point a = Pixel(APicture, {ABox.Left, ABox.Top, ABox.Z1});
    const gfx::Point b = Pixel(APicture, {ABox.Right, ABox.Bottom, ABox.Z1});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }

  // The glyph set of the text's face: the one its load made or, when the caches were emptied since (the last picture
  // went while the document stayed), a new one wherever the system has a face for the name. None only without a
  // face at all: then the text goes out as platform text.
  static TkvTextGlyph* GlyphSet(const TkvDXFText& AText, const AnsiString& AAnsi, const UnicodeString& AWide)
  {
    const TmvExtFont& font = AText.GetFont();
    TkvContainerOfTextGlyphs& container = ContainerOfTextGlyphs();
    if (TkvTextGlyph* found = container.FindTextGlyph(font.Name(), font.Style())) return found;
    if (font.Name().empty()) return nullptr;
    const TmvFontStyles styles = font.Style();
    if (!gfx::FontResolver::Instance().resolve(font.Name(), styles.Contains(fmBold), styles.Contains(fmItalic)))
      return nullptr;
    TkvTextGlyph* made = container.FindOrAddTextGlyph(font.Name(), styles, font.Charset());
    made->LoadedW(AAnsi, AWide, font.Charset(), styles, font.Name());
    return made;
  }

  // The strokes of an SHX text; false when the fonts give none.
  static bool SHXStrokes(TkvCADImage& APicture, TkvDXFText& AText)
  {
    TkvDXFConverter* document = APicture.FConverter;
    TkvIntegerList counts, points;
    const TkvCADIterate& draw = APicture.CurDraw();
    if (!AText.GetSHXLinesEx(document->SHXFonts(), nullptr, document->GetCodePage(), &counts, &points, &draw.Matrix))
      return false;
    if (counts.Count() == 0) return false;
    APicture.SetColor(draw.Color, ctPen, false);
    std::vector<gfx::Point> part;
    int offset = 0;
    const int available = points.Count() / 2;
    for (int k = 0; k < counts.Count() && offset < available; ++k) {
      const int n = std::min(std::max(counts.GetItem(k), 0), available - offset);
      part.clear();
      for (int i = 0; i < n; ++i)
        part.push_back({points.GetItem(2 * (offset + i)), points.GetItem(2 * (offset + i) + 1)});
      offset += n;
      if (part.size() == 2 && part[0] == part[1])
        APicture.OutPixel(&AText, part[0], draw.Color);
      else if (part.size() > 1)
        APicture.OutPolyline(&AText, part);
    }
    return true;
  }

  // Whether the characters of a text come out far below a pixel along its baseline: the longer diagonal of its box
  // on the screen (no baseline inside the box is longer) shared among them gives each less than a sixteenth of a
  // pixel. Such a text is drawn as its box like a text too low to read: it inks the same pixels, and laying out a
  // long run glyph by glyph (a text of a million characters fitted into the window or the file preview) costs as
  // much as the run is long.
  static bool BelowPixel(const TkvCADImage& APicture, const TkvDXFText& AText, size_t ACount)
  {
    const TFRect box = AText.GetBox();
    if (IsInvalidBox(box)) return false;
    const TFPoint a = APicture.GetFPoint({box.Left, box.Top, box.Z1});
    const TFPoint b = APicture.GetFPoint({box.Right, box.Bottom, box.Z1});
    const TFPoint c = APicture.GetFPoint({box.Right, box.Top, box.Z1});
    const TFPoint d = APicture.GetFPoint({box.Left, box.Bottom, box.Z1});
    const double longest = std::max(std::hypot(b.X - a.X, b.Y - a.Y), std::hypot(d.X - c.X, d.Y - c.Y));
    return std::isfinite(longest) && longest < static_cast<double>(ACount) * LeastCharacterPixels;
  }

  // A text too small to read: its box, or a line along its baseline when the font turns it. The box of a text
  // one pixel high is about its baseline: the line runs the box's diagonal length in the baseline's direction.
  static void TinyBox(TkvCADImage& APicture, const TkvDXFText& AText, const gfx::FontDesc& AFont, const TFPoint& AOrigin,
                      bool ASelection, bool ACanvas)
  {
    const TFRect box = AText.GetBox();
    if (IsInvalidBox(box)) return;
    const gfx::Rect r = BoxPixels(APicture, box);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const gfx::Point anchor{RoundInt(AOrigin.X), RoundInt(AOrigin.Y)};
    const auto drawOn = [&](gfx::Canvas& ACanvas) {
      if (AFont.escapement != 0) {
        const double e = AFont.escapement / 10.0 * kvDegToRad, length = std::hypot(w, h);
        ACanvas.moveTo(anchor.x, anchor.y);
        ACanvas.lineTo(RoundInt(anchor.x + std::cos(e) * length), RoundInt(anchor.y - std::sin(e) * length));
      } else {
        ACanvas.rectangle({anchor.x, anchor.y, anchor.x + w, anchor.y + h});
      }
    };
    if (ASelection) drawOn(APicture.FSelectionMatrix->Canvas());
    if (ACanvas && APicture.CanvasDrawing()) drawOn(*APicture.FCanvas);
  }

  // The font of a text drawn with a glyph set: the cell height the glyphs have on the screen (the reference
  // character's height times HKoef), no width of its own unless the glyphs are wider or narrower than high against
  // the face's proportions (a width factor, a stretched view): then the width that the face the canvas draws with
  // has at that ratio.
  static void GlyphFont(gfx::FontDesc& AFont, TkvTextGlyph& AGlyph, const TkvDXFText& AText, const TTextShape& AShape,
                        const TkvCADIterate& ADraw)
  {
    AFont.height = AbsRound(AText.GetHeight() * AGlyph.HKoef() * ADraw.YScale);
    if (AFont.height == 0) AFont.height = 1;
    AFont.width = 0;
    const double ratio = AShape.Along / AShape.Across;
    if (std::fabs(ratio - 1) > 1e-3 && std::isfinite(ratio)) {
      const auto face = gfx::FontResolver::Instance().resolve(AFont.face, AFont.bold, AFont.italic);
      if (face && face->metrics().cellHeight() > 0 && face->metrics().avgCharWidth > 0) {
        const gfx::FontMetrics& metrics = face->metrics();
        const double width = ratio * metrics.avgCharWidth * AFont.height / metrics.cellHeight();
        AFont.width = width < 1e6 ? std::max(1, RoundInt(width)) : 0;
      }
    }
  }

  // Per-character text: the platform's text output with the advances of the glyph cache.
  static void PerCharacter(TkvCADImage& APicture, TkvDXFText& AText, TkvTextGlyph& AGlyph, const TFMatrix& AMatrix,
                           const UnicodeString& AWide, const AnsiString& AAnsi, const TFPoint& AOrigin)
  {
    const TkvCADIterate& draw = APicture.CurDraw();
    const gfx::Rect r = BoxPixels(APicture, AText.GetBox());
    APicture.SetColor(draw.Color, ctFont, false);
    const std::vector<int> advances = TkvCADImage::TextAdvances(AGlyph, AWide, AAnsi, AMatrix);
    const int x = RoundInt(AOrigin.X), y = RoundInt(AOrigin.Y);
    if (!AWide.empty()) {
      APicture.OutText(ttExtTextOutW, x, y, 0, &r, AWide, advances);
    } else {
      // The byte text as its code units; the advances reach only the export callback.
      UnicodeString units(AAnsi.size(), u'\0');
      std::transform(AAnsi.begin(), AAnsi.end(), units.begin(),
                     [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
      APicture.OutText(ttTextOutW, x, y, 0, &r, units, advances);
    }
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Advances.

std::vector<int> TkvCADImage::TextAdvances(TkvTextGlyph& AGlyph, const UnicodeString& AWideText,
                                           const AnsiString& AText, const TFMatrix& AMatrix)
{
  std::vector<int> advances;
  const bool wide = !AWideText.empty();
  const std::size_t count = wide ? AWideText.size() : AText.size();
  advances.reserve(count);
  double carried = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t code = wide ? AWideText[i] : static_cast<char16_t>(static_cast<unsigned char>(AText[i]));
    const TkvGlyph* glyph = AGlyph.EnsureGlyph(code);
    double advance = 0;
    if (glyph) {
      // Along the baseline: the glyph box's left and right at height 0.
      const TFPoint a = TransformPoint({glyph->Box().Left, 0, 0}, AMatrix);
      const TFPoint b = TransformPoint({glyph->Box().Right, 0, 0}, AMatrix);
      const double squared = PointDistanceSquared(a, b);
      if (squared > 1e-9 && std::isfinite(squared)) advance = std::sqrt(squared);
    }
    double whole = std::floor(advance);
    if (!(whole < 1e9)) whole = 0;
    carried += advance - whole;
    if (carried > AdvanceCarry) {
      carried -= 1;
      whole += 1;
    }
    advances.push_back(static_cast<int>(whole));
  }
  return advances;
}

// ---------------------------------------------------------------------------------------------------------------
// Shapes and texts.

void TkvCADImage::DrawShapeEntity(TkvDXFEntity* AEntity)
{
  if (IsInvalidBox(AEntity->GetBox())) return;
  DrawTextEntity(AEntity);
}

void TkvCADImage::DrawTextEntity(TkvDXFEntity* AEntity)
{
  if (!FTextVisible) return;
  auto* text = TextEntity(AEntity);
  if (!text) return;
  const bool sel = IsSelectionMatrixActive() && !FSnapOnlyIterate;
  if (sel) {
    SetSelectionElement(AEntity);
    gfx::FontDesc font = FSelectionMatrix->Canvas().font();
    font.color = FSelectionMatrix->Pen().GetColor();
    FSelectionMatrix->Canvas().setFont(font);
    FSelectionMatrix->Changed();
  }
  TkvCADIterate& draw = CurDraw();
  const TkvCADIterate saved = draw;
  const bool canvasPath = !IsIterator && FCanvas;
  const TScopeExit restore([&]() noexcept {
    draw = saved;
    if (canvasPath) FPenWidth = FCanvas->pen().width;
  });
  const TFPoint origin = GetFPoint(text->GetStartPoint());
  if (text->GetScale() == 0 || text->GetIsEmpty()) return;
  CalcArcAxesParams(draw);
  if (draw.XScale == 0) return;

  // The shape on the screen: of the text's matrix (its glyphs' placement) through the draw matrix. A text that was
  // never measured (no face and no strokes) has no matrix: it turns by its rotation and the view's turn.
  const TFMatrix m = MultiplyMatrix(text->GetMatrix(), draw.Matrix);
  TTextShape shape = IsInvalidBox(text->GetBox()) ? TTextShape() : ShapeOf(m);
  if (!shape.Valid) {
    shape.Angle = text->GetRotation() - draw.Angle;
    shape.Oblique = text->GetObliqueAngle();
    shape.Along = std::fabs(text->GetScale());
    shape.Across = 1;
  }

  // The font the text is drawn with: a copy of the text's own, in the text's shape.
  gfx::FontDesc font = text->GetFont().Handle();
  if (canvasPath) font.pixelsPerInch = FCanvas->font().pixelsPerInch;
  const double height = std::fabs(text->GetHeight());
  font.height = AbsRound(height * TextFontHeightFactor * draw.YScale);
  font.width = AbsRound(height * TextFontWidthFactor * (shape.Along / shape.Across) * draw.YScale);
  if (font.height == 0) font.height = 1;
  ApplyShape(font, shape);
  font.color = FColorFont;
  SetFont(font);
  ApplyDrawModeColors();

  if (FConverter->GetUseSHXFonts() && !text->GetWinFont() && TkvDrawText::SHXStrokes(*this, *text)) return;

  // TrueType. The platform is Unicode: the wide text is drawn; the byte text only when there is no wide text.
  const UnicodeString& wide = text->GetUnicodeText();
  const AnsiString ansi = wide.empty() ? text->TextToCodePage(text->GetText(), FConverter->GetCodePage()) : AnsiString();
  SetColor(FColorBrush, ctBrushClear, false);
  TkvTextGlyph* glyphs = FExportToDXFMode ? nullptr : TkvDrawText::GlyphSet(*text, ansi, wide);
  const TmvFontStyles styles = text->GetFont().Style();
  const bool belowPixel =
      canvasPath && TkvDrawText::BelowPixel(*this, *text, !wide.empty() ? wide.size() : ansi.size());

  if (!glyphs) {
    const bool tiny = (font.height <= 1 || belowPixel) && !FExportToDXFMode && canvasPath;
    if (tiny) {
      TkvDrawText::TinyBox(*this, *text, font, origin, sel, true);
      return;
    }
    const UnicodeString units = !wide.empty() ? wide : text->GetText();
    const int x = RoundInt(origin.X), y = RoundInt(origin.Y);
    if (sel) {
      gfx::RasterCanvas& matrix = FSelectionMatrix->Canvas();
      gfx::FontDesc matrixFont = font;
      matrixFont.color = FSelectionMatrix->Pen().GetColor();
      matrix.setFont(matrixFont);
      matrix.textOut(x, y, units);
    }
    if (!CanvasDrawing() && !IsIterator) return;
    SetColor(draw.Color, ctFont, false);
    OutText(ttTextOutW, x, y, 0, nullptr, units, {});
    return;
  }

  if (canvasPath && (font.height < 2 || belowPixel)) {
    const TFRect box = text->GetBox();
    if (IsInvalidBox(box)) return;
    TFRect glyphBox;
    glyphs->GetBoxW(ansi, wide, glyphBox, nullptr, nullptr);
    if (IsInvalidBox(glyphBox)) return;
    std::vector<gfx::Point> corners;
    for (const TFPoint& p : {TFPoint{glyphBox.Left, glyphBox.Top, 0}, TFPoint{glyphBox.Right, glyphBox.Top, 0},
                             TFPoint{glyphBox.Right, glyphBox.Bottom, 0}, TFPoint{glyphBox.Left, glyphBox.Bottom, 0}}) {
      const TFPoint q = TransformPoint(p, m);
      corners.push_back({RoundInt(q.X), RoundInt(q.Y)});
    }
    SetColor(draw.Color, ctBrush, false);
    OutPolygon(AEntity, corners);
    return;
  }

  TkvDrawText::GlyphFont(font, *glyphs, *text, shape, draw);
  SetFont(font);
  ApplyDrawModeColors();
  SetColor(draw.Color, ctFont, false);
  if (sel) {
    FSelectionMatrix->Pen().SetWidth(0);
    FSelectionMatrix->Brush().SetColor(FSelectionMatrix->Pen().GetColor());
    FSelectionMatrix->Brush().SetStyle(gfx::bsSolid);
    FSelectionMatrix->Changed();
    glyphs->DrawTextExtW(FSelectionMatrix->Canvas(), styles, m, wide, ansi, glyphs->FillText());
    FSelectionMatrix->Brush().SetStyle(gfx::bsClear);
    FSelectionMatrix->Changed();
  }
  if (!CanvasDrawing() && !IsIterator) return;
  switch (TTFMode) {
    case ttfGDI: TkvDrawText::PerCharacter(*this, *text, *glyphs, m, wide, ansi, origin); break;
    case ttfPolyPolyline: OutGlyphText(styles, *glyphs, m, wide, ansi, false); break;
    case ttfPolyPolygon: OutGlyphText(styles, *glyphs, m, wide, ansi, glyphs->FillText()); break;
    case ttfAuto:
      if (TextAsOutline(*text, draw))
        OutGlyphText(styles, *glyphs, m, wide, ansi, glyphs->FillText());
      else
        TkvDrawText::PerCharacter(*this, *text, *glyphs, m, wide, ansi, origin);
      break;
  }
  if (canvasPath) FColorBrush = FCanvas->brush().color;
}

// ---------------------------------------------------------------------------------------------------------------
// The background mask of multi-line texts.

void TkvCADImage::DrawMTextBackground(TkvDXFEntity* AText)
{
  const auto* text = EntityAs<TkvDXFMText>(AText);
  std::array<TFPoint, 4> corners;
  if (!text || FSnapOnlyIterate || !(CanvasDrawing() || IsIterator) || !text->BackgroundCorners(corners)) return;
  const TkvMTextBackground& mask = text->GetBackground();
  TColor fill = (mask.Flags & 2) != 0 || FDrawMode != dmNormal ? GetEffectiveBackgroundColor()
                                                                : ColorCADToColor(mask.Color);
  if (fill == clIndex7Code || fill == clByLayerCode || fill == clByBlockCode) fill = GetEffectiveDefaultColor();
  FPoly.clear();
  for (const TFPoint& corner : corners) {
    gfx::Point pixel;
    PixelOf(corner, pixel);
    FPoly.push_back(pixel);
  }
  FillRegionSolid(gfx::Region::FromPolygon(FPoly, gfx::fmWinding), fill);
}
