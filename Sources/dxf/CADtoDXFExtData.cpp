// The data of other applications in the DXF writer: the extended data at the end of each record, the extension
// dictionaries the records name, and the dictionaries of XRECORDs in the OBJECTS section.
//
// A record's extended data is written just before the group 0 of the next record (BeginGroup calls
// CloseRecordExtData), so that it always ends its record, whatever the record's writer wrote last; a writer that
// writes the class's own data (dimension overrides, the library's own data) calls WriteExtData itself, which writes
// the data read with the object as well. The dictionaries of XRECORDs keep their handles and the records' names; an
// extension dictionary names the record that holds it as its owner, which names it in return.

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
    FXRecordTrees.emplace_back(entry, FRecordEntriesOwner);
  }
}

UnicodeString TkvCADtoDXF::XDataText(const TkvCADExtendedData& AData, int AIndex, const TkvDXFEntity* AOwner)
{
  constexpr size_t Limit = 255;
  const UnicodeString text = AData.GetDataString(AIndex);
  const auto encodedSize = [this](std::u16string_view AText) { return EncodedSize(AText); };
  if (text.size() * 4 <= Limit || encodedSize(text) <= Limit) return text;
  // The longest head that fits, cut between characters.
  const size_t length = FittingPrefixLength(std::u16string_view(text).substr(0, Limit), Limit, encodedSize);
  UnicodeString application;
  for (int i = AIndex; i >= 0 && application.empty(); --i) application = AData.XDataBlockName(i);
  AddWarning(WarningLabel(AOwner) + u": a text of the extended data of application " + application +
             u" was cut to 255 bytes, the most a DXF file holds");
  return text.substr(0, length);
}

void TkvCADtoDXF::AddObjectHandle(const TkvDXFEntity* AObject, uint64_t AHandle,
                                  const std::vector<uint64_t>& AReactors)
{
  AddHandleValue(5, AHandle);
  AddAppData(AObject);
  if (!AReactors.empty()) {
    AddAscii(102, "{ACAD_REACTORS");
    for (const uint64_t reactor : AReactors) AddHandleValue(330, reactor);
    AddAscii(102, "}");
  }
  AddXDictionary(AObject, AHandle);
  OpenRecordExtData(AObject);
}

void TkvCADtoDXF::AddAppData(const TkvDXFEntity* AObject)
{
  const TkvCADExtendedData* data = AObject ? AObject->GetAppData() : nullptr;
  if (!data || FVersion < acR13) return;
  // Each group from its 102 item (the application's name) up to the next. A handle that names no object of the
  // drawing (one the reader left out) is written null: the file names nothing it does not hold. A block record's
  // index of its inserts ({BLKREFS) leaves such an entry out, as the authoring program does with the entries a DWG
  // keeps of erased inserts, and so one that names an entity kept as a placeholder, which is not written either; a
  // null entry the file gave stays.
  TkvDXFConverter* document = GetConverter();
  for (int i = 0, count = data->DataCount(); i < count;) {
    int end = i + 1;
    while (end < count && data->GetDataCode(end) != 102) ++end;
    if (data->GetDataCode(i) == 102) {
      const bool insertIndex = SameText(data->GetDataString(i), u"BLKREFS");
      AddString(102, u"{" + data->GetDataString(i));
      for (int item = i + 1; item < end; ++item) {
        const uint64_t handle =
            data->GetDataType(item) == edtInt64 ? static_cast<uint64_t>(data->GetDataInt64(item)) : 0;
        const TkvDXFEntity* named = handle != 0 ? document->FindObjByHandle(handle) : nullptr;
        const bool placeholder = WritesNothing(named);
        if (handle == 0 || (named && !(insertIndex && placeholder)))
          WriteExtDataItems(*data, item, item + 1);
        else if (!insertIndex)
          AddHandleValue(data->GetDataCode(item), 0);
      }
      AddAscii(102, "}");
    }
    i = end;
  }
  NoteAppDataWritten(AObject);
}

void TkvCADtoDXF::AddXDictionary(const TkvDXFEntity* AObject, uint64_t AHandle)
{
  if (FVersion < acR13 || AHandle == 0) return;
  const TkvDXFEntity* dictionary = XDictionaryToWrite(AObject);
  if (!dictionary) return;
  AddAscii(102, "{ACAD_XDICTIONARY");
  AddHandleValue(360, ObjectHandle(dictionary));
  AddAscii(102, "}");
  FXRecordTrees.emplace_back(dictionary, AHandle);
}

void TkvCADtoDXF::WriteXRecordObjects(const std::vector<TkvDXFEntity*>& AEntries, uint64_t ARoot)
{
  for (const TkvDXFEntity* entry : AEntries) FXRecordTrees.emplace_back(entry, ARoot);
  // A handle in an XRECORD may name an object the model does not hold (a visual style, a data table), which this file
  // does not have: it goes null. The trees come last, so every other record is written by now; their own records
  // (the records' extension dictionaries too) are walked once before, without writing, for their handles.
  if (!FRecordEntries.empty()) CloseRecordEntries();
  const auto trees = FXRecordTrees;
  WriteXRecordTrees([this](const TkvDXFEntity* AObject, uint64_t) {
    const uint64_t handle = ObjectHandle(AObject);
    FRecordHandles.Insert(handle);
    if (const TkvDXFEntity* dictionary = XDictionaryToWrite(AObject)) FXRecordTrees.emplace_back(dictionary, handle);
    return handle;
  });
  FXRecordTrees = trees;
  WriteXRecordTrees([this](const TkvDXFEntity* AObject, uint64_t AOwner) {
    const uint64_t handle = ObjectHandle(AObject);
    const auto* record = CachedCast<const TkvDXFXRecord>(AObject);
    AddAscii(0, record ? "XRECORD" : "DICTIONARY");
    AddObjectHandle(AObject, handle);
    AddHandleValue(330, AOwner);
    if (record) {
      AddSubclass("Xrecord");
      // The cloning flag came with R2000: an R13 or R14 record holds its values right after the subclass.
      if (FVersion >= acR2000) AddInt(280, record->GetCloning());
      const TkvCADExtendedData& data = record->GetData();
      WriteExtDataItems(data, 0, data.DataCount(), nullptr, true);
    } else {
      AddSubclass("Dictionary");
      // A dictionary that owns its entries (as the extension dictionaries of other applications often do) names them
      // by hard pointers and says so by its hard-owner flag from R14 on (R13 holds no flag); the cloning flag came
      // with R2000.
      const auto* dictionary = CachedCast<const TkvDXFDictionary>(AObject);
      const bool hardOwner = dictionary && dictionary->GetHardOwner();
      if (hardOwner && FVersion >= acR14) AddInt(280, 1);
      if (FVersion >= acR2000) AddInt(281, dictionary ? dictionary->GetCloning() : 1);
      for (const TkvDXFEntity* entry : XRecordTreeEntries(AObject))
        AddDictionaryEntry(entry->GetName(), ObjectHandle(entry), hardOwner);
    }
    return handle;
  });
}
