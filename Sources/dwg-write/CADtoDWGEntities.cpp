// The entity dispatch of the R2000 writer and the records of the simple entities.
//
// WriteEntity picks the type code of an entity (a table by kind, then rules by class: SEQEND pairs of polylines and
// attributed inserts, vertex codes by their polyline, MINSERT, a dimension's record by its kind, MPOLYGON or HATCH,
// how an image goes out), then its route: a record of its own (the simple kinds here, the complex ones in
// CADtoDWGComplex.cpp), the simple entities the DXF writer writes for it too (ExportEntityGroup: a group, a proxy's
// drawing), or an invisible POINT in its place for what neither can express (a pattern, an external reference
// record, a surface, an INSERT of REDLINE, a solid without wireframe). The placeholder a reader keeps for an entity
// whose file stores no graphics for it (a proxy without graphics: WritesNothing) goes out as in DXF, not at all: the
// chain of entities passes over it.
//
// Choices where the format is stricter than a plain copy of the model:
// - TEXT oblique angles are reduced by the shear's period of 180 degrees into (-90, 90): 100 goes out as -80, 200
//   as 20.
// - A SPLINE goes out by its fit points when they define its curve as R2000 readers build it (chord-length knots: its
//   flags say so, or its control points are the ones the fit points give) or when its knots do not number
//   controls + degree + 1 (its control points are then reported left out); otherwise by its control points
//   (periodic is flag 2 of the spline), and fit points it had are reported left out. A spline with neither goes out
//   by its computed points.
// - An ELLIPSE's major axis is the vector from the centre, its start and end are parameters.
// - A VIEWPORT's UCS origin is (0, 0, 0).
// - The points of circles and arcs are written in the coordinates of their normal (the model keeps them in world
//   coordinates once loaded).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace {

// The type code of each entity kind; 0 is resolved by class or becomes a placeholder point.
constexpr uint16_t kDWGEntityCodes[CADEntitiesCount] = {
    0,     // ceEntity
    27,    // cePoint
    19,    // ceLine
    31,    // ceSolid
    32,    // ceTrace
    18,    // ceCircle
    17,    // ceArc
    35,    // ceEllipse
    0,     // cePolyline
    77,    // ceLWPolyline
    36,    // ceSpline
    36,    // ceHelix
    45,    // ceLeader
    7,     // ceInsert
    0,     // ceDimension
    46,    // ceTolerance
    44,    // ceMText
    33,    // ceShape
    1,     // ceText
    3,     // ceAttdef
    2,     // ceAttrib
    28,    // ce3dFace
    3003,  // ceImageEnt
    34,    // ceViewport
    37,    // ceRegion
    39,    // ceBody
    38,    // ce3DSolid
    0,     // cePattern
    78,    // ceGradient
    74,    // ceOle2Frame
    78,    // cePolyPolygon
    78,    // ceGradientPolygon
    78,    // ceCurvePolygon
    78,    // ceHatch
    7,     // ceACADTable
    77,    // ceFlatPoly
    3006,  // ceFlatHatch
    0,     // ceXRef
    3007,  // ceProxy
    0,     // cePath
    3002,  // ceWipeOut
    47,    // ceMLine
    0,     // ceMPolygon
    0,     // ceSurface
    0,     // ceSeqEnd
    0,     // ceSolidObject
    38,    // ceIges
    38,    // ceStep
    38,    // ceBrep
    77,    // ceFlatPoly3D
};
static_assert(ceFlatPoly3D == CADEntitiesCount - 1);

constexpr uint16_t kCodePlaceholder = 3010;
constexpr uint16_t kCodeImageFile = 3004;

// An angle of the model (degrees) as the file holds it.
double DWGRadians(double ADegrees) { return DegreesToRadians(ADegrees); }

// The defining point of a curve in the coordinates of its normal: the model brings it into world coordinates when
// it loads.
TFPoint DWGObjectPoint(const TkvDXFPenLine& AEntity)
{
  TFPoint point = AEntity.GetPoint();
  if (AEntity.IsExtrusionApplied() && AEntity.HasExtrusion()) WCSToOCS(point, AEntity.GetExtrusion());
  return point;
}

// "^I" as a tab and "^J" as a line feed. Only the upper-case letters are the caret codes of those characters: a text
// that holds "^i" holds those two characters, and keeps them.
UnicodeString DWGControlCharacters(const UnicodeString& AText)
{
  UnicodeString result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'^' && i + 1 < AText.size()) {
      const char16_t next = AText[i + 1];
      if (next == u'I') {
        result += u'\t';
        ++i;
        continue;
      }
      if (next == u'J') {
        result += u'\n';
        ++i;
        continue;
      }
    }
    result += AText[i];
  }
  return result;
}

// The point a placeholder stands at: a line's or a polyline's first point, a vertex's point, else the origin.
TFPoint PlaceholderPoint(TkvDXFEntity* AEntity)
{
  if (const auto* line = CachedCast<const TkvDXFLine>(AEntity)) return line->GetPoint();
  if (const auto* vertex = CachedCast<const TkvDXFVertex>(AEntity)) return vertex->GetPoint();
  if (const auto* polyline = CachedCast<const TkvDXFPolyline>(AEntity))
    if (polyline->VertexCount() > 0 && polyline->GetVertex(0)) return polyline->GetVertex(0)->GetPoint();
  if (const auto* curve = CachedCast<const TkvCADBasePolyline>(AEntity))
    if (curve->PointCount() > 0) return curve->GetPolyPoint(0);
  return TFPoint{};
}

// The record of a dimension's kind; a kind the model leaves undefined goes out as a rotated one.
uint16_t DWGDimensionCode(TkvDimensionType AKind)
{
  switch (AKind) {
    case dmtOrdinate: return 20;
    case dmtAligned: return 22;
    case dmtAngular3Point: return 23;
    case dmtAngular: return 24;
    case dmtRadius: return 25;
    case dmtDiameter: return 26;
    default: return 21;
  }
}

// Whether a simple code's record can be written for this entity's class.
bool HasClassOfCode(uint16_t ACode, const TkvDXFEntity* AEntity)
{
  switch (ACode) {
    case 1: return CachedCast<const TkvDXFText>(AEntity) != nullptr;
    case 2:
    case 3: return CachedCast<const TkvDXFAttdef>(AEntity) != nullptr;
    case 17: return CachedCast<const TkvDXFArc>(AEntity) != nullptr;
    case 18: return CachedCast<const TkvDXFCircle>(AEntity) != nullptr;
    case 19: return CachedCast<const TkvDXFLine>(AEntity) != nullptr;
    case 27: return CachedCast<const TkvDXFPoint>(AEntity) != nullptr;
    case 28: return CachedCast<const TkvDXF3dFace>(AEntity) != nullptr;
    case 31:
    case 32: return CachedCast<const TkvDXFSolid>(AEntity) != nullptr;
    case 33: return CachedCast<const TkvDXFShape>(AEntity) != nullptr;
    case 34: return CachedCast<const TkvDXFViewport>(AEntity) != nullptr;
    case 35: return CachedCast<const TkvDXFEllipse>(AEntity) != nullptr;
    case 36: return CachedCast<const TkvDXFSpline>(AEntity) != nullptr;
    case 44: return CachedCast<const TkvDXFMText>(AEntity) != nullptr;
    case 45: return CachedCast<const TkvDXFLeader>(AEntity) != nullptr;
    case 46: return CachedCast<const TkvDXFTolerance>(AEntity) != nullptr;
    case 47: return CachedCast<const TkvCADMLine>(AEntity) != nullptr;
    case 77: return CachedCast<const TkvDXFPolyline>(AEntity) != nullptr;
    default: return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The dispatch.

uint16_t TkvCADtoDWG::ResolveEntityCode(TkvDXFEntity* AEntity, const TkvDirectExportData& AData,
                                        TkvDXFEntity*& ACommon, uint64_t& AHandle)
{
  const int kind = AEntity->GetEntType() & 0x7F;
  uint16_t code = kind < CADEntitiesCount ? kDWGEntityCodes[kind] : 0;
  if ((code == 0 && AData.EntDWGCode != 0) || AData.UseEntCode) code = AData.EntDWGCode;
  ACommon = AEntity;
  AHandle = AEntity->GetHandle();

  // The second call for a polyline or an attributed insert is its SEQEND record.
  const auto seqEndPair = [&](uint16_t AEntityCode) -> uint16_t {
    FCreatedSeqEnd.SetActivePairValue(apFirst);
    const int index = FCreatedSeqEnd.IndexOf(AHandle);
    if (index < 0) {
      FCreatedSeqEnd.AddPair(AHandle, NextHandle());
      return AEntityCode;
    }
    AHandle = FCreatedSeqEnd.GetSecond(index);
    if (AData.Owner) ACommon = AData.Owner;
    return 6;
  };

  if (auto* polyline = CachedCast<TkvDXFPolyline>(AEntity)) {
    const int32_t flags = polyline->GetFlags();
    if (kind == ceLWPolyline)
      code = 77;
    else if (kind != cePolyline)
      code = 16;
    else if (flags & PolylineFlagMesh)
      code = 30;
    else if (flags & PolylineFlagPolyface)
      code = 29;
    else if (flags & PolylineFlag3D)
      code = 16;
    else
      code = 15;
    if (code != 77) code = seqEndPair(code);
  } else if (auto* vertex = CachedCast<TkvDXFVertex>(AEntity)) {
    if (vertex->IsPolyfaceMeshVertex())
      code = 14;
    else if (AData.OwnerDWGCode == 15)
      code = 10;
    else if (AData.OwnerDWGCode == 16)
      code = 11;
    else if (AData.OwnerDWGCode == 30)
      code = 12;
    else
      code = 13;
    if (AData.Owner) ACommon = AData.Owner;
  } else if (kind == ceInsert && CachedCast<TkvDXFInsert>(AEntity) &&
             static_cast<TkvDXFInsert*>(AEntity)->HasAttribs()) {
    code = seqEndPair(typeid(*AEntity) == typeid(TkvCADMInsert) ? 8 : 7);
  } else if (kind == ceInsert && typeid(*AEntity) == typeid(TkvCADMInsert)) {
    code = 8;
  } else if (auto* dimension = CachedCast<TkvDXFDimension>(AEntity)) {
    code = DWGDimensionCode(dimension->GetDimType());
  } else if (CachedCast<TkvCADPolyPolygon>(AEntity)) {
    code = kind == ceMPolygon ? 3001 : 78;
  } else if (kind == ceImageEnt) {
    switch (GetImageExportKind(AEntity, FExportImageFileIndex)) {
      case 0: code = 3003; break;
      case 1: code = 74; break;
      case 2: code = kCodeImageFile; break;
      default: break;
    }
  }
  if (AData.UseEntCode) code = AData.EntDWGCode;
  if (code == 0) code = kCodePlaceholder;
  return code;
}

void TkvCADtoDWG::WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, bool ATemporary)
{
  // A placeholder of an entity the file stores no graphics for goes out as in DXF: not at all.
  if (!AEntity || WritesNothing(AEntity)) return;
  // An entity the check of the drawing left out: the invisible point in its place keeps the chain of entities.
  if (LeftOutByCheck(AEntity)) {
    WritePlaceholderPoint(AEntity, AData);
    return;
  }
  if (EntityAs<TkvDXFBlock>(AEntity)) {
    // A block among the entities of a block or a layout is no entity (the ENDBLK of a block is written by the block's
    // own writer): it is left out, and the references to it are made null with those to every object not written.
    AddWarning(u"the block '" + EscapeForMessage(AEntity->GetName(), 64) +
               u"' stood among the entities of a block or a layout: it was left out");
    return;
  }

  TkvDXFEntity* common = AEntity;
  uint64_t handle = 0;
  const uint16_t code = ResolveEntityCode(AEntity, AData, common, handle);
  const int kind = AEntity->GetEntType() & 0x7F;

  // A dimension that closes a cycle of blocks is left out as an insert is (the invisible point in its place).
  if (kind == ceDimension && LeaveOutBlockCycle(AEntity)) {
    WritePlaceholderPoint(AEntity, AData);
    return;
  }
  // Routes without a record of the entity's own.
  switch (code) {
    case 7:
    case 8:
      // R2000 holds no table entity: a table goes out as the insert of its block.
      if (kind == ceACADTable) NoteKindDrawn(u"ACAD_TABLE", AEntity);
      if (auto* insert = CachedCast<TkvDXFInsert>(AEntity))
        if (const TkvDXFBlock* block = insert->GetBlock(); block && IsRedlineName(block->GetName())) {
          WritePlaceholderPoint(AEntity, AData);
          return;
        }
      // An insert that closes a cycle of blocks is left out; the invisible point in its place keeps the chain of the
      // block's entities as it is.
      if (LeaveOutBlockCycle(AEntity)) {
        WritePlaceholderPoint(AEntity, AData);
        return;
      }
      break;
    case 36:
      // R2000 holds no HELIX (it came with R2007): a helix goes out as the spline of its turns.
      if (kind == ceHelix) NoteKindDrawn(u"HELIX", AEntity);
      break;
    case 37:
    case 38:
    case 39:
    case 3006:
    case 3007:
      WriteEntityGroupOrPlaceholder(AEntity, AData);
      return;
    case 77:
      if (kind == ceFlatPoly || kind == ceFlatPoly3D || !HasClassOfCode(code, AEntity)) {
        WriteEntityGroupOrPlaceholder(AEntity, AData);
        return;
      }
      break;
    case 78:
    case 3001:
      if (CachedCast<TkvCADFill>(AEntity) || !CachedCast<TkvCADPolyPolygon>(AEntity)) {
        WriteEntityGroupOrPlaceholder(AEntity, AData);
        return;
      }
      break;
    case kCodeImageFile: {
      // The picture as a file of its own with a definition made for it, then the image again as an IMAGE.
      const bool saved = SaveImageEntityFile(
          AEntity, AData,
          [this](TkvDXFEntity* AImage, const TkvDirectExportData& AImageData) {
            TkvDirectExportData data = AImageData;
            data.EntDWGCode = 3003;
            data.UseEntCode = true;
            WriteEntity(AImage, data, false);
            return true;
          },
          NextHandle());
      if (!saved) WritePlaceholderPoint(AEntity, AData);
      return;
    }
    case kCodePlaceholder:
      WritePlaceholderPoint(AEntity, AData);
      return;
    default:
      if (!HasClassOfCode(code, AEntity)) {
        WritePlaceholderPoint(AEntity, AData);
        return;
      }
      break;
  }

  if (handle == 0) {
    // An entity read without a handle gets one for this save.
    handle = NextHandle();
    AEntity->SetHandle(handle);
    if (!ATemporary) AddEntityWithAddedHandle(AEntity);
  }

  // The record: its start, the type's data and handles, its end.
  const uint16_t typeCode = MapTypeCode(code);
  TkvDWGBits bits;
  uint8_t ltypeFlags = 0;
  FOwnXDataOnly = common != AEntity;
  FOwnXData = code == 6 ? nullptr : AEntity;
  auto* image = CachedCast<TkvDXFImageEnt>(AEntity);
  if (code >= 3002 && code <= kCodeImageFile && image && image->GetImageDefExport()) {
    // An image saved for this export is written in colour 7; its own colour is put back at once.
    const TkvColorCAD color = AEntity->GetColorCAD();
    AEntity->SetColorCAD(TkvColorCAD{acIndexColor, 7, {}});
    try {
      ltypeFlags = WriteDWGObjectHeader(typeCode, bits, common, AData.EntMode, 0, handle);
    } catch (...) {
      AEntity->SetColorCAD(color);
      throw;
    }
    AEntity->SetColorCAD(color);
  } else {
    // A gradient goes out as the solid fill of its first colour: R2000 holds no gradient.
    TkvColorCAD first;
    std::optional<TkvWrittenColor> written;
    if (code == 78 && GradientAsSolidColor(common, first)) written.emplace(common, first);
    // A vertex writes its polyline's common data with its own colour (by layer unless the file gave it one).
    if (const auto* vertex = CachedCast<TkvDXFVertex>(AEntity); vertex && common != AEntity)
      written.emplace(common, vertex->GetColorCAD());
    ltypeFlags = WriteDWGObjectHeader(typeCode, bits, common, AData.EntMode, 0, handle);
  }

  TkvDWGHandleArray handles;
  switch (code) {
    case 1:
    case 2:
    case 3: WriteDWGText(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 6: WriteEntityHandles(common, AData, ltypeFlags, handles); break;
    case 7:
    case 8: WriteDWGInsert(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 10: case 11: case 12: case 13: case 14:
      WriteDWGVertex(AEntity, AData, code, bits, ltypeFlags, handles);
      break;
    case 15: case 16: case 29: case 30:
      WriteDWGPolyline(AEntity, AData, code, bits, ltypeFlags, handles);
      break;
    case 17:
    case 18: WriteDWGCircle(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 19: WriteDWGLine(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26:
      WriteDWGDimension(AEntity, AData, code, bits, ltypeFlags, handles);
      break;
    case 27: WriteDWGPoint(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 28: WriteDWG3DFace(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 31:
    case 32: WriteDWGSolid(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 33: WriteDWGShape(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 34: WriteDWGViewport(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 35: WriteDWGEllipse(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 36: WriteDWGSpline(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 44: WriteDWGMText(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 45: WriteDWGLeader(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 46: WriteDWGTolerance(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 47: WriteDWGMLine(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 74: WriteDWGOle2Frame(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 77: WriteDWGLWPolyline(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 78:
    case 3001: WriteDWGHatch(AEntity, AData, code, bits, ltypeFlags, handles); break;
    case 3002:
    case 3003: WriteDWGImage(AEntity, AData, code, bits, ltypeFlags, handles); break;
    default:
      // Codes without data of their own.
      WriteEntityHandles(common, AData, ltypeFlags, handles);
      break;
  }
  FinishObjectRecord(bits, handles, typeCode, handle);
}

void TkvCADtoDWG::WriteEndBlk(TkvDXFBlock* ABlock, const TkvDirectExportData& AData)
{
  // The end of a block: an ENDBLK record without an entity of its own.
  const uint64_t blockHandle = AData.OwnerHandle;
  uint64_t handle = 0;
  FCreatedEndBlk.SetActivePairValue(apFirst);
  if (const int index = FCreatedEndBlk.IndexOf(blockHandle); index >= 0) handle = FCreatedEndBlk.GetSecond(index);
  RaiseErrorIf(handle == 0, u"Cannot find block " + IntToHex(blockHandle, 1));
  TkvDWGBits bits;
  const uint8_t flags = WriteDWGObjectHeader(5, bits, nullptr, AData.EntMode, 0, handle);
  TkvDWGHandleArray handles;
  TkvDirectExportData data = AData;
  data.Owner = ABlock;
  WriteEntityHandles(nullptr, data, flags, handles);
  FinishObjectRecord(bits, handles, 5, handle);
}

void TkvCADtoDWG::WriteEntityGroupOrPlaceholder(TkvDXFEntity* AEntity, const TkvDirectExportData& AData)
{
  // The members of a group made for the save (and their vertices) are freed with the group: handles given to them
  // during the export are not taken back later. A proxy's own children stay in the document, so theirs are. Curves
  // of bodies go out as 3D polylines (16) of their points.
  TkvDXFEntity* members = ExportMembersOf(AEntity);
  const bool madeGroup = members && members != AEntity;
  // Every member has its handle before the first is written, so that each record names its neighbours.
  for (int i = 0; members && i < members->GetCount(); ++i)
    if (TkvDXFEntity* member = members->GetEntity(i)) GiveSaveHandle(member, !madeGroup);
  const size_t withAddedHandles = FEntitiesWithAddedHandles.size();
  bool written = false;
  try {
    written = members && members->GetCount() > 0 && ExportEntityGroup(AEntity, 16, AData);
  } catch (...) {
    if (madeGroup) FEntitiesWithAddedHandles.resize(withAddedHandles);
    throw;
  }
  if (madeGroup) FEntitiesWithAddedHandles.resize(withAddedHandles);
  if (!written) WritePlaceholderPoint(AEntity, AData);
}

void TkvCADtoDWG::WritePlaceholderPoint(TkvDXFEntity* AEntity, const TkvDirectExportData& AData)
{
  TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
  point->AssignEntity(AEntity);
  point->SetVisible(false);
  point->SetVisibility(false);
  point->SetPoint(PlaceholderPoint(AEntity));
  uint64_t handle = AEntity->GetHandle();
  if (handle == 0) {
    // The handle stays on the entity (the document keeps it).
    handle = NextHandle();
    AEntity->SetHandle(handle);
  }
  point->SetHandle(handle);
  TkvDirectExportData data = AData;
  data.EntDWGCode = 0;
  data.UseEntCode = false;
  WriteEntity(point.get(), data, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Handles of named objects.

uint64_t TkvCADtoDWG::TextStyleHandle(const TkvDXFEntity* AStyle, bool AStandard)
{
  uint64_t handle = 0;
  if (AStyle) {
    handle = AStyle->GetHandle();
    if (handle == 0) handle = GetTableItemHandle(csStyles, AStyle->GetName());
  }
  if (handle == 0 && AStandard) handle = GetTableItemHandle(csStyles, u"STANDARD");
  return handle;
}

uint64_t TkvCADtoDWG::DimStyleHandle(const TkvDXFEntity* AEntity)
{
  const TkvDXFEntity* style = AEntity ? AEntity->GetEntityDimStyle() : nullptr;
  uint64_t handle = style ? GetTableItemHandle(csDimStyles, style->GetName()) : 0;
  if (handle == 0) handle = GetTableItemHandle(csDimStyles, u"STANDARD");
  return handle;
}

// ---------------------------------------------------------------------------------------------------------------
// TEXT, ATTRIB, ATTDEF, SHAPE, MTEXT, TOLERANCE.

void TkvCADtoDWG::WriteDWGText(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                               TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* text = EntityAs<TkvDXFText>(AEntity);
  // The data flags are a placeholder, filled at the end with the complement of the fields present.
  const int64_t flagsAt = ABits.GetPosition();
  ABits.WriteRC(0);
  uint8_t present = 0;

  // The insertion point as the text holds it (the one a file gave; never a start point of this system's fonts).
  const TFPoint point = text->GetPoint();
  if (point.Z != 0) {
    present |= 0x01;
    ABits.WriteRD(point.Z);
  }
  ABits.WriteRD(point.X);
  ABits.WriteRD(point.Y);
  if (text->HasPoint1()) {
    present |= 0x02;
    ABits.WriteDD(text->GetPoint1().X, point.X);
    ABits.WriteDD(text->GetPoint1().Y, point.Y);
  }
  ABits.WriteBE(text->GetExtrusion());
  ABits.WriteBT(text->GetZThick());
  if (const double oblique = FileObliqueAngle(text->GetObliqueAngle()); oblique != 0) {
    present |= 0x04;
    ABits.WriteRD(DWGRadians(oblique));
  }
  // The rotation, height and width factor the text was given (an aligned or fit text is drawn with its own).
  if (text->GetGivenRotation() != 0) {
    present |= 0x08;
    ABits.WriteRD(DWGRadians(text->GetGivenRotation()));
  }
  ABits.WriteRD(text->GetGivenHeight());
  if (text->GetGivenScale() != 0) {
    present |= 0x10;
    ABits.WriteRD(text->GetGivenScale());
  }
  ABits.WriteTV(GetSingleLineText(AEntity), FCodePage, false);
  if (text->GetGeneration() != 0) {
    present |= 0x20;
    ABits.WriteBS(text->GetGeneration());
  }
  if (text->GetHAlign() != 0) {
    present |= 0x40;
    ABits.WriteBS(text->GetHAlign());
  }
  if (text->GetVAlign() != 0) {
    present |= 0x80;
    ABits.WriteBS(text->GetVAlign());
  }
  if (ACode != 1) {
    WarnAttributeLinesJoined(AEntity);
    const auto* attdef = EntityAs<TkvDXFAttdef>(AEntity);
    ABits.WriteTV(attdef->GetTag(), FCodePage, false);
    ABits.WriteBS(0);  // field length
    ABits.WriteRC(static_cast<uint8_t>(attdef->GetFlags()));
    if (ACode == 3) ABits.WriteTV(attdef->GetPrompt(), FCodePage, false);
  }
  ABits.UpdateRC(flagsAt, static_cast<uint8_t>(~present));

  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({TextStyleHandle(text->GetStyle(), false), 5});
}

void TkvCADtoDWG::WriteDWGShape(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* shape = EntityAs<TkvDXFShape>(AEntity);
  // A DWG gives a shape by its number; one known only by its name (its shape file not found) goes out as number 0.
  if (shape->GetShapeNumber() == 0 && !shape->GetShapeName().empty())
    AddWarning(WarningLabel(AEntity) + u": the shape \"" + shape->GetShapeName() +
               u"\" was written without its number: its shape file was not found");
  ABits.Write3BD(shape->GetPoint());
  ABits.WriteBD(shape->GetHeight());
  ABits.WriteBD(DWGRadians(shape->GetRotation()));
  ABits.WriteBD(shape->GetScale());
  ABits.WriteBD(DWGRadians(FileObliqueAngle(shape->GetObliqueAngle())));
  ABits.WriteBD(shape->GetZThick());
  ABits.WriteBS(shape->GetShapeNumber());
  ABits.Write3BD(shape->GetExtrusion());
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({TextStyleHandle(shape->GetStyle(), true), 5});
}

void TkvCADtoDWG::WriteDWGMText(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* mtext = EntityAs<TkvDXFMText>(AEntity);
  ABits.Write3BD(mtext->GetPoint());
  ABits.Write3BD(mtext->GetExtrusion());
  if (IsTextPointSet(mtext->GetPoint1()))
    ABits.Write3BD(mtext->GetPoint1());
  else
    ABits.WriteXDirection(mtext->GetExtrusion(), mtext->GetAngle());
  ABits.WriteBD(mtext->GetRectWidth());
  ABits.WriteBD(mtext->GetHeight());
  ABits.WriteBS(mtext->GetAlign());
  ABits.WriteBS(mtext->GetDrawingDirection());
  ABits.WriteBD(0);  // extents height
  ABits.WriteBD(0);  // extents width
  // A text longer than the record holds keeps whole formatting codes and closes the groups it leaves open.
  const UnicodeString text = DWGControlCharacters(GetEntityText(AEntity));
  const UnicodeString kept =
      MTextPrefixWithin(text, TkvDWGBits::MaxTextBytes(true), [this](std::u16string_view APiece) {
        return EncodeUnicodeEscapes(APiece, FCodePage).size();
      });
  if (kept.size() != text.size()) WarnTextCut(WarningLabel(AEntity));
  ABits.WriteTV(kept, FCodePage, true);
  ABits.WriteBS(mtext->GetLineSpacingStyle());
  ABits.WriteBD(mtext->GetLineSpacingFactor());
  ABits.WriteBit(false);
  // An R2000 MTEXT holds no background mask (it came with R2004).
  NoteBackgroundLoss(*mtext);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({TextStyleHandle(mtext->GetStyle(), false), 5});
}

void TkvCADtoDWG::WriteDWGTolerance(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                    TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* tolerance = EntityAs<TkvDXFTolerance>(AEntity);
  ABits.Write3BD(tolerance->GetPoint());
  ABits.WriteXDirection(IsTextPointSet(tolerance->GetPoint1()), tolerance->GetPoint1());
  ABits.Write3BD(tolerance->GetExtrusion());
  ABits.WriteTV(DWGControlCharacters(GetEntityText(AEntity)), FCodePage, true);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({DimStyleHandle(AEntity), 5});
}

// ---------------------------------------------------------------------------------------------------------------
// ARC, CIRCLE, LINE, POINT, 3DFACE, SOLID, TRACE.

void TkvCADtoDWG::WriteDWGCircle(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* circle = EntityAs<TkvDXFCircle>(AEntity);
  ABits.Write3BD(DWGObjectPoint(*circle));
  ABits.WriteBD(circle->GetRadius());
  ABits.WriteBT(circle->GetZThick());
  ABits.WriteBE(circle->GetExtrusion());
  if (ACode == 17) {
    auto* arc = EntityAs<TkvDXFArc>(AEntity);
    ABits.WriteBD(DWGRadians(arc->GetStartAngle()));
    ABits.WriteBD(DWGRadians(arc->GetEndAngle()));
  }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

void TkvCADtoDWG::WriteDWGLine(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                               TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* line = EntityAs<TkvDXFLine>(AEntity);
  const TFPoint start = line->GetPoint();
  const TFPoint end = line->GetPoint1();
  const bool flat = start.Z == 0 && end.Z == 0;
  ABits.WriteBit(flat);
  ABits.WriteRD(start.X);
  ABits.WriteDD(end.X, start.X);
  ABits.WriteRD(start.Y);
  ABits.WriteDD(end.Y, start.Y);
  if (!flat) {
    ABits.WriteRD(start.Z);
    ABits.WriteDD(end.Z, start.Z);
  }
  ABits.WriteBT(line->GetZThick());
  ABits.WriteBE(line->GetExtrusion());
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

void TkvCADtoDWG::WriteDWGPoint(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* point = EntityAs<TkvDXFPoint>(AEntity);
  ABits.Write3BD(point->GetPoint());
  ABits.WriteBT(point->GetZThick());
  ABits.WriteBE(point->GetExtrusion());
  ABits.WriteBD(point->GetXAxisAngle() * kvDegToRad);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

void TkvCADtoDWG::WriteDWG3DFace(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* face = EntityAs<TkvDXF3dFace>(AEntity);
  const int32_t flags = face->GetFlags();
  const TFPoint corners[4] = {face->GetPoint(), face->GetPoint1(), face->GetPoint2(), face->GetPoint3()};
  ABits.WriteBit(flags == 0);
  ABits.WriteBit(corners[0].Z == 0);
  ABits.WriteRD(corners[0].X);
  ABits.WriteRD(corners[0].Y);
  if (corners[0].Z != 0) ABits.WriteRD(corners[0].Z);
  for (int i = 1; i < 4; ++i) ABits.Write3DD(corners[i], corners[i - 1]);
  if (flags != 0) ABits.WriteBS(flags);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

void TkvCADtoDWG::WriteDWGSolid(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* solid = EntityAs<TkvDXFSolid>(AEntity);
  ABits.WriteBT(solid->GetZThick());
  ABits.WriteBD(solid->GetPoint().Z);
  ABits.Write2RD(solid->GetPoint());
  ABits.Write2RD(solid->GetPoint1());
  ABits.Write2RD(solid->GetPoint2());
  ABits.Write2RD(solid->GetPoint3());
  ABits.WriteBE(solid->GetExtrusion());
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

// ---------------------------------------------------------------------------------------------------------------
// VIEWPORT.

void TkvCADtoDWG::WriteDWGViewport(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                   TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* viewport = EntityAs<TkvDXFViewport>(AEntity);
  ABits.Write3BD(viewport->GetPSpaceCenter());
  ABits.WriteBD(viewport->GetPSpaceWidth());
  ABits.WriteBD(viewport->GetPSpaceHeight());
  ABits.Write3BD(viewport->GetViewTarget());
  ABits.Write3BD(viewport->GetViewDirection());
  ABits.WriteBD(DWGRadians(viewport->GetViewTwistAngle()));
  ABits.WriteBD(viewport->GetMSpaceHeight());
  ABits.WriteBD(viewport->GetLensLength());
  ABits.WriteBD(viewport->GetFrontClipPlane());
  ABits.WriteBD(viewport->GetBackClipPlane());
  const TkvViewportAids& aids = viewport->GetAids();
  ABits.WriteBD(DWGRadians(aids.SnapAngle));
  ABits.Write2RD(viewport->GetMSpaceCenter());
  ABits.Write2RD(aids.SnapBase);
  ABits.Write2RD(aids.SnapSpacing);
  ABits.Write2RD(aids.GridSpacing);
  ABits.WriteBS(aids.CircleZoom);
  const TkvInt64List& frozen = viewport->FrozenLayers();
  ABits.WriteBL(frozen.Count());
  ABits.WriteBL(viewport->GetFlags());
  ABits.WriteTV(u"", FCodePage, false);  // style sheet
  ABits.WriteRC(static_cast<uint8_t>(aids.RenderMode));
  ABits.WriteBit(aids.UCSIconAtOrigin);
  ABits.WriteBit(aids.UCSPerViewport);
  ABits.Write3BD(aids.UCSOrigin);
  ABits.Write3BD(aids.UCSXAxis);
  ABits.Write3BD(aids.UCSYAxis);
  ABits.WriteBD(aids.Elevation);
  ABits.WriteBS(aids.OrthoType);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  for (int i = 0; i < frozen.Count(); ++i) AHandles.push_back({static_cast<uint64_t>(frozen[i]), 5});
  const TkvDXFEntity* boundary = viewport->GetBoundary(GetConverter());
  AHandles.push_back({boundary ? boundary->GetHandle() : 0, 5});
  uint64_t header = 0;
  if (const int index = FCreatedElements.IndexOfHandle(viewport->GetHandle(), true); index >= 0) {
    const TkvDWGCreatedElement element = FCreatedElements.GetElement(index);
    if (element.DWGObjCode == kvDWGCodeVPEntHdr) header = element.Handle;
  }
  AHandles.push_back({header, 5});
  AHandles.push_back({0, 5});  // named UCS
  AHandles.push_back({0, 5});  // base UCS
}

// ---------------------------------------------------------------------------------------------------------------
// ELLIPSE, SPLINE.

void TkvCADtoDWG::WriteDWGEllipse(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                  TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* ellipse = EntityAs<TkvDXFEllipse>(AEntity);
  const TFPoint normal = ellipse->GetExtrusion();
  const TkvEllipseAxes axes = EllipseAxesForExport(*ellipse);
  ABits.Write3BDPreExtruded(DWGObjectPoint(*ellipse), normal);
  ABits.Write3BDPreExtruded(axes.RadPt, normal);
  ABits.Write3BD(normal);
  ABits.WriteBD(axes.Ratio);
  double start = axes.StartAngle;
  double end = axes.EndAngle;
  if (end - start == 0) {
    start = 0;
    end = 360;
  }
  ABits.WriteBD(DWGRadians(start));
  ABits.WriteBD(DWGRadians(end));
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

namespace {

// Whether the control points and knots of a spline are those its fit points give with chord-length parameters (the
// knots up to their scale), within 1e-8 of the control points' size.
bool ControlsComeFromFitPoints(const TkvDXFSpline& ASpline)
{
  std::vector<double> knots;
  std::vector<TFPoint> controls;
  if (!ASpline.ThroughFitPoints(skpChord, knots, controls)) return false;
  if (static_cast<int>(controls.size()) != ASpline.ControlCount() ||
      static_cast<int>(knots.size()) != ASpline.KnotCount())
    return false;
  double size = 1;
  for (const TFPoint& p : controls) size = std::max({size, std::fabs(p.X), std::fabs(p.Y), std::fabs(p.Z)});
  for (size_t i = 0; i < controls.size(); ++i)
    if (std::sqrt(PointDistanceSquared(controls[i], ASpline.GetControlPoint(static_cast<int>(i)))) > 1e-8 * size)
      return false;
  const double first = ASpline.GetKnot(0), range = ASpline.GetKnot(ASpline.KnotCount() - 1) - first;
  if (!(range > 0)) return false;
  for (size_t i = 0; i < knots.size(); ++i)
    if (std::fabs(knots[i] / knots.back() - (ASpline.GetKnot(static_cast<int>(i)) - first) / range) > 1e-8)
      return false;
  return true;
}

// The flags a reader gives the spline written by its control points (AByControls) or by its fit points (else by the
// points of its curve), an R2000 DWG holding no flags of a spline: rational, closed and periodic as the control form
// holds them, or those of a spline made from fit points with chord-length knots; then planar and linear as the points
// that define the curve give them (those the fit points give, where the reader builds none through them).
int32_t FlagsReadBack(const TkvDXFSpline& ASpline, bool AByControls)
{
  if (AByControls)
    return (ASpline.GetFlags() & (SplineFlagRational | SplineFlagClosed | SplineFlagPeriodic)) |
           SplineShapeFlags(ASpline.Controls().List(), ASpline.ControlCount());
  const int32_t form = SplineFlagByFitPoints | SplineFlagChordKnots;
  if (ASpline.FitCount() == 0) return form | SplineShapeFlags(ASpline.PolyPoints().List(), ASpline.PointCount());
  std::vector<double> knots;
  std::vector<TFPoint> controls;
  if (ASpline.ThroughFitPoints(skpChord, knots, controls))
    return form | SplineShapeFlags(controls.data(), static_cast<int>(controls.size()));
  return form | SplineShapeFlags(ASpline.Fit().List(), ASpline.FitCount());
}

}  // namespace

void TkvCADtoDWG::WriteDWGSpline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* spline = EntityAs<TkvDXFSpline>(AEntity);
  const int controls = spline->ControlCount();
  const int knots = spline->KnotCount();
  const int degree = spline->GetDegree();
  const int32_t flags = spline->GetFlags();
  const bool validFrame = controls > 0 && knots == controls + degree + 1;
  // An R2000 spline holds no normal (its points stand in world coordinates): the plane a file named is lost.
  if (spline->GetNormal() != TFPoint{0, 0, 1}) NoteLoss(elSplineNormal, spline);
  // An R2000 record holds the fit data or the control frame. Readers build the curve of fit data with chord-length
  // knots, open and not rational (the fit form has no flags): a spline goes out by its fit points when that is its
  // curve (flags that say it was made from fit points with chord knots, or control points that are the ones its fit
  // points give) and it is neither closed, periodic nor rational, or when it has no valid frame.
  const bool chordFit = (flags & (SplineFlagByFitPoints | SplineFlagChordKnots)) ==
                        (SplineFlagByFitPoints | SplineFlagChordKnots);
  const bool fitFormHoldsIt = (flags & (SplineFlagClosed | SplineFlagPeriodic | SplineFlagRational)) == 0;
  const bool byFit = spline->FitCount() > 1 &&
                     (!validFrame || (fitFormHoldsIt && (chordFit || ControlsComeFromFitPoints(*spline))));
  const bool byControls = validFrame && !byFit;
  if (!validFrame && controls > 0)
    AddWarning(u"SPLINE " + IntToHex(AEntity->GetHandle(), 1) + u" holds " + IntToStr(knots) + u" knots for " +
               IntToStr(controls) + u" control points of degree " + IntToStr(degree) + u": it was written by " +
               (spline->FitCount() > 1 ? u"its fit points" : u"points along the curve it draws"));
  // The form not written loses what only it holds: the fit data (fit points, end tangents) of a spline written by its
  // control points, the knot and control point tolerances of one written by its fit points.
  const TFPoint none{};
  if (byControls && (spline->FitCount() > 0 || spline->GetBeginningTangent() != none ||
                     spline->GetEndingTangent() != none))
    CountSplineFitDataLeftOut();
  if (!byControls && (spline->GetKnotTolerance() > 0 || spline->GetControlTolerance() > 0))
    NoteLoss(elSplineTolerances, spline);
  if (FlagsReadBack(*spline, byControls) != flags) NoteLoss(elSplineFlags, spline);
  ABits.WriteBS(byControls ? 1 : 2);
  ABits.WriteBS(degree);
  if (byControls) {
    const bool weighted = spline->WeightCount() > 0;
    ABits.WriteBit((flags & SplineFlagRational) != 0);
    ABits.WriteBit(spline->GetClosed());
    ABits.WriteBit((flags & SplineFlagPeriodic) != 0);
    // The tolerances the spline was given; without, the value readers take for none.
    ABits.WriteBD(spline->GetKnotTolerance() > 0 ? spline->GetKnotTolerance() : 1e-10);
    ABits.WriteBD(spline->GetControlTolerance() > 0 ? spline->GetControlTolerance() : 1e-10);
    ABits.WriteBL(knots);
    ABits.WriteBL(controls);
    ABits.WriteBit(weighted);
    for (int i = 0; i < knots; ++i) ABits.WriteBD(spline->GetKnot(i));
    for (int i = 0; i < controls; ++i) {
      ABits.Write3BD(spline->GetControlPoint(i));
      if (weighted) ABits.WriteBD(i < spline->WeightCount() ? spline->GetWeight(i) : 0);
    }
  } else {
    ABits.WriteBD(spline->GetFitTolerance() > 0 ? spline->GetFitTolerance() : 1e-10);
    ABits.Write3BD(spline->GetBeginningTangent());
    ABits.Write3BD(spline->GetEndingTangent());
    if (spline->FitCount() > 0) {
      ABits.WriteBL(spline->FitCount());
      for (int i = 0; i < spline->FitCount(); ++i) ABits.Write3BD(spline->GetFitPoint(i));
    } else {
      // Neither a valid control frame nor fit points: the curve's computed points stand for it.
      ABits.WriteBL(spline->PointCount());
      for (int i = 0; i < spline->PointCount(); ++i) ABits.Write3BD(spline->GetPolyPoint(i));
    }
  }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}

// ---------------------------------------------------------------------------------------------------------------
// LEADER, MLINE, LWPOLYLINE.

void TkvCADtoDWG::WriteDWGLeader(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                 TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* leader = EntityAs<TkvDXFLeader>(AEntity);
  // The annotation is named only when the file holds it; a leader without one has none (3).
  const uint64_t annotation = LeaderAnnotationHandle(*leader);
  const int annotationType = annotation != 0 ? leader->GetAnnotationType() : 3;
  if (leader->HookLineImplied(annotationType)) NoteLoss(elLeaderHookImplied, leader);
  ABits.WriteBit(false);
  ABits.WriteBS(annotationType);
  ABits.WriteBS(leader->GetIsSpline() ? 1 : 0);
  // The vertices as the file gave them: a reader adds the hook towards the annotation again.
  const std::vector<TFPoint> vertices = leader->FileControlPoints();
  ABits.WriteBL(vertices.empty() ? 1 : static_cast<int32_t>(vertices.size()));
  for (const TFPoint& vertex : vertices) ABits.Write3BD(vertex);
  if (vertices.empty()) ABits.Write3BD(TFPoint{});
  ABits.Write3BD(vertices.empty() ? TFPoint{} : vertices.front());  // origin
  ABits.Write3BD(leader->GetNormal());
  ABits.Write3BD(leader->GetHorizontalDirection());  // x direction
  ABits.Write3BD(leader->GetBlockOffset());       // offset to block insertion
  ABits.Write3BD(leader->GetAnnotationOffset());  // offset to annotation
  ABits.WriteBD(leader->GetTextAnnotationHeight());
  ABits.WriteBD(leader->GetTextAnnotationWidth());
  ABits.WriteBit(leader->GetHookDirection() == 1);  // hook line along the X direction
  ABits.WriteBit(leader->GetArrowhead());
  ABits.WriteBS(leader->GetBlockColor());
  ABits.WriteBit(leader->GetHookLine());
  ABits.WriteBit(false);
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  AHandles.push_back({annotation, 5});
  AHandles.push_back({DimStyleHandle(AEntity), 5});
}

void TkvCADtoDWG::WriteDWGMLine(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* mline = EntityAs<TkvCADMLine>(AEntity);
  const int vertices = mline->ItemsCount();
  const TkvMVertex* first = vertices > 0 ? mline->GetItem(0) : nullptr;
  const int lines = first ? std::min(first->ParamsCount(), 255) : 0;
  ABits.WriteBD(mline->GetScaleFactor());
  ABits.WriteRC(mline->GetJustify());
  ABits.Write3BD(mline->GetStartPoint());
  ABits.Write3BD(mline->GetExtrusion());
  ABits.WriteBS(mline->GetFlags());
  ABits.WriteRC(static_cast<uint8_t>(lines));
  ABits.WriteBS(vertices);
  for (int i = 0; i < vertices; ++i) {
    const TkvMVertex* vertex = mline->GetItem(i);
    ABits.Write3BD(vertex ? vertex->GetPoint() : TFPoint{});
    ABits.Write3BD(vertex ? vertex->GetDirection() : TFPoint{});
    ABits.Write3BD(vertex ? vertex->GetMiter() : TFPoint{});
    for (int k = 0; k < lines; ++k) {
      const int params = vertex ? vertex->GetPCount(k) : 0;
      ABits.WriteBS(params);
      for (int p = 0; p < params; ++p) ABits.WriteBD(vertex->GetParam(k, p));
      const int fills = vertex ? vertex->GetFillCount(k) : 0;
      ABits.WriteBS(fills);
      for (int f = 0; f < fills; ++f) ABits.WriteBD(vertex->GetFill(k, f));
    }
  }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
  const TkvDXFEntity* style = mline->GetStyle();
  AHandles.push_back({style ? style->GetHandle() : 0, 5});
}

void TkvCADtoDWG::WriteDWGLWPolyline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t,
                                     TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles)
{
  auto* polyline = EntityAs<TkvDXFPolyline>(AEntity);
  const int count = polyline->VertexCount();
  bool bulges = false, widths = false;
  for (int i = 0; i < count; ++i)
    if (const TkvDXFVertex* vertex = polyline->GetVertex(i)) {
      bulges = bulges || vertex->GetBulge() != 0;
      widths = widths || vertex->GetStartWidth() != 0 || vertex->GetEndWidth() != 0;
    }
  const TFPoint normal = polyline->GetExtrusion();
  const bool extruded = !(normal.X == 0 && normal.Y == 0 && normal.Z == 1);
  NotePolylineFlagsLeftOut(*polyline);
  int32_t flags = 0;
  if (polyline->GetGlobalWidth() != 0) flags |= 4;
  if (polyline->GetElevation() != 0) flags |= 8;
  if (polyline->GetZThick() != 0) flags |= 2;
  if (polyline->GetClosed()) flags |= 0x200;
  if (polyline->GetIsPLinegen()) flags |= 0x100;
  if (extruded) flags |= 1;
  if (bulges) flags |= 0x10;
  if (widths) flags |= 0x20;
  ABits.WriteBS(flags);
  if (flags & 4) ABits.WriteBD(polyline->GetGlobalWidth());
  if (flags & 8) ABits.WriteBD(polyline->GetElevation());
  if (flags & 2) ABits.WriteBD(polyline->GetZThick());
  if (flags & 1) ABits.Write3BD(normal);
  ABits.WriteBL(count > 0 ? count : 2);
  if (bulges) ABits.WriteBL(count);
  if (widths) ABits.WriteBL(count);
  if (count == 0) {
    ABits.Write2RD(TFPoint{});
    ABits.WriteDD(0, 0);
    ABits.WriteDD(0, 0);
  }
  TFPoint previous{};
  for (int i = 0; i < count; ++i) {
    const TkvDXFVertex* vertex = polyline->GetVertex(i);
    const TFPoint p = vertex ? vertex->GetPoint() : previous;
    if (i == 0) {
      ABits.Write2RD(p);
    } else {
      ABits.WriteDD(p.X, previous.X);
      ABits.WriteDD(p.Y, previous.Y);
    }
    previous = p;
  }
  if (bulges)
    for (int i = 0; i < count; ++i) {
      const TkvDXFVertex* vertex = polyline->GetVertex(i);
      ABits.WriteBD(vertex ? vertex->GetBulge() : 0);
    }
  if (widths)
    for (int i = 0; i < count; ++i) {
      const TkvDXFVertex* vertex = polyline->GetVertex(i);
      ABits.WriteBD(vertex ? vertex->GetStartWidth() : 0);
      ABits.WriteBD(vertex ? vertex->GetEndWidth() : 0);
    }
  WriteEntityHandles(AEntity, AData, ALTypeFlags, AHandles);
}
