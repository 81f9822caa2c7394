/*
 * Turns text into scaled glyph outlines and keeps one glyph cache per face name and style. Text
 * codes go through one iterator to the glyph slots, where a missing glyph is built from the lazily
 * resolved face. Loading creates glyphs and measures the height factor, and the measuring and
 * outlining calls then read only what is already there, so a run has to be loaded before it is
 * measured. Drawing creates glyphs as it goes. Each cache guards its face, slots and metrics with
 * one recursive lock, and the container guards its key list and the owned caches with another.
 */
#include "text/TTF.h"

#include <cmath>
#include <filesystem>

#include "foundation/kvFunctionGeometry.h"
#include "text/MVFont.h"
#include "text/TTFGlyphs.h"

// ---------------------------------------------------------------------------------------------------------------
// The adapter

void TkvGDIAdapter::Polyline(std::span<const gfx::Point> Points)
{
  if (FDC) FDC->polyline(Points);
}

void TkvGDIAdapter::PolyPolygon(std::span<const gfx::Point> Points, std::span<const int> Counts)
{
  if (FDC) FDC->polyPolygon(Points, Counts);
}

void TkvGDIAdapter::PolyPolyline(std::span<const gfx::Point> Points, std::span<const int> Counts)
{
  if (FDC) FDC->polyPolyline(Points, Counts);
}

void TkvGDIAdapter::SetPolyFillMode(int Mode)
{
  if (!FDC) return;
  if (Mode == ALTERNATE) FDC->setPolyFillMode(gfx::fmAlternate);
  if (Mode == WINDING) FDC->setPolyFillMode(gfx::fmWinding);
}

TkvGDIAdapter& GDIAdapter()
{
  static TkvGDIAdapter adapter;
  return adapter;
}

// ---------------------------------------------------------------------------------------------------------------

char16_t PanoseReferenceChar(uint8_t FamilyType, uint8_t ArmStyle, uint8_t XHeight)
{
  // The arm style matters for families 3, 4 and 5 and the x-height for family 2 alone. For example
  // (2, 0, 1) gives "Q", (2, 6, 3) gives "W" and (3, 6, 1) gives "H". The 0 for (5, 1, any) is not
  // a code to look up: InitKoef tests for it and takes the ascent.
  switch (FamilyType) {
    case 2: return XHeight == 1 ? u'Q' : u'W';   // Latin text
    case 3: return ArmStyle == 6 ? u'H' : u'W';  // Latin hand-written
    case 4: return ArmStyle == 7 ? u'X' : u'h';  // Latin decorative
    case 5: return ArmStyle == 1 ? 0 : u'h';     // Latin symbol
    default: return u'W';
  }
}

namespace {

// PANOSE bytes: family type, ..., arm style, ..., x-height.
constexpr int PanoseFamilyType = 0;
constexpr int PanoseArmStyle = 6;
constexpr int PanoseXHeight = 9;

// Calls F with each code of a text: the wide text's UTF-16 units, or the byte text's bytes.
template <class F>
void ForEachCode(const AnsiString& AText, const UnicodeString& ATextW, F&& Fn)
{
  if (!ATextW.empty()) {
    for (char16_t c : ATextW) Fn(c);
  } else {
    // The step through uint8_t keeps bytes above 127 in the range 128-255. Where char is signed,
    // byte 0xE9 cast directly would become 0xFFE9, past the 256 direct slots, instead of 0x00E9.
    for (char c : AText) Fn(static_cast<char16_t>(static_cast<uint8_t>(c)));
  }
}

// X and Y through the matrix, Z its translation's (the lines under and through text).
TFPoint TransformLinePoint(double X, double Y, const TFMatrix* M)
{
  if (!M) return {X, Y, 0};
  return {X * M->EX.X + Y * M->EY.X + M->E0.X, X * M->EX.Y + Y * M->EY.Y + M->E0.Y, M->E0.Z};
}

TFPoint TransformOrKeep(const TFPoint& P, const TFMatrix* M) { return M ? TransformPoint(P, *M) : P; }

gfx::Point DevicePoint(double X, double Y, const TFMatrix& M)
{
  // The whole sum is rounded once, after scale and translation, so rounding errors do not add up
  // along a run. With EX.X = 0.01, EY.X = 0 and E0.X = 10, an X of 2736 gives 27.36 + 10 = 37.36,
  // hence 37.
  return {RoundToInt32(X * M.EX.X + Y * M.EY.X + M.E0.X), RoundToInt32(X * M.EX.Y + Y * M.EY.Y + M.E0.Y)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvTextGlyph

TkvTextGlyph::TkvTextGlyph() : FGlyphs(256)
{
  FTessellator.SetQualityApproximation(4);
}

TkvTextGlyph::~TkvTextGlyph() = default;

void TkvTextGlyph::SetFontParams(const TmvFont& AFont) { SetFontParams(AFont.Name(), AFont.Style()); }

void TkvTextGlyph::SetFontParams(const UnicodeString& AFontName, TmvFontStyles AFontStyle)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FFontName = AFontName;
  FFontStyle = AFontStyle;
  // No font is opened here. Without a face, the next call of Face() resolves the new name and
  // style.
  FFace.reset();
}

bool TkvTextGlyph::SetFontFile(const std::string& APath, int AIndex, TmvFontStyles AFontStyle)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Opening and checking work on locals; members change only after the last check, which is how a
  // failure leaves the cache as it was.
  std::shared_ptr<const gfx::FontFace> opened = gfx::FontResolver::Instance().openFile(APath, AIndex);
  if (!opened) return false;
  UnicodeString name = opened->family();
  if (name.empty()) name = Utf8ToUnicode(std::filesystem::path(APath).stem().string());
  // The name must not stay empty: LoadedW takes an empty name as "no font chosen" and would call
  // SetFontParams, which drops the face opened from the file.
  if (name.empty()) name = u"?";
  std::unique_ptr<TkvTTFFace> face = TkvGlyphBuilder::FaceOf(std::move(opened), name, AFontStyle);
  if (!face->Face) return false;
  FFontName = std::move(name);
  FFontStyle = AFontStyle;
  FFace = std::move(face);
  // Clearing before the resize gives 256 null slots; a resize alone would keep glyphs of the
  // former face. Glyph pointers handed out earlier by EnsureGlyph or FindGlyph end here.
  FGlyphs.clear();
  FGlyphs.resize(256);
  FGlyphsUniCode.clear();
  // A factor of 0 makes the next LoadedW run InitKoef again for the new face.
  FKoef = 0;
  FKoefChar = 0;
  FAbove = 0;
  FBelow = 0;
  return true;
}

UnicodeString TkvTextGlyph::FontName()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FFontName;
}

TmvFontStyles TkvTextGlyph::FontStyle()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FFontStyle;
}

// Takes no lock, so the caller must hold FLock. The result lasts until SetFontParams or
// SetFontFile replaces the face, and its inner Face may be null, which is why FaceFamily and
// FaceFile test it.
const TkvTTFFace* TkvTextGlyph::Face()
{
  if (!FFace) FFace = TkvGlyphBuilder::ResolveFace(FFontName, FFontStyle);
  return FFace.get();
}

UnicodeString TkvTextGlyph::FaceFamily()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TkvTTFFace* f = Face();
  return f->Face ? f->Face->family() : UnicodeString();
}

std::string TkvTextGlyph::FaceFile()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TkvTTFFace* f = Face();
  return f->Face ? f->Face->path() : std::string();
}

// Takes no lock either; the caller holds FLock. Codes from 256 on are found by a linear search,
// position k in FGlyphsUniCode standing for slot 256 + k. If 0x4E2D and then 0x05D0 are the first
// large codes asked for, they sit in slots 256 and 257. Null means the glyph has not been created.
TkvGlyph* TkvTextGlyph::GlyphSlot(char16_t ACode)
{
  if (ACode < 256) return FGlyphs[ACode].get();
  for (size_t k = 0; k < FGlyphsUniCode.size(); ++k)
    if (FGlyphsUniCode[k] == ACode) return FGlyphs[256 + k].get();
  return nullptr;
}

const TkvGlyph* TkvTextGlyph::FindGlyph(char16_t ACode)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return GlyphSlot(ACode);
}

const TkvGlyph* TkvTextGlyph::EnsureGlyph(char16_t ACode)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (TkvGlyph* g = GlyphSlot(ACode)) return g;
  std::unique_ptr<TkvGlyph> glyph = TkvGlyphBuilder::Build(*Face(), ACode, FTessellator);
  // Taken before the move empties the unique_ptr. The address stays good when FGlyphs grows,
  // because growth moves the owning pointers and not the glyphs.
  TkvGlyph* result = glyph.get();
  if (ACode < 256) {
    FGlyphs[ACode] = std::move(glyph);
  } else {
    // The two lists must grow together, so that FGlyphs always has 256 entries more than
    // FGlyphsUniCode; GlyphSlot and SlotOfCode compute slots from that.
    FGlyphsUniCode.push_back(ACode);
    FGlyphs.push_back(std::move(glyph));
  }
  return result;
}

int TkvTextGlyph::SlotOfCode(char16_t ACode)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (ACode < 256) return FGlyphs[ACode] ? int(ACode) : -1;
  for (size_t k = 0; k < FGlyphsUniCode.size(); ++k)
    if (FGlyphsUniCode[k] == ACode) return int(256 + k);
  return -1;
}

int TkvTextGlyph::SlotCount()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int(FGlyphs.size());
}

void TkvTextGlyph::LoadedW(const AnsiString& AText, const UnicodeString& ATextW, const TmvFont& AFont)
{
  // The lock is taken again in SetFontParams and in the other LoadedW on the same thread. This
  // works because the mutex is recursive; a plain one would deadlock.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FFontName.empty()) SetFontParams(AFont);
  LoadedW(AText, ATextW, AFont.Charset(), AFont.Style(), AFont.Name());
}

void TkvTextGlyph::LoadedW(const AnsiString& AText, const UnicodeString& ATextW, uint8_t ACharSet,
                           TmvFontStyles AFontStyle, const UnicodeString& AFontName)
{
  (void)ACharSet;  // FreeType maps characters through the face's Unicode map whatever the character set
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // A cache that already has a name keeps it, and the name and style passed in are then not used.
  if (FFontName.empty()) SetFontParams(AFontName, AFontStyle);
  EnsureGlyph(u'Q');
  EnsureGlyph(u'y');
  ForEachCode(AText, ATextW, [this](char16_t c) { EnsureGlyph(c); });
  if (FKoef <= 0) InitKoef();
}

void TkvTextGlyph::InitKoef()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TkvTTFFace& face = *Face();
  const char16_t ref = PanoseReferenceChar(face.Panose[PanoseFamilyType], face.Panose[PanoseArmStyle],
                                           face.Panose[PanoseXHeight]);
  FKoefChar = ref;
  if (ref == 0) {
    const double ascent = double(Round(face.WinAscent * face.ScaleY));
    // The lower limit of 1e-6 keeps a face with an ascent of 0 from causing a division by zero.
    FKoef = GlyphCellHeight / std::max(ascent, 1e-6);
  } else {
    double h = TkvGlyphBuilder::BlackBoxHeight(face, ref);
    // When no black-box height is available, the height of the cached outline is used instead, and
    // 1e-6 if that outline is flat or blank, so the division below has a nonzero divisor. A height
    // of 3648, for instance, gives 5472 / 3648 = 1.5.
    if (h == 0) {
      const TkvGlyph* g = EnsureGlyph(ref);
      h = g->Box().Top - g->Box().Bottom;
      if (std::fabs(h) < 1e-6) h = 1e-6;
    }
    FKoef = GlyphCellHeight / h;
  }
  FAbove = int32_t(std::abs(Round(face.TypoAscender * face.ScaleY)));
  // Descenders are usually stored as negative numbers, below the baseline; the absolute value
  // makes FBelow a length like FAbove.
  FBelow = int32_t(std::abs(Round(face.TypoDescender * face.ScaleY)));
}

double TkvTextGlyph::HKoef()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FKoef;
}

int32_t TkvTextGlyph::Above()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FAbove;
}

int32_t TkvTextGlyph::Below()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FBelow;
}

char16_t TkvTextGlyph::KoefChar()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FKoefChar;
}

void TkvTextGlyph::GetBoxW(const AnsiString& AText, const UnicodeString& ATextW, TFRect& Result,
                           TkvFontParams* APFontParams, const TFMatrix* APMatrix)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The sides start inverted so that the first glyph replaces all four through min and max. Two
  // glyphs with advances 3000 and 2500 cover 0 to 3000 and 3000 to 5500, so Right ends at 5500. A
  // glyph without outline has Top and Bottom 0 and so still brings the baseline into the box.
  TFRect box{1e20, -1e20, 0, -1e20, 1e20, 0};
  bool any = false;
  double x = 0;
  ForEachCode(AText, ATextW, [&](char16_t c) {
    const TkvGlyph* g = GlyphSlot(c);
    if (!g) return;
    const TkvTTFRect& b = g->Box();
    box.Left = std::min(box.Left, x + b.Left);
    box.Right = std::max(box.Right, x + b.Right);
    box.Top = std::max(box.Top, double(b.Top));
    box.Bottom = std::min(box.Bottom, double(b.Bottom));
    x += b.Right - b.Left;
    any = true;
  });
  // The empty box stays empty: transformed, the inverted sentinel would turn into a huge valid box.
  if (any && APMatrix) TransformBox(box, *APMatrix);
  Result = box;
  if (APFontParams) {
    *APFontParams = TkvFontParams();
    if (!AText.empty() || !ATextW.empty()) {
      // Measuring from the transformed origin cancels the matrix's translation and leaves scale
      // and rotation. With a uniform scale of 0.01, an FAbove of 4000 gives an Above of 40.
      const TFPoint o = TransformOrKeep(ZeroPoint, APMatrix);
      APFontParams->Above = PointDistanceAbove(o, TransformOrKeep({0, double(FAbove), 0}, APMatrix), 1e-9);
      APFontParams->Below = PointDistanceAbove(o, TransformOrKeep({0, double(FBelow), 0}, APMatrix), 1e-9);
    }
  }
}

void TkvTextGlyph::AddLines(TkvTTFPolylines& AList, TmvFontStyles AFontStyles, double AWidth,
                            const TFMatrix* APMatrix)
{
  // The caller holds FLock. Both glyphs are only looked up, not created, and a missing one counts
  // as height 0, so LoadedW should have run before. With the bottom of "y" at -1000 and the top of
  // "Q" at 4000, the underline lies at -1000 and the strike-out at (4000 - 1000) / 2 = 1500.
  const TkvGlyph* y = GlyphSlot(u'y');
  const TkvGlyph* q = GlyphSlot(u'Q');
  const double bottom = y ? y->Box().Bottom : 0;
  auto add = [&](double Y) {
    auto line = std::make_unique<TFPointList>();
    line->Add(TransformLinePoint(0, Y, APMatrix));
    line->Add(TransformLinePoint(AWidth, Y, APMatrix));
    AList.push_back(std::move(line));
  };
  if (AFontStyles.Contains(fmUnderline)) add(bottom);
  if (AFontStyles.Contains(fmStrikeOut)) add(((q ? q->Box().Top : 0) + bottom) / 2);
}

bool TkvTextGlyph::GetGlyphParams(char16_t AChar, TmvFontStyles AFontStyles, TFRect* APBox, TkvTTFPolylines* AList,
                                  const TFMatrix* APMatrix)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TkvGlyph* g = GlyphSlot(AChar);
  if (!g) return false;
  // Lists are appended to AList, and what it already holds is kept.
  if (AList) {
    for (const TkvTTFContour& c : g->PolyPolyline()) {
      auto list = std::make_unique<TFPointList>();
      for (const TkvTTFPoint& p : c) list->Add(TransformOrKeep({p.X, p.Y, 0}, APMatrix));
      AList->push_back(std::move(list));
    }
    AddLines(*AList, AFontStyles, g->Box().Right - g->Box().Left, APMatrix);
  }
  if (APBox) {
    const TkvTTFRect& b = g->Box();
    *APBox = TFRect{b.Left, b.Top, 0, b.Right, b.Bottom, 0};
    if (APMatrix) TransformBox(*APBox, *APMatrix);
  }
  return true;
}

int TkvTextGlyph::GetPolyPolylineW(const AnsiString& AText, const UnicodeString& ATextW, const TFPoint* AEpsilon,
                                   TkvTTFPolylines& AList, const TFMatrix* APMatrix, TmvFontStyles AFontStyles)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  int contours = 0;
  double x = 0;
  ForEachCode(AText, ATextW, [&](char16_t c) {
    const TkvGlyph* g = GlyphSlot(c);
    // A character without a glyph adds no advance, so the following glyphs move up into its place.
    if (!g) return;
    for (const TkvTTFContour& contour : g->PolyPolyline()) {
      auto list = std::make_unique<TFPointList>();
      for (const TkvTTFPoint& p : contour) {
        const TFPoint q = TransformOrKeep({x + p.X, p.Y, 0}, APMatrix);
        // The comparison comes after the transformation, so AEpsilon is in target units. It is
        // made with the last kept point, not the last source point, so small steps cannot add up
        // unnoticed: with an epsilon of 1 on a level line, X values 0, 0.6 and 1.2 keep 0 and 1.2.
        if (AEpsilon && list->Count() > 0 && IsEqualPointsByAxes(q, list->Last(), *AEpsilon)) continue;
        list->Add(q);
      }
      AList.push_back(std::move(list));
      ++contours;
    }
    x += g->Box().Right - g->Box().Left;
  });
  AddLines(AList, AFontStyles, x, APMatrix);
  return contours;
}

void TkvTextGlyph::DrawGlyph(TkvGDIAdapter& AAdapter, const TkvGlyph& AGlyph, const TFMatrix& AMatrix,
                             double AXOffset, bool AFill)
{
  // A blank glyph such as a space makes no adapter call; the caller still advances by its width.
  if (AGlyph.PolyPolyline().empty()) return;
  std::vector<gfx::Point> points;
  std::vector<int> counts;
  for (const TkvTTFContour& c : AGlyph.PolyPolyline()) {
    // Points of all contours lie in one flat list, and the counts tell where each ends: contours
    // of 5 and 4 points give 9 points and counts {5, 4}.
    counts.push_back(int(c.size()));
    for (const TkvTTFPoint& p : c) points.push_back(DevicePoint(p.X + AXOffset, p.Y, AMatrix));
  }
  // All contours go out in a single call so that the fill rule sees them together. Filled one by
  // one, the inner contour of an "O" would be painted over instead of leaving a hole.
  if (AFill)
    AAdapter.PolyPolygon(points, counts);
  else
    AAdapter.PolyPolyline(points, counts);
}

void TkvTextGlyph::DrawTextExtW(gfx::Canvas& ADC, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                                const UnicodeString& ATextW, const AnsiString& AText)
{
  // FFillText is read once here, so a SetFillText from another thread cannot change the mode
  // halfway through a run.
  DrawTextExtW(ADC, AFontStyles, AMatrix, ATextW, AText, FFillText);
}

void TkvTextGlyph::DrawTextExtW(TkvGDIAdapter& AAdapter, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                                const UnicodeString& ATextW, const AnsiString& AText)
{
  DrawTextExtW(AAdapter, AFontStyles, AMatrix, ATextW, AText, FFillText);
}

void TkvTextGlyph::DrawTextExtW(gfx::Canvas& ADC, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                                const UnicodeString& ATextW, const AnsiString& AText, bool AFill)
{
  // An adapter local to the call keeps the canvas pointer out of shared state, so threads drawing
  // to different canvases do not disturb each other.
  TkvGDIAdapter adapter(&ADC);
  DrawTextExtW(adapter, AFontStyles, AMatrix, ATextW, AText, AFill);
}

void TkvTextGlyph::DrawTextExtW(TkvGDIAdapter& AAdapter, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                                const UnicodeString& ATextW, const AnsiString& AText, bool AFill)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Set before the first glyph, and not set back after the run.
  AAdapter.SetPolyFillMode(WINDING);
  double x = 0;
  ForEachCode(AText, ATextW, [&](char16_t c) {
    const TkvGlyph* g = EnsureGlyph(c);
    DrawGlyph(AAdapter, *g, AMatrix, x, AFill);
    x += g->Box().Right - g->Box().Left;
  });
  TkvTTFPolylines lines;
  // No matrix is passed, so the line ends stay in glyph units; DevicePoint applies AMatrix below,
  // and passing it here as well would transform them twice.
  AddLines(lines, AFontStyles, x, nullptr);
  for (const auto& line : lines) {
    const gfx::Point pts[2] = {DevicePoint(line->First().X, line->First().Y, AMatrix),
                               DevicePoint(line->Last().X, line->Last().Y, AMatrix)};
    AAdapter.Polyline(pts);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvContainerOfTextGlyphs

TkvContainerOfTextGlyphs::TkvContainerOfTextGlyphs()
{
  // Accepting duplicates lets AddTextGlyphsByFont list a second cache under a key already present.
  FContainer.SetDuplicates(dupAccept);
  FContainer.SetSorted(true);
}

TkvContainerOfTextGlyphs::~TkvContainerOfTextGlyphs() { Clear(); }

UnicodeString TkvContainerOfTextGlyphs::KeyOf(const UnicodeString& AFontName, TmvFontStyles AStyles)
{
  return AFontName + IntToStr(int(AStyles.Bits()));
}

int TkvContainerOfTextGlyphs::Count()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FContainer.Count();
}

int TkvContainerOfTextGlyphs::IndexOf(const UnicodeString& AFontName, TmvFontStyles AStyles)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FContainer.IndexOf(KeyOf(AFontName, AStyles));
}

TkvTextGlyph* TkvContainerOfTextGlyphs::FindTextGlyph(const UnicodeString& AFontName, TmvFontStyles AStyles)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The lock spans both the search and the fetch, so no other thread can add or clear caches in
  // between and make the index stale.
  const int index = IndexOf(AFontName, AStyles);
  return index >= 0 ? GetTextGlyph(index) : nullptr;
}

TkvTextGlyph* TkvContainerOfTextGlyphs::GetTextGlyph(int Index)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (Index >= FContainer.Count() && Index >= 0) return nullptr;
  return static_cast<TkvTextGlyph*>(FContainer.GetObject(Index));  // checked: a negative index raises
}

TkvTextGlyph* TkvContainerOfTextGlyphs::FindOrAddTextGlyph(const UnicodeString& AFontName, TmvFontStyles AStyles,
                                                            uint8_t ACharSet)
{
  // Search and addition happen under one lock, so two threads asking for the same new face and
  // style share one cache instead of each adding their own.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TkvTextGlyph* glyphs = FindTextGlyph(AFontName, AStyles);
  return glyphs ? glyphs : AddTextGlyphsByFont(AFontName, AStyles, ACharSet);
}

TkvTextGlyph* TkvContainerOfTextGlyphs::AddTextGlyphsByFont(const TmvFont& AFont)
{
  const UnicodeString& name = AFont.Name();
  // The name is cut at its first null character. Without one, find answers npos and substr returns
  // the whole name.
  return AddTextGlyphsByFont(name.substr(0, name.find(u'\0')), AFont.Style(), AFont.Charset());
}

TkvTextGlyph* TkvContainerOfTextGlyphs::AddTextGlyphsByFont(const UnicodeString& AFontName,
                                                            TmvFontStyles AFontStyle, uint8_t ACharSet)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  auto cache = std::make_unique<TkvTextGlyph>();
  TkvTextGlyph* result = cache.get();
  result->SetFontParams(AFontName, AFontStyle);
  // FOwned owns the cache, while FContainer holds only a raw pointer to it; ownership is settled
  // before the pointer is listed.
  FOwned.push_back(std::move(cache));
  FContainer.AddObject(KeyOf(AFontName, AFontStyle), result);
  // Empty texts create only "Q", "y" and whatever glyph InitKoef needs, and measure the height
  // factor. The container stays locked meanwhile, so other threads wait for the face to be
  // resolved.
  result->LoadedW(AnsiString(), UnicodeString(), ACharSet, AFontStyle, AFontName);
  return result;
}

void TkvContainerOfTextGlyphs::Clear()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The list goes first so that it does not point at destroyed caches. Every TkvTextGlyph pointer
  // handed out before becomes invalid; a caller that goes on using one must hold ScopedLock or a
  // reference.
  FContainer.Clear();
  FOwned.clear();
}

void TkvContainerOfTextGlyphs::Reference()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  ++FRefs;
}

void TkvContainerOfTextGlyphs::Release()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FRefs > 0) --FRefs;
  // From a count of 2, the first Release leaves 1 and keeps the caches, and the second frees them.
  // A Release at count 0 also clears, which drops caches made without any Reference.
  if (FRefs <= 0) Clear();
}

int TkvContainerOfTextGlyphs::RefCount()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FRefs;
}

TkvContainerOfTextGlyphs& ContainerOfTextGlyphs()
{
  // The font resolver is made first, so that it outlives the caches.
  gfx::FontResolver::Instance();
  static TkvContainerOfTextGlyphs container;
  return container;
}
