#include "support/DWGContainerDataStorage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qtest {

namespace {

void Put(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes)
{
  if (out.size() < at + bytes) out.resize(at + bytes, 0);
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Append(std::vector<uint8_t>& out, uint64_t value, int bytes) { Put(out, out.size(), value, bytes); }

// A segment: its 48-byte header (signature, name, index, size, alignment offsets, eight 0x55) and its body.
std::vector<uint8_t> Segment(const std::string& name, uint32_t index, const std::vector<uint8_t>& body,
                             uint32_t objAlign = 0)
{
  std::vector<uint8_t> s;
  Append(s, 0xD5AC, 2);
  s.insert(s.end(), name.begin(), name.end());
  Append(s, index, 4);
  Append(s, 0, 4);
  Append(s, 48 + body.size(), 4);
  Append(s, 0, 4);
  Append(s, 3, 4);
  Append(s, 0, 4);
  Append(s, 0, 4);
  Append(s, objAlign, 4);
  s.insert(s.end(), 8, 0x55);
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

}  // namespace

std::vector<uint8_t> WriteDWGDataStorage(const std::vector<DWGDataStorageEntry>& entries, DWGDataStorageLayout* layout)
{
  // Segment indexes: 0 unused, 1 segidx, 2 datidx, 3 the data segment, 4 on the blob segments (one per blob entry).
  constexpr uint32_t dataIndex = 3;
  uint32_t blobIndex = 4;
  std::vector<uint32_t> blobSegmentOf(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].BlobPages > 0) blobSegmentOf[i] = blobIndex++;
  const uint32_t segmentCount = blobIndex;

  // The data segment: entry headers from local offset 0, the entries' data from 16 * ObjDataAlignOffset.
  const uint32_t objAlign = static_cast<uint32_t>((48 + 20 * entries.size() + 15) / 16);
  std::vector<uint8_t> headers, data;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DWGDataStorageEntry& e = entries[i];
    Append(headers, 20, 4);
    Append(headers, 0, 4);
    Append(headers, e.Handle, 8);
    Append(headers, data.size(), 4);
    if (e.BlobPages == 0) {
      Append(data, e.Data.size(), 4);
      data.insert(data.end(), e.Data.begin(), e.Data.end());
    } else {
      Append(data, 0xBB106BB1, 4);
      Append(data, e.Data.size(), 8);
      Append(data, e.BlobPages, 4);
      Append(data, 32, 4);
      Append(data, e.Data.size(), 4);
      Append(data, e.Data.size(), 4);
      Append(data, 0, 4);
      Append(data, 0, 4);
      for (int p = 0; p < e.BlobPages; ++p) {
        Append(data, blobSegmentOf[i], 4);
        Append(data, e.Data.size(), 4);
      }
    }
  }
  std::vector<uint8_t> dataBody(16 * objAlign - 48, 0);
  std::copy(headers.begin(), headers.end(), dataBody.begin());
  dataBody.insert(dataBody.end(), data.begin(), data.end());
  // Room after the last entry, so that no entry ends the segment.
  dataBody.insert(dataBody.end(), 16, 0);

  // The data index: count, unknown, then (segment index, local offset, schema index) per entry.
  std::vector<uint8_t> datidx;
  Append(datidx, entries.size(), 4);
  Append(datidx, 0, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    Append(datidx, dataIndex, 4);
    Append(datidx, 20 * i, 4);
    Append(datidx, 0, 4);
  }

  // Blob segments: records of a 32-byte header and the page's data (each page holds the whole data here).
  std::vector<std::vector<uint8_t>> blobs;
  for (const DWGDataStorageEntry& e : entries) {
    if (e.BlobPages == 0) continue;
    std::vector<uint8_t> body;
    for (int p = 0; p < e.BlobPages; ++p) {
      Append(body, e.Data.size(), 8);
      Append(body, 0, 8);
      Append(body, p, 4);
      Append(body, e.BlobPages, 4);
      Append(body, e.Data.size(), 8);
      body.insert(body.end(), e.Data.begin(), e.Data.end());
    }
    blobs.push_back(Segment("blob01", 0, body));
  }

  // Offsets: file header 56 (0x38) then the segments, the segment index last (its size is known up front).
  std::vector<uint8_t> file(56, 0);
  std::vector<uint64_t> offsets(segmentCount, 0);
  offsets[dataIndex] = file.size();
  const std::vector<uint8_t> dataSegment = Segment("_data_", dataIndex, dataBody, objAlign);
  file.insert(file.end(), dataSegment.begin(), dataSegment.end());
  offsets[2] = file.size();
  const std::vector<uint8_t> datidxSegment = Segment("datidx", 2, datidx);
  file.insert(file.end(), datidxSegment.begin(), datidxSegment.end());
  for (size_t b = 0; b < blobs.size(); ++b) {
    offsets[4 + b] = file.size();
    file.insert(file.end(), blobs[b].begin(), blobs[b].end());
  }
  offsets[1] = file.size();
  std::vector<uint8_t> segidx;
  for (uint32_t i = 0; i < segmentCount; ++i) {
    Append(segidx, offsets[i], 8);
    Append(segidx, 0, 4);
  }
  const std::vector<uint8_t> segidxSegment = Segment("segidx", 1, segidx);
  file.insert(file.end(), segidxSegment.begin(), segidxSegment.end());

  std::memcpy(file.data(), "jard", 4);
  Put(file, 4, 0x38, 4);
  Put(file, 12, 2, 4);
  Put(file, 20, entries.size(), 4);
  Put(file, 24, offsets[1], 4);
  Put(file, 32, segmentCount, 4);
  Put(file, 40, 2, 4);
  Put(file, 52, file.size(), 4);
  if (layout) {
    layout->DataSegment = offsets[dataIndex];
    layout->ObjDataAlignOffset = objAlign;
  }
  return file;
}

}  // namespace qtest
