// TdwgReader: construction, the in-memory data, the remembered object failure, progress and the bookkeeping of loading
// on demand. The file layout (header, locators, classes, object map, object frames) is in DWGReaderSections.cpp.
#include "dwg-read/DWGReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>

#include "document/DXFConv.h"
#include "dwg-read/DWGDictionaries.h"
#include "dwg-read/DWGEntity.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGTables.h"
#include "dwg-read/kvDataSegFile.h"
#include "foundation/kvFunctionText.h"
#include "platform/List.h"

namespace {

TdwgContainerStep ContainerSteps[2] = {nullptr, nullptr};
TdwgOldReaderFactory OldReaderFactories[2] = {nullptr, nullptr};

// The exception classes a failed object's error is raised again as, the most derived first; the last one matches
// every exception of the library.
struct TdwgExceptionKind {
  bool (*Matches)(const Exception&);
  void (*Raise)(const UnicodeString&);  // raises
};

template <class E>
bool MatchesKind(const Exception& AError)
{
  if constexpr (std::is_same_v<E, Exception>)
    return true;  // every exception is one
  else
    return dynamic_cast<const E*>(&AError) != nullptr;
}

template <class E>
void RaiseKind(const UnicodeString& AMessage)
{
  throw E(AMessage);
}

const TdwgExceptionKind ExceptionKinds[] = {
    {MatchesKind<EdwgError>, RaiseKind<EdwgError>},
    {MatchesKind<plat::EReadError>, RaiseKind<plat::EReadError>},
    {MatchesKind<plat::EStreamError>, RaiseKind<plat::EStreamError>},
    {MatchesKind<EListError>, RaiseKind<EListError>},
    {MatchesKind<EConvertError>, RaiseKind<EConvertError>},
    {MatchesKind<EInvalidCast>, RaiseKind<EInvalidCast>},
    {MatchesKind<Exception>, RaiseKind<Exception>},
};

}  // namespace

void SetDwgContainerStep(TdwgContainerKind AKind, TdwgContainerStep AStep) { ContainerSteps[AKind] = AStep; }

TdwgContainerStep DwgContainerStep(TdwgContainerKind AKind) { return ContainerSteps[AKind]; }

TdwgReaderKind DwgReaderKindOfVersion(TkvDWGVersion AVersion)
{
  if (AVersion < acR12) return drkR11;
  if (AVersion == acR12) return drkR12;
  return drkR13;
}

void SetDwgOldReaderFactory(TdwgReaderKind AKind, TdwgOldReaderFactory AFactory)
{
  if (AKind == drkR11 || AKind == drkR12) OldReaderFactories[AKind] = AFactory;
}

TdwgOldReaderFactory DwgOldReaderFactory(TdwgReaderKind AKind)
{
  return AKind == drkR11 || AKind == drkR12 ? OldReaderFactories[AKind] : nullptr;
}

TdwgReader::TdwgReader(TkvDXFConverter* AConverter, plat::TStream* AStream) : FConverter(AConverter), FStream(AStream)
{
  FAcDbClasses.SetCaseSensitive(false);
  FAcDbClasses.SetSorted(true);
  FAcDbClasses.SetDuplicates(dupIgnore);
  FStylesByFont.SetCaseSensitive(false);
  FStylesByFont.SetSorted(true);
  FStylesByFont.SetDuplicates(dupIgnore);
  if (auto* document = dynamic_cast<TkvDWGConverter*>(AConverter)) FStopFlag = &document->StopFlag();

  FDataBase = std::make_unique<TdwgDataBase>();
  FDataBase->FReader = this;
  FTables = std::make_unique<TdwgTables>();
  FTables->FReader = this;
  FTables->FEntity = AConverter->GetSection(csTables);

  // The block control's table: a view of the document's BLOCKS, held by the reader until a container takes it.
  auto control = std::make_unique<TdwgBlockControl>();
  control->FReader = this;
  TObjectPtr<TkvDXFBlockRecords> records(new TkvDXFBlockRecords());
  records->SetBlocks(AConverter->GetSection(csBlocks));
  FBlockRecordsItem = std::make_unique<TkvTableItem>();
  FBlockRecordsItem->SetItem(records.get());
  control->FEntity = records.release();
  FBlockRecords = std::move(control);

  auto space = [](const char16_t* AName, std::unique_ptr<TkvTableItem>& AItem) {
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(AName);
    AItem = std::make_unique<TkvTableItem>();
    AItem->SetItem(block.release());
  };
  space(u"*MODEL_SPACE", FModelItem);
  space(u"*PAPER_SPACE", FPaperItem);

  TObjectPtr<TkvDXFGroupName> dummy(new TkvDXFGroupName());
  dummy->SetConverter(AConverter);
  FDummy = dummy.release();
}

TdwgReader::~TdwgReader()
{
  FreeObject(FDummy);
  // The holds go: what no container took is freed with them.
  FPaperItem.reset();
  FModelItem.reset();
  FBlockRecordsItem.reset();
}

TkvDXFBlock* TdwgReader::ModelBlock() const { return FModelItem ? static_cast<TkvDXFBlock*>(FModelItem->GetItem()) : nullptr; }

TkvDXFBlock* TdwgReader::PaperBlock() const { return FPaperItem ? static_cast<TkvDXFBlock*>(FPaperItem->GetItem()) : nullptr; }

TkvBitmap* TdwgReader::Preview() const
{
  if (const auto* document = dynamic_cast<const TkvDWGConverter*>(FConverter))
    if (TkvBitmap* preview = document->Preview()) return preview;
  return FOwnPreview.get();
}

void TdwgReader::SetPreview(std::unique_ptr<TkvBitmap> ABitmap)
{
  if (auto* document = dynamic_cast<TkvDWGConverter*>(FConverter))
    document->SetPreview(std::move(ABitmap));
  else
    FOwnPreview = std::move(ABitmap);
}

void TdwgReader::UseSourceData()
{
  FSource = FConverter->GetSource();
  if (!FSource) {
    FData = nullptr;
    FDataSize = 0;
  } else {
    FData = FSource->Memory();
    FDataSize = FConverter->GetLimit() ? FConverter->GetLimit() - FData : FSource->Size();
  }
  FObjectsStart = 0;
  FObjectsEnd = FDataSize;
}

namespace {

// A hash of a page's bytes, four words at a time (APageBytes is a multiple of 32).
uint64_t PageHash(const uint8_t* AData, size_t ABytes)
{
  uint64_t lanes[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x27D4EB2F165667C5u};
  for (size_t i = 0; i + 32 <= ABytes; i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t word;
      std::memcpy(&word, AData + i + 8 * k, 8);
      lanes[k] = std::rotl(lanes[k] ^ word, 31) * 0x9E3779B97F4A7C15u;
    }
  }
  return lanes[0] ^ std::rotl(lanes[1], 16) ^ std::rotl(lanes[2], 32) ^ std::rotl(lanes[3], 48);
}

}  // namespace

void TdwgReader::StartGivingBack()
{
  FPages.clear();
  FRecordBytes = 0;
  const size_t page = FGiveBack.PageBytes;
  if (FVersion < acR13 || FVersion > acR2000 || !FSource || !FStream || !FData || FSourceReleased ||
      LibrarySettings().KeepSourceCopy || FDataSize < FGiveBack.From || page < 4096 || (page & (page - 1)) != 0)
    return;
  const uintptr_t data = reinterpret_cast<uintptr_t>(FData);
  FPagesStart = static_cast<int64_t>(((data + page - 1) & ~uintptr_t(page - 1)) - data);
  if (FPagesStart >= FDataSize) return;
  FPages.resize(static_cast<size_t>((FDataSize - FPagesStart) / static_cast<int64_t>(page)));
}

void TdwgReader::PagesOf(int64_t AFrom, int64_t ATo, int64_t& AFirst, int64_t& ALast) const
{
  const int64_t page = static_cast<int64_t>(FGiveBack.PageBytes);
  AFirst = (std::max(AFrom, FPagesStart) - FPagesStart) / page;
  ALast = ATo <= FPagesStart ? -1 : std::min<int64_t>((ATo - 1 - FPagesStart) / page, int64_t(FPages.size()) - 1);
}

bool TdwgReader::PinRecord(int64_t AFrom, int64_t ATo)
{
  if (FPages.empty()) return false;
  EnsureResident(AFrom, ATo);
  int64_t first, last;
  PagesOf(AFrom, ATo, first, last);
  for (int64_t i = first; i <= last; ++i) ++FPages[size_t(i)].Pins;
  return true;
}

void TdwgReader::UnpinRecord(int64_t AFrom, int64_t ATo)
{
  if (FPages.empty()) return;
  int64_t first, last;
  PagesOf(AFrom, ATo, first, last);
  for (int64_t i = first; i <= last; ++i)
    if (FPages[size_t(i)].Pins > 0) --FPages[size_t(i)].Pins;
}

void TdwgReader::RecordRead(int64_t ALocation, int64_t ABytes)
{
  if (FPages.empty()) return;
  FRecordBytes += ABytes;
  if (FRecordBytes < FGiveBack.Every) return;
  FRecordBytes = 0;
  const int64_t page = static_cast<int64_t>(FGiveBack.PageBytes);
  // The pages wholly before the boundary.
  const int64_t boundary = ALocation - FGiveBack.Behind;
  if (boundary <= FPagesStart) return;
  const int64_t count = std::min<int64_t>((boundary - FPagesStart) / page, int64_t(FPages.size()));
  for (int64_t i = 0; i < count; ++i) {
    TGivenPage& state = FPages[size_t(i)];
    if (state.Gone || state.Pins > 0) continue;
    const uint8_t* bytes = FData + FPagesStart + i * page;
    const uint64_t hash = PageHash(bytes, size_t(page));
    if (plat::DiscardWholePages(bytes, bytes + page, size_t(page)) != size_t(page)) continue;
    state.Hash = hash;
    state.Gone = true;
    FBytesGivenBack += page;
  }
}

void TdwgReader::CloseControl(const TdwgObject* AControl)
{
  const auto it = std::find(FOpenControls.begin(), FOpenControls.end(), AControl);
  if (it != FOpenControls.end()) FOpenControls.erase(it);
}

bool TdwgReader::IsTableOfOpenControl(const TkvDXFEntity* ATable) const
{
  return std::any_of(FOpenControls.begin(), FOpenControls.end(),
                     [ATable](const TdwgObject* AControl) { return AControl->FEntity == ATable; });
}

void TdwgReader::EnsureResident(int64_t AFrom, int64_t ATo) const
{
  if (FPages.empty()) return;
  int64_t first, last;
  PagesOf(AFrom, ATo, first, last);
  const int64_t page = static_cast<int64_t>(FGiveBack.PageBytes);
  for (int64_t i = first; i <= last; ++i) {
    TGivenPage& state = FPages[size_t(i)];
    if (!state.Gone) continue;
    const int64_t offset = FPagesStart + i * page;
    // The data is the document's copy of the stream, owned by the reader's document: it is written back in place.
    uint8_t* bytes = FSource->Memory() + offset;
    bool same = false;
    try {
      const int64_t saved = FStream->Position();
      FStream->SetPosition(FStart + offset);
      FStream->ReadBuffer(bytes, page);
      FStream->SetPosition(saved);
      same = PageHash(bytes, size_t(page)) == state.Hash;
    } catch (const Exception& error) {
      throw EdwgError(u"The drawing's file could not be read again at byte " + IntToStr(offset) + u": " +
                      error.Message());
    }
    if (!same)
      throw EdwgError(u"The drawing's file changed while it was read (bytes " + IntToStr(offset) + u" to " +
                      IntToStr(offset + page) + u")");
    state.Gone = false;
    FBytesReadAgain += page;
  }
}

void TdwgReader::ReleaseSourceData()
{
  if (FSourceReleased || LibrarySettings().KeepSourceCopy) return;
  FPages.clear();
  ResolveLayoutViewports();
  FObjMap.Clear();
  std::vector<uint8_t>().swap(FWithoutReader);
  std::vector<int32_t>().swap(FNextSkip);
  FConverter->SetSource(nullptr);
  FSource = nullptr;
  FData = nullptr;
  FDataSize = 0;
  FMem = nullptr;
  FObjectsStart = FObjectsEnd = 0;
  FSourceReleased = true;
}

void TdwgReader::SetObjectsSection(int64_t AStart, int64_t AEnd)
{
  FObjectsStart = std::clamp<int64_t>(AStart, 0, FDataSize);
  FObjectsEnd = std::clamp<int64_t>(AEnd, FObjectsStart, FDataSize);
}

int64_t TdwgReader::CheckedDataSize() const
{
  if (FData) return FDataSize;
  return std::max<int64_t>(FStream->Size() - FStart, 0);
}

void TdwgReader::ReadChecked(int64_t ASeeker, int64_t ASize)
{
  const int64_t total = CheckedDataSize();
  if (ASeeker < 0 || ASize < 0 || ASeeker > total || ASize > total - ASeeker)
    throw plat::EReadError(AsciiToUnicode(SdwgHeaderCorrupted) + u": it places data at byte " + IntToStr(ASeeker) +
                           u" (" + IntToStr(ASize) + u" bytes), outside the " + IntToStr(total) +
                           u" bytes of the data");
  ReadBlock(ASeeker, ASize);
}

void TdwgReader::ReadBlock(int64_t ASeeker, int64_t ASize)
{
  // The stream holds the file, not the flattened sections of a newer one: nothing is read once the data is gone.
  if (FSourceReleased) throw EdwgError(u"The drawing's data was let go before a read of byte " + IntToStr(ASeeker));
  if (FData) {
    EnsureResident(ASeeker, ASeeker + ASize);
    FMem = FData + ASeeker;
    return;
  }
  FBuffer.resize(static_cast<size_t>(ASize));
  FStream->SetPosition(FStart + ASeeker);
  if (ASize > 0) FStream->ReadBuffer(FBuffer.data(), ASize);
  FMem = FBuffer.data();
}

int TdwgReader::ClassTypeOfNumber(int ANumber) const
{
  if (ANumber < 500) return ANumber;
  const int index = ANumber - 500;
  if (index < FClasses.Count() && FClasses[index] != 0) return FClasses[index];
  return ANumber;
}

bool TdwgReader::ReadObjectTypeData(TdwgObject& AObject, TdwgBitStream& ACursor)
{
  try {
    AObject.ReadData(ACursor);
  } catch (const Exception& error) {
    FailObject(error, AObject);
    return false;
  }
  return AObject.FCorrectData;
}

void TdwgReader::FailObject(const Exception& AError, TdwgObject& AObject)
{
  if (AObject.FProbe) return;
  if (CanLeaveOut(AError, AObject)) {
    AObject.FLeftOut = true;
    FLeftOutHandles.insert(AObject.FHandle);
    LeaveOutObject(AError, AObject.FHandle, AObject.FStoredType);
  } else {
    RememberObjectFailure(AError, AObject.FHandle, AObject.FStoredType, AObject.FLocation);
  }
}

bool TdwgReader::CanLeaveOut(const Exception& AError, const TdwgObject& AObject) const
{
  // Every kind of record the reader decodes. What refers to an object left out takes the reader's path of a
  // reference that names nothing (every lookup goes through the map, whose element stays empty); a control's
  // records and a block record's block are found by other means (StandInForLeftOut); what a dictionary held is
  // filed where its kind goes without an owner, or counted as unplaced; a paper space whose LAYOUT was left out
  // gets a layout made for it (BuildLayouts). Only the reader's own TABLES object is none of the map's.
  if (dynamic_cast<const TdwgTables*>(&AObject) || FCRCFailures.count(AObject.FHandle) != 0 ||
      !dynamic_cast<const EdwgError*>(&AError))
    return false;
  return AError.Message() != AsciiToUnicode(SdwgNestingTooDeep);
}

std::vector<uint64_t> TdwgReader::HandlesOfType(int AType) const
{
  std::vector<uint64_t> handles;
  for (int i = 0; i <= FObjMap.Count(); ++i) {
    const TdwgMapElementList element = FObjMap.GetMapElement(i);
    TdwgObjectFrame frame;
    try {
      ReadObjectFrame(element.Location, frame);
    } catch (const Exception&) {
      continue;
    }
    if (frame.Type == AType) handles.push_back(element.Handle);
  }
  return handles;
}

void TdwgReader::LeaveOutObject(const Exception& AError, uint64_t AHandle, int AStoredType)
{
  if (++FLeftOutObjects > DwgLeftOutObjectsNamed) {
    ++FLeftOutUnnamed[ObjectKindName(AStoredType)];
    return;
  }
  UnicodeString reason = AError.Message();
  while (!reason.empty() && (reason.back() == u'.' || reason.back() == u'!')) reason.pop_back();
  FLoadWarnings.push_back(u"the " + ObjectKindName(AStoredType) + u" with handle " + IntToHex(AHandle, 1) +
                          u" could not be read and was left out: " + reason);
}

void TdwgReader::NoteInsertWithoutBlock(uint64_t AInsert, uint64_t ARecord)
{
  if (!FInsertsWithoutBlock.insert(AInsert).second || FInsertsWithoutBlock.size() > size_t(DwgLeftOutObjectsNamed))
    return;
  FLoadWarnings.push_back(u"the INSERT with handle " + IntToHex(AInsert, 1) + u" names the block record " +
                          IntToHex(ARecord, 1) + u", which the drawing does not hold: it was left out");
}

void TdwgReader::WarnOfLeftOutObjects()
{
  if (FLeftOutObjects > DwgLeftOutObjectsNamed) {
    UnicodeString kinds;
    for (const auto& [kind, count] : FLeftOutUnnamed)
      kinds += (kinds.empty() ? u"" : u", ") + IntToStr(count) + u" " + kind;
    FLoadWarnings.push_back(IntToStr(FLeftOutObjects - DwgLeftOutObjectsNamed) +
                            u" more objects could not be read and were left out (" + kinds + u")");
  }
  if (FInsertsWithoutBlock.size() > size_t(DwgLeftOutObjectsNamed))
    FLoadWarnings.push_back(IntToStr(int64_t(FInsertsWithoutBlock.size()) - DwgLeftOutObjectsNamed) +
                            u" more inserts name a block record the drawing does not hold and were left out");
}

void TdwgReader::RememberObjectFailure(const Exception& AError, uint64_t AHandle, int AStoredType, int64_t ALocation)
{
  if (FExceptionKind >= 0) return;
  for (int i = 0; i < static_cast<int>(std::size(ExceptionKinds)); ++i) {
    if (ExceptionKinds[i].Matches(AError)) {
      FExceptionKind = i;
      break;
    }
  }
  FExceptionEntityHandle = AHandle;
  FExceptionObject = AStoredType >= 0 ? ObjectKindName(AStoredType) : UnicodeString(u"object");
  FExceptionLocation = ALocation;
  FExceptionReason = AError.Message();
}

bool TdwgReader::ReadObjectFrameOf(int64_t ALocation, uint64_t AHandle, TdwgObjectFrame& AFrame)
{
  try {
    ReadObjectFrame(ALocation, AFrame);
  } catch (const Exception& error) {
    RememberObjectFailure(error, AHandle, -1, ALocation);
    return false;
  }
  return true;
}

void TdwgReader::NoteMissingChild(uint64_t AOwner, int AOwnerType, uint64_t AChild, const UnicodeString& AEntry)
{
  if (AChild == 0) return;
  ++FMissingChildren;
  if (FMissingChildren > DwgMissingChildrenNamed) return;
  FLoadWarnings.push_back(u"the " + ObjectKindName(AOwnerType) + u" with handle " + IntToHex(AOwner, 1) +
                          u" lists an object with handle " + IntToHex(AChild, 1) +
                          (AEntry.empty() ? UnicodeString() : u" (its entry '" + EscapeForMessage(AEntry, 64) + u"')") +
                          u", which the file's object map does not hold");
}

void TdwgReader::WarnOfMissingChildren()
{
  if (FMissingChildren > DwgMissingChildrenNamed)
    FLoadWarnings.push_back(IntToStr(FMissingChildren - DwgMissingChildrenNamed) +
                            u" more listed objects are missing from the file's object map");
}

void TdwgReader::RaiseDeferredObjectError()
{
  if (FExceptionKind < 0) return;
  FConverter->ClearBlocksKeepLayoutSpaces();
  const TdwgExceptionKind& kind = ExceptionKinds[FExceptionKind];
  // Which object could not be read, where its record lies and why, in words: the exception's class stays the
  // first one's, its name is no part of the message.
  // Up to R2000 records lie in the file itself; from R2004 in the section the container rebuilt.
  const UnicodeString place = FVersion >= acR2004 ? IntToStr(FExceptionLocation - FObjectsStart) +
                                                        u" of DWG section \"AcDb:AcDbObjects\""
                                                  : IntToStr(FExceptionLocation) + u" of the file";
  UnicodeString message = u"The " + FExceptionObject +
                          (FExceptionEntityHandle != 0 ? u" with handle " + IntToHex(FExceptionEntityHandle, 1)
                                                       : UnicodeString()) +
                          u" could not be read (its record begins at byte " + place + u")";
  if (!FExceptionReason.empty()) message += u": " + FExceptionReason;
  // The map's own damage may be the cause: it places records.
  if (FObjectMapDamaged) {
    while (!message.empty() && (message.back() == u'.' || message.back() == u'!')) message.pop_back();
    message += u"; the object map (DWG section \"AcDb:Handles\") fails its CRC check, so the record may not lie "
               u"where the map places it";
  }
  if (message.back() != u'.' && message.back() != u'!') message += u".";
  kind.Raise(message);
}

void TdwgReader::ReportDWGReadProgress(int AStage)
{
  if (FOnProgress) FOnProgress(AStage, FObjMap.ObjectsLoaded(), FObjMap.Count() + 1);
}

TdwgStringReader& TdwgReader::StringReader()
{
  if (!FStringReader) {
    if (FVersion >= acR2007)
      FStringReader = std::make_unique<TdwgWideStringReader>(nullptr, FConverter->GetCodePage());
    else
      FStringReader = std::make_unique<TdwgAnsiStringReader>(nullptr, FConverter->GetCodePage());
  }
  return *FStringReader;
}

void TdwgReader::MarkWithoutReader(int AIndex)
{
  const int count = FObjMap.Count() + 1;
  if (AIndex < 0 || AIndex >= count) return;
  if (static_cast<int>(FWithoutReader.size()) < count) FWithoutReader.resize(count, 0);
  FWithoutReader[AIndex] = 1;
}

int TdwgReader::NextUnloadedIndex(int AIndex)
{
  const int count = FObjMap.Count() + 1;
  if (static_cast<int>(FNextSkip.size()) != count + 1) {
    // skip[i] is where the search goes on from i once i is known to be done; done elements never become undone.
    FNextSkip.resize(count + 1);
    for (int i = 0; i <= count; ++i) FNextSkip[i] = i + 1;
  }
  if (static_cast<int>(FWithoutReader.size()) < count) FWithoutReader.resize(count, 0);
  auto done = [&](int i) { return FObjMap.GetObjectLoaded(i) || FWithoutReader[i] != 0; };
  int start = std::max(AIndex + 1, 0);
  int found = start;
  while (found < count && done(found)) found = FNextSkip[found];
  // Every done element on the way now leads straight to the one found.
  for (int i = start; i < count && i != found && done(i);) {
    const int next = FNextSkip[i];
    FNextSkip[i] = found;
    i = next;
  }
  return found < count ? found : -1;
}

void TdwgReader::DropModelObject(int AIndex, TkvDXFEntity* AModel)
{
  if (AIndex >= 0 && AIndex <= FObjMap.Count()) FObjMap.SetObject(AIndex, nullptr);
  if (!AModel) return;
  // Children filed in the object while it was read or applied go with it: their map elements must not keep them.
  std::unordered_set<const TObject*> freed;
  std::vector<TkvDXFEntity*> stack{AModel};
  while (!stack.empty()) {
    TkvDXFEntity* e = stack.back();
    stack.pop_back();
    if (!freed.insert(e).second) continue;
    // A block record goes with its block (which its BLOCK entity's element may hold), and a block with its record.
    if (auto* record = dynamic_cast<TkvDXFBlockRecord*>(e))
      if (TkvDXFBlock* block = record->GetBlock()) stack.push_back(block);
    if (const auto* block = dynamic_cast<const TkvDXFBlock*>(e))
      if (TkvDXFBlockRecord* record = block->GetBlockRecord()) stack.push_back(record);
    for (int i = 0; i < e->GetCount(); ++i)
      if (TkvDXFEntity* child = e->GetEntity(i)) stack.push_back(child);
  }
  // A control installs its table as the document's table of its kind while it is read: the document must not keep
  // one that goes now.
  for (int s = 0; s < ConvSectionCount; ++s)
    if (s != csEntities && freed.count(FConverter->GetSection(static_cast<TConvSection>(s))))
      FConverter->SetSection(static_cast<TConvSection>(s), nullptr);
  // An entity whose extension dictionary was read is entered in the document's entity dictionary by its handle:
  // the entry must not outlive it.
  for (const TObject* object : freed) {
    const auto* e = static_cast<const TkvDXFEntity*>(object);
    FConverter->DropEntityDictionaryEntry(e, e->GetHandle());
  }
  if (freed.size() > 1 || AIndex < 0) {
    for (int i = 0; i <= FObjMap.Count(); ++i) {
      const TdwgMapElementList element = FObjMap.GetMapElement(i);
      if (element.Obj && freed.count(element.Obj)) FObjMap.SetObject(i, nullptr);
    }
  }
  AModel->Free();
}

void TdwgReader::MarkNotLoaded(int AIndex)
{
  if (AIndex < 0 || AIndex > FObjMap.Count()) return;
  FObjMap.SetObjectLoaded(AIndex, false);
  // The search structure of NextUnloadedIndex holds only done elements: it is made again on its next use.
  FNextSkip.clear();
}

void TdwgReader::EnterLoad()
{
  if (FLoadDepth >= DwgMaxLoadDepth) throw EdwgError(SdwgNestingTooDeep);
  ++FLoadDepth;
}

namespace {

// Loads the children of a deferred owner as the owner's reader object would: the owner is found again by each
// child's own owner handle.
class TdwgDeferredChildLoader : public TdwgObject {
public:
  void ReadData(TdwgBitStream&) override {}
};

}  // namespace

void TdwgReader::DeferChildren(const TdwgObject& AOwner)
{
  TdwgDeferredChildren job;
  job.Owner = AOwner.FHandle;
  job.OwnerType = AOwner.FStoredType;
  job.FirstChild = AOwner.FFirstChildHandle;
  if (AOwner.FChildren)
    for (int i = 0; i < AOwner.FChildren->Count(); ++i) job.Children.push_back(AOwner.FChildren->GetItem(i));
  FDeferred.push_back(std::move(job));
}

void TdwgReader::RunDeferredLoads()
{
  if (FRunningDeferred || FLoadDepth != 0) return;
  FRunningDeferred = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FRunningDeferred};
  while (!FDeferred.empty() && !IsStopped()) {
    TdwgDeferredChildren job = std::move(FDeferred.front());
    FDeferred.pop_front();
    TdwgDeferredChildLoader loader;
    loader.FReader = this;
    loader.FHandle = job.Owner;
    loader.FStoredType = job.OwnerType;
    loader.FFirstChildHandle = job.FirstChild;
    if (!job.Children.empty()) {
      loader.NewChildren();
      for (const int64_t handle : job.Children) loader.FChildren->Add(handle);
    }
    loader.LoadChildren(*this);
  }
}
