// TdwgReader: construction, the in-memory data, the remembered object failure, progress and the bookkeeping of loading
// on demand. The file layout (header, locators, classes, object map, object frames) is in DWGReaderSections.cpp.
#include "dwg-read/DWGReader.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/kvDataSegFile.h"
#include "platform/List.h"

namespace {

TdwgContainerStep ContainerSteps[2] = {nullptr, nullptr};

// The exception classes a failed object's error is raised again as, the most derived first; the last one matches
// every exception of the library.
struct TdwgExceptionKind {
  const char* Name;
  bool (*Matches)(const Exception&);
  void (*Raise)(const UnicodeString&);  // raises
};

template <class E>
bool MatchesKind(const Exception& AError)
{
  return dynamic_cast<const E*>(&AError) != nullptr;
}

template <class E>
void RaiseKind(const UnicodeString& AMessage)
{
  throw E(AMessage);
}

const TdwgExceptionKind ExceptionKinds[] = {
    {"EdwgError", MatchesKind<EdwgError>, RaiseKind<EdwgError>},
    {"EReadError", MatchesKind<plat::EReadError>, RaiseKind<plat::EReadError>},
    {"EStreamError", MatchesKind<plat::EStreamError>, RaiseKind<plat::EStreamError>},
    {"EListError", MatchesKind<EListError>, RaiseKind<EListError>},
    {"EConvertError", MatchesKind<EConvertError>, RaiseKind<EConvertError>},
    {"EInvalidCast", MatchesKind<EInvalidCast>, RaiseKind<EInvalidCast>},
    {"Exception", MatchesKind<Exception>, RaiseKind<Exception>},
};

}  // namespace

void SetDwgContainerStep(TdwgContainerKind AKind, TdwgContainerStep AStep) { ContainerSteps[AKind] = AStep; }

TdwgContainerStep DwgContainerStep(TdwgContainerKind AKind) { return ContainerSteps[AKind]; }

TdwgReader::TdwgReader(TkvDXFConverter* AConverter, plat::TStream* AStream) : FConverter(AConverter), FStream(AStream)
{
  FAcDbClasses.SetCaseSensitive(false);
  FAcDbClasses.SetSorted(true);
  FAcDbClasses.SetDuplicates(dupIgnore);
}

TdwgReader::~TdwgReader() = default;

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
    throw plat::EReadError(SdwgHeaderCorrupted);
  ReadBlock(ASeeker, ASize);
}

void TdwgReader::ReadBlock(int64_t ASeeker, int64_t ASize)
{
  if (FData) {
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
    if (FExceptionKind < 0) {
      for (int i = 0; i < static_cast<int>(std::size(ExceptionKinds)); ++i) {
        if (ExceptionKinds[i].Matches(error)) {
          FExceptionKind = i;
          break;
        }
      }
      FExceptionEntityHandle = AObject.FHandle;
    }
    return false;
  }
  return AObject.FCorrectData;
}

void TdwgReader::RaiseDeferredObjectError()
{
  if (FExceptionKind < 0) return;
  FConverter->ClearBlocksKeepLayoutSpaces();
  const TdwgExceptionKind& kind = ExceptionKinds[FExceptionKind];
  UnicodeString message = AsciiToUnicode(kind.Name);
  if (FExceptionEntityHandle != 0) message += u": Entity handle = $" + IntToHex(FExceptionEntityHandle, 1);
  message += u".";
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
    for (int i = 0; i < e->GetCount(); ++i)
      if (TkvDXFEntity* child = e->GetEntity(i)) stack.push_back(child);
  }
  if (freed.size() > 1) {
    for (int i = 0; i <= FObjMap.Count(); ++i) {
      const TdwgMapElementList element = FObjMap.GetMapElement(i);
      if (element.Obj && freed.count(element.Obj)) FObjMap.SetObject(i, nullptr);
    }
  }
  AModel->Free();
}

void TdwgReader::EnterLoad()
{
  if (FLoadDepth >= DwgMaxLoadDepth) throw EdwgError(SdwgNestingTooDeep);
  ++FLoadDepth;
}
