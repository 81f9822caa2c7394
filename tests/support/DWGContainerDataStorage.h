// A writer of the data storage of R2013 files (the segmented file of "AcDb:AcDsPrototype_1b"), for tests: a file
// header, a segment index, a data index, one data segment and blob segments, each segment with its 48-byte header.
#pragma once

#include <cstdint>
#include <vector>

namespace qtest {

struct DWGDataStorageEntry {
  uint64_t Handle = 0;
  std::vector<uint8_t> Data;
  int BlobPages = 0;  // 0: the data lie in the data segment; 1 or more: in that many blob pages
};

struct DWGDataStorageLayout {
  uint64_t DataSegment = 0;  // file offset of the data segment
  uint32_t ObjDataAlignOffset = 0;
};

std::vector<uint8_t> WriteDWGDataStorage(const std::vector<DWGDataStorageEntry>& entries,
                                         DWGDataStorageLayout* layout = nullptr);

}  // namespace qtest
