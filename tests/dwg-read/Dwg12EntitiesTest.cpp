// The entity records of R12-and-older files: the common data (layer, colour, line type, elevation, thickness,
// handle, paper space) and the fields of each type, over files the byte-record writer builds.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Dwg12TestSupport.h"
#include "document/DXFConv.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvSysUtils.h"
#include "platform/CodePages.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"

namespace dwg12test {

using qtest::DWG12Block;
using qtest::DWG12Bytes;
using qtest::DWG12Entity;
using qtest::DWG12Writer;

// A drawing of one layer "0" (and "WALLS"), a STANDARD style, two line types, the entities AEntities in model space
// and the blocks ABlocks, each with a record of its name.
DWG12Writer Dwg12EntityDrawing(const std::string& AVersion, std::vector<DWG12Entity> AEntities,
                               std::vector<DWG12Block> ABlocks = {})
{
  DWG12Writer w = Dwg12Basic(AVersion);
  w.AddLType("DASHED", {0.5, -0.25});
  w.AddLayer("WALLS", 5);
  for (const DWG12Block& b : ABlocks) w.AddBlockRecord(b.Name);
  w.Blocks = std::move(ABlocks);
  w.Entities = std::move(AEntities);
  return w;
}

// Model space entity AIndex as T (a failure when it is of another class).
template <class T>
T* Dwg12ModelEntity(Dwg12Read& ARead, int AIndex = 0)
{
  if (AIndex >= ARead.Model().GetCount()) {
    ADD_FAILURE() << "model space holds " << ARead.Model().GetCount() << " entities";
    return nullptr;
  }
  T* entity = EntityAs<T>(ARead.Model().GetEntity(AIndex));
  EXPECT_NE(entity, nullptr) << "entity " << AIndex << " is a " << Dwg12KindOf(ARead.Model().GetEntity(AIndex));
  return entity;
}

::testing::AssertionResult Dwg12SamePoint(const TFPoint& A, const TFPoint& B)
{
  if (std::abs(A.X - B.X) < 1e-9 && std::abs(A.Y - B.Y) < 1e-9 && std::abs(A.Z - B.Z) < 1e-9)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << A.X << ", " << A.Y << ", " << A.Z << ") is not (" << B.X << ", " << B.Y
                                       << ", " << B.Z << ")";
}

TEST(Dwg12Entities, CommonData)
{
  // Layer 1, colour 3, line type 1 (RC before R12, RS in R12), thickness, handle (most significant byte first).
  for (const char* version : {"AC1006", "AC1009"}) {
    SCOPED_TRACE(version);
    DWG12Entity line = qtest::DWG12Line(1, 1, 2, 2);
    line.Layer = 1;
    line.Flags = 0x01 | 0x02 | 0x08 | 0x20;
    line.Color = 3;
    line.LType = 1;
    line.Thickness = 2.5;
    line.Handle = {0x01, 0x2C};
    Dwg12Read r(Dwg12EntityDrawing(version, {line}));
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Dwg12Name(l->GetLayer()), "WALLS");
    EXPECT_EQ(l->GetColorCAD().Color, 3u);
    EXPECT_EQ(Dwg12Name(l->GetLineType()), "DASHED");
    EXPECT_EQ(l->GetZThick(), 2.5);
    EXPECT_EQ(l->GetHandle(), 0x12Cu);
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint1(), {2, 2, 0}));
  }
  // A circle's thickness is common data too.
  DWG12Entity circle;
  circle.Type = 3;
  circle.Flags = 0x08;
  circle.Thickness = 4.5;
  circle.Data.Point2(1, 2).RD(3);
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {circle}));
  auto* c = Dwg12ModelEntity<TkvDXFCircle>(r);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRadius(), 3);
  EXPECT_EQ(c->GetZThick(), 4.5);
}

TEST(Dwg12Entities, IndexesOutsideTheTablesSetNothing)
{
  DWG12Entity line = qtest::DWG12Line(1, 1, 2, 2);
  line.Layer = 40;
  line.Flags = 0x02;
  line.LType = 9;
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {line}));
  auto* l = Dwg12ModelEntity<TkvDXFLine>(r);
  ASSERT_NE(l, nullptr);
  EXPECT_NE(Dwg12Name(l->GetLayer()), "WALLS");
  EXPECT_NE(Dwg12Name(l->GetLineType()), "DASHED");
}

TEST(Dwg12Entities, TheIndexThatNamesNoEntryIsByBlock)
{
  // The entities of dimension and arrow blocks take the block's line type: R11 and R12 store it as 32766 (below
  // BYLAYER), older files as the one byte 255.
  const struct {
    const char* Version;
    uint16_t Index;
  } cases[] = {{"AC1009", 32766}, {"AC1006", 255}, {"AC1004", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    DWG12Entity line = qtest::DWG12Line(1, 1, 2, 2);
    line.Flags = 0x02;
    line.LType = c.Index;
    Dwg12Read r(Dwg12EntityDrawing(c.Version, {line}));
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r);
    ASSERT_NE(l, nullptr);
    const TkvDXFEntity* ltype = l->GetLineType();
    ASSERT_NE(ltype, nullptr);
    EXPECT_TRUE(SameText(ltype->GetName(), u"BYBLOCK")) << Dwg12Name(ltype);
  }
}

TEST(Dwg12Entities, LinesAndPointsInTwoAndThreeDimensions)
{
  // R9: a line's flag 0x04 stores an elevation for its 2D points; without it the points take the current elevation
  // (7 inside a block of elevation 7). R10 and R12: flag 0x04 clear stores 3D points, set only selects 2D points
  // (no elevation stored). Points follow the same rule.
  DWG12Entity lifted = qtest::DWG12Line(0, 0, 0, 0);
  lifted.Flags = 0x04;
  lifted.Elevation = 4;
  lifted.Data = DWG12Bytes();
  lifted.Data.Point2(1, 2).Point2(3, 4);
  DWG12Block block;
  block.Name = "RAISED";
  block.Begin.Flags = 0x04;
  block.Begin.Elevation = 7;
  block.Entities = {qtest::DWG12Line(5, 6, 7, 8, true)};
  block.Entities.back().Flags = 0;
  {
    DWG12Entity flat = qtest::DWG12Line(1, 2, 3, 4, true);
    flat.Flags = 0;
    DWG12Entity point;
    point.Type = 2;
    point.Data.Point2(9, 8);
    Dwg12Read r(Dwg12EntityDrawing("AC1004", {lifted, flat, point}, {block}));
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint(), {1, 2, 4}));
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint1(), {3, 4, 4}));
    l = Dwg12ModelEntity<TkvDXFLine>(r, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint1(), {3, 4, 0}));
    auto* p = Dwg12ModelEntity<TkvDXFPoint>(r, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(p->GetPoint(), {9, 8, 0}));
    TkvDXFBlock* raised = r.Doc().BlockByName(u"RAISED");
    ASSERT_NE(raised, nullptr);
    ASSERT_EQ(raised->GetCount(), 1);
    EXPECT_TRUE(Dwg12SamePoint(EntityAs<TkvDXFLine>(raised->GetEntity(0))->GetPoint(), {5, 6, 7}));
  }
  {
    DWG12Entity point3;
    point3.Type = 2;
    point3.Data.Point3(1, 2, 3);
    DWG12Entity point2;
    point2.Type = 2;
    point2.Flags = 0x04;
    point2.Data.Point2(4, 5);
    DWG12Entity line2 = qtest::DWG12Line(6, 7, 8, 9, true);
    DWG12Block r12Block = block;
    r12Block.Begin.Flags = 0;  // a BLOCK of R12 stores no elevation here: its 2D children take the base value
    Dwg12Read r(Dwg12EntityDrawing("AC1009", {point3, point2, line2, qtest::DWG12Line(1, 1, 1, 1)}, {r12Block}));
    auto* p = Dwg12ModelEntity<TkvDXFPoint>(r, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(p->GetPoint(), {1, 2, 3}));
    p = Dwg12ModelEntity<TkvDXFPoint>(r, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(p->GetPoint(), {4, 5, 0}));
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint1(), {8, 9, 0}));
    // The record after them is read where it starts.
    ASSERT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 3), nullptr);
  }
}

TEST(Dwg12Entities, CirclesArcsSolidsTracesAndFaces)
{
  DWG12Entity circle;
  circle.Type = 3;
  circle.Options = 0x01;
  circle.Data.Point2(1, 2).RD(3).Point3(0, 0, -1);
  DWG12Entity arc;
  arc.Type = 8;
  arc.Data.Point2(4, 5).RD(2).RD(M_PI / 2).RD(M_PI);
  DWG12Entity solid;
  solid.Type = 11;
  solid.Data.Point2(0, 0).Point2(1, 0).Point2(0, 1).Point2(1, 1);
  DWG12Entity trace = solid;
  trace.Type = 9;
  DWG12Entity face;  // R12: a Z per corner
  face.Type = 22;
  for (int i = 0; i < 4; ++i) face.Data.Point3(i, i + 1, i + 2);
  DWG12Entity flatFace;  // R12 with flag 0x04: no Z at all
  flatFace.Type = 22;
  flatFace.Flags = 0x04;
  for (int i = 0; i < 4; ++i) flatFace.Data.Point2(i, i);
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {circle, arc, solid, trace, face, flatFace, qtest::DWG12Line(1, 1, 2, 2)}));
  auto* c = Dwg12ModelEntity<TkvDXFCircle>(r, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRadius(), 3);
  EXPECT_TRUE(Dwg12SamePoint(c->GetExtrusion(), {0, 0, -1}));
  auto* a = Dwg12ModelEntity<TkvDXFArc>(r, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->GetStartAngle(), 90, 1e-9);
  EXPECT_NEAR(a->GetEndAngle(), 180, 1e-9);
  auto* s = Dwg12ModelEntity<TkvDXFSolid>(r, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(s->GetPoint3(), {1, 1, 0}));
  EXPECT_EQ(Dwg12KindOf(r.Model().GetEntity(3)), "TRACE");
  auto* f = Dwg12ModelEntity<TkvDXF3dFace>(r, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(f->GetPoint3(), {3, 4, 5}));
  f = Dwg12ModelEntity<TkvDXF3dFace>(r, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(f->GetPoint2(), {2, 2, 0}));
  EXPECT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 6), nullptr);

  // R9: a face corner has a Z only when its option bit is set (corners two and four here).
  DWG12Entity r9Face;
  r9Face.Type = 22;
  r9Face.Options = 0x02 | 0x08;
  r9Face.Data.Point2(0, 0).Point3(1, 1, 5).Point2(2, 2).Point3(3, 3, 6);
  Dwg12Read r9(Dwg12EntityDrawing("AC1004", {r9Face}));
  f = Dwg12ModelEntity<TkvDXF3dFace>(r9, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(f->GetPoint(), {0, 0, 0}));
  EXPECT_TRUE(Dwg12SamePoint(f->GetPoint1(), {1, 1, 5}));
  EXPECT_TRUE(Dwg12SamePoint(f->GetPoint3(), {3, 3, 6}));
}

TEST(Dwg12Entities, TextOptionsAndStyle)
{
  // Every option: rotation, width, oblique, style, generation, alignments, second point, extrusion (not in R9); and
  // the thickness of the common data.
  auto text = [](bool AExtrusion) {
    DWG12Entity t;
    t.Type = 7;
    t.Flags = 0x08;
    t.Thickness = 1.5;
    t.Options = 0x1FF & ~(AExtrusion ? 0 : 0x80);
    t.Data.Point2(1, 2).RD(0.5).Counted("ABC").RD(M_PI / 6).RD(0.8).RD(M_PI / 12).RC(1).RC(2).RC(1).Point2(5, 2);
    if (AExtrusion) t.Data.Point3(0, 0, 1);
    t.Data.RC(2);
    return t;
  };
  for (const char* version : {"AC1004", "AC1009"}) {
    SCOPED_TRACE(version);
    DWG12Writer w = Dwg12EntityDrawing(version, {text(std::string(version) == "AC1009")});
    w.AddStyle("ROMAN");
    Dwg12Read r(w);
    auto* t = Dwg12ModelEntity<TkvDXFText>(r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UnicodeToUtf8(t->GetText()), "ABC");
    EXPECT_NEAR(t->GetRotation(), 30, 1e-9);
    EXPECT_NEAR(t->GetScale(), 0.8, 1e-9);
    EXPECT_NEAR(t->GetObliqueAngle(), 15, 1e-9);
    EXPECT_EQ(Dwg12Name(t->GetStyle()), "ROMAN");
    EXPECT_EQ(t->GetHAlign(), 1);
    EXPECT_EQ(t->GetVAlign(), 2);
    EXPECT_TRUE(Dwg12SamePoint(t->GetPoint1(), {5, 2, 0}));
    EXPECT_EQ(t->GetZThick(), 1.5);
  }
  // Without a stored style the text takes STANDARD when the table has it, else it keeps its own.
  DWG12Entity plain;
  plain.Type = 7;
  plain.Data.Point2(0, 0).RD(1).Counted("X");
  for (const bool standard : {true, false}) {
    DWG12Writer w("AC1009");
    w.AddLayer("0", 7);
    w.AddStyle("OTHER");
    if (standard) w.AddStyle("standard");
    w.Entities = {plain};
    Dwg12Read r(w);
    auto* t = Dwg12ModelEntity<TkvDXFText>(r);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(Dwg12Name(t->GetStyle()), "OTHER");
    if (standard) {
      EXPECT_EQ(t->GetStyle(), r.Doc().GetSection(csStyles)->FindEntByName(u"STANDARD"));
    }
  }
}

// Texts are single-byte: in the drawing's code page when the document names one, else in the library's ANSI code page.
TEST(Dwg12Entities, TextsInTheDrawingsOrTheAnsiCodePage)
{
  DWG12Entity text;
  text.Type = 7;
  text.Data.Point2(0, 0).RD(1).Counted("\xE9t\xE9");
  const std::string bytes = Dwg12EntityDrawing("AC1009", {text}).Build();
  struct Case {
    int DocumentCodePage, AnsiCodePage;
    const char* Expected;
  };
  struct AnsiRestore {
    int Saved = plat::AnsiCodePage();
    ~AnsiRestore() { plat::SetAnsiCodePage(Saved); }
  } restore;
  for (const Case& c : {Case{0, 1252, "\xC3\xA9t\xC3\xA9"}, Case{0, 1251, "\xD0\xB9t\xD0\xB9"},
                        Case{1251, 1252, "\xD0\xB9t\xD0\xB9"}, Case{1253, 1251, "\xCE\xB9t\xCE\xB9"}}) {
    SCOPED_TRACE(std::to_string(c.DocumentCodePage) + " / " + std::to_string(c.AnsiCodePage));
    ASSERT_TRUE(plat::SetAnsiCodePage(c.AnsiCodePage));
    qtest::DWG12ReadSession session(bytes, acR12);
    session.Document->SetCodePage(c.DocumentCodePage);
    session.Read();
    ASSERT_EQ(session.Document->GetSection(csEntities)->GetCount(), 1);
    auto* t = EntityAs<TkvDXFText>(session.Document->GetSection(csEntities)->GetEntity(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UnicodeToUtf8(t->GetText()), c.Expected);
  }
}

TEST(Dwg12Entities, AttributeDefinitionsAndAttributes)
{
  DWG12Entity attdef;
  attdef.Type = 15;
  attdef.Options = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80;
  attdef.Data.Point2(1, 2).RD(0.3).Counted("DEFAULT").Counted("Prompt?").Counted("TAG1").RC(8);
  attdef.Data.RC(0).RD(M_PI).RD(0.9).RD(0).RC(0).RC(0).RC(4).Point2(6, 7);
  DWG12Block block;
  block.Name = "B";
  block.Entities = {attdef};
  DWG12Entity insert = qtest::DWG12Insert(0, 3, 3, true);
  DWG12Entity attrib = qtest::DWG12Attrib(3, 4, "VAL", "TAG1");
  attrib.Flags = 0x01;
  attrib.Color = 1;
  insert.Children = {attrib, qtest::DWG12EndSequence()};
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {insert}, {block}));
  TkvDXFBlock* b = r.Doc().BlockByName(u"B");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetCount(), 1);
  auto* d = EntityAs<TkvDXFAttdef>(b->GetEntity(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(UnicodeToUtf8(d->GetTag()), "TAG1");
  EXPECT_EQ(UnicodeToUtf8(d->GetValue()), "DEFAULT");
  EXPECT_EQ(UnicodeToUtf8(d->GetPrompt()), "Prompt?");
  EXPECT_EQ(d->GetFlags(), 8);
  EXPECT_NEAR(d->GetRotation(), 180, 1e-9);
  EXPECT_NEAR(d->GetScale(), 0.9, 1e-9);
  EXPECT_EQ(d->GetHAlign(), 4);
  EXPECT_TRUE(Dwg12SamePoint(d->GetPoint1(), {6, 7, 0}));
  auto* i = Dwg12ModelEntity<TkvDXFInsert>(r);
  ASSERT_NE(i, nullptr);
  ASSERT_EQ(i->GetCount(), 1);
  auto* a = EntityAs<TkvDXFAttrib>(i->GetEntity(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(UnicodeToUtf8(a->GetValue()), "VAL");
  EXPECT_EQ(a->GetColorCAD().Color, 1u);
}

TEST(Dwg12Entities, AnInsertWithoutTheAttributesFlagTakesNoAttributes)
{
  // The ATTRIB after it belongs to no INSERT: it is read as the TEXT of its value in model space; the SEQEND is
  // dropped, the line after them reads.
  DWG12Entity insert = qtest::DWG12Insert(0, 1, 1);
  DWG12Block block;
  block.Name = "B";
  Dwg12Read r(Dwg12EntityDrawing(
      "AC1009", {insert, qtest::DWG12Attrib(1, 1, "V", "T"), qtest::DWG12EndSequence(), qtest::DWG12Line(1, 2, 3, 4)},
      {block}));
  ASSERT_EQ(r.Model().GetCount(), 3);
  auto* i = Dwg12ModelEntity<TkvDXFInsert>(r, 0);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->GetCount(), 0);
  const auto* text = Dwg12ModelEntity<TkvDXFText>(r, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(IsExactClass(text, TkvDXFText::StaticClass()));
  EXPECT_EQ(UnicodeToUtf8(text->GetText()), "V");
  EXPECT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 2), nullptr);
}

TEST(Dwg12Entities, InsertOptionsAndTheArrayInsert)
{
  DWG12Block block;
  block.Name = "B";
  block.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
  DWG12Entity scaled = qtest::DWG12Insert(0, 1, 2);
  scaled.Options = 0x01 | 0x02 | 0x04 | 0x08 | 0x100;
  scaled.Data.RD(2).RD(3).RD(M_PI / 2).RD(4).Point3(0, 0, -1);
  // An array: the MINSERT keeps what the common data set on the insert before it (layer, colour, handle), and the
  // thickness an insert does not keep is passed over.
  DWG12Entity array = qtest::DWG12Insert(0, 5, 6);
  array.Layer = 1;
  array.Flags = 0x01 | 0x08 | 0x20;
  array.Color = 4;
  array.Thickness = 9;
  array.Handle = {0x7F};
  array.Options = 0x10 | 0x20 | 0x40 | 0x80;
  array.Data.RS(3).RS(2).RD(1.5).RD(2.5);
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {scaled, array}, {block}));
  auto* s = Dwg12ModelEntity<TkvDXFInsert>(r, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(s->GetScale(), {2, 3, 4}));
  EXPECT_NEAR(s->GetAngle(), 90, 1e-9);
  EXPECT_TRUE(Dwg12SamePoint(s->GetExtrusion(), {0, 0, -1}));
  EXPECT_EQ(Dwg12Name(s->GetBlock()), "B");
  auto* m = Dwg12ModelEntity<TkvCADMInsert>(r, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Dwg12Name(m->GetLayer()), "WALLS");
  EXPECT_EQ(m->GetColorCAD().Color, 4u);
  EXPECT_EQ(m->GetHandle(), 0x7Fu);
  EXPECT_EQ(m->GetNumCols(), 3);
  EXPECT_EQ(m->GetNumRows(), 2);
  EXPECT_EQ(m->GetColSpacing(), 1.5);
  EXPECT_EQ(m->GetRowSpacing(), 2.5);
  EXPECT_TRUE(Dwg12SamePoint(m->GetPoint(), {5, 6, 0}));
  EXPECT_TRUE(Dwg12SamePoint(m->GetScale(), {1, 1, 1}));
  EXPECT_EQ(Dwg12Name(m->GetBlock()), "B");
}

TEST(Dwg12Entities, DimensionsByRelease)
{
  // Options 3: every release reads the point and a flags byte (the R12 sample ACEB10.dwg holds both, its points and
  // angles standing where they belong only so); R9 stores its definition points in 2D. The dimension keeps the block
  // of the file.
  DWG12Block block;
  block.Name = "*D0";
  block.Begin.Flags = 0;
  block.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
  struct Case {
    const char* Version;
    int DefinitionBytes;
    uint16_t Options;  // 1: the clone point, 2: the flags byte
  };
  for (const Case& c : {Case{"AC1006", 40, 0x03}, Case{"AC1009", 40, 0x03}, Case{"AC1004", 32, 0x03},
                        Case{"AC1009", 40, 0x02}}) {
    SCOPED_TRACE(std::string(c.Version) + " options " + std::to_string(c.Options));
    DWG12Entity dim;
    dim.Type = 23;
    dim.Options = c.Options | 0x08;
    dim.Data.RS(0).Zeros(c.DefinitionBytes);
    if (c.Options & 0x01) dim.Data.Point2(4, 5);
    dim.Data.RC(1);
    dim.Data.Zeros(c.DefinitionBytes == 32 ? 16 : 24);
    DWG12Writer w = Dwg12EntityDrawing(c.Version, {dim, qtest::DWG12Line(7, 8, 9, 9, std::string(c.Version) == "AC1004")}, {block});
    w.BlockRecords.back().Flags = 0x01;  // anonymous: "*D" and its number
    w.BlockRecords.back().Name = "*D";
    Dwg12Read r(w);
    auto* d = Dwg12ModelEntity<TkvDXFDimension>(r, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(d->GetPoint(), (c.Options & 0x01) ? TFPoint{4, 5, 0} : TFPoint{0, 0, 0}));
    EXPECT_EQ(d->GetFlags(), 1);
    EXPECT_EQ(Dwg12Name(d->GetBlock()), "*D0");
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetPoint().X, 7);
  }
}

TEST(Dwg12Entities, DimensionsKeepTheirPointsTextAndAngles)
{
  // The fields in the order of their DXF groups: 10, 11, 70, 1, 13, 14, then the reals 40 (leader length), 50 (the
  // rotated dimension's direction), 51 (horizontal direction), 52 (oblique angle), 53 (text rotation), and the
  // extrusion. Each value is distinct, so a field read in another's place shows.
  DWG12Block block;
  block.Name = "*D0";
  block.Begin.Flags = 0;
  DWG12Entity dim;
  dim.Type = 23;
  dim.Options = 0x02 | 0x04 | 0x08 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000;
  dim.Data.RS(0).Point3(8, 8, 1).Point2(7.5, 8.5).RC(32).Counted("<> mm").Point3(6, 8, 2).Point3(7, 7, 3);
  dim.Data.RD(9).RD(M_PI / 2).RD(1).RD(M_PI / 12).RD(M_PI / 6).Point3(0, 0, 1);
  DWG12Writer w = Dwg12EntityDrawing("AC1009", {dim, qtest::DWG12Line(7, 8, 9, 9)}, {block});
  w.BlockRecords.back().Flags = 0x01;
  w.BlockRecords.back().Name = "*D";
  Dwg12Read r(w);
  auto* d = Dwg12ModelEntity<TkvDXFDimension>(r, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Dwg12SamePoint(d->GetDefPoint(), {8, 8, 1}));
  EXPECT_TRUE(Dwg12SamePoint(d->GetMiddlePoint(), {7.5, 8.5, 0}));
  EXPECT_EQ(d->GetFlags(), 32);
  EXPECT_EQ(UnicodeToUtf8(d->GetTextOverride()), "<> mm");
  EXPECT_TRUE(Dwg12SamePoint(d->GetLinDefPoint1(), {6, 8, 2}));
  EXPECT_TRUE(Dwg12SamePoint(d->GetLinDefPoint2(), {7, 7, 3}));
  EXPECT_NEAR(d->GetDimRotation(), 90, 1e-9);
  EXPECT_NEAR(d->GetObliqueAngle(), 15, 1e-9);
  EXPECT_NEAR(d->GetTextRotation(), 30, 1e-9);
  EXPECT_EQ(d->GetAngle(), 0);
  // The record ends where its length says: the line after it reads.
  auto* l = Dwg12ModelEntity<TkvDXFLine>(r, 1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->GetPoint().X, 7);
}

TEST(Dwg12Entities, PolylineWithFaceVertices)
{
  DWG12Entity pline;
  pline.Type = 19;
  pline.Flags = 0x80;
  pline.Options = 0x01 | 0x02 | 0x04 | 0x40;
  pline.Data.RC(64).RD(0.1).RD(0.2).RS(4).RS(2);
  auto vertex = [](double AX, double AY, uint8_t AFlags) {
    DWG12Entity v;
    v.Type = 20;
    v.Options = 0x01 | 0x02 | 0x04 | 0x08;
    v.Data.Point2(AX, AY).RD(0.5).RD(0.6).RD(0.25).RC(AFlags);
    return v;
  };
  DWG12Entity face;
  face.Type = 20;
  face.Options = 0x20 | 0x08 | 0x100;
  face.Data.RC(128).SignedRS(1).SignedRS(2).SignedRS(-3).SignedRS(4);
  pline.Children = {vertex(1, 1, 64 | 128), vertex(2, 2, 0), face, qtest::DWG12EndSequence()};
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {pline, qtest::DWG12Line(1, 1, 1, 1)}));
  auto* p = Dwg12ModelEntity<TkvDXFPolyline>(r, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetFlags(), 64);
  EXPECT_EQ(p->GetMeshM(), 4);
  EXPECT_EQ(p->GetMeshN(), 2);
  EXPECT_EQ(p->GetStartWidth(), 0.1);
  ASSERT_EQ(p->GetCount(), 3);
  auto* v0 = EntityAs<TkvDXFVertex>(p->GetEntity(0));
  auto* v1 = EntityAs<TkvDXFVertex>(p->GetEntity(1));
  auto* v2 = EntityAs<TkvDXFVertex>(p->GetEntity(2));
  ASSERT_TRUE(v0 && v1 && v2);
  EXPECT_EQ(v0->GetStartWidth(), 0);  // flags 64 or 128: no widths
  EXPECT_EQ(v1->GetStartWidth(), 0.5);
  EXPECT_EQ(v1->GetEndWidth(), 0.6);
  EXPECT_EQ(v1->GetBulge(), 0.25);
  EXPECT_TRUE(Dwg12SamePoint(v1->GetPoint(), {2, 2, 0}));
  EXPECT_FALSE(v1->HasPolyFaceIndexes());
  EXPECT_EQ(v2->GetPolyFaceIndex(1), 1);
  EXPECT_EQ(v2->GetPolyFaceIndex(3), -3);
  EXPECT_EQ(v2->GetPolyFaceIndex(4), 4);
  EXPECT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 1), nullptr);
}

TEST(Dwg12Entities, APolylineKeepsTheElevationItsVerticesTake)
{
  // Flag 0x04 gives the polyline an elevation: its own, and the Z of its 2D vertices; without it both are 0.
  auto polyline = [](bool AElevated) {
    DWG12Entity pline;
    pline.Type = 19;
    pline.Flags = AElevated ? 0x04 : 0;
    pline.Elevation = 2;
    DWG12Entity vertex;
    vertex.Type = 20;
    vertex.Data.Point2(5, 7);
    pline.Children = {vertex, qtest::DWG12EndSequence()};
    return pline;
  };
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {polyline(true), polyline(false), qtest::DWG12Line(1, 1, 1, 1)}));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const double z = i == 0 ? 2 : 0;
    auto* p = Dwg12ModelEntity<TkvDXFPolyline>(r, i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetElevation(), z);
    ASSERT_EQ(p->VertexCount(), 1);
    EXPECT_TRUE(Dwg12SamePoint(p->GetVertex(0)->GetPoint(), {5, 7, z}));
  }
  EXPECT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 2), nullptr);
}

// Three kinds the files of R2.x to R12 hold as the samples of those releases show them, each beside the DXF file the
// same program wrote: a SHAPE (type 4: insertion point, size, shape number; rotation and style by option bits 1 and 2),
// a 3DLINE (type 21: two corners stored as a 3DFACE stores them) read as a line, and a closed polyline (type 18: a
// polyline head whose vertices follow up to the end of its sequence).
TEST(Dwg12Entities, ShapesThreeDimensionalLinesAndClosedPolylines)
{
  for (const char* version : {"AC1004", "AC1006", "AC1009"}) {
    SCOPED_TRACE(version);
    const bool r9 = std::string(version) == "AC1004";
    DWG12Entity shape;
    shape.Type = 4;
    shape.Options = 0x01 | 0x02;
    shape.Data.Point2(6, 6).RD(1.5).RC(131).RD(M_PI / 6).RC(1);
    DWG12Entity line3d;
    line3d.Type = 21;
    if (r9) {
      // R9 stores a corner's Z when its option bit is set: here the second's only.
      line3d.Options = 0x02;
      line3d.Data.Point2(5, 9).Point3(6, 10, 1);
    } else {
      line3d.Data.Point3(5, 9, 0).Point3(6, 10, 1);
    }
    DWG12Entity closed;
    closed.Type = 18;
    closed.Options = 0x8000;
    auto vertex = [](double AX, double AY) {
      DWG12Entity v;
      v.Type = 20;
      v.Data.Point2(AX, AY);
      return v;
    };
    closed.Children = {vertex(5.5, 7.5), vertex(6.5, 8.5), vertex(7.5, 7.5), qtest::DWG12EndSequence()};
    DWG12Writer w = Dwg12EntityDrawing(version, {shape, line3d, closed, qtest::DWG12Line(1, 1, 2, 2, r9)});
    w.AddStyle("", "es");
    w.Styles.back().Flags = 0x01;  // a shape file
    Dwg12Read r(w);
    ASSERT_EQ(r.Model().GetCount(), 4);
    auto* s = Dwg12ModelEntity<TkvDXFShape>(r, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(s->GetPoint(), {6, 6, 0}));
    EXPECT_EQ(s->GetHeight(), 1.5);
    EXPECT_EQ(s->GetShapeNumber(), 131);
    EXPECT_NEAR(s->GetRotation(), 30, 1e-9);
    ASSERT_NE(s->GetStyle(), nullptr);
    EXPECT_EQ(s->GetStyle(), r.Doc().GetSection(csStyles)->GetEntity(1));
    auto* l = Dwg12ModelEntity<TkvDXFLine>(r, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint(), {5, 9, 0}));
    EXPECT_TRUE(Dwg12SamePoint(l->GetPoint1(), {6, 10, 1}));
    auto* p = Dwg12ModelEntity<TkvDXFPolyline>(r, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetClosed());
    EXPECT_EQ(p->GetFlags() & 1, 1);
    ASSERT_EQ(p->GetCount(), 3);
    EXPECT_TRUE(Dwg12SamePoint(EntityAs<TkvDXFVertex>(p->GetEntity(2))->GetPoint(), {7.5, 7.5, 0}));
    EXPECT_NE(Dwg12ModelEntity<TkvDXFLine>(r, 3), nullptr);
  }
}

// The MVIEW extended data of a view port: 16-bit items (code 70), then doubles (40), points (10), a frozen layer
// (3) and a handle (5).
DWG12Bytes Dwg12ViewportItems(const std::vector<int16_t>& AShorts, bool AFull)
{
  DWG12Bytes b;
  b.RC(0).RC(5).Raw("MVIEW").RC(2).RC(0);
  for (const int16_t s : AShorts) b.RC(70).SignedRS(s);
  if (!AFull) return b;
  for (const double d : {M_PI / 4, 20.0, 3.0, 4.0, 85.0, 1.0, 2.0}) b.RC(40).RD(d);
  b.RC(10).Point3(1, 2, 3).RC(11).Point3(0, 0, 1);
  b.RC(3).RL(0x35).RL(0).RC(5).RL(0x99).RL(0);
  b.RC(99);  // an unknown code alone
  return b;
}

DWG12Entity Dwg12Viewport(const DWG12Bytes& AItems)
{
  DWG12Entity v;
  v.Type = 24;
  v.Flags = 0x40;
  v.Extra = 0x02 | 0x04;
  v.ExtendedData = AItems;
  v.PaperIndex = 1;
  v.Data.Point3(5, 4, 0).RD(10).RD(8).RS(2);
  return v;
}

TEST(Dwg12Entities, ViewportDataAndItsLayoutNumber)
{
  // Four 16-bit items: no layout is made. A fifth makes the layouts up to its number; a negative one makes none, and
  // a large one is kept near the paper-space records.
  struct Case {
    std::vector<int16_t> Shorts;
    int Layouts;
  };
  const int most = 2 + Dwg12ExtraLayouts + 1;  // model space, Layout1 and the layouts a view port may add
  for (const Case& c : {Case{{1, 2, 3, 4}, 2}, Case{{1, 2, 3, 4, 3}, 4}, Case{{1, 2, 3, 4, -2}, 2},
                        Case{{1, 2, 3, 4, 32767}, most}}) {
    SCOPED_TRACE(c.Shorts.back());
    Dwg12Read r(Dwg12EntityDrawing("AC1009", {Dwg12Viewport(Dwg12ViewportItems(c.Shorts, true))}), false);
    EXPECT_EQ(r.Reader().FPaperCount, c.Layouts);
    EXPECT_EQ(r.Doc().LayoutsCount(), c.Layouts);
    // The view port goes to the paper layout its record names.
    TkvDXFEntity* paper = r.Doc().GetLayout(1)->GetPaperSpaceBlockIfAny();
    ASSERT_NE(paper, nullptr);
    ASSERT_EQ(paper->GetCount(), 1);
    auto* v = EntityAs<TkvDXFViewport>(paper->GetEntity(0));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(Dwg12SamePoint(v->GetPSpaceCenter(), {5, 4, 0}));
    EXPECT_EQ(v->GetPSpaceWidth(), 10);
    EXPECT_EQ(v->GetPSpaceHeight(), 8);
    EXPECT_NEAR(v->GetViewTwistAngle(), 45, 1e-9);
    EXPECT_EQ(v->GetMSpaceHeight(), 20);
    EXPECT_EQ(v->GetLensLength(), 85);
    EXPECT_EQ(v->GetFrontClipPlane(), 1);
    EXPECT_EQ(v->GetBackClipPlane(), 2);
    EXPECT_TRUE(Dwg12SamePoint(v->GetViewTarget(), {1, 2, 3}));
    EXPECT_TRUE(Dwg12SamePoint(v->GetViewDirection(), {0, 0, 1}));
    ASSERT_EQ(v->FrozenLayers().Count(), 1);
    EXPECT_EQ(v->FrozenLayers()[0], 0x35);
    EXPECT_EQ(v->GetHandle(), 0x99u);
  }
}

TEST(Dwg12Entities, PaperSpaceEntitiesGoToTheirLayout)
{
  // Extra flag 0x04 and the layout index: 1 is the paper layout; an index beyond the layouts keeps the current one.
  auto paper = [](uint16_t AIndex, double AX) {
    DWG12Entity l = qtest::DWG12Line(AX, 0, AX, 1);
    l.Flags = 0x40;
    l.Extra = 0x04;
    l.PaperIndex = AIndex;
    return l;
  };
  Dwg12Read r(Dwg12EntityDrawing("AC1009", {paper(1, 1), qtest::DWG12Line(2, 0, 2, 1), paper(40, 3)}), false);
  ASSERT_EQ(r.Model().GetCount(), 2);
  EXPECT_EQ(EntityAs<TkvDXFLine>(r.Model().GetEntity(1))->GetPoint().X, 3);
  TkvDXFEntity* layout = r.Doc().GetLayout(1)->GetPaperSpaceBlockIfAny();
  ASSERT_EQ(layout->GetCount(), 1);
  EXPECT_EQ(EntityAs<TkvDXFLine>(layout->GetEntity(0))->GetPoint().X, 1);
}

TEST(Dwg12Entities, BlockBasePointAndReferencePath)
{
  // Options 2 with an external-reference block: the path; options 4: a text that is not kept; a path that starts with
  // "*" is not kept either.
  auto xrefBlock = [](const char* AName, uint16_t AOptions, const char* APath) {
    DWG12Block b;
    b.Name = AName;
    b.Begin = DWG12Entity();
    b.Begin.Type = 12;
    b.Begin.Options = AOptions;
    b.Begin.Data.Point2(3, 4).Counted(APath);
    return b;
  };
  DWG12Writer w = Dwg12EntityDrawing("AC1009", {}, {xrefBlock("REF", 0x02, "parts/bolt.dwg"), xrefBlock("TEXT", 0x04, "x.dwg"),
                                                    xrefBlock("STAR", 0x02, "*other"), xrefBlock("PLAIN", 0x02, "y.dwg")});
  for (qtest::DWG12TableEntry& e : w.BlockRecords) e.Flags = e.Name == "PLAIN" ? 0 : 0x04;
  Dwg12Read r(w);
  TkvDXFBlock* ref = r.Doc().BlockByName(u"REF");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(UnicodeToUtf8(ref->GetXrefPath()), "parts/bolt.dwg");
  // Not a reference: the path is not kept; the base point is.
  TkvDXFBlock* plain = r.Doc().BlockByName(u"PLAIN");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(UnicodeToUtf8(plain->GetXrefPath()), "");
  EXPECT_TRUE(Dwg12SamePoint(plain->GetOffset(), {3, 4, 0}));
  ASSERT_NE(r.Doc().BlockByName(u"TEXT"), nullptr);
  EXPECT_EQ(UnicodeToUtf8(r.Doc().BlockByName(u"TEXT")->GetXrefPath()), "");
  ASSERT_NE(r.Doc().BlockByName(u"STAR"), nullptr);
  EXPECT_EQ(UnicodeToUtf8(r.Doc().BlockByName(u"STAR")->GetXrefPath()), "");
}

}  // namespace dwg12test
