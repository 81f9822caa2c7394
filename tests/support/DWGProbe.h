// Reading a DWG file as far as the reader goes without object readers: the file header, the sections, and the frame,
// handle and extended data of every object of the map, through the library's own record reading (a reader object
// that reads nothing of the type's data). Used by the corpus tests, the fuzz target and the benchmark; header only,
// so that each of them can use it without a library of test helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGReader.h"
#include "foundation/kvConsts.h"
#include "platform/Streams.h"

namespace qtest {

// What the walk learns of one object.
struct DWGObjectSummary {
  uint64_t Handle = 0;
  int64_t Location = 0;
  uint32_t Size = 0;
  int32_t StoredType = 0;
  int32_t Type = -1;               // the type it is read as (-1: none)
  std::vector<uint64_t> EEDApps;   // the application of each extended-data block
  int EEDItems = 0;                // items of the blocks read (the application items included)
};

// Reads an object's frame, handle and every extended-data block, and none of its own data.
class DWGFrameProbe : public TdwgObject {
public:
  bool NeedsExtendedData(uint64_t AAppHandle) override
  {
    Summary.EEDApps.push_back(AAppHandle);
    return true;
  }
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t) override
  {
    Summary.EEDItems += AData->DataCount();
    return true;
  }
  void ReadData(TdwgBitStream&) override {}

  DWGObjectSummary Summary;
};

// Creates a probe for every stored type.
class DWGFrameWalker : public TdwgObject {
public:
  explicit DWGFrameWalker(TdwgReader& AReader) { FReader = &AReader; }
  void CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle) override
  {
    auto probe = std::make_unique<DWGFrameProbe>();
    probe->FReader = FReader;
    probe->FHandle = AHandle;
    probe->Summary.StoredType = AType;
    probe->Summary.Type = ResolveObjectType(AType);
    AObject = std::move(probe);
  }
  void ReadData(TdwgBitStream&) override {}
};

// The version of a DWG file's first six bytes, or false.
inline bool DWGVersionOfBytes(const std::vector<uint8_t>& ABytes, TkvDWGVersion& AVersion)
{
  if (ABytes.size() < 6) return false;
  return DWGVersionFromMagic(std::string_view(reinterpret_cast<const char*>(ABytes.data()), 6), AVersion) == 0;
}

// A reader over a DWG file in memory, with its document and stream.
struct DWGReadSession {
  explicit DWGReadSession(std::vector<uint8_t> ABytes, TkvDWGVersion AVersion) :
      Document(TkvDXFConverter::CreateEx()), Stream(std::move(ABytes)), Reader(Document.get(), &Stream)
  {
    Reader.FVersion = AVersion;
  }
  TObjectPtr<TkvDXFConverter> Document;
  plat::TMemoryStream Stream;
  TdwgReader Reader;
};

// Every object of the map, in map order: frame, handle and extended data read through the record reading. The frame
// alone of an object the record reading refuses would not tell its size: Size comes from the frame read first.
inline std::vector<DWGObjectSummary> WalkDWGObjects(TdwgReader& AReader)
{
  std::vector<DWGObjectSummary> out;
  DWGFrameWalker walker(AReader);
  const int count = AReader.FObjMap.Count() + 1;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TdwgMapElementList element = AReader.FObjMap.GetMapElement(i);
    TdwgObjectFrame frame;
    AReader.ReadObjectFrame(element.Location, frame);
    std::unique_ptr<TdwgObject> object = walker.CreateAndReadObject(element.Location, i, element.Handle);
    DWGObjectSummary summary;
    if (object) summary = static_cast<DWGFrameProbe&>(*object).Summary;
    summary.Handle = element.Handle;
    summary.Location = element.Location;
    summary.Size = frame.Size;
    out.push_back(std::move(summary));
  }
  return out;
}

}  // namespace qtest
