// Text styles.
#include "text/DXFConvTextStyles.h"

#include "document/DXFConvDocument.h"
#include "document/DXFConvReadRepairs.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "text/SHX.h"
#include "text/kvShellAPI.h"

// Takes a text style from the values read to a font that texts can be built with, and back to
// extended data. RepairReadValues mends the width factor first and notes it; Loaded then settles
// the face or the default font and registers the result with the converter's SHX font list,
// keeping the record in FSHXStyle. AssignEntity clears that record, so a copy has none until its
// own Loaded. GetExtData turns the face and its bold and italic styles back into data to write.
KV_IMPLEMENT_CLASS(TkvDXFStyle, TkvDXFPenTableItem)

namespace {

constexpr std::u16string_view TrueTypeExtension = u".TTF";

// The application name of the style's extended data.
void AddApplicationName(TkvCADExtendedData& AData) { AData.AddString(1001, u"ACAD", 1001); }

}  // namespace

TkvDXFStyle::TkvDXFStyle() { SetName(u"STANDARD"); }

UnicodeString TkvDXFStyle::GetPrimaryFontName() const
{
  const size_t slash = FPrimaryFont.find_last_of(u"\\/:");
  // For "fonts/txt.shx" the separator is at 5 and "txt.shx" is returned; a path that ends in a
  // separator gives an empty name.
  return slash == UnicodeString::npos ? FPrimaryFont : FPrimaryFont.substr(slash + 1);
}

void TkvDXFStyle::SetBackward(bool AValue)
{
  FTextGenFlags = static_cast<uint8_t>(AValue ? FTextGenFlags | 0x2 : FTextGenFlags & ~0x2);
}

void TkvDXFStyle::SetUpsideDown(bool AValue)
{
  FTextGenFlags = static_cast<uint8_t>(AValue ? FTextGenFlags | 0x4 : FTextGenFlags & ~0x4);
}

bool TkvDXFStyle::IsTrueTypeStyle() const
{
  return !FFontName.empty() || UpperCase(FPrimaryFont).find(TrueTypeExtension) != UnicodeString::npos;
}

bool TkvDXFStyle::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AddApplicationName(AData);
  return true;
}

void TkvDXFStyle::EndExtDataBlock(TkvCADExtendedData&) {}

void TkvDXFStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFStyle*>(ASource);
  // A source of another type has given only its pen-table-item part by now.
  if (!source || source == this) return;
  FBigFont = source->FBigFont;
  FFixedHeight = source->FFixedHeight;
  FFontName = source->FFontName;
  FFontStyle = source->FFontStyle;
  FFaceFlags = source->FFaceFlags;
  FLastHeightUsed = source->FLastHeightUsed;
  FObliqueAngle = source->FObliqueAngle;
  FPrimaryFont = source->FPrimaryFont;
  FSHXStyle = nullptr;
  FTextGenFlags = source->FTextGenFlags;
  FWidthFactor = source->FWidthFactor;
}

void TkvDXFStyle::RepairReadValues(TkvDXFConverter& AConverter)
{
  TkvDXFPenTableItem::RepairReadValues(AConverter);
  if (FWidthFactor >= 1e-6) return;
  // Noted before the field is overwritten, since the note reports the value that was read.
  AConverter.ReadRepairs().NoteNamed(rrStyleWidthFactor, ReadRepairEntryLabel(u"text style", GetName()),
                                     ReadRepairNumber(FWidthFactor), u"1", u"STYLE");
  FWidthFactor = 1;
}

void TkvDXFStyle::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  if (!(FWidthFactor >= 1e-6)) FWidthFactor = 1;  // NaN too
  if (FFontName.empty()) {
    const UnicodeString file = GetPrimaryFontName();
    const size_t ttf = UpperCase(file).find(TrueTypeExtension);
    if (ttf != UnicodeString::npos) {
      const UnicodeString face = GetFontNameOfFile(file);
      if (!face.empty()) {
        // Both calls take the full face: the style words that tell bold or italic are no longer in
        // FFontName.
        FFontStyle = FontStyleFlagsFromName(face);
        FFontName = RemoveStyleFromFaceName(face);
        // A face made of style words alone falls back to the file name before its extension:
        // "arial.ttf" has ttf = 5 and gives "arial".
        if (FFontName.empty()) FFontName = file.substr(0, ttf);
      }
    } else if (file.empty()) {
      FPrimaryFont = LibrarySettings().DefaultSHXFont;
    }
  }
  // Without a font list the face and defaults above are still settled, but FSHXStyle keeps its
  // value.
  if (!AConverter || !AConverter->SHXFonts()) return;
  // Every run registers anew; the font list only grows.
  const UnicodeString name = (FFlags & StyleFlagShapeFile) != 0 ? UnicodeString() : GetName();
  FSHXStyle = AConverter->SHXFonts()->AddStyle(name, FPrimaryFont, FWidthFactor, FObliqueAngle, GetBackward(),
                                               GetUpsideDown(), (FFlags & StyleFlagVertical) != 0, FBigFont);
}

bool TkvDXFStyle::GetExtData(TkvCADExtendedData& AData) const
{
  if (!IsTrueTypeStyle()) return false;
  const UnicodeString face =
      !FFontName.empty() ? FFontName : RemoveStyleFromFaceName(GetFontNameOfFile(GetPrimaryFontName()));
  // A face no one knows is not written as an empty one: a reader would take "" for the face and lose the font the
  // file names. The data the style was read with, if any, goes out as it was.
  if (face.empty()) return false;
  AddApplicationName(AData);
  AData.AddString(1000, face, 1000);
  // FFaceFlags never holds the bold and italic bits, so these come from FFontStyle alone: face
  // flags 0x22 with both styles give 0x03000022.
  int32_t flags = FFaceFlags;
  if (FFontStyle.Contains(fmItalic)) flags |= StyleExtItalic;
  if (FFontStyle.Contains(fmBold)) flags |= StyleExtBold;
  AData.AddInt(1071, flags, 1071);
  return AData.DataCount() > 0;
}
