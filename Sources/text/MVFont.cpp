/*
 * Keeps the properties of a text font and turns them into the description the canvas draws with.
 * Setters that really alter a value end in Changed, which drops the cached description and then
 * calls the listener; colour alone leaves the cache standing. Handle rebuilds on demand: the
 * virtual FillLogFont fills a logical-font record, from which the description is copied and
 * cached. The extended font overrides that step to lay its explicit width, weight and angles over
 * what the style flags gave.
 */
#include "text/MVFont.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"

const char16_t* const DefaultFontName = u"Arial";

namespace {

// Builds the handles of fonts whose owner gives no lock.
std::mutex& ModuleFontLock()
{
  // One mutex shared by all fonts without an owner lock; being a local static, it is constructed
  // on first use.
  static std::mutex lock;
  return lock;
}

// A value of magnitude 3600 or more reduced modulo 3600, keeping its sign.
int16_t ReduceAngle(int Value)
{
  // The remainder takes the sign of the dividend, so -3700 gives -100 and 3600 gives 0. The result
  // stays within -3599 to 3599 and fits the 16-bit fields.
  if (Value >= 3600 || Value <= -3600) Value %= 3600;
  return static_cast<int16_t>(Value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TmvFont

TmvFont::TmvFont() : FName(DefaultFontName) {}

TmvFont::~TmvFont() = default;

void TmvFont::Assign(const TmvFont& Source)
{
  if (&Source == this) return;
  FName = Source.FName;
  FHeight = Source.FHeight;
  FPixelsPerInch = Source.FPixelsPerInch;
  FCharset = Source.FCharset;
  FPitch = Source.FPitch;
  FStyle = Source.FStyle;
  FColor = Source.FColor;
  // Told even when all copied values were equal. The listener and the owner lock are not copied.
  Changed();
}

void TmvFont::SetName(const UnicodeString& Value)
{
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

void TmvFont::SetHeight(int Value)
{
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TmvFont::SetPixelsPerInch(int Value)
{
  // Size and SetSize scale by this value, and Size divides by it, so zero and negatives are
  // refused.
  if (Value <= 0 || Value == FPixelsPerInch) return;
  FPixelsPerInch = Value;
  Changed();
}

void TmvFont::SetCharset(uint8_t Value)
{
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TmvFont::SetPitch(TFontPitch Value)
{
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TmvFont::SetColor(gfx::TColor Value)
{
  if (Value == FColor) return;
  FColor = Value;
  // Calls the listener directly, since Changed would also drop the handle.
  if (FOnChange) FOnChange(*this);
}

TmvFontStyles TmvFont::ResolvedStyle(TmvFontStyles ACurrent, TmvFontStyles AValue)
{
  if (AValue.Contains(fmUpward) && AValue.Contains(fmDownward)) {
    if (ACurrent.Contains(fmUpward)) AValue.Exclude(fmUpward);
    if (ACurrent.Contains(fmDownward)) AValue.Exclude(fmDownward);
    if (AValue.Contains(fmUpward) && AValue.Contains(fmDownward)) AValue.Exclude(fmUpward).Exclude(fmDownward);
  }
  return AValue;
}

void TmvFont::SetStyle(TmvFontStyles Value)
{
  // Resolved before the comparison: asking for both directions when neither is set yields the old
  // directions, and with no other flag altered nothing is told.
  Value = ResolvedStyle(FStyle, Value);
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TmvFont::Changed()
{
  {
    // The lock covers only the reset. The listener runs after its release, so it may call Handle,
    // which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(FOwnerLock ? *FOwnerLock : ModuleFontLock());
    FHandle.reset();
  }
  if (FOnChange) FOnChange(*this);
}

int TmvFont::CondensedWidth() const
{
  auto face = gfx::FontResolver::Instance().resolve(FName, false, false);
  if (!face) return 0;
  const gfx::FontMetrics& m = face->metrics();
  const int64_t h = m.cellHeight();
  if (h <= 0) return 0;
  // round(|height| * W * 2 / (3 * H)), half away from zero as the integer multiply-divide rounds.
  const int64_t num = int64_t(std::abs(FHeight)) * m.avgCharWidth * 2;
  // Adding half the divisor turns truncation into rounding. With height -11, average width 1000
  // and cell height 2000: (22000 + 3000) / 6000 gives 4, where the exact value is 3.67.
  const int64_t den = 3 * h;
  return static_cast<int>((num + den / 2) / den);
}

void TmvFont::FillLogFont(TLogFont& LF) const { FillLogFontStyles(LF, FStyle); }

void TmvFont::FillLogFontStyles(TLogFont& LF, TmvFontStyles AStyle) const
{
  LF = TLogFont();
  LF.lfHeight = FHeight;
  LF.lfWidth = AStyle.Contains(fmCondensed) ? CondensedWidth() : 0;
  const int angle = AStyle.Contains(fmUpward) ? 900 : AStyle.Contains(fmDownward) ? 2700 : 0;
  LF.lfEscapement = angle;
  LF.lfOrientation = angle;
  LF.lfWeight = AStyle.Contains(fmBold) ? 700 : 400;
  LF.lfItalic = AStyle.Contains(fmItalic) ? 1 : 0;
  LF.lfUnderline = AStyle.Contains(fmUnderline) ? 1 : 0;
  LF.lfStrikeOut = AStyle.Contains(fmStrikeOut) ? 1 : 0;
  LF.lfCharSet = FCharset;
  LF.lfPitchAndFamily = FPitch == fpFixed ? 1 : FPitch == fpVariable ? 2 : 0;
  // Only the record's name is cut; FName keeps its full length.
  LF.lfFaceName = FName.substr(0, LogFontFaceLength);
}

bool TmvFont::HandleAllocated() const
{
  std::lock_guard<std::mutex> guard(FOwnerLock ? *FOwnerLock : ModuleFontLock());
  return FHandle.has_value();
}

gfx::FontDesc TmvFont::Handle() const
{
  // The record is filled outside the lock: the condensed width asks the font resolver, which has a lock of its own.
  TLogFont lf;
  {
    std::lock_guard<std::mutex> guard(FOwnerLock ? *FOwnerLock : ModuleFontLock());
    if (FHandle) {
      // SetColor leaves the cached description in place, so its colour is refreshed on each
      // request.
      FHandle->color = FColor;
      return *FHandle;
    }
  }
  FillLogFont(lf);
  gfx::FontDesc d;
  d.face = lf.lfFaceName;
  d.height = lf.lfHeight;
  d.width = lf.lfWidth;
  d.escapement = lf.lfEscapement;
  d.bold = lf.lfWeight >= 600;
  d.italic = lf.lfItalic != 0;
  d.underline = lf.lfUnderline != 0;
  d.strikeOut = lf.lfStrikeOut != 0;
  d.charset = lf.lfCharSet;
  d.color = FColor;
  d.pixelsPerInch = FPixelsPerInch;
  std::lock_guard<std::mutex> guard(FOwnerLock ? *FOwnerLock : ModuleFontLock());
  // Another thread may have stored a description while this one was being filled; the first stored
  // is kept.
  if (!FHandle) FHandle = d;
  FHandle->color = FColor;
  return *FHandle;
}

// ---------------------------------------------------------------------------------------------------------------
// TmvExtFont

void TmvExtFont::Assign(const TmvFont& Source)
{
  if (&Source == this) return;
  if (auto* ext = dynamic_cast<const TmvExtFont*>(&Source)) {
    // The extra values are set before the base Assign, because that call tells the change and the
    // listener must see them all.
    FWidth = ext->FWidth;
    FWeight = ext->FWeight;
    FEscapement = ext->FEscapement;
    FOrientation = ext->FOrientation;
  } else {
    FWidth = FWeight = 0;
    FEscapement = FOrientation = 0;
  }
  TmvFont::Assign(Source);
}

UnicodeString TmvExtFont::StoredName(const UnicodeString& Value)
{
  // The stored name ends at its first NUL, as a padded name would read back.
  UnicodeString name = Value.substr(0, 115);
  // Without a NUL, find gives npos and the minimum keeps the whole length.
  name.resize(std::min(name.size(), name.find(u'\0')));
  return name;
}

void TmvExtFont::SetName(const UnicodeString& Value)
{
  if (Value.empty()) return;
  const UnicodeString name = StoredName(Value);
  if (name == Name() && FWidth == 0 && FWeight == 0 && FEscapement == 0 && FOrientation == 0) return;
  FWidth = FWeight = 0;
  FEscapement = FOrientation = 0;
  // The base setter returns early on an equal name, so a reset of the extra values alone has to be
  // told here.
  if (name == Name())
    Changed();
  else
    TmvFont::SetName(name);
}

void TmvExtFont::SetWidth(uint16_t Value)
{
  if (Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TmvExtFont::SetWeight(uint16_t Value)
{
  if (Value == FWeight) return;
  FWeight = Value;
  Changed();
}

void TmvExtFont::SetEscapement(int Value)
{
  const int16_t v = ReduceAngle(Value);
  if (v == FEscapement) return;
  // Must compare before FEscapement is overwritten. From 0 and 0, setting 900 turns both to 900;
  // an orientation of 450 would stay.
  if (FOrientation == FEscapement) FOrientation = v;
  FEscapement = v;
  Changed();
}

void TmvExtFont::SetOrientation(int Value)
{
  const int16_t v = ReduceAngle(Value);
  if (v == FOrientation) return;
  FOrientation = v;
  Changed();
}

void TmvExtFont::FillLogFont(TLogFont& LF) const
{
  // With an explicit width the condensed one is not worked out.
  FillLogFontStyles(LF, FWidth != 0 ? Style() - TmvFontStyles{fmCondensed} : Style());
  if (FWidth != 0) LF.lfWidth = FWidth;
  if (FWeight != 0) LF.lfWeight = FWeight;
  // Zero means not set, so the angle from the upward or downward style remains. A value of -900 is
  // written as 2700.
  if (FEscapement != 0) LF.lfEscapement = FEscapement < 0 ? FEscapement + 3600 : FEscapement;
  if (FOrientation != 0) LF.lfOrientation = FOrientation < 0 ? FOrientation + 3600 : FOrientation;
}
