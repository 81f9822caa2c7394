// TABLESTYLE records built with the bit writer: R13 to R2007 read the settings and the three cell styles with their
// borders (line weight in hundredths, a negative weight kept as it is) and colours (an index, or 0 and the colour
// value), R2007 with each cell style's value data; R2010 and later read the title, header and data cell styles of the
// style's list and the margins of the table's own, and warn what else a cell style holds.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "text/DXFConvTableStyles.h"

namespace entity2_tablestyle_test {

using entitytest::EntityRead;
using qtest::DWGRecordWriter;

std::vector<uint8_t> TableStyle2Record(TkvDWGVersion V)
{
  DWGRecordWriter w(V, 90, 0x40);
  w.ObjectCommon();
  w.TV(u"for parts lists");
  auto& d = w.D();
  d.BS(1);      // flow direction
  d.BS(3);      // flags
  d.BD(0.25);   // horizontal margin
  d.BD(0.125);  // vertical margin
  d.B(true);    // title suppressed
  d.B(false);   // header suppressed
  for (int cell = 0; cell < 3; ++cell) {
    d.BD(1.5 + cell);  // text height
    d.BS(5);           // alignment
    d.BS(static_cast<int16_t>(cell + 1));  // text colour
    // The fill colour: as an index, then as AutoCAD's files of every release hold it: BS 0, the colour value (C3 an
    // index, C8 none) and RC 0.
    if (cell == 0) {
      d.BS(7);
    } else {
      d.BS(0);
      d.BL(static_cast<int32_t>(cell == 1 ? 0xC3000007u : 0xC8000000u));
      d.RC(0);
    }
    d.B(cell == 1);
    for (int j = 0; j < CellBorderCount; ++j) {
      d.BS(static_cast<int16_t>(j == 0 ? 25 : -1));
      d.B(j != 2);
      d.BS(3);
    }
    // R2007: the data type (the general type is 512, which takes a BL's 32 bits), the unit type and the format.
    if (V >= acR2007) {
      d.BL(512 + cell);
      d.BL(cell);
      w.TV(cell == 2 ? u"%lu2%pr3" : u"");
    }
  }
  w.BeginHandles();
  w.OwnerHandles(0);
  for (int i = 0; i < 3; ++i) w.H(5, 0);
  return w.Record();
}

TEST(Entity2TableStyle, CellStylesAndBordersBeforeR2010)
{
  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2004, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, TableStyle2Record(version)}});
    auto* style = read.LoadAs<TkvDXFAcadTableStyle>(0x40);
    ASSERT_TRUE(style);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(style->GetDescription(), u"for parts lists");
    EXPECT_EQ(style->GetFlowDirection(), 1);
    EXPECT_EQ(style->GetFlags(), 3);
    EXPECT_EQ(style->GetHorzCellMargin(), 0.25);
    EXPECT_EQ(style->GetVertCellMargin(), 0.125);
    EXPECT_TRUE(style->GetTitleSuppressed());
    EXPECT_FALSE(style->GetHeaderSuppressed());
    for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
      const TkvAcadTableCellStyle* cell = style->GetCellStyle(type);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->GetTextHeight(), 1.5 + static_cast<int>(type));
      EXPECT_EQ(cell->GetTextColor().Color, static_cast<uint32_t>(type + 1));
      EXPECT_EQ(cell->GetFillColor().Color, type == cttHeader ? 257u : 7u);
      EXPECT_EQ(cell->GetBkColorOn(), type == cttTitle);
      EXPECT_DOUBLE_EQ(cell->GetBorderLineWeight(0), 0.25);
      EXPECT_EQ(cell->GetBorderLineWeight(1), -1);
      EXPECT_FALSE(cell->GetBorderVisible(2));
      EXPECT_EQ(cell->GetBorderColor(5).Color, 3u);
      EXPECT_EQ(cell->GetValueDataGiven(), version >= acR2007);
      if (version >= acR2007) {
        EXPECT_EQ(cell->GetDataType(), 512 + static_cast<int>(type));
        EXPECT_EQ(cell->GetUnitType(), static_cast<int>(type));
        EXPECT_EQ(cell->GetValueFormat(), type == cttHeader ? u"%lu2%pr3" : u"");
      }
    }
    EXPECT_TRUE(read.Read.Reader.FLeftOut.Warnings().empty());
    // Filed in the dictionary of table styles when it has no owner.
    EXPECT_TRUE(read.Read.Reader.GetDictionary(u"TABLESTYLES")->IndexOfEntity(style) >= 0);
  }
}

// An R2010 style: the table's cell style (its margins are the style's), then the list of named cell styles, each with
// its content format and borders by edge (top 1, right 2, bottom 4, left 8, insides 16 and 32). AExtra adds what the
// model has no place for: a cell style of the user's and a rotated content.
std::vector<uint8_t> TableStyle2010Record(bool AExtra)
{
  DWGRecordWriter w(acR2010, 90, 0x40);
  w.ObjectCommon();
  auto& d = w.D();
  d.RC(0);
  w.TV(u"for parts lists");
  d.BL(8);
  d.BL(101);
  std::vector<uint64_t> handles = {0};  // the unknown one
  const auto color = [&](uint32_t AValue) {
    d.BS(0);
    d.BL(static_cast<int32_t>(AValue));
    d.RC(0);
  };
  const auto cellStyle = [&](double AHeight, int32_t AAlign, uint32_t AText, bool AFill, bool ABorders,
                             double ARotation, const std::u16string& AFormat) {
    d.BL(5);
    d.BS(1);
    d.BL(0);
    d.BL(0);
    color(AFill ? 0xC3000003u : 0xC8000000u);
    d.BL(1);
    d.BL(0);
    d.BL(0);
    d.BL(512);
    d.BL(2);
    w.TV(AFormat);
    d.BD(ARotation);
    d.BD(1);
    d.BL(AAlign);
    color(0xC3000000u | AText);
    handles.push_back(0x11);  // the text style
    d.BD(AHeight);
    d.BS(1);
    for (const double margin : {0.125, 0.25, 0.125, 0.25, 0.5, 0.5}) d.BD(margin);
    d.BL(ABorders ? 6 : 0);
    for (const int32_t edge : {1, 2, 4, 8, 16, 32}) {
      if (!ABorders) break;
      d.BL(edge);
      d.BL(0);
      d.BL(1);
      color(0xC3000000u | static_cast<uint32_t>(edge == 2 ? 5 : 0));
      d.BL(edge == 1 ? 25 : -2);
      handles.push_back(0);  // the line type
      d.BL(edge == 4 ? 1 : 0);
      d.BD(0.045);
    }
  };
  cellStyle(0.18, 1, 0, false, false, 0, u"");
  d.BL(4);
  d.BL(2);
  w.TV(u"Table");
  std::vector<std::u16string> names = {u"_TITLE", u"_HEADER", u"_DATA"};
  if (AExtra) names.push_back(u"Totals");
  d.BL(static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    d.BL(static_cast<int32_t>(i + 1));
    cellStyle(1.5 + static_cast<double>(i), static_cast<int32_t>(i + 4), static_cast<uint32_t>(i + 1), i == 1, true,
              AExtra && i == 2 ? 90 : 0, i == 2 ? u"%lu2" : u"");
    d.BL(static_cast<int32_t>(i + 1));
    d.BL(1);
    w.TV(names[i]);
  }
  w.BeginHandles();
  w.OwnerHandles(0);
  for (const uint64_t handle : handles) w.H(5, handle);
  return w.Record();
}

TEST(Entity2TableStyle, TheNamedCellStylesOfR2010AndLater)
{
  for (const bool extra : {false, true}) {
    SCOPED_TRACE(extra ? "with a cell style and a rotation the model has no place for" : "plain");
    EntityRead read(acR2010, {{0x40, TableStyle2010Record(extra)}});
    auto* style = read.LoadAs<TkvDXFAcadTableStyle>(0x40);
    ASSERT_TRUE(style);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(style->GetDescription(), u"for parts lists");
    EXPECT_EQ(style->GetVertCellMargin(), 0.125);
    EXPECT_EQ(style->GetHorzCellMargin(), 0.25);
    // The list gives title, header and data in that order.
    for (const auto& [type, place] : {std::pair{cttTitle, 0}, {cttHeader, 1}, {cttData, 2}}) {
      SCOPED_TRACE(place);
      const TkvAcadTableCellStyle* cell = style->GetCellStyle(type);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->GetTextHeight(), 1.5 + place);
      EXPECT_EQ(cell->GetCellAlignment(), place + 4);
      EXPECT_EQ(cell->GetTextColor().Color, static_cast<uint32_t>(place + 1));
      EXPECT_EQ(cell->GetBkColorOn(), place == 1);
      if (place == 1) EXPECT_EQ(cell->GetFillColor().Color, 3u);
      EXPECT_EQ(cell->GetDataType(), 512);
      EXPECT_EQ(cell->GetUnitType(), 2);
      EXPECT_EQ(cell->GetValueFormat(), place == 2 ? u"%lu2" : u"");
      EXPECT_TRUE(cell->GetValueDataGiven());
      EXPECT_DOUBLE_EQ(cell->GetBorderLineWeight(CellBorderTop), 0.25);
      EXPECT_EQ(cell->GetBorderLineWeight(CellBorderLeft), -2);
      EXPECT_FALSE(cell->GetBorderVisible(CellBorderBottom));
      EXPECT_TRUE(cell->GetBorderVisible(CellBorderRight));
      EXPECT_EQ(cell->GetBorderColor(CellBorderRight).Color, 5u);
    }
    std::vector<UnicodeString> warnings;
    if (extra)
      warnings.push_back(u"the cell style data of 1 table style beyond the title, header and data cell styles' text, "
                         u"colours, alignment, value format and borders (other cell styles, margins of a cell style, "
                         u"rotation, block scale, stacked contents, border kinds and line types) was left out: the "
                         u"drawing model holds none");
    EXPECT_EQ(read.Read.Reader.FLeftOut.Warnings(), warnings);
  }
}

}  // namespace entity2_tablestyle_test
