// An independent checker of the R2000 DWG container, for tests: it shares no code with the library's DWG writer or
// reader (only the foundation's CRC16Update) and reads every field with its own small bounded reads.
//
// It checks the file header (version, six locators inside the file, CRC XORed with the constant of six records, end
// sentinel), the header-variables and classes sections (sentinels, size field, CRC with seed 0xC0C1), the preview
// (sentinels, size, entries inside the file), the object map (chunk sizes with at most 2032 bytes after the size
// field, big-endian CRCs, the closing empty chunk, the locator's size), each mapped object (location inside the
// file, MS size, CRC with seed 0xC0C1) and, when it is where AutoCAD puts it (after section 3, or after the object
// map when there is no section 3), the second file header (sentinels, size, CRC over the size field up to the eight
// bytes before its end sentinel). What it decodes on the way (locators, classes, preview entries, map pairs, the
// second header's fields) is in the result for tests to compare.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

struct TDWG2000Locator {
  int Number = 0;
  uint32_t Address = 0;
  uint32_t Size = 0;
};

struct TDWG2000Class {
  int Number = 0;
  int ProxyFlags = 0;
  std::string App, ClassName, DXFName;
  bool Zombie = false;
  int ItemClassId = 0;
};

struct TDWG2000MapPair {
  uint64_t Handle = 0;
  int64_t Location = 0;
  bool operator==(const TDWG2000MapPair&) const = default;
};

struct TDWG2000PreviewEntry {
  int Type = 0;
  uint32_t Start = 0;
  uint32_t Size = 0;
};

struct TDWG2000Check {
  std::vector<std::string> Errors;
  std::vector<TDWG2000Locator> Locators;
  uint32_t PreviewSeeker = 0;
  std::vector<TDWG2000PreviewEntry> PreviewEntries;
  std::vector<TDWG2000Class> Classes;
  std::vector<uint16_t> MapChunkSizes;  // the size fields, the closing empty chunk included
  std::vector<TDWG2000MapPair> Map;     // absolute handles and locations, in map order
  size_t ObjectsChecked = 0;
  bool SecondHeaderChecked = false;
  // What the second file header holds: the offset it gives itself, its locators and its handle records (record
  // number, handle).
  uint32_t SecondHeaderOffset = 0;
  std::vector<TDWG2000Locator> SecondHeaderLocators;
  std::vector<std::pair<int, uint64_t>> SecondHeaderHandles;

  bool Ok() const { return Errors.empty(); }
  // The errors, one a line.
  std::string Summary() const;
};

// The whole file.
TDWG2000Check CheckDWG2000File(std::span<const uint8_t> AFile);
// An object map section alone: its chunks checked and decoded into AResult (MapChunkSizes, Map, Errors); answers the
// bytes the map took.
size_t CheckDWG2000ObjectMap(std::span<const uint8_t> ASection, TDWG2000Check& AResult);
// A classes section alone (from its begin sentinel): checked and decoded into AResult (Classes, Errors).
void CheckDWG2000Classes(std::span<const uint8_t> ASection, TDWG2000Check& AResult);

}  // namespace qtest
