// The paged container of R2004, R2010 and R2013 files: a scrambled 108-byte header at 0x80 locates a page map and a
// section map, both compressed system pages; each section is a list of data pages, masked and compressed one by
// one. ReadR2004Container rebuilds the kept sections into the flattened stream (DWGContainer.h);
// TkvDWG2010Decompressor is the LZ decompressor of the pages.
//
// Sizes and counts from the file are checked before anything is allocated for them: the page table is keyed by the
// page numbers actually listed, system pages must lie in the file and their content stay near the file's size, a
// section's pages are at most 0x7400 bytes each, and all sections together stay within DwgDecompressedBudget. A
// damaged optional section is left out with a warning; the read fails with "DWG file header is corrupted" when the
// header, handles or objects section ends up missing or empty.
#pragma once

#include <array>
#include <cstdint>

#include "dwg-read/DWGContainer.h"

class TkvDWG2010Decompressor {
public:
  TkvDWG2010Decompressor() = default;
  // Resets every position and the previous opcode.
  void Clear();
  // Decompresses ASourceSize bytes of ASource into ADest (ADestSize bytes) up to the end mark 0x11 0 0 or the end of
  // the source; answers the bytes of ADest reached. Raises EdwgError "DWG file header is corrupted" for an empty
  // source or destination, a copy that would pass the end of the destination or start before it, a read past the
  // end of the source or an opcode below 0x10, and "Unexpected error has occurred while DWG file decompressing" when
  // the end mark is not followed by two zero bytes.
  int64_t Decompress(const uint8_t* ASource, int64_t ASourceSize, int64_t ADestSize, uint8_t* ADest);

private:
  const uint8_t* FSrcStart = nullptr;
  const uint8_t* FSrcCurr = nullptr;
  const uint8_t* FSrcEnd = nullptr;
  uint8_t* FDstStart = nullptr;
  uint8_t* FDstCurr = nullptr;
  uint8_t* FDstEnd = nullptr;
  uint8_t FPrevOpCode = 0;
  uint8_t NextByte();
  // A length continued by zero bytes: ABase plus 255 for each zero byte plus the first non-zero byte.
  int64_t ReadLongLength(int64_t ABase);
  void CopyLiteral(int64_t ALength);
  void CopyBack(int64_t AOffset, int64_t ALength);
};

// The 256 bytes the header at 0x80 is scrambled with: s := s * 214013 + 2531011 from s = 1, each byte bits 16 to 23.
std::array<uint8_t, 256> DwgHeaderScrambleSequence();

// Reads the paged container of an R2004, R2010 or R2013 file held in memory (AData, ASize from the first byte of the
// DWG data). The data storage "AcDb:AcDsPrototype_1b" is kept for R2013 only. AStatedEnd, when given, gets the end of
// the pages as the file's header states it once the header is read (also when the read fails later).
TdwgFlatSections ReadR2004Container(TkvDWGVersion AVersion, const uint8_t* AData, int64_t ASize,
                                    int64_t* AStatedEnd = nullptr);
