// The compressed containers the format readers meet: raw deflate streams, gzip files, ZIP archives and DWF packages
// (a ZIP archive with a MANIFEST.XML naming the drawing streams of each sheet). Reading only; inflating is zlib's.
//
// Everything unpacked is held in memory, so the unpacked size of a gzip member or a ZIP entry is capped by
// `kvMaxUnpackedSize` (a library setting): a file that would unpack to more fails like a damaged one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kvSysUtils.h"
#include "platform/Streams.h"

KV_DECLARE_EXCEPTION(EkvUnzipFile, Exception);

// The most bytes one gzip member or one ZIP entry may unpack to (1 GiB unless changed).
int64_t kvMaxUnpackedSize();
void SetKvMaxUnpackedSize(int64_t AValue);

// ---------------------------------------------------------------------------------------------------------------
// The inflate stream: raw deflate data read out of a copy of a stream in 16 KB steps.

struct TkvInflateStream;

// A new inflate stream over a copy of ASource whose deflate data starts after ASkip bytes; nullptr when the source
// is empty, the skip lies beyond it or zlib cannot start.
TkvInflateStream* OpenInflateStream(plat::TStream& ASource, int64_t ASkip);
// Up to ACount bytes into ABuffer: the count written, 0 at the end of the data, -1 after a data or input error (with
// ACheckTrailer, also a gzip trailer whose CRC or length differs, or that is cut short), -2 without a stream.
int ReadInflateStream(TkvInflateStream* AStream, void* ABuffer, int ACount, bool ACheckTrailer);
// Frees the stream; with AEnd zlib's state is ended first.
void CloseInflateStream(TkvInflateStream* AStream, bool AEnd);

// ---------------------------------------------------------------------------------------------------------------
// gzip.

// True when the stream starts with 1F 8B (the position is set back to 0). Fewer than two bytes raise EReadError.
bool IsGzipStream(plat::TStream& AStream);
// Unpacks the first member of a gzip file into ATarget; AFileName receives the name stored in the member header
// (bytes of the system ANSI code page). True when the target received data and the member ended soundly, or broke
// off early; false for a bad header, a damaged member, a trailer that does not match, or more than
// kvMaxUnpackedSize bytes.
bool ReadGzipStream(plat::TStream& ASource, plat::TMemoryStream& ATarget, UnicodeString& AFileName);

// ---------------------------------------------------------------------------------------------------------------
// ZIP archives.

enum TkvDWFFileExt { feW2D, feW3D, fePNG, feXML, feUndefined };
enum TkvDWFResTypeTag { resThumbnail, res2dsg, resUndefined };

struct TkvZIPLocalFileInfo {
  UnicodeString FileName;  // CP437, or UTF-8 when the entry's flag bit 11 is set
  UnicodeString Password;  // not used
  uint16_t ComprMethod = 0;  // 0 stored, 8 deflate
  uint16_t Flags = 0;
  int64_t LocalHeaderOffset = 0;
  int64_t OffsetInZip = -1;  // the first data byte, known once the local header was read
  uint32_t CRC32 = 0;
  int64_t ComprSize = 0;
  int64_t UncomprSize = 0;
  uint32_t ExtFileAttr = 0;  // bit 0x10 marks a directory
  TkvDWFFileExt FileExt = feUndefined;
  TkvDWFResTypeTag ResType = resUndefined;
};

class TkvUnzipFile {
public:
  TkvUnzipFile();
  virtual ~TkvUnzipFile();
  TkvUnzipFile(const TkvUnzipFile&) = delete;
  TkvUnzipFile& operator=(const TkvUnzipFile&) = delete;

  // Reads the archive's central directory. A stream that is no ZIP archive loads with no entries; a directory that
  // cannot be read raises EkvUnzipFile "Cannot unpack stream".
  void LoadFromFile(const std::filesystem::path& AFileName);
  void LoadFromStream(plat::TStream& AStream);
  // Unpacks entry AFileIndex into AStream (positioned at 0). False for an index out of range, an encrypted entry, a
  // method other than stored or deflate, a damaged entry, a CRC-32 that does not match, or more than
  // kvMaxUnpackedSize bytes; AStream may then hold partial data.
  bool ExtractFile(int AFileIndex, plat::TMemoryStream& AStream);
  // The first non-directory entry whose whole stored path equals AFileName, letter case ignored; -1 when none.
  int GetFileIndexFromFileName(std::u16string_view AFileName) const;
  UnicodeString GetFileName(int AIndex) const;
  uint32_t GetFileAttr(int AIndex) const;

  const std::vector<std::unique_ptr<TkvZIPLocalFileInfo>>& Contents() const { return FContents; }
  int Count() const { return static_cast<int>(FContents.size()); }
  // The packed size of the entry extracted last.
  int64_t CurrentSize() const { return FCurrentSize; }

protected:
  virtual void ClearContents();
  virtual void EntryRead(int AIndex, TkvZIPLocalFileInfo& AInfo, const uint8_t* AHeader);
  virtual void ContentsRead(bool ASuccess);

  plat::TMemoryStream FStream;
  std::vector<std::unique_ptr<TkvZIPLocalFileInfo>> FContents;
  int64_t FCurrentSize = 0;

private:
  bool ReadContents();
  int64_t FindEndOfCentralDir();
};

// ---------------------------------------------------------------------------------------------------------------
// DWF packages.

struct TkvEPlotSection {
  int IndInZip = -1;
  int64_t FileLength = 0;
  UnicodeString Title, LayoutName, Company, Author, CreationTime, ModificationTime, Width, Height, Units, Order;
  UnicodeString Graphic;  // the entry's path in the archive
  TkvDWFFileExt FileExt = feUndefined;
  int LayoutIndex = -1;  // into Layouts; -1 for a section without a title
};

class TkvDWFUnzip : public TkvUnzipFile {
public:
  TkvDWFUnzip() = default;
  ~TkvDWFUnzip() override;

  const std::vector<std::unique_ptr<TkvEPlotSection>>& EPlotSections() const { return FEPlotSections; }
  const std::vector<UnicodeString>& Layouts() const { return FLayouts; }
  int64_t TotalSize() const { return FTotalSize; }

protected:
  void ClearContents() override;
  void ContentsRead(bool ASuccess) override;

private:
  void AddSectionResource(const UnicodeString& AMime, UnicodeString AHref, int ALayoutIndex);

  std::vector<std::unique_ptr<TkvEPlotSection>> FEPlotSections;
  std::vector<UnicodeString> FLayouts;
  int64_t FTotalSize = 0;
};
