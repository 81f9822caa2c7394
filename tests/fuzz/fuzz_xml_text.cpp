// XML text: a document read from bytes (any encoding the byte-order mark or the declaration names), copied, searched,
// written and read again. A copy must compare equal to its original, and what the writer makes must read.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/kvXMLParser.h"
#include "platform/Streams.h"

namespace {

// Every node of the tree copied and compared with its copy (children included).
void CheckCopies(const TkvNodeList& AList)
{
  for (int i = 0; i < AList.Count(); ++i) {
    const TkvNodeSample* node = AList.GetNode(i);
    TObjectPtr<TObject> made = node->ClassType()->Create();
    auto* copy = dynamic_cast<TkvNodeSample*>(made.get());
    qfuzz::Check(copy != nullptr, "a node class makes no node");
    copy->Assign(node);
    qfuzz::Check(copy->Compare(node, true) == 0, "a copied node differs from its original");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  plat::TMemoryStream in(std::vector<uint8_t>(Data, Data + Size));
  TkvParser parser;
  parser.SetDebugInfo(true);
  parser.LoadFromStream(in);
  CheckCopies(parser.ROOT());
  std::vector<TkvNodeSample*> found;
  TkvParser::FindNodeByName(u"a", &parser.ROOT(), &found, -1);
  TkvParser::FindNodeByAttrib(u"id", u"x", &parser.ROOT(), &found, true, -1);

  // What the writer makes reads again without failing. (Not into the same text: the writer drops prefixes and
  // indents, and the reader keeps the indentation as text.)
  TkvParser again;
  qfuzz::Check(again.LoadFromString(parser.SaveToString()), "a written document does not read");
  CheckCopies(again.ROOT());
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Documents made by the writer: declaration, nested elements, attributes, text, comments, CDATA.
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Drawing", true);
  root->AddAttribNV(u"Version", u"1.0");
  TkvNode* layer = root->AddChildNV(u"Layer", u"");
  layer->AddAttribNV(u"Name", u"Walls & <doors>");
  layer->AddAttribNV(u"Color", u"#FF8000");
  TkvNode* line = root->AddChildNV(u"Line", u"");
  line->AddAttribNV(u"Point", u"1.5,2,-3e2");
  line->AddAttribNV(u"Handle", u"$1F");
  line->SetText(u"text with \"quotes\" and 'apostrophes'");
  std::string bytes = UnicodeToUtf8(parser.SaveToString());
  ASeeds.Add("writer.xml", bytes);

  ASeeds.Add("doctype.xml",
             "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
             "<!DOCTYPE d [<!ENTITY e \"&f;&f;\"><!ENTITY f \"xy\">]>\n"
             "<d a='&e;'>&e;<![CDATA[<raw>]]><!-- note --><?pi data?><x/>&amp;&lt;&#65;&#x42;&deg;</d>\n");
  ASeeds.Add("svg.xml",
             "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\"><g id=\"a\">"
             "<path d=\"M0 0L10 10\" style=\"stroke:#00f;fill:none\"/><use xlink:href=\"#a\"/></g></svg>");
  // UTF-16 with its byte-order mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<a b=\"\xC4\"/>")) {
    utf16 += c;
    utf16 += '\0';
  }
  ASeeds.Add("utf16.xml", utf16);
}
