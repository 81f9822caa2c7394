// gzip members, ZIP archives and DWF packages over zlib's raw inflate.
#include "formats/kvZip.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/kvFunctionText.h"
#include "foundation/kvXMLParser.h"
#include "platform/CodePages.h"

namespace {

// Size of the compressed input buffer in each inflate stream and of the output blocks
// ZipInflateAll asks for; ReadInflateStream itself takes output requests of any size.
constexpr int kInflateBufferSize = 16384;

// Atomic, so the limit can be changed while another thread unpacks. ZipInflateAll reads it once at
// its start, so a change applies from the next unpacking on.
std::atomic<int64_t> GMaxUnpackedSize{int64_t(1) << 30};

// Both readers take the least significant byte first, as gzip and ZIP store numbers: the bytes 50
// 4B give 0x4B50. They do no bounds check, so the caller must have 2 or 4 bytes at p.
uint16_t ZipGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ZipGet32(const uint8_t* p)
{
  // Each byte is widened to unsigned before the shift: as a plain int, a top byte of 0x80 or more
  // moved up by 24 would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The running CRC-32 over a byte range of any length (zlib's crc32 takes 32-bit lengths).
uint32_t ZipCrc(uint32_t ACrc, const uint8_t* AData, size_t ALength)
{
  uLong crc = ACrc;
  while (ALength > 0) {
    // At most 1 GiB per call, so the count fits uInt; a range of 2.5 GiB takes three calls, each
    // continuing from the CRC of the one before.
    const uInt n = static_cast<uInt>(std::min<size_t>(ALength, 1u << 30));
    crc = crc32(crc, AData, n);
    AData += n;
    ALength -= n;
  }
  return static_cast<uint32_t>(crc);
}

// Inflates all of AStream into ATarget, capped by the library setting; true when the data ended soundly or broke off
// early with at least one byte produced.
bool ZipInflateAll(TkvInflateStream* AStream, plat::TMemoryStream& ATarget, bool ACheckTrailer)
{
  ATarget.Clear();
  std::vector<uint8_t> block(kInflateBufferSize);
  const int64_t cap = kvMaxUnpackedSize();
  int got = 0;
  while ((got = ReadInflateStream(AStream, block.data(), kInflateBufferSize, ACheckTrailer)) > 0) {
    // Tested before the block is written, so ATarget never grows past the limit, whatever size the
    // packed data claims.
    if (ATarget.Size() + got > cap) return false;
    ATarget.WriteBuffer(block.data(), got);
  }
  return got == 0 && ATarget.Size() > 0;
}

}  // namespace

int64_t kvMaxUnpackedSize() { return GMaxUnpackedSize.load(); }
// Negative values become 0. With a limit of 0 any inflated byte is refused, and only stored
// entries of length 0 can still be extracted.
void SetKvMaxUnpackedSize(int64_t AValue) { GMaxUnpackedSize.store(std::max<int64_t>(AValue, 0)); }

// ---------------------------------------------------------------------------------------------------------------
// Inflate stream.

struct TkvInflateStream {
  z_stream Z{};
  int ErrorState = Z_OK;  // Z_OK running, Z_STREAM_END ended, negative after an error
  bool EndOfInput = false;
  bool ZStarted = false;
  // A copy of the whole source, so the caller's stream may be moved or freed once
  // OpenInflateStream has returned.
  plat::TMemoryStream Source;
  // Z.next_in points into this buffer between calls; resizing it while the stream is open would
  // leave zlib with a dangling pointer.
  std::vector<uint8_t> Input = std::vector<uint8_t>(kInflateBufferSize);
  // CRC-32 of all bytes produced so far, carried from one ReadInflateStream call to the next and
  // compared with the gzip trailer at the end.
  uint32_t Crc = 0;
  int64_t Start = 0;
};

// Gives a stream positioned on the deflate data ASkip bytes into ASource, or null when the source
// is empty, the skip lies outside it, or copying or zlib's start fails. ASource is rewound and
// read from its beginning, so its position changes. The caller owns the result and releases it
// with CloseInflateStream.
TkvInflateStream* OpenInflateStream(plat::TStream& ASource, int64_t ASkip)
{
  const int64_t size = ASource.Size();
  if (size <= 0 || ASkip < 0 || ASkip >= size) return nullptr;
  auto s = std::make_unique<TkvInflateStream>();
  ASource.SetPosition(0);
  if (s->Source.CopyFrom(ASource, size) != size) return nullptr;
  // A negative window size tells zlib to expect raw deflate data without its own header and
  // checksum, which is how both gzip and ZIP hold it.
  if (inflateInit2(&s->Z, -MAX_WBITS) != Z_OK) return nullptr;
  s->ZStarted = true;
  // The data starts right at the skip: a header of any length (a long gzip name or comment) is passed over.
  s->Source.SetPosition(ASkip);
  const int64_t n = s->Source.Read(s->Input.data(), kInflateBufferSize);
  if (n <= 0) {
    // The struct has no destructor that ends zlib's state, so it has to be ended by hand before
    // the unique_ptr deletes it.
    inflateEnd(&s->Z);
    return nullptr;
  }
  s->Z.next_in = s->Input.data();
  s->Z.avail_in = static_cast<uInt>(n);
  s->Start = ASkip;
  return s.release();
}

// Returns the bytes written to ABuffer, 0 at the end of the data, -1 after an error and -2 without
// a stream. A count below ACount means the data ended, broke off or failed. Bytes produced before
// an error are still handed out; the next call then answers -1, so callers must read on until they
// get 0 or less.
int ReadInflateStream(TkvInflateStream* AStream, void* ABuffer, int ACount, bool ACheckTrailer)
{
  if (!AStream) return -2;
  if (AStream->ErrorState == Z_STREAM_END) return 0;
  if (AStream->ErrorState < 0) return -1;
  if (ACount <= 0) return 0;
  z_stream& z = AStream->Z;
  auto* out = static_cast<uint8_t*>(ABuffer);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(ACount);
  uint8_t* crcFrom = out;
  while (z.avail_out > 0) {
    // Refilled only when zlib has used up everything, because next_in goes back to the start of
    // the buffer and would overwrite bytes not yet consumed.
    if (z.avail_in == 0 && !AStream->EndOfInput) {
      const int64_t n = AStream->Source.Read(AStream->Input.data(), kInflateBufferSize);
      if (n <= 0)
        AStream->EndOfInput = true;
      else {
        z.next_in = AStream->Input.data();
        z.avail_in = static_cast<uInt>(n);
      }
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible: with the input used up the data broke off.
    // A preset dictionary has no place in raw deflate data: damaged data.
    AStream->ErrorState = rc == Z_BUF_ERROR ? Z_OK : rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
    if (rc == Z_STREAM_END && ACheckTrailer) {
      AStream->Crc = ZipCrc(AStream->Crc, crcFrom, static_cast<size_t>(z.next_out - crcFrom));
      crcFrom = z.next_out;
      // The input buffer usually holds bytes beyond the deflate data. Stepping back by the unused
      // count puts Source on the trailer: with 16384 bytes read and 100 unused, it moves back 100.
      AStream->Source.Seek(-static_cast<int64_t>(z.avail_in), plat::soCurrent);
      z.avail_in = 0;
      uint8_t trailer[8];
      // The trailer holds the CRC-32 and then the unpacked length modulo 2^32, hence the cast of
      // total_out.
      if (AStream->Source.Read(trailer, 8) != 8 || ZipGet32(trailer) != AStream->Crc ||
          ZipGet32(trailer + 4) != static_cast<uint32_t>(z.total_out))
        AStream->ErrorState = Z_DATA_ERROR;
    }
    if (AStream->ErrorState != Z_OK) break;
    // Without this the loop would never end on broken-off data: inflate keeps reporting no
    // progress, which counts as Z_OK above. It comes after the inflate call so that output zlib
    // still holds is delivered first.
    if (AStream->EndOfInput && z.avail_in == 0) break;
  }
  // Adds what this call produced. After a trailer check crcFrom already stands at next_out, so
  // nothing is counted twice.
  AStream->Crc = ZipCrc(AStream->Crc, crcFrom, static_cast<size_t>(z.next_out - crcFrom));
  const int produced = ACount - static_cast<int>(z.avail_out);
  if (produced == 0 && AStream->ErrorState < 0) return -1;
  return produced;
}

void CloseInflateStream(TkvInflateStream* AStream, bool AEnd)
{
  if (!AStream) return;
  // inflateEnd frees the memory zlib allocated for itself, which deleting the struct would not do.
  if (AEnd && AStream->ZStarted) inflateEnd(&AStream->Z);
  delete AStream;
}

// ---------------------------------------------------------------------------------------------------------------
// gzip.

bool IsGzipStream(plat::TStream& AStream)
{
  uint8_t sig[2];
  AStream.SetPosition(0);
  AStream.ReadBuffer(sig, 2);
  AStream.SetPosition(0);
  return sig[0] == 0x1F && sig[1] == 0x8B;
}

// Walks the optional header fields in their fixed order (extra field, name, comment, header
// checksum) to find where the deflate data starts, then inflates it and checks the trailer. A
// header with only the name "a.txt" is 10 + 6 = 16 bytes long. AFileName is left as it was when
// the header carries no name.
bool ReadGzipStream(plat::TStream& ASource, plat::TMemoryStream& ATarget, UnicodeString& AFileName)
{
  ASource.SetPosition(0);
  uint8_t head[10];
  if (ASource.Read(head, 10) != 10) return false;
  // Method 8 is deflate, the only one gzip defines. A reserved flag bit could announce a field of
  // unknown length, so the start of the data could not be found.
  if (head[0] != 0x1F || head[1] != 0x8B || head[2] != 8 || (head[3] & 0xE0) != 0) return false;
  const uint8_t flags = head[3];
  if (flags & 0x04) {
    uint8_t len[2];
    if (ASource.Read(len, 2) != 2) return false;
    const int64_t extra = ZipGet16(len);
    if (ASource.Remaining() < extra) return false;
    ASource.Seek(extra, plat::soCurrent);
  }
  // A zero-ended text: the name's bytes, or nothing for the comment.
  auto readZeroEnded = [&ASource](AnsiString* AText) {
    uint8_t c = 0;
    for (;;) {
      if (ASource.Read(&c, 1) != 1) return false;
      if (c == 0) return true;
      if (AText) AText->push_back(static_cast<char>(c));
    }
  };
  if (flags & 0x08) {
    AnsiString name;
    if (!readZeroEnded(&name)) return false;
    AFileName.clear();
    if (!plat::MultiByteToWide(0, name, AFileName)) AFileName = plat::AsciiFallbackToWide(name);
  }
  if ((flags & 0x10) && !readZeroEnded(nullptr)) return false;
  if (flags & 0x02) {
    uint8_t crc[2];
    if (ASource.Read(crc, 2) != 2) return false;
  }
  TkvInflateStream* z = OpenInflateStream(ASource, ASource.Position());
  if (!z) return false;
  const bool ok = ZipInflateAll(z, ATarget, true);
  CloseInflateStream(z, true);
  ATarget.SetPosition(0);
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// ZIP archives.

TkvUnzipFile::TkvUnzipFile() = default;

TkvUnzipFile::~TkvUnzipFile() { FContents.clear(); }

void TkvUnzipFile::ClearContents() { FContents.clear(); }

// Hook for derived classes, called while the directory is being read. FStream then stands right
// behind the entry's name, and an override must leave it there, since the step to the next entry
// starts from that position.
void TkvUnzipFile::EntryRead(int, TkvZIPLocalFileInfo&, const uint8_t*) {}

// Hook called once the directory has been read, also after a failure; the entry list is then
// empty.
void TkvUnzipFile::ContentsRead(bool) {}

void TkvUnzipFile::LoadFromFile(const std::filesystem::path& AFileName)
{
  plat::TFileStream file(AFileName, plat::fmOpenRead);
  LoadFromStream(file);
}

// Keeps the whole archive in FStream, because ExtractFile later takes the packed data straight
// from that memory. Throws EkvUnzipFile when the directory cannot be read.
void TkvUnzipFile::LoadFromStream(plat::TStream& AStream)
{
  FStream.Clear();
  AStream.SetPosition(0);
  FStream.CopyFrom(AStream, AStream.Size());
  FStream.SetPosition(0);
  if (!ReadContents()) {
    FStream.Clear();
    throw EkvUnzipFile("Cannot unpack stream");
  }
}

// Searches backwards from the end of the archive, as a comment of varying length may follow the
// record. The signature nearest the end decides: if fewer than 22 bytes remain from there, the
// answer is -1 and the search does not go on.
int64_t TkvUnzipFile::FindEndOfCentralDir()
{
  const int64_t size = FStream.Size();
  const int64_t limit = std::min<int64_t>(size, 65535);
  const uint8_t* data = FStream.Memory();
  int64_t distance = 4;
  // Windows step back 1,024 bytes and overlap by four, so a signature across a window edge is still seen.
  while (distance < limit) {
    // The first window covers the last 1028 bytes; the second starts 2052 bytes before the end and
    // reaches to 1024 before it, sharing four bytes with the first.
    distance = std::min<int64_t>(distance + 1024, limit);
    const int64_t len = std::min<int64_t>(1028, distance);
    const int64_t from = size - distance;
    for (int64_t i = len - 4; i >= 0; --i) {
      const uint8_t* p = data + from + i;
      if (p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06) {
        const int64_t at = from + i;
        return at > 0 && at + 22 <= size ? at : -1;
      }
    }
  }
  return -1;
}

bool TkvUnzipFile::ReadContents()
{
  ClearContents();
  bool ok = true;
  try {
    const int64_t end = FindEndOfCentralDir();
    uint8_t record[22] = {};
    if (end > 0) {
      FStream.SetPosition(end);
      FStream.ReadBuffer(record, 22);
    }
    // Without an end record the zeroed buffer gives a count of 0, so the loop is skipped and the
    // entry list stays empty.
    const int count = ZipGet16(record + 8);
    FStream.SetPosition(ZipGet32(record + 16));
    for (int i = 0; i < count; ++i) {
      uint8_t h[46];
      FStream.ReadBuffer(h, 46);
      auto info = std::make_unique<TkvZIPLocalFileInfo>();
      const uint16_t nameLen = ZipGet16(h + 28);
      AnsiString name(nameLen, '\0');
      FStream.ReadBuffer(name.data(), nameLen);
      info->Flags = ZipGet16(h + 8);
      info->ComprMethod = ZipGet16(h + 10);
      info->CRC32 = ZipGet32(h + 16);
      info->ComprSize = ZipGet32(h + 20);
      info->UncomprSize = ZipGet32(h + 24);
      info->ExtFileAttr = ZipGet32(h + 38);
      info->LocalHeaderOffset = ZipGet32(h + 42);
      // Bit 11 marks UTF-8 names; other names are in the DOS code page ZIP tools write.
      if (!plat::MultiByteToWide((info->Flags & 0x800) ? 65001 : 437, name, info->FileName))
        info->FileName = plat::AsciiFallbackToWide(name);
      // Taken before the move, which leaves info null; the entry itself stays at the same address
      // however FContents grows.
      TkvZIPLocalFileInfo& ref = *info;
      FContents.push_back(std::move(info));
      EntryRead(i, ref, h);
      // Steps over the extra field and the entry's comment. With lengths of 4 and 0 behind a
      // 10-byte name, the next header begins 46 + 10 + 4 = 60 bytes after this one.
      FStream.Seek(int64_t(ZipGet16(h + 30)) + ZipGet16(h + 32), plat::soCurrent);
    }
  } catch (const std::exception&) {
    // A directory read in part is no directory: no entry of it stays.
    ClearContents();
    ok = false;
  }
  FStream.SetPosition(0);
  ContentsRead(ok);
  return ok;
}

// Unpacks one entry, stored or deflated, into AStream and leaves it at position 0. On False
// AStream may already hold partial or mismatching data, so its content must not be used.
bool TkvUnzipFile::ExtractFile(int AFileIndex, plat::TMemoryStream& AStream)
{
  if (AFileIndex < 0 || AFileIndex >= Count()) return false;
  TkvZIPLocalFileInfo& info = *FContents[AFileIndex];
  if (info.Flags & 0x01) return false;  // encrypted
  if (info.ComprMethod != 0 && info.ComprMethod != 8) return false;
  // The data follows the local header, whose name and extra field may differ in length from the central ones.
  const int64_t size = FStream.Size();
  if (info.LocalHeaderOffset + 30 > size) return false;
  const uint8_t* local = FStream.Memory() + info.LocalHeaderOffset;
  if (ZipGet32(local) != 0x04034B50) return false;
  // For a local header at 100 with a 9-byte name and a 20-byte extra field, the data starts at 100
  // + 30 + 9 + 20 = 159.
  info.OffsetInZip = info.LocalHeaderOffset + 30 + ZipGet16(local + 26) + ZipGet16(local + 28);
  FCurrentSize = info.ComprSize;
  // The first test keeps the subtraction in the second from going below zero.
  if (info.OffsetInZip > size || info.ComprSize > size - info.OffsetInZip) return false;
  const uint8_t* packed = FStream.Memory() + info.OffsetInZip;
  AStream.Clear();
  if (info.ComprMethod == 0) {
    if (info.ComprSize > kvMaxUnpackedSize()) return false;
    AStream.WriteBuffer(packed, info.ComprSize);
  } else {
    plat::TReadOnlyMemoryStream temp(packed, info.ComprSize);
    TkvInflateStream* z = OpenInflateStream(temp, 0);
    if (!z) return false;
    const bool ok = ZipInflateAll(z, AStream, false);
    CloseInflateStream(z, true);
    if (!ok) return false;
  }
  // The directory's CRC is the check for both methods. It also catches deflate data that broke off
  // early, which ZipInflateAll accepts.
  if (ZipCrc(0, AStream.Memory(), AStream.Bytes().size()) != info.CRC32) return false;
  AStream.SetPosition(0);
  return true;
}

// Compares without regard to case and passes over directories (attribute bit 0x10). Of several
// entries with the same name the first one is found; -1 means none.
int TkvUnzipFile::GetFileIndexFromFileName(std::u16string_view AFileName) const
{
  const UnicodeString wanted = UpperCase(AFileName);
  for (int i = 0; i < Count(); ++i) {
    const TkvZIPLocalFileInfo& info = *FContents[i];
    if (!(info.ExtFileAttr & 0x10) && UpperCase(info.FileName) == wanted) return i;
  }
  return -1;
}

UnicodeString TkvUnzipFile::GetFileName(int AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FContents[AIndex]->FileName : UnicodeString();
}

uint32_t TkvUnzipFile::GetFileAttr(int AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FContents[AIndex]->ExtFileAttr : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// DWF packages.

TkvDWFUnzip::~TkvDWFUnzip() { FEPlotSections.clear(); }

// Sections go together with the entries, since each one refers to its entry by index (IndInZip).
void TkvDWFUnzip::ClearContents()
{
  TkvUnzipFile::ClearContents();
  FEPlotSections.clear();
}

namespace {

UnicodeString DwfAttribute(const TkvNodeSample* ANode, std::u16string_view AName)
{
  const TkvNodeSample* a = ANode->GetAttributeByName(AName);
  return a ? a->Value() : UnicodeString();
}

}  // namespace

// Finds the package's manifest by its bare name in whatever folder, and follows Sections, Section,
// Toc and Resource elements to collect the drawing sections. Without a usable manifest it returns
// quietly: the archive stays loaded, just without sections.
void TkvDWFUnzip::ContentsRead(bool)
{
  int manifest = -1;
  for (int i = 0; i < Count(); ++i) {
    const TkvZIPLocalFileInfo& info = *FContents[i];
    if (!(info.ExtFileAttr & 0x10) &&
        UpperCase(ExtractAfterLastDelimiter(u"/:\\", info.FileName)) == u"MANIFEST.XML") {
      manifest = i;
      break;
    }
  }
  if (manifest < 0) return;
  plat::TMemoryStream xml;
  if (!ExtractFile(manifest, xml)) return;
  TkvParser parser;
  parser.LoadFromStream(xml);
  // The document element: the first element among the top-level nodes (a declaration may precede it).
  const TkvNodeSample* root = nullptr;
  for (int i = 0; i < parser.ROOT().Count() && !root; ++i) {
    const TkvNodeSample* n = parser.ROOT().GetNode(i);
    if (n && n->NodeType() == ntElement) root = n;
  }
  if (!root) return;
  for (int s = 0; s < root->ChildNodesCount(); ++s) {
    const TkvNodeSample* sections = root->GetChildNode(s);
    if (!sections || sections->Name() != u"Sections") continue;
    for (int i = 0; i < sections->ChildNodesCount(); ++i) {
      const TkvNodeSample* section = sections->GetChildNode(i);
      if (!section || section->Name() != u"Section" || section->ChildNodesCount() == 0) continue;
      const UnicodeString title = DwfAttribute(section, u"title");
      int layoutIndex = -1;
      if (!title.empty()) {
        // Each titled section adds its own layout, even if a title repeats or no drawing follows.
        // Resources of an untitled section carry the layout index -1.
        FLayouts.push_back(title);
        layoutIndex = static_cast<int>(FLayouts.size()) - 1;
      }
      for (int t = 0; t < section->ChildNodesCount(); ++t) {
        const TkvNodeSample* toc = section->GetChildNode(t);
        if (!toc || toc->Name() != u"Toc") continue;
        for (int r = 0; r < toc->ChildNodesCount(); ++r) {
          const TkvNodeSample* res = toc->GetChildNode(r);
          if (!res || res->Name() != u"Resource") continue;
          AddSectionResource(DwfAttribute(res, u"mime"), DwfAttribute(res, u"href"), layoutIndex);
        }
      }
    }
  }
}

// Links a manifest resource to its archive entry and records the entry's type; only W2D and W3D
// resources become sections. References that match no entry are ignored.
void TkvDWFUnzip::AddSectionResource(const UnicodeString& AMime, UnicodeString AHref, int ALayoutIndex)
{
  // ZIP entry names have no leading slash, so a reference such as "/a/b.w2d" is looked up as
  // "a/b.w2d".
  if (!AHref.empty() && AHref[0] == u'/') AHref.erase(0, 1);
  if (AHref.empty()) return;
  const int index = GetFileIndexFromFileName(AHref);
  if (index < 0) return;
  TkvZIPLocalFileInfo& info = *FContents[index];
  // A given MIME type decides alone: an unrecognised one makes the entry feUndefined even if its
  // name ends in .w2d. The extension counts only when no type is given.
  if (!AMime.empty()) {
    const UnicodeString mime = UpperCase(AMime);
    info.FileExt = mime == u"APPLICATION/X-W2D" ? feW2D : mime == u"APPLICATION/X-W3D" ? feW3D : feUndefined;
  } else {
    const UnicodeString ext = UpperCase(ExtractExtensionPart(u"\\:/", AHref));
    info.FileExt = ext == u".W2D"   ? feW2D
                   : ext == u".W3D" ? feW3D
                   : ext == u".PNG" ? fePNG
                   : ext == u".XML" ? feXML
                                    : feUndefined;
  }
  // PNG and XML entries keep the type just set but get no section.
  if (info.FileExt != feW2D && info.FileExt != feW3D) return;
  auto section = std::make_unique<TkvEPlotSection>();
  section->IndInZip = index;
  // The section's length is the unpacked size, while the total below adds up packed sizes.
  section->FileLength = info.UncomprSize;
  section->Graphic = info.FileName;
  section->FileExt = info.FileExt;
  section->LayoutIndex = ALayoutIndex;
  FEPlotSections.push_back(std::move(section));
  FTotalSize += info.ComprSize;
}
