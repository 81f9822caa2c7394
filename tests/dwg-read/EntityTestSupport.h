// What the entity reader tests share: a writer of one entity record of any release (the common entity data, the
// kind's fields, the common handles and the kind's handles) and a reader over such records in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DWGReadTestSupport.h"
#include "support/DWGEntityRecord.h"
#include "dwg-read/DWGObject.h"
#include "foundation/kvSysUtils.h"

namespace entitytest {

using qtest::DWGBitWriter;
using qtest::DWGRecordWriter;
using qtest::EntityCommon;
using qtest::EntityRecord;
using qtest::EntityWrite;

// Records read from memory by handle; class numbers from 500 map to the types given.
struct EntityRead {
  EntityRead(TkvDWGVersion AVersion, const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& ARecords,
             const std::vector<int>& AClassTypes = {}) :
      Read(Concatenate(ARecords), AVersion)
  {
    RegisterDocumentClasses();
    RegisterTextClasses();
    int64_t at = 0;
    for (const auto& [handle, record] : ARecords) {
      Read.Reader.FObjMap.AddDwgElement(handle, at, nullptr);
      at += static_cast<int64_t>(record.size());
    }
    Read.Reader.FObjMap.Sort();
    for (const int type : AClassTypes) Read.Reader.FClasses.Add(type);
  }
  // The model object of a handle, loaded and filed.
  TkvDXFEntity* Load(uint64_t AHandle) { return Read.Reader.ObjectOfClass(nullptr, AHandle); }
  template <class T>
  T* LoadAs(uint64_t AHandle)
  {
    return EntityAs<T>(Load(AHandle));
  }
  bool Failed() const { return Read.Reader.HasObjectError(); }
  // The read went on without the entity AHandle, whose data could not be decoded: a load warning names it and why.
  bool LeftOut(uint64_t AHandle) const
  {
    if (Failed()) return false;
    const std::string named =
        " with handle " + UnicodeToUtf8(IntToHex(AHandle, 1)) + " could not be read and was left out: ";
    for (const UnicodeString& warning : Read.Reader.FLoadWarnings)
      if (UnicodeToUtf8(warning).find(named) != std::string::npos) return true;
    return false;
  }

  static std::vector<uint8_t> Concatenate(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& ARecords)
  {
    std::vector<uint8_t> bytes;
    for (const auto& [handle, record] : ARecords) bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
  }

  dwgtest::MemoryReader Read;
};

// The releases of the bit-stream reader.
inline const std::vector<TkvDWGVersion>& EntityReleases()
{
  static const std::vector<TkvDWGVersion> all = {acR13, acR14, acR2000, acR2004, acR2007, acR2010, acR2013};
  return all;
}

}  // namespace entitytest
