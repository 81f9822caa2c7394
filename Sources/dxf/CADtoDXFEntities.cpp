// The BLOCKS and ENTITIES sections of the DXF writer, the dispatch of entities by kind, the common entity group and
// extended data.
#include <algorithm>

#include "document/DXFConv.h"
#include "document/DXFConvGroups.h"
#include "dxf/CADtoDXF.h"
#include "foundation/ExtData.h"
#include "picture/CADImage.h"

namespace {

using TWriter = void (TkvCADtoDXF::*)(TkvDXFEntity*);

// One row per entity kind: the record name, the subclass (written with "AcDb" in front) and the writer. Kinds whose
// writer is nil write nothing.
struct TEntityKind {
  const char* Record;
  const char* Subclass;
};

constexpr TEntityKind EntityKinds[CADEntitiesCount] = {
    {"#ENTITY", "#Entity"},           // ceEntity
    {"POINT", "Point"},               // cePoint
    {"LINE", "Line"},                 // ceLine
    {"SOLID", "Trace"},               // ceSolid
    {"TRACE", "Trace"},               // ceTrace
    {"CIRCLE", "Circle"},             // ceCircle
    {"ARC", "Circle"},                // ceArc
    {"ELLIPSE", "Ellipse"},           // ceEllipse
    {"POLYLINE", "3dPolyline"},       // cePolyline
    {"LWPOLYLINE", "Polyline"},       // ceLWPolyline
    {"SPLINE", "Spline"},             // ceSpline
    {"SPLINE", "Spline"},             // ceHelix
    {"LEADER", "Leader"},             // ceLeader
    {"INSERT", "BlockReference"},     // ceInsert
    {"DIMENSION", "Dimension"},       // ceDimension
    {"TOLERANCE", "Fcf"},             // ceTolerance
    {"MTEXT", "MText"},               // ceMText
    {"SHAPE", "Shape"},               // ceShape
    {"TEXT", "Text"},                 // ceText
    {"ATTDEF", "Text"},               // ceAttdef
    {"ATTRIB", "Text"},               // ceAttrib
    {"3DFACE", "Face"},               // ce3dFace
    {"IMAGE", "RasterImage"},         // ceImageEnt
    {"VIEWPORT", "Viewport"},         // ceViewport
    {"REGION", "ModelerGeometry"},    // ceRegion
    {"BODY", "ModelerGeometry"},      // ceBody
    {"3DSOLID", "ModelerGeometry"},   // ce3DSolid
    {"#PATTERN", "#Pattern"},         // cePattern
    {"HATCH", "Hatch"},               // ceGradient
    {"OLE2FRAME", "Ole2Frame"},       // ceOle2Frame
    {"HATCH", "Hatch"},               // cePolyPolygon
    {"HATCH", "Hatch"},               // ceGradientPolygon
    {"HATCH", "Hatch"},               // ceCurvePolygon
    {"HATCH", "Hatch"},               // ceHatch
    {"INSERT", "BlockReference"},     // ceACADTable
    {"LWPOLYLINE", "Polyline"},       // ceFlatPoly
    {"HATCH", "Hatch"},               // ceFlatHatch
    {"XREF", "Xref"},                 // ceXRef
    {"ACAD_PROXY_ENTITY", "ProxyEntity"},  // ceProxy
    {"POLYLINE", "3dPolyline"},       // cePath
    {"WIPEOUT", "Wipeout"},           // ceWipeOut
    {"MLINE", "Mline"},               // ceMLine
    {"MPOLYGON", "MPolygon"},         // ceMPolygon
    {"SURFACE", "Surface"},           // ceSurface
    {"ENDSEC", "Endsec"},             // ceSeqEnd
    {"#ENTITY", "#Entity"},           // ceSolidObject
    {"3DSOLID", "ModelerGeometry"},   // ceIges
    {"3DSOLID", "ModelerGeometry"},   // ceStep
    {"3DSOLID", "ModelerGeometry"},   // ceBrep
    {"POLYLINE", "3dPolyline"},       // ceFlatPoly3D
};

// The writer of each kind.
TWriter WriterOf(int AKind)
{
  switch (AKind) {
    case cePoint: return &TkvCADtoDXF::WritePoint;
    case ceLine: return &TkvCADtoDXF::WriteLine;
    case ceSolid:
    case ceTrace: return &TkvCADtoDXF::WriteSolid;
    case ce3dFace: return &TkvCADtoDXF::Write3DFace;
    case ceCircle: return &TkvCADtoDXF::WriteCircle;
    case ceArc: return &TkvCADtoDXF::WriteArc;
    case ceEllipse: return &TkvCADtoDXF::WriteEllipse;
    case cePolyline:
    case ceLWPolyline:
    case cePath: return &TkvCADtoDXF::WritePolyline;
    case ceSpline:
    case ceHelix: return &TkvCADtoDXF::WriteSpline;
    case ceLeader: return &TkvCADtoDXF::WriteLeader;
    case ceInsert: return &TkvCADtoDXF::WriteInsert;
    case ceDimension: return &TkvCADtoDXF::WriteDimension;
    case ceTolerance: return &TkvCADtoDXF::WriteTolerance;
    case ceShape: return &TkvCADtoDXF::WriteShape;
    case ceText:
    case ceAttdef:
    case ceAttrib: return &TkvCADtoDXF::WriteText;
    case ceMText: return &TkvCADtoDXF::WriteMText;
    case ceViewport: return &TkvCADtoDXF::WriteViewport;
    case ceRegion:
    case ceBody:
    case ce3DSolid:
    case ceIges:
    case ceStep:
    case ceBrep: return &TkvCADtoDXF::WriteModelerGeometry;
    case ceGradient:
    case cePolyPolygon:
    case ceGradientPolygon:
    case ceCurvePolygon:
    case ceHatch:
    case ceMPolygon: return &TkvCADtoDXF::WriteHatch;
    case ceACADTable: return &TkvCADtoDXF::WriteAcadTable;
    case ceFlatPoly:
    case ceFlatPoly3D: return &TkvCADtoDXF::WriteEntityGroup;
    case ceProxy: return &TkvCADtoDXF::WriteProxy;
    case ceFlatHatch: return &TkvCADtoDXF::WriteFlatHatch;
    case ceMLine: return &TkvCADtoDXF::WriteMLine;
    case ceImageEnt: return &TkvCADtoDXF::WriteImageEnt;
    case ceWipeOut: return &TkvCADtoDXF::WriteImage;
    case ceOle2Frame: return &TkvCADtoDXF::WriteOle2Frame;
    default: return nullptr;
  }
}

}  // namespace

// --- BLOCKS ---------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteDXFBlocks()
{
  AddSectionStart("BLOCKS");
  TkvDXFLayout* model = FCADImage->GetLayout(0);
  TkvDXFLayout* second = GetSecondLayout();
  WriteBlock(nullptr, GetModelSpaceName(), model ? model->GetPaperSpaceBlockIfAny() : nullptr);
  WriteBlock(nullptr, GetPaperSpaceName(), second ? second->GetPaperSpaceBlockIfAny() : nullptr);
  // The blocks of what the entities the version lacks draw come before the blocks that insert them: the containers
  // whose entities are written, and the names taken.
  if (FVersion <= acR12) {
    std::unordered_set<UnicodeString> taken;
    const std::vector<const TkvDXFBlock*> containers = WrittenContainers(&taken);
    WriteDrawnFormBlocks(containers, taken);
  }
  EnumExportBlocks([this](TkvDXFEntity* ABlock, const UnicodeString& AName, int) { WriteBlock(ABlock, AName); });
  AddSectionEnd();
}

std::vector<const TkvDXFBlock*> TkvCADtoDXF::WrittenContainers(std::unordered_set<UnicodeString>* ATakenNames)
{
  TkvDXFLayout* model = FCADImage->GetLayout(0);
  TkvDXFLayout* second = GetSecondLayout();
  std::vector<const TkvDXFBlock*> containers{model ? model->GetPaperSpaceBlockIfAny() : nullptr,
                                             second ? second->GetPaperSpaceBlockIfAny() : nullptr};
  if (ATakenNames) *ATakenNames = {UpperCase(GetModelSpaceName()), UpperCase(GetPaperSpaceName())};
  EnumExportBlocks([&](TkvDXFEntity* ABlock, const UnicodeString& AName, int) {
    containers.push_back(EntityAs<TkvDXFBlock>(ABlock));
    if (ATakenNames) {
      ATakenNames->insert(UpperCase(AName));
      ATakenNames->insert(BlockNameInFile(AName));
    }
  });
  return containers;
}

void TkvCADtoDXF::WriteBlock(TkvDXFEntity* ABlock, const UnicodeString& AName, TkvDXFBlock* ASpaceBlock)
{
  auto* block = EntityAs<TkvDXFBlock>(ABlock);
  // The block's records, BLOCK and ENDBLK included, belong to the BLOCK_RECORD the table wrote for it.
  const TkvDXFBlockRecord* record = FVersion >= acR13 ? FindBlockRecord(block ? block : ASpaceBlock, AName) : nullptr;
  const TOwnerScope owner(*this, record ? record->GetHandle() : 0);
  // The paper space's BLOCK and ENDBLK records are in paper space (67), as the records of its entities are.
  const bool paperSpace = !block && AName == GetPaperSpaceName();
  FPaperMode = paperSpace;
  AddEntityStart(block, "BLOCK", nullptr);
  FPaperMode = false;
  AddSubclass("BlockBegin");
  const UnicodeString name = BlockNameInFile(AName);
  AddString(2, name);
  NoteBlockLoss(block);
  // Before R13 a block has no record: the extended data of its record (the authoring program's data of a block, the
  // true name of a dynamic block's copy) has no place.
  if (FVersion < acR13)
    if (const TkvDXFBlockRecord* own = FindBlockRecord(block ? block : ASpaceBlock, AName);
        own && own->GetXData() && own->GetXData()->DataCount() > 0)
      NoteLoss(elBlockRecordData, own);
  AddInt(70, block ? block->GetFlags() : 0);
  if (block) {
    AddPoint(10, block->GetOffset());
    AddString(3, name);
    AddString(1, block->GetXrefPath());
    // A block's description (4) and insertion units (70 of its BLOCK_RECORD) came with R2000.
    // Before R2000 what the block record's round-trip data gives back is no loss.
    const TkvRoundTripValues kept = FVersion < acR2000 ? KeptRoundTripValues(block) : TkvRoundTripValues{};
    if (!block->GetDescription().empty()) {
      if (FVersion >= acR2000)
        AddString(4, block->GetDescription());
      else if (kept.Description != block->GetDescription())
        NoteLoss(elBlockDescription, block);
    }
    if (block->GetInsertUnits() != 0 && FVersion < acR2000 && kept.Units != block->GetInsertUnits())
      NoteLoss(elBlockUnits, block);
    if (!FXDataAppName.empty()) WriteExtData(block);
    for (int i = 0; i < block->GetCount(); ++i) WriteDXFEntity(block->GetEntity(i));
  } else {
    AddPoint2D(10, TFPoint{});
  }
  const UnicodeString layer0 = u"0";
  FPaperMode = paperSpace;
  AddEntityStart(nullptr, "ENDBLK", &layer0);
  FPaperMode = false;
  AddSubclass("BlockEnd");
}

// --- ENTITIES -------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteDXFEntities()
{
  AddSectionStart("ENTITIES");
  WriteLayoutEntities(FCADImage->GetLayout(0));
  WriteLayoutEntities(GetSecondLayout());
  FPaperMode = false;
  AddSectionEnd();
}

void TkvCADtoDXF::WriteLayoutEntities(TkvDXFLayout* ALayout)
{
  FHasViewPortWindow = false;
  if (!ALayout) return;
  FPaperMode = ALayout != FCADImage->GetLayout(0);
  const TOwnerScope owner(*this, FVersion >= acR13 ? LayoutBlockRecordHandle(ALayout, -1) : 0);
  // The layout's block is read as it is: asking the layout for it would make one, or mark it for a rebuild.
  if (const TkvDXFBlock* block = ALayout->GetPaperSpaceBlockIfAny())
    for (int i = 0; i < block->GetCount(); ++i) WriteDXFEntity(block->GetEntity(i));
  if (FPaperMode && !FHasViewPortWindow) {
    const TObjectPtr<TkvDXFViewport> overall = CreateLayoutViewport(ALayout, NextHandle());
    WriteDXFEntity(overall.get());
  }
}

void TkvCADtoDXF::WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData&, bool) { WriteDXFEntity(AEntity); }

void TkvCADtoDXF::WriteDXFEntity(TkvDXFEntity* AEntity)
{
  if (!AEntity || IsLinkObject(AEntity) || LeftOutByCheck(AEntity)) return;
  const int kind = AEntity->GetEntType() & 0x7F;
  if (kind >= CADEntitiesCount) return;
  if (const TWriter writer = WriterOf(kind)) (this->*writer)(AEntity);
}

// --- The common entity group ----------------------------------------------------------------------------------------

uint64_t TkvCADtoDXF::AddEntityHeader(TkvDXFEntity* AEntity)
{
  const TEntityKind& kind = EntityKinds[AEntity->GetEntType() & 0x7F];
  return AddEntityCommon(AEntity, kind.Record, kind.Subclass);
}

uint64_t TkvCADtoDXF::AddEntityStart(const TkvDXFEntity* AEntity, std::string_view ARecord,
                                     const UnicodeString* ALayerName)
{
  AddAscii(0, ARecord);
  // A handle goes to one record. An entity keeps its own unless a record of this save was written under it already:
  // an entity written as several records (the boundaries of a filled area before R14) gives it to the first, and of
  // two entities that share one (a damaged drawing) the first written keeps it; the others take fresh ones. The
  // temporary polylines a body's curves go out as carry their curve's handle and keep it.
  const uint64_t own = AEntity ? AEntity->GetHandle() : 0;
  const bool taken = own != 0 && FWrittenEntityHandles.Contains(own);
  // R12 files carry the handles of their entities ($HANDLING 1), as the release's own do (not of a BLOCK record, nor
  // of table entries): a reader matches them, extended data names them.
  const bool handles = FVersion >= acR13 || (FVersion == acR12 && ARecord != "BLOCK");
  OpenRecordExtData(taken ? nullptr : AEntity);  // the record ends with the entity's extended data
  const uint64_t handle = handles ? AddOwnHandle(taken ? nullptr : AEntity, 5, 0) : 0;
  FRecordObject = AEntity;
  if (handle != 0) FWrittenEntityHandles.Insert(handle);
  // From R13, where records have handles (as the release's own R13 and R14 files do).
  if (handle != 0 && FEntityOwner != 0 && FVersion >= acR13) AddHandleValue(330, FEntityOwner);
  AddSubclass("Entity");
  if (FPaperMode) AddInt(67, 1);
  AddString(8, ALayerName ? *ALayerName : GetLayerName(AEntity));
  return handle;
}

uint64_t TkvCADtoDXF::AddEntityCommon(TkvDXFEntity* AEntity, std::string_view ARecord, std::string_view ASubclass)
{
  // From R13 the record names its owner: a reader that links a polyline's or an insert's SEQEND through its owner
  // finds none otherwise in a block, and drops it.
  const uint64_t handle = AddEntityStart(AEntity, ARecord, nullptr);
  const int kind = AEntity->GetEntType() & 0x7F;
  // Readers take the common properties (visibility, weight, colour, line type and its scale) of a VIEWPORT and of an
  // MLINE only from their AcDbEntity part: they go before the subclass marker.
  const bool commonInEntityPart = kind == ceViewport || kind == ceMLine;
  // The groups of the kind's own record: not when the entity goes out as another record (an ellipse or the outline
  // of an MPOLYGON as a 3D POLYLINE, which holds no normal and has a 70 of its own).
  const bool ownRecord = ARecord == EntityKinds[kind].Record;
  if (!commonInEntityPart) AddSubclass(ASubclass);
  if (kind == ceMPolygon && ownRecord) AddInt(70, 1);
  if (!AEntity->GetVisibility()) AddInt(60, 1);
  AddLineWeight(AEntity->GetLineWeight());
  AddColor(AEntity->GetColorCAD(), true);
  if (AEntity->GetLineTypeScale() != 1.0) AddFloat(48, AEntity->GetLineTypeScale());
  // Every entity's own line type (BYLAYER, BYBLOCK or a named one), whatever its kind.
  if (const TkvDXFEntity* lineType = AEntity->GetLineType(); lineType && !IsLinkObject(lineType))
    AddLineTypeName(lineType);
  if (commonInEntityPart) AddSubclass(ASubclass);
  if (ownRecord && (kind == ceCircle || kind == ceArc || kind == ceEllipse || kind == ceSolid))
    AddExtrusion(AEntity->GetExtrusion());
  return handle;
}

// --- Extended data --------------------------------------------------------------------------------------------------

bool TkvCADtoDXF::HasHandleBeforeR13(const TkvDXFEntity* ARecord) const
{
  // Before R13 the entities (with their vertices, attributes and ends) are written with their handles; a table entry,
  // a block record or an object is written without one, or not at all.
  if (CachedCast<const TkvDXFBlockRecord>(ARecord)) return false;
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFEntity* tables = document ? document->GetSection(csTables) : nullptr;
  const TkvDXFEntity* objects = document ? document->GetSection(csObjects) : nullptr;
  for (const TkvDXFEntity* owner = ARecord ? ARecord->GetOwner() : nullptr; owner; owner = owner->GetOwner())
    if (owner == tables || owner == objects) return false;
  return ARecord != nullptr;
}

bool TkvCADtoDXF::WriteExtData(const TkvDXFEntity* AObject)
{
  if (AObject && AObject == FXDataRecord) FXDataRecord = nullptr;
  TkvCADExtendedData data;
  if (!AObject || !CollectExtData(AObject, true, FXDataWritten, data)) return false;
  WriteExtDataItems(data, 0, data.DataCount(), AObject);
  return true;
}

void TkvCADtoDXF::WriteExtDataItems(const TkvCADExtendedData& data, int AFrom, int ATo, const TkvDXFEntity* AOwner,
                                    bool AWrittenHandlesOnly)
{
  // A record's round-trip material names a record this writer does not write: the pair goes, and the ACAD data
  // with it when it holds nothing else.
  const auto roundTripMaterial = [&](int AIndex) { return AOwner && IsRoundTripMaterial(data, AIndex, ATo); };
  // Each item goes under its own code, the DXF group code of the item (1001 for the application name, 1002 for
  // the braces, ...).
  for (int i = AFrom; i < ATo; ++i) {
    const int code = data.GetDataCode(i);
    // A value under a code DXF does not define (a DWG's XRECORD may hold a 5005 text) is left out: every reader
    // refuses the file there. The save's warning counts them.
    if (code < GroupCodeFirst || code > GroupCodeLast) {
      if (FUndefinedCodeValues++ == 0) FUndefinedCodeExample = code;
      continue;
    }
    if (code == 1001 && data.XDataBlockEnd(i) == i + 3 && roundTripMaterial(i + 1)) {
      i += 2;
      continue;
    }
    if (roundTripMaterial(i)) {
      ++i;
      continue;
    }
    // Before R13 only entities carry handles, so a handle to anything else (a table entry, a block record, an
    // application) would name nothing. After a 1070 (a dimension variable's arrow block, a block record) the pair
    // goes, and so does the handle alone elsewhere. One to an entity (a hatch's boundary) stays, and so does a lone
    // one that names nothing of the drawing (it named nothing in the file read either).
    const auto isHandle = [&](int AIndex) {
      return data.GetDataType(AIndex) == edtObject || data.GetDataCode(AIndex) == 1005;
    };
    const auto namedBy = [&](int AIndex) {
      return data.GetDataType(AIndex) == edtObject
                 ? CachedCast<const TkvDXFEntity>(data.GetDataObject(AIndex))
                 : GetConverter()->FindObjByHandle(static_cast<uint64_t>(data.GetDataInt64(AIndex)));
    };
    if (FVersion < acR13 && code == 1070 && i + 1 < ATo && isHandle(i + 1)) {
      const TkvDXFEntity* named = namedBy(i + 1);
      if (!named || !IsDrawingEntityKind(named)) {
        // A handle that names a record of the drawing is lost with it; one that names nothing loses nothing.
        if (named) NoteLoss(elXDataHandles, AOwner);
        ++i;
        continue;
      }
    }
    if (FVersion < acR13 && isHandle(i))
      if (const TkvDXFEntity* named = namedBy(i); named && !HasHandleBeforeR13(named)) {
        NoteLoss(elXDataHandles, AOwner);
        continue;
      }
    switch (data.GetDataType(i)) {
      case edtByte: AddInt(code, data.GetDataByte(i)); break;
      case edtInt16: AddInt(code, data.GetDataInt16(i)); break;
      case edtInt: AddInt(code, data.GetDataInt(i)); break;
      case edtInt64: {
        auto handle = static_cast<uint64_t>(data.GetDataInt64(i));
        if (AWrittenHandlesOnly && !FRecordHandles.Contains(handle)) handle = StandardDictionaryHandle(handle);
        AddHandleValue(code, handle);
        break;
      }
      case edtSingle: AddFloat(code, data.GetDataSingle(i)); break;
      case edtDouble: AddFloat(code, data.GetDataDouble(i)); break;
      case edtString:
        if (FVersion <= acR12 && (code == 1001 || code == 1003)) {
          // An application and a layer by the names their tables give them (the application is also noted as read,
          // as the record's own writers know it).
          const UnicodeString name = data.GetDataString(i);
          AddString(code, code == 1001 ? AppNameInFile(name) : NameInFile(csLayers, name));
          if (code == 1001) FXDataWritten.push_back(name);
        } else if (AOwner && code >= 1000 && code <= 1003) {
          AddString(code, XDataText(data, i, AOwner));
        } else {
          AddString(code, data.GetDataString(i));
        }
        break;
      case edtF2DPoint: {
        const TF2DPoint p = data.GetDataPoint2D(i);
        AddPoint2D(code, TFPoint{p.X, p.Y, 0});
        break;
      }
      case edtF3DPoint: AddPoint(code, data.GetDataPoint(i)); break;
      case edtObject:
        AddHandleValue(code, GetBlockHandle(CachedCast<const TkvDXFEntity>(data.GetDataObject(i))));
        break;
      case edtBinary: {
        // Binary data as hexadecimal groups (1004) of at most 127 bytes each.
        const uint8_t* block = data.GetDataBinary(i);
        const int count = block ? block[0] : 0;
        if (count > 0) AddBinaryChunks(block + 1, static_cast<size_t>(count), code, 127);
        break;
      }
      default: break;
    }
  }
}
