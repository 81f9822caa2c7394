// TABLESTYLE records built with the bit writer: R13 to R2007 read the settings and the three cell styles with their
// borders (line weight in hundredths, a negative weight kept as it is) and colours (an index, or 0 and the colour
// value); R2007's value data of the cell styles and R2010's whole style are not read, which the load warns.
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
    if (V >= acR2007) d.BS(static_cast<int16_t>(512 + cell)), d.BS(static_cast<int16_t>(cell));  // data, unit type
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
      EXPECT_FALSE(cell->GetValueDataGiven());
    }
    // R2007 gives each cell style value data the reader does not read: the load warning says so.
    std::vector<UnicodeString> warnings;
    if (version >= acR2007)
      warnings.push_back(u"the data types, unit types and value formats of the cell styles of 1 table style were left "
                         u"out: the DWG reader does not read them in R2007 files");
    EXPECT_EQ(read.Read.Reader.FLeftOut.Warnings(), warnings);
    // Filed in the dictionary of table styles when it has no owner.
    EXPECT_TRUE(read.Read.Reader.GetDictionary(u"TABLESTYLES")->IndexOfEntity(style) >= 0);
  }
  // R2010: nothing is read, the model keeps its defaults, and the load warning says so.
  EntityRead read(acR2010, {{0x40, TableStyle2Record(acR2010)}});
  auto* style = read.LoadAs<TkvDXFAcadTableStyle>(0x40);
  ASSERT_TRUE(style);
  EXPECT_FALSE(read.Failed());
  EXPECT_TRUE(style->GetDescription().empty());
  EXPECT_FALSE(style->GetTitleSuppressed());
  EXPECT_EQ(read.Read.Reader.FLeftOut.Warnings(),
            std::vector<UnicodeString>{u"the settings and cell styles of 1 table style were left out (each holds "
                                       u"those of a new style): the DWG reader reads none of R2010 and later"});
}

}  // namespace entity2_tablestyle_test
