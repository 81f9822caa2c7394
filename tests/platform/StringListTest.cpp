/*
 * Exercises plat::TStringList through its public calls: sorted insertion under the duplicates
 * policies, ordering with and without case, name and value lines, and a caller's own sort. Each
 * test builds its own list, so nothing passes between tests. Within a test the steps build on one
 * another, and the expected indexes depend on the lines added or removed before them.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<UnicodeString> Lines(const plat::TStringList& l)
{
  std::vector<UnicodeString> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}
}  // namespace

TEST(PlatStringList, SortedCaseInsensitiveWithEachDuplicatesPolicy)
{
  plat::TStringList l;
  l.SetSorted(true);
  EXPECT_EQ(l.Duplicates(), plat::dupIgnore);
  EXPECT_EQ(l.Add(u"beta"), 0);
  EXPECT_EQ(l.Add(u"Alpha"), 0);
  EXPECT_EQ(l.Add(u"gamma"), 2);
  EXPECT_EQ(l.Add(u"BETA"), 1);  // ignored: equal without case
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf(u"GAMMA"), 2);
  EXPECT_EQ(l.IndexOf(u"delta"), -1);
  int at = -1;
  EXPECT_FALSE(l.Find(u"delta", at));
  EXPECT_EQ(at, 2);  // the insertion point

  l.SetDuplicates(plat::dupAccept);
  // Only the address of at is stored as the object, so the later Find may overwrite its value and
  // the stored pointer still matches.
  EXPECT_EQ(l.AddObject(u"BETA", &at), 1);  // before the run of equal lines
  EXPECT_EQ(Lines(l), (std::vector<UnicodeString>{u"Alpha", u"BETA", u"beta", u"gamma"}));
  EXPECT_EQ(l.GetObject(1), &at);
  ASSERT_TRUE(l.Find(u"Beta", at));
  EXPECT_EQ(at, 1);

  l.SetDuplicates(plat::dupError);
  EXPECT_THROW(l.Add(u"alpha"), plat::EListError);
  // "x" equals no line, so these two calls throw because a sorted list takes no caller-chosen
  // position, not because of a duplicate.
  EXPECT_THROW(l.Insert(0, u"x"), plat::EListError);
  EXPECT_THROW(l.Put(0, u"x"), plat::EListError);
}

TEST(PlatStringList, CaseSensitiveOrderIsByCodeUnits)
{
  plat::TStringList l;
  l.SetCaseSensitive(true);
  for (const char16_t* s : {u"b", u"a", u"B", u"\u00e9", u"A"}) l.Add(s);
  l.SetSorted(true);
  EXPECT_EQ(Lines(l), (std::vector<UnicodeString>{u"A", u"B", u"a", u"b", u"\u00e9"}));
  EXPECT_EQ(l.IndexOf(u"a"), 2);
  EXPECT_EQ(l.Add(u"a"), 2);  // dupIgnore
  l.SetCaseSensitive(false);  // sorted again: the order of "A"/"a" follows the sort, both are kept
  EXPECT_EQ(l.Count(), 5);
  // Without case the pairs fill indexes 0-1 and 2-3, whichever member comes first.
  EXPECT_EQ(CompareText(l[0], u"a"), 0);
  EXPECT_EQ(CompareText(l[2], u"b"), 0);
}

TEST(PlatStringList, NamesAndValues)
{
  plat::TStringList l;
  l.Add(u"Width=10");
  l.Add(u"plain line");
  l.AddObject(u"Color=red", &l);
  EXPECT_EQ(l.IndexOfName(u"COLOR"), 2);
  EXPECT_EQ(l.Names(0), u"Width");
  EXPECT_EQ(l.Names(1), u"");
  EXPECT_EQ(l.ValueFromIndex(0), u"10");
  EXPECT_EQ(l.Values(u"width"), u"10");
  EXPECT_EQ(l.Values(u"height"), u"");
  l.SetValue(u"Color", u"blue");
  EXPECT_EQ(l[2], u"Color=blue");
  EXPECT_EQ(l.GetObject(2), &l);
  l.SetValue(u"Height", u"5");
  EXPECT_EQ(l[3], u"Height=5");
  // An empty value deletes the line: four lines become three, and Color with its object moves from
  // index 2 to 1.
  l.SetValue(u"Width", u"");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOfObject(&l), 1);
  EXPECT_THROW(l.Get(3), plat::EListError);
  l.SetNameValueSeparator(u':');
  l.Add(u"k:v");
  EXPECT_EQ(l.Values(u"K"), u"v");
}

TEST(PlatStringList, CustomSortLeavesTheSortedFlag)
{
  plat::TStringList l;
  for (const char16_t* s : {u"ccc", u"a", u"bb"}) l.Add(s);
  // Longer lines come first: for "ccc" and "a" the result is 1 - 3 = -2. The casts keep that
  // difference signed.
  l.CustomSort([](plat::TStringList& list, int x, int y) {
    return static_cast<int>(list[y].size()) - static_cast<int>(list[x].size());
  });
  EXPECT_EQ(Lines(l), (std::vector<UnicodeString>{u"ccc", u"bb", u"a"}));
  EXPECT_FALSE(l.Sorted());
}
