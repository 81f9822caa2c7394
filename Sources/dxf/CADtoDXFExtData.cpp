// The data of other applications in the DXF writer: the extended data at the end of each record, the extension
// dictionaries the records name, and the dictionaries of XRECORDs in the OBJECTS section.
//
// A record's extended data is written just before the group 0 of the next record (BeginGroup calls
// CloseRecordExtData), so that it always ends its record, whatever the record's writer wrote last; a writer that
// writes the class's own data (dimension overrides, the library's own data) calls WriteExtData itself, which writes
// the data read with the object as well. The dictionaries of XRECORDs keep their handles and the records' names; an
// extension dictionary names the record that holds it as its owner, which names it in return.
#include <unordered_set>

#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "dxf/CADtoDXF.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"

void TkvCADtoDXF::OpenRecordExtData(const TkvDXFEntity* AObject)
{
  if (FXDataRecord) CloseRecordExtData();
  FXDataRecord = AObject && AObject->GetXData() ? AObject : nullptr;
}

void TkvCADtoDXF::CloseRecordExtData()
{
  const TkvDXFEntity* object = FXDataRecord;
  FXDataRecord = nullptr;
  TkvCADExtendedData data;
  if (object && CollectExtData(object, false, FXDataWritten, data))
    WriteExtDataItems(data, 0, data.DataCount(), object);
}

void TkvCADtoDXF::CloseRecordEntries()
{
  const std::vector<TkvDXFEntity*> entries = std::move(FRecordEntries);
  FRecordEntries.clear();
  for (const TkvDXFEntity* entry : entries) {
    AddDictionaryEntry(entry->GetName(), ObjectHandle(entry));
    FXDictionaries.emplace_back(entry, FRecordEntriesOwner);
  }
}

UnicodeString TkvCADtoDXF::XDataText(const TkvCADExtendedData& AData, int AIndex, const TkvDXFEntity* AOwner)
{
  constexpr size_t Limit = 255;
  const UnicodeString text = AData.GetDataString(AIndex);
  const auto encodedSize = [this](std::u16string_view AText) {
    return FUtf8 ? UnicodeToUtf8(AText).size() : EncodeUnicodeEscapes(AText, FCodePage).size();
  };
  if (text.size() * 4 <= Limit || encodedSize(text) <= Limit) return text;
  // The longest head that fits, cut between characters.
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (encodedSize(std::u16string_view(text).substr(0, middle)) <= Limit)
      low = middle;
    else
      high = middle - 1;
  }
  if (low > 0 && low < text.size() && text[low] >= 0xDC00 && text[low] <= 0xDFFF) --low;
  UnicodeString application;
  for (int i = AIndex; i >= 0 && application.empty(); --i) application = AData.XDataBlockName(i);
  AddWarning(ObjectTitle(AOwner) + u": a text of the extended data of application " + application +
             u" was cut to 255 bytes, the most a DXF file holds");
  return text.substr(0, low);
}

void TkvCADtoDXF::AddObjectHandle(const TkvDXFEntity* AObject, uint64_t AHandle)
{
  AddHandleValue(5, AHandle);
  AddXDictionary(AObject, AHandle);
  OpenRecordExtData(AObject);
}

void TkvCADtoDXF::AddXDictionary(const TkvDXFEntity* AObject, uint64_t AHandle)
{
  if (FVersion < acR13 || AHandle == 0) return;
  const TkvDXFEntity* dictionary = XDictionaryToWrite(AObject);
  if (!dictionary) return;
  AddAscii(102, "{ACAD_XDICTIONARY");
  AddHandleValue(360, ObjectHandle(dictionary));
  AddAscii(102, "}");
  FXDictionaries.emplace_back(dictionary, AHandle);
}

void TkvCADtoDXF::WriteXRecordObjects(const std::vector<TkvDXFEntity*>& AEntries, uint64_t ARoot)
{
  for (const TkvDXFEntity* entry : AEntries) WriteXRecordTree(entry, ARoot);
  // A record written here may name an extension dictionary of its own: the list grows while it is written.
  std::unordered_set<const TkvDXFEntity*> written;
  for (size_t i = 0; i < FXDictionaries.size(); ++i) {
    const auto [dictionary, owner] = FXDictionaries[i];
    if (written.insert(dictionary).second) WriteXRecordTree(dictionary, owner);
  }
  FXDictionaries.clear();
}

void TkvCADtoDXF::WriteXRecordTree(const TkvDXFEntity* AObject, uint64_t AOwner)
{
  // Dictionaries are nested as deep as the file had them: the records are written from a list of their own.
  std::vector<std::pair<const TkvDXFEntity*, uint64_t>> pending{{AObject, AOwner}};
  std::unordered_set<const TkvDXFEntity*> seen;
  while (!pending.empty()) {
    const auto [object, owner] = pending.back();
    pending.pop_back();
    if (!object || !seen.insert(object).second) continue;
    const uint64_t handle = ObjectHandle(object);
    if (const auto* record = CachedCast<const TkvDXFXRecord>(object)) {
      AddAscii(0, "XRECORD");
      AddObjectHandle(object, handle);
      AddHandleValue(330, owner);
      AddSubclass("Xrecord");
      AddInt(280, 1);
      const TkvCADExtendedData& data = record->GetData();
      WriteExtDataItems(data, 0, data.DataCount());
      continue;
    }
    AddAscii(0, "DICTIONARY");
    AddObjectHandle(object, handle);
    AddHandleValue(330, owner);
    AddSubclass("Dictionary");
    const std::vector<TkvDXFEntity*> entries = XRecordTreeEntries(object);
    for (const TkvDXFEntity* entry : entries) AddDictionaryEntry(entry->GetName(), ObjectHandle(entry));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.emplace_back(*it, handle);
  }
}
