// Meshing through the mesh builder: the feed of an ACIS entity's model (bodies, faces, surfaces, edge curves), the
// creator's segments with their generated blocks, and the callbacks the builder calls.
#include <cmath>

#include "document/DXFConv.h"
#include "entities/DXFConvFlat.h"
#include "entities/kvBrepConverter.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"

// Turns ACIS bodies into drawing entities by feeding the mesh builder and receiving its output
// through callbacks. BuildMesh hands over each face's surface and edge curves and opens nested
// segments on a creator. Each segment becomes a generated block plus an insert in the enclosing
// parent, while the line callbacks fill the current parent with polylines and splines. Begin and
// end calls must pair up, because the creator keeps the enclosing block, topology and insert on
// three parallel stacks. A face's position in FIndexFaceMap links its drawn entity to the builder
// context used later for triangles.
KV_IMPLEMENT_CLASS(TkvPolyline3D, TkvDXFSpline)

namespace {

// Two unrelated casts are needed because the base creator makes TkvBrepIndexFace while the SAT
// creator makes TkvDXFACISIndexFace. A null entity yields false.
bool IsIndexFace(const TkvDXFEntity* AEntity)
{
  return dynamic_cast<const TkvDXFACISIndexFace*>(AEntity) || dynamic_cast<const TkvBrepIndexFace*>(AEntity);
}

double IndexFaceArea(const TkvDXFEntity* AEntity)
{
  if (const auto* face = dynamic_cast<const TkvDXFACISIndexFace*>(AEntity)) return face->GetArea();
  if (const auto* face = dynamic_cast<const TkvBrepIndexFace*>(AEntity)) return face->GetArea();
  return 0;
}

// The numbers of the attributes: the general form, "," as decimal separator.
UnicodeString AttributeNumber(double AValue) { return FloatToStrWithSeparator(u',', AValue); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The creator's segments.

UnicodeString TkvCreatorEntityBase::BrepBlockName(const UnicodeString& AName, int32_t ANumber)
{
  static const auto& hex = BuildHexByteTable();
  UnicodeString name = u"kvBrepBlock_";
  for (const char16_t c : AName) {
    // Only these six characters index the table, so the index stays below 64. A literal '$' is
    // copied unchanged, so two different names can give the same text; the search loop in
    // BeginSegment settles such clashes.
    switch (c) {
      case u'#': case u'<': case u'>': case u' ': case u'/': case u'?':
        name += u'$';
        name += hex[c][0];
        name += hex[c][1];
        break;
      default: name += c; break;
    }
  }
  name += u'_';
  // The number closes the name: an empty AName with number 5 gives "kvBrepBlock__5", with two
  // underscores.
  name += AsciiToUnicode(std::to_string(ANumber));
  return name;
}

// Builds an entity that takes line type, scale and layer from the base entity when there is one.
// The result is null when the class cannot be instantiated, so callers that take arbitrary classes
// check it.
TObjectPtr<TkvDXFEntity> TkvCreatorEntityBase::NewEntity(TClass AClass) const
{
  TObjectPtr<TkvDXFEntity> entity = CreateInstance<TkvDXFEntity>(AClass);
  if (!entity) return entity;
  if (auto* insert = dynamic_cast<TkvDXFInsert*>(entity.get())) insert->SetSceneElement(1);
  entity->SetConverter(FConverter);
  if (FBase) {
    entity->SetLineTypeScale(FBase->GetLineTypeScale());
    entity->SetLineType(FBase->GetLineType());
    entity->SetLayer(FBase->GetLayer());
  }
  // An entity placed directly in the base entity carries the base's own colour. Inside a generated
  // block it is ByBlock, so the colour comes from the insert that shows the block.
  entity->SetColorCAD(FBase && GetCurrentParent() == FBase ? FBase->GetColorCAD() : ColorCADByBlock);
  return entity;
}

// Returns a raw pointer the caller must add to a block or free. The face remembers the topology
// current at this moment, so the topology has to be announced before the face's segment begins.
TkvBrepEntity* TkvCreatorEntityBase::CreateIndexFace(int AIndex)
{
  TObjectPtr<TkvBrepIndexFace> face(new TkvBrepIndexFace());
  if (auto* group = dynamic_cast<TkvBrepGroup*>(FBase)) face->SetOwner(group);
  face->SetIndexFaceMap(AIndex);
  face->SetReferenceToTopology(FCurrentTopology);
  return face.release();
}

// The caller owns the result until a parent takes it. ByBlock is set after AssignEntity so that it
// holds whatever colour the assignment brings.
TkvBrepObjectTopology* TkvCreatorEntityBase::CreateTopology(const TFPoint& ACenter, const UnicodeString& AName,
                                                              double AVolume, double AArea)
{
  TObjectPtr<TkvBrepObjectTopology> topology(new TkvBrepObjectTopology());
  if (FBase) topology->AssignEntity(FBase);
  topology->SetColorCAD(ColorCADByBlock);
  if (auto* group = dynamic_cast<TkvBrepGroup*>(FBase)) topology->SetOwner(group);
  topology->SetCenterMass(ACenter);
  topology->SetVolume(AVolume);
  topology->SetArea(AArea);
  topology->SetOriginalName(AName);
  return topology.release();
}

// Works on the face opened by the latest BeginSegment. It does nothing when no face is current,
// for example after EndSegment has cleared it.
void TkvCreatorEntityBase::SetFaceArea(double AArea)
{
  if (auto* face = dynamic_cast<TkvBrepIndexFace*>(FCurrentFace)) face->SetArea(AArea);
}

// Variant for ACIS entities: the face is assigned from the base entity and owned by it, and no
// topology reference is stored. The owner is null when the base is not a TkvDXFACISEntity.
TkvBrepEntity* TkvSatCreatorEntity::CreateIndexFace(int AIndex)
{
  TObjectPtr<TkvDXFACISIndexFace> face(new TkvDXFACISIndexFace());
  if (FBase) face->AssignEntity(FBase);
  face->SetColorCAD(ColorCADByBlock);
  face->SetOwner(dynamic_cast<TkvDXFACISEntity*>(FBase));
  face->SetIndexFaceMap(AIndex);
  return face.release();
}

void TkvSatCreatorEntity::SetFaceArea(double AArea)
{
  if (auto* face = dynamic_cast<TkvDXFACISIndexFace*>(FCurrentFace)) face->SetArea(AArea);
}

// Opens a nested level: a new block, an insert of it in the enclosing parent and, for an index of
// 0 or more, an index face inside the block. Index -2 keeps the current face, while other negative
// values clear it.
void TkvCreatorEntityBase::BeginSegment(const TkvColorCAD& AColor, int AIndexFaceMap, const UnicodeString& AName)
{
  TkvDXFGroup* blocks = FConverter ? FConverter->GetSection(csBlocks) : nullptr;
  // Without a blocks section nothing is pushed and no state changes; EndSegment accepts the
  // resulting empty stacks and null block.
  if (!blocks) return;
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetColorCAD(ColorCADByBlock);
  // A reference into the converter, so numbering continues across creators. The loop still tests
  // each name, since the drawing may already hold a block called that.
  int32_t& counter = FConverter->AddedBrepBlocksCount();
  UnicodeString name;
  do {
    ++counter;
    name = BrepBlockName(AName, counter);
  } while (FConverter->BlockByName(name));
  block->SetName(name);
  // Ownership is released only after the section accepts the block; on refusal the smart pointer
  // frees it.
  if (blocks->AddEntity(block.get()) < 0) return;
  TkvDXFBlock* newBlock = block.release();

  // The three stacks are pushed together and popped together in EndSegment, so their depths must
  // stay equal. At the outermost level the saved values are normally null, which is how EndSegment
  // recognises that level.
  FStackBlock.Push(FCurrentBlock);
  FStackTopology.Push(FCurrentTopology);
  FStackInsert.Push(FCurrentInsert);

  TObjectPtr<TkvDXFEntity> entity = NewEntity(TkvDXFInsert::StaticClass());
  auto* insert = static_cast<TkvDXFInsert*>(entity.release());
  insert->SetBlock(newBlock);
  // Replaces the colour chosen by NewEntity, because the segment's colour belongs on the insert
  // while the block's content stays ByBlock.
  insert->SetColorCAD(AColor);
  // The insert is added while FCurrentBlock is still the enclosing block. Switching to the new
  // block first would make it the current parent of its own insert.
  const TkvDXFEntity* parent = AddEntityToParent(insert);
  // A parent that refused the insert has freed it.
  FCurrentInsert = parent && parent->IndexOfEntity(insert) >= 0 ? insert : nullptr;
  FCurrentBlock = newBlock;

  if (AIndexFaceMap == -2) return;
  FCurrentFace = nullptr;
  if (AIndexFaceMap < 0) return;
  TkvBrepEntity* face = CreateIndexFace(AIndexFaceMap);
  // The face is a raw pointer here, so a refusal has to free it by hand; FCurrentFace then stays
  // null and a later area report is ignored.
  if (newBlock->AddEntity(face) < 0) {
    FreeObject(face);
    return;
  }
  FCurrentFace = face;
}

void TkvCreatorEntityBase::AddAttribute(TkvDXFInsert* AInsert, const UnicodeString& ATag, const UnicodeString& AText)
{
  TObjectPtr<TkvDXFAttrib> attrib(new TkvDXFAttrib());
  attrib->SetTag(ATag);
  attrib->SetValue(AText);
  attrib->SetFlags(AttribFlagInvisible);
  // The matrix is recalculated before use so that the attribute sits where the insert maps the
  // block's origin.
  AInsert->CalcMatrix();
  attrib->SetPoint(TransformPoint(TFPoint{0, 0, 0}, AInsert->GetMatrix()));
  attrib->SetHeight(1);
  if (AInsert->AddEntity(attrib.get()) < 0) return;
  TkvDXFAttrib* raw = attrib.release();
  // Loading follows the successful add, so a refused attribute, already freed by the smart pointer
  // on return, is not touched.
  if (FConverter) FConverter->Loads(raw);
}

// Prepares a face's lines for display, replacing splines of practically no length by a line whose
// two ends are the first fit point.
void TkvCreatorEntityBase::LoadFaceChildren(TkvDXFEntity* AFace)
{
  for (int i = 0; i < AFace->GetCount(); ++i) {
    TkvDXFEntity* child = AFace->GetEntity(i);
    if (const auto* spline = dynamic_cast<const TkvDXFSpline*>(child)) {
      // Sums the chords between fit points. For the points P, P, Q, Q made by CreateEntity this is
      // 0 + |PQ| + 0, so the doubled ends do not distort the length.
      double length = 0;
      for (int k = 1; k < spline->FitCount(); ++k)
        length += std::sqrt(PointDistanceSquared(spline->Fit()[k - 1], spline->Fit()[k]));
      if (length < 1e-9) {
        TObjectPtr<TkvDXFEntity> entity = NewEntity(TkvDXFLine::StaticClass());
        auto* line = static_cast<TkvDXFLine*>(entity.get());
        line->SetPoint(spline->GetFitPoint(0));
        line->SetPoint1(spline->GetFitPoint(0));
        AFace->SetEntity(i, line);
        // Reading the slot back shows whether the replacement was taken. Only then does the line
        // leave the smart pointer and the old spline get freed; otherwise the spline stays and the
        // unused line is freed.
        if (AFace->GetEntity(i) == line) {
          entity.release();
          FreeObject(child);
          child = line;
        }
      }
    }
    if (FConverter) FConverter->Loads(child);
  }
}

// Closes the current level: restores the enclosing state, prunes empty content from the finished
// block, adds the attributes and loads what is left. Inner segments end first, so child blocks are
// already pruned when their parent examines them.
void TkvCreatorEntityBase::EndSegment()
{
  FCurrentFace = nullptr;
  TkvDXFBlock* block = FCurrentBlock;
  TkvDXFInsert* insert = FCurrentInsert;
  if (FStackBlock.Count() > 0) {
    FCurrentBlock = static_cast<TkvDXFBlock*>(FStackBlock.Pop());
    FCurrentTopology = static_cast<TkvBrepObjectTopology*>(FStackTopology.Pop());
    FCurrentInsert = static_cast<TkvDXFInsert*>(FStackInsert.Pop());
  } else {
    FCurrentBlock = nullptr;
    FCurrentTopology = nullptr;
    FCurrentInsert = nullptr;
  }
  // Nothing was opened, or the restored block is the same one, so there is no finished block to
  // process.
  if (!block || block == FCurrentBlock) return;

  int i = 0;
  // The index advances only past children that stay. After a deletion the next child moves into
  // position i, so the continue branches must not step on.
  while (i < block->GetCount()) {
    TkvDXFEntity* child = block->GetEntity(i);
    if (IsIndexFace(child)) {
      // A face that received no lines is dropped. This can empty its block, which then makes the
      // enclosing segment drop the insert and block too.
      if (child->GetCount() == 0) {
        block->DeleteEntity(i);
        FreeObject(child);
        continue;
      }
      LoadFaceChildren(child);
    } else if (auto* childInsert = dynamic_cast<TkvDXFInsert*>(child)) {
      TkvDXFBlock* childBlock = childInsert->GetBlock();
      if (!childBlock || childBlock->GetCount() == 0) {
        block->DeleteEntity(i);
        FreeObject(childInsert);
        // The insert is freed before its block is deleted, so no insert is left pointing at a
        // deleted block.
        if (childBlock && FConverter) FConverter->DeleteBlock(childBlock, true);
        continue;
      }
      if (FTopologyInformation) {
        // The area goes on the insert of the face's block, taken from the first index face found.
        // SetFaceArea must have run before that face's segment ended.
        for (const TkvDXFEntity* entry : *childBlock)
          if (IsIndexFace(entry)) {
            AddAttribute(childInsert, u"Area", AttributeNumber(IndexFaceArea(entry)));
            break;
          }
      }
    }
    if (FConverter) FConverter->Loads(child);
    ++i;
  }

  // The outermost segment left empty: its insert (in the base entity) and its block go as well.
  if (block->GetCount() == 0 && !FCurrentBlock && insert && FBase && FConverter) {
    const int index = FBase->IndexOfEntity(insert);
    // The insert is removed from the base before both objects go, and the return keeps the code
    // below from using them.
    if (index >= 0) {
      FBase->DeleteEntity(index);
      FreeObject(insert);
      FConverter->DeleteBlock(block, true);
      return;
    }
  }

  // Mass properties go on the insert of the segment that holds the topology entity, and only the
  // first one found counts. A volume of zero or less gets no attribute.
  if (insert && FTopologyInformation) {
    if (TkvDXFBlock* insertBlock = insert->GetBlock())
      for (const TkvDXFEntity* entry : *insertBlock)
        if (const auto* topology = dynamic_cast<const TkvBrepObjectTopology*>(entry)) {
          AddAttribute(insert, u"CenterMass", PointToStr(topology->GetCenterMass(), u','));
          if (topology->GetVolume() > 0) AddAttribute(insert, u"Volume", AttributeNumber(topology->GetVolume()));
          AddAttribute(insert, u"Area", AttributeNumber(topology->GetArea()));
          AddAttribute(insert, u"OriginalName", topology->GetOriginalName());
          break;
        }
  }
  // The block is loaded last, once its children are pruned and loaded.
  if (FConverter) FConverter->Loads(block);
}

// Adds one segment to the drawing, extending the parent's latest line entity when possible.
// AIsCreated is true only for a new entity, which the caller must then add to the parent; an
// extended one is already there.
TkvDXFEntity* TkvCreatorEntityBase::CreateEntity(TClass AClass, const TFPoint& AFirst, bool& AIsCreated,
                                                 const TFPoint& ALast)
{
  AIsCreated = false;
  // TkvPolyline3D serves only as a request for an iso line: the entity made is a TkvDXFSpline with
  // the fit-polyline flag.
  const bool isoLine = AClass == TkvPolyline3D::StaticClass();
  if (isoLine) AClass = TkvDXFSpline::StaticClass();
  TkvDXFEntity* parent = GetCurrentParent();
  if (parent && parent->GetCount() > 0) {
    TkvDXFEntity* last = nullptr;
    // Inserts are skipped, so nested segments lying between do not stop a line from being
    // continued.
    for (int i = parent->GetCount() - 1; i >= 0 && !last; --i) {
      TkvDXFEntity* child = parent->GetEntity(i);
      if (!child->IsInsert()) last = child;
    }
    if (last && IsExactClass(last, AClass)) {
      if (auto* spline = dynamic_cast<TkvDXFSpline*>(last)) {
        // A spline continues only where the new segment starts at its last fit point, within 1e-9.
        // Otherwise the code falls through and makes a new spline.
        if (spline->FitCount() > 0 && IsEqualPoints(spline->Fit().Last(), AFirst, 1e-9)) {
          // Each point is stored twice, as in a new spline: A to B gives A, A, B, B, and adding B
          // to C gives A, A, B, B, C, C.
          spline->Fit().Add(ALast);
          spline->Fit().Add(ALast);
          return spline;
        }
      } else if (auto* flat = dynamic_cast<TkvFlatPoly3D*>(last)) {
        // One flat polyline collects separate runs too. Segments A-B, B-C and D-E store A, B, C,
        // D, E, with the flag true at A and D, where a run starts.
        if (!IsEqualPoints(flat->XYLast(), AFirst, 1e-9)) flat->AddSegmentPoint(AFirst, true);
        flat->AddSegmentPoint(ALast, false);
        return flat;
      }
    }
  }
  TObjectPtr<TkvDXFEntity> entity = NewEntity(AClass);
  if (!entity) return nullptr;
  if (auto* spline = dynamic_cast<TkvDXFSpline*>(entity.get())) {
    if (isoLine) spline->SetFlagsExtented(SplineExtFlagFitPolyline);
    spline->Fit().Add(AFirst);
    spline->Fit().Add(AFirst);
    spline->Fit().Add(ALast);
    spline->Fit().Add(ALast);
  } else if (auto* flat = dynamic_cast<TkvFlatPoly3D*>(entity.get())) {
    flat->AddSegmentPoint(AFirst, true);
    flat->AddSegmentPoint(ALast, false);
  }
  AIsCreated = true;
  return entity.release();
}

// ---------------------------------------------------------------------------------------------------------------
// The callbacks.

namespace {

// The first slot of the parameter array must hold a pointer stored as TkvCreatorEntityBase*,
// because the cast back from void* applies no adjustment for a derived type.
TkvCreatorEntityBase* CreatorOfParam(void* AMeshParam)
{
  return AMeshParam ? static_cast<TkvCreatorEntityBase*>(static_cast<void**>(AMeshParam)[0]) : nullptr;
}

bool WithinRange(const TFPoint& P) { return std::fabs(P.X) < 9e9 && std::fabs(P.Y) < 9e9 && std::fabs(P.Z) < 9e9; }

bool IsFinitePoint(const TFPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y) && std::isfinite(P.Z); }

void AddSegment(const TkvMeshSegment& ASegment, TClass AClass)
{
  auto* creator = static_cast<TkvCreatorEntityBase*>(ASegment.Creator);
  if (!creator) return;
  if (!IsFinitePoint(ASegment.First) || !IsFinitePoint(ASegment.Second)) return;
  // A segment is dropped only when both ends are out of range, so one with a single far end is
  // still drawn.
  if (!WithinRange(ASegment.First) && !WithinRange(ASegment.Second)) return;
  bool created = false;
  TkvDXFEntity* entity = creator->CreateEntity(AClass, ASegment.First, created, ASegment.Second);
  // An extended entity already belongs to the parent; adding it again would list it twice.
  if (entity && created) creator->AddEntity(entity);
}

// Scales 0..1 to a byte and clamps: 1.2 gives 306 and becomes 255, while a negative result becomes
// 0.
uint32_t ColorComponent(double AValue)
{
  const int64_t value = Round(AValue * 255);
  return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void MeshDrawWire(const TkvMeshSegment& ASegment) { AddSegment(ASegment, TkvFlatPoly3D::StaticClass()); }

// Passes the marker class so that CreateEntity builds flagged splines, while wires become flat
// polylines.
void MeshDrawISO(const TkvMeshSegment& ASegment) { AddSegment(ASegment, TkvPolyline3D::StaticClass()); }

// Serves two kinds of call. With topology information it only records data on the open segment and
// opens none: -4 sets the current face's area, -3 adds a topology entity, other codes are ignored.
// Without it, a segment is opened with ACode as the face index.
void MeshBeginSegment(void* AMeshParam, int32_t ACode, const TkvMeshSegmentInfo* AInfo)
{
  TkvCreatorEntityBase* creator = CreatorOfParam(AMeshParam);
  if (!creator) return;
  const UnicodeString name = AInfo && AInfo->Name ? CodePageToWideString(AInfo->Name, 0) : UnicodeString();
  if (AInfo && AInfo->TopologyInformation > 0) {
    if (ACode == -4) {
      creator->SetFaceArea(AInfo->Area);
    } else if (ACode == -3) {
      TkvBrepObjectTopology* topology = creator->CreateTopology(AInfo->CenterMass, name, AInfo->Volume, AInfo->Area);
      TkvDXFEntity* parent = creator->AddEntityToParent(topology);
      // The pointer is only compared until the parent is known to hold it, since a refusing parent
      // frees what it was given.
      if (parent && parent->IndexOfEntity(topology) >= 0) {
        topology->SetReferenceToContainer(parent);
        // Faces created from now on refer to this topology, until EndSegment restores the
        // enclosing one.
        creator->SetCurrentTopology(topology);
      }
    }
    return;
  }
  TkvColorCAD color = ColorCADByBlock;
  // Red goes in the low byte: components 1, 0.2 and 0 give 255 + 51 * 256 = 13311. Without a
  // colour the segment stays ByBlock.
  if (AInfo && AInfo->ColorPresent)
    color = ColorValueToColorCAD(ColorComponent(AInfo->Red) | (ColorComponent(AInfo->Green) << 8) |
                                 (ColorComponent(AInfo->Blue) << 16));
  creator->BeginSegment(color, ACode, name);
}

void MeshEndSegment(void* AMeshParam)
{
  if (TkvCreatorEntityBase* creator = CreatorOfParam(AMeshParam)) creator->EndSegment();
}

// Here the first parameter slot holds the receiving TkvDXFGroup, not a creator, so the array must
// be set up for triangle output.
void MeshTriangles(std::span<const TkvMeshTriangle> ATriangles, void* AMeshParam)
{
  auto* group = AMeshParam ? static_cast<TkvDXFGroup*>(static_cast<void**>(AMeshParam)[0]) : nullptr;
  if (!group) return;
  for (const TkvMeshTriangle& triangle : ATriangles) {
    TObjectPtr<TkvDXF3dFace> face(new TkvDXF3dFace());
    face->SetFlags(15);
    face->SetPoint(triangle.Points[0]);
    face->SetPoint1(triangle.Points[1]);
    face->SetPoint2(triangle.Points[2]);
    // A 3D face has four corners, so the triangle's third point is repeated.
    face->SetPoint3(triangle.Points[2]);
    face->SetColorCAD(ColorCADByBlock);
    face->SetLineType(group->GetLineType());
    face->SetLayer(group->GetLayer());
    // A face the group refuses stays with the smart pointer and is freed at the end of the
    // iteration.
    if (group->AddEntity(face.get()) >= 0) face.release();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The feed.

namespace {

// The records of a face's surface; false for a kind the builder takes no record of.
int OfferSurface(TkvContext* AContext, const TkvBrepFace& AFace)
{
  const TkvBrepSurface* surface = AFace.Sufface();
  // The result is the builder's own code, or -1 for a missing or unsupported surface. BuildMesh
  // takes a face only when it is 0.
  if (!surface) return -1;
  const int32_t orientation = AFace.Orientation();
  switch (surface->BrepEntType()) {
    case sePlaneSurface: {
      const auto& s = static_cast<const TkvBrepPlaneSurface&>(*surface);
      TkvMeshPlaneSurface record{s.RootPoint, s.Normal, s.UDeriv, s.ReverseV ? 1 : 0, orientation};
      return kvAddPlaneSurface(AContext, record);
    }
    case seConeSurface: {
      const auto& s = static_cast<const TkvBrepConeSurface&>(*surface);
      TkvMeshConeSurface record{s.Base().Center, s.Base().Normal, s.Base().MajorAxis, s.Base().RadiusRatio,
                                s.SineAngle, s.CosineAngle, s.ReverseU ? 1 : 0, orientation};
      return kvAddConeSurface(AContext, record);
    }
    case seSphereSurface: {
      const auto& s = static_cast<const TkvBrepSphereSurface&>(*surface);
      TkvMeshSphereSurface record{s.Center, s.Radius, s.UVOridir, s.PoleDir, s.ReverseV ? 1 : 0, orientation};
      return kvAddSphereSurface(AContext, record);
    }
    case seTorusSurface: {
      const auto& s = static_cast<const TkvBrepTorusSurface&>(*surface);
      TkvMeshTorusSurface record{s.Center,      s.Normal,          s.MajorRadius, s.MinorRadius,
                                 s.UVOridir,    s.ReverseV ? 1 : 0, orientation};
      return kvAddTorusSurface(AContext, record);
    }
    case seExactSplineSurface: {
      const auto& s = static_cast<const TkvBrepExactSplineSurface&>(*surface);
      // Passes each direction's knots and multiplicities as pointer and count into the surface's
      // own arrays. A closure value of 2 becomes the flag 1, any other value 0.
      const auto direction = [](const TkvBrepBs3Surface& D) {
        return TkvMeshSplineDirection{D.Degree, D.IdentClosere == 2 ? 1 : 0,
                                      {D.Knots.List(), static_cast<size_t>(D.Knots.Count())},
                                      {D.Multiplicities.List(), static_cast<size_t>(D.Multiplicities.Count())}};
      };
      TkvMeshSplineSurface record;
      record.U = direction(s.Bs3SurfaceU());
      record.V = direction(s.Bs3SurfaceV());
      record.ControlPointsUV = {s.ControlPointsUV().List(), static_cast<size_t>(s.ControlPointsUV().Count())};
      record.WeightsUV = {s.WeightsUV().List(), static_cast<size_t>(s.WeightsUV().Count())};
      record.Orientation = orientation;
      return kvAddSplineSurface(AContext, record);
    }
    default:
      return -1;
  }
}

// Offers the edge's curve; false when the edge has none of the kinds the builder takes.
bool OfferEdge(TkvContext* AContext, const TkvBrepEdge& AEdge, int32_t ACoEdgeOrientation)
{
  const TkvBrepCurve* curve = AEdge.Curve();
  if (!curve) return false;
  // The edge's orientation and that of the coedge using it travel separately, since an edge can be
  // used in either direction.
  const TkvMeshEdgePart part{AEdge.StartParam, AEdge.EndParam,       AEdge.PointA,
                             AEdge.PointB,     AEdge.Orientation(), ACoEdgeOrientation};
  // One end at its unbounded limit is enough to mark the curve as unbounded.
  const int32_t unbounded = AEdge.StartParam == SATUnboundedLow() || AEdge.EndParam == SATUnboundedHigh() ? 1 : 0;
  switch (curve->BrepEntType()) {
    case seEllipsCurve: {
      const auto& c = static_cast<const TkvBrepEllipsCurve&>(*curve);
      kvAddEllipse(AContext, TkvMeshEllipseCurve{c.Center, c.Normal, c.MajorAxis, c.RadiusRatio, unbounded, part});
      // True means the curve kind was offered; the builder's own answer is not examined.
      return true;
    }
    case seExactCurve: {
      const TkvBrepBs3Curve& b = static_cast<const TkvBrepExactCurve&>(*curve).Bs3Curve();
      TkvMeshBSplineCurve record;
      record.Degree = b.Degree;
      record.Periodic = b.IdentClosere == 2 ? 1 : 0;
      record.ControlPoints = {b.ControlPoints.List(), static_cast<size_t>(b.ControlPoints.Count())};
      record.Weights = {b.Weights.List(), static_cast<size_t>(b.Weights.Count())};
      record.Knots = {b.Knots.List(), static_cast<size_t>(b.Knots.Count())};
      record.Multiplicities = {b.Multiplicities.List(), static_cast<size_t>(b.Multiplicities.Count())};
      record.Unbounded = unbounded;
      record.Edge = part;
      kvAddBSpline(AContext, record);
      return true;
    }
    case seStraightCurve: {
      const auto& c = static_cast<const TkvBrepStraightCurve&>(*curve);
      kvAddStraight(AContext, TkvMeshStraightCurve{c.Direction, c.Root, unbounded, part});
      return true;
    }
    default:
      return false;
  }
}

// The fields are filled by position, so the order here must match the declaration of
// TkvMeshCallbacks.
TkvMeshCallbacks CallbacksOf(const TkvInitMeshBuilderData& AData)
{
  return {AData.TriangleFunc, AData.MeshParam, AData.NewFaceGroupFunc, AData.BeginSegment, AData.EndSegment};
}

}  // namespace

// Runs in two modes. With a triangle callback it meshes the single face chosen by IndexFaceMap,
// using the context an earlier wire run left in that face. Otherwise it walks the whole model,
// builds the face contexts and produces the segments and lines.
void TkvDXFACISEntity::BuildMesh(const TkvMeshParams& AParams, const TkvInitMeshBuilderData& AData,
                                 double ADeviationCoefficient)
{
  const TkvMeshCallbacks callbacks = CallbacksOf(AData);
  if (AData.TriangleFunc) {
    if (!FIndexFaceMap || AData.IndexFaceMap < 0 || static_cast<size_t>(AData.IndexFaceMap) >= FIndexFaceMap->size())
      return;
    TkvContext* context = (*FIndexFaceMap)[static_cast<size_t>(AData.IndexFaceMap)]->GetContex();
    // A face without a built shape gives no triangles; the wire run clears the context of a face
    // whose meshing returned -1.
    if (!context->Context) return;
    kvInitParser(context, AParams);
    kvEndMakeShape(context, &callbacks);
    return;
  }
  auto* creator = static_cast<TkvCreatorEntityBase*>(AParams.Creator);
  // The creator may be absent; the model is then still fed to the builder without segments being
  // opened here.
  const auto begin = [creator](int AIndexFaceMap) {
    if (creator) creator->BeginSegment(ColorCADByBlock, AIndexFaceMap, UnicodeString());
  };
  const auto end = [creator] {
    if (creator) creator->EndSegment();
  };
  if (FBrepRoot && FIndexFaceMap) {
    FIndexFaceMap->clear();
    // Segments nest as model, shell, face. The first two pass -1 and hold no index face.
    begin(-1);
    for (const auto& body : FBrepRoot->Body()) {
      const TkvMeshShapeData shape{body->Matrix, body->MatrixPlus, 0};
      for (TkvBrepLump* lump : body->Lumps())
        for (TkvBrepShell* shell : lump->Shell()) {
          begin(-1);
          for (TkvBrepFace* face : shell->Face()) {
            if (!face->Sufface()) continue;
            TkvContext* context = face->GetContex();
            if (context->Context) {
              kvInitParser(context, AParams);
              kvEndMakeShape(context, &callbacks);
              continue;
            }
            kvInitContext(context);
            kvInitParser(context, AParams);
            TkvMeshShapeData faceShape = shape;
            // The flag is set from 51 loops upward; 50 loops still give 0.
            faceShape.ManyLoops = face->Loops().Count() > 50 ? 1 : 0;
            kvBeginMakeShape(context, faceShape);
            if (OfferSurface(context, *face) != 0) {
              // The shape was already begun, so it is closed, but without callbacks: a face with a
              // refused surface draws nothing and gets no index.
              kvEndMakeShape(context, nullptr);
              continue;
            }
            // The face is stored before its segment begins, so the index passed is its own
            // position: 0 for the first accepted face, then 1.
            FIndexFaceMap->push_back(face);
            begin(static_cast<int>(FIndexFaceMap->size()) - 1);
            for (TkvBrepLoop* loop : face->Loops()) {
              kvBeginWire(context);
              TkvMeshWireData wire;
              bool accepted = false;
              // OfferEdge stands first in the condition so that each edge reaches the builder.
              // Testing accepted first would skip the edges after the first accepted one. That
              // first edge alone sets the wire's orientations.
              for (TkvBrepCoEdge* coedge : loop->CoEdges())
                for (TkvBrepEdge* edge : coedge->Edges())
                  if (OfferEdge(context, *edge, coedge->Orientation()) && !accepted) {
                    accepted = true;
                    wire = {coedge->Orientation(), edge->Orientation()};
                  }
              kvEndWire(context, wire);
            }
            // The builder reports the face's lines through the callbacks during this call, so the
            // face's segment must still be open and is ended only afterwards.
            const int meshed = kvEndMakeShape(context, &callbacks);
            end();
            // The pointer is cleared after freeing so that triangle mode sees no shape. The face
            // keeps its place in the map, so other faces' indexes stay valid.
            if (meshed == -1) {
              kvFreeContext(context);
              context->Context = nullptr;
            }
          }
          end();
        }
    }
    end();
  }
  TkvBrepEntity::BuildMesh(AParams, AData, ADeviationCoefficient);
}

// Hands the builder a model file by type and name instead of feeding faces. The context is
// initialised on first use and kept, so later calls reuse it with new parameters.
void TkvBrepGroup::BuildMesh(const TkvMeshParams& AParams, const TkvInitMeshBuilderData& AData, double)
{
  TkvContext* context = GetContext();
  if (!context) return;
  if (!context->Context) kvInitContext(context);
  kvInitParser(context, AParams);
  const TkvMeshCallbacks callbacks = CallbacksOf(AData);
  kvFile3DVectFile(context, TkvMeshFileData{AData.File3DType, AData.File3DName, AData.IndexFaceMap, AData.Self},
                   callbacks);
}
