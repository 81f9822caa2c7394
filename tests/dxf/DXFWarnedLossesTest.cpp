// The same loss gives the same warning on every writer, and each target warns exactly what it cannot hold. One
// drawing holds one of each kind of loss the writers warn: a true colour (true black beside index colour 7), a
// colour-book colour, a line weight of its own, a transparency (which the model itself does not hold: the reader
// warns it, whatever the target), a hatch spline edge with fit data, a text longer than R12 holds, a line type with a
// text, a spline by fit points with the tolerances of its control points, a spline whose flags a reader of a DWG
// would not give it, a dimension's text attachment, a layer that names a plot style other than Normal, and the kinds
// older versions write as what they draw (ELLIPSE, SPLINE, MTEXT, HATCH). It goes to every DXF version and to DWG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvLayers.h"
#include "dxf/CADDirectExport.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvProxy.h"
#include "foundation/kvFunctionText.h"

namespace warnedlosses {

using dxfrtest::TGroups;

// An entity record: its kind, handle and layer, then AGroups (its colour and weight groups, its subclass marker and
// its own groups).
TGroups Entity(const std::string& AKind, const std::string& AHandle, const TGroups& AGroups)
{
  TGroups out{{0, AKind}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}};
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  return out;
}

const std::string LongText = std::string(300, 'x');

std::string LossesDXF()
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1027"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  TGroups hatch = {{0, "HATCH"}, {5, "A7"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"},
                   {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"},
                   {92, "1"}, {93, "2"}, {72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "8"}, {96, "4"}};
  for (const char* knot : {"0", "0", "0", "0", "1", "1", "1", "1"}) hatch.push_back({40, knot});
  const char* xs[] = {"0", "10", "30", "40"};
  const char* ys[] = {"0", "20", "20", "0"};
  for (int i = 0; i < 4; ++i) hatch.insert(hatch.end(), {{10, xs[i]}, {20, ys[i]}});
  hatch.insert(hatch.end(), {{97, "2"}, {11, "0"}, {21, "0"}, {11, "40"}, {21, "0"}, {12, "1"}, {22, "2"}, {13, "1"},
                             {23, "-2"}, {72, "1"}, {10, "40"}, {20, "0"}, {11, "0"}, {21, "0"}, {97, "0"}, {75, "0"},
                             {76, "1"}, {98, "0"}});
  const TGroups line = {{100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
  const auto lineWith = [&](const std::string& AHandle, const TGroups& AGroups) {
    return Entity("LINE", AHandle, dxfrtest::Concat({AGroups, line}));
  };
  const TGroups entities = dxfrtest::Concat({
      lineWith("A1", {{62, "7"}, {420, "0"}}),
      lineWith("A2", {{62, "42"}, {420, "14066959"}, {430, "RAL CLASSIC$RAL 1006"}}),
      lineWith("A3", {{370, "50"}}),
      lineWith("A4", {{440, "33554559"}}),
      Entity("TEXT", "A5", {{100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, LongText}}),
      Entity("ELLIPSE", "A6",
             {{100, "AcDbEllipse"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "2"}, {21, "0"}, {31, "0"}, {40, "0.5"}, {41, "0"},
              {42, "6.283185307179586"}}),
      hatch,
      Entity("SPLINE", "A8",
             {{100, "AcDbSpline"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}, {40, "0"}, {40, "0"}, {40, "0"},
              {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"},
              {20, "2"}, {30, "0"}, {10, "3"}, {20, "2"}, {30, "0"}, {10, "4"}, {20, "0"}, {30, "0"}}),
      Entity("MTEXT", "A9", {{100, "AcDbMText"}, {10, "0"}, {20, "5"}, {30, "0"}, {40, "1"}, {1, "one\\Ptwo"}}),
      // A dimension whose text is attached at its bottom left (71 7), which came with R2000.
      Entity("DIMENSION", "AB",
             {{100, "AcDbDimension"}, {10, "0"}, {20, "5"}, {30, "0"}, {11, "5"}, {21, "5"}, {31, "0"}, {70, "32"},
              {71, "7"}, {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "10"}, {24, "0"},
              {34, "0"}}),
      // A spline in the XY plane whose flags do not say planar (its writer's): an R2000 DWG holds no flags, and a
      // reader flags it planar, as its points lie.
      Entity("SPLINE", "AC",
             {{100, "AcDbSpline"}, {70, "0"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}, {40, "0"}, {40, "0"},
              {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {30, "0"},
              {10, "1"}, {20, "2"}, {30, "0"}, {10, "3"}, {20, "2"}, {30, "0"}, {10, "4"}, {20, "0"}, {30, "0"}}),
      // A spline by fit points with the tolerances of its control points, which a DWG holds only beside those.
      Entity("SPLINE", "AA",
             {{100, "AcDbSpline"}, {70, "1064"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, "3"}, {42, "1e-09"},
              {43, "1e-10"}, {11, "0"}, {21, "0"}, {31, "0"}, {11, "5"}, {21, "3"}, {31, "0"}, {11, "9"}, {21, "0"},
              {31, "0"}}),
  });
  const TGroups ltypes = {{0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"}, {5, "B1"},
                          {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"}, {2, "GAS"}, {70, "0"},
                          {3, "-- GAS --"}, {72, "65"}, {73, "2"}, {40, "1.5"}, {49, "1"}, {74, "0"}, {49, "-0.5"},
                          {74, "2"}, {75, "0"}, {46, "0.1"}, {50, "0"}, {44, "-0.1"}, {45, "-0.05"}, {9, "GAS"},
                          {0, "ENDTAB"}};
  // A layer that names the plot style "Thin", and one that names "Normal", which loses nothing anywhere.
  const TGroups layers = dxfrtest::Table(
      "LAYER", {{0, "LAYER"}, {5, "B2"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "THIN"},
                {70, "0"}, {62, "7"}, {390, "C3"}, {0, "LAYER"}, {5, "B3"}, {100, "AcDbSymbolTableRecord"},
                {100, "AcDbLayerTableRecord"}, {2, "PLAIN"}, {70, "0"}, {62, "7"}, {390, "C2"}});
  const TGroups objects = {{0, "DICTIONARY"}, {5, "C0"}, {330, "0"}, {100, "AcDbDictionary"},
                           {3, "ACAD_PLOTSTYLENAME"}, {350, "C1"}, {0, "ACDBDICTIONARYWDFLT"}, {5, "C1"},
                           {330, "C0"}, {100, "AcDbDictionary"}, {3, "Normal"}, {350, "C2"}, {3, "Thin"},
                           {350, "C3"}, {100, "AcDbDictionaryWithDefault"}, {340, "C2"}, {0, "ACDBPLACEHOLDER"},
                           {5, "C2"}, {330, "C1"}, {0, "ACDBPLACEHOLDER"}, {5, "C3"}, {330, "C1"}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header),
                           dxfrtest::Section("TABLES", dxfrtest::Concat({ltypes, layers})),
                           dxfrtest::Section("ENTITIES", entities), dxfrtest::Section("OBJECTS", objects)});
}

// What a target cannot hold of the drawing, as the writers say it: AVersion a DXF version, or none for DWG (an R2000
// DWG holds what R2000 DXF holds, but for hatch fit data).
std::vector<std::string> Expected(TkvDWGVersion AVersion, bool ADWG)
{
  std::vector<std::string> out;
  const auto before = [&](TkvDWGVersion AFirst) { return !ADWG && AVersion < AFirst; };
  if (before(acR2000)) out.push_back("TEXT A5: a text longer than the target holds was cut to fit");
  if (ADWG)
    out.push_back("the fit data (fit points and end tangents) of 1 spline edge(s) of 1 hatch(es) was left out: an "
                  "R2000 DWG holds none (the edges keep their control points and knots)");
  else if (AVersion >= acR14 && AVersion < acR2010)
    out.push_back("the fit data (fit points and end tangents) of 1 spline edge(s) of 1 hatch(es) was left out: DXF "
                  "before R2010 holds none (the edges keep their control points and knots)");
  if (ADWG || before(acR2004)) {
    out.push_back("the true colours of 2 records were written as their index colours: the version written holds no "
                  "true colours");
    out.push_back("the colour-book name of 1 record was left out: the version written holds no colour books");
  }
  if (before(acR2000)) {
    out.push_back("the line weight of 1 record was left out: the version written holds no line weights");
    out.push_back("the plot styles of 1 layer were left out: the version written holds none");
  }
  if (before(acR13))
    out.push_back("the texts and shapes of 1 line type were left out: the version written holds no complex line types");
  if (ADWG) {
    out.push_back("the knot and control point tolerances of 1 spline were left out: the version written holds them "
                  "only for a spline written by its control points");
    out.push_back("the flags of 1 spline were left out: the version written holds none, and a reader takes them from "
                  "the spline's form and points");
  }
  if (before(acR2000))
    out.push_back("the text attachment point of 1 dimension was left out: the version written holds none");
  for (const char* kind : {"ELLIPSE", "HATCH", "MTEXT"})
    if (before(std::string(kind) == "HATCH" ? acR14 : acR13))
      out.push_back(std::string("1 ") + kind + " entity was written as what it draws: the version written holds no " +
                    kind);
  if (before(acR13))
    out.push_back("3 SPLINE entities were written as what they draw: the version written holds no SPLINE");
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace warnedlosses

namespace wl = warnedlosses;

TEST(DXFWarnedLosses, EveryTargetWarnsExactlyWhatItCannotHold)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(wl::LossesDXF());
  // The model holds no transparency: the read warns it, whatever the target.
  EXPECT_EQ(dxf->LoadWarnings(),
            std::vector<UnicodeString>{u"the transparency of 1 entity was left out: the drawing model holds none"});
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    std::vector<std::string> warnings;
    (void)dxftest::Write(*dxf, version, &warnings);
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, wl::Expected(version, false));
  }
  SCOPED_TRACE("DWG");
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*dxf, &warnings);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, wl::Expected(acR2000, true));
}

// A polyline's vertex holds no line weight of its own: the writers give the vertices their polyline's, and the read
// warns each vertex whose weight differs from it (by layer when the vertex gives none).
TEST(DXFWarnedLosses, AVertexLineWeightOtherThanItsPolylinesIsWarned)
{
  struct TCase {
    const char* Polyline;                // its 370, or nullptr for none
    std::vector<const char*> Vertices;   // each vertex's 370, or nullptr for none
    const char* Warning;                 // the read's warning, or nullptr for none
    const char* Written;                 // the 370 of every vertex written at R2000
  };
  const TCase cases[] = {
      {"50", {"50", "50"}, nullptr, "50"},
      {"50", {nullptr, "30", "50"}, "the line weight of 2 polyline vertices was left out where it differs from its "
                                    "polyline's: the drawing model holds none of a vertex (the polyline's is drawn)",
       "50"},
      {nullptr, {nullptr, nullptr}, nullptr, "-1"},
      {"-3", {"-3", "40"}, "the line weight of 1 polyline vertex was left out where it differs from its polyline's: "
                           "the drawing model holds none of a vertex (the polyline's is drawn)",
       "-3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Polyline ? c.Polyline : "none");
    dxfrtest::TGroups polyline = {{0, "POLYLINE"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"}};
    if (c.Polyline) polyline.push_back({370, c.Polyline});
    polyline.insert(polyline.end(), {{100, "AcDb2dPolyline"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}});
    int handle = 0xB0;
    for (const char* weight : c.Vertices) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%X", handle);
      polyline.insert(polyline.end(), {{0, "VERTEX"}, {5, hex}, {100, "AcDbEntity"}, {8, "0"}});
      if (weight) polyline.push_back({370, weight});
      polyline.insert(polyline.end(), {{100, "AcDbVertex"}, {100, "AcDb2dVertex"}, {10, std::to_string(handle)},
                                       {20, "0"}, {30, "0"}, {70, "0"}});
      ++handle;
    }
    polyline.insert(polyline.end(), {{0, "SEQEND"}, {5, "C0"}, {100, "AcDbEntity"}, {8, "0"}});
    const std::string file = dxfrtest::FileOf({dxfrtest::Section(
                                                   "HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"},
                                                              {5, "FFFF"}}),
                                               dxfrtest::Section("ENTITIES", polyline)});
    TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(file);
    EXPECT_EQ(dxfrtest::WarningsOf(*dxf),
              c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{});
    const auto written =
        dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*dxf, acR2000)), "ENTITIES"), "VERTEX");
    ASSERT_EQ(written.size(), c.Vertices.size());
    for (const auto& vertex : written) EXPECT_EQ(dxftest::ValueOf(vertex, 370), c.Written);
  }
}

namespace warnedlosses {

// A drawing of what R12 and R14 have no place for: data of other applications in dictionaries (an entry of the
// named-object dictionary that holds an XRECORD, a DWGPROPS record, a line's extension dictionary), three layouts
// (the model, the active paper layout and one more), a layer that is not plotted besides DEFPOINTS, a block record
// with extended data, a line whose dimension overrides (DSTYLE) name a text style by handle, a variable of the
// variable dictionary (CANNOSCALE) and one of another application's dictionary.
std::string ObjectsAndLayoutsDXF()
{
  const auto record = [](const std::string& AHandle, const std::string& AName, const TGroups& AMore) {
    TGroups out{{0, "BLOCK_RECORD"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                {2, AName}};
    out.insert(out.end(), AMore.begin(), AMore.end());
    return out;
  };
  const auto block = [](const std::string& AHandle, const std::string& AOwner, const std::string& AName) {
    return TGroups{{0, "BLOCK"},  {5, AHandle}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
                   {2, AName},    {70, "0"},    {10, "0"},     {20, "0"},           {30, "0"}, {3, AName},
                   {0, "ENDBLK"}, {5, AHandle + "E"}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}};
  };
  const auto layer = [](const std::string& AHandle, const std::string& AName) {
    return TGroups{{0, "LAYER"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"},
                   {2, AName},   {70, "0"},    {62, "7"},                      {6, "Continuous"}, {290, "0"}};
  };
  const auto layout = [](const std::string& AHandle, const std::string& AName, const std::string& ATab,
                         const std::string& ARecord) {
    return TGroups{{0, "LAYOUT"}, {5, AHandle}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "688"},
                   {100, "AcDbLayout"}, {1, AName}, {70, "1"}, {71, ATab}, {330, ARecord}};
  };
  const auto xrecord = [](const std::string& AHandle, const std::string& AOwner) {
    return TGroups{{0, "XRECORD"}, {5, AHandle}, {330, AOwner}, {100, "AcDbXrecord"}, {1, "a setting"}};
  };
  const TGroups tables = dxfrtest::Concat(
      {dxfrtest::Table("LAYER", dxfrtest::Concat({layer("B2", "NOPLOT"), layer("B3", "Defpoints")})),
       dxfrtest::Table("STYLE", {{0, "STYLE"}, {5, "B5"}, {100, "AcDbSymbolTableRecord"},
                                 {100, "AcDbTextStyleTableRecord"}, {2, "Notes"}, {70, "0"}, {40, "0"}, {41, "1"},
                                 {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "simplex.shx"}, {4, ""}}),
       dxfrtest::Table("BLOCK_RECORD",
                       dxfrtest::Concat({record("1F", "*Model_Space", {}), record("20", "*Paper_Space", {}),
                                         record("21", "*Paper_Space0", {}),
                                         record("22", "B", {{1001, "MYAPP"}, {1000, "block data"}})}))});
  const TGroups blocks = dxfrtest::Concat({block("60", "1F", "*Model_Space"), block("61", "20", "*Paper_Space"),
                                           block("62", "21", "*Paper_Space0"), block("63", "22", "B")});
  const TGroups entities = {{0, "LINE"}, {5, "30"}, {102, "{ACAD_XDICTIONARY"}, {360, "A0"}, {102, "}"},
                            {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"},
                            {11, "1"}, {21, "1"}, {31, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"},
                            {1070, "340"}, {1005, "B5"}, {1002, "}"}};
  const TGroups objects = dxfrtest::Concat(
      {{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
        {3, "DWGPROPS"}, {350, "F"}, {3, "MYAPP_DATA"}, {350, "E"}, {3, "AcDbVariableDictionary"}, {350, "7A"}, {3, "MYAPP_VARS"}, {350, "7C"},
        {0, "DICTIONARY"}, {5, "7A"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "CANNOSCALE"},
        {350, "7B"},
        {0, "DICTIONARYVAR"}, {5, "7B"}, {330, "7A"}, {100, "DictionaryVariables"}, {280, "0"}, {1, "1:50"},
        {0, "DICTIONARY"}, {5, "7C"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "TESSELLATION"}, {350, "7D"},
        {0, "DICTIONARYVAR"}, {5, "7D"}, {330, "7C"}, {100, "DictionaryVariables"}, {280, "0"}, {1, "12"},
        {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"},
        {3, "Layout1"}, {350, "51"}, {3, "Layout2"}, {350, "52"}},
       layout("50", "Model", "0", "1F"), layout("51", "Layout1", "1", "20"), layout("52", "Layout2", "2", "21"),
       xrecord("F", "C"), {{0, "DICTIONARY"}, {5, "E"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "SETTING"},
                           {350, "E1"}},
       xrecord("E1", "E"), {{0, "DICTIONARY"}, {5, "A0"}, {330, "30"}, {100, "AcDbDictionary"}, {3, "MINE"},
                            {350, "A1"}},
       xrecord("A1", "A0")});
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"},
                                                        {5, "FFFF"}}),
                           dxfrtest::Section("TABLES", tables), dxfrtest::Section("BLOCKS", blocks),
                           dxfrtest::Section("ENTITIES", entities), dxfrtest::Section("OBJECTS", objects)});
}

}  // namespace warnedlosses

// What R12 (and R13 and R14) have no place for is warned, counted: the dictionaries and XRECORDs of other
// applications and the layouts (R12 holds no OBJECTS section), the paper layout besides the active one, which becomes
// a block outside any space, the plot flag of a layer, the extended data of a block record and a handle of a record
// other than an entity in extended data, and the variables of the variable dictionary; R2000 holds all of them and
// warns none, and every version from R13 on and the DWG writer keep the variable as the drawing gives it. The read
// keeps no variable of another application's dictionary, and says so.
TEST(DXFWarnedLosses, OlderVersionsWarnTheObjectsLayoutsAndRecordDataTheyLeaveOut)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(wl::ObjectsAndLayoutsDXF());
  // The variable of another application's dictionary the model does not keep: the read says so.
  EXPECT_EQ(dxfrtest::WarningsOf(*dxf),
            std::vector<std::string>{"1 variable (DICTIONARYVAR) outside the drawing's variable dictionary was not "
                                     "converted: the drawing model keeps those of the variable dictionary alone"});
  const std::string objects = "2 dictionaries (DICTIONARY) were left out: the version written holds no OBJECTS section";
  const std::string records = "3 XRECORD objects (XRECORD) were left out: the version written holds no OBJECTS section";
  const std::string layouts = "3 layouts (LAYOUT) were left out, with their page setups, limits and extents: the "
                              "version written holds no layouts";
  const std::string paper = "1 paper layout other than the active one was written as a block outside any space: the "
                            "version written holds one paper space (the layout \"Layout2\" is the block $PAPER_SPACE2)";
  const std::string plot = "the plot flag of 1 layer that is not plotted was left out: the version written holds none";
  const std::string blockData =
      "the extended data of 1 block record was left out: the version written holds no block records";
  const std::string handles = "the values of extended data that name a table entry or block by handle (a dimension's "
                              "leader arrow or text style, a line type) were left out of 1 record: the version written "
                              "holds handles of entities alone";
  const std::string variables = "1 variables of the variable dictionary (DICTIONARYVAR) were left out: the version "
                                "written holds no OBJECTS section";
  const std::vector<std::string> all = {objects, records, layouts, paper, plot, blockData, handles, variables};
  struct TCase {
    TkvDWGVersion Version;
    std::vector<std::string> Warned;
  };
  const TCase cases[] = {
      {acR12, {objects, records, layouts, paper, plot, blockData, handles, variables}},
      {acR14, {layouts, paper, plot}},
      {acR2000, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(c.Version)));
    std::vector<std::string> warnings;
    (void)dxftest::Write(*dxf, c.Version, &warnings);
    for (const std::string& warning : all)
      EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warning),
                std::count(c.Warned.begin(), c.Warned.end(), warning))
          << warning;
  }
  // The variable as the drawing gives it, written as R14 and R2000 DXF, and through DWG.
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
  for (TkvCADImage* picture : {static_cast<TkvCADImage*>(dxf.get()), dwg.get()})
    for (const TkvDWGVersion version : {acR14, acR2000}) {
      SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") +
                   UnicodeToUtf8(DWGVersionString(version)));
      std::vector<std::string> values;
      for (const auto& record : dxftest::Records(
               dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "OBJECTS"), "DICTIONARYVAR"))
        values.push_back(dxftest::ValueOf(record, 1));
      EXPECT_EQ(std::count(values.begin(), values.end(), "1:50"), 1);
    }
}

// A writer's warning names a record by the kind a DXF file holds it as where the model's name of its class is
// another ("IMAGEENT", "LINETYPE", "NESTYLE" before), and by the model's name where that is a record's kind.
TEST(DXFWarnedLosses, AWarningNamesARecordByItsKindInTheFile)
{
  const std::pair<TObjectPtr<TkvDXFEntity>, std::string> cases[] = {
      {TObjectPtr<TkvDXFEntity>(new TkvDXFImageEnt()), "IMAGE"},
      {TObjectPtr<TkvDXFEntity>(new TkvDXFLineType()), "LTYPE"},
      {TObjectPtr<TkvDXFEntity>(new TkvDXFDimensionStyle()), "DIMSTYLE"},
      {TObjectPtr<TkvDXFEntity>(new TkvMLineStyle()), "MLINESTYLE"},
      {TObjectPtr<TkvDXFEntity>(new TkvDXFProxy()), "ACAD_PROXY_ENTITY"},
      {TObjectPtr<TkvDXFEntity>(new TkvDXFLine()), "LINE"},
      {TObjectPtr<TkvDXFEntity>(new TkvDXFOle2Frame()), "OLE2FRAME"},
  };
  for (const auto& [object, kind] : cases)
    EXPECT_EQ(UnicodeToUtf8(TkvCADDirectExport::WarningLabel(object.get())), kind);
}
