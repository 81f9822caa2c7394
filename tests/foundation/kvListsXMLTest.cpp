/*
 * Writes typed lists into XML nodes and reads them back, then feeds hand-written nodes to the
 * reader. A round trip goes from list to node, through document text and a second parser, into a
 * fresh list. The other cases fix what is refused without changing the list, how child elements
 * join the values, and how little a declared count is relied on. Nodes under a parser's root
 * belong to its tree, so the parser has to stay alive while a list reads them.
 */
#include <gtest/gtest.h>

#include "foundation/kvLists.h"
#include "foundation/kvXMLParser.h"

namespace {

// T is named by each caller because nested braces such as {{1, 2, 3}} give nothing to deduce it
// from. A failed ASSERT leaves only this helper, so the remaining types are still tried.
template <class List, class T>
void ExpectRoundTrip(std::initializer_list<T> items, std::u16string_view typeName)
{
  List list;
  for (const T& item : items) list.Add(item);
  TkvNode node;
  node.SetName(u"list");
  ASSERT_TRUE(list.ToXML(&node, u"Item"));
  EXPECT_EQ(node.GetAttributeByName(u"Type")->Value(), typeName);
  EXPECT_EQ(node.GetAttributeByName(u"Count")->ValueAsInt(), int(items.size()));

  // Through the text of a document, as a file would carry it.
  TkvParser parser;
  // release() gives the new node up to the tree; the local one lives on the stack, so its content
  // is copied in.
  parser.ROOT().AddNode(TObjectPtr<TkvNode>(new TkvNode()).release());
  static_cast<TkvNode*>(parser.ROOT().GetNode(0))->Assign(&node);
  TkvParser read;
  ASSERT_TRUE(read.LoadFromString(parser.SaveToString()));
  List back;
  ASSERT_TRUE(back.FromXML(read.ROOT().GetNode(0)));
  EXPECT_TRUE(back.IsEqual(&list)) << UnicodeToUtf8(list.ToStr()) << " / " << UnicodeToUtf8(back.ToStr());
}

// Uses EXPECT because ASSERT needs a function returning void.
const TkvNodeSample* Parse(TkvParser& p, std::u16string_view text)
{
  EXPECT_TRUE(p.LoadFromString(UnicodeString(text)));
  return p.ROOT().GetNode(0);
}

}  // namespace

TEST(ListsXML, EachTypedListComesBack)
{
  ExpectRoundTrip<TkvSingleList, float>({1.5f, -0.25f, 3e10f}, u"Single");
  ExpectRoundTrip<TkvDoubleList, double>({0.1, -2.5e-7, 123456.789}, u"Double");
  ExpectRoundTrip<TkvInt64List, int64_t>({-9000000000, 0, 42}, u"Int64");
  ExpectRoundTrip<TkvIntegerList, int32_t>({1, -2, 2147483647}, u"Int");
  ExpectRoundTrip<TFPointList, TFPoint>({{1, 2, 3}, {-0.5, 0, 1e-5}}, u"FPoint");
  ExpectRoundTrip<TF2DPointList, TF2DPoint>({{1, 2}, {3.25, -4}}, u"F2DPoint");
  ExpectRoundTrip<TkvPointerList, void*>({reinterpret_cast<void*>(uintptr_t(0x1234)), nullptr}, u"Pointer");
}

TEST(ListsXML, TypeNamesAndNodesThatDoNotFit)
{
  TkvParser p;
  TkvIntegerList ints;
  // The list writes "Int" itself; reading accepts another letter case.
  EXPECT_TRUE(ints.FromXML(Parse(p, u"<l Type=\"int\" Count=\"3\" Values=\"1|2|3\"/>")));
  EXPECT_EQ(ints.ToStr(), u"1|2|3");
  EXPECT_FALSE(ints.FromXML(Parse(p, u"<l Type=\"Double\" Values=\"7\"/>")));
  EXPECT_EQ(ints.ToStr(), u"1|2|3");  // left as it was
  EXPECT_FALSE(ints.FromXML(nullptr));

  // A collection has no XML form: the node is left alone.
  TkvCollection collection;
  TkvNode node;
  EXPECT_FALSE(collection.ToXML(&node));
  EXPECT_FALSE(collection.FromXML(&node));
  EXPECT_EQ(node.AttributeNodesCount(), 0);
  // Only elements take the attributes.
  TkvNodeDocument declaration;
  EXPECT_FALSE(ints.ToXML(&declaration));
  EXPECT_EQ(declaration.AttributeNodesCount(), 0);
}

TEST(ListsXML, ChildrenAreAddedAfterTheValues)
{
  TkvParser p;
  const TkvNodeSample* node =
      Parse(p, u"<l Type=\"Int\" Values=\"5|1\"><Item v=\"3\"/><Item v=\"1\"/><Empty/><Item v=\"x\"/></l>");
  TkvIntegerList plain;
  ASSERT_TRUE(plain.FromXML(node));
  // 5 and 1 come from Values, then 3, 1 and 0 from the children: "x" reads as 0, and the element
  // without an attribute adds nothing.
  EXPECT_EQ(plain.ToStr(), u"5|1|3|1|0");

  TkvIntegerList sorted;
  sorted.SetSorted(true);
  sorted.SetDuplicates(dupIgnore);
  ASSERT_TRUE(sorted.FromXML(node));
  // The same items in sorted order, with the second 1 dropped as a duplicate.
  EXPECT_EQ(sorted.ToStr(), u"0|1|3|5");
}

TEST(ListsXML, TheCountOfAFileReservesNoMoreThanTheItemsPresent)
{
  TkvParser p;
  // Counts far too large, negative, and beyond 64 bits. Taken literally, the first would reserve
  // 16 GB of doubles.
  for (std::u16string_view text : {u"<l Type=\"Double\" Count=\"2000000000\" Values=\"1|2\"/>",
                                   u"<l Type=\"Double\" Count=\"-5\" Values=\"1|2\"/>",
                                   u"<l Type=\"Double\" Count=\"99999999999999999999\"><i v=\"1\"/></l>"}) {
    TkvDoubleList list;
    ASSERT_TRUE(list.FromXML(Parse(p, text)));
    EXPECT_LE(list.Capacity(), 16);
    EXPECT_GE(list.Count(), 1);
  }
}
