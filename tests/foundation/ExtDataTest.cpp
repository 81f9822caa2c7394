/*
 * Exercises TkvCADExtendedData, a list of typed items that carry a data code and a group code
 * besides their value. An add answers the position of the new item, and the typed getters and
 * setters then take that position. SetUseCode switches them to look-up by data code, while
 * GetDataCode and ChangeType keep to positions. Reads of a missing item or of the wrong kind give
 * a default value, and such writes answer false, so the tests check results rather than
 * exceptions. The order of calls inside a test matters, because later positions depend on the
 * earlier adds and deletes.
 */
#include "foundation/ExtData.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ExtData, TypedAddAndGetByPosition)
{
  // The object is declared before the list and so outlives it; the list holds its address, and the
  // getter must hand back that same address.
  struct Obj : TObject {} obj;
  TkvCADExtendedData d;
  EXPECT_EQ(d.DataCount(), 0);
  EXPECT_EQ(d.GetDataCode(0), -1);
  EXPECT_EQ(d.AddByte(1, 200, 290), 0);
  EXPECT_EQ(d.AddInt16(2, -7, 1070), 1);
  EXPECT_EQ(d.AddInt(3, 123456, 1071), 2);
  // Minus 2 to the 40th does not fit in 32 bits, so a value narrowed on its way in or out would
  // differ.
  EXPECT_EQ(d.AddInt64(4, -(int64_t(1) << 40), 160), 3);
  EXPECT_EQ(d.AddSingle(5, 1.5f, 1040), 4);
  EXPECT_EQ(d.AddDouble(6, 2.25, 1040), 5);
  EXPECT_EQ(d.AddString(7, u"text \u00e9", 1000), 6);
  EXPECT_EQ(d.AddPoint2D(8, {1, 2}, 1010), 7);
  EXPECT_EQ(d.AddPoint(9, {1, 2, 3}, 1010), 8);
  EXPECT_EQ(d.AddObject(10, &obj, 1005), 9);
  EXPECT_EQ(d.AddInt(11, 0, 70000), 10);  // group codes are kept in 16 bits
  EXPECT_EQ(d.DataCount(), 11);

  EXPECT_EQ(d.GetDataByte(0), 200);
  EXPECT_EQ(d.GetDataInt16(1), -7);
  EXPECT_EQ(d.GetDataInt(2), 123456);
  EXPECT_EQ(d.GetDataInt64(3), -(int64_t(1) << 40));
  EXPECT_EQ(d.GetDataSingle(4), 1.5f);
  EXPECT_EQ(d.GetDataDouble(5), 2.25);
  EXPECT_EQ(d.GetDataString(6), u"text \u00e9");
  EXPECT_EQ(d.GetDataPoint2D(7), (TF2DPoint{1, 2}));
  EXPECT_EQ(d.GetDataPoint(8), (TFPoint{1, 2, 3}));
  EXPECT_EQ(d.GetDataObject(9), &obj);
  // 70000 - 65536 = 4464, and the cast on the expected side wraps in the same way, so both sides
  // compare 4464.
  EXPECT_EQ(d.GetGroupCode(10), int16_t(70000));
  // Kinds in the order of the adds above; the eleventh item is a second edtInt, added for its
  // large group code.
  const TkvExtDataType kinds[] = {edtByte,     edtInt16,    edtInt,      edtInt64,  edtSingle, edtDouble,
                                  edtString,   edtF2DPoint, edtF3DPoint, edtObject, edtInt};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(d.GetDataType(i), kinds[i]) << i;
    // The data codes were handed out as 1 to 11 in add order, so the code is the position plus
    // one.
    EXPECT_EQ(d.GetDataCode(i), i + 1);
    EXPECT_EQ(d.GetData(i).EType, kinds[i]);
  }
  EXPECT_EQ(d.GetGroupCode(5), 1040);
  EXPECT_TRUE(d.SetGroupCode(5, 1041));
  EXPECT_EQ(d.GetData(5).EGroupCode, 1041);
}

TEST(ExtData, AbsentItemsGiveDefaultsAndRefuseWrites)
{
  TkvCADExtendedData d;
  d.AddInt(1, 5, 1071);
  // With one item in the list, these are the position just before it, the one just after it and
  // one far beyond.
  for (int bad : {-1, 1, 1000000}) {
    EXPECT_EQ(d.GetDataInt(bad), 0);
    EXPECT_EQ(d.GetDataType(bad), edtUndefined);
    EXPECT_EQ(d.GetData(bad).EData, nullptr);
    EXPECT_EQ(d.GetDataString(bad), u"");
    EXPECT_EQ(d.GetDataBinary(bad), nullptr);
    EXPECT_EQ(d.GetDataCode(bad), -1);
    EXPECT_FALSE(d.SetDataInt(bad, 1));
    EXPECT_FALSE(d.SetGroupCode(bad, 1));
    // Neither call has a result to check here; the count after the loop shows that they added and
    // removed nothing.
    d.ChangeType(bad, edtDouble);
    d.Delete(bad);
  }
  EXPECT_EQ(d.DataCount(), 1);
}

TEST(ExtData, UseCodeLooksUpByCode)
{
  TkvCADExtendedData d;
  for (int i = 0; i < 7; ++i) d.AddInt(int16_t(10 + i), 100 + i, 1071);  // positions 0..6, codes 10..16
  d.AddInt(5, 42, 1071);                                                  // position 7, code 5
  d.AddInt(5, 43, 1071);
  // Position 5 holds 100 + 5 = 105. The same argument gives 42 once codes are used, so a mix-up of
  // the two modes shows in the value.
  EXPECT_EQ(d.GetDataInt(5), 105);  // position 5
  d.SetUseCode(true);
  EXPECT_EQ(d.GetDataInt(5), 42);  // the first item with code 5
  // Code 15 belongs to the item at position 5. There is no position 15, so the write succeeds only
  // through the code.
  EXPECT_TRUE(d.SetDataInt(15, -1));
  EXPECT_EQ(d.GetDataInt(15), -1);
  EXPECT_EQ(d.GetDataInt(70000), 0);  // no 16-bit code
  EXPECT_EQ(d.GetDataCode(7), 5);     // always by position
  int at = 0;
  EXPECT_TRUE(d.HasCode(16, &at));
  EXPECT_EQ(at, 6);
  // A failed look-up overwrites the output with -1, so the 6 left by the previous call does not
  // survive.
  EXPECT_FALSE(d.HasCode(99, &at));
  EXPECT_EQ(at, -1);
  d.Delete(5);  // by code
  // The item holding 42 is gone and the second one with code 5 is now the first match. Deleting
  // position 5 would have removed 105 and left 42 in place.
  EXPECT_EQ(d.GetDataInt(5), 43);
  d.SetUseCode(false);
  EXPECT_EQ(d.DataCount(), 8);
}

TEST(ExtData, SortedKeepsCodeOrder)
{
  TkvCADExtendedData d;
  d.SetUseCode(true);
  d.AddInt(30, 3, 1071);
  d.AddInt(10, 1, 1071);
  // Sorting also reorders what is already in the list: codes 30, 10 become 10, 30, and the look-up
  // by code stays switched on.
  d.SetSorted(true);
  EXPECT_TRUE(d.GetUseCode());
  EXPECT_EQ(d.GetDataCode(0), 10);
  EXPECT_EQ(d.AddInt(20, 2, 1071), 1);  // at its ordered place
  EXPECT_EQ(d.IndexOfCode(30), 2);
  // The codes were 10, 20, 30. Turning 10 into 40 moves that item behind 30, giving 20, 30, 40,
  // and its value 1 travels with it.
  EXPECT_TRUE(d.SetDataCode(10, 40));  // moves to the place of its new code
  EXPECT_EQ(d.GetDataCode(2), 40);
  EXPECT_EQ(d.GetDataInt(40), 1);
  EXPECT_EQ(d.IndexOfCode(40), 2);
}

TEST(ExtData, StringsAreKeptWhole)
{
  TkvCADExtendedData d;
  // 300 characters are more than a one-byte length could count, so a shortened string would be
  // noticed.
  const UnicodeString longText(300, u'x');
  d.AddString(1, longText, 1);
  EXPECT_EQ(d.GetDataString(0), longText);
  d.AddString(2, u"", 1000);
  EXPECT_EQ(d.GetDataType(1), edtString);
  // An empty string has no data block, yet the item keeps its kind. Null EData therefore does not
  // mean that the item is absent.
  EXPECT_EQ(d.GetData(1).EData, nullptr);
  EXPECT_EQ(d.GetDataString(1), u"");
  EXPECT_TRUE(d.SetDataString(1, u"now"));
  EXPECT_EQ(d.GetDataString(1), u"now");
  // Writing an empty string over a long one also leaves the item without a block, the same state
  // as adding an empty one.
  EXPECT_TRUE(d.SetDataString(0, u""));
  EXPECT_EQ(d.GetData(0).EData, nullptr);
  EXPECT_FALSE(d.SetDataString(5, u"absent"));
}

TEST(ExtData, ListPoints)
{
  TFPoint pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  plat::TList l;
  TkvCADExtendedData d;
  // A null list and an empty one both answer -1 and add nothing, not even a count item; that is
  // why the points further down start at position 1.
  EXPECT_EQ(d.AddListPoints(1, 2, nullptr), -1);
  EXPECT_EQ(d.AddListPoints(1, 2, &l), -1);
  d.AddDouble(9, 0.5, 1040);
  for (TFPoint& p : pts) l.Add(&p);
  // The answer is the position of a count item, and the points follow it: one double, one count
  // and three points make five items.
  EXPECT_EQ(d.AddListPoints(1, 2, &l), 1);
  ASSERT_EQ(d.DataCount(), 5);
  EXPECT_EQ(d.GetDataType(1), edtInt);
  EXPECT_EQ(d.GetGroupCode(1), 1071);
  EXPECT_EQ(d.GetDataInt(1), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.GetDataType(2 + i), edtF3DPoint);
    EXPECT_EQ(d.GetGroupCode(2 + i), 1010);
    EXPECT_EQ(d.GetDataCode(2 + i), 2);
    EXPECT_EQ(d.GetDataPoint(2 + i), pts[i]);
  }
  TF2DPoint flat[2] = {{1, 1}, {2, 2}};
  plat::TList l2;
  l2.Add(&flat[0]);
  l2.Add(nullptr);  // not a point: skipped and not counted
  l2.Add(&flat[1]);
  // The count item lands at position 5 and the two points at 6 and 7, so the null entry leaves no
  // gap.
  EXPECT_EQ(d.AddListPoints2D(3, 4, &l2), 5);
  EXPECT_EQ(d.GetDataInt(5), 2);
  EXPECT_EQ(d.GetDataPoint2D(7), flat[1]);
  EXPECT_EQ(d.GetGroupCode(7), 1010);
}

TEST(ExtData, ChangeTypeAndKindChecks)
{
  TkvCADExtendedData d;
  d.AddByte(1, 7, 290);
  EXPECT_FALSE(d.SetDataDouble(0, 3.5));  // a byte item takes no double
  EXPECT_EQ(d.GetDataByte(0), 7);
  EXPECT_EQ(d.GetDataDouble(0), 0.0);     // nor gives one
  EXPECT_EQ(d.GetDataPoint(0), (TFPoint{}));
  // Changing the kind discards the old value; the byte 7 does not show up in the new point.
  d.ChangeType(0, edtF3DPoint);
  EXPECT_EQ(d.GetDataType(0), edtF3DPoint);
  EXPECT_EQ(d.GetDataPoint(0), (TFPoint{}));  // a zeroed block
  EXPECT_TRUE(d.SetDataPoint(0, {1.5, -2, 1e10}));
  EXPECT_EQ(d.GetDataPoint(0), (TFPoint{1.5, -2, 1e10}));
  d.ChangeType(0, edtBinary);
  EXPECT_EQ(d.GetDataBinary(0), nullptr);
  // The first byte is the length of what follows, here 2, so comparing three bytes covers the
  // length and both data bytes.
  const uint8_t bytes[] = {2, 0xAB, 0xCD};
  EXPECT_TRUE(d.SetDataBinary(0, bytes));
  EXPECT_EQ(std::memcmp(d.GetDataBinary(0), bytes, 3), 0);
  d.ChangeType(0, edtString);
  EXPECT_EQ(d.GetDataString(0), u"");
  EXPECT_FALSE(d.SetDataBinary(0, bytes));
  d.ChangeType(0, edtObject);
  EXPECT_EQ(d.GetDataObject(0), nullptr);
  struct Obj : TObject {} obj;
  EXPECT_TRUE(d.SetDataObject(0, &obj));
  EXPECT_EQ(d.GetDataObject(0), &obj);
  EXPECT_EQ(d.GetDataInt64(0), 0);  // pointer-sized, but not an integer item
}

TEST(ExtData, AssignData)
{
  struct Obj : TObject {} obj;
  const uint8_t four[] = {1, 2, 3, 4};
  TkvCADExtendedData src;
  src.SetUseCode(true);
  src.AddBinary(1, 4, four, 310);
  src.AddString(2, u"s", 1000);
  src.AddDouble(3, 1.25, 1040);
  src.AddObject(4, &obj, 1005);
  src.AddInt(5, 9, 1071);
  src.AddInt(6, 9, 1071);
  // ChangeType takes a position even though this list looks up by code: 4 is the integer with code
  // 5, not the object with code 4. Likewise, 5 on the next line is the integer with code 6.
  src.ChangeType(4, edtUndefined);  // not copied
  src.ChangeType(5, edtBinary);     // a binary item without block: copied as an empty one
  ASSERT_EQ(src.GetDataBinary(6), nullptr);

  TkvCADExtendedData copy;
  copy.AddInt(99, 1, 1071);  // replaced
  copy.AssignData(&src);
  // Six source items less the undefined one make five, and the item with code 99 has gone.
  ASSERT_EQ(copy.DataCount(), 5);
  EXPECT_TRUE(copy.GetUseCode());
  // The binary item was added with group code 310, but in the copy it has 1004; the emptied item
  // with code 6, added with 1071, ends the same way.
  EXPECT_EQ(copy.GetGroupCode(1), 1004);
  const uint8_t* b = copy.GetDataBinary(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(std::memcmp(b + 1, four, 4), 0);
  EXPECT_NE(b, src.GetDataBinary(1));  // its own block
  EXPECT_EQ(copy.GetDataString(2), u"s");
  EXPECT_EQ(copy.GetDataDouble(3), 1.25);
  EXPECT_EQ(copy.GetDataObject(4), &obj);  // by reference
  EXPECT_EQ(copy.GetDataType(5), edtUndefined);
  // The source item has no block at all, whereas its copy has one whose length byte is 0.
  ASSERT_NE(copy.GetDataBinary(6), nullptr);
  EXPECT_EQ(copy.GetDataBinary(6)[0], 0);
  EXPECT_EQ(copy.GetGroupCode(6), 1004);
}

TEST(ExtData, DeleteFreesTheListWithTheLastItem)
{
  TkvCADExtendedData d;
  d.AddInt(3, 1, 1071);
  d.AddString(4, u"x", 1000);
  d.Delete(0);
  EXPECT_EQ(d.GetDataCode(0), 4);
  d.Delete(0);
  EXPECT_EQ(d.DataCount(), 0);
  // Once the last item is deleted, look-ups answer as they do on a list that was never filled.
  EXPECT_EQ(d.GetDataCode(0), -1);
  EXPECT_EQ(d.IndexOfCode(4), -1);
  EXPECT_EQ(d.AddInt(1, 1, 1071), 0);  // a new list on the next add
}

TEST(ExtData, GetTypeByCode)
{
  // The codes sit mostly on the edges of ranges, for example 37 for a point against 38 for a
  // double, and 79 for a 16-bit integer against 80 for no kind. The answers need not match the
  // kind of a stored item: 1010 gives a double here, though the point lists above store points
  // under it.
  struct Case {
    int code;
    TkvExtDataType kind;
  } cases[] = {
      {-1, edtUndefined},  {0, edtString},      {4, edtString},      {5, edtInt64},       {6, edtString},
      {10, edtF3DPoint},   {37, edtF3DPoint},   {38, edtDouble},     {59, edtDouble},     {60, edtInt16},
      {79, edtInt16},      {80, edtUndefined},  {90, edtInt},        {99, edtInt},        {100, edtString},
      {105, edtInt64},     {110, edtDouble},    {150, edtUndefined}, {170, edtInt16},     {180, edtUndefined},
      {210, edtDouble},    {240, edtUndefined}, {270, edtInt16},     {290, edtByte},      {299, edtByte},
      {300, edtString},    {310, edtInt64},     {369, edtInt64},     {370, edtInt16},     {390, edtInt64},
      {400, edtInt16},     {410, edtString},    {419, edtString},    {420, edtUndefined}, {998, edtUndefined},
      {999, edtString},    {1000, edtString},   {1004, edtString},   {1009, edtString},   {1010, edtDouble},
      {1059, edtDouble},   {1060, edtInt16},    {1070, edtInt16},    {1071, edtInt},      {1072, edtUndefined},
  };
  for (const Case& c : cases) EXPECT_EQ(TkvCADExtendedData::GetTypeByCode(c.code), c.kind) << c.code;
}
