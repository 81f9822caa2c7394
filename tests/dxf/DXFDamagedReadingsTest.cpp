// What a damaged file says is read as it says, or the warning names what was lost: header variables given under a
// group code they do not take or after a record that stands among them, a HEADER section whose name is missing or
// damaged, XRECORDs owned by no dictionary, records out of their place (a VERTEX outside any POLYLINE, records after
// the EOF, extended data before its application's name, application data nested in another's), points without a
// coordinate, and the control characters of a binary file's texts, which the written DXF holds as their caret forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvPolylines.h"
#include "foundation/kvHeaderVars.h"
#include "text/DXFConvText.h"

namespace dxf_damaged_readings_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::TBinaryDXF;
using dxfrtest::TextDXF;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAre;
using testing::IsEmpty;

TGroups Line() { return {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}; }

// The model space's entities of a loaded drawing.
std::vector<TkvDXFEntity*> ModelEntities(TkvDXFConverter* ADoc)
{
  std::vector<TkvDXFEntity*> out;
  const TkvDXFEntity* block = ADoc->LayoutsCount() > 0 ? ADoc->GetLayout(0)->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i) out.push_back(block->GetEntity(i));
  return out;
}

TEST(DXFDamagedReadings, AHeaderVariableUnderAGroupItDoesNotTakeIsReadWhereItConvertsAndNamed)
{
  struct TCase {
    const char* Name;
    TGroups Header;
    std::vector<std::string> Warnings;
    std::function<void(TkvDXFConverter*)> Check;
  };
  const auto real = [](TkvDXFConverter* ADoc, const char16_t* AName) {
    const TkvHeaderVariable* v = ADoc->HeaderVariables().Find(AName);
    return v && v->Values.size() == 1 ? v->Values[0] : TkvHeaderValue();
  };
  const TCase cases[] = {
      {"a real given as an integer", {{9, "$LTSCALE"}, {70, "3"}},
       {"the header variable $LTSCALE on line 10 is given under group 70 (3), which it does not take (40): read as 3"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().LTScale, 3.0); }},
      {"an integer given as a whole real", {{9, "$INSUNITS"}, {40, "4"}},
       {"the header variable $INSUNITS on line 10 is given under group 40 (4), which it does not take (70): read as 4"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().InsUnits, 4); }},
      {"an integer given as a real that is none", {{9, "$INSUNITS"}, {40, "5.5"}},
       {"the header variable $INSUNITS on line 10 is given under group 40 (5.5), which it does not take (70): it was "
        "left out (the drawing keeps its default)"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().InsUnits, 4); }},
      {"a variable the header record does not hold", {{9, "$SHADEDIF"}, {40, "80"}},
       {"the header variable $SHADEDIF on line 10 is given under group 40 (80), which it does not take (70): read as 80"},
       [real](TkvDXFConverter* ADoc) {
         const TkvHeaderValue value = real(ADoc, u"$SHADEDIF");
         EXPECT_EQ(value.Code, 70);
         EXPECT_EQ(value.Kind, hvInteger);
         EXPECT_EQ(value.Integer, 80);
       }},
      {"a text given as a number", {{9, "$CLAYER"}, {70, "5"}},
       {"the header variable $CLAYER on line 10 is given under group 70 (5), which it does not take (8): it was left "
        "out (the drawing keeps its default)"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().CLayer, u"0"); }},
      {"a point's coordinate under another group", {{9, "$EXTMIN"}, {10, "1"}, {40, "2"}, {30, "3"}},
       {"the header variable $EXTMIN on line 10 is given under group 40 (2), which it does not take (10, 20, 30): it "
        "was left out (the drawing keeps its default)",
        "the value \"1\" of group 10 on line 12 ($EXTMIN) has no Y (group 20) after it: read with Y 0 in the HEADER "
        "section"},
       nullptr},
      // A variable's name that lost its group 9 is a value of the variable before it: the warning names it.
      {"a variable's name under another group", {{9, "$LIMCHECK"}, {70, "1"}, {1, "$CHAMFERA"}, {40, "0.5"}},
       {"the header variable $LIMCHECK on line 10 is given under group 1 (\"$CHAMFERA\"), which it does not take (70): "
        "it was left out (the drawing keeps its default)",
        "the header variable $LIMCHECK on line 10 is given under group 40 (0.5), which it does not take (70): it was "
        "left out (the drawing keeps its default)"},
       nullptr},
      {"a variable without a value", {{9, "$LTSCALE"}, {9, "$TEXTSIZE"}, {40, "2"}},
       {"the header variable $LTSCALE on line 10 gives no value: it was left out (the drawing keeps its default)"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().TextSize, 2.0); }},
      // The forms are those of the releases the library knows: a newer one's variables may take other codes.
      {"a release newer than any known", {{9, "$ACADMAINTVER"}, {90, "105"}}, {}, nullptr},
      {"whole variables", {{9, "$LTSCALE"}, {40, "2"}, {9, "$EXTMIN"}, {10, "1"}, {20, "2"}}, {},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().ExtMim.Y, 2.0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const char* version = std::string(c.Name) == "a release newer than any known" ? "AC1032" : "AC1015";
    TObjectPtr<TkvCADdxfImage> picture =
        LoadDXF(FileOf({Section("HEADER", Concat({{{9, "$ACADVER"}, {1, version}}, c.Header}))}));
    EXPECT_EQ(WarningsOf(*picture), c.Warnings);
    if (c.Check) c.Check(picture->GetConverter());
  }
  // Binary: a 16-bit integer where the variable takes a real, a real where it takes an integer.
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "HEADER").Text(9, "$ACADVER").Text(1, "AC1015");
  b.Text(9, "$DIMALTF").Int16(70, 25).Text(9, "$SHADEDIF").Double(40, 2).Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADdxfImage> binary = LoadDXF(b.Bytes());
  EXPECT_THAT(WarningsOf(*binary),
              ElementsAre(testing::StartsWith("the header variable $DIMALTF at byte "),
                          testing::StartsWith("the header variable $SHADEDIF at byte ")));
  EXPECT_EQ(binary->GetConverter()->HeadVarStruct().DimProps.AltF, 25.0);
  EXPECT_EQ(real(binary->GetConverter(), u"$SHADEDIF").Integer, 2);
}

TEST(DXFDamagedReadings, TheHeaderVariablesAfterARecordOrUnderADamagedSectionNameAreRead)
{
  const TGroups variables{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$LTSCALE"}, {40, "3"}};
  const TGroups after{{9, "$TEXTSIZE"}, {40, "7.5"}, {9, "$INSUNITS"}, {70, "4"}};
  struct TCase {
    const char* Name;
    std::string Data;
    std::string Warning;
  };
  const TCase cases[] = {
      {"a record without a name among the variables",
       FileOf({Section("HEADER", Concat({variables, {{0, ""}}, after}))}),
       "a record without a name stands on line 14 among the variables of the HEADER section: the groups after it "
       "were read as the section's"},
      {"a record without a name inside a variable",
       FileOf({Section("HEADER", Concat({variables, {{9, "$TEXTSIZE"}, {0, ""}, {40, "7.5"}}, {after[2], after[3]}}))}),
       "a record without a name stands on line 16 among the variables of the HEADER section: the groups after it "
       "were read as the section's"},
      {"the section's name missing",
       TextDXF(Concat({{{0, "SECTION"}}, variables, after, {{0, "ENDSEC"}, {0, "EOF"}}})),
       "the SECTION on line 2 has no name (group 2), and its first group is a header variable (group 9): it was read "
       "as the HEADER section"},
      {"the section's name damaged", FileOf({Section("HEADEX", Concat({variables, after}))}),
       "a section named 'HEADEX' on line 2, which no reader knows, holds header variables (group 9): it was read as "
       "the HEADER section"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.Data);
    EXPECT_THAT(WarningsOf(*picture), ElementsAre(c.Warning));
    const TkvHeadVarStruct& h = picture->GetConverter()->HeadVarStruct();
    EXPECT_EQ(h.LTScale, 3.0);
    EXPECT_EQ(h.TextSize, 7.5);
    EXPECT_EQ(h.InsUnits, 4);
    EXPECT_EQ(h.Version, acR2000);
  }
  // A record of another name ends at the next variable: the variables after it are the header's too.
  TObjectPtr<TkvCADdxfImage> record =
      LoadDXF(FileOf({Section("HEADER", Concat({variables, {{0, "LINE"}, {8, "0"}}, after}))}));
  EXPECT_EQ(record->GetConverter()->HeadVarStruct().TextSize, 7.5);
  // A section of an unknown name that holds no variables is left out as ever.
  TObjectPtr<TkvCADdxfImage> unknown =
      LoadDXF(FileOf({Section("HEADER", variables), Section("MYDATA", {{0, "THING"}, {1, "x"}})}));
  EXPECT_THAT(WarningsOf(*unknown),
              ElementsAre("a section named 'MYDATA', which no reader knows, was left out with everything it holds"));
}

TEST(DXFDamagedReadings, AnXRecordOwnedByNoDictionaryIsNamed)
{
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}});
  const TGroups entities = Section(
      "ENTITIES", Concat({{{0, "LINE"}, {5, "20"}, {102, "{ACAD_XDICTIONARY"}, {360, "30"}, {102, "}"}},
                          {{8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}},
                          {{0, "LINE"}, {5, "21"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "1"}}}));
  const TGroups xrecords{{0, "XRECORD"}, {5, "30"}, {330, "20"}, {100, "AcDbXrecord"}, {1, "named"},
                         {0, "XRECORD"}, {5, "31"}, {330, "21"}, {100, "AcDbXrecord"}, {1, "owned"}};
  // An XRECORD read before the dictionary that owns it and lists it stays, without a word.
  const TGroups listed{{0, "XRECORD"}, {5, "32"}, {330, "40"}, {100, "AcDbXrecord"}, {1, "kept"},
                       {0, "DICTIONARY"}, {5, "40"}, {330, "C"}, {3, "KEPT"}, {350, "32"}};
  const TGroups root{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {3, "MYDATA"}, {350, "40"}};
  TObjectPtr<TkvCADdxfImage> picture =
      LoadDXF(FileOf({header, entities, Section("OBJECTS", Concat({root, xrecords, listed}))}));
  EXPECT_THAT(WarningsOf(*picture),
              testing::UnorderedElementsAre(
                  "the object 20 names the XRECORD 30 as its extension dictionary (360), which is no dictionary: the "
                  "XRECORD was left out",
                  "the XRECORD 31 is owned (330) by the object 21, which is no dictionary: it was left out"));
  EXPECT_NE(picture->GetConverter()->FindObjByHandle(0x32), nullptr);
}

TEST(DXFDamagedReadings, RecordsOutOfTheirPlaceAreNamed)
{
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}});
  const TGroups apps = Section("TABLES", dxfrtest::Table("APPID", {{0, "APPID"}, {2, "MYAPP"}, {70, "0"}}));
  // A POLYLINE without its flag of 66 keeps its vertices; a VERTEX after the SEQEND stands outside any.
  const TGroups polyline{{0, "POLYLINE"}, {8, "0"}, {70, "0"},  {0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"},
                         {0, "VERTEX"},   {8, "0"}, {10, "1"}, {20, "0"},     {0, "SEQEND"}, {0, "VERTEX"},
                         {8, "0"},        {10, "5"}, {20, "5"}};
  TObjectPtr<TkvCADdxfImage> vertices = LoadDXF(FileOf({header, Section("ENTITIES", polyline)}));
  EXPECT_THAT(WarningsOf(*vertices),
              ElementsAre("1 VERTEX object was not converted: it stood in the ENTITIES section, where it does not "
                          "belong"));
  const std::vector<TkvDXFEntity*> model = ModelEntities(vertices->GetConverter());
  ASSERT_EQ(model.size(), 1u);
  ASSERT_NE(EntityAs<TkvDXFPolyline>(model[0]), nullptr);
  EXPECT_EQ(EntityAs<TkvDXFPolyline>(model[0])->VertexCount(), 2);

  // Extended data before the first application name; application data nested in another's; a record after EOF.
  const TGroups line{{0, "LINE"}, {5, "20"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                     {1000, "lost"}, {1001, "MYAPP"}, {1000, "kept"}};
  const TGroups circle{{0, "CIRCLE"}, {5, "22"}, {102, "{APP"}, {1, "a"}, {102, "{INNER"}, {70, "3"}, {102, "}"},
                       {102, "}"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}};
  const std::string file =
      FileOf({header, apps, Section("ENTITIES", Concat({line, circle}))}) + TextDXF(Line());
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file);
  EXPECT_THAT(WarningsOf(*picture),
              ElementsAre("LINE 20: a value of extended data (group 1000 on line 50) before the record's first "
                          "application name (group 1001): no application holds them, left out",
                          "CIRCLE 22: the application data 'APP' that opens on line 60 has no closing 102 \"}\": it "
                          "ends where the application data 'INNER' opens on line 64 (kept as an application's of its "
                          "own), and the groups up to there were kept as the application's",
                          "CIRCLE 22: the 102 \"}\" on line 70 closes no application data: it was passed over",
                          "the file holds 1 record after its EOF on line 82 (a LINE): left out"));
  const std::vector<TkvDXFEntity*> entities = ModelEntities(picture->GetConverter());
  ASSERT_EQ(entities.size(), 2u);
  // Both groups of application data stay, each under its own name.
  const TkvCADExtendedData* data = entities[1]->GetAppData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->DataCount(), 4);
  EXPECT_EQ(data->GetDataString(0), u"APP");
  EXPECT_EQ(data->GetDataString(2), u"INNER");
}

TEST(DXFDamagedReadings, APointWithoutACoordinateIsNamed)
{
  const TGroups lineWithoutY{{0, "LINE"}, {5, "20"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {31, "1"}};
  const TGroups circleWithoutX{{0, "CIRCLE"}, {5, "22"}, {8, "0"}, {20, "4"}, {40, "1"}};
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("ENTITIES", Concat({lineWithoutY, circleWithoutX}))}));
  EXPECT_THAT(WarningsOf(*picture),
              ElementsAre("the value \"1\" of group 11 on line 16 has no Y (group 21) after it: read with Y 0 in LINE "
                          "20",
                          "the value \"4\" of group 20 on line 26 has no X (group 10) before it: read with X 0 in "
                          "CIRCLE 22"));
  EXPECT_EQ(ModelEntities(picture->GetConverter()).size(), 2u);
  // Binary likewise; whole points say nothing.
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "POINT").Text(8, "0").Double(10, 2).Double(30, 1);
  b.Text(0, "LINE").Text(8, "0").Double(10, 0).Double(20, 0).Double(11, 1).Double(21, 1);
  b.Text(0, "ENDSEC").Text(0, "EOF");
  EXPECT_THAT(WarningsOf(*LoadDXF(b.Bytes())),
              ElementsAre(testing::MatchesRegex("the value \"2\" of group 10 at byte [0-9]+ has no Y \\(group 20\\) "
                                                "after it: read with Y 0 in POINT")));
  EXPECT_THAT(WarningsOf(*LoadDXF(FileOf({Section("ENTITIES", Line())}))), IsEmpty());
  // The vertex without its Y is named, not the last one; files of R2.x give a record's Xs before its Ys, and
  // extended data may repeat a Y (a matrix of the authoring program's material mapper): nothing lacks there.
  const TGroups lwpolyline{{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {10, "0"}, {20, "0"}, {10, "1"},
                           {10, "2"}, {20, "2"}};
  EXPECT_THAT(WarningsOf(*LoadDXF(FileOf({Section("ENTITIES", lwpolyline)}))),
              ElementsAre("the value \"1\" of group 10 on line 16 has no Y (group 20) after it: read with Y 0 in "
                          "LWPOLYLINE"));
  const TGroups byAxis{{0, "LINE"}, {8, "0"}, {10, "1.5"}, {11, "2"}, {20, "0"}, {21, "0"}};
  const TGroups matrix{{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {1001, "MYAPP"},
                       {1011, "0"}, {1021, "1"}, {1031, "0"}, {1021, "0"}, {1031, "1"}};
  EXPECT_THAT(WarningsOf(*LoadDXF(FileOf({Section("TABLES", dxfrtest::Table("APPID", {{0, "APPID"}, {2, "MYAPP"},
                                                                                      {70, "0"}})),
                                          Section("ENTITIES", Concat({byAxis, matrix}))}))),
              IsEmpty());
}

TEST(DXFDamagedReadings, ControlCharactersOfTextsAreWrittenInTheirCaretForms)
{
  // A binary file's text may hold a control character as it is; a text file's holds it as a caret and the character
  // 64 above it ("^E"), a caret of the text as "^ ".
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "TEXT").Text(8, "0").Double(10, 0).Double(20, 0);
  b.Double(40, 1).Text(1, "A\x05" "B").Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADdxfImage> binary = LoadDXF(b.Bytes());
  EXPECT_THAT(WarningsOf(*binary), IsEmpty());
  const auto textOf = [](TkvCADdxfImage& APicture) {
    const std::vector<TkvDXFEntity*> model = ModelEntities(APicture.GetConverter());
    const auto* text = model.size() == 1 ? EntityAs<TkvDXFText>(model[0]) : nullptr;
    return text ? text->GetText() : UnicodeString(u"(none)");
  };
  EXPECT_EQ(textOf(*binary), u"A\x05" u"B");
  const std::string written = dxftest::Write(*binary, acR2000);
  EXPECT_NE(written.find("\r\nA^EB\r\n"), std::string::npos);
  EXPECT_EQ(written.find('\x05'), std::string::npos);
  // Read back: the same text, without a word.
  TObjectPtr<TkvCADdxfImage> back = LoadDXF(written);
  EXPECT_THAT(WarningsOf(*back), IsEmpty());
  EXPECT_EQ(textOf(*back), u"A\x05" u"B");
  // A text file's caret forms: a line break, a control character, a caret.
  TObjectPtr<TkvCADdxfImage> text = LoadDXF(FileOf({Section(
      "ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "x^Jy^Ez^ 2^q"}})}));
  EXPECT_EQ(textOf(*text), u"x\ny\x05z^2^q");
  EXPECT_NE(dxftest::Write(*text, acR2000).find("\r\nx^Jy^Ez^ 2^ q\r\n"), std::string::npos);
}

}  // namespace dxf_damaged_readings_test
