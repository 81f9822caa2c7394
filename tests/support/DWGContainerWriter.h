// Encoders of the DWG containers of R2004 and later, for tests: the LZ compressor of paged files (literal runs, near
// and far back-references) and a writer that wraps named sections into a paged R2004/R2010/R2013 file; a
// Reed-Solomon encoder built from the codes' generator polynomials, a literal-only R2007 compressor and a writer of
// R2007 files. They are written from the file format alone and share no code with the reader, so a round trip
// checks both sides. Writers answer the file's bytes, so that a test can damage them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qtest {

// --- Paged files (R2004, R2010, R2013) -----------------------------------------------------------------------------

// What the LZ compressor emitted, by kind.
struct DWGLZStats {
  int Literals = 0;     // literal runs
  int LongLiterals = 0; // literal runs whose length needs zero-extension bytes
  int Near = 0;         // back-references of opcodes 0x40 and above (offset up to 0x400, length 3 to 14)
  int Medium = 0;       // opcodes 0x20 to 0x3F (offset up to 0x4000)
  int Far = 0;          // opcodes 0x10 to 0x1F (offset 0x4000 to 0xBFFF)
  int LongMatches = 0;  // back-references whose length needs zero-extension bytes
};

struct DWGLZOptions {
  bool Matches = true;  // false: literal runs only
  int MaxChain = 64;    // candidates tried per position
};

// Compresses at least 4 bytes (the format's first literal run is 4 bytes or more) and ends with 0x11 0 0.
std::vector<uint8_t> DWGCompress2004(std::span<const uint8_t> data, const DWGLZOptions& options = {},
                                     DWGLZStats* stats = nullptr);

struct DWGPagedSection {
  std::string Name;
  std::vector<uint8_t> Data;
  bool Compressed = true;         // compression 2; otherwise stored pages
  uint32_t MaxPageSize = 0x7400;  // bytes of data per page
  uint32_t RepeatFirstPage = 0;   // the section map lists the first page this many more times
};

struct DWGPagedOptions {
  std::string Magic = "AC1018";
  std::vector<DWGPagedSection> Sections;
  bool GapFirst = false;  // a gap entry (and gap bytes) before the first page
  bool GapLast = false;   // a gap entry after the last page: the page map then fails its end check
  bool HeaderCopy = false;  // the copy of the header closes the file (its address at 0x34), as the drawings have it
};

// Where the writer put things (file offsets).
struct DWGPagedLayout {
  uint64_t PageMap = 0;
  uint64_t SectionMap = 0;
  std::vector<uint64_t> DataPages;  // in the order of the sections and their pages
  uint32_t PageArraySize = 0;       // the largest page number (header 0x60)
  uint32_t SectionMapId = 0;        // the section map's page number (header 0x5C)
};

// An R2004-style file: the 0x80 file header, the scrambled header, the data pages of every section (each page's
// data compressed or stored, its header masked), the section map and the page map.
std::vector<uint8_t> WriteDWGPagedContainer(const DWGPagedOptions& options, DWGPagedLayout* layout = nullptr);

// --- R2007 files ---------------------------------------------------------------------------------------------------

// Reed-Solomon over the field of the code with t errors (8: x^8+x^6+x^5+x^3+1; 2: x^8+x^4+x^3+x^2+1), generator from
// the codes' fixed tables. A block holds 255 - 2t data bytes followed by 2t parity bytes.
std::array<uint8_t, 255> DWGRSEncodeBlock(std::span<const uint8_t> data, int t);
// The data (zero-padded) in `factor` blocks, interleaved: byte i of block b at b + i * factor.
std::vector<uint8_t> DWGRSEncodeInterleaved(std::span<const uint8_t> data, int t, size_t factor);

// The R2007 compression of `data` as one literal run (lengths 1 to 7 through the 0x20 first opcode).
std::vector<uint8_t> DWGCompress2007Literal(std::span<const uint8_t> data);
// The R2007 compression with runs of equal bytes as copies of offset 1 (opcodes 0x2N), literal runs between.
std::vector<uint8_t> DWGCompress2007Runs(std::span<const uint8_t> data);
// The byte order a literal run of n bytes is stored in: stored[k] = data[order[k]] is undone by the reader.
std::vector<uint8_t> DWGStore2007Literal(std::span<const uint8_t> data);

struct DWGR2007Section {
  std::string Name;
  std::vector<uint8_t> Data;
  bool Coded = true;           // pages Reed-Solomon coded (encoding 4)
  bool Stored = false;         // pages stored (compressed size = uncompressed size)
  uint64_t PageSize = 0x7400;  // data bytes per page
  uint64_t ClaimedSize = 0;    // non-zero: the uncompressed size every page record claims
};

struct DWGR2007Options {
  std::vector<DWGR2007Section> Sections;
  int64_t HeaderCompressedLength = -1;  // -1: the true length
  uint64_t Correction = 1;              // correction factor of both system pages
  bool HeaderCopy = false;              // the coded header again closes the file (at 0x48 from 0x480), as drawings do
};

std::vector<uint8_t> WriteDWGR2007Container(const DWGR2007Options& options);

}  // namespace qtest
