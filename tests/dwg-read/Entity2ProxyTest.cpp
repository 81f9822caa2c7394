// Proxy entities, SURFACE and MESH records built with the bit writer: the graphics become sub-entities of the model
// proxy with the attributes of their records (colour, layer, line type, each falling back to the proxy's own), and
// the record goes on where the graphics end, whatever they hold.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "../support/ProxyGraphicsWriter.h"
#include "document/DXFConv.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvProxy.h"

namespace entity2_proxy_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;
using qtest::ProxyFields;
using qtest::ProxyGraphicsWriter;

const std::vector<TFPoint> Proxy2Line = {{0, 0, 0}, {10, 0, 0}};

// A line with no attributes, a line of colour 5 on layer 99, a line of colour 0 on layer 0 with line type 0.
std::vector<uint8_t> Proxy2Graphics()
{
  ProxyGraphicsWriter w;
  w.Record(6, ProxyFields().Points(Proxy2Line));
  w.Record(14, ProxyFields().Int(5));
  w.Record(16, ProxyFields().Int(99));
  w.Record(6, ProxyFields().Points(Proxy2Line));
  w.Record(14, ProxyFields().Int(0));
  w.Record(16, ProxyFields().Int(0));
  w.Record(18, ProxyFields().Int(0));
  w.Record(6, ProxyFields().Points(Proxy2Line));
  return w.Bytes();
}

std::vector<uint8_t> Proxy2Record(TkvDWGVersion V, int AType, const std::vector<uint8_t>& AGraphics,
                                  const entitytest::EntityWrite& AData = {})
{
  EntityCommon c;
  c.ColorFlags = 1;  // red
  c.Graphics = AGraphics;
  const auto data = [&](DWGRecordWriter& w) {
    if (AData) AData(w);
    // data the reader passes over
    w.D().BL(12345);
    w.D().BD(2.5);
  };
  return EntityRecord(V, AType, 0x40, c, data);
}

TEST(Entity2Proxy, GraphicsBecomeSubEntitiesWithTheirAttributes)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2010, acR2013}) {
    for (const int type : {83, 88}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " type " + std::to_string(type));
      RegisterComplexEntityClasses();
      EntityRead read(version, {{0x40, Proxy2Record(version, type, Proxy2Graphics())}});
      auto* proxy = read.LoadAs<TkvDXFProxy>(0x40);
      if (read.Failed()) {
        try { read.Read.Reader.RaiseDeferredObjectError(); } catch (const std::exception& e) { ADD_FAILURE() << e.what(); }
      }
      ASSERT_TRUE(proxy);
      EXPECT_EQ(proxy->GetEntType(), type == 88 ? ceSurface : ceProxy);
      ASSERT_EQ(proxy->GetCount(), 3);
      TkvDXFConverter* doc = read.Read.Reader.FConverter;
      // No colour of its own: the proxy's; colour 5 is blue; colour 0 again the proxy's.
      EXPECT_EQ(proxy->GetColorCAD().Color, 1u);
      EXPECT_EQ(proxy->GetEntity(0)->GetColorCAD().Color, 1u);
      EXPECT_EQ(proxy->GetEntity(1)->GetColorCAD().Active, acIndexColor);
      EXPECT_EQ(proxy->GetEntity(1)->GetColorCAD().Color, 5u);
      EXPECT_EQ(proxy->GetEntity(2)->GetColorCAD().Color, 1u);
      // Layer 99 lies beyond the table: the proxy's layer; layer 0 is the table's first.
      EXPECT_EQ(proxy->GetEntity(1)->GetLayer(), proxy->GetLayer());
      const TkvDXFGroup* layers = doc->GetSection(csLayers);
      if (layers && layers->GetCount() > 0) {
        EXPECT_EQ(proxy->GetEntity(2)->GetLayer(), layers->GetEntity(0));
      }
      // Line type 0 is table position 2 modulo the count.
      const TkvDXFGroup* lineTypes = doc->GetSection(csLTypes);
      if (lineTypes && lineTypes->GetCount() > 0) {
        EXPECT_EQ(proxy->GetEntity(2)->GetLineType(), lineTypes->GetEntity(2 % lineTypes->GetCount()));
      }
    }
  }
}

// An empty line-type table gives the sub-entities no line type and divides by nothing.
TEST(Entity2Proxy, EmptyLineTypeTable)
{
  RegisterComplexEntityClasses();
  EntityRead read(acR2004, {{0x40, Proxy2Record(acR2004, 83, Proxy2Graphics())}});
  TkvDXFConverter* doc = read.Read.Reader.FConverter;
  if (TkvDXFGroup* lineTypes = doc->GetSection(csLTypes)) lineTypes->Clear(true);
  auto* proxy = read.LoadAs<TkvDXFProxy>(0x40);
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(read.Failed());
  EXPECT_EQ(proxy->GetCount(), 3);
}

// Damaged graphics end the interpretation, never the record: what follows them is read where their size says.
TEST(Entity2Proxy, DamagedGraphicsKeepTheRecordInStep)
{
  ProxyGraphicsWriter w;
  w.Record(6, ProxyFields().Points(Proxy2Line));
  w.Record(6, ProxyFields().Int(1000000));  // a count far beyond the record
  std::vector<uint8_t> graphics = w.Bytes();
  RegisterComplexEntityClasses();
  graphics.resize(graphics.size() + 40, 0xEE);
  for (const TkvDWGVersion version : {acR2000, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Proxy2Record(version, 83, graphics)}});
    auto* proxy = read.LoadAs<TkvDXFProxy>(0x40);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(proxy->GetCount(), 1);
  }
}

// MESH: vertices and faces become 3D faces; a face index outside the vertices is passed over.
TEST(Entity2Proxy, MeshFacesBecome3DFaces)
{
  const auto mesh = [](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(2);
    d.B(false);
    d.BL(0);
    d.BL(4);
    for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 0, 0}, TFPoint{1, 1, 0}, TFPoint{0, 1, 1}}) d.BD(p.X), d.BD(p.Y), d.BD(p.Z);
    const int32_t faces[] = {3, 0, 1, 2, 4, 0, 1, 2, 3, 3, 0, 1, 9};
    d.BL(static_cast<int32_t>(std::size(faces)));
    for (const int32_t f : faces) d.BL(f);
  };
  RegisterComplexEntityClasses();
  for (const TkvDWGVersion version : {acR2010, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Proxy2Record(version, 94, {}, mesh)}});
    auto* proxy = read.LoadAs<TkvDXFProxy>(0x40);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(read.Failed());
    ASSERT_EQ(proxy->GetCount(), 2);
    EXPECT_EQ(proxy->GetEntity(0)->GetEntType(), ce3dFace);
  }
  // A vertex count beyond the record fails the object, nothing is reserved for it.
  const auto huge = [](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(2);
    d.B(false);
    d.BL(0);
    d.BL(0x7FFFFFFF);
  };
  EntityRead read(acR2010, {{0x40, Proxy2Record(acR2010, 94, {}, huge)}});
  EXPECT_EQ(read.Load(0x40), nullptr);
  EXPECT_TRUE(read.LeftOut(0x40));
}

}  // namespace entity2_proxy_test
