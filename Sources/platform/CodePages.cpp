#include "platform/CodePages.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;
constexpr int kUtf16LE = 1200;
constexpr int kUtf16BE = 1201;

// The internal text of the library is UTF-16 in the machine's byte order.
constexpr const char* kNativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

struct CodePageEntry {
  int CodePage;
  const char* IconvName;
  bool SingleByte;
};

// Sorted by code page. Every name here is one glibc's iconv knows (a test opens each of them).
constexpr CodePageEntry kCodePages[] = {
    {437, "CP437", true},          {737, "CP737", true},          {775, "CP775", true},
    {850, "CP850", true},          {852, "CP852", true},          {855, "CP855", true},
    {857, "CP857", true},          {858, "CP858", true},          {860, "CP860", true},
    {861, "CP861", true},          {862, "CP862", true},          {863, "CP863", true},
    {864, "CP864", true},          {865, "CP865", true},          {866, "CP866", true},
    {869, "CP869", true},          {874, "CP874", true},          {932, "CP932", false},
    {936, "CP936", false},         {949, "CP949", false},         {950, "CP950", false},
    {1200, "UTF-16LE", false},     {1201, "UTF-16BE", false},     {1250, "CP1250", true},
    {1251, "CP1251", true},        {1252, "CP1252", true},        {1253, "CP1253", true},
    {1254, "CP1254", true},        {1255, "CP1255", true},        {1256, "CP1256", true},
    {1257, "CP1257", true},        {1258, "CP1258", true},        {1361, "JOHAB", false},
    {10000, "MACINTOSH", true},    {10007, "MAC-CYRILLIC", true}, {10029, "MAC-CENTRALEUROPE", true},
    {20127, "ASCII", true},        {20866, "KOI8-R", true},
    {21866, "KOI8-U", true},       {28591, "ISO-8859-1", true},   {28592, "ISO-8859-2", true},
    {28593, "ISO-8859-3", true},   {28594, "ISO-8859-4", true},   {28595, "ISO-8859-5", true},
    {28596, "ISO-8859-6", true},   {28597, "ISO-8859-7", true},   {28598, "ISO-8859-8", true},
    {28599, "ISO-8859-9", true},   {28603, "ISO-8859-13", true},  {28605, "ISO-8859-15", true},
    {50220, "ISO-2022-JP", false}, {50225, "ISO-2022-KR", false}, {51932, "EUC-JP", false},
    {51936, "EUC-CN", false},      {51949, "EUC-KR", false},      {54936, "GB18030", false},
    {65000, "UTF-7", false},       {65001, "UTF-8", false},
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

std::unique_ptr<SbcsTable> BuildSbcsTable(const char* iconvName)
{
  auto table = std::make_unique<SbcsTable>();
  iconv_t cd = iconv_open(kNativeUtf16, iconvName);
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char16_t out[4] = {};
    char* pin = in;
    size_t inLeft = 1;
    char* pout = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    bool ok = false;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      ok = iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1) &&
           iconv(cd, nullptr, nullptr, &pout, &outLeft) != static_cast<size_t>(-1);
      ok = ok && inLeft == 0 && sizeof(out) - outLeft == sizeof(char16_t);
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

const SbcsTable& SbcsTableOf(int index)
{
  static std::once_flag flags[kCodePageCount];
  static std::unique_ptr<SbcsTable> tables[kCodePageCount];
  std::call_once(flags[index], [index] { tables[index] = BuildSbcsTable(kCodePages[index].IconvName); });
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
    ++in;
    --inLeft;
  }
  IconvStep(cd, nullptr, nullptr, out, used);  // flush what a stateful decoder still holds
  out.resize(used);
  return true;
}

bool EncodeIconv(const char* iconvName, std::u16string_view text, AnsiString& out, bool& usedDefault)
{
  iconv_t cd = ThreadIconv().Get(kNativeUtf16, iconvName);
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.resize(text.size() * 2 + 8);
  size_t used = 0;
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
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
  if (e.CodePage == kUtf16LE || e.CodePage == kUtf16BE)
    clean = DecodeUtf16Bytes(e.CodePage == kUtf16BE, bytes, out);
  else if (e.SingleByte)
    clean = DecodeSbcs(SbcsTableOf(index), bytes, out);
  else
    return DecodeIconv(e.IconvName, bytes, out, clean);
  return true;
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
  return index >= 0 && kCodePages[index].SingleByte;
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
  if (e.CodePage == kUtf16LE || e.CodePage == kUtf16BE)
    EncodeUtf16Bytes(e.CodePage == kUtf16BE, text, out);
  else if (e.SingleByte)
    EncodeSbcs(SbcsTableOf(index), text, out, substituted);
  else
    ok = EncodeIconv(e.IconvName, text, out, substituted);
  if (usedDefault) *usedDefault = substituted;
  return ok;
}

}  // namespace plat
