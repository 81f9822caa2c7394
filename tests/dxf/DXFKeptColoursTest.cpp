// A true colour and the index colour a file gives beside it are two values, and a colour-book name a third: every
// version written keeps the index colour the file gave (computing one from the RGB value only where the file gave
// none, and then never 0 or 256, which are by block and by layer), writes the true colour and its book name where
// the version holds them, and says what it left out where it does not. The drawing is made here: layers and lines
// of another program's drawing, true black beside index colours 7, 2, 18 and 178.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "foundation/kvFunctionColors.h"

namespace keptcolours {

using dxfrtest::TGroups;

TGroups Layer(const std::string& AHandle, const std::string& AName, const TGroups& AColour)
{
  TGroups out{{0, "LAYER"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"},
              {2, AName},    {70, "0"}};
  out.insert(out.end(), AColour.begin(), AColour.end());
  out.push_back({6, "CONTINUOUS"});
  return out;
}

TGroups Line(const std::string& AHandle, const TGroups& AColour)
{
  TGroups out{{0, "LINE"}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}};
  out.insert(out.end(), AColour.begin(), AColour.end());
  const TGroups rest{{100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The drawing, R2013.
std::string ColoursDXF()
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1027"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const TGroups ltypes = dxfrtest::Table(
      "LTYPE", {{0, "LTYPE"}, {5, "14"}, {2, "CONTINUOUS"}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0"}});
  const TGroups layers = dxfrtest::Table(
      "LAYER", dxfrtest::Concat({Layer("20", "0", {{62, "7"}}), Layer("21", "BLACK7", {{62, "7"}, {420, "0"}}),
                                 Layer("22", "GREEN94", {{62, "94"}, {420, "32768"}}),
                                 Layer("23", "OFF2", {{62, "-2"}, {420, "0"}}),
                                 Layer("24", "RGBONLY", {{420, "0"}})}));
  const TGroups entities = dxfrtest::Concat({
      Line("A1", {{62, "7"}, {420, "0"}}),
      Line("A2", {{62, "18"}, {420, "0"}}),
      Line("A3", {{420, "0"}}),
      Line("A4", {{62, "178"}, {420, "3355443"}, {430, "RAL CLASSIC$RAL 7016"}, {440, "33554559"}}),
      Line("A5", {{62, "2"}, {370, "50"}}),
      Line("A6", {{62, "256"}, {420, "16711680"}}),
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header),
                           dxfrtest::Section("TABLES", dxfrtest::Concat({ltypes, layers})),
                           dxfrtest::Section("ENTITIES", entities)});
}

// A record's colour as the file gives it: its index colour (62, sign dropped) and, where it has one, its true colour
// (420) and colour-book name (430). Key: "LAYER:" and the name, or an entity's handle.
struct TColour {
  const char* Key;
  int Index;
  const char* True;
  const char* Book;
};
const TColour Colours[] = {
    {"LAYER:BLACK7", 7, "0", nullptr},
    {"LAYER:GREEN94", 94, "32768", nullptr},
    {"LAYER:OFF2", 2, "0", nullptr},
    // No index colour given: the nearest of 1 to 255, never 0 (by block).
    {"LAYER:RGBONLY", 18, "0", nullptr},
    {"A1", 7, "0", nullptr},
    {"A2", 18, "0", nullptr},
    {"A3", 18, "0", nullptr},
    {"A4", 178, "3355443", "RAL CLASSIC$RAL 7016"},
    {"A5", 2, nullptr, nullptr},
    // 256 (by layer) beside a true colour is no index colour: the nearest stands for it. Pure red is the palette's
    // colour 1 itself: nothing is lost where it goes out as 1 alone.
    {"A6", 1, "16711680", nullptr},
};
constexpr int TrueColours = 8;  // the records above with a true colour the palette does not hold

std::vector<dxftest::TGroup> RecordOf(const std::vector<dxftest::TGroup>& AGroups, const std::string& AKey)
{
  const bool layer = AKey.rfind("LAYER:", 0) == 0;
  for (const auto& record : dxftest::Records(AGroups, layer ? "LAYER" : "LINE"))
    if (dxftest::ValueOf(record, layer ? 2 : 5) == (layer ? AKey.substr(6) : AKey)) return record;
  return {};
}

// What the writers warn of the drawing where a version holds no true colours or colour books, and no line weights.
const std::vector<std::string> ColourLosses = {
    "the true colours of " + std::to_string(TrueColours) +
        " records were written as their index colours: the version written holds no true colours",
    "the colour-book name of 1 record was left out: the version written holds no colour books",
};
const std::string WeightLoss = "the line weight of 1 record was left out: the version written holds no line weights";

// Each record of Colours as AGroups hold it: its index colour (62, sign dropped), and its true colour and book name
// where the version written holds them (AHolds).
void ExpectColours(const std::vector<dxftest::TGroup>& AGroups, bool AHolds)
{
  for (const TColour& c : Colours) {
    SCOPED_TRACE(c.Key);
    const std::vector<dxftest::TGroup> record = RecordOf(AGroups, c.Key);
    ASSERT_FALSE(record.empty());
    const std::string index = dxftest::ValueOf(record, 62);
    EXPECT_EQ(index.empty() || index[0] != '-' ? index : index.substr(1), std::to_string(c.Index));
    EXPECT_EQ(dxftest::ValueOf(record, 420), AHolds && c.True ? c.True : "<none>");
    EXPECT_EQ(dxftest::ValueOf(record, 430), AHolds && c.Book ? c.Book : "<none>");
  }
}

}  // namespace keptcolours

namespace kc = keptcolours;

TEST(DXFKeptColours, TheReaderKeepsTheIndexColourBesideTheTrueColour)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kc::ColoursDXF());
  // The model holds no transparency: the read says so.
  EXPECT_EQ(dxf->LoadWarnings(),
            std::vector<UnicodeString>{u"the transparency of 1 entity was left out: the drawing model holds none"});
  TkvDXFConverter* document = dxf->GetConverter();
  const TkvColorCAD black7 = document->LayerByName(u"BLACK7")->GetColorCAD();
  EXPECT_EQ(black7.Active, acRGBColor);
  EXPECT_EQ(black7.Color, 0u);
  EXPECT_EQ(black7.Index, 7);
  EXPECT_EQ(document->LayerByName(u"OFF2")->GetColorCAD().Index, 2);
  EXPECT_FALSE(document->LayerByName(u"OFF2")->GetVisible());
  EXPECT_EQ(document->LayerByName(u"RGBONLY")->GetColorCAD().Index, 0);
  const TkvColorCAD book = document->GetSection(csEntities)->FindEntByHandle(0xA4)->GetColorCAD();
  EXPECT_EQ(book.Color, 0x333333u);
  EXPECT_EQ(book.Index, 178);
  EXPECT_EQ(book.AlbumString, u"RAL CLASSIC$RAL 7016");
}

TEST(DXFKeptColours, EveryVersionKeepsTheFileIndexColourAndWarnsWhatItCannotHold)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kc::ColoursDXF());
  for (const TkvDWGVersion version : {acR12, acR13, acR2000, acR2004, acR2013}) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::vector<std::string> warnings;
    const std::vector<dxftest::TGroup> groups = dxftest::Groups(dxftest::Write(*dxf, version, &warnings));
    const bool holds = version >= acR2004;
    kc::ExpectColours(groups, holds);
    EXPECT_EQ(dxftest::ValueOf(kc::RecordOf(groups, "LAYER:OFF2"), 62), "-2");
    std::vector<std::string> expected = holds ? std::vector<std::string>{} : kc::ColourLosses;
    if (version < acR2000) expected.push_back(kc::WeightLoss);
    EXPECT_EQ(warnings, expected);
  }
}

TEST(DXFKeptColours, ThroughDWGTheFileIndexColourStays)
{
  // An R2000 DWG holds the index colour alone (CMC), the one the file gave; its loss is warned as the DXF writer
  // warns it.
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kc::ColoursDXF());
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf, &warnings);
  EXPECT_EQ(warnings, kc::ColourLosses);
  kc::ExpectColours(dxftest::Groups(dxftest::Write(*dwg, acR2013)), false);
}
