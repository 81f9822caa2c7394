// The table entity: its grid of cells, sizes, merged regions and style, and the generator of its block.
#include "text/DXFConvTable.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/MText.h"

// Keeps a table as a sparse grid of cells beside two size lists, and turns that grid into drawable
// entities. Cells are created on first access through GetCell, so readers that go to the rows
// directly must expect null slots. Edits keep the rows, the size lists and the positions stored in
// the cells in step. On loading, merges are normalised first, then border flags are refreshed, and
// then a generator may rebuild the table's block from fills, texts and border lines before the
// inherited insert step runs. The generator reads merged sizes and spans from the cells, so it
// depends on that order.
KV_IMPLEMENT_CLASS(TkvDXFAcadTable, TkvDXFInsert)

namespace {

// A size from a file: negative and non-finite values count as 0.
double SaneSize(double AValue) { return std::isfinite(AValue) && AValue > 0 ? AValue : 0.0; }

// An empty text is refused, so a bare prefix without a number does not count as a generated name.
bool AllDigits(std::u16string_view AText)
{
  return !AText.empty() && std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The colour of lines drawn for invisible borders.
constexpr uint32_t InvisibleBorderColor = 8;

}  // namespace

// Decides whether a block may be emptied and rebuilt by the generator. The comparison ignores case
// and the whole remainder must be digits: *T12 matches, while *T, *T12A and *TITLE do not.
bool IsGeneratedTableBlockName(const UnicodeString& AName)
{
  const UnicodeString name = UpperCase(AName);
  const std::u16string_view own = u"*TKVTBL";
  if (name.rfind(own, 0) == 0 && AllDigits(std::u16string_view(name).substr(own.size()))) return true;
  return name.rfind(u"*T", 0) == 0 && AllDigits(std::u16string_view(name).substr(2));
}

// ---------------------------------------------------------------------------------------------------------------
// Creation, destruction and the entity steps.

TkvDXFAcadTable::TkvDXFAcadTable() : FProperties(new TkvDXFAcadTableStyle()), FStyleRef(new TkvTableItem()) {}

TkvDXFAcadTable::~TkvDXFAcadTable() = default;

// The style holder itself survives, merely emptied, so SetStyle still works afterwards;
// FreeOwnedParts is the step that destroys the holder.
void TkvDXFAcadTable::ReleaseReferences()
{
  TkvDXFInsert::ReleaseReferences();
  // The insert lets its block go through AssignBlockRecord(nil), which a table ignores.
  SetBlockRecord(nullptr);
  if (FStyleRef) FStyleRef->SetItem(nullptr);
}

// After this step the properties and the style holder are null, which is why GetStyle, SetStyle
// and SetProperties test them before use.
void TkvDXFAcadTable::FreeOwnedParts()
{
  TkvDXFInsert::FreeOwnedParts();
  // The cells' own styles point at the own properties: the cells go first.
  FRows.clear();
  FColWidth.clear();
  FRowHeight.clear();
  FProperties.reset();
  FStyleRef.reset();
}

void TkvDXFAcadTable::Clear(bool AFree)
{
  TkvDXFInsert::Clear(AFree);
  // Cells belong to no one else: they are freed either way.
  FColWidth.clear();
  FRowHeight.clear();
  FRows.clear();
}

// A nil record and a generated block are both ignored, so the present reference stays. Code that
// must really drop or replace the block goes through SetBlockRecord or SetBlock instead.
void TkvDXFAcadTable::AssignBlockRecord(TkvDXFEntity* ARecord)
{
  if (!ARecord || IsGeneratedTableBlockName(ARecord->GetName())) return;
  TkvDXFInsert::AssignBlockRecord(ARecord);
}

void TkvDXFAcadTable::Loaded(TkvDXFConverter* AConverter)
{
  // Scale and rotation are reset on each load, so whatever values were set before do not reach the
  // inherited step below.
  FScale = TFPoint{1, 1, 1};
  FAngle = 0;
  // Merges come before the border flags and the generator, because both work on cells whose base
  // marks and spans should already agree.
  NormaliseMerges();
  for (TRow& row : FRows)
    for (auto& cell : row)
      if (cell) cell->UpdateBorderFlags();
  const TkvDXFBlock* block = GetBlock();
  // A block with an ordinary name is left alone; generation is considered when there is no block
  // record or the block carries a generated name.
  const bool absentOrGenerated = !GetBlockRecord() || (block && IsGeneratedTableBlockName(block->GetName()));
  if (AConverter && AConverter->GetStatus() != stLoading && absentOrGenerated) {
    // The keep flag works once: this load spares the stored block and clears the flag, so the next
    // load that gets here may generate. The lock flag is not cleared here and goes on preventing
    // generation.
    if (FKeepStoredBlock) {
      FKeepStoredBlock = false;
    } else if (!FLockGenerateBlock) {
      TkvAcadTableGenerator generator(this, AConverter);
      generator.GenerateBlock();
    }
  }
  // The inherited step runs last so that it finds the block the generator has just filled.
  TkvDXFInsert::Loaded(AConverter);
}

void TkvDXFAcadTable::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::ResolveLinks(AConverter);
  if (!AConverter) return;
  // Until now the holder may contain a link object in place of the style; it is swapped for what
  // the link finds in the table styles section. The cast relies on the IsLink test before it.
  if (FStyleRef && FStyleRef->IsLink()) {
    auto* link = static_cast<TkvLinkObject*>(FStyleRef->GetItem());
    FStyleRef->SetItem(link->GetObject(AConverter->GetSection(csTableStyles)));
  }
  for (TRow& row : FRows)
    for (auto& cell : row)
      if (cell) cell->ResolveLinks(AConverter);
}

void TkvDXFAcadTable::AssignEntity(const TkvDXFEntity* ASource)
{
  // Without this test a self-assignment would clear the rows below and then copy from the emptied
  // table.
  if (ASource == this) return;
  TkvDXFInsert::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFAcadTable*>(ASource);
  if (!source) return;
  FFlags = source->FFlags;
  FOverrideFlags = source->FOverrideFlags;
  // The style is set on the holder directly, not through SetStyle, so no text styles are pushed
  // into cells; the cells copied below bring their own properties.
  FStyleRef->SetItem(source->GetStyle());
  FProperties->AssignEntity(source->FProperties.get());
  FRows.clear();
  FColWidth.clear();
  FRowHeight.clear();
  // Resize builds the grid first, filling the sizes with defaults that the source's lists then
  // replace. Null slots of the source are skipped, so the copy stays as sparse as the source.
  Resize(source->GetNumCols(), source->GetNumRows());
  FColWidth = source->FColWidth;
  FRowHeight = source->FRowHeight;
  for (size_t r = 0; r < source->FRows.size(); ++r)
    for (size_t c = 0; c < source->FRows[r].size(); ++c)
      if (const TkvAcadTableCell* cell = source->FRows[r][c].get())
        GetCell(static_cast<int>(c), static_cast<int>(r))->Assign(*cell);
}

// ---------------------------------------------------------------------------------------------------------------
// Sizes.

double TkvDXFAcadTable::DefaultTextSize() const
{
  // The fallback 0.18 serves a table that belongs to no document yet.
  const TkvDXFConverter* document = GetConverter();
  return document ? document->HeadVarStruct().TextSize : 0.18;
}

double TkvDXFAcadTable::GetColWidth(int AIndex) const
{
  if (AIndex < 0) return 0.0;
  if (AIndex < GetNumCols()) return SaneSize(FColWidth[static_cast<size_t>(AIndex)]);
  if (!FColWidth.empty()) return SaneSize(FColWidth.back());
  return (DefaultTextSize() + 0.12) * 10;
}

// Follows the same rule as GetColWidth, except that the default for a table without rows is one
// text line: 0.18 + 0.12 = 0.3.
double TkvDXFAcadTable::GetRowHeight(int AIndex) const
{
  if (AIndex < 0) return 0.0;
  if (AIndex < GetNumRows()) return SaneSize(FRowHeight[static_cast<size_t>(AIndex)]);
  if (!FRowHeight.empty()) return SaneSize(FRowHeight.back());
  return DefaultTextSize() + 0.12;
}

// The value is stored as given, even when negative or not finite; GetColWidth turns such values
// into 0 on reading. An index outside the table is ignored.
void TkvDXFAcadTable::SetColWidth(int AIndex, double AValue)
{
  if (AIndex >= 0 && AIndex < GetNumCols()) FColWidth[static_cast<size_t>(AIndex)] = AValue;
}

void TkvDXFAcadTable::SetRowHeight(int AIndex, double AValue)
{
  if (AIndex >= 0 && AIndex < GetNumRows()) FRowHeight[static_cast<size_t>(AIndex)] = AValue;
}

// Flag 0 selects columns and any other value selects rows.
double TkvDXFAcadTable::GetSizes(int ARowFlag, int AIndex) const
{
  return ARowFlag == 0 ? GetColWidth(AIndex) : GetRowHeight(AIndex);
}

void TkvDXFAcadTable::SetSizes(int ARowFlag, int AIndex, double AValue)
{
  if (ARowFlag == 0)
    SetColWidth(AIndex, AValue);
  else
    SetRowHeight(AIndex, AValue);
}

// ---------------------------------------------------------------------------------------------------------------
// Cells, rows and columns.

TkvAcadTableCellType TkvDXFAcadTable::CellTypeForRow(int ARow)
{
  return ARow == 0 ? cttTitle : ARow == 1 ? cttHeader : cttData;
}

// Takes 64-bit counts so that a caller can pass the present count plus one without overflow. It
// throws, so callers run it before they change anything and the table stays whole on failure.
void TkvDXFAcadTable::CheckSize(int64_t ACols, int64_t ARows)
{
  if (!AcadTableSizeFits(ACols, ARows, 0, 0)) throw EkvAcadTableError(u"Table size out of range");
}

// Indexes are clamped, not refused: in a table of 3 columns, column 7 answers the cell in column
// 2. Null comes back only when the table has no columns or no rows. A missing cell is created here
// with the type of its row, so even a plain query can fill a slot.
TkvAcadTableCell* TkvDXFAcadTable::GetCell(int ACol, int ARow)
{
  if (GetNumCols() == 0 || GetNumRows() == 0) return nullptr;
  const int col = std::clamp(ACol, 0, GetNumCols() - 1);
  const int row = std::clamp(ARow, 0, GetNumRows() - 1);
  TRow& cells = FRows[static_cast<size_t>(row)];
  if (cells.size() < FColWidth.size()) cells.resize(FColWidth.size());
  auto& slot = cells[static_cast<size_t>(col)];
  if (!slot) slot = std::make_unique<TkvAcadTableCell>(this, CellTypeForRow(row), row, col);
  return slot.get();
}

void TkvDXFAcadTable::SetCell(int ACol, int ARow, const TkvAcadTableCell* ACell)
{
  TkvAcadTableCell* cell = ACell ? GetCell(ACol, ARow) : nullptr;
  // Copying a cell onto itself is skipped.
  if (!cell || cell == ACell) return;
  // The cell keeps its place in this table whatever place the copied cell had.
  const int col = cell->GetCol(), row = cell->GetRow();
  cell->Assign(*ACell);
  cell->SetCol(col);
  cell->SetRow(row);
}

TkvAcadTableCell* TkvDXFAcadTable::GetBaseCell(int ACol, int ARow)
{
  TkvAcadTableCell* cell = GetCell(ACol, ARow);
  return cell ? cell->GetBaseCell() : nullptr;
}

// Each cell stores its own row and column, and SplitCells relies on them to locate a region, so
// every insertion or deletion has to end with this pass.
void TkvDXFAcadTable::RenumberCells()
{
  for (size_t r = 0; r < FRows.size(); ++r)
    for (size_t c = 0; c < FRows[r].size(); ++c)
      if (TkvAcadTableCell* cell = FRows[r][c].get()) {
        cell->SetRow(static_cast<int>(r));
        cell->SetCol(static_cast<int>(c));
      }
}

// The new column takes the width of the column it pushes aside, or of the last one when appended.
// Merged sizes and spans of the neighbouring cells are not adjusted here.
void TkvDXFAcadTable::InsertCol(int AIndex)
{
  CheckSize(int64_t(GetNumCols()) + 1, GetNumRows());
  const int index = std::clamp(AIndex, 0, GetNumCols());
  const double width = GetColWidth(index);
  FColWidth.insert(FColWidth.begin() + index, width);
  // A row shorter than the index has no slot to shift and stays short; GetCell lengthens it when
  // it is next asked for a cell there.
  for (TRow& row : FRows)
    if (static_cast<size_t>(index) <= row.size()) row.insert(row.begin() + index, nullptr);
  RenumberCells();
}

void TkvDXFAcadTable::InsertRow(int AIndex)
{
  CheckSize(GetNumCols(), int64_t(GetNumRows()) + 1);
  const int index = std::clamp(AIndex, 0, GetNumRows());
  const double height = GetRowHeight(index);
  FRowHeight.insert(FRowHeight.begin() + index, height);
  FRows.insert(FRows.begin() + index, TRow(FColWidth.size()));
  RenumberCells();
}

int TkvDXFAcadTable::AddCol()
{
  InsertCol(GetNumCols());
  return GetNumCols() - 1;
}

int TkvDXFAcadTable::AddRow()
{
  InsertRow(GetNumRows());
  return GetNumRows() - 1;
}

// An index outside the table is ignored. The cells of the column are freed with their slots, and
// the merge data of the remaining cells is left as it was.
void TkvDXFAcadTable::DeleteCol(int AIndex)
{
  if (AIndex < 0 || AIndex >= GetNumCols()) return;
  for (TRow& row : FRows)
    if (static_cast<size_t>(AIndex) < row.size()) row.erase(row.begin() + AIndex);
  FColWidth.erase(FColWidth.begin() + AIndex);
  RenumberCells();
}

void TkvDXFAcadTable::DeleteRow(int AIndex)
{
  if (AIndex < 0 || AIndex >= GetNumRows()) return;
  FRows.erase(FRows.begin() + AIndex);
  FRowHeight.erase(FRowHeight.begin() + AIndex);
  RenumberCells();
}

// Goes from the end so that a deletion does not shift the columns still to be deleted. Both bounds
// are included, and a reversed range does nothing.
void TkvDXFAcadTable::DeleteCols(int AFrom, int ATo)
{
  for (int i = ATo; i >= AFrom; --i) DeleteCol(i);
}

void TkvDXFAcadTable::DeleteRows(int AFrom, int ATo)
{
  for (int i = ATo; i >= AFrom; --i) DeleteRow(i);
}

// Surplus rows and columns are cut from the end together with their cells, and new slots stay null
// until GetCell fills them. Growing a table with widths 2 and 3 to four columns gives 2, 3, 3, 3.
void TkvDXFAcadTable::Resize(int ACols, int ARows)
{
  CheckSize(ACols, ARows);
  // Rows first: the surplus goes from the end, new rows take the height the table gives past its end.
  if (ARows < GetNumRows()) {
    FRows.resize(static_cast<size_t>(ARows));
    FRowHeight.resize(static_cast<size_t>(ARows));
  } else if (ARows > GetNumRows()) {
    // Read before the list grows: the index is one past the end, so it answers the last row's
    // height or the default of an empty table.
    const double height = GetRowHeight(GetNumRows());
    FRowHeight.resize(static_cast<size_t>(ARows), height);
    FRows.resize(static_cast<size_t>(ARows));
  }
  if (ACols != GetNumCols()) {
    const double width = GetColWidth(GetNumCols());
    FColWidth.resize(static_cast<size_t>(ACols), width);
  }
  // Runs even when the column count is unchanged, since rows added above still have no slots.
  for (TRow& row : FRows) row.resize(FColWidth.size());
}

void TkvDXFAcadTable::SetNumCols(int AValue)
{
  if (AValue != GetNumCols()) Resize(AValue, GetNumRows());
}

void TkvDXFAcadTable::SetNumRows(int AValue)
{
  if (AValue != GetNumRows()) Resize(GetNumCols(), AValue);
}

// Makes one region with its base at the given cell. The spans count the extra cells beyond the
// base, so 0 and 0 make a single cell, and the row span comes before the column span in the
// arguments. A base outside the table is ignored.
void TkvDXFAcadTable::MergeCells(int ACol, int ARow, int ASpanY, int ASpanX)
{
  if (ACol < 0 || ACol >= GetNumCols() || ARow < 0 || ARow >= GetNumRows()) return;
  // The region never reaches past the table, whatever spans a file gave.
  const int width = static_cast<int>(std::min<int64_t>(int64_t(std::max(ASpanX, 0)) + 1, GetNumCols() - ACol));
  const int height = static_cast<int>(std::min<int64_t>(int64_t(std::max(ASpanY, 0)) + 1, GetNumRows() - ARow));
  for (int r = ARow; r < ARow + height; ++r)
    for (int c = ACol; c < ACol + width; ++c) {
      TkvAcadTableCell* cell = GetCell(c, r);
      const bool base = c == ACol && r == ARow;
      cell->SetIsBaseCell(base);
      cell->SetMergedWidth(base ? width : 1);
      cell->SetMergedHeight(base ? height : 1);
      // The span is the distance to the region's last column. A region of 3 columns starting at
      // column 1 gives 2, 1, 0, so a value above 0 means that the border after this cell lies
      // inside the region, which is what BuildBorderLines tests.
      cell->SetSpanX(ACol + width - 1 - c);
      cell->SetSpanY(ARow + height - 1 - r);
    }
}

// Any cell of a region may be named, because the split starts from its base cell. Every cell of
// the region becomes its own base with size 1 and no spans.
void TkvDXFAcadTable::SplitCells(int ACol, int ARow)
{
  TkvAcadTableCell* base = GetBaseCell(ACol, ARow);
  if (!base) return;
  const int col = base->GetCol(), row = base->GetRow();
  // A stored size below 1 counts as 1, and one that reaches past the edge is cut, so the loop
  // stays inside the table.
  const int width = static_cast<int>(std::clamp<int64_t>(base->GetMergedWidth(), 1, GetNumCols() - col));
  const int height = static_cast<int>(std::clamp<int64_t>(base->GetMergedHeight(), 1, GetNumRows() - row));
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c) {
      TkvAcadTableCell* cell = GetCell(c, r);
      cell->SetIsBaseCell(true);
      cell->SetMergedWidth(1);
      cell->SetMergedHeight(1);
      cell->SetSpanX(0);
      cell->SetSpanY(0);
    }
}

// Rebuilds base marks, sizes and spans so that they agree with the sizes stored in the base cells.
// Null slots are passed over, though a region that covers one causes its cell to be created.
void TkvDXFAcadTable::NormaliseMerges()
{
  const int cols = GetNumCols(), rows = GetNumRows();
  if (cols == 0 || rows == 0) return;
  // Every base cell stretches its region over the cells it names, row by row; the scan skips the columns a region
  // covers. A covered cell that no region reached (merge data no table could hold) becomes a cell of its own.
  std::vector<bool> covered(static_cast<size_t>(cols) * static_cast<size_t>(rows), false);
  const auto mark = [&](int ACol, int ARow) { covered[static_cast<size_t>(ARow) * cols + ACol] = true; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const TkvAcadTableCell* cell = FRows[static_cast<size_t>(r)].size() > static_cast<size_t>(c)
                                         ? FRows[static_cast<size_t>(r)][static_cast<size_t>(c)].get()
                                         : nullptr;
      if (!cell || !cell->IsBaseCell()) continue;
      // This may lengthen the row or fill slots, but the cell pointer stays good because each cell
      // is held by its own pointer. The sizes are read again below since they may have been cut to
      // the table.
      MergeCells(c, r, cell->GetMergedHeight() - 1, cell->GetMergedWidth() - 1);
      const int width = cell->GetMergedWidth(), height = cell->GetMergedHeight();
      for (int y = r; y < r + height; ++y)
        for (int x = c; x < c + width; ++x) mark(x, y);
      // The loop adds the last step itself: a region 3 wide at column 1 moves c to 3, and the scan
      // goes on at 4.
      c += width - 1;
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      TkvAcadTableCell* cell = FRows[static_cast<size_t>(r)].size() > static_cast<size_t>(c)
                                   ? FRows[static_cast<size_t>(r)][static_cast<size_t>(c)].get()
                                   : nullptr;
      if (cell && !cell->IsBaseCell() && !covered[static_cast<size_t>(r) * cols + c]) MergeCells(c, r, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Style.

TkvDXFEntity* TkvDXFAcadTable::GetStyle() const { return FStyleRef ? FStyleRef->GetItem() : nullptr; }

TkvDXFAcadTableStyle* TkvDXFAcadTable::GetTableStyle() const { return EntityAs<TkvDXFAcadTableStyle>(GetStyle()); }

// Setting the same style again does nothing. Otherwise cells without a text style of their own
// take the one the new style gives for their cell type, while those with one keep it. A value that
// is not a table style is held, but the cells are untouched.
void TkvDXFAcadTable::SetStyle(TkvDXFEntity* AValue)
{
  if (!FStyleRef || AValue == GetStyle()) return;
  FStyleRef->SetItem(AValue);
  const TkvDXFAcadTableStyle* style = GetTableStyle();
  if (!style) return;
  for (TRow& row : FRows)
    for (auto& cell : row)
      if (cell && !cell->CellProps()->IsPropSet(cpkTextStyle))
        cell->CellProps()->SetTextStyle(style->GetCellStyle(cell->GetCellType())->GetTextStyle());
}

void TkvDXFAcadTable::SetProperties(const TkvDXFAcadTableStyle* AValue)
{
  if (AValue && FProperties) FProperties->AssignEntity(AValue);
}

// ---------------------------------------------------------------------------------------------------------------
// The block generator.

TkvAcadTableGenerator::TkvAcadTableGenerator(TkvDXFAcadTable* ATable, TkvDXFConverter* AConverter)
    : FAcadTable(ATable), FConv(AConverter)
{
  // The range bounds are inclusive, so an empty table gets -1 as its last index, and
  // BuildBorderLines then draws nothing.
  FRange.LastCol = ATable ? ATable->GetNumCols() - 1 : -1;
  FRange.LastRow = ATable ? ATable->GetNumRows() - 1 : -1;
}

// Clips the requested range to the table; the constructor has already set the last indexes that
// serve as upper limits here. A range wholly outside ends up with its last index below its first,
// which BuildBorderLines treats as empty. The range limits the border lines, not the fills and
// texts of GenerateBlock.
std::unique_ptr<TkvAcadTableGenerator> TkvAcadTableGenerator::CreateRanged(TkvDXFAcadTable* ATable,
                                                                           TkvDXFConverter* AConverter,
                                                                           const TRange& ARange)
{
  auto generator = std::make_unique<TkvAcadTableGenerator>(ATable, AConverter);
  TRange& r = generator->FRange;
  r.FirstCol = std::max(ARange.FirstCol, 0);
  r.FirstRow = std::max(ARange.FirstRow, 0);
  r.LastCol = std::min(ARange.LastCol, r.LastCol);
  r.LastRow = std::min(ARange.LastRow, r.LastRow);
  return generator;
}

// Reuses the table's generated block when it has one, otherwise makes a new one, then fills it and
// loads it. Null is answered without a converter or table, or when no block could be made.
TkvDXFBlock* TkvAcadTableGenerator::GenerateBlock()
{
  if (!FConv || !FAcadTable) return nullptr;
  TkvDXFGroup* blocks = FConv->GetSection(csBlocks);
  TkvDXFBlock* block = FAcadTable->GetBlock();
  const bool reuse = block && IsGeneratedTableBlockName(block->GetName());
  if (reuse) {
    // The generated block is emptied and leaves BLOCKS; the table's holder keeps it meanwhile.
    block->Clear(true);
    if (blocks) FConv->DeleteBlock(block, false);
  }
  UnicodeString name;
  // The counter belongs to the converter and is shared by its tables. It advances at least once
  // per call, and further while the name is taken, so a reused block is renamed too.
  do {
    name = GeneratedTableBlockPrefix + IntToStr(++FConv->AddedTablesCount());
  } while (FConv->BlockByName(name));
  if (reuse) {
    block->SetName(name);
    if (blocks) blocks->AddEntity(block);
  } else if (blocks) {
    block = EntityAs<TkvDXFBlock>(FConv->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), name));
    if (!block) return nullptr;
    FAcadTable->SetBlock(block);
  } else {
    TObjectPtr<TkvDXFBlock> own(new TkvDXFBlock());
    FConv->DoCreate(own.get());
    own->SetName(name);
    FAcadTable->SetBlock(own.get());
    // The table's holder keeps the block now; the last holder that lets it go frees it.
    if (FAcadTable->GetBlock() == own.get()) own.release();
    block = FAcadTable->GetBlock();
    if (!block) return nullptr;
  }

  // Three lists keep the drawing order apart from the cell order: fills go into the block first,
  // then texts, then lines, so no fill is added after a text it could cover.
  std::vector<TObjectPtr<TkvDXFEntity>> fills, texts, lines;
  const int cols = FAcadTable->GetNumCols(), rows = FAcadTable->GetNumRows();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      TkvAcadTableCell* cell = FAcadTable->GetCell(c, r);
      // Covered cells are skipped, since the base cell's merged rectangle stands for the whole
      // region.
      if (!cell->IsBaseCell()) continue;
      if (cell->GetBkColorOn()) {
        const TFRect rect = cell->GetMergedRect();
        TObjectPtr<TkvDXFSolid> solid(new TkvDXFSolid());
        solid->SetPoint({rect.Left, rect.Top, 0});
        solid->SetPoint1({rect.Right, rect.Top, 0});
        solid->SetPoint2({rect.Left, rect.Bottom, 0});
        solid->SetPoint3({rect.Right, rect.Bottom, 0});
        solid->SetColorCAD(cell->GetFillColor());
        fills.emplace_back(solid.release());
      }
      if (const TkvDXFField* field = cell->GetField()) {
        const UnicodeString& code = field->GetFieldCode();
        const size_t at = code.find(u"_FldIdx");
        // A field code without this switch yields no text for the cell, whatever text the cell
        // already holds.
        if (at == UnicodeString::npos) continue;
        // The number starts eight characters after the switch's first character; it must name a child field.
        size_t end = at + 8;
        int64_t index = -1;
        // The loop also stops once the index reaches the child count, so a long run of digits
        // cannot overflow. With 5 children, the digits 123 give 1, then 12, and the reading ends
        // there with an index that is refused below.
        while (end < code.size() && code[end] >= u'0' && code[end] <= u'9' && index < field->ChildFieldCount()) {
          index = (index < 0 ? 0 : index * 10) + (code[end] - u'0');
          ++end;
        }
        if (index >= 0 && index < field->ChildFieldCount())
          if (const TkvDXFField* child = field->GetChildField(static_cast<int>(index))) {
            const TkvCADExtendedData& cache = child->Cache();
            // The first matching item of the child's cache becomes the cell's text, and it stays
            // in the cell after generation. When none matches, the cell keeps its earlier text.
            for (int i = 0; i < cache.DataCount(); ++i)
              if (cache.GetGroupCode(i) == 301) {
                cell->SetText(cache.GetDataString(i));
                break;
              }
          }
        if (!cell->GetText().empty()) texts.emplace_back(BuildCellText(cell).release());
      } else if (cell->GetIsTextType() && !cell->GetText().empty()) {
        texts.emplace_back(BuildCellText(cell).release());
      }
    }
  BuildBorderLines(true, lines);
  BuildBorderLines(false, lines);

  for (auto* list : {&fills, &texts, &lines})
    for (TObjectPtr<TkvDXFEntity>& entity : *list) {
      FConv->DoCreate(entity.get());
      TkvDXFEntity* child = entity.release();
      // The block takes the entity over when it accepts it; after a refusal nobody owns the
      // released pointer, so it is freed here.
      if (block->AddEntity(child) < 0) {
        FreeObject(child);
        continue;
      }
      FConv->Loads(child);
    }
  // The block's loaded mark is cleared so that it is loaded again with its new contents.
  block->SetIsLoaded(false);
  FConv->Loads(block);
  return block;
}

// The text is loaded here once to learn its real box, and is then moved to fit the cell.
// GenerateBlock loads it again after adding it to the block, at the corrected point.
TObjectPtr<TkvDXFMText> TkvAcadTableGenerator::BuildCellText(TkvAcadTableCell* ACell)
{
  TObjectPtr<TkvDXFMText> text(new TkvDXFMText());
  int align = ACell->GetCellAlignment();
  // Values outside the nine attachment positions fall back to 1.
  if (align < 1 || align > 9) align = 1;
  const double height = ACell->GetTextHeight();
  text->SetHyphenation(true);
  text->SetHeight(height);
  text->SetText(ACell->GetText());
  text->SetAlign(static_cast<uint8_t>(align));
  text->SetStyle(ACell->GetTextStyle());
  text->SetColorCAD(ACell->GetTextColor());
  text->SetAngle(ACell->GetRotation());
  // The cell's merged rectangle less the table's own margins.
  const TkvDXFAcadTableStyle* margins = FAcadTable->GetProperties();
  const double horz = margins ? margins->GetHorzCellMargin() : DefaultCellMargin;
  const double vert = margins ? margins->GetVertCellMargin() : DefaultCellMargin;
  TFRect rect = ACell->GetMergedRect();
  rect.Left += horz;
  rect.Right -= horz;
  // Y grows upwards, so the top margin is subtracted and the bottom one added.
  rect.Top -= vert;
  rect.Bottom += vert;
  // Margins wider than the cell would give a negative width, so it is held at 0.
  text->SetRectWidth(std::max(rect.Right - rect.Left, 0.0));
  const TFPoint at = BoxAttachmentPoint(align, rect, height);
  text->SetPoint(at);
  if (FConv) FConv->Loads(text.get());
  // The same attachment point of the text's own box falls on the cell's.
  const TFRect box = text->GetBox();
  if (!IsInvalidBox(box)) {
    // The point moves by the distance by which the box missed its target: with the target at X 5
    // and the box's own point at 4, the text is set at 6, which brings that point to 5.
    const TFPoint own = BoxAttachmentPoint(align, box, height);
    text->SetPoint({at.X + (at.X - own.X), at.Y + (at.Y - own.Y), at.Z});
  }
  return text;
}

// Draws the lines of one direction: horizontal ones between rows, or vertical ones between
// columns. For each grid line it first picks the cell and border that govern each segment, then
// numbers the segments, and finally joins neighbours with equal numbers into one line.
void TkvAcadTableGenerator::BuildBorderLines(bool ARows, std::vector<TObjectPtr<TkvDXFEntity>>& ALines)
{
  if (!FAcadTable) return;
  const int first = ARows ? FRange.FirstRow : FRange.FirstCol;
  const int last = ARows ? FRange.LastRow : FRange.LastCol;
  const int alongFirst = ARows ? FRange.FirstCol : FRange.FirstRow;
  const int alongLast = ARows ? FRange.LastCol : FRange.LastRow;
  if (last < first || alongLast < alongFirst) return;
  // The border before a cell across the direction (top or left) and after it (bottom or right).
  const int before = ARows ? CellBorderTop : CellBorderLeft;
  const int after = ARows ? CellBorderBottom : CellBorderRight;
  const auto cellAt = [&](int AAcross, int AAlong) {
    return ARows ? FAcadTable->GetCell(AAlong, AAcross) : FAcadTable->GetCell(AAcross, AAlong);
  };

  // Offsets of the grid lines in the table's frame: X grows from 0 at the left edge, Y falls from 0 at the top.
  const auto offsets = [&](bool AOfRows) {
    // One entry more than there are columns or rows: widths 2, 3, 4 give 0, 2, 5, 9. The sums run
    // over the whole table, so a partial range keeps its true position.
    const int count = AOfRows ? FAcadTable->GetNumRows() : FAcadTable->GetNumCols();
    std::vector<double> o(static_cast<size_t>(count) + 1, 0.0);
    for (int i = 0; i < count; ++i)
      o[static_cast<size_t>(i) + 1] =
          o[static_cast<size_t>(i)] + (AOfRows ? FAcadTable->GetRowHeight(i) : FAcadTable->GetColWidth(i));
    return o;
  };
  const std::vector<double> across = offsets(ARows);
  const std::vector<double> along = offsets(!ARows);

  FData.clear();
  // A range of n rows has n + 1 grid lines, hence the extra step past the last index.
  for (int k = first; k <= last + 1; ++k) {
    std::vector<TGridEntry>& entries = FData.emplace_back();
    for (int p = alongFirst; p <= alongLast; ++p) {
      TGridEntry e;
      if (k == first) {
        e.Cell = cellAt(first, p);
        e.Border = before;
      } else if (k == last + 1) {
        e.Cell = cellAt(last, p);
        e.Border = after;
      } else {
        TkvAcadTableCell* next = cellAt(k, p);
        TkvAcadTableCell* prev = cellAt(k - 1, p);
        // Two cells share an inner line. The later cell's border governs it, unless that one is
        // hidden and the earlier cell's is visible.
        const bool usePrev = !next->GetBorderVisible(before) && prev->GetBorderVisible(after);
        e.Cell = usePrev ? prev : next;
        e.Border = usePrev ? after : before;
        // The earlier cell's span tells whether its region goes on across this line. The outer
        // lines of the range do not set it.
        e.Span = ARows ? prev->GetSpanY() : prev->GetSpanX();
      }
      entries.push_back(e);
    }

    // Ids: runs of alike visible borders share one; invisible borders outside merges are -1, inside merges 0.
    int nextId = 0;
    const TGridEntry* current = nullptr;
    // Pointers to entries are kept across this loop, which holds because the list is complete and
    // no longer grows.
    for (TGridEntry& e : entries) {
      if (e.Cell->GetBorderVisible(e.Border) && e.Span < 1) {
        if (current && current->LineId > 0 && current->Cell->SameBorder(current->Border, e.Cell, e.Border)) {
          e.LineId = current->LineId;
        } else {
          e.LineId = ++nextId;
          current = &e;
        }
      } else if (e.Span < 1) {
        e.LineId = -1;
        // Remembering the hidden segment ends the visible run: its id is not positive, so the next
        // visible segment gets a new number even when its border is alike.
        current = &e;
      } else {
        e.LineId = 0;
      }
    }

    // One LINE per run of entries with the same non-zero id.
    const double offset = ARows ? -across[static_cast<size_t>(k)] : across[static_cast<size_t>(k)];
    const size_t n = entries.size();
    for (size_t i = 0; i < n;) {
      // Segments inside a merged region draw nothing, and they also break a line that has the same
      // number on both sides.
      if (entries[i].LineId == 0) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < n && entries[j + 1].LineId == entries[i].LineId) ++j;
      const TGridEntry& e = entries[i];
      const double start = along[static_cast<size_t>(alongFirst) + i];
      // The run covers segments i to j, so it ends at the offset after j. With offsets 0, 2, 5, 9
      // and segments 1 to 2, the line goes from 2 to 9.
      const double end = along[static_cast<size_t>(alongFirst) + j + 1];
      i = j + 1;
      if (end == start) continue;  // columns or rows of no size draw nothing
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      if (ARows) {
        line->SetPoint({start, offset, 0});
        line->SetPoint1({end, offset, 0});
      } else {
        line->SetPoint({offset, -start, 0});
        line->SetPoint1({offset, -end, 0});
      }
      // The first segment speaks for the whole run, as visible neighbours were joined only when
      // SameBorder held.
      line->SetLineWeight(e.Cell->GetBorderLineWeight(e.Border));
      if (e.LineId < 0) {
        line->SetColorCAD(ColorCADOf(acIndexColor, InvisibleBorderColor));
        if (FConv) line->SetLayer(FConv->LayerByName(u"DEFPOINTS"));
      } else {
        line->SetColorCAD(e.Cell->GetBorderColor(e.Border));
      }
      ALines.emplace_back(line.release());
    }
  }
}
