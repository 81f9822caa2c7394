// The colours of an R2004 drawing: an entity's true colour keeps the index colour its flags give beside it, a colour
// of a colour book (a DBCOLOR object the entity names) keeps its book and name, and a transparency, which the model
// does not hold, is warned. Written as DXF, each goes out where the version holds it and is warned where it does not.
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "dxf/CADtoDXF.h"
#include "platform/Streams.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"

namespace dwg_colours_test {

using qtest::DWGDrawingBuilder;

constexpr uint64_t ColorDict = 0x70, BookColor = 0x71, BookLine = 0x120, BlackLine = 0x121;
const char16_t* const BookName = u"RAL CLASSIC$RAL 1006";

std::vector<uint8_t> ColoursDrawing()
{
  constexpr TkvDWGVersion version = acR2004;
  DWGDrawingBuilder drawing(version);
  drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbColor", u"DBCOLOR", 499}};
  drawing.NamedEntries.push_back({u"ACAD_COLOR", ColorDict});
  drawing.Replace(ColorDict, qtest::DictionaryRecord(version, ColorDict, DWGDrawingBuilder::NamedObjects,
                                                     {{BookName, BookColor}}));
  // The book's colour: RGB (214, 165, 15), its name and its book's name.
  qtest::DWGRecordWriter color(version, 500, BookColor);
  color.ObjectCommon();
  color.D().BS(0), color.D().BL(int32_t(0xC2D6A50Fu)), color.D().RC(3);
  color.TV(u"RAL 1006"), color.TV(u"RAL CLASSIC");
  color.BeginHandles();
  color.OwnerHandles(ColorDict);
  drawing.Replace(BookColor, color.Record());
  const auto line = [](qtest::DWGRecordWriter& w) {
    w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
  };
  // A line of the book's colour (index 42 beside it), and one of true black with index colour 7 beside it and a
  // transparency of its own.
  qtest::EntityCommon book;
  book.ColorFlags = 0xC000 | 42;
  book.ColorBook = BookColor;
  drawing.Replace(BookLine, qtest::EntityRecord(version, 19, BookLine, book, line));
  qtest::EntityCommon black;
  black.ColorFlags = 0xA000 | 7;
  black.ColorValue = int32_t(0xC2000000u);
  black.Transparency = 0x0200007F;
  drawing.Replace(BlackLine, qtest::EntityRecord(version, 19, BlackLine, black, line));
  drawing.Blocks[0].second.Entities = {BookLine, BlackLine};
  return dwgtest::ContainerFileOf(version, drawing.BuildSections(6));
}

// The groups (code, value) of the record that names AHandle (group 5) in DXF text; empty when none.
std::vector<std::pair<int, std::string>> RecordOf(const std::string& AText, const std::string& AHandle)
{
  std::vector<std::pair<int, std::string>> pairs;
  size_t pos = 0;
  while (pos < AText.size()) {
    const size_t codeEnd = AText.find("\r\n", pos);
    const size_t valueEnd = codeEnd == std::string::npos ? codeEnd : AText.find("\r\n", codeEnd + 2);
    if (valueEnd == std::string::npos) break;
    pairs.emplace_back(std::stoi(AText.substr(pos, codeEnd - pos)), AText.substr(codeEnd + 2, valueEnd - codeEnd - 2));
    pos = valueEnd + 2;
  }
  for (size_t i = 0; i + 1 < pairs.size(); ++i) {
    if (pairs[i].first != 0 || pairs[i + 1].first != 5 || pairs[i + 1].second != AHandle) continue;
    std::vector<std::pair<int, std::string>> record{pairs[i]};
    for (size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) record.push_back(pairs[j]);
    return record;
  }
  return {};
}

std::string ValueOf(const std::vector<std::pair<int, std::string>>& ARecord, int ACode)
{
  for (const auto& [code, value] : ARecord)
    if (code == ACode) return value;
  return "<none>";
}

std::string WriteDXF(TkvCADImage& APicture, TkvDWGVersion AVersion, std::vector<std::string>& AWarnings)
{
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(AVersion);
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  AWarnings.clear();
  for (const UnicodeString& warning : writer.Warnings()) AWarnings.push_back(UnicodeToUtf8(warning));
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

}  // namespace dwg_colours_test

namespace dct = dwg_colours_test;

TEST(DwgColours, TheIndexBesideATrueColourAndTheNameOfABookColourAreKept)
{
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(dct::ColoursDrawing()));
  EXPECT_EQ(dwgtest::WarningsOf(*picture),
            std::vector<std::string>{"the transparency of 1 entity was left out: the drawing model holds none"});
  TkvDXFConverter* document = picture->GetConverter();
  const TkvColorCAD book = document->FindObjByHandle(dct::BookLine)->GetColorCAD();
  EXPECT_EQ(book.Active, acRGBColor);
  EXPECT_EQ(book.Color, 0x0FA5D6u);
  EXPECT_EQ(book.AlbumString, dct::BookName);
  EXPECT_EQ(book.Index, 42);
  const TkvColorCAD black = document->FindObjByHandle(dct::BlackLine)->GetColorCAD();
  EXPECT_EQ(black.Active, acRGBColor);
  EXPECT_EQ(black.Color, 0u);
  EXPECT_EQ(black.Index, 7);
  // The book's colour object, named by its entry.
  const TkvDXFEntity* colors = document->GetSection(csObjects)->FindEntByName(u"COLORS");
  ASSERT_TRUE(colors);
  ASSERT_EQ(colors->GetCount(), 1);
  EXPECT_EQ(colors->GetEntity(0)->GetName(), dct::BookName);
}

TEST(DwgColours, WrittenAsDXFEachVersionKeepsWhatItHoldsAndWarnsTheRest)
{
  TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(dct::ColoursDrawing());
  // Before R2004 the two entities and, from R13, the book's colour object lose their true colours and book names.
  const std::vector<std::string> losses = {
      "the true colours of 2 records were written as their index colours: the version written holds no true colours",
      "the colour-book name of 1 record was left out: the version written holds no colour books"};
  const std::vector<std::string> objectLosses = {
      "the true colours of 3 records were written as their index colours: the version written holds no true colours",
      "the colour-book names of 2 records were left out: the version written holds no colour books"};
  for (const TkvDWGVersion version : {acR12, acR2000, acR2004, acR2013}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::vector<std::string> warnings;
    const std::string text = dct::WriteDXF(*picture, version, warnings);
    // (The header variables of R2004 an older version leaves out have a warning of their own, tested elsewhere.)
    std::erase_if(warnings, [](const std::string& A) { return A.find(" header variables were left out") != A.npos; });
    // (So have the dimension variables of R13 and R2000 the drawing's style gives, which R12 does not hold.)
    std::erase_if(warnings, [](const std::string& A) { return A.starts_with("the dimension variables of "); });
    const bool holds = version >= acR2004;
    std::vector<std::string> expected = holds ? std::vector<std::string>{} : objectLosses;
    // R12 has no OBJECTS section: the book's colour object is left out. The layer "0" of the drawing has a weight of
    // its own (0.00 mm) and is not plotted (its flags leave the plotting bit clear), neither of which R12 holds.
    if (version < acR2000) {
      expected = {"1 colour-book colours (DBCOLOR) were left out: the version written holds no OBJECTS section"};
      expected.insert(expected.end(), losses.begin(), losses.end());
      expected.push_back("the line weight of 1 record was left out: the version written holds no line weights");
      expected.push_back("the plot flag of 1 layer that is not plotted was left out: the version written holds none");
    }
    EXPECT_EQ(warnings, expected);
    const auto book = dct::RecordOf(text, "120"), black = dct::RecordOf(text, "121");
    EXPECT_EQ(dct::ValueOf(book, 62), "42");
    EXPECT_EQ(dct::ValueOf(book, 420), holds ? "14066959" : "<none>");
    EXPECT_EQ(dct::ValueOf(book, 430), holds ? "RAL CLASSIC$RAL 1006" : "<none>");
    EXPECT_EQ(dct::ValueOf(black, 62), "7");
    EXPECT_EQ(dct::ValueOf(black, 420), holds ? "0" : "<none>");
    // The book's colour object goes with its dictionary where the version holds dictionaries (from R13; before
    // R2004 with its index colour alone).
    const bool object = text.find("\r\nDBCOLOR\r\n") != std::string::npos;
    EXPECT_EQ(object, version >= acR2000);
    if (object) {
      EXPECT_NE(text.find("ACAD_COLOR\r\n350\r\n"), std::string::npos);
      EXPECT_NE(text.find("  3\r\nRAL CLASSIC$RAL 1006\r\n350\r\n71\r\n  0\r\nDBCOLOR\r\n  5\r\n71\r\n"),
                std::string::npos);
    }
  }
}
