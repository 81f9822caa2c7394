/*
 * Reads a data segment file held in memory and makes its entries retrievable by object handle.
 * ReadFile takes the header, then the segment index, then the data index, which groups entry
 * offsets by segment, and then the data segments themselves; each step needs the tables filled by
 * the one before. Payloads are not copied: entries point into the stream's bytes, so they hold
 * only while that buffer stays unchanged. Sizes and offsets from the file are tested against the
 * stream or segment end before the bytes they name are used. Blob segments are read once, when the
 * first entry refers to one.
 */
#include "dwg-read/kvDataSegFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/kvFunctionText.h"

namespace {

// Sizes in bytes as stored in the file, used both as bounds and as strides. They are written out
// rather than taken with sizeof, because the structures in memory may be padded.
constexpr uint64_t DsFileHeaderSize = 56;
constexpr uint64_t DsSegmentHeaderSize = 48;
constexpr uint64_t DsSegIdxEntrySize = 12;
constexpr uint64_t DsDatIdxEntrySize = 12;
constexpr uint64_t DsEntryHeaderSize = 20;
constexpr uint64_t DsBlobReferenceSize = 32;
constexpr uint64_t DsBlobPageRecordSize = 8;
constexpr uint64_t DsBlobRecordHeaderSize = 32;
constexpr uint32_t DsBlobMarker = 0xBB106BB1;

// Each byte is widened before the shift; a plain byte would be promoted to int, and 0x80 or more
// shifted by 24 would not fit its positive range. The bytes 6A 61 72 64 give 0x6472616A.
inline uint32_t DsLE32(const uint8_t* AP)
{
  return uint32_t(AP[0]) | uint32_t(AP[1]) << 8 | uint32_t(AP[2]) << 16 | uint32_t(AP[3]) << 24;
}
inline uint64_t DsLE64(const uint8_t* AP) { return uint64_t(DsLE32(AP)) | uint64_t(DsLE32(AP + 4)) << 32; }

struct TkvSegmentName {
  const char* Name;
  TkvSegIdxEntryType Type;
};
constexpr TkvSegmentName DsSegmentNames[] = {{"segidx", stSegInd}, {"datidx", stDatInd}, {"_data_", stData},
                                             {"schidx", stSchInd}, {"schdat", stSchData}, {"blob01", stBlob01},
                                             {"prvsav", stPrvsav}, {"freesp", stFreesp}};

// The stored name fills its six bytes without a terminator, so it is compared by length and must
// not be treated as a C string.
TkvSegIdxEntryType SegmentTypeOfName(const char (&AName)[6])
{
  for (const auto& known : DsSegmentNames)
    if (std::memcmp(AName, known.Name, 6) == 0) return known.Type;
  return stUnknown;
}

}  // namespace

// Judges by the leading bytes alone, so a PNG result means that the first four bytes match, not
// that the image is complete. Null data, as in an entry without payload, gives etUnknown.
TkvDSDataEntryType DataEntryTypeOf(const uint8_t* AData, uint64_t ASize)
{
  if (!AData) return etUnknown;
  if (IsACISBinaryData(AData, static_cast<int64_t>(ASize))) return etACISBin;
  static constexpr uint8_t png[4] = {0x89, 'P', 'N', 'G'};
  if (ASize >= 4 && std::memcmp(AData, png, 4) == 0) return etPNG;
  return etUnknown;
}

// Reorders the entries, so indexes obtained earlier no longer hold. The sort is stable: entries
// with the same handle keep the order in which they were read.
void TkvDatSegEntriesList::Sort()
{
  std::stable_sort(FItems.begin(), FItems.end(), [](const TkvDataSegmentEntry& A, const TkvDataSegmentEntry& B) {
    return A.Header.Handle < B.Header.Handle;
  });
  FSorted = true;
}

// Binary search once sorted, a linear scan before that. Both return the first of several entries
// with the same handle, or -1 when there is none.
int TkvDatSegEntriesList::IndexOfHandle(uint64_t AHandle) const
{
  if (FSorted) {
    const auto it = std::lower_bound(
        FItems.begin(), FItems.end(), AHandle,
        [](const TkvDataSegmentEntry& A, uint64_t AValue) { return A.Header.Handle < AValue; });
    return it != FItems.end() && it->Header.Handle == AHandle ? static_cast<int>(it - FItems.begin()) : -1;
  }
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Header.Handle == AHandle) return static_cast<int>(i);
  return -1;
}

void TkvBlobEntryRefList::Sort()
{
  std::stable_sort(FItems.begin(), FItems.end(), [](const TkvBlobEntryReference& A, const TkvBlobEntryReference& B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Header.PageIndex < B.Header.PageIndex;
  });
  FSorted = true;
}

// Compares both keys item by item, so it does not depend on Sort having run. The pointer refers to
// an item of the list and must not be kept across a change to it.
const TkvBlobEntryReference* TkvBlobEntryRefList::Find(uint64_t AOffset, uint32_t APageIndex) const
{
  for (const auto& item : FItems)
    if (item.Offset == AOffset && item.Header.PageIndex == APageIndex) return &item;
  return nullptr;
}

TkvSegmentedFile::TkvSegmentedFile(TkvDXFConverter* AConverter) : FConverter(AConverter)
{
  FHeader.FileSignature = DsLE32(reinterpret_cast<const uint8_t*>("jard"));
}

// Copies the memory, so the caller may release its buffer afterwards. Null memory or a size of 0
// or less copies nothing; the failure then shows in ReadFile, which throws on an empty stream.
std::unique_ptr<TkvSegmentedFile> TkvSegmentedFile::CreateFromMemory(TkvDXFConverter* AConverter, int64_t ASize,
                                                                     const void* AMem)
{
  auto file = std::make_unique<TkvSegmentedFile>(AConverter);
  if (AMem && ASize > 0) {
    const auto* p = static_cast<const uint8_t*>(AMem);
    file->FStream.Bytes().assign(p, p + ASize);
  }
  return file;
}

// Valid stays the caller's only sign of success: a header that runs past the stream or lacks the
// 0x55 filler comes back with its fields cleared, but with StartOffset set.
TkvFileSegment TkvSegmentedFile::ReadSegmentHeader(uint64_t AOffset) const
{
  TkvFileSegment segment;
  segment.StartOffset = AOffset;
  if (!InStream(AOffset, DsSegmentHeaderSize)) return segment;
  const uint8_t* p = Bytes() + AOffset;
  TkvFileSegmentHeader& h = segment.Header;
  h.Signature = static_cast<uint16_t>(p[0] | p[1] << 8);
  std::memcpy(h.Name, p + 2, 6);
  h.SegmentIndex = DsLE32(p + 8);
  h.Unknown1 = DsLE32(p + 12);
  h.SegmentSize = DsLE32(p + 16);
  h.Unknown2 = DsLE32(p + 20);
  h.DataStorageRevision = DsLE32(p + 24);
  h.Unknown3 = DsLE32(p + 28);
  h.SysDataAlignOffset = DsLE32(p + 32);
  h.ObjDataAlignOffset = DsLE32(p + 36);
  std::memcpy(h.Alignment, p + 40, 8);
  segment.Valid = std::all_of(h.Alignment, h.Alignment + 8, [](uint8_t b) { return b == 0x55; });
  if (!segment.Valid) segment.Header = {};
  return segment;
}

// Can be called again, since the results of an earlier run are cleared first. Only an empty stream
// throws; other damage ends the read early or skips the part concerned, leaving the lists with
// what was read until then.
void TkvSegmentedFile::ReadFile()
{
  FSegIdxSegment.Clear();
  FDatIdxSegment.Clear();
  FDataSegment.Clear();
  FBlobEntries.Clear();
  FBlobSegmentWasRead = false;
  FSegmentIndexDamaged = false;
  FListedSegments = 0;
  FDamagedSegments = 0;
  if (StreamSize() == 0) throw TkvDataSegFileError("Data segment file in not initialized");
  if (!InStream(FStartOffset, DsFileHeaderSize)) return;

  const uint8_t* p = Bytes() + FStartOffset;
  // The order of this table is the order in the file: field i lies at byte 4 * i, so SegIdxOffset,
  // the seventh, is read from byte 24. The 14 fields make up the 56 bytes tested above.
  uint32_t* fields[] = {&FHeader.FileSignature, &FHeader.FileHeaderSize, &FHeader.Unknown3,     &FHeader.Version,
                        &FHeader.Unknown5,      &FHeader.DsEntryCount,   &FHeader.SegIdxOffset, &FHeader.SegIdxUnknown,
                        &FHeader.SegIdxEntryCount, &FHeader.SchIdxIndex, &FHeader.DatIdxIndex,  &FHeader.SearchIndex,
                        &FHeader.PrvsavIndex,   &FHeader.FileSize};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = DsLE32(p + 4 * i);
  // An offset of 0 means that there is no index, which is not counted as damage; one beyond the
  // stream is.
  if (FHeader.SegIdxOffset == 0) return;
  if (FHeader.SegIdxOffset >= StreamSize()) {
    FSegmentIndexDamaged = true;
    return;
  }

  ReadSegmentIndex();
  ReadDataIndex();
  for (const auto& [index, offsets] : FDatIdxSegment.FDataSegmentsOffsets) {
    if (index >= static_cast<uint32_t>(FSegIdxSegment.GetCount())) continue;
    const TkvSegIdxEntry& segment = *FSegIdxSegment.GetPEntry(static_cast<int>(index));
    if (segment.SegIdxType == stData) ReadDataSegment(segment, offsets);
  }
  // Sorting waits until the last data segment is read, because ReadDataSegment finds its own new
  // entries by their position at the end of the list.
  FDataSegment.Sort();
}

void TkvSegmentedFile::ReadSegmentIndex()
{
  FSegIdxSegment.FFileSegment = ReadSegmentHeader(FHeader.SegIdxOffset);
  if (!FSegIdxSegment.FFileSegment.Valid) {
    FSegmentIndexDamaged = true;
    return;
  }
  const uint64_t start = uint64_t(FHeader.SegIdxOffset) + DsSegmentHeaderSize;
  // Cannot wrap below zero: the valid header above proves that the stream reaches at least to
  // start. The stored count is cut to whole entries that fit, so 100 remaining bytes allow 8
  // entries of 12.
  const uint64_t fits = (StreamSize() - start) / DsSegIdxEntrySize;
  const uint64_t count = std::min<uint64_t>(FHeader.SegIdxEntryCount, fits);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = Bytes() + start + i * DsSegIdxEntrySize;
    TkvSegIdxEntry& entry = FSegIdxSegment.Add();
    entry.Offset = DsLE64(e);
    entry.Size = DsLE32(e + 8);
  }
  for (int i = 0; i < FSegIdxSegment.GetCount(); ++i) {
    TkvSegIdxEntry& entry = *FSegIdxSegment.GetPEntry(i);
    // An unused slot stays in the list, because other tables name segments by their position in
    // it.
    if (entry.Offset == 0) continue;
    ++FListedSegments;
    const TkvFileSegment segment = ReadSegmentHeader(entry.Offset);
    if (segment.Valid)
      entry.SegIdxType = SegmentTypeOfName(segment.Header.Name);
    else
      ++FDamagedSegments;
  }
}

void TkvSegmentedFile::ReadDataIndex()
{
  if (FHeader.DatIdxIndex >= static_cast<uint32_t>(FSegIdxSegment.GetCount())) return;
  const uint64_t offset = FSegIdxSegment.GetPEntry(static_cast<int>(FHeader.DatIdxIndex))->Offset;
  FDatIdxSegment.FFileSegment = ReadSegmentHeader(offset);
  if (!FDatIdxSegment.FFileSegment.Valid || !InStream(offset + DsSegmentHeaderSize, 8)) return;
  // Entries begin 8 bytes after the segment header; the first 4 of these hold the entry count.
  const uint64_t start = offset + DsSegmentHeaderSize + 8;
  const uint64_t fits = (StreamSize() - start) / DsDatIdxEntrySize;
  const uint64_t count = std::min<uint64_t>(DsLE32(Bytes() + offset + DsSegmentHeaderSize), fits);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = Bytes() + start + i * DsDatIdxEntrySize;
    const TkvDatIdxEntry entry{DsLE32(e), DsLE32(e + 4), DsLE32(e + 8)};
    if (entry.SegmentIndex == 0) continue;
    FDatIdxSegment.Add() = entry;
    // Gathers the offsets per segment, so that ReadFile handles each data segment once with all
    // its entries.
    FDatIdxSegment.FDataSegmentsOffsets[entry.SegmentIndex].push_back(entry.LocalOffset);
  }
}

void TkvSegmentedFile::ReadDataSegment(const TkvSegIdxEntry& ASegment, const std::vector<uint32_t>& ALocalOffsets)
{
  FDataSegment.FFileSegment = ReadSegmentHeader(ASegment.Offset);
  const TkvFileSegment& segment = FDataSegment.FFileSegment;
  if (!segment.Valid) return;
  const uint64_t start = ASegment.Offset;
  // The segment's stated size is cut at the stream's end, so the checks against end below also
  // keep reads inside the stream.
  const uint64_t end = std::min<uint64_t>(start + segment.Header.SegmentSize, StreamSize());
  const int first = FDataSegment.GetCount();
  // First pass: the entry headers. An entry whose payload fails in the second pass remains listed
  // and can be found by handle, but has no data.
  for (uint32_t local : ALocalOffsets) {
    const uint64_t at = start + DsSegmentHeaderSize + local;
    if (!InStream(at, DsEntryHeaderSize)) continue;
    const uint8_t* e = Bytes() + at;
    TkvDataSegmentEntry& entry = FDataSegment.Add();
    entry.Header = {DsLE32(e), DsLE32(e + 4), DsLE64(e + 8), DsLE32(e + 16)};
  }
  // ObjDataAlignOffset counts units of 16 bytes from the segment's start: a value of 5 puts the
  // payload base 80 bytes in.
  const uint64_t dataBase = start + 16 * uint64_t(segment.Header.ObjDataAlignOffset);
  for (int i = first; i < FDataSegment.GetCount(); ++i) {
    TkvDataSegmentEntry& entry = *FDataSegment.GetPEntry(i);
    const uint64_t at = dataBase + entry.Header.LocalOffset;
    if (at >= end || end - at < 4) continue;
    const uint32_t size = DsLE32(Bytes() + at);
    if (size == 0) continue;
    // The length excludes its own 4 bytes: with 100 bytes left, 96 is the largest size that fits.
    // A value that does not fit is either the blob marker or damage, and damage leaves the entry
    // without data.
    if (uint64_t(size) + 4 <= end - at) {
      entry.Data = Bytes() + at + 4;
      entry.DataSize = size;
      entry.EntryType = DataEntryTypeOf(entry.Data, size);
      if (uint64_t(size) + 4 == end - at) break;  // the segment ends with this entry
    } else if (size == DsBlobMarker) {
      ReadBlobEntry(entry, at + 4, end);
    }
  }
}

// Resolves a payload stored in a blob segment: the page record gives a segment index, the index
// gives an offset, and page 0 read at that offset supplies the data. A failure at any step leaves
// the entry without data.
void TkvSegmentedFile::ReadBlobEntry(TkvDataSegmentEntry& AEntry, uint64_t APosition, uint64_t ASegmentEnd)
{
  if (!FBlobSegmentWasRead) ReadBlobSegments();
  if (APosition > ASegmentEnd || ASegmentEnd - APosition < DsBlobReferenceSize) return;
  const uint8_t* r = Bytes() + APosition;
  TkvDataBlobReference& ref = AEntry.BlobReference;
  ref = {DsLE64(r), DsLE32(r + 8), DsLE32(r + 12), DsLE32(r + 16), DsLE32(r + 20), DsLE32(r + 24), DsLE32(r + 28)};
  // Only single-page blobs are taken; their one page record follows the reference.
  const uint64_t pages = APosition + DsBlobReferenceSize;
  if (ref.PageCount != 1 || ASegmentEnd - pages < DsBlobPageRecordSize) return;
  const uint32_t segmentIndex = DsLE32(Bytes() + pages);
  if (segmentIndex >= static_cast<uint32_t>(FSegIdxSegment.GetCount())) return;
  const uint64_t offset = FSegIdxSegment.GetPEntry(static_cast<int>(segmentIndex))->Offset;
  const TkvBlobEntryReference* blob = FBlobEntries.Find(offset, 0);
  if (!blob) return;
  AEntry.Data = blob->Data;
  AEntry.DataSize = blob->Header.PageDataSize;
  AEntry.EntryType = DataEntryTypeOf(AEntry.Data, AEntry.DataSize);
}

void TkvSegmentedFile::ReadBlobSegments()
{
  // Set before the scan, so a file without usable blob segments is not searched again for each
  // further reference.
  FBlobSegmentWasRead = true;
  for (int i = 0; i < FSegIdxSegment.GetCount(); ++i) {
    const TkvSegIdxEntry& entry = *FSegIdxSegment.GetPEntry(i);
    if (entry.SegIdxType != stBlob01) continue;
    const TkvFileSegment segment = ReadSegmentHeader(entry.Offset);
    if (!segment.Valid) break;
    uint64_t at = entry.Offset + DsSegmentHeaderSize;
    // Starts at 1 so that the first record is read at all; that record's PageCount then sets the
    // real limit. Records follow each other directly, header then data, so one that runs past the
    // stream ends this segment's loop.
    uint64_t count = 1;
    for (uint64_t k = 0; k < count; ++k) {
      if (!InStream(at, DsBlobRecordHeaderSize)) break;
      const uint8_t* h = Bytes() + at;
      TkvBlobEntryReference record;
      record.Header = {DsLE64(h), DsLE64(h + 8), DsLE32(h + 16), DsLE32(h + 20), DsLE64(h + 24)};
      if (k == 0) count = record.Header.PageCount;
      at += DsBlobRecordHeaderSize;
      if (!InStream(at, record.Header.PageDataSize)) break;
      record.Data = Bytes() + at;
      record.Offset = entry.Offset;
      at += record.Header.PageDataSize;
      FBlobEntries.Add() = record;
    }
  }
  FBlobEntries.Sort();
}

int TkvSegmentedFile::IndexOf(uint64_t AHandle) const { return FDataSegment.IndexOfHandle(AHandle); }

// Any index out of range, including the -1 from IndexOf, gives an empty entry, so the two calls
// can be chained without a test between them. The returned copy still points to data in this
// file's stream.
TkvDataSegmentEntry TkvSegmentedFile::GetDataEntry(int AIndex) const
{
  if (AIndex < 0 || AIndex >= FDataSegment.GetCount()) return {};
  return *FDataSegment.GetPEntry(AIndex);
}
