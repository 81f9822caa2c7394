// The group pairs of an ASCII DXF file, and the ACIS data in them.
#include "support/DXFGroupPairReader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qtest {

namespace {

// Removes every trailing CR and LF. The file is read in binary, so with CRLF line ends getline
// leaves the CR on each line, and no value would compare equal without this. Spaces stay, as they
// belong to the value.
std::string StripLineEnd(std::string ALine)
{
  while (!ALine.empty() && (ALine.back() == '\r' || ALine.back() == '\n')) ALine.pop_back();
  return ALine;
}

int HexDigit(char C)
{
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  throw std::runtime_error("not a hexadecimal digit in a group 310 value");
}

}  // namespace

std::vector<TDXFGroupPair> ReadDXFGroupPairs(const std::filesystem::path& AFile)
{
  std::ifstream in(AFile, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + AFile.string());
  std::vector<TDXFGroupPair> pairs;
  std::string code, value;
  while (std::getline(in, code)) {
    // A last code line with no value line after it is dropped without an error.
    if (!std::getline(in, value)) break;
    code = StripLineEnd(code);
    // Codes may be padded on the left, so "  0" is read from its first character that is not a
    // space.
    const size_t first = code.find_first_not_of(' ');
    if (first == std::string::npos) throw std::runtime_error("empty group code in " + AFile.string());
    pairs.push_back({std::stoi(code.substr(first)), StripLineEnd(value)});
  }
  return pairs;
}

std::vector<TDXFAcisRecord> DXFAcisRecords(const std::vector<TDXFGroupPair>& APairs)
{
  std::vector<TDXFAcisRecord> records;
  for (size_t i = 0; i < APairs.size(); ++i) {
    const TDXFGroupPair& start = APairs[i];
    if (start.Code != 0 || (start.Value != "3DSOLID" && start.Value != "REGION" && start.Value != "BODY")) continue;
    TDXFAcisRecord record;
    record.Kind = start.Value;
    // The record runs up to the next group 0 pair. The outer loop then passes over the same pairs
    // again, which does no harm as none of them has code 0.
    for (size_t j = i + 1; j < APairs.size() && APairs[j].Code != 0; ++j) {
      const TDXFGroupPair& pair = APairs[j];
      if (pair.Code == 5) record.Handle = pair.Value;
      if (pair.Code == 1 || pair.Code == 3) record.Lines.emplace_back(pair.Value.begin(), pair.Value.end());
    }
    // Widened bytes: the range constructor above takes each char; make them unsigned units.
    for (UnicodeString& line : record.Lines)
      for (char16_t& c : line) c = static_cast<char16_t>(c & 0xFF);
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<TDXFAcdsData> DXFAcdsAsmData(const std::vector<TDXFGroupPair>& APairs)
{
  std::vector<TDXFAcdsData> result;
  for (size_t i = 0; i < APairs.size(); ++i) {
    if (APairs[i].Code != 0 || APairs[i].Value != "ACDSRECORD") continue;
    TDXFAcdsData data;
    bool asm_ = false;
    for (size_t j = i + 1; j < APairs.size() && APairs[j].Code != 0; ++j) {
      const TDXFGroupPair& pair = APairs[j];
      if (pair.Code == 320) data.Handle = pair.Value;
      if (pair.Code == 2 && pair.Value == "ASM_Data") asm_ = true;
      // Chunks count only once "ASM_Data" has been seen in the same record, so the order of the
      // pairs matters.
      if (pair.Code == 310 && asm_) {
        if (pair.Value.size() % 2 != 0) throw std::runtime_error("odd group 310 value");
        // Two digits make one byte, the high one first: "4A" gives 4 * 16 + 10 = 74.
        for (size_t k = 0; k + 1 < pair.Value.size(); k += 2)
          data.Bytes.push_back(static_cast<uint8_t>(HexDigit(pair.Value[k]) * 16 + HexDigit(pair.Value[k + 1])));
      }
    }
    // A record marked "ASM_Data" without any chunk is still returned, with empty Bytes.
    if (asm_) result.push_back(std::move(data));
  }
  return result;
}

}  // namespace qtest
