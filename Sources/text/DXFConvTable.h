// The table entity TkvDXFAcadTable (ACAD_TABLE) and the generator of its block, TkvAcadTableGenerator.
//
// A table is a block reference whose block draws a grid of cells (TkvAcadTableCell, DXFConvTableCells.h): column
// widths, row heights, rows of cells, merged regions, a table style (a TABLESTYLE of the TABLESTYLES dictionary,
// held through a counting holder) and the table's own style properties, to which the cells' own styles belong.
//
// Ownership: the table owns its rows of cells and its own properties; the cells' own styles point at those
// properties, so the cells are freed first. The block is held as any insert holds its block.
//
// The block: a table read from a file keeps the block stored with it. Outside a read, loading a table whose block is
// absent or generated (an anonymous table block: "*T" followed by digits, or our own "*TkvTbl" followed by digits)
// builds the block again: background SOLIDs, one MTEXT per base cell and the grid LINEs, invisible borders on
// "DEFPOINTS" in colour 8. Copies never share a generated block: a copy builds its own.
//
// Counts come from files: a table never holds more rows, columns or cells than AcadTableSizeFits allows (Resize and
// the insertions raise EkvAcadTableError before anything is allocated), and merged regions are clipped to the table.
// Widths and heights that are negative or not finite count as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvInserts.h"
#include "text/DXFConvTableCells.h"

class TkvDXFMText;

KV_DECLARE_EXCEPTION(EkvAcadTableError, Exception);

// Whether a block name is that of a generated table block ("*T" or "*TkvTbl", then one or more digits; letter case
// ignored).
bool IsGeneratedTableBlockName(const UnicodeString& AName);
// The prefix of the names of the blocks the generator makes.
inline constexpr char16_t GeneratedTableBlockPrefix[] = u"*TkvTbl";

class TkvDXFAcadTable : public TkvDXFInsert, public IkvAcadTableCells {
public:
  KV_DECLARE_CLASS()

  // No rows or columns, a new own-properties style, no table style, generation not locked.
  TkvDXFAcadTable();
  ~TkvDXFAcadTable() override;

  TkvCADEntities GetEntType() const override { return ceACADTable; }
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // The insert's step, then the table style is let go (and the block, which AssignBlockRecord would not drop).
  void ReleaseReferences() override;
  // The insert's step, then the cells, own properties and sizes.
  void FreeOwnedParts() override;
  // Scale 1 and angle 0, merge normalisation, border flags, the block generated outside a read when it is absent or
  // generated (and generation is not locked), then the insert's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The insert's step; a deferred table style becomes the TABLESTYLES entry it names; every cell resolves its text
  // style.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The insert's copy; from another table also the style reference, own properties, size, widths, heights and cells.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The insert's step (attributes), then widths, heights and rows (with their cells) are emptied.
  void Clear(bool AFree) override;
  // Ignored for nil and for a block with a generated name; otherwise the insert's.
  void AssignBlockRecord(TkvDXFEntity* ARecord) override;

  // --- IkvAcadTableCells -----------------------------------------------------------------------------------------
  TkvDXFAcadTableStyle* GetTableStyle() const override;
  TkvDXFAcadTableStyle* GetProperties() const override { return FProperties.get(); }
  int GetNumCols() const override { return static_cast<int>(FColWidth.size()); }
  int GetNumRows() const override { return static_cast<int>(FRowHeight.size()); }
  // The stored value (0 when negative or not finite); 0 below index 0; past the end the last value, or without any
  // (TextSize + 0.12) x 10 for a width and TextSize + 0.12 for a height, TextSize the header's (0.18 without
  // document).
  double GetColWidth(int AIndex) const override;
  double GetRowHeight(int AIndex) const override;
  // Both indexes clamped into the table; a missing cell is made (title in row 0, header in row 1, else data). Nil
  // for a table without rows or columns.
  TkvAcadTableCell* GetCell(int ACol, int ARow) override;

  // --- The grid ----------------------------------------------------------------------------------------------------
  // The cell at that place copies ACell (nothing for nil or a table without rows or columns).
  void SetCell(int ACol, int ARow, const TkvAcadTableCell* ACell);
  // The base cell of the merged region that covers the cell there; nil for an empty table.
  TkvAcadTableCell* GetBaseCell(int ACol, int ARow);
  // Store the value at an existing index (other indexes change nothing).
  void SetColWidth(int AIndex, double AValue);
  void SetRowHeight(int AIndex, double AValue);
  // ARowFlag 0 addresses widths, 1 heights.
  double GetSizes(int ARowFlag, int AIndex) const;
  void SetSizes(int ARowFlag, int AIndex, double AValue);
  // An empty column (row) at AIndex (clamped to 0 .. count); its size is the size at AIndex before the insertion.
  // Raises EkvAcadTableError when the table would grow past what AcadTableSizeFits allows.
  void InsertCol(int AIndex);
  void InsertRow(int AIndex);
  // Insert at the end; the new index.
  int AddCol();
  int AddRow();
  // The cells of that column (row) are freed and its width (height) removed; nothing for an index outside.
  void DeleteCol(int AIndex);
  void DeleteRow(int AIndex);
  // From ATo down to AFrom; nothing when ATo < AFrom.
  void DeleteCols(int AFrom, int ATo);
  void DeleteRows(int AFrom, int ATo);
  // Rows first (surplus deleted from the end, or rows added), then columns. Raises EkvAcadTableError, changing
  // nothing, for a size AcadTableSizeFits refuses.
  void Resize(int ACols, int ARows);
  void SetNumCols(int AValue);
  void SetNumRows(int AValue);
  // The region from (ACol, ARow) over ASpanX + 1 columns and ASpanY + 1 rows, clipped to the table (negative spans
  // count as 0): its top-left cell becomes the base cell, the others covered cells.
  void MergeCells(int ACol, int ARow, int ASpanY, int ASpanX);
  // Every cell of the merged region that covers (ACol, ARow) becomes a base cell, merged 1 x 1, spans 0.
  void SplitCells(int ACol, int ARow);

  // --- Style --------------------------------------------------------------------------------------------------------
  // The table style as held: a TkvDXFAcadTableStyle, a placeholder during a read, or nil.
  TkvDXFEntity* GetStyle() const;
  // When it changes: stored; for a real style, every cell whose own style does not set the text style takes the text
  // style of the style's cell style for its type.
  void SetStyle(TkvDXFEntity* AValue);
  // Copies AValue into the own properties (nil changes nothing).
  void SetProperties(const TkvDXFAcadTableStyle* AValue);
  uint8_t GetOverrideFlags() const { return FOverrideFlags; }
  void SetOverrideFlags(uint8_t AValue) { FOverrideFlags = AValue; }
  bool GetLockGenerateBlock() const { return FLockGenerateBlock; }
  void SetLockGenerateBlock(bool AValue) { FLockGenerateBlock = AValue; }
  // A reader gives the table the block stored with it: the load that ends the read keeps that block, generated name
  // or not; later loads build it again as any other (a copy does not take this).
  void KeepStoredBlock() { FKeepStoredBlock = true; }

private:
  using TRow = std::vector<std::unique_ptr<TkvAcadTableCell>>;
  static TkvAcadTableCellType CellTypeForRow(int ARow);
  // AcadTableSizeFits for the counts, or EkvAcadTableError.
  static void CheckSize(int64_t ACols, int64_t ARows);
  double DefaultTextSize() const;
  // Every cell learns its place again after rows or columns moved.
  void RenumberCells();
  void NormaliseMerges();
  TkvDXFBlock* CurrentGeneratedOrNoBlock(bool& AAbsentOrGenerated) const;

  std::vector<double> FColWidth;
  int32_t FFlags = 0;
  uint8_t FOverrideFlags = 0;
  TObjectPtr<TkvDXFAcadTableStyle> FProperties;
  std::vector<double> FRowHeight;
  std::vector<TRow> FRows;
  TObjectPtr<TkvTableItem> FStyleRef;
  bool FLockGenerateBlock = false;
  bool FKeepStoredBlock = false;
};

// Builds the block of a table: fills, texts and grid lines. It lives for one call.
class TkvAcadTableGenerator {
public:
  // The columns and rows the grid lines are drawn for (inclusive); the whole table by default.
  struct TRange {
    int FirstCol = 0, FirstRow = 0, LastCol = -1, LastRow = -1;
  };

  TkvAcadTableGenerator(TkvDXFAcadTable* ATable, TkvDXFConverter* AConverter);
  // A generator whose grid lines are limited to ARange (clipped to the table).
  static std::unique_ptr<TkvAcadTableGenerator> CreateRanged(TkvDXFAcadTable* ATable, TkvDXFConverter* AConverter,
                                                             const TRange& ARange);

  // Builds (or rebuilds) the table's block and sets it as the table's block; answers it. Nil without document.
  TkvDXFBlock* GenerateBlock();
  // The MTEXT of a cell (Hyphenation on, placed in the cell's merged rectangle less the margins), loaded; the caller
  // owns it.
  TObjectPtr<TkvDXFMText> BuildCellText(TkvAcadTableCell* ACell);
  // The grid lines across rows (horizontal, ARows true) or columns, appended to ALines; the caller owns them.
  void BuildBorderLines(bool ARows, std::vector<TObjectPtr<TkvDXFEntity>>& ALines);

private:
  // One place along a grid line: the cell whose border is drawn there, which border, and the span of the merge
  // across the line (0 when the line is not inside a merged region).
  struct TGridEntry {
    int LineId = 0;
    TkvAcadTableCell* Cell = nullptr;
    int Border = 0;
    int Span = 0;
  };

  TkvDXFAcadTable* FAcadTable;
  TkvDXFConverter* FConv;
  std::vector<std::vector<TGridEntry>> FData;
  TRange FRange;
};
