// What the containers of R2004 and later files share: the section names they keep, the flattened stream they build
// (a memory stream laid out like an R2000 file, so the reader treats every release alike) and a bounded
// little-endian byte reader over file data. The containers hand the reader a TdwgFlatSections (DWGReader.h): the
// flattened stream, its record count and the damage they tolerated; RegisterDwgContainers plugs them into the reader.
//
// Flattened stream: "AC1024" (paged files) or "AC1021" (R2007), zeros up to byte 25, one 9-byte locator record per
// slot at 25 + 9 * slot (RC slot number, RL seeker, RL size; a slot without a section keeps nine zero bytes), zeros
// up to byte 88, then the sections in slot order, each right after the previous one. The front holds at most seven
// records.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "platform/Streams.h"

#include "dwg-read/DWGBits.h"
#include "dwg-read/DWGReader.h"

inline constexpr const char* SdwgError2007Header = "Error in DWG 2007 header";

// The sections the containers keep, by slot.
enum TdwgSectionSlot { dssHeader, dssClasses, dssHandles, dssObjects, dssSummaryInfo, dssTemplate, dssStandardCount };
inline constexpr std::u16string_view DwgSectionNames[dssStandardCount] = {
    u"AcDb:Header", u"AcDb:Classes", u"AcDb:Handles", u"AcDb:AcDbObjects", u"AcDb:SummaryInfo", u"AcDb:Template"};
// The data storage of R2013 files (kept by the paged container only for R2013).
inline constexpr std::u16string_view DwgDataStorageName = u"AcDb:AcDsPrototype_1b";
// The most slots the flattened front holds (25 + 9 * 7 = 88).
constexpr int DwgMaxFlatSlots = 7;
// Where the section data of the flattened stream begins.
constexpr int DwgFlatDataStart = 88;
// The largest decompressed page of a section.
constexpr uint32_t DwgMaxPageSize = 0x7400;

// The slot of a kept section name compared exactly; -1 for any other name.
int DwgStandardSlotOfName(std::u16string_view AName);
// True when the name is one of the six standard names, letter case ignored.
bool IsDwgStandardSectionName(std::u16string_view AName);

// Builds the flattened stream from the slots' data (an empty slot has no section). At most DwgMaxFlatSlots slots;
// the total must stay below 2 GiB (locator seekers are 32-bit). Raises EdwgError "DWG file header is corrupted"
// otherwise.
std::unique_ptr<plat::TMemoryStream> CreateFlatSectionStream(std::string_view AMagic,
                                                             const std::vector<std::vector<uint8_t>>& ASlots);

// ABase + ASize as a file offset (int64_t), or the largest one where the sum would not fit: where a header says
// its pages end.
inline int64_t DwgSaturatedEnd(uint64_t ABase, uint64_t ASize)
{
  constexpr uint64_t limit = static_cast<uint64_t>(INT64_MAX);
  return static_cast<int64_t>(ABase > limit || ASize > limit - ABase ? limit : ABase + ASize);
}

// Raises EdwgError unless the header, the handles (object map) and the objects sections are there and not empty: a
// drawing without them would load as an empty drawing. The message names the first section missing, and says why
// it could not be read when AWhyMissing (by slot, empty or shorter where nothing is known) says so.
void CheckRequiredDwgSections(const std::vector<std::vector<uint8_t>>& ASlots,
                              const std::vector<UnicodeString>& AWhyMissing = {});

// The budget of decompressed bytes one container may produce for a file of AFileSize bytes: far above what real
// drawings need (their sections are a few times the file), low enough that a small hostile file cannot make the
// reader allocate gigabytes.
uint64_t DwgDecompressedBudget(uint64_t AFileSize);

[[noreturn]] void RaiseDwgHeaderCorrupted();
// Raises EdwgError "DWG file header is corrupted: " and AWhat (what is wrong, and where).
[[noreturn]] void RaiseDwgHeaderCorrupted(const UnicodeString& AWhat);

// Runs AStep and answers what it answers; an exception it raises goes on with AWhere (what was being read, and
// where: "the page map at byte 41234 of the file") in parentheses after its message.
template <class TStep>
decltype(auto) DwgReadAt(const UnicodeString& AWhere, TStep&& AStep)
{
  try {
    return AStep();
  } catch (Exception& error) {
    error.SetMessage(error.Message() + u" (" + AWhere + u")");
    throw;
  }
}

// The start-up function of the containers: registers the paged and the R2007 container steps with the reader.
void RegisterDwgContainers();

// Little-endian values over a bounded range of bytes. A read past the end raises EdwgError "DWG file header is
// corrupted" (or answers false for the Try forms); nothing is ever read outside the range.
class TdwgByteReader {
public:
  TdwgByteReader(const uint8_t* AData, uint64_t ASize) : FData(AData), FSize(ASize) {}

  uint64_t Position() const { return FPos; }
  uint64_t Size() const { return FSize; }
  // Any position may be set; reads from beyond the end fail.
  void SetPosition(uint64_t APos) { FPos = APos; }
  uint64_t Left() const { return FPos < FSize ? FSize - FPos : 0; }
  bool Has(uint64_t ACount) const { return ACount <= Left(); }
  void Skip(uint64_t ACount);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  int64_t I64() { return static_cast<int64_t>(U64()); }
  // ACount bytes at the position (which moves past them).
  const uint8_t* Bytes(uint64_t ACount);

private:
  const uint8_t* FData;
  uint64_t FSize;
  uint64_t FPos = 0;
};

inline uint32_t DwgLE32(const uint8_t* AP)
{
  return uint32_t(AP[0]) | uint32_t(AP[1]) << 8 | uint32_t(AP[2]) << 16 | uint32_t(AP[3]) << 24;
}
inline uint64_t DwgLE64(const uint8_t* AP) { return uint64_t(DwgLE32(AP)) | uint64_t(DwgLE32(AP + 4)) << 32; }
