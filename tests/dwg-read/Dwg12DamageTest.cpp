// Damaged R12-and-older files read as what they are: a changed byte that breaks the structure the header and the
// records state (a record read past its length, records running past their section, a type code that names no kind,
// an index of no entry, a table whose place the header gives wrongly, a block without its end) or, in R11 and R12
// files, any changed byte of a record, a table entry or the header (their CRCs) is a load warning naming the section
// and the byte; the sound file gives none.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "Dwg12TestSupport.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayers.h"
#include "dwg-read/DWG12.h"
#include "support/DWG12Writer.h"

namespace dwg12test {

using qtest::DWG12Block;
using qtest::DWG12Entity;
using qtest::DWG12Writer;

namespace {

// The load warnings of a read of ABytes (a refusal is a failure of the test).
std::vector<std::string> Dwg12Warnings(const std::string& ABytes)
{
  qtest::DWG12ReadSession session(ABytes, Dwg12VersionOfFile(ABytes));
  std::vector<std::string> out;
  try {
    session.Read();
  } catch (const std::exception& e) {
    session.Document->SetStatus(stDefault);
    ADD_FAILURE() << "refused: " << e.what();
    return out;
  }
  for (const UnicodeString& warning : session.Reader->FLoadWarnings) out.push_back(UnicodeToUtf8(warning));
  return dwgtest::BesidesUnknownHeaderPlaces(out);
}

// A drawing of three lines, a block of a point and an insert of it; its BLOCK table names the block, its layer table
// holds "0" and "WALLS".
DWG12Writer Dwg12Drawing(const std::string& AVersion)
{
  DWG12Writer w = Dwg12Basic(AVersion);
  w.AddLayer("WALLS", 3);
  w.AddBlockRecord("DOT");
  DWG12Block dot;
  dot.Name = "DOT";
  DWG12Entity point;
  point.Type = 2;
  point.Data.Point2(1, 1);
  if (w.HasVPortTable()) point.Data.RD(0);  // R10 on: a point of flags 0 is 3D
  dot.Entities = {point};
  w.Blocks = {dot};
  const bool flat = !w.HasVPortTable();  // R9 lines are 2D
  w.Entities = {qtest::DWG12Line(0, 0, 10, 0, flat), qtest::DWG12Line(10, 0, 10, 10, flat),
                qtest::DWG12Line(10, 10, 0, 10, flat), qtest::DWG12Insert(0, 5, 5)};
  return w;
}

// The byte ABytes[AAt] set to AValue.
std::string Dwg12Set(std::string ABytes, size_t AAt, uint8_t AValue)
{
  ABytes.at(AAt) = static_cast<char>(AValue);
  return ABytes;
}

// AValue written over the four bytes at AAt.
std::string Dwg12Patched4(std::string ABytes, size_t AAt, uint32_t AValue)
{
  for (int i = 0; i < 4; ++i) ABytes.at(AAt + i) = static_cast<char>(AValue >> (8 * i));
  return ABytes;
}

}  // namespace

TEST(Dwg12Damage, DamageThatTheStructureOrTheCRCsShowIsAWarningNamingSectionAndByte)
{
  struct Case {
    const char* What;
    const char* Version;
    // The damaged file from the sound one and its layout.
    std::string (*Damage)(const std::string&, const DWG12Writer&);
    // What one warning holds.
    std::vector<std::string> Says;
  };
  using W = const DWG12Writer&;
  using S = const std::string&;
  const Case cases[] = {
      // R9 (no check values): the first line's length 48 stated as 48 + 256: the walk runs past the section, and
      // the three records after the line (two lines and the insert) are counted as left out.
      {"a record length changed", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 3, 1); },
       {"The entities section of the DWG file (bytes ",
        " leaves 256 bytes of its length of 304 bytes unread; its records run ",
        "; the 3 records after the LINE record at byte "}},
      // The first line's flags gain thickness: its fields reach past its length.
      {"record flags changed", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 1, 0x0C); },
       {"the LINE record at byte ", " reads 8 bytes past its length of 48 bytes"}},
      {"a type code of no kind", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 48, 57); },
       {"the record at byte ", " has type code 57, which names no kind of entity"}},
      {"a layer index of no entry", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 4, 9); },
       {"the LINE record at byte ", " refers to layer 9, which its table does not hold"}},
      {"the insert's block index of no entry", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 3 * 48 + 8, 4); },
       {"the INSERT record at byte ", " refers to block 4, which its table does not hold"}},
      {"a layer's line type index of no entry", "AC1004",
       [](S b, W) { return Dwg12Set(b, size_t((b[54 + 6] & 0xFF) | (b[54 + 7] & 0xFF) << 8) + 1 + 32 + 2, 7); },
       {"The layer table of the DWG file (bytes ", "entry 1, at byte ", " refers to line type 7"}},
      // The layer table's count 2 stated as 1: its second entry lies between two tables.
      {"a table count changed", "AC1004", [](S b, W) { return Dwg12Set(b, 54 + 2, 1); },
       {"The file header of the DWG file is damaged: it leaves 37 bytes between the layer table (bytes "}},
      {"the blocks section's end changed", "AC1004",
       [](S b, W w) { return Dwg12Patched4(b, 36, uint32_t(w.LastLayout().BlockEnd - 1)); },
       {"The file header of the DWG file is damaged: it gives the blocks section "}},
      // The block's end record becomes a sequence end: the block runs to the end of the section.
      {"an end-of-block record changed", "AC1004",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().BlockEnd) - 8, 17); },
       {"The blocks section of the DWG file (bytes ", "has no end-of-block record before byte "}},
      // R12: a coordinate's byte, the header's extents, a layer's colour: the CRCs tell.
      {"R12: a coordinate changed", "AC1009",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Entities) + 58 + 8 + 3, 0x77); },
       {"The entities section of the DWG file (bytes ", "the LINE record at byte ", " fails its CRC check"}},
      {"R12: a header value changed", "AC1009", [](S b, W) { return Dwg12Set(b, 150, 0x12); },
       {"The file header of the DWG file is damaged: its CRC (bytes 0 to "}},
      {"R12: a layer's colour changed", "AC1009",
       [](S b, W) { return Dwg12Set(b, size_t((b[54 + 6] & 0xFF) | (b[54 + 7] & 0xFF) << 8) + 1 + 34, 5); },
       {"The layer table of the DWG file (bytes ", "entry 1, at byte ", " fails its CRC check"}},
      {"R12: a block's point changed", "AC1009",
       [](S b, W w) { return Dwg12Set(b, size_t(w.LastLayout().Blocks) + 26 + 12, 0x41); },
       {"The blocks section of the DWG file (bytes ", "the POINT record at byte ", " fails its CRC check"}},
  };
  for (const char* version : {"AC1004", "AC1009"}) {
    SCOPED_TRACE(version);
    EXPECT_THAT(Dwg12Warnings(Dwg12Drawing(version).Build()), testing::IsEmpty()) << "the sound file";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const DWG12Writer w = Dwg12Drawing(c.Version);
    const std::string damaged = c.Damage(w.Build(), w);
    const std::vector<std::string> warnings = Dwg12Warnings(damaged);
    std::vector<testing::Matcher<std::string>> all;
    for (const std::string& text : c.Says) all.push_back(testing::HasSubstr(text));
    EXPECT_THAT(warnings, testing::Contains(testing::AllOfArray(all))) << testing::PrintToString(warnings);
  }
}

TEST(Dwg12Damage, ALayerColourNoLayerTakesReadsAsSeven)
{
  // By block (0) and beyond the palette are no colours of a layer, which the DXF reader reads as 7 too; a layer that
  // is off keeps its sign.
  struct Case {
    int16_t Colour;
    uint32_t Read;
    bool Visible;
  };
  for (const Case& c : {Case{0, 7, true}, Case{300, 7, true}, Case{-300, 7, false}, Case{5, 5, true}}) {
    SCOPED_TRACE(c.Colour);
    DWG12Writer w = Dwg12Basic("AC2.10");
    w.AddLayer("WALLS", c.Colour);
    const std::vector<std::string> warnings = Dwg12Warnings(w.Build());
    if (c.Read == 7)
      EXPECT_THAT(warnings, testing::ElementsAre("The layer table entry 'WALLS' holds the colour " +
                                                 std::to_string(c.Colour) +
                                                 ", which no layer takes (1 to 255, negative for a layer that is "
                                                 "off): it was read as " + (c.Visible ? "7" : "-7")));
    else
      EXPECT_THAT(warnings, testing::IsEmpty());
    Dwg12Read read(w);
    auto* layer = EntityAs<TkvDXFLayer>(read.Doc().GetSection(csLayers)->FindEntByName(u"WALLS"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetColorCAD().Color, c.Read);
    EXPECT_EQ(layer->GetVisible(), c.Visible);
  }
}

TEST(Dwg12Damage, BlocksBeforeR11RunToTheSectionsEnd)
{
  // Before R11 the blocks section closes with its last block's end record, no sentinel: a block whose last entity
  // lies in the section's last 32 bytes keeps it (it was taken for the sentinel of later files and lost).
  DWG12Writer w = Dwg12Drawing("AC1006");
  DWG12Entity point;  // 24 bytes: a 2D point (flag 0x04)
  point.Type = 2;
  point.Flags = 0x04;
  point.Data.Point2(2, 2);
  w.Blocks[0].Entities = {point};
  EXPECT_THAT(Dwg12Warnings(w.Build()), testing::IsEmpty());
  Dwg12Read read(w);
  TkvDXFEntity* dot = read.Doc().GetSection(csBlocks)->FindEntByName(u"DOT");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->GetCount(), 1);
}

TEST(Dwg12Damage, AStyleOfR2FillsItsShorterEntry)
{
  // R2.x text style entries are 130 bytes, their font names 64: the name ends with the entry.
  DWG12Writer w = Dwg12Drawing("AC2.10");
  w.StyleSize = 130;
  EXPECT_THAT(Dwg12Warnings(w.Build()), testing::IsEmpty());
  Dwg12Read read(w);
  auto* style = read.Doc().GetSection(csStyles)->FindEntByName(u"STANDARD");
  ASSERT_NE(style, nullptr);
}

}  // namespace dwg12test
