/*
 * Checks the tables that link code page numbers to charset labels and to the names used in
 * drawings. Labels are looked up in a table built by AddId, whose rules for taken names are tested
 * on a small table of its own. The drawing names use two separate functions, one for each
 * direction, and they are not full inverses: 65001 is written as UTF-8, but that name reads back
 * as 0. The final loop lists code pages that do survive the round trip.
 */
#include "foundation/kvUnicode.h"

#include <gtest/gtest.h>

TEST(kvUnicode, CharsetLabelsFindTheirCodePages)
{
  const TCodePageIdTable& ids = CodePageIds();
  const struct {
    std::u16string_view label;
    // An unknown or empty label gives -1. Some labels lead to a wider Windows code page: ascii and
    // iso-8859-1 to 1252, iso-8859-9 to 1254.
    int cp;
  } cases[] = {{u"WINDOWS-1251", 1251}, {u"windows-1251", 1251}, {u"x-cp1251", 1251}, {u"iso-8859-5", 28595},
               {u"koi8-u", -1},         {u"ascii", 1252},        {u"us-ascii", 1252}, {u"iso-8859-1", 1252},
               {u"LATIN1", 1252},       {u"iso-8859-9", 1254},   {u"iso-8859-8", 1255}, {u"Shift_JIS", 932},
               {u"utf-8", 65001},       {u"iso-8859-4", 28594},  {u"iso-8869-4", 28594}, {u"", -1}};
  for (const auto& c : cases) EXPECT_EQ(ids.GetCodePage(c.label), c.cp) << UnicodeToUtf8(c.label);
  EXPECT_TRUE(ids.IsExists(u"CSKOI8R"));
  EXPECT_FALSE(ids.IsExists(u"koi8-u"));
  EXPECT_EQ(ids.GetName(1252), u"Windows-1252");
  EXPECT_EQ(ids.GetName(866), u"cp866");
  // Rows whose labels were all taken by earlier rows add nothing.
  for (int cp : {20105, 20127, 28591, 28598, 28599}) EXPECT_EQ(ids.GetName(cp), u"") << cp;
}

TEST(kvUnicode, AddIdEntersNothingTwice)
{
  TCodePageIdTable t;
  // ONE equals the primary name once case is ignored, so it adds nothing.
  t.AddId(1, u"one", {u"uno", u"ONE", u"eins"});
  t.AddId(2, u"UNO", {u"two"});   // the primary is taken: the whole row is dropped
  // Only a taken primary name drops the row. Here just the alias EINS is skipped, since row 1 has
  // it, and drei still enters.
  t.AddId(3, u"three", {u"EINS", u"drei"});
  t.AddId(4, u"", {u"four"});
  EXPECT_EQ(t.GetCodePage(u"Uno"), 1);
  EXPECT_EQ(t.GetCodePage(u"two"), -1);
  EXPECT_EQ(t.GetCodePage(u"eins"), 1);
  EXPECT_EQ(t.GetCodePage(u"drei"), 3);
  EXPECT_EQ(t.GetCodePage(u"four"), -1);
  EXPECT_EQ(t.GetName(3), u"three");
  EXPECT_EQ(t.GetName(2), u"");
}

TEST(kvUnicode, DrawingCodePageNamesBothWays)
{
  const struct {
    int cp;
    std::u16string_view name;
  } toName[] = {{1252, u"ANSI_1252"}, {862, u"dos862"},     {850, u"DOS850"},   {28597, u"iso8859-7"},
                {28592, u"iso8859-2"}, {50225, u"ISO2022-KR"}, {720, u"dos720"}, {20866, u"koi8-r"},
                {65001, u"UTF-8"},     {936, u"GB2312"},     {1361, u"JOHAB"},   {10000, u"MAC-ROMAN"},
                {28594, u"iso8859-4"}, {99999, u""}};
  for (const auto& c : toName) EXPECT_EQ(CodePageToDWGName(c.cp), c.name) << c.cp;

  // The number may follow a hyphen, an underscore or nothing. A name without a number, or with one
  // that is too long, gives 0.
  const struct {
    std::u16string_view name;
    int cp;
  } toCodePage[] = {{u"ansi_1251", 1251}, {u"ANSI-1252", 1252}, {u"DOS850", 850},      {u"ISO8859-5", 28595},
                    {u"iso8859_15", 28605}, {u"ISO2022", 0},     {u"ISO8859", 0},      {u"UTF-8", 0},
                    {u"big5", 950},       {u"KSC5601", 949},    {u"mac-roman", 10000}, {u"ANSI_", 0},
                    {u"ANSI_99999999999999", 0}, {u"iso8859-4", 28594}};
  for (const auto& c : toCodePage) EXPECT_EQ(CodePageOfDWGName(c.name), c.cp) << UnicodeToUtf8(c.name);

  // Every name written reads back as its code page.
  for (int cp : {437, 850, 852, 866, 874, 932, 936, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257,
                 1258, 1361, 10000, 20127, 28592, 28593, 28594, 28595, 28597})
    EXPECT_EQ(CodePageOfDWGName(CodePageToDWGName(cp)), cp) << cp;
}
