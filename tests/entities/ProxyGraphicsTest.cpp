// Proxy graphics: streams built record by record, read through the aligned reader into entities and their
// attributes; transforms, texts, mesh faces, arcs; damaged streams end cleanly with what was read before.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvProxyGraphics.h"
#include "support/DWGBitWriter.h"
#include "support/ProxyGraphicsWriter.h"
#include "text/DXFConvText.h"

namespace proxy_graphics_test {

using qtest::ProxyFields;
using qtest::ProxyGraphicsWriter;

// The result of one read. Entities[i] goes with Attributes[i], and Left is 0 when the reader got
// to the end of the bytes.
struct TRead {
  std::vector<TObjectPtr<TkvDXFEntity>> Entities;
  std::vector<TkvProxyAttributes> Attributes;
  int64_t Left = 0;  // bytes the reader had not read at the end
};

// Reads a whole stream with a fresh R2000 reader, by default without a document. The size check
// sits here so that each test going through this helper also proves the two lists stay in step.
TRead ReadStream(const std::vector<uint8_t>& ABytes, TkvDXFConverter* ADocument = nullptr)
{
  TRead r;
  TCustomAlignedDataReader reader(ABytes, acR2000);
  ReadProxyGraphics(r.Entities, r.Attributes, ADocument, reader);
  EXPECT_EQ(r.Entities.size(), r.Attributes.size());
  r.Left = reader.BytesLeft();
  return r;
}

// Gives a short text that a failed comparison can print. A polyline shows its vertex count and
// flags: "polyline/3/9" has three vertices and is 3D (8) and closed (1). A null pointer fails each
// cast and ends as "other".
std::string KindOf(const TkvDXFEntity* AEntity)
{
  if (const auto* p = dynamic_cast<const TkvDXFPolyline*>(AEntity))
    return "polyline/" + std::to_string(p->VertexCount()) + "/" + std::to_string(p->GetFlags());
  if (dynamic_cast<const TkvCADPolyPolygon*>(AEntity)) return "polygon";
  if (dynamic_cast<const TkvDXFLine*>(AEntity)) return "line";
  if (dynamic_cast<const TkvDXFText*>(AEntity)) return "text";
  return "other";
}

std::vector<std::string> Kinds(const TRead& ARead)
{
  std::vector<std::string> kinds;
  for (const auto& e : ARead.Entities) kinds.push_back(KindOf(e.get()));
  return kinds;
}

// Compares axis by axis, not by distance, and a difference equal to AEps still passes.
bool Near(const TFPoint& A, const TFPoint& B, double AEps = 1e-9)
{
  return std::fabs(A.X - B.X) <= AEps && std::fabs(A.Y - B.Y) <= AEps && std::fabs(A.Z - B.Z) <= AEps;
}

std::vector<TFPoint> VerticesOf(const TkvDXFEntity* AEntity)
{
  std::vector<TFPoint> points;
  const auto* p = dynamic_cast<const TkvDXFPolyline*>(AEntity);
  // Something other than a polyline gives an empty list, so a size check in the test fails where a
  // null pointer would otherwise be followed.
  if (!p) return points;
  for (int i = 0; i < p->VertexCount(); ++i) points.push_back(p->GetVertex(i)->GetPoint());
  return points;
}

const std::vector<TFPoint> Two = {{0, 0, 0}, {1, 0, 0}};
const std::vector<TFPoint> Three = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};

// Eleven records give seven entities: types 40, 20 and 0 make none of their own. Two points become
// a line and three a polyline, whether the record is type 6 or 7.
TEST(ProxyGraphics, RecordsGiveTheirEntities)
{
  ProxyGraphicsWriter w;
  // Type 40 with size 24: its 16 bytes look like a line record, and are passed over.
  w.Record(40, ProxyFields().Int(24).Int(6).Int(2).Int(0));
  w.Record(6, ProxyFields().Points(Two));
  w.Record(6, ProxyFields().Points(Three));
  w.Record(7, ProxyFields().Points(Three));
  // Type 20 switches filling for the records after it. With 1 the next type 7 becomes a polygon,
  // and with 0 the same points give a closed polyline again (flags 8 + 1 = 9).
  w.Record(20, ProxyFields().Int(1));
  w.Record(7, ProxyFields().Points(Three));
  w.Record(20, ProxyFields().Int(0));
  w.Record(7, ProxyFields().Points(Three));
  w.Record(7, ProxyFields().Points(Two));
  // Type 32 carries one more vector after its points. The result is an open 3D polyline, and the
  // vector must not count as a fourth vertex.
  w.Record(32, ProxyFields().Points(Three).Point({0, 0, 1}));
  w.Record(0, ProxyFields().Point({1, 2, 3}).Point({4, 5, 6}));  // extents, passed over
  const TRead r = ReadStream(w.Bytes());
  const std::vector<std::string> expected = {"line",          "polyline/3/8", "polyline/3/9", "polygon",
                                             "polyline/3/9", "line",         "polyline/3/8"};
  EXPECT_EQ(Kinds(r), expected);
  EXPECT_EQ(r.Left, 0);
  // The size is asserted because the indexes and static casts below rely on the expected list.
  ASSERT_EQ(r.Entities.size(), expected.size());
  const auto* line = static_cast<const TkvDXFLine*>(r.Entities[0].get());
  EXPECT_TRUE(Near(line->GetPoint(), Two[0]));
  EXPECT_TRUE(Near(line->GetPoint1(), Two[1]));
  EXPECT_EQ(VerticesOf(r.Entities[1].get()).size(), 3u);
  // The vertices of the 3D polylines are 3D vertices (flag 32), as a reader gives those of a 3D polyline it reads.
  for (const auto& entity : r.Entities) {
    if (const auto* polyline = dynamic_cast<const TkvDXFPolyline*>(entity.get())) {
      for (int i = 0; i < polyline->VertexCount(); ++i) EXPECT_EQ(polyline->GetVertex(i)->GetFlags(), VertexFlag3D);
    }
  }
  // The boundary is flat: Z is dropped, so (1, 1, 0) is stored as (1, 1). The first point is not
  // repeated at the end, hence a count of 3.
  const auto* polygon = static_cast<const TkvCADPolyPolygon*>(r.Entities[3].get());
  ASSERT_EQ(polygon->Boundaries().size(), 1u);
  EXPECT_EQ(polygon->Boundaries()[0]->Count(), 3);
  EXPECT_EQ(polygon->Boundaries()[0]->List()[2], (TF2DPoint{1, 1}));
}

// Each case puts one attribute record between two equal lines. The first line must show the
// defaults and the second the changed value, which proves that attributes are copied per entity
// and not shared.
TEST(ProxyGraphics, AttributeRecordsGoWithEachEntity)
{
  struct TCase {
    const char* Name;
    int32_t Type;
    ProxyFields Fields;
    TkvProxyAttributes Expected;
  };
  // Starts from default attributes and applies one change, so an expected value also says that the
  // other fields stay as they were.
  const auto with = [](auto ASet) {
    TkvProxyAttributes a;
    ASet(a);
    return a;
  };
  // For type 22 the high byte selects the method: C3 takes the index from the low byte (5), C0
  // gives 256, C1 gives 0 and C8 gives 256. C2 holds RGB that is turned into an index, so FF0000
  // becomes 1 and 0000FF becomes 5. With a high byte of 0 the value is itself the index. For type
  // 18 the values 32767 and 32766 become -1 and -2.
  const std::vector<TCase> cases = {
      {"colour", 14, ProxyFields().Int(5), with([](auto& a) { a.ColorIndex = 5; })},
      {"layer", 16, ProxyFields().Int(3), with([](auto& a) { a.LayerIndex = 3; })},
      {"line type", 18, ProxyFields().Int(7), with([](auto& a) { a.LineTypeIndex = 7; })},
      {"line type by layer", 18, ProxyFields().Int(32767), with([](auto& a) { a.LineTypeIndex = -1; })},
      {"line type by block", 18, ProxyFields().Int(32766), with([](auto& a) { a.LineTypeIndex = -2; })},
      {"marker", 19, ProxyFields().Int(9), with([](auto& a) { a.Marker = 9; })},
      {"true colour by index", 22, ProxyFields().Int(int32_t(0xC3000005)), with([](auto& a) { a.ColorIndex = 5; })},
      {"true colour by layer", 22, ProxyFields().Int(int32_t(0xC0000000)), with([](auto& a) { a.ColorIndex = 256; })},
      {"true colour by block", 22, ProxyFields().Int(int32_t(0xC1000000)), with([](auto& a) { a.ColorIndex = 0; })},
      {"true colour none", 22, ProxyFields().Int(int32_t(0xC8000000)), with([](auto& a) { a.ColorIndex = 256; })},
      {"true colour RGB pure red", 22, ProxyFields().Int(int32_t(0xC2FF0000)), with([](auto& a) { a.ColorIndex = 1; })},
      {"true colour RGB pure blue", 22, ProxyFields().Int(int32_t(0xC20000FF)), with([](auto& a) { a.ColorIndex = 5; })},
      {"colour value without a method", 22, ProxyFields().Int(3), with([](auto& a) { a.ColorIndex = 3; })},
      {"line weight", 23, ProxyFields().Int(35), with([](auto& a) { a.LineWeight = 35; })},
      {"line-type scale", 24, ProxyFields().Double(2.5), with([](auto& a) { a.LineTypeScale = 2.5; })},
      {"plot style", 26, ProxyFields().Int(1).Int(77), with([](auto& a) {
         a.PlotStyleType = 1;
         a.PlotStyleId = 77;
       })},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ProxyGraphicsWriter w;
    w.Record(6, ProxyFields().Points(Two));
    w.Record(c.Type, c.Fields);
    w.Record(6, ProxyFields().Points(Two));
    const TRead r = ReadStream(w.Bytes());
    // Exactly two: the attribute record in between must not produce an entity.
    ASSERT_EQ(r.Attributes.size(), 2u);
    const TkvProxyAttributes& before = r.Attributes[0];
    const TkvProxyAttributes& after = r.Attributes[1];
    // The first entity keeps the attributes that stood when it was made.
    EXPECT_EQ(before.ColorIndex, -1);
    EXPECT_EQ(before.LayerIndex, -1);
    EXPECT_EQ(before.LineTypeIndex, -1);
    // The line weight starts at 0, unlike the indexes, which start at -1.
    EXPECT_EQ(before.LineWeight, 0);
    EXPECT_EQ(after.ColorIndex, c.Expected.ColorIndex);
    EXPECT_EQ(after.LayerIndex, c.Expected.LayerIndex);
    EXPECT_EQ(after.LineTypeIndex, c.Expected.LineTypeIndex);
    EXPECT_EQ(after.Marker, c.Expected.Marker);
    EXPECT_EQ(after.LineWeight, c.Expected.LineWeight);
    EXPECT_EQ(after.LineTypeScale, c.Expected.LineTypeScale);
    EXPECT_EQ(after.PlotStyleType, c.Expected.PlotStyleType);
    EXPECT_EQ(after.PlotStyleId, c.Expected.PlotStyleId);
    EXPECT_EQ(r.Left, 0);
  }
}

// The shift is pushed first and is the outer transform; the scale, pushed last, is applied first.
// Point (1, 1, 0) becomes (2, 2, 0) and then (12, 2, 0). The other order would give (22, 2, 0).
TEST(ProxyGraphics, TransformsApplyInnerFirstAndPopBack)
{
  TFMatrix shift = IdentityMatrix;
  // E0 holds the translation; EX, EY and EZ hold where the unit axes go.
  shift.E0 = {10, 0, 0};
  TFMatrix scale = IdentityMatrix;
  scale.EX = {2, 0, 0};
  scale.EY = {0, 2, 0};
  scale.EZ = {0, 0, 2};
  ProxyGraphicsWriter w;
  w.Record(29, ProxyFields().Matrix(shift));
  w.Record(29, ProxyFields().Matrix(scale));
  w.Record(6, ProxyFields().Points(Three));
  // A text of height 1.5 at the origin: its point must follow the shift to (10, 0, 0) and its
  // height the scale, 1.5 * 2 = 3.
  w.Record(11, ProxyFields()
                   .Point({0, 0, 0}).Point({0, 0, 1}).Point({1, 0, 0})
                   .Padded("H").Int(-1).Zeros(4)
                   .Double(1.5).Double(1).Double(0)
                   .Point({1, 0, 0}).Zeros(4).Padded("").Zeros(4));
  w.Record(31);
  w.Record(31);
  w.Record(31);  // one pop too many changes nothing
  w.Record(6, ProxyFields().Points(Three));
  const TRead r = ReadStream(w.Bytes());
  ASSERT_EQ(r.Entities.size(), 3u);
  const std::vector<TFPoint> inner = VerticesOf(r.Entities[0].get());
  ASSERT_EQ(inner.size(), 3u);
  // (1, 1, 0) scaled by the inner transform, then shifted by the outer one.
  EXPECT_TRUE(Near(inner[0], {10, 0, 0}));
  EXPECT_TRUE(Near(inner[2], {12, 2, 0}));
  const auto* text = static_cast<const TkvDXFText*>(r.Entities[1].get());
  EXPECT_TRUE(Near(text->GetPoint(), {10, 0, 0}));
  EXPECT_NEAR(text->GetHeight(), 3.0, 1e-6);  // the height takes the Y axis length of the transform
  // Compared exactly: once both transforms are popped the points must come out as they were
  // written.
  EXPECT_EQ(VerticesOf(r.Entities[2].get()), Three);
}

TEST(ProxyGraphics, TextRecords)
{
  ProxyGraphicsWriter w;
  // Builds a type 11 record whose text and stated length vary. The third point is the text
  // direction, here (0, 1, 0), which gives a rotation of 90. The three doubles are height, width
  // scale and oblique angle; the angle is in radians, so pi / 12 is read back as 15 degrees.
  const auto text11 = [](std::string_view AText, int32_t ALength) {
    return ProxyFields()
        .Point({1, 2, 0}).Point({0, 0, 1}).Point({0, 1, 0})
        .Padded(AText).Int(ALength).Zeros(4)
        .Double(2.5).Double(0.8).Double(std::numbers::pi / 12)
        .Point({1, 0, 0}).Zeros(4).Padded("romans.shx").Zeros(4);
  };
  // A length of -1 takes the whole string, and 3 cuts it to "Hel".
  w.Record(11, text11("Hello", -1));
  w.Record(11, text11("Hello", 3));
  w.Record(11, text11("Hello", 40));  // a length never lengthens the text
  // In a wide string, characters outside printable ASCII are turned into \U+ with four hex digits.
  // The tilde (7E) is the last one kept as it is; 7F already becomes \U+007F.
  w.Record(36, ProxyFields()
                   .Point({5, 5, 0}).Point({0, 0, 1}).Point({-1, 0, 0})
                   .Double(1).Double(1).Double(0)
                   .Wide(u"A\u00E9 \u4E2D~\x7F"));
  // The font name is stored in words of which only the low byte counts: 0x4100 | 'x' is read as x,
  // and 0x3100, with a low byte of 0, ends the name. The result is "txt".
  w.Record(38, ProxyFields()
                   .Point({0, 0, 0}).Point({0, 0, 1}).Point({0, -1, 0})
                   .Wide(u"B").Zeros(4).Int(2).Zeros(2)
                   .Double(4).Double(1).Double(0)
                   .Point({1, 0, 0}).Zeros(24)
                   .Word('t').Word(0x4100 | 'x').Word('t').Word(0x3100).Zeros(4));
  const TRead r = ReadStream(w.Bytes());
  ASSERT_EQ(r.Entities.size(), 5u);
  const auto text = [&](size_t I) { return static_cast<const TkvDXFText*>(r.Entities[I].get()); };
  EXPECT_EQ(text(0)->GetText(), u"Hello");
  EXPECT_EQ(text(1)->GetText(), u"Hel");
  EXPECT_EQ(text(2)->GetText(), u"Hello");
  EXPECT_NEAR(text(0)->GetRotation(), 90, 1e-9);
  EXPECT_NEAR(text(0)->GetHeight(), 2.5, 1e-9);
  EXPECT_NEAR(text(0)->GetScale(), 0.8, 1e-9);
  EXPECT_NEAR(text(0)->GetObliqueAngle(), 15, 1e-9);
  EXPECT_TRUE(Near(text(0)->GetPoint(), {1, 2, 0}));
  // The extension is cut off: the record holds "romans.shx".
  EXPECT_EQ(text(0)->GetOwnFontName(), u"romans");
  EXPECT_EQ(text(3)->GetText(), u"A\\U+00E9 \\U+4E2D~\\U+007F");
  EXPECT_NEAR(text(3)->GetRotation(), 180, 1e-9);
  EXPECT_EQ(text(4)->GetText(), u"B");
  EXPECT_NEAR(text(4)->GetRotation(), 270, 1e-9);  // (0, -1) plus the added direction (1, 0)
  EXPECT_NEAR(text(4)->GetHeight(), 4, 1e-9);
  EXPECT_EQ(text(4)->GetOwnFontName(), u"txt");
  // Texts of types 11, 36 and 38 have different layouts, so nothing left over shows that each
  // record's size was followed.
  EXPECT_EQ(r.Left, 0);
}

// Angles are in degrees and run on past 180: (0, -1, 0) gives 270, not -90. A vector without X and
// Y parts also gives 270. The axis directions must be exact, so they are compared without a
// tolerance.
TEST(ProxyGraphics, DirectionAngles)
{
  EXPECT_EQ(ProxyDirectionAngle({1, 0, 0}), 0);
  EXPECT_EQ(ProxyDirectionAngle({0, 1, 0}), 90);
  EXPECT_EQ(ProxyDirectionAngle({-1, 0, 0}), 180);
  EXPECT_EQ(ProxyDirectionAngle({0, -1, 0}), 270);
  EXPECT_EQ(ProxyDirectionAngle({0, 0, 1}), 270);
  EXPECT_NEAR(ProxyDirectionAngle({-1, -1, 0}), 225, 1e-9);
}

TEST(ProxyGraphics, ShellFacesAndMeshes)
{
  const std::vector<TFPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // (3, 0, 1, 2), a hole of 3, a face with an index beyond the vertices, (4, 0, 1, 2, 3), and a count that runs
  // past the list.
  const std::vector<int32_t> list = {3, 0, 1, 2, -3, 1, 2, 3, 3, 0, 1, 9, 4, 0, 1, 2, 3, 5, 0};
  ProxyFields fields;
  fields.Int(4);
  for (const TFPoint& p : square) fields.Point(p);
  fields.Int(static_cast<int32_t>(list.size()));
  for (const int32_t v : list) fields.Int(v);
  fields.Zeros(12);  // what else the record holds (edge data), passed over by its size
  ProxyGraphicsWriter w;
  w.Record(9, fields);
  // A mesh record holds its two dimensions and then the points row by row. The last two corners
  // are swapped against the square so that each row runs in the same direction.
  w.Record(8, ProxyFields().Int(2).Int(2).Point(square[0]).Point(square[1]).Point(square[3]).Point(square[2]).Zeros(8));
  w.Record(6, ProxyFields().Points(Two));
  const TRead r = ReadStream(w.Bytes());
  ASSERT_EQ(r.Entities.size(), 3u);
  const auto* mesh = static_cast<const TkvDXFPolyline*>(r.Entities[0].get());
  EXPECT_EQ(mesh->GetFlags(), PolylineFlagPolyface);
  EXPECT_EQ(mesh->GetMeshM(), 4);
  EXPECT_EQ(mesh->GetMeshN(), 1);
  // The points come first and then one vertex for each face kept: 4 + 2 = 6.
  ASSERT_EQ(mesh->VertexCount(), 6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh->GetVertex(i)->GetFlags(), VertexFlagPolyfacePoint);
    EXPECT_EQ(mesh->GetVertex(i)->GetBulge(), 0);
  }
  // Face vertices number the points from 1, because 0 means that no corner is there. Indexes 0, 1,
  // 2 become 1, 2, 3, and a triangle leaves the fourth at 0.
  std::vector<std::vector<int32_t>> faces;
  for (int i = 4; i < 6; ++i) {
    const TkvDXFVertex* v = mesh->GetVertex(i);
    EXPECT_EQ(v->GetFlags(), VertexFlagPolyfaceMesh);
    faces.push_back({v->GetPolyFaceVertexIndex1(), v->GetPolyFaceVertexIndex2(), v->GetPolyFaceVertexIndex3(),
                     v->GetPolyFaceVertexIndex4()});
  }
  EXPECT_EQ(faces, (std::vector<std::vector<int32_t>>{{1, 2, 3, 0}, {1, 2, 3, 4}}));
  const auto* grid = static_cast<const TkvDXFPolyline*>(r.Entities[1].get());
  EXPECT_EQ(grid->GetMeshM(), 2);
  EXPECT_EQ(grid->GetMeshN(), 2);
  EXPECT_EQ(grid->VertexCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->GetVertex(i)->GetFlags(), VertexFlag3DMesh);
    EXPECT_EQ(grid->GetVertex(i)->GetBulge(), 0);
  }
  EXPECT_EQ(KindOf(r.Entities[2].get()), "line");  // the records after a shell and a mesh are read in place

  // The same kind of list through MeshFacesToEntities: 3D faces, the third corner repeated, every edge shown (flags
  // 0: only 1, 2, 4 and 8 exist, each an edge hidden).
  TObjectPtr<TkvDXFGroup> owner(new TkvDXFGroup());
  TFPointList vertices;
  for (const TFPoint& p : square) vertices.Add(p);
  TkvIntegerList faceList;
  for (const int32_t v : list) faceList.Add(v);
  MeshFacesToEntities(owner.get(), vertices, faceList);
  ASSERT_EQ(owner->GetCount(), 2);
  const auto* face = static_cast<const TkvDXF3dFace*>(owner->GetEntity(0));
  EXPECT_EQ(face->GetFlags(), 0);
  EXPECT_TRUE(Near(face->GetPoint(), square[0]));
  // The corners are Point, Point1, Point2 and Point3. A triangle has no fourth corner, so Point3
  // repeats Point2; the four-sided face ends at square[3].
  EXPECT_TRUE(Near(face->GetPoint2(), square[2]));
  EXPECT_TRUE(Near(face->GetPoint3(), square[2]));
  EXPECT_TRUE(Near(static_cast<const TkvDXF3dFace*>(owner->GetEntity(1))->GetPoint3(), square[3]));
}

TEST(ProxyGraphics, ArcsAndCircles)
{
  // The number of segments in a full circle is a library setting, so the test reads it and does
  // not assume a value.
  const int parts = GetCirclePartsSetting();
  // An arc through three points runs from the first through the second to the third, whichever way that turns.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
    const TFPoint a = reversed ? TFPoint{-1, 0, 0} : TFPoint{1, 0, 0};
    const TFPoint c = reversed ? TFPoint{1, 0, 0} : TFPoint{-1, 0, 0};
    TObjectPtr<TkvDXFPolyline> arc(new TkvDXFPolyline());
    // Half a circle in 4 parts gives 5 vertices, 45 degrees apart. The middle one, index 2,
    // therefore falls exactly on the point (0, 1, 0) that the arc must pass through.
    ASSERT_TRUE(ArcThrough3Points(*arc, a, {0, 1, 0}, false, 4, c));
    const std::vector<TFPoint> v = VerticesOf(arc.get());
    ASSERT_EQ(v.size(), 5u);
    EXPECT_TRUE(Near(v[0], a));
    EXPECT_TRUE(Near(v[2], {0, 1, 0}));
    EXPECT_TRUE(Near(v[4], c));
  }
  {
    // Three points that make a short arc: the sweep is the angle from the first round to the third, not a circle.
    TObjectPtr<TkvDXFPolyline> arc(new TkvDXFPolyline());
    const double s = std::sqrt(0.5);
    // A quarter in 2 parts has vertices at 0, 45 and 90 degrees, and s is the cosine and sine of
    // 45.
    ASSERT_TRUE(ArcThrough3Points(*arc, {1, 0, 0}, {s, s, 0}, false, 2, {0, 1, 0}));
    const std::vector<TFPoint> v = VerticesOf(arc.get());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(Near(v[1], {s, s, 0}));
    EXPECT_TRUE(Near(v[2], {0, 1, 0}));
  }
  TObjectPtr<TkvDXFPolyline> none(new TkvDXFPolyline());
  // Three points on one line define no circle: the call returns false and adds no vertex.
  EXPECT_FALSE(ArcThrough3Points(*none, {0, 0, 0}, {1, 1, 1}, true, 4, {2, 2, 2}));
  EXPECT_EQ(none->VertexCount(), 0);

  ProxyGraphicsWriter w;
  w.Record(2, ProxyFields().Point({5, 5, 0}).Double(2).Point({0, 0, 1}));
  // The start direction (2, 0, 0) only gives a direction. With radius 1 the arc starts at (1, 0,
  // 0) and, after a sweep of pi / 2, ends at (0, 1, 0).
  w.Record(4, ProxyFields().Point({0, 0, 0}).Double(1).Point({0, 0, 1}).Point({2, 0, 0}).Double(std::numbers::pi / 2).Zeros(4));
  w.Record(3, ProxyFields().Point({1, 0, 0}).Point({0, 1, 0}).Point({-1, 0, 0}));
  w.Record(5, ProxyFields().Point({0, 0, 0}).Point({1, 1, 0}).Point({2, 2, 0}).Zeros(4));  // collinear: nothing
  w.Record(5, ProxyFields().Point({1, 0, 0}).Point({0, 1, 0}).Point({-1, 0, 0}).Zeros(4));
  w.Record(6, ProxyFields().Points(Two));
  const TRead r = ReadStream(w.Bytes());
  // Six records give five entities, because the collinear arc makes none. The indexes below
  // therefore move up by one after it, and the last record proves that reading went on.
  ASSERT_EQ(r.Entities.size(), 5u);
  const std::vector<TFPoint> circle = VerticesOf(r.Entities[0].get());
  ASSERT_EQ(circle.size(), static_cast<size_t>(parts + 1));
  EXPECT_TRUE(Near(circle.front(), circle.back(), 1e-9));  // the last vertex repeats the first
  // Each vertex must lie on the circle of radius 2 around (5, 5), not only the ends.
  for (const TFPoint& p : circle) EXPECT_NEAR(std::hypot(p.X - 5, p.Y - 5), 2, 1e-9);
  EXPECT_EQ(r.Entities[0]->GetFlags(), PolylineFlag3D);  // not flagged closed
  const std::vector<TFPoint> quarter = VerticesOf(r.Entities[1].get());
  EXPECT_TRUE(Near(quarter.front(), {1, 0, 0}));
  EXPECT_TRUE(Near(quarter.back(), {0, 1, 0}));
  const std::vector<TFPoint> full = VerticesOf(r.Entities[2].get());
  // Type 3 turns three points into a whole circle, while type 5 with the same points stops at the
  // third.
  EXPECT_TRUE(Near(full.front(), full.back()));
  EXPECT_EQ(full.size(), static_cast<size_t>(parts + 1));
  const std::vector<TFPoint> half = VerticesOf(r.Entities[3].get());
  EXPECT_TRUE(Near(half.back(), {-1, 0, 0}));
  EXPECT_EQ(KindOf(r.Entities[4].get()), "line");
}

// A lightweight polyline record's fields: a byte count, then the polyline bit-coded as the DWG entity stores it.
struct TLwVertex {
  double X, Y, Bulge, StartWidth, EndWidth;
};

// AFlags decides which optional values are written, and the reader has to expect the same ones in
// the same order. AStatedLength replaces the true byte count and lets a test make a record whose
// count is wrong.
ProxyFields LwPolylineFields(int32_t AFlags, const std::vector<TLwVertex>& AVertices,
                             std::optional<int32_t> AStatedLength = std::nullopt)
{
  qtest::DWGBitWriter b;
  b.BS(AFlags);
  // The optional values follow a fixed order that is not the order of their bits: 4, 8, 2, then 1.
  // Sorting these lines by bit would shift what comes after them.
  if (AFlags & 0x4) b.BD(0.5);              // constant width
  if (AFlags & 0x8) b.BD(7);                // elevation
  if (AFlags & 0x2) b.BD(3);                // thickness
  if (AFlags & 0x1) {                       // normal
    b.BD(0);
    b.BD(0);
    b.BD(-1);
  }
  const auto n = static_cast<int32_t>(AVertices.size());
  // All counts come before the first point; the arrays they belong to follow the points in turn:
  // bulges, ids, widths.
  b.BL(n);
  if (AFlags & 0x10) b.BL(n);
  if (AFlags & 0x400) b.BL(n);
  if (AFlags & 0x20) b.BL(n);
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0) {
      b.RD(AVertices[i].X);
      b.RD(AVertices[i].Y);
    } else {
      // The first point is written raw, and each later coordinate is coded against the same axis
      // of the point before. A reader must therefore decode the points in order and keep the last
      // one.
      b.DD(AVertices[i].X, AVertices[i - 1].X);
      b.DD(AVertices[i].Y, AVertices[i - 1].Y);
    }
  }
  for (const TLwVertex& v : AVertices)
    if (AFlags & 0x10) b.BD(v.Bulge);
  for (int32_t i = 0; i < n; ++i)
    if (AFlags & 0x400) b.BL(i + 1);
  for (const TLwVertex& v : AVertices) {
    if (!(AFlags & 0x20)) break;
    b.BD(v.StartWidth);
    b.BD(v.EndWidth);
  }
  const std::vector<uint8_t>& bytes = b.Bytes();
  ProxyFields f;
  // Without a stated length the true size of the bit data is written, not counting the zero bytes
  // added at the end.
  f.Int(AStatedLength.value_or(static_cast<int32_t>(bytes.size())));
  for (const uint8_t c : bytes) f.Byte(c);
  return f.Zeros(3);  // records of real drawings end with a few bytes more
}

TEST(ProxyGraphics, LightweightPolylineRecords)
{
  // The second and third vertices share their X, which covers a coordinate equal to its default.
  // The bulges and widths differ between vertices, so a value given to the wrong vertex would
  // show.
  const std::vector<TLwVertex> vertices = {
      {17414.3115, 8904.6953, 0.40672, 0, 0}, {16559.3115, 8027.4838, -1, 0, 80}, {16559.3115, 9000.25, 0, 2, 2}};
  struct TCase {
    const char* Name;
    int32_t Flags;
    bool Closed;
  };
  // 0x200 closes the polyline and has no value of its own in the bits; LwPolylineFields writes
  // nothing for it. The other bits each announce data.
  const TCase cases[] = {
      {"points only", 0, false},
      {"bulges and widths", 0x10 | 0x20, false},
      {"closed, with every optional value and vertex ids", 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x200 | 0x400, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ProxyGraphicsWriter w;
    w.Record(14, ProxyFields().Int(3));
    w.Record(33, LwPolylineFields(c.Flags, vertices));
    w.Record(6, ProxyFields().Points(Two));  // the next record is found after it
    const TRead r = ReadStream(w.Bytes());
    EXPECT_EQ(r.Left, 0);
    ASSERT_EQ(r.Entities.size(), 2u);
    EXPECT_EQ(KindOf(r.Entities[1].get()), "line");
    EXPECT_EQ(r.Attributes[0].ColorIndex, 3);
    const auto* lw = dynamic_cast<const TkvDXFLWPolyline*>(r.Entities[0].get());
    // Without a transform the record becomes a lightweight polyline; the pointer is asserted
    // because the lines below follow it.
    ASSERT_NE(lw, nullptr);
    ASSERT_EQ(lw->VertexCount(), 3);
    EXPECT_EQ(lw->GetClosed(), c.Closed);
    for (int i = 0; i < 3; ++i) {
      const TkvDXFVertex* v = lw->GetVertex(i);
      // Z stays 0 even in the case with elevation 7: the elevation is kept on the polyline, not in
      // its vertices.
      EXPECT_TRUE(Near(v->GetPoint(), {vertices[i].X, vertices[i].Y, 0}));
      // Without its flag a value must be 0 although the vertex table holds another: the second
      // vertex has a bulge of -1 and an end width of 80. Stored doubles come back bit for bit, so
      // they are compared exactly.
      EXPECT_EQ(v->GetBulge(), (c.Flags & 0x10) ? vertices[i].Bulge : 0);
      EXPECT_EQ(v->GetStartWidth(), (c.Flags & 0x20) ? vertices[i].StartWidth : 0);
      EXPECT_EQ(v->GetEndWidth(), (c.Flags & 0x20) ? vertices[i].EndWidth : 0);
    }
    // Only the last case has bit 0x1, and it also has the bits for width, elevation and thickness,
    // so one test covers the four values.
    if (c.Flags & 0x1) {
      EXPECT_EQ(lw->GetGlobalWidth(), 0.5);
      EXPECT_EQ(lw->GetElevation(), 7);
      EXPECT_EQ(lw->GetZThick(), 3);
      EXPECT_TRUE(Near(lw->GetExtrusion(), {0, 0, -1}));
    }
  }
}

// Under a transform the record no longer gives a lightweight polyline. The shift of (10, 20, 0)
// takes (1, 1, 0) to (11, 21, 0), and the closed bit 0x200 turns into the closed flag of a 3D
// polyline.
TEST(ProxyGraphics, LightweightPolylineUnderATransform)
{
  TFMatrix shift = IdentityMatrix;
  shift.E0 = {10, 20, 0};
  ProxyGraphicsWriter w;
  w.Record(29, ProxyFields().Matrix(shift));
  w.Record(33, LwPolylineFields(0x200, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}));
  const TRead r = ReadStream(w.Bytes());
  ASSERT_EQ(r.Entities.size(), 1u);
  // Its vertices in the world, moved: a closed 3D polyline.
  EXPECT_EQ(KindOf(r.Entities[0].get()), "polyline/3/" + std::to_string(PolylineFlag3D | PolylineFlagClosed));
  EXPECT_EQ(VerticesOf(r.Entities[0].get()), (std::vector<TFPoint>{{10, 20, 0}, {11, 20, 0}, {11, 21, 0}}));
}

TEST(ProxyGraphics, DamagedLightweightPolylinesEndTheStream)
{
  const std::vector<TLwVertex> three = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}};
  ProxyFields hugeCount;
  {
    qtest::DWGBitWriter b;
    b.BS(0);
    // Only one raw double follows this count. It has to be held against the bytes left before
    // space is set aside, or the reader would ask for gigabytes.
    b.BL(0x7FFFFFFF);  // points that the bytes cannot hold
    b.RD(1);
    hugeCount.Int(static_cast<int32_t>(b.Bytes().size()));
    for (const uint8_t c : b.Bytes()) hugeCount.Byte(c);
  }
  ProxyFields cut;
  {
    const std::vector<uint8_t> whole = LwPolylineFields(0x10, three).Bytes();
    // The byte count says 10: the bits stop in the middle of the first point.
    cut.Int(10);
    // Copying starts at 4 to leave out the original byte count. In their short codes the flags and
    // the two counts take 10 bits each, so the first X needs bits 30 to 93, while ten bytes end
    // after 80.
    for (size_t i = 4; i < 14; ++i) cut.Byte(whole[i]);
  }
  struct TCase {
    const char* Name;
    ProxyFields Fields;
  };
  const TCase cases[] = {
      {"a byte count beyond the record", LwPolylineFields(0, three, 4000)},
      {"a negative byte count", LwPolylineFields(0, three, -5)},
      {"a point count beyond the bytes", hugeCount},
      {"bits cut in the first point", cut},
  };
  // A sound line follows the damaged record and must not appear: the reader stops there and does
  // not move on to the next record.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ProxyGraphicsWriter w;
    w.Record(6, ProxyFields().Points(Two));
    w.Record(33, c.Fields);
    w.Record(6, ProxyFields().Points(Two));
    const TRead r = ReadStream(w.Bytes());
    // What came before stays; the damaged record gives nothing and ends the stream.
    EXPECT_EQ(Kinds(r), std::vector<std::string>{"line"});
  }
}

TEST(ProxyGraphics, DamagedStreamsEndWithWhatWasRead)
{
  const ProxyFields line = ProxyFields().Points(Two);
  // Entities is the number that must survive, counted from the records in front of the damage.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    size_t Entities;
  };
  std::vector<TCase> cases;
  {
    ProxyGraphicsWriter w;
    // The last argument of Record replaces the true size. A record starts with its size and type,
    // 8 bytes together, so a size of 4 cannot even cover its own start.
    w.Record(6, line).Record(6, line, 4).Record(6, line);
    cases.push_back({"a record size of 4", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    // Following a negative size would lead back to bytes already read, and the same records could
    // come round again without end.
    w.Record(6, line).Record(6, line, -16).Record(6, line);
    cases.push_back({"a negative record size", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    // The record states 80 bytes but only 20 are there: two integers, the count and one double.
    w.Record(6, line).RawBytes(ProxyFields().Int(80).Int(6).Int(3).Double(1).Bytes());
    cases.push_back({"a truncated record", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    // Three points need 72 bytes and the record holds 48. Reading on would take the start of the
    // next record as the third point.
    w.Record(6, line).Record(6, ProxyFields().Int(3).Point({0, 0, 0}).Point({1, 1, 1})).Record(6, line);
    cases.push_back({"a count beyond its record", w.Bytes(), 1});
  }
  // At 24 bytes a point, 2^31 - 1 points come to about 51 billion bytes, which no longer fits in
  // 32 bits. Negative counts must be refused before they are used as a size.
  for (const int32_t count : {INT32_MIN, INT32_MAX, -1}) {
    ProxyGraphicsWriter w;
    w.Record(6, line).Record(6, ProxyFields().Int(count).Point({0, 0, 0})).Record(6, line);
    cases.push_back({"a count of 2^31, 2^31 - 1 or -1", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    // In 32 bits the product 65536 * 65536 wraps to 0, and the mesh would pass for an empty one.
    w.Record(6, line).Record(8, ProxyFields().Int(65536).Int(65536).Point({0, 0, 0}));
    cases.push_back({"a mesh of 2^32 points", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    // Here even 64 bits are too few: about 2^62 points of 24 bytes each. A check that multiplies
    // first would compare a wrapped number.
    w.Record(6, line).Record(8, ProxyFields().Int(INT32_MAX).Int(INT32_MAX).Point({0, 0, 0}));
    cases.push_back({"a mesh whose point bytes overflow 64 bits", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    w.Record(6, line);
    std::vector<uint8_t> bytes = w.Bytes();
    // The stated size of 200 is true: 80 bytes stand here and 120 letters follow. Only the zero
    // that would end the string is absent, so the size check alone does not catch it.
    const std::vector<uint8_t> text = ProxyFields().Int(200).Int(11).Point({0, 0, 0}).Point({0, 0, 1}).Point({1, 0, 0}).Bytes();
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), 200 - text.size(), 'x');  // a string without end up to the end of the data
    cases.push_back({"a padded string without end", bytes, 1});
  }
  {
    ProxyGraphicsWriter w;
    w.Record(6, line);
    // The <= pushes one transform more than the allowed depth, and the line after them must not be
    // read.
    for (int i = 0; i <= MaxProxyTransformDepth; ++i) w.Record(29, ProxyFields().Matrix(IdentityMatrix));
    w.Record(6, line);
    cases.push_back({"a transform stack too deep", w.Bytes(), 1});
  }
  {
    ProxyGraphicsWriter w;
    w.Record(6, line).Record(6, line);
    // The stated count is only an upper bound: reading ends with the data, and both lines are
    // kept.
    cases.push_back({"a record count far above the records", w.Bytes(INT32_MAX), 2});
  }
  // Three bytes are too few for the values at the head of a stream, so nothing is read.
  cases.push_back({"fewer than 8 bytes", {1, 2, 3}, 0});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRead r = ReadStream(c.Bytes);
    EXPECT_EQ(r.Entities.size(), c.Entities);
  }
}

TEST(ProxyGraphics, AlignedReaderValuesAndStrings)
{
  // "abc" and its zero fill 4 bytes; "abcd" and its zero need 5 and are padded to 8, which gives
  // positions 4 and 12. The next string takes 6 bytes (length, code page, three characters), so
  // the integer starts at 18: numbers are read where they stand, without moving to a multiple of
  // 4.
  const std::vector<uint8_t> bytes = ProxyFields()
                                         .Padded("abc")
                                         .Padded("abcd")
                                         .Word(3).Byte(0).Byte('x').Byte('y').Byte(0xE9)
                                         .Int(-2)
                                         .Word(0xFFFE)
                                         .Double(-0.5)
                                         .Bytes();
  TCustomAlignedDataReader reader(bytes, acR2000);
  EXPECT_EQ(reader.ReadPaddedString(), "abc");
  EXPECT_EQ(reader.GetPosition(), 4);
  EXPECT_EQ(reader.ReadPaddedString(), "abcd");
  EXPECT_EQ(reader.GetPosition(), 12);
  EXPECT_EQ(reader.ReadString(), u"xy\u00E9");  // code page 0: the library's ANSI setting (1252)
  // The same bytes are read twice. FFFE is -2 as a signed word and 0xFFFE as an unsigned one.
  reader.SavePosition();
  EXPECT_EQ(reader.ReadInteger(), -2);
  EXPECT_EQ(reader.ReadSmallInt(), -2);
  reader.RestorePosition();
  EXPECT_EQ(reader.ReadInteger(), -2);
  EXPECT_EQ(reader.ReadWord(), 0xFFFE);
  EXPECT_EQ(reader.ReadDouble(), -0.5);
  EXPECT_EQ(reader.BytesLeft(), 0);
  // At the end both reading and skipping throw, and the position does not move, so BytesLeft stays
  // 0.
  EXPECT_THROW(reader.ReadByte(), EkvProxyGraphicsError);
  EXPECT_THROW(reader.Skip(1), EkvProxyGraphicsError);
  EXPECT_EQ(reader.BytesLeft(), 0);

  // From R2007 a string is UTF-16; a length beyond the data is refused before anything is read.
  const std::vector<uint8_t> wide = ProxyFields().Word(2).Word(u'\u00E9').Word(u'z').Word(9).Word('q').Bytes();
  TCustomAlignedDataReader wideReader(wide, acR2007);
  EXPECT_EQ(wideReader.ReadString(), u"\u00E9z");
  EXPECT_THROW(wideReader.ReadString(), EkvProxyGraphicsError);
  EXPECT_EQ(wideReader.BytesLeft(), 2);

  // A padded string that meets the end of the data ends there.
  const std::vector<uint8_t> open = {'e', 'n', 'd'};
  TCustomAlignedDataReader openReader(open, acR2000);
  EXPECT_EQ(openReader.ReadPaddedString(), "end");
  EXPECT_EQ(openReader.BytesLeft(), 0);
}

}  // namespace proxy_graphics_test
