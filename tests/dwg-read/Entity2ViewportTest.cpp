// VIEWPORT records built with the bit writer and read back: the view from the data stream from R2000 with the frozen
// layers, the clipping boundary and the handles of each release; the MVIEW extended data of older files.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvViewports.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "foundation/ExtData.h"

namespace entity2_viewport_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;

constexpr double Viewport2Pi = 3.14159265358979323846;

// AFrozen layer handles follow; the count written is AFrozenCount when not -1.
std::vector<uint8_t> Viewport2Record(TkvDWGVersion V, int AFrozen, int AMoreHandles = -1, int AFrozenCount = -1)
{
  const auto data = [&](DWGRecordWriter& w) {
    auto& d = w.D();
    d.Point3BD({10, 20, 0}), d.BD(30), d.BD(15);
    if (V < acR2000) return;
    d.Point3BD({1, 2, 3}), d.Point3BD({0, 0, 1}), d.BD(Viewport2Pi / 2), d.BD(50), d.BD(35), d.BD(-1), d.BD(2),
        d.BD(0);
    d.Point2RD(100, 200);
    d.Point2RD(0, 0), d.Point2RD(1, 1), d.Point2RD(1, 1), d.BS(100);
    if (V >= acR2007) d.BS(5);
    d.BL(AFrozenCount >= 0 ? AFrozenCount : AFrozen);
    d.BL(0x8000);
    w.TV(u"monochrome.ctb");
    d.RC(0), d.BB(0), d.Point3BD({0, 0, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0}), d.BD(0), d.BS(0);
    if (V >= acR2004) d.BB(0);
  };
  const auto handles = [&](DWGRecordWriter& w) {
    if (V < acR2000) {
      w.H(5, 0x30);
      return;
    }
    for (int i = 0; i < AFrozen; ++i) w.H(5, 0x50 + i);
    w.H(5, 0x60);  // clipping boundary
    if (V == acR2000) w.H(5, 0x30);
    w.H(5, 0), w.H(5, 0);
    const int more = AMoreHandles >= 0 ? AMoreHandles : (V >= acR2007 ? 4 : 0);
    for (int i = 0; i < more; ++i) w.H(5, 0);
  };
  return EntityRecord(V, 34, 0x40, EntityCommon{}, data, handles);
}

TEST(Entity2Viewport, TheViewFromTheDataFromR2000)
{
  for (const TkvDWGVersion version : entitytest::EntityReleases()) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Viewport2Record(version, 2)}});
    auto* viewport = read.LoadAs<TkvDXFViewport>(0x40);
    ASSERT_TRUE(viewport);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(viewport->GetPSpaceCenter(), (TFPoint{10, 20, 0}));
    EXPECT_EQ(viewport->GetPSpaceWidth(), 30);
    EXPECT_EQ(viewport->GetPSpaceHeight(), 15);
    if (version < acR2000) {
      EXPECT_EQ(viewport->GetMSpaceHeight(), 0);
      EXPECT_EQ(viewport->FrozenLayers().Count(), 0);
      continue;
    }
    EXPECT_EQ(viewport->GetViewTarget(), (TFPoint{1, 2, 3}));
    EXPECT_NEAR(viewport->GetViewTwistAngle(), 90, 1e-9);
    EXPECT_EQ(viewport->GetMSpaceHeight(), 50);
    EXPECT_EQ(viewport->GetLensLength(), 35);
    EXPECT_EQ(viewport->GetFrontClipPlane(), -1);
    EXPECT_EQ(viewport->GetBackClipPlane(), 2);
    EXPECT_EQ(viewport->GetMSpaceCenter(), (TFPoint{100, 200, 0}));
    EXPECT_EQ(viewport->GetFlags() & 0x8000, 0x8000);
    ASSERT_EQ(viewport->FrozenLayers().Count(), 2);
    EXPECT_EQ(viewport->FrozenLayers()[1], 0x51);
    EXPECT_EQ(viewport->GetClippingBoundaryHandle(), 0x60u);
  }
}

// From R2007 four handles follow the UCS handles: a record that lacks them runs out of handles.
TEST(Entity2Viewport, R2007ReadsFourMoreHandles)
{
  for (const TkvDWGVersion version : {acR2004, acR2007, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Viewport2Record(version, 0, 0)}});
    const bool loaded = read.Load(0x40) != nullptr;
    EXPECT_EQ(loaded, version < acR2007);
    EXPECT_EQ(read.LeftOut(0x40), version >= acR2007);
  }
}

// A frozen-layer count beyond the record fails the object.
TEST(Entity2Viewport, AFrozenLayerCountBeyondTheRecordFails)
{
  EntityRead read(acR2000, {{0x40, Viewport2Record(acR2000, 2, -1, 0x7FFFFF)}});
  EXPECT_FALSE(read.Load(0x40));
  EXPECT_TRUE(read.LeftOut(0x40));
}

// Before R2000 the view comes from the MVIEW block of "ACAD": the reals in turn (twist, view height, centre X and Y
// as moves, lens length, front and back clip), the points (target, direction), frozen layers by 1003. A 1005 item
// moves nothing.
TEST(Entity2Viewport, R14ViewFromTheExtendedData)
{
  EntityRead read(acR14, {{0x40, Viewport2Record(acR14, 0)}});
  auto* viewport = read.LoadAs<TkvDXFViewport>(0x40);
  ASSERT_TRUE(viewport);
  read.Read.Reader.FACADAppID = 0x12;
  TdwgViewport reader;
  reader.FReader = &read.Read.Reader;
  reader.FEntity = viewport;
  reader.FHandle = 0x40;
  TkvCADExtendedData data;
  data.AddInt64(1001, 0x12, 1005);
  data.AddString(1000, u"MVIEW", 1000);
  data.AddByte(1002, 0, 1070);
  data.AddDouble(1040, Viewport2Pi, 1040);  // twist
  data.AddDouble(1040, 80, 1040);           // view height
  data.AddDouble(1040, 5, 1040);            // centre X
  data.AddDouble(1040, 7, 1040);            // centre Y
  data.AddDouble(1040, 85, 1040);           // lens length
  data.AddDouble(1040, -3, 1040);           // front clip
  data.AddDouble(1040, 4, 1040);            // back clip
  data.AddPoint(1010, {1, 1, 1}, 1010);     // target
  data.AddPoint(1010, {0, 1, 0}, 1010);     // direction
  data.AddInt64(1005, 0x99, 1005);
  data.AddInt64(1003, 0x55, 1005);
  data.AddByte(1002, 1, 1070);
  const TFPoint centre = viewport->GetMSpaceCenter();
  EXPECT_TRUE(reader.ApplyExtendedData(&data, 0x12));
  reader.FEntity = nullptr;
  EXPECT_NEAR(viewport->GetViewTwistAngle(), 180, 1e-9);
  EXPECT_EQ(viewport->GetMSpaceHeight(), 80);
  EXPECT_EQ(viewport->GetLensLength(), 85);
  EXPECT_EQ(viewport->GetFrontClipPlane(), -3);
  EXPECT_EQ(viewport->GetBackClipPlane(), 4);
  EXPECT_EQ(viewport->GetViewTarget(), (TFPoint{1, 1, 1}));
  EXPECT_EQ(viewport->GetViewDirection(), (TFPoint{0, 1, 0}));
  EXPECT_EQ(viewport->GetMSpaceCenter(), (TFPoint{centre.X + 5, centre.Y + 7, centre.Z}));
  EXPECT_EQ(reader.FCount_40, 7);
  EXPECT_EQ(reader.FCount_10, 2);
  EXPECT_EQ(reader.FHandle, 0x40u);
  ASSERT_EQ(viewport->FrozenLayers().Count(), 1);
  EXPECT_EQ(viewport->FrozenLayers()[0], 0x55);
}

}  // namespace entity2_viewport_test
