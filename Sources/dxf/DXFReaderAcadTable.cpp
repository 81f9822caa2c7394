// The readers of ACAD_TABLE entities and TABLESTYLE objects. A table record lists its common groups, its row heights
// and column widths, and then every cell in row order, each opened by its group 171: the reader keeps a cell cursor
// and routes each cell group to the cell under it. Cells outside the grid the record declares are never addressed.
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvTableCells.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvTextStyles.h"

namespace {

// The least bytes one row height, column width or cell (its group 171) takes in a file.
constexpr uint32_t TableItemBytes = 4;

TkvColorCAD TableIndexColor(int32_t AValue) { return ColorCADOf(acIndexColor, static_cast<uint32_t>(AValue)); }

double TableLineWeight(int32_t AValue) { return AValue <= 0 ? AValue : AValue * 0.01; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ACAD_TABLE

void TdxfAcadTable::SizeGrid(TdxfReader& AReader)
{
  if (FGridMade) return;
  FGridMade = true;
  auto* table = EntityAs<TkvDXFAcadTable>(FEnt);
  if (!table || FRows <= 0 || FCols <= 0) return;
  if (!AcadTableSizeFits(FCols, FRows, AReader.BytesLeft(), TableItemBytes))
    AReader.RaiseReadError(u"A table of " + IntToStr(FRows) + u" rows and " + IntToStr(FCols) +
                           u" columns is more than the rest of the file holds");
  table->Resize(FCols, FRows);
}

TkvAcadTableCell* TdxfAcadTable::CurrentCell()
{
  auto* table = EntityAs<TkvDXFAcadTable>(FEnt);
  if (!table || FColIndex < 0 || FRowIndex < 0 || FColIndex >= table->GetNumCols() || FRowIndex >= table->GetNumRows())
    return nullptr;
  return table->GetCell(FColIndex, FRowIndex);
}

void TdxfAcadTable::ReadGroup(TdxfReader& AReader)
{
  auto* table = EntityAs<TkvDXFAcadTable>(FEnt);
  const int32_t code = AReader.Code();
  if (!table) {
    TdxfInsert::ReadGroup(AReader);
    return;
  }
  // The grid stands once its groups are needed.
  if (code == 141 || code == 142 || code == 171) SizeGrid(AReader);
  TkvAcadTableCell* cell = CurrentCell();
  TkvDXFAcadTableStyle* own = table->GetProperties();
  switch (code) {
    case 1: case 3:
      if (cell) cell->SetText(cell->GetText() + AReader.UValue());
      break;
    case 7:
      if (cell) cell->SetTextStyle(AReader.GetStyles(AReader.UValue()));
      break;
    case 40:
      if (own) own->SetHorzCellMargin(AReader.FloatValue());
      break;
    case 41:
      if (own) own->SetVertCellMargin(AReader.FloatValue());
      break;
    case 63:
      if (cell) cell->SetFillColor(TableIndexColor(AReader.IntValue()));
      break;
    case 64:
      if (cell) cell->SetTextColor(TableIndexColor(AReader.IntValue()));
      break;
    case 65: case 66: case 67: case 68: case 69:
      if (cell) cell->SetBorderColor(code - 64, TableIndexColor(AReader.IntValue()));
      break;
    case 70:
      if (own) own->SetFlowDirection(AReader.IntValue());
      break;
    case 90: table->SetFlags(AReader.IntValue()); break;
    case 91:
      if (!FEofCommon) {
        FRows = AReader.IntValue();
        FGridMade = false;
      }
      break;
    case 92:
      if (FIsTableSubClass && !FEofCommon) {
        FCols = AReader.IntValue();
        FGridMade = false;
      }
      break;
    case 93: case 94: case 95: case 96:
      if (!FEofCommon)
        table->SetOverrideFlags(
            static_cast<uint8_t>(table->GetOverrideFlags() | ((AReader.IntValue() & 0xFF) << (code - 93))));
      break;
    case 100: FIsTableSubClass = TrimSpaces(AReader.UValue()) == u"AcDbTable"; break;
    case 140:
      if (cell) cell->SetTextHeight(AReader.FloatValue());
      break;
    case 141:
      // Row heights in order; the cursor comes back to row 0 after the last.
      if (FRowIndex >= 0 && FRowIndex < table->GetNumRows()) {
        table->SetRowHeight(FRowIndex, AReader.FloatValue());
        if (++FRowIndex >= table->GetNumRows()) FRowIndex = 0;
      }
      break;
    case 142:
      // Column widths in order; after the last the cells follow, the cursor before the first.
      if (FColIndex >= 0 && FColIndex < table->GetNumCols()) {
        table->SetColWidth(FColIndex, AReader.FloatValue());
        if (++FColIndex >= table->GetNumCols()) {
          FColIndex = -1;
          FEofCommon = true;
        }
      }
      break;
    case 144:
      if (cell) cell->SetBlockScale(AReader.FloatValue());
      break;
    case 145:
      if (cell) cell->SetRotation(AReader.FloatValue());
      break;
    case 170:
      if (cell) cell->SetCellAlignment(AReader.IntValue());
      break;
    case 171:
      // The next cell, row by row; a cursor that leaves the grid addresses nothing more.
      if (FRowIndex >= 0 && FRowIndex < table->GetNumRows()) {
        if (++FColIndex >= table->GetNumCols()) {
          FColIndex = 0;
          ++FRowIndex;
        }
      }
      if (TkvAcadTableCell* next = CurrentCell()) next->SetIsTextType(AReader.IntValue() == 1);
      break;
    case 172:
      if (cell) cell->SetFlags(AReader.IntValue());
      break;
    case 173:
      if (cell) cell->SetMergedValue(AReader.IntValue());
      break;
    case 174:
      if (cell) cell->SetAutoFit(AReader.IntValue() == 1);
      break;
    case 175:
      if (cell) cell->SetMergedWidth(AReader.IntValue());
      break;
    case 176:
      if (cell) cell->SetMergedHeight(AReader.IntValue());
      break;
    case 177:
      if (cell) cell->SetOverrideFlag(AReader.IntValue());
      break;
    case 178:
      if (cell) cell->SetVirtualEdgeFlag(AReader.IntValue() == 1);
      break;
    case 179:
      if (cell) cell->SetNumAttdefs(AReader.IntValue());
      break;
    case 274: case 275: case 276: case 277: case 278: case 279:
      if (cell) cell->SetBorderLineWeight(code - 274, TableLineWeight(AReader.IntValue()));
      break;
    case 280:
      if (own) own->SetTitleSuppressed(AReader.IntValue() == 1);
      break;
    case 281:
      if (own) own->SetHeaderSuppressed(AReader.IntValue() == 1);
      break;
    case 283:
      if (cell) cell->SetBkColorOn(AReader.IntValue() == 1);
      break;
    case 284: case 285: case 286: case 287: case 288: case 289:
      if (cell) cell->SetBorderVisible(code - 284, AReader.IntValue() == 1);
      break;
    case 300:
      if (cell) cell->SetAttdefValue(AReader.UValue());
      break;
    case 331:
      if (cell) cell->SetAttdefHandle(AReader.HandleValue());
      break;
    case 340:
      if (cell) cell->SetBlockRecordHandle(AReader.HandleValue());
      break;
    case 342: FTableStyleHandle = AReader.HandleValue(); break;
    case 343: FBlockRecordHandle = AReader.HandleValue(); break;
    case 344:
      // The fields are objects read later: the cell gets its field after the read.
      if (cell) AReader.AddCellField(table, FColIndex, FRowIndex, AReader.HandleValue());
      break;
    default: TdxfInsert::ReadGroup(AReader); break;
  }
}

void TdxfAcadTable::Apply(TdxfReader& AReader)
{
  ApplyInsert(AReader);
  FComplex = false;
  auto* table = EntityAs<TkvDXFAcadTable>(FEnt);
  if (!table) return;
  table->SetStyle(AReader.GetHTableStyles(FTableStyleHandle));
  // A table read from a file keeps the block stored with it (an anonymous *T block, which assignment would leave
  // for the table to build anew): the record its 343 names, else the one its name (2) names.
  TkvDXFEntity* record = FBlockRecordHandle != 0 ? AReader.GetHBlockRecords(FBlockRecordHandle) : nullptr;
  if (!record) record = AReader.GetInsertedBlock(FTexts[2 - 1]);
  if (record) {
    table->SetBlockRecord(record);
    table->KeepStoredBlock();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TABLESTYLE

void TdxfAcadTableStyle::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfAcadTableStyle::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  auto* style = EntityAs<TkvDXFAcadTableStyle>(FEnt);
  if (!style) return;
  const int32_t code = AReader.Code();
  // Each group 7 starts the next cell style: data, title, header.
  if (code == 7 && FCellTypeIndex < AcadTableCellTypeCount) ++FCellTypeIndex;
  TkvAcadTableCellStyle* cell = nullptr;
  if (FCellTypeIndex < AcadTableCellTypeCount)
    cell = style->GetCellStyle(static_cast<TkvAcadTableCellType>(FCellTypeIndex < 0 ? cttData : FCellTypeIndex));
  // R2010 and later give the version of the object's format first, under the code of the title suppression.
  if (code == 280 && !FSettingsRead) {
    style->SetObjectVersion(AReader.IntValue());
    return;
  }
  if (code == 3 || code == 70 || code == 71 || code == 40 || code == 41 || code == 280 || code == 281 || code == 7)
    FSettingsRead = true;
  switch (code) {
    case 1:
      if (cell) {
        cell->SetValueFormat(AReader.UValue());
        cell->SetValueDataGiven(true);
      }
      break;
    case 7:
      if (cell) cell->SetTextStyle(AReader.Conv()->StyleByName(TrimSpaces(AReader.UValue())));
      break;
    case 40: style->SetHorzCellMargin(AReader.FloatValue()); break;
    case 41: style->SetVertCellMargin(AReader.FloatValue()); break;
    case 62:
      if (cell) cell->SetTextColor(TableIndexColor(AReader.IntValue()));
      break;
    case 63:
      if (cell) cell->SetFillColor(TableIndexColor(AReader.IntValue()));
      break;
    case 64: case 65: case 66: case 67: case 68: case 69:
      if (cell) cell->SetBorderColor(code - 64, TableIndexColor(AReader.IntValue()));
      break;
    case 70: style->SetFlowDirection(AReader.IntValue()); break;
    case 71: style->SetFlags(AReader.IntValue()); break;
    case 90:
      if (cell) {
        cell->SetDataType(AReader.IntValue());
        cell->SetValueDataGiven(true);
      }
      break;
    case 91:
      if (cell) {
        cell->SetUnitType(AReader.IntValue());
        cell->SetValueDataGiven(true);
      }
      break;
    case 140:
      if (cell) cell->SetTextHeight(AReader.FloatValue());
      break;
    case 170:
      if (cell) cell->SetCellAlignment(AReader.IntValue());
      break;
    case 274: case 275: case 276: case 277: case 278: case 279:
      if (cell) cell->SetBorderLineWeight(code - 274, TableLineWeight(AReader.IntValue()));
      break;
    case 280: style->SetTitleSuppressed(AReader.IntValue() == 1); break;
    case 281: style->SetHeaderSuppressed(AReader.IntValue() == 1); break;
    case 283:
      if (cell) cell->SetBkColorOn(AReader.IntValue() == 1);
      break;
    case 284: case 285: case 286: case 287: case 288: case 289:
      if (cell) cell->SetBorderVisible(code - 284, AReader.IntValue() == 1);
      break;
    default: break;
  }
}

void TdxfAcadTableStyle::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* style = EntityAs<TkvDXFAcadTableStyle>(FEnt);
  if (!style) return;
  style->SetName(TrimSpaces(FTexts[2 - 1]));
  style->SetDescription(FTexts[3 - 1]);
}
