// Table cells, cell styles and table styles: the property-owner rule, border override bits and flags, cell types by
// row, merged regions (also with merge data no table could hold), rectangles, copies, and the table style's load and
// link steps.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TextTestDocument.h"
#include "document/DXFConvLinks.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvTableCells.h"

using texttest::TTextDocument;

namespace {

// A test double of the table entity: a grid of cells, column widths and row heights, the table's own properties and
// an optional table style. It fails the test when a cell is asked for outside the grid.
class TTableDouble : public IkvAcadTableCells {
public:
  TTableDouble(int ACols, int ARows) : Properties(new TkvDXFAcadTableStyle())
  {
    for (int c = 0; c < ACols; ++c) Widths.push_back(1.0 + c);
    for (int r = 0; r < ARows; ++r) Heights.push_back(0.5 * (r + 1));
    for (int r = 0; r < ARows; ++r)
      for (int c = 0; c < ACols; ++c) {
        const TkvAcadTableCellType type = r == 0 ? cttTitle : r == 1 ? cttHeader : cttData;
        Cells.push_back(std::make_unique<TkvAcadTableCell>(this, type, r, c));
      }
  }

  TkvDXFAcadTableStyle* GetTableStyle() const override { return Style; }
  TkvDXFAcadTableStyle* GetProperties() const override { return Properties.get(); }
  int GetNumCols() const override { return static_cast<int>(Widths.size()); }
  int GetNumRows() const override { return static_cast<int>(Heights.size()); }
  double GetColWidth(int AIndex) const override { return Size(Widths, AIndex, 3.0); }
  double GetRowHeight(int AIndex) const override { return Size(Heights, AIndex, 0.3); }
  TkvAcadTableCell* GetCell(int ACol, int ARow) override
  {
    if (ACol < 0 || ACol >= GetNumCols() || ARow < 0 || ARow >= GetNumRows()) {
      ADD_FAILURE() << "cell (" << ACol << ", " << ARow << ") asked for outside the table";
      return nullptr;
    }
    return Cells[static_cast<size_t>(ARow * GetNumCols() + ACol)].get();
  }

  // A merged region as the table entity makes one: the top-left cell is the base cell, the others are covered.
  void Merge(int ACol, int ARow, int AWidth, int AHeight)
  {
    for (int r = ARow; r < ARow + AHeight; ++r)
      for (int c = ACol; c < ACol + AWidth; ++c) {
        TkvAcadTableCell* cell = GetCell(c, r);
        const bool base = c == ACol && r == ARow;
        cell->SetIsBaseCell(base);
        cell->SetMergedWidth(base ? AWidth : 1);
        cell->SetMergedHeight(base ? AHeight : 1);
        cell->SetSpanX(ACol + AWidth - 1 - c);
        cell->SetSpanY(ARow + AHeight - 1 - r);
      }
  }

  std::vector<double> Widths, Heights;
  TObjectPtr<TkvDXFAcadTableStyle> Properties;
  TkvDXFAcadTableStyle* Style = nullptr;
  std::vector<std::unique_ptr<TkvAcadTableCell>> Cells;

private:
  static double Size(const std::vector<double>& AList, int AIndex, double ADefault)
  {
    if (AIndex < 0) return 0.0;
    if (AIndex < static_cast<int>(AList.size())) return AList[static_cast<size_t>(AIndex)];
    return AList.empty() ? ADefault : AList.back();
  }
};

const TkvColorCAD Red = ColorCADOf(acIndexColor, 1);
const TkvColorCAD Green = ColorCADOf(acIndexColor, 3);
const TkvColorCAD Blue = ColorCADOf(acIndexColor, 5);

void ExpectRect(const TFRect& R, double ALeft, double ATop, double ARight, double ABottom)
{
  EXPECT_DOUBLE_EQ(R.Left, ALeft);
  EXPECT_DOUBLE_EQ(R.Top, ATop);
  EXPECT_DOUBLE_EQ(R.Right, ARight);
  EXPECT_DOUBLE_EQ(R.Bottom, ABottom);
}

}  // namespace

TEST(TableCells, CellOfATableWithoutStyleReportsItsOwnDefaults)
{
  TTableDouble table(3, 3);
  TkvAcadTableCell* cell = table.GetCell(1, 2);
  EXPECT_EQ(cell->GetCellAlignment(), 2);
  EXPECT_TRUE(SameColorCADValue(cell->GetTextColor(), ColorCADByBlock));
  EXPECT_TRUE(SameColorCADValue(cell->GetFillColor(), ColorCADIndex7));
  EXPECT_FALSE(cell->GetBkColorOn());
  EXPECT_DOUBLE_EQ(cell->GetTextHeight(), 0.18);
  EXPECT_EQ(cell->GetTextStyle(), nullptr);
  EXPECT_TRUE(cell->GetIsTextType());
  EXPECT_TRUE(cell->IsBaseCell());
  EXPECT_EQ(cell->GetMergedWidth(), 1);
  EXPECT_EQ(cell->GetMergedHeight(), 1);
  EXPECT_EQ(cell->CellProps()->GetAcadTableStyle(), table.Properties.get());
  for (int i = 0; i < TkvAcadTableCellStyle::BorderCount(); ++i) {
    EXPECT_TRUE(SameColorCADValue(cell->GetBorderColor(i), ColorCADByBlock));
    EXPECT_EQ(cell->GetBorderLineWeight(i), -2.0);
    EXPECT_TRUE(cell->GetBorderVisible(i));
  }
  // Without style every setter marks its property and writes the own style.
  cell->SetTextColor(ColorCADByBlock);
  EXPECT_TRUE(cell->CellProps()->IsPropSet(cpkTextColor));
}

TEST(TableCells, ValuesEqualToTheStylesStayUnmarkedSoStyleChangesShowThrough)
{
  TTextDocument d;
  TTableDouble table(2, 4);
  TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
  table.Style = style.get();
  TkvAcadTableCellStyle* data = style->GetCellStyle(cttData);
  data->SetTextColor(Red);
  data->SetCellAlignment(5);
  data->SetTextHeight(0.25);
  TkvAcadTableCell* cell = table.GetCell(0, 3);
  ASSERT_EQ(cell->GetCellType(), cttData);

  cell->SetTextColor(Red);
  cell->SetCellAlignment(5);
  cell->SetTextHeight(0.25);
  EXPECT_FALSE(cell->CellProps()->IsPropSet(cpkTextColor));
  EXPECT_FALSE(cell->CellProps()->IsPropSet(cpkCellAlignment));
  EXPECT_EQ(cell->GetOverrideFlag() & CellOverrideTextHeight, 0);
  data->SetTextColor(Green);
  data->SetCellAlignment(7);
  data->SetTextHeight(0.5);
  EXPECT_TRUE(SameColorCADValue(cell->GetTextColor(), Green));
  EXPECT_EQ(cell->GetCellAlignment(), 7);
  EXPECT_DOUBLE_EQ(cell->GetTextHeight(), 0.5);

  // A value of its own sticks.
  cell->SetTextColor(Blue);
  cell->SetTextHeight(1.0);
  data->SetTextColor(Red);
  data->SetTextHeight(2.0);
  EXPECT_TRUE(SameColorCADValue(cell->GetTextColor(), Blue));
  EXPECT_DOUBLE_EQ(cell->GetTextHeight(), 1.0);
  EXPECT_NE(cell->GetOverrideFlag() & CellOverrideTextHeight, 0);
  // Colours compare with their colour-book name.
  TkvColorCAD bookRed = Red;
  bookRed.AlbumString = u"BOOK$RED";
  cell->SetTextColor(bookRed);
  EXPECT_TRUE(cell->CellProps()->IsPropSet(cpkTextColor));

  // Text styles compare by identity.
  data->SetTextStyle(d.Standard);
  cell->SetTextStyle(d.Standard);
  EXPECT_FALSE(cell->CellProps()->IsPropSet(cpkTextStyle));
  cell->SetTextStyle(d.DejaVu);
  EXPECT_EQ(cell->GetTextStyle(), d.DejaVu);
}

TEST(TableCells, FillColourSwitchesTheBackground)
{
  for (const bool styled : {false, true}) {
    TTableDouble table(1, 3);
    TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
    if (styled) table.Style = style.get();
    TkvAcadTableCell* cell = table.GetCell(0, 2);
    cell->SetFillColor(Red);
    EXPECT_TRUE(cell->GetBkColorOn()) << styled;
    EXPECT_TRUE(SameColorCADValue(cell->GetFillColor(), Red));
    cell->SetFillColor(ColorCADIndex7);
    EXPECT_FALSE(cell->GetBkColorOn()) << styled;
    // Index 7 and background off are the style's own values: nothing stays marked.
    if (styled) {
      EXPECT_FALSE(cell->CellProps()->IsPropSet(cpkBkColorOn));
    }
  }
}

TEST(TableCells, CellTypeFollowsTheRowInAStyledTable)
{
  TTableDouble table(1, 4);
  for (int r = 0; r < 4; ++r) table.GetCell(0, r)->SetCellType(cttData);
  EXPECT_EQ(table.GetCell(0, 1)->GetCellType(), cttData);
  TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
  table.Style = style.get();
  const TkvAcadTableCellType expected[] = {cttTitle, cttHeader, cttData, cttData};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(table.GetCell(0, r)->GetCellType(), expected[r]) << r;
  // A header cell reads the header style.
  style->GetCellStyle(cttHeader)->SetCellAlignment(8);
  EXPECT_EQ(table.GetCell(0, 1)->GetCellAlignment(), 8);
  EXPECT_EQ(table.GetCell(0, 2)->GetCellAlignment(), 2);
}

TEST(TableCells, BorderOverrideBitsAndFlags)
{
  struct TCase {
    int Index, Prop;
    int32_t Bit, Flag;
  };
  const TCase cases[] = {
      {1, CellBorderPropColor, 0x40, 2},          {2, CellBorderPropColor, 0x80, 4},
      {4, CellBorderPropColor, 0x100, 8},         {5, CellBorderPropColor, 0x200, 1},
      {1, CellBorderPropLineWeight, 0x400, 2},    {5, CellBorderPropLineWeight, 0x2000, 1},
      {2, CellBorderPropVisible, 0x8000, 4},      {4, CellBorderPropVisible, 0x10000, 8},
      {0, CellBorderPropColor, 0, 0},             {3, CellBorderPropVisible, 0, 0},
  };
  TTableDouble table(1, 3);
  TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
  table.Style = style.get();
  TkvAcadTableCellStyle* data = style->GetCellStyle(cttData);
  TkvAcadTableCell* cell = table.GetCell(0, 2);
  const auto set = [&](int AIndex, int AProp, bool AStyleValue) {
    switch (AProp) {
      case CellBorderPropColor: cell->SetBorderColor(AIndex, AStyleValue ? data->GetBorderColor(AIndex) : Red); break;
      case CellBorderPropLineWeight:
        cell->SetBorderLineWeight(AIndex, AStyleValue ? data->GetBorderLineWeight(AIndex) : 0.35);
        break;
      default: cell->SetBorderVisible(AIndex, AStyleValue ? data->GetBorderVisible(AIndex) : false);
    }
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CellBorderOverrideBit(c.Index, c.Prop), c.Bit) << c.Index << "/" << c.Prop;
    EXPECT_EQ(CellBorderFlagBit(c.Index), c.Flag) << c.Index;
    set(c.Index, c.Prop, false);
    EXPECT_EQ(cell->GetOverrideFlag(), c.Bit) << c.Index << "/" << c.Prop;
    EXPECT_EQ(cell->GetFlags(), c.Flag) << c.Index << "/" << c.Prop;
    set(c.Index, c.Prop, true);
    EXPECT_EQ(cell->GetOverrideFlag(), 0) << c.Index << "/" << c.Prop;
    EXPECT_EQ(cell->GetFlags(), 0) << c.Index << "/" << c.Prop;
  }
  // Without style every border value is the cell's own and sets its bit.
  table.Style = nullptr;
  cell->SetBorderVisible(CellBorderTop, true);
  EXPECT_EQ(cell->GetOverrideFlag(), 0x4000 << 3);
  EXPECT_EQ(cell->GetFlags(), 1);
  // Indexes outside the six are refused and read as a default border.
  cell->SetBorderColor(9, Red);
  EXPECT_TRUE(SameColorCADValue(cell->GetBorderColor(9), ColorCADByBlock));
  EXPECT_TRUE(SameColorCADValue(cell->GetBorderColor(-1), ColorCADByBlock));
}

TEST(TableCells, BordersZeroAndThreeAreAlwaysTheCellsOwn)
{
  TTableDouble table(1, 3);
  TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
  table.Style = style.get();
  TkvAcadTableCellStyle* data = style->GetCellStyle(cttData);
  for (int i = 0; i < CellBorderCount; ++i) {
    data->SetBorderColor(i, Red);
    data->SetBorderLineWeight(i, 0.5);
    data->SetBorderVisible(i, false);
  }
  TkvAcadTableCell* cell = table.GetCell(0, 2);
  for (int i = 0; i < CellBorderCount; ++i) {
    const bool own = i == 0 || i == 3;
    EXPECT_TRUE(SameColorCADValue(cell->GetBorderColor(i), own ? ColorCADByBlock : Red)) << i;
    EXPECT_EQ(cell->GetBorderLineWeight(i), own ? -2.0 : 0.5) << i;
    EXPECT_EQ(cell->GetBorderVisible(i), own) << i;
  }
  // SameBorder compares what each cell shows.
  TkvAcadTableCell* above = table.GetCell(0, 1);
  style->GetCellStyle(cttHeader)->SetBorderColor(CellBorderBottom, Red);
  style->GetCellStyle(cttHeader)->SetBorderLineWeight(CellBorderBottom, 0.5);
  EXPECT_FALSE(above->SameBorder(CellBorderBottom, cell, CellBorderTop));
  style->GetCellStyle(cttHeader)->SetBorderVisible(CellBorderBottom, false);
  EXPECT_TRUE(above->SameBorder(CellBorderBottom, cell, CellBorderTop));
  cell->SetBorderLineWeight(CellBorderTop, 0.25);
  EXPECT_FALSE(above->SameBorder(CellBorderBottom, cell, CellBorderTop));
}

TEST(TableCells, RectanglesAndMergedRegions)
{
  // Widths 1, 2, 3; heights 0.5, 1, 1.5, 2.
  TTableDouble table(3, 4);
  ExpectRect(table.GetCell(2, 1)->GetRect(), 3, -0.5, 6, -1.5);
  ExpectRect(table.GetCell(0, 0)->GetRect(), 0, 0, 1, -0.5);
  // A cell placed past the table takes the sizes the table gives there (the last ones).
  TkvAcadTableCell loose(&table, cttData, 6, 5);
  ExpectRect(loose.GetRect(), 12, -9, 15, -11);

  table.Merge(1, 1, 2, 3);  // columns 1-2, rows 1-3
  TkvAcadTableCell* base = table.GetCell(1, 1);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) {
      TkvAcadTableCell* cell = table.GetCell(c, r);
      EXPECT_EQ(cell->GetBaseCell(), base) << c << "," << r;
      ExpectRect(cell->GetMergedRect(), 1, -0.5, 6, -5);
      const TRect range = cell->BaseCellRange();
      EXPECT_EQ(range, cell == base ? (TRect{1, 1, 1, 1}) : (TRect{1, 1, 2, 3}));
    }
  EXPECT_EQ(table.GetCell(2, 3)->CellRange(), (TRect{2, 3, 2, 3}));
  EXPECT_EQ(table.GetCell(0, 2)->GetBaseCell(), table.GetCell(0, 2));
  ExpectRect(table.GetCell(0, 2)->GetMergedRect(), 0, -1.5, 1, -3);
}

TEST(TableCells, MergeDataFromAFileStayInsideTheTable)
{
  TTableDouble table(3, 3);  // widths 1, 2, 3; heights 0.5, 1, 1.5
  struct TCase {
    int Col, Row;
    bool Base;
    int MergedWidth, MergedHeight, SpanX, SpanY;
    int BaseCol, BaseRow;  // the cell GetBaseCell answers
    double Right, Bottom;  // of GetMergedRect
  };
  const TCase cases[] = {
      // A base cell whose region reaches far past the table: clipped at the last column and row.
      {1, 1, true, 1000000, INT_MAX, 999999, INT_MAX - 1, 1, 1, 6, -3},
      // A covered cell whose spans lead outside the table: no base cell found, the cell answers itself.
      {2, 2, false, 1, 1, INT_MAX, INT_MAX, 2, 2, 6, -3},
      {2, 2, false, 1, 1, -5, -7, 2, 2, 6, -3},
      // Negative merged sizes count as one cell.
      {0, 0, true, -4, -9, 1, 1, 0, 0, 1, -0.5},
  };
  for (const TCase& c : cases) {
    TTableDouble t(3, 3);
    TkvAcadTableCell* cell = t.GetCell(c.Col, c.Row);
    cell->SetIsBaseCell(c.Base);
    cell->SetMergedWidth(c.MergedWidth);
    cell->SetMergedHeight(c.MergedHeight);
    cell->SetSpanX(c.SpanX);
    cell->SetSpanY(c.SpanY);
    EXPECT_EQ(cell->GetBaseCell(), t.GetCell(c.BaseCol, c.BaseRow)) << c.Col << "," << c.Row;
    const TFRect r = cell->GetMergedRect();
    EXPECT_DOUBLE_EQ(r.Right, c.Right) << c.Col << "," << c.Row;
    EXPECT_DOUBLE_EQ(r.Bottom, c.Bottom) << c.Col << "," << c.Row;
  }

  // A covered cell whose walk ends at a base cell that does not cover it answers itself.
  table.Merge(0, 0, 2, 2);
  TkvAcadTableCell* stray = table.GetCell(2, 1);
  stray->SetIsBaseCell(false);
  stray->SetSpanX(0);
  stray->SetSpanY(-1);  // its walk goes up to the base cell (2, 0), whose region is that cell alone
  EXPECT_EQ(stray->GetBaseCell(), stray);
  // A cell placed outside the table, or of no table, answers itself.
  TkvAcadTableCell outside(&table, cttData, 7, -2);
  outside.SetIsBaseCell(false);
  EXPECT_EQ(outside.GetBaseCell(), &outside);
  TkvAcadTableCell alone(nullptr, cttData, 0, 0);
  alone.SetIsBaseCell(false);
  alone.SetMergedWidth(5);
  EXPECT_EQ(alone.GetBaseCell(), &alone);
  ExpectRect(alone.GetMergedRect(), 0, 0, 0, 0);
}

TEST(TableCells, CopyTakesDataAndOwnStyleAndRecomputesBorderFlags)
{
  TTableDouble table(2, 3);
  TObjectPtr<TkvDXFField> field(new TkvDXFField());
  TkvAcadTableCell* source = table.GetCell(0, 2);
  source->SetText(u"A1");
  source->SetAttdefValue(u"V");
  source->SetRotation(90);
  source->SetField(field.get());
  source->SetTextColor(Red);
  source->SetOverrideFlag(CellBorderOverrideBit(CellBorderLeft, CellBorderPropVisible));
  source->SetFlags(0);  // stale flags, as a file may give them

  TTableDouble other(2, 3);
  TkvAcadTableCell* copy = other.GetCell(1, 1);
  copy->Assign(*source);
  EXPECT_EQ(copy->GetText(), u"A1");
  EXPECT_EQ(copy->GetAttdefValue(), u"V");
  EXPECT_EQ(copy->GetRotation(), 90.0f);
  EXPECT_EQ(copy->GetField(), field.get());
  EXPECT_EQ(copy->GetCol(), 0);
  EXPECT_EQ(copy->GetRow(), 2);
  EXPECT_TRUE(SameColorCADValue(copy->GetTextColor(), Red));
  EXPECT_EQ(copy->GetFlags(), CellBorderFlagBit(CellBorderLeft));
  EXPECT_EQ(copy->GetAcadTable(), &other);
  EXPECT_EQ(copy->CellProps()->GetAcadTableStyle(), other.Properties.get());
  // The cells count their field: it lives while they refer to it.
  TkvDXFField* shown = field.release();
  source->SetField(nullptr);
  EXPECT_EQ(copy->GetField(), shown);
  copy->SetField(nullptr);  // the last reference: the field goes (the leak checker would tell otherwise)
}

TEST(TableCells, TableSizeFromAFileIsBoundedBeforeAllocation)
{
  struct TCase {
    int64_t Cols, Rows;
    uint64_t BytesLeft;
    uint32_t PerItem;
    bool Fits;
  };
  const TCase cases[] = {
      {3, 3, 1000, 10, true},           // 9 cells + 3 widths + 3 heights = 15 items of 10 bytes
      {3, 3, 149, 10, false},           // one byte short
      {0, 0, 0, 10, true},              // an empty table
      {-1, 3, 1u << 30, 1, false},      // a negative count
      {1024, 1024, ~0ull, 0, true},     // exactly the largest table
      {1025, 1024, ~0ull, 0, false},    // one column more
      {0, MaxAcadTableCells + 1, ~0ull, 0, false},  // rows without columns still allocate rows
      {INT64_MAX, INT64_MAX, ~0ull, 1, false},      // no overflow into a small product
      {1000, 1000, 1000000, 1, false},  // a million cells in a megabyte: not even one byte each
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AcadTableSizeFits(c.Cols, c.Rows, c.BytesLeft, c.PerItem), c.Fits) << c.Cols << " x " << c.Rows;
}

TEST(TableStyles, DefaultsCopyLoadAndLinks)
{
  TTextDocument d;
  RegisterTextClasses();
  EXPECT_EQ(GlobalkvTypes().GetClassByName(TkvObject::GetXMLName(TkvDXFAcadTableStyle::StaticClass())),
            TkvDXFAcadTableStyle::StaticClass());

  TObjectPtr<TkvDXFAcadTableStyle> style(new TkvDXFAcadTableStyle());
  EXPECT_EQ(style->GetHorzCellMargin(), 0.06);
  EXPECT_EQ(style->GetVertCellMargin(), 0.06);
  EXPECT_EQ(style->EntName(), u"ACADTABLESTYLE");
  for (const TkvAcadTableCellType t : {cttData, cttTitle, cttHeader}) {
    EXPECT_EQ(style->GetCellStyle(t)->GetCellType(), t);
    EXPECT_EQ(style->GetCellStyle(t)->GetAcadTableStyle(), style.get());
  }
  // A type outside the three reads the data style.
  EXPECT_EQ(style->GetCellStyle(static_cast<TkvAcadTableCellType>(7)), style->GetCellStyle(cttData));

  // Load: every cell style without text style gets STANDARD.
  style->GetCellStyle(cttTitle)->SetTextStyle(d.DejaVu);
  style->Loaded(d.Doc.get());
  EXPECT_EQ(style->GetCellStyle(cttData)->GetTextStyle(), d.Standard);
  EXPECT_EQ(style->GetCellStyle(cttHeader)->GetTextStyle(), d.Standard);
  EXPECT_EQ(style->GetCellStyle(cttTitle)->GetTextStyle(), d.DejaVu);

  // A deferred text style reference is resolved in the STYLE table.
  TObjectPtr<TkvLinkObject> link(new TkvLinkObject(u"DEJAVU"));
  style->GetCellStyle(cttHeader)->SetTextStyle(link.get());
  style->ResolveLinks(d.Doc.get());
  EXPECT_EQ(style->GetCellStyle(cttHeader)->GetTextStyle(), d.DejaVu);

  // A copy takes every value and copies the cell styles, which stay its own.
  style->SetName(u"MINE");
  style->SetDescription(u"grid");
  style->SetFlags(3);
  style->SetFlowDirection(1);
  style->SetTitleSuppressed(true);
  style->SetHorzCellMargin(0.1);
  style->GetCellStyle(cttData)->SetFillColor(Blue);
  TObjectPtr<TkvDXFAcadTableStyle> copy(new TkvDXFAcadTableStyle());
  copy->AssignEntity(style.get());
  EXPECT_EQ(copy->GetName(), u"MINE");
  EXPECT_EQ(copy->GetDescription(), u"grid");
  EXPECT_EQ(copy->GetFlags(), 3);
  EXPECT_EQ(copy->GetFlowDirection(), 1);
  EXPECT_TRUE(copy->GetTitleSuppressed());
  EXPECT_FALSE(copy->GetHeaderSuppressed());
  EXPECT_EQ(copy->GetHorzCellMargin(), 0.1);
  EXPECT_EQ(copy->GetVertCellMargin(), 0.06);
  EXPECT_TRUE(SameColorCADValue(copy->GetCellStyle(cttData)->GetFillColor(), Blue));
  EXPECT_EQ(copy->GetCellStyle(cttHeader)->GetTextStyle(), d.DejaVu);
  EXPECT_NE(copy->GetCellStyle(cttData), style->GetCellStyle(cttData));
  EXPECT_EQ(copy->GetCellStyle(cttData)->GetAcadTableStyle(), copy.get());

  // The cell styles let their text styles go before the document's styles do.
  copy.reset();
  style.reset();
}
