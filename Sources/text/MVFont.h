// The extended font class: the font a text carries for drawing with a TrueType face. `TmvFont` holds the face name,
// height, character set, pitch, colour and the seven style flags of `TmvFontStyles` (condensed, upward and downward
// text besides bold, italic, underline and strike-out), and builds from them the logical-font record of the face and
// the canvas font (`Handle`); `TmvExtFont` adds an explicit width, weight, escapement and orientation.
//
// There is no system font object behind a font here: the "handle" is the canvas's font description, built once from
// the logical-font record under a lock and dropped whenever a property changes. Outlines come from the face that
// fontconfig finds for the name (text/TTF.h).
//
// The module also holds the small picture routines of the text code: growing an integer rectangle and sizing and
// stretching a picture onto a bitmap or a metafile.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "foundation/kvConsts.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionGraphics.h"
#include "foundation/kvSysUtils.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Graphic.h"
#include "platform/gfx/Metafile.h"
#include "text/MVFontStyles.h"

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// Character sets of the logical font.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;

// The creation record of a font: the fields of the platform's logical font.
struct TLogFont {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;  // tenths of a degree, 0 .. 3599
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;  // 400 normal, 700 bold
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;  // 0 default, 1 fixed, 2 variable
  UnicodeString lfFaceName;      // at most LogFontFaceLength characters

  friend bool operator==(const TLogFont&, const TLogFont&) = default;
};

constexpr int LogFontFaceLength = 30;

// The face name a font starts with.
extern const char16_t* const DefaultFontName;

class TmvFont : public TObject {
public:
  TmvFont();
  TmvFont(const TmvFont&) = delete;
  TmvFont& operator=(const TmvFont&) = delete;
  ~TmvFont() override;

  // Copies name, height, pixels per inch, character set, pitch, style and colour (and, between extended fonts, the
  // four extra values); tells the change once.
  virtual void Assign(const TmvFont& Source);

  const UnicodeString& Name() const { return FName; }
  // An empty name is ignored.
  virtual void SetName(const UnicodeString& Value);
  // Positive: the cell height in pixels; negative: minus the em height.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // The size in points (by PixelsPerInch): positive for an em height.
  int Size() const { return -gfx::MulDiv(FHeight, 72, FPixelsPerInch); }
  void SetSize(int Value) { SetHeight(-gfx::MulDiv(Value, FPixelsPerInch, 72)); }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  gfx::TColor Color() const { return FColor; }
  // The colour is not part of the logical font: the handle stays.
  void SetColor(gfx::TColor Value);

  TmvFontStyles Style() const { return FStyle; }
  // Upward and downward exclude each other: when both are asked for, the one already set is dropped (the newly
  // added one wins), and when neither was set before both are dropped. A style equal to the current one changes
  // nothing.
  void SetStyle(TmvFontStyles Value);
  // The style SetStyle stores when asked for AValue while the style is ACurrent.
  static TmvFontStyles ResolvedStyle(TmvFontStyles ACurrent, TmvFontStyles AValue);

  // Told after every change of a property.
  using TChangeEvent = std::function<void(TmvFont& Sender)>;
  void SetOnChange(TChangeEvent Value) { FOnChange = std::move(Value); }
  // The lock the owner guards the font with; without one, handles are built under the module's lock.
  void SetOwnerLock(std::mutex* Value) { FOwnerLock = Value; }

  // The logical-font record of the font.
  virtual void FillLogFont(TLogFont& LF) const;
  // The width of the condensed face: two thirds of the face's average character width (OS/2 xAvgCharWidth
  // against the cell height) at the font's height, rounded; 0 when the face has no cell height.
  int CondensedWidth() const;

  bool HandleAllocated() const;
  void HandleNeeded() const { (void)Handle(); }
  // The canvas font built from FillLogFont (face, height, width, escapement, weight as bold, italic, underline,
  // strike-out, character set) with the font's colour and pixels per inch.
  gfx::FontDesc Handle() const;

protected:
  // Drops the handle and tells the change.
  void Changed();
  // The record of the font as if its style were AStyle.
  void FillLogFontStyles(TLogFont& LF, TmvFontStyles AStyle) const;

private:
  UnicodeString FName;
  int FHeight = -11;
  int FPixelsPerInch = 96;
  uint8_t FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  TmvFontStyles FStyle;
  gfx::TColor FColor = gfx::clBlack;
  TChangeEvent FOnChange;
  std::mutex* FOwnerLock = nullptr;
  mutable std::optional<gfx::FontDesc> FHandle;
};

class TmvExtFont : public TmvFont {
public:
  TmvExtFont() = default;

  void Assign(const TmvFont& Source) override;

  // An empty name is ignored. Otherwise the name, cut to 115 characters and at its first NUL, is stored and
  // Width, Weight, Escapement and Orientation go back to 0.
  void SetName(const UnicodeString& Value) override;
  // The name SetName stores for a name that is not empty.
  static UnicodeString StoredName(const UnicodeString& Value);

  uint16_t Width() const { return FWidth; }
  void SetWidth(uint16_t Value);
  uint16_t Weight() const { return FWeight; }
  void SetWeight(uint16_t Value);
  // Tenths of a degree. A value of magnitude 3600 or more is reduced modulo 3600 (keeping its sign). Setting the
  // escapement while the orientation equals the old escapement sets the orientation too.
  int16_t Escapement() const { return FEscapement; }
  void SetEscapement(int Value);
  int16_t Orientation() const { return FOrientation; }
  void SetOrientation(int Value);
  // The orientation is written out only when it differs from the escapement.
  bool StoreOrientation() const { return FOrientation != FEscapement; }

  // The base record (without fmCondensed when Width is set), then each extra value that is not 0 replaces its
  // field; a negative escapement or orientation has 3600 added.
  void FillLogFont(TLogFont& LF) const override;

private:
  uint16_t FWidth = 0;
  uint16_t FWeight = 0;
  int16_t FEscapement = 0;
  int16_t FOrientation = 0;
};

// Widens an integer rectangle to include a point (GrowIntRect).
inline void GrowRect(TRect& R, const TPoint& P) { GrowIntRect(R, P); }

// SizeGraphicTarget, StretchGraphicToBitmap and StretchGraphicToMetafile live with the foundation's picture
// routines (foundation/kvFunctionGraphics.h), where the library's own bitmap class reaches them too.
