// The columns and the defined height of a multi-line text in the "ACAD" extended data, as R2007 to R2013 files keep
// them (R2018 files hold them as groups of the text itself, which the DXF reader reads):
//
//   1000 ACAD_MTEXT_COLUMN_INFO_BEGIN
//   1070 75, 1070 the type          1070 79, 1070 auto height      1070 76, 1070 the count
//   1070 78, 1070 flow reversed     1070 48, 1040 the width        1070 49, 1040 the gutter
//   1070 50, 1070 N, N x 1040 the heights of the columns (dynamic columns of their own heights)
//   1000 ACAD_MTEXT_COLUMN_INFO_END
//   1000 ACAD_MTEXT_DEFINED_HEIGHT_BEGIN, 1070 46, 1040 the height, 1000 ACAD_MTEXT_DEFINED_HEIGHT_END
//
// Between them the application's data may hold others (ACAD_MTEXT_COLUMNS_BEGIN with the handles of the texts of the
// further columns), which stay as they were read.
#include <algorithm>
#include <cmath>

#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "text/MText.h"

namespace {

constexpr std::u16string_view ColumnInfoBegin = u"ACAD_MTEXT_COLUMN_INFO_BEGIN";
constexpr std::u16string_view ColumnInfoEnd = u"ACAD_MTEXT_COLUMN_INFO_END";
constexpr std::u16string_view DefinedHeightBegin = u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN";
constexpr std::u16string_view DefinedHeightEnd = u"ACAD_MTEXT_DEFINED_HEIGHT_END";

// A number item of any kind as a double; 0 for an item that holds none.
double NumberOf(const TkvCADExtendedData& AData, int AIndex) { return AData.GetDataNumber(AIndex).value_or(0); }

int32_t WholeOf(const TkvCADExtendedData& AData, int AIndex, int32_t AMin, int32_t AMax)
{
  const double value = NumberOf(AData, AIndex);
  if (!std::isfinite(value)) return AMin;
  return static_cast<int32_t>(std::clamp(value, static_cast<double>(AMin), static_cast<double>(AMax)));
}

bool IsMarker(const TkvCADExtendedData& AData, int AIndex, std::u16string_view AName)
{
  return AData.GetDataCode(AIndex) == 1000 && AData.GetDataType(AIndex) == edtString &&
         SameText(AData.GetDataString(AIndex), AName);
}

// The position of the marker AName in AFrom to ATo - 1; ATo when none.
int FindMarker(const TkvCADExtendedData& AData, int AFrom, int ATo, std::u16string_view AName)
{
  for (int i = AFrom; i < ATo; ++i)
    if (IsMarker(AData, i, AName)) return i;
  return ATo;
}

// The first "ACAD" block of application data: its 1001 item and its end (XDataBlockEnd); -1 when none.
int AcadBlock(const TkvCADExtendedData& AData, int& AEnd)
{
  for (int i = 0; i < AData.DataCount(); i = AData.XDataBlockEnd(i))
    if (AData.GetDataCode(i) == 1001 && SameText(TrimSpaces(AData.XDataBlockName(i)), u"ACAD")) {
      AEnd = AData.XDataBlockEnd(i);
      return i;
    }
  AEnd = 0;
  return -1;
}

void AddColumnInfo(TkvCADExtendedData& AData, const TkvMTextColumns& AColumns)
{
  const auto pair = [&](int16_t ACode, int16_t AValue) {
    AData.AddInt16(1070, ACode, 1070);
    AData.AddInt16(1070, AValue, 1070);
  };
  const auto real = [&](int16_t ACode, double AValue) {
    AData.AddInt16(1070, ACode, 1070);
    AData.AddDouble(1040, AValue, 1040);
  };
  AData.AddString(1000, ColumnInfoBegin, 1000);
  pair(75, AColumns.Type);
  pair(79, AColumns.AutoHeight ? 1 : 0);
  pair(76, static_cast<int16_t>(std::clamp<int32_t>(AColumns.Count, 0, 32767)));
  pair(78, AColumns.FlowReversed ? 1 : 0);
  real(48, AColumns.Width);
  real(49, AColumns.Gutter);
  if (!AColumns.Heights.empty()) {
    const size_t count = std::min<size_t>(AColumns.Heights.size(), 32767);
    pair(50, static_cast<int16_t>(count));
    for (size_t i = 0; i < count; ++i) AData.AddDouble(1040, AColumns.Heights[i], 1040);
  }
  AData.AddString(1000, ColumnInfoEnd, 1000);
}

void AddDefinedHeight(TkvCADExtendedData& AData, double AHeight)
{
  AData.AddString(1000, DefinedHeightBegin, 1000);
  AData.AddInt16(1070, 46, 1070);
  AData.AddDouble(1040, AHeight, 1040);
  AData.AddString(1000, DefinedHeightEnd, 1000);
}

}  // namespace

void TkvDXFMText::ReadColumnsXData(const TkvCADExtendedData& AData)
{
  int end = 0;
  const int block = AcadBlock(AData, end);
  if (block < 0) return;
  if (const int begin = FindMarker(AData, block + 1, end, ColumnInfoBegin); begin < end) {
    const int last = FindMarker(AData, begin + 1, end, ColumnInfoEnd);
    TkvMTextColumns columns;
    // Pairs of a 1070 code and its value; a code the form does not name is passed over with its value.
    for (int i = begin + 1; i + 1 < last; i += 2) {
      const int value = i + 1;
      switch (WholeOf(AData, i, -1, 1000)) {
        case 75: columns.Type = static_cast<uint8_t>(WholeOf(AData, value, 0, 255)); break;
        case 79: columns.AutoHeight = NumberOf(AData, value) != 0; break;
        case 76: columns.Count = WholeOf(AData, value, 0, 32767); break;
        case 78: columns.FlowReversed = NumberOf(AData, value) != 0; break;
        case 48: columns.Width = NumberOf(AData, value); break;
        case 49: columns.Gutter = NumberOf(AData, value); break;
        case 50: {
          const int count = WholeOf(AData, value, 0, last - value - 1);
          for (int k = 1; k <= count; ++k) columns.Heights.push_back(NumberOf(AData, value + k));
          i += count;
          break;
        }
        default: break;
      }
    }
    FColumns = std::move(columns);
  }
  if (const int begin = FindMarker(AData, block + 1, end, DefinedHeightBegin); begin + 2 < end)
    if (WholeOf(AData, begin + 1, -1, 1000) == 46) FDefinedHeight = NumberOf(AData, begin + 2);
}

bool TkvDXFMText::GetExtData(TkvCADExtendedData& AData) const
{
  const TkvCADExtendedData* read = GetXData();
  int end = 0;
  const int block = read ? AcadBlock(*read, end) : -1;
  const bool infoRead = block >= 0 && FindMarker(*read, block + 1, end, ColumnInfoBegin) < end;
  const bool heightRead = block >= 0 && FindMarker(*read, block + 1, end, DefinedHeightBegin) < end;
  const bool info = HasColumns() || infoRead;
  const bool height = heightRead || FDefinedHeight != 0;
  if (!info && !height) return false;
  AData.AddString(1001, u"ACAD", 1001);
  if (info && !infoRead) AddColumnInfo(AData, FColumns);
  for (int i = block + 1; block >= 0 && i < end; ++i) {
    if (IsMarker(*read, i, ColumnInfoBegin) || IsMarker(*read, i, DefinedHeightBegin)) {
      const bool isInfo = IsMarker(*read, i, ColumnInfoBegin);
      if (isInfo)
        AddColumnInfo(AData, FColumns);
      else
        AddDefinedHeight(AData, FDefinedHeight);
      // The section read goes up to its end marker (the rest of the data when it has none).
      i = FindMarker(*read, i + 1, end, isInfo ? ColumnInfoEnd : DefinedHeightEnd);
      continue;
    }
    AData.AppendItems(*read, i, i + 1);
  }
  if (height && !heightRead) AddDefinedHeight(AData, FDefinedHeight);
  return true;
}
