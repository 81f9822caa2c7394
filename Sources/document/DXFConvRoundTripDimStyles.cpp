// The dimension variables of later releases that an older file keeps with its dimension styles and its named objects
// (DXFConvRoundTrip.h): of R2007 the line types and the text fill of a style, as the style's extended data of an
// application ACAD_DSTYLE_* each, and the header's line types, as records of the dictionary ACAD_2007HEADERVARS_RT;
// of R2000 (in an R14 file) a style's variables, as "DSTYLE" data in its round-trip record after "ACADR14ROUNDTRIP".
// The style and the header take them; the data stays as the file gives it, and the writers of the older releases
// write it again.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoundTrip.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"

namespace {

// The applications of a style's line types (DIMLTYPE, DIMLTEX1, DIMLTEX2 in this order) and of its text fill: each a
// code (1070: the variable's code in the data) and its value, a line type by handle (1005); the fill (376) as a
// 16-bit value (1070: DIMTFILL) and its colour (377) as binary data (1004, below).
constexpr std::array<std::u16string_view, 3> LineTypeApplications = {
    u"ACAD_DSTYLE_DIM_LINETYPE", u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", u"ACAD_DSTYLE_DIM_EXT2_LINETYPE"};
constexpr int16_t LineTypeCodes[] = {380, 381, 382};
constexpr std::u16string_view FillApplication = u"ACAD_DSTYLE_DIMTEXT_FILL";
constexpr int16_t FillCode = 376, FillColorCode = 377;
// The codes of DIMTFILL and DIMTFILLCLR among the style's variables (DimMoreVars).
constexpr int DimTFill = 69, DimTFillClr = 70;

// The header's line types and the records of ACAD_2007HEADERVARS_RT that keep them, each a line type by handle (340).
constexpr std::array<std::u16string_view, 3> HeaderLineTypeRecords = {u"DIMLTYPE", u"DIMLTEX1", u"DIMLTEX2"};

// What a style's data of the applications ACAD_DSTYLE_* gives of the style's variables of R2007.
struct TStyleData {
  std::optional<uint64_t> LineTypes[3];  // the LTYPE entries by handle
  std::optional<int64_t> Fill;           // DIMTFILL
  std::optional<int64_t> FillColor;      // DIMTFILLCLR, an index colour
};

// The colour of the text fill as the data keeps it: a block of 24 bytes, a 32-bit count of its bytes (24), a 32-bit
// value (1), the colour's 32-bit value (method byte on top, as DWG files keep colours) and 12 bytes of zeros. The
// model holds the fill's colour as an index colour: a true colour's nearest (the later release's own files give
// that). Nothing for a block of another form.
std::optional<int64_t> FillColorOf(const uint8_t* ABlock)
{
  if (!ABlock || ABlock[0] < 12) return std::nullopt;
  const auto word = [ABlock](int AOffset) {
    const uint8_t* at = ABlock + 1 + AOffset;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
  };
  if (word(0) != ABlock[0]) return std::nullopt;
  const uint32_t value = word(8);
  if (value >> 24 != 0xC2 && !(value >> 24 == 0xC3 && (value & 0xFFFFFF) <= 256)) return std::nullopt;
  return ColorCADToACI(ColorOfDwgColorValue(value));
}

// The data of AStyle's applications ACAD_DSTYLE_* of the line types and the fill; a block of another form gives
// nothing of its variable.
TStyleData StyleDataOf(const TkvDXFEntity& AStyle)
{
  TStyleData found;
  const TkvCADExtendedData* given = AStyle.GetXData();
  if (!given) return found;
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
  const TItems items{*data};
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    const int end = data->XDataBlockEnd(start);
    const UnicodeString application = data->XDataBlockName(start);
    for (size_t i = 0; i < LineTypeApplications.size(); ++i)
      if (SameText(application, LineTypeApplications[i]) && end == start + 3 &&
          items.Whole(start + 1, 1070) == LineTypeCodes[i] && items.Has(start + 2, 1005) &&
          data->GetDataType(start + 2) == edtInt64)
        found.LineTypes[i] = static_cast<uint64_t>(data->GetDataInt64(start + 2));
    if (!SameText(application, FillApplication)) continue;
    for (int i = start + 1; i + 1 < end; i += 2) {
      const std::optional<int64_t> code = items.Whole(i, 1070);
      if (code == FillCode) {
        found.Fill = items.Whole(i + 1, 1070);
      } else if (code == FillColorCode && items.Has(i + 1, 1004) && data->GetDataType(i + 1) == edtBinary) {
        found.FillColor = FillColorOf(data->GetDataBinary(i + 1));
      } else {
        break;
      }
    }
  }
  return found;
}

// The name of the line type of AHandle; nothing where the drawing's table holds none of it.
std::optional<UnicodeString> LineTypeName(const TkvDXFConverter& ADocument, std::optional<uint64_t> AHandle)
{
  const TkvDXFGroup* lineTypes = AHandle && *AHandle != 0 ? ADocument.GetSection(csLTypes) : nullptr;
  const TkvDXFEntity* lineType = lineTypes ? EntityAs<TkvDXFLineType>(lineTypes->FindEntByHandle(*AHandle)) : nullptr;
  if (!lineType || lineType->GetName().empty()) return std::nullopt;
  return lineType->GetName();
}

// The style's line types and fill (0 none, 1 the background, 2 a colour) its data gives, where it gives none of its
// own.
void TakeStyleData(const TkvDXFConverter& ADocument, TkvDXFDimensionStyle& AStyle)
{
  const TStyleData data = StyleDataOf(AStyle);
  TkvDimStyle& props = AStyle.DimPropsRef();
  for (size_t i = 0; i < LineTypeApplications.size(); ++i)
    if (const std::optional<UnicodeString> name = LineTypeName(ADocument, data.LineTypes[i]);
        name && props.LineTypes[i].empty())
      props.LineTypes[i] = *name;
  if (data.Fill && *data.Fill >= 0 && *data.Fill <= 2 && !props.MoreVar(DimTFill))
    props.SetMoreVar(DimTFill, static_cast<double>(*data.Fill));
  if (data.FillColor && !props.MoreVar(DimTFillClr)) props.SetMoreVar(DimTFillClr, *data.FillColor);
}

// The record of ACAD_2007HEADERVARS_RT (ARecords) of the header's line type AName: the line type it names by handle.
std::optional<uint64_t> HeaderLineTypeHandle(const TkvDXFConverter& ADocument, const TkvDXFEntity& ARecords,
                                             std::u16string_view AName)
{
  auto* record = EntryAs<TkvDXFXRecord>(ADocument, ARecords.FindEntByName(UnicodeString(AName)));
  if (!record) return std::nullopt;
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(record->GetData());
  if (data->DataCount() != 1 || data->GetDataCode(0) != 340 || data->GetDataType(0) != edtInt64) return std::nullopt;
  return static_cast<uint64_t>(data->GetDataInt64(0));
}

// The header variable of the line type of AName ("$" and the name), which the header keeps by name (6).
UnicodeString HeaderVariableName(std::u16string_view AName) { return u"$" + UnicodeString(AName); }

// The variables of R2000 an R14 style's round-trip record ARecord gives after its item "ACADR14ROUNDTRIP" (102), as
// "DSTYLE" data, to AStyle; answers whether the record holds that item.
bool TakeR14StyleData(TkvDimStyle& AStyle, const TkvCADExtendedData& ARecord)
{
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(ARecord);
  for (int i = 0; i < data->DataCount(); ++i)
    if (data->GetDataCode(i) == 102 && data->GetDataType(i) == edtString &&
        data->GetDataString(i) == u"ACADR14ROUNDTRIP") {
      TakeDimStyleData(AStyle, *data, i + 1);
      return true;
    }
  return false;
}

}  // namespace

void TakeDimStyleRecord(TkvDXFEntity& AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion)
{
  auto* style = EntityAs<TkvDXFDimensionStyle>(&AOwner);
  if (style && AVersion < acR2000) TakeR14StyleData(style->DimPropsRef(), ARecord);
}

void ApplyDimStyleRoundTripData(TkvDXFConverter& ADocument, TkvDWGVersion AVersion)
{
  if (AVersion >= acR2007) return;
  if (const TkvDXFGroup* styles = ADocument.GetSection(csDimStyles))
    for (TkvDXFEntity* entry : *styles)
      if (auto* style = EntityAs<TkvDXFDimensionStyle>(entry)) TakeStyleData(ADocument, *style);
  const TkvDXFEntity* records = NamedObjectsEntry(ADocument, u"ACAD_2007HEADERVARS_RT");
  if (!records) return;
  TkvHeaderVariables& kept = ADocument.HeaderVariablesRef();
  for (std::u16string_view name : HeaderLineTypeRecords) {
    const UnicodeString variable = HeaderVariableName(name);
    if (kept.Find(variable)) continue;
    if (const std::optional<UnicodeString> lineType =
            LineTypeName(ADocument, HeaderLineTypeHandle(ADocument, *records, name)))
      kept.Set(variable, TkvHeaderValue::OfText(6, *lineType));
  }
}

bool HeaderLineTypeKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion)
{
  if (AVersion < acR13 || AVersion >= acR2007 || AVariable.Values.empty() || AVariable.Values[0].Kind != hvText)
    return false;
  const TkvDXFEntity* records = NamedObjectsEntry(ADocument, u"ACAD_2007HEADERVARS_RT");
  for (std::u16string_view name : HeaderLineTypeRecords)
    if (records && SameText(AVariable.Name, HeaderVariableName(name))) {
      const std::optional<UnicodeString> lineType =
          LineTypeName(ADocument, HeaderLineTypeHandle(ADocument, *records, name));
      return lineType && SameText(*lineType, AVariable.Values[0].Text);
    }
  return false;
}

bool DimStyleVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvDXFEntity& AStyle,
                                   const TkvDimMoreVar& AVariable, TkvDWGVersion AVersion)
{
  const auto* style = dynamic_cast<const TkvDXFDimensionStyle*>(&AStyle);
  if (!style || AVersion < acR13 || AVersion >= acR2007) return false;
  const TkvDimStyle& props = style->GetDimProps();
  // The line types and the fill: the style's data of R2007, where it gives the very values.
  if (AVariable.Kind == dmkLineType || AVariable.Code == DimTFill || AVariable.Code == DimTFillClr) {
    const TStyleData data = StyleDataOf(AStyle);
    if (AVariable.Kind == dmkLineType) {
      const std::optional<UnicodeString> name = LineTypeName(ADocument, data.LineTypes[AVariable.LineTypeIndex()]);
      return name && SameText(*name, props.LineTypes[AVariable.LineTypeIndex()]);
    }
    const std::optional<int64_t> kept = AVariable.Code == DimTFill ? data.Fill : data.FillColor;
    return kept && static_cast<double>(*kept) == DimMoreValue(props, AVariable);
  }
  // The variables of R2000 of R13 and R14: the style's round-trip record, where it gives the very value.
  if (AVersion >= acR2000 || AVariable.First != acR2000) return false;
  const TkvDXFEntity* dictionary = EntryAs<TkvDXFDictionary>(ADocument, AStyle.GetDictionary());
  auto* record =
      dictionary ? EntryAs<TkvDXFXRecord>(ADocument, dictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
  if (!record) return false;
  TkvDimStyle given;
  if (!TakeR14StyleData(given, record->GetData())) return false;
  const double* value = given.MoreVar(AVariable.Code);
  return value && *value == DimMoreValue(props, AVariable);
}
