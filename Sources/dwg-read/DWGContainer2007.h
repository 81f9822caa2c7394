// The container of R2007 files ("AC1021"): a Reed-Solomon coded header at 0x80, a page map and a section map stored
// as coded, compressed system pages from 0x480 on, and data pages coded with the smaller code. ReadR2007Container
// rebuilds the six standard sections into the flattened stream (DWGContainer.h); TkvDWG2007Decompressor is the LZ
// variant R2007 compresses with.
//
// Sizes and counts from the file are checked before anything is allocated for them: every page must lie in the
// file, a system page's content and every data page are bounded, and all decompressed data together stay within
// DwgDecompressedBudget. A header or system page that cannot be corrected raises EkvRSCoderError; a data page that
// cannot be read is left out of its section with a warning, and the read fails with "DWG file header is corrupted"
// when the header, handles or objects section ends up missing or empty.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dwg-read/DWGContainer.h"

class TkvDWG2007Decompressor {
public:
  TkvDWG2007Decompressor() = default;
  // Resets the opcode, offset and length.
  void Clear();
  // Decompresses ASourceSize bytes of ASource into ADest, never writing at or past ADest + ADestSize: a copy that
  // does not fit, a back-reference before the start of ADest or a source that ends early stops the work. Answers the
  // bytes of ADest reached.
  int64_t Decompress(const uint8_t* ASource, int64_t ASourceSize, int64_t ADestSize, uint8_t* ADest);

private:
  const uint8_t* FSrc = nullptr;
  const uint8_t* FSrcEnd = nullptr;
  uint8_t* FDst = nullptr;
  uint8_t* FDstEnd = nullptr;
  uint8_t* FDstStart = nullptr;
  int64_t FLength = 0;
  int64_t FOffset = 0;
  uint8_t FOpCode = 0;
  bool NextByte(uint8_t& AValue);
  // The length of a literal run from the opcode (with its extension bytes); false when the source ends.
  bool ReadLiteralLength();
  // The instruction of FOpCode: FLength, FOffset and the next opcode; false when the source ends.
  bool ReadInstruction();
  // Copies FLength literal bytes in their stored order; false when they do not fit.
  bool CopyLiteral();
  // Copies FLength bytes from FOffset back; false when they do not fit.
  bool CopyBack();
};

// Destination byte k of a literal rest of n bytes (n = 1 .. 31) takes source byte DwgLiteralOrder(n)[k].
std::span<const uint8_t> DwgLiteralOrder(int ARest);

// A Reed-Solomon coded range of the file: AFactor interleaved blocks of the code with AErrors.
struct TkvDWG2007CodedRange {
  int64_t Offset = 0;
  int64_t Size = 0;
  int64_t Factor = 0;
  int Errors = 0;
  bool System = false;  // the header or a system page (an uncorrectable block fails the read)
};

// Reads the container of an R2007 file held in memory (AData, ASize from the first byte of the DWG data). The
// coded ranges it decoded are appended to ARanges when given. AStatedEnd, when given, gets where the file's pages end
// as its header and page map state them, as far as they were read (also when the read fails later).
TdwgFlatSections ReadR2007Container(const uint8_t* AData, int64_t ASize,
                                    std::vector<TkvDWG2007CodedRange>* ARanges = nullptr,
                                    int64_t* AStatedEnd = nullptr);
