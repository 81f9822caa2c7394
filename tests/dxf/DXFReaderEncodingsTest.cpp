// Escapes and encodings of a file's text: an escape that is not valid stays as written in every string (a name that
// then holds a character no name holds says so), and a code page the reader does not know, bytes that are no UTF-8
// in a file of R2007 or later and numbers written with a decimal comma are read as well as they can be, and named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "text/DXFConvText.h"

namespace dxf_encodings_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAreArray;

const TGroups R2000{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}};

TEST(DXFReaderEscapes, AnEscapeThatIsNotValidStaysAsWrittenInEveryString)
{
  const std::string bad = "my\\U+ZZZZfont\\M+5XXXX.shx";
  struct TCase {
    const char* Name;
    TGroups Tables, Blocks, Entities, Objects;
    // The string the model holds, and the record and group it is written in.
    std::function<UnicodeString(TkvDXFConverter&)> Read;
    std::string Expected;
    std::string Section, Record;
    int Code;
    std::string Written;
    std::vector<std::string> Warnings;
  };
  const TGroups line{{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
  const auto styleFont = [](TkvDXFConverter& ADoc) {
    const auto* style = EntityAs<TkvDXFStyle>(ADoc.GetSection(csStyles)->FindEntByName(u"NOTES"));
    return style ? style->GetPrimaryFont() : UnicodeString(u"(no style)");
  };
  const TCase cases[] = {
      {"a text style's font file", Table("STYLE", {{0, "STYLE"}, {5, "30"}, {2, "NOTES"}, {70, "0"}, {3, bad}}), {},
       line, {}, styleFont, bad, "TABLES", "STYLE", 3, bad, {}},
      {"an escape that is valid beside one that is not",
       Table("STYLE", {{0, "STYLE"}, {5, "30"}, {2, "NOTES"}, {70, "0"}, {3, "caf\\U+00E9\\U+12.shx"}}), {}, line,
       {}, styleFont, "caf\xC3\xA9\\U+12.shx", "TABLES", "STYLE", 3, "caf\xE9\\U+12.shx", {}},
      {"a block's path", {},
       {{0, "BLOCK"}, {8, "0"}, {2, "PLAN"}, {70, "0"}, {10, "0"}, {20, "0"}, {1, "C:\\" + bad}, {0, "ENDBLK"}},
       line, {},
       [](TkvDXFConverter& ADoc) {
         const auto* block = EntityAs<TkvDXFBlock>(ADoc.GetSection(csBlocks)->FindEntByName(u"PLAN"));
         return block ? block->GetXrefPath() : UnicodeString(u"(no block)");
       },
       "C:\\" + bad, "BLOCKS", "BLOCK", 1, "C:\\" + bad, {}},
      {"a dictionary entry's name", {}, {}, line,
       {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "NOTE\\U+ZZZZ"}, {350, "50"},
        {0, "XRECORD"}, {5, "50"}, {330, "C"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "kept"}},
       [](TkvDXFConverter& ADoc) {
         const TkvDXFEntity* root = ADoc.GetSection(csObjects)->GetEntity(0);
         return root && root->FindEntByHandle(0x50) ? root->FindEntByHandle(0x50)->GetName() : UnicodeString();
       },
       "NOTE\\U+ZZZZ", "OBJECTS", "DICTIONARY", 3, "NOTE\\U+ZZZZ", {}},
      {"a TEXT", {}, {}, {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, bad}}, {},
       [](TkvDXFConverter& ADoc) {
         const auto* text = EntityAs<TkvDXFText>(ADoc.GetSection(csEntities)->GetEntity(0));
         return text ? text->GetText() : UnicodeString();
       },
       bad, "ENTITIES", "TEXT", 1, bad, {}},
      // No layer name holds a backslash: the writers write '_' in its place.
      {"a layer's name", Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "L\\U+ZZZZ"}, {70, "0"}, {62, "7"}}), {},
       {{0, "LINE"}, {8, "L\\U+ZZZZ"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}, {},
       [](TkvDXFConverter& ADoc) {
         const TkvDXFEntity* layer = ADoc.GetSection(csLayers)->FindEntByHandle(0x10);
         return layer ? layer->GetName() : UnicodeString();
       },
       "L\\U+ZZZZ", "ENTITIES", "LINE", 8, "L_U+ZZZZ",
       {"the LAYER 10 is named 'L\\U+ZZZZ', which holds a character no name holds ('\\'): it is written as "
        "'L_U+ZZZZ'"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf(
        {Section("HEADER", R2000), Section("TABLES", c.Tables), Section("BLOCKS", c.Blocks),
         Section("ENTITIES", c.Entities), Section("OBJECTS", c.Objects)}));
    EXPECT_EQ(UnicodeToUtf8(c.Read(*picture->GetConverter())), c.Expected);
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(c.Warnings));
    const std::vector<dxftest::TGroup> written = dxftest::Groups(dxftest::Write(*picture, acR2000));
    std::vector<std::string> values;
    for (const auto& record : dxftest::Records(dxftest::Section(written, c.Section), c.Record))
      for (const dxftest::TGroup& group : record)
        if (group.Code == c.Code) values.push_back(group.Value);
    EXPECT_THAT(values, testing::Contains(c.Written));
  }
}

TEST(DXFReaderEncodings, ACodePageTextOrNumberTheReaderTakesOtherwiseIsNamed)
{
  const TGroups r2007{{9, "$ACADVER"}, {1, "AC1021"}};
  const auto text = [](const std::string& AValue) {
    return TGroups{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, AValue}};
  };
  const auto line = [](const std::string& AX, const std::string& AY) {
    return TGroups{{0, "LINE"}, {8, "0"}, {10, AX}, {20, AY}, {11, "1"}, {21, "1"}};
  };
  struct TCase {
    const char* Name;
    TGroups Header, Entities;
    std::vector<std::string> Warnings;
    std::string FirstText;       // the first TEXT's text as read (UTF-8), when there is one
    double FirstX;               // the first LINE's start X, when there is one
    std::string WrittenCodePage;  // $DWGCODEPAGE of the file written for R2000
  };
  const TCase cases[] = {
      {"a code page the reader does not know", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_9999"}},
       text("caf\xE9"),
       {"$DWGCODEPAGE on line 12 names the code page 'ANSI_9999', which the reader does not know: code page 1252 "
        "stands in its place"},
       "caf\xC3\xA9", 0, "ANSI_1252"},
      {"a code page of no name", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "LATIN_X"}}, text("a"),
       {"$DWGCODEPAGE on line 12 names the code page 'LATIN_X', which the reader does not know: code page 1252 stands "
        "in its place"},
       "a", 0, "ANSI_1252"},
      {"bytes that are no UTF-8", r2007, Concat({text("caf\xE9"), text("ok"), text("\xFFx")}),
       {"the text \"caf\xEF\xBF\xBD\" on line 26 (in TEXT) is no UTF-8, which a DXF file of R2007 or later holds: what "
        "is none was read as U+FFFD; so was that of 1 more text"},
       "caf\xEF\xBF\xBD", 0, "ANSI_1252"},
      {"a decimal comma", {{9, "$ACADVER"}, {1, "AC1015"}}, line("10,5", "2"),
       {"the number \"10,5\" on line 20 holds a decimal comma, which no DXF number holds: it was read as \"10.5\""},
       "", 10.5, "ANSI_1252"},
      {"decimal commas", {{9, "$ACADVER"}, {1, "AC1015"}}, Concat({line("10,5", "2,25"), line("1", "-0,5")}),
       {"the number \"10,5\" on line 20 holds a decimal comma, which no DXF number holds: it was read as \"10.5\"; "
        "2 more numbers hold one, read with a decimal point alike"},
       "", 10.5, "ANSI_1252"},
      {"whole", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}}, text("\xE4"), {},
       "\xD0\xB4", 0, "ANSI_1251"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture =
        LoadDXF(FileOf({Section("HEADER", c.Header), Section("ENTITIES", c.Entities)}));
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(c.Warnings));
    TkvDXFEntity* first = picture->GetConverter()->GetSection(csEntities)->GetEntity(0);
    if (const auto* t = EntityAs<TkvDXFText>(first)) {
      EXPECT_EQ(UnicodeToUtf8(t->GetText()), c.FirstText);
    }
    if (const auto* l = EntityAs<TkvDXFLine>(first)) {
      EXPECT_EQ(l->GetPoint().X, c.FirstX);
    }
    const std::vector<dxftest::TGroup> written = dxftest::Groups(dxftest::Write(*picture, acR2000));
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(written, "$DWGCODEPAGE"), 3), c.WrittenCodePage);
  }
}

// The names the header's variables give are read in the file's encoding from the variable on that names it: UTF-8
// after $ACADVER of R2007 or later, the code page $DWGCODEPAGE names before (not the encoding of a file that names
// neither, as at the start of the section).
TEST(DXFReaderEncodings, TheHeaderNamesAreReadInTheEncodingTheHeaderNames)
{
  struct TCase {
    const char* Name;
    TGroups Header;
    std::string LayerName;  // as the file holds it
    std::string Expected;   // as read (UTF-8)
  };
  const TCase cases[] = {
      {"R2007: UTF-8", {{9, "$ACADVER"}, {1, "AC1021"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}, "Wand \xC3\xA4\xE2\x88\x85",
       "Wand \xC3\xA4\xE2\x88\x85"},
      {"R2000: the code page named", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}},
       "\xD1\xF2\xE5\xED\xE0", "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD0\xB0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroups header = c.Header;
    header.insert(header.end(), {{9, "$CLAYER"}, {8, c.LayerName}, {9, "$CELTYPE"}, {6, "BYLAYER"}});
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf(
        {Section("HEADER", header),
         Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "20"}, {2, c.LayerName}, {70, "0"}, {62, "7"}}))}));
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(std::vector<std::string>{}));
    EXPECT_EQ(UnicodeToUtf8(picture->GetConverter()->HeadVarStruct().CLayer), c.Expected);
  }
}

}  // namespace dxf_encodings_test
