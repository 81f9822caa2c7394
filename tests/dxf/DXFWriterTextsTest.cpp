// What the written text records say of their drawing and nothing more: a text style's TrueType face (the ACAD
// extended data of a STYLE record) only where it is known, as the source gave it; a text's alignment point only
// where the text has one.
#include <gtest/gtest.h>

#include <map>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"

namespace dxfwritertextstest {

using dxftest::TGroup;

// The picture read from the DXF text, and the same drawing through our R2000 DWG (written and read back).
std::vector<std::pair<std::string, TObjectPtr<TkvCADImage>>> Routes(const std::string& ADxf)
{
  std::vector<std::pair<std::string, TObjectPtr<TkvCADImage>>> routes;
  routes.emplace_back("DXF", TObjectPtr<TkvCADImage>(dxfrtest::LoadDXF(ADxf).release()));
  routes.emplace_back("DWG", dxftest::ThroughDWG(*routes[0].second));
  return routes;
}

// The groups of the extended data of a record (from its first 1001 on).
std::vector<TGroup> ExtendedData(const std::vector<TGroup>& ARecord)
{
  std::vector<TGroup> data;
  bool in = false;
  for (const TGroup& g : ARecord) {
    in = in || g.Code == 1001;
    if (in) data.push_back(g);
  }
  return data;
}

// A STYLE record carries the ACAD data of its TrueType face where the face is known: the one the source file gave,
// with the flags it gave. A style of a TrueType file whose face nobody gave nor can find (the font is not on this
// machine) and a shape-font style carry none: an empty face would make a reader take "" for the font.
TEST(DXFWriterTexts, AStyleCarriesItsTrueTypeFaceOnlyWhereItIsKnown)
{
  using dxfrtest::TGroups;
  const std::string dxf = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       dxfrtest::Section(
           "TABLES",
           dxfrtest::Table("STYLE", {{0, "STYLE"}, {2, "Given"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"},
                                     {71, "0"}, {42, "2.5"}, {3, "arial.ttf"}, {4, ""}, {1001, "ACAD"},
                                     {1000, "Arial"}, {1071, "34"},
                                     {0, "STYLE"}, {2, "Unknown"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"},
                                     {71, "0"}, {42, "2.5"}, {3, "no_such_face_here.ttf"}, {4, ""},
                                     {0, "STYLE"}, {2, "Shapes"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"},
                                     {71, "0"}, {42, "2.5"}, {3, "txt"}, {4, ""}})),
       dxfrtest::Section("ENTITIES", {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})});
  for (const auto& [route, picture] : Routes(dxf))
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(route + " -> " + UnicodeToUtf8(DWGVersionString(version)));
      std::map<std::string, std::vector<TGroup>> data;
      for (const auto& record :
           dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "TABLES"), "STYLE"))
        data[dxftest::ValueOf(record, 2)] = ExtendedData(record);
      EXPECT_EQ(data["Given"], (std::vector<TGroup>{{1001, "ACAD"}, {1000, "Arial"}, {1071, "34"}}));
      EXPECT_EQ(data["Unknown"], std::vector<TGroup>{});
      EXPECT_EQ(data["Shapes"], std::vector<TGroup>{});
    }
}

// A left-aligned text has no alignment point (a source DXF without 11, an R2000 DWG whose data flags mark it
// absent): the DXF written from either has none; an aligned text keeps its own.
TEST(DXFWriterTexts, ATextWithoutAnAlignmentPointIsWrittenWithoutOne)
{
  const std::string dxf = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       dxfrtest::Section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "3"}, {20, "4"}, {30, "0"}, {40, "1"}, {1, "left"},
                                      {0, "TEXT"}, {8, "0"}, {10, "3"}, {20, "8"}, {30, "0"}, {40, "1"},
                                      {1, "centred"}, {72, "1"}, {11, "5"}, {21, "8"}, {31, "0"}})});
  for (const auto& [route, picture] : Routes(dxf)) {
    SCOPED_TRACE(route);
    // The model can tell.
    std::vector<const TkvDXFText*> texts;
    const TkvDXFEntity* entities = picture->GetConverter()->GetSection(csEntities);
    for (int i = 0; i < entities->GetCount(); ++i)
      if (const auto* text = EntityAs<TkvDXFText>(entities->GetEntity(i))) texts.push_back(text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(texts[0]->HasPoint1());
    EXPECT_TRUE(texts[1]->HasPoint1());
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      const auto records =
          dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "ENTITIES"), "TEXT");
      ASSERT_EQ(records.size(), 2u);
      EXPECT_FALSE(dxftest::HasCode(records[0], 11));
      EXPECT_EQ(dxftest::ValueOf(records[1], 11), "5");
      EXPECT_EQ(dxftest::ValueOf(records[1], 21), "8");
    }
  }
}

// A diameter sign, which a reader holds as the escape \U+2205 (given as the code %%c, the escape or the sign), goes
// before R2007 as the format's own code %%c, 3 bytes for the escape's 7, so that an R12 text of 255 bytes is not
// cut; after a percent sign it stays an escape ("%%%" would read as a percent sign). From R2007 the text is Unicode.
TEST(DXFWriterTexts, ADiameterSignIsWrittenAsItsCodeBeforeR2007)
{
  const std::string given = "%%c1 \\U+2205" "2 5%\\U+2205 " + std::string(200, 'x') + " %%c3 %%c4 %%c5 %%c6";
  const std::string dxf = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       dxfrtest::Section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"},
                                      {1, given}})});
  const std::string coded = "%%c1 %%c2 5%\\U+2205 " + std::string(200, 'x') + " %%c3 %%c4 %%c5 %%c6";
  for (const auto& [route, picture] : Routes(dxf))
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(route + " -> " + UnicodeToUtf8(DWGVersionString(version)));
      const auto records =
          dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "ENTITIES"), "TEXT");
      ASSERT_EQ(records.size(), 1u);
      const std::string written = dxftest::ValueOf(records[0], 1);
      if (version < acR2007)
        EXPECT_EQ(written, coded);
      else
        EXPECT_EQ(written.find("%%c"), std::string::npos) << written;
    }
}

}  // namespace dxfwritertextstest
