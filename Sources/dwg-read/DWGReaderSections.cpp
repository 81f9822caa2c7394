// TdwgReader: the file header, the locator records and their dispatch, the classes section, the object map and the
// record frames of objects.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGObjectTypes.h"
#include "dwg-read/DWGReader.h"
#include "dwg-read/kvDataSegFile.h"
#include "foundation/kvConsts.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"

namespace {

constexpr uint8_t ClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                         0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

[[noreturn]] void RaiseCorrupted() { throw EdwgError(SdwgHeaderCorrupted); }

}  // namespace

void TdwgReader::ReadFileSections()
{
  FStart = FStream->Position();
  if (const int64_t size = CheckedDataSize(); size < DwgFileHeaderSize)
    throw plat::EReadError(AsciiToUnicode(SdwgHeaderCorrupted) + u": the file ends after " + IntToStr(size) +
                           u" bytes, within its header of " + IntToStr(DwgFileHeaderSize) + u" bytes");
  ReadChecked(0, DwgFileHeaderSize);
  std::array<uint8_t, DwgFileHeaderSize> header;
  std::memcpy(header.data(), FMem, header.size());
  FImage = static_cast<int32_t>(LE32(&header[13]));
  FConverter->SetCodePage(DWGCodePageToCodePage(LE16(&header[19]), 0));

  uint32_t count = LE32(&header[21]);
  if (FVersion >= acR2004) {
    if (header[24] != 0) throw EdwgError(SdwgEncrypted);
    count = 0;
  }
  // A preview-only read takes the thumbnail and nothing else when there is one; a full read keeps it as the
  // drawing's thumbnail (read here, before the file is taken whole: no part of it is read twice).
  ReadPreviewImage();
  if (GetLoadPreviewOnly() && Preview()) return;
  // The locator records follow the fixed header; their count must be plausible and they must lie in the file.
  if (count > DwgMaxLocators)
    throw plat::EReadError(AsciiToUnicode(SdwgHeaderCorrupted) + u": it counts " + IntToStr(int64_t(count)) +
                           u" section locators, more than the " + IntToStr(int64_t(DwgMaxLocators)) +
                           u" a file header holds");
  FStatedEnd = DwgFileHeaderSize + int64_t(count) * DwgLocatorSize;
  ReadChecked(DwgFileHeaderSize, int64_t(count) * DwgLocatorSize);
  FLocators.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = FMem + i * DwgLocatorSize;
    FLocators.push_back({r[0], static_cast<int32_t>(LE32(r + 1)), static_cast<int32_t>(LE32(r + 5))});
    // The sections the locators place (a negative seeker or size is damage, not a place in the file).
    const TdwgLocator& l = FLocators.back();
    if (l.Seeker >= 0 && l.Size >= 0) FStatedEnd = std::max(FStatedEnd, int64_t(l.Seeker) + l.Size);
  }
  // The header's CRC follows the locators: the CRC (seed 0) of the bytes before it, combined by exclusive or with the
  // constant of the locator count (3 to 6; other counts have none to check against).
  const int64_t locatorsEnd = DwgFileHeaderSize + int64_t(count) * DwgLocatorSize;
  if (count >= 3 && count <= 6 && CheckedDataSize() >= locatorsEnd + 2) {
    ReadChecked(0, locatorsEnd + 2);
    const uint16_t crc = CRC16Update(FMem, 0, size_t(locatorsEnd)) ^ DWGHeaderCRCXor[count - 3];
    if (crc != LE16(FMem + locatorsEnd))
      FLoadWarnings.push_back(u"the DWG file header fails its CRC check: it is damaged, and its section locators were "
                              u"read as stored");
  }

  FStream->SetPosition(FStart);
  FConverter->SetSourceStream(*FStream);
  UseSourceData();

  if (FVersion >= acR2004) {
    const TdwgContainerKind kind = FVersion == acR2007 ? dckR2007 : dckPaged;
    const TdwgContainerStep step = DwgContainerStep(kind);
    if (!step) {
      const AnsiString id(reinterpret_cast<const char*>(header.data()), 6);
      throw EdwgError(AsciiToUnicode(SdwgUnsupportedNew) + u" \"" + EscapeForMessage(CodePageToWideString(id, 1252)) +
                      u"\"");
    }
    TdwgFlatSections flat = step(*this);
    if (!flat.Stream) throw EdwgError(SdwgDecompressError);
    FLoadWarnings.insert(FLoadWarnings.end(), flat.Warnings.begin(), flat.Warnings.end());
    FDamagedSlots = std::move(flat.DamagedSlots);
    FConverter->SetOwnSource(true);
    FConverter->SetSource(flat.Stream.release());
    UseSourceData();
    if (flat.RecordCount < 0 || static_cast<uint32_t>(flat.RecordCount) > DwgMaxLocators) RaiseCorrupted();
    ReadChecked(DwgFileHeaderSize, int64_t(flat.RecordCount) * DwgLocatorSize);
    FLocators.clear();
    for (int i = 0; i < flat.RecordCount; ++i) {
      const uint8_t* r = FMem + i * DwgLocatorSize;
      FLocators.push_back({r[0], static_cast<int32_t>(LE32(r + 1)), static_cast<int32_t>(LE32(r + 5))});
    }
  }

  FStringReader.reset();
  StringReader();

  for (const TdwgLocator& locator : FLocators) DispatchSection(locator);
  // R13 to R2000: a file of five locator records or more gives the drawing's measurement the fifth (number 4); one
  // none of whose records is numbered 4 had its number damaged, and the measurement was never read.
  if (FVersion <= acR2000 && FLocators.size() >= 5 &&
      std::none_of(FLocators.begin(), FLocators.end(), [](const TdwgLocator& L) { return L.Number == 4; }))
    FLoadWarnings.push_back(u"the DWG file header locates no section of the drawing's measurement (locator record "
                            u"4): it is damaged, and the drawing was read as " +
                            UnicodeString(FConverter->HeadVarStruct().Measurement ? u"metric" : u"imperial"));
  // From R2004 the measurement lies in the template section, which nothing guards but its pages' checksums: where
  // the container found that section damaged, the value read (or, the section left out, the default) is named.
  if (FVersion >= acR2004 && FDamagedSlots.count(dssTemplate) && !FMeasurementNamed)
    FLoadWarnings.push_back(u"DWG section \"AcDb:Template\", which holds the drawing's measurement, is damaged: "
                            u"$MEASUREMENT was read as " +
                            UnicodeString(FConverter->HeadVarStruct().Measurement ? u"1 (metric)" : u"0 (imperial)"));
  CheckHeaderVariables();
  if (FVersion <= acR2000) CheckSecondHeader();
}

void TdwgReader::CheckSecondHeader()
{
  // The copy follows the object map (locator 2), and the section of locator 3 when that follows the map: its sentinel,
  // the copy, its CRC (seed 0xC0C1) of the bytes after the sentinel, from R14 on 8 more bytes, and the closing
  // sentinel, all within a few hundred bytes. A file that holds no copy there is not checked.
  const TkvDWGSentinel& sentinel = DWGSentinelSecondHeaderStart;
  const TkvDWGSentinel& closingSentinel = DWGSentinelSecondHeaderEnd;
  constexpr int64_t window = 512;
  int64_t at = -1;
  for (const TdwgLocator& locator : FLocators)
    if (locator.Number == 2 && locator.Seeker > 0 && locator.Size > 0) at = int64_t(locator.Seeker) + locator.Size;
  for (const TdwgLocator& locator : FLocators)
    if (locator.Number == 3 && at > 0 && locator.Seeker == at && locator.Size > 0) at += locator.Size;
  const int64_t total = CheckedDataSize();
  if (at <= 0 || at > total - 2 * int64_t(sizeof sentinel)) return;
  ReadChecked(at, std::min(window, total - at));
  const int64_t size = std::min(window, total - at);
  if (std::memcmp(FMem, sentinel.data(), sizeof sentinel) != 0) return;
  int64_t closing = -1;
  for (int64_t i = sizeof sentinel; closing < 0 && i + int64_t(sizeof sentinel) <= size; ++i)
    if (std::memcmp(FMem + i, closingSentinel.data(), sizeof closingSentinel) == 0) closing = i;
  const int64_t crcAt = closing - (FVersion >= acR14 ? 10 : 2);
  if (closing < 0 || crcAt < int64_t(sizeof sentinel)) return;
  if (CRC16Update(FMem + sizeof sentinel, 0xC0C1, size_t(crcAt) - sizeof sentinel) != LE16(FMem + crcAt))
    FLoadWarnings.push_back(u"the second copy of the DWG file header fails its CRC check: the file is damaged there "
                            u"(the read does not use that copy)");
}

UnicodeString TdwgReader::SectionName(const TdwgLocator& ALocator) const
{
  // Up to R2000 the records number the sections of the file; from R2004 the slots of the sections rebuilt from their
  // pages.
  const int number = ALocator.Number;
  if (number < dssStandardCount && (FVersion >= acR2004 || number <= dssHandles))
    return u"DWG section \"" + UnicodeString(DwgSectionNames[number]) + u"\"";
  if (FVersion >= acR2004 && number == dssStandardCount)
    return u"DWG section \"" + UnicodeString(DwgDataStorageName) + u"\"";
  return u"the section of locator record " + IntToStr(number);
}

UnicodeString TdwgReader::SectionPlace(const TdwgLocator& ALocator) const
{
  // The sections rebuilt from pages have no place in the file.
  const UnicodeString size = IntToStr(ALocator.Size) + (ALocator.Size == 1 ? u" byte" : u" bytes");
  if (FVersion >= acR2004) return SectionName(ALocator) + u", " + size;
  return SectionName(ALocator) + u", " + size + u" at byte " + IntToStr(ALocator.Seeker) + u" of the file";
}

void TdwgReader::DispatchSection(const TdwgLocator& ALocator)
{
  const int64_t total = CheckedDataSize();
  const int64_t seeker = ALocator.Seeker, size = ALocator.Size;
  if (seeker < 0 || size < 0 || seeker > total || size > total - seeker)
    throw plat::EReadError(AsciiToUnicode(SdwgHeaderCorrupted) + u": its locator places " + SectionName(ALocator) +
                           u" at byte " + IntToStr(seeker) + u" (" + IntToStr(size) + u" bytes), outside the " +
                           IntToStr(total) + u" bytes of the " + (FVersion >= acR2004 ? u"rebuilt sections" : u"file"));
  // A section that cannot be read fails the read with its reason first, then which section it was and where.
  try {
    ReadLocatedSection(ALocator);
  } catch (Exception& error) {
    error.SetMessage(error.Message() + u" (" + SectionPlace(ALocator) + u")");
    throw;
  }
}

void TdwgReader::ReadLocatedSection(const TdwgLocator& ALocator)
{
  switch (ALocator.Number) {
    case 0:
      if (FVersion >= acR2004) ReadFileMetadata();
      ReadHeaderVariables(ALocator.Seeker, ALocator.Size);
      break;
    case 1:
      ReadClassesSection(ALocator.Seeker, ALocator.Size);
      break;
    case 2:
      ReadObjectMap(ALocator.Seeker, ALocator.Size);
      break;
    case 3:
      // Objects are read on demand at their map locations; from R2004 they must lie in this section.
      if (FVersion >= acR2004) {
        ReadChecked(ALocator.Seeker, ALocator.Size);
        SetObjectsSection(ALocator.Seeker, int64_t(ALocator.Seeker) + ALocator.Size);
      }
      break;
    case 4:
      if (FVersion <= acR2000) ReadMeasurement(ALocator.Seeker, ALocator.Size);
      break;
    case 5:
      if (FVersion >= acR2004) ReadTemplate(ALocator.Seeker, ALocator.Size);
      break;
    case 6:
      ReadDataStorage(ALocator.Seeker, ALocator.Size);
      break;
    default:
      break;
  }
}

void TdwgReader::ReadFileMetadata()
{
  constexpr int64_t size = 44;
  const int64_t keep = FStream->Position();
  if (FStream->Size() - FStart < size) throw plat::EReadError(SdwgHeaderCorrupted);
  uint8_t h[size];
  FStream->SetPosition(FStart);
  FStream->ReadBuffer(h, size);
  FStream->SetPosition(keep);
  FMetadata.ReleaseVersion = h[11];
  FMetadata.PreviewAddress = LE32(h + 13);
  FMetadata.OrigFileSavedVer = h[17];
  FMetadata.OrigFileSavedReleaseVer = h[18];
  FMetadata.CodePage = LE16(h + 19);
  FMetadata.SecurityFlags = LE32(h + 24);
  FMetadata.SummaryInfoAddress = LE32(h + 32);
  FMetadata.VBAProjectAddress = LE32(h + 36);
}

void TdwgReader::ReadDataStorage(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  FSegmentedFile = TkvSegmentedFile::CreateFromMemory(FConverter, ASize, FMem);
  FSegmentedFile->ReadFile();
  // Each segment header ends in 8 alignment bytes of 0x55: a segment whose header fails that check is not read, and
  // the ACIS data it held are missing from their solids.
  const UnicodeString section = u"DWG section \"" + UnicodeString(DwgDataStorageName) + u"\": ";
  if (FSegmentedFile->SegmentIndexDamaged())
    FLoadWarnings.push_back(section + u"its segment index fails its header check: it is damaged, and no solid data "
                                      u"were read from the section");
  if (const int damaged = FSegmentedFile->DamagedSegmentCount(); damaged > 0)
    FLoadWarnings.push_back(section + IntToStr(damaged) + u" of its " +
                            IntToStr(FSegmentedFile->ListedSegmentCount()) + u" segments " +
                            (damaged == 1
                                 ? u"fails its header check: it is damaged, and the solid data it holds were not read"
                                 : u"fail their header check: they are damaged, and the solid data they hold were not "
                                   u"read"));
}

void TdwgReader::LocateStringStream(const uint8_t* AData, uint64_t AFloor, uint64_t AEnd, uint64_t& AStrsStart,
                                    uint64_t& AStrsEnd)
{
  // The last bit before AEnd tells whether there is a string stream; its size in bits is the RS before that bit
  // (with bit 15 set, the low 15 bits of the size, and the RS before it the high part).
  // Without the bit the size is 0, and the (empty) stream lies where its size field would.
  AStrsStart = AStrsEnd = AEnd;
  if (AEnd <= AFloor) return;
  TdwgBitStream bits(AData, AEnd, AEnd - 1, acR2007);
  uint64_t field = AEnd - 1;
  if (!bits.ReadBit()) {
    AStrsStart = AStrsEnd = field >= AFloor + 16 ? field - 16 : AFloor;
    return;
  }
  if (field < AFloor + 16) RaiseCorrupted();
  field -= 16;
  bits.SetPosition(field);
  uint64_t size = static_cast<uint16_t>(bits.ReadRS());
  if (size & 0x8000) {
    if (field < AFloor + 16) RaiseCorrupted();
    field -= 16;
    bits.SetPosition(field);
    const uint64_t high = static_cast<uint16_t>(bits.ReadRS());
    size = (size & 0x7FFF) | (high << 15);
  }
  if (size > field - AFloor) RaiseCorrupted();
  AStrsStart = field - size;
  AStrsEnd = field;
}

void TdwgReader::ReadClassesSection(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  FClassesRead = true;
  if (ASize < 16 || std::memcmp(FMem, ClassesSentinel, 16) != 0) {
    // A damaged marker before a size and data that pass their CRC check loses nothing: the classes are read.
    const int64_t sizeFields = FVersion >= acR2010 && FMetadata.ReleaseVersion > 3 ? 8 : 4;
    const int64_t stated =
        ASize >= 20 ? int64_t(FMem[16] | FMem[17] << 8 | FMem[18] << 16 | uint32_t(FMem[19]) << 24) : -1;
    if (stated < 0 || stated > ASize - 20 || !SectionCRCMatches(16, sizeFields + stated, ASize)) {
      FClassesDamage = u"its start marker is missing";
      return;
    }
    FSectionDamaged = true;
    FLoadWarnings.push_back(u"DWG section \"AcDb:Classes\" has a damaged start marker: its data pass their CRC "
                            u"check, and its classes were read");
  }
  const uint64_t sectionBits = uint64_t(ASize) * 8;
  TdwgBitStream bits(FMem, sectionBits, 16 * 8, FVersion);
  int64_t size = static_cast<uint32_t>(bits.ReadRL());
  // A size beyond the section is damage; within it the CRC over the size fields and the data follows. Up to R2000
  // the section's locator gives its end (the data, their CRC and the end marker): the classes are read up to there.
  constexpr int64_t frame = 16 + 4 + 2 + 16;
  if (size > ASize - 20 && FVersion <= acR2000 && ASize > frame) {
    // The locator may be the damaged one: when the data the size field gives pass their CRC check, read from the
    // file, the section is read whole.
    if (const int64_t whole = size + frame; ASeeker >= 0 && whole <= CheckedDataSize() - ASeeker) {
      ReadChecked(ASeeker, whole);
      if (SectionCRCMatches(16, 4 + size, whole)) {
        FLoadWarnings.push_back(u"the DWG file header gives DWG section \"AcDb:Classes\" " + IntToStr(ASize) +
                                u" bytes, its size field " + IntToStr(size) +
                                u" bytes of data: they pass their CRC check, and the section was read whole");
        ReadClassesSection(ASeeker, whole);
        return;
      }
      // Read again as the locator gives it: the stream goes on over the data as they are now held.
      ReadChecked(ASeeker, ASize);
      bits = TdwgBitStream(FMem, sectionBits, bits.Position(), FVersion);
    }
    FLoadWarnings.push_back(u"DWG section \"AcDb:Classes\" has a damaged size field (it says " + IntToStr(size) +
                            u" bytes, the section holds " + IntToStr(ASize) +
                            u"): its classes were read up to the end of the section");
    size = ASize - frame;
  } else if (size > ASize - 20) {
    FClassesDamage = u"its size field says " + IntToStr(size) + u" bytes, the section holds " + IntToStr(ASize);
    return;
  }
  FClassesDamaged = !WarnOfSectionCRC(u"AcDb:Classes", size, ASize);
  // A size below 20 holds no class record (a drawing without classes).
  if (size < 20) return;
  if (FVersion >= acR2010 && FMetadata.ReleaseVersion > 3) {
    if (bits.ReadRL() != 0) throw EdwgError(SdwgDecompressError);
  }
  uint64_t recordLimit = bits.Position() + uint64_t(size) * 8 - 20;

  TdwgBitStream strings(FMem, 0, 0, FVersion);
  uint64_t stringLimit = 0;
  if (FVersion == acR2004) {
    bits.Skip(35);
  } else if (FVersion >= acR2007) {
    const uint64_t c = bits.Position();
    const uint64_t dataBits = static_cast<uint32_t>(bits.ReadRL());
    const uint64_t end = c + dataBits;
    if (end > sectionBits || end < bits.Position()) RaiseCorrupted();
    uint64_t strsStart = 0, strsEnd = 0;
    LocateStringStream(FMem, bits.Position(), end, strsStart, strsEnd);
    // The records end where the string stream begins.
    recordLimit = strsStart;
    stringLimit = std::min<uint64_t>(c + uint64_t(size) * 8 - 20, sectionBits);
    // A text is begun only while more than 8 bits remain before that limit, but it may run on to the end of the
    // string stream (real files end their last text a bit past it).
    strings = TdwgBitStream(FMem, std::max(stringLimit, strsEnd), strsStart, FVersion);
    const uint8_t skip[] = {dfBS, dfRC, dfRC, dfB};
    bits.SkipFields(skip);
  }

  TdwgStringReader& stringReader = StringReader();
  stringReader.SetCursor(&bits);
  stringReader.SetCodePage(FConverter->GetCodePage());
  // The reader-wide string reader must not keep this cursor once the section is read, whatever happens.
  struct TCursorReset {
    TdwgStringReader& Reader;
    ~TCursorReset() { Reader.SetCursor(nullptr); }
  } cursorReset{stringReader};
  auto text = [&]() -> UnicodeString {
    if (FVersion < acR2007) return stringReader.ReadString();
    if (!strings.HasMoreThan(stringLimit, 8)) return {};
    return strings.ReadTU();
  };
  struct TClassRecord {
    int32_t Number = 0, ItemClass = 0;
    UnicodeString AppName, AcDbName, DxfName;
    UnicodeString Overrun;  // a name as read past its end (its length damaged), cut where its own zero ends it
  };
  const bool resynchronize = FClassesDamaged && FVersion < acR2007;
  const auto printable = [](const UnicodeString& AText) {
    return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; });
  };
  // Up to R2004 the names are stored with a zero at their end, which their length counts: a name of a damaged list
  // that goes on past a zero after printable characters had its length damaged, and the record goes on after the
  // zero.
  const auto name = [&](TClassRecord& ARecord) {
    const uint64_t start = bits.Position();
    UnicodeString value = text();
    const size_t zero = resynchronize ? value.find(u'\0') : UnicodeString::npos;
    if (zero == UnicodeString::npos || zero == 0 || zero + 1 == value.size() || !printable(value.substr(0, zero)))
      return value;
    if (ARecord.Overrun.empty()) ARecord.Overrun = value;
    bits.SetPosition(start);
    (void)bits.ReadBS();
    bits.Skip((uint64_t(zero) + 1) * 8);
    return value.substr(0, zero);
  };
  const auto readRecord = [&] {
    TClassRecord record;
    record.Number = bits.ReadBS();
    (void)bits.ReadBS();  // proxy flags
    record.AppName = name(record);
    record.AcDbName = name(record);
    record.DxfName = name(record);
    (void)bits.ReadBit();  // the class was a zombie
    record.ItemClass = bits.ReadBS();
    if (FVersion >= acR2004) {
      const uint8_t skip[] = {dfBL, dfBS, dfBS, dfBS, dfBS};
      bits.SkipFields(skip);
    }
    return record;
  };
  // The records are numbered on from 500. In a list that fails its CRC check, a record of another number than a
  // following one is damaged where the one before it ends, and one of no DXF name is damaged itself: the reading goes
  // on at the first bit from which a record of a following number, of plausible names, reads, so that one damaged
  // record loses no other (the objects of a class so lost are named by their handles).
  const auto following = [](const TClassRecord& ARecord, int32_t ANext) {
    return ARecord.Number >= ANext && ARecord.Number < ANext + 8;
  };
  const auto plausible = [&](const TClassRecord& ARecord, int32_t ANext) {
    return following(ARecord, ANext) &&
           (ARecord.ItemClass == DwgEntityClassId || ARecord.ItemClass == DwgObjectClassId) &&
           !ARecord.DxfName.empty() && printable(ARecord.DxfName) && printable(ARecord.AcDbName) &&
           printable(ARecord.AppName);
  };
  int32_t next = 500;
  // Where the last record began, and whether its names were plausible: one that was not may have read past the end
  // of its record (a damaged length), so the search begins within it.
  uint64_t lastStart = bits.Position();
  bool lastPlausible = true;
  while (bits.IsBefore(recordLimit)) {
    const uint64_t start = bits.Position();
    TClassRecord record;
    bool read = true;
    try {
      record = readRecord();
    } catch (const EdwgError&) {
      if (!resynchronize) throw;
      read = false;
    }
    if (resynchronize && (!read || !following(record, next) || record.DxfName.empty())) {
      bool found = false;
      // Within a kilobyte (class records are far shorter), so that a hostile list costs little.
      const uint64_t from = (lastPlausible ? start : lastStart) + 1;
      for (uint64_t at = from; at < std::min(recordLimit, from + 8 * 1024) && !found; ++at) {
        bits.SetPosition(at);
        try {
          record = readRecord();
          found = plausible(record, next);
        } catch (const EdwgError&) {
        }
      }
      if (!found) break;
    }
    lastStart = start;
    lastPlausible = plausible(record, next);
    const int32_t number = record.Number;
    const UnicodeString& acdbName = record.AcDbName;
    const UnicodeString& dxfName = record.DxfName;
    const int32_t itemClass = record.ItemClass;
    next = number + 1;
    if (number < 500) continue;
    if (!record.Overrun.empty())
      FLoadWarnings.push_back(u"the damaged DWG section \"AcDb:Classes\" gives class " + IntToStr(number) +
                              u" a name that runs on past its end (\"" + EscapeForMessage(record.Overrun, 40) +
                              u"\"): the name was read up to its end, and the record after it");
    int type = ClassTypeOfName(dxfName);
    if (type == 0 && itemClass == DwgEntityClassId) type = DwgProxyEntityType;
    ListClass(number, dxfName, type);
    if (type != 0 && type != DwgProxyEntityType && !acdbName.empty())
      FAcDbClasses.AddObject(acdbName, reinterpret_cast<void*>(static_cast<intptr_t>(number)));
  }
}

void TdwgReader::ListClass(int ANumber, const UnicodeString& ADxfName, int AType)
{
  FListedClasses[ANumber] = ADxfName;
  if (AType == 0) return;
  while (FClasses.Count() <= ANumber - 500) FClasses.Add(0);
  FClasses.SetItem(ANumber - 500, AType);
}

bool TdwgReader::ClassListed(int ANumber) const { return FListedClasses.count(ANumber) != 0; }

UnicodeString TdwgReader::ObjectKindName(int AStoredType) const
{
  if (AStoredType >= 500) {
    const auto found = FListedClasses.find(AStoredType);
    if (found != FListedClasses.end() && !found->second.empty()) return EscapeForMessage(UpperCase(found->second));
    return u"object of class " + IntToStr(AStoredType);
  }
  // The generic types of objects and entities of classes stored as proxies.
  if (AStoredType == DwgEntityClassId) return u"ACAD_PROXY_ENTITY";
  if (AStoredType == DwgObjectClassId) return u"ACAD_PROXY_OBJECT";
  const std::u16string_view name = DwgFixedTypeName(AStoredType);
  return name.empty() ? u"object of type " + IntToStr(AStoredType) : UnicodeString(name);
}

void TdwgReader::VisitObjectsWithoutReader(const std::function<void(int, const TdwgObjectFrame&)>& AVisit)
{
  for (int i = 0; i <= FObjMap.Count(); ++i) {
    if (size_t(i) >= FWithoutReader.size() || !FWithoutReader[size_t(i)]) continue;
    TdwgObjectFrame frame;
    try {
      ReadObjectFrame(FObjMap.GetMapElement(i).Location, frame);
    } catch (const Exception&) {
      continue;
    }
    AVisit(i, frame);
  }
}

void TdwgReader::ReadObjectMap(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  const uint64_t sectionBits = uint64_t(ASize) * 8;
  const int64_t base = FVersion >= acR2004 ? ASeeker + ASize : 0;
  TdwgBitStream bits(FMem, sectionBits, 0, FVersion);
  int chunks = 0, failed = 0;
  while (bits.BitsLeft() >= 16) {
    const uint64_t sectionStart = bits.Position();
    const uint8_t hi = bits.ReadRC();
    const uint8_t lo = bits.ReadRC();
    const uint64_t sectionSize = (uint64_t(hi) << 8) | lo;
    if (sectionSize <= 2) break;
    const uint64_t sectionEnd = sectionStart + sectionSize * 8;
    if (sectionEnd > sectionBits)
      throw EdwgError(AsciiToUnicode(SdwgUnexpectedEnd) + u": chunk " + IntToStr(chunks + 1) +
                      u" of the object map (at byte " + IntToStr(int64_t(sectionStart / 8)) + u" of its section, " +
                      IntToStr(int64_t(sectionSize)) + u" bytes) reaches past the section's end");
    TdwgBitStream pairs(FMem, sectionEnd, bits.Position(), FVersion);
    uint64_t handle = 0;
    int64_t location = base;
    while (pairs.IsBefore(sectionEnd)) {
      handle += pairs.ReadUMC();
      location += pairs.ReadMC();
      FObjMap.AddDwgElement(handle, location, nullptr);
    }
    // The chunk's CRC follows, most significant byte first, over the chunk from its size.
    ++chunks;
    if (!SectionCRCMatches(int64_t(sectionStart / 8), int64_t(sectionSize), ASize, true)) ++failed;
    bits.SetPosition(std::min(sectionEnd + 16, sectionBits));
  }
  FObjMap.Sort();
  FObjectMapDamaged = failed > 0;
  if (failed > 0)
    FLoadWarnings.push_back(u"DWG section \"AcDb:Handles\": " + IntToStr(failed) + u" of its " + IntToStr(chunks) +
                            (failed == 1 ? u" chunks fails its CRC check: it is damaged, and was read as stored"
                                         : u" chunks fail their CRC check: they are damaged, and were read as stored"));
}

void TdwgReader::ReadObjectFrame(int64_t ALocation, TdwgObjectFrame& AFrame) const
{
  if (ALocation < FObjectsStart || ALocation >= FObjectsEnd) throw EdwgError(SdwgRecordOutside);
  const uint64_t sectionEnd = uint64_t(FObjectsEnd) * 8;
  // The MS size takes a few bytes; the rest of the record is known once it is read.
  EnsureResident(ALocation, std::min<int64_t>(ALocation + 16, FObjectsEnd));
  TdwgBitStream bits(FData, sectionEnd, uint64_t(ALocation) * 8, FVersion);
  AFrame = TdwgObjectFrame{};
  AFrame.Location = ALocation;
  AFrame.Size = bits.ReadMS();
  AFrame.Start = bits.Position();
  uint64_t handleBits = 0;
  uint64_t dataStart = AFrame.Start;
  if (FVersion >= acR2010) {
    handleBits = bits.ReadUMC();
    dataStart = bits.Position();
  }
  AFrame.End = dataStart + uint64_t(AFrame.Size) * 8;
  if (AFrame.End > sectionEnd) RaiseDwgUnexpectedEnd();
  EnsureResident(ALocation, static_cast<int64_t>((AFrame.End + 7) / 8));
  bits.SetLimit(AFrame.End);
  const uint64_t typeStart = bits.Position();
  AFrame.Type = FVersion >= acR2010 ? bits.ReadOT() : bits.ReadBS();
  if (const auto taken = FTakenTypes.find(ALocation); taken != FTakenTypes.end()) {
    // A type below 256 is written in ten bits in both forms (a two-bit code and a byte).
    AFrame.Type = taken->second;
    bits.SetPosition(typeStart + 10);
  }
  if (FVersion == acR2007) {
    const uint64_t dataBits = static_cast<uint32_t>(bits.ReadRL());
    AFrame.HndsStart = AFrame.Start + dataBits;
  } else if (FVersion >= acR2010) {
    if (handleBits > AFrame.End - dataStart) throw EdwgError(SdwgRecordStreams);
    AFrame.HndsStart = AFrame.End - handleBits;
  }
  AFrame.Cursor = bits.Position();
  if (FVersion >= acR2007) {
    if (AFrame.HndsStart < AFrame.Cursor || AFrame.HndsStart > AFrame.End) throw EdwgError(SdwgRecordStreams);
    try {
      LocateStringStream(FData, AFrame.Cursor, AFrame.HndsStart, AFrame.StrsStart, AFrame.StrsEnd);
    } catch (const EdwgError&) {
      throw EdwgError(SdwgRecordStreams);
    }
    if (FVersion == acR2007 && (AFrame.Type == DwgEntityClassId || AFrame.Type == DwgObjectClassId))
      AFrame.Type = ResolveStoredClass(AFrame, AFrame.Type);
  }
}

bool TdwgReader::WarnOfSectionCRC(const UnicodeString& ASection, int64_t ADataSize, int64_t ASectionSize)
{
  // From R2010 (after maintenance release 3) the size has a high part of its own; the CRC covers both.
  const int64_t sizeFields = FVersion >= acR2010 && FMetadata.ReleaseVersion > 3 ? 8 : 4;
  if (SectionCRCMatches(16, sizeFields + ADataSize, ASectionSize)) return true;
  FSectionDamaged = true;
  FLoadWarnings.push_back(u"DWG section \"" + ASection +
                          u"\" fails its CRC check: it is damaged, and it was read as stored");
  return false;
}

bool TdwgReader::SectionCRCMatches(int64_t AFrom, int64_t ALength, int64_t ASectionSize, bool ABigEndian) const
{
  if (AFrom < 0 || ALength < 0 || AFrom + ALength + 2 > ASectionSize) return false;
  const uint8_t* crc = FMem + AFrom + ALength;
  const uint16_t stored = ABigEndian ? uint16_t((crc[0] << 8) | crc[1]) : LE16(crc);
  return CRC16Update(FMem + AFrom, 0xC0C1, size_t(ALength)) == stored;
}

void TdwgReader::CheckObjectCRC(const TdwgObjectFrame& AFrame, uint64_t AHandle)
{
  const int64_t end = static_cast<int64_t>(AFrame.End / 8);
  bool matches = end + 2 <= FObjectsEnd;
  if (matches) {
    EnsureResident(AFrame.Location, end + 2);
    matches = CRC16Update(FData + AFrame.Location, 0xC0C1, size_t(end - AFrame.Location)) == LE16(FData + end);
  }
  if (matches || !FCRCFailures.insert(AHandle).second || FCRCFailures.size() > size_t(DwgCRCFailuresNamed)) return;
  FLoadWarnings.push_back(u"the " + ObjectKindName(AFrame.Type) + u" with handle " + IntToHex(AHandle, 1) +
                          u" fails its CRC check: its record is damaged, and it was read as stored");
}

void TdwgReader::WarnOfCRCFailures()
{
  if (FCRCFailures.size() > size_t(DwgCRCFailuresNamed))
    FLoadWarnings.push_back(IntToStr(int64_t(FCRCFailures.size()) - DwgCRCFailuresNamed) +
                            u" more objects fail their CRC check: their records are damaged, and were read as stored");
}

int TdwgReader::ResolveStoredClass(const TdwgObjectFrame& AFrame, int AType) const
{
  if (FVersion != acR2007 || (AType != DwgEntityClassId && AType != DwgObjectClassId)) return AType;
  TdwgBitStream strings(FData, AFrame.StrsEnd, AFrame.StrsStart, FVersion);
  (void)strings.ReadTU();
  const UnicodeString name = strings.ReadTU();
  int index = -1;
  if (!name.empty() && FAcDbClasses.Find(name, index))
    return static_cast<int>(reinterpret_cast<intptr_t>(FAcDbClasses.GetObject(index)));
  return AType;
}
