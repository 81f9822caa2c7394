// The complex entities of the R2000 writer: INSERT and MINSERT with their attributes, vertices and polylines with
// their SEQEND, dimensions, hatches and MPOLYGON, images and wipeouts with their IMAGEDEF and IMAGEDEF_REACTOR, OLE
// frames.
//
// The records an entity needs besides its own (its SEQEND, attributes, vertices, image reactor) are written from
// here, each finished on its own, so they precede the entity's record in the objects stream; the dispatch finishes
// the entity's record after the writer returns. Angles go out in radians.
//
// Choices where the format needs more than the plain layout:
// - The vertices of 3D polylines and meshes are the world points the document holds, written as they are (no
//   second conversion from the polyline's extrusion).
// - A 2D POLYLINE carries its own polyline flags (closed bit computed), so spline- and curve-fit polylines keep the
//   bits that tell readers their frame vertices are not geometry.
// - A dimension goes out as the record of its kind (ordinate, rotated, aligned, angular by three points or two
//   lines, radius, diameter), so that every kind keeps its own points; a diameter's record holds point 15 before
//   point 10 (as AutoCAD's files and their DXF companions show), a radius's 10 before 15. The record carries the
//   text-position bit (bit 0 of its flags byte: text at its default place) and, for ordinates, the X/Y bit; its
//   style and block references are written for every dimension type.
// - An elliptic hatch edge holds its major axis relative to the centre, as the document does; a spline edge keeps
//   its rational and periodic flags and its weights.
// - An image's clip boundary of any type but 1 is a BL count (0 without points) and the points; type 1 is exactly
//   two corners.
// - Every image definition is written once, however many images refer to it, after every image (its reactors list
//   the IMAGEDEF_REACTOR of each image that has one); ACAD_IMAGE_DICT lists those written. An image's reactor is
//   written under the handle the file gave it, and an image the file gave none gets none.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "dwg-write/CADtoDWG.h"
#include "document/DXFConv.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvBoundaryData.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHatchPattern.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvWipeout.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvSysUtils.h"

namespace {

constexpr double kComplexRadPerDegree = std::numbers::pi / 180.0;
constexpr double kComplexEps = 1e-9;

double ComplexRad(double ADegrees) { return ADegrees * kComplexRadPerDegree; }

// The dimension's text stands where the user put it; its block is its own; an ordinate measures X.
constexpr int32_t ComplexDimUserText = 128;
constexpr int32_t ComplexDimOwnBlock = 32;
constexpr int32_t ComplexDimOrdinateX = 64;
// Boundary-path flags: the path is an outer one; a polyline; derived.
constexpr int32_t ComplexPathExternal = 0x01;
constexpr int32_t ComplexPathPolyline = 0x02;
constexpr int32_t ComplexPathDerived = 0x04;
// Hatch edge types.
constexpr uint8_t ComplexEdgeLine = 1;
constexpr uint8_t ComplexEdgeArc = 2;
constexpr uint8_t ComplexEdgeEllipse = 3;
constexpr uint8_t ComplexEdgeSpline = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shared by the complex writers.

uint64_t TkvCADtoDWG::SeqEndHandleOf(uint64_t AEntityHandle)
{
  FCreatedSeqEnd.SetActivePairValue(apFirst);
  const int index = FCreatedSeqEnd.IndexOf(AEntityHandle);
  if (index >= 0) return FCreatedSeqEnd.GetSecond(index);
  const uint64_t handle = NextHandle();
  FCreatedSeqEnd.AddPair(AEntityHandle, handle);
  return handle;
}

uint64_t TkvCADtoDWG::MadeUpEntryHandle(uint16_t ACode, const UnicodeString& AName)
{
  if (const uint64_t handle = FCreatedElements.HandleOfCodeAndName(ACode, AName)) return handle;
  const uint64_t handle = NextHandle();
  FCreatedElements.AddElement(-1, ACode, 0, nullptr, 0, AName, handle);
  return handle;
}

uint64_t TkvCADtoDWG::HandleForSave(TkvDXFEntity* AEntity)
{
  if (!AEntity) return 0;
  if (AEntity->GetHandle() == 0) {
    AEntity->SetHandle(NextHandle());
    AddEntityWithAddedHandle(AEntity);
  }
  return AEntity->GetHandle();
}

void TkvCADtoDWG::WriteOwnedChildren(TkvDXFEntity* AOwner, const TkvDirectExportData& AData, uint16_t AOwnerCode,
                                     const std::vector<TkvDXFEntity*>& AChildren)
{
  const uint64_t owner = AOwner->GetHandle();
  for (size_t i = 0; i < AChildren.size(); ++i) {
    TkvDirectExportData data = AData;
    data.OwnerHandle = owner;
    data.EntMode = 0;
    data.Owner = AOwner;
    data.OwnerDWGCode = AOwnerCode;
    data.EntDWGCode = 0;
    data.UseEntCode = false;
    data.PrevEntHandle = i > 0 ? AChildren[i - 1]->GetHandle() : 0;
    data.NextEntHandle = i + 1 < AChildren.size() ? AChildren[i + 1]->GetHandle() : 0;
    WriteEntity(AChildren[i], data, false);
  }
}

void TkvCADtoDWG::WriteSeqEndOf(TkvDXFEntity* AOwner, const TkvDirectExportData& AData)
{
  // The second pass of the owner through the dispatch is its SEQEND request.
  TkvDirectExportData data = AData;
  data.OwnerHandle = AOwner->GetHandle();
  data.EntMode = 0;
  data.Owner = AOwner;
  data.PrevEntHandle = 0;
  data.NextEntHandle = 0;
  data.EntDWGCode = 0;
  data.UseEntCode = false;
  WriteEntity(AOwner, data, false);
}

// ---------------------------------------------------------------------------------------------------------------
// INSERT, MINSERT.

void TkvCADtoDWG::WriteDWGInsert(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* insert = EntityAs<TkvDXFInsert>(AEntity);
  RaiseErrorIf(!insert, u"An INSERT record needs a block reference");
  TFPoint position = insert->GetPoint();
  TFPoint scale = insert->GetScale();
  double angle = insert->GetAngle();
  if (insert->GetEntClass().EG == gtSVG) {
    TFPoint p, s;
    double a = 0;
    if (insert->ExtractParamsFromMatrix2D(p, s, a)) {
      position = p;
      angle = a;
      // A degenerate matrix keeps the stored scale.
      if (std::fabs(s.X) > kComplexEps && std::fabs(s.Y) > kComplexEps && std::fabs(s.Z) > kComplexEps) scale = s;
    }
  }
  ABits.Write3BD(position);
  // The short forms stand for exactly the values they give back: a scale near 1 or near X is written as it is.
  if (scale.X == 1 && scale.Y == 1 && scale.Z == 1) {
    ABits.WriteBB(3);
  } else if (scale.Y == scale.X && scale.Z == scale.X) {
    ABits.WriteBB(2);
    ABits.WriteRD(scale.X);
  } else if (scale.X == 1) {
    ABits.WriteBB(1);
    ABits.WriteDD(scale.Y, 1.0);
    ABits.WriteDD(scale.Z, 1.0);
  } else {
    ABits.WriteBB(0);
    ABits.WriteRD(scale.X);
    ABits.WriteDD(scale.Y, scale.X);
    ABits.WriteDD(scale.Z, scale.X);
  }
  ABits.WriteBD(ComplexRad(angle));
  ABits.Write3BD(insert->GetExtrusion());
  // The attributes of a block reference; a dimension's or a table's children are not attributes.
  const bool attributed = (insert->GetEntType() & 0x7F) == ceInsert && insert->HasAttribs();
  ABits.WriteBit(attributed);
  if (ACode == 8) {
    const auto* array = typeid(*insert) == typeid(TkvCADMInsert) ? static_cast<const TkvCADMInsert*>(insert) : nullptr;
    ABits.WriteBS(array ? array->GetNumCols() : 1);
    ABits.WriteBS(array ? array->GetNumRows() : 1);
    ABits.WriteBD(array ? array->GetColSpacing() : 0);
    ABits.WriteBD(array ? array->GetRowSpacing() : 0);
  }

  uint64_t seqEnd = 0;
  std::vector<TkvDXFEntity*> attributes;
  if (attributed) {
    const uint64_t own = insert->GetHandle();
    RaiseErrorIf(own == 0, u"Handle is invalid");
    seqEnd = SeqEndHandleOf(own);
    for (int i = 0; i < insert->GetCount(); ++i)
      if (TkvDXFEntity* attribute = insert->GetEntity(i)) {
        HandleForSave(attribute);
        attributes.push_back(attribute);
      }
    WriteSeqEndOf(insert, AData);
    WriteOwnedChildren(insert, AData, ACode, attributes);
  }

  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({BlockHeaderHandle(insert->GetBlock()), 5});
  if (attributed) {
    AHandles.push_back({attributes.empty() ? 0 : attributes.front()->GetHandle(), 4});
    AHandles.push_back({attributes.empty() ? 0 : attributes.back()->GetHandle(), 4});
    AHandles.push_back({seqEnd, 3});
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Vertices and polylines.

void TkvCADtoDWG::WriteDWGVertex(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  const auto* vertex = EntityAs<TkvDXFVertex>(AEntity);
  RaiseErrorIf(!vertex, u"A VERTEX record needs a vertex");
  if (ACode == 14) {
    for (int i = 1; i <= 4; ++i) ABits.WriteBS(vertex->GetPolyFaceIndex(i));
  } else {
    ABits.WriteRC(static_cast<uint8_t>(vertex->GetFlags() & 0xFF));
    if (ACode == 10) {
      // The point as the vertex holds it: a file that gives its 2D vertices the polyline's elevation as Z keeps it.
      ABits.Write3BD(vertex->GetPoint());
      // A polyline of one width for every segment (its global width) gives each vertex that width.
      const auto* polyline = EntityAs<TkvDXFPolyline>(AData.Owner);
      const double global = polyline ? polyline->GetGlobalWidth() : 0;
      const double start = global != 0 ? global : vertex->GetStartWidth();
      const double end = global != 0 ? global : vertex->GetEndWidth();
      if (start == 0 || start != end) {
        ABits.WriteBD(start);
        ABits.WriteBD(end);
      } else {
        // Equal widths: one negative value stands for both.
        ABits.WriteBD(-std::fabs(start));
      }
      ABits.WriteBD(vertex->GetBulge());
      ABits.WriteBD(vertex->GetTangent() * kvDegToRad);  // the curve-fit tangent direction
    } else {
      // 3D polylines and meshes hold world points (as the DXF writer writes them): written as they are.
      ABits.Write3BD(vertex->GetPoint());
    }
  }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

void TkvCADtoDWG::NotePolylineFlagsLeftOut(const TkvDXFPolyline& APolyline)
{
  if ((APolyline.GetFlags() & ~0xFF) != 0) NoteLoss(elPolylineFlags, &APolyline);
}

void TkvCADtoDWG::WriteDWGPolyline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                   TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* polyline = EntityAs<TkvDXFPolyline>(AEntity);
  RaiseErrorIf(!polyline, u"A POLYLINE record needs a polyline");
  const int32_t closed = polyline->GetClosed() ? 1 : 0;
  if (ACode != 30) NotePolylineFlagsLeftOut(*polyline);
  switch (ACode) {
    case 15: {
      // The polyline's own flags (fit bits kept), its closed bit as the polyline says.
      const int32_t flags = (polyline->GetFlags() & 0xFE) | closed;
      ABits.WriteBS(flags);
      ABits.WriteBS(polyline->GetSmoothType());  // curve type
      if (polyline->GetGlobalWidth() != 0) {
        ABits.WriteBD(polyline->GetGlobalWidth());
        ABits.WriteBD(polyline->GetGlobalWidth());
      } else {
        ABits.WriteBD(polyline->GetStartWidth());
        ABits.WriteBD(polyline->GetEndWidth());
      }
      ABits.WriteBT(polyline->GetZThick());
      ABits.WriteBD(polyline->GetElevation());
      ABits.WriteBE(polyline->GetExtrusion());
      break;
    }
    case 16:
      // The fit is the curve type alone: a polyline fitted without a curve type, or with one but not fitted, loses it.
      if (((polyline->GetFlags() & PolylineFlagSplineFit) != 0) != (polyline->GetSmoothType() > 0))
        NoteLoss(elPolylineFit3D, polyline);
      ABits.WriteRC(polyline->GetDWGCurveType3D());  // curve type: the fitted spline's smooth type, 0 for none
      ABits.WriteRC(static_cast<uint8_t>(closed));
      break;
    case 29:
      ABits.WriteBS(polyline->GetMeshM());
      ABits.WriteBS(polyline->GetMeshN());
      break;
    default: {  // 30
      // The vertex counts (a mesh smoothed by a surface: its control frame's), then the surface densities.
      const TkvDXFPolyline::TFileMeshCounts counts = polyline->GetFileMeshCounts();
      ABits.WriteBS((polyline->GetFlags() & 0xFFFF) | closed);
      ABits.WriteBS(polyline->GetSmoothType());  // curve type
      ABits.WriteBS(counts.M);
      ABits.WriteBS(counts.N);
      ABits.WriteBS(counts.DensityM);
      ABits.WriteBS(counts.DensityN);
      break;
    }
  }

  const uint64_t own = polyline->GetHandle();
  RaiseErrorIf(own == 0, u"Handle is invalid");
  const uint64_t seqEnd = SeqEndHandleOf(own);
  WriteSeqEndOf(polyline, AData);
  std::vector<TkvDXFEntity*> vertices;
  for (int i = 0; i < polyline->VertexCount(); ++i)
    if (TkvDXFVertex* vertex = polyline->GetVertex(i)) {
      HandleForSave(vertex);
      vertices.push_back(vertex);
    }
  WriteOwnedChildren(polyline, AData, ACode, vertices);

  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({vertices.empty() ? 0 : vertices.front()->GetHandle(), 4});
  AHandles.push_back({vertices.empty() ? 0 : vertices.back()->GetHandle(), 4});
  AHandles.push_back({seqEnd, 3});
}

// ---------------------------------------------------------------------------------------------------------------
// DIMENSION.

void TkvCADtoDWG::WriteDWGDimension(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                    TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* dimension = EntityAs<TkvDXFDimension>(AEntity);
  RaiseErrorIf(!dimension, u"A DIMENSION record needs a dimension");
  const int32_t flags = dimension->GetFlags();
  ABits.Write3BD(dimension->GetExtrusion());
  ABits.Write2RD(dimension->GetMiddlePoint());
  ABits.WriteBD(dimension->GetMiddlePoint().Z);  // elevation: the Z of 11 and 16
  // Bit 0: the text stands at its default place; bit 1: the block is this dimension's own (32).
  const int defaultPlace = (flags & ComplexDimUserText) ? 0 : 1, ownBlock = (flags & ComplexDimOwnBlock) ? 2 : 0;
  ABits.WriteRC(static_cast<uint8_t>(8 | defaultPlace | ownBlock));
  ABits.WriteTV(dimension->GetTextOverride(), FCodePage, false);
  ABits.WriteBD(ComplexRad(dimension->GetTextRotation()));
  ABits.WriteBD(0);  // horizontal direction
  ABits.Write3BD(dimension->GetScale());
  ABits.WriteBD(ComplexRad(dimension->GetAngle()));
  ABits.WriteBS(dimension->GetAttachmentPoint());
  ABits.WriteBS(dimension->GetLineSpacingStyle());
  ABits.WriteBD(dimension->GetLineSpacingFactor());
  ABits.WriteBD(dimension->GetActualMeasurement());  // -1 when no file recorded one
  // The flipped arrows came with R2007.
  if (dimension->HasFlippedArrow()) NoteLoss(elDimensionFlippedArrows, dimension);
  if (!HoldsLeaderLength(*dimension)) NoteLoss(elDimensionLeaderLength, dimension);
  // The clones' insertion point lies at the elevation written above.
  ABits.Write2RD(dimension->GetClonePoint());
  if (dimension->GetClonePoint().Z != dimension->GetMiddlePoint().Z) NoteLoss(elDimensionClonePointZ, dimension);
  switch (ACode) {
    case 20:
      ABits.Write3BD(dimension->GetDefPoint());
      ABits.Write3BD(dimension->GetLinDefPoint1());
      ABits.Write3BD(dimension->GetLinDefPoint2());
      ABits.WriteRC((flags & ComplexDimOrdinateX) ? 1 : 0);
      break;
    case 23:
      ABits.Write3BD(dimension->GetDefPoint());
      ABits.Write3BD(dimension->GetLinDefPoint1());
      ABits.Write3BD(dimension->GetLinDefPoint2());
      ABits.Write3BD(dimension->GetRadDefPoint());
      break;
    case 24:
      ABits.Write2RD(dimension->GetArcDefPoint());
      ABits.Write3BD(dimension->GetLinDefPoint1());
      ABits.Write3BD(dimension->GetLinDefPoint2());
      ABits.Write3BD(dimension->GetRadDefPoint());
      ABits.Write3BD(dimension->GetDefPoint());
      break;
    case 25:
      ABits.Write3BD(dimension->GetDefPoint());
      ABits.Write3BD(dimension->GetRadDefPoint());
      ABits.WriteBD(dimension->GetLeaderLength());
      break;
    case 26:
      // A diameter holds the far end of its chord (15) first.
      ABits.Write3BD(dimension->GetRadDefPoint());
      ABits.Write3BD(dimension->GetDefPoint());
      ABits.WriteBD(dimension->GetLeaderLength());
      break;
    default:  // 21 linear, 22 aligned
      ABits.Write3BD(dimension->GetLinDefPoint1());
      ABits.Write3BD(dimension->GetLinDefPoint2());
      ABits.Write3BD(dimension->GetDefPoint());
      ABits.WriteBD(ComplexRad(dimension->GetObliqueAngle()));
      if (ACode != 22) ABits.WriteBD(ComplexRad(dimension->GetDimRotation()));
      break;
  }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  const TkvDXFEntity* style = dimension->GetStyle();
  uint64_t styleHandle = style ? GetTableItemHandle(csDimStyles, style->GetName()) : 0;
  if (styleHandle == 0) styleHandle = GetTableItemHandle(csDimStyles, u"STANDARD");
  if (styleHandle == 0) styleHandle = MadeUpEntryHandle(69, u"STANDARD");
  AHandles.push_back({styleHandle, 5});
  AHandles.push_back({BlockHeaderHandle(dimension->GetBlock()), 5});
}

// ---------------------------------------------------------------------------------------------------------------
// HATCH, MPOLYGON.

void TkvCADtoDWG::WriteHatchEdgePath(TkvDWGBits& ABits, const Tkv2DBoundaryList& APath, bool& ADerived,
                                     std::vector<uint64_t>* ASources)
{
  // The end of a path: the count of the objects it was made from (their handles follow the entity's), when the hatch
  // follows them.
  const auto writeSources = [&] {
    const std::vector<uint64_t>& handles = APath.SourceHandles();
    ABits.WriteBL(ASources ? static_cast<int32_t>(handles.size()) : 0);
    if (ASources) ASources->insert(ASources->end(), handles.begin(), handles.end());
  };
  const std::vector<Tkv2DCurve*>& edges = APath.Edges();
  const auto* polyline = !edges.empty() ? dynamic_cast<const Tkv2DPolyline*>(edges.front()) : nullptr;
  int32_t flags = APath.GetBoundaryType();
  // A path is written in the form its type names; a type naming a polyline without one is an edge path.
  if (!polyline) flags &= ~ComplexPathPolyline;
  if (flags & ComplexPathDerived) ADerived = true;
  ABits.WriteBL(flags);
  if (flags & ComplexPathPolyline) {
    const bool bulges = polyline->HasBulge();
    ABits.WriteBit(bulges);
    ABits.WriteBit(polyline->GetClosed());
    const int count = polyline->GetVertexesCount();
    ABits.WriteBL(count);
    for (int i = 0; i < count; ++i) {
      ABits.Write2RD(polyline->GetVertex(i));
      if (bulges) ABits.WriteBD(polyline->GetBulge(i));
    }
    writeSources();
    return;
  }
  // An edge path; a polyline among other edges has no edge form: its points go out as line edges.
  int count = 0;
  for (const Tkv2DCurve* edge : edges)
    if (edge) count += edge->EdgeType() == EdgeTypePolyline ? std::max(edge->Count() - 1, 0) : 1;
  ABits.WriteBL(count);
  auto lineEdge = [&ABits](const TF2DPoint& AStart, const TF2DPoint& AEnd) {
    ABits.WriteRC(ComplexEdgeLine);
    ABits.Write2RD(AStart);
    ABits.Write2RD(AEnd);
  };
  for (const Tkv2DCurve* edge : edges) {
    if (!edge) continue;
    if (const auto* line = dynamic_cast<const Tkv2DLine*>(edge)) {
      lineEdge(line->StartPoint(), line->EndPoint());
    } else if (const auto* arc = dynamic_cast<const Tkv2DArc*>(edge)) {
      const auto* ellipse = dynamic_cast<const Tkv2DEllipse*>(edge);
      ABits.WriteRC(ellipse ? ComplexEdgeEllipse : ComplexEdgeArc);
      ABits.Write2RD(arc->GetCenterPoint());
      // The major axis relative to the centre; the radius field of an ellipse holds its axis ratio.
      if (ellipse) ABits.Write2RD(ellipse->GetMajorPoint());
      ABits.WriteBD(arc->GetRadius());
      ABits.WriteBD(ComplexRad(arc->GetStartParam()));
      ABits.WriteBD(ComplexRad(arc->GetEndParam()));
      ABits.WriteBit(arc->GetCounterClockWise());
    } else if (const auto* spline = dynamic_cast<const Tkv2DSpline*>(edge)) {
      const int controls = spline->GetControlsCount();
      const bool rational = spline->GetRational() && spline->GetWeightsCount() >= controls;
      ABits.WriteRC(ComplexEdgeSpline);
      ABits.WriteBL(spline->GetDegree());
      ABits.WriteBit(rational);
      ABits.WriteBit(spline->GetPeriodic());
      ABits.WriteBL(spline->GetKnotsCount());
      ABits.WriteBL(controls);
      for (int i = 0; i < spline->GetKnotsCount(); ++i) ABits.WriteBD(spline->GetKnot(i));
      for (int i = 0; i < controls; ++i) {
        ABits.Write2RD(spline->GetControl(i));
        if (rational) ABits.WriteBD((*spline->Weights())[i]);
      }
    } else if (edge->EdgeType() == EdgeTypePolyline) {
      for (int i = 0; i + 1 < edge->Count(); ++i) lineEdge(edge->GetPoints(i), edge->GetPoints(i + 1));
    } else {
      // No edge form: a degenerate line keeps the count right.
      const TF2DPoint p = edge->Count() > 0 ? edge->GetPoints(0) : TF2DPoint{};
      lineEdge(p, p);
    }
  }
  writeSources();
}

void TkvCADtoDWG::WriteDWGHatch(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  const auto* polygon = EntityAs<TkvCADPolyPolygon>(AEntity);
  RaiseErrorIf(!polygon, u"A HATCH record needs a filled area");
  const bool mpolygon = ACode == 3001;
  const auto* curve = EntityAs<TkvCADCurvePolygon>(AEntity);
  const auto* hatch = EntityAs<TkvCADHatch>(AEntity);
  if (mpolygon) ABits.WriteBL(1);  // version
  ABits.WriteBD(curve ? curve->GetElevation().Z : 0);
  ABits.Write3BD(curve ? curve->GetExtrusion() : TFPoint{0, 0, 1});
  ABits.WriteTV(polygon->GetHatchName(), FCodePage, false);
  const bool solid = polygon->GetSolidFill();
  ABits.WriteBit(solid);
  // Associative only where the objects it follows are in the file too.
  const bool associative = !mpolygon && WritesAssociativeHatch(curve);
  std::vector<uint64_t> sources;
  if (!mpolygon) ABits.WriteBit(associative);

  bool derived = false;
  auto pointPaths = [&]() {
    std::vector<const TF2DPointList*> lists;
    for (const auto& points : polygon->Boundaries())
      if (points && points->Count() > 0) lists.push_back(points.get());
    return lists;
  };
  if (mpolygon) {
    // An R2000 MPOLYGON holds no gradient data, no pixel size, no annotated boundary switch and no flags of its paths
    // (a reader takes each as an outer polyline path, 7).
    if (const auto* multi = EntityAs<TkvCADMPolygon>(AEntity)) {
      if (multi->HasGradientData()) NoteLoss(elMPolygonGradient, AEntity);
      if (multi->GetPixelSize() != 0) NoteLoss(elMPolygonPixelSize, AEntity);
      if (multi->GetAnnotatedBoundary()) NoteLoss(elMPolygonAnnotated, AEntity);
      const std::vector<const Tkv2DBoundaryList*> paths = multi->WrittenPaths();
      if (std::any_of(paths.begin(), paths.end(), [](const Tkv2DBoundaryList* APath) {
            return (APath->GetBoundaryType() & 0xFF) != (ComplexPathExternal | ComplexPathPolyline | ComplexPathDerived);
          }))
        NoteLoss(elMPolygonPathFlags, AEntity);
    }
    // Paths that are each one polyline keep their vertices and bulges; otherwise the computed boundaries.
    std::vector<const Tkv2DPolyline*> polylines;
    if (curve)
      for (const Tkv2DBoundaryList* path : curve->WrittenPaths()) {
        const auto& edges = path->Edges();
        const auto* polyline = edges.size() == 1 ? dynamic_cast<const Tkv2DPolyline*>(edges.front()) : nullptr;
        if (!polyline) {
          polylines.clear();
          break;
        }
        polylines.push_back(polyline);
      }
    if (!polylines.empty()) {
      ABits.WriteBL(static_cast<int32_t>(polylines.size()));
      for (const Tkv2DPolyline* polyline : polylines) {
        const bool bulges = polyline->HasBulge();
        ABits.WriteBit(polyline->GetClosed());
        ABits.WriteBit(bulges);
        ABits.WriteBL(polyline->GetVertexesCount());
        for (int i = 0; i < polyline->GetVertexesCount(); ++i) {
          ABits.Write2RD(polyline->GetVertex(i));
          if (bulges) ABits.WriteBD(polyline->GetBulge(i));
        }
      }
    } else {
      const std::vector<const TF2DPointList*> lists = pointPaths();
      ABits.WriteBL(static_cast<int32_t>(lists.size()));
      for (const TF2DPointList* points : lists) {
        ABits.WriteBit(true);   // closed
        ABits.WriteBit(false);  // no bulges
        ABits.WriteBL(points->Count());
        for (int i = 0; i < points->Count(); ++i) ABits.Write2RD(points->GetItem(i));
      }
    }
  } else if (curve) {
    const std::vector<const Tkv2DBoundaryList*> paths = curve->WrittenPaths();
    ABits.WriteBL(static_cast<int32_t>(paths.size()));
    // R2010 edges add the fit points and end tangents; an R2000 edge has no place for them.
    CountFitDataLeftOut(paths);
    for (const Tkv2DBoundaryList* path : paths)
      WriteHatchEdgePath(ABits, *path, derived, associative ? &sources : nullptr);
  } else {
    const std::vector<const TF2DPointList*> lists = pointPaths();
    ABits.WriteBL(static_cast<int32_t>(lists.size()));
    // Outer paths, as the DXF writer gives them.
    for (const TF2DPointList* points : lists) {
      ABits.WriteBL(ComplexPathExternal | ComplexPathPolyline);
      ABits.WriteBit(false);  // no bulges
      ABits.WriteBit(true);   // closed
      ABits.WriteBL(points->Count());
      for (int i = 0; i < points->Count(); ++i) ABits.Write2RD(points->GetItem(i));
      ABits.WriteBL(0);
    }
  }
  if (!mpolygon) ABits.WriteBS(curve ? curve->GetIslandStyle() : 0);
  ABits.WriteBS(HatchPatternType(*polygon));
  if (!solid) {
    const TkvCADHatchPatternData* pattern = hatch ? hatch->HatchPatternData() : nullptr;
    ABits.WriteBD(hatch ? ComplexRad(hatch->GetPatternAngle()) : 0);
    ABits.WriteBD(hatch ? hatch->GetPatternScale() : 1.0);
    ABits.WriteBit(pattern && pattern->GetDoubled());
    const int lines = pattern ? static_cast<int>(pattern->Patterns().size()) : 0;
    ABits.WriteBS(lines);
    for (int i = 0; i < lines; ++i) {
      const TkvHatchPatternData& line = *pattern->Patterns()[static_cast<size_t>(i)];
      ABits.WriteBD(ComplexRad(line.LineAngle));
      ABits.Write2BD(line.BaseP);
      ABits.Write2BD(line.Offset);
      const int dashes = line.Lines ? line.Lines->Count() : 0;
      ABits.WriteBS(dashes);
      for (int d = 0; d < dashes; ++d) ABits.WriteBD((*line.Lines)[d]);
    }
  }
  if (derived) ABits.WriteBD(0.000001);  // pixel size
  if (mpolygon) {
    WriteColor(ABits, curve ? curve->GetFillColor() : AEntity->GetColorCAD(), AEntity);
    ABits.Write2RD(curve ? curve->GetOffset() : TFPoint{});
  }
  const std::vector<TF2DPoint> noSeeds;
  const std::vector<TF2DPoint>& seeds = curve ? curve->GetSeedPoints() : noSeeds;
  ABits.WriteBL(static_cast<int32_t>(seeds.size()));
  for (const TF2DPoint& seed : seeds) ABits.Write2RD(TFPoint{seed.X, seed.Y, 0});
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  for (const uint64_t handle : sources) AHandles.push_back({handle, 4});
}

// ---------------------------------------------------------------------------------------------------------------
// IMAGE, WIPEOUT and their definitions.

TkvDXFImageDef* TkvCADtoDWG::ImageDefinitionOf(TkvDXFEntity* AEntity)
{
  const auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image) return nullptr;
  if (TkvDXFImageDef* exported = image->GetImageDefExport()) return exported;
  return image->ImageDef();
}

uint64_t TkvCADtoDWG::NoteDWGImageDef(TkvDXFImageDef* ADefinition)
{
  if (!ADefinition) return 0;
  const uint64_t handle = HandleForSave(ADefinition);
  for (const auto& written : FWrittenImageDefs)
    if (written.second == handle) return handle;
  UnicodeString name = ImageDefEntryName(*ADefinition);
  // Entry names are unique in their dictionary.
  const bool taken = std::any_of(FWrittenImageDefs.begin(), FWrittenImageDefs.end(),
                                 [&name](const auto& AEntry) { return CompareText(AEntry.first, name) == 0; });
  if (name.empty() || taken) name += (name.empty() ? u"IMAGE" : u"_") + IntToHex(handle, 1);
  FWrittenImageDefs.emplace_back(name, handle);
  FImageDefsToWrite.emplace_back(ADefinition, handle);
  return handle;
}

void TkvCADtoDWG::WriteDWGImageDefs(uint64_t ADictionary)
{
  const uint16_t code = GetClassNumber(u"IMAGEDEF");
  for (const auto& [definition, handle] : FImageDefsToWrite) {
    // Its reactors: the dictionary, then those of the images that show it.
    const std::vector<uint64_t> reactors = ImageReactorsOf(handle);
    TkvDWGBits bits;
    WriteDWGObjectHeader(code, bits, definition, 3, 1 + static_cast<int>(reactors.size()), handle);
    bits.WriteBL(0);  // class version
    bits.Write2RD(definition->SizeToWrite());
    bits.WriteTV(definition->GetFileName(), FCodePage, false);
    bits.WriteBit(true);  // loaded
    bits.WriteRC(definition->GetResolutionUnits());
    bits.Write2RD(definition->PixelSizeToWrite());
    TkvDWGHandleArray handles = {RelativeHandleRef(ADictionary, handle), {ADictionary, 4}};
    for (const uint64_t reactor : reactors) handles.push_back({reactor, 4});
    handles.push_back({XDictionaryReference(definition, handle), 3});
    FinishObjectRecord(bits, handles, code, handle);
  }
  FImageDefsToWrite.clear();
}

void TkvCADtoDWG::WriteDWGImageReactor(uint64_t AHandle, uint64_t AImage)
{
  const uint16_t code = GetClassNumber(u"IMAGEDEF_REACTOR");
  TkvDWGBits bits;
  WriteDWGObjectHeader(code, bits, nullptr, 3, 1, AHandle);
  bits.WriteBL(2);  // class version
  FinishObjectRecord(bits, {{AImage, 4}, {AImage, 4}, {0, 3}}, code, AHandle);
}

void TkvCADtoDWG::WriteDWGImage(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* wipeout = EntityAs<TkvCADWipeout>(AEntity);
  RaiseErrorIf(!wipeout, u"An IMAGE record needs an image or a wipeout");
  ABits.WriteBL(0);  // class version
  ABits.Write3BD(wipeout->GetPoint());
  TFPoint u, size, v;
  GetImageVectors(AEntity, u, size, v);
  ABits.Write3BD(u);
  ABits.Write3BD(v);
  ABits.Write2RD(TFPoint{size.X, size.Y, 0});
  ABits.WriteBS(wipeout->GetFlags() & 0xFFFF);
  ABits.WriteBit(wipeout->GetUseClipping());
  ABits.WriteRC(wipeout->GetBrightness());
  ABits.WriteRC(wipeout->GetContrast());
  ABits.WriteRC(wipeout->GetFade());
  if (wipeout->GetClipInverted()) WarnClipNotInverted(AEntity);
  const uint8_t type = wipeout->GetClippingBoundaryType();
  ABits.WriteBS(type);
  const int points = wipeout->ClipPointsCount();
  if (type == 1) {
    // A rectangle: exactly its two corners.
    for (int i = 0; i < 2; ++i) ABits.Write2RD(i < points ? wipeout->GetClipPoint(i) : TF2DPoint{});
  } else {
    ABits.WriteBL(points > 0 ? GetWipeoutVertexCount(*wipeout) : 0);
    for (int i = 0; i < points; ++i) ABits.Write2RD(wipeout->GetClipPoint(i));
    if (points > 0 && WipeoutNeedsClosingPoint(*wipeout)) ABits.Write2RD(wipeout->GetClipPoint(0));
  }

  uint64_t definition = 0;
  if (ACode != 3002 && HasImageDef(AEntity)) definition = NoteDWGImageDef(ImageDefinitionOf(AEntity));
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({definition, 5});
  // The image's reactor as the file gave it, else none.
  const uint64_t reactor = NoteImageReactor(AEntity, AEntity->GetHandle(), definition);
  AHandles.push_back({reactor, 3});
  if (reactor != 0) WriteDWGImageReactor(reactor, AEntity->GetHandle());
}

// ---------------------------------------------------------------------------------------------------------------
// OLE2FRAME.

void TkvCADtoDWG::WriteDWGOle2Frame(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                    TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  const auto* frame = EntityAs<TkvDXFOle2Frame>(AEntity);
  RaiseErrorIf(!frame, u"An OLE2FRAME record needs an OLE frame");
  const AnsiString& data = frame->GetBinaryData();
  RaiseErrorIf(data.size() > 0x7FFFFF00u, u"The drawing is too large for a DWG file");
  ABits.WriteBS(frame->GetOLEObjectType());
  ABits.WriteBS(0);  // mode
  ABits.WriteBL(static_cast<int32_t>(data.size() + 128));
  const std::array<uint8_t, 128> header = FillOle2FrameData(*frame);
  ABits.WriteBytes(header.data(), static_cast<int64_t>(header.size()));
  if (!data.empty()) ABits.WriteBytes(data.data(), static_cast<int64_t>(data.size()));
  ABits.WriteRC(1);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}
