// What records keep that the writers lost before: each case a small drawing as DXF text, checked as read, written as
// R2000 and R2013 DXF and read, and written as DWG and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvPolylines.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace kept_records {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::TGroups;
using dxftest::CheckEveryRoute;

// An R2000 drawing whose model space holds the entities given.
std::string DrawingOf(const TGroups& AEntities, const TGroups& ATables = {}, const TGroups& ABlocks = {})
{
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                 Section("TABLES", ATables), Section("BLOCKS", ABlocks), Section("ENTITIES", AEntities)});
}

// The polyline of that handle in model space; nil when none.
const TkvDXFPolyline* PolylineOf(TkvCADImage& APicture, uint64_t AHandle)
{
  const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return EntityAs<TkvDXFPolyline>(model->GetEntity(i));
  return nullptr;
}

// A POLYLINE with its groups, then vertices of those flags at points along X, then its SEQEND.
TGroups PolylineRecord(const std::string& AHandle, const TGroups& AGroups, const std::vector<int>& AVertexFlags)
{
  TGroups out{{0, "POLYLINE"}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}, {66, "1"}};
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  for (size_t i = 0; i < AVertexFlags.size(); ++i)
    out.insert(out.end(), {{0, "VERTEX"}, {8, "0"}, {10, std::to_string(i)}, {20, std::to_string(i % 7)},
                           {30, "0"}, {70, std::to_string(AVertexFlags[i])}});
  out.insert(out.end(), {{0, "SEQEND"}, {8, "0"}});
  return out;
}

TGroups BlockRecord(const std::string& AHandle, const std::string& AName)
{
  return {{0, "BLOCK_RECORD"}, {5, AHandle}, {330, "1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
          {2, AName}};
}

TGroups BlockOf(const std::string& AHandle, const std::string& AOwner, const std::string& AName,
                const TGroups& AEntities = {})
{
  TGroups out{{0, "BLOCK"}, {5, AHandle}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
              {2, AName}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, AName}};
  out.insert(out.end(), AEntities.begin(), AEntities.end());
  out.insert(out.end(),
             {{0, "ENDBLK"}, {5, AHandle + "E"}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}});
  return out;
}

// An R2000 drawing of those block records and blocks, and the layouts given as name and block record handle ("" for
// none), the first the model, each a LAYOUT object of the ACAD_LAYOUT dictionary (handles 50 on).
std::string LayoutsDXF(const TGroups& ARecords, const TGroups& ABlocks,
                       const std::vector<std::pair<std::string, std::string>>& ALayouts)
{
  TGroups dictionary{{0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}};
  TGroups layouts;
  for (size_t i = 0; i < ALayouts.size(); ++i) {
    const std::string handle = std::to_string(50 + i);
    dictionary.insert(dictionary.end(), {{3, ALayouts[i].first}, {350, handle}});
    layouts.insert(layouts.end(), {{0, "LAYOUT"}, {5, handle}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""},
                                   {70, "0"}, {100, "AcDbLayout"}, {1, ALayouts[i].first}, {70, "1"},
                                   {71, std::to_string(i)}});
    if (!ALayouts[i].second.empty()) layouts.push_back({330, ALayouts[i].second});
  }
  const TGroups objects = Concat(
      {{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"}}, dictionary,
       layouts});
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                 Section("TABLES", dxfrtest::Table("BLOCK_RECORD", ARecords)), Section("BLOCKS", ABlocks),
                 Section("ENTITIES", {}), Section("OBJECTS", objects)});
}

// A damaged R2000 drawing of four paper layouts: Layout3 and Layout4 name no block record, and the blocks
// *Paper_Space1 and *Paper_Space2, which hold a circle each, have no layout.
std::string DamagedLayoutsDXF()
{
  const auto circle = [](const std::string& AHandle, const std::string& AOwner, const std::string& AX) {
    return TGroups{{0, "CIRCLE"}, {5, AHandle}, {330, AOwner}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"},
                   {100, "AcDbCircle"}, {10, AX}, {20, "0"}, {30, "0"}, {40, "1"}};
  };
  return LayoutsDXF(Concat({BlockRecord("1F", "*Model_Space"), BlockRecord("1E", "*Paper_Space"),
                            BlockRecord("20", "*Paper_Space0"), BlockRecord("21", "*Paper_Space1"),
                            BlockRecord("22", "*Paper_Space2")}),
                    Concat({BlockOf("30", "1F", "*Model_Space"), BlockOf("31", "1E", "*Paper_Space"),
                            BlockOf("32", "20", "*Paper_Space0"),
                            BlockOf("33", "21", "*Paper_Space1", circle("40", "21", "1")),
                            BlockOf("34", "22", "*Paper_Space2", circle("41", "22", "2"))}),
                    {{"Model", "1F"}, {"Layout1", "1E"}, {"Layout2", "20"}, {"Layout3", ""}, {"Layout4", ""}});
}

// The paper layouts' names by the X of the circles of their blocks ("" for an empty block), and whether no two
// layouts share a block.
std::map<std::string, std::string> CirclesByLayout(TkvCADImage& APicture, bool& AShared)
{
  std::map<std::string, std::string> out;
  std::map<const TkvDXFBlock*, int> holders;
  for (int i = 1; i < APicture.LayoutsCount(); ++i) {
    TkvDXFLayout* layout = APicture.GetLayout(i);
    const TkvDXFBlock* block = layout->GetPaperSpaceBlockIfAny();
    ++holders[block];
    std::string xs;
    for (int k = 0; block && k < block->GetCount(); ++k)
      if (const auto* c = EntityAs<TkvDXFCircle>(block->GetEntity(k))) xs += std::to_string(int(c->GetPoint().X));
    out[UnicodeToUtf8(layout->GetName())] = xs;
  }
  AShared = false;
  for (const auto& [block, count] : holders) AShared = AShared || (block && count > 1);
  return out;
}

}  // namespace kept_records

using namespace kept_records;

TEST(DXFKeptRecords, SmoothedPolylinesKeepTheirCountsSmoothTypeAndFlags)
{
  // A polygon mesh smoothed by a cubic surface: 6 x 4 control vertices (flags 16 + 64), then the 20 x 10 vertices of
  // the surface (8 + 64); and a spline-fit 2D polyline: 8 fit vertices (8), then its frame of 16 (16).
  std::vector<int> mesh(24, 16 + 64);
  mesh.resize(224, 8 + 64);
  std::vector<int> fitted(8, 8);
  fitted.resize(24, 16);
  const std::string dxf = DrawingOf(Concat(
      {PolylineRecord("A1",
                      {{100, "AcDbPolygonMesh"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "20"}, {71, "6"}, {72, "4"},
                       {73, "20"}, {74, "10"}, {75, "6"}},
                      mesh),
       PolylineRecord("A2", {{100, "AcDb2dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "4"}, {75, "5"}}, fitted)}));
  CheckEveryRoute({"smoothed polylines", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFPolyline* surface = PolylineOf(APicture, 0xA1);
                     ASSERT_TRUE(surface);
                     EXPECT_EQ(surface->GetFlags() & 0xFF, 20);
                     EXPECT_EQ(surface->GetControlM(), 6);
                     EXPECT_EQ(surface->GetControlN(), 4);
                     EXPECT_EQ(surface->GetMeshM(), 20);
                     EXPECT_EQ(surface->GetMeshN(), 10);
                     EXPECT_EQ(surface->GetSmoothType(), 6);
                     ASSERT_EQ(surface->VertexCount(), 224);
                     EXPECT_EQ(surface->GetVertex(23)->GetFlags(), 16 + 64);
                     EXPECT_EQ(surface->GetVertex(24)->GetFlags(), 8 + 64);
                     // The surface is drawn: its 200 vertices, the frame left out.
                     EXPECT_TRUE(surface->GetIsPolygonMesh());
                     const TkvDXFPolyline* spline = PolylineOf(APicture, 0xA2);
                     ASSERT_TRUE(spline);
                     EXPECT_EQ(spline->GetFlags() & 0xFF, 4);
                     EXPECT_EQ(spline->GetSmoothType(), 5);
                     ASSERT_EQ(spline->VertexCount(), 24);
                     EXPECT_EQ(spline->GetVertex(7)->GetFlags(), 8);
                     EXPECT_EQ(spline->GetVertex(8)->GetFlags(), 16);
                   }});
  // The groups of the mesh as written, R12 among the versions.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(static_cast<int>(version));
    const auto polylines = dxftest::Records(dxftest::Groups(dxftest::Write(*read, version)), "POLYLINE");
    ASSERT_EQ(polylines.size(), 2u);
    std::vector<std::string> counts;
    for (const int code : {70, 71, 72, 73, 74, 75}) counts.push_back(dxftest::ValueOf(polylines[0], code));
    EXPECT_EQ(counts, (std::vector<std::string>{"20", "6", "4", "20", "10", "6"}));
  }
}

TEST(DXFKeptRecords, SplineFit3DPolylinesKeepTheirFitAndVertexFlags)
{
  // Spline-fit 3D polylines as the authoring program writes them: a frame control point (16 + 32), the fitted
  // vertices (8 + 32), then the rest of the frame; a quadratic open one, a cubic closed one, and a plain 3D polyline
  // that must not come back fitted.
  std::vector<int> fitted{16 + 32};
  fitted.resize(9, 8 + 32);
  fitted.resize(12, 16 + 32);
  const std::string dxf = DrawingOf(Concat(
      {PolylineRecord("B1", {{100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "12"}, {75, "5"}}, fitted),
       PolylineRecord("B2", {{100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "13"}, {75, "6"}}, fitted),
       PolylineRecord("B3", {{100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "8"}}, {32, 32, 32})}));
  struct TExpected {
    uint64_t Handle;
    int Flags, Smooth;
    std::vector<int> Vertices;
  };
  const std::vector<TExpected> expected{{0xB1, 12, 5, fitted}, {0xB2, 13, 6, fitted}, {0xB3, 8, 0, {32, 32, 32}}};
  CheckEveryRoute({"spline-fit 3D polylines", dxf, [&](TkvCADImage& APicture) {
                     for (const TExpected& e : expected) {
                       SCOPED_TRACE(e.Handle);
                       const TkvDXFPolyline* polyline = PolylineOf(APicture, e.Handle);
                       ASSERT_TRUE(polyline);
                       EXPECT_EQ(polyline->GetFlags() & 0xFF, e.Flags);
                       EXPECT_EQ(polyline->GetSmoothType(), e.Smooth);
                       std::vector<int> vertices;
                       for (int i = 0; i < polyline->VertexCount(); ++i)
                         vertices.push_back(polyline->GetVertex(i)->GetFlags());
                       EXPECT_EQ(vertices, e.Vertices);
                     }
                   }});
}

TEST(DXFKeptRecords, A3DPolylineFitOnlyHalfGivenIsWarnedThroughDWG)
{
  // A DWG holds a 3D polyline's spline fit by its curve type alone: one fitted (flag 4) without a curve type (75), and
  // one with a curve type but not fitted, lose what they give through DWG, with one warning; DXF keeps both.
  const std::string dxf = DrawingOf(Concat(
      {PolylineRecord("B4", {{100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "12"}}, {32, 32, 32}),
       PolylineRecord("B5", {{100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "8"}, {75, "6"}},
                      {32, 32, 32})}));
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  const auto polylines = dxftest::Records(dxftest::Groups(dxftest::Write(*read, acR2000)), "POLYLINE");
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(dxftest::ValueOf(polylines[0], 70), "12");
  EXPECT_EQ(dxftest::ValueOf(polylines[1], 75), "6");
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"the spline fit of 2 3D polylines were left out: the version written "
                                               "holds it by a curve type alone, and the polylines give a spline fit "
                                               "without a curve type or a curve type without a spline fit"});
}

TEST(DXFKeptRecords, PaperBlocksWithoutALayoutAreGivenOne)
{
  // The read gives each paper block without a layout one of its own, under a name no layout has, and says so; the
  // layouts without a block get an empty one. Every route keeps the circles in a layout each, no two layouts share
  // a block, and the files written at AC1015 and AC1027 pass python3-ezdxf's audit (no orphaned block record).
  const std::string dxf = DamagedLayoutsDXF();
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  std::vector<std::string> warnings;
  for (const UnicodeString& w : read->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  EXPECT_EQ(warnings, (std::vector<std::string>{"2 paper-space blocks had no layout: each was given one "
                                                "(*Paper_Space1 as Layout5, *Paper_Space2 as Layout6)"}));
  CheckEveryRoute({"paper blocks without a layout", dxf, [](TkvCADImage& APicture) {
                     bool shared = true;
                     const auto circles = CirclesByLayout(APicture, shared);
                     EXPECT_FALSE(shared);
                     EXPECT_EQ(circles, (std::map<std::string, std::string>{{"Layout1", ""},
                                                                            {"Layout2", ""},
                                                                            {"Layout3", ""},
                                                                            {"Layout4", ""},
                                                                            {"Layout5", "1"},
                                                                            {"Layout6", "2"}}));
                   }});
  const bool ready = std::filesystem::exists("/usr/bin/python3");
  QV_SKIP_UNLESS(ready, "python3-ezdxf (/usr/bin/python3)");
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    int status = -1;
    const std::string output = dxftest::StrictAudit(dxftest::Write(*read, version), status);
    EXPECT_EQ(status, 0) << version << output;
  }
}

TEST(DXFKeptRecords, ASpaceBlockWithoutALayoutIsWrittenAsAnOrdinaryBlockWithAWarning)
{
  // An empty paper block without a layout (the layout the read made for it stayed empty and went): both writers write
  // it under its name without the "*", and say so.
  const std::string dxf = LayoutsDXF(
      Concat({BlockRecord("1F", "*Model_Space"), BlockRecord("1E", "*Paper_Space"), BlockRecord("21", "*Paper_Space7")}),
      Concat({BlockOf("30", "1F", "*Model_Space"), BlockOf("31", "1E", "*Paper_Space"),
              BlockOf("33", "21", "*Paper_Space7")}),
      {{"Model", "1F"}, {"Layout1", "1E"}});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_TRUE(read->LoadWarnings().empty());
  const std::string expected = "BLOCK *Paper_Space7: a space block without a layout was written as the block Paper_Space7";
  const auto warned = [&expected](const std::vector<UnicodeString>& AWarnings) {
    for (const UnicodeString& w : AWarnings)
      if (UnicodeToUtf8(w) == expected) return true;
    return false;
  };
  TkvCADtoDXF dxfWriter(read.get());
  plat::TMemoryStream dxfOut;
  dxfWriter.SaveToStream(dxfOut);
  EXPECT_TRUE(warned(dxfWriter.Warnings()));
  const auto blocks = dxftest::Records(
      dxftest::Groups(std::string(dxfOut.Bytes().begin(), dxfOut.Bytes().end())), "BLOCK");
  EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                          [](const auto& ABlock) { return dxftest::ValueOf(ABlock, 2) == "Paper_Space7"; }));
  TkvCADtoDWG dwgWriter(read.get());
  plat::TMemoryStream dwgOut;
  dwgWriter.SaveToStream(dwgOut);
  EXPECT_TRUE(warned(dwgWriter.Warnings()));
}

TEST(DXFKeptRecords, TheR13PaperSpaceKeepsItsRecordAndExtensionDictionary)
{
  // An R13 file has no layouts: the layout the read makes for its empty paper space goes again. The paper space's
  // BLOCK_RECORD keeps its handle and the extension dictionary the file gave it, whose XRECORD names the record.
  const TGroups paperRecord{{0, "BLOCK_RECORD"}, {5, "1A"}, {102, "{ACAD_XDICTIONARY"}, {360, "74"}, {102, "}"},
                            {330, "1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                            {2, "*PAPER_SPACE"}};
  const TGroups objects{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                        {0, "DICTIONARY"}, {5, "74"}, {330, "1A"}, {100, "AcDbDictionary"},
                        {3, "ACAD_LAYOUTSELFREF"}, {350, "75"},
                        {0, "XRECORD"}, {5, "75"}, {330, "74"}, {100, "AcDbXrecord"}, {340, "1A"}};
  const std::string dxf =
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1012"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
              Section("TABLES", dxfrtest::Table("BLOCK_RECORD", Concat({BlockRecord("1E", "*MODEL_SPACE"), paperRecord}))),
              Section("BLOCKS", Concat({BlockOf("1F", "1E", "*MODEL_SPACE"), BlockOf("1B", "1A", "*PAPER_SPACE")})),
              Section("ENTITIES", {}), Section("OBJECTS", objects)});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  // Through DWG too: the DWG writer writes that record as the paper space's block header.
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*read);
  ASSERT_TRUE(back);
  const bool ready = std::filesystem::exists("/usr/bin/python3");
  for (const auto& [picture, version] : {std::pair{read.get(), acR14}, std::pair{read.get(), acR2000},
                                         std::pair{read.get(), acR2013}, std::pair{back.get(), acR2013}}) {
    SCOPED_TRACE(static_cast<int>(version));
    SCOPED_TRACE(picture == back.get() ? "through DWG" : "direct");
    const std::string written = dxftest::Write(*picture, version);
    const auto groups = dxftest::Groups(written);
    const auto byHandle = [&groups](std::string_view AKind, const std::string& AHandle) {
      for (const auto& record : dxftest::Records(groups, AKind))
        if (dxftest::ValueOf(record, 5) == AHandle) return record;
      return std::vector<dxftest::TGroup>{};
    };
    std::vector<dxftest::TGroup> paper;
    for (const auto& record : dxftest::Records(groups, "BLOCK_RECORD"))
      if (dxftest::ValueOf(record, 2) == "*PAPER_SPACE") paper = record;
    EXPECT_EQ(dxftest::ValueOf(paper, 5), "1A");
    const auto dictionary = byHandle("DICTIONARY", dxftest::ValueOf(paper, 360));
    EXPECT_EQ(dxftest::ValueOf(dictionary, 3), "ACAD_LAYOUTSELFREF");
    EXPECT_EQ(dxftest::ValueOf(byHandle("XRECORD", dxftest::ValueOf(dictionary, 350)), 340), "1A");
    if (!ready) continue;
    int status = -1;
    const std::string output = dxftest::StrictAudit(written, status);
    EXPECT_EQ(status, 0) << output;
  }
  QV_SKIP_UNLESS(ready, "python3-ezdxf (/usr/bin/python3)");
}

namespace kept_records {

TGroups EntityOf(const std::string& AKind, const std::string& AHandle, const TGroups& AGroups)
{
  TGroups out{{0, AKind}, {5, AHandle}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}};
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  return out;
}

// The entity of that handle in model space; nil when none.
TkvDXFEntity* ModelEntity(TkvCADImage& APicture, uint64_t AHandle)
{
  const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return model->GetEntity(i);
  return nullptr;
}

// The leader of that handle (hexadecimal) in model space; nil when none.
const TkvDXFLeader* LeaderOf(TkvCADImage& APicture, const char* AHandle)
{
  return EntityAs<TkvDXFLeader>(ModelEntity(APicture, std::stoull(AHandle, nullptr, 16)));
}

}  // namespace kept_records

TEST(DXFKeptRecords, LeadersDimensionsAndTheOrderOfModelSpace)
{
  // A leader with a hook line (75 = 1, its five vertices the hook's among them) and one without; a rotated dimension
  // whose oblique angle stands in the common subclass, as python3-ezdxf writes it; model space at several depths
  // (drawn by depth), whose order is the file's on every route.
  const TGroups leaderCommon = {{100, "AcDbLeader"}, {3, "Standard"}, {71, "1"}, {72, "0"}, {73, "3"}, {74, "0"}};
  const auto vertex = [](const char* AX, const char* AY) { return TGroups{{10, AX}, {20, AY}, {30, "0"}}; };
  TGroups hooked = EntityOf("LEADER", "A1", Concat({leaderCommon, {{75, "1"}, {76, "5"}}}));
  for (const auto& [x, y] : {std::pair{"0", "0"}, {"1", "1"}, {"2", "1"}, {"3", "0"}, {"3.2", "0"}})
    hooked = Concat({hooked, vertex(x, y)});
  TGroups plain = EntityOf("LEADER", "A2", Concat({leaderCommon, {{76, "3"}}}));
  for (const auto& [x, y] : {std::pair{"0", "5"}, {"1", "6"}, {"2", "6"}}) plain = Concat({plain, vertex(x, y)});
  const TGroups dimension = EntityOf(
      "DIMENSION", "A3",
      {{100, "AcDbDimension"}, {2, "*D1"}, {10, "3"}, {20, "2"}, {30, "0"}, {11, "1.5"}, {21, "2.2"}, {31, "0"},
       {70, "32"}, {71, "5"}, {52, "15"}, {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "3"},
       {24, "0"}, {34, "0"}, {50, "0"}, {100, "AcDbRotatedDimension"}});
  const auto line = [](const std::string& AHandle, const char* AZ) {
    return EntityOf("LINE", AHandle,
                    {{100, "AcDbLine"}, {10, "0"}, {20, "9"}, {30, AZ}, {11, "1"}, {21, "9"}, {31, AZ}});
  };
  const TGroups block = Concat({BlockRecord("20", "*D1")});
  const std::string dxf = FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
       Section("TABLES", dxfrtest::Table("BLOCK_RECORD", Concat({BlockRecord("1F", "*Model_Space"), block}))),
       Section("BLOCKS", Concat({BlockOf("30", "1F", "*Model_Space"), BlockOf("31", "20", "*D1")})),
       Section("ENTITIES", Concat({hooked, plain, dimension, line("A4", "5"), line("A5", "0"), line("A6", "-3")}))});
  const std::vector<uint64_t> fileOrder = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  const auto order = [](TkvCADImage& APicture) {
    std::vector<uint64_t> handles;
    const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
    for (int i = 0; model && i < model->GetCount(); ++i) handles.push_back(model->GetEntity(i)->GetHandle());
    return handles;
  };
  CheckEveryRoute({"leaders, a dimension, depths", dxf, [&](TkvCADImage& APicture) {
                     const auto* withHook = EntityAs<TkvDXFLeader>(ModelEntity(APicture, 0xA1));
                     const auto* withoutHook = EntityAs<TkvDXFLeader>(ModelEntity(APicture, 0xA2));
                     ASSERT_TRUE(withHook && withoutHook);
                     EXPECT_TRUE(withHook->GetHookLine());
                     EXPECT_EQ(withHook->FileControlPoints().size(), 5u);
                     EXPECT_FALSE(withoutHook->GetHookLine());
                     EXPECT_EQ(withoutHook->FileControlPoints().size(), 3u);
                     const auto* rotated = EntityAs<TkvDXFDimension>(ModelEntity(APicture, 0xA3));
                     ASSERT_TRUE(rotated);
                     EXPECT_DOUBLE_EQ(rotated->GetObliqueAngle(), 15);
                     EXPECT_EQ(order(APicture), fileOrder);
                   }});
  // Written as R12 too, model space keeps the file's order (the leaders go out as polylines there).
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  const auto r12 = dxftest::Groups(dxftest::Write(*read, acR12));
  std::vector<std::string> lines;
  for (const auto& record : dxftest::Records(dxftest::Section(r12, "ENTITIES"), "LINE"))
    lines.push_back(dxftest::ValueOf(record, 30));
  EXPECT_EQ(lines, (std::vector<std::string>{"5", "0", "-3"}));
  // The hook line flag is written for each: readers that take a leader without it for one with a hook line (as
  // python3-ezdxf does) would draw one.
  const auto leaders = dxftest::Records(dxftest::Groups(dxftest::Write(*read, acR2000)), "LEADER");
  ASSERT_EQ(leaders.size(), 2u);
  EXPECT_EQ(dxftest::ValueOf(leaders[0], 75), "1");
  EXPECT_EQ(dxftest::ValueOf(leaders[1], 75), "0");
}

TEST(DXFKeptRecords, ALeaderKeepsTheSideItsHookGoesTo)
{
  // The hook direction (74: along the horizontal direction or against it) and that direction (211) as each leader
  // gives them, on every route and in what the writers write: both were once written 0 and left out, and readers
  // then drew the hook away from the annotation.
  struct Case {
    const char* Handle;
    int HookDirection;
    TFPoint Horizontal;
  };
  const Case cases[] = {{"A1", 1, {1, 0, 0}}, {"A2", 0, {1, 0, 0}}, {"A3", 0, {0, 1, 0}}, {"A4", 1, {-1, 0, 0}}};
  TGroups entities;
  for (const Case& c : cases) {
    TGroups leader = EntityOf("LEADER", c.Handle,
                              {{100, "AcDbLeader"}, {3, "Standard"}, {71, "1"}, {72, "0"}, {73, "3"},
                               {74, std::to_string(c.HookDirection)}, {75, "1"}, {76, "3"}, {10, "0"}, {20, "0"},
                               {30, "0"}, {10, "2"}, {20, "2"}, {30, "0"}, {10, "3"}, {20, "2"}, {30, "0"}});
    if (c.Horizontal != TFPoint{1, 0, 0})
      leader = Concat({leader, {{211, std::to_string(c.Horizontal.X)}, {221, std::to_string(c.Horizontal.Y)},
                                {231, "0"}}});
    entities = Concat({entities, leader});
  }
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                                  Section("ENTITIES", entities)});
  CheckEveryRoute({"hook directions", dxf, [&](TkvCADImage& APicture) {
                     for (const Case& c : cases) {
                       SCOPED_TRACE(c.Handle);
                       const TkvDXFLeader* leader = LeaderOf(APicture, c.Handle);
                       ASSERT_TRUE(leader);
                       EXPECT_EQ(leader->GetHookDirection(), c.HookDirection);
                       EXPECT_EQ(leader->GetHorizontalDirection(), c.Horizontal);
                     }
                   }});
  // The groups written, from the DXF read and from the drawing through DWG.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  dxftest::CheckWrittenRecords(*read, "LEADER", [&](const auto& ALeaders) {
    ASSERT_EQ(ALeaders.size(), std::size(cases));
    for (size_t i = 0; i < ALeaders.size(); ++i) {
      SCOPED_TRACE(cases[i].Handle);
      EXPECT_EQ(dxftest::ValueOf(ALeaders[i], 74), std::to_string(cases[i].HookDirection));
      if (cases[i].Horizontal == TFPoint{1, 0, 0}) {
        EXPECT_FALSE(dxftest::HasCode(ALeaders[i], 211));
      } else {
        EXPECT_DOUBLE_EQ(std::stod(dxftest::ValueOf(ALeaders[i], 211)), cases[i].Horizontal.X);
        EXPECT_DOUBLE_EQ(std::stod(dxftest::ValueOf(ALeaders[i], 221)), cases[i].Horizontal.Y);
      }
    }
  });
}

TEST(DXFKeptRecords, ALeaderWritesTheStyleOverridesItHoldsAndNoOther)
{
  // The style BIG scales its dimensions by 96. A leader that overrides its arrow size alone (DSTYLE 41) draws its
  // arrow 0.154 x 96 long, and every writer writes that override alone: a DIMSCALE 1 written beside it once made
  // other readers draw the arrow 96 times smaller. One that overrides the scale alone keeps the style's arrow size.
  // The style FITTED scales by 0 (fitted to the paper space's viewports, as annotative styles do): its leader's arrow
  // is drawn at its size.
  struct Case {
    const char* Handle;
    const char* Style;
    TGroups Pairs;  // inside the DSTYLE braces
    double Size, Scale, Arrow;
  };
  const Case cases[] = {{"A1", "BIG", {{1070, "41"}, {1040, "0.154"}}, 0.154, 96, 0.154 * 96},
                        {"A2", "BIG", {{1070, "40"}, {1040, "2"}}, 0.1875, 2, 0.375},
                        {"A3", "FITTED", {{1070, "41"}, {1040, "0.24"}}, 0.24, 0, 0.24}};
  TGroups entities;
  for (const Case& c : cases)
    entities = Concat({entities,
                       EntityOf("LEADER", c.Handle,
                                {{100, "AcDbLeader"}, {3, c.Style}, {71, "1"}, {72, "0"}, {73, "3"}, {74, "0"},
                                 {75, "0"}, {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "100"}, {20, "0"},
                                 {30, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}}),
                       c.Pairs, {{1002, "}"}}});
  const TGroups styles = {{0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"},
                          {100, "AcDbDimStyleTableRecord"}, {2, "BIG"}, {70, "0"}, {40, "96"}, {41, "0.1875"},
                          {0, "DIMSTYLE"}, {105, "51"}, {100, "AcDbSymbolTableRecord"},
                          {100, "AcDbDimStyleTableRecord"}, {2, "FITTED"}, {70, "0"}, {40, "0"}, {41, "0.18"}};
  const std::string dxf = DrawingOf(entities, dxfrtest::Table("DIMSTYLE", styles));
  CheckEveryRoute({"leader style overrides", dxf, [&](TkvCADImage& APicture) {
                     for (const Case& c : cases) {
                       SCOPED_TRACE(c.Handle);
                       const TkvDXFLeader* leader = LeaderOf(APicture, c.Handle);
                       ASSERT_TRUE(leader);
                       EXPECT_DOUBLE_EQ(leader->GetArrowSize(), c.Size);
                       EXPECT_DOUBLE_EQ(leader->GetArrowScale(), c.Scale);
                       ASSERT_TRUE(leader->GetInsert());
                       EXPECT_DOUBLE_EQ(leader->GetInsert()->GetScale().X, c.Arrow);
                     }
                   }});
  // The pairs each writer writes, from the DXF read and from the drawing through DWG.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  dxftest::CheckWrittenRecords(*read, "LEADER", [&](const auto& ALeaders) {
    ASSERT_EQ(ALeaders.size(), std::size(cases));
    for (size_t i = 0; i < ALeaders.size(); ++i) {
      std::vector<std::string> pairs, expected;
      for (const auto& g : ALeaders[i])
        if (g.Code == 1070 || g.Code == 1040) pairs.push_back(std::to_string(g.Code) + ":" + g.Value);
      for (const auto& g : cases[i].Pairs) expected.push_back(std::to_string(g.Code) + ":" + g.Value);
      EXPECT_EQ(pairs, expected) << cases[i].Handle;
    }
  });
}

TEST(DXFKeptRecords, ALeaderWithoutAHookLineSaysSoAndKeepsItsAnnotationSize)
{
  // A leader without annotation, hook line (75 0) or hook side (74 0), with the size of the annotation it was made
  // for (40, 41): every route keeps them, and the writers write 75 0 (readers that take a leader without 75 for one
  // with a hook line drew one) and the size.
  const std::string dxf = DrawingOf(EntityOf(
      "LEADER", "A1",
      {{100, "AcDbLeader"}, {3, "Standard"}, {71, "1"}, {72, "0"}, {73, "3"}, {74, "0"}, {75, "0"}, {40, "1.0"},
       {41, "10.0"}, {76, "2"}, {10, "-4.8"}, {20, "0.48"}, {30, "0"}, {10, "-4.8"}, {20, "10.08"}, {30, "0"}}));
  CheckEveryRoute({"leader without a hook line", dxf, [](TkvCADImage& APicture) {
                     const auto* leader = EntityAs<TkvDXFLeader>(ModelEntity(APicture, 0xA1));
                     ASSERT_TRUE(leader);
                     EXPECT_FALSE(leader->GetHookLine());
                     EXPECT_EQ(leader->GetHookDirection(), 0);
                     EXPECT_EQ(leader->GetTextAnnotationHeight(), 1);
                     EXPECT_EQ(leader->GetTextAnnotationWidth(), 10);
                     EXPECT_EQ(leader->FileControlPoints().size(), 2u);
                   }});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  dxftest::CheckWrittenRecords(*read, "LEADER", [](const auto& ALeaders) {
    ASSERT_EQ(ALeaders.size(), 1u);
    std::vector<std::string> values;
    for (const int code : {73, 74, 75, 40, 41}) values.push_back(dxftest::ValueOf(ALeaders[0], code));
    EXPECT_EQ(values, (std::vector<std::string>{"3", "0", "0", "1", "10"}));
  });
}

TEST(DXFKeptRecords, AMultilineKeepsItsOwnPensOnEveryRoute)
{
  // A blue DASHED multiline of weight 0.35 and line-type scale 2 (a true colour beside its index 5), its style's
  // first element drawn by block and the second red and by layer. Every route keeps the multiline's pens (an R2000
  // DWG its index colour, with the writer's warning); R12, which holds no multiline, writes its elements as polylines
  // in its place: the element by block takes the multiline's colour and line type, the other keeps its own.
  const TGroups mlstyle = {{0, "MLINESTYLE"}, {5, "30"}, {330, "17"}, {100, "AcDbMlineStyle"}, {2, "STANDARD"},
                           {70, "0"}, {3, ""}, {62, "256"}, {51, "90"}, {52, "90"}, {71, "2"}, {49, "0.5"},
                           {62, "0"}, {6, "BYBLOCK"}, {49, "-0.5"}, {62, "1"}, {6, "BYLAYER"}};
  const TGroups objects = Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                   {3, "ACAD_MLINESTYLE"}, {350, "17"}, {0, "DICTIONARY"}, {5, "17"}, {330, "C"},
                                   {100, "AcDbDictionary"}, {3, "STANDARD"}, {350, "30"}},
                                  mlstyle});
  const TGroups ltype = {{0, "LTYPE"}, {5, "14"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                         {2, "DASHED"}, {70, "0"}, {3, "- -"}, {72, "65"}, {73, "2"}, {40, "0.75"}, {49, "0.5"},
                         {74, "0"}, {49, "-0.25"}, {74, "0"}};
  TGroups mline = EntityOf("MLINE", "A1",
                           {{62, "5"}, {420, "1315020"}, {6, "DASHED"}, {370, "35"}, {48, "2"}, {100, "AcDbMline"},
                            {2, "STANDARD"}, {340, "30"}, {40, "1"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                            {210, "0"}, {220, "0"}, {230, "1"}, {71, "1"}, {73, "2"}, {72, "2"}});
  for (const char* x : {"0", "10"})
    mline = Concat({mline, {{11, x}, {21, "0"}, {31, "0"}, {12, "1"}, {22, "0"}, {32, "0"}, {13, "0"}, {23, "1"},
                            {33, "0"}, {74, "1"}, {41, "0.5"}, {75, "0"}, {74, "1"}, {41, "-0.5"}, {75, "0"}}});
  const std::string dxf =
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
              Section("TABLES", dxfrtest::Table("LTYPE", ltype)), Section("ENTITIES", mline),
              Section("OBJECTS", objects)});
  const auto lineType = [](const TkvDXFEntity* AEntity) {
    const TkvDXFEntity* type = AEntity ? AEntity->GetLineType() : nullptr;
    return type ? UnicodeToUtf8(UpperCase(type->GetName())) : std::string("<none>");
  };
  CheckEveryRoute({"multiline pens", dxf, [&](TkvCADImage& APicture) {
                     const TkvDXFEntity* multiline = ModelEntity(APicture, 0xA1);
                     ASSERT_TRUE(multiline);
                     EXPECT_EQ(ColorCADToIndex(multiline->GetColorCAD()), 5);
                     EXPECT_EQ(lineType(multiline), "DASHED");
                     EXPECT_DOUBLE_EQ(multiline->GetLineWeight(), 0.35);
                     EXPECT_DOUBLE_EQ(multiline->GetLineTypeScale(), 2);
                   }});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_TRUE(IsTrueColor(ModelEntity(*read, 0xA1)->GetColorCAD()));
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(version);
    const auto mlines = dxftest::Records(dxftest::Groups(dxftest::Write(*read, version)), "MLINE");
    ASSERT_EQ(mlines.size(), 1u);
    std::vector<std::string> values;
    for (const int code : {62, 6, 370, 48}) values.push_back(dxftest::ValueOf(mlines[0], code));
    EXPECT_EQ(values, (std::vector<std::string>{"5", "DASHED", "35", "2"}));
    EXPECT_EQ(dxftest::ValueOf(mlines[0], 420), version >= acR2004 ? "1315020" : "<none>");
    // In the AcDbEntity part, where readers take them from (python3-ezdxf only there).
    const std::vector<int> codes = dxftest::Codes(mlines[0]);
    const auto marker = std::find_if(mlines[0].begin(), mlines[0].end(),
                                     [](const dxftest::TGroup& AGroup) { return AGroup.Value == "AcDbMline"; });
    EXPECT_LT(std::find(codes.begin(), codes.end(), 62) - codes.begin(), marker - mlines[0].begin());
  }
  // R12: the two elements' polylines, the first in the multiline's pens, the second red and by layer.
  const auto polylines =
      dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*read, acR12)), "ENTITIES"), "POLYLINE");
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(dxftest::ValueOf(polylines[0], 62), "5");
  EXPECT_EQ(dxftest::ValueOf(polylines[0], 6), "DASHED");
  EXPECT_EQ(dxftest::ValueOf(polylines[1], 62), "1");
  EXPECT_EQ(dxftest::ValueOf(polylines[1], 6), "BYLAYER");
  for (const auto& polyline : polylines) EXPECT_EQ(dxftest::ValueOf(polyline, 48), "2");
}

TEST(DXFKeptRecords, AMultilineKeepsItsParametersAsFilesGiveThem)
{
  // Each element's parameters (41) and area fill parameters (42) at each vertex, in double precision as every other
  // value of the record: they went through single precision (-1.12464731278502 came back as -1.12464725971222), and
  // the fill parameters were dropped. Every route keeps them, as the groups written show.
  const TGroups mlstyle = {{0, "MLINESTYLE"}, {5, "30"}, {330, "17"}, {100, "AcDbMlineStyle"}, {2, "STANDARD"},
                           {70, "0"}, {3, ""}, {62, "256"}, {51, "90"}, {52, "90"}, {71, "2"}, {49, "0.5"},
                           {62, "256"}, {6, "BYLAYER"}, {49, "-0.5"}, {62, "256"}, {6, "BYLAYER"}};
  const TGroups objects = Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                   {3, "ACAD_MLINESTYLE"}, {350, "17"}, {0, "DICTIONARY"}, {5, "17"}, {330, "C"},
                                   {100, "AcDbDictionary"}, {3, "STANDARD"}, {350, "30"}},
                                  mlstyle});
  TGroups mline = EntityOf("MLINE", "A1",
                           {{100, "AcDbMline"}, {2, "STANDARD"}, {340, "30"}, {40, "1"}, {70, "0"}, {10, "0"},
                            {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {71, "1"}, {73, "2"},
                            {72, "2"}});
  // Per vertex: the first element with two parameters and one fill parameter, the second with four and none.
  using TLists = std::vector<std::vector<std::vector<std::string>>>;
  const TLists params = {
      {{"-1.12464731278502", "0.333333333333333"}, {"0.5", "1.4142135623731", "2.5", "3.71828182845905"}},
      {{"0.707106781186548", "-0.25"}, {"-0.5", "0"}}};
  const TLists fills = {{{"-0.123456789012345"}, {}}, {{}, {}}};
  for (size_t v = 0; v < params.size(); ++v) {
    mline = Concat({mline, {{11, v == 0 ? "0" : "10"}, {21, "0"}, {31, "0"}, {12, "1"}, {22, "0"}, {32, "0"},
                            {13, "0"}, {23, "1"}, {33, "0"}}});
    for (size_t e = 0; e < 2; ++e) {
      mline.push_back({74, std::to_string(params[v][e].size())});
      for (const std::string& p : params[v][e]) mline.push_back({41, p});
      mline.push_back({75, std::to_string(fills[v][e].size())});
      for (const std::string& f : fills[v][e]) mline.push_back({42, f});
    }
  }
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                                  Section("ENTITIES", mline), Section("OBJECTS", objects)});
  CheckEveryRoute({"multiline parameters", dxf, [&](TkvCADImage& APicture) {
                     const auto* multiline = EntityAs<TkvCADMLine>(ModelEntity(APicture, 0xA1));
                     ASSERT_TRUE(multiline);
                     ASSERT_EQ(multiline->ItemsCount(), 2);
                     for (size_t v = 0; v < 2; ++v) {
                       const TkvMVertex* vertex = multiline->GetItem(static_cast<int>(v));
                       ASSERT_EQ(vertex->ParamsCount(), 2);
                       for (size_t e = 0; e < 2; ++e) {
                         const int element = static_cast<int>(e);
                         ASSERT_EQ(vertex->GetPCount(element), static_cast<int>(params[v][e].size()));
                         for (size_t i = 0; i < params[v][e].size(); ++i)
                           EXPECT_EQ(vertex->GetParam(element, static_cast<int>(i)), std::stod(params[v][e][i]));
                         ASSERT_EQ(vertex->GetFillCount(element), static_cast<int>(fills[v][e].size()));
                         for (size_t i = 0; i < fills[v][e].size(); ++i)
                           EXPECT_EQ(vertex->GetFill(element, static_cast<int>(i)), std::stod(fills[v][e][i]));
                       }
                     }
                   }});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  dxftest::CheckWrittenRecords(*read, "MLINE", [](const auto& AMultilines) {
    ASSERT_EQ(AMultilines.size(), 1u);
    std::vector<std::string> values;
    for (const dxftest::TGroup& g : AMultilines[0])
      if (g.Code >= 41 && g.Code <= 42) values.push_back(std::to_string(g.Code) + ":" + g.Value);
    EXPECT_EQ(values, (std::vector<std::string>{"41:-1.12464731278502", "41:0.333333333333333",
                                                "42:-0.123456789012345", "41:0.5", "41:1.4142135623731", "41:2.5",
                                                "41:3.71828182845905", "41:0.707106781186548", "41:-0.25", "41:-0.5",
                                                "41:0"}));
  });
}

TEST(DXFKeptRecords, ALeaderKeepsItsBlockColourAndTheOffsetsOfItsEnd)
{
  // The colour of a block annotation (77, BYLAYER here) and the last vertex's offsets from the block (212) and from
  // the annotation (213), on every route and in the groups written, from the DXF read and through DWG; a leader that
  // gives none gets none written (as the release's own files, which leave out 0 and zero offsets).
  struct Case {
    const char* Handle;
    int BlockColor;
    TFPoint BlockOffset;
    TFPoint AnnotationOffset;
  };
  const Case cases[] = {{"A1", 256, {0.5, 1.5, 0}, {0, -0.09, 0}}, {"A2", 0, {}, {}}};
  const auto point = [](int ACode, const TFPoint& APoint) {
    return TGroups{{ACode, std::to_string(APoint.X)}, {ACode + 10, std::to_string(APoint.Y)}, {ACode + 20, "0"}};
  };
  TGroups entities;
  for (const Case& c : cases) {
    TGroups leader = EntityOf("LEADER", c.Handle,
                              {{100, "AcDbLeader"}, {3, "Standard"}, {71, "1"}, {72, "0"}, {73, "3"}, {74, "1"},
                               {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "2"}, {20, "2"}, {30, "0"}});
    if (c.BlockColor != 0)
      leader = Concat({leader, {{77, std::to_string(c.BlockColor)}}, point(212, c.BlockOffset),
                       point(213, c.AnnotationOffset)});
    entities = Concat({entities, leader});
  }
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                                  Section("ENTITIES", entities)});
  CheckEveryRoute({"block colour and offsets", dxf, [&](TkvCADImage& APicture) {
                     for (const Case& c : cases) {
                       SCOPED_TRACE(c.Handle);
                       const auto* leader =
                           EntityAs<TkvDXFLeader>(ModelEntity(APicture, std::stoull(c.Handle, nullptr, 16)));
                       ASSERT_TRUE(leader);
                       EXPECT_EQ(leader->GetBlockColor(), c.BlockColor);
                       EXPECT_EQ(leader->GetBlockOffset(), c.BlockOffset);
                       EXPECT_EQ(leader->GetAnnotationOffset(), c.AnnotationOffset);
                     }
                   }});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
  for (TkvCADImage* picture : {read.get(), dwg.get()})
    for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
      const auto leaders = dxftest::Records(dxftest::Groups(dxftest::Write(*picture, version)), "LEADER");
      ASSERT_EQ(leaders.size(), std::size(cases));
      EXPECT_EQ(dxftest::ValueOf(leaders[0], 77), "256");
      EXPECT_DOUBLE_EQ(std::stod(dxftest::ValueOf(leaders[0], 222)), 1.5);
      EXPECT_DOUBLE_EQ(std::stod(dxftest::ValueOf(leaders[0], 223)), -0.09);
      for (const int code : {77, 212, 213}) EXPECT_FALSE(dxftest::HasCode(leaders[1], code)) << code;
    }
}

TEST(DXFKeptRecords, ABlockKeepsItsUniformScalingWhereTheVersionHoldsIt)
{
  // R2013 drawing: the block record of PART says its inserts scale it uniformly (281 = 1). R2007 and later DXF keep
  // it; older versions and an R2000 DWG hold no such flag: the writers say so.
  const std::string dxf = FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1027"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
       Section("TABLES", dxfrtest::Table("BLOCK_RECORD",
                                         Concat({BlockRecord("1F", "*Model_Space"), BlockRecord("20", "PART"),
                                                 {{281, "1"}}, BlockRecord("21", "OTHER")}))),
       Section("BLOCKS", Concat({BlockOf("30", "1F", "*Model_Space"), BlockOf("31", "20", "PART"),
                                 BlockOf("32", "21", "OTHER")}))});
  const auto uniform = [](TkvCADImage& APicture, const char16_t* AName) {
    const TkvDXFBlock* block = APicture.GetConverter()->BlockByName(AName);
    return block && block->GetUniformScaling();
  };
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_TRUE(uniform(*read, u"PART"));
  EXPECT_FALSE(uniform(*read, u"OTHER"));
  for (const TkvDWGVersion version : {acR2007, acR2013}) {
    TObjectPtr<TkvCADImage> again = dxftest::ThroughDXF(*read, version);
    EXPECT_TRUE(uniform(*again, u"PART")) << version;
    EXPECT_FALSE(uniform(*again, u"OTHER")) << version;
  }
  // Before R2007 the flag is left out, in the same words from the DWG writer and the DXF writer.
  const std::vector<std::string> lost{"the uniform scaling of 1 block was left out: the version written holds none"};
  TkvCADtoDWG writer(read.get());
  plat::TMemoryStream out;
  writer.SaveToStream(out);
  std::vector<std::string> warnings;
  for (const UnicodeString& w : writer.Warnings()) warnings.push_back(UnicodeToUtf8(w));
  EXPECT_EQ(warnings, lost);
  for (const TkvDWGVersion version : {acR12, acR2000, acR2004}) {
    warnings.clear();
    (void)dxftest::Write(*read, version, &warnings);
    EXPECT_EQ(warnings, lost) << version;
  }
}

// A block's flag 2 says it holds attribute definitions of which at least one is not constant: a block of four, one
// of them constant (flags 0, 8, 2, 4, as the authoring program writes such a block with flag 2), gets it on every
// route, written to DXF of every version family straight and through DWG; a block of constant ones alone does not.
TEST(DXFKeptRecords, ABlockHoldingAnAttributeDefinitionNotConstantIsFlaggedOnEveryRoute)
{
  struct Case {
    std::vector<int> Attdefs;  // their flags
    int Want;                  // the block's flag 2
  };
  const Case cases[] = {{{0, 8, 2, 4}, 2}, {{2, 0}, 2}, {{2}, 0}, {{2, 2}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Attdefs));
    TGroups attdefs;
    for (size_t i = 0; i < c.Attdefs.size(); ++i)
      attdefs.insert(attdefs.end(), {{0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, std::to_string(i)}, {30, "0"}, {40, "1"},
                                     {1, "V"}, {3, "Prompt"}, {2, "TAG" + std::to_string(i)},
                                     {70, std::to_string(c.Attdefs[i])}});
    TGroups block{{0, "BLOCK"}, {8, "0"}, {2, "PART"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}};
    block.insert(block.end(), attdefs.begin(), attdefs.end());
    block.insert(block.end(), {{0, "ENDBLK"}, {8, "0"}});
    const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}), Section("BLOCKS", block),
                                    Section("ENTITIES", {{0, "INSERT"}, {8, "0"}, {2, "PART"}, {10, "0"}, {20, "0"}})});
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
    TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read);
    for (const auto& [route, picture] : {std::pair{"DXF", read.get()}, std::pair{"DWG", throughDWG.get()}}) {
      const TkvDXFBlock* part = picture->GetConverter()->BlockByName(u"PART");
      ASSERT_TRUE(part) << route;
      EXPECT_EQ(part->GetFlags() & 2, c.Want) << route;
      for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
        const auto blocks = dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)),
                                                              "BLOCKS"), "BLOCK");
        const auto written = std::find_if(blocks.begin(), blocks.end(),
                                          [](const auto& ARecord) { return dxftest::ValueOf(ARecord, 2) == "PART"; });
        ASSERT_NE(written, blocks.end()) << route << " " << version;
        EXPECT_EQ(std::stoi(dxftest::ValueOf(*written, 70)) & 2, c.Want) << route << " " << version;
      }
    }
  }
}
