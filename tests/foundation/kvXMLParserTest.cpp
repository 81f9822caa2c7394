// The reader and writer: small fixtures for the lenient rules, encodings, document types and entities, bounds on
// hostile input, registered node classes and node references, and writing.
#include "foundation/kvXMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.h"

namespace {

using qtest::BytesOf;

std::vector<uint8_t> Utf16(std::u16string_view s, bool bigEndian)
{
  std::vector<uint8_t> out = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t c : s) {
    const auto hi = uint8_t(c >> 8), lo = uint8_t(c & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

bool Load(TkvParser& p, std::vector<uint8_t> bytes)
{
  plat::TMemoryStream s(std::move(bytes));
  return p.LoadFromStream(s);
}

TkvNodeSample* Root(TkvParser& p, int i = 0) { return p.ROOT().GetNode(i); }

// The first top-level element.
TkvNodeSample* FirstElement(TkvParser& p)
{
  for (int i = 0; i < p.ROOT().Count(); ++i)
    if (p.ROOT().GetNode(i)->NodeType() == ntElement) return p.ROOT().GetNode(i);
  return nullptr;
}

int Depth(const TkvNodeSample* n)
{
  int d = 0;
  while (n && n->ChildNodesCount() > 0) {
    n = n->GetChildNode(0);
    ++d;
  }
  return d;
}

}  // namespace

TEST(XMLParser, TheLenientReadingRules)
{
  TkvParser p;
  // The end tag "c" closes b; x becomes the text of a.
  ASSERT_TRUE(p.LoadFromString(u"<a><b></c>x</a>"));
  ASSERT_EQ(p.ROOT().Count(), 1);
  TkvNodeSample* a = Root(p);
  EXPECT_EQ(a->TextAsStr(), u"x");
  ASSERT_EQ(a->ChildNodesCount(), 1);
  EXPECT_TRUE(a->GetChildNode(0)->IsClosed());
  EXPECT_TRUE(a->IsClosed());

  // Characters with codes up to 13 are dropped from text; blanks stay.
  ASSERT_TRUE(p.LoadFromString(u"<a>a\r\n\tb  c</a>"));
  EXPECT_EQ(Root(p)->TextAsStr(), u"ab  c");

  // A CDATA section ends at the first "]]"; a single "]" stays.
  ASSERT_TRUE(p.LoadFromString(u"<a><![CDATA[x]y<&amp;]]></a>"));
  ASSERT_EQ(Root(p)->ChildNodesCount(), 1);
  EXPECT_EQ(Root(p)->GetChildNode(0)->NodeType(), ntCData);
  EXPECT_EQ(Root(p)->GetChildNode(0)->Value(), u"x]y<&");

  // An attribute without closing quote reads as empty and the read goes on.
  ASSERT_TRUE(p.LoadFromString(u"<a b=\"x><c/></a>"));
  EXPECT_EQ(Root(p)->GetAttributeByName(u"b")->Value(), u"");
  EXPECT_NE(Root(p)->GetAttributeByName(u"x"), nullptr);
  ASSERT_EQ(Root(p)->ChildNodesCount(), 1);
  EXPECT_EQ(Root(p)->GetChildNode(0)->Name(), u"c");

  // Comments: an empty one reads "--"; one without "-->" ends at the next ">".
  ASSERT_TRUE(p.LoadFromString(u"<!----><!-- a &lt; b --><!-- open > <z/>"));
  ASSERT_EQ(p.ROOT().Count(), 4);
  EXPECT_EQ(Root(p, 0)->Value(), u"--");
  EXPECT_EQ(Root(p, 1)->Value(), u" a < b ");
  EXPECT_EQ(Root(p, 2)->Value(), u" open ");
  EXPECT_EQ(Root(p, 3)->Name(), u"z");

  // Numeric character references stay as written; the five basic entities are decoded.
  ASSERT_TRUE(p.LoadFromString(u"<a v=\"&#65;&quot;\">&#x42;&amp;&lt;</a>"));
  EXPECT_EQ(Root(p)->TextAsStr(), u"&#x42;&<");
  EXPECT_EQ(Root(p)->GetAttributeByName(u"v")->Value(), u"&#65;\"");

  // NodeValue gives the element its value and is no attribute; "=" right after a name does the same.
  ASSERT_TRUE(p.LoadFromString(u"<a NodeValue=\"5\" k='1'/><b=\"7\"/>"));
  EXPECT_EQ(Root(p)->Value(), u"5");
  EXPECT_EQ(Root(p)->AttributeNodesCount(), 1);
  EXPECT_EQ(Root(p, 1)->Value(), u"7");
  EXPECT_EQ(p.SaveToString(), u"<a NodeValue=\"5\" k=\"1\"/>\r\n<b NodeValue=\"7\"/>\r\n");

  // Prefixes are read, and dropped on writing; text before the first tag and junk in tags are skipped.
  ASSERT_TRUE(p.LoadFromString(u"junk <svg:rect x:y=\"1\" %% /> tail"));
  EXPECT_EQ(Root(p)->Prefix(), u"svg");
  EXPECT_EQ(Root(p)->GetAttribNode(0)->Prefix(), u"x");
  EXPECT_EQ(p.SaveToString(), u"<rect y=\"1\"/>\r\n");

  // Other declarations read like elements of kind ntDocType.
  ASSERT_TRUE(p.LoadFromString(u"<!ELEMENT r ANY><r/>"));
  EXPECT_EQ(Root(p)->NodeType(), ntDocType);
  EXPECT_EQ(Root(p)->Name(), u"ELEMENT");

  // Empty input, and input without any tag.
  EXPECT_TRUE(p.LoadFromString(u""));
  EXPECT_EQ(p.ROOT().Count(), 0);
  EXPECT_TRUE(p.LoadFromString(u"just text"));
  EXPECT_EQ(p.ROOT().Count(), 0);
}

TEST(XMLParser, EncodingsAndByteOrderMarks)
{
  TkvParser p;
  // The whole stream is read, wherever it stands.
  plat::TMemoryStream s(BytesOf("<a>1</a>"));
  s.SetPosition(4);
  ASSERT_TRUE(p.LoadFromStream(s));
  EXPECT_EQ(Root(p)->TextAsStr(), u"1");

  // UTF-16 with a byte-order mark, whatever the declaration says.
  const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a t=\"\u0416\u00E9\">\u4E2D</a>";
  for (bool bigEndian : {false, true}) {
    ASSERT_TRUE(Load(p, Utf16(text, bigEndian)));
    ASSERT_EQ(p.ROOT().Count(), 2);
    EXPECT_EQ(Root(p, 1)->TextAsStr(), u"\u4E2D");
    EXPECT_EQ(Root(p, 1)->GetAttributeByName(u"t")->Value(), u"\u0416\u00E9");
  }

  // Without a mark, a declared Windows code page decodes the text; the declaration is in ROOT once.
  ASSERT_TRUE(Load(p, BytesOf("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xCF\xF0\xE8\xE2\xE5\xF2</a>")));
  ASSERT_EQ(p.ROOT().Count(), 2);
  EXPECT_EQ(Root(p, 0)->Name(), u"xml");
  EXPECT_EQ(Root(p, 1)->TextAsStr(), u"\u041F\u0440\u0438\u0432\u0435\u0442");

  // UTF-8 with a mark, and an unknown encoding name: read as UTF-8; invalid bytes do not fail.
  ASSERT_TRUE(Load(p, BytesOf("\xEF\xBB\xBF<a>\xC3\xA9</a>")));
  EXPECT_EQ(Root(p)->TextAsStr(), u"\u00E9");
  ASSERT_TRUE(Load(p, BytesOf("<?xml encoding=\"x-unknown\"?><a>\xC3\xA9\xFF</a>")));
  EXPECT_EQ(Root(p, 1)->TextAsStr(), u"\u00E9\uFFFD");
}

TEST(XMLParser, DocumentTypesAndEntities)
{
  TkvParser p;
  ASSERT_TRUE(p.LoadFromString(u"<?xml version=\"1.0\"?>\r\n<!DOCTYPE r PUBLIC \"-//x\" \"x.dtd\" [\r\n"
                               u"  <!ENTITY who \"World\">\r\n  <!ENTITY e2 'a &amp; b'>\r\n]>\r\n"
                               u"<r k=\"&who;\">Hello &who;, &e2;, &none;</r>"));
  ASSERT_EQ(p.ROOT().Count(), 3);
  const auto* docType = dynamic_cast<const TkvNodeDocType*>(Root(p, 1));
  ASSERT_NE(docType, nullptr);
  ASSERT_NE(docType->Values(), nullptr);
  ASSERT_EQ(docType->Values()->Count(), 2);
  EXPECT_EQ(docType->Values()->GetNode(0)->Name(), u"who");
  EXPECT_EQ(Root(p, 2)->TextAsStr(), u"Hello World, a & b, &none;");
  EXPECT_EQ(Root(p, 2)->GetAttributeByName(u"k")->Value(), u"World");

  // Declarations apply in their order: a value's references are expanded by the declarations after it only, and
  // the first declaration of a name wins.
  ASSERT_TRUE(p.LoadFromString(u"<!DOCTYPE r [<!ENTITY a \"{&b;}\"><!ENTITY b \"B\"><!ENTITY c \"(&a;)\">"
                               u"<!ENTITY b \"second\">]><r>&a;&c;&b;</r>"));
  EXPECT_EQ(FirstElement(p)->TextAsStr(), u"{B}(&a;)B");

  // External entities are never fetched: the reference stays as written.
  const std::filesystem::path secret = std::filesystem::temp_directory_path() / "kvxml-secret.txt";
  { std::ofstream(secret) << "SECRET"; }
  ASSERT_TRUE(p.LoadFromString(u"<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + Utf8ToUnicode(secret.string()) +
                               u"\">]><r>&ext;</r>"));
  EXPECT_EQ(FirstElement(p)->TextAsStr(), u"&ext;");
  std::filesystem::remove(secret);

  // The document type is written as a declaration without its declarations.
  ASSERT_TRUE(p.LoadFromString(u"<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>"));
  EXPECT_EQ(p.SaveToString(), u"<?DOCTYPE?>\r\n<r>b</r>\r\n");
}

TEST(XMLParser, EntityExpansionIsBounded)
{
  // Ten levels of ten references each would grow to 10^10 characters; the text stops growing at its bound.
  UnicodeString doc = u"<!DOCTYPE lol [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 10; ++i) {
    doc += u"<!ENTITY l" + AsciiToUnicode(std::to_string(i)) + u" \"";
    for (int j = 0; j < 10; ++j) doc += u"&l" + AsciiToUnicode(std::to_string(i - 1)) + u";";
    doc += u"\">";
  }
  // Declared last-first so that one substitution pass expands every level.
  UnicodeString reversed = u"<!DOCTYPE lol [";
  for (int i = 10; i >= 1; --i) {
    reversed += u"<!ENTITY l" + AsciiToUnicode(std::to_string(i)) + u" \"";
    for (int j = 0; j < 10; ++j) reversed += u"&l" + AsciiToUnicode(std::to_string(i - 1)) + u";";
    reversed += u"\">";
  }
  reversed += u"<!ENTITY l0 \"lol\">]><lolz>&l10;</lolz>";
  doc += u"]><lolz>&l10;</lolz>";
  for (const UnicodeString& text : {doc, reversed}) {
    TkvParser p;
    EXPECT_TRUE(p.LoadFromString(text));
    const TkvNodeSample* lolz = FirstElement(p);
    ASSERT_NE(lolz, nullptr);
    EXPECT_LE(lolz->TextAsStr().size(), size_t(1) << 20);
  }
}

TEST(XMLParser, NestingIsBounded)
{
  for (int depth : {TkvParser::MaxNestingDepth - 10, 100000}) {
    UnicodeString text;
    for (int i = 0; i < depth; ++i) text += u"<a>";
    text += u"x";
    for (int i = 0; i < depth; ++i) text += u"</a>";
    TkvParser p;
    const bool ok = p.LoadFromString(text);
    EXPECT_EQ(ok, depth <= TkvParser::MaxNestingDepth) << depth;
    ASSERT_EQ(p.ROOT().Count(), 1);
    // What was read stays: a chain no deeper than the bound, which copies, compares and writes.
    const int read = Depth(Root(p));
    EXPECT_LE(read, TkvParser::MaxNestingDepth);
    EXPECT_GE(read, std::min(depth, TkvParser::MaxNestingDepth) - 1);
    TkvNode copy;
    copy.Assign(Root(p));
    EXPECT_EQ(copy.Compare(Root(p), true), 0);
    EXPECT_FALSE(p.SaveToString().empty());
  }
}

TEST(XMLParser, ShapesThatCouldMakeReadingSlowReadAtOnce)
{
  // Each of these once cost work growing with the square of the input: unclosed comments each searching the rest of
  // the text, tens of thousands of entity declarations each passing over the text, NodeValue attributes each taken
  // back out of a growing list. (No time is asserted; a regression shows as a slow test.)
  const auto repeat = [](std::u16string_view piece, int times) {
    UnicodeString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  TkvParser p;
  EXPECT_TRUE(p.LoadFromString(repeat(u"<!--", 200000)));
  EXPECT_EQ(p.ROOT().Count(), 200000);
  EXPECT_TRUE(p.LoadFromString(u"<a " + repeat(u"x=\"1\" NodeValue=\"2\" ", 30000) + u"/>"));
  EXPECT_EQ(Root(p)->AttributeNodesCount(), 30000);
  EXPECT_EQ(Root(p)->Value(), u"2");
  EXPECT_TRUE(p.LoadFromString(u"<a " + repeat(u"b='", 100000) + u"/>"));

  UnicodeString declarations, body;
  for (int i = 0; i < 50000; ++i) {
    const UnicodeString name = u"e" + AsciiToUnicode(std::to_string(i));
    declarations += u"<!ENTITY " + name + u" \"v\">";
    body += u"&" + name + u";";
  }
  ASSERT_TRUE(p.LoadFromString(u"<!DOCTYPE r [" + declarations + u"]><r>" + body + u"</r>"));
  EXPECT_EQ(FirstElement(p)->TextAsStr(), repeat(u"v", 50000));
}

TEST(XMLParser, StoppingAndProgress)
{
  TkvParser p;
  p.SetStopRead([&p] { return p.ROOT().Count() >= 1; });
  EXPECT_TRUE(p.LoadFromString(u"<a/><b/><c/>"));
  EXPECT_EQ(p.ROOT().Count(), 1);
  EXPECT_TRUE(p.Stopped());
  p.SetStopRead(nullptr);

  std::vector<TProgressStage> stages;
  p.SetOnProgress([&](TObject* sender, TProgressStage stage, int, int) {
    EXPECT_EQ(sender, &p);
    stages.push_back(stage);
  });
  UnicodeString big;
  for (int i = 0; i < 1000; ++i) big += u"<item v=\"" + AsciiToUnicode(std::to_string(i)) + u"\"/>";
  ASSERT_TRUE(p.LoadFromString(big));
  EXPECT_EQ(p.ROOT().Count(), 1000);
  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages.front(), psStarting);
  EXPECT_EQ(stages.back(), psEnding);
  EXPECT_LE(stages.size(), 2u + 21u);  // at most once per 5 per cent
}

TEST(XMLParser, PositionsOfNodesAndAttributes)
{
  for (std::u16string_view lineEnd : {u"\n", u"\r\n", u"\r"}) {
    TkvParser p;
    p.SetDebugInfo(true);
    const UnicodeString text = u"<a>" + UnicodeString(lineEnd) + u"  <bb c=\"1\"/>" + UnicodeString(lineEnd) +
                               u"<d  ee=\"2\"/></a>";
    ASSERT_TRUE(p.LoadFromString(text));
    const TkvNodeSample* a = Root(p);
    EXPECT_EQ(a->Position(), (TkvNodeSamplePosition{2, 1}));
    EXPECT_EQ(a->GetChildNode(0)->Position(), (TkvNodeSamplePosition{4, 2}));
    EXPECT_EQ(a->GetChildNode(0)->GetAttribNode(0)->Position(), (TkvNodeSamplePosition{7, 2}));
    EXPECT_EQ(a->GetChildNode(1)->Position(), (TkvNodeSamplePosition{2, 3}));
    EXPECT_EQ(a->GetChildNode(1)->GetAttribNode(0)->Position(), (TkvNodeSamplePosition{5, 3}));
  }
  TkvParser p;
  ASSERT_TRUE(p.LoadFromString(u"<a b=\"1\"/>"));
  EXPECT_FALSE(Root(p)->HasPosition());
}

TEST(XMLParser, FilesAndTheWorkingFolder)
{
  qtest::TempDir dir;
  const auto before = std::filesystem::current_path();
  TkvParser p;
  p.CreateRootNode(u"root", true)->AddChildNV(u"child", u"1");
  ASSERT_TRUE(p.SaveToFile(dir / "doc.xml"));
  const std::string bytes = qtest::ReadFileBytes(dir / "doc.xml");
  EXPECT_EQ(bytes, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
                   "<root>\r\n  <child NodeValue=\"1\"/>\r\n</root>\r\n");
  TkvParser q;
  ASSERT_TRUE(q.LoadFromFile(dir / "doc.xml"));
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(q.ROOT().Count(), 2);
  EXPECT_EQ(q.ROOT().GetNode(1)->GetChildNode(0)->Value(), u"1");
  EXPECT_THROW(q.LoadFromFile(dir / "missing.xml"), plat::EFOpenError);
}

TEST(XMLParser, WritingAndBuilding)
{
  TkvParser p;
  EXPECT_EQ(p.SaveToString(), u"");
  p.CreateRootNode(u"x", false);
  EXPECT_EQ(p.SaveToString(), u"<x/>\r\n");

  EXPECT_TRUE(p.AddDeclaration(u"1.1", u""));
  EXPECT_FALSE(p.AddDeclaration(u"1.0", u"UTF-8"));
  TkvNode* x = static_cast<TkvNode*>(Root(p, 1));
  x->AddAttribNV(u"q", u"a\"<b>&");
  TkvNode* y = x->AddChildNV(u"y", u"");
  y->SetTextAsStr(u"t<");
  y->AddChildNV(u"z", u"");
  TObjectPtr<TkvNodeComment> comment(new TkvNodeComment());
  comment->SetValueAsStr(u"note");
  x->AddChild(std::move(comment));
  TObjectPtr<TkvNodeCDATA> cdata(new TkvNodeCDATA());
  cdata->SetValueAsStr(u"raw");
  x->AddChild(std::move(cdata));
  EXPECT_EQ(p.SaveToString(), u"<?xml version=\"1.1\" encoding=\"UTF-8\"?>\r\n"
                              u"<x q=\"a&quot;&lt;b&gt;&amp;\">\r\n"
                              u"  <y>t&lt;\r\n"
                              u"    <z/>\r\n"
                              u"  </y>\r\n"
                              u"<!--note-->\r\n"
                              u"  <![CDATA[raw]]>\r\n"
                              u"</x>\r\n");
  std::vector<UnicodeString> lines;
  ASSERT_TRUE(p.SaveToStrings(lines));
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], u"  <y>t&lt;");

  // Reading it back gives the same elements.
  TkvParser q;
  ASSERT_TRUE(q.LoadFromString(p.XMLString()));
  EXPECT_EQ(q.ROOT().GetNode(1)->Compare(x, false), 0);
  // Blanks stay in text: the indentation before the children joins the text of an element that has both.
  EXPECT_EQ(q.ROOT().GetNode(1)->GetChildNode(0)->TextAsStr(), u"t<      ");

  // FindEqualNode with the path down to the match.
  std::vector<TkvNodeSample*> tree;
  TkvNode probe;
  probe.SetName(u"z");
  EXPECT_EQ(p.FindEqualNode(nullptr, &probe, nullptr, &tree), y->GetChildNode(0));
  EXPECT_EQ(tree, (std::vector<TkvNodeSample*>{x, y}));
  EXPECT_EQ(p.FindEqualNode(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(p.FindEqualNode(x, nullptr, [](const TkvNodeSample* n, bool) { return n->Name() == u"y" ? 0 : 1; },
                            nullptr),
            y);

  // A failing stream makes the write answer False.
  class TFullStream : public plat::TMemoryStream {
  public:
    int64_t Write(const void*, int64_t) override { return 0; }
  } full;
  EXPECT_FALSE(p.SaveToStream(full));
}

namespace {

// A node class of a client: it notes its children by reference in its own text.
class TTextNode : public TkvNode {
public:
  KV_DECLARE_CLASS()
  void ChildAdded(TkvNodeSample* ANode) override
  {
    ++Added;
    GetTextData()->AppendStr(NodeReferenceText(ANode));
  }
  int Added = 0;
};
KV_IMPLEMENT_CLASS(TTextNode, TkvNode)

// A class that is no node class.
class TNotANode : public TObject {
public:
  static TClass StaticClass();
  virtual TClass ClassType() const;
};
KV_IMPLEMENT_CLASS_EX(TNotANode, nullptr, nullptr)

}  // namespace

TEST(XMLParser, RegisteredClassesAndNodeReferences)
{
  TkvParser p;
  p.RegisterClass(u"svg:text", TTextNode::StaticClass());
  p.RegisterClass(u"TEXT", TkvNodeHTML::StaticClass());  // the first registration stays
  p.RegisterClass(u"other", TNotANode::StaticClass());
  ASSERT_TRUE(p.LoadFromString(u"<s:Text>one<tspan>two</tspan>three<tspan>four</tspan></s:Text><other/>"));
  auto* text = dynamic_cast<TTextNode*>(Root(p));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Added, 2);
  const TkvNodeSample& other = *Root(p, 1);
  EXPECT_TRUE(typeid(other) == typeid(TkvNode));

  // The text holds pieces and references separated by U+0001; references resolve through this read's table.
  std::vector<UnicodeString> pieces;
  SplitToList(pieces, text->TextAsStr(), u'\u0001');
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(IsNodeReference(pieces[1]));
  EXPECT_EQ(NodeOfReference(p, pieces[1]), text->GetChildNode(0));
  EXPECT_EQ(ExpandNodeReferences(p, pieces), u"onetwothreefour");

  // A reference naming an address, or an id of no node, is not a reference to anything.
  UnicodeString forged = u"\u0002" + IntToHex(reinterpret_cast<uintptr_t>(text), 0);
  EXPECT_EQ(NodeOfReference(p, forged), nullptr);
  EXPECT_EQ(NodeOfReference(p, u"\u000299"), nullptr);
  EXPECT_EQ(NodeOfReference(p, u"\u0002zz"), nullptr);
  EXPECT_EQ(ExpandNodeReferences(p, {u"a", forged, u"b"}), u"a" + forged + u"b");

  // A freed node is no longer found; outside a read no reference is made.
  TkvNodeSample* second = text->GetChildNode(1);
  FreeObject(second);
  EXPECT_EQ(NodeOfReference(p, pieces[3]), nullptr);
  EXPECT_EQ(NodeReferenceText(text), u"");
  // A new read starts a new table.
  ASSERT_TRUE(p.LoadFromString(u"<x/>"));
  EXPECT_EQ(NodeOfReference(p, pieces[1]), nullptr);

  TkvParser copy;
  copy.Assign(p);
  ASSERT_TRUE(copy.LoadFromString(u"<text/>"));
  EXPECT_NE(dynamic_cast<TTextNode*>(Root(copy)), nullptr);
  copy.UnRegisterClass(u"x:text");
  ASSERT_TRUE(copy.LoadFromString(u"<text/>"));
  EXPECT_EQ(dynamic_cast<TTextNode*>(Root(copy)), nullptr);
}
