// HATCH and MPOLYGON records of R13-and-later files.
#include <cmath>

#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "document/DXFConv.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMPolygon.h"

namespace {

// The least bits of the items whose counts the file gives: a BL or BD is at least two bits, an RC eight, a 2RD 128.
constexpr uint64_t DwgHatchPathBits = 2 + 2;       // flags and a count or type
// An edge of an unknown type is only its type byte, so eight bits is the true minimum; a larger
// figure would refuse paths that ReadBoundaryPaths accepts.
constexpr uint64_t DwgHatchEdgeBits = 8;           // the edge type
constexpr uint64_t DwgHatchVertexBits = 128;       // 2RD
// 2 + 4 + 4 + 2: angle, base point, offset and dash count. The dashes themselves are checked
// separately, line by line.
constexpr uint64_t DwgHatchPatternLineBits = 12;   // BD, 2BD, 2BD, BS
constexpr uint64_t DwgHatchColorBits = 4;          // BD and CMC

}  // namespace

// --- HATCH -------------------------------------------------------------------------------------------------------

void TdwgHatch::ReadData(TdwgBitStream& ACursor)
{
  // The base step reads the common data and the kind's own, so FSourceCounts is filled when it
  // returns. The handles follow in the same path order. An MPOLYGON adds no counts, and the loop
  // below then does nothing.
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  // Taken from FEntity only now, because ApplySolidFill may have put another object there during
  // the base step.
  auto* polygon = EntityAs<TkvCADCurvePolygon>(FEntity);
  if (!polygon) return;
  // Each handle takes a byte at least; a list the handle stream cannot hold leaves the hatch without it (and no
  // longer associative) rather than losing the hatch.
  for (size_t p = 0; p < FSourceCounts.size(); ++p) {
    const int32_t count = FSourceCounts[p];
    if (count <= 0) continue;
    // Five handles with 32 bits left fail, since 32 / 8 = 4. The return gives up the later paths
    // as well: their handles would start at an unknown place in the stream.
    if (!FPHnds || static_cast<uint64_t>(count) > FPHnds->BitsLeft() / 8) {
      polygon->SetAssociative(false);
      return;
    }
    Tkv2DBoundaryList* path = static_cast<int>(p) < polygon->BoundaryDataCount()
                                  ? polygon->GetBoundaryData(static_cast<int>(p))
                                  : nullptr;
    for (int32_t i = 0; i < count; ++i) {
      // Read even when there is no path to take it, so that the next path's handles start at the
      // right place.
      const uint64_t handle = ReadHandle();
      if (path) path->AddSourceHandle(handle);
    }
  }
}

// The fields are taken strictly in file order, as each read starts where the one before ended. The
// steps in which an MPOLYGON differs are virtual (ApplySolidFill, ReadAssociativity,
// ReadBoundaryPaths, ReadFillExtras, ReadStyleAndPatternType), so a change of order here affects
// both kinds.
void TdwgHatch::ReadEntityData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  if (version >= acR2004) ReadGradient(ACursor);
  if (version >= acR2007) DwgModelAs<TkvCADPolyPolygon>(FEntity).SetHatchName(ReadText());
  {
    // The reference lives in its own block because ApplySolidFill below may free the object it
    // refers to. Later steps fetch the model from FEntity again for the same reason.
    auto& polygon = DwgModelAs<TkvCADCurvePolygon>(FEntity);
    polygon.SetElevation({0, 0, ACursor.ReadBD()});
    polygon.SetExtrusion(ACursor.Read3BD());
  }
  if (version < acR2007) DwgModelAs<TkvCADPolyPolygon>(FEntity).SetHatchName(ReadText());
  // Must run before the paths, style and seed points are stored: for a solid HATCH they belong in
  // the object that replaces the first one.
  ApplySolidFill(ACursor.ReadBit() != 0);
  ReadAssociativity(ACursor);
  const bool pixelSize = ReadBoundaryPaths(ACursor);
  ReadStyleAndPatternType(ACursor);
  // A solid HATCH is no longer a TkvCADHatch at this point, so ReadPatternData would raise
  // EdwgError on it.
  if (!DwgModelAs<TkvCADPolyPolygon>(FEntity).GetSolidFill()) ReadPatternData(ACursor);
  // Present only when a path asked for it. The value is not kept, but it must be consumed or the
  // fields after it would be read from the wrong bit.
  if (pixelSize) (void)ACursor.ReadBD();
  ReadFillExtras(ACursor);
  const int32_t seeds = ACursor.ReadBL();
  ACursor.RequireCount(seeds, DwgHatchVertexBits);
  std::vector<TF2DPoint> points;
  for (int32_t i = 0; i < seeds; ++i) points.push_back(ACursor.Read2RD());
  if (auto* polygon = EntityAs<TkvCADCurvePolygon>(FEntity)) polygon->SetSeedPoints(std::move(points));
}

// For a HATCH the solid fill is expressed by the model's class: the TkvCADHatch gives way to a
// plain TkvCADCurvePolygon. Without the solid bit the object stays as it is.
void TdwgHatch::ApplySolidFill(bool ASolid)
{
  if (!ASolid) return;
  const auto& hatch = DwgModelAs<TkvCADHatch>(FEntity);
  TObjectPtr<TkvDXFEntity> polygon(new TkvCADCurvePolygon());
  // What was read so far is handed over here. The hatch reference dies inside ReplaceModelObject
  // and must not be used after that call.
  polygon->AssignEntity(&hatch);
  polygon->SetHandle(hatch.GetHandle());
  ReplaceModelObject(std::move(polygon));
}

// Takes over ANew and makes it the reader's model object. The object map must follow, as it is
// what other records use to find an entity by its handle.
void TdwgHatch::ReplaceModelObject(TObjectPtr<TkvDXFEntity> ANew)
{
  TdwgReader& reader = *FReader;
  // Holds the former object until the method returns, so its address can still be compared with
  // the map's elements.
  TObjectPtr<TkvDXFEntity> old(FEntity);
  reader.FConverter->DoCreate(ANew.get());
  FEntity = ANew.release();
  // The map holds the object registered before its data was read: the new one takes its place there (found by the
  // handle, else by a search, so that no element keeps the freed object).
  const int index = reader.FObjMap.IndexOfHandle(FHandle);
  // The element found by handle is changed only if it really holds the former object; another
  // record may have the same handle.
  if (index >= 0 && reader.FObjMap.GetMapElement(index).Obj == old.get()) {
    reader.FObjMap.SetObject(index, FEntity);
    return;
  }
  for (int i = 0; i <= reader.FObjMap.Count(); ++i)
    if (reader.FObjMap.GetMapElement(i).Obj == old.get()) reader.FObjMap.SetObject(i, FEntity);
}

// Only the HATCH record has this bit. ReadData may still clear the property later, when the source
// handles do not fit.
void TdwgHatch::ReadAssociativity(TdwgBitStream& ACursor)
{
  DwgModelAs<TkvCADCurvePolygon>(FEntity).SetAssociative(ACursor.ReadBit() != 0);
}

// A HATCH has nothing at this place; the MPOLYGON override reads its fill colour and offset here.
void TdwgHatch::ReadFillExtras(TdwgBitStream& ACursor)
{
  (void)ACursor;
}

void TdwgHatch::ReadStyleAndPatternType(TdwgBitStream& ACursor)
{
  auto& polygon = DwgModelAs<TkvCADCurvePolygon>(FEntity);
  polygon.SetIslandStyle(ACursor.ReadBS());
  polygon.SetPatternType(ACursor.ReadBS());
}

// The fields are read whether or not the gradient flag is set, since they take up room in the
// record either way. The flag only decides at the end whether the name is kept; without a gradient
// the name is left empty.
void TdwgHatch::ReadGradient(TdwgBitStream& ACursor)
{
  auto& polygon = DwgModelAs<TkvCADGradientPolygon>(FEntity);
  const bool gradient = ACursor.ReadBL() != 0;
  (void)ACursor.ReadBL();  // reserved
  polygon.SetGradientAngle(ACursor.ReadBD() * DwgRadToDegrees);
  // The file holds a number, the model a yes or no: 0.0 gives true and 1.0 gives false.
  polygon.SetGradientUseCenter(std::fabs(ACursor.ReadBD()) < 1e-6);
  polygon.SetGradientOneColor(ACursor.ReadBL() != 0);
  polygon.SetGradientTint(ACursor.ReadBD());
  const int32_t colors = ACursor.ReadBL();
  ACursor.RequireCount(colors, DwgHatchColorBits);
  // The count is kept as read, so with three colours it says 3 although only the first two are
  // stored.
  if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEntity)) mpolygon->SetGradientColorCount(colors);
  for (int32_t i = 0; i < colors; ++i) {
    (void)ACursor.ReadBD();  // unused
    const TkvColorCAD color = ReadCMC(ACursor, *FStringReader);
    if (i < 2) polygon.SetGradientColorCAD(i, color);  // a third colour and later ones are not kept
  }
  const UnicodeString name = ReadText();
  polygon.SetGradientName(gradient ? name : UnicodeString());
}

// Reads the paths and returns whether at least one has flag 4, which tells ReadEntityData that a
// pixel size follows the pattern data.
bool TdwgHatch::ReadBoundaryPaths(TdwgBitStream& ACursor)
{
  auto& polygon = DwgModelAs<TkvCADCurvePolygon>(FEntity);
  const bool polygonKind = polygon.GetEntType() == ceMPolygon;
  bool pixelSize = false;
  const int32_t paths = ACursor.ReadBL();
  ACursor.RequireCount(paths, DwgHatchPathBits);
  for (int32_t p = 0; p < paths; ++p) {
    const int32_t flags = ACursor.ReadBL();
    if (flags & 4) pixelSize = true;
    // Only the low byte is kept with the list: flags 0x107 are stored as 7. The tests on flags use
    // the full value.
    Tkv2DBoundaryList& list = *polygon.AddBoundaryList(static_cast<uint8_t>(flags & 0xFF));
    // Flag 2 marks a path stored as one polyline; without it the path is a counted list of edges,
    // each led by its type byte.
    if (flags & 2) {
      ReadPolylinePath(ACursor, list, polygonKind);
    } else {
      const int32_t edges = ACursor.ReadBL();
      ACursor.RequireCount(edges, DwgHatchEdgeBits);
      for (int32_t e = 0; e < edges; ++e) {
        switch (ACursor.ReadRC()) {
          case 1: AddBoundaryCurve(list, ReadLineEdge(ACursor)); break;
          case 2: AddBoundaryCurve(list, ReadArcEdge(ACursor, false)); break;
          case 3: AddBoundaryCurve(list, ReadArcEdge(ACursor, true)); break;
          case 4: AddBoundaryCurve(list, ReadSplineEdge(ACursor)); break;
          default: break;  // an unknown edge: no curve, no data
        }
      }
    }
    // One entry for each path, zeros included, so that an index in FSourceCounts is also the
    // path's number in ReadData.
    FSourceCounts.push_back(ACursor.ReadBL());  // source boundary objects, whose handles ReadData reads
  }
  return pixelSize;
}

// As in the other edge readers, the smart pointer owns the curve until release, so a read that
// throws leaks nothing. The caller then passes it to the boundary list.
Tkv2DCurve* TdwgHatch::ReadLineEdge(TdwgBitStream& ACursor)
{
  TObjectPtr<Tkv2DLine> line(new Tkv2DLine());
  line->SetStartPoint(ACursor.Read2RD());
  line->SetEndPoint(ACursor.Read2RD());
  return line.release();
}

// Both kinds share one layout, except that the ellipse has its major axis point after the centre.
// AElliptic must match the edge type, or every later field shifts by 128 bits.
Tkv2DCurve* TdwgHatch::ReadArcEdge(TdwgBitStream& ACursor, bool AElliptic)
{
  TObjectPtr<Tkv2DArc> arc(AElliptic ? new Tkv2DEllipse() : new Tkv2DArc());
  arc->SetCenterPoint(ACursor.Read2RD());
  if (AElliptic) {
    auto* ellipse = static_cast<Tkv2DEllipse*>(arc.get());
    // Start and end are angles from the major axis, as a DXF file holds them (in degrees): the edge keeps
    // IsAngleInParam and turns them into its parameters when drawn.
    ellipse->SetMajorPoint(ACursor.Read2RD());
  }
  arc->SetRadius(ACursor.ReadBD());  // the elliptic edge keeps its minor-to-major ratio here
  arc->SetStartParam(ACursor.ReadBD() * DwgRadToDegrees);
  arc->SetEndParam(ACursor.ReadBD() * DwgRadToDegrees);
  arc->SetCounterClockWise(ACursor.ReadBit() != 0);
  return arc.release();
}

Tkv2DCurve* TdwgHatch::ReadSplineEdge(TdwgBitStream& ACursor)
{
  TObjectPtr<Tkv2DSpline> spline(new Tkv2DSpline());
  spline->SetDegree(ACursor.ReadBL());
  const bool rational = ACursor.ReadBit() != 0;
  spline->SetRational(rational);
  spline->SetPeriodic(ACursor.ReadBit() != 0);
  const int32_t knots = ACursor.ReadBL();
  const int32_t controls = ACursor.ReadBL();
  // Both counts stand before either array, so both are checked before anything is added. A knot is
  // a BD, two bits at least.
  ACursor.RequireCount(knots, 2);
  // A rational control point carries a weight: ten of them need at least 10 * 130 = 1300 bits.
  ACursor.RequireCount(controls, DwgHatchVertexBits + (rational ? 2 : 0));
  for (int32_t i = 0; i < knots; ++i) spline->AddKnot(ACursor.ReadBD());
  for (int32_t i = 0; i < controls; ++i) {
    spline->AddControl(ACursor.Read2RD());
    // Each weight directly follows its point in the file, so the two loops cannot be split.
    if (rational) spline->AddWeight(ACursor.ReadBD());
  }
  // Fit data exists from R2010 on. The two tangents are read even when the fit point count is
  // zero.
  if (FReader->FVersion >= acR2010) {
    const int32_t fit = ACursor.ReadBL();
    ACursor.RequireCount(fit, DwgHatchVertexBits);
    for (int32_t i = 0; i < fit; ++i) spline->AddFitPoint(ACursor.Read2RD());
    spline->SetStartTangent(ACursor.Read2RD());
    spline->SetEndTangent(ACursor.Read2RD());
  }
  return spline.release();
}

// AClosedFirst gives the order of the two leading bits. For bits 1, 0 a HATCH path has bulges and
// is open, while an MPOLYGON path is closed and has none.
void TdwgHatch::ReadPolylinePath(TdwgBitStream& ACursor, Tkv2DBoundaryList& AList, bool AClosedFirst)
{
  bool bulges = false, closed = false;
  if (AClosedFirst) {
    closed = ACursor.ReadBit() != 0;
    bulges = ACursor.ReadBit() != 0;
  } else {
    bulges = ACursor.ReadBit() != 0;
    closed = ACursor.ReadBit() != 0;
  }
  const int32_t count = ACursor.ReadBL();
  ACursor.RequireCount(count, DwgHatchVertexBits + (bulges ? 2 : 0));
  TObjectPtr<Tkv2DPolyline> polyline(new Tkv2DPolyline());
  polyline->SetClosed(closed);
  for (int32_t i = 0; i < count; ++i) {
    polyline->AddVertex(ACursor.Read2RD());
    // One bulge for each vertex, or none at all, which keeps the two lists parallel.
    if (bulges) polyline->AddBulge(ACursor.ReadBD());
  }
  AddBoundaryCurve(AList, polyline.release());
}

void TdwgHatch::AddBoundaryCurve(Tkv2DBoundaryList& AList, Tkv2DCurve* AEdge)
{
  if (AEdge) AList.Add(AEdge);
}

// Runs only for a fill that is not solid, and needs a TkvCADHatch as the model.
void TdwgHatch::ReadPatternData(TdwgBitStream& ACursor)
{
  auto& hatch = DwgModelAs<TkvCADHatch>(FEntity);
  TkvCADHatchPatternData& pattern = *hatch.HatchPatternData();
  pattern.SetAngle(ACursor.ReadBD() * DwgRadToDegrees);
  pattern.SetScale(ACursor.ReadBD());
  pattern.SetDoubled(ACursor.ReadBit() != 0);
  const int32_t lines = ACursor.ReadBS();
  ACursor.RequireCount(lines, DwgHatchPatternLineBits);
  for (int32_t i = 0; i < lines; ++i) {
    const double angle = ACursor.ReadBD() * DwgRadToDegrees;
    const TFPoint base = ACursor.Read2BD();
    PkvHatchPatternData line = pattern.AddPatternData({base.X, base.Y, 0}, 1, angle);
    const TFPoint offset = ACursor.Read2BD();
    line->Offset = {offset.X, offset.Y, 0};
    line->DashNum = ACursor.ReadBS();
    // A line without dashes gets no Lines list, so code that walks the dashes must look at DashNum
    // or IsDash first.
    if (line->DashNum != 0) {
      ACursor.RequireCount(line->DashNum, 2);
      line->IsDash = true;
      line->Lines = std::make_unique<TkvDoubleList>();
      for (int32_t d = 0; d < line->DashNum; ++d) line->Lines->Add(ACursor.ReadBD());
    }
  }
}

// --- MPOLYGON ----------------------------------------------------------------------------------------------------

void TdwgMPolygon::ReadEntityData(TdwgBitStream& ACursor)
{
  (void)ACursor.ReadBL();  // version
  // After the version the layout is the hatch's, apart from the steps overridden below.
  TdwgHatch::ReadEntityData(ACursor);
}

// Unlike a HATCH, the object is kept and only marked: the later steps still need a TkvCADMPolygon.
void TdwgMPolygon::ApplySolidFill(bool ASolid)
{
  DwgModelAs<TkvCADMPolygon>(FEntity).SetSolidFill(ASolid);
}

// The record has no such bit; consuming one here would shift everything after it.
void TdwgMPolygon::ReadAssociativity(TdwgBitStream& ACursor)
{
  (void)ACursor;
}

// Every path is a polyline without flags, edge list or source count. The lists get the fixed flags
// 7, which include 2 for a polyline. They include 4 as well, yet the result is false, as no pixel
// size follows.
bool TdwgMPolygon::ReadBoundaryPaths(TdwgBitStream& ACursor)
{
  auto& polygon = DwgModelAs<TkvCADMPolygon>(FEntity);
  const int32_t paths = ACursor.ReadBL();
  ACursor.RequireCount(paths, DwgHatchPathBits);
  for (int32_t p = 0; p < paths; ++p) ReadPolylinePath(ACursor, *polygon.AddBoundaryList(7), true);
  return false;
}

void TdwgMPolygon::ReadFillExtras(TdwgBitStream& ACursor)
{
  auto& polygon = DwgModelAs<TkvCADMPolygon>(FEntity);
  polygon.SetFillColor(ReadCMC(ACursor, *FStringReader));
  const TF2DPoint offset = ACursor.Read2RD();
  polygon.SetOffset({offset.X, offset.Y, 0});
}

// Only the pattern type is stored; there is no island style before it.
void TdwgMPolygon::ReadStyleAndPatternType(TdwgBitStream& ACursor)
{
  DwgModelAs<TkvCADCurvePolygon>(FEntity).SetPatternType(ACursor.ReadBS());
}
