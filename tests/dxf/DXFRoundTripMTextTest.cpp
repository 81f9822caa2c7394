// The round-trip data of an MTEXT that a later release leaves in an R14 or R2000 file it saves, in the forms the
// authoring program's files hold it: the text as the later release gives it, in the record ACAD_MTEXT_RT of the
// text's extension dictionary beside the check value of the file's own text, and the line spacing in the text's ACAD
// data between MTEXTBEGIN and MTEXTEND. The texts and check values are those of the authoring program's round-trip
// drawing (MTEXT 3EC, 662 and 779 of roundtrip_2000.dxf). The data stays as the file gives it, applied or not.
#include <gtest/gtest.h>

#include <string>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "foundation/ExtData.h"
#include "text/MText.h"

namespace {

using dxfrtest::TGroups;

TGroups Header(const std::string& AVersion)
{
  return dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}});
}

// A text's groups as a file holds them: pieces of 250 characters under AEarlier, the last under ALast.
TGroups Pieces(const std::string& AText, int AEarlier, int ALast)
{
  TGroups out;
  size_t at = 0;
  for (; AText.size() - at > 250; at += 250) out.push_back({AEarlier, AText.substr(at, 250)});
  out.push_back({ALast, AText.substr(at)});
  return out;
}

// MTEXT A1 of AText, with extension dictionary B1 whose record ACAD_MTEXT_RT (B2) holds ARecord, the authoring
// program's form; AOwn the text's own further groups, AXData its ACAD data.
std::string Drawing(const std::string& AVersion, const std::string& AText, const TGroups& ARecord,
                    const TGroups& AOwn = {}, const TGroups& AXData = {})
{
  TGroups mtext = {{0, "MTEXT"},        {5, "A1"},        {102, "{ACAD_XDICTIONARY"}, {360, "B1"},
                   {102, "}"},          {100, "AcDbEntity"}, {8, "0"},           {100, "AcDbMText"},
                   {10, "0"},           {20, "0"},        {30, "0"},                {40, "2.5"}};
  mtext = dxfrtest::Concat({mtext, Pieces(AText, 3, 1), AOwn});
  if (!AXData.empty()) mtext = dxfrtest::Concat({mtext, {{1001, "ACAD"}}, AXData});
  const TGroups objects = dxfrtest::Concat(
      {{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}},
       {{0, "DICTIONARY"}, {5, "B1"}, {330, "A1"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
        {3, "ACAD_MTEXT_RT"}, {350, "B2"}},
       {{0, "XRECORD"}, {5, "B2"}, {330, "B1"}, {100, "AcDbXrecord"}, {280, "1"}},
       ARecord});
  const TGroups appids = dxfrtest::Table("APPID", {{0, "APPID"}, {5, "12"}, {2, "ACAD"}, {70, "0"}});
  return dxfrtest::FileOf({Header(AVersion), dxfrtest::Section("TABLES", appids),
                           dxfrtest::Section("ENTITIES", mtext), dxfrtest::Section("OBJECTS", objects)});
}

TGroups Record(const std::string& ACheck, const std::string& AText)
{
  return dxfrtest::Concat({{{40, ACheck}}, Pieces(AText, 1, 1)});
}

std::string Bla(int ACount)
{
  std::string text = "bla";
  for (int i = 1; i < ACount; ++i) text += " bla";
  return text;
}

TObjectPtr<TkvCADdxfImage> Load(const std::string& ABytes)
{
  TObjectPtr<TkvCADdxfImage> picture;
  EXPECT_NO_THROW(picture = dxfrtest::LoadDXF(ABytes));
  return picture;
}

}  // namespace

// The later release's text is taken where the record's check value is that of the file's text (the sum of each
// character's code times its position): line breaks as "^J" where the file has "\P", a stacked fraction of the later
// release's form, a long text in pieces. A text an older release edited since (its check value another), a record of
// another form and a file of R2007 keep the file's own text. The record stays.
TEST(DXFRoundTripMText, TextOfTheLaterReleaseWhereTheCheckValueHolds)
{
  const std::string lines = "this is a Mtext\\Pwith multiple lines in it";
  const std::string linesLater = "this is a Mtext^Jwith multiple lines in it";
  const std::string longText = "this is a really long Mtext\\P" + Bla(852);
  const std::string longLater = "this is a really long Mtext^J" + Bla(852);
  struct Case {
    const char* Name;
    const char* Version;
    std::string Text;
    TGroups Record;
    std::string Expected;
  };
  const Case cases[] = {
      {"line breaks", "AC1015", lines, Record("85705.0", linesLater), linesLater},
      {"stacked fraction", "AC1015", "4'-0\\S1/4;\"", Record("3566.0", "4'-0{\\H1x;\\S1#4;}\""),
       "4'-0{\\H1x;\\S1#4;}\""},
      {"long text in pieces", "AC1014", longText, Record("494617382.0", longLater), longLater},
      {"edited since", "AC1015", lines + " too", Record("85705.0", linesLater), lines + " too"},
      {"check value of no whole number", "AC1015", lines, Record("85705.5", linesLater), lines},
      {"another form", "AC1015", lines, dxfrtest::Concat({Record("85705.0", linesLater), {{70, "1"}}}), lines},
      {"R2007", "AC1021", lines, Record("85705.0", linesLater), lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = Load(Drawing(c.Version, c.Text, c.Record));
    ASSERT_TRUE(picture);
    TkvDXFConverter* document = picture->GetConverter();
    const auto* text = EntityAs<TkvDXFMText>(document->FindObjByHandle(0xA1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(UnicodeToUtf8(text->GetText()), c.Expected);
    EXPECT_NE(EntityAs<TkvDXFXRecord>(document->FindObjByHandle(0xB2)), nullptr);
  }
}

// An MTEXT's line spacing in its ACAD data (the authoring program's form: 73 the style, 44 the factor, 74): an R14
// MTEXT, which holds none of its own, takes it; an R2000 MTEXT's own stands; data of another form stays unapplied.
// The data stays.
TEST(DXFRoundTripMText, LineSpacingOfR14Files)
{
  const auto data = [](const char* AStyle, const char* AFactor) {
    return TGroups{{1000, "MTEXTBEGIN"}, {1070, "73"}, {1070, AStyle}, {1070, "44"}, {1040, AFactor},
                   {1070, "74"},         {1070, "0"},  {1000, "MTEXTEND"}};
  };
  struct Case {
    const char* Name;
    const char* Version;
    TGroups Own, XData;
    int Style;
    double Factor;
  };
  const Case cases[] = {
      {"R14", "AC1014", {}, data("2", "1.5"), 2, 1.5},
      {"R2000: its own", "AC1015", {{73, "1"}, {44, "1.0"}}, data("2", "1.5"), 1, 1.0},
      {"R14, a style of no line spacing", "AC1014", {}, data("5", "1.5"), 1, 1.0},
      {"R14, a factor beyond 4", "AC1014", {}, data("2", "40.0"), 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = Load(Drawing(c.Version, "x", Record("120", "x"), c.Own, c.XData));
    ASSERT_TRUE(picture);
    const auto* text = EntityAs<TkvDXFMText>(picture->GetConverter()->FindObjByHandle(0xA1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLineSpacingStyle(), c.Style);
    EXPECT_DOUBLE_EQ(text->GetLineSpacingFactor(), c.Factor);
    const TkvCADExtendedData* kept = text->GetXData();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->DataCount(), 1 + static_cast<int>(c.XData.size()));
  }
}
