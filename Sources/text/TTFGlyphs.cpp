/*
 * Turns font faces into scaled glyph contours, with metrics, for the glyph cache. A face is
 * resolved and measured first, which fixes its scales and emboldening; building a glyph then picks
 * the face that holds the character, loads its outline unscaled and feeds it through FreeType's
 * decomposition callbacks, which flatten curves with the caller's tessellator. Scaling happens as
 * points are read, so FreeType works in font units and the results are in cell units. Access to a
 * FreeType face happens under the resolver's FreeType lock, which must be released before a
 * substitute face is sought.
 */
#include "text/TTFGlyphs.h"

#include <algorithm>
#include <cmath>

#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include "platform/FontRuntime.h"
#include "text/MVFont.h"

namespace {

// Unhinted outlines and advances in font units.
constexpr FT_Int32 OutlineLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_LINEAR_DESIGN;

// State shared by the four outline callbacks, which get it as their user pointer. Last is the pen
// position at full precision, from which the next curve starts, while Current holds the contour
// being built in floats.
struct TDecompose {
  double SX, SY;
  TkvGeneratorShapeEdge* Tess;
  std::vector<TkvTTFContour>* Out;
  TkvTTFContour Current;
  TFPoint Last;
  // Counts over the whole outline: Close does not reset it, so many small contours share one
  // limit.
  size_t Points = 0;
  TFPointList Piece;

  TFPoint At(const FT_Vector* V) const { return {double(V->x) * SX, double(V->y) * SY, 0}; }
  void Add(const TFPoint& P)
  {
    Current.push_back({float(P.X), float(P.Y)});
    ++Points;
  }
  void Close()
  {
    if (Current.empty()) return;
    // Compared as stored floats, so a contour that already returned to its start gets no second
    // closing point.
    if (!(Current.back() == Current.front())) Add({Current.front().X, Current.front().Y, 0});
    Out->push_back(std::move(Current));
    Current.clear();
  }
  // Asked only before curve points are added; start, line and end points go in regardless, so the
  // contour keeps its shape at the limit.
  bool Full() const { return Points >= MaxGlyphPoints; }
  // The points the tessellator gave for a piece, leaving out those that repeat the piece's start.
  void AddPiece()
  {
    int i = 0;
    const int n = Piece.Count();
    while (i < n && IsEqualFPointsEps(Piece.List()[i], Last, 0)) ++i;
    for (; i < n && !Full(); ++i) Add(Piece.List()[i]);
    Piece.Clear();
  }
};

int MoveTo(const FT_Vector* To, void* User)
{
  auto& d = *static_cast<TDecompose*>(User);
  // A new start point is the only sign that the previous contour ended. On the first call Current
  // is empty and Close does nothing.
  d.Close();
  d.Last = d.At(To);
  d.Add(d.Last);
  return 0;
}

int LineTo(const FT_Vector* To, void* User)
{
  auto& d = *static_cast<TDecompose*>(User);
  d.Last = d.At(To);
  d.Add(d.Last);
  return 0;
}

int ConicTo(const FT_Vector* Control, const FT_Vector* To, void* User)
{
  auto& d = *static_cast<TDecompose*>(User);
  const TFPoint c = d.At(Control), p = d.At(To);
  if (!d.Full()) {
    d.Add(d.Last);
    // The tessellator writes into Piece only while it is set as the base list; it is detached
    // again before Piece is read and emptied.
    d.Tess->SetBaseList(&d.Piece);
    d.Tess->CreateQuadraticSpline(d.Last, c, p);
    d.Tess->SetBaseList(nullptr);
    for (int i = 0; i < d.Piece.Count() && !d.Full(); ++i) d.Add(d.Piece.List()[i]);
    d.Piece.Clear();
  }
  // Done even when the curve was skipped at the limit, so the next segment starts from the right
  // place.
  d.Last = p;
  d.Add(p);
  return 0;
}

int CubicTo(const FT_Vector* Control1, const FT_Vector* Control2, const FT_Vector* To, void* User)
{
  auto& d = *static_cast<TDecompose*>(User);
  const TFPoint c1 = d.At(Control1), c2 = d.At(Control2), p = d.At(To);
  if (!d.Full()) {
    d.Tess->SetBaseList(&d.Piece);
    d.Tess->CreateCubicSpline(d.Last, c1, c2, p);
    d.Tess->SetBaseList(nullptr);
    d.AddPiece();
  }
  // The tessellated points may already end on p; the test is made in floats because that is how
  // Current stores them.
  if (d.Current.empty() || !(d.Current.back() == TkvTTFPoint{float(p.X), float(p.Y)})) d.Add(p);
  d.Last = p;
  return 0;
}

// The advance in font units: the linear (design) advance of the loaded glyph.
double LinearAdvance(FT_Face Face) { return double(Face->glyph->linearHoriAdvance); }

// Loads the outline of a glyph index in font units; false when FreeType cannot or the glyph is no outline.
bool LoadOutline(FT_Face Face, FT_UInt Index, int EmboldenUnits)
{
  if (plat::FreeType().Load_Glyph(Face, Index, OutlineLoadFlags) != 0) return false;
  if (Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (EmboldenUnits > 0) plat::FreeType().Outline_Embolden(&Face->glyph->outline, EmboldenUnits);
  return true;
}

}  // namespace

bool OutlineToContours(const FT_Outline& AOutline, double AScaleX, double AScaleY,
                       TkvGeneratorShapeEdge& ATessellator, std::vector<TkvTTFContour>& AContours)
{
  static const FT_Outline_Funcs funcs = {&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
  // Collected apart from AContours, so a failure halfway through leaves the caller's list
  // untouched.
  std::vector<TkvTTFContour> contours;
  // Initialised by position: the values must follow the order of the TDecompose fields.
  TDecompose d{AScaleX, AScaleY, &ATessellator, &contours, {}, {}, 0, {}};
  ATessellator.Lock();
  const FT_Error error = plat::FreeType().Outline_Decompose(const_cast<FT_Outline*>(&AOutline), &funcs, &d);
  ATessellator.Unlock();
  if (error != 0) return false;
  // No start point follows the last contour, so it has to be closed here or it would be lost.
  d.Close();
  for (auto& c : contours) AContours.push_back(std::move(c));
  return true;
}

std::unique_ptr<TkvTTFFace> TkvGlyphBuilder::ResolveFace(const UnicodeString& AFontName, TmvFontStyles AFontStyle)
{
  return FaceOf(gfx::FontResolver::Instance().resolve(AFontName, AFontStyle.Contains(fmBold),
                                                     AFontStyle.Contains(fmItalic)),
                AFontName, AFontStyle);
}

const TkvTTFFace* TkvTTFFace::FallbackFor(char16_t ACode) const
{
  // Also ends the search in Build: a substitute has no fallback name, so the recursion goes one
  // level deep at most.
  if (FallbackName.empty()) return nullptr;
  std::shared_ptr<const gfx::FontFace> face =
      gfx::FontResolver::Instance().fallback(FallbackName, Style.Contains(fmBold), Style.Contains(fmItalic), ACode);
  if (!face) return nullptr;
  // The raw pointer is a sound key because the cached entry shares ownership of that face, so its
  // address cannot be reused while the entry exists.
  auto it = FFallbacks.find(face.get());
  if (it != FFallbacks.end()) return it->second.get();
  // The key and family are taken before the face is moved away in the call below.
  const gfx::FontFace* key = face.get();
  const UnicodeString family = face->family();
  std::unique_ptr<TkvTTFFace> made = TkvGlyphBuilder::FaceOf(std::move(face), family, Style);
  // Cleared only after FaceOf has run, since a condensed style needs the family name to find its
  // width.
  made->FallbackName.clear();
  if (!made->Face) return nullptr;
  return FFallbacks.emplace(key, std::move(made)).first->second.get();
}

std::unique_ptr<TkvTTFFace> TkvGlyphBuilder::FaceOf(std::shared_ptr<const gfx::FontFace> AFace,
                                                    const UnicodeString& AFontName, TmvFontStyles AFontStyle)
{
  // The result is never null; failure shows as an empty Face, which callers must test.
  auto result = std::make_unique<TkvTTFFace>();
  gfx::FontResolver& resolver = gfx::FontResolver::Instance();
  result->Face = std::move(AFace);
  result->FallbackName = AFontName;
  result->Style = AFontStyle;
  if (!result->Face) return result;
  const gfx::FontMetrics& m = result->Face->metrics();
  result->WinAscent = m.winAscent;
  // With a cell of 5472 units, a face whose cell height is 2736 font units gets a scale of 2. The
  // lower bound of 1 avoids dividing by zero.
  result->ScaleY = double(GlyphCellHeight) / std::max(1, m.cellHeight());
  result->ScaleX = result->ScaleY;
  if (AFontStyle.Contains(fmCondensed) && m.avgCharWidth > 0) {
    // The width the font asks for at the cell height, against the face's own average width there.
    TmvFont font;
    font.SetName(AFontName);
    font.SetStyle(AFontStyle);
    font.SetHeight(GlyphCellHeight);
    TLogFont lf;
    font.FillLogFont(lf);
    // A requested width of 1200 against an average of 1000 gives 1.2. Without a positive width the
    // horizontal scale stays equal to the vertical one.
    if (lf.lfWidth > 0) result->ScaleX = double(lf.lfWidth) / m.avgCharWidth;
  }
  gfx::FontResolver::FreeTypeLock lock(resolver);
  FT_Face face = lock.face(result->Face->path(), result->Face->index());
  if (!face) {
    result->Face.reset();
    return result;
  }
  // An em of 2048 units gives 85; the minimum of 1 keeps the division from cancelling the
  // emboldening of a very small em.
  if (result->Face->syntheticBold()) result->EmboldenUnits = std::max(1, face->units_per_EM / 24);
  auto* os2 = static_cast<TT_OS2*>(plat::FreeType().Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Panose then stays all zero.
  if (os2 && os2->version != 0xFFFF) {
    result->TypoAscender = os2->sTypoAscender;
    result->TypoDescender = os2->sTypoDescender;
    std::copy(std::begin(os2->panose), std::end(os2->panose), std::begin(result->Panose));
  } else {
    result->TypoAscender = face->ascender;
    result->TypoDescender = face->descender;
  }
  return result;
}

std::unique_ptr<TkvGlyph> TkvGlyphBuilder::Build(const TkvTTFFace& AFace, char16_t ACode,
                                                 TkvGeneratorShapeEdge& ATessellator)
{
  auto glyph = std::make_unique<TkvGlyph>();
  if (!AFace.Face) return glyph;
  bool held = false;
  {
    gfx::FontResolver::FreeTypeLock lock(gfx::FontResolver::Instance());
    FT_Face face = lock.face(AFace.Face->path(), AFace.Face->index());
    if (!face) return glyph;
    held = plat::FreeType().Get_Char_Index(face, ACode) != 0;
  }
  // Asked without the FreeType lock, which the resolver's lock is.
  if (!held)
    if (const TkvTTFFace* other = AFace.FallbackFor(ACode)) return Build(*other, ACode, ATessellator);
  // Reached when this face has the character or no substitute does. The lock was given up in
  // between, so the face is fetched again instead of being kept from the first block.
  gfx::FontResolver::FreeTypeLock lock(gfx::FontResolver::Instance());
  FT_Face face = lock.face(AFace.Face->path(), AFace.Face->index());
  if (!face) return glyph;
  FT_UInt index = plat::FreeType().Get_Char_Index(face, ACode);
  if (index == 0) index = plat::FreeType().Get_Char_Index(face, u'?');  // 0 again: the .notdef glyph
  if (plat::FreeType().Load_Glyph(face, index, OutlineLoadFlags) != 0) return glyph;
  // The rounded design advance; an emboldened glyph is wider by the emboldening.
  const double advance = (LinearAdvance(face) + AFace.EmboldenUnits) * AFace.ScaleX;
  // Set before the outline is examined, so a blank or non-outline glyph still advances. An advance
  // of 1000 with 85 units of emboldening at scale 2 gives 2170.
  glyph->FBox.Right = float(Round(advance));
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
  if (AFace.EmboldenUnits > 0) plat::FreeType().Outline_Embolden(&face->glyph->outline, AFace.EmboldenUnits);
  if (!OutlineToContours(face->glyph->outline, AFace.ScaleX, AFace.ScaleY, ATessellator, glyph->FPolyPolyline))
    return glyph;
  // The extents start from the first point, not from zero: a glyph spanning 50 to 400 must report
  // 50 as its left edge.
  bool any = false;
  float left = 0, right = 0, top = 0, bottom = 0;
  for (const TkvTTFContour& c : glyph->FPolyPolyline)
    for (const TkvTTFPoint& p : c) {
      if (!any) {
        left = right = p.X;
        top = bottom = p.Y;
        any = true;
      }
      left = std::min(left, p.X);
      right = std::max(right, p.X);
      top = std::max(top, p.Y);
      bottom = std::min(bottom, p.Y);
    }
  // The inked width goes to FRealLeft and FRealRight, because FBox.Right already holds the
  // advance. Y grows upwards, so Top is the largest value. A glyph without points keeps its
  // default extents.
  if (any) {
    glyph->FRealLeft = left;
    glyph->FRealRight = right;
    glyph->FBox.Top = top;
    glyph->FBox.Bottom = bottom;
  }
  return glyph;
}

double TkvGlyphBuilder::BlackBoxHeight(const TkvTTFFace& AFace, char16_t ACode)
{
  if (!AFace.Face) return 0;
  gfx::FontResolver::FreeTypeLock lock(gfx::FontResolver::Instance());
  FT_Face face = lock.face(AFace.Face->path(), AFace.Face->index());
  if (!face) return 0;
  const FT_UInt index = plat::FreeType().Get_Char_Index(face, ACode);
  // Unlike Build, this tries neither a substitute face nor "?", so a missing character measures 0.
  if (index == 0 || !LoadOutline(face, index, AFace.EmboldenUnits)) return 0;
  FT_BBox box;
  if (face->glyph->outline.n_points == 0 || plat::FreeType().Outline_Get_BBox(&face->glyph->outline, &box) != 0) return 0;
  // The box is in font units and includes any emboldening: from -20 to 1400 at scale 2 gives 2840.
  return double(box.yMax - box.yMin) * AFace.ScaleY;
}
