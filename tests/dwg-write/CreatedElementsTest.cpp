// The registry of created objects: adding with and without the handle check, lookups by every key answering the
// first of a run, names without letter case, and answers that stay right while lookups alternate keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

TEST(DWGCreatedElements, ALargeRegistryAnswersEveryElementInTheOrderOfItsKey)
{
  // An objects registry of several thousand elements, as a save registers them: runs of handles in order (the
  // entities of a layout, the objects made up for the file) one after the other, some handles out of every run and
  // some twice; a few elements, in every part of the registry, with an owner, an object, a name or a handle list.
  struct TAdded {
    uint64_t Handle;
    int32_t Location;
    uint16_t Code;
    UnicodeString Name;
    uint64_t Owner;
  };
  std::vector<TAdded> added;  // in the order added: the oracle
  TObject marked;
  TkvDWGCreatedElements registry;
  registry.SetFindBeforeAdd(false);
  const auto add = [&](uint64_t AHandle, const UnicodeString& AName = {}, uint64_t AOwner = 0) {
    const TAdded a{AHandle, static_cast<int32_t>(added.size()) * 3, static_cast<uint16_t>(added.size() % 7 + 40),
                   AName, AOwner};
    added.push_back(a);
    registry.AddElement(a.Location, a.Code, 5, AName == u"MARKED" ? &marked : nullptr, AOwner, AName, AHandle);
  };
  for (int i = 0; i < 3000; ++i) add(0x1000 + static_cast<uint64_t>(i));
  for (int i = 0; i < 37; ++i) add(0x90000 + static_cast<uint64_t>(i), u"MADE" + IntToStr(i), 0x90000);
  for (int i = 0; i < 5001; ++i) add(0x800 + 2 * static_cast<uint64_t>(i), i % 1000 == 999 ? u"Named" : u"");
  uint32_t random = 12345;
  for (int i = 0; i < 999; ++i) {
    random = random * 1103515245u + 12345u;
    add(random % 0x20000, i == 500 ? u"MARKED" : u"");
  }
  for (int i = 0; i < 2000; ++i) add(0x1000 + static_cast<uint64_t>(i) * 5);
  ASSERT_EQ(registry.Count(), static_cast<int>(added.size()));

  // Unsorted, the elements stand in the order added.
  for (int i : {0, 4095, 4096, 8191, 8192, registry.Count() - 1}) {
    EXPECT_EQ(registry.GetElement(i).Handle, added[static_cast<size_t>(i)].Handle);
    EXPECT_EQ(registry.GetElement(i).Location, added[static_cast<size_t>(i)].Location);
  }

  std::vector<size_t> byHandle(added.size());
  for (size_t i = 0; i < byHandle.size(); ++i) byHandle[i] = i;
  std::stable_sort(byHandle.begin(), byHandle.end(),
                   [&](size_t a, size_t b) { return added[a].Handle < added[b].Handle; });
  registry.SetSortBy(seHandle);
  registry.Sort();
  for (int i = 0; i < registry.Count(); ++i) {
    const TAdded& expected = added[byHandle[static_cast<size_t>(i)]];
    const TkvDWGCreatedElement element = registry.GetElement(i);
    ASSERT_EQ(element.Handle, expected.Handle) << i;
    ASSERT_EQ(element.Location, expected.Location) << i;
    ASSERT_EQ(element.DWGObjCode, expected.Code) << i;
    ASSERT_EQ(element.Size, 5) << i;
    ASSERT_EQ(element.Name, expected.Name) << i;
    ASSERT_EQ(element.OwnerHandle, expected.Owner) << i;
    ASSERT_EQ(registry.HandleAt(i), expected.Handle) << i;
    ASSERT_EQ(registry.LocationAt(i), expected.Location) << i;
  }

  // Every key reaches the elements of the later blocks.
  int first = -1;
  EXPECT_EQ(registry.CountOfName(u"named", &first), 5);
  EXPECT_EQ(registry.GetElement(first).Location, added[3037 + 999].Location);
  TkvDWGCreatedElement found;
  ASSERT_GE(registry.IndexOfObject(&marked, &found), 0);
  EXPECT_EQ(found.Location, added[3037 + 5001 + 500].Location);
  EXPECT_EQ(registry.CountOfOwnerHandle(0x90000), 37);
  EXPECT_EQ(registry.CountOfCode(40), static_cast<int>((added.size() + 6) / 7));
  const int last = registry.IndexOfLocation(added.back().Location, &found);
  ASSERT_GE(last, 0);
  EXPECT_EQ(found.Handle, added.back().Handle);

  // A handle list given to an element that had no rare part is its own.
  registry.SetHandles(last, {{7, 4}});
  EXPECT_EQ(registry.GetElement(last).Handles, (TkvDWGHandleArray{{7, 4}}));
  EXPECT_EQ(registry.GetElement(last).Name, u"");
  EXPECT_TRUE(registry.GetElement(last - 1).Handles.empty());

  registry.Clear();
  EXPECT_EQ(registry.Count(), 0);
  registry.AddElement(1, 42, 0, nullptr, 0, u"AGAIN", 0x10);
  EXPECT_EQ(registry.GetElement(registry.IndexOfName(u"again")).Handle, 0x10u);
}
