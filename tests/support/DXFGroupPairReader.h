// A small reader of the group pairs of an ASCII DXF file, for tests that take data out of sample drawings (the ACIS
// text of solids and regions, the binary ACIS data of the ACDSDATA section). It is a test helper, not a DXF reader:
// it splits the file into (code, value) pairs and finds records by their group 0 names, nothing more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/kvSysUtils.h"

namespace qtest {

struct TDXFGroupPair {
  int Code = 0;
  std::string Value;  // the line as the file holds it, without its line break
};

// Every pair of the file; throws std::runtime_error when the file cannot be read or a code is not a number.
std::vector<TDXFGroupPair> ReadDXFGroupPairs(const std::filesystem::path& AFile);

// A REGION, BODY or 3DSOLID record: its kind, handle (group 5) and ACIS text lines (groups 1 and 3 in order, each
// byte widened to one UTF-16 unit, as the lines of these files are ASCII).
struct TDXFAcisRecord {
  std::string Kind;
  std::string Handle;
  std::vector<UnicodeString> Lines;
};

// The ACIS records of the file in file order (ENTITIES and BLOCKS alike).
std::vector<TDXFAcisRecord> DXFAcisRecords(const std::vector<TDXFGroupPair>& APairs);

// The binary ACIS data of the ACDSDATA section: for each record that holds "ASM_Data", the handle of its entity
// (group 320) and the bytes of its group 310 chunks (hexadecimal), in file order.
struct TDXFAcdsData {
  std::string Handle;
  std::vector<uint8_t> Bytes;
};
std::vector<TDXFAcdsData> DXFAcdsAsmData(const std::vector<TDXFGroupPair>& APairs);

}  // namespace qtest
