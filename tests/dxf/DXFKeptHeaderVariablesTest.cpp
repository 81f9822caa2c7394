// The header variables outside the header record (angles, units, precisions, mirrored text, the current multiline
// style by name, limits, points, switches, texts) come out as the file gave them on every route that holds them: DXF
// of the file's version, through an R2000 DWG and back; a version that holds some of them not leaves those out with
// one warning naming them, from the DXF and the DWG writer in the same words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"

namespace kept_header {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::TGroups;
using dxftest::SameValue;
using dxftest::Shown;

struct TVariable {
  const char* Name;
  TGroups Given;
};

// The variables of the drawing, in the file's order; none of them is one of the header record's.
const std::vector<TVariable> Variables = {
    {"$ANGBASE", {{50, "30"}}},
    {"$ANGDIR", {{70, "1"}}},
    {"$AUNITS", {{70, "1"}}},
    {"$AUPREC", {{70, "3"}}},
    {"$LUNITS", {{70, "4"}}},
    {"$LUPREC", {{70, "2"}}},
    {"$MIRRTEXT", {{70, "1"}}},
    {"$PSLTSCALE", {{70, "0"}}},
    {"$DIMZIN", {{70, "3"}}},
    {"$DIMTFAC", {{40, "0.75"}}},
    // The second multiline style of the drawing, which a DWG names by handle.
    {"$CMLSTYLE", {{2, "WALL"}}},
    {"$LIMMIN", {{10, "-5"}, {20, "-6"}}},
    {"$LIMMAX", {{10, "50"}, {20, "40"}}},
    {"$PINSBASE", {{10, "1"}, {20, "2"}, {30, "3"}}},
    {"$USERR1", {{40, "2.5"}}},
    {"$MENU", {{1, "site"}}},
    {"$ENDCAPS", {{280, "2"}}},
    {"$LWDISPLAY", {{290, "1"}}},
    {"$EXTNAMES", {{290, "0"}}},
    {"$HYPERLINKBASE", {{1, "http://example.com/"}}},
    // The total editing time and the user timer (days): a save is no editing.
    {"$TDINDWG", {{40, "0.1186226852"}}},
    {"$TDUSRTIMER", {{40, "3.25"}}},
};

// Those an R12 file does not hold, in the file's order.
const char* const NotInR12[] = {"$CMLSTYLE", "$PINSBASE", "$ENDCAPS", "$LWDISPLAY", "$EXTNAMES", "$HYPERLINKBASE"};

// A drawing of the version with the variables, a line and two multiline styles.
std::string Drawing(const std::string& AVersion, const std::vector<TVariable>& AVariables)
{
  TGroups header = {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFF"}};
  for (const TVariable& variable : AVariables) {
    header.push_back({9, variable.Name});
    header.insert(header.end(), variable.Given.begin(), variable.Given.end());
  }
  const auto style = [](const std::string& AHandle, const std::string& AName) {
    return TGroups{{0, "MLINESTYLE"}, {5, AHandle}, {330, "17"}, {100, "AcDbMlineStyle"}, {2, AName}, {70, "0"},
                   {3, ""},           {62, "256"},  {51, "90"},  {52, "90"},  {71, "1"},   {49, "0"},
                   {62, "256"},       {6, "BYLAYER"}};
  };
  const TGroups objects = Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                   {3, "ACAD_MLINESTYLE"}, {350, "17"}, {0, "DICTIONARY"}, {5, "17"}, {330, "C"},
                                   {100, "AcDbDictionary"}, {3, "Standard"}, {350, "30"}, {3, "WALL"}, {350, "31"}},
                                  style("30", "Standard"), style("31", "WALL")});
  const TGroups entities = {{0, "LINE"}, {5, "60"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"},
                            {21, "1"}, {31, "0"}};
  return FileOf({Section("HEADER", header), Section("ENTITIES", entities), Section("OBJECTS", objects)});
}


// Each variable of AVariables in the written header with the groups the file gave, but those in AAbsent, which the
// header does not hold.
void ExpectVariables(const std::string& AWritten, const std::vector<TVariable>& AVariables,
                     const std::vector<std::string>& AAbsent = {})
{
  const auto header = dxftest::Section(dxftest::Groups(AWritten), "HEADER");
  for (const TVariable& variable : AVariables) {
    const auto values = dxftest::HeaderVar(header, variable.Name);
    if (std::find(AAbsent.begin(), AAbsent.end(), variable.Name) != AAbsent.end()) {
      EXPECT_TRUE(values.empty()) << variable.Name << " is written: " << Shown(values);
      continue;
    }
    bool same = values.size() == variable.Given.size();
    for (size_t i = 0; same && i < values.size(); ++i)
      same = values[i].Code == variable.Given[i].Code && SameValue(values[i].Value, variable.Given[i].Value);
    std::vector<dxftest::TGroup> given;
    for (const auto& g : variable.Given) given.push_back({g.Code, g.Value});
    EXPECT_TRUE(same) << variable.Name << ": " << Shown(values) << "where the file gave " << Shown(given);
  }
}

// The warnings that name header variables left out.
std::vector<std::string> HeaderWarnings(const std::vector<std::string>& AWarnings)
{
  std::vector<std::string> found;
  for (const std::string& warning : AWarnings)
    if (warning.find("header variable") != std::string::npos) found.push_back(warning);
  return found;
}

TEST(DXFKeptHeaderVariables, KeptAsGivenThroughDXFAndDWG)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(Drawing("AC1015", Variables)).release());
  std::vector<std::string> dwgWarnings;
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read, &dwgWarnings);
  EXPECT_EQ(HeaderWarnings(dwgWarnings), std::vector<std::string>{}) << "an R2000 DWG holds every one";
  TObjectPtr<TkvCADImage> twice = dxftest::ThroughDWG(*throughDWG);
  const std::pair<const char*, TkvCADImage*> routes[] = {
      {"DXF", read.get()}, {"DXF>DWG", throughDWG.get()}, {"DXF>DWG>DWG", twice.get()}};
  for (const auto& [route, drawing] : routes)
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(std::string(route) + ">DXF " + UnicodeToUtf8(DWGVersionString(version)));
      std::vector<std::string> warnings;
      ExpectVariables(dxftest::Write(*drawing, version, &warnings), Variables);
      EXPECT_EQ(HeaderWarnings(warnings), std::vector<std::string>{});
    }
}

// R12 holds the angles, units, precisions and limits, not the multiline style or the switches of R2000.
TEST(DXFKeptHeaderVariables, LeftOutWhereTheVersionHoldsNoneWithAWarning)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(Drawing("AC1015", Variables)).release());
  std::vector<std::string> warnings;
  const std::string written = dxftest::Write(*read, acR12, &warnings);
  ExpectVariables(written, Variables, {std::begin(NotInR12), std::end(NotInR12)});
  EXPECT_EQ(HeaderWarnings(warnings),
            std::vector<std::string>{"6 header variables were left out: the version written holds none of them "
                                     "($CMLSTYLE, $PINSBASE, $ENDCAPS, $LWDISPLAY, $EXTNAMES, $HYPERLINKBASE)"});

  // An R2013 file's variables of R2007 and later: kept in R2013 DXF, left out of an R2000 DWG in the same words.
  const std::vector<TVariable> later = {{"$ANGBASE", {{50, "45"}}},
                                        {"$LATITUDE", {{40, "51.5"}}},
                                        {"$CAMERADISPLAY", {{290, "1"}}},
                                        {"$DIMTXTDIRECTION", {{70, "1"}}}};
  TObjectPtr<TkvCADImage> newer(dxfrtest::LoadDXF(Drawing("AC1027", later)).release());
  warnings.clear();
  ExpectVariables(dxftest::Write(*newer, acR2013, &warnings), later);
  EXPECT_EQ(HeaderWarnings(warnings), std::vector<std::string>{});
  warnings.clear();
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*newer, &warnings);
  EXPECT_EQ(HeaderWarnings(warnings),
            std::vector<std::string>{"3 header variables were left out: the version written holds none of them "
                                     "($LATITUDE, $CAMERADISPLAY, $DIMTXTDIRECTION)"});
  ExpectVariables(dxftest::Write(*throughDWG, acR2013), {later.front()});
  warnings.clear();
  dxftest::Write(*newer, acR2000, &warnings);
  EXPECT_EQ(HeaderWarnings(warnings),
            std::vector<std::string>{"3 header variables were left out: the version written holds none of them "
                                     "($LATITUDE, $CAMERADISPLAY, $DIMTXTDIRECTION)"});
}

// A header variable's name is kept upper-cased in the file's order; one a file gives twice keeps its first place and
// its last values; a point of X and Y alone stays one of two coordinates, and groups of no variable are kept as they
// come (a text under a code of texts, a handle as a handle).
TEST(DXFKeptHeaderVariables, ReadByNameInTheFilesOrder)
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"},  {9, "$luprec"}, {70, "3"},  {9, "$PLIMMIN"},
                          {10, "1"},       {20, "2"},       {9, "$ANGDIR"}, {70, "1"},  {9, "$LUPREC"},
                          {70, "5"},       {9, "$CUSTOM"}, {1, "a"},       {5, "2F"}, {40, "1.5"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", header)})).release());
  const TkvHeaderVariables& kept = read->GetConverter()->HeaderVariables();
  std::vector<std::string> names;
  for (const TkvHeaderVariable& variable : kept.Items()) names.push_back(UnicodeToUtf8(variable.Name));
  EXPECT_EQ(names, (std::vector<std::string>{"$LUPREC", "$PLIMMIN", "$ANGDIR", "$CUSTOM"}));
  EXPECT_EQ(kept.Number(u"$LUPREC", 0), 5);
  const TkvHeaderVariable* limits = kept.Find(u"$plimmin");
  ASSERT_TRUE(limits);
  ASSERT_EQ(limits->Values.size(), 1u);
  EXPECT_EQ(limits->Values[0], TkvHeaderValue::OfPoint(10, {1, 2, 0}, false));
  const TkvHeaderVariable* custom = kept.Find(u"$CUSTOM");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->Values, (std::vector<TkvHeaderValue>{TkvHeaderValue::OfText(1, u"a"),
                                                         TkvHeaderValue::OfHandle(5, 0x2F),
                                                         TkvHeaderValue::OfReal(40, 1.5)}));
  // A variable no version holds is left out of every one, with the warning.
  std::vector<std::string> warnings;
  dxftest::Write(*read, acR2013, &warnings);
  EXPECT_EQ(HeaderWarnings(warnings),
            std::vector<std::string>{
                "1 header variable was left out: the version written does not hold it ($CUSTOM)"});
}

// A file of many variables no version holds: the warning names the first twenty and counts the others, from the DXF
// and the DWG writer alike (a hostile file may give a hundred thousand).
TEST(DXFKeptHeaderVariables, ManyLeftOutNamedByTheFirstTwenty)
{
  TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}};
  std::string named;
  for (int i = 1; i <= 23; ++i) {
    const std::string name = "$CUSTOM" + std::to_string(i);
    header.push_back({9, name});
    header.push_back({70, "1"});
    if (i <= 20) named += (i == 1 ? "" : ", ") + name;
  }
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", header)})).release());
  const std::vector<std::string> expected = {
      "23 header variables were left out: the version written holds none of them (" + named + " and 3 more)"};
  std::vector<std::string> warnings;
  dxftest::Write(*read, acR2013, &warnings);
  EXPECT_EQ(HeaderWarnings(warnings), expected);
  warnings.clear();
  dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(HeaderWarnings(warnings), expected);
}

// The value of group ACode of the header variable AName in a DXF text; empty when it is not written.
std::string WrittenValue(const std::string& ADxf, std::string_view AName, int ACode)
{
  const std::vector<dxftest::TGroup> groups = dxftest::Section(dxftest::Groups(ADxf), "HEADER");
  for (size_t i = 0; i + 1 < groups.size(); ++i)
    if (groups[i].Code == 9 && groups[i].Value == AName)
      for (size_t j = i + 1; j < groups.size() && groups[j].Code != 9; ++j)
        if (groups[j].Code == ACode) return groups[j].Value;
  return {};
}

// A drawing that gives no limits: the DXF writer writes the drawing's extents as its limits, and through DWG they come
// back the same (the DWG writer wrote the empty box of the model layout, 1e20 and -1e20).
TEST(DXFKeptHeaderVariables, LimitsNotGivenAreTheExtentsThroughDWGToo)
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}};
  const TGroups line = {{0, "LINE"}, {8, "0"}, {10, "-1"}, {20, "2"}, {30, "0"}, {11, "5"}, {21, "7"}, {31, "0"}};
  TObjectPtr<TkvCADImage> read(
      dxfrtest::LoadDXF(FileOf({Section("HEADER", header), Section("ENTITIES", line)})).release());
  const std::string direct = dxftest::Write(*read, acR2000);
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*read);
  const std::string throughDWG = dxftest::Write(*back, acR2000);
  // Each limit around the line's corner (the extents hold a margin), and the same through DWG.
  const struct {
    const char* Name;
    int Code;
    double Corner;
  } limits[] = {{"$LIMMIN", 10, -1}, {"$LIMMIN", 20, 2}, {"$LIMMAX", 10, 5}, {"$LIMMAX", 20, 7}};
  for (const auto& limit : limits) {
    SCOPED_TRACE(std::string(limit.Name) + " " + std::to_string(limit.Code));
    const std::string value = WrittenValue(direct, limit.Name, limit.Code);
    ASSERT_FALSE(value.empty());
    EXPECT_LE(std::fabs(std::stod(value) - limit.Corner), 1);
    EXPECT_TRUE(SameValue(WrittenValue(throughDWG, limit.Name, limit.Code), value));
  }
}

// A binary file gives a 64-bit number (160, $REQUIREDVERSIONS) as 8 bytes: kept whole, and written as that number
// (the text of the group read before it was written in its place).
TEST(DXFKeptHeaderVariables, ABinaryFilesSixtyFourBitNumberIsKeptWhole)
{
  constexpr int64_t required = (int64_t{1} << 40) + 5;
  dxfrtest::TBinaryDXF binary(2);
  binary.Text(0, "SECTION").Text(2, "HEADER").Text(9, "$ACADVER").Text(1, "AC1027");
  binary.Text(9, "$REQUIREDVERSIONS").Int64(160, required).Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(binary.Bytes()).release());
  const TkvHeaderVariable* variable = read->GetConverter()->HeaderVariables().Find(u"$REQUIREDVERSIONS");
  ASSERT_TRUE(variable);
  ASSERT_EQ(variable->Values.size(), 1u);
  EXPECT_EQ(variable->Values[0].AsNumber(), static_cast<double>(required));
  EXPECT_EQ(WrittenValue(dxftest::Write(*read, acR2013), "$REQUIREDVERSIONS", 160), "1099511627781");
}

// An R2007 DWG of the samples (its variables by place, the flags word, the variables after the line types) written as
// DXF of its version: the variables outside the header record come out as its authoring program's DXF of the same
// drawing gives them.
TEST(DXFKeptHeaderVariables, ADWGSamplesVariablesAsItsCompanionGivesThem)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path dwg = samples / "dwg-dxf" / "example_2007.dwg";
  const std::filesystem::path companion = samples / "dwg-dxf" / "example_2007.dxf";
  QV_SKIP_UNLESS(std::filesystem::exists(dwg) && std::filesystem::exists(companion), "example_2007.dwg and .dxf");
  RegisterDwgContainers();
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  picture->LoadFromFile(Utf8ToUnicode(dwg.string()));
  const auto ours = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2007)), "HEADER");
  const auto theirs = dxftest::Section(dxftest::Groups(qtest::ReadFileBytes(companion)), "HEADER");
  const char* const names[] = {
      "$ANGBASE",   "$ANGDIR",     "$AUNITS",      "$AUPREC",     "$LUNITS",      "$LUPREC",     "$MIRRTEXT",
      "$PSLTSCALE", "$DIMZIN",     "$DIMTFAC",     "$DIMDLI",     "$DIMATFIT",    "$DIMDSEP",    "$LIMMIN",
      "$LIMMAX",    "$PLIMMAX",    "$PINSBASE",    "$PUCSORG",    "$UCSORTHOVIEW", "$SPLINESEGS", "$SURFTAB1",
      "$CMLSCALE",  "$MENU",       "$ENDCAPS",    "$LWDISPLAY",   "$XEDIT",      "$EXTNAMES",
      "$PSTYLEMODE", "$CEPSNTYPE", "$SORTENTS",    "$HALOGAP",    "$OBSCOLOR",    "$PROJECTNAME", "$DIMFXL",
      "$DIMJOGANG", "$DIMTFILL",   "$CAMERADISPLAY", "$LENSLENGTH", "$LATITUDE",  "$LONGITUDE",  "$TIMEZONE",
      "$SOLIDHIST", "$REALWORLDSCALE", "$INTERFERECOLOR", "$CSHADOW", "$SHADOWPLANELOCATION"};
  for (const char* name : names) {
    const auto given = dxftest::HeaderVar(theirs, name);
    const auto written = dxftest::HeaderVar(ours, name);
    ASSERT_FALSE(given.empty()) << name;
    bool same = given.size() == written.size();
    for (size_t i = 0; same && i < given.size(); ++i)
      same = given[i].Code == written[i].Code && SameValue(written[i].Value, given[i].Value);
    EXPECT_TRUE(same) << name << ": " << Shown(written) << "where the companion gives " << Shown(given);
  }
  // The current multiline style by its name.
  const auto style = dxftest::HeaderVar(ours, "$CMLSTYLE");
  ASSERT_EQ(style.size(), 1u);
  EXPECT_TRUE(SameText(Utf8ToUnicode(style[0].Value), u"Standard")) << style[0].Value;
}

}  // namespace kept_header
