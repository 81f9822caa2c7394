// The node model: names, values, ownership, the quick-find index, copies, comparison and the finders.
#include "foundation/kvXMLParser.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds small node trees by hand and checks how nodes are named, owned, indexed, copied, compared
// and searched; the reader comes in only where a document type is needed. NewNode and SampleTree
// return a root held by a TObjectPtr, while the nodes below it belong to its lists, so the raw
// pointers kept from AddChildNV and AddAttribNV last only as long as the tree. A root released
// into a TkvNodeList changes owner in the same way. The name pool is shared by all callers, which
// is why the last test fills it from several threads.
TObjectPtr<TkvNode> NewNode(std::u16string_view AName)
{
  TObjectPtr<TkvNode> n(new TkvNode());
  n->SetFullName(AName);
  return n;
}

// a(x="1")
//   b(id="b1")
//     c(id="c1")
//   b(id="b2")
TObjectPtr<TkvNode> SampleTree()
{
  auto a = NewNode(u"a");
  a->AddAttribNV(u"x", u"1");
  TkvNode* b1 = a->AddChildNV(u"b", u"");
  b1->AddAttribNV(u"id", u"b1");
  b1->AddChildNV(u"c", u"")->AddAttribNV(u"id", u"c1");
  a->AddChildNV(u"b", u"")->AddAttribNV(u"id", u"b2");
  return a;
}

}  // namespace

TEST(XMLNodes, NamesPrefixesAndClassNames)
{
  TkvNode n;
  // The split is at the first colon only: "a:b:c" gives prefix "a" and name "b:c". A leading colon
  // gives an empty prefix.
  n.SetFullName(u"a:b:c");
  EXPECT_EQ(n.Prefix(), u"a");
  EXPECT_EQ(n.Name(), u"b:c");
  EXPECT_EQ(n.FullName(), u"a:b:c");
  n.SetFullName(u":d");
  EXPECT_EQ(n.Prefix(), u"");
  EXPECT_EQ(n.Name(), u"d");
  n.SetFullName(u"");
  EXPECT_EQ(n.FullName(), u"");

  EXPECT_EQ(TkvNodeComment().Name(), u"Comment");
  EXPECT_EQ(TkvNodeCDATA().Name(), u"CDATA");
  TkvNodeDocType docType;
  // A document type keeps its fixed name whatever is set. An entity answers "ENTITY" after
  // "entity" was set, but gives "amp2" back unchanged.
  docType.SetName(u"whatever");
  EXPECT_EQ(docType.Name(), u"DOCTYPE");
  TkvNodeEntity entity;
  entity.SetName(u"entity");
  EXPECT_EQ(entity.Name(), u"ENTITY");
  entity.SetName(u"amp2");
  EXPECT_EQ(entity.Name(), u"amp2");

  EXPECT_EQ(TkvNodeHTML().ClassID(), 2);
  EXPECT_EQ(TkvNode().ClassID(), 0);
  EXPECT_EQ(TkvNode().NodeType(), ntElement);
  EXPECT_EQ(TkvNodeDocument().NodeType(), ntDocument);
  EXPECT_EQ(TkvNodeDocType().NodeType(), ntDocType);
  EXPECT_EQ(TkvNodeEntity().NodeType(), ntEntity);
  EXPECT_EQ(TkvNodeCDATA().NodeType(), ntCData);
  EXPECT_EQ(TkvNodeAttrib().NodeType(), ntAttribute);
  EXPECT_TRUE(TkvNodeDocument().IsClosed());
  EXPECT_FALSE(TkvNode().IsClosed());

  // "Width" and "width" are two names of the pool; the same name is pooled once.
  EXPECT_NE(InternName(u"Width"), InternName(u"width"));
  EXPECT_EQ(InternName(u"Width"), InternName(u"Width"));
  EXPECT_EQ(PooledName(InternName(u"Width")), u"Width");
  // Ids that name nothing, here 0 and 1 << 30, answer an empty string instead of raising.
  EXPECT_EQ(PooledName(0), u"");
  EXPECT_EQ(PooledName(1 << 30), u"");
}

TEST(XMLNodes, AddingNodesAndTheirValues)
{
  TkvNode n;
  // An empty name creates no node. The caller gets nullptr, and both lists stay empty.
  EXPECT_EQ(n.AddAttribNV(u"", u"x"), nullptr);
  EXPECT_EQ(n.AddChildNV(u"", u"x"), nullptr);
  EXPECT_FALSE(n.HasAttributeNodes());
  EXPECT_FALSE(n.HasChildNodes());

  TkvNode* child = n.AddChildNV(u"a", u"");
  EXPECT_EQ(child->Value(), u"");
  // An empty value leaves a child without a kind, so converting it raises, while an attribute
  // given the same empty value holds a string and converts to 0.
  EXPECT_THROW(child->ValueAsInt(), EConvertError);  // no kind yet
  TkvNodeAttrib* attrib = n.AddAttribNV(u"a", u"");
  EXPECT_EQ(attrib->ValueAsInt(), 0);  // an empty string
  EXPECT_EQ(child->Owner(), &n);
  EXPECT_EQ(attrib->Owner(), &n);

  // Typed access through the holders; a node without a holder answers defaults, and raises for Booleans.
  child->SetValueAsFPoint({1, 2, 3});
  EXPECT_EQ(child->ValueAsStr(), u"1,2,3");
  child->SetTextAsDouble(2.5);
  EXPECT_EQ(child->TextAsStr(), u"2.5");
  child->SetTextAsStr(u"true");
  EXPECT_TRUE(child->TextAsBool());
  TkvNodeSample plain;
  EXPECT_EQ(plain.ValueAsInt(), 0);
  EXPECT_EQ(plain.TextAsStr(), u"");
  EXPECT_EQ(plain.ValueAsPointer(), nullptr);
  EXPECT_THROW(plain.ValueAsBool(), EConvertError);
  EXPECT_THROW(plain.TextAsBool(), EConvertError);
  plain.SetValueAsInt(3);  // nothing to set

  // The suffix is split off as the unit, so "12px" sets umPX.
  attrib->SetValueAsStr(u"12px");
  EXPECT_EQ(attrib->UnitsOfMeasurements(), umPX);

  plat::TStringList lines;
  lines.Add(u"p=1");
  lines.Add(u"q=two");
  lines.Add(u"=no name");
  // The line "=no name" has nothing before its "=", so it is skipped and the count is 2, not 3.
  EXPECT_EQ(n.AddAttribs(lines), 2);
  EXPECT_EQ(n.GetAttributeByName(u"q")->Value(), u"two");
  // n has attributes by now, yet idUndefined matches none of them.
  EXPECT_EQ(n.GetAttributeByTagID(idUndefined), nullptr);
}

TEST(XMLNodes, ANodeBelongsToOneListOnly)
{
  TkvNode first, second;
  TkvNode* moving = first.AddChildNV(u"m", u"");
  // Adding a linked node moves it: the old list loses it in the same call, so two lists never hold
  // one node.
  second.AddChild(moving);  // taken out of the first node's list
  EXPECT_EQ(first.ChildNodesCount(), 0);
  EXPECT_EQ(second.ChildNodesCount(), 1);
  EXPECT_EQ(moving->Owner(), &second);
  second.AddChild(moving);  // already there: stays once
  EXPECT_EQ(second.ChildNodesCount(), 1);
  second.AddAttrib(moving);  // from the child list to the attribute list
  EXPECT_EQ(second.ChildNodesCount(), 0);
  EXPECT_EQ(second.AttributeNodesCount(), 1);

  // A node cannot go below itself.
  TkvNode* inner = moving->AddChildNV(u"inner", u"");
  // inner is a child of moving, so this would close a cycle. The check must look up the whole
  // owner chain, not just compare the two nodes.
  EXPECT_THROW(inner->AddChild(moving), plat::EListError);
  EXPECT_THROW(moving->AddChild(moving), plat::EListError);

  // Removing only unlinks; a node of another owner is not removed.
  EXPECT_FALSE(first.RemoveAttrib(moving));
  EXPECT_TRUE(second.RemoveAttrib(moving));
  EXPECT_EQ(moving->Owner(), nullptr);
  EXPECT_EQ(moving->OwnerList(), nullptr);
  // After RemoveAttrib no list holds the node, so the caller has to free it. This pointer takes it
  // over, together with its child inner.
  TObjectPtr<TkvNodeSample> owned(moving);

  // Freeing a node that is still in a list takes it out of the list.
  TkvNode* doomed = first.AddChildNV(u"d", u"");
  FreeObject(doomed);
  EXPECT_EQ(first.ChildNodesCount(), 0);

  EXPECT_TRUE(first.AddChildNV(u"r", u"") != nullptr);
  EXPECT_TRUE(first.RemoveChildByName(u"r", true));
  EXPECT_FALSE(first.RemoveChildByName(u"r", true));

  // Positions outside the lists answer nil.
  EXPECT_EQ(first.GetChildNode(0), nullptr);
  EXPECT_EQ(second.GetAttribNode(-1), nullptr);
  EXPECT_EQ(second.GetAttribNode(5), nullptr);
}

TEST(XMLNodes, FindingByNameAndCase)
{
  TkvNode n;
  TkvNodeAttrib* w = n.AddAttribNV(u"width", u"1");
  EXPECT_EQ(n.GetAttributeByName(u"WIDTH"), w);
  n.Attributes()->SetCaseSensitivity(true);
  EXPECT_EQ(n.GetAttributeByName(u"WIDTH"), nullptr);
  EXPECT_EQ(n.GetAttributeByName(u"width"), w);

  // The quick-find index follows adds, renames, removals and case rules.
  TkvNodeList& list = *n.Attributes();
  list.SetCaseSensitivity(false);
  list.SetQwickFind(true);
  TkvNodeAttrib* h = n.AddAttribNV(u"height", u"2");
  EXPECT_EQ(n.GetAttributeByName(u"HEIGHT"), h);
  // w was in the list before the index was switched on. Renaming it must move its entry: the old
  // name stops matching and the new one starts.
  w->SetName(u"breadth");
  EXPECT_EQ(n.GetAttributeByName(u"breadth"), w);
  EXPECT_EQ(n.GetAttributeByName(u"width"), nullptr);
  TkvNodeAttrib* second = n.AddAttribNV(u"height", u"3");
  EXPECT_EQ(n.GetAttributeByName(u"height"), h);  // the first added under a name
  // With h gone, the index must fall back to the other "height", which it had hidden as the later
  // one.
  EXPECT_TRUE(n.RemoveAttrib(h));
  TObjectPtr<TkvNodeSample> removed(h);
  EXPECT_EQ(n.GetAttributeByName(u"height"), second);
  // Changing the case rule while the index is on must also change how the index answers.
  list.SetCaseSensitivity(true);
  EXPECT_EQ(n.GetAttributeByName(u"HEIGHT"), nullptr);
  list.SetQwickFind(false);
  EXPECT_EQ(n.GetAttributeByName(u"height"), second);

  // GetNodeByAttribValue skips children without the attribute asked for.
  auto tree = SampleTree();
  // This child has the value "b2" under another attribute name, so it must not be taken for the
  // match on "id".
  tree->AddChildNV(u"b", u"")->AddAttribNV(u"other", u"b2");
  // The last argument asks for exact case: "B2" finds "b2" only when it is false. An empty node
  // name, used below, accepts a child of any name.
  EXPECT_EQ(tree->GetNodeByAttribValue(u"b", u"id", u"B2", false), tree->GetChildNode(1));
  EXPECT_EQ(tree->GetNodeByAttribValue(u"b", u"id", u"B2", true), nullptr);
  EXPECT_EQ(tree->GetNodeByAttribValue(u"", u"id", u"b1", true), tree->GetChildNode(0));
  EXPECT_EQ(tree->GetNodeByAttribValue(u"zz", u"id", u"b1", true), nullptr);
}

TEST(XMLNodes, CopyAndCompare)
{
  auto a = SampleTree();
  a->SetTextAsStr(u"text");
  a->Childs()->SetQwickFind(true);
  TkvNode copy;
  copy.Assign(a.get());
  EXPECT_EQ(copy.Compare(a.get(), true), 0);
  EXPECT_EQ(copy.TextAsStr(), u"text");
  // The quick-find setting is copied along with the nodes.
  EXPECT_TRUE(copy.Childs()->QwickFind());
  EXPECT_EQ(copy.GetChildNode(0)->Owner(), &copy);
  EXPECT_NE(copy.GetChildNode(0), a->GetChildNode(0));  // a deep copy

  // The text takes no part; names ignore ASCII case; values differ; classes differ.
  copy.SetTextAsStr(u"other");
  EXPECT_EQ(copy.Compare(a.get(), true), 0);
  copy.SetName(u"A");
  EXPECT_EQ(copy.Compare(a.get(), true), 0);
  // Only the id of the second child changes, from "b2" to "zz". Compare sees it when its second
  // argument is true, which takes in the children.
  static_cast<TkvNode*>(copy.GetChildNode(1))->GetAttribNode(0)->SetValueAsStr(u"zz");
  EXPECT_EQ(copy.Compare(a.get(), false), 0);
  EXPECT_NE(copy.Compare(a.get(), true), 0);
  TkvNodeHTML html;
  // Assign copies the content but html keeps its own class, and that alone makes Compare answer 1.
  html.Assign(a.get());
  EXPECT_EQ(html.Compare(a.get(), true), 1);
  TkvNode bare;
  bare.SetName(u"a");
  EXPECT_EQ(bare.Compare(a.get(), false), -1);  // no attributes against some
  EXPECT_EQ(a->Compare(&bare, false), 1);

  // Assigning from a descendant is safe.
  TkvNode* b1 = static_cast<TkvNode*>(a->GetChildNode(0));
  // The source sits inside the children that Assign replaces, so its content must be taken before
  // they go. Afterwards a is a "b" whose one child is "c", and b1 must not be used again.
  a->Assign(b1);
  EXPECT_EQ(a->Name(), u"b");
  EXPECT_EQ(a->ChildNodesCount(), 1);
  EXPECT_EQ(a->GetChildNode(0)->Name(), u"c");

  // A document type copies its declarations too.
  TkvParser parser;
  // The document type comes from the reader because its declarations are filled in while reading.
  ASSERT_TRUE(parser.LoadFromString(u"<!DOCTYPE x [<!ENTITY e \"v\">]><x/>"));
  const auto* docType = dynamic_cast<const TkvNodeDocType*>(parser.ROOT().GetNode(0));
  ASSERT_NE(docType, nullptr);
  ASSERT_NE(docType->Values(), nullptr);
  TkvNodeDocType docCopy;
  docCopy.Assign(docType);
  ASSERT_NE(docCopy.Values(), nullptr);
  EXPECT_EQ(docCopy.Values()->GetNode(0)->Name(), u"e");
  EXPECT_EQ(docCopy.Values()->GetNode(0)->Value(), u"v");
}

TEST(XMLNodes, EnumeratorsAndTheIterator)
{
  auto a = SampleTree();
  std::vector<UnicodeString> names;
  for (TkvNodeSample* c : a->GetChildsEnumerable()) names.push_back(c->GetAttributeByName(u"id")->Value());
  EXPECT_EQ(names, (std::vector<UnicodeString>{u"b1", u"b2"}));
  TkvNodeEnumerator e = a->GetAttributesEnumerable();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Name(), u"x");
  EXPECT_FALSE(e.MoveNext());
  // Reset goes back to before the first node, so MoveNext has to be called again before
  // GetCurrent.
  e.Reset();
  EXPECT_TRUE(e.MoveNext());
  TkvNodeEnumerator none = TkvNodeComment().GetChildsEnumerable();
  EXPECT_FALSE(none.MoveNext());

  // A root list of one element with two matching children: 2 with FindNotAll off, 1 with it on; the element itself
  // is never tested.
  TkvNodeList root;
  auto top = NewNode(u"b");
  top->AddChildNV(u"b", u"");
  top->AddChildNV(u"b", u"");
  TkvNodeSample* topNode = top.get();
  // The list takes ownership here; topNode stays usable as long as root holds it.
  root.AddNode(top.release());
  TkvNodeIterator it(&root, std::make_unique<TkvFindByNode>(u"B", false));
  EXPECT_EQ(it.Find(-1), 1);
  ASSERT_NE(it.FindTree(), nullptr);
  EXPECT_EQ(*it.FindTree(), (std::vector<TkvNodeSample*>{topNode}));
  it.SetFindNotAll(false);
  // Changing the setting drops the earlier path, so FindTree is empty even before the next Find.
  EXPECT_EQ(it.FindTree(), nullptr);
  EXPECT_EQ(it.Find(-1), 2);
  // The argument limits the number of matches, and -1 sets no limit.
  EXPECT_EQ(it.Find(1), 1);

  // The ancestor chain of a deeper match.
  TkvNodeList list;
  TkvNode* tree = SampleTree().release();
  list.AddNode(tree);
  // The last two flags are "accept any value" and "exact case". "C1" therefore matches "c1" here,
  // but not in the iterator named exact below.
  TkvNodeIterator deep(&list, std::make_unique<TkvFindByAttribute>(u"id", u"C1", false, false));
  EXPECT_EQ(deep.Find(-1), 1);
  EXPECT_EQ(deep.FindResult()[0]->Name(), u"c");
  // The path runs from the top element down to the parent of the match and leaves the match itself
  // out.
  EXPECT_EQ(*deep.FindTree(), (std::vector<TkvNodeSample*>{tree, tree->GetChildNode(0)}));
  TkvNodeIterator exact(&list, std::make_unique<TkvFindByAttribute>(u"id", u"C1", false, true));
  EXPECT_EQ(exact.Find(-1), 0);
  TkvNodeIterator any(&list, std::make_unique<TkvFindByAttribute>(u"id", u"", true, true));
  any.SetFindNotAll(false);
  // The id values b1, c1 and b2 make three matches; the top element has only x.
  EXPECT_EQ(any.Find(-1), 3);

  std::vector<TkvNodeSample*> found;
  // The first match is returned, while found receives both.
  EXPECT_EQ(TkvParser::FindNodeByName(u"b", &list, &found, -1), tree->GetChildNode(0));
  EXPECT_EQ(found.size(), 2u);
  // The text is matched against the id value, with exact case: "c1" leads to the element named
  // "c".
  EXPECT_EQ(TkvParser::FindNode(u"c1", &list)->Name(), u"c");
  EXPECT_EQ(TkvParser::FindNode(u"C1", &list), nullptr);
  // Without a list to search the answer is nullptr.
  EXPECT_EQ(TkvParser::FindNodeByAttrib(u"id", u"b1", nullptr, nullptr, false, 1), nullptr);
}

TEST(XMLNodes, TheNamePoolServesSeveralThreads)
{
  std::vector<std::thread> threads;
  // The outer vector has its full size before the threads start, and each thread appends only to
  // its own entry, so the test needs no lock of its own.
  std::vector<std::vector<int>> ids(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &ids] {
      // Every thread asks for the same 500 names four times over, so threads compete to add a name
      // and also meet names already there.
      for (int i = 0; i < 2000; ++i) ids[t].push_back(InternName(u"pool-" + AsciiToUnicode(std::to_string(i % 500))));
    });
  for (auto& th : threads) th.join();
  // Whichever thread added a name first, all must have received the same id for it.
  for (int t = 1; t < 4; ++t) EXPECT_EQ(ids[t], ids[0]);
  // The first 500 ids belong to "pool-0" up to "pool-499" in order, so each must lead back to its
  // own text.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(PooledName(ids[0][i]), u"pool-" + AsciiToUnicode(std::to_string(i)));
}
