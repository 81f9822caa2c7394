// Table cells (TkvAcadTableCell): one place of a table's grid with its text or block, its merge data and a cell
// style of its own for the properties it sets itself.
//
// Property owner: a property the cell sets itself (its own style's FCellInitProps), or any property while the table
// has no style, comes from the cell's own style; every other property comes from the table style's cell style for
// the cell's type. A setter given the value the table style already has leaves the property unmarked, so that a
// later change of the table style shows through.
//
// Border override bits (FOverrideFlag): for property p (0 colour, 1 line weight, 2 visibility) of a drawn border
// with shift s (right 0, bottom 1, left 2, top 3) the bit is 64 << (4p + s); bit 0x20 marks the text height. The
// cell flags (FFlags) mark overridden borders: 1 top, 2 right, 4 bottom, 8 left.
//
// Merged regions: the top-left cell of a region is its base cell (merged width and height of the region, spans
// width - 1 and height - 1); every other cell of the region is covered (merged 1 x 1, spans to the region's right and
// bottom edges). Merge data come from files: every lookup through them stays inside the table.
#pragma once

#include <cstdint>

#include "text/DXFConvFields.h"
#include "text/DXFConvTableStyles.h"

class TkvAcadTableCell;

// What a cell needs of its table: the grid and its sizes, the table style and the table's own properties. The table
// entity implements it.
class IkvAcadTableCells {
public:
  // The table style; nil when none, and while it is a deferred reference.
  virtual TkvDXFAcadTableStyle* GetTableStyle() const = 0;
  // The table's own style properties, to which the cells' own styles belong; may be nil.
  virtual TkvDXFAcadTableStyle* GetProperties() const = 0;
  virtual int GetNumCols() const = 0;
  virtual int GetNumRows() const = 0;
  // The width of a column (height of a row): 0 below 0, the last value (or a default) past the end.
  virtual double GetColWidth(int AIndex) const = 0;
  virtual double GetRowHeight(int AIndex) const = 0;
  // The cell at a place inside the table (created when missing).
  virtual TkvAcadTableCell* GetCell(int ACol, int ARow) = 0;

protected:
  ~IkvAcadTableCells() = default;
};

// The largest table the model builds: rows, columns and cells above this are refused before anything is allocated.
constexpr int64_t MaxAcadTableCells = int64_t(1) << 20;

// Whether a table of ACols x ARows that a file describes can be built: neither count negative, rows, columns and
// cells each within MaxAcadTableCells, and every row height, column width and cell taking at least AMinBytesPerItem
// of the ABytesLeft bytes the file still holds (a reader passes what remains after the counts; 0 bytes per item
// skips that test).
bool AcadTableSizeFits(int64_t ACols, int64_t ARows, uint64_t ABytesLeft, uint32_t AMinBytesPerItem);

// Text height override bit.
constexpr int32_t CellOverrideTextHeight = 0x20;
// Border properties of the override bits.
constexpr int CellBorderPropColor = 0;
constexpr int CellBorderPropLineWeight = 1;
constexpr int CellBorderPropVisible = 2;

// The override bit of property AProp of border AIndex; 0 for borders 0 and 3 and for indexes outside 0 .. 5.
int32_t CellBorderOverrideBit(int AIndex, int AProp);
// The cell flag of border AIndex (1 top, 2 right, 4 bottom, 8 left); 0 for borders 0 and 3 and indexes outside.
int32_t CellBorderFlagBit(int AIndex);

class TkvAcadTableCell : public TObject {
public:
  // A cell of ATable (may be nil) of that type at that place: its own style belongs to the table's own properties,
  // text type, a base cell merged 1 x 1.
  TkvAcadTableCell(IkvAcadTableCells* ATable, TkvAcadTableCellType ACellType, int ARow, int ACol);
  ~TkvAcadTableCell() override;
  TkvAcadTableCell(const TkvAcadTableCell&) = delete;
  TkvAcadTableCell& operator=(const TkvAcadTableCell&) = delete;

  // Copies the cell data, the merge data, place, field, override bits and the own style of another cell, then
  // recomputes the border flags. The table stays.
  virtual void Assign(const TkvAcadTableCell& ASource);
  // A deferred text style reference of the cell's property owner is replaced by the STYLE table entry.
  virtual void ResolveLinks(TkvDXFConverter* AConverter);

  IkvAcadTableCells* GetAcadTable() const { return FAcadTable; }
  // The cell's own style.
  TkvAcadTableCellStyle* CellProps() const { return FCellProps.get(); }
  // The style that supplies property AKind: the own style when it sets it or the table has no style, else the table
  // style's cell style for GetCellType.
  TkvAcadTableCellStyle* CellPropertyOwner(TkvCellPropertyKind AKind) const;

  // --- Properties through the property owner --------------------------------------------------------------------
  int32_t GetCellAlignment() const;
  void SetCellAlignment(int32_t AValue);
  bool GetBkColorOn() const;
  void SetBkColorOn(bool AValue);
  TkvDXFEntity* GetTextStyle() const;
  void SetTextStyle(TkvDXFEntity* AValue);
  TkvColorCAD GetTextColor() const;
  void SetTextColor(const TkvColorCAD& AValue);
  int32_t GetDataType() const;
  void SetDataType(int32_t AValue);
  TkvColorCAD GetFillColor() const;
  // Also switches the background on, unless the colour is index 7.
  void SetFillColor(const TkvColorCAD& AValue);
  int32_t GetUnitType() const;
  void SetUnitType(int32_t AValue);
  // The own value with override bit 0x20 or without table style, else the table style's.
  double GetTextHeight() const;
  void SetTextHeight(double AValue);

  // --- Borders ---------------------------------------------------------------------------------------------------
  TkvColorCAD GetBorderColor(int AIndex) const;
  void SetBorderColor(int AIndex, const TkvColorCAD& AValue);
  double GetBorderLineWeight(int AIndex) const;
  void SetBorderLineWeight(int AIndex, double AValue);
  bool GetBorderVisible(int AIndex) const;
  void SetBorderVisible(int AIndex, bool AValue);
  // The border's cell flag set when any of its override bits is set, cleared otherwise.
  void UpdateBorderFlag(int AIndex);
  // UpdateBorderFlag of the six borders.
  void UpdateBorderFlags();
  // Same visibility, colour and line weight (exact) of this cell's border AIndex and ACell's border AOtherIndex.
  bool SameBorder(int AIndex, const TkvAcadTableCell* ACell, int AOtherIndex) const;

  // --- Type, merge and place -------------------------------------------------------------------------------------
  // With a table style: row 0 title, row 1 header, other rows data; without: the stored type.
  TkvAcadTableCellType GetCellType() const;
  void SetCellType(TkvAcadTableCellType AValue) { FCellType = AValue; }
  bool IsBaseCell() const { return FMergedValue == 0; }
  void SetIsBaseCell(bool AValue) { FMergedValue = AValue ? 0 : 1; }
  bool Merged() const { return FSpanX > 0 || FSpanY > 0; }
  // The cell itself when it is a base cell, has no table or lies outside it; otherwise the base cell of the merged
  // region that covers it, found by walking left and up through the region's covered cells (the cell itself when the
  // merge data lead to no base cell whose region covers this cell).
  TkvAcadTableCell* GetBaseCell();
  // (column, row, column, row).
  TRect CellRange() const;
  // A base cell's CellRange; otherwise (base column, base row, base column + base SpanX, base row + base SpanY).
  TRect BaseCellRange();
  // The cell's rectangle in table coordinates: X from the widths of the columns before it, Y falling from 0 by the
  // heights of the rows above it; Z 0. A cell without table has an empty rectangle at the origin.
  TFRect GetRect() const;
  // GetRect of a base cell that is not merged; otherwise the base cell's rectangle widened by the next MergedWidth - 1
  // columns and lowered by the next MergedHeight - 1 rows, never past the table's last column and row.
  TFRect GetMergedRect();

  // --- Stored data -----------------------------------------------------------------------------------------------
  uint64_t GetAttdefHandle() const { return FAttdefHandle; }
  void SetAttdefHandle(uint64_t AValue) { FAttdefHandle = AValue; }
  const UnicodeString& GetAttdefValue() const { return FAttdefValue; }
  void SetAttdefValue(const UnicodeString& AValue) { FAttdefValue = AValue; }
  bool GetAutoFit() const { return FAutoFit; }
  void SetAutoFit(bool AValue) { FAutoFit = AValue; }
  uint64_t GetBlockRecordHandle() const { return FBlockRecordHandle; }
  void SetBlockRecordHandle(uint64_t AValue) { FBlockRecordHandle = AValue; }
  double GetBlockScale() const { return FBlockScale; }
  void SetBlockScale(double AValue) { FBlockScale = AValue; }
  int GetCol() const { return FCol; }
  void SetCol(int AValue) { FCol = AValue; }
  int GetRow() const { return FRow; }
  void SetRow(int AValue) { FRow = AValue; }
  // The field shown (counted reference); nil when none.
  TkvDXFField* GetField() const;
  void SetField(TkvDXFField* AValue);
  int32_t GetFlags() const { return FFlags; }
  void SetFlags(int32_t AValue) { FFlags = AValue; }
  bool GetIsTextType() const { return FIsTextType; }
  void SetIsTextType(bool AValue) { FIsTextType = AValue; }
  int GetMergedHeight() const { return FMergedHeight; }
  void SetMergedHeight(int AValue) { FMergedHeight = AValue; }
  int GetMergedValue() const { return FMergedValue; }
  void SetMergedValue(int AValue) { FMergedValue = AValue; }
  int GetMergedWidth() const { return FMergedWidth; }
  void SetMergedWidth(int AValue) { FMergedWidth = AValue; }
  int GetNumAttdefs() const { return FNumAttdefs; }
  void SetNumAttdefs(int AValue) { FNumAttdefs = AValue; }
  int32_t GetOverrideFlag() const { return FOverrideFlag; }
  void SetOverrideFlag(int32_t AValue) { FOverrideFlag = AValue; }
  double GetRotation() const { return FRotation; }
  void SetRotation(double AValue) { FRotation = AValue; }
  int GetSpanX() const { return FSpanX; }
  void SetSpanX(int AValue) { FSpanX = AValue; }
  int GetSpanY() const { return FSpanY; }
  void SetSpanY(int AValue) { FSpanY = AValue; }
  const UnicodeString& GetText() const { return FText; }
  void SetText(const UnicodeString& AValue) { FText = AValue; }
  bool GetVirtualEdgeFlag() const { return FVirtualEgdeFlag; }
  void SetVirtualEdgeFlag(bool AValue) { FVirtualEgdeFlag = AValue; }

private:
  // The table style when the table has one.
  TkvDXFAcadTableStyle* TableStyle() const;
  // The table style's cell style for the cell's type; nil without table style.
  TkvAcadTableCellStyle* StyleCellProps() const;
  // The own style marks AKind, unmarked again when ASame tells that the table style holds the value just written.
  template <class TSame>
  void MarkOwnProp(TkvCellPropertyKind AKind, TSame ASame);
  // Sets or clears override bits.
  void SetOverrideBit(int32_t ABit, bool ASet);
  // The own style's border when the override bit of AProp is set, the border is 0 or 3, or there is no table style.
  const TkvAcadTableCellStyle* BorderOwner(int AIndex, int AProp) const;

  IkvAcadTableCells* FAcadTable;
  uint64_t FAttdefHandle = 0;
  UnicodeString FAttdefValue;
  bool FAutoFit = false;
  uint64_t FBlockRecordHandle = 0;
  double FBlockScale = 0;
  std::unique_ptr<TkvAcadTableCellStyle> FCellProps;
  TkvAcadTableCellType FCellType;
  int FCol;
  TObjectPtr<TkvTableItem> FField;
  int32_t FFlags = 0;
  bool FIsTextType = true;
  int FMergedHeight = 1;
  int FMergedValue = 0;
  int FMergedWidth = 1;
  int FNumAttdefs = 0;
  int32_t FOverrideFlag = 0;
  double FRotation = 0;
  int FRow;
  int FSpanX = 0;
  int FSpanY = 0;
  UnicodeString FText;
  bool FVirtualEgdeFlag = false;
};
