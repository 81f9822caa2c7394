#include "platform/CodePages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

// The internal text of the library is UTF-16 in the machine's byte order.
constexpr const char* kNativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// How a code page is converted.
enum class Kind {
  Sbcs,     // one byte a character: a 256-entry table
  Dbcs,     // one or two bytes a character: tables of single bytes and of byte pairs
  Utf8,     // our own UTF-8 routines
  Utf16LE,  // byte pairs
  Utf16BE,
  Hz,       // HZ: "~{" ... "~}" around GB2312 byte pairs with their high bits cleared, over the EUC-CN tables
  Stream,   // shifting or longer encodings: iconv on the whole text
};

// The characters of a single-byte code page that iconv does not have, bytes First .. First + 127. Bytes below First
// are ASCII; bytes above the chart have no character.
struct SbcsChart {
  int First;
  const char16_t* Chars;
};

// OEM 720, DOS Arabic: 0x80 .. 0xFF. The bytes without a character in the published chart (0x80, 0x81, 0x84, 0x86,
// 0x8D .. 0x90) are the C1 controls of the same number, as Windows maps them.
constexpr char16_t kChart720[128] = {
    0x0080, 0x0081, 0x00E9, 0x00E2, 0x0084, 0x00E0, 0x0086, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x008D,
    0x008E, 0x008F, 0x0090, 0x0651, 0x0652, 0x00F4, 0x00A4, 0x0640, 0x00FB, 0x00F9, 0x0621, 0x0622, 0x0623, 0x0624,
    0x00A3, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631,
    0x0632, 0x0633, 0x0634, 0x0635, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0636, 0x0637,
    0x0638, 0x0639, 0x063A, 0x0641, 0x00B5, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x0649, 0x064A,
    0x2261, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

// 20105, IA5 IRV (International Alphabet No. 5, the international reference version of ISO 646 of 1983): seven bits,
// ASCII but for the currency sign at 0x24 and the overline at 0x7E.
constexpr char16_t kChart20105[128] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, u' ', u'!', u'"', u'#', 0x00A4,
    u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/', u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
    u'8', u'9', u':', u';', u'<', u'=', u'>', u'?', u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J',
    u'K', u'L', u'M', u'N', u'O', u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']',
    u'^', u'_', u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', u'p',
    u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', 0x203E, 0x7F};

struct CodePageEntry {
  int CodePage;
  const char* IconvName;  // nullptr: converted by this layer alone
  Kind K;
  const SbcsChart* Chart = nullptr;  // for Sbcs: the characters iconv lacks
};

constexpr Kind S = Kind::Sbcs, D = Kind::Dbcs;
constexpr SbcsChart kSbcs720{0x80, kChart720};
constexpr SbcsChart kSbcs20105{0x00, kChart20105};

// Sorted by code page. Every name here is one glibc's iconv knows (a test opens each of them).
constexpr CodePageEntry kCodePages[] = {
    {437, "CP437", S},        {720, nullptr, S, &kSbcs720}, {737, "CP737", S},          {775, "CP775", S},          {850, "CP850", S},
    {852, "CP852", S},        {855, "CP855", S},          {857, "CP857", S},          {858, "CP858", S},
    {860, "CP860", S},        {861, "CP861", S},          {862, "CP862", S},          {863, "CP863", S},
    {864, "CP864", S},        {865, "CP865", S},          {866, "CP866", S},          {869, "CP869", S},
    {874, "CP874", S},        {932, "CP932", D},          {936, "CP936", D},          {949, "CP949", D},
    {950, "CP950", D},        {1200, "UTF-16LE", Kind::Utf16LE}, {1201, "UTF-16BE", Kind::Utf16BE},
    {1250, "CP1250", S},      {1251, "CP1251", S},        {1252, "CP1252", S},        {1253, "CP1253", S},
    {1254, "CP1254", S},      {1255, "CP1255", S},        {1256, "CP1256", S},        {1257, "CP1257", S},
    {1258, "CP1258", S},      {1361, "JOHAB", D},         {10000, "MACINTOSH", S},    {10007, "MAC-CYRILLIC", S},
    {10029, "MAC-CENTRALEUROPE", S}, {20105, nullptr, S, &kSbcs20105}, {20127, "ASCII", S}, {20866, "KOI8-R", S},       {21866, "KOI8-U", S},
    {28591, "ISO-8859-1", S}, {28592, "ISO-8859-2", S},   {28593, "ISO-8859-3", S},   {28594, "ISO-8859-4", S},
    {28595, "ISO-8859-5", S}, {28596, "ISO-8859-6", S},   {28597, "ISO-8859-7", S},   {28598, "ISO-8859-8", S},
    {28599, "ISO-8859-9", S}, {28603, "ISO-8859-13", S},  {28605, "ISO-8859-15", S},
    {50220, "ISO-2022-JP", Kind::Stream}, {50225, "ISO-2022-KR", Kind::Stream}, {51932, "EUC-JP", Kind::Stream},
    {51936, "EUC-CN", D},     {51949, "EUC-KR", D},       {52936, nullptr, Kind::Hz}, {54936, "GB18030", Kind::Stream},
    {65000, "UTF-7", Kind::Stream}, {65001, "UTF-8", Kind::Utf8},
};
constexpr size_t kCodePageCount = sizeof(kCodePages) / sizeof(kCodePages[0]);

std::atomic<int> gAnsiCodePage{1252};

int Resolve(int codePage) { return codePage == 0 ? gAnsiCodePage.load(std::memory_order_relaxed) : codePage; }

// Index of a code page in kCodePages, or -1.
int IndexOf(int codePage)
{
  codePage = Resolve(codePage);
  const auto* end = kCodePages + kCodePageCount;
  const auto* it = std::lower_bound(kCodePages, end, codePage,
                                    [](const CodePageEntry& e, int cp) { return e.CodePage < cp; });
  return (it != end && it->CodePage == codePage) ? static_cast<int>(it - kCodePages) : -1;
}

// iconv descriptors are not safe to share between threads; each thread keeps its own, closed when it ends.
class IconvCache {
public:
  ~IconvCache()
  {
    for (auto& item : FItems) iconv_close(item.Cd);
  }
  // A descriptor from `from` to `to`, reset to its initial state; (iconv_t)-1 when iconv refuses the pair.
  iconv_t Get(const char* from, const char* to)
  {
    for (auto& item : FItems) {
      if (item.From == from && item.To == to) {
        iconv(item.Cd, nullptr, nullptr, nullptr, nullptr);
        return item.Cd;
      }
    }
    iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) FItems.push_back({from, to, cd});
    return cd;
  }

private:
  struct Item {
    const char* From;
    const char* To;
    iconv_t Cd;
  };
  std::vector<Item> FItems;
};

IconvCache& ThreadIconv()
{
  thread_local IconvCache cache;
  return cache;
}

// The conversion table of a single-byte code page.
struct SbcsTable {
  char16_t ToWide[256] = {};
  bool Defined[256] = {};
  std::vector<std::pair<char16_t, std::uint8_t>> ToByte;  // sorted by character, one byte per character

  bool Encode(char16_t c, std::uint8_t& b) const
  {
    const auto it = std::lower_bound(ToByte.begin(), ToByte.end(), c,
                                     [](const std::pair<char16_t, std::uint8_t>& p, char16_t v) { return p.first < v; });
    if (it == ToByte.end() || it->first != c) return false;
    b = it->second;
    return true;
  }
};

// The table from the code page's chart, or from iconv. Should iconv be unable to open the code page, its bytes below
// 0x80 are taken as ASCII, as in every single-byte code page drawings use.
std::unique_ptr<SbcsTable> BuildSbcsTable(const CodePageEntry& entry)
{
  auto table = std::make_unique<SbcsTable>();
  const SbcsChart* chart = entry.Chart;
  iconv_t cd = chart ? reinterpret_cast<iconv_t>(-1) : iconv_open(kNativeUtf16, entry.IconvName);
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char16_t out[4] = {};
    char* pin = in;
    size_t inLeft = 1;
    char* pout = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    bool ok = false;
    if (chart) {
      ok = b < chart->First + 128;
      out[0] = b < chart->First ? static_cast<char16_t>(b) : ok ? chart->Chars[b - chart->First] : 0;
    } else if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      ok = iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1) &&
           iconv(cd, nullptr, nullptr, &pout, &outLeft) != static_cast<size_t>(-1);
      ok = ok && inLeft == 0 && sizeof(out) - outLeft == sizeof(char16_t);
    } else if (b < 0x80) {
      ok = true;
      out[0] = static_cast<char16_t>(b);
    }
    if (ok) {
      table->ToWide[b] = out[0];
      table->Defined[b] = true;
    } else if (b >= 0x80 && b <= 0x9F) {
      // Windows maps the holes of 0x80..0x9F to the C1 controls of the same number, both ways.
      table->ToWide[b] = static_cast<char16_t>(b);
      table->Defined[b] = true;
    } else {
      table->ToWide[b] = kReplacementChar;
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  for (int b = 0; b < 256; ++b)
    if (table->Defined[b]) table->ToByte.emplace_back(table->ToWide[b], static_cast<std::uint8_t>(b));
  // Where two bytes give one character, the lower byte is the one written.
  std::stable_sort(table->ToByte.begin(), table->ToByte.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  table->ToByte.erase(std::unique(table->ToByte.begin(), table->ToByte.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      table->ToByte.end());
  return table;
}

// Decodes bytes with a fresh descriptor: the units made, or empty when iconv refuses the bytes or wants more of them.
// `incomplete` tells the latter.
UnicodeString DecodeAlone(iconv_t cd, const char* bytes, size_t n, bool& incomplete)
{
  incomplete = false;
  char16_t out[8] = {};
  char* pin = const_cast<char*>(bytes);
  size_t inLeft = n;
  char* pout = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) {
    incomplete = errno == EINVAL;
    return {};
  }
  if (inLeft != 0 || iconv(cd, nullptr, nullptr, &pout, &outLeft) == static_cast<size_t>(-1)) return {};
  return UnicodeString(out, (sizeof(out) - outLeft) / sizeof(char16_t));
}

// The conversion tables of a code page of one or two bytes a character (932, 936, 949, 950, 1361, EUC). Bytes below
// 0x80 are ASCII, as in every Windows code page of this kind (glibc's JOHAB reads 0x5C as the won sign; drawings
// written on Windows mean the backslash, which their escapes start with). A lead byte followed by a byte that makes
// no character is a byte of no character: U+FFFD for it, and the next byte is read afresh.
struct DbcsTable {
  char16_t Single[256] = {};
  bool SingleDefined[256] = {};
  int16_t LeadIndex[256];  // -1: not a lead byte
  std::vector<std::array<char16_t, 256>> Pairs;  // 0: no character
  std::vector<std::pair<char16_t, uint16_t>> ToBytes;  // sorted by character; a pair as lead << 8 | trail

  DbcsTable() { std::fill(std::begin(LeadIndex), std::end(LeadIndex), int16_t(-1)); }

  bool Encode(char16_t c, uint16_t& code) const
  {
    const auto it = std::lower_bound(ToBytes.begin(), ToBytes.end(), c,
                                     [](const std::pair<char16_t, uint16_t>& p, char16_t v) { return p.first < v; });
    if (it == ToBytes.end() || it->first != c) return false;
    code = it->second;
    return true;
  }
};

std::unique_ptr<DbcsTable> BuildDbcsTable(const char* iconvName)
{
  auto table = std::make_unique<DbcsTable>();
  for (int b = 0; b < 0x80; ++b) {
    table->Single[b] = static_cast<char16_t>(b);
    table->SingleDefined[b] = true;
  }
  iconv_t cd = iconv_open(kNativeUtf16, iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;  // ASCII alone, should iconv be unable to open it
  std::vector<std::pair<char16_t, uint16_t>> all;
  for (int b = 0x80; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    bool incomplete = false;
    const UnicodeString one = DecodeAlone(cd, &byte, 1, incomplete);
    if (one.size() == 1) {
      table->Single[b] = one[0];
      table->SingleDefined[b] = true;
      all.emplace_back(one[0], static_cast<uint16_t>(b));
    } else if (incomplete) {
      table->LeadIndex[b] = static_cast<int16_t>(table->Pairs.size());
      table->Pairs.emplace_back();
      auto& row = table->Pairs.back();
      row.fill(0);
      for (int t = 0; t < 256; ++t) {
        const char pair[2] = {byte, static_cast<char>(t)};
        const UnicodeString c = DecodeAlone(cd, pair, 2, incomplete);
        if (c.size() == 1 && c[0] != 0) {
          row[static_cast<size_t>(t)] = c[0];
          all.emplace_back(c[0], static_cast<uint16_t>((b << 8) | t));
        }
      }
    }
  }
  iconv_close(cd);
  // Where several byte sequences give one character, the one iconv writes for it is kept, else the lowest.
  std::sort(all.begin(), all.end());
  iconv_t enc = iconv_open(iconvName, kNativeUtf16);
  for (size_t i = 0; i < all.size();) {
    size_t j = i + 1;
    while (j < all.size() && all[j].first == all[i].first) ++j;
    uint16_t chosen = all[i].second;
    if (j - i > 1 && enc != reinterpret_cast<iconv_t>(-1)) {
      char16_t c = all[i].first;
      char out[8];
      char* pin = reinterpret_cast<char*>(&c);
      size_t inLeft = sizeof(c);
      char* pout = out;
      size_t outLeft = sizeof(out);
      iconv(enc, nullptr, nullptr, nullptr, nullptr);
      if (iconv(enc, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1)) {
        const size_t n = sizeof(out) - outLeft;
        const uint16_t code = n == 1 ? static_cast<uint8_t>(out[0])
                                     : static_cast<uint16_t>((static_cast<uint8_t>(out[0]) << 8) |
                                                             static_cast<uint8_t>(out[1]));
        for (size_t k = i; k < j; ++k)
          if ((n == 1 || n == 2) && all[k].second == code) chosen = code;
      }
    }
    table->ToBytes.emplace_back(all[i].first, chosen);
    i = j;
  }
  if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
  return table;
}

// The tables of a code page, built once on first use.
const SbcsTable& SbcsTableOf(int index)
{
  static std::once_flag flags[kCodePageCount];
  static std::unique_ptr<SbcsTable> tables[kCodePageCount];
  std::call_once(flags[index], [index] { tables[index] = BuildSbcsTable(kCodePages[index]); });
  return *tables[index];
}

const DbcsTable& DbcsTableOf(int index)
{
  static std::once_flag flags[kCodePageCount];
  static std::unique_ptr<DbcsTable> tables[kCodePageCount];
  std::call_once(flags[index], [index] { tables[index] = BuildDbcsTable(kCodePages[index].IconvName); });
  return *tables[index];
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units taken by the character at text[i]: 2 for a valid surrogate pair, else 1.
size_t CharUnits(std::u16string_view text, size_t i)
{
  return (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ? 2 : 1;
}

bool DecodeUtf16Bytes(bool bigEndian, std::string_view bytes, UnicodeString& out)
{
  out.clear();
  out.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<std::uint8_t>(bytes[i]);
    const auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  if (i < bytes.size()) {
    out.push_back(kReplacementChar);  // an odd byte at the end
    return false;
  }
  return true;
}

void EncodeUtf16Bytes(bool bigEndian, std::u16string_view text, AnsiString& out)
{
  out.clear();
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8);
    const char lo = static_cast<char>(c & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
}

bool DecodeSbcs(const SbcsTable& table, std::string_view bytes, UnicodeString& out)
{
  out.resize(bytes.size());
  bool clean = true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    out[i] = table.ToWide[b];
    clean = clean && table.Defined[b];
  }
  return clean;
}

void EncodeSbcs(const SbcsTable& table, std::u16string_view text, AnsiString& out, bool& usedDefault)
{
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    std::uint8_t b;
    if (c < 0x80 && table.ToWide[c] == c) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (table.Encode(c, b)) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else {
      out.push_back('?');
      usedDefault = true;
      i += CharUnits(text, i);
    }
  }
}

bool DecodeDbcs(const DbcsTable& table, std::string_view bytes, UnicodeString& out)
{
  out.clear();
  out.reserve(bytes.size());
  bool clean = true;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const int lead = table.LeadIndex[b];
    if (lead >= 0) {
      const char16_t c = i + 1 < bytes.size() ? table.Pairs[static_cast<size_t>(lead)][static_cast<uint8_t>(bytes[i + 1])] : 0;
      if (c != 0) {
        out.push_back(c);
        i += 2;
        continue;
      }
      out.push_back(kReplacementChar);
      clean = false;
    } else if (table.SingleDefined[b]) {
      out.push_back(table.Single[b]);
    } else {
      out.push_back(kReplacementChar);
      clean = false;
    }
    ++i;
  }
  return clean;
}

void EncodeDbcs(const DbcsTable& table, std::u16string_view text, AnsiString& out, bool& usedDefault)
{
  out.clear();
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    uint16_t code;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (table.Encode(c, code)) {
      if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      ++i;
    } else {
      out.push_back('?');
      usedDefault = true;
      i += CharUnits(text, i);
    }
  }
}

// HZ (52936): text starts in ASCII; "~{" switches to GB2312 byte pairs with their high bits cleared (both bytes
// 0x21..0x7E), "~}" back to ASCII; in ASCII "~~" is a tilde and "~" before a line feed continues the line. A line
// break also ends the GB2312 part, so that a missing "~}" costs one line. A "~" before anything else is kept as it
// is, and bytes with the high bit set (HZ has none) or pairs of no character give U+FFFD.
const DbcsTable& Gb2312Table() { return DbcsTableOf(IndexOf(51936)); }

bool DecodeHz(std::string_view bytes, UnicodeString& out)
{
  const DbcsTable& gb = Gb2312Table();
  out.clear();
  out.reserve(bytes.size());
  bool clean = true, pairs = false;
  auto inPairRange = [](uint8_t b) { return b >= 0x21 && b <= 0x7E; };
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const int next = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : -1;
    if (b == '~') {
      if (next == '{' || next == '}') {
        pairs = next == '{';
        i += 2;
        continue;
      }
      if (!pairs && (next == '~' || next == '\n')) {
        if (next == '~') out.push_back(u'~');
        i += 2;
        continue;
      }
    }
    if (b >= 0x80) {
      out.push_back(kReplacementChar);
      clean = false;
      ++i;
    } else if (pairs && inPairRange(b)) {
      char16_t c = 0;
      if (next >= 0 && inPairRange(static_cast<uint8_t>(next))) {
        const int lead = gb.LeadIndex[b | 0x80];
        if (lead >= 0) c = gb.Pairs[static_cast<size_t>(lead)][static_cast<uint8_t>(next | 0x80)];
        i += 2;
      } else {
        ++i;
      }
      out.push_back(c != 0 ? c : kReplacementChar);
      clean = clean && c != 0;
    } else {
      if (b == '\n' || b == '\r') pairs = false;
      if (b == '~') clean = false;  // a tilde that starts no escape
      out.push_back(static_cast<char16_t>(b));
      ++i;
    }
  }
  return clean;
}

void EncodeHz(std::u16string_view text, AnsiString& out, bool& usedDefault)
{
  const DbcsTable& gb = Gb2312Table();
  out.clear();
  out.reserve(text.size() * 2);
  bool pairs = false;
  auto ascii = [&](char c) {
    if (pairs) out += "~}";
    pairs = false;
    out.push_back(c);
  };
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    uint16_t code;
    if (c < 0x80) {
      if (c == u'~') ascii('~');
      ascii(static_cast<char>(c));
      ++i;
    } else if (gb.Encode(c, code) && (code >> 8) >= 0xA1 && (code >> 8) <= 0xFE && (code & 0xFF) >= 0xA1 &&
               (code & 0xFF) <= 0xFE) {
      if (!pairs) out += "~{";
      pairs = true;
      out.push_back(static_cast<char>((code >> 8) & 0x7F));
      out.push_back(static_cast<char>(code & 0x7F));
      ++i;
    } else {
      ascii('?');
      usedDefault = true;
      i += CharUnits(text, i);
    }
  }
  if (pairs) out += "~}";
}

bool DecodeUtf8(std::string_view bytes, UnicodeString& out)
{
  out = Utf8ToUnicode(bytes);
  // Malformed input became U+FFFD; it is clean when the text writes back as the same bytes.
  return out.find(kReplacementChar) == UnicodeString::npos || UnicodeToUtf8(out) == bytes;
}

void EncodeUtf8(std::u16string_view text, AnsiString& out, bool& usedDefault)
{
  bool lone = false;
  for (size_t i = 0; i < text.size() && !lone; i += CharUnits(text, i))
    lone = CharUnits(text, i) == 1 && text[i] >= 0xD800 && text[i] <= 0xDFFF;
  if (!lone) {
    out = UnicodeToUtf8(text);
    return;
  }
  UnicodeString copy;  // a lone surrogate is no character: the default character in its place
  for (size_t i = 0; i < text.size();) {
    const size_t units = CharUnits(text, i);
    if (units == 1 && text[i] >= 0xD800 && text[i] <= 0xDFFF)
      copy.push_back(u'?');
    else
      copy.append(text.substr(i, units));
    i += units;
  }
  usedDefault = true;
  out = UnicodeToUtf8(copy);
}

// Runs one iconv step into `out` (bytes), growing it as needed. Returns iconv's result with errno preserved.
template <typename Out>
size_t IconvStep(iconv_t cd, char** in, size_t* inLeft, Out& out, size_t& used)
{
  using Unit = typename Out::value_type;
  for (;;) {
    char* op = reinterpret_cast<char*>(out.data() + used);
    size_t outLeft = (out.size() - used) * sizeof(Unit);
    const size_t r = iconv(cd, in, inLeft, &op, &outLeft);
    const int err = errno;
    used = out.size() - outLeft / sizeof(Unit);
    if (r == static_cast<size_t>(-1) && err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    errno = err;
    return r;
  }
}

// False when iconv cannot open the code page; `clean` goes false when a byte did not decode.
bool DecodeIconv(const char* iconvName, std::string_view bytes, UnicodeString& out, bool& clean)
{
  iconv_t cd = ThreadIconv().Get(iconvName, kNativeUtf16);
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.resize(bytes.size() + 8);
  size_t used = 0;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    if (IconvStep(cd, &in, &inLeft, out, used) != static_cast<size_t>(-1)) break;
    clean = false;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte that starts no character (or a character cut short at the end): U+FFFD for it, then go on.
    if (used == out.size()) out.resize(out.size() * 2 + 16);
    out[used++] = kReplacementChar;
    if (inLeft == 0) break;  // some glibc decoders consume the bad sequence before they report it
    ++in;
    --inLeft;
  }
  IconvStep(cd, nullptr, nullptr, out, used);  // flush what a stateful decoder still holds
  out.resize(used);
  return true;
}

// Whether one character (one or two units), converted alone, reads back as itself: glibc's EUC-JP writes the yen
// sign as the byte of "\", which reads back as "\". Answers are kept per thread (forgotten after 64 Ki of them).
bool ReadsBack(const char* iconvName, std::u16string_view ch)
{
  thread_local std::map<std::pair<const char*, char32_t>, bool> known;
  const char32_t code = ch.size() == 2 ? (char32_t(ch[0]) << 16) | ch[1] : ch[0];
  const auto key = std::make_pair(iconvName, code);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  iconv_t enc = ThreadIconv().Get(kNativeUtf16, iconvName);
  iconv_t dec = ThreadIconv().Get(iconvName, kNativeUtf16);
  bool result = false;
  if (enc != reinterpret_cast<iconv_t>(-1) && dec != reinterpret_cast<iconv_t>(-1)) {
    AnsiString bytes(16, '\0');
    size_t used = 0;
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(ch.data()));
    size_t inLeft = ch.size() * sizeof(char16_t);
    iconv(enc, nullptr, nullptr, nullptr, nullptr);
    const bool converted = IconvStep(enc, &in, &inLeft, bytes, used) != static_cast<size_t>(-1) && inLeft == 0;
    IconvStep(enc, nullptr, nullptr, bytes, used);  // back to the initial shift state
    if (converted) {
      UnicodeString back(8, u'\0');
      size_t backUsed = 0;
      char* bIn = bytes.data();
      size_t bLeft = used;
      iconv(dec, nullptr, nullptr, nullptr, nullptr);
      result = IconvStep(dec, &bIn, &bLeft, back, backUsed) != static_cast<size_t>(-1) && bLeft == 0;
      IconvStep(dec, nullptr, nullptr, back, backUsed);
      result = result && std::u16string_view(back.data(), backUsed) == ch;
    }
  }
  if (known.size() >= 65536) known.clear();
  known.emplace(key, result);
  return result;
}

bool EncodeIconv(const char* iconvName, std::u16string_view source, AnsiString& out, bool& usedDefault)
{
  iconv_t cd = ThreadIconv().Get(kNativeUtf16, iconvName);
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Characters that would not read back are not held: the default character stands for each (no best fit).
  UnicodeString text(source);
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharUnits(text, i);
    if (text[i] >= 0x80 && !ReadsBack(iconvName, std::u16string_view(text).substr(i, n))) {
      text.replace(i, n, 1, u'?');
      usedDefault = true;
      ++i;
    } else {
      i += n;
    }
  }
  out.resize(text.size() * 2 + 8);
  size_t used = 0;
  char* in = reinterpret_cast<char*>(text.data());
  size_t inLeft = text.size() * sizeof(char16_t);
  static const char16_t kDefault[1] = {u'?'};
  while (inLeft > 0) {
    if (IconvStep(cd, &in, &inLeft, out, used) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) {
      usedDefault = true;
      break;
    }
    // A character the code page does not hold: the default character in its place, through the converter so that
    // a shifting encoding (ISO-2022) returns to its single-byte state first.
    const size_t pos = text.size() - inLeft / sizeof(char16_t);
    const size_t units = CharUnits(text, pos);
    char* dIn = reinterpret_cast<char*>(const_cast<char16_t*>(kDefault));
    size_t dLeft = sizeof(kDefault);
    IconvStep(cd, &dIn, &dLeft, out, used);
    usedDefault = true;
    in += units * sizeof(char16_t);
    inLeft -= units * sizeof(char16_t);
  }
  IconvStep(cd, nullptr, nullptr, out, used);  // back to the initial shift state
  out.resize(used);
  return true;
}

bool Decode(int codePage, std::string_view bytes, UnicodeString& out, bool& clean)
{
  out.clear();
  const int index = IndexOf(codePage);
  if (index < 0) return false;
  const CodePageEntry& e = kCodePages[index];
  switch (e.K) {
    case Kind::Sbcs: clean = DecodeSbcs(SbcsTableOf(index), bytes, out); return true;
    case Kind::Dbcs: clean = DecodeDbcs(DbcsTableOf(index), bytes, out); return true;
    case Kind::Utf8: clean = DecodeUtf8(bytes, out); return true;
    case Kind::Utf16LE: clean = DecodeUtf16Bytes(false, bytes, out); return true;
    case Kind::Utf16BE: clean = DecodeUtf16Bytes(true, bytes, out); return true;
    case Kind::Hz: clean = DecodeHz(bytes, out); return true;
    case Kind::Stream: return DecodeIconv(e.IconvName, bytes, out, clean);
  }
  return false;
}

}  // namespace

int AnsiCodePage() { return gAnsiCodePage.load(std::memory_order_relaxed); }

bool SetAnsiCodePage(int codePage)
{
  if (codePage == 0 || IndexOf(codePage) < 0) return false;
  gAnsiCodePage.store(codePage, std::memory_order_relaxed);
  return true;
}

int LocaleDefaultAnsiCodePage(std::uint32_t localeId)
{
  const std::uint32_t lcid = localeId & 0xFFFF;
  switch (lcid) {  // Chinese depends on the region
    case 0x0404: case 0x0C04: case 0x1404: return 950;  // Taiwan, Hong Kong, Macao
    case 0x0804: case 0x1004: return 936;                // China, Singapore
    case 0x0C1A: case 0x1C1A: case 0x281A: case 0x301A: return 1251;  // Serbian and Bosnian in Cyrillic
    case 0x082C: case 0x0843: return 1251;               // Azeri and Uzbek in Cyrillic
    default: break;
  }
  switch (lcid & 0x3FF) {
    case 0x04: return 936;
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x1E: return 874;
    case 0x2A: return 1258;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: return 1250;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50: return 1251;
    case 0x08: return 1253;
    case 0x1F: case 0x2C: case 0x43: return 1254;
    case 0x0D: return 1255;
    case 0x01: case 0x20: case 0x29: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x03: case 0x06: case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10: case 0x13:
    case 0x14: case 0x16: case 0x1D: case 0x21: case 0x2D: case 0x36: case 0x38: case 0x3E: case 0x41: return 1252;
    default: return 0;
  }
}

const char* IconvCodePageName(int codePage)
{
  const int index = IndexOf(codePage);
  return index < 0 ? nullptr : kCodePages[index].IconvName;
}

bool IsCodePageSupported(int codePage) { return IndexOf(codePage) >= 0; }

bool IsSingleByteCodePage(int codePage)
{
  const int index = IndexOf(codePage);
  return index >= 0 && kCodePages[index].K == Kind::Sbcs;
}

bool MultiByteToWide(int codePage, std::string_view bytes, UnicodeString& out)
{
  bool clean = true;
  return Decode(codePage, bytes, out, clean);
}

bool MultiByteToWideStrict(int codePage, std::string_view bytes, UnicodeString& out)
{
  bool clean = true;
  return Decode(codePage, bytes, out, clean) && clean;
}

bool WideToMultiByte(int codePage, std::u16string_view text, AnsiString& out, bool* usedDefault)
{
  out.clear();
  bool substituted = false;
  const int index = IndexOf(codePage);
  if (index < 0) return false;
  const CodePageEntry& e = kCodePages[index];
  bool ok = true;
  switch (e.K) {
    case Kind::Sbcs: EncodeSbcs(SbcsTableOf(index), text, out, substituted); break;
    case Kind::Dbcs: EncodeDbcs(DbcsTableOf(index), text, out, substituted); break;
    case Kind::Utf8: EncodeUtf8(text, out, substituted); break;
    case Kind::Utf16LE: EncodeUtf16Bytes(false, text, out); break;
    case Kind::Utf16BE: EncodeUtf16Bytes(true, text, out); break;
    case Kind::Hz: EncodeHz(text, out, substituted); break;
    case Kind::Stream: ok = EncodeIconv(e.IconvName, text, out, substituted); break;
  }
  if (usedDefault) *usedDefault = substituted;
  return ok;
}

UnicodeString AsciiFallbackToWide(std::string_view bytes)
{
  UnicodeString out(bytes.size(), kReplacementChar);
  for (size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i]) < 0x80) out[i] = static_cast<char16_t>(bytes[i]);
  return out;
}

AnsiString AsciiFallbackToBytes(std::u16string_view text, bool* usedDefault)
{
  AnsiString out;
  out.reserve(text.size());
  bool substituted = false;
  for (size_t i = 0; i < text.size(); i += CharUnits(text, i)) {
    const bool ascii = text[i] < 0x80;
    out.push_back(ascii ? static_cast<char>(text[i]) : '?');
    substituted = substituted || !ascii;
  }
  if (usedDefault) *usedDefault = substituted;
  return out;
}

}  // namespace plat
