// The data storage of R2013 files ("AcDb:AcDsPrototype_1b"): a segmented file of its own in which solids, regions
// and bodies keep their ACIS data, found by the handle of their object. TkvSegmentedFile reads it from a copy of the
// section: the file header, the segment index ("segidx"), the data index ("datidx"), the data segments ("_data_")
// and the blob segments ("blob01") that hold entries too large for a data segment.
//
// Every offset, size and count of the storage is checked against the section before it is used: an entry header,
// an entry or a blob record that would reach past the section (or past its segment) is not read, and a segment
// whose header is not valid (its eight alignment bytes are not 0x55) is passed over. Entries point into the file's
// own copy of the section and live as long as the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/kvSysUtils.h"
#include "platform/Streams.h"

class TkvDXFConverter;

KV_DECLARE_EXCEPTION(TkvDataSegFileError, Exception);

enum TkvSegIdxEntryType { stUnknown, stSegInd, stDatInd, stData, stSchInd, stSchData, stBlob01, stPrvsav, stFreesp };
enum TkvDSDataEntryType { etUnknown, etACISBin, atACISTxt, etPNG };

// The 56-byte header of the file.
struct TkvSegmentedFileHeader {
  uint32_t FileSignature = 0;
  uint32_t FileHeaderSize = 0;
  uint32_t Unknown3 = 0;
  uint32_t Version = 0;
  uint32_t Unknown5 = 0;
  uint32_t DsEntryCount = 0;
  uint32_t SegIdxOffset = 0;
  uint32_t SegIdxUnknown = 0;
  uint32_t SegIdxEntryCount = 0;
  uint32_t SchIdxIndex = 0;
  uint32_t DatIdxIndex = 0;
  uint32_t SearchIndex = 0;
  uint32_t PrvsavIndex = 0;
  uint32_t FileSize = 0;
};

// The 48-byte header of a segment.
struct TkvFileSegmentHeader {
  uint16_t Signature = 0;
  char Name[6] = {};
  uint32_t SegmentIndex = 0;
  uint32_t Unknown1 = 0;
  uint32_t SegmentSize = 0;
  uint32_t Unknown2 = 0;
  uint32_t DataStorageRevision = 0;
  uint32_t Unknown3 = 0;
  uint32_t SysDataAlignOffset = 0;
  uint32_t ObjDataAlignOffset = 0;
  uint8_t Alignment[8] = {};
};

// A segment header as read and the offset it was read at; Valid when its alignment bytes are all 0x55.
struct TkvFileSegment {
  TkvFileSegmentHeader Header;
  uint64_t StartOffset = 0;
  bool Valid = false;
};

struct TkvSegIdxEntry {
  uint64_t Offset = 0;
  uint32_t Size = 0;
  TkvSegIdxEntryType SegIdxType = stUnknown;
};

struct TkvDatIdxEntry {
  uint32_t SegmentIndex = 0;
  uint32_t LocalOffset = 0;
  uint32_t SchemaIndex = 0;
};

// The 20-byte header of an entry of a data segment.
struct TkvDatHeaderEntry {
  uint32_t EntrySize = 0;
  uint32_t Unknown = 0;
  uint64_t Handle = 0;
  uint32_t LocalOffset = 0;
};

// The 32-byte reference of an entry kept in blob pages.
struct TkvDataBlobReference {
  uint64_t TotalDataSize = 0;
  uint32_t PageCount = 0;
  uint32_t RecordSize = 0;
  uint32_t PageSize = 0;
  uint32_t LastPageSize = 0;
  uint32_t Unknown1 = 0;
  uint32_t Unknown2 = 0;
};

struct TkvDataSegmentEntry {
  TkvDatHeaderEntry Header;
  TkvDataBlobReference BlobReference;
  uint64_t DataSize = 0;
  TkvDSDataEntryType EntryType = etUnknown;
  const uint8_t* Data = nullptr;  // into the file's copy of the section; nil when the entry has no data
  bool DataNeedsToDispose = false;
};

// The 32-byte header of a record of a blob segment.
struct TkvBlobEntryReferenceHeader {
  uint64_t TotalDataSize = 0;
  uint64_t PageStartOffset = 0;
  uint32_t PageIndex = 0;
  uint32_t PageCount = 0;
  uint64_t PageDataSize = 0;
};

struct TkvBlobEntryReference {
  TkvBlobEntryReferenceHeader Header;
  uint64_t Offset = 0;  // the offset of the blob segment in the file
  const uint8_t* Data = nullptr;
};

// A list of entry records. An index outside the list raises TkvDataSegFileError "Segment index is invalid".
template <typename T>
class TkvDSEntriesList {
public:
  virtual ~TkvDSEntriesList() = default;
  int GetCount() const { return static_cast<int>(FItems.size()); }
  T* GetPEntry(int AIndex)
  {
    CheckIndex(AIndex);
    return &FItems[AIndex];
  }
  const T* GetPEntry(int AIndex) const
  {
    CheckIndex(AIndex);
    return &FItems[AIndex];
  }
  void Delete(int AIndex)
  {
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
  }
  virtual void Clear() { FItems.clear(); }
  // Appends a zero-filled entry.
  T& Add() { return FItems.emplace_back(); }

protected:
  std::vector<T> FItems;
  void CheckIndex(int AIndex) const
  {
    if (AIndex < 0 || AIndex >= GetCount()) throw TkvDataSegFileError("Segment index is invalid");
  }
};

template <typename T>
class TkvDSEntriesListWithFileSegment : public TkvDSEntriesList<T> {
public:
  TkvFileSegment FFileSegment;
  void Clear() override
  {
    TkvDSEntriesList<T>::Clear();
    FFileSegment = {};
  }
};

template <typename T>
class TkvDSEntriesListWithFileSegmentSorted : public TkvDSEntriesListWithFileSegment<T> {
public:
  bool Sorted() const { return FSorted; }
  void Clear() override
  {
    TkvDSEntriesListWithFileSegment<T>::Clear();
    FSorted = false;
  }

protected:
  bool FSorted = false;
};

class TkvSegIdxEntriesList : public TkvDSEntriesListWithFileSegment<TkvSegIdxEntry> {};

class TkvDatIdxEntriesList : public TkvDSEntriesListWithFileSegment<TkvDatIdxEntry> {
public:
  // Per data segment index, the local offsets of its entries in the order listed.
  std::map<uint32_t, std::vector<uint32_t>> FDataSegmentsOffsets;
  void Clear() override
  {
    TkvDSEntriesListWithFileSegment<TkvDatIdxEntry>::Clear();
    FDataSegmentsOffsets.clear();
  }
};

// Data entries, sorted by handle once read.
class TkvDatSegEntriesList : public TkvDSEntriesListWithFileSegmentSorted<TkvDataSegmentEntry> {
public:
  void Sort();
  // The index of the entry with AHandle in the sorted list; -1 when absent.
  int IndexOfHandle(uint64_t AHandle) const;
};

// Blob records, sorted by segment offset, then page index.
class TkvBlobEntryRefList : public TkvDSEntriesListWithFileSegmentSorted<TkvBlobEntryReference> {
public:
  void Sort();
  // The record of the blob segment at AOffset with page APageIndex; nil when absent.
  const TkvBlobEntryReference* Find(uint64_t AOffset, uint32_t APageIndex) const;
};

class TkvSegmentedFile {
public:
  // An empty file: no entries, the header zeroed with the signature "jard".
  explicit TkvSegmentedFile(TkvDXFConverter* AConverter);
  // A file over a copy of ASize bytes at AMem.
  static std::unique_ptr<TkvSegmentedFile> CreateFromMemory(TkvDXFConverter* AConverter, int64_t ASize,
                                                            const void* AMem);
  TkvSegmentedFile(const TkvSegmentedFile&) = delete;
  TkvSegmentedFile& operator=(const TkvSegmentedFile&) = delete;

  // Reads the storage. Raises TkvDataSegFileError "Data segment file in not initialized" when it is empty.
  void ReadFile();
  // The index of the data entry of the object AHandle; -1 when absent.
  int IndexOf(uint64_t AHandle) const;
  // A copy of data entry AIndex; a zeroed entry for an index out of range.
  TkvDataSegmentEntry GetDataEntry(int AIndex) const;
  int DataEntryCount() const { return FDataSegment.GetCount(); }
  // Whether the segment index lies outside the storage or its header fails its check (alignment bytes that are not
  // all 0x55): no segment was then read.
  bool SegmentIndexDamaged() const { return FSegmentIndexDamaged; }
  // The segments the segment index lists (at a non-zero offset), and how many of them fail that check: what they
  // hold was not read.
  int ListedSegmentCount() const { return FListedSegments; }
  int DamagedSegmentCount() const { return FDamagedSegments; }
  TkvDXFConverter* Converter() const { return FConverter; }

  const TkvSegmentedFileHeader& Header() const { return FHeader; }
  const TkvSegIdxEntriesList& SegIdxSegment() const { return FSegIdxSegment; }
  const TkvDatIdxEntriesList& DatIdxSegment() const { return FDatIdxSegment; }
  const TkvBlobEntryRefList& BlobEntries() const { return FBlobEntries; }

private:
  TkvDXFConverter* FConverter;
  TkvSegmentedFileHeader FHeader;
  uint64_t FStartOffset = 0;
  TkvSegIdxEntriesList FSegIdxSegment;
  TkvDatIdxEntriesList FDatIdxSegment;
  TkvDatSegEntriesList FDataSegment;
  TkvBlobEntryRefList FBlobEntries;
  plat::TMemoryStream FStream;
  bool FBlobSegmentWasRead = false;
  bool FSegmentIndexDamaged = false;
  int FListedSegments = 0;
  int FDamagedSegments = 0;

  const uint8_t* Bytes() const { return FStream.Memory(); }
  uint64_t StreamSize() const { return FStream.Bytes().size(); }
  bool InStream(uint64_t AOffset, uint64_t ASize) const
  {
    return AOffset <= StreamSize() && ASize <= StreamSize() - AOffset;
  }
  // The segment header at AOffset; Valid only when it lies in the stream and its alignment bytes are 0x55.
  TkvFileSegment ReadSegmentHeader(uint64_t AOffset) const;
  void ReadSegmentIndex();
  void ReadDataIndex();
  void ReadDataSegment(const TkvSegIdxEntry& ASegment, const std::vector<uint32_t>& ALocalOffsets);
  void ReadBlobSegments();
  // Fills AEntry from the blob record its single page refers to.
  void ReadBlobEntry(TkvDataSegmentEntry& AEntry, uint64_t APosition, uint64_t ASegmentEnd);
};

// The kind of an entry's data: ACIS binary ("ACIS BinaryFile"), PNG, or unknown.
TkvDSDataEntryType DataEntryTypeOf(const uint8_t* AData, uint64_t ASize);
