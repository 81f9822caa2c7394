// DXF group-code value kinds and the DWG version identifiers.
#include <array>

#include "foundation/kvConsts.h"

namespace {

// Both ends are inclusive, so a single code repeats its number, as in {5, 5, gckHandle}. Rows must
// not overlap: BuildKinds would let the later one win.
struct TCodeRange {
  int First, Last;
  TkvGroupCodeKind Kind;
};

// Codes not listed have no kind (among them -5..-1, 80..89, 101, 103, 104, 106..109, 150..169, 180..209, 240..269,
// 291..299, 310..319, 480..998).
constexpr TCodeRange kCodeRanges[] = {
    {0, 4, gckText},         {5, 5, gckHandle},       {6, 9, gckText},         {10, 59, gckFloat},
    {60, 79, gckInteger},    {90, 99, gckInteger},    {100, 100, gckText},     {102, 102, gckText},
    {105, 105, gckHandle},   {110, 149, gckFloat},    {170, 179, gckInteger},  {210, 239, gckFloat},
    {270, 290, gckInteger},  {300, 309, gckText},     {320, 369, gckHandle},   {370, 389, gckInteger},
    {390, 399, gckHandle},   {400, 409, gckInteger},  {410, 419, gckText},     {420, 429, gckInteger},
    {430, 439, gckText},     {440, 459, gckInteger},  {460, 469, gckFloat},    {470, 479, gckText},
    {999, 1004, gckText},    {1005, 1005, gckHandle}, {1006, 1009, gckText},   {1010, 1059, gckFloat},
    {1060, 1071, gckInteger},
};

// Expands the ranges into one entry per code at compile time, which leaves a lookup as a single
// index. A row reaching outside GroupCodeFirst..GroupCodeLast would index past the array and stop
// the build.
constexpr std::array<TkvGroupCodeKind, GroupCodeLast - GroupCodeFirst + 1> BuildKinds()
{
  std::array<TkvGroupCodeKind, GroupCodeLast - GroupCodeFirst + 1> kinds{};
  // Gaps between the rows keep this value, whatever number gckNone has.
  for (auto& k : kinds) k = gckNone;
  for (const TCodeRange& r : kCodeRanges)
    for (int c = r.First; c <= r.Last; ++c) kinds[static_cast<size_t>(c - GroupCodeFirst)] = r.Kind;
  return kinds;
}

constexpr auto kKinds = BuildKinds();
// Codes -5 to 1071 give 1071 + 5 + 1 = 1077 entries.
static_assert(kKinds.size() == 1077);

}  // namespace

const TkvGroupCodeKinds GroupCodeKinds{};

TkvGroupCodeKind TkvGroupCodeKinds::operator[](int Code) const
{
  // Guards the index: a code such as 5000 has no entry and gets the same answer as an unlisted
  // one.
  if (Code < GroupCodeFirst || Code > GroupCodeLast) return gckNone;
  return kKinds[static_cast<size_t>(Code - GroupCodeFirst)];
}

// Version is written only when the result is dwgVersionKnown; otherwise the caller's value stays.
// At most six characters count: "AC1015" passes the prefix test, its digits give 15, and Version
// becomes acR2000.
int DWGVersionFromMagic(std::string_view Id, TkvDWGVersion& Version)
{
  if (Id.size() < 4) return dwgVersionOld;
  const std::string_view prefix = Id.substr(0, 4);
  if (prefix == "AC2.") {
    // Four or five characters can pass the prefix test, yet Id[4] and Id[5] are both read next.
    if (Id.size() < 6) return dwgVersionOld;
    const int v = TwoDigitsValue(Id[4], Id[5]);
    if (v == 10 || v == 21 || v == 22) {
      Version = acR09;
      return dwgVersionKnown;
    }
    return dwgVersionOldNumber;
  }
  if (prefix != "AC10") return dwgVersionOld;
  if (Id.size() < 6) return dwgVersionOld;
  TkvDWGVersion v;
  switch (TwoDigitsValue(Id[4], Id[5])) {
    case 0: return dwgVersionOldNumber;
    case 1: case 2: case 3: case 4: v = acR09; break;
    case 6: v = acR10; break;
    case 9: v = acR12; break;
    case 12: v = acR13; break;
    case 13: case 14: v = acR14; break;
    case 15: v = acR2000; break;
    case 18: v = acR2004; break;
    case 21: v = acR2007; break;
    case 24: v = acR2010; break;
    case 27: v = acR2013; break;
    // Numbers without a case, such as 32, end here with Version untouched.
    default: return dwgVersionNew;
  }
  Version = v;
  return dwgVersionKnown;
}
