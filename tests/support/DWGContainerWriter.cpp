/*
 * Packs sections of bytes into complete paged files of two layouts: one with LZ-compressed,
 * checksummed pages, the other (AC1021) with Reed-Solomon coded pages. Both writers follow the
 * same path: cut the sections into numbered pages, describe those in a section map, list the page
 * sizes in a page map, and write a header that leads to both maps. Page offsets follow from adding
 * up sizes in file order, so a page's size must not change once the page map lists it. The
 * compressors, the checksum and the block encoder are separate steps that the writers combine.
 */
#include "support/DWGContainerWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qtest {

namespace {

// Writes low byte first and grows the buffer when the field passes its end, so the same call
// patches a field or appends one.
void PutLE(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes)
{
  if (out.size() < at + bytes) out.resize(at + bytes, 0);
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void AppendLE(std::vector<uint8_t>& out, uint64_t value, int bytes) { PutLE(out, out.size(), value, bytes); }

// A multiple of `to` stays as it is: with 32, 33 becomes 64 and 64 remains 64.
uint64_t AlignUp(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

// The paged files' checksum: the byte sum and the sum of the byte sums, each modulo 65521 after every 0x15B0 bytes,
// from the halves of the seed; the sum of sums in the high half.
uint32_t PagedChecksum(uint32_t seed, const uint8_t* data, size_t size)
{
  // The 64-bit sums cannot overflow between two reductions. With seed 0 the bytes 1, 2 give low 3
  // and high 4, so 0x00040003.
  uint64_t low = seed & 0xFFFF, high = seed >> 16;
  for (size_t done = 0; done < size;) {
    const size_t end = std::min(size, done + 0x15B0);
    for (; done < end; ++done) low += data[done], high += low;
    low %= 65521, high %= 65521;
  }
  return static_cast<uint32_t>(high << 16 | low);
}

// --- The paged files' LZ compressor ---------------------------------------------------------------------------------

struct LZToken {
  size_t Literal = 0;  // bytes of the literal run before the match
  size_t Offset = 0;   // 0: no match (the last token)
  size_t Length = 0;
};

// A length beyond what the opcode holds: zero bytes of 255 each, then the rest (1 to 255).
void AppendLongLength(std::vector<uint8_t>& out, size_t value)
{
  // The value must be at least 1, since a zero byte means that more follows. 600 becomes 0, 0, 90,
  // and 255 still fits in one byte.
  while (value > 255) {
    out.push_back(0);
    value -= 255;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// The length must be at least 4: a byte of zero announces the long form, so 3 cannot be expressed.
// 4 gives 0x01, 18 gives 0x0F, and 19 gives 0x00 0x01.
void AppendLiteralLength(std::vector<uint8_t>& out, size_t length, DWGLZStats& stats)
{
  // Runs of 1 to 3 bytes after a back-reference ride in its low bits; longer ones get a length byte below 0x10.
  if (length - 3 <= 15) {
    out.push_back(static_cast<uint8_t>(length - 3));
  } else {
    out.push_back(0);
    AppendLongLength(out, length - 3 - 0x0F);
    ++stats.LongLiterals;
  }
}

void AppendMatch(std::vector<uint8_t>& out, size_t offset, size_t length, size_t nextLiteral, DWGLZStats& stats)
{
  // The two low bits announce a literal run of 1 to 3 bytes after this match. Zero means that no
  // literal follows or that a length byte of its own introduces it.
  const uint8_t low = nextLiteral >= 1 && nextLiteral <= 3 ? static_cast<uint8_t>(nextLiteral) : 0;
  if (offset <= 0x400 && length <= 14) {
    // Lengths 3 to 14 make a high nibble of 4 to 15, which keeps this form apart from the two
    // below. Offset 100 with length 5 and no short literal gives 6C 18: 99 split into its low two
    // bits and 24.
    out.push_back(static_cast<uint8_t>((length + 1) << 4 | ((offset - 1) & 3) << 2 | low));
    out.push_back(static_cast<uint8_t>((offset - 1) >> 2));
    ++stats.Near;
  } else if (offset <= 0x4000) {
    // Lengths 3 to 33 fit in the opcode as 1 to 31; zero there marks an extended length. Length 50
    // becomes 0x20 and then 17.
    if (length - 2 <= 0x1F) {
      out.push_back(static_cast<uint8_t>(0x20 | (length - 2)));
    } else {
      out.push_back(0x20);
      AppendLongLength(out, length - 2 - 0x1F);
      ++stats.LongMatches;
    }
    out.push_back(static_cast<uint8_t>(((offset - 1) & 0x3F) << 2 | low));
    out.push_back(static_cast<uint8_t>((offset - 1) >> 6));
    ++stats.Medium;
  } else {
    // Here the distance beyond 0x4000 is stored without subtracting 1. Its 15th bit moves into bit
    // 3 of the opcode: offset 0x9000 leaves 0x5000, so high is 8 and o is 0x1000.
    const size_t rest = offset - 0x4000;
    const uint8_t high = rest >= 0x4000 ? 8 : 0;
    const size_t o = rest & 0x3FFF;
    if (length - 2 <= 7) {
      out.push_back(static_cast<uint8_t>(0x10 | high | (length - 2)));
    } else {
      out.push_back(static_cast<uint8_t>(0x10 | high));
      AppendLongLength(out, length - 2 - 7);
      ++stats.LongMatches;
    }
    out.push_back(static_cast<uint8_t>((o & 0x3F) << 2 | low));
    out.push_back(static_cast<uint8_t>(o >> 6));
    ++stats.Far;
  }
}

// The longest earlier match for position `pos` that the format can encode; {0, 0} when none.
std::pair<size_t, size_t> FindMatch(std::span<const uint8_t> data, size_t pos, const std::vector<int64_t>& head,
                                    const std::vector<int64_t>& prev, int maxChain)
{
  // The hash needs three bytes, so the last two positions never start a match.
  if (pos + 3 > data.size()) return {0, 0};
  // The top 16 bits of the product index the table. Different triples may share a key, so the
  // bytes are compared below.
  const uint32_t key = (data[pos] << 16 | data[pos + 1] << 8 | data[pos + 2]) * 2654435761u >> 16;
  size_t bestOffset = 0, bestLength = 0;
  int tried = 0;
  for (int64_t cand = head[key]; cand >= 0 && tried < maxChain; cand = prev[cand], ++tried) {
    const size_t offset = pos - static_cast<size_t>(cand);
    // 0xBFFF is 0x4000 plus the 15 bits of a far offset. The chain runs from newest to oldest, so
    // the candidates after this one lie even farther back.
    if (offset > 0xBFFF) break;
    size_t length = 0;
    while (pos + length < data.size() && data[cand + length] == data[pos + length]) ++length;
    // A far reference of length 3 below 0x8000 would read as the end mark 0x11.
    const size_t needed = offset > 0x4000 && offset < 0x8000 ? 4 : 3;
    // Requiring a strictly longer match lets the nearest candidate win a tie, and near offsets
    // never take more bytes. A match may run past pos into its own output, which is how repeated
    // bytes are coded.
    if (length >= needed && length > bestLength) {
      bestLength = length;
      bestOffset = offset;
    }
  }
  return {bestOffset, bestLength};
}

}  // namespace

std::vector<uint8_t> DWGCompress2004(std::span<const uint8_t> data, const DWGLZOptions& options, DWGLZStats* stats)
{
  // The stream opens with a literal whose length byte cannot express fewer than four bytes.
  if (data.size() < 4) throw std::invalid_argument("DWGCompress2004 needs at least 4 bytes");
  std::vector<LZToken> tokens;
  std::vector<int64_t> head(1 << 16, -1), prev(data.size(), -1);
  auto insert = [&](size_t p) {
    if (p + 3 > data.size()) return;
    // Must stay the same hash as in FindMatch, or lookups would search the wrong chains.
    const uint32_t key = (data[p] << 16 | data[p + 1] << 8 | data[p + 2]) * 2654435761u >> 16;
    prev[p] = head[key];
    head[key] = static_cast<int64_t>(p);
  };
  size_t pos = 0, literalStart = 0;
  while (pos < data.size()) {
    std::pair<size_t, size_t> match{0, 0};
    // No match before position 4, so that the first literal is long enough for its length byte.
    if (options.Matches && pos >= 4) match = FindMatch(data, pos, head, prev, options.MaxChain);
    if (match.second == 0) {
      // Inserted after the search, so a position does not find itself at offset 0.
      insert(pos);
      ++pos;
      continue;
    }
    tokens.push_back({pos - literalStart, match.first, match.second});
    // Positions inside the match are entered too, so later matches can start in the middle of it.
    for (size_t i = 0; i < match.second; ++i) insert(pos + i);
    pos += match.second;
    literalStart = pos;
  }
  // The closing token is added even when its literal is empty, so a token with a match has a
  // successor to look at in the loop below.
  tokens.push_back({pos - literalStart, 0, 0});

  DWGLZStats local;
  DWGLZStats& s = stats ? *stats : local;
  // Counters from an earlier call are dropped; the caller gets those of this stream.
  s = {};
  std::vector<uint8_t> out;
  size_t start = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const LZToken& t = tokens[i];
    if (t.Literal > 0) {
      // A later run of 1 to 3 bytes was already announced in the low bits of the match before it,
      // so a length byte here would be read as data.
      if (i == 0 || t.Literal > 3) AppendLiteralLength(out, t.Literal, s);
      ++s.Literals;
    }
    out.insert(out.end(), data.begin() + start, data.begin() + start + t.Literal);
    start += t.Literal;
    if (t.Offset) {
      AppendMatch(out, t.Offset, t.Length, tokens[i + 1].Literal, s);
      start += t.Length;
    }
  }
  // The end mark, which FindMatch keeps matches from imitating.
  out.push_back(0x11);
  out.push_back(0);
  out.push_back(0);
  return out;
}

// --- Paged container writer -----------------------------------------------------------------------------------------

namespace {

// The generator starts from a fixed seed and wraps modulo 2^32, so the mask is the same on each
// call; its first byte is 0x29. Applying it a second time restores the header.
std::array<uint8_t, 108> ScrambleMask()
{
  std::array<uint8_t, 108> mask{};
  uint32_t seed = 1;
  for (auto& b : mask) {
    seed = seed * 214013u + 2531011u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return mask;
}

struct PagedPage {
  int32_t Number = 0;  // negative: a gap
  std::vector<uint8_t> Bytes;
};

// Makes a page of a 20-byte header and the compressed content. The content must have at least 4
// bytes, which both maps satisfy.
std::vector<uint8_t> SystemPage(uint32_t kind, const std::vector<uint8_t>& content)
{
  const std::vector<uint8_t> packed = DWGCompress2004(content);
  std::vector<uint8_t> page;
  AppendLE(page, kind, 4);
  AppendLE(page, content.size(), 4);
  AppendLE(page, packed.size(), 4);
  AppendLE(page, 2, 4);
  AppendLE(page, 0, 4);
  page.insert(page.end(), packed.begin(), packed.end());
  // The checksum covers the header (its own field zero) and the compressed content.
  PutLE(page, 16, PagedChecksum(0, page.data(), page.size()), 4);
  // Padding is added after the checksum and is covered neither by it nor by the stored compressed
  // size.
  page.resize(AlignUp(page.size(), 0x20), 0);
  return page;
}

}  // namespace

std::vector<uint8_t> WriteDWGPagedContainer(const DWGPagedOptions& options, DWGPagedLayout* layout)
{
  std::vector<PagedPage> pages;
  int32_t number = 0;
  // Gaps carry negative numbers and do not advance `number`, so the real pages stay numbered from
  // 1 without holes.
  if (options.GapFirst) pages.push_back({-1, std::vector<uint8_t>(0x40, 0xEE)});

  // Data pages: their numbers and, per section, the page entries of the section map.
  struct Entry {
    int32_t Number;
    uint32_t Size;
    uint64_t Start;
  };
  std::vector<std::vector<Entry>> entries(options.Sections.size());
  std::vector<size_t> dataPageIndexes;
  for (size_t s = 0; s < options.Sections.size(); ++s) {
    const DWGPagedSection& section = options.Sections[s];
    // An empty section gets no page but still an entry in the section map. MaxPageSize must not be
    // zero when there is data, or start would not advance.
    for (size_t start = 0; start < section.Data.size(); start += section.MaxPageSize) {
      const size_t size = std::min<size_t>(section.MaxPageSize, section.Data.size() - start);
      std::span<const uint8_t> chunk(section.Data.data() + start, size);
      // Each chunk is compressed on its own, so matches do not reach into another page. A
      // compressed section whose last chunk has fewer than 4 bytes makes the compressor throw:
      // 0x7402 bytes in pages of 0x7400 leave 2.
      std::vector<uint8_t> stored = section.Compressed ? DWGCompress2004(chunk)
                                                       : std::vector<uint8_t>(chunk.begin(), chunk.end());
      PagedPage page{++number, {}};
      page.Bytes.resize(32, 0);
      PutLE(page.Bytes, 0, 0x4163043B, 4);
      PutLE(page.Bytes, 4, s + 1, 4);
      PutLE(page.Bytes, 8, stored.size(), 4);
      PutLE(page.Bytes, 12, size, 4);
      PutLE(page.Bytes, 16, start, 8);
      // The checksum of the stored data, and that of the header (its own field zero) seeded with it.
      const uint32_t dataSum = PagedChecksum(0, stored.data(), stored.size());
      // Set before the next line, because the header checksum covers this field as well.
      PutLE(page.Bytes, 28, dataSum, 4);
      PutLE(page.Bytes, 24, PagedChecksum(dataSum, page.Bytes.data(), 32), 4);
      page.Bytes.insert(page.Bytes.end(), stored.begin(), stored.end());
      page.Bytes.resize(AlignUp(page.Bytes.size(), 0x20), 0);
      entries[s].push_back({page.Number, static_cast<uint32_t>(size), start});
      // Remembers the position in pages, not the page number; the two differ by the leading gap.
      dataPageIndexes.push_back(pages.size());
      pages.push_back(std::move(page));
    }
  }

  // The section map.
  std::vector<uint8_t> map;
  AppendLE(map, options.Sections.size(), 4);
  AppendLE(map, 2, 4);
  AppendLE(map, 0x7400, 4);
  AppendLE(map, 0, 4);
  AppendLE(map, 0, 4);
  for (size_t s = 0; s < options.Sections.size(); ++s) {
    const DWGPagedSection& section = options.Sections[s];
    AppendLE(map, section.Data.size(), 8);
    // The count includes the repeated entries, which are appended after the real ones below.
    AppendLE(map, entries[s].size() + section.RepeatFirstPage, 4);
    AppendLE(map, section.MaxPageSize, 4);
    AppendLE(map, 1, 4);
    AppendLE(map, section.Compressed ? 2 : 1, 4);
    AppendLE(map, s + 1, 4);
    AppendLE(map, 0, 4);
    std::vector<uint8_t> name(64, 0);
    // Cut at 64 bytes; a shorter name is followed by zeros, while one of exactly 64 has no
    // terminator.
    std::memcpy(name.data(), section.Name.data(), std::min<size_t>(section.Name.size(), 64));
    map.insert(map.end(), name.begin(), name.end());
    for (const Entry& e : entries[s]) {
      AppendLE(map, static_cast<uint32_t>(e.Number), 4);
      AppendLE(map, e.Size, 4);
      AppendLE(map, e.Start, 8);
    }
    // Lists the first page again under the same number and start, which gives a reader duplicate
    // entries to cope with.
    for (uint32_t r = 0; r < section.RepeatFirstPage && !entries[s].empty(); ++r) {
      AppendLE(map, static_cast<uint32_t>(entries[s][0].Number), 4);
      AppendLE(map, entries[s][0].Size, 4);
      AppendLE(map, 0, 8);
    }
  }
  const int32_t sectionMapNumber = ++number;
  const size_t sectionMapIndex = pages.size();
  pages.push_back({sectionMapNumber, SystemPage(0x4163003B, map)});

  // The page map lists every page including its own; its size is fixed first from an upper bound.
  const int32_t pageMapNumber = ++number;
  const size_t pageMapIndex = pages.size();
  // Added empty so that the map counts and lists itself; its content follows once the list is
  // complete.
  pages.push_back({pageMapNumber, {}});
  if (options.GapLast) pages.push_back({-2, std::vector<uint8_t>(0x20, 0xEE)});
  size_t entryBytes = 0;
  // A gap's entry has two more 8-byte fields after its number and size.
  for (const PagedPage& p : pages) entryBytes += p.Number < 0 ? 24 : 8;
  // The map holds its own size, so that size must be settled before the content is compressed. The
  // bound is the header, the entries, an eighth more and 64 spare bytes: three pages give 20 + 24
  // + 3 + 64 = 111, rounded up to 128.
  const size_t pageMapSize = AlignUp(20 + entryBytes + entryBytes / 8 + 64, 0x20);
  std::vector<uint8_t> pageMap;
  for (const PagedPage& p : pages) {
    // The map's own page is still empty here, so its reserved size is listed in place of the
    // current one.
    const size_t size = &p == &pages[pageMapIndex] ? pageMapSize : p.Bytes.size();
    AppendLE(pageMap, static_cast<uint32_t>(p.Number), 4);
    AppendLE(pageMap, size, 4);
    if (p.Number < 0) {
      AppendLE(pageMap, 0, 8);
      AppendLE(pageMap, 0, 8);
    }
  }
  pages[pageMapIndex].Bytes = SystemPage(0x41630E3B, pageMap);
  if (pages[pageMapIndex].Bytes.size() > pageMapSize) throw std::logic_error("page map larger than its bound");
  // Fills the page up to the size already listed for it; otherwise the offsets of whatever follows
  // would be wrong.
  pages[pageMapIndex].Bytes.resize(pageMapSize, 0);

  // The file: header, scrambled header at 0x80, pages from 0x100.
  std::vector<uint8_t> file(0x100, 0);
  std::memcpy(file.data(), options.Magic.data(), std::min<size_t>(options.Magic.size(), 6));
  file[11] = 6;
  file[19] = 30;
  std::vector<uint64_t> offsets;
  for (PagedPage& p : pages) {
    offsets.push_back(file.size());
    // The offset has just been pushed, so offsets.size() - 1 is this page's index. Map pages and
    // gaps are written unmasked.
    if (p.Number > 0 && std::find(dataPageIndexes.begin(), dataPageIndexes.end(), offsets.size() - 1) !=
                            dataPageIndexes.end()) {
      // Data page headers are masked with the page's file offset.
      const uint32_t mask = 0x4164536B ^ static_cast<uint32_t>(file.size());
      // Masks the eight words of the 32-byte header after the checksums were taken, so a reader
      // has to unmask before it verifies them. The page's size does not change.
      for (int i = 0; i < 8; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(p.Bytes[4 * i + k]) << (8 * k);
        PutLE(p.Bytes, 4 * i, v ^ mask, 4);
      }
    }
    file.insert(file.end(), p.Bytes.begin(), p.Bytes.end());
  }

  std::vector<uint8_t> h(108, 0);
  std::memcpy(h.data(), "AcFssFcAJMB", 11);
  PutLE(h, 0x0C, 0, 4);
  PutLE(h, 0x10, 0x6C, 4);
  PutLE(h, 0x14, 0x04, 4);
  // A trailing gap has a negative number, so the page map's number stands in for it.
  PutLE(h, 0x28, pages.back().Number > 0 ? pages.back().Number : pageMapNumber, 4);
  PutLE(h, 0x2C, file.size() - 0x100, 8);
  PutLE(h, 0x40, pages.size(), 4);
  PutLE(h, 0x44, 0x20, 4);
  PutLE(h, 0x48, 0x80, 4);
  PutLE(h, 0x4C, 0x40, 4);
  PutLE(h, 0x50, pageMapNumber, 4);
  // Page offsets in the header count from 0x100, where the first page starts.
  PutLE(h, 0x54, offsets[pageMapIndex] - 0x100, 8);
  PutLE(h, 0x5C, sectionMapNumber, 4);
  PutLE(h, 0x60, number, 4);
  // Set before the CRC is taken, as the CRC covers it. The file size at this moment is where the
  // copy will start.
  if (options.HeaderCopy) PutLE(h, 0x34, file.size(), 8);
  // The CRC-32 of the header, its own field zero.
  PutLE(h, 0x68, crc32(0, h.data(), static_cast<uInt>(h.size())), 4);
  const auto mask = ScrambleMask();
  for (int i = 0; i < 108; ++i) file[0x80 + i] = h[i] ^ mask[i];
  if (options.HeaderCopy) file.insert(file.end(), file.begin() + 0x80, file.begin() + 0x80 + 108);

  if (layout) {
    // The layout reports offsets from the start of the file, unlike the header fields.
    layout->PageMap = offsets[pageMapIndex];
    layout->SectionMap = offsets[sectionMapIndex];
    layout->PageArraySize = static_cast<uint32_t>(number);
    layout->SectionMapId = static_cast<uint32_t>(sectionMapNumber);
    layout->DataPages.clear();
    for (size_t i : dataPageIndexes) layout->DataPages.push_back(offsets[i]);
  }
  return file;
}

// --- Reed-Solomon encoder ----------------------------------------------------------------------------------------

namespace {

// Log and power tables of a field of 256 elements, so that a multiplication becomes an addition of
// exponents.
struct RSField {
  int Exp[512];
  int Log[256];
  explicit RSField(int poly)
  {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      Exp[i] = x;
      Log[x] = i;
      x <<= 1;
      // The polynomial includes its x^8 bit, so the XOR also clears bit 8: with 0x169, 0x100
      // becomes 0x69.
      if (x & 0x100) x ^= poly;
    }
    // The powers repeat after 255. Holding them twice lets Mul use a sum of two logs, at most 508,
    // without a modulo.
    for (int i = 255; i < 512; ++i) Exp[i] = Exp[i - 255];
    // Zero has no logarithm; Mul tests for it and does not read this entry.
    Log[0] = -1;
  }
  int Mul(int a, int b) const { return a && b ? Exp[Log[a] + Log[b]] : 0; }
};

// The codes' generator polynomials in index form, low coefficient first.
constexpr int RSGenerator8[17] = {136, 105, 57, 25, 160, 222, 95, 66, 119, 49, 61, 171, 92, 195, 210, 241, 0};
constexpr int RSGenerator2[5] = {10, 81, 251, 76, 0};

}  // namespace

std::array<uint8_t, 255> DWGRSEncodeBlock(std::span<const uint8_t> data, int t)
{
  if (t != 8 && t != 2) throw std::invalid_argument("t must be 8 or 2");
  // The tables are built on the first call and reused afterwards.
  static const RSField field8(0x169), field2(0x11D);
  const RSField& f = t == 8 ? field8 : field2;
  const int* gIndex = t == 8 ? RSGenerator8 : RSGenerator2;
  // A block holds 239 data bytes for t = 8 and 251 for t = 2. Shorter data count as followed by
  // zeros.
  const int parity = 2 * t, k = 255 - parity;
  if (data.size() > static_cast<size_t>(k)) throw std::invalid_argument("too much data for one block");

  // Data in x^0 .. x^(k-1); parity p(x) = d(x) x^(255-k) mod g(x) in x^k .. x^254, so c(x) = d(x) + x^k p(x) is a
  // multiple of g(x) (x^255 = 1 modulo g).
  std::vector<int> rem(255 + 1, 0);
  for (size_t j = 0; j < data.size(); ++j) rem[j + (255 - k)] = data[j];
  for (int deg = 254; deg >= parity; --deg) {
    // The generator's last index is 0, so its leading coefficient is 1 and the XOR below cancels
    // this power without a division. After the loop the remainder is left in the lowest 2t places.
    const int lead = rem[deg];
    if (!lead) continue;
    for (int i = 0; i <= parity; ++i) rem[deg - parity + i] ^= f.Mul(lead, f.Exp[gIndex[i]]);
  }
  std::array<uint8_t, 255> block{};
  std::copy(data.begin(), data.end(), block.begin());
  for (int i = 0; i < parity; ++i) block[k + i] = static_cast<uint8_t>(rem[i]);
  return block;
}

std::vector<uint8_t> DWGRSEncodeInterleaved(std::span<const uint8_t> data, int t, size_t factor)
{
  const size_t k = 255 - 2 * static_cast<size_t>(t);
  std::vector<uint8_t> out(factor * 255, 0);
  for (size_t b = 0; b < factor; ++b) {
    // Clamped so that a block past the end of the data becomes a block of zeros. The factor must
    // be large enough for the data, as nothing beyond factor * k bytes is encoded.
    const size_t start = std::min(b * k, data.size());
    const size_t size = std::min(k, data.size() - start);
    const auto block = DWGRSEncodeBlock(data.subspan(start, size), t);
    // Byte i of each block is stored side by side: with a factor of 3 the output begins with byte
    // 0 of blocks 0, 1 and 2.
    for (size_t i = 0; i < 255; ++i) out[b + i * factor] = block[i];
  }
  return out;
}

// --- R2007 literal compressor and container ----------------------------------------------------------------------

namespace {

// The stored order of literal rests of 1 to 31 bytes; row n starts at n (n - 1) / 2.
constexpr uint8_t LiteralRestOrder[] = {
    0,
    1, 0,
    2, 1, 0,
    0, 1, 2, 3,
    4, 0, 1, 2, 3,
    5, 1, 2, 3, 4, 0,
    6, 5, 1, 2, 3, 4, 0,
    0, 1, 2, 3, 4, 5, 6, 7,
    8, 0, 1, 2, 3, 4, 5, 6, 7,
    9, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7,
    12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7,
    13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7,
    17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0,
};

}  // namespace

std::vector<uint8_t> DWGStore2007Literal(std::span<const uint8_t> data)
{
  std::vector<uint8_t> stored(data.size());
  size_t pos = 0;
  // Each full group of 32 bytes is stored with its four 8-byte pieces in reverse order: source
  // bytes 0 to 7 land at 24 to 31.
  for (; data.size() - pos >= 32; pos += 32)
    for (int g = 0; g < 4; ++g) std::memcpy(&stored[pos + 24 - 8 * g], &data[pos + 8 * g], 8);
  const size_t rest = data.size() - pos;
  // Row n has n entries, so the rows before it take n (n - 1) / 2. A rest of 3 starts at entry 3
  // and reads 2, 1, 0, which reverses the bytes. For a rest of 0 the index is 0 and the loop does
  // not run.
  const uint8_t* order = LiteralRestOrder + rest * (rest - 1) / 2;
  for (size_t k = 0; k < rest; ++k) stored[pos + order[k]] = data[pos + k];
  return stored;
}

namespace {

// The length of a literal run of 8 or more bytes as an opcode below 0x10 and its extensions.
void Append2007LiteralLength(std::vector<uint8_t>& out, size_t n)
{
  // Lengths 8 to 22 become 0 to 14; 15 is kept as the mark of an extension. Length 100 is 0F 4D.
  if (n < 0x17) {
    out.push_back(static_cast<uint8_t>(n - 8));
    return;
  }
  out.push_back(0x0F);
  size_t rest = n - 0x17;
  if (rest < 0xFF) {
    out.push_back(static_cast<uint8_t>(rest));
    return;
  }
  out.push_back(0xFF);
  rest -= 0xFF;
  // A word of 0xFFFF means that another follows, so a rest of exactly 0xFFFF still needs a closing
  // zero word. Length 1000 takes no such word and is 0F FF D2 02.
  while (rest >= 0xFFFF) {
    out.push_back(0xFF);
    out.push_back(0xFF);
    rest -= 0xFFFF;
  }
  out.push_back(static_cast<uint8_t>(rest));
  out.push_back(static_cast<uint8_t>(rest >> 8));
}

void Append2007Literal(std::vector<uint8_t>& out, std::span<const uint8_t> literal)
{
  const std::vector<uint8_t> stored = DWGStore2007Literal(literal);
  out.insert(out.end(), stored.begin(), stored.end());
}

}  // namespace

// Stores the input as a single literal run without any match. A run below 8 has no length opcode,
// so the stream then opens with 0x20, two zeros and the length.
std::vector<uint8_t> DWGCompress2007Literal(std::span<const uint8_t> data)
{
  std::vector<uint8_t> out;
  if (data.empty()) return out;
  if (data.size() < 8)
    out = {0x20, 0, 0, static_cast<uint8_t>(data.size())};
  else
    Append2007LiteralLength(out, data.size());
  Append2007Literal(out, data);
  return out;
}

std::vector<uint8_t> DWGCompress2007Runs(std::span<const uint8_t> data)
{
  // Tokens: a literal run, then a copy of the literal's last byte (offset 1) for the rest of a run of equal bytes.
  struct Token {
    size_t Start, Literal, Copy;
  };
  std::vector<Token> tokens;
  size_t i = 0, literalStart = 0;
  while (i < data.size()) {
    // The cap at 0x10000 keeps the copy at 0xFFFF or less, whose high part still fits the five
    // bits left for it in the long form.
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 0x10000) ++run;
    // Shorter repeats stay in the literal, as a copy opcode takes at least four bytes.
    if (run < 4) {
      i += run;
      continue;
    }
    // The run's first byte belongs to the literal, since the copy needs something to repeat.
    // AABBBBBB gives a literal of 3 and a copy of 5.
    tokens.push_back({literalStart, i + 1 - literalStart, run - 1});
    i += run;
    literalStart = i;
  }
  if (literalStart < data.size() || tokens.empty()) tokens.push_back({literalStart, data.size() - literalStart, 0});

  std::vector<uint8_t> out;
  if (data.empty()) return out;
  const Token& first = tokens[0];
  if (first.Literal < 8)
    out = {0x20, 0, 0, static_cast<uint8_t>(first.Literal)};
  else
    Append2007LiteralLength(out, first.Literal);
  Append2007Literal(out, data.subspan(first.Start, first.Literal));
  // A final token without a copy ends the loop; its literal was written along with the copy before
  // it.
  for (size_t t = 0; t < tokens.size() && tokens[t].Copy; ++t) {
    const size_t next = t + 1 < tokens.size() ? tokens[t + 1].Literal : 0;
    // A following literal of 1 to 7 bytes is announced in the low bits of this opcode's last byte;
    // from 8 on it gets a length opcode of its own.
    const uint8_t low = next >= 1 && next <= 7 ? static_cast<uint8_t>(next) : 0;
    const size_t length = tokens[t].Copy;
    if (length < 0x100) {
      // Opcode 0x2N without bit 3: offset b1 | b2 << 8, length (b3 & 0xF8) + (op & 7).
      out.insert(out.end(), {static_cast<uint8_t>(0x20 | (length & 7)), 1, 0,
                             static_cast<uint8_t>((length & 0xF8) | low)});
    } else {
      // With bit 3: offset (b1 | b2 << 8) + 1, length (b3 << 3) + (op & 7) + ((b4 & 0xF8) << 8) + 0x100.
      const size_t x = length - 0x100, rest = x >> 3;
      // The offset field is zero because this form adds 1 to it. Copy length 300 leaves x = 44, so
      // the opcode is 0x2C and the rest 5: 5 * 8 + 4 + 0x100 = 300.
      out.insert(out.end(), {static_cast<uint8_t>(0x28 | (x & 7)), 0, 0, static_cast<uint8_t>(rest & 0xFF),
                             static_cast<uint8_t>(((rest >> 8) << 3) | low)});
    }
    if (next == 0) continue;
    if (next >= 8) Append2007LiteralLength(out, next);
    Append2007Literal(out, data.subspan(tokens[t + 1].Start, next));
  }
  return out;
}

namespace {

// A system page: compressed content, padded to 8 bytes times the correction factor, coded with t = 8.
std::vector<uint8_t> R2007SystemPage(const std::vector<uint8_t>& content, uint64_t correction, uint64_t& compressed)
{
  std::vector<uint8_t> packed = DWGCompress2007Runs(content);
  // The size without padding is handed back, because the file header records it.
  compressed = packed.size();
  // The padded content is repeated `correction` times before coding. 100 packed bytes with a
  // correction of 4 give 4 * 104 = 416 bytes, so two blocks, and their 510 bytes are padded to
  // 512.
  const size_t pesize = AlignUp(packed.size(), 8) * correction;
  std::vector<uint8_t> data(pesize, 0);
  for (size_t copy = 0; copy < correction; ++copy)
    std::copy(packed.begin(), packed.end(), data.begin() + copy * AlignUp(packed.size(), 8));
  const size_t blocks = (pesize + 238) / 239;
  std::vector<uint8_t> page = DWGRSEncodeInterleaved(data, 8, blocks);
  page.resize((blocks * 255 + 255) & ~size_t(255), 0);
  return page;
}

// Widens each byte to a 16-bit unit and adds a zero unit, which the stored name length also
// counts.
void AppendUtf16Name(std::vector<uint8_t>& out, const std::string& name)
{
  for (char c : name) AppendLE(out, static_cast<uint8_t>(c), 2);
  AppendLE(out, 0, 2);
}

}  // namespace

std::vector<uint8_t> WriteDWGR2007Container(const DWGR2007Options& options)
{
  struct Page {
    uint64_t Id;
    std::vector<uint8_t> Bytes;
  };
  std::vector<Page> pages;
  std::vector<uint8_t> sectionMap;
  uint64_t id = 0;
  for (const DWGR2007Section& section : options.Sections) {
    std::vector<uint8_t> records;
    uint64_t count = 0;
    // As in the other container, the page size must not be zero for a section with data.
    for (size_t start = 0; start < section.Data.size(); start += section.PageSize) {
      const size_t size = std::min<size_t>(section.PageSize, section.Data.size() - start);
      std::span<const uint8_t> chunk(section.Data.data() + start, size);
      std::vector<uint8_t> stored =
          section.Stored ? std::vector<uint8_t>(chunk.begin(), chunk.end()) : DWGCompress2007Literal(chunk);
      std::vector<uint8_t> bytes;
      if (section.Coded) {
        const size_t c = AlignUp(stored.size(), 8);
        stored.resize(c, 0);
        // 251 data bytes go into a block for t = 2. 1000 stored bytes need 4 blocks, or 1020
        // bytes, and the page is padded to 1024.
        const size_t blocks = (c + 250) / 251;
        bytes = DWGRSEncodeInterleaved(stored, 2, blocks);
        bytes.resize((blocks * 255 + 255) & ~size_t(255), 0);
      } else {
        bytes = stored;
        bytes.resize(AlignUp(bytes.size(), 0x20), 0);
      }
      // Computed afresh because `stored` may have been padded by now, and the record wants the
      // size before padding.
      const uint64_t compressed = section.Stored ? size : DWGCompress2007Literal(chunk).size();
      pages.push_back({++id, bytes});
      AppendLE(records, start, 8);
      AppendLE(records, bytes.size(), 8);
      AppendLE(records, id, 8);
      // A nonzero ClaimedSize replaces the true size here, so a test can declare a size that the
      // page does not have.
      AppendLE(records, section.ClaimedSize ? section.ClaimedSize : size, 8);
      AppendLE(records, compressed, 8);
      AppendLE(records, 0, 8);
      AppendLE(records, 0, 8);
      ++count;
    }
    AppendLE(sectionMap, section.Data.size(), 8);
    AppendLE(sectionMap, section.PageSize, 8);
    AppendLE(sectionMap, 0, 8);
    AppendLE(sectionMap, 0, 8);
    AppendLE(sectionMap, (section.Name.size() + 1) * 2, 8);
    AppendLE(sectionMap, 0, 8);
    AppendLE(sectionMap, section.Coded ? 4 : 1, 8);
    AppendLE(sectionMap, count, 8);
    // The name comes directly after the eight fixed fields, and the page records after the name.
    AppendUtf16Name(sectionMap, section.Name);
    sectionMap.insert(sectionMap.end(), records.begin(), records.end());
  }
  uint64_t smCompressed = 0;
  // The section map takes the last id; the page map has none and does not list itself.
  const uint64_t smId = ++id;
  pages.push_back({smId, R2007SystemPage(sectionMap, options.Correction, smCompressed)});

  // The page map: (size, id) of every page in file order; offsets from 0x480 follow from the sizes.
  std::vector<uint8_t> pageMap;
  uint64_t offset = 0;
  for (const Page& p : pages) {
    AppendLE(pageMap, p.Bytes.size(), 8);
    AppendLE(pageMap, p.Id, 8);
    // Ends as the total size of the listed pages, which is where the page map's page starts after
    // 0x480.
    offset += p.Bytes.size();
  }
  uint64_t pmCompressed = 0;
  const std::vector<uint8_t> pageMapPage = R2007SystemPage(pageMap, options.Correction, pmCompressed);

  std::vector<uint8_t> header(272, 0);
  // The file's size, and where the copy of the coded header lies (from 0x480), when there is one.
  uint64_t pagesBytes = pageMapPage.size();
  for (const Page& p : pages) pagesBytes += p.Bytes.size();
  PutLE(header, 0x08, 0x480 + pagesBytes + (options.HeaderCopy ? 0x400 : 0), 8);
  if (options.HeaderCopy) PutLE(header, 0x48, pagesBytes, 8);
  PutLE(header, 0x18, options.Correction, 8);
  PutLE(header, 0x38, offset, 8);
  PutLE(header, 0x50, pmCompressed, 8);
  PutLE(header, 0x58, pageMap.size(), 8);
  PutLE(header, 0x68, id, 8);
  PutLE(header, 0xB0, smCompressed, 8);
  PutLE(header, 0xC0, smId, 8);
  PutLE(header, 0xC8, sectionMap.size(), 8);
  PutLE(header, 0xD8, options.Correction, 8);
  const std::vector<uint8_t> packedHeader = DWGCompress2007Runs(header);
  // Exactly the data of three blocks. The packed header starts at offset 32, which leaves it 685
  // bytes.
  std::vector<uint8_t> headerData(3 * 239, 0);
  // A value of zero or more overrides the length at offset 24, while offset 28 keeps the real one.
  const uint64_t length = options.HeaderCompressedLength >= 0 ? static_cast<uint64_t>(options.HeaderCompressedLength)
                                                              : packedHeader.size();
  PutLE(headerData, 24, length, 4);
  PutLE(headerData, 28, packedHeader.size(), 4);
  std::copy(packedHeader.begin(), packedHeader.end(), headerData.begin() + 32);

  std::vector<uint8_t> file(0x80, 0);
  std::memcpy(file.data(), "AC1021", 6);
  file[19] = 30;
  std::vector<uint8_t> coded = DWGRSEncodeInterleaved(headerData, 8, 3);
  // With the 0x80 bytes before it, the padded header ends at 0x480, the base of the page offsets.
  coded.resize(0x400, 0);
  file.insert(file.end(), coded.begin(), coded.end());
  for (const Page& p : pages) file.insert(file.end(), p.Bytes.begin(), p.Bytes.end());
  file.insert(file.end(), pageMapPage.begin(), pageMapPage.end());
  // Must stay last: the header gives the copy's place as the total size of the pages, page map
  // included.
  if (options.HeaderCopy) file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

}  // namespace qtest
