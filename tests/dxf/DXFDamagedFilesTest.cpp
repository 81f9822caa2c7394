// A damaged DXF file is never loaded as a whole one: a file cut short is read in part and says where it ends (or is
// refused when it holds no complete section), a value that is no number leaves its entity out with a warning that
// names it, names that name nothing and data that hold nothing whole are reported, and what a message quotes of the
// file is escaped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvInserts.h"
#include "entities/DXFConvProxy.h"
#include "foundation/kvFunctionText.h"
#include "support/ProxyGraphicsWriter.h"

namespace dxf_damaged_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::LoadError;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TBinaryDXF;
using dxfrtest::TextDXF;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAre;
using testing::HasSubstr;


// The kinds of model space, in order.
std::vector<std::string> ModelKinds(const TObjectPtr<TkvCADdxfImage>& APicture)
{
  std::vector<std::string> kinds;
  TkvDXFConverter* doc = APicture->GetConverter();
  const TkvDXFLayout* model = doc->LayoutsCount() > 0 ? doc->GetLayout(0) : nullptr;
  const TkvDXFEntity* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i) kinds.push_back(dxfrtest::KindName(block->GetEntity(i)));
  return kinds;
}

TGroups Circle(const std::string& AX) { return {{0, "CIRCLE"}, {8, "0"}, {10, AX}, {20, "0"}, {40, "1"}}; }

// A small drawing of every section: a layer, a block with a circle, a line, a polyline of three vertices, an insert
// of the block and a circle, a dictionary.
std::string DamageDrawing()
{
  const TGroups polyline{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"},  {0, "VERTEX"}, {8, "0"}, {10, "0"},
                         {20, "0"},       {0, "VERTEX"}, {8, "0"}, {10, "1"}, {20, "0"}, {0, "VERTEX"}, {8, "0"},
                         {10, "1"},       {20, "1"},     {0, "SEQEND"}};
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                 Section("TABLES", Table("LAYER", {{0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "3"}})),
                 Section("BLOCKS", Concat({{{0, "BLOCK"}, {8, "0"}, {2, "DOOR"}, {70, "0"}, {10, "0"}, {20, "0"}},
                                           Circle("5"),
                                           {{0, "ENDBLK"}}})),
                 Section("ENTITIES", Concat({{{0, "LINE"}, {8, "0"}, {10, "12.5"}, {20, "0"}, {11, "1"}, {21, "1"}},
                                             polyline,
                                             {{0, "INSERT"}, {8, "0"}, {2, "DOOR"}, {10, "0"}, {20, "0"}},
                                             Circle("7")})),
                 Section("OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {3, "ACAD_GROUP"}, {350, "D"}})});
}

TEST(DXFDamaged, AFileCutShortIsReadInPartAndSaysWhereItEnds)
{
  const std::string whole = DamageDrawing();
  // The drawing up to (AAfter false) or past (true) the first occurrence of AText after the first of AFrom.
  const auto cut = [&whole](const std::string& AFrom, const std::string& AText, bool AAfter) {
    const size_t at = whole.find(AText, whole.find(AFrom));
    return whole.substr(0, AAfter ? at + AText.size() : at);
  };
  const auto afterSection = [&whole](int ANumber) {
    size_t at = 0;
    for (int i = 0; i < ANumber; ++i) at = whole.find("ENDSEC\r\n", at) + 8;
    return whole.substr(0, at);
  };
  const std::vector<std::string> all{"LINE", "POLYLINE", "INSERT", "CIRCLE"};
  // Where the data ends tells one cut from another.
  const auto ends = [](int ALine) { return "the file ends on line " + std::to_string(ALine) + ", before its EOF"; };
  struct TCase {
    const char* Name;
    std::string Data;
    const char* Error;  // the refusal; nullptr: the file loads with the warning below first
    std::string Warning;
    std::vector<std::string> Kinds;
  };
  const TCase cases[] = {
      // (Fewer bytes than a DXF opening are refused before the read.)
      {"to its first 12 bytes", whole.substr(0, 12), "holds no complete section", "", {}},
      {"inside the header", cut("HEADER", "AC10", true), "holds no complete section: it is probably cut short", "",
       {}},
      {"after HEADER", afterSection(1), nullptr, ends(10) + ": it is probably cut short", {}},
      {"inside an entry of TABLES", cut("WALLS", "62", true), nullptr,
       ends(27) + ", inside its TABLES section: it is probably cut short; the LAYER it ends in was left out", {}},
      {"after TABLES", afterSection(2), nullptr, ends(32) + ": it is probably cut short", {}},
      {"inside a block's circle", cut("DOOR", " 40", true), nullptr,
       ends(57) + ", inside its BLOCKS section: it is probably cut short; the CIRCLE it ends in was left out", {}},
      {"after BLOCKS", afterSection(3), nullptr, ends(62) + ": it is probably cut short", {}},
      // The last digit of a value may be gone: the record is left out.
      {"inside a value", cut("ENTITIES", "12.", true), nullptr,
       ends(72) + ", inside its ENTITIES section: it is probably cut short; the LINE it ends in was left out", {}},
      {"among a polyline's vertices", cut("POLYLINE", "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n1\r\n 20\r\n1", true),
       nullptr, ends(110) + ", inside its ENTITIES section: it is probably cut short; the POLYLINE it ends in was left out",
       {"LINE"}},
      {"between two entities", cut("POLYLINE", "  0\r\nINSERT", false), nullptr,
       ends(112) + ", inside its ENTITIES section: it is probably cut short", {"LINE", "POLYLINE"}},
      {"after ENTITIES", afterSection(4), nullptr, ends(134) + ": it is probably cut short", all},
      {"inside OBJECTS", cut("OBJECTS", "ACAD_GROUP", true), nullptr,
       ends(144) + ", inside its OBJECTS section: it is probably cut short; the DICTIONARY it ends in was left out", all},
      {"before its EOF", afterSection(5), nullptr, ends(148) + ": it is probably cut short", all},
      {"whole", whole, nullptr, "", all},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Error) {
      const std::string error = LoadError(c.Data);
      EXPECT_THAT(error, HasSubstr(c.Error));
      EXPECT_EQ(error.rfind("DXF read error on line ", 0), 0u) << error;
      continue;
    }
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.Data);
    const std::vector<std::string> warnings = WarningsOf(*picture);
    if (c.Warning.empty()) {
      EXPECT_THAT(warnings, ElementsAre());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], c.Warning);
    }
    EXPECT_EQ(ModelKinds(picture), c.Kinds);
  }
  // What was read before the cut is kept: the block with its circle, the layer.
  TObjectPtr<TkvCADdxfImage> afterBlocks = LoadDXF(afterSection(3));
  EXPECT_EQ(dxfrtest::KindCounts(afterBlocks->GetConverter())["BLOCK:DOOR"]["CIRCLE"], 1);
  EXPECT_TRUE(afterBlocks->GetConverter()->GetSection(csLayers)->FindEntByName(u"WALLS"));
  // A binary file cut inside a group likewise.
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "CIRCLE").Text(8, "0").Double(40, 1).Text(0, "ENDSEC");
  b.Text(0, "SECTION").Text(2, "OBJECTS").Text(0, "DICTIONARY").Code(5).Raw("C", 1);
  TObjectPtr<TkvCADdxfImage> binary = LoadDXF(b.Bytes());
  EXPECT_THAT(WarningsOf(*binary),
              ElementsAre("the file ends at byte " + std::to_string(b.Bytes().size()) +
                          ", before its EOF, inside its OBJECTS section: it is probably cut short; the DICTIONARY it "
                          "ends in was left out"));
  EXPECT_EQ(ModelKinds(binary), std::vector<std::string>{"CIRCLE"});
}

// A LINE whose start X is AValue, then a circle.
std::string LineWithX(const std::string& AValue)
{
  return FileOf({Section("ENTITIES", Concat({{{0, "LINE"}, {5, "2F"}, {8, "0"}, {10, AValue}, {20, "1"}, {11, "5"},
                                              {21, "5"}},
                                             Circle("0")}))});
}

TEST(DXFDamaged, AValueThatIsNoNumberIsNamedAndItsEntityLeftOut)
{
  struct TCase {
    std::string Value;
    const char* Why;
  };
  const TCase cases[] = {
      {"12.5x", "is no number"},      {"x12.5", "is no number"}, {"", "is no number"},
      {"nan", "is no number"},        {"1.#QNAN", "is no number"}, {"1e999", "is no finite number"},
      {"12.5\x01", "is no number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(LineWithX(c.Value));
    EXPECT_THAT(WarningsOf(*picture), ElementsAre("the value \"" + UnicodeToUtf8(EscapeForMessage(Utf8ToUnicode(c.Value))) +
                                                  "\" of group 10 on line 12 " + c.Why +
                                                  ": the LINE 2F it stands in was left out"));
    EXPECT_EQ(ModelKinds(picture), std::vector<std::string>{"CIRCLE"});
  }
  // Integers beyond their field: a flag of 16 bits, a count of 32, an alignment the model keeps in 8 bits.
  struct TIntCase {
    TGroups Entity;
    std::string Warning;
  };
  const TIntCase ints[] = {
      {{{0, "LWPOLYLINE"}, {8, "0"}, {90, "2"}, {70, "2147483647"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}},
       "the value \"2147483647\" of group 70 on line 12 does not fit a 16-bit integer: the LWPOLYLINE it stands in was "
       "left out"},
      {{{0, "LWPOLYLINE"}, {8, "0"}, {90, "4294967296"}, {10, "0"}, {20, "0"}},
       "the value \"4294967296\" of group 90 on line 10 does not fit a 32-bit integer: the LWPOLYLINE it stands in was "
       "left out"},
      {{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "a"}, {72, "1e9"}},
       "the value \"1e9\" of group 72 on line 18 is no number: the TEXT it stands in was left out"},
      {{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "a"}, {72, "-1"}},
       "the value \"-1\" of group 72 on line 18 does not fit its field (0 to 5): the TEXT it stands in was left out"},
      {{{0, "SPLINE"}, {8, "0"}, {71, "-1"}, {72, "0"}, {73, "0"}},
       "the value \"-1\" of group 71 on line 10 does not fit its field (0 to 255): the SPLINE it stands in was left "
       "out"},
  };
  for (const TIntCase& c : ints) {
    SCOPED_TRACE(c.Warning);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("ENTITIES", Concat({c.Entity, Circle("0")}))}));
    EXPECT_THAT(WarningsOf(*picture), ElementsAre(c.Warning));
    EXPECT_EQ(ModelKinds(picture), std::vector<std::string>{"CIRCLE"});
  }
  // What is no drawing entity keeps its record, with 0 in the value's place.
  TObjectPtr<TkvCADdxfImage> kept = LoadDXF(FileOf(
      {Section("HEADER", {{9, "$LTSCALE"}, {40, "2,5x"}}),
       Section("TABLES", Table("STYLE", {{0, "STYLE"}, {2, "NOTES"}, {70, "0"}, {71, "300"}, {3, "txt"}}))}));
  EXPECT_THAT(WarningsOf(*kept),
              ElementsAre("the value \"2,5x\" of group 40 on line 8 ($LTSCALE) is no number: read as 0 in the HEADER "
                          "section",
                          "the value \"300\" of group 71 on line 28 does not fit its field (0 to 255): read as 0 in "
                          "STYLE",
                          // A line type scale of 0 draws no dash: the read repairs it.
                          "the header variable $LTSCALE gives the value 0, which no line type is drawn with: it was "
                          "read as 1"));
  EXPECT_TRUE(kept->GetConverter()->GetSection(csStyles)->FindEntByName(u"NOTES"));
  // A binary value that is no finite number.
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "CIRCLE").Text(8, "0").Double(10, std::nan("")).Double(20, 0);
  b.Double(40, 1).Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADdxfImage> binary = LoadDXF(b.Bytes());
  EXPECT_THAT(WarningsOf(*binary), ElementsAre("the value \"nan\" of group 10 at byte 56 is no finite number: the "
                                               "CIRCLE it stands in was left out"));
  // Past ten values the warnings count the rest.
  TGroups many;
  for (int i = 0; i < 14; ++i) many.insert(many.end(), {{0, "POINT"}, {8, "0"}, {10, "?"}, {20, "0"}});
  TObjectPtr<TkvCADdxfImage> counted = LoadDXF(FileOf({Section("ENTITIES", Concat({many, Circle("0")}))}));
  const std::vector<std::string> warnings = WarningsOf(*counted);
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_EQ(warnings[10], "4 more values are no numbers, do not fit their fields or hold control characters (4 in "
                          "POINT): 14 drawing entities holding such values were left out, the other records read them "
                          "as 0, their defaults or as they stand");
}

// A number that does not parse in a field a drawing entity can do without leaves the entity with the field's default,
// and the warning names the value; a coordinate is no such field (above).
TEST(DXFDamaged, ANumberAnEntityCanDoWithoutKeepsTheEntityWithTheDefault)
{
  struct TCase {
    int Code;
    const char* Value;
    const char* Read;
    std::function<bool(const TkvDXFEntity&)> Default;
  };
  const TCase cases[] = {
      {62, "x", "256", [](const TkvDXFEntity& A) { return A.GetColorCAD().Color == 256; }},
      {370, "x", "-1", [](const TkvDXFEntity& A) { return A.GetLineWeight() == -1; }},
      {420, "abc", "no true colour", [](const TkvDXFEntity& A) { return A.GetColorCAD().Active == acIndexColor; }},
      {440, "1.5e", "none", [](const TkvDXFEntity&) { return true; }},
      {48, "y", "1", [](const TkvDXFEntity& A) { return A.GetLineTypeScale() == 1; }},
      {60, "q", "0", [](const TkvDXFEntity& A) { return A.GetVisibility(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section(
        "ENTITIES", {{0, "LINE"}, {5, "2F"}, {8, "0"}, {c.Code, c.Value}, {10, "1"}, {20, "1"}, {11, "5"}, {21, "5"}})}));
    EXPECT_THAT(WarningsOf(*picture), ElementsAre("the value \"" + std::string(c.Value) + "\" of group " +
                                                  std::to_string(c.Code) + " on line 12 is no number: read as " +
                                                  c.Read + " in LINE 2F"));
    ASSERT_EQ(ModelKinds(picture), std::vector<std::string>{"LINE"});
    EXPECT_TRUE(c.Default(*picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetEntity(0)));
  }
}

// A group 0 without a name (a damaged file's empty or blank line) names no record: the groups up to the next record
// go with it, and the warning names its line and the record before it, which may lack them.
TEST(DXFDamaged, ARecordWithoutANameIsNamedWithTheRecordBeforeIt)
{
  const TGroups line{{0, "LINE"}, {5, "2F"}, {8, "0"}, {10, "1"}, {20, "2"}};
  const TGroups end{{11, "3"}, {21, "4"}};
  const TGroups polyline{{0, "POLYLINE"}, {5, "30"}, {8, "0"}, {66, "1"}, {70, "0"}, {0, "VERTEX"}, {5, "31"},
                         {8, "0"},        {10, "0"},  {20, "0"}};
  const TGroups vertices{{0, "VERTEX"}, {5, "32"}, {8, "0"}, {10, "1"}, {20, "1"}, {0, "SEQEND"}};
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "LINE").Text(5, "2F").Text(8, "0").Double(10, 1).Double(20, 2);
  b.Text(0, "").Double(11, 3).Double(21, 4).Text(0, "ENDSEC").Text(0, "EOF");
  struct TCase {
    const char* Name;
    std::string Data;
    std::string Warning;
    std::vector<std::string> Kinds;
  };
  const std::string lost = ": it was left out with the groups up to the next record";
  const TCase cases[] = {
      {"in a LINE", FileOf({Section("ENTITIES", Concat({line, {{0, ""}}, end, Circle("0")}))}),
       "a record without a name stands on line 16, after the LINE 2F" + lost + ", which the LINE 2F may lack",
       {"LINE", "CIRCLE"}},
      {"blank, among vertices", FileOf({Section("ENTITIES", Concat({polyline, {{0, "   "}, {40, "1"}}, vertices}))}),
       "a record without a name stands on line 26, after the VERTEX 31" + lost + ", which the VERTEX 31 may lack",
       {"POLYLINE"}},
      {"in a table entry",
       FileOf({Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "A"}, {70, "0"}, {0, ""}, {62, "5"}}))}),
       "a record without a name stands on line 20, after the LAYER 10" + lost + ", which the LAYER 10 may lack", {}},
      {"first in its section", FileOf({Section("ENTITIES", Concat({{{0, ""}, {8, "0"}}, Circle("0")}))}),
       "a record without a name stands on line 6 in the ENTITIES section" + lost, {"CIRCLE"}},
      {"binary", b.Bytes(),
       "a record without a name stands at byte 79, after the LINE 2F" + lost + ", which the LINE 2F may lack", {"LINE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.Data);
    // The line whose end point the record without a name took says so itself.
    if (!c.Kinds.empty() && c.Kinds.front() == "LINE")
      EXPECT_THAT(WarningsOf(*picture),
                  ElementsAre("the LINE 2F gives no end point (group 11): it was read as (0, 0, 0)", c.Warning));
    else
      EXPECT_THAT(WarningsOf(*picture), ElementsAre(c.Warning));
    EXPECT_EQ(ModelKinds(picture), c.Kinds);
  }
}

// The bytes as hexadecimal digits in chunks of 310 groups.
TGroups HexChunks(const std::vector<uint8_t>& ABytes)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const uint8_t b : ABytes) hex += {digits[b >> 4], digits[b & 15]};
  TGroups chunks;
  for (size_t i = 0; i < hex.size(); i += 254) chunks.push_back({310, hex.substr(i, 254)});
  return chunks;
}

TEST(DXFDamaged, NamesThatNameNothingAndDataThatHoldNothingWholeAreReported)
{
  // A block name with one damaged character, in the file's code page; two inserts and a dimension naming it.
  const std::string yen = "_\xA5PEN";
  const TGroups door = Concat({{{0, "BLOCK"}, {8, "0"}, {2, "_OPEN"}, {70, "0"}, {10, "0"}, {20, "0"}}, Circle("0"),
                               {{0, "ENDBLK"}}});
  TObjectPtr<TkvCADdxfImage> inserts = LoadDXF(
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}),
              Section("BLOCKS", door),
              Section("ENTITIES", {{0, "INSERT"}, {8, "0"}, {2, yen}, {0, "INSERT"}, {8, "0"}, {2, yen},
                                   {0, "DIMENSION"}, {8, "0"}, {2, yen}, {70, "0"}, {0, "INSERT"}, {8, "0"},
                                   {2, "_OPEN"}})}));
  EXPECT_THAT(WarningsOf(*inserts),
              ElementsAre("2 INSERTs and a DIMENSION name block '_\u00A5PEN', which the file does not hold"));

  // A BLOCK that names its block otherwise than the record its owner handle gives.
  TObjectPtr<TkvCADdxfImage> renamed = LoadDXF(FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       Section("TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "DOOR"}})),
       Section("BLOCKS", Concat({{{0, "BLOCK"}, {5, "20"}, {330, "1F"}, {8, "0"}, {2, "DOXR"}, {70, "0"}},
                                 Circle("0"), {{0, "ENDBLK"}, {5, "21"}}}))}));
  EXPECT_THAT(WarningsOf(*renamed),
              ElementsAre("BLOCK 20 names its block 'DOXR', its BLOCK_RECORD 'DOOR': one of the names is damaged"));

  // Structure of a name no reader knows, records where a file holds none, bytes no text DXF holds.
  struct TCase {
    const char* Name;
    std::string Data;
    std::vector<std::string> Warnings;
    std::vector<std::string> Kinds;
  };
  const TGroups circles = Concat({Circle("1"), Circle("2")});
  const TCase cases[] = {
      {"a damaged section name", FileOf({Section("ENTITXES", circles), Section("ENTITIES", Circle("3"))}),
       {"a section named 'ENTITXES', which no reader knows, was left out with everything it holds",
        "2 CIRCLE entities were not converted: they stood in the ENTITXES section, where they do not belong"},
       {"CIRCLE"}},
      // Line types and text styles a file's tables do not hold (a layer may stand without its entry: writers list
      // only the layers they give settings).
      {"names of line types and text styles",
       FileOf({Section("TABLES", Concat({Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}, {70, "0"}}),
                                         Table("STYLE", {{0, "STYLE"}, {2, "NOTES"}, {70, "0"}})})),
               Section("ENTITIES", {{0, "CIRCLE"}, {8, "WALLX"}, {6, "DASHEX"}, {40, "1"}, {0, "TEXT"}, {8, "0"},
                                    {7, "NOTEX"}, {40, "1"}, {1, "a"}, {0, "CIRCLE"}, {8, "0"}, {6, "DASHEX"},
                                    {40, "1"}})}),
       {"2 CIRCLEs name line type 'DASHEX', which the file's LTYPE table does not hold",
        "a TEXT names text style 'NOTEX', which the file's STYLE table does not hold"},
       {"CIRCLE", "TEXT", "CIRCLE"}},
      // A file without an LTYPE table loses the line type an entity names all the same (it draws by layer), and is
      // warned alike; the text style it names is made for it (a file without a STYLE table loses none).
      {"a line type named without an LTYPE table",
       FileOf({Section("ENTITIES", {{0, "CIRCLE"}, {8, "0"}, {6, "DASHED"}, {40, "1"}, {0, "TEXT"}, {8, "0"},
                                    {7, "NOTES"}, {40, "1"}, {1, "a"}, {0, "CIRCLE"}, {8, "0"}, {6, "CONTINUOUS"},
                                    {40, "2"}})}),
       {"a CIRCLE names line type 'DASHED', which the file does not define: it holds no LTYPE table"},
       {"CIRCLE", "TEXT", "CIRCLE"}},
      // A handle damaged into one a record before it holds: both records stay, the later under a handle of its own.
      {"a handle given twice",
       FileOf({Section("ENTITIES", {{0, "CIRCLE"}, {5, "1A"}, {8, "0"}, {40, "1"}, {0, "CIRCLE"}, {5, "1A"},
                                    {8, "0"}, {40, "2"}})}),
       {"the CIRCLE 1A gives itself the handle of a record before it: it took the handle ..."},
       {"CIRCLE", "CIRCLE"}},
      {"a handle given twice, the first record not kept",
       FileOf({Section("BLOCKS", {{0, "CIRCLE"}, {5, "1A"}, {8, "0"}, {40, "1"}}),
               Section("ENTITIES", {{0, "CIRCLE"}, {5, "1A"}, {8, "0"}, {40, "2"}})}),
       {"the CIRCLE 1A gives itself the handle of a record before it, which the drawing does not keep: it keeps the "
        "handle",
        "1 CIRCLE entity was not converted: it stood in the BLOCKS section, where it does not belong"},
       {"CIRCLE"}},
      {"a damaged table name",
       FileOf({Section("TABLES", Table("LAYEX", {{0, "LAYER"}, {2, "WALLS"}, {70, "0"}})),
               Section("ENTITIES", circles)}),
       {"a table named 'LAYEX', which no reader knows, was left out with its entries (1 LAYER)"},
       {"CIRCLE", "CIRCLE"}},
      // A name two bytes away from SECTION opens no section: its records stand outside any section.
      {"a damaged SECTION record",
       TextDXF(Concat({{{0, "SECTOL"}, {2, "ENTITIES"}}, circles, {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}},
                       Circle("3"), {{0, "ENDSEC"}, {0, "EOF"}}})),
       {"a record named 'SECTOL' stands outside any section: it was left out",
        "2 records named 'CIRCLE' stand outside any section: they were left out",
        "a record named 'ENDSEC' stands outside any section: it was left out"},
       {"CIRCLE"}},
      // A HEADER without its ENDSEC ends where the next section begins: its tables, blocks and entities are read as
      // theirs (they were read into the header and left out, the entities and blocks without a word).
      {"a HEADER without its ENDSEC",
       TextDXF(Concat({{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}},
                       Section("TABLES", Table("LAYER", {{0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "1"}})),
                       Section("BLOCKS", Concat({{{0, "BLOCK"}, {8, "0"}, {2, "DOOR"}, {70, "0"}, {10, "0"},
                                                  {20, "0"}},
                                                 Circle("5"), {{0, "ENDBLK"}, {8, "0"}}})),
                       Section("ENTITIES", Concat({circles, {{0, "INSERT"}, {8, "WALLS"}, {2, "DOOR"}}})),
                       {{0, "EOF"}}})),
       {"the HEADER section has no ENDSEC: it ends where the SECTION on line 10 begins"},
       {"CIRCLE", "CIRCLE", "INSERT"}},
      // Any section without its ENDSEC ends where the next begins (the entities after the TABLES section were read
      // as table entries and left out).
      {"a TABLES section without its ENDSEC",
       TextDXF(Concat({{{0, "SECTION"}, {2, "TABLES"}},
                       Table("LAYER", {{0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "1"}}),
                       Section("ENTITIES", circles), {{0, "EOF"}}})),
       {"the TABLES section has no ENDSEC: it ends where the SECTION on line 22 begins"},
       {"CIRCLE", "CIRCLE"}},
      // A record of no known kind where the section holds no such record says where it stood.
      {"a record of no known kind in the BLOCKS section",
       FileOf({Section("BLOCKS", {{0, "CIRCLX"}, {5, "2A"}, {8, "0"}}), Section("ENTITIES", circles)}),
       {"1 CIRCLX object was not converted: it stood in the BLOCKS section, where it does not belong (on line 6, "
        "handle 2A)"},
       {"CIRCLE", "CIRCLE"}},
      // A value of a header variable that does not parse names the variable.
      {"a bad value in the HEADER section",
       FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$LTSCALE"}, {40, "x"}}),
               Section("ENTITIES", circles)}),
       {"the value \"x\" of group 40 on line 12 ($LTSCALE) is no number: read as 0 in the HEADER section",
        "the header variable $LTSCALE gives the value 0, which no line type is drawn with: it was read as 1"},
       {"CIRCLE", "CIRCLE"}},
      // A group code damaged into 0 makes a record of the value after it; in the HEADER section it ends at the
      // next variable, and the variables after it are the header's.
      {"a record in the HEADER section",
       FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$INSBASE"}, {0, "0.0"}, {20, "0"},
                                  {9, "$LTSCALE"}, {40, "2"}}),
               Section("ENTITIES", circles)}),
       {"the value \"0\" of group 20 on line 14 has no X (group 10) before it: read with X 0 in 0.0",
        "the header variable $INSBASE on line 10 gives no value: it was left out (the drawing keeps its default)",
        "1 0.0 object was not converted: it stood in the HEADER section, where it does not belong (on line "
        "12)"},
       {"CIRCLE", "CIRCLE"}},
      {"a zero byte in a text",
       FileOf({Section("ENTITIES", Concat({{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"},
                                            {1, std::string("he\0llo", 6)}},
                                           Circle("1")}))}),
       {"the value \"he^@llo\" of group 1 on line 16 holds a zero byte, which no text DXF holds: kept as read in "
        "TEXT"},
       {"TEXT", "CIRCLE"}},
      {"a control character in a layer name",
       FileOf({Section("ENTITIES", Concat({{{0, "CIRCLE"}, {8, "\x0E" "0"}, {10, "0"}, {20, "0"}, {40, "1"}},
                                           Circle("1")}))}),
       {"the value \"^N0\" of group 8 on line 8 holds a control character, which no text DXF holds: kept as read in "
        "CIRCLE",
        "the LAYER with handle B is named '^N0', which holds control characters that no name holds: it was named '_0'"},
       {"CIRCLE", "CIRCLE"}},
      // The entry is read under its name and then named one a file can hold.
      {"a control character in a LAYER entry's name",
       FileOf({Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "2A"}, {2, "\x0E" "WALLS"}, {70, "0"}})),
               Section("ENTITIES", circles)}),
       {"the value \"^NWALLS\" of group 2 on line ...",
        "the LAYER with handle 2A is named '^NWALLS', which holds control characters that no name holds: it was named "
        "'_WALLS'"},
       {"CIRCLE", "CIRCLE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.Data);
    // Each warning as given, or begins so where the text ends in "...".
    std::vector<testing::Matcher<std::string>> expected;
    for (const std::string& w : c.Warnings)
      expected.push_back(w.ends_with("...")
                             ? testing::Matcher<std::string>(testing::StartsWith(w.substr(0, w.size() - 3)))
                             : testing::Matcher<std::string>(testing::Eq(w)));
    EXPECT_THAT(WarningsOf(*picture), testing::ElementsAreArray(expected));
    EXPECT_EQ(ModelKinds(picture), c.Kinds);
  }

  // A proxy's picture: one pair that is no hexadecimal number leaves the proxy out; whole digits whose records stop
  // before the last one the stream counts (a size damaged) keep what stands before the damage.
  qtest::ProxyGraphicsWriter w;
  for (int i = 0; i < 3; ++i) w.Record(6, qtest::ProxyFields().Points({{0, 0, 0}, {1, double(i), 0}}));
  const std::vector<uint8_t> stream = w.Bytes();
  const auto proxyFile = [](const TGroups& AChunks) {
    TGroups proxy{{0, "ACAD_PROXY_ENTITY"}, {5, "4CB"}, {8, "0"}, {90, "498"}};
    proxy.insert(proxy.end(), AChunks.begin(), AChunks.end());
    return FileOf({Section("ENTITIES", Concat({proxy, Circle("0")}))});
  };
  // (A proxy is kept as what it draws, which the read says.)
  const std::string keptAsDrawn = "1 ACAD_PROXY_ENTITY entity was kept as what it draws: the drawing model holds no "
                                  "entities of other applications";
  TObjectPtr<TkvCADdxfImage> wholeProxy = LoadDXF(proxyFile(HexChunks(stream)));
  EXPECT_THAT(WarningsOf(*wholeProxy), ElementsAre(keptAsDrawn));
  ASSERT_EQ(EntityAs<TkvDXFProxy>(wholeProxy->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetEntity(0))
                ->GetCount(),
            3);
  TGroups notHex = HexChunks(stream);
  notHex[0].Value[30] = 'G';
  TObjectPtr<TkvCADdxfImage> leftOut = LoadDXF(proxyFile(notHex));
  const std::vector<std::string> notHexWarnings = WarningsOf(*leftOut);
  ASSERT_EQ(notHexWarnings.size(), 1u);
  EXPECT_THAT(notHexWarnings[0], HasSubstr("of group 310 on line 14 is no hexadecimal data: the ACAD_PROXY_ENTITY 4CB "
                                           "it stands in was left out"));
  EXPECT_EQ(ModelKinds(leftOut), std::vector<std::string>{"CIRCLE"});
  std::vector<uint8_t> resized = stream;
  resized[8 + 60 + 8] = 200;  // the second record's point count: more than its record holds
  TObjectPtr<TkvCADdxfImage> partial = LoadDXF(proxyFile(HexChunks(resized)));
  EXPECT_THAT(WarningsOf(*partial), ElementsAre("the proxy graphics of ACAD_PROXY_ENTITY 4CB end before their last "
                                                "record: it draws only what stands before the damage",
                                                keptAsDrawn));
  EXPECT_EQ(ModelKinds(partial), (std::vector<std::string>{"ACAD_PROXY_ENTITY", "CIRCLE"}));
}

TEST(DXFDamaged, MessagesQuoteTheFilesBytesEscapedAndNameWhatHasNoName)
{
  // A record name with a line end in it (a binary file's text ends only at its NUL).
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "TEX\nCT").Text(8, "0").Text(0, "CIRCLE").Text(8, "0");
  b.Double(40, 1).Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADdxfImage> binary = LoadDXF(b.Bytes());
  EXPECT_THAT(WarningsOf(*binary), ElementsAre("1 TEX^JCT entity was not converted: the drawing model holds no "
                                               "entities of this kind (at byte 43)"));
  // A section and a table without a name, and a table entry standing in that section.
  TObjectPtr<TkvCADdxfImage> unnamed = LoadDXF(FileOf({
      Section("", {{0, "LAYER"}, {2, "X"}}),
      Section("TABLES", Concat({Table("", {{0, "LAYER"}, {2, "Y"}}), {{0, "STYLE"}, {2, "Z"}}})),
  }));
  EXPECT_THAT(WarningsOf(*unnamed),
              ElementsAre("a section without a name, which no reader knows, was left out with everything it holds",
                          "a table without a name, which no reader knows, was left out with its entries (1 LAYER)",
                          "1 LAYER table entry was not converted: it stood in a section without a name, where it does "
                          "not belong",
                          "1 STYLE table entry was not converted: it stood in the TABLES section, where it does not "
                          "belong"));
  // A read error quotes the last value whole, its zero byte escaped: the message is not cut there.
  const std::string error =
      LoadError("0\nSECTION\n2\nHEADER\n9\n$PROJECTNAME\n1\n0.0295" + std::string(1, '\0') + "00001621\nabc\nX\n");
  EXPECT_EQ(error, "DXF read error on line 9 (last value \"0.0295^@00001621\"): Invalid group code \"abc\"");
  // A writer's warning that names an application of the file (a text of its extended data cut to fit) quotes it
  // escaped too.
  TObjectPtr<TkvCADdxfImage> xdata = LoadDXF(FileOf({Section(
      "ENTITIES", {{0, "LINE"}, {5, "2F"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {1001, "APP\x05"},
                   {1000, std::string(300, 'x')}})}));
  std::vector<std::string> written;
  dxftest::Write(*xdata, acR2000, &written);
  EXPECT_THAT(written, ElementsAre("LINE 2F: a text of the extended data of application APP^E was cut to 255 bytes, the "
                                   "most a DXF file holds"));
}

// A SECTION record whose name lost, gained or changed a byte is read as the section it opens (its name follows), with a
// warning: its records are not records outside any section.
TEST(DXFDamaged, ASectionRecordOneByteAwayIsReadAsTheSection)
{
  const auto file = [](const std::string& AHeader, const std::string& AEntities) {
    return TextDXF({{0, AHeader}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"}, {0, "ENDSEC"},
                    {0, AEntities}, {2, "ENTITIES"}, {0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"},
                    {0, "ENDSEC"}, {0, "EOF"}});
  };
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file(std::string("SECT\0ON", 7), "SECTON"));
  EXPECT_THAT(WarningsOf(*picture),
              ElementsAre("the record named 'SECT^@ON' on line 2 stands where a SECTION record does: it was read as one",
                          "the record named 'SECTON' on line 12 stands where a SECTION record does: it was read as one"));
  EXPECT_EQ(picture->GetConverter()->HeadVarStruct().InsUnits, 4);
  EXPECT_EQ(ModelKinds(picture), std::vector<std::string>{"CIRCLE"});
  // Two bytes away is no SECTION record.
  TObjectPtr<TkvCADdxfImage> far = LoadDXF(file("SECTION", "SECT"));
  EXPECT_THAT(WarningsOf(*far), testing::Contains("a record named 'SECT' stands outside any section: it was left out"));
}

// A record of a kind the model knows nothing of (most likely a record whose name a damaged file changed) is counted
// with where the first stood: its line, handle and name, and the record before it, whose groups it may hold. A TABLE
// among a table's entries ends that table, whose ENDTAB is missing: the next table is read as such.
TEST(DXFDamaged, ARecordOfNoKnownKindSaysWhereItStoodAndATableEndsAtTheNextOne)
{
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf(
      {Section("TABLES", Concat({{{0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"}, {5, "10"}, {2, "A"},
                                  {70, "0"}, {0, "LAYR"}, {5, "11"}, {2, "B"}, {70, "0"}},
                                 Table("LTYPE", {{0, "LTYPE"}, {5, "12"}, {2, "DASHED"}, {70, "0"}})})),
       Section("ENTITIES", {{0, "LINE"}, {5, "2E"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                            {0, "LIN\x05" "E"}, {5, "2F"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})}));
  EXPECT_THAT(WarningsOf(*picture),
              ElementsAre("the LAYER table has no ENDTAB: it ends where the TABLE on line 28 begins",
                          "1 LAYR table entry was not converted: the drawing model holds no table entries of this kind "
                          "(on line 20, handle 11, named 'B', after the LAYER 10)",
                          "1 LIN^EE entity was not converted: the drawing model holds no entities of this kind (on line "
                          "64, handle 2F, after the LINE 2E)"));
  EXPECT_TRUE(picture->GetConverter()->GetSection(csLTypes)->FindEntByName(u"DASHED"));
  EXPECT_EQ(ModelKinds(picture), std::vector<std::string>{"LINE"});
}

// A layer or block whose name a file cannot hold (empty, or holding a control character) is renamed once the read is
// over; the entities on it and the inserts of it stay with it. An entity that names a layer without a name in a file
// that has none is put on layer "0", and the warning says so.
TEST(DXFDamaged, EntitiesStayOnTheLayerOrBlockWhoseNameIsRepaired)
{
  const auto line = [](const std::string& ALayer) {
    return TGroups{{0, "LINE"}, {5, "2F"}, {8, ALayer}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
  };
  const auto layers = [](const std::string& AName) {
    return Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, AName}, {70, "0"}, {62, "3"}}));
  };
  // The layer of the model space's only entity.
  const auto layerOf = [](const TObjectPtr<TkvCADdxfImage>& APicture) {
    const TkvDXFEntity* entity = APicture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetEntity(0);
    return UnicodeToUtf8(entity->GetLayer()->GetName());
  };
  TObjectPtr<TkvCADdxfImage> unnamed = LoadDXF(FileOf({layers(""), Section("ENTITIES", line(""))}));
  EXPECT_THAT(WarningsOf(*unnamed), ElementsAre("the LAYER with handle 10 has no name: it was named 'UNNAMED1'"));
  EXPECT_EQ(layerOf(unnamed), "UNNAMED1");

  TObjectPtr<TkvCADdxfImage> none = LoadDXF(FileOf({Section("ENTITIES", line(""))}));
  EXPECT_THAT(WarningsOf(*none), ElementsAre("the LINE 2F names a layer without a name (group 8 on line 10), which the "
                                             "file does not have: it was put on layer '0'"));
  EXPECT_EQ(layerOf(none), "0");

  TObjectPtr<TkvCADdxfImage> control = LoadDXF(FileOf({layers("A\x05"), Section("ENTITIES", line("A\x05"))}));
  EXPECT_THAT(WarningsOf(*control),
              ElementsAre("the value \"A^E\" of group 2 on line 16 holds a control character, which no text DXF holds: "
                          "kept as read in LAYER 10",
                          "the value \"A^E\" of group 8 on line 34 holds a control character, which no text DXF holds: "
                          "kept as read in LINE 2F",
                          "the LAYER with handle 10 is named 'A^E', which holds control characters that no name holds: "
                          "it was named 'A_'"));
  EXPECT_EQ(layerOf(control), "A_");

  const TGroups block{{0, "BLOCK"}, {5, "20"}, {8, "0"}, {2, "B\x05"}, {70, "0"}, {10, "0"}, {20, "0"},
                      {0, "CIRCLE"}, {5, "21"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {0, "ENDBLK"}};
  TObjectPtr<TkvCADdxfImage> inserted = LoadDXF(
      FileOf({Section("BLOCKS", block),
              Section("ENTITIES", {{0, "INSERT"}, {5, "30"}, {8, "0"}, {2, "B\x05"}, {10, "0"}, {20, "0"}})}));
  const std::vector<std::string> warnings = WarningsOf(*inserted);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[1], "the value \"B^E\" of group 2 on line 46 holds a control character, which no text DXF holds: "
                         "kept as read in INSERT 30");
  EXPECT_EQ(warnings[2], "the BLOCK with handle 20 is named 'B^E', which holds control characters that no name holds: "
                         "it was named 'B_'");
  ASSERT_EQ(ModelKinds(inserted), std::vector<std::string>{"INSERT"});
  const auto* insert = EntityAs<TkvDXFInsert>(inserted->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetEntity(0));
  ASSERT_TRUE(insert && insert->GetBlock());
  EXPECT_EQ(UnicodeToUtf8(insert->GetBlock()->GetName()), "B_");
}

TEST(DXFDamaged, TheHighestHandleThereIsLeavesNoneForNewObjects)
{
  // The drawing's new objects (the standard tables, the layouts) would take handles past it: 0 and the handles read.
  const auto file = [](const char* AHandle) {
    return FileOf({Section("ENTITIES", {{0, "LINE"}, {5, AHandle}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"},
                                        {21, "1"}})});
  };
  EXPECT_THAT(LoadError(file("FFFFFFFFFFFFFFFF")),
              HasSubstr("The drawing holds the highest handle there is (FFFFFFFFFFFFFFFF): no handle is left for a "
                        "new object"));
  TObjectPtr<TkvCADdxfImage> below = LoadDXF(file("FFFFFFFFFFFF0000"));
  EXPECT_EQ(ModelKinds(below), std::vector<std::string>{"LINE"});
}

}  // namespace dxf_damaged_test
