/*
 * Runs two lookups through tables of cases: the kind of value a group code carries, and the
 * drawing version named by the first characters of a file. Both take arbitrary input, so the
 * tables put valid entries next to gaps, range ends and malformed identifiers. The version lookup
 * returns a status and writes its output parameter on success alone. Its digit helper is checked
 * separately, because its handling of non-digits explains some of the statuses.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/kvConsts.h"

TEST(ConstsCodes, GroupCodeKinds)
{
  // The codes sit on both sides of range ends, such as 59 (float) and 60 (integer), or 1071
  // (integer) and 1072 (none). Single codes inside a range can differ from their neighbours: 5,
  // 105 and 1005 are handles among texts. The int extremes must give gckNone and not index outside
  // a table.
  struct Case {
    int code;
    TkvGroupCodeKind kind;
  } cases[] = {
      {-6, gckNone},     {-5, gckNone},       {-1, gckNone},      {0, gckText},       {4, gckText},
      {5, gckHandle},    {6, gckText},        {9, gckText},       {10, gckFloat},     {59, gckFloat},
      {60, gckInteger},  {79, gckInteger},    {80, gckNone},      {89, gckNone},      {90, gckInteger},
      {100, gckText},    {101, gckNone},      {102, gckText},     {105, gckHandle},   {106, gckNone},
      {110, gckFloat},   {149, gckFloat},     {150, gckNone},     {170, gckInteger},  {210, gckFloat},
      {240, gckNone},    {270, gckInteger},   {290, gckInteger},  {291, gckNone},     {300, gckText},
      {310, gckNone},    {320, gckHandle},    {369, gckHandle},   {370, gckInteger},  {390, gckHandle},
      {400, gckInteger}, {410, gckText},      {420, gckInteger},  {430, gckText},     {440, gckInteger},
      {460, gckFloat},   {470, gckText},      {479, gckText},     {480, gckNone},     {998, gckNone},
      {999, gckText},    {1004, gckText},     {1005, gckHandle},  {1006, gckText},    {1010, gckFloat},
      {1059, gckFloat},  {1060, gckInteger},  {1071, gckInteger}, {1072, gckNone},    {-2147483647 - 1, gckNone},
      {2147483647, gckNone},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupCodeKinds[c.code], c.kind) << "code " << c.code;
  for (int c = 1010; c <= 1059; ++c) EXPECT_EQ(GroupCodeKinds[c], gckFloat) << c;
}

TEST(ConstsCodes, DWGVersionIdentifiers)
{
  // Status 1 goes to identifiers that are too short or have a wrong prefix, 2 to "AC1000" and
  // "AC2.30", and 3 to well-formed numbers without a version, such as "AC1005". Characters after
  // the sixth are ignored. The entry with zero bytes passes its length, since a std::string built
  // from the bare literal would stop at "AC10" and give 1 instead of 2.
  struct Case {
    std::string id;
    int status;
    TkvDWGVersion version;  // when the status is 0
  } cases[] = {
      {"AC1015", 0, acR2000},    {"AC1015XYZ", 0, acR2000}, {"AC10", 1, {}},          {"AC101", 1, {}},
      {"AC1", 1, {}},            {"", 1, {}},               {"AC1032", 3, {}},        {"AC1005", 3, {}},
      {"AC1011", 3, {}},         {"AC1000", 2, {}},         {"AC2.30", 2, {}},        {"AC2.", 1, {}},
      {"AB1015", 1, {}},         {"ac1015", 1, {}},         {"AC1.40", 1, {}},        {"AC10A5", 0, acR2000},
      {"AC1001", 0, acR09},      {"AC1002", 0, acR09},      {"AC1003", 0, acR09},     {"AC1004", 0, acR09},
      {"AC2.10", 0, acR09},      {"AC2.21", 0, acR09},      {"AC2.22", 0, acR09},     {"AC1006", 0, acR10},
      {"AC1007", 3, {}},         {"AC1008", 3, {}},         {"AC1009", 0, acR12},     {"AC1010", 3, {}},
      {"AC1012", 0, acR13},      {"AC1013", 0, acR14},      {"AC1014", 0, acR14},     {"AC1016", 3, {}},
      {"AC1018", 0, acR2004},    {"AC1021", 0, acR2007},    {"AC1024", 0, acR2010},   {"AC1027", 0, acR2013},
      {"AC1028", 3, {}},         {"AC1099", 3, {}},         {std::string("AC10\0\0", 6), 2, {}},
  };
  for (const auto& c : cases) {
    // No case expects acR11, so finding it afterwards proves that a failed lookup left the
    // variable alone.
    TkvDWGVersion v = acR11;
    EXPECT_EQ(DWGVersionFromMagic(c.id, v), c.status) << c.id;
    EXPECT_EQ(v, c.status == 0 ? c.version : acR11) << c.id;
  }
  EXPECT_EQ(TwoDigitsValue('2', '7'), 27);
  // A non-digit is not rejected: 'A' is 0x41 and counts as its low four bits, 1, giving 1 * 10 +
  // 5. That is why "AC10A5" is read as "AC1015".
  EXPECT_EQ(TwoDigitsValue('A', '5'), 15);
}
