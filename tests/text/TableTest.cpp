// The table entity: sizes and their defaults, bounded counts, the grid, merged regions (also merge data no table
// could hold), the property-owner rule and border bits through a real table with a table style, and the generated
// block: fills, one MTEXT per base cell, grid lines merged by alike borders, invisible borders on DEFPOINTS, the
// stored block of a read, and a picture of a 3 x 3 table with a merged region (build/test/artifacts/table.png).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "MTextTestDocument.h"
#include "TextPainter.h"
#include "document/DXFConvBasicEntities.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "text/DXFConvTable.h"

namespace {

const TkvColorCAD kTableRed = ColorCADOf(acIndexColor, 1);
const TkvColorCAD kTableGreen = ColorCADOf(acIndexColor, 3);
const TkvColorCAD kTableBlue = ColorCADOf(acIndexColor, 5);

struct TTableDocument : mtexttest::TMTextDocument {
  // A table of ACols x ARows, every column AWidth wide and every row AHeight high, with texts "c,r" in the Boxes
  // style when asked; not added anywhere.
  TObjectPtr<TkvDXFAcadTable> NewTable(int ACols, int ARows, double AWidth = 10, double AHeight = 3, bool ATexts = true)
  {
    TObjectPtr<TkvDXFAcadTable> table(new TkvDXFAcadTable());
    table->Resize(ACols, ARows);
    for (int c = 0; c < ACols; ++c) table->SetColWidth(c, AWidth);
    for (int r = 0; r < ARows; ++r) table->SetRowHeight(r, AHeight);
    for (int r = 0; r < ARows && ATexts; ++r)
      for (int c = 0; c < ACols; ++c) {
        TkvAcadTableCell* cell = table->GetCell(c, r);
        cell->SetText(AsciiToUnicode(std::to_string(c) + "," + std::to_string(r)));
        cell->SetTextStyle(Boxes);
        cell->SetTextHeight(1);
      }
    return table;
  }
  // Added to model space and loaded (which generates the block).
  TkvDXFAcadTable* AddTable(TObjectPtr<TkvDXFAcadTable> ATable) { return Add(ATable.release()); }
};

// What a table's block holds.
struct TBlockContents {
  std::vector<TkvDXFSolid*> Fills;
  std::vector<TkvDXFMText*> Texts;
  std::vector<TkvDXFLine*> Lines;

  explicit TBlockContents(const TkvDXFAcadTable* ATable)
  {
    const TkvDXFBlock* block = ATable->GetBlock();
    for (int i = 0; block && i < block->GetCount(); ++i) {
      TkvDXFEntity* e = block->GetEntity(i);
      if (auto* solid = dynamic_cast<TkvDXFSolid*>(e))
        Fills.push_back(solid);
      else if (auto* line = dynamic_cast<TkvDXFLine*>(e))
        Lines.push_back(line);
      else if (auto* text = dynamic_cast<TkvDXFMText*>(e))
        Texts.push_back(text);
    }
  }
  // The horizontal lines at height AY (vertical ones at X = AX with AVertical), left to right or top to bottom.
  std::vector<TkvDXFLine*> LinesAt(double AValue, bool AVertical = false) const
  {
    std::vector<TkvDXFLine*> found;
    for (TkvDXFLine* l : Lines) {
      const TFPoint a = l->GetPoint(), b = l->GetPoint1();
      if (AVertical ? (a.X == AValue && b.X == AValue && a.Y != b.Y) : (a.Y == AValue && b.Y == AValue && a.X != b.X))
        found.push_back(l);
    }
    std::sort(found.begin(), found.end(), [&](const TkvDXFLine* p, const TkvDXFLine* q) {
      return AVertical ? p->GetPoint().Y > q->GetPoint().Y : p->GetPoint().X < q->GetPoint().X;
    });
    return found;
  }
};

void ExpectSpan(const TkvDXFLine* ALine, double AFrom, double ATo, bool AVertical = false)
{
  ASSERT_NE(ALine, nullptr);
  EXPECT_DOUBLE_EQ(AVertical ? ALine->GetPoint().Y : ALine->GetPoint().X, AFrom);
  EXPECT_DOUBLE_EQ(AVertical ? ALine->GetPoint1().Y : ALine->GetPoint1().X, ATo);
}

}  // namespace

TEST(Table, SizesDefaultsAndValuesFromFiles)
{
  {
    TObjectPtr<TkvDXFAcadTable> table(new TkvDXFAcadTable());  // no document: TextSize 0.18
    EXPECT_DOUBLE_EQ(table->GetColWidth(0), 3.0);
    EXPECT_DOUBLE_EQ(table->GetRowHeight(0), 0.30);
  }
  TTableDocument d;
  d.Doc->HeadVarStructRef().TextSize = 0.2;
  TkvDXFAcadTable* empty = d.AddTable(TObjectPtr<TkvDXFAcadTable>(new TkvDXFAcadTable()));
  EXPECT_DOUBLE_EQ(empty->GetColWidth(0), 3.2);
  EXPECT_DOUBLE_EQ(empty->GetRowHeight(5), 0.32);
  EXPECT_EQ(empty->GetCell(0, 0), nullptr);
  EXPECT_EQ(empty->GetBaseCell(3, 3), nullptr);

  TObjectPtr<TkvDXFAcadTable> table = d.NewTable(3, 2, 10, 3, false);
  table->SetColWidth(1, -5);
  table->SetColWidth(2, std::nan(""));
  table->SetRowHeight(1, 4);
  table->SetColWidth(7, 99);  // no such column: nothing
  struct {
    int RowFlag, Index;
    double Expected;
  } const cases[] = {{0, -1, 0}, {0, 0, 10}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 0, 3}, {1, 1, 4}, {1, 9, 4}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(table->GetSizes(c.RowFlag, c.Index), c.Expected) << c.Index;
  EXPECT_EQ(table->GetNumCols(), 3);
}

TEST(Table, GridClampsAndCountsAreBounded)
{
  TTableDocument d;
  TObjectPtr<TkvDXFAcadTable> table = d.NewTable(3, 3, 10, 3, false);
  const TkvAcadTableCell* clamped = table->GetCell(-5, 100);
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->GetCol(), 0);
  EXPECT_EQ(clamped->GetRow(), 2);
  EXPECT_EQ(table->GetCell(1, 0)->GetCellType(), cttTitle);
  EXPECT_EQ(table->GetCell(1, 1)->GetCellType(), cttHeader);
  EXPECT_EQ(table->GetCell(1, 2)->GetCellType(), cttData);

  // Sizes no file could hold are refused before anything is allocated, and the table stays as it was.
  struct {
    int Cols, Rows;
  } const refused[] = {{-1, 3}, {3, -1}, {(1 << 20) + 1, 1}, {1, (1 << 20) + 1}, {2048, 1024}, {INT32_MAX, INT32_MAX}};
  for (const auto& r : refused) {
    EXPECT_THROW(table->Resize(r.Cols, r.Rows), EkvAcadTableError) << r.Cols << " x " << r.Rows;
    EXPECT_EQ(table->GetNumCols(), 3);
    EXPECT_EQ(table->GetNumRows(), 3);
  }
  EXPECT_NO_THROW(table->Resize(1024, 1024));
  table->Resize(3, 3);

  // Insertions take the size at their place and renumber the cells; deletions free them.
  table->SetColWidth(1, 7);
  table->GetCell(2, 2)->SetText(u"corner");
  table->InsertCol(1);
  EXPECT_EQ(table->GetNumCols(), 4);
  EXPECT_DOUBLE_EQ(table->GetColWidth(1), 7);
  EXPECT_EQ(table->GetCell(3, 2)->GetText(), u"corner");
  EXPECT_EQ(table->GetCell(3, 2)->GetCol(), 3);
  EXPECT_EQ(table->AddRow(), 3);
  EXPECT_DOUBLE_EQ(table->GetRowHeight(3), 3);
  table->DeleteRows(0, 1);
  EXPECT_EQ(table->GetNumRows(), 2);
  EXPECT_EQ(table->GetCell(3, 0)->GetText(), u"corner");
  EXPECT_EQ(table->GetCell(3, 0)->GetRow(), 0);
  table->DeleteCols(2, 1);  // to below from: nothing
  EXPECT_EQ(table->GetNumCols(), 4);
  table->SetNumRows(0);
  EXPECT_EQ(table->GetCell(0, 0), nullptr);
}

TEST(Table, MergesStayInsideTheTable)
{
  TTableDocument d;
  TObjectPtr<TkvDXFAcadTable> table = d.NewTable(3, 3);
  // A region asked for past the table is clipped to it.
  table->MergeCells(1, 1, 5, 5);
  const TkvAcadTableCell* base = table->GetCell(1, 1);
  EXPECT_TRUE(base->IsBaseCell());
  EXPECT_EQ(base->GetMergedWidth(), 2);
  EXPECT_EQ(base->GetMergedHeight(), 2);
  EXPECT_EQ(base->GetSpanX(), 1);
  EXPECT_EQ(base->GetSpanY(), 1);
  const TkvAcadTableCell* covered = table->GetCell(1, 2);
  EXPECT_FALSE(covered->IsBaseCell());
  EXPECT_EQ(covered->GetSpanX(), 1);
  EXPECT_EQ(covered->GetSpanY(), 0);
  EXPECT_EQ(table->GetBaseCell(2, 2), base);
  table->SplitCells(2, 2);
  for (int r = 1; r < 3; ++r)
    for (int c = 1; c < 3; ++c) {
      EXPECT_TRUE(table->GetCell(c, r)->IsBaseCell());
      EXPECT_FALSE(table->GetCell(c, r)->Merged());
    }

  // Merge data as a file gives them: a region reaching past the table and a covered cell that no region covers.
  table->GetCell(0, 0)->SetMergedWidth(100);
  table->GetCell(0, 0)->SetMergedHeight(1);
  table->GetCell(2, 2)->SetIsBaseCell(false);
  table->GetCell(2, 2)->SetSpanX(40);
  TkvDXFAcadTable* loaded = d.AddTable(std::move(table));
  EXPECT_EQ(loaded->GetCell(0, 0)->GetMergedWidth(), 3);
  EXPECT_EQ(loaded->GetCell(0, 0)->GetSpanX(), 2);
  EXPECT_EQ(loaded->GetCell(2, 0)->GetSpanX(), 0);
  EXPECT_FALSE(loaded->GetCell(2, 0)->IsBaseCell());
  EXPECT_TRUE(loaded->GetCell(2, 2)->IsBaseCell());
  EXPECT_EQ(loaded->GetCell(2, 2)->GetSpanX(), 0);
  const TFRect rect = loaded->GetCell(0, 0)->GetMergedRect();
  EXPECT_DOUBLE_EQ(rect.Right, 30);
  // The title row is one text over the whole width; the other rows have a text per cell.
  const TBlockContents block(loaded);
  EXPECT_EQ(block.Texts.size(), 7u);
  EXPECT_EQ(block.LinesAt(-3).size(), 1u);
  EXPECT_EQ(block.LinesAt(10, true).size(), 1u);  // rows 1 and 2 only
  ExpectSpan(block.LinesAt(10, true).front(), -3, -9, true);
}

TEST(Table, PropertyOwnerAndBorderBitsThroughATableStyle)
{
  TTableDocument d;
  auto* style = EntityAs<TkvDXFAcadTableStyle>(d.Doc->TableStyleByName(u"Grid"));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(d.Doc->TableStyleByName(u"GRID"), style);
  EXPECT_EQ(d.Doc->GetSection(csTableStyles)->GetCount(), 1);
  EXPECT_EQ(style->GetCellStyle(cttHeader)->GetTextStyle(), d.Standard);  // loaded: "STANDARD"
  style->GetCellStyle(cttData)->SetTextColor(kTableRed);

  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(2, 4, 10, 3, false);
  TkvAcadTableCell* data = owned->GetCell(0, 3);
  TkvAcadTableCell* header = owned->GetCell(1, 1);
  header->SetCellType(cttData);
  owned->SetStyle(style);
  EXPECT_EQ(owned->GetTableStyle(), style);
  EXPECT_EQ(header->GetCellType(), cttHeader);
  EXPECT_EQ(data->CellProps()->GetTextStyle(), d.Standard);  // given by SetStyle
  EXPECT_TRUE(SameColorCADValue(data->GetTextColor(), kTableRed));

  data->SetTextColor(kTableRed);  // the style's value: stays unmarked
  EXPECT_FALSE(data->CellProps()->IsPropSet(cpkTextColor));
  style->GetCellStyle(cttData)->SetTextColor(kTableGreen);
  EXPECT_TRUE(SameColorCADValue(data->GetTextColor(), kTableGreen));
  data->SetText(u"X");
  TkvAcadTableCell* own = owned->GetCell(1, 3);
  own->SetText(u"Y");
  own->SetTextColor(kTableBlue);

  // Border override bits and cell flags: for colour, line weight and visibility of the bottom border.
  data->SetBorderColor(CellBorderBottom, kTableRed);
  EXPECT_EQ(data->GetOverrideFlag(), 64 << 1);
  EXPECT_EQ(data->GetFlags(), 4);
  data->SetBorderColor(CellBorderBottom, ColorCADByBlock);  // the style's again
  EXPECT_EQ(data->GetOverrideFlag(), 0);
  data->SetBorderLineWeight(CellBorderLeft, 0.5);
  data->SetBorderVisible(CellBorderTop, false);
  EXPECT_EQ(data->GetOverrideFlag(), (64 << (4 + 2)) | (64 << (8 + 3)));
  data->SetFlags(0xF);  // flags as a file may give them: the load recomputes them from the override bits
  TkvDXFAcadTable* table = d.AddTable(std::move(owned));
  EXPECT_EQ(data->GetFlags(), 8 | 1);

  // The generated texts take their colours through the owner rule.
  const TBlockContents block(table);
  ASSERT_EQ(block.Texts.size(), 2u);
  for (const TkvDXFMText* text : block.Texts) {
    EXPECT_TRUE(text->GetHyphenation());
    EXPECT_TRUE(SameColorCADValue(text->GetColorCAD(), text->GetText() == u"X" ? kTableGreen : kTableBlue)) << UnicodeToUtf8(text->GetText());
  }

  // A copy shares the style and copies the cells, but builds a block of its own.
  TObjectPtr<TkvDXFAcadTable> copy(new TkvDXFAcadTable());
  copy->AssignEntity(table);
  EXPECT_EQ(copy->GetBlock(), nullptr);
  EXPECT_EQ(copy->GetStyle(), style);
  EXPECT_EQ(copy->GetCell(1, 3)->GetText(), u"Y");
  EXPECT_EQ(copy->GetCell(1, 3)->CellProps()->GetAcadTableStyle(), copy->GetProperties());
  TkvDXFAcadTable* added = d.Add(copy.release());
  ASSERT_NE(added->GetBlock(), nullptr);
  EXPECT_NE(added->GetBlock(), table->GetBlock());
  EXPECT_EQ(TBlockContents(added).Texts.size(), 2u);
}

TEST(Table, MergedRegionDrawsOneTextAndNoInnerGridLines)
{
  TTableDocument d;
  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(3, 3);
  owned->MergeCells(0, 0, 1, 1);
  TkvDXFAcadTable* table = d.AddTable(std::move(owned));
  ASSERT_NE(table->GetBlock(), nullptr);
  EXPECT_EQ(table->GetBlock()->GetName(), u"*TkvTbl1");
  const TBlockContents block(table);
  EXPECT_EQ(block.Texts.size(), 6u);
  EXPECT_TRUE(block.Fills.empty());
  // The merged text lies inside the region (less the margins), centred at its top.
  const TkvDXFMText* merged = nullptr;
  for (TkvDXFMText* t : block.Texts)
    if (t->GetText() == u"0,0") merged = t;
  ASSERT_NE(merged, nullptr);
  const TFRect box = merged->GetBox();
  EXPECT_GE(box.Left, 0.06 - 1e-9);
  EXPECT_LE(box.Right, 20 - 0.06 + 1e-9);
  EXPECT_NEAR(box.Top, -0.06, 1e-6);
  EXPECT_NEAR((box.Left + box.Right) / 2, 10, 1e-6);

  // Outer lines run over the whole region; inside it there are none.
  EXPECT_EQ(block.Lines.size(), 8u);
  for (double y : {0.0, -6.0, -9.0}) {
    ASSERT_EQ(block.LinesAt(y).size(), 1u) << y;
    ExpectSpan(block.LinesAt(y).front(), 0, 30);
  }
  ASSERT_EQ(block.LinesAt(-3).size(), 1u);
  ExpectSpan(block.LinesAt(-3).front(), 20, 30);
  ASSERT_EQ(block.LinesAt(10, true).size(), 1u);
  ExpectSpan(block.LinesAt(10, true).front(), -6, -9, true);
  for (double x : {0.0, 20.0, 30.0}) {
    ASSERT_EQ(block.LinesAt(x, true).size(), 1u) << x;
    ExpectSpan(block.LinesAt(x, true).front(), 0, -9, true);
  }
}

TEST(Table, GridLinesMergeWhereBordersLookAlike)
{
  struct {
    const char* Name;
    TkvColorCAD Colors[3];
    double Weights[3];
    size_t Lines;
  } const cases[] = {
      {"alike", {kTableRed, kTableRed, kTableRed}, {0.3, 0.3, 0.3}, 1},
      {"three colours", {kTableRed, kTableGreen, kTableBlue}, {0.3, 0.3, 0.3}, 3},
      {"two alike", {kTableRed, kTableRed, kTableBlue}, {0.3, 0.3, 0.3}, 2},
      {"weights differ", {kTableRed, kTableRed, kTableRed}, {0.3, 0.5, 0.3}, 3},
  };
  for (const auto& c : cases) {
    TTableDocument d;
    TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(3, 3, 10, 3, false);
    for (int col = 0; col < 3; ++col) {
      owned->GetCell(col, 2)->SetBorderColor(CellBorderBottom, c.Colors[col]);
      owned->GetCell(col, 2)->SetBorderLineWeight(CellBorderBottom, c.Weights[col]);
    }
    const TBlockContents block(d.AddTable(std::move(owned)));
    const std::vector<TkvDXFLine*> bottom = block.LinesAt(-9);
    ASSERT_EQ(bottom.size(), c.Lines) << c.Name;
    EXPECT_TRUE(SameColorCADValue(bottom.front()->GetColorCAD(), c.Colors[0])) << c.Name;
    EXPECT_DOUBLE_EQ(bottom.front()->GetLineWeight(), 0.3) << c.Name;
    EXPECT_DOUBLE_EQ(bottom.back()->GetPoint1().X, 30) << c.Name;
    EXPECT_EQ(block.LinesAt(0).size(), 1u) << c.Name;  // the untouched top line stays one
  }
}

TEST(Table, InvisibleBordersGoOnDefpointsButNotInsideMerges)
{
  TTableDocument d;
  // Between (1, 0) and (1, 1) both borders are off: a DEFPOINTS line in colour 8 between two drawn ones.
  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(3, 3, 10, 3, false);
  owned->GetCell(1, 0)->SetBorderVisible(CellBorderBottom, false);
  owned->GetCell(1, 1)->SetBorderVisible(CellBorderTop, false);
  // Only one side off: the visible side is drawn.
  owned->GetCell(2, 1)->SetBorderVisible(CellBorderTop, false);
  const TBlockContents block(d.AddTable(std::move(owned)));
  const std::vector<TkvDXFLine*> line = block.LinesAt(-3);
  ASSERT_EQ(line.size(), 3u);
  ExpectSpan(line[1], 10, 20);
  EXPECT_TRUE(SameColorCADValue(line[1]->GetColorCAD(), ColorCADOf(acIndexColor, 8)));
  ASSERT_NE(line[1]->GetLayer(), nullptr);
  EXPECT_EQ(line[1]->GetLayer()->GetName(), u"DEFPOINTS");
  ExpectSpan(line[2], 20, 30);
  EXPECT_TRUE(SameColorCADValue(line[2]->GetColorCAD(), ColorCADByBlock));
  EXPECT_NE(line[2]->GetLayer()->GetName(), u"DEFPOINTS");

  // The same borders inside a merged region draw nothing at all.
  TObjectPtr<TkvDXFAcadTable> merged = d.NewTable(3, 3, 10, 3, false);
  merged->GetCell(1, 0)->SetBorderVisible(CellBorderBottom, false);
  merged->GetCell(1, 1)->SetBorderVisible(CellBorderTop, false);
  merged->MergeCells(0, 0, 1, 1);
  const TBlockContents inside(d.AddTable(std::move(merged)));
  ASSERT_EQ(inside.LinesAt(-3).size(), 1u);
  ExpectSpan(inside.LinesAt(-3).front(), 20, 30);
  for (const TkvDXFLine* l : inside.Lines) EXPECT_NE(l->GetLayer() ? l->GetLayer()->GetName() : u"", u"DEFPOINTS");
}

TEST(Table, StoredBlockSurvivesAReadAndIsRebuiltLater)
{
  TTableDocument d;
  auto* stored = EntityAs<TkvDXFBlock>(d.Doc->NewNamedEntity(d.Doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(),
                                                             u"*T1"));
  ASSERT_NE(stored, nullptr);
  TObjectPtr<TkvDXFLine> mark(new TkvDXFLine());
  mark->SetPoint1({1, 1, 0});
  stored->AddEntity(mark.release());
  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(2, 2);
  owned->SetBlock(stored);
  // During a read the stored block stays as it is.
  d.Doc->SetStatus(stLoading);
  TkvDXFAcadTable* table = d.AddTable(std::move(owned));
  d.Doc->SetStatus(stDefault);
  EXPECT_EQ(table->GetBlock(), stored);
  EXPECT_EQ(stored->GetName(), u"*T1");
  EXPECT_EQ(stored->GetCount(), 1);
  // A later load outside a read rebuilds it under a name of ours.
  table->GetCell(0, 1)->SetText(u"edited");
  d.Doc->Loads(table);
  ASSERT_NE(table->GetBlock(), nullptr);
  EXPECT_EQ(table->GetBlock()->GetName(), u"*TkvTbl1");
  EXPECT_EQ(d.Doc->BlockByName(u"*TkvTbl1"), table->GetBlock());
  EXPECT_EQ(d.Doc->BlockByName(u"*T1"), nullptr);
  EXPECT_EQ(TBlockContents(table).Texts.size(), 4u);
  // A block of the user's own is kept, and so is any block while generation is locked.
  auto* frame = EntityAs<TkvDXFBlock>(d.Doc->NewNamedEntity(d.Doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(),
                                                            u"FRAME"));
  table->SetBlock(frame);
  d.Doc->Loads(table);
  EXPECT_EQ(table->GetBlock(), frame);
  EXPECT_EQ(frame->GetCount(), 0);
  table->SetBlock(nullptr);
  table->SetLockGenerateBlock(true);
  d.Doc->Loads(table);
  EXPECT_EQ(table->GetBlock(), nullptr);
  // Copies and block assignment never take a generated block.
  EXPECT_TRUE(IsGeneratedTableBlockName(u"*t12"));
  EXPECT_TRUE(IsGeneratedTableBlockName(u"*TkvTbl3"));
  EXPECT_FALSE(IsGeneratedTableBlockName(u"*T"));
  EXPECT_FALSE(IsGeneratedTableBlockName(u"*TABLE"));
  table->AssignBlockRecord(d.Doc->BlockByName(u"*TkvTbl1"));
  EXPECT_EQ(table->GetBlock(), nullptr);
}

TEST(Table, DegenerateSizesAndFieldsGenerateSafely)
{
  TTableDocument d;
  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(3, 2, 10, 3);
  owned->SetColWidth(0, -5);    // counts as 0
  owned->SetColWidth(1, 0.5);  // narrower than one character, margins taken off
  owned->GetCell(1, 1)->SetText(u"WIDE WORDS IN A NARROW COLUMN");
  owned->SetRowHeight(0, 0);

  // Field texts: "_FldIdx" picks a child field whose cached 301 value becomes the text; an index past the children
  // gives no text.
  TObjectPtr<TkvDXFFieldList> fields(new TkvDXFFieldList());
  int count = 0;
  const auto newField = [&](const UnicodeString& ACode) {
    TObjectPtr<TkvDXFField> f(new TkvDXFField());
    f->SetName(u"F" + IntToStr(++count));
    f->SetFieldCode(ACode);
    TkvDXFField* raw = f.release();
    fields->AddEntity(raw);
    return raw;
  };
  TkvDXFField* parent = newField(u"%<\\_FldIdx 1>%");
  parent->AddChildField(newField(u"first"));
  TkvDXFField* child = newField(u"second");
  child->Cache().AddString(0, u"42", 301);
  parent->AddChildField(child);
  owned->GetCell(2, 1)->SetField(parent);
  owned->GetCell(2, 0)->SetField(newField(u"%<\\_FldIdx 99999999999999999999>%"));
  TkvDXFAcadTable* table = d.AddTable(std::move(owned));

  EXPECT_EQ(table->GetCell(2, 1)->GetText(), u"42");
  const TBlockContents block(table);
  int fieldTexts = 0;
  for (const TkvDXFMText* t : block.Texts) fieldTexts += t->GetText() == u"42";
  EXPECT_EQ(fieldTexts, 1);
  EXPECT_EQ(block.Texts.size(), 6u);  // the cell whose index names no child field keeps its own text
  for (const TkvDXFLine* l : block.Lines) {
    EXPECT_FALSE(l->GetPoint().X == l->GetPoint1().X && l->GetPoint().Y == l->GetPoint1().Y);
    EXPECT_GE(std::min(l->GetPoint().X, l->GetPoint1().X), 0.0);
    EXPECT_LE(std::max(l->GetPoint().X, l->GetPoint1().X), 10.5 + 1e-9);
  }
  EXPECT_TRUE(texttest::IsSoundBox(table->GetBox()));
}

TEST(TablePicture, MergedTableDrawn)
{
  TTableDocument d;
  TObjectPtr<TkvDXFAcadTable> owned = d.NewTable(3, 3, 30, 8);
  owned->SetColWidth(0, 45);
  owned->MergeCells(1, 0, 1, 1);  // the top right 2 x 2 region
  TkvAcadTableCell* merged = owned->GetCell(1, 0);
  merged->SetText(u"MERGED 2 X 2 REGION WRAPS");
  merged->SetTextHeight(3);
  merged->SetCellAlignment(5);
  merged->SetFillColor(ColorCADOf(acIndexColor, 51));
  owned->GetCell(0, 2)->SetFillColor(ColorCADOf(acIndexColor, 151));
  owned->GetCell(0, 2)->SetTextColor(kTableRed);
  for (int c = 0; c < 3; ++c) owned->GetCell(c, 2)->SetBorderColor(CellBorderBottom, c == 1 ? kTableBlue : kTableRed);
  owned->GetCell(0, 0)->SetBorderVisible(CellBorderBottom, false);
  owned->GetCell(0, 1)->SetBorderVisible(CellBorderTop, false);
  owned->SetPoint({5, 0, 0});
  TkvDXFAcadTable* table = d.AddTable(std::move(owned));
  const TBlockContents block(table);
  EXPECT_EQ(block.Fills.size(), 2u);
  EXPECT_EQ(block.Texts.size(), 6u);

  constexpr double Scale = 7;
  gfx::RasterCanvas canvas(800, 280);
  canvas.setAntialias(true);
  texttest::TTextPainter painter{d.Doc.get(), &canvas, MultiplyMatrix(ScaleMatrix(Scale, -Scale, 1),
                                                                      TranslationMatrixXYZ(20, 20, 0))};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  d.Doc->Iterate({&texttest::TTextPainter::Paint, &painter}, {}, params);
  d.Doc->SetParams(nullptr);
  EXPECT_GE(painter.Texts, 6);
  const auto file = qtest::ArtifactsDir() / "table.png";
  gfx::WritePng(canvas, file);
  EXPECT_TRUE(std::filesystem::exists(file));
}
