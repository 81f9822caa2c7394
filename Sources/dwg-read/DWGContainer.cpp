/*
 * Connects the reader to the paged and R2007 container parsers, and supplies the pieces for
 * handling what a container holds. Section data is kept as one byte vector per slot;
 * CreateFlatSectionStream lays the slots out behind a table of offsets and sizes, while
 * CheckRequiredDwgSections refuses a drawing that lacks an essential one. TdwgByteReader is a
 * checked cursor over whole bytes, and its failures raise the same header error as the other
 * structural checks here.
 */
#include "dwg-read/DWGContainer.h"
#include "platform/Memory.h"

#include <cstring>

#include "dwg-read/DWGContainer2004.h"
#include "dwg-read/DWGContainer2007.h"

namespace {

// The containers read the reader's in-memory copy of the file, from the first byte of the DWG data.
TdwgFlatSections DwgPagedContainerStep(TdwgReader& AReader)
{
  return ReadR2004Container(AReader.FVersion, AReader.Data(), AReader.DataSize(), &AReader.FStatedEnd);
}

TdwgFlatSections DwgR2007ContainerStep(TdwgReader& AReader)
{
  return ReadR2007Container(AReader.Data(), AReader.DataSize(), nullptr, &AReader.FStatedEnd);
}

}  // namespace

void RegisterDwgContainers()
{
  SetDwgContainerStep(dckPaged, DwgPagedContainerStep);
  SetDwgContainerStep(dckR2007, DwgR2007ContainerStep);
}

void RaiseDwgHeaderCorrupted() { throw EdwgError(SdwgHeaderCorrupted); }

void RaiseDwgHeaderCorrupted(const UnicodeString& AWhat)
{
  throw EdwgError(AsciiToUnicode(SdwgHeaderCorrupted) + u": " + AWhat);
}

int DwgStandardSlotOfName(std::u16string_view AName)
{
  for (int i = 0; i < dssStandardCount; ++i)
    if (AName == DwgSectionNames[i]) return i;
  // The match is exact, including case, and stops at dssStandardCount; -1 means no standard slot
  // has that name.
  return -1;
}

bool IsDwgStandardSectionName(std::u16string_view AName)
{
  for (const auto& name : DwgSectionNames)
    if (SameText(AName, name)) return true;
  return false;
}

std::unique_ptr<plat::TMemoryStream> CreateFlatSectionStream(std::string_view AMagic,
                                                             const std::vector<std::vector<uint8_t>>& ASlots)
{
  if (ASlots.size() > static_cast<size_t>(DwgMaxFlatSlots)) RaiseDwgHeaderCorrupted();
  uint64_t total = DwgFlatDataStart;
  for (const auto& data : ASlots) total += data.size();
  // Offsets and sizes are written as 32-bit values below, so the total is bounded before anything
  // is cast or allocated.
  if (total > 0x7FFFFFFF)
    RaiseDwgHeaderCorrupted(u"its sections take " + IntToStr(int64_t(total)) + u" bytes rebuilt, more than 2 GB");

  std::vector<uint8_t> bytes(DwgFlatDataStart, 0);
  // Reserving the full size first gives AdviseLargeBlock the final block and keeps the inserts
  // below from moving it.
  bytes.reserve(total);
  plat::AdviseLargeBlock(bytes.data(), total);
  std::memcpy(bytes.data(), AMagic.data(), std::min<size_t>(AMagic.size(), 6));
  for (size_t slot = 0; slot < ASlots.size(); ++slot) {
    const auto& data = ASlots[slot];
    // An empty slot keeps an all-zero record.
    if (data.empty()) continue;
    // Each record is 9 bytes: slot number, 32-bit offset, 32-bit size, low byte first. Slot 2
    // starts at byte 43.
    uint8_t* record = bytes.data() + 25 + 9 * slot;
    // Taken before the data is appended, so it is the offset where this section will begin.
    const uint32_t seeker = static_cast<uint32_t>(bytes.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    record[0] = static_cast<uint8_t>(slot);
    for (int i = 0; i < 4; ++i) {
      record[1 + i] = static_cast<uint8_t>(seeker >> (8 * i));
      record[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  return std::make_unique<plat::TMemoryStream>(std::move(bytes));
}

void CheckRequiredDwgSections(const std::vector<std::vector<uint8_t>>& ASlots,
                              const std::vector<UnicodeString>& AWhyMissing)
{
  for (int slot : {dssHeader, dssHandles, dssObjects}) {
    if (static_cast<size_t>(slot) < ASlots.size() && !ASlots[slot].empty()) continue;
    const UnicodeString section = u"DWG section \"" + UnicodeString(DwgSectionNames[slot]) + u"\"";
    // AWhyMissing may be shorter than the slot list. A recorded reason means the section was found
    // unreadable; none means it is reported as missing.
    const UnicodeString why = static_cast<size_t>(slot) < AWhyMissing.size() ? AWhyMissing[slot] : UnicodeString();
    if (why.empty()) throw EdwgError(section + u" is missing, and a drawing cannot be read without it");
    throw EdwgError(section + u" could not be read, and a drawing cannot be read without it: " + why);
  }
}

uint64_t DwgDecompressedBudget(uint64_t AFileSize)
{
  constexpr uint64_t floor = uint64_t(64) << 20;
  constexpr uint64_t ceiling = uint64_t(0x7FFFFFFF);
  // Allows 64 MB plus 64 times the file size: a 1 MB file gets 128 MB, and from 31 MB on the
  // ceiling applies. Multiplying only below the ceiling keeps a huge size from overflowing.
  const uint64_t budget = floor + (AFileSize < ceiling ? AFileSize * 64 : ceiling);
  return budget < ceiling ? budget : ceiling;
}

void TdwgByteReader::Skip(uint64_t ACount)
{
  if (!Has(ACount)) RaiseDwgHeaderCorrupted();
  FPos += ACount;
}

uint8_t TdwgByteReader::U8() { return *Bytes(1); }

uint16_t TdwgByteReader::U16()
{
  const uint8_t* p = Bytes(2);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t TdwgByteReader::U32() { return DwgLE32(Bytes(4)); }

uint64_t TdwgByteReader::U64() { return DwgLE64(Bytes(8)); }

const uint8_t* TdwgByteReader::Bytes(uint64_t ACount)
{
  // The fixed-width reads all come through here, so a short one raises before a byte is touched or
  // the cursor moves.
  if (!Has(ACount)) RaiseDwgHeaderCorrupted();
  const uint8_t* p = FData + FPos;
  FPos += ACount;
  // Points into the reader's data rather than at a copy, so it is valid only as long as that
  // buffer.
  return p;
}
