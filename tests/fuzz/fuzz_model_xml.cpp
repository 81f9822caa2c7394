// The XML form of a drawing: XML text read into a new document (sections, tables, blocks, entities, objects, header
// values), the document loaded, and written back to XML.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "foundation/kvXMLParser.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

// The reports of a read.
class TFuzzResult : public IkvResultNode {
public:
  TFuzzResult() : Root(new TkvNode())
  {
    Root->SetFullName(u"Result");
    Updates = Root->AddChildNV(u"Updates", UnicodeString());
    Errors = Root->AddChildNV(u"Errors", UnicodeString());
  }
  TkvNode* GetResultNode() override { return Root.get(); }
  TkvNode* GetUpdateNode() override { return Updates; }
  TkvNode* GetErrorNode() override { return Errors; }

private:
  // Holds the whole report tree. Updates and Errors are plain pointers to nodes inside it, usable
  // only while Root lives.
  TObjectPtr<TkvNode> Root;
  TkvNode* Updates;
  TkvNode* Errors;
};

// A new document with its standard content.
TObjectPtr<TkvDXFConverter> NewDocument()
{
  // The comma expression runs the registration once per process, on the first call, however many
  // documents follow.
  static const bool registered = (RegisterTextClasses(), true);
  (void)registered;
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  LoadConverterEntities(doc.get());
  doc->Loads(doc->GetSection(csLayouts));
  return doc;
}

// The node tree belongs to the local parser, so the text is taken from it before the parser goes
// out of scope.
UnicodeString WriteDocument(TkvDXFConverter* ADoc)
{
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Drawing", true);
  ADoc->ToXML(root, {xmAddSubEntities, xmAddSectionEntities});
  return parser.SaveToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TkvParser parser;
  // The length is passed explicitly because the input has no terminating zero and may hold zero
  // bytes of its own.
  parser.LoadFromString(Utf8ToUnicode(std::string_view(reinterpret_cast<const char*>(Data), Size)));
  TkvNodeSample* element = nullptr;
  // Nodes of other types before the first element are skipped, and any later top-level element is
  // ignored.
  for (int i = 0; i < parser.ROOT().Count() && !element; ++i)
    if (TkvNodeSample* n = parser.ROOT().GetNode(i); n->GetNodeType() == ntElement) element = n;
  if (!element) return 0;
  // The drawing element holds the document's element; a loose element is read as model-space content.
  TkvNodeSample* source = element->GetChildNodesCount() > 0 ? element->GetChildNode(0) : element;
  auto doc = NewDocument();
  TFuzzResult result;
  try {
    doc->FromXML(source, &result);
  } catch (const Exception&) {
    return 0;  // the reader's error: the document is dropped
  }
  // These two calls stand outside the try block: once a read has succeeded, an exception from
  // loading or writing ends the run as a failure. The written text itself is dropped.
  LoadConverterEntities(doc.get());
  WriteDocument(doc.get());
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // A drawing of the kinds the model has, written by the document's own writer.
  auto doc = NewDocument();
  TkvDXFEntity* model = doc->GetSection(csEntities);
  // The entity is loaded as soon as it has its owner, so its properties and sub-entities must be
  // set before this is called.
  const auto add = [&](TkvDXFEntity* AOwner, TkvDXFEntity* AEntity) {
    AOwner->AddEntity(AEntity);
    doc->Loads(AEntity);
  };
  TkvDXFLayer* walls = doc->LayerByName(u"Walls");
  walls->SetColorCAD({acIndexColor, 3, {}});
  TkvDXFStyle* notes = doc->StyleByName(u"NOTES");
  notes->SetPrimaryFont(u"romans.shx");
  auto* block = new TkvDXFBlock();
  block->SetName(u"B1");
  auto* blockLine = new TkvDXFLine();
  blockLine->SetPoint1({4, 0, 0});
  block->AddEntity(blockLine);
  doc->Loads(blockLine);
  // The block enters its section before the insert below refers to it.
  add(doc->GetSection(csBlocks), block);
  auto* line = new TkvDXFLine();
  line->SetPoint({1, 1, 0});
  line->SetPoint1({5, 4, 0});
  line->SetLayer(walls);
  add(model, line);
  auto* circle = new TkvDXFCircle();
  circle->SetPoint({5, 5, 0});
  circle->SetRadius(2.5);
  add(model, circle);
  auto* poly = new TkvDXFLWPolyline();
  for (const TFPoint& p : {TFPoint{10, 0, 0}, TFPoint{12, 1, 0}, TFPoint{12, 3, 0}}) {
    auto* vertex = new TkvDXFVertex();
    vertex->SetPoint(p);
    // A bulge is the tangent of a quarter of the arc's angle, so 0.25 gives 4 * atan(0.25), about
    // 56 degrees.
    vertex->SetBulge(0.25);
    poly->AddEntity(vertex);
  }
  add(model, poly);
  auto* text = new TkvDXFText();
  text->SetPoint({1, 9, 0});
  text->SetText(u"Hello %%d");
  text->SetHeight(1.25);
  text->SetStyle(notes);
  add(model, text);
  auto* insert = new TkvDXFInsert();
  insert->SetPoint({20, 20, 0});
  insert->SetBlock(block);
  auto* attrib = new TkvDXFAttrib();
  attrib->SetTag(u"ROOM");
  attrib->SetValue(u"202");
  // The attribute goes in before the insert is added, so it is already there when the insert
  // loads.
  insert->AddEntity(attrib);
  add(model, insert);
  auto* mtext = new TkvDXFMText();
  mtext->SetPoint({4, 12, 0});
  mtext->SetHeight(0.75);
  mtext->SetRectWidth(12);
  // After C++ unescaping the text holds \P, a paragraph break, and \C1; whose colour ends at the
  // closing brace.
  mtext->SetText(u"First\\PSecond {\\C1;red}");
  add(model, mtext);
  auto* viewport = new TkvDXFViewport();
  viewport->SetPSpaceCenter({5, 5, 0});
  viewport->SetPSpaceWidth(8);
  viewport->SetPSpaceHeight(6);
  add(model, viewport);
  ASeeds.Add("drawing.xml", UnicodeToUtf8(WriteDocument(doc.get())));

  // Loose entities, and an empty drawing.
  ASeeds.Add("loose.xml", "<cstLine Point=\"1,2\" Point1=\"3,4\"/>");
  // The temporary document lives until the end of the full statement, so the raw pointer stays
  // valid while it is written.
  ASeeds.Add("empty.xml", UnicodeToUtf8(WriteDocument(NewDocument().get())));
}
