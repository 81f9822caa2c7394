// What a DWG load leaves out or repairs says so: the objects of kinds the model does not hold, counted by kind (and
// kinds it does not need, not counted), entities kept only as placeholders that draw nothing, and meshes whose
// counts the file gives impossible. The bit-stream reader (R2000, R2004) and the reader of R12 and older files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "support/DWG12Writer.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"
#include "support/ProxyGraphicsWriter.h"
#include "Dwg12TestSupport.h"

namespace dwg_left_out_test {

using qtest::DWGDrawingBuilder;

using dwgtest::WarningsOf;

// The file of a drawing: itself up to R2000, its sections in the paged container from R2004.
std::vector<uint8_t> FileOf(DWGDrawingBuilder& ADrawing)
{
  if (ADrawing.Version() <= acR2000) return ADrawing.Build();
  return dwgtest::ContainerFileOf(ADrawing.Version(), ADrawing.BuildSections(6));
}

// Five RAY and three XLINE entities, a MULTILEADER that stores no graphics, a multileader style that no dictionary
// names (nothing tells it from the standard one) and an object of another application's class: the drawing loads
// with its LINE, and says by kind what it did not keep.
TEST(DwgLeftOut, KindsTheModelDoesNotHoldAreCountedByKind)
{
  RegisterDWGReader();
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbMLeader", u"MULTILEADER", 498},
                       {501, u"ObjectDBX Classes", u"AcDbMLeaderStyle", u"MLEADERSTYLE", 499},
                       {502, u"MyApp", u"MyAppThing", u"MYAPP_THING", 499}};
    std::vector<uint64_t> model;
    const auto bare = [&](int32_t AType, uint64_t AHandle) {
      qtest::DWGObjectWriter w(version, AType, AHandle);
      w.NoEED();
      drawing.Replace(AHandle, w.Record());
    };
    for (uint64_t i = 0; i < 5; ++i) bare(40, 0x100 + i), model.push_back(0x100 + i);
    for (uint64_t i = 0; i < 3; ++i) bare(41, 0x110 + i), model.push_back(0x110 + i);
    drawing.Replace(0x120, qtest::EntityRecord(version, 500, 0x120, {}, {}));
    model.push_back(0x120);
    // The last entity of the chain (up to R2000).
    qtest::EntityCommon last;
    last.NoLinks = version >= acR2004;
    last.Links = {0x120, 0};
    drawing.Replace(0x121, qtest::EntityRecord(version, 19, 0x121, last, [](qtest::DWGRecordWriter& w) {
      w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
    }));
    model.push_back(0x121);
    bare(501, 0x131);
    bare(502, 0x132);
    drawing.Blocks[0].second.Entities = model;
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(WarningsOf(*picture),
                testing::ElementsAre(
                    "1 MULTILEADER entity was not converted: the file stores no graphics for it, so it was kept as a "
                    "placeholder that draws nothing",
                    "1 MYAPP_THING object was not converted: the drawing model holds no objects of this kind",
                    "5 RAY entities were not converted: the drawing model holds no rays",
                    "3 XLINE entities were not converted: the drawing model holds no construction lines"));
    EXPECT_TRUE(picture->loadIncomplete());
    const TkvDXFBlock* space = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(space->GetCount(), 2);
    EXPECT_NE(EntityAs<TkvDXFLine>(space->GetEntity(1)), nullptr);
  }
}

// The objects of the features of the authoring program that the model holds none of (parametric constraints and
// associative actions, the history of solids, dynamic blocks, annotation scales) and the sun: every kind is named
// with its count, those of one feature in one warning. An evaluation graph goes with its owner: one that a solid's
// history owns is of that history, one that a dictionary owns (a block's) of dynamic blocks.
TEST(DwgLeftOut, ObjectsOfFeaturesTheModelDoesNotHoldAreNamedByKind)
{
  RegisterDWGReader();
  const std::vector<std::u16string> kinds = {
      u"ACDBASSOCNETWORK",         u"ACDBASSOC2DCONSTRAINTGROUP",
      u"ACDBASSOCGEOMDEPENDENCY",  u"SUN",
      u"ACSH_HISTORY_CLASS",       u"ACSH_BOX_CLASS",
      u"ACAD_EVALUATION_GRAPH",    u"BLOCKVISIBILITYPARAMETER",
      u"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", u"ACDB_BLOCKREPRESENTATION_DATA",
      u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS",      u"ACDB_HATCHSCALECONTEXTDATA_CLASS",
      u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS"};
  // Each object: its kind (an index of kinds) and its owner.
  const std::vector<std::pair<size_t, uint64_t>> objects = {
      {0, DWGDrawingBuilder::NamedObjects}, {0, DWGDrawingBuilder::NamedObjects}, {1, 0x200}, {2, 0x200}, {2, 0x200},
      {2, 0x200}, {3, DWGDrawingBuilder::NamedObjects}, {4, 0}, {4, 0}, {5, 0x207}, {5, 0x208},
      // The graphs of the two histories (0x207, 0x208), and that of a block's dictionary.
      {6, 0x207}, {6, 0x208}, {6, DWGDrawingBuilder::NamedObjects}, {7, 0x20D}, {8, DWGDrawingBuilder::NamedObjects},
      {9, DWGDrawingBuilder::NamedObjects}, {10, DWGDrawingBuilder::NamedObjects},
      {11, DWGDrawingBuilder::NamedObjects}, {12, DWGDrawingBuilder::NamedObjects}};
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    for (size_t k = 0; k < kinds.size(); ++k)
      drawing.Classes.push_back({int32_t(500 + k), u"ObjectDBX Classes", u"AcDbThing", kinds[k], 499});
    uint64_t handle = 0x200;
    for (const auto& [kind, owner] : objects) {
      qtest::DWGObjectWriter w(version, int32_t(500 + kind), handle);
      w.NoEED();
      w.Data().BL(0);  // no reactors
      if (version >= acR2004) w.Data().B(true);  // no extension dictionary
      w.MarkHandles();
      w.Handles().H(4, owner);
      drawing.Replace(handle++, w.Record());
    }
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(
        WarningsOf(*picture),
        testing::ElementsAre(
            "6 objects of the history of solids were not converted (2 ACAD_EVALUATION_GRAPH, 2 ACSH_BOX_CLASS, 2 "
            "ACSH_HISTORY_CLASS): the drawing model holds no history of solids",
            "4 objects of dynamic blocks were not converted (1 ACAD_EVALUATION_GRAPH, 1 ACDB_BLOCKREPRESENTATION_DATA, 1 "
            "ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION, 1 BLOCKVISIBILITYPARAMETER): the drawing model holds no dynamic "
            "block parameters",
            "6 objects of parametric constraints and associative actions were not converted (3 "
            "ACDBASSOCGEOMDEPENDENCY, 2 ACDBASSOCNETWORK, 1 ACDBASSOC2DCONSTRAINTGROUP): the drawing model holds no "
            "parametric constraints or associative actions",
            "3 objects of annotation scales were not converted (1 ACDB_BLKREFOBJECTCONTEXTDATA_CLASS, 1 "
            "ACDB_HATCHSCALECONTEXTDATA_CLASS, 1 ACDB_TEXTOBJECTCONTEXTDATA_CLASS): the drawing model holds no "
            "representations of annotative objects at other scales",
            "1 SUN object was not converted: the drawing model holds no lights"));
    EXPECT_TRUE(picture->loadIncomplete());
  }
}

// A material or plot style an entity names of its own (its flags 3 and the handle), which the model does not hold, is
// counted and said once per kind of value; an entity of the defaults (by layer) loses nothing.
TEST(DwgLeftOut, StylesAnEntityNamesOfItsOwnAreCounted)
{
  RegisterDWGReader();
  const auto line = [](qtest::DWGRecordWriter& w) {
    w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
  };
  for (const TkvDWGVersion version : {acR2000, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    qtest::EntityCommon plotStyle, material, plain;
    plotStyle.PlotStyle = DWGDrawingBuilder::NamedObjects;
    material.Material = DWGDrawingBuilder::NamedObjects;
    material.PlotStyle = DWGDrawingBuilder::NamedObjects;
    plain.NoLinks = version >= acR2004;
    plain.Links = {0x121, 0};
    drawing.Replace(0x120, qtest::EntityRecord(version, 19, 0x120, plotStyle, line));
    drawing.Replace(0x121, qtest::EntityRecord(version, 19, 0x121, material, line));
    drawing.Replace(0x122, qtest::EntityRecord(version, 19, 0x122, plain, line));
    drawing.Blocks[0].second.Entities = {0x120, 0x121, 0x122};
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    std::vector<std::string> expected;
    // Materials came with R2007.
    if (version >= acR2007)
      expected.push_back("the material of 1 entity was left out: the drawing model holds no materials");
    expected.push_back("the plot style of 2 entities was left out: the drawing model holds no plot styles");
    EXPECT_EQ(WarningsOf(*picture), expected);
    EXPECT_EQ(picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetCount(), 3);
  }
}

// What the read keeps only as what it draws says so: a MULTILEADER kept as the entities of its graphics, and an
// ACAD_TABLE read as the insert of its block (its cells and style are not read).
TEST(DwgLeftOut, EntitiesKeptAsWhatTheyDrawAreNamed)
{
  RegisterDWGReader();
  qtest::ProxyGraphicsWriter graphics;
  graphics.Record(6, qtest::ProxyFields().Points({{0, 0, 0}, {10, 0, 0}}));
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbMLeader", u"MULTILEADER", 498},
                       {501, u"ObjectDBX Classes", u"AcDbTable", u"ACAD_TABLE", 498}};
    qtest::DWGBlockRecord cells;
    cells.Name = u"*T1";
    cells.Anonymous = true;
    cells.Block = 0x141;
    cells.EndBlock = 0x142;
    drawing.Blocks.push_back({0x140, cells});
    qtest::EntityCommon leader;
    leader.Graphics = graphics.Bytes();
    drawing.Replace(0x120, qtest::EntityRecord(version, 500, 0x120, leader, [](qtest::DWGRecordWriter& w) {
      w.D().BL(12345);  // data the reader passes over
    }));
    qtest::EntityCommon table;
    table.NoLinks = version >= acR2004;
    table.Links = {0x120, 0};
    drawing.Replace(0x121, qtest::EntityRecord(
                               version, 501, 0x121, table,
                               [](qtest::DWGRecordWriter& w) { w.D().Point3BD({5, 6, 0}), w.D().BL(7); },
                               [](qtest::DWGRecordWriter& w) { w.H(5, 0x140), w.H(5, 0); }));
    drawing.Blocks[0].second.Entities = {0x120, 0x121};
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(WarningsOf(*picture),
                testing::ElementsAre("1 ACAD_TABLE entity was kept as what it draws: the DWG reader reads a table as "
                                     "the insert of its block, without its cells and style",
                                     "1 MULTILEADER entity was kept as what it draws: the drawing model holds no "
                                     "multileaders"));
    const TkvDXFBlock* space = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(space->GetCount(), 2);
    EXPECT_GT(space->GetEntity(0)->GetCount(), 0);
    EXPECT_NE(EntityAs<TkvDXFInsert>(space->GetEntity(1)), nullptr);
  }
}

// An R2 drawing's REPEAT (a grid of the entities up to its ENDREP) is read as those entities once: it says so.
TEST(DwgLeftOut, AnR12RepeatIsCounted)
{
  RegisterDWGReader();
  qtest::DWG12Entity repeat, endRepeat;
  repeat.Type = 5;
  endRepeat.Type = 6;
  endRepeat.Data.RS(3).RS(2).RD(1).RD(1);
  qtest::DWG12Writer w = dwg12test::Dwg12Basic("AC1009");
  w.Entities = {repeat, qtest::DWG12Line(1, 7, 1, 7), endRepeat};
  const std::string bytes = w.Build();
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_THAT(dwgtest::BesidesUnknownHeaderPlaces(WarningsOf(*picture)),
              testing::ElementsAre("1 REPEAT entity was not converted: the entities between REPEAT and ENDREP were "
                                   "read once, without their rows and columns"));
  EXPECT_EQ(picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetCount(), 1);
}

// Records of kinds the model holds that an R12 file keeps where they do not belong: the entities of a block that no
// entry of the block table names (a BLOCK record at no entry's offset, read by their lengths), and an entity among a
// polyline's vertices, which the polyline cannot hold. Each is counted by kind with where it stood; what is in place
// loads.
TEST(DwgLeftOut, R12RecordsWhereTheyDoNotBelongAreCounted)
{
  RegisterDWGReader();
  qtest::DWG12Writer w = dwg12test::Dwg12Basic("AC1009");
  w.AddBlockRecord("KEPT");
  qtest::DWG12Block kept, orphan;
  kept.Name = "KEPT";
  kept.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
  orphan.Name = "ORPHAN";
  orphan.Entities = {qtest::DWG12Line(0, 0, 2, 2), qtest::DWG12Line(0, 0, 3, 3), qtest::DWG12Insert(0, 5, 5)};
  w.Blocks = {kept, orphan};
  qtest::DWG12Entity pline;
  pline.Type = 19;
  pline.Flags = 0x80;
  pline.Options = 0x01 | 0x40;
  pline.Data.RC(0).RS(0).RS(0);
  const auto vertex = [](double AX) {
    qtest::DWG12Entity v;
    v.Type = 20;
    v.Options = 0x08;
    v.Data.Point2(AX, AX).RC(0);
    return v;
  };
  pline.Children = {vertex(1), qtest::DWG12Line(7, 7, 8, 8), vertex(2), qtest::DWG12EndSequence()};
  w.Entities = {pline, qtest::DWG12Insert(0, 1, 1)};
  const std::string bytes = w.Build();
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_THAT(dwgtest::BesidesUnknownHeaderPlaces(WarningsOf(*picture)),
              testing::ElementsAre(
                  "1 INSERT entity was not converted: it stood in a block that no entry of the block table names",
                  "1 LINE entity was not converted: it stood in a POLYLINE, where it does not belong",
                  "2 LINE entities were not converted: they stood in blocks that no entry of the block table names"));
  const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_EQ(model->GetCount(), 2);
  const auto* polyline = EntityAs<TkvDXFPolyline>(model->GetEntity(0));
  ASSERT_NE(polyline, nullptr);
  EXPECT_EQ(polyline->VertexCount(), 2);
  const auto* insert = EntityAs<TkvDXFInsert>(model->GetEntity(1));
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(insert->GetBlock(), nullptr);
  EXPECT_EQ(insert->GetBlock()->GetCount(), 1);
}

// A polygon mesh that states 32,767 x 32,767 vertices and holds 4, and a polyface mesh of 3 vertices whose second
// face names vertex 9: the first is kept as the 3D polyline it is drawn as, the second without that face, each with
// a warning by handle.
TEST(DwgLeftOut, MeshesWithImpossibleCountsAreRepaired)
{
  RegisterDWGReader();
  const std::string meshWarning = "the POLYLINE with handle 200 is a polygon mesh of 32767 x 32767 vertices, but holds "
                                  "4: it was kept as the 3D polyline through them that it was drawn as";
  const std::string faceWarning = "the POLYLINE with handle 210 is a polyface mesh of 3 vertices and 2 faces: 1 face "
                                  "that names vertices it does not have was left out";
  const auto check = [&](TkvDWGImage& APicture) {
    EXPECT_THAT(dwgtest::BesidesUnknownHeaderPlaces(WarningsOf(APicture)),
                testing::ElementsAre(meshWarning, faceWarning));
    const TkvDXFBlock* space = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(space->GetCount(), 2);
    const auto* mesh = EntityAs<TkvDXFPolyline>(space->GetEntity(0));
    const auto* faces = EntityAs<TkvDXFPolyline>(space->GetEntity(1));
    ASSERT_TRUE(mesh && faces);
    EXPECT_FALSE(mesh->GetIsMesh());
    EXPECT_TRUE(mesh->Polyline3D());
    EXPECT_EQ(mesh->VertexCount(), 4);
    EXPECT_EQ(mesh->PointCount(), 4);
    EXPECT_EQ(faces->GetMeshM(), 3);
    EXPECT_EQ(faces->GetMeshN(), 1);
    EXPECT_EQ(faces->VertexCount(), 4);
  };

  // R2004: the polylines own their vertices by a list.
  {
    constexpr TkvDWGVersion version = acR2004;
    DWGDrawingBuilder drawing(version);
    const auto owned = [](const std::vector<uint64_t>& AChildren) {
      return [AChildren](qtest::DWGRecordWriter& w) {
        for (const uint64_t child : AChildren) w.H(4, child);
        w.H(3, 0);  // SEQEND, not read
      };
    };
    drawing.Replace(0x200, qtest::EntityRecord(version, 30, 0x200, {}, [](qtest::DWGRecordWriter& w) {
      w.D().BS(16), w.D().BS(0), w.D().BS(32767), w.D().BS(32767), w.D().BS(0), w.D().BS(0), w.D().BL(4);
    }, owned({0x201, 0x202, 0x203, 0x204})));
    drawing.Replace(0x210, qtest::EntityRecord(version, 29, 0x210, {}, [](qtest::DWGRecordWriter& w) {
      w.D().BS(3), w.D().BS(2), w.D().BL(5);
    }, owned({0x211, 0x212, 0x213, 0x214, 0x215})));
    const auto vertex = [&](int32_t AType, uint64_t AHandle, uint64_t AOwner, uint8_t AFlags, double AX) {
      qtest::EntityCommon c;
      c.Mode = 0;
      c.Owner = AOwner;
      drawing.Replace(AHandle, qtest::EntityRecord(version, AType, AHandle, c, [=](qtest::DWGRecordWriter& w) {
        w.D().RC(AFlags), w.D().Point3BD({AX, AX * AX, 0});
      }));
    };
    for (uint64_t i = 1; i <= 4; ++i) vertex(12, 0x200 + i, 0x200, 64, double(i));
    for (uint64_t i = 1; i <= 3; ++i) vertex(13, 0x210 + i, 0x210, 192, double(i));
    const auto face = [&](uint64_t AHandle, int16_t AThird) {
      qtest::EntityCommon c;
      c.Mode = 0;
      c.Owner = 0x210;
      drawing.Replace(AHandle, qtest::EntityRecord(version, 14, AHandle, c, [=](qtest::DWGRecordWriter& w) {
        w.D().BS(1), w.D().BS(2), w.D().BS(AThird), w.D().BS(0);
      }));
    };
    face(0x214, 3);
    face(0x215, 9);
    drawing.Blocks[0].second.Entities = {0x200, 0x210};
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    check(*picture);
  }

  // R12: the vertices follow their polyline up to its sequence end.
  {
    const auto pline = [](uint8_t AFlags, uint16_t AM, uint16_t AN, std::vector<qtest::DWG12Entity> AChildren) {
      qtest::DWG12Entity p;
      p.Type = 19;
      p.Flags = 0x80;
      p.Options = 0x01 | 0x40;
      p.Data.RC(AFlags).RS(AM).RS(AN);
      AChildren.push_back(qtest::DWG12EndSequence());
      p.Children = std::move(AChildren);
      return p;
    };
    const auto vertex = [](double AX, uint8_t AFlags) {
      qtest::DWG12Entity v;
      v.Type = 20;
      v.Options = 0x08;
      v.Data.Point2(AX, AX * AX).RC(AFlags);
      return v;
    };
    const auto face = [](int16_t AThird) {
      qtest::DWG12Entity f;
      f.Type = 20;
      f.Options = 0x20 | 0x08 | 0x100;
      f.Data.RC(128).SignedRS(1).SignedRS(2).SignedRS(AThird).SignedRS(0);
      return f;
    };
    qtest::DWG12Entity mesh = pline(16, 32767, 32767, {vertex(1, 64), vertex(2, 64), vertex(3, 64), vertex(4, 64)});
    mesh.Flags |= 0x20, mesh.Handle = {0x02, 0x00};
    qtest::DWG12Entity faces = pline(64, 3, 2, {vertex(1, 192), vertex(2, 192), vertex(3, 192), face(3), face(9)});
    faces.Flags |= 0x20, faces.Handle = {0x02, 0x10};
    qtest::DWG12Writer w = dwg12test::Dwg12Basic("AC1009");
    w.Entities = {mesh, faces};
    const std::string bytes = w.Build();
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    check(*picture);
  }
}

// Objects of kinds whose standard objects the authoring program makes in every drawing: by the names their
// dictionaries give them, the standard ones go without a word, a user's own are counted; the drawing's active render
// settings are its user's.
TEST(DwgLeftOut, StandardObjectsGoUnnamedAUsersOwnAreCounted)
{
  RegisterDWGReader();
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbVisualStyle", u"VISUALSTYLE", 499},
                       {501, u"ObjectDBX Classes", u"AcDbMentalRayRenderSettings", u"MENTALRAYRENDERSETTINGS", 499}};
    drawing.NamedEntries = {{u"ACAD_VISUALSTYLE", 0x90}, {u"ACAD_RENDER_SETTINGS", 0x91},
                            {u"ACAD_RENDER_ACTIVE_SETTINGS", 0x98}};
    drawing.Replace(0x90, qtest::DictionaryRecord(version, 0x90, DWGDrawingBuilder::NamedObjects,
                                                  {{u"Realistic", 0x92}, {u"SHADES_OF_GRAY", 0x93}, {u"Mine", 0x94}}));
    drawing.Replace(0x91, qtest::DictionaryRecord(version, 0x91, DWGDrawingBuilder::NamedObjects,
                                                  {{u"Medium", 0x95}, {u"My preset", 0x96}}));
    const auto bare = [&](int32_t AType, uint64_t AHandle) {
      qtest::DWGObjectWriter w(version, AType, AHandle);
      w.NoEED();
      drawing.Replace(AHandle, w.Record());
    };
    for (const uint64_t handle : {0x92, 0x93, 0x94}) bare(500, handle);
    for (const uint64_t handle : {0x95, 0x96, 0x98}) bare(501, handle);
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(WarningsOf(*picture),
                testing::ElementsAre(
                    "2 MENTALRAYRENDERSETTINGS objects were not converted: the drawing model holds no render settings",
                    "1 VISUALSTYLE object was not converted: the drawing model holds no visual styles"));
  }
}

}  // namespace dwg_left_out_test
