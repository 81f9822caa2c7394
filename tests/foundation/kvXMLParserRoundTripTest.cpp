// Read, write, read again: the second tree equals the first (Compare with children) for documents in UTF-16, in a
// Windows code page, with a document type, and for SVG drawings. Also a mutation smoke run over the same inputs.
//
// Texts take no part in the comparison: blanks in text are kept, so the indentation written before the children of
// an element that also has text joins that text when it is read again.
#include "foundation/kvXMLParser.h"

#include <gtest/gtest.h>

#include <random>

#include "support/TestSupport.h"

// Named, so that its helpers do not meet those of the reader tests in one unity batch.
namespace xml_round_trip_test {
namespace {

using qtest::BytesOf;

// Turns a set of constant documents into bytes, reads them, writes the tree and reads the result
// again. Fixtures supplies the bytes, Load and Save pass them through memory streams, and
// ExpectSameDocument compares the top-level nodes of two parsers. Equal trees alone would not show
// a loss that both reads share, so a second test checks chosen values against the source texts.
// The last test damages copies of the same fixtures with a fixed random sequence and puts whatever
// was read through copying, comparing and writing.
std::vector<uint8_t> Utf16LE(std::u16string_view s)
{
  // The byte-order mark comes first, then each code unit with its low byte first: U+0440 becomes
  // 40 04. A character beyond U+FFFF is already two units in the string and needs no special step.
  std::vector<uint8_t> out{0xFF, 0xFE};
  for (char16_t c : s) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

// The comment before the root element is a top-level node of its own, between the declaration and
// svg.
const char* const SvgShapes = R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- a drawing with the usual shapes -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="210mm" height="297mm"
     viewBox="0 0 210 297" version="1.1">
  <defs>
    <linearGradient id="g1" x1="0" y1="0" x2="1" y2="0" gradientUnits="objectBoundingBox">
      <stop offset="0" stop-color="#ff0000"/>
      <stop offset="1" stop-color="rgb(0, 0, 255)" stop-opacity="0.5"/>
    </linearGradient>
    <clipPath id="clip"><rect x="0" y="0" width="100" height="100"/></clipPath>
  </defs>
  <g id="layer1" transform="translate(10,20) rotate(30)" style="fill:none;stroke:#000;stroke-width:0.35">
    <rect x="10" y="10" width="50" height="30" rx="2" fill="url(#g1)"/>
    <circle cx="100" cy="100" r="25" clip-path="url(#clip)"/>
    <ellipse cx="50" cy="150" rx="20" ry="10"/>
    <line x1="0" y1="0" x2="200" y2="280" stroke-dasharray="5,2"/>
    <polyline points="10,10 20,30 40,-5.5e1 60,1E2"/>
    <polygon points="100,10 150,60 100,110"/>
    <path d="M 10,10 L 20,20 C 30,30 40,40 50,50 A 5 5 0 0 1 60 60 Z m-5-5h10v10z"/>
  </g>
  <use xlink:href="#layer1" x="5" y="5"/>
</svg>
)svg";

// Mixes text with a child element, a CDATA section, named and numeric references and an escaped
// "&" in a link. The test of intended values counts on style being the first child of svg and the
// "Hello" text the second.
const char* const SvgText = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">
  <style type="text/css"><![CDATA[ text { font-family: Arial; } .big { font-size: 24px } ]]></style>
  <text x="10" y="40" class="big">Hello <tspan font-weight="bold">bold</tspan> &amp; &lt;plain&gt;</text>
  <text x="10" y="80" font-style="italic">caf&#233; &#x4E2D; "quoted" 'apostrophe'</text>
  <a href="https://example.com/?a=1&amp;b=2"><text x="10" y="120">link</text></a>
  <image x="0" y="150" width="2" height="2" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg=="/>
</svg>
)svg";

// Entities stand in a namespace, a style attribute and a text, so replacement is exercised in both
// attributes and text. The svg element is top-level node 2, after the declaration and the document
// type.
const char* const SvgDocType = R"svg(<?xml version="1.0" standalone="no"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
  <!ENTITY ns_svg "http://www.w3.org/2000/svg">
  <!ENTITY stroke "stroke:#1a1a1a;stroke-width:2">
  <!ENTITY label "Part &#x2116; 7">
]>
<svg xmlns="&ns_svg;" width="100" height="100">
  <g style="&stroke;">
    <rect x="1" y="1" width="98" height="98"/>
    <text x="5" y="50">&label;</text>
  </g>
</svg>
)svg";

// The comment is child 0 of catalogue, so the items are children 1 and 2. The second item has a
// NodeValue attribute, which the reader turns into the value of the element.
const char16_t* const Utf16Document = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                      u"<catalogue lang=\"\u0440\u0443\" note=\"a &amp; b\">\r\n"
                                      u"  <!-- \u4E2D\u6587 -->\r\n"
                                      u"  <item id=\"1\" name=\"\u00C5ngstr\u00F6m\">\U0001F600 smile</item>\r\n"
                                      u"  <item id=\"2\" NodeValue=\"\u03A9\"/>\r\n"
                                      u"  <p:item p:id=\"3\"><empty/></p:item>\r\n"
                                      u"</catalogue>\r\n";

// windows-1251 text, written as its bytes.
const char* const Cp1251Document = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                   "<doc title=\"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\">\r\n"
                                   "  <line n=\"1\">\xD1\xF2\xF0\xEE\xEA\xE0 \xB9 1 \x96 \xAB\xEA\xE0\xE2\xFB\xF7\xEA\xE8\xBB</line>\r\n"
                                   "</doc>\r\n";

// One entity is quoted with double quotes and one with single quotes, and writer is used in an
// attribute as well as in text.
const char* const DocTypeDocument = "<?xml version=\"1.0\"?>\n"
                                    "<!DOCTYPE note [\n"
                                    "<!ENTITY writer \"Writer: Donald Duck.\">\n"
                                    "<!ENTITY copyright 'Copyright: W3Schools.'>\n"
                                    "]>\n"
                                    "<note>\n"
                                    "<to>Tove</to><from a=\"&writer;\">Jani</from>\n"
                                    "<footer>&writer;&#160;&copyright;</footer>\n"
                                    "</note>\n";

// One input document. Name is there for the failure messages; Data holds the bytes exactly as the
// reader gets them.
struct Fixture {
  const char* Name;
  std::vector<uint8_t> Data;
};

std::vector<Fixture> Fixtures()
{
  // Only the UTF-16 entry starts with a byte-order mark. The windows-1251 text depends on its
  // declaration to be decoded.
  return {{"utf-16", Utf16LE(Utf16Document)},     {"windows-1251", BytesOf(Cp1251Document)},
          {"doctype", BytesOf(DocTypeDocument)},      {"svg-shapes", BytesOf(SvgShapes)},
          {"svg-text", BytesOf(SvgText)},             {"svg-doctype", BytesOf(SvgDocType)}};
}

std::vector<uint8_t> Save(const TkvParser& p)
{
  plat::TMemoryStream out;
  // An ASSERT cannot be used in a function that returns a value, so a failed write is recorded and
  // the bytes written so far are still returned.
  EXPECT_TRUE(p.SaveToStream(out));
  return out.Bytes();
}

// Hands the result of the read back unchecked: the fixture tests require true, the mutation test
// ignores it.
bool Load(TkvParser& p, const std::vector<uint8_t>& bytes)
{
  plat::TMemoryStream in(bytes);
  return p.LoadFromStream(in);
}

// Top-level nodes equal pairwise. A document type is written as a declaration named DOCTYPE (its declarations
// have done their work in the text), so it is compared by name only.
void ExpectSameDocument(TkvParser& a, TkvParser& b, const char* name)
{
  // The counts must agree before the loop, which uses the index of a for both lists. A failure
  // leaves only this helper, and the caller goes on with the next fixture.
  ASSERT_EQ(a.ROOT().Count(), b.ROOT().Count()) << name;
  for (int i = 0; i < a.ROOT().Count(); ++i) {
    const TkvNodeSample* x = a.ROOT().GetNode(i);
    const TkvNodeSample* y = b.ROOT().GetNode(i);
    // The type is written as "<?DOCTYPE?>" and comes back as ntDocument, so a full Compare would
    // fail on the different kinds.
    if (x->NodeType() == ntDocType) {
      EXPECT_EQ(y->NodeType(), ntDocument) << name;
      EXPECT_EQ(y->Name(), u"DOCTYPE") << name;
      continue;
    }
    EXPECT_EQ(x->Compare(y, true), 0) << name << " node " << i << " " << UnicodeToUtf8(x->FullName());
  }
}

}  // namespace

TEST(XMLRoundTrip, ReadWriteReadGivesAnEqualTree)
{
  for (const Fixture& f : Fixtures()) {
    TkvParser first;
    ASSERT_TRUE(Load(first, f.Data)) << f.Name;
    // Two empty trees would compare as equal, so a read that finds nothing has to fail here.
    ASSERT_GT(first.ROOT().Count(), 0) << f.Name;
    const std::vector<uint8_t> written = Save(first);
    // The next check reads three bytes from the start, so the size is tested first.
    ASSERT_GE(written.size(), 3u);
    // The output begins with the UTF-8 mark whatever encoding the fixture came in.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 3), "\xEF\xBB\xBF") << f.Name;

    TkvParser second;
    ASSERT_TRUE(Load(second, written)) << f.Name;
    ExpectSameDocument(first, second, f.Name);
  }
}

TEST(XMLRoundTrip, FixturesReadAsIntended)
{
  // One parser serves all the reads below. Each Load replaces the nodes in ROOT, so a node pointer
  // such as catalogue must not be used after the next Load.
  TkvParser p;
  ASSERT_TRUE(Load(p, Utf16LE(Utf16Document)));
  const TkvNodeSample* catalogue = p.ROOT().GetNode(1);
  EXPECT_EQ(catalogue->GetAttributeByName(u"lang")->Value(), u"\u0440\u0443");
  EXPECT_EQ(catalogue->GetChildNode(1)->TextAsStr(), u"\U0001F600 smile");
  EXPECT_EQ(catalogue->GetChildNode(2)->Value(), u"\u03A9");

  ASSERT_TRUE(Load(p, BytesOf(Cp1251Document)));
  ASSERT_EQ(p.ROOT().Count(), 2);
  const TkvNodeSample* doc = p.ROOT().GetNode(1);
  EXPECT_EQ(doc->Name(), u"doc");
  EXPECT_EQ(doc->GetAttributeByName(u"title")->Value(), u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440");
  // Checks bytes beyond the letters too: B9 is the numero sign, 96 the en dash, AB and BB the
  // angle quotes.
  EXPECT_EQ(doc->GetChildNode(0)->TextAsStr(), u"\u0421\u0442\u0440\u043E\u043A\u0430 \u2116 1 \u2013 \u00AB\u043A\u0430\u0432\u044B\u0447\u043A\u0438\u00BB");

  ASSERT_TRUE(Load(p, BytesOf(DocTypeDocument)));
  const TkvNodeSample* note = p.ROOT().GetNode(2);
  EXPECT_EQ(note->GetChildNode(1)->GetAttributeByName(u"a")->Value(), u"Writer: Donald Duck.");
  // Both entities are replaced, but the numeric reference between them stays as written.
  EXPECT_EQ(note->GetChildNode(2)->TextAsStr(), u"Writer: Donald Duck.&#160;Copyright: W3Schools.");

  ASSERT_TRUE(Load(p, BytesOf(SvgText)));
  const TkvNodeSample* svg = p.ROOT().GetNode(1);
  const TkvNodeSample* style = svg->GetChildNode(0);
  // The CDATA section becomes a child node and does not join the text of style.
  ASSERT_EQ(style->ChildNodesCount(), 1);
  EXPECT_EQ(style->GetChildNode(0)->NodeType(), ntCData);
  // The text before and after tspan is joined, which gives two blanks in a row; "bold" belongs to
  // the child.
  EXPECT_EQ(svg->GetChildNode(1)->TextAsStr(), u"Hello  & <plain>");

  ASSERT_TRUE(Load(p, BytesOf(SvgDocType)));
  const TkvNodeSample* svg2 = p.ROOT().GetNode(2);
  EXPECT_EQ(svg2->GetAttributeByName(u"xmlns")->Value(), u"http://www.w3.org/2000/svg");
  EXPECT_EQ(svg2->GetChildNode(0)->GetAttributeByTagID(idStyle)->Value(), u"stroke:#1a1a1a;stroke-width:2");
}

TEST(XMLRoundTrip, MutatedInputNeverBreaksTheReader)
{
  // A few thousand mutations of the fixtures (a fixed seed): flipped, inserted, deleted and repeated bytes, and the
  // markup characters that steer the reader. Every read ends; what it built copies, compares and writes.
  std::mt19937 random(20261212);
  const std::string markup = "<>/!?[]-=\"'&;:# \r\n\t";
  const std::vector<Fixture> fixtures = Fixtures();
  int reads = 0;
  for (int round = 0; round < 3000; ++round) {
    // A copy, so that edits do not pile up in the fixtures from round to round.
    std::vector<uint8_t> data = fixtures[random() % fixtures.size()].Data;
    const int edits = 1 + int(random() % 8);
    // Deleting or cutting can empty the data, and the remainder by its size below would then
    // divide by zero.
    for (int e = 0; e < edits && !data.empty(); ++e) {
      const size_t at = random() % data.size();
      switch (random() % 6) {
        case 0: data[at] = uint8_t(random()); break;
        case 1: data.insert(data.begin() + long(at), uint8_t(markup[random() % markup.size()])); break;
        // Removes 1 to 16 bytes, clipped at the end: with 100 bytes, at = 95 and a remainder of
        // 10, the end is min(100, 106) = 100 and five bytes go.
        case 2: data.erase(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 1 + random() % 16))); break;
        case 3: {
          const size_t len = std::min<size_t>(data.size() - at, 1 + random() % 64);
          // The piece is copied out first, because a vector must not insert a range of its own
          // elements into itself.
          std::vector<uint8_t> chunk(data.begin() + long(at), data.begin() + long(at + len));
          data.insert(data.begin() + long(random() % data.size()), chunk.begin(), chunk.end());
          break;
        }
        case 4: data[at] = uint8_t(markup[random() % markup.size()]); break;
        // Cuts off everything from at onward; at = 0 leaves nothing and ends the edits.
        default: data.resize(at); break;
      }
    }
    TkvParser p;
    // Every other round also records positions, so both ways of reading meet damaged input.
    p.SetDebugInfo(round % 2 == 0);
    // The result is ignored because a damaged document may be refused. The nodes read up to then
    // are still checked below.
    Load(p, data);
    ++reads;
    for (int i = 0; i < p.ROOT().Count(); ++i) {
      const TkvNodeSample* node = p.ROOT().GetNode(i);
      // The copy must have the class of the node itself, since Compare tells classes apart.
      TObjectPtr<TkvNodeSample> copy = CreateInstance<TkvNodeSample>(node->ClassType());
      ASSERT_NE(copy, nullptr);
      copy->Assign(node);
      EXPECT_EQ(copy->Compare(node, true), 0);
    }
    TkvParser again;
    const std::vector<uint8_t> written = Save(p);
    // Only that this read ends matters; the tree is not compared, as damaged input need not
    // survive writing unchanged.
    Load(again, written);
  }
  EXPECT_EQ(reads, 3000);
}

}  // namespace xml_round_trip_test
