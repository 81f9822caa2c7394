// Readers of the old-style polylines (2D, 3D, polygon mesh, face mesh), their vertices and face records, and of the
// light-weight polyline, whose vertices are made here from its inline data.
#include <cmath>

#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"

// ---------------------------------------------------------------------------------------------------------------
// Old-style polylines.

void TdwgPolyline::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (FCorrectData) ReadChildHandles(ACursor, 0);
}

void TdwgPolyline::ReadOwnedCount(TdwgBitStream& ACursor)
{
  if (FReader->FVersion >= acR2004) FSubEnts = ACursor.ReadBL();
}

void TdwgPolyline::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& polyline = DwgModelAs<TkvDXFPolyline>(FEntity);
  // The flags say what the vertices are (curve fit 2, spline fit 4: the frame is not drawn) and how the pattern runs
  // (128); the curve type is the kind of spline fitted.
  const int32_t flags = ACursor.ReadBS();
  const int32_t kept = PolylineFlagCurveFit | PolylineFlagSplineFit | PolylineFlagLinetypeGen;
  polyline.SetFlags(polyline.GetFlags() | (flags & kept));
  polyline.SetSmoothType(ACursor.ReadBS());
  polyline.SetStartWidth(ACursor.ReadBD());
  polyline.SetEndWidth(ACursor.ReadBD());
  polyline.SetZThick(ACursor.ReadBT());
  polyline.SetElevation(ACursor.ReadBD());
  polyline.SetExtrusion(ACursor.ReadBE());
  if (flags & PolylineFlagClosed) polyline.SetClosed(true);
  ReadOwnedCount(ACursor);
}

void TdwgPolyline3D::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& polyline = DwgModelAs<TkvDXFPolyline>(FEntity);
  // The curve type: the smooth type of the spline fitted to the vertices (5 quadratic, 6 cubic), 0 for none.
  polyline.SetDWGCurveType3D(ACursor.ReadRC());
  polyline.SetFlags(polyline.GetFlags() | PolylineFlag3D);
  if (ACursor.ReadRC() & PolylineFlagClosed) polyline.SetClosed(true);
  ReadOwnedCount(ACursor);
}

void TdwgPolyMesh::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& polyline = DwgModelAs<TkvDXFPolyline>(FEntity);
  const int32_t flags = ACursor.ReadBS();
  // The mesh bit is kept on whatever the stored word says: the model tells meshes by it.
  polyline.SetFlags(flags | PolylineFlagMesh);
  polyline.SetSmoothType(ACursor.ReadBS());
  TkvDXFPolyline::TFileMeshCounts counts;
  counts.M = ACursor.ReadBS();
  counts.N = ACursor.ReadBS();
  counts.DensityM = ACursor.ReadBS();
  counts.DensityN = ACursor.ReadBS();
  polyline.SetFileMeshCounts(counts);
  ReadOwnedCount(ACursor);
}

void TdwgPFace::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& polyline = DwgModelAs<TkvDXFPolyline>(FEntity);
  polyline.SetFlags(PolylineFlagPolyface);
  polyline.SetMeshM(ACursor.ReadBS());
  polyline.SetMeshN(ACursor.ReadBS());
  ReadOwnedCount(ACursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Vertices.

void TdwgVertex::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& vertex = DwgModelAs<TkvDXFVertex>(FEntity);
  vertex.SetFlags(ACursor.ReadRC());
  vertex.SetPoint(ACursor.Read3BD());
}

void TdwgVertex2D::ReadEntityData(TdwgBitStream& ACursor)
{
  TdwgVertex::ReadEntityData(ACursor);
  auto& vertex = DwgModelAs<TkvDXFVertex>(FEntity);
  const double start = ACursor.ReadBD();
  if (start < 0) {
    // A negative start width stands for both widths; no end width follows.
    vertex.SetStartWidth(std::fabs(start));
    vertex.SetEndWidth(std::fabs(start));
  } else {
    vertex.SetStartWidth(start);
    vertex.SetEndWidth(ACursor.ReadBD());
  }
  vertex.SetBulge(ACursor.ReadBD());
  if (FReader->FVersion >= acR2010) (void)ACursor.ReadBL();  // vertex id
  vertex.SetTangent(ACursor.ReadBD() * DwgRadToDegrees);  // the curve-fit tangent direction
}

void TdwgVertexFace::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& vertex = DwgModelAs<TkvDXFVertex>(FEntity);
  vertex.SetFlags(128);
  vertex.SetPolyFaceVertexIndex1(ACursor.ReadBS());
  vertex.SetPolyFaceVertexIndex2(ACursor.ReadBS());
  vertex.SetPolyFaceVertexIndex3(ACursor.ReadBS());
  vertex.SetPolyFaceVertexIndex4(ACursor.ReadBS());
}

// ---------------------------------------------------------------------------------------------------------------
// LWPOLYLINE.

namespace {

constexpr int32_t DwgLwExtrusion = 0x1;
constexpr int32_t DwgLwThickness = 0x2;
constexpr int32_t DwgLwConstWidth = 0x4;
constexpr int32_t DwgLwElevation = 0x8;
constexpr int32_t DwgLwBulges = 0x10;
constexpr int32_t DwgLwWidths = 0x20;
constexpr int32_t DwgLwLinetypeGen = 0x100;
constexpr int32_t DwgLwClosed = 0x200;
constexpr int32_t DwgLwVertexIds = 0x400;

}  // namespace

void TdwgLWPline::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& polyline = DwgModelAs<TkvDXFLWPolyline>(FEntity);
  const bool pointsAsRD = FReader->FVersion < acR2000;
  const int32_t f = ACursor.ReadBS();
  if (f & DwgLwClosed) polyline.SetClosed(true);
  int32_t flags = polyline.GetFlags() & ~PolylineFlagLinetypeGen;
  if (f & DwgLwLinetypeGen) flags |= PolylineFlagLinetypeGen;
  polyline.SetFlags(flags);
  if (f & DwgLwConstWidth) polyline.SetGlobalWidth(ACursor.ReadBD());
  if (f & DwgLwElevation) polyline.SetElevation(ACursor.ReadBD());
  if (f & DwgLwThickness) polyline.SetZThick(ACursor.ReadBD());
  if (f & DwgLwExtrusion) polyline.SetExtrusion(ACursor.Read3BD());
  const int32_t count = ACursor.ReadBL();
  // The counts come in the order of their lists: bulges, vertex ids (R2010 on), widths.
  const int32_t bulges = (f & DwgLwBulges) ? ACursor.ReadBL() : 0;
  const int32_t ids = (f & DwgLwVertexIds) ? ACursor.ReadBL() : 0;
  const int32_t widths = (f & DwgLwWidths) ? ACursor.ReadBL() : 0;
  // A point takes at least four bits (two DD), 128 as two RD; a bulge or an id two, a width pair four.
  ACursor.RequireCount(count, pointsAsRD ? 128 : 4);
  std::vector<TkvDXFVertex*> vertices;
  vertices.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  // The vertex list is made its final size at once (the count is bounded by the bits left, checked above).
  if (count > 0) polyline.Vertexes().SetCapacity(polyline.VertexCount() + count);
  TF2DPoint previous{};
  for (int32_t i = 0; i < count; ++i) {
    TF2DPoint p;
    if (i == 0 || pointsAsRD) {
      p = ACursor.Read2RD();
    } else {
      p.X = ACursor.ReadDD(previous.X);
      p.Y = ACursor.ReadDD(previous.Y);
    }
    previous = p;
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint({p.X, p.Y, 0});
    TkvDXFVertex* raw = vertex.get();
    if (polyline.AddEntity(raw) < 0) continue;
    vertex.release();
    vertices.push_back(raw);
  }
  ACursor.RequireCount(bulges, 2);
  for (int32_t i = 0; i < bulges; ++i) {
    const double bulge = ACursor.ReadBD();
    if (static_cast<size_t>(i) < vertices.size()) vertices[i]->SetBulge(bulge);
  }
  // The model keeps no vertex ids: they are read past, so that the widths after them are read right.
  ACursor.RequireCount(ids, 2);
  for (int32_t i = 0; i < ids; ++i) (void)ACursor.ReadBL();
  ACursor.RequireCount(widths, 4);
  for (int32_t i = 0; i < widths; ++i) {
    const double start = ACursor.ReadBD();
    const double end = ACursor.ReadBD();
    if (static_cast<size_t>(i) < vertices.size()) {
      vertices[i]->SetStartWidth(start);
      vertices[i]->SetEndWidth(end);
    }
  }
}
