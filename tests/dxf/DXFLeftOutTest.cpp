// What a DXF load leaves out or repairs says so: records of kinds the model does not hold, counted by kind among the
// entities, the objects and the table entries (kinds the model does without are not counted), entities kept only as
// placeholders that draw nothing, and meshes whose counts the file gives impossible.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DXFReaderTestSupport.h"
#include "document/DXFConvPolylines.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "support/TestSupport.h"

namespace dxf_left_out_test {

using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

using dxfrtest::WarningsOf;

TGroups Line(const std::string& AKind, double AX)
{
  const std::string x = std::to_string(AX);
  return {{0, AKind}, {8, "0"}, {10, x}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
}

TEST(DxfLeftOut, KindsTheModelDoesNotHoldAreCountedByKind)
{
  const std::string file = FileOf({
      Section("TABLES", Table("VIEW", {{0, "VIEW"}, {2, "TOP"}, {70, "0"}, {0, "VIEW"}, {2, "FRONT"}, {70, "0"}})),
      Section("ENTITIES", dxfrtest::Concat({Line("LINE", 0), Line("RAY", 1), Line("RAY", 2), Line("XLINE", 3),
                                            {{0, "MULTILEADER"}, {8, "0"}},
                                            {{0, "3DSOLID"}, {8, "0"}, {70, "1"}},
                                            {{0, "ACAD_PROXY_ENTITY"}, {8, "0"}, {90, "498"}},
                                            {{0, "REPEAT"}, {8, "0"}},
                                            {{0, "POINT"}, {8, "0"}, {10, "1"}, {20, "7"}},
                                            {{0, "ENDREP"}, {8, "0"}, {70, "3"}, {71, "2"}}})),
      Section("OBJECTS", {{0, "VISUALSTYLE"}, {5, "A1"}, {0, "MLEADERSTYLE"}, {5, "A2"},
                          {0, "SPATIAL_FILTER"}, {5, "A3"}, {0, "ACDBASSOCNETWORK"}, {5, "A4"}}),
  });
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(file));
  EXPECT_THAT(
      WarningsOf(*picture),
      testing::ElementsAre(
          "1 3DSOLID entity was not converted: its ACIS data give no wireframe the model can draw, so it was kept as a "
          "placeholder that draws nothing",
          "1 ACAD_PROXY_ENTITY entity was not converted: the file stores no graphics for it, so it was kept as a "
          "placeholder that draws nothing",
          "1 ACDBASSOCNETWORK object was not converted: the drawing model holds no parametric constraints or "
          "associative actions",
          "1 MULTILEADER entity was not converted: the drawing model holds no multileaders",
          "2 RAY entities were not converted: the drawing model holds no rays",
          "1 REPEAT entity was not converted: the entities between REPEAT and ENDREP were read once, without their "
          "rows and columns",
          "1 SPATIAL_FILTER object was not converted: the drawing model holds no clipping boundaries of block "
          "references",
          "2 VIEW table entries were not converted: the drawing model holds no named views",
          "1 XLINE entity was not converted: the drawing model holds no construction lines"));
  EXPECT_TRUE(picture->loadIncomplete());

  // A drawing of kinds the model holds, and of objects it does without, loads without a warning.
  const std::string plain = FileOf({
      Section("ENTITIES", Line("LINE", 0)),
      Section("OBJECTS", {{0, "VISUALSTYLE"}, {5, "A1"}, {0, "SCALE"}, {5, "A2"}, {0, "ACDBPLACEHOLDER"}, {5, "A3"}}),
  });
  ASSERT_NO_THROW(picture = LoadDXF(plain));
  EXPECT_TRUE(picture->LoadWarnings().empty());
  EXPECT_FALSE(picture->loadIncomplete());
}

// Records of kinds the model holds that stand where they do not belong (an entity among the objects, an object and a
// table entry among the entities, an entity among a polyline's vertices), and a table entry whose name its table
// holds already: each is counted by kind with where it stood; what is in place loads.
TEST(DxfLeftOut, RecordsWhereTheyDoNotBelongAreCounted)
{
  const TGroups layer = {{0, "LAYER"}, {2, "A"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"}};
  const TGroups vertex = {{0, "VERTEX"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}};
  const std::string file = FileOf({
      Section("TABLES", Table("LAYER", dxfrtest::Concat({layer, layer}))),
      Section("ENTITIES", dxfrtest::Concat({Line("LINE", 0),
                                            {{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}},
                                            vertex, Line("LINE", 1), vertex, {{0, "SEQEND"}},
                                            layer,
                                            {{0, "LAYOUT"}, {5, "B0"}, {1, "Stray"}}})),
      Section("OBJECTS", dxfrtest::Concat({{{0, "DICTIONARY"}, {5, "C"}}, Line("LINE", 2)})),
  });
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(file));
  EXPECT_THAT(WarningsOf(*picture),
              testing::ElementsAre(
                  "1 LAYER table entry was not converted: it stood in the ENTITIES section, where it does not belong",
                  "1 LAYER table entry was not converted: its table holds an entry of its name already",
                  "1 LAYOUT object was not converted: it stood in the ENTITIES section, where it does not belong",
                  "1 LINE entity was not converted: it stood in a POLYLINE, where it does not belong",
                  "1 LINE entity was not converted: it stood in the OBJECTS section, where it does not belong"));
  const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_EQ(model->GetCount(), 2);
  const auto* polyline = EntityAs<TkvDXFPolyline>(model->GetEntity(1));
  ASSERT_NE(polyline, nullptr);
  EXPECT_EQ(polyline->VertexCount(), 2);
}

// Objects of several kinds the model knows nothing of (those of other applications) share one warning that names
// each kind with its count, the most frequent first, every kind however many; kinds the model does without stay
// uncounted.
TEST(DxfLeftOut, ObjectsOfOtherApplicationsShareOneWarning)
{
  TGroups objects = {{0, "DICTIONARY"}, {5, "C"}};
  int handle = 0x100;
  const auto add = [&](const std::string& AKind, int ACount) {
    for (int i = 0; i < ACount; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "%X", handle++);
      objects = dxfrtest::Concat({objects, {{0, AKind}, {5, text}}});
    }
  };
  add("AEC_WALL_STYLE", 3);
  add("TCH_THING", 5);
  add("AEC_DISP_PROPS", 3);
  add("VISUALSTYLE", 2);
  add("SPATIAL_FILTER", 1);
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("OBJECTS", objects)})));
  EXPECT_THAT(WarningsOf(*picture),
              testing::ElementsAre("11 objects of kinds the drawing model does not hold were not converted (5 "
                                   "TCH_THING, 3 AEC_DISP_PROPS, 3 AEC_WALL_STYLE): most such kinds are the objects of "
                                   "other applications",
                                   "1 SPATIAL_FILTER object was not converted: the drawing model holds no clipping "
                                   "boundaries of block references"));

  // However many kinds there are, the text names each (the most frequent first, then by name).
  objects = {{0, "DICTIONARY"}, {5, "C"}};
  std::string expected = "44 objects of kinds the drawing model does not hold were not converted (3 APP_K41";
  for (int k = 0; k < 42; ++k) {
    char kind[16];
    std::snprintf(kind, sizeof kind, "APP_K%02d", k);
    add(kind, k == 41 ? 3 : 1);
    if (k < 41) expected += std::string(", 1 ") + kind;
  }
  expected += "): most such kinds are the objects of other applications";
  ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("OBJECTS", objects)})));
  EXPECT_THAT(WarningsOf(*picture), testing::ElementsAre(expected));
}

// A drawing of nothing but rays and construction lines loads as the empty drawing it is for the model, and says so.
TEST(DxfLeftOut, ADrawingOfOnlyKindsTheModelDoesNotHoldLoadsEmptyWithWarnings)
{
  TGroups entities;
  for (int i = 0; i < 5; ++i) entities = dxfrtest::Concat({entities, Line("RAY", i)});
  for (int i = 0; i < 3; ++i) entities = dxfrtest::Concat({entities, Line("XLINE", i)});
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("ENTITIES", entities)})));
  EXPECT_THAT(WarningsOf(*picture),
              testing::ElementsAre("5 RAY entities were not converted: the drawing model holds no rays",
                                   "3 XLINE entities were not converted: the drawing model holds no construction "
                                   "lines"));
}

// Meshes whose counts do not fit their vertices. A table of the cases a file may hold: each kept as consistent as its
// vertices allow, with a warning by handle.
TEST(DxfLeftOut, MeshesWithImpossibleCountsAreRepaired)
{
  struct Case {
    const char* Name;
    int Flags, M, N;
    std::vector<int> Vertices;  // vertex flags in order; 128: a face, whose indexes come from Faces
    std::vector<std::vector<int>> Faces;
    // What the polyline is afterwards.
    int AfterFlags, AfterM, AfterN, AfterVertices;
    std::string Warning;
  };
  const std::vector<int> four = {64, 64, 64, 64};
  const Case cases[] = {
      {"whole mesh", 16, 2, 2, four, {}, 16, 2, 2, 4, ""},
      {"impossible mesh", 16, 32767, 32767, four, {}, 8, 0, 0, 4,
       "is a polygon mesh of 32767 x 32767 vertices, but holds 4: it was kept as the 3D polyline through them that it "
       "was drawn as"},
      {"rows miscounted", 16, 3, 2, {64, 64, 64, 64, 64, 64, 64, 64}, {}, 16, 4, 2, 8,
       "is a polygon mesh of 3 x 2 vertices, but holds 8: its counts were made 4 x 2"},
      {"counts left out", 16, 0, 0, four, {}, 8, 0, 0, 4,
       "is a polygon mesh of 0 x 0 vertices, but holds 4: it was kept as the 3D polyline through them that it was "
       "drawn as"},
      {"mesh without vertices", 16, 3, 4, {}, {}, 8, 0, 0, 0,
       "is a polygon mesh of 3 x 4 vertices, but holds none: it was kept as an empty 3D polyline"},
      {"whole polyface", 64, 3, 1, {192, 192, 192, 128}, {{1, 2, 3, 0}}, 64, 3, 1, 4, ""},
      {"face naming a missing vertex", 64, 3, 2, {192, 192, 192, 128, 128}, {{1, -2, 3, 0}, {1, 2, 9, 0}}, 64, 3, 1, 4,
       "is a polyface mesh of 3 vertices and 2 faces: 1 face that names vertices it does not have was left out"},
      {"polyface counts", 64, 30, 7, {192, 192, 192, 128}, {{1, 2, 3, 0}}, 64, 3, 1, 4,
       "is a polyface mesh of 30 vertices and 7 faces, but holds 3 vertices and 1 face: its counts were made those it "
       "holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroups polyline = {{0, "POLYLINE"}, {5, "2A"}, {8, "0"}, {66, "1"}, {70, std::to_string(c.Flags)},
                        {71, std::to_string(c.M)}, {72, std::to_string(c.N)}};
    size_t face = 0;
    for (size_t i = 0; i < c.Vertices.size(); ++i) {
      const int flags = c.Vertices[i];
      TGroups vertex = {{0, "VERTEX"}, {8, "0"}, {10, std::to_string(i)}, {20, std::to_string(i % 3)}, {30, "0"},
                        {70, std::to_string(flags)}};
      if (flags == 128)
        for (int k = 0; k < 4; ++k) vertex.push_back({71 + k, std::to_string(c.Faces[face][size_t(k)])});
      face += flags == 128;
      polyline = dxfrtest::Concat({polyline, vertex});
    }
    polyline.push_back({0, "SEQEND"});
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("ENTITIES", polyline)})));
    std::vector<std::string> expected;
    if (!c.Warning.empty()) expected.push_back("the POLYLINE with handle 2A " + c.Warning);
    EXPECT_EQ(WarningsOf(*picture), expected);
    const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(model->GetCount(), 1);
    const auto* p = EntityAs<TkvDXFPolyline>(model->GetEntity(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFlags() & (8 | 16 | 64), c.AfterFlags);
    EXPECT_EQ(p->GetMeshM(), c.AfterM);
    EXPECT_EQ(p->GetMeshN(), c.AfterN);
    EXPECT_EQ(p->VertexCount(), c.AfterVertices);
    // What the writers take is consistent now: a mesh's computed points are its M x N vertices.
    EXPECT_EQ(p->GetIsPolygonMesh(), c.AfterFlags == 16);
  }
}

// The objects of kinds the model does not hold, named where they hold a user's data: a kind's standard objects, which
// the authoring program makes in every drawing (by their names in their dictionaries; a scale by its own name), go
// without a word, a user's own are counted, and so are the kinds that hold a user's data whatever their names (a data
// table, the drawing's render settings). The XRECORDs go with the object that holds them (in its extension dictionary,
// or as its own), counted when it is; those of a dictionary nothing lists are counted with the first named.
TEST(DxfLeftOut, ObjectsThatHoldAUsersDataAreNamed)
{
  using TEntries = std::vector<std::pair<std::string, std::string>>;
  const auto dictionary = [](const std::string& AHandle, const std::string& AOwner, const TEntries& AEntries) {
    TGroups out{{0, "DICTIONARY"}, {5, AHandle}, {330, AOwner}, {100, "AcDbDictionary"}, {281, "1"}};
    for (const auto& [name, handle] : AEntries) out.insert(out.end(), {{3, name}, {350, handle}});
    return out;
  };
  // An object with its extension dictionary (AXDict, when given) and the groups of its own.
  const auto object = [](const std::string& AKind, const std::string& AHandle, const std::string& AOwner,
                         const TGroups& AOwn = {}, const std::string& AXDict = "") {
    TGroups out{{0, AKind}, {5, AHandle}};
    if (!AXDict.empty()) out.insert(out.end(), {{102, "{ACAD_XDICTIONARY"}, {360, AXDict}, {102, "}"}});
    out.push_back({330, AOwner});
    out.insert(out.end(), AOwn.begin(), AOwn.end());
    return out;
  };
  const auto xrecord = [](const std::string& AHandle, const std::string& AOwner) {
    return TGroups{{0, "XRECORD"}, {5, AHandle}, {330, AOwner}, {100, "AcDbXrecord"}, {280, "1"}, {1, "data"}};
  };
  // One object of each kind with standard objects: a material, a visual style, a multileader style, a render preset
  // and a detail view style of the names given, and a scale of its own name AScale.
  const auto ofEveryKind = [&](const std::vector<std::string>& ANames, const std::string& AScale) {
    return dxfrtest::Concat({
        dictionary("C", "0",
                   {{"ACAD_MATERIAL", "20"}, {"ACAD_VISUALSTYLE", "21"}, {"ACAD_MLEADERSTYLE", "22"},
                    {"ACAD_SCALELIST", "23"}, {"ACAD_RENDER_SETTINGS", "24"}, {"ACAD_DETAILVIEWSTYLE", "25"}}),
        dictionary("20", "C", {{ANames[0], "30"}}), object("MATERIAL", "30", "20", {{1, ANames[0]}}),
        // The round-trip data of a visual style, in its extension dictionary.
        dictionary("21", "C", {{ANames[1], "31"}}), object("VISUALSTYLE", "31", "21", {{2, ANames[1]}}, "40"),
        dictionary("40", "31", {{"ACAD_XREC_ROUNDTRIP", "41"}}), xrecord("41", "40"),
        dictionary("22", "C", {{ANames[2], "32"}}), object("MLEADERSTYLE", "32", "22"),
        dictionary("23", "C", {{"A0", "33"}}), object("SCALE", "33", "23", {{70, "0"}, {300, AScale}}),
        dictionary("24", "C", {{ANames[3], "34"}}), object("MENTALRAYRENDERSETTINGS", "34", "24", {{1, ANames[3]}}),
        dictionary("25", "C", {{ANames[4], "35"}}), object("ACDBDETAILVIEWSTYLE", "35", "25", {{3, ANames[4]}}),
    });
  };
  const auto notConverted = [](const char* AKind, const char* AReason) {
    return std::string("1 ") + AKind + " object was not converted: the drawing model holds no " + AReason;
  };
  struct TCase {
    const char* Name;
    TGroups Objects;
    std::vector<std::string> Warnings;
  };
  const TCase cases[] = {
      {"the standard objects", ofEveryKind({"ByLayer", "Realistic", "Standard", "Medium", "Imperial24"}, "1:1"), {}},
      {"the standard objects as another writer names them",
       ofEveryKind({"GLOBAL", "SHADES_OF_GRAY", "ANNOTATIVE", "PRESENTATION", "METRIC50"}, "1\" = 1'-0\""), {}},
      {"a user's own objects", ofEveryKind({"Golden Sand", "My style", "ML_5", "My preset", "My view"}, "1:25"),
       {notConverted("ACDBDETAILVIEWSTYLE", "styles of section and detail views"),
        notConverted("MATERIAL", "materials"), notConverted("MENTALRAYRENDERSETTINGS", "render settings"),
        notConverted("MLEADERSTYLE", "multileader styles"), notConverted("SCALE", "annotation scales"),
        notConverted("VISUALSTYLE", "visual styles"),
        "1 XRECORD object was not converted: it belongs to an object that was not converted (VISUALSTYLE)"}},
      // The drawing's active render settings are its user's, whichever preset they started from; the XRECORD of
      // their extension dictionary goes with them.
      {"the active render settings with an XRECORD",
       dxfrtest::Concat({dictionary("C", "0", {{"ACAD_RENDER_ACTIVE_SETTINGS", "26"}, {"ACAD_RENDER_GLOBAL", "29"}}),
                         object("MENTALRAYRENDERSETTINGS", "26", "C", {{1, "Medium"}}, "27"),
                         dictionary("27", "26", {{"APP_DATA", "28"}}), xrecord("28", "27"),
                         object("RENDERGLOBAL", "29", "C")}),
       {notConverted("MENTALRAYRENDERSETTINGS", "render settings"), notConverted("RENDERGLOBAL", "render settings"),
        "1 XRECORD object was not converted: it belongs to an object that was not converted "
        "(MENTALRAYRENDERSETTINGS)"}},
      // R2000 files name a data table ACDBDATATABLE, later ones DATATABLE: one kind.
      {"data tables with the records they hold",
       dxfrtest::Concat({dictionary("C", "0", {}), object("ACDBDATATABLE", "50", "C", {{90, "4"}, {91, "15"}}),
                         xrecord("51", "50"), object("DATATABLE", "52", "C"), xrecord("53", "52")}),
       {"2 DATATABLE objects were not converted: the drawing model holds no data tables",
        "2 XRECORD objects were not converted: they belong to objects that were not converted (DATATABLE)"}},
      {"an XRECORD in a dictionary the root does not list",
       dxfrtest::Concat({dictionary("C", "0", {{"ACAD_GROUP", "60"}}), dictionary("60", "C", {}),
                         dictionary("61", "C", {{"MY_DATA", "62"}}), xrecord("62", "61")}),
       {"1 XRECORD object was not converted: it stood in a dictionary that no dictionary of the drawing lists and "
        "no object names as its extension dictionary (the first: 62, in the dictionary 61)"}},
      {"XRECORDs before the dictionary the root does not list",
       dxfrtest::Concat({dictionary("C", "0", {}), xrecord("62", "61"), xrecord("63", "61"),
                         dictionary("61", "C", {{"A", "62"}, {"B", "63"}})}),
       {"2 XRECORD objects were not converted: they stood in dictionaries that no dictionary of the drawing lists "
        "and no object names as its extension dictionary (the first: 62, in the dictionary 61)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("OBJECTS", c.Objects)})));
    EXPECT_THAT(WarningsOf(*picture), testing::UnorderedElementsAreArray(c.Warnings));
  }
  // A LINE owns a dictionary (its 330) that the line does not name as its extension dictionary (no 360): what the
  // dictionary holds has no place in the model, and is named.
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(FileOf(
                      {Section("ENTITIES", {{0, "LINE"}, {5, "70"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
                                            {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}}),
                       Section("OBJECTS", dxfrtest::Concat({dictionary("C", "0", {}),
                                                            dictionary("71", "70", {{"MY_DATA", "72"}}),
                                                            xrecord("72", "71")}))})));
  EXPECT_THAT(WarningsOf(*picture),
              testing::ElementsAre("1 XRECORD object was not converted: it stood in a dictionary that its owner (330) "
                                   "does not name as its extension dictionary (360) (the first: 72, in the dictionary "
                                   "71 of the LINE 70)"));
}

// The data tables of real files (an R2000 DXF and DWG of a drawing whose table of 4 columns by 15 rows keeps its
// cells' data in one, the authoring program's R2000 DXF and DWG of a drawing with two): each format names them, in the
// same words.
TEST(DxfLeftOut, DataTablesOfRealFilesAreNamedInBothFormats)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDwgContainers();
  const std::filesystem::path roundtrip = samples.parent_path() / "authoring-roundtrip";
  const std::pair<std::filesystem::path, std::string> drawings[] = {
      {samples / "dwg-dxf" / "2000" / "TS1", "1 DATATABLE object was not converted: the drawing model holds no data tables"},
      {roundtrip / "roundtrip_2000", "2 DATATABLE objects were not converted: the drawing model holds no data tables"},
  };
  for (const auto& [drawing, warning] : drawings) {
    for (const char* extension : {".dxf", ".dwg"}) {
      std::filesystem::path file = drawing;
      file += extension;
      SCOPED_TRACE(file.string());
      QV_SKIP_UNLESS(std::filesystem::exists(file), file.string());
      TObjectPtr<TkvCADImage> picture(std::string(extension) == ".dxf" ? static_cast<TkvCADImage*>(new TkvCADdxfImage())
                                                                       : new TkvDWGImage());
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
      EXPECT_THAT(WarningsOf(*picture), testing::Contains(warning));
    }
  }
}

}  // namespace dxf_left_out_test
