// Test helpers: gzip members and ZIP archives made with zlib and hand-made headers.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

// Raw deflate data of ABytes.
inline std::vector<uint8_t> DeflateRaw(const std::string& ABytes)
{
  z_stream z{};
  // Window bits of -15 give raw deflate with no zlib header or trailer, since gzip and ZIP carry
  // their own.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound gives room enough for the whole result, so a single Z_FINISH call must reach
  // Z_STREAM_END.
  std::vector<uint8_t> out(deflateBound(&z, ABytes.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.data()));
  z.avail_in = static_cast<uInt>(ABytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t ZipTestCrc(const std::string& ABytes)
{
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ABytes.data()), ABytes.size()));
}

// Low byte first, as gzip and ZIP store numbers; bits above 16 are dropped, so 0x12345 is written
// as 45 23.
inline void Put16(std::vector<uint8_t>& AOut, uint32_t AValue)
{
  AOut.push_back(AValue & 0xFF);
  AOut.push_back((AValue >> 8) & 0xFF);
}
// Low half first: 0x04034B50 becomes 50 4B 03 04.
inline void Put32(std::vector<uint8_t>& AOut, uint32_t AValue)
{
  Put16(AOut, AValue & 0xFFFF);
  Put16(AOut, AValue >> 16);
}
inline void PutStr(std::vector<uint8_t>& AOut, const std::string& AText) { AOut.insert(AOut.end(), AText.begin(), AText.end()); }

// Text that compresses but not to nothing.
inline std::string MakeText(size_t ALength)
{
  std::string s;
  uint32_t x = 12345;
  while (s.size() < ALength) {
    // Unsigned arithmetic wraps at 32 bits by definition, and the start value is fixed, so the
    // same length gives the same text in each run.
    x = x * 1103515245 + 12345;
    s += "PD" + std::to_string((x >> 16) % 1000) + "," + std::to_string((x >> 8) % 777) + ";";
  }
  s.resize(ALength);
  return s;
}

// One gzip member; AFlags picks the optional header fields (0x02 CRC, 0x04 extra, 0x08 name, 0x10 comment).
inline std::vector<uint8_t> MakeGzip(const std::string& ABytes, uint8_t AFlags = 0, const std::string& AName = "")
{
  // Ten fixed bytes: mark, method 8 for deflate, flags, 4 bytes of time, extra flags and system.
  // Tests alter bytes 2 and 3.
  std::vector<uint8_t> g = {0x1F, 0x8B, 8, AFlags, 0, 0, 0, 0, 0, 3};
  // The fields must follow in the order extra, name, comment, CRC, which is not the order of their
  // flag bits.
  if (AFlags & 0x04) {
    // Six bytes: a two-letter id, a length of 2 and two data bytes. The string is given its size
    // because the literal contains a zero.
    Put16(g, 6);
    PutStr(g, std::string("AB\x02\x00xy", 6));
  }
  if (AFlags & 0x08) {
    PutStr(g, AName);
    g.push_back(0);
  }
  if (AFlags & 0x10) {
    PutStr(g, "a comment");
    g.push_back(0);
  }
  if (AFlags & 0x02) Put16(g, 0xBEEF);
  const std::vector<uint8_t> d = DeflateRaw(ABytes);
  g.insert(g.end(), d.begin(), d.end());
  Put32(g, ZipTestCrc(ABytes));
  Put32(g, static_cast<uint32_t>(ABytes.size()));
  return g;
}

// A ZIP archive made entry by entry.
struct ZipBuilder {
  struct Entry {
    std::string Name, Data, Packed, LocalExtra, CentralExtra;
    uint16_t Method = 8, Flags = 0;
    uint32_t Attr = 0, Crc = 0;
  };
  // Open to the tests, which change fields between Add and Build; Build then writes them
  // unchecked.
  std::vector<Entry> Entries;
  std::string Comment;
  // Bytes before the first entry, counted in the offsets (a DWF package's "(DWF V06.00)").
  std::string Prefix;

  void Add(const std::string& AName, const std::string& AData, uint16_t AMethod, uint32_t AAttr = 0,
           uint16_t AFlags = 0)
  {
    Entry e;
    e.Name = AName;
    e.Data = AData;
    e.Method = AMethod;
    e.Attr = AAttr;
    e.Flags = AFlags;
    e.Crc = ZipTestCrc(AData);
    // Method 8 is packed; with any other number the data goes in as it is.
    if (AMethod == 8) {
      const std::vector<uint8_t> d = DeflateRaw(AData);
      e.Packed.assign(d.begin(), d.end());
    } else
      e.Packed = AData;
    Entries.push_back(e);
  }

  std::vector<uint8_t> Build() const
  {
    std::vector<uint8_t> out(Prefix.begin(), Prefix.end());
    std::vector<uint32_t> offsets;
    for (const Entry& e : Entries) {
      // Taken after Prefix and before the entry's header is written, so it is the absolute place
      // in the output that the central directory has to give.
      offsets.push_back(static_cast<uint32_t>(out.size()));
      Put32(out, 0x04034B50);
      Put16(out, 20);
      Put16(out, e.Flags);
      Put16(out, e.Method);
      Put32(out, 0);
      Put32(out, e.Crc);
      Put32(out, static_cast<uint32_t>(e.Packed.size()));
      Put32(out, static_cast<uint32_t>(e.Data.size()));
      Put16(out, static_cast<uint32_t>(e.Name.size()));
      Put16(out, static_cast<uint32_t>(e.LocalExtra.size()));
      PutStr(out, e.Name);
      PutStr(out, e.LocalExtra);
      PutStr(out, e.Packed);
    }
    const uint32_t cd = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < Entries.size(); ++i) {
      const Entry& e = Entries[i];
      Put32(out, 0x02014B50);
      Put16(out, 20);
      Put16(out, 20);
      Put16(out, e.Flags);
      Put16(out, e.Method);
      Put32(out, 0);
      Put32(out, e.Crc);
      Put32(out, static_cast<uint32_t>(e.Packed.size()));
      Put32(out, static_cast<uint32_t>(e.Data.size()));
      Put16(out, static_cast<uint32_t>(e.Name.size()));
      Put16(out, static_cast<uint32_t>(e.CentralExtra.size()));
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0);
      Put32(out, e.Attr);
      Put32(out, offsets[i]);
      PutStr(out, e.Name);
      PutStr(out, e.CentralExtra);
    }
    const uint32_t cdSize = static_cast<uint32_t>(out.size()) - cd;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // The count stands twice: entries on this disk at offset 8 of the record and in total at
    // offset 10.
    Put16(out, static_cast<uint32_t>(Entries.size()));
    Put16(out, static_cast<uint32_t>(Entries.size()));
    Put32(out, cdSize);
    Put32(out, cd);
    // 16 bits hold a comment length of up to 65,535 bytes.
    Put16(out, static_cast<uint32_t>(Comment.size()));
    PutStr(out, Comment);
    return out;
  }
};

}  // namespace ziptest
