// What every object record shares: the record's start (type, handle, extended data, common entity data), the
// entity handle references, the extended data, the APPID records, the space handles and the named lookups; and the
// order in which the records go into the objects stream.
//
// Extended data is encoded by its group code, whatever type the document holds the value in:
//
// | code | bytes |
// | --- | --- |
// | 1000 | RS length, RC drawing code page, the bytes (at most 255), as R2000 files hold them |
// | 1002 | RC: 0 for "{", 1 for "}" |
// | 1003, 1005 | eight bytes, most significant first |
// | 1004 | RC length, the bytes (at most 255) |
// | 1010 .. 1013 | 3RD |
// | 1040 .. 1042 | RD |
// | 1070 | RS |
// | 1071 | RL |
//
// A value held in another type is converted (a number held as text, a 2D point, a binary chunk held as hexadecimal
// text); an item that cannot be converted, or a code extended data does not have, is left out. Every application
// named by a 1001 item gets an APPID record of its own, so no application handle is ever 0; each 1001 item starts a
// block of its own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "document/DXFConv.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPenBases.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"

namespace {

bool ExtItemAsText(const TkvCADExtendedData& AData, int AIndex, UnicodeString& AText)
{
  switch (AData.GetDataType(AIndex)) {
    case edtString: AText = AData.GetDataString(AIndex); return true;
    case edtByte: AText = IntToStr(AData.GetDataByte(AIndex)); return true;
    case edtInt16: AText = IntToStr(AData.GetDataInt16(AIndex)); return true;
    case edtInt: AText = IntToStr(AData.GetDataInt(AIndex)); return true;
    case edtInt64: AText = IntToStr(AData.GetDataInt64(AIndex)); return true;
    default: return false;
  }
}

bool ExtItemAsDouble(const TkvCADExtendedData& AData, int AIndex, double& AValue)
{
  switch (AData.GetDataType(AIndex)) {
    case edtDouble: AValue = AData.GetDataDouble(AIndex); return true;
    case edtSingle: AValue = AData.GetDataSingle(AIndex); return true;
    case edtByte: AValue = AData.GetDataByte(AIndex); return true;
    case edtInt16: AValue = AData.GetDataInt16(AIndex); return true;
    case edtInt: AValue = AData.GetDataInt(AIndex); return true;
    case edtString: return TryStrToFloat(AData.GetDataString(AIndex), AValue) && std::isfinite(AValue);
    default: return false;
  }
}

// An integer value that fits in [AMin, AMax].
bool ExtItemAsInt(const TkvCADExtendedData& AData, int AIndex, int64_t AMin, int64_t AMax, int64_t& AValue)
{
  switch (AData.GetDataType(AIndex)) {
    case edtByte: AValue = AData.GetDataByte(AIndex); break;
    case edtInt16: AValue = AData.GetDataInt16(AIndex); break;
    case edtInt: AValue = AData.GetDataInt(AIndex); break;
    case edtInt64: AValue = AData.GetDataInt64(AIndex); break;
    case edtDouble:
    case edtSingle:
    case edtString: {
      double d = 0;
      if (!ExtItemAsDouble(AData, AIndex, d) || d != std::floor(d) || std::fabs(d) > 9.2e18) return false;
      AValue = static_cast<int64_t>(d);
      break;
    }
    default: return false;
  }
  return AValue >= AMin && AValue <= AMax;
}

// A handle: a 64-bit value, or hexadecimal text.
bool ExtItemAsHandle(const TkvCADExtendedData& AData, int AIndex, uint64_t& AValue)
{
  switch (AData.GetDataType(AIndex)) {
    case edtInt64: AValue = static_cast<uint64_t>(AData.GetDataInt64(AIndex)); return true;
    case edtInt: AValue = static_cast<uint32_t>(AData.GetDataInt(AIndex)); return true;
    case edtString: {
      const UnicodeString text = AData.GetDataString(AIndex);
      if (text.empty() || text.size() > 16) return false;
      uint64_t value = 0;
      for (char16_t c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
      }
      AValue = value;
      return true;
    }
    default: return false;
  }
}

bool ExtItemAsBytes(const TkvCADExtendedData& AData, int AIndex, std::vector<uint8_t>& ABytes)
{
  ABytes.clear();
  if (AData.GetDataType(AIndex) == edtBinary) {
    const uint8_t* block = AData.GetDataBinary(AIndex);
    if (block) ABytes.assign(block + 1, block + 1 + block[0]);
    return true;
  }
  if (AData.GetDataType(AIndex) != edtString) return false;
  const UnicodeString text = AData.GetDataString(AIndex);
  if (text.size() % 2 != 0 || text.size() > 2 * 255) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    ABytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool ExtItemAsPoint(const TkvCADExtendedData& AData, int AIndex, TFPoint& APoint)
{
  switch (AData.GetDataType(AIndex)) {
    case edtF3DPoint: APoint = AData.GetDataPoint(AIndex); return true;
    case edtF2DPoint: {
      const TF2DPoint p = AData.GetDataPoint2D(AIndex);
      APoint = TFPoint{p.X, p.Y, 0};
      return true;
    }
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The record's start.

uint8_t TkvCADtoDWG::WriteDWGObjectHeader(uint16_t ATypeCode, TkvDWGBits& ABits, TkvDXFEntity* AEntity, int AMode,
                                          int AReactors, uint64_t AHandle, const TkvDXFEntity* AXDataOf)
{
  if (ATypeCode == 0) return 0;
  ABits.WriteOT(ATypeCode);
  ABits.WriteRL(0);  // the handle-stream position, filled by FinishObjectRecord
  ABits.WriteHandle(0, AHandle);
  if (std::exchange(FOwnXDataOnly, false))  // set for this record only
    WriteDWGExtendedData(ABits, FOwnXData);
  else
    WriteDWGExtendedData(ABits, AEntity, AXDataOf);
  const bool isEntity = AMode >= 0 && AMode <= 2;
  if (isEntity) {
    ABits.WriteBit(false);  // no graphic image
    ABits.WriteBB(static_cast<uint8_t>(AMode));
  }
  ABits.WriteBL(AReactors);
  if (!isEntity) return 0;

  // Every entity's own line type, whatever its kind; a named one by its table entry's handle.
  uint8_t ltypeFlags = 0;
  if (const TkvDXFEntity* ltype = AEntity ? AEntity->GetLineType() : nullptr; ltype && !IsLinkObject(ltype)) {
    const UnicodeString name = UpperCase(ltype->GetName());
    if (name == u"BYBLOCK")
      ltypeFlags = 1;
    else if (name == u"CONTINUOUS")
      ltypeFlags = 2;
    else if (name != u"BYLAYER" && ltype->GetHandle() != 0)
      ltypeFlags = 3;
  }
  ABits.WriteBit(false);  // previous and next entity handles follow
  if (AEntity) {
    WriteColor(ABits, AEntity->GetColorCAD(), AEntity);
    ABits.WriteBD(AEntity->GetLineTypeScale());
  } else {
    ABits.WriteCMC(TkvColorCAD{acIndexColor, 256, {}});
    ABits.WriteBD(1.0);
  }
  ABits.WriteBB(ltypeFlags);
  ABits.WriteBB(0);  // plot style by layer
  ABits.WriteBS(AEntity && !AEntity->GetVisibility() ? 1 : 0);
  ABits.WriteRC(static_cast<uint8_t>(AEntity ? LineWeightToCode(true, AEntity->GetLineWeight()) : 29));
  return ltypeFlags;
}

void TkvCADtoDWG::WriteColor(TkvDWGBits& ABits, const TkvColorCAD& AColor, const TkvDXFEntity* ARecord)
{
  // An R2000 DWG holds an index colour alone: the one the file gave beside a true colour, else the nearest.
  NoteColorLoss(AColor, ARecord, false, false);
  ABits.WriteCMC(AColor);
}

void TkvCADtoDWG::WriteEntityHandles(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint8_t ALTypeFlags,
                                     TkvDWGHandleArray& AHandles)
{
  if (AData.EntMode == 0) AHandles.push_back({AData.OwnerHandle, 4});
  // A BLOCK record goes under its block record's handle: the block's own extension dictionary is not written.
  const bool block = EntityAs<TkvDXFBlock>(AEntity) != nullptr;
  AHandles.push_back({XDictionaryReference(AEntity, AEntity && !block ? AEntity->GetHandle() : 0), 3});
  AHandles.push_back({AData.PrevEntHandle, 4});
  AHandles.push_back({AData.NextEntHandle, 4});

  uint64_t layer = 0;
  const TkvDXFEntity* layerEntity = AEntity ? AEntity->GetLayer() : nullptr;
  if (!layerEntity && AData.Owner) layerEntity = AData.Owner->GetLayer();
  if (layerEntity) layer = layerEntity->GetHandle();
  // An entity on no layer is on layer "0", as the DXF writer writes it (not on the current layer).
  if (layer == 0) layer = GetTableItemHandle(csLayers, u"0");
  AHandles.push_back({layer, 5});

  if (ALTypeFlags == 3) {
    // The entity whose common data the record carries: a vertex carries its polyline's.
    const TkvDXFEntity* source = AData.Owner && CachedCast<TkvDXFVertex>(AEntity) ? AData.Owner : AEntity;
    if (!source) RaiseError(u"LType is nil");
    const TkvDXFEntity* ltype = source->GetLineType();
    const uint64_t handle = ltype ? ltype->GetHandle() : 0;
    if (handle == 0) throw Exception(u"Handle is invalid");
    AHandles.push_back({handle, 5});
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Extended data.

bool TkvCADtoDWG::WriteExtDataItem(TkvDWGBits& ABits, const TkvCADExtendedData& AData, int AIndex, int ACode,
                                   bool ARecordForm)
{
  // The value first into a scratch stream, so that an item that cannot be converted leaves nothing behind.
  TkvDWGBits value;
  if (ARecordForm) {
    UnicodeString text;
    double d = 0;
    int64_t n = 0;
    if ((ACode >= 1 && ACode <= 9) || (ACode >= 300 && ACode <= 309)) {
      if (!ExtItemAsText(AData, AIndex, text)) return false;
      value.WriteXRecordText(text, FCodePage, false, false);
    } else if (ACode >= 40 && ACode <= 59) {
      if (!ExtItemAsDouble(AData, AIndex, d)) return false;
      value.WriteRD(d);
    } else if (ACode >= 90 && ACode <= 99) {
      if (!ExtItemAsInt(AData, AIndex, INT32_MIN, UINT32_MAX, n)) return false;
      value.WriteRL(static_cast<uint32_t>(n));
    } else {
      return false;
    }
    ABits.WriteRS(static_cast<uint16_t>(ACode));
    ABits.WriteBytes(value.Data(), value.GetSize());
    ABits.CountTextsCut(value.TextsCut());
    return true;
  }

  switch (ACode) {
    case 1000: {
      UnicodeString text;
      if (!ExtItemAsText(AData, AIndex, text)) return false;
      // The text cut to 255 bytes at a character boundary (the extended-data form), then laid out as the files
      // hold it: RS length, RC code page.
      TkvDWGBits cut;
      cut.WriteXRecordText(text, FCodePage, false, true);
      const uint8_t* bytes = cut.Data();
      value.WriteRS(bytes[0]);
      value.WriteRC(bytes[1]);
      if (bytes[0] > 0) value.WriteBytes(bytes + 3, bytes[0]);
      break;
    }
    case 1002: {
      int64_t n = 0;
      if (AData.GetDataType(AIndex) == edtString) {
        const UnicodeString text = TrimSpaces(AData.GetDataString(AIndex));
        if (text != u"{" && text != u"}") return false;
        n = text == u"{" ? 0 : 1;
      } else if (!ExtItemAsInt(AData, AIndex, 0, 1, n)) {
        return false;
      }
      value.WriteRC(static_cast<uint8_t>(n));
      break;
    }
    case 1003:
    case 1005: {
      uint64_t handle = 0;
      // A layer by its name in the model, by its handle here.
      if (ACode == 1003 && AData.GetDataType(AIndex) == edtString)
        handle = GetTableItemHandle(csLayers, AData.GetDataString(AIndex));
      if (handle == 0 && !ExtItemAsHandle(AData, AIndex, handle)) return false;
      for (int shift = 56; shift >= 0; shift -= 8) value.WriteRC(static_cast<uint8_t>(handle >> shift));
      break;
    }
    case 1004: {
      std::vector<uint8_t> bytes;
      if (!ExtItemAsBytes(AData, AIndex, bytes) || bytes.size() > 255) return false;
      value.WriteRC(static_cast<uint8_t>(bytes.size()));
      if (!bytes.empty()) value.WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
      break;
    }
    case 1010: case 1011: case 1012: case 1013: {
      TFPoint point;
      if (!ExtItemAsPoint(AData, AIndex, point)) return false;
      value.Write3RD(point);
      break;
    }
    case 1040: case 1041: case 1042: {
      double d = 0;
      if (!ExtItemAsDouble(AData, AIndex, d)) return false;
      value.WriteRD(d);
      break;
    }
    case 1070: {
      int64_t n = 0;
      if (!ExtItemAsInt(AData, AIndex, INT16_MIN, UINT16_MAX, n)) return false;
      value.WriteRS(static_cast<uint16_t>(n));
      break;
    }
    case 1071: {
      int64_t n = 0;
      if (!ExtItemAsInt(AData, AIndex, INT32_MIN, UINT32_MAX, n)) return false;
      value.WriteRL(static_cast<uint32_t>(n));
      break;
    }
    default: return false;
  }
  ABits.WriteRC(static_cast<uint8_t>(ACode - 1000));
  ABits.WriteBytes(value.Data(), value.GetSize());
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Application ids.

uint64_t TkvCADtoDWG::GetAppIdHandle(const UnicodeString& AName)
{
  if (const uint64_t handle = FCreatedElements.HandleOfCodeAndName(kvDWGCodeAppId, AName)) return handle;
  // The drawing's own entry of the application keeps its handle (what names it by handle stays valid).
  const TkvDXFEntity* entry = AppIdEntry(AName);
  const uint64_t handle = entry && entry->GetHandle() != 0 ? entry->GetHandle() : NextHandle();
  FCreatedElements.AddElement(-1, kvDWGCodeAppId, 0, nullptr, GetControlObjectHandle(kvDWGCodeAppIdControl), AName,
                              handle);
  if (CompareText(AName, u"ACAD") == 0)
    FACADXDataAppID = handle;
  else if (!FXDataAppName.empty() && CompareText(AName, FXDataAppName) == 0)
    FXDataAppID = handle;
  return handle;
}

void TkvCADtoDWG::WriteAppIds()
{
  const uint64_t control = GetControlObjectHandle(kvDWGCodeAppIdControl);
  if (control == 0) RaiseError(u"Table (APPID) (67) cannot be found");
  TkvDWGHandleArray entries;
  int first = -1;
  const int count = FCreatedElements.CountOfCode(kvDWGCodeAppId, &first);
  std::vector<TkvDWGCreatedElement> apps;
  for (int i = first; i >= 0 && i < first + count; ++i) apps.push_back(FCreatedElements.GetElement(i));
  for (const TkvDWGCreatedElement& app : apps) {
    // The drawing's entry goes out with its extended data and extension dictionary.
    const TkvDXFEntity* entry = AppIdEntry(app.Name);
    if (entry && entry->GetHandle() != app.Handle) entry = nullptr;
    TkvDWGBits bits;
    WriteDWGObjectHeader(kvDWGCodeAppId, bits, nullptr, 3, 0, app.Handle, entry);
    WriteEntryStart(bits, app.Name, true, HasBarSeparator(app.Name));
    bits.WriteRC(0);
    FinishObjectRecord(bits, EntryHandles(kvDWGCodeAppIdControl, entry, true), kvDWGCodeAppId, app.Handle);
    entries.push_back({app.Handle, 2});
  }
  WriteDWGControlObject(kvDWGCodeAppIdControl, entries, {});
}

// ---------------------------------------------------------------------------------------------------------------
// Space handles and lookups.

uint64_t TkvCADtoDWG::GetModelSpaceHandle()
{
  if (FModelSpaceHandle == 0) {
    TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr;
    const uint64_t header = BlockHeaderHandle(model ? model->GetPaperSpaceBlockIfAny() : nullptr);
    FModelSpaceHandle = header != 0 ? header : NextHandle();
  }
  return FModelSpaceHandle;
}

uint64_t TkvCADtoDWG::GetPaperSpaceHandle()
{
  if (FPaperSpaceHandle == 0) {
    const uint64_t header = BlockHeaderHandle(PaperSpaceBlock());
    FPaperSpaceHandle = header != 0 ? header : NextHandle();
  }
  return FPaperSpaceHandle;
}

TkvDXFBlock* TkvCADtoDWG::PaperSpaceBlock() const
{
  if (TkvDXFLayout* second = GetSecondLayout()) return second->GetPaperSpaceBlockIfAny();
  const TkvDXFConverter* document = GetConverter();
  TkvDXFBlock* lone = document ? document->BlockByName(u"*PAPER_SPACE") : nullptr;
  return lone && !lone->GetLayout() && lone->GetCount() == 0 ? lone : nullptr;
}

uint64_t TkvCADtoDWG::GetPaperLayoutHandle()
{
  if (TkvDXFLayout* second = GetSecondLayout()) return GetDWGHandle(second, true, true, true, {}, 0);
  if (const uint64_t handle = FCreatedElements.HandleOfCodeAndName(GetClassNumber(u"LAYOUT"), u"Layout1"))
    return handle;
  TkvCADtoDWG::RaiseError(u"*Paper_Space layout is nil");
}

uint64_t TkvCADtoDWG::GetTableItemHandle(TConvSection ASection, const UnicodeString& AName) const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFEntity* table = document ? document->GetSection(ASection) : nullptr;
  const TkvDXFEntity* item = table && !AName.empty() ? table->FindEntByName(AName) : nullptr;
  if (item) return item->GetHandle();
  // The entries the writer makes up for the file are registered under their names.
  uint16_t code = 0;
  switch (ASection) {
    case csLayers: code = 51; break;
    case csStyles: code = 53; break;
    case csLTypes: code = 57; break;
    case csDimStyles: code = 69; break;
    default: return 0;
  }
  return const_cast<TkvCADtoDWG*>(this)->FCreatedElements.HandleOfCodeAndName(code, AName);
}

uint64_t TkvCADtoDWG::GetBlockHandleByName(const UnicodeString& AName) const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFEntity* blocks = document ? document->GetSection(csBlocks) : nullptr;
  const TkvDXFEntity* block = blocks && !AName.empty() ? blocks->FindEntByName(AName) : nullptr;
  return BlockHeaderHandle(dynamic_cast<const TkvDXFBlock*>(block));
}

uint64_t TkvCADtoDWG::BlockHeaderHandle(const TkvDXFBlock* ABlock)
{
  const TkvDXFBlockRecord* record = ABlock ? ABlock->GetBlockRecord() : nullptr;
  return record ? record->GetHandle() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Entities.

void TkvCADtoDWG::GiveEntitiesHandles()
{
  TkvDXFConverter* document = GetConverter();
  if (!document) return;
  FPlacedInserts.clear();
  const auto give = [this](TkvDXFEntity* AContainer) {
    if (!AContainer) return;
    for (int i = 0; i < AContainer->GetCount(); ++i) {
      TkvDXFEntity* entity = AContainer->GetEntity(i);
      if (!entity) continue;
      if (entity->GetHandle() == 0) {
        entity->SetHandle(NextHandle());
        AddEntityWithAddedHandle(entity);
      }
      if (CachedCast<TkvDXFInsert>(entity)) FPlacedInserts.insert(entity);
    }
  };
  if (TkvDXFGroup* blocks = document->GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i) {
      // The block header (the record's handle) and the BLOCK record (the block's) before anything refers to them.
      if (auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i))) {
        TkvDXFBlockRecord* record = block->GetBlockRecord();
        for (TkvDXFEntity* object : {static_cast<TkvDXFEntity*>(record), static_cast<TkvDXFEntity*>(block)})
          if (object->GetHandle() == 0) {
            object->SetHandle(NextHandle());
            AddEntityWithAddedHandle(object);
          }
      }
      give(blocks->GetEntity(i));
    }
  // The entities section is the model layout's block (asking for it makes the block of a new drawing).
  give(document->GetSection(csEntities));
  for (int i = 0; i < document->LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = document->GetLayout(i)) give(layout->GetPaperSpaceBlockIfAny());
}

void TkvCADtoDWG::WriteDWGLayoutEntities(TkvDXFBlock* ABlock, uint8_t AMode)
{
  if (!ABlock) return;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    const TkvDirectExportData data = MakeDirectExportData(0, AMode, GetPrevEntityHandle(ABlock, i),
                                                          GetNextEntityHandle(ABlock, i), 0, nullptr, 0);
    WriteEntity(ABlock->GetEntity(i), data, false);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The objects stream.

void TkvCADtoDWG::WriteDWGObjects()
{
  GiveEntitiesHandles();
  RegisterXDataApplications();

  // The UCS and VIEW tables are empty; the viewport entity headers follow their control.
  WriteDWGControlObject(kvDWGCodeUCSControl, {}, {});
  WriteDWGControlObject(kvDWGCodeViewControl, {}, {});
  WriteDWGViewportEntityHeaders();

  WriteDWGBlocks();
  WriteDWGStyles();
  WriteDWGLineTypes();
  WriteDWGLayers();
  WriteDWGVPorts();
  WriteDWGDimStyles();
  // The entities of the model layout, then those of the second layout's paper space.
  TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr;
  WriteDWGLayoutEntities(model ? model->GetPaperSpaceBlockIfAny() : nullptr, 2);
  TkvDXFLayout* second = GetSecondLayout();
  WriteDWGLayoutEntities(second ? second->GetPaperSpaceBlockIfAny() : nullptr, 1);

  // The APPID records go after every record that may carry extended data, so that each application named there has
  // its record.
  WriteAppIds();
  WriteDWGDictionaries();
}
