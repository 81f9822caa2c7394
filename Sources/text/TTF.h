// TrueType glyph outlines and the glyph cache of the process.
//
// A glyph is the outline of one character of one face as closed contours of points, taken at one fixed cell height
// of 5472 units (GlyphCellHeight); callers scale by their text height times `HKoef` / 5472. `TkvTextGlyph` caches
// the glyphs of one face and style, glyph by glyph as texts need them, and measures, outlines and draws runs of
// text with them; `TkvContainerOfTextGlyphs` holds the caches of the process by face name and style.
//
// Outlines. Glyphs come from FreeType, unhinted and in font units (FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), from the
// face fontconfig finds for the name and style (so a missing face gives fontconfig's substitute, "Arial" giving
// "Liberation Sans" where it is installed). Font units are scaled so that the face's Windows cell (usWinAscent +
// usWinDescent of its OS/2 table) is 5472 units high; a condensed style also narrows X to the condensed width of
// the face, and a bold style on a face without a bold file is emboldened by 1/24 of the em as FreeType does. Conic
// (quadratic) pieces are tessellated as quadratic Bezier segments, cubic pieces (CFF outlines) as cubic ones, by
// a tessellator of each cache's own.
//
// The advance rule: a glyph's advance is its linear advance in font units (the unhinted design advance) times the
// cell scale, rounded to an integer with halves to even. Hinted renderers round differently; nothing here depends
// on their numbers.
//
// A character the face has no glyph for is drawn from the installed face fontconfig sorts first among those that hold
// it for the cache's name and style (TkvTTFFace::FallbackFor: a Chinese or Hebrew character in a Latin face), at the
// same cell height; where no installed face holds it, as the face's "?" (as FreeType's .notdef glyph when the face
// has no "?" either), with that glyph's advance. Either way the glyph is cached under its own code.
//
// Threads: each cache has a lock of its own, held by every operation on it (glyph creation and `InitKoef`
// included), so caches may be used from any thread; the container's lock guards its list. Drawing works on
// buffers of its own call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvFunctionTessellator.h"
#include "foundation/kvLists.h"
#include "foundation/kvSysUtils.h"
#include "platform/StringList.h"
#include "platform/gfx/Canvas.h"
#include "text/MVFontStyles.h"

class TmvFont;
struct TkvTTFFace;

// The cell height glyphs are taken at.
constexpr int GlyphCellHeight = 5472;

struct TkvTTFPoint {
  float X = 0, Y = 0;
  friend bool operator==(const TkvTTFPoint&, const TkvTTFPoint&) = default;
};

// Top is the larger Y.
struct TkvTTFRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  TkvTTFPoint TopLeft() const { return {Left, Top}; }
  TkvTTFPoint BottomRight() const { return {Right, Bottom}; }
};

using TkvTTFContour = std::vector<TkvTTFPoint>;

// One character of one face.
class TkvGlyph : public TObject {
public:
  TkvGlyph() = default;
  // Left 0 and Right the advance; Top and Bottom the outline's largest and smallest Y (0 without outline).
  const TkvTTFRect& Box() const { return FBox; }
  // Closed contours: the last point of each repeats its first.
  const std::vector<TkvTTFContour>& PolyPolyline() const { return FPolyPolyline; }
  // The outline's smallest and largest X (0 without outline).
  float RealLeft() const { return FRealLeft; }
  float RealRight() const { return FRealRight; }

private:
  friend class TkvTextGlyph;
  friend struct TkvGlyphBuilder;
  TkvTTFRect FBox;
  std::vector<TkvTTFContour> FPolyPolyline;
  float FRealLeft = 0;
  float FRealRight = 0;
};

// The fill modes of SetPolyFillMode.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// What glyphs are drawn through: a canvas, or whatever a writer derives. Points are integer (x, y) pairs.
class TkvGDIAdapter : public TObject {
public:
  TkvGDIAdapter() = default;
  explicit TkvGDIAdapter(gfx::Canvas* ADC) : FDC(ADC) {}
  gfx::Canvas* DC() const { return FDC; }
  void SetDC(gfx::Canvas* Value) { FDC = Value; }

  // Each forwards to the canvas (nothing without one).
  virtual void Polyline(std::span<const gfx::Point> Points);
  virtual void PolyPolygon(std::span<const gfx::Point> Points, std::span<const int> Counts);
  virtual void PolyPolyline(std::span<const gfx::Point> Points, std::span<const int> Counts);
  // ALTERNATE or WINDING; other values are ignored.
  virtual void SetPolyFillMode(int Mode);

private:
  gfx::Canvas* FDC = nullptr;
};

// The adapter of the process (over no canvas until one is set). The glyph cache draws through adapters of its
// own calls; this one is there for callers that want a shared one.
TkvGDIAdapter& GDIAdapter();

// Polylines handed out by the outline operations: one point list per contour or line, owned by the list.
using TkvTTFPolylines = std::vector<std::unique_ptr<TFPointList>>;

// The reference character whose height gives HKoef, by the face's PANOSE bytes (family type, arm style, x-height):
// "Q", "W", "H", "X" or "h"; 0 for a Latin symbol face with arm style 1, measured by its ascent instead.
char16_t PanoseReferenceChar(uint8_t FamilyType, uint8_t ArmStyle, uint8_t XHeight);

// The glyph cache of one face and style.
class TkvTextGlyph : public TObject {
public:
  TkvTextGlyph();
  ~TkvTextGlyph() override;
  TkvTextGlyph(const TkvTextGlyph&) = delete;
  TkvTextGlyph& operator=(const TkvTextGlyph&) = delete;

  void SetFontParams(const TmvFont& AFont);
  void SetFontParams(const UnicodeString& AFontName, TmvFontStyles AFontStyle);
  // Draws from face AIndex of the font file APath as it is (a file fontconfig need not list) instead of the face
  // found for a name; the face name becomes the file's family (its file name when it has none), and glyphs made
  // before are dropped. False, with the cache unchanged, when FreeType cannot open the file as a scalable face.
  bool SetFontFile(const std::string& APath, int AIndex, TmvFontStyles AFontStyle);
  UnicodeString FontName();
  TmvFontStyles FontStyle();

  // Creates the glyphs of "Q" and "y" (they place the strike-out and the underline) and of every character of the
  // text, and measures HKoef when it is not measured yet. A cache without a face name takes the font's.
  void LoadedW(const AnsiString& AText, const UnicodeString& ATextW, const TmvFont& AFont);
  void LoadedW(const AnsiString& AText, const UnicodeString& ATextW, uint8_t ACharSet, TmvFontStyles AFontStyle,
               const UnicodeString& AFontName);

  // Text arguments: a non-empty wide text is used, one glyph per UTF-16 unit; otherwise the byte text, one glyph
  // per byte (its value as the code). Matrices given as pointers may be null: no transformation.

  // The box of a run of glyphs (characters without a glyph are skipped): from x = 0, each glyph's box placed at x,
  // x advancing by its advance; transformed by the matrix. A text without any glyph gives the empty box (Left
  // 1e20, Right -1e20, Top -1e20, Bottom 1e20, Z 0), untransformed. With APFontParams: all zero except, for a
  // non-empty text, Above and Below (the lengths of the ascent and descent under the matrix).
  void GetBoxW(const AnsiString& AText, const UnicodeString& ATextW, TFRect& Result, TkvFontParams* APFontParams,
               const TFMatrix* APMatrix);
  void GetBox(const AnsiString& AText, const TFMatrix* APMatrix, TFRect& Result, TkvFontParams* APFontParams)
  {
    GetBoxW(AText, UnicodeString(), Result, APFontParams, APMatrix);
  }
  // One glyph: false when it was not created. With AList, its contours as transformed point lists and the
  // underline and strike-out over its advance as two-point lists; with APBox its box, transformed.
  bool GetGlyphParams(char16_t AChar, TmvFontStyles AFontStyles, TFRect* APBox, TkvTTFPolylines* AList,
                      const TFMatrix* APMatrix);
  // The contours of a run (no glyph is created here), each as a new list of (x + px, py, 0) transformed; with
  // AEpsilon a point equal to the last kept point of its contour within AEpsilon on every axis is dropped. Then
  // the underline and strike-out over the whole advance. Answers the number of contours (the lines not counted).
  int GetPolyPolylineW(const AnsiString& AText, const UnicodeString& ATextW, const TFPoint* AEpsilon,
                       TkvTTFPolylines& AList, const TFMatrix* APMatrix, TmvFontStyles AFontStyles);
  // Draws a run onto a canvas with the canvas's pen and brush: glyphs filled by the winding rule (FillText) or
  // outlined, then the underline and strike-out as lines. Glyphs are created as needed. Only the XY part of the
  // matrix is used; points are rounded to integers.
  void DrawTextExtW(gfx::Canvas& ADC, TmvFontStyles AFontStyles, const TFMatrix& AMatrix, const UnicodeString& ATextW,
                    const AnsiString& AText);
  void DrawTextExtW(TkvGDIAdapter& AAdapter, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                    const UnicodeString& ATextW, const AnsiString& AText);
  // The same with the glyphs filled (AFill) or outlined, whatever FillText says: a caller that wants the other kind
  // for one drawing passes it here instead of switching the cache, which other threads may be drawing with.
  void DrawTextExtW(gfx::Canvas& ADC, TmvFontStyles AFontStyles, const TFMatrix& AMatrix, const UnicodeString& ATextW,
                    const AnsiString& AText, bool AFill);
  void DrawTextExtW(TkvGDIAdapter& AAdapter, TmvFontStyles AFontStyles, const TFMatrix& AMatrix,
                    const UnicodeString& ATextW, const AnsiString& AText, bool AFill);

  // The glyph of a code, created when missing.
  const TkvGlyph* EnsureGlyph(char16_t ACode);
  // The glyph of a code when it was created, else null.
  const TkvGlyph* FindGlyph(char16_t ACode);
  // Glyph slots: codes 0-255 in slots 0-255, larger codes from slot 256 on in the order they were first asked for.
  // The slot of a code, -1 when it has none; the number of slots.
  int SlotOfCode(char16_t ACode);
  int SlotCount();

  // Measures HKoef: 5472 divided by the black-box height of the reference character the face's PANOSE bytes
  // choose (or by the ascent, for a Latin symbol face with arm style 1); sets Above and Below from the face's
  // typographic ascent and descent.
  void InitKoef();
  double HKoef();
  // The face's ascent and descent at the cell height (absolute values).
  int32_t Above();
  int32_t Below();
  // The reference character InitKoef measured, 0 when it took the ascent.
  char16_t KoefChar();

  bool FillText() const { return FFillText; }
  void SetFillText(bool Value) { FFillText = Value; }

  // The face and file the cache draws from (resolved on first use).
  UnicodeString FaceFamily();
  std::string FaceFile();

private:
  const TkvTTFFace* Face();
  TkvGlyph* GlyphSlot(char16_t ACode);
  void AddLines(TkvTTFPolylines& AList, TmvFontStyles AFontStyles, double AWidth, const TFMatrix* APMatrix);
  void DrawGlyph(TkvGDIAdapter& AAdapter, const TkvGlyph& AGlyph, const TFMatrix& AMatrix, double AXOffset, bool AFill);

  std::recursive_mutex FLock;
  int32_t FAbove = 0;
  int32_t FBelow = 0;
  std::atomic<bool> FFillText{true};
  UnicodeString FFontName;
  TmvFontStyles FFontStyle;
  std::vector<std::unique_ptr<TkvGlyph>> FGlyphs;  // slots 0-255 direct, then the larger codes
  std::vector<char16_t> FGlyphsUniCode;            // the code of slot 256 + k at k
  double FKoef = 0;
  char16_t FKoefChar = 0;
  std::unique_ptr<TkvTTFFace> FFace;
  TkvGeneratorShapeEdge FTessellator;
};

// The caches of the process by face name and style.
class TkvContainerOfTextGlyphs : public TObject {
public:
  TkvContainerOfTextGlyphs();
  ~TkvContainerOfTextGlyphs() override;
  TkvContainerOfTextGlyphs(const TkvContainerOfTextGlyphs&) = delete;
  TkvContainerOfTextGlyphs& operator=(const TkvContainerOfTextGlyphs&) = delete;

  // The key of a cache: the face name followed by the decimal value of the style byte ("Arial1" for bold Arial).
  static UnicodeString KeyOf(const UnicodeString& AFontName, TmvFontStyles AStyles);

  int Count();
  // The index of a cache with that key (keys compare without regard to case), -1 when none.
  int IndexOf(const UnicodeString& AFontName, TmvFontStyles AStyles);
  // The cache at Index; null at or past the end. A negative index raises EListError.
  TkvTextGlyph* GetTextGlyph(int Index);
  // The cache of that face and style, null when none.
  TkvTextGlyph* FindTextGlyph(const UnicodeString& AFontName, TmvFontStyles AStyles);
  // The cache of that face and style, made (as AddTextGlyphsByFont does) when there is none.
  TkvTextGlyph* FindOrAddTextGlyph(const UnicodeString& AFontName, TmvFontStyles AStyles, uint8_t ACharSet);
  // Creates a cache of the font's face name, style and character set, adds it under its key (a second cache of
  // one key may be added; IndexOf then finds one of them), creates its reference glyphs and answers it.
  TkvTextGlyph* AddTextGlyphsByFont(const TmvFont& AFont);
  TkvTextGlyph* AddTextGlyphsByFont(const UnicodeString& AFontName, TmvFontStyles AFontStyle, uint8_t ACharSet);
  // Frees every cache.
  void Clear();

  // Pictures hold the container by reference: Release counts down (never below 0) and clears at 0.
  void Reference();
  void Release();
  int RefCount();

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  // The lock held until the answer goes out of scope: a cache found meanwhile stays the container's.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> ScopedLock() { return std::unique_lock(FLock); }

private:
  std::recursive_mutex FLock;
  plat::TStringList FContainer;  // sorted keys; each line's object is its cache
  std::vector<std::unique_ptr<TkvTextGlyph>> FOwned;
  int32_t FRefs = 0;
};

// The container of the process.
TkvContainerOfTextGlyphs& ContainerOfTextGlyphs();
