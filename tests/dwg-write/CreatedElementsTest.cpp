// The registry of created objects: adding with and without the handle check, lookups by every key answering the
// first of a run, names without letter case, and answers that stay right while lookups alternate keys.
#include <gtest/gtest.h>

#include "dwg-write/CADtoDWG.h"

TEST(DWGCreatedElements, FindBeforeAddKeepsOneElementPerHandle)
{
  TkvDWGCreatedElements checked;
  const int first = checked.AddElement(-1, 42, 0, nullptr, 0, u"ONE", 0x20);
  checked.AddElement(-1, 42, 0, nullptr, 0, u"TWO", 0x10);
  const int again = checked.AddElement(-1, 50, 0, nullptr, 0, u"THREE", 0x20);
  EXPECT_EQ(checked.Count(), 2);
  EXPECT_EQ(again, first);
  EXPECT_EQ(checked.GetElement(again).Name, u"ONE");

  // Sorted now: the same holds through the search, and the answer is the index in handle order.
  EXPECT_EQ(checked.IndexOfHandle(0x10), 0);
  EXPECT_EQ(checked.AddElement(-1, 50, 0, nullptr, 0, u"FOUR", 0x20), 1);
  EXPECT_EQ(checked.Count(), 2);
  EXPECT_EQ(checked.AddElement(-1, 50, 0, nullptr, 0, u"FIVE", 0x15), 1);
  EXPECT_EQ(checked.GetElement(1).Name, u"FIVE");

  TkvDWGCreatedElements map;
  map.SetFindBeforeAdd(false);
  map.AddElement(0, 42, 0, nullptr, 0, {}, 0x20);
  map.AddElement(10, 42, 0, nullptr, 0, {}, 0x20);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.CountOfLocation(10), 1);
}

TEST(DWGCreatedElements, CountOfATypeCodeIsTheSameWhateverTheKeyBefore)
{
  for (TkvSortElemBy before : {seHandle, seLocation, seDWGObjCode, seObject, seOwnerHandle, seName}) {
    SCOPED_TRACE(static_cast<int>(before));
    TkvDWGCreatedElements registry;
    // Twelve dictionaries among other objects, handles and names in no order.
    uint64_t handle = 0x400;
    for (int i = 0; i < 12; ++i) {
      registry.AddElement(-1, 66, 0, nullptr, 0, u"APPID" + IntToStr(i), handle--);
      registry.AddElement(-1, 42, 0, nullptr, 7, u"DICT" + IntToStr(11 - i), handle * 3);
    }
    registry.SetSortBy(before);
    registry.Sort();
    int first = -1;
    EXPECT_EQ(registry.CountOfCode(42, &first), 12);
    for (int i = first; i < first + 12; ++i) EXPECT_EQ(registry.GetElement(i).DWGObjCode, 42);
    // The first of the run is the first one added.
    EXPECT_EQ(registry.GetElement(first).Name, u"DICT11");
    EXPECT_EQ(registry.IndexOfCode(42), first);
    EXPECT_EQ(registry.CountOfCode(43), 0);
    EXPECT_EQ(registry.IndexOfCode(43), -1);
  }
}

TEST(DWGCreatedElements, NamesAreFoundWithoutLetterCase)
{
  TkvDWGCreatedElements registry;
  registry.AddElement(-1, 42, 0, nullptr, 0, u"ACAD_GROUP", 1);
  registry.AddElement(-1, 42, 0, nullptr, 0, u"acad_layout", 2);
  TkvDWGCreatedElement found;
  EXPECT_GE(registry.IndexOfName(u"Acad_Layout", &found), 0);
  EXPECT_EQ(found.Handle, 2u);
  EXPECT_EQ(registry.CountOfName(u"acad_group"), 1);
  EXPECT_EQ(registry.IndexOfName(u"ACAD_MATERIAL"), -1);
}

TEST(DWGCreatedElements, EveryKeyFindsTheFirstOfItsRun)
{
  TkvDWGCreatedElements registry;
  TObject a, b;
  registry.AddElement(5, 60, 0, &b, 9, u"X", 10);
  registry.AddElement(5, 61, 0, &a, 9, u"Y", 11);
  registry.AddElement(3, 60, 0, &b, 8, u"X", 12);
  TkvDWGCreatedElement e;
  EXPECT_EQ(registry.CountOfLocation(5), 2);
  EXPECT_EQ(registry.GetElement(registry.IndexOfLocation(5)).Handle, 10u);
  EXPECT_EQ(registry.CountOfOwnerHandle(9), 2);
  EXPECT_GE(registry.IndexOfHandle(8, true, &e), 0);
  EXPECT_EQ(e.Handle, 12u);
  EXPECT_EQ(registry.CountOfObject(&b), 2);
  EXPECT_GE(registry.IndexOfObject(&a, &e), 0);
  EXPECT_EQ(e.Handle, 11u);
  EXPECT_EQ(registry.CountOfName(u"x"), 2);
  EXPECT_EQ(registry.GetElement(registry.IndexOfName(u"x")).Handle, 10u);

  // A location mark changed in place is found under its new value.
  registry.SetLocation(registry.IndexOfHandle(11), 1);
  EXPECT_EQ(registry.CountOfLocation(1), 1);
  EXPECT_EQ(registry.CountOfLocation(5), 1);
  registry.SetHandles(registry.IndexOfHandle(12), {{10, 4}});
  EXPECT_EQ(registry.GetElement(registry.IndexOfHandle(12)).Handles, (TkvDWGHandleArray{{10, 4}}));

  registry.Clear();
  EXPECT_EQ(registry.Count(), 0);
  EXPECT_FALSE(registry.GetSorted());
  EXPECT_EQ(registry.IndexOfName(u"x"), -1);
}

TEST(DWGCreatedElements, AlternatingLookupsWithAdditionsBetweenAnswerTheFirstAdded)
{
  struct TAdded {
    uint16_t Code;
    UnicodeString Name;
    uint64_t Handle;
  };
  std::vector<TAdded> added;  // in the order added: the oracle
  TkvDWGCreatedElements registry;
  for (int i = 0; i < 300; ++i) {
    const TAdded a{static_cast<uint16_t>(40 + i % 5), u"N" + IntToStr(i % 23), static_cast<uint64_t>((i * 919) % 1000 + 1)};
    added.push_back(a);
    registry.AddElement(i % 17, a.Code, 0, nullptr, 0, a.Name, a.Handle);

    const auto code = static_cast<uint16_t>(40 + (i * 3) % 5);
    const UnicodeString name = u"n" + IntToStr((i * 5) % 23);
    int expectedCodes = 0, expectedNames = 0;
    uint64_t firstCode = 0, firstName = 0;
    for (const TAdded& x : added) {
      if (x.Code == code && expectedCodes++ == 0) firstCode = x.Handle;
      if (CompareText(x.Name, name) == 0 && expectedNames++ == 0) firstName = x.Handle;
    }
    int byCode = -1, byName = -1;
    ASSERT_EQ(registry.CountOfCode(code, &byCode), expectedCodes);
    if (expectedCodes > 0) {
      ASSERT_EQ(registry.GetElement(byCode).Handle, firstCode);
    }
    ASSERT_EQ(registry.CountOfName(name, &byName), expectedNames);
    if (expectedNames > 0) {
      ASSERT_EQ(registry.GetElement(byName).Handle, firstName);
    }
  }
}
