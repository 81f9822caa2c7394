// The writers of the entities that are written as several records or that carry lists: POLYLINE with VERTEX and
// SEQEND records, LWPOLYLINE, curves written as 3D polylines, INSERT (with MINSERT data, attributes and SEQEND),
// ACAD_TABLE with its cells, and DIMENSION.
#include <typeinfo>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvTable.h"

namespace {

// The bits of a polyline's flags that group 70 holds: all 16, those no kind names too, as they were read.
constexpr int32_t PolylineFileFlags = 0xFFFF;

// The kinds of POLYLINE records, each with its own subclasses and groups: a 2D polyline (AcDb2dPolyline, vertices
// AcDb2dVertex with widths and bulges, the normal, thickness and default widths on the polyline), a 3D polyline
// (AcDb3dPolyline, AcDb3dPolylineVertex: points only), a polygon mesh (AcDbPolygonMesh, AcDbPolygonMeshVertex; its
// counts and densities 71 to 74) and a polyface mesh (AcDbPolyFaceMesh, its points AcDbPolyFaceMeshVertex, its faces
// AcDbFaceRecord with the vertex indexes 71 to 74; its counts 71 and 72).
enum class TPolylineKind { Planar, Space, Mesh, Polyface };

TPolylineKind PolylineKindOf(int32_t AFlags)
{
  if ((AFlags & PolylineFlagPolyface) != 0) return TPolylineKind::Polyface;
  if ((AFlags & PolylineFlagMesh) != 0) return TPolylineKind::Mesh;
  return (AFlags & PolylineFlag3D) != 0 ? TPolylineKind::Space : TPolylineKind::Planar;
}

std::string_view PolylineSubclass(TPolylineKind AKind)
{
  switch (AKind) {
    case TPolylineKind::Planar: return "2dPolyline";
    case TPolylineKind::Mesh: return "PolygonMesh";
    case TPolylineKind::Polyface: return "PolyFaceMesh";
    default: return "3dPolyline";
  }
}

// The subclass after AcDbVertex (a polyface mesh's face records have none of these).
std::string_view VertexSubclass(TPolylineKind AKind)
{
  switch (AKind) {
    case TPolylineKind::Planar: return "2dVertex";
    case TPolylineKind::Mesh: return "PolygonMeshVertex";
    case TPolylineKind::Polyface: return "PolyFaceMeshVertex";
    default: return "3dPolylineVertex";
  }
}

}  // namespace

// --- POLYLINE and LWPOLYLINE ----------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteSeqEnd()
{
  const UnicodeString layer0 = u"0";
  AddEntityStart(nullptr, "SEQEND", &layer0);
}

void TkvCADtoDXF::WritePolyline(TkvDXFEntity* AEntity)
{
  auto* curve = EntityAs<TkvCADBasePolyline>(AEntity);
  if (!curve) return;
  auto* polyline = EntityAs<TkvDXFPolyline>(AEntity);
  const int vertices = polyline ? polyline->VertexCount() : 0;
  if (vertices == 0 && curve->PointCount() == 0) return;
  int kind = AEntity->GetEntType() & 0x7F;
  // R13 has no LWPOLYLINE: it is written as the POLYLINE it stands for.
  if (kind == ceLWPolyline && FVersion < acR14) kind = cePolyline;
  const int32_t flags = curve->GetFlags() & PolylineFileFlags;

  if (polyline && kind == cePolyline) {
    // Each kind of polyline has its own subclasses and groups, its vertices theirs (a reader takes the record's kind
    // from its subclass marker and refuses a group that kind does not hold, such as a bulge on a 3D vertex).
    const TPolylineKind polylineKind = PolylineKindOf(flags);
    const bool planar = polylineKind == TPolylineKind::Planar;
    const bool mesh = polylineKind == TPolylineKind::Mesh;
    const uint64_t handle = AddEntityCommon(AEntity, "POLYLINE", PolylineSubclass(polylineKind));
    AddInt(66, 1);
    AddPoint(10, TFPoint{0, 0, polyline->GetElevation()});
    // A 2D polyline keeps its vertices in the coordinates of its normal, which it carries, with its thickness and
    // default widths; 3D polylines and meshes hold world points and none of these.
    const bool global = planar && polyline->GetGlobalWidth() != 0;
    const double startWidth = global ? polyline->GetGlobalWidth() : polyline->GetStartWidth();
    const double endWidth = global ? polyline->GetGlobalWidth() : polyline->GetEndWidth();
    if (planar) AddThickness(polyline->GetZThick());
    AddInt(70, flags);
    if (planar) {
      AddFloat(40, startWidth);
      AddFloat(41, endWidth);
    }
    // Meshes: the vertex counts (a mesh smoothed by a surface: its control frame's), then a polygon mesh's surface
    // densities; a polyface mesh's counts of vertices and faces.
    if (mesh) {
      const TkvDXFPolyline::TFileMeshCounts counts = polyline->GetFileMeshCounts();
      if (counts.M > 0) AddInt(71, counts.M);
      if (counts.N > 0) AddInt(72, counts.N);
      if (counts.DensityM > 0) AddInt(73, counts.DensityM);
      if (counts.DensityN > 0) AddInt(74, counts.DensityN);
    } else if (polylineKind == TPolylineKind::Polyface) {
      if (polyline->GetMeshM() > 0) AddInt(71, polyline->GetMeshM());
      if (polyline->GetMeshN() > 0) AddInt(72, polyline->GetMeshN());
    }
    // The curve or surface that smooths it (a polyface mesh has none).
    if (polylineKind != TPolylineKind::Polyface && polyline->GetSmoothType() != 0)
      AddInt(75, polyline->GetSmoothType());
    if (planar) AddExtrusion(polyline->GetExtrusion());
    const UnicodeString layer = GetLayerName(AEntity);
    const TOwnerScope owner(*this, handle);
    bool leftOut = false;
    for (int i = 0; i < vertices; ++i)
      if (const TkvDXFVertex* vertex = polyline->GetVertex(i))
        leftOut = WriteVertex(*polyline, *vertex, layer, global, startWidth, endWidth) || leftOut;
    WriteSeqEnd();
    if (leftOut)
      AddWarning(WarningLabel(AEntity) +
                 u": the bulges, widths and curve-fit tangents of vertices of a 3D polyline or mesh were left out "
                 u"(only a 2D polyline holds them)");
    return;
  }

  if (polyline && kind == ceLWPolyline) {
    AddEntityHeader(AEntity);
    AddThickness(polyline->GetZThick());
    if (vertices > 0) AddFloat(38, polyline->GetElevation());
    AddInt(90, vertices);
    AddInt(70, flags);
    if (polyline->GetGlobalWidth() != 0) AddFloat(43, polyline->GetGlobalWidth());
    // Widths on some vertices: every vertex carries its two (0 included), as the authoring program writes them; a
    // reader that keeps one width list for all vertices refuses a width of a vertex after one without.
    bool widths = false;
    for (int i = 0; i < vertices && !widths; ++i)
      if (const TkvDXFVertex* vertex = polyline->GetVertex(i))
        widths = vertex->GetStartWidth() != 0 || vertex->GetEndWidth() != 0;
    for (int i = 0; i < vertices; ++i) {
      const TkvDXFVertex* vertex = polyline->GetVertex(i);
      if (!vertex) continue;
      AddPoint2D(10, vertex->GetPoint());
      if (widths) {
        AddFloat(40, vertex->GetStartWidth());
        AddFloat(41, vertex->GetEndWidth());
      }
      if (vertex->GetBulge() != 0) AddFloat(42, vertex->GetBulge());
    }
    AddExtrusion(polyline->GetExtrusion());
    return;
  }

  // Any other curve: a 3D polyline of its computed points. Of the curve's own flags only "closed" means the same on
  // a polyline.
  const TFPointList& points = curve->PolyPoints();
  WritePointsPolyline(AEntity, points.Count(), [&points](int AIndex) { return points.GetItem(AIndex); },
                      (flags & PolylineFlagClosed) != 0, curve->GetZThick());
}

void TkvCADtoDXF::WritePointsPolyline(TkvDXFEntity* AEntity, int ACount, const std::function<TFPoint(int)>& APoint,
                                      bool AClosed, double AThickness)
{
  if (ACount <= 0) return;
  const uint64_t handle = AddEntityCommon(AEntity, "POLYLINE", "3dPolyline");
  AddInt(66, 1);
  AddPoint(10, TFPoint{});
  AddThickness(AThickness);
  AddInt(70, (AClosed ? PolylineFlagClosed : 0) | PolylineFlag3D);
  const UnicodeString layer0 = u"0";
  const TOwnerScope owner(*this, handle);
  for (int i = 0; i < ACount; ++i) {
    AddEntityStart(nullptr, "VERTEX", &layer0);
    AddSubclass("Vertex");
    AddSubclass("3dPolylineVertex");
    AddPoint(10, APoint(i));
    AddInt(70, VertexFlag3D);
  }
  WriteSeqEnd();
}

bool TkvCADtoDXF::WriteVertex(const TkvDXFPolyline& APolyline, const TkvDXFVertex& AVertex,
                              const UnicodeString& ALayerName, bool AGlobalWidth, double AStartWidth,
                              double AEndWidth)
{
  const TPolylineKind kind = PolylineKindOf(APolyline.GetFlags() & PolylineFileFlags);
  const int32_t flags = AVertex.GetFlags();
  // A polyface mesh holds its points (flag 64 set) and its faces (the records of vertex indexes).
  const bool face = kind == TPolylineKind::Polyface && (flags & VertexFlag3DMesh) == 0;
  // The vertex keeps its handle, as every record does.
  AddEntityStart(&AVertex, "VERTEX", &ALayerName);
  if (face) {
    AddSubclass("FaceRecord");
  } else {
    AddSubclass("Vertex");
    AddSubclass(VertexSubclass(kind));
  }
  // The vertex's own colour (by layer unless the file gave it one), its polyline's line type and line weight, which
  // a reader gives the vertex otherwise as BYLAYER. A vertex holds no line weight of its own (the readers say where
  // one differed from its polyline's); the polyline's weight is lost before R2000 with the polyline's.
  AddColor(AVertex.GetColorCAD(), true, &AVertex);
  if (const TkvDXFEntity* lineType = APolyline.GetLineType(); lineType && !IsLinkObject(lineType))
    AddLineTypeName(lineType);
  if (FVersion >= acR2000) AddInt(370, LineWeightToCode(false, APolyline.GetLineWeight()));
  // A 2D polyline's vertices lie at its elevation (the Z of the POLYLINE's 10 point): each vertex carries it as its Z
  // too, as the authoring program writes them, for readers that take a 2D vertex's Z as it stands.
  TFPoint point = AVertex.GetPoint();
  if (kind == TPolylineKind::Planar) point.Z = APolyline.GetElevation();
  AddPoint(10, point);
  const bool widthOrBulge = AVertex.GetStartWidth() != 0 || AVertex.GetEndWidth() != 0 || AVertex.GetBulge() != 0 ||
                            AVertex.GetTangent() != 0;
  if (kind == TPolylineKind::Planar) {
    // A width the vertex does not give is its polyline's default (40 and 41 of the POLYLINE): a width is written
    // where it differs from that, 0 included. A polyline of one width for every segment (its global width) gives
    // none.
    if (!AGlobalWidth && AVertex.GetStartWidth() != AStartWidth) AddFloat(40, AVertex.GetStartWidth());
    if (!AGlobalWidth && AVertex.GetEndWidth() != AEndWidth) AddFloat(41, AVertex.GetEndWidth());
    if (AVertex.GetBulge() != 0) AddFloat(42, AVertex.GetBulge());
  }
  AddInt(70, flags);
  if (kind == TPolylineKind::Planar && AVertex.HasTangent()) AddFloat(50, AVertex.GetTangent());
  if (face && AVertex.HasPolyFaceIndexes())
    for (int i = 1; i <= 4; ++i) AddInt(70 + i, AVertex.GetPolyFaceIndex(i));
  return kind != TPolylineKind::Planar && widthOrBulge;
}

// --- INSERT ---------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteInsert(TkvDXFEntity* AEntity)
{
  auto* insert = EntityAs<TkvDXFInsert>(AEntity);
  if (!insert) return;
  TkvDXFBlock* block = insert->GetBlock();
  if (!block || IsRedlineName(block->GetName()) || LeaveOutBlockCycle(AEntity)) return;
  const uint64_t handle = AddEntityCommon(AEntity, "INSERT", "BlockReference");
  if (insert->HasAttribs()) AddInt(66, 1);
  AddString(2, BlockRefName(block));
  TFPoint position, scale;
  double angle = 0;
  // SVG entities keep their placement in their 2D matrix (their insertion point and scale are not used), and their
  // kind and properties in extended data of the library's own application, whatever the exporter's application:
  // our reader builds them again from it, other readers see the insert of the geometry.
  const bool svg = insert->GetEntClass().EG == gtSVG;
  if (svg && insert->ExtractParamsFromMatrix2D(position, scale, angle)) {
    AddPoint(10, position);
    AddFloat(41, scale.X);
    AddFloat(42, scale.Y);
    AddFloat(43, scale.Z);
    if (angle != 0) AddFloat(50, angle);
    WriteExtData(insert);
  } else {
    AddPoint(10, insert->GetPoint());
    AddFloat(41, insert->GetScale().X);
    AddFloat(42, insert->GetScale().Y);
    AddFloat(43, insert->GetScale().Z);
    if (insert->GetAngle() != 0) AddFloat(50, insert->GetAngle());
    AddExtrusion(insert->GetExtrusion());
    if (svg || !FXDataAppName.empty()) WriteExtData(insert);
  }
  if (typeid(*insert) == typeid(TkvCADMInsert)) {
    const auto* array = static_cast<const TkvCADMInsert*>(insert);
    AddInt(70, array->GetNumCols());
    AddInt(71, array->GetNumRows());
    AddFloat(44, array->GetColSpacing());
    AddFloat(45, array->GetRowSpacing());
  }
  if (!insert->HasAttribs()) return;
  const TOwnerScope owner(*this, handle);
  for (int i = 0; i < insert->GetCount(); ++i) WriteText(insert->GetEntity(i));
  WriteSeqEnd();
}

// --- ACAD_TABLE -----------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteAcadTable(TkvDXFEntity* AEntity)
{
  auto* table = EntityAs<TkvDXFAcadTable>(AEntity);
  if (!table) return;
  TkvDXFBlock* block = table->GetBlock();
  const TkvDXFAcadTableStyle* style = table->GetTableStyle();
  // Without a style, and for versions that have no table entity, the table goes out as the insert of its block.
  if (!style || FVersion < acR2000) {
    if (FVersion < acR2000)
      NoteKindDrawn(u"ACAD_TABLE", AEntity);
    else
      NoteKindDrawn(u"ACAD_TABLE", AEntity, u"the table names no table style");
    WriteInsert(AEntity);
    return;
  }
  if (!block || IsRedlineName(block->GetName()) || LeaveOutBlockCycle(AEntity)) return;
  AddEntityCommon(AEntity, "ACAD_TABLE", "BlockReference");
  if (table->HasAttribs()) AddInt(66, 1);
  AddString(2, BlockRefName(block));
  AddPoint(10, table->GetPoint());
  const TFPoint& scale = table->GetScale();
  if (scale.X != 1 || scale.Y != 1 || scale.Z != 1) {
    AddFloat(41, scale.X);
    AddFloat(42, scale.Y);
    AddFloat(43, scale.Z);
  }
  if (table->GetAngle() != 0) AddFloat(50, table->GetAngle());
  AddSubclass("Table");
  AddHandleValue(342, ObjectHandle(style));
  if (const uint64_t record = FindBlockHandle(block); record != 0) AddHandleValue(343, record);
  AddInt(90, table->GetFlags());
  const int rows = table->GetNumRows();
  const int cols = table->GetNumCols();
  AddInt(91, rows);
  AddInt(92, cols);
  for (int r = 0; r < rows; ++r) AddFloat(141, table->GetRowHeight(r));
  for (int c = 0; c < cols; ++c) AddFloat(142, table->GetColWidth(c));
  // The borders in the order top, right, bottom, left.
  static constexpr int Borders[] = {CellBorderTop, CellBorderRight, CellBorderBottom, CellBorderLeft};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      TkvAcadTableCell* cell = table->GetCell(c, r);
      if (!cell) continue;
      const TkvAcadTableCellStyle* own = cell->CellProps();
      AddInt(171, cell->GetIsTextType() ? 1 : 2);
      AddInt(172, cell->GetFlags());
      AddInt(173, cell->GetMergedValue());
      AddInt(174, cell->GetAutoFit() ? 1 : 0);
      AddInt(175, cell->GetMergedWidth());
      AddInt(176, cell->GetMergedHeight());
      AddInt(177, cell->GetOverrideFlag());
      AddInt(178, cell->GetVirtualEdgeFlag() ? 1 : 0);
      AddFloat(145, cell->GetRotation());
      if (cell->GetIsTextType()) AddString(1, cell->GetText());
      if (const TkvDXFEntity* textStyle = cell->GetTextStyle(); textStyle && !IsLinkObject(textStyle))
        AddString(7, NameInFile(csStyles, textStyle->GetName()));
      if ((cell->GetOverrideFlag() & CellOverrideTextHeight) != 0) AddFloat(140, cell->GetTextHeight());
      if (own && own->IsPropSet(cpkCellAlignment)) AddInt(170, cell->GetCellAlignment());
      if (own && own->IsPropSet(cpkTextColor)) AddInt(64, ColorCADToACI(cell->GetTextColor()));
      if (cell->GetBkColorOn()) AddInt(63, ColorCADToACI(cell->GetFillColor()));
      for (const int border : Borders) {
        if ((cell->GetFlags() & CellBorderFlagBit(border)) == 0) continue;
        AddInt(274 + border, LineWeightToCode(false, cell->GetBorderLineWeight(border)));
        AddInt(284 + border, cell->GetBorderVisible(border) ? 1 : 0);
        AddInt(64 + border, ColorCADToACI(cell->GetBorderColor(border)));
      }
    }
}

// --- DIMENSION ------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteDimension(TkvDXFEntity* AEntity)
{
  auto* dimension = EntityAs<TkvDXFDimension>(AEntity);
  if (!dimension) return;
  TkvDXFBlock* block = dimension->GetBlock();
  if (!block || LeaveOutBlockCycle(AEntity)) return;
  const TFPoint normal = dimension->GetExtrusion();
  AddEntityHeader(AEntity);
  if (!dimension->GetTextOverride().empty()) AddString(1, dimension->GetTextOverride());
  // Before R11 there are no dimension styles to name.
  if (const TkvDXFEntity* style = dimension->GetStyle(); style && !IsLinkObject(style) && FVersion >= acR11)
    AddString(3, NameInFile(csDimStyles, style->GetName()));
  AddString(2, BlockRefName(block));
  AddPoint(10, dimension->GetDefPoint());
  AddPoint(11, dimension->GetMiddlePoint());
  // The clones' insertion point: a linear dimension's subclass holds it; a dimension of another kind has it where it
  // has one (an R12 file, whose record has no subclasses, may give it to any).
  const TkvDimensionType kind = dimension->GetDimType();
  const bool linear = kind == dmtRotHorVert || kind == dmtAligned || kind == dmtUndefined;
  if (!linear && dimension->GetClonePoint() != TFPoint{}) AddPoint(12, dimension->GetClonePoint());
  AddExtrusion(normal);
  AddInt(70, dimension->GetFlags());
  // The text's attachment, its line spacing and the recorded measurement came with R2000.
  if (FVersion >= acR2000) {
    AddInt(71, dimension->GetAttachmentPoint());
    // Each where it is not what its absence reads as (1).
    if (dimension->GetLineSpacingStyle() != 1) AddInt(72, dimension->GetLineSpacingStyle());
    if (dimension->GetLineSpacingFactor() != 1.0) AddFloat(41, dimension->GetLineSpacingFactor());
    if (dimension->HasActualMeasurement()) AddFloat(42, dimension->GetActualMeasurement());
  } else {
    if (dimension->HasOwnLineSpacing())
      AddWarning(u"the line spacing of dimension texts was left out: the version written holds none");
    // Without the group a reader takes the middle centre (5).
    if (dimension->GetAttachmentPoint() != 5) NoteLoss(elDimensionAttachment, dimension);
  }
  // The flipped arrows came with R2007, whose files give both flags for every dimension.
  if (FVersion >= acR2007) {
    AddInt(74, dimension->GetFlipArrow1() ? 1 : 0);
    AddInt(75, dimension->GetFlipArrow2() ? 1 : 0);
  } else if (dimension->HasFlippedArrow()) {
    NoteLoss(elDimensionFlippedArrows, dimension);
  }
  if (dimension->GetTextRotation() != 0) AddFloat(53, dimension->GetTextRotation());
  // The insert's own angle (the record's insertion rotation), which the reader takes from 54.
  if (dimension->GetAngle() != 0) AddFloat(54, dimension->GetAngle());
  // Before R13 a file gives the leader length only where it has one, to a dimension of any kind; from R13 a radial
  // or diameter dimension's subclass holds it, and a dimension of another kind has none.
  if (FVersion < acR13) {
    if (dimension->GetLeaderLength() != 0) AddFloat(40, dimension->GetLeaderLength());
  } else if (!HoldsLeaderLength(*dimension)) {
    NoteLoss(elDimensionLeaderLength, dimension);
  }
  switch (dimension->GetFlags() & 7) {
    case dmtAngular:
      AddSubclass("2LineAngularDimension");
      AddPoint(13, dimension->GetLinDefPoint1());
      AddPoint(14, dimension->GetLinDefPoint2());
      AddPoint(15, dimension->GetRadDefPoint());
      AddPoint(16, dimension->GetArcDefPoint());
      break;
    case dmtDiameter:
    case dmtRadius:
      AddSubclass((dimension->GetFlags() & 7) == dmtDiameter ? "DiametricDimension" : "RadialDimension");
      AddPoint(15, dimension->GetRadDefPoint());
      if (FVersion >= acR13) AddFloat(40, dimension->GetLeaderLength());
      break;
    case dmtAngular3Point:
      AddSubclass("3PointAngularDimension");
      AddPoint(13, dimension->GetLinDefPoint1());
      AddPoint(14, dimension->GetLinDefPoint2());
      AddPoint(15, dimension->GetRadDefPoint());
      break;
    case dmtOrdinate:
      AddSubclass("OrdinateDimension");
      AddPoint(13, dimension->GetLinDefPoint1());
      AddPoint(14, dimension->GetLinDefPoint2());
      break;
    default:  // rotated, aligned (and kind 7)
      AddPoint(12, dimension->GetClonePoint());
      AddSubclass("AlignedDimension");
      AddPoint(13, dimension->GetLinDefPoint1());
      AddPoint(14, dimension->GetLinDefPoint2());
      // The measured direction and the extension lines' slant.
      if (dimension->GetDimRotation() != 0) AddFloat(50, dimension->GetDimRotation());
      if (dimension->GetObliqueAngle() != 0) AddFloat(52, dimension->GetObliqueAngle());
      if ((dimension->GetFlags() & 7) == dmtRotHorVert) AddSubclass("RotatedDimension");
      break;
  }
  WriteExtData(dimension);
}

// --- MLINE ----------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteMLine(TkvDXFEntity* AEntity)
{
  auto* mline = EntityAs<TkvCADMLine>(AEntity);
  if (!mline) return;
  if (FVersion < acR13) {
    NoteKindDrawn(u"MLINE", AEntity);
    WriteMLinePieces(AEntity);
    return;
  }
  // The whole common group: the multiline's own colour, line type, weight and scale are what its elements drawn by
  // block take.
  AddEntityHeader(AEntity);
  // The style as its MLINESTYLE record names it; without one the document's "STANDARD" style, else the one OBJECTS
  // writes for a drawing without styles.
  const auto* style = EntityAs<TkvMLineStyle>(mline->GetStyle());
  if (!style)
    if (const TkvDXFGroup* styles = GetConverter()->GetSection(csMLineStyles))
      style = EntityAs<TkvMLineStyle>(styles->FindEntByName(u"STANDARD"));
  if (style) {
    AddString(2, style->GetName());
    AddHandleValue(340, ObjectHandle(style));
  } else {
    AddAscii(2, "STANDARD");
    AddHandleValue(340, 0);
  }
  AddFloat(40, mline->GetScaleFactor());
  AddInt(70, mline->GetJustify());
  AddPoint(10, mline->GetStartPoint());
  AddPoint(210, mline->GetExtrusion());
  AddInt(71, mline->GetFlags());
  const int vertices = mline->ItemsCount();
  const int elements = vertices > 0 ? mline->GetItem(0)->ParamsCount() : 0;
  AddInt(73, elements);
  AddInt(72, vertices);
  for (int v = 0; v < vertices; ++v) {
    const TkvMVertex* vertex = mline->GetItem(v);
    AddPoint(11, vertex->GetPoint());
    AddPoint(12, vertex->GetDirection());
    AddPoint(13, vertex->GetMiter());
    for (int e = 0; e < elements; ++e) {
      const int count = vertex->GetPCount(e);
      AddInt(74, count);
      for (int i = 0; i < count; ++i) AddFloat(41, vertex->GetParam(e, i));
      const int fills = vertex->GetFillCount(e);
      AddInt(75, fills);
      for (int i = 0; i < fills; ++i) AddFloat(42, vertex->GetFill(e, i));
    }
  }
}
