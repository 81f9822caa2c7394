// What records keep that the writers lost before: each case a small drawing as DXF text, checked as read, written as
// R2000 and R2013 DXF and read, and written as DWG and read.
#include <gtest/gtest.h>

#include <string>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvPolylines.h"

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
    SCOPED_TRACE(version);
    const auto polylines = dxftest::Records(dxftest::Groups(dxftest::Write(*read, version)), "POLYLINE");
    ASSERT_EQ(polylines.size(), 2u);
    std::vector<std::string> counts;
    for (const int code : {70, 71, 72, 73, 74, 75}) counts.push_back(dxftest::ValueOf(polylines[0], code));
    EXPECT_EQ(counts, (std::vector<std::string>{"20", "6", "4", "20", "10", "6"}));
  }
}
