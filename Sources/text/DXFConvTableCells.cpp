// Table cells: the property-owner rule, border overrides, merged regions and cell rectangles.
#include "text/DXFConvTableCells.h"

#include <algorithm>

namespace {

// The shift of a drawn border's override bits and its cell flag; -1 and 0 for the borders that are not drawn.
struct TBorderBits {
  int Shift;
  int32_t Flag;
};
// The flags don't follow the border order: index 5 has the lowest flag, 1, while index 1 has 2.
// Indexes 0 and 3 have neither shift nor flag, so anything asked about their bits yields 0.
constexpr TBorderBits BorderBits[CellBorderCount] = {{-1, 0}, {0, 2}, {1, 4}, {-1, 0}, {2, 8}, {3, 1}};

bool IsBorderIndex(int AIndex) { return AIndex >= 0 && AIndex < CellBorderCount; }

// The sum of the sizes of the first ACount columns (rows), ACount may lie past the end: sizes past the end are the
// size the table gives there, so the loop runs over the table's own entries only.
double SumOfSizes(const IkvAcadTableCells& ATable, bool ARows, int ACount)
{
  if (ACount <= 0) return 0.0;
  const int count = ARows ? ATable.GetNumRows() : ATable.GetNumCols();
  const auto size = [&](int i) { return ARows ? ATable.GetRowHeight(i) : ATable.GetColWidth(i); };
  // With widths 10 and 20 and ACount 5, own is 2: the loop gives 30, and the three columns past
  // the end add 3 x 20, together 90. A huge position therefore costs no more than the table's real
  // size.
  const int own = std::min(ACount, std::max(count, 0));
  double sum = 0.0;
  for (int i = 0; i < own; ++i) sum += size(i);
  if (ACount > own) sum += static_cast<double>(ACount - own) * size(own);
  return sum;
}

}  // namespace

// Each property takes a group of four bits starting at 64, one bit per drawn border. AProp 1 with
// border 4 (shift 2) gives 64 << 6 = 4096. A result of 0 means there is no such bit, and callers
// rely on that to tell undrawn borders and bad indexes apart.
int32_t CellBorderOverrideBit(int AIndex, int AProp)
{
  if (!IsBorderIndex(AIndex) || AProp < 0 || AProp > CellBorderPropVisible) return 0;
  const int shift = BorderBits[AIndex].Shift;
  return shift < 0 ? 0 : int32_t(64) << (4 * AProp + shift);
}

bool AcadTableSizeFits(int64_t ACols, int64_t ARows, uint64_t ABytesLeft, uint32_t AMinBytesPerItem)
{
  // Each count is bounded on its own before they are multiplied. A zero count passes, so an empty
  // table fits.
  if (ACols < 0 || ARows < 0 || ACols > MaxAcadTableCells || ARows > MaxAcadTableCells) return false;
  // Both counts are below 2^20 here: the products cannot overflow.
  const uint64_t cells = uint64_t(ACols) * uint64_t(ARows);
  if (cells > uint64_t(MaxAcadTableCells)) return false;
  // Widths and heights count as items beside the cells: 3 columns by 4 rows make 12 + 3 + 4 = 19.
  // Dividing the bytes left, rather than multiplying the items, cannot overflow and rounds down:
  // at 2 bytes each, 37 bytes allow 18 items and the table is refused, 38 allow it. A minimum of 0
  // turns this test off.
  const uint64_t items = cells + uint64_t(ACols) + uint64_t(ARows);
  return AMinBytesPerItem == 0 || items <= ABytesLeft / AMinBytesPerItem;
}

int32_t CellBorderFlagBit(int AIndex) { return IsBorderIndex(AIndex) ? BorderBits[AIndex].Flag : 0; }

// ---------------------------------------------------------------------------------------------------------------
// Creation and copy.

TkvAcadTableCell::TkvAcadTableCell(IkvAcadTableCells* ATable, TkvAcadTableCellType ACellType, int ARow, int ACol)
    : FAcadTable(ATable),
      FCellProps(std::make_unique<TkvAcadTableCellStyle>(ATable ? ATable->GetProperties() : nullptr, ACellType)),
      FCellType(ACellType),
      FCol(ACol),
      FField(new TkvTableItem()),
      FRow(ARow)
{
}

TkvAcadTableCell::~TkvAcadTableCell() = default;

// The owning table and the creation type stay as they are, but the row, column and spans come from
// the source. A caller copying into another place must give the cell its own place again
// afterwards, since type and rectangle depend on it.
void TkvAcadTableCell::Assign(const TkvAcadTableCell& ASource)
{
  if (&ASource == this) return;
  FAutoFit = ASource.FAutoFit;
  FBlockRecordHandle = ASource.FBlockRecordHandle;
  FBlockScale = ASource.FBlockScale;
  SetField(ASource.GetField());
  FFlags = ASource.FFlags;
  FIsTextType = ASource.FIsTextType;
  FMergedHeight = ASource.FMergedHeight;
  FMergedValue = ASource.FMergedValue;
  FMergedWidth = ASource.FMergedWidth;
  FNumAttdefs = ASource.FNumAttdefs;
  FOverrideFlag = ASource.FOverrideFlag;
  FRotation = ASource.FRotation;
  FText = ASource.FText;
  FAttdefHandle = ASource.FAttdefHandle;
  FAttdefValue = ASource.FAttdefValue;
  FVirtualEgdeFlag = ASource.FVirtualEgdeFlag;
  FCol = ASource.FCol;
  FRow = ASource.FRow;
  FSpanX = ASource.FSpanX;
  FSpanY = ASource.FSpanY;
  FCellProps->Assign(*ASource.FCellProps);
  // Must follow the copying of both FFlags and FOverrideFlag: the border bits of the former are
  // worked out again from the latter.
  UpdateBorderFlags();
}

void TkvAcadTableCell::ResolveLinks(TkvDXFConverter* AConverter)
{
  // Without a text style of its own the cell resolves the shared cell style of the table style, so
  // several cells may resolve the same object.
  CellPropertyOwner(cpkTextStyle)->ResolveLinks(AConverter);
}

TkvDXFField* TkvAcadTableCell::GetField() const { return static_cast<TkvDXFField*>(FField->GetItem()); }

void TkvAcadTableCell::SetField(TkvDXFField* AValue) { FField->SetItem(AValue); }

// ---------------------------------------------------------------------------------------------------------------
// The property owner.

TkvDXFAcadTableStyle* TkvAcadTableCell::TableStyle() const { return FAcadTable ? FAcadTable->GetTableStyle() : nullptr; }

// The row decides which cell style is inherited, so a cell moved from row 0 to row 2 changes from
// the title's values to the data's. Nil without a table or a table style.
TkvAcadTableCellStyle* TkvAcadTableCell::StyleCellProps() const
{
  const TkvDXFAcadTableStyle* style = TableStyle();
  return style ? style->GetCellStyle(GetCellType()) : nullptr;
}

// Never nil: with no table style to inherit from, the cell's own properties answer even for a
// property not marked as set.
TkvAcadTableCellStyle* TkvAcadTableCell::CellPropertyOwner(TkvCellPropertyKind AKind) const
{
  if (FCellProps->IsPropSet(AKind)) return FCellProps.get();
  TkvAcadTableCellStyle* style = StyleCellProps();
  return style ? style : FCellProps.get();
}

template <class TSame>
void TkvAcadTableCell::MarkOwnProp(TkvCellPropertyKind AKind, TSame ASame)
{
  FCellProps->MarkProp(AKind, true);
  // A value equal to the style's is not kept as the cell's own, so the cell goes on following the
  // style when that changes later. ASame is handed the style itself because the cell's getter,
  // with the mark just set, would return the new value and compare it with itself.
  if (const TkvAcadTableCellStyle* style = StyleCellProps(); style && ASame(*style)) FCellProps->MarkProp(AKind, false);
}

int32_t TkvAcadTableCell::GetCellAlignment() const { return CellPropertyOwner(cpkCellAlignment)->GetCellAlignment(); }

void TkvAcadTableCell::SetCellAlignment(int32_t AValue)
{
  FCellProps->SetCellAlignment(AValue);
  MarkOwnProp(cpkCellAlignment, [AValue](const TkvAcadTableCellStyle& S) { return S.GetCellAlignment() == AValue; });
}

bool TkvAcadTableCell::GetBkColorOn() const { return CellPropertyOwner(cpkBkColorOn)->GetBkColorOn(); }

void TkvAcadTableCell::SetBkColorOn(bool AValue)
{
  FCellProps->SetBkColorOn(AValue);
  MarkOwnProp(cpkBkColorOn, [AValue](const TkvAcadTableCellStyle& S) { return S.GetBkColorOn() == AValue; });
}

TkvDXFEntity* TkvAcadTableCell::GetTextStyle() const { return CellPropertyOwner(cpkTextStyle)->GetTextStyle(); }

void TkvAcadTableCell::SetTextStyle(TkvDXFEntity* AValue)
{
  FCellProps->SetTextStyle(AValue);
  // Text styles are compared by identity: another entity with equal contents still counts as the
  // cell's own choice.
  MarkOwnProp(cpkTextStyle, [AValue](const TkvAcadTableCellStyle& S) { return S.GetTextStyle() == AValue; });
}

TkvColorCAD TkvAcadTableCell::GetTextColor() const { return CellPropertyOwner(cpkTextColor)->GetTextColor(); }

void TkvAcadTableCell::SetTextColor(const TkvColorCAD& AValue)
{
  FCellProps->SetTextColor(AValue);
  MarkOwnProp(cpkTextColor,
              [&AValue](const TkvAcadTableCellStyle& S) { return SameColorCADValue(S.GetTextColor(), AValue); });
}

int32_t TkvAcadTableCell::GetDataType() const { return CellPropertyOwner(cpkDataType)->GetDataType(); }

void TkvAcadTableCell::SetDataType(int32_t AValue)
{
  FCellProps->SetDataType(AValue);
  MarkOwnProp(cpkDataType, [AValue](const TkvAcadTableCellStyle& S) { return S.GetDataType() == AValue; });
}

TkvColorCAD TkvAcadTableCell::GetFillColor() const { return CellPropertyOwner(cpkFillColor)->GetFillColor(); }

void TkvAcadTableCell::SetFillColor(const TkvColorCAD& AValue)
{
  FCellProps->SetFillColor(AValue);
  MarkOwnProp(cpkFillColor,
              [&AValue](const TkvAcadTableCellStyle& S) { return SameColorCADValue(S.GetFillColor(), AValue); });
  // Setting a fill colour also decides whether the background is on, so a caller wanting another
  // combination must call SetBkColorOn after this, not before.
  SetBkColorOn(!SameColorCADValue(AValue, ColorCADIndex7));
}

int32_t TkvAcadTableCell::GetUnitType() const { return CellPropertyOwner(cpkUnitType)->GetUnitType(); }

void TkvAcadTableCell::SetUnitType(int32_t AValue)
{
  FCellProps->SetUnitType(AValue);
  MarkOwnProp(cpkUnitType, [AValue](const TkvAcadTableCellStyle& S) { return S.GetUnitType() == AValue; });
}

// Text height follows the same inheritance as the other properties, but its mark is a bit of
// FOverrideFlag instead of one in the cell properties.
double TkvAcadTableCell::GetTextHeight() const
{
  const TkvAcadTableCellStyle* style = (FOverrideFlag & CellOverrideTextHeight) ? nullptr : StyleCellProps();
  return style ? style->GetTextHeight() : FCellProps->GetTextHeight();
}

void TkvAcadTableCell::SetTextHeight(double AValue)
{
  FCellProps->SetTextHeight(AValue);
  const TkvAcadTableCellStyle* style = StyleCellProps();
  // The comparison is exact: with 0.18 in the style, setting 0.18 clears the bit and setting 0.25
  // sets it. Without a style the bit is always set.
  SetOverrideBit(CellOverrideTextHeight, !style || style->GetTextHeight() != AValue);
}

void TkvAcadTableCell::SetOverrideBit(int32_t ABit, bool ASet)
{
  if (ASet)
    FOverrideFlag |= ABit;
  else
    FOverrideFlag &= ~ABit;
}

// ---------------------------------------------------------------------------------------------------------------
// Borders.

const TkvAcadTableCellStyle* TkvAcadTableCell::BorderOwner(int AIndex, int AProp) const
{
  const int32_t bit = CellBorderOverrideBit(AIndex, AProp);
  // A border without an override bit cannot inherit, so its value is read from the cell's own
  // properties.
  if (bit == 0 || (FOverrideFlag & bit) != 0) return FCellProps.get();
  const TkvAcadTableCellStyle* style = StyleCellProps();
  return style ? style : FCellProps.get();
}

TkvColorCAD TkvAcadTableCell::GetBorderColor(int AIndex) const
{
  return BorderOwner(AIndex, CellBorderPropColor)->GetBorderColor(AIndex);
}

void TkvAcadTableCell::SetBorderColor(int AIndex, const TkvColorCAD& AValue)
{
  FCellProps->SetBorderColor(AIndex, AValue);
  // For a border that is not drawn the value is stored but nothing is marked.
  if (const int32_t bit = CellBorderOverrideBit(AIndex, CellBorderPropColor)) {
    const TkvAcadTableCellStyle* style = StyleCellProps();
    SetOverrideBit(bit, !style || !SameColorCADValue(style->GetBorderColor(AIndex), AValue));
  }
  // Comes last because the border flag is derived from the override bit just changed.
  UpdateBorderFlag(AIndex);
}

double TkvAcadTableCell::GetBorderLineWeight(int AIndex) const
{
  return BorderOwner(AIndex, CellBorderPropLineWeight)->GetBorderLineWeight(AIndex);
}

void TkvAcadTableCell::SetBorderLineWeight(int AIndex, double AValue)
{
  FCellProps->SetBorderLineWeight(AIndex, AValue);
  if (const int32_t bit = CellBorderOverrideBit(AIndex, CellBorderPropLineWeight)) {
    const TkvAcadTableCellStyle* style = StyleCellProps();
    SetOverrideBit(bit, !style || style->GetBorderLineWeight(AIndex) != AValue);
  }
  UpdateBorderFlag(AIndex);
}

bool TkvAcadTableCell::GetBorderVisible(int AIndex) const
{
  return BorderOwner(AIndex, CellBorderPropVisible)->GetBorderVisible(AIndex);
}

void TkvAcadTableCell::SetBorderVisible(int AIndex, bool AValue)
{
  FCellProps->SetBorderVisible(AIndex, AValue);
  if (const int32_t bit = CellBorderOverrideBit(AIndex, CellBorderPropVisible)) {
    const TkvAcadTableCellStyle* style = StyleCellProps();
    SetOverrideBit(bit, !style || style->GetBorderVisible(AIndex) != AValue);
  }
  UpdateBorderFlag(AIndex);
}

// The flag is a summary: set while at least one of colour, line weight and visibility is
// overridden, and cleared only when the last of them goes back to the style's value.
void TkvAcadTableCell::UpdateBorderFlag(int AIndex)
{
  const int32_t flag = CellBorderFlagBit(AIndex);
  if (flag == 0) return;
  const int32_t bits = CellBorderOverrideBit(AIndex, CellBorderPropColor) |
                       CellBorderOverrideBit(AIndex, CellBorderPropLineWeight) |
                       CellBorderOverrideBit(AIndex, CellBorderPropVisible);
  if ((FOverrideFlag & bits) != 0)
    FFlags |= flag;
  else
    FFlags &= ~flag;
}

void TkvAcadTableCell::UpdateBorderFlags()
{
  for (int i = 0; i < CellBorderCount; ++i) UpdateBorderFlag(i);
}

// Compares the values in effect, inherited ones included, so two cells can match although one
// overrides and the other follows its style. Separate indexes let different borders of the two
// cells be compared.
bool TkvAcadTableCell::SameBorder(int AIndex, const TkvAcadTableCell* ACell, int AOtherIndex) const
{
  if (!ACell) return false;
  return GetBorderVisible(AIndex) == ACell->GetBorderVisible(AOtherIndex) &&
         SameColorCADValue(GetBorderColor(AIndex), ACell->GetBorderColor(AOtherIndex)) &&
         GetBorderLineWeight(AIndex) == ACell->GetBorderLineWeight(AOtherIndex);
}

// ---------------------------------------------------------------------------------------------------------------
// Type, merged regions and rectangles.

TkvAcadTableCellType TkvAcadTableCell::GetCellType() const
{
  // The stored type counts only while there is no table style; with one, the row alone decides.
  if (!TableStyle()) return FCellType;
  if (FRow == 0) return cttTitle;
  if (FRow == 1) return cttHeader;
  return cttData;
}

// Walks left, then up, while the neighbours belong to the same region. For a region based at
// column 1, row 1 with spans 2 and 1, the cell at (3, 2) has edges 3 and 2; it passes (2, 2) and
// (1, 2), then reaches (1, 1). Never nil, but when the region's data don't agree the cell itself
// is returned, which need not be a base cell.
TkvAcadTableCell* TkvAcadTableCell::GetBaseCell()
{
  if (IsBaseCell() || !FAcadTable) return this;
  const int cols = FAcadTable->GetNumCols();
  const int rows = FAcadTable->GetNumRows();
  // GetCell clamps its indexes, so from a place outside the table the walk would look at unrelated
  // cells.
  if (FCol < 0 || FCol >= cols || FRow < 0 || FRow >= rows) return this;

  // Every cell of a region reaches the same right and bottom edges through its spans.
  const int64_t right = int64_t(FCol) + FSpanX;
  // 64-bit sums, as large spans could overflow an int.
  const int64_t bottom = int64_t(FRow) + FSpanY;
  const auto sameRegion = [&](const TkvAcadTableCell* ACell, int ACol, int ARow) {
    return ACell && int64_t(ACol) + ACell->FSpanX == right && int64_t(ARow) + ACell->FSpanY == bottom;
  };
  TkvAcadTableCell* cell = this;
  int col = FCol;
  int row = FRow;
  while (!cell->IsBaseCell() && col > 0) {
    TkvAcadTableCell* left = FAcadTable->GetCell(col - 1, row);
    if (!sameRegion(left, col - 1, row)) break;
    cell = left;
    --col;
  }
  while (!cell->IsBaseCell() && row > 0) {
    TkvAcadTableCell* up = FAcadTable->GetCell(col, row - 1);
    if (!sameRegion(up, col, row - 1)) break;
    cell = up;
    --row;
  }
  if (!cell->IsBaseCell()) return this;
  const int64_t width = std::max(cell->FMergedWidth, 1);
  const int64_t height = std::max(cell->FMergedHeight, 1);
  // The base cell must also claim this cell by its merged size; matching edges alone are not
  // enough. Sizes below 1 count as 1.
  if (FCol >= col + width || FRow >= row + height) return this;
  return cell;
}

// The rectangle holds inclusive column and row indexes, not drawing coordinates.
TRect TkvAcadTableCell::CellRange() const { return TRect{FCol, FRow, FCol, FRow}; }

TRect TkvAcadTableCell::BaseCellRange()
{
  if (IsBaseCell()) return CellRange();
  const TkvAcadTableCell* base = GetBaseCell();
  return TRect{base->FCol, base->FRow, base->FCol + base->FSpanX, base->FRow + base->FSpanY};
}

// Coordinates start from 0, 0 at the table's top left corner, and Y falls going down: with heights
// 5 and 8, row 1 has Top -5 and Bottom -13.
TFRect TkvAcadTableCell::GetRect() const
{
  TFRect r{};
  if (!FAcadTable) return r;
  r.Left = SumOfSizes(*FAcadTable, false, FCol);
  r.Right = r.Left + FAcadTable->GetColWidth(FCol);
  r.Top = -SumOfSizes(*FAcadTable, true, FRow);
  r.Bottom = r.Top - FAcadTable->GetRowHeight(FRow);
  return r;
}

TFRect TkvAcadTableCell::GetMergedRect()
{
  if (IsBaseCell() && !Merged()) return GetRect();
  const TkvAcadTableCell* base = GetBaseCell();
  TFRect r = base->GetRect();
  if (!FAcadTable) return r;
  // The region never reaches past the table's last column and row, whatever merged size a file gave.
  const int64_t width = std::min<int64_t>(base->FMergedWidth, int64_t(FAcadTable->GetNumCols()) - base->FCol);
  const int64_t height = std::min<int64_t>(base->FMergedHeight, int64_t(FAcadTable->GetNumRows()) - base->FRow);
  // Starts at 1 because the base cell's rectangle already holds the first column. Widths 10 and 20
  // merged from column 0 give Right 30; a merged width of 5 at column 2 of a four-column table is
  // cut to 2 and adds one column.
  for (int64_t i = 1; i < width; ++i) r.Right += FAcadTable->GetColWidth(static_cast<int>(base->FCol + i));
  for (int64_t i = 1; i < height; ++i) r.Bottom -= FAcadTable->GetRowHeight(static_cast<int>(base->FRow + i));
  return r;
}
