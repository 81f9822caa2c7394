// The data of other applications in the DWG writer: the extended data of each record, the extension dictionaries the
// records name, and the dictionaries of XRECORDs under the named-object dictionary.
//
// Extended data goes out block by block, each under the APPID record of its own application (every application the
// drawing names is registered before the first record, so that the APPID table lists it). An item that has no form
// in a DWG file is left out with a writer warning. The dictionaries and XRECORDs keep their handles and names; an
// extension dictionary names the record that holds it as its owner, which names it in return.
//
// XRECORD values are written as R2000 files hold them: an RS group code, then the value by the code's kind:
//
// | codes | value |
// | --- | --- |
// | 60-79, 170-179, 270-279, 370-389, 400-409, 1060-1070 | RS |
// | 280-299 | RC |
// | other integer codes | RL |
// | 10-13 | 3RD |
// | other real codes | RD |
// | 310-319, 1004 | RC length, the bytes (at most 255) |
// | other text codes | RS length, RC code page, the bytes |
// | handle codes | eight bytes, least significant first |
#include <algorithm>

#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvAttribs.h"

namespace {

constexpr uint16_t kXRecordTypeCode = 79;

bool XRecordCodeIn(int ACode, int AFirst, int ALast) { return ACode >= AFirst && ACode <= ALast; }

// The code of an XRECORD text of an application's own kind of value (a result), which DWG files hold as they hold the
// texts of codes 1 to 9 and the DWG reader reads so; no DXF group code.
constexpr int XRecordTextResult = 5005;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Extended data.

void TkvCADtoDWG::WriteDWGExtendedData(TkvDWGBits& ABits, TkvDXFEntity* AEntity, const TkvDXFEntity* AXDataOf)
{
  const TkvDXFEntity* object = AEntity ? AEntity : AXDataOf;
  TkvCADExtendedData data;
  // The attribute lock flag: R2000 files keep it as extended data of "AcDbAttr".
  if (const auto* attdef = CachedCast<const TkvDXFAttdef>(AEntity); attdef && attdef->GetLockPosition()) {
    data.AddString(1001, u"AcDbAttr", 1001);
    data.AddInt16(1070, 0, 1070);
    data.AddInt16(1070, 1, 1070);
  }
  // A viewport's own data (the MVIEW list of older files) has no place in an R2000 viewport.
  const bool viewport = EntityAs<TkvDXFViewport>(AEntity) != nullptr;
  TkvCADExtendedData collected;
  if (object && CollectExtData(object, AEntity && !viewport, {u"AcDbAttr"}, collected))
    data.AppendItems(collected, 0, collected.DataCount());
  for (int i = 0; i < data.DataCount();) {
    // One application block: its 1001 item, then the items up to the next 1001.
    const int end = data.XDataBlockEnd(i);
    const UnicodeString app = TrimSpaces(data.XDataBlockName(i));
    TkvDWGBits block;
    if (!app.empty())
      for (int k = i + 1; k < end; ++k) {
        // A round-trip material names a record not written; an application block left empty goes with it.
        if (IsRoundTripMaterial(data, k, end)) {
          ++k;
          continue;
        }
        if (data.GetDataCode(k) == 1000 && data.GetDataType(k) == edtString &&
            EncodeUnicodeEscapes(data.GetDataString(k), FCodePage).size() > 255)
          AddWarning(WarningLabel(object) + u": a text of the extended data of application " + app +
                     u" was cut to 255 bytes, the most a DWG file holds");
        if (!WriteExtDataItem(block, data, k, data.GetDataCode(k), false))
          AddWarning(WarningLabel(object) + u": an item of the extended data of application " + app + u" (code " +
                     IntToStr(data.GetDataCode(k)) + u") was left out: it has no form in a DWG file");
      }
    i = end;
    if (block.GetSize() == 0) continue;
    ABits.WriteBS(static_cast<int32_t>(block.GetSize()));
    ABits.WriteHandle(5, GetAppIdHandle(app));
    ABits.WriteBytes(block.Data(), block.GetSize());
  }
  ABits.WriteBS(0);
}

void TkvCADtoDWG::RegisterXDataApplications()
{
  GetAppIdHandle(u"ACAD");
  if (!FXDataAppName.empty()) GetAppIdHandle(FXDataAppName);
  for (const UnicodeString& name : XDataApplications())
    if (!SameText(name, u"AcDbAttr")) GetAppIdHandle(name);
}

// ---------------------------------------------------------------------------------------------------------------
// Extension dictionaries and XRECORDs.

uint64_t TkvCADtoDWG::XDictionaryReference(const TkvDXFEntity* AObject, uint64_t ARecordHandle)
{
  TkvDXFEntity* dictionary = ARecordHandle != 0 ? XDictionaryToWrite(AObject) : nullptr;
  if (!dictionary) return 0;
  if (dictionary->GetHandle() == 0) GiveSaveHandle(dictionary, true);
  FXRecordTrees.emplace_back(dictionary, ARecordHandle);
  return dictionary->GetHandle();
}

std::vector<std::pair<UnicodeString, TkvDXFEntity*>> TkvCADtoDWG::NamedObjectEntriesToWrite()
{
  std::vector<std::pair<UnicodeString, TkvDXFEntity*>> entries;
  for (TkvDXFEntity* entry : NamedObjectXRecordEntries()) {
    // A name the writer gives a record of its own stays the writer's (that record lists the entry's XRECORDs).
    if (FCreatedElements.HandleOfCodeAndName(kvDWGCodeDictionary, entry->GetName()) != 0) continue;
    entries.emplace_back(entry->GetName(), entry);
  }
  // The standard dictionaries a read adopted as the document's own, which this writer does not write, with the
  // XRECORDs the drawing keeps in them.
  for (const char16_t* name : {u"ACAD_TABLESTYLE", u"ACAD_PLOTSETTINGS"}) {
    // One the writer writes lists them itself.
    if (FCreatedElements.HandleOfCodeAndName(kvDWGCodeDictionary, name) != 0) continue;
    const std::vector<const TkvDXFEntity*> standard = StandardEntriesOf(name);
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [&](const auto& AEntry) { return SameText(AEntry.first, name); });
    if (!listed && !standard.empty() && !XRecordTreeEntries(standard.front()).empty())
      entries.emplace_back(name, const_cast<TkvDXFEntity*>(standard.front()));
  }
  for (auto& [name, entry] : entries)
    if (entry->GetHandle() == 0) GiveSaveHandle(entry, true);
  return entries;
}

const TkvDXFXRecord* TkvCADtoDWG::DrawingPropertiesRecord() const
{
  for (TkvDXFEntity* entry : NamedObjectXRecordEntries())
    if (auto* record = CachedCast<const TkvDXFXRecord>(entry); record && SameText(record->GetName(), u"DWGPROPS"))
      return record;
  return nullptr;
}

bool TkvCADtoDWG::WriteXRecordItem(TkvDWGBits& ABits, const TkvCADExtendedData& AData, int AIndex,
                                   std::vector<int64_t>& AHandleBytes)
{
  const int code = AData.GetDataCode(AIndex);
  const TkvExtDataType type = AData.GetDataType(AIndex);
  TkvDWGBits value;
  const auto integer = [&](int64_t& AValue) {
    switch (type) {
      case edtByte: AValue = AData.GetDataByte(AIndex); return true;
      case edtInt16: AValue = AData.GetDataInt16(AIndex); return true;
      case edtInt: AValue = AData.GetDataInt(AIndex); return true;
      case edtInt64: AValue = AData.GetDataInt64(AIndex); return true;
      case edtString: return TryStrToInt64(AData.GetDataString(AIndex), AValue);
      default: return false;
    }
  };
  const auto bytes = [&]() {
    const uint8_t* block = type == edtBinary ? AData.GetDataBinary(AIndex) : nullptr;
    value.WriteRC(block ? block[0] : 0);
    if (block && block[0] > 0) value.WriteBytes(block + 1, block[0]);
    return type == edtBinary;
  };
  bool written = false;
  int64_t n = 0;
  if (XRecordCodeIn(code, 310, 319) || code == 1004) {
    written = bytes();
  } else if (XRecordCodeIn(code, 60, 79) || XRecordCodeIn(code, 170, 179) || XRecordCodeIn(code, 270, 279) ||
             XRecordCodeIn(code, 370, 389) || XRecordCodeIn(code, 400, 409) || XRecordCodeIn(code, 1060, 1070)) {
    written = integer(n);
    value.WriteRS(static_cast<uint16_t>(n));
  } else if (XRecordCodeIn(code, 280, 299)) {
    written = integer(n);
    value.WriteRC(static_cast<uint8_t>(n));
  } else {
    switch (GroupCodeKinds[code]) {
      case gckInteger:
        written = integer(n);
        value.WriteRL(static_cast<uint32_t>(n));
        break;
      case gckFloat:
        if (XRecordCodeIn(code, 10, 13)) {
          written = type == edtF3DPoint || type == edtF2DPoint;
          const TF2DPoint flat = type == edtF2DPoint ? AData.GetDataPoint2D(AIndex) : TF2DPoint{};
          value.Write3RD(type == edtF2DPoint ? TFPoint{flat.X, flat.Y, 0} : AData.GetDataPoint(AIndex));
        } else {
          written = type == edtDouble || type == edtSingle;
          value.WriteRD(type == edtSingle ? AData.GetDataSingle(AIndex) : AData.GetDataDouble(AIndex));
        }
        break;
      case gckText:
        written = type == edtString;
        value.WriteXRecordText(AData.GetDataString(AIndex), FCodePage, false, false);
        break;
      case gckHandle:
        written = integer(n);
        // One to a standard dictionary of the drawing names the record this writer writes for it.
        if (const uint64_t standard = StandardDictionaryHandle(static_cast<uint64_t>(n)))
          n = static_cast<int64_t>(standard);
        // Its place, should it name no record of the file (NullReferencesToUnwrittenObjects).
        if (n != 0) AHandleBytes.push_back(ABits.GetPosition() / 8 + 2);
        for (int i = 0; i < 8; ++i) value.WriteRC(static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i)));
        break;
      default:
        // An application's text result: a text, as the reader reads it.
        if (code == XRecordTextResult && type == edtString) {
          written = true;
          value.WriteXRecordText(AData.GetDataString(AIndex), FCodePage, false, false);
        }
        break;
    }
  }
  if (!written) return false;
  ABits.WriteRS(static_cast<uint16_t>(code));
  ABits.WriteBytes(value.Data(), value.GetSize());
  ABits.CountTextsCut(value.TextsCut());
  return true;
}

void TkvCADtoDWG::WriteDWGXRecord(const TkvDXFXRecord& ARecord, uint64_t AHandle, uint64_t AOwner)
{
  TkvDWGBits data;
  const TkvCADExtendedData& items = ARecord.GetData();
  std::vector<int64_t> handleBytes;  // where its handle values are in data
  for (int i = 0; i < items.DataCount(); ++i)
    if (!WriteXRecordItem(data, items, i, handleBytes))
      AddWarning(WarningLabel(&ARecord) + u": a value of the XRECORD (code " + IntToStr(items.GetDataCode(i)) +
                 u") was left out: it has no form in a DWG file");
  TkvDWGBits bits;
  WriteDWGObjectHeader(kXRecordTypeCode, bits, nullptr, 3, 0, AHandle, &ARecord);
  bits.WriteBL(static_cast<int32_t>(data.GetSize()));
  if (!handleBytes.empty()) {
    std::vector<int64_t>& places = FXRecordHandleBits[AHandle];
    for (const int64_t byte : handleBytes) places.push_back(bits.GetPosition() + 8 * byte);
  }
  bits.WriteBytes(data.Data(), data.GetSize());
  // A text cut to fit is warned when the record is finished.
  bits.CountTextsCut(data.TextsCut());
  bits.WriteBS(ARecord.GetCloning());
  FinishObjectRecord(bits, {{AOwner, 4}, {XDictionaryReference(&ARecord, AHandle), 3}}, kXRecordTypeCode, AHandle);
}

void TkvCADtoDWG::WriteDWGXRecordObjects(const std::vector<std::pair<UnicodeString, TkvDXFEntity*>>& AEntries,
                                         uint64_t ANamedObjects)
{
  for (const auto& [name, entry] : AEntries) FXRecordTrees.emplace_back(entry, ANamedObjects);
  WriteXRecordTrees([this](const TkvDXFEntity* AObject, uint64_t AOwner) -> uint64_t {
    if (AObject->GetHandle() == 0) return 0;
    if (const auto* record = CachedCast<const TkvDXFXRecord>(AObject)) {
      WriteDWGXRecord(*record, record->GetHandle(), AOwner);
      return record->GetHandle();
    }
    std::vector<std::pair<UnicodeString, uint64_t>> entries;
    for (TkvDXFEntity* entry : XRecordTreeEntries(AObject)) {
      if (entry->GetHandle() == 0) GiveSaveHandle(entry, true);
      entries.emplace_back(entry->GetName(), entry->GetHandle());
    }
    WriteDWGDictionary(AObject->GetHandle(), AOwner, entries, AObject, true);
    return AObject->GetHandle();
  });
}
