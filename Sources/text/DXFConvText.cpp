// The text entity: creation, properties, style and font binding, copy and iteration. The after-load step and the
// geometry are in DXFConvTextLoad.cpp.
#include "text/DXFConvText.h"

#include <cmath>
#include <mutex>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/MVFont.h"
#include "text/kvShellAPI.h"

// Keeps the stored state of a single-line text and decides where each value lives. Font data sits
// in plain fields until GetFont builds a font object, after which getters and setters go to that
// object. Seldom-used values sit in a part made on demand, and readers fall back to defaults while
// it is absent. A style change reaches the text through the holder's callback, which copies the
// style's values over the text's own; SetStyleSilent takes that callback off for steps that must
// not do so. Teardown clears the callback first, then lets the style go.
KV_IMPLEMENT_CLASS(TkvDXFText, TkvDXFCustomVertex)

namespace {


// Only the tail is cut, so a directory part stays in the result, and a name without an extension
// comes back whole.
UnicodeString WithoutExtension(const UnicodeString& AName)
{
  const UnicodeString ext = ExtractExtensionPart(kvPathDelimiters, AName);
  return AName.substr(0, AName.size() - ext.size());
}

constexpr TFPoint DefaultTextExtrusion{0, 0, 1};

}  // namespace

std::span<const TClass> TextModelClasses()
{
  // Static, because the returned span only points at the array and has to stay valid after the
  // call.
  static const TClass classes[] = {TkvDXFAttdef::StaticClass(), TkvDXFAttrib::StaticClass(), TkvDXFText::StaticClass(),
                                   TkvDXFStyle::StaticClass(), TkvDXFMText::StaticClass(),
                                   TkvDXFField::StaticClass(), TkvDXFFieldList::StaticClass(),
                                   TkvDXFAcadTableStyle::StaticClass(), TkvDXFShape::StaticClass(),
                                   TkvDXFAcadTable::StaticClass()};
  return classes;
}

void RegisterTextClasses()
{
  // Runs on each call, outside the once block, so the document's classes are asked for before
  // these are added.
  RegisterDocumentClasses();
  static std::once_flag once;
  // A second thread arriving during the first registration waits here, so no caller returns before
  // the list is filled and sorted.
  std::call_once(once, [] {
    TkvGlobalkvTypes& types = GlobalkvTypes();
    for (const TClass c : TextModelClasses()) types.AddClass(c);
    types.Sort();
  });
}

// The comparison is exact, which holds because the unset value is assigned as a constant and not
// computed. Z is not looked at: a point with X unset and Y = 5 counts as not given.
bool IsTextPointSet(const TFPoint& P) { return P.X != TextPointUnset && P.Y != TextPointUnset; }

TkvDXFText::TkvDXFText() : FFontColor(GetColor()), FFontCharset(DEFAULT_CHARSET)
{
  // The callback carries a bare pointer to this text, so it has to be taken off the holder before
  // the text goes away.
  FTextStyleItem.SetOnChange(TNotifyEvent(&TkvDXFText::StyleChanged, this));
  FTextFlags.Include(itfWinFont);
}

TkvDXFText::~TkvDXFText() { FreeFont(); }

// The pointer is swapped for null before the delete, so the destructor may run this again after
// FreeOwnedParts and then deletes nothing.
void TkvDXFText::FreeFont() { delete FFont.exchange(nullptr, std::memory_order_acq_rel); }

namespace {

// Guards the making of a text's font object: two threads drawing one text make one font.
std::mutex& FontMakingLock()
{
  // One lock serves all texts, which saves a mutex in each; it is taken only while a text has no
  // font object yet.
  static std::mutex lock;
  return lock;
}

}  // namespace

// Const for callers, yet it may create the object. The text owns the result, and the reference
// ends with FreeFont.
TmvExtFont& TkvDXFText::GetFont() const
{
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire)) return *font;
  std::lock_guard<std::mutex> guard(FontMakingLock());
  // Asked again under the lock: another thread may have stored its font while this one waited, and
  // a second store would leak the first object.
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire)) return *font;
  // Held by a smart pointer until it is published, so an exception in one of the setters frees it.
  auto font = std::make_unique<TmvExtFont>();
  font->SetName(FFontFace);
  font->SetStyle(TmvFontStyles::FromBits(FFontStyleBits));
  font->SetCharset(FFontCharset);
  font->SetColor(FFontColor);
  // Published last and with release order, so a thread that sees the pointer in the unlocked check
  // also sees the face, style, character set and colour set above.
  FFont.store(font.get(), std::memory_order_release);
  return *font.release();
}

// Asking for the face makes no font object. The reference points into the text or into the font
// object, so one taken before GetFont first runs does not follow later changes of the face.
const UnicodeString& TkvDXFText::FontFace() const
{
  const TmvExtFont* font = FFont.load(std::memory_order_acquire);
  return font ? font->Name() : FFontFace;
}

TmvFontStyles TkvDXFText::FontStyles() const
{
  const TmvExtFont* font = FFont.load(std::memory_order_acquire);
  return font ? font->Style() : TmvFontStyles::FromBits(FFontStyleBits);
}

uint8_t TkvDXFText::FontCharset() const
{
  const TmvExtFont* font = FFont.load(std::memory_order_acquire);
  return font ? font->Charset() : FFontCharset;
}

void TkvDXFText::SetFontFace(const UnicodeString& AFace)
{
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire))
    font->SetName(AFace);
  else if (!AFace.empty())
    FFontFace = TmvExtFont::StoredName(AFace);
}

// Without a font object the old style goes into the resolution together with the new one, since
// the result may depend on both.
void TkvDXFText::SetFontStyles(TmvFontStyles AValue)
{
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire))
    font->SetStyle(AValue);
  else
    FFontStyleBits = static_cast<uint8_t>(TmvFont::ResolvedStyle(FontStyles(), AValue).Bits());
}

void TkvDXFText::SetFontCharset(uint8_t AValue)
{
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire))
    font->SetCharset(AValue);
  else
    FFontCharset = AValue;
}

void TkvDXFText::AssignFont(const TkvDXFText& ASource)
{
  if (&ASource == this) return;
  // A font object may hold more than the text's own fields (a height, a pitch, the extended values): a copy from or
  // onto one is made between font objects.
  if (ASource.FFont.load(std::memory_order_acquire) || FFont.load(std::memory_order_acquire)) {
    // GetFont makes the object on whichever side lacks one, so even the const source may gain a
    // font object here.
    GetFont().Assign(ASource.GetFont());
    return;
  }
  FFontFace = ASource.FFontFace;
  FFontStyleBits = ASource.FFontStyleBits;
  FFontCharset = ASource.FFontCharset;
  FFontColor = ASource.FFontColor;
}

TkvCADEntities TkvDXFText::GetEntType() const { return ceText; }

void TkvDXFText::ReleaseReferences()
{
  TkvDXFCustomVertex::ReleaseReferences();
  // Cleared before the style is dropped, so letting go triggers no callback. It is not put back: a
  // style set after this no longer re-applies itself.
  FTextStyleItem.SetOnChange({});
  FTextStyleItem.SetItem(nullptr);
}

void TkvDXFText::FreeOwnedParts()
{
  TkvDXFCustomVertex::FreeOwnedParts();
  FreeFont();
  // Only the internal multi-line text goes; the rest of the part, such as width factor and
  // extrusion, stays readable.
  if (FRare) FRare->MText.reset();
  FTextParse.reset();
  // No step of a text being freed: the holder is let go silently.
  FTextStyleItem.SetOnChange({});
  FTextStyleItem.Close();
}

void TkvDXFText::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::ResolveLinks(AConverter);
  if (!AConverter || !FTextStyleItem.IsLink()) return;
  // The cast relies on the IsLink test above; a real style in the holder never gets this far.
  auto* link = static_cast<TkvLinkObject*>(FTextStyleItem.GetItem());
  // Set silently, because re-applying the style would overwrite the oblique angle, width factor
  // and possibly the height that the text already holds.
  SetStyleSilent(link->GetObject(AConverter->GetSection(csStyles)));
}

void TkvDXFText::SetColorCAD(const TkvColorCAD& AValue)
{
  TkvDXFCustomVertex::SetColorCAD(AValue);
  if (TmvExtFont* font = FFont.load(std::memory_order_acquire))
    font->SetColor(ColorCADToColor(AValue));
  else
    FFontColor = ColorCADToColor(AValue);
}

void TkvDXFText::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFCustomVertex::AssignEntity(ASource);
  const auto* source = CachedCast<const TkvDXFText>(ASource);
  if (!source || source == this) return;
  // Silent, since the source's own height, width factor and angle are copied below and the style's
  // must not stand in for them.
  SetStyleSilent(source->GetStyle());
  SetExtrusion(source->Extrusion());
  SetZThick(source->GetZThick());
  AssignFont(*source);
  FHAlign = source->FHAlign;
  FHeight = source->FHeight;
  // Goes through the setter so that a default value makes no extra part. On a fitted target it
  // also touches the given width factor, which the last step of this method then replaces or
  // switches off.
  SetScale(source->GetScale());
  SetObliqueAngle(source->GetObliqueAngle());
  FGenFlags = source->FGenFlags;
  FOwnFontName = source->FOwnFontName;
  FTextFlags = source->FTextFlags;
  FMatrix = source->FMatrix;
  FPoint1 = source->FPoint1;
  FRotation = source->FRotation;
  FText = source->FText;
  FLineWeight = source->FLineWeight;
  FVAlign = source->FVAlign;
  // These texts and the internal multi-line text are derived from FText, so the copy starts
  // without them until its own after-load step.
  FSHXText.clear();
  SetSHXUnicodeText(UnicodeString());
  FUnicodeText.clear();
  if (FRare) FRare->MText.reset();
  // Copies the given values beside the drawn ones. A source given height 2.5 but drawn at 3.2
  // yields a copy whose GetHeight is 3.2 and GetGivenHeight 2.5. For an unfitted source the flag
  // is cleared, or the target's old given values would still be answered.
  if (source->FRare && source->FRare->Fitted) {
    TRarePart& rare = Rare();
    rare.Fitted = true;
    rare.GivenHeight = source->FRare->GivenHeight;
    rare.GivenWidthFactor = source->FRare->GivenWidthFactor;
    rare.GivenRotation = source->FRare->GivenRotation;
  } else if (FRare) {
    FRare->Fitted = false;
  }
}

int TkvDXFText::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  TkvDXFMText* mtext = GetMText();
  if (!mtext) return TkvDXFCustomVertex::DoIterate(AConverter, AProc, AFinishProc);
  // The callbacks receive the internal multi-line text in place of this one, so this text's own
  // visibility has to be checked here.
  if (!IsVisibleInViewPort(AConverter)) return 0;
  return mtext->DoIterate(AConverter, AProc, AFinishProc);
}

UnicodeString TkvDXFText::EntName() const { return TkvDXFCustomVertex::EntName() + u" " + FText; }

bool TkvDXFText::IsOnePixelOptimisationValid() const
{
  if (FText.empty() || GetScale() == 0) return false;
  return TkvDXFCustomVertex::IsOnePixelOptimisationValid();
}

void TkvDXFText::SetLWeight(int ACode)
{
  // A new text holds -1 and is left alone; with a weight of 0, a code of 25 gives 0.25.
  if (FLineWeight == 0) FLineWeight = ACode / 100.0;
}

AnsiString TkvDXFText::TextToCodePage(const UnicodeString& AText, int ACodePage) const
{
  return WideStringToCodePage(AText, ACodePage);
}

UnicodeString TkvDXFText::GetSHXFont() const
{
  if (GetWinFont()) return UnicodeString();
  const UnicodeString name = GetOwnFontName();
  return name.empty() ? name : name + u".shx";
}

bool TkvDXFText::GetIsEmpty() const { return TrimSpaces(FText).empty() && TrimSpaces(FUnicodeText).empty(); }

// --- Properties ----------------------------------------------------------------------------------------------------

TkvDXFStyle* TkvDXFText::RealStyle() const { return EntityAs<TkvDXFStyle>(GetStyle()); }

// Changes the stored text only: box, matrix and start point remain those of the old text until the
// after-load step runs.
void TkvDXFText::SetText(const UnicodeString& AValue)
{
  FText = ReplaceSpecialTextCodes(AValue);
  FUnicodeText.clear();
}

void TkvDXFText::DoNewText(const UnicodeString& ANewText)
{
  TkvDXFConverter* converter = GetConverter();
  // Without a document nothing happens at all, and the text itself stays unchanged too.
  if (!converter || ANewText == FText) return;
  FText = ANewText;
  LoadedByConverter(converter);
}

// Calling this creates the part, so code that only reads tests FRare instead.
TkvDXFText::TRarePart& TkvDXFText::Rare()
{
  if (!FRare) FRare = std::make_unique<TRarePart>();
  return *FRare;
}

const TFPoint& TkvDXFText::Extrusion() const { return FRare ? FRare->Extrusion : DefaultTextExtrusion; }

void TkvDXFText::SetExtrusion(const TFPoint& AValue)
{
  // A default value creates no part, but once a part exists it must be written even with the
  // default, or the earlier value would remain. The other setters of rare values follow the same
  // rule.
  if (FRare || DiffersFromDefault(AValue, DefaultTextExtrusion)) Rare().Extrusion = AValue;
}

void TkvDXFText::SetZThick(double AValue)
{
  if (FRare || DiffersFromDefault(AValue, 0)) Rare().ZThick = AValue;
}

const UnicodeString& TkvDXFText::GetSHXUnicodeText() const
{
  // Gives the returned reference something lasting to point at when the text has no part.
  static const UnicodeString none;
  return FRare ? FRare->SHXUnicodeText : none;
}

void TkvDXFText::SetSHXUnicodeText(const UnicodeString& AValue)
{
  if (FRare || !AValue.empty()) Rare().SHXUnicodeText = AValue;
}

double TkvDXFText::GetHeight() const { return FHeight; }

void TkvDXFText::SetHeight(double AValue)
{
  FHeight = AValue;
  // On a fitted text the new height becomes both the drawn and the given one: given 2.5 and drawn
  // 3.2, a call with 4 makes both 4. Code that changes only the drawn height has to write FHeight
  // directly.
  if (FRare && FRare->Fitted) FRare->GivenHeight = AValue;
}

double TkvDXFText::GetScale() const { return FRare ? FRare->WidthFactor : 1; }

void TkvDXFText::SetScale(double AValue)
{
  if (FRare || DiffersFromDefault(AValue, 1)) Rare().WidthFactor = AValue;
  if (FRare && FRare->Fitted) FRare->GivenWidthFactor = AValue;
}

void TkvDXFText::SetRotation(double AValue)
{
  FRotation = AValue;
  if (FRare && FRare->Fitted) FRare->GivenRotation = AValue;
}

double TkvDXFText::GetGivenHeight() const { return FRare && FRare->Fitted ? FRare->GivenHeight : FHeight; }
double TkvDXFText::GetGivenScale() const { return FRare && FRare->Fitted ? FRare->GivenWidthFactor : GetScale(); }
double TkvDXFText::GetGivenRotation() const { return FRare && FRare->Fitted ? FRare->GivenRotation : FRotation; }

void TkvDXFText::KeepGivenValues()
{
  TRarePart& rare = Rare();
  // On a repeated run the current values are already the fitted ones; storing them again would
  // lose what the text was given.
  if (rare.Fitted) return;
  rare.GivenHeight = FHeight;
  rare.GivenWidthFactor = rare.WidthFactor;
  rare.GivenRotation = FRotation;
  rare.Fitted = true;
}

double TkvDXFText::GetObliqueAngle() const { return FRare ? FRare->ObliqueAngle : 0; }

// Angles come down to the half turn first: 200 is stored as 20 and -15 as 165. -90 reduces to 90
// and is therefore stored as -90.
void TkvDXFText::SetObliqueAngle(double AValue)
{
  // An angle of 90 (or 270, -90) is kept as given for the after-load sequence to repair and name.
  if (const double reduced = NormalizeObliqueAngle(AValue); reduced != 90) AValue = reduced;
  if (FRare || DiffersFromDefault(AValue, 0)) Rare().ObliqueAngle = AValue;
}

bool TkvDXFText::GetBackward() const { return (FGenFlags & 0x2) != 0; }

void TkvDXFText::SetBackward(bool AValue)
{
  // Touches one bit only: flags of 6 become 4 when backward is switched off, so upside down
  // survives.
  FGenFlags = static_cast<uint8_t>(AValue ? FGenFlags | 0x2 : FGenFlags & ~0x2);
}

// Because the style counts too, this can still answer true after SetUpsideDown(false).
bool TkvDXFText::GetUpsideDown() const
{
  const TkvDXFStyle* style = RealStyle();
  return (FGenFlags & 0x4) != 0 || (style && style->GetUpsideDown());
}

void TkvDXFText::SetUpsideDown(bool AValue)
{
  FGenFlags = static_cast<uint8_t>(AValue ? FGenFlags | 0x4 : FGenFlags & ~0x4);
}

// Masks to the two known bits: a stored 7 is answered as 6.
int TkvDXFText::GetGeneration() const { return FGenFlags & 0x6; }

void TkvDXFText::SetGeneration(int AValue) { FGenFlags = static_cast<uint8_t>(AValue); }

void TkvDXFText::SetWinFont(bool AValue)
{
  if (AValue)
    FTextFlags.Include(itfWinFont);
  else
    FTextFlags.Exclude(itfWinFont);
}

void TkvDXFText::SetInsideMText(bool AValue)
{
  if (AValue)
    FTextFlags.Include(itfInsideMText);
  else
    FTextFlags.Exclude(itfInsideMText);
}

UnicodeString TkvDXFText::GetOwnFontName() const { return FOwnFontName; }

UnicodeString TkvDXFText::GetFontName() const
{
  const TkvDXFStyle* style = RealStyle();
  if (!style || GetInsideMText()) return FontFace();
  return style->GetPrimaryFontName();
}

void TkvDXFText::SetFontName(const UnicodeString& AValue)
{
  // Only the mark of an explicit font is removed; face, own font name and the TrueType flag stay
  // as they are.
  if (AValue.empty()) {
    FTextFlags.Exclude(itfSetFontName);
    return;
  }
  FTextFlags.Include(itfSetFontName);
  // Flag, own name and face change together, so GetSHXFont and the font agree on which kind of
  // font is meant.
  auto setFace = [this](const UnicodeString& AFace, bool AWinFont) {
    SetWinFont(AWinFont);
    FOwnFontName = AFace;
    SetFontFace(AFace);
  };
  switch (FontTypeOfFile(AValue)) {
    case ftTTF:
    case ftTTC:
    case ftFON:
      setFace(GetFontNameOfFile(AValue), true);
      break;
    case ftSHX:
      // A name such as "romans.shx" is stored as "romans", since GetSHXFont adds the extension
      // again.
      setFace(WithoutExtension(AValue), false);
      break;
    case ftDFT:
      break;
    case ftUndefined:
      // The order matters: a name the font table knows becomes a TrueType face, and only an
      // unknown one without an extension is taken as an SHX font. An unknown name with an
      // extension changes no face.
      if (!GetFontFileName(AValue).empty())
        setFace(AValue, true);
      else if (ExtractExtensionPart(kvPathDelimiters, AValue).empty())
        setFace(AValue, false);
      break;
  }
}

// --- Style ---------------------------------------------------------------------------------------------------------

TkvDXFEntity* TkvDXFText::GetStyle() const { return FTextStyleItem.GetItem(); }

void TkvDXFText::SetStyle(TkvDXFEntity* AValue)
{
  FTextStyleItem.SetItem(AValue);
}

void TkvDXFText::SetStyleSilent(TkvDXFEntity* AValue)
{
  // The saved callback is restored instead of a fresh one, so a text whose callback was already
  // cleared stays without it.
  const TNotifyEvent saved = FTextStyleItem.OnChange();
  FTextStyleItem.SetOnChange({});
  FTextStyleItem.SetItem(AValue);
  FTextStyleItem.SetOnChange(saved);
}

void TkvDXFText::ApplyStyle(TkvDXFEntity* AValue)
{
  // The same style is re-applied directly, so the result does not depend on whether the holder
  // reports a change when given the item it already has.
  if (AValue == GetStyle())
    ReapplyStyle();
  else
    SetStyle(AValue);
}

void TkvDXFText::StyleChanged(void* Self, TObject*) { static_cast<TkvDXFText*>(Self)->ReapplyStyle(); }

void TkvDXFText::ReapplyStyle()
{
  // Null also for a placeholder, so a text bound to an unresolved style keeps its own values.
  const TkvDXFStyle* style = RealStyle();
  if (!style) return;
  SetObliqueAngle(style->GetObliqueAngle());
  SetScale(style->GetWidthFactor());
  // A fixed height of 0 means that the style prescribes none. The setters are used so that the
  // given values of a fitted text follow as well.
  if (!GetInsideMText() && style->GetFixedHeight() != 0) SetHeight(style->GetFixedHeight());
}

void TkvDXFText::SetStyleAndFont(TkvDXFEntity* AValue)
{
  // Comes first, because the lines below read the style back through RealStyle, which gives null
  // for a placeholder.
  SetStyle(AValue);
  const TkvDXFStyle* style = RealStyle();
  UnicodeString name = style ? style->GetFontName() : UnicodeString();
  // Stays empty when the style names only a font file, which clears the text's font styles below.
  TmvFontStyles fontStyle;
  if (!name.empty()) {
    fontStyle = style->GetFontStyle();
    // A face given with the extension of a font file loses it.
    const size_t dot = name.find(u'.');
    // "Arial.ttf" becomes "Arial", while a face with a dot that is no known font file name is kept
    // whole.
    if (dot != UnicodeString::npos && FontTypeOfFile(name) != ftUndefined) name.resize(dot);
    SetWinFont(true);
  } else {
    name = style ? style->GetPrimaryFontName() : UnicodeString();
    // A primary font without a dot, such as "txt", is taken as an SHX font. This branch also
    // serves a missing style, where the name is empty.
    if (name.find(u'.') == UnicodeString::npos) {
      SetWinFont(false);
    } else {
      const TkvFontType type = FontTypeOfFile(name);
      SetWinFont(type != ftSHX);
      // TrueType file names keep their extension here; SHX names lose it because GetSHXFont
      // appends it.
      if (type == ftUndefined || type == ftSHX) name = WithoutExtension(name);
    }
  }
  SetFontStyles(fontStyle);
  // An empty name leaves the previous face in place, although the own font name below does become
  // empty.
  SetFontFace(name);
  FOwnFontName = style && !style->GetBigFont().empty() ? UnicodeString() : name;
  if (style && GetInsideMText()) {
    // For a run, an angle of 0 and a width factor of 1 count as not set, so the style fills in
    // just those and any other value stays.
    if (GetObliqueAngle() == 0) SetObliqueAngle(style->GetObliqueAngle());
    if (GetScale() == 1) SetScale(style->GetWidthFactor());
  }
}
