// The round-trip data of table styles (DXFConvRoundTrip.h). A later release that saves a table style of its own in a
// file before R2007 keeps what the older style cannot hold in the record ACAD_XREC_ROUNDTRIP of the style's extension
// dictionary: after the text ACAD_ROUNDTRIP_PRE2007_TABLESTYLE (102), each cell style's data type, unit type and
// value format, in the style's order of cell styles (data, title, header):
//   102 ACAD_ROUNDTRIP_PRE2007_TABLESTYLE / 90 512 / 91 0 / 1 "" / 92 512 / 93 0 / 2 "" / 94 512 / 95 0 / 3 ""
// (as the authoring program writes it for its standard style). The style takes them, and the record stays: the
// writers of R13 to R2004 write it again, so that what they cannot hold of the style is kept there.
//
// A table's own record (ACAD_ROUNDTRIP_2008_TABLE_ENTITY, and before R2007 ACAD_ROUNDTRIP_PRE2007_TABLE and
// ACAD_ROUNDTRIP_PRE2007_TABLECELL) gives nothing the model's table holds: it names the table's TABLECONTENT,
// TABLEGEOMETRY and data table, which the model does not hold, and gives the index of its last row and its counts of
// rows and columns, which the table gives of its own, beside values that stand alike in every file of the authoring
// program (70 2, 90 1, the point 0,0,0, 90 0). It stays as the file gives it.
#include <array>
#include <optional>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvRoundTrip.h"
#include "foundation/ExtData.h"
#include "text/DXFConvTableStyles.h"

namespace {

// What a cell style of R2007 holds of its values: their data type, unit type and format.
struct TCellValueData {
  int32_t DataType = 0;
  int32_t UnitType = 0;
  UnicodeString Format;

  bool operator==(const TCellValueData&) const = default;
};
using TTableStyleValueData = std::array<TCellValueData, AcadTableCellTypeCount>;

constexpr TkvAcadTableCellType CellTypesInOrder[AcadTableCellTypeCount] = {cttData, cttTitle, cttHeader};

// The values of the record's part ACAD_ROUNDTRIP_PRE2007_TABLESTYLE: per cell style in order the data type (90, 92,
// 94), the unit type (91, 93, 95) and the value format (1, 2, 3). Nothing for a record without the part or whose
// part is of another form (an item of another code, a number beyond 32 bits), which is not applied.
std::optional<TTableStyleValueData> TableStyleRecordValues(TkvCADExtendedData& ARecord)
{
  const TUseCodeScope byPosition(ARecord, false);
  const int count = ARecord.DataCount();
  int start = 0;
  while (start < count && !(ARecord.GetDataCode(start) == 102 && ARecord.GetDataType(start) == edtString &&
                            ARecord.GetDataString(start) == u"ACAD_ROUNDTRIP_PRE2007_TABLESTYLE"))
    ++start;
  if (start + 3 * AcadTableCellTypeCount >= count) return std::nullopt;
  TTableStyleValueData values;
  for (int cell = 0; cell < AcadTableCellTypeCount; ++cell) {
    const int at = start + 1 + 3 * cell;
    const auto number = [&](int AIndex, int16_t ACode) -> std::optional<int64_t> {
      if (ARecord.GetDataCode(AIndex) != ACode || ARecord.GetDataType(AIndex) == edtString) return std::nullopt;
      return WholeNumber(ARecord.GetDataNumber(AIndex));
    };
    const std::optional<int64_t> dataType = number(at, static_cast<int16_t>(90 + 2 * cell));
    const std::optional<int64_t> unitType = number(at + 1, static_cast<int16_t>(91 + 2 * cell));
    if (!dataType || !unitType || *dataType > INT32_MAX || *unitType > INT32_MAX ||
        ARecord.GetDataCode(at + 2) != 1 + cell || ARecord.GetDataType(at + 2) != edtString)
      return std::nullopt;
    values[static_cast<size_t>(cell)] = {static_cast<int32_t>(*dataType), static_cast<int32_t>(*unitType),
                                         ARecord.GetDataString(at + 2)};
  }
  return values;
}

}  // namespace

void ApplyTableStyleRecord(TkvDXFEntity* AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion)
{
  // R2007 and later hold the cell styles' value data of their own.
  auto* style = AVersion < acR2007 ? EntityAs<TkvDXFAcadTableStyle>(AOwner) : nullptr;
  if (!style || style->HoldsLaterData()) return;
  const std::optional<TTableStyleValueData> values = TableStyleRecordValues(ARecord);
  if (!values) return;
  for (int cell = 0; cell < AcadTableCellTypeCount; ++cell) {
    TkvAcadTableCellStyle* cells = style->GetCellStyle(CellTypesInOrder[cell]);
    const TCellValueData& given = (*values)[static_cast<size_t>(cell)];
    cells->SetDataType(given.DataType);
    cells->SetUnitType(given.UnitType);
    cells->SetValueFormat(given.Format);
    cells->SetValueDataGiven(true);
  }
}

bool TableStyleDataKeptInRecord(const TkvDXFAcadTableStyle& AStyle, const TkvDXFEntity* AXDictionary,
                                TkvDWGVersion AVersion)
{
  if (AVersion < acR13 || AVersion >= acR2007 || AStyle.GetObjectVersion() || !AXDictionary) return false;
  auto* record = EntityAs<TkvDXFXRecord>(AXDictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP"));
  const std::optional<TTableStyleValueData> values =
      record ? TableStyleRecordValues(record->GetData()) : std::nullopt;
  if (!values) return false;
  for (int cell = 0; cell < AcadTableCellTypeCount; ++cell) {
    const TkvAcadTableCellStyle* cells = AStyle.GetCellStyle(CellTypesInOrder[cell]);
    const TCellValueData held{cells->GetDataType(), cells->GetUnitType(), cells->GetValueFormat()};
    if (cells->GetValueDataGiven() && held != (*values)[static_cast<size_t>(cell)]) return false;
  }
  return true;
}
