// The XML form of the document: a drawing with every kind of object written and read back into a new document, the
// header's refusal rules, the ENTITIES section, the extended handle table and the reports of a read.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "document/DXFConv.h"
#include "document/DXFConvEntitySample.h"
#include "document/DXFConvExtended.h"
#include "entities/DXFConvDimStyles.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

// A result collector with its three nodes.
class TResult : public IkvResultNode {
public:
  // Only Root is held by an owning pointer. Updates and Errors are plain pointers to the nodes
  // added under it, so they may be used only while the collector itself is alive.
  TResult() : Root(new TkvNode())
  {
    Root->SetFullName(u"Result");
    Updates = Root->AddChildNV(u"Updates", UnicodeString());
    Errors = Root->AddChildNV(u"Errors", UnicodeString());
  }
  TkvNode* GetResultNode() override { return Root.get(); }
  TkvNode* GetUpdateNode() override { return Updates; }
  TkvNode* GetErrorNode() override { return Errors; }
  // Builds a new vector on each call, one text per child of Errors, in the order the reports were
  // made. The Message attribute is dereferenced without a check, so each node under Errors must
  // carry one.
  std::vector<UnicodeString> Messages() const
  {
    std::vector<UnicodeString> out;
    for (int i = 0; i < Errors->GetChildNodesCount(); ++i)
      out.push_back(Errors->GetChildNode(i)->GetAttributeByName(u"Message")->ValueAsStr());
    return out;
  }
  // The kind of an update is the name of its node, "Created" or "Updated" in these tests, not an
  // attribute. The comparison yields 0 or 1, which is added to n.
  int Count(std::u16string_view AKind) const
  {
    int n = 0;
    for (int i = 0; i < Updates->GetChildNodesCount(); ++i) n += Updates->GetChildNode(i)->GetName() == AKind;
    return n;
  }

  TObjectPtr<TkvNode> Root;
  TkvNode* Updates;
  TkvNode* Errors;
};

// A new document with its standard content (line types, layer "0", STANDARD styles).
TObjectPtr<TkvDXFConverter> NewDocument()
{
  // Runs for each new document, and several tests make two or more, so the registration has to
  // bear being repeated.
  RegisterTextClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  // The result is dropped because the call is made for its effect: asking for a layer by a name
  // that is missing makes it. BuildDrawing relies on the same when it asks for "Walls" and sets it
  // up at once.
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  LoadConverterEntities(doc.get());
  doc->Loads(doc->GetSection(csLayouts));
  return doc;
}

// The document written as XML text.
UnicodeString WriteDocument(TkvDXFConverter* ADoc, TkvXMLModes AMode)
{
  // The document writes its own element below the root "Drawing". That is why the tests that read
  // this text back pass GetChildNode(0) of the root to FromXML, and not the root itself.
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Drawing", true);
  ADoc->ToXML(root, AMode);
  return parser.SaveToString();
}

// The first element of a parsed text.
TkvNodeSample* FirstElement(TkvParser& AParser, const UnicodeString& AText)
{
  // The node returned belongs to AParser, so the caller keeps the parser alive as long as it uses
  // the node. Top-level nodes that are not elements, such as a declaration or a comment, are
  // passed over; a text without an element gives nullptr.
  AParser.LoadFromString(AText);
  for (int i = 0; i < AParser.ROOT().Count(); ++i)
    if (TkvNodeSample* n = AParser.ROOT().GetNode(i); n->GetNodeType() == ntElement) return n;
  return nullptr;
}

// Hands an entity over to AOwner and loads it. The raw pointer is taken first because release()
// empties AEntity, and Loads comes last so that the entity already stands in its container when it
// is loaded. The pointer returned does not own the entity; BuildDrawing keeps one for the block
// that its inserts refer to.
template <class T>
T* AddTo(TkvDXFConverter* ADoc, TkvDXFEntity* AOwner, TObjectPtr<T> AEntity)
{
  T* raw = AEntity.get();
  EXPECT_GE(AOwner->AddEntity(raw), 0) << raw->ClassType()->Name << " in " << AOwner->ClassType()->Name;
  AEntity.release();
  ADoc->Loads(raw);
  return raw;
}

// The object stays owned by this pointer until a container has accepted it; after that the caller,
// or AddTo, must call release(), or it would be deleted twice.
template <class T>
TObjectPtr<T> Make()
{
  return TObjectPtr<T>(new T());
}

// A drawing with an object of every kind the model has so far.
void BuildDrawing(TkvDXFConverter* doc)
{
  TkvDXFEntity* model = doc->GetSection(csEntities);
  const std::array<double, 2> dashes{0.5, -0.25};
  // A positive length is a dash and a negative one a gap, so the pattern repeats after 0.5 + 0.25
  // = 0.75 units. The line type is made before the layer that looks it up by name below.
  doc->AddLineType(u"DASHED", false, dashes);
  TkvDXFLayer* walls = doc->LayerByName(u"Walls");
  walls->SetColorCAD({acIndexColor, 3, {}});
  walls->SetLocked(true);
  walls->SetLineType(doc->LTypeByName(u"DASHED"));
  TkvDXFStyle* notes = doc->StyleByName(u"NOTES");
  notes->SetPrimaryFont(u"romans.shx");
  notes->SetWidthFactor(0.75f);
  notes->SetFontStyle(TmvFontStyles{fmBold, fmItalic});
  TkvDXFDimensionStyle* dims = doc->DimensionStyleByName(u"DIMS");
  // DimPropsRef changes the style in place. The same values are copied into the header at the end
  // of this function, and the round-trip test looks for the 3 decimals there.
  dims->DimPropsRef().Asz = 0.125;
  dims->DimPropsRef().Dec = 3;

  // A block with a line, a circle and an attribute definition (a loaded block takes no new children).
  auto block = Make<TkvDXFBlock>();
  block->SetName(u"B1");
  block->SetOffset({1, 2, 0});
  auto blockLine = Make<TkvDXFLine>();
  blockLine->SetPoint({0, 0, 0});
  blockLine->SetPoint1({4, 0, 0});
  auto blockCircle = Make<TkvDXFCircle>();
  blockCircle->SetRadius(1.5);
  auto attdef = Make<TkvDXFAttdef>();
  attdef->SetTag(u"ROOM");
  attdef->SetValue(u"101");
  attdef->SetHeight(0.5);
  // The raw pointers are kept here because the three owning pointers are empty after release(),
  // while the children still have to be loaded. The order is: add the children to the block,
  // release them, load them, and only then add and load the block.
  std::vector<TkvDXFEntity*> blockChildren{blockLine.get(), blockCircle.get(), attdef.get()};
  for (auto* child : blockChildren) EXPECT_GE(block->AddEntity(child), 0);
  blockLine.release();
  blockCircle.release();
  attdef.release();
  for (auto* child : blockChildren) doc->Loads(child);
  TkvDXFBlock* b1 = AddTo(doc, doc->GetSection(csBlocks), std::move(block));

  // Model space.
  auto line = Make<TkvDXFLine>();
  // The order of the entities from here on is fixed by the tests, which fetch them by index: the
  // line must stay 0, the insert 13, the multiline text 15 and the viewport 16. A new kind is best
  // added after the viewport; put anywhere earlier, it shifts those indices.
  line->SetPoint({1, 1, 0});
  line->SetPoint1({5, 4, 0});
  line->SetLayer(walls);
  line->SetLineTypeScale(2);
  // 0.35 is itself a standard weight. Reading from XML snaps to the standard weights (0.26 becomes
  // 0.25 in a later test), so a value between two of them would not come back as it was set.
  line->SetLineWeight(0.35);
  AddTo(doc, model, std::move(line));
  auto point = Make<TkvDXFPoint>();
  point->SetPoint({2, 3, 1});
  point->SetZThick(0.5);
  AddTo(doc, model, std::move(point));
  auto solid = Make<TkvDXFSolid>();
  solid->SetPoint({0, 0, 0});
  solid->SetPoint1({1, 0, 0});
  solid->SetPoint2({0, 1, 0});
  solid->SetPoint3({1, 1, 0});
  // An RGB colour here and an indexed one on the layer "Walls" send both forms of a colour through
  // the XML.
  solid->SetColorCAD({acRGBColor, 0x102030, {}});
  AddTo(doc, model, std::move(solid));
  auto trace = Make<TkvDXFTrace>();
  trace->SetPoint1({2, 0, 0});
  AddTo(doc, model, std::move(trace));
  auto face = Make<TkvDXF3dFace>();
  face->SetPoint1({0, 0, 1});
  face->SetPoint2({0, 1, 1});
  face->SetPoint3({1, 1, 2});
  face->SetFlags(5);
  AddTo(doc, model, std::move(face));
  auto poly = Make<TkvDXFPolyline>();
  poly->SetGlobalWidth(0.25);
  poly->SetFlags(1);
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{3, 0, 0}, TFPoint{3, 2, 0}}) {
    auto vertex = Make<TkvDXFVertex>();
    vertex->SetPoint(p);
    // The three vertices differ on purpose: (0,0) gets the start width 0.125, (3,0) the bulge 0.5,
    // and (3,2) neither. A vertex that is lost, or values given to the wrong one, would change the
    // text written the second time.
    vertex->SetBulge(p.X == 3 && p.Y == 0 ? 0.5 : 0);
    vertex->SetStartWidth(p.X == 0 ? 0.125 : 0);
    EXPECT_GE(poly->AddEntity(vertex.get()), 0);
    vertex.release();
  }
  AddTo(doc, model, std::move(poly));
  auto lw = Make<TkvDXFLWPolyline>();
  for (const TFPoint& p : {TFPoint{10, 0, 0}, TFPoint{12, 1, 0}}) {
    auto vertex = Make<TkvDXFVertex>();
    vertex->SetPoint(p);
    EXPECT_GE(lw->AddEntity(vertex.get()), 0);
    vertex.release();
  }
  AddTo(doc, model, std::move(lw));
  auto spline = Make<TkvDXFSpline>();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 2, 0}, TFPoint{3, 2, 0}, TFPoint{4, 0, 0}})
    spline->Controls().Add(p);
  // The counts have to agree: a cubic curve with 4 control points needs 4 + 3 + 1 = 8 knots, and
  // one weight for each control point. Four equal knots at each end make the curve start and
  // finish at its outer control points.
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  for (double w : {1.0, 0.5, 0.5, 1.0}) spline->AddWeight(w);
  spline->SetBeginningTangent({1, 0, 0});
  AddTo(doc, model, std::move(spline));
  auto circle = Make<TkvDXFCircle>();
  circle->SetPoint({5, 5, 0});
  circle->SetRadius(2.5);
  // An extrusion other than the usual (0,0,1), so that it has to be carried by the XML and cannot
  // be supplied by a default.
  circle->SetExtrusion({0, 0, -1});
  AddTo(doc, model, std::move(circle));
  auto arc = Make<TkvDXFArc>();
  arc->SetPoint({6, 6, 0});
  arc->SetRadius(1);
  arc->SetStartAngle(30);
  arc->SetEndAngle(120);
  AddTo(doc, model, std::move(arc));
  auto ellipse = Make<TkvDXFEllipse>();
  ellipse->SetPoint({8, 8, 0});
  ellipse->SetRadPt({2, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetStartAngle(0);
  ellipse->SetEndAngle(360);
  AddTo(doc, model, std::move(ellipse));
  auto text = Make<TkvDXFText>();
  text->SetPoint({1, 9, 0});
  text->SetText(u"Hello");
  text->SetHeight(1.25);
  text->SetRotation(15);
  text->SetStyle(notes);
  AddTo(doc, model, std::move(text));
  auto shape = Make<TkvDXFShape>();
  shape->SetPoint({3, 9, 0});
  AddTo(doc, model, std::move(shape));
  auto insert = Make<TkvDXFInsert>();
  insert->SetPoint({20, 20, 0});
  insert->SetBlock(b1);
  insert->SetScale({2, 2, 1});
  insert->SetAngle(45);
  auto attrib = Make<TkvDXFAttrib>();
  attrib->SetTag(u"ROOM");
  attrib->SetValue(u"202");
  // The attribute is loaded only after its insert has been added to model space, and by then
  // attrib has given up its pointer, so a raw copy is kept for the Loads call below.
  TkvDXFAttrib* roomValue = attrib.get();
  EXPECT_GE(insert->AddEntity(attrib.get()), 0);
  attrib.release();
  AddTo(doc, model, std::move(insert));
  doc->Loads(roomValue);
  auto minsert = Make<TkvCADMInsert>();
  // Refers to the same block as the insert above, so two entities must find B1 again by reference
  // after a read. The array has 3 columns and 2 rows, which makes 6 places.
  minsert->SetBlock(b1);
  minsert->SetNumCols(3);
  minsert->SetNumRows(2);
  minsert->SetColSpacing(5);
  minsert->SetRowSpacing(4);
  AddTo(doc, model, std::move(minsert));
  auto mtext = Make<TkvDXFMText>();
  mtext->SetPoint({4, 12, 0});
  mtext->SetHeight(0.75);
  mtext->SetRectWidth(12);
  // The C++ literal holds a single backslash: \P is the paragraph break of multiline text, so this
  // is one string with two paragraphs. The round trip must keep the code itself and not turn it
  // into a line break.
  mtext->SetText(u"First\\PSecond");
  mtext->SetStyle(notes);
  AddTo(doc, model, std::move(mtext));

  // A dictionary variable in OBJECTS, a UCS on the paper layout, header values.
  auto variable = Make<TkvDXFDictionaryVar>();
  variable->SetName(u"DIMASSOC");
  variable->SetValue(u"2");
  AddTo(doc, doc->GetSection(csObjects), std::move(variable));
  auto material = Make<TkvDXFMaterial>();
  material->SetName(u"Steel");
  AddTo(doc, doc->GetSection(csObjects), std::move(material));
  // Guards the index LayoutsCount() - 1 below. A failed ASSERT returns from this helper only, not
  // from the test that called it, so the test would go on with a drawing that lacks everything
  // from here down.
  ASSERT_GT(doc->LayoutsCount(), 0);
  doc->GetLayout(doc->LayoutsCount() - 1)->SetUCSOrigin({1, 2, 3});

  // A saved view of the model window and a viewport (the document has no sheet: model space takes it).
  auto vport = Make<TkvDXFVport>();
  vport->SetName(u"SAVED");
  vport->SetCircleZoomPercent(500);
  vport->SetViewCenterPoint({5, 6, 0});
  vport->SetViewHeight(40);
  vport->SetViewTwistAngle(10);
  vport->SetUCSVP(true);
  AddTo(doc, doc->GetSection(csVPorts), std::move(vport));
  auto viewport = Make<TkvDXFViewport>();
  viewport->SetPSpaceCenter({5, 5, 0});
  viewport->SetPSpaceWidth(8);
  viewport->SetPSpaceHeight(6);
  viewport->SetMSpaceCenter({3, 3, 0});
  viewport->SetMSpaceHeight(12);
  viewport->SetViewTwistAngle(30);
  // This 2 is not meant to survive: the round-trip test expects 0, since the viewport stands in
  // model space.
  viewport->SetStatusField(2);
  viewport->SetThisID(2);
  viewport->SetClippingBoundaryHandle(0x2A);
  AddTo(doc, model, std::move(viewport));
  // The header comes last because it refers by name to the layer, text style, line type and
  // dimension style made above. On reading, a current layer that does not exist is refused, as the
  // refusal table shows.
  TkvHeadVarStruct& h = doc->HeadVarStructRef();
  h.LTScale = 2.5;
  h.PointDisplayMode = 35;
  h.CLayer = u"Walls";
  h.TextStyle = u"NOTES";
  h.CELType = u"DASHED";
  h.DimStyle = u"DIMS";
  // The header keeps its own copy of the dimension values. Copying them from DIMS keeps it in step
  // with the style it names as current; reading DimStyle brings the style's values into the header
  // as well.
  h.DimProps = dims->GetDimProps();
  h.InsBase = {1, 2, 3};
  h.ExtMim = {-1, -2, 0};
  h.ExtMax = {30, 40, 0};
}

// Every object under AObject: its class, name and handle, depth first.
void Describe(const TkvDXFEntity* AObject, std::vector<std::string>& AOut, int ADepth = 0)
{
  // One string for each object, parent before children: as many spaces as its depth, then class,
  // name and handle. With the depth in the text, the same objects nested in another way compare as
  // different.
  AOut.push_back(std::string(ADepth, ' ') + AObject->ClassType()->Name + " " + UnicodeToUtf8(AObject->GetName()) + " " +
                 std::to_string(AObject->GetHandle()));
  // The return stands after the push, so the layout itself is still listed and only its children
  // are left out.
  if (EntityAs<TkvDXFLayout>(const_cast<TkvDXFEntity*>(AObject))) return;  // its children are its block's
  for (int i = 0; i < AObject->GetCount(); ++i)
    if (const TkvDXFEntity* child = AObject->GetEntity(i)) Describe(child, AOut, ADepth + 1);
}

// Covers classes, names, handles and nesting in three sections. Other attributes and the header
// are not in these lines, so the round-trip test compares the written text and checks header
// fields separately.
std::vector<std::string> DescribeDocument(TkvDXFConverter* ADoc)
{
  std::vector<std::string> out;
  for (TConvSection s : {csTables, csBlocks, csObjects}) Describe(ADoc->GetSection(s), out);
  return out;
}

}  // namespace

TEST(XMLDocument, RoundTripGivesTheSameTreeNamesHandlesAndHeader)
{
  auto source = NewDocument();
  BuildDrawing(source.get());
  // Both writes in this test must use the same mode, or the final comparison of the two texts
  // would fail for that reason alone.
  const TkvXMLModes mode{xmAddSubEntities, xmAddSectionEntities};
  const UnicodeString text = WriteDocument(source.get(), mode);

  // The target already has its standard content, so the read has to find those objects by name and
  // update them. If it added second copies instead, the list from DescribeDocument would be longer
  // than the source's.
  auto target = NewDocument();
  TkvParser parser;
  TkvNodeSample* drawing = FirstElement(parser, text);
  ASSERT_NE(drawing, nullptr);
  TResult result;
  // FromXML answers 0 when the read ran through and 1 when it was stopped. Everything below
  // depends on a full read, hence ASSERT.
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), &result), 0);

  EXPECT_EQ(DescribeDocument(target.get()), DescribeDocument(source.get()));
  // Written again, the new document gives the same text: every attribute of every object came back.
  EXPECT_EQ(UnicodeToUtf8(WriteDocument(target.get(), mode)), UnicodeToUtf8(text));

  const TkvHeadVarStruct& h = target->HeadVarStruct();
  EXPECT_EQ(h.LTScale, 2.5);
  EXPECT_EQ(h.PointDisplayMode, 35);
  EXPECT_EQ(h.CLayer, u"Walls");
  EXPECT_EQ(h.TextStyle, u"NOTES");
  EXPECT_EQ(h.DimStyle, u"DIMS");
  EXPECT_EQ(h.DimProps.Dec, 3);
  EXPECT_EQ(h.InsBase.Z, 3);
  EXPECT_EQ(h.ExtMax.Y, 40);

  // Thirteen entities come before the insert, from the line at 0 to the shape at 12; the block
  // array follows at 14.
  const auto* insert = EntityAs<TkvDXFInsert>(target->GetSection(csEntities)->GetEntity(13));
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(insert->GetBlock(), nullptr);
  EXPECT_EQ(insert->GetBlock()->GetName(), u"B1");
  EXPECT_EQ(insert->GetAngle(), 45);
  ASSERT_EQ(insert->GetCount(), 1);
  // The block's definition of ROOM holds "101" and the attribute on the insert "202". Finding
  // "202" shows that the value came from the insert and not from the definition.
  EXPECT_EQ(EntityAs<TkvDXFAttrib>(insert->GetEntity(0))->GetValue(), u"202");
  const auto* mtext = EntityAs<TkvDXFMText>(target->GetSection(csEntities)->GetEntity(15));
  ASSERT_NE(mtext, nullptr);
  EXPECT_EQ(mtext->GetText(), u"First\\PSecond");
  EXPECT_EQ(mtext->GetHeight(), 0.75);
  EXPECT_EQ(mtext->GetRectWidth(), 12);
  EXPECT_EQ(mtext->GetStyle()->GetName(), u"NOTES");
  EXPECT_NE(mtext->GetBlock()->GetCount(), 0);  // its own block of runs, built again
  const auto* vport = EntityAs<TkvDXFVport>(target->GetSection(csVPorts)->FindEntByName(u"SAVED"));
  ASSERT_NE(vport, nullptr);
  EXPECT_EQ(vport->GetCircleZoomPercent(), 500);
  EXPECT_EQ(vport->GetViewCenterPoint().Y, 6);
  EXPECT_EQ(vport->GetViewHeight(), 40);
  EXPECT_EQ(vport->GetUCSOrigin().Z, 1);
  EXPECT_TRUE(vport->GetUCSVP());
  const auto* viewport = EntityAs<TkvDXFViewport>(target->GetSection(csEntities)->GetEntity(16));
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->GetThisID(), 2);
  EXPECT_EQ(viewport->GetPSpaceWidth(), 8);
  EXPECT_EQ(viewport->GetMSpaceHeight(), 12);
  EXPECT_EQ(viewport->GetViewTwistAngle(), 30);
  EXPECT_EQ(viewport->GetStatusField(), 0);  // a viewport in model space is off
  EXPECT_TRUE(viewport->IsOff());
  EXPECT_EQ(viewport->GetClippingBoundaryHandle(), 0x2Au);
  // The centre X of 5 plus half the width of 8 gives 5 + 4 = 9.
  EXPECT_EQ(viewport->GetRect().Right, 9);  // loaded again: the sheet rectangle
  const auto* layer = EntityAs<TkvDXFLayer>(target->GetSection(csLayers)->FindEntByName(u"Walls"));
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->GetLocked());
  EXPECT_EQ(layer->GetLineType()->GetName(), u"DASHED");

  // The standard content was found again and updated, the rest created; the only reports are of computed values
  // that are written but not read.
  EXPECT_GT(result.Count(u"Created"), 20);
  // Lower bounds and not exact counts, so that a change to the standard content does not break the
  // test.
  EXPECT_GT(result.Count(u"Updated"), 10);
  // The loop checks in one direction: each report must be in this set, but a member of the set
  // need not be reported. An attribute that is written and then not understood by its reader
  // therefore fails here with its name.
  const std::set<UnicodeString> computed{u"Unsupported Attribute Length", u"Unsupported Attribute Angle",
                                         u"Unsupported Attribute Area", u"Unsupported Attribute Height"};
  for (const UnicodeString& m : result.Messages()) EXPECT_TRUE(computed.count(m)) << UnicodeToUtf8(m);
}

TEST(XMLDocument, ReadIntoAnEmptyModelCreatesTheEntitiesAndReportsUnknownAttributes)
{
  auto source = NewDocument();
  BuildDrawing(source.get());
  auto target = NewDocument();
  // Model space alone, as loose elements: the document wraps them into its ENTITIES section.
  TkvParser out;
  TkvNode* root = out.CreateRootNode(u"Loose", false);
  const TkvDXFEntity* model = source->GetSection(csEntities);
  // Each entity writes itself with its own children. No section and no model-space block is put
  // around them, which leaves the wrapping to the reading document.
  for (int i = 0; i < model->GetCount(); ++i) model->GetEntity(i)->ToXML(root, {xmAddSubEntities});
  // The unknown attribute goes on the first element, the line. GetChildNode returns the more
  // general node type, hence the cast to the one that can be changed.
  static_cast<TkvNode*>(root->GetChildNode(0))->AddAttribNV(u"Bogus", u"1");
  TkvParser in;
  TkvNodeSample* loose = FirstElement(in, out.SaveToString());
  TResult result;
  ASSERT_EQ(target->FromXML(loose, &result), 0);
  EXPECT_EQ(target->GetSection(csEntities)->GetCount(), model->GetCount());
  // Model space holds 17 entities, so 18 are expected. The vertices of the two polylines add
  // nothing to the count.
  EXPECT_EQ(result.Count(u"Created"), model->GetCount() + 1);  // and the insert's attribute
  // Kept in a variable because Messages() returns a new vector each time, and begin() and end()
  // have to come from the same one.
  const auto messages = result.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), u"Unsupported Attribute Bogus"), messages.end());
  // The line ran from (1,1) to (5,4). Its end point is intact, so the unknown attribute on the
  // same element was reported without disturbing the others.
  EXPECT_EQ(EntityAs<TkvDXFLine>(target->GetSection(csEntities)->GetEntity(0))->GetPoint1().Y, 4);
}

TEST(XMLHeader, RefusalTable)
{
  // One row is the attributes to read, the answer of FromXML and a test of the header afterwards.
  // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
  struct TCase {
    const char16_t* Attributes;
    int Answer;
    bool (*Check)(const TkvHeadVarStruct&);
  };
  // A refused value must leave the field as it was in a new document, so most rows that answer 1
  // compare with the default, such as 1.0 for LTScale. CELWeight is given in hundredths: "35" is
  // stored as 0.35, while "7" is refused.
  const TCase cases[] = {
      {u"LTScale=\"0\"", 1, [](const TkvHeadVarStruct& h) { return h.LTScale == 1.0; }},
      {u"LTScale=\"-1\"", 1, [](const TkvHeadVarStruct& h) { return h.LTScale == 1.0; }},
      {u"LTScale=\"2.5\"", 0, [](const TkvHeadVarStruct& h) { return h.LTScale == 2.5; }},
      {u"PDMODE=\"35\"", 0, [](const TkvHeadVarStruct& h) { return h.PointDisplayMode == 35; }},
      {u"PDMODE=\"5\"", 1, [](const TkvHeadVarStruct& h) { return h.PointDisplayMode == 0; }},
      {u"CLayer=\"NoSuchLayer\"", 1, [](const TkvHeadVarStruct& h) { return h.CLayer == u"0"; }},
      {u"CLayer=\"0\"", 0, [](const TkvHeadVarStruct& h) { return h.CLayer == u"0"; }},
      {u"DimDec=\"9\"", 1, [](const TkvHeadVarStruct& h) { return h.DimProps.Dec == DefaultHeadVars.DimProps.Dec; }},
      {u"DimAlt=\"1\"", 0, [](const TkvHeadVarStruct& h) { return h.DimProps.Alt; }},
      {u"DimAsz=\"-0.5\"", 1, [](const TkvHeadVarStruct& h) { return h.DimProps.Asz >= 0; }},
      {u"InsUnits=\"21\"", 1, [](const TkvHeadVarStruct& h) { return h.InsUnits == DefaultHeadVars.InsUnits; }},
      {u"CELWeight=\"7\"", 1, [](const TkvHeadVarStruct& h) { return h.CELWeight == DefaultHeadVars.CELWeight; }},
      {u"CELWeight=\"35\"", 0, [](const TkvHeadVarStruct& h) { return h.CELWeight == 0.35; }},
      // A refusal stops the read: PDMODE after it keeps its value.
      {u"LTScale=\"0\" PDMODE=\"35\"", 1, [](const TkvHeadVarStruct& h) { return h.PointDisplayMode == 0; }},
      // The arrow blocks are not the header's: reported as unsupported, and the read goes on.
      {u"DimBlk=\"1\" PDMODE=\"33\"", 0, [](const TkvHeadVarStruct& h) { return h.PointDisplayMode == 33; }},
  };
  for (const TCase& c : cases) {
    // A new document for each row, because the checks compare with starting values: after the row
    // that sets LTScale to 2.5, a row that expects a default could no longer be trusted to start
    // from it.
    auto doc = NewDocument();
    doc->LayerByName(u"0");
    TkvParser parser;
    TkvNodeSample* node =
        FirstElement(parser, u"<cstSectionHeader Name=\"HEADER\" " + UnicodeString(c.Attributes) + u"/>");
    TResult result;
    const int answer = doc->HeaderSection()->FromXML(node, &result);
    EXPECT_EQ(answer, c.Answer) << UnicodeToUtf8(c.Attributes);
    EXPECT_TRUE(c.Check(doc->HeadVarStruct())) << UnicodeToUtf8(c.Attributes);
    // A refused value and an attribute that is not the header's are both reported.
    const bool unsupported = UnicodeString(c.Attributes).find(u"DimBlk") != UnicodeString::npos;
    // One report for a refusal or for the arrow block, otherwise none. The row with LTScale="0"
    // and PDMODE="35" also gives one, because the read ends before it reaches the second
    // attribute.
    EXPECT_EQ(result.Messages().size(), (c.Answer == 1 || unsupported) ? 1u : 0u) << UnicodeToUtf8(c.Attributes);
  }
}

TEST(XMLHeader, DimensionAttributesChangeTheCurrentDimensionStyle)
{
  auto doc = NewDocument();
  TkvDXFDimensionStyle* dims = doc->DimensionStyleByName(u"DIMS");
  // Gap is not among the attributes read below. Finding 0.5 in the header afterwards shows that
  // naming the style brought all its values in, not just those listed in the XML.
  dims->DimPropsRef().Gap = 0.5;
  doc->StyleByName(u"NOTES");
  TkvParser parser;
  // DimStyle stands first, so DIMS is already the current style when the two attributes after it
  // are applied; they must then reach both the header and DIMS.
  TkvNodeSample* node = FirstElement(parser, u"<cstSectionHeader DimStyle=\"DIMS\" DIMTXSTY=\"NOTES\" DimTxt=\"3\"/>");
  ASSERT_EQ(doc->HeaderSection()->FromXML(node, nullptr), 0);
  EXPECT_EQ(doc->HeadVarStruct().DimStyle, u"DIMS");
  EXPECT_EQ(doc->HeadVarStruct().DimProps.Gap, 0.5);
  EXPECT_EQ(doc->HeadVarStruct().DimTextStyle, u"NOTES");
  EXPECT_EQ(dims->GetTextStyle()->GetName(), u"NOTES");
  EXPECT_EQ(dims->GetDimProps().Txt, 3);
}

TEST(XMLHeader, ZeroExtentsTakeTheFirstLayoutsBox)
{
  auto doc = NewDocument();
  auto line = Make<TkvDXFLine>();
  line->SetPoint({-2, 1, 0});
  line->SetPoint1({6, 5, 0});
  AddTo(doc.get(), doc->GetSection(csEntities), std::move(line));
  doc->DoExtents();
  // Cleared after DoExtents, so the numbers written below have to come from the layout's box. The
  // line from (-2,1) to (6,5) gives exactly "-2,1" and "6,5"; a Z of zero is left out.
  doc->HeadVarStructRef().ExtMim = {};
  doc->HeadVarStructRef().ExtMax = {};
  TkvNode parent;
  TkvNode* header = doc->HeaderSection()->ToXML(&parent, {});
  EXPECT_EQ(header->GetAttributeByName(u"EXTMIN")->ValueAsStr(), u"-2,1");
  EXPECT_EQ(header->GetAttributeByName(u"ExtMax")->ValueAsStr(), u"6,5");
  // Only the header's attributes are written; help mode without a document writes the default record.
  EXPECT_EQ(header->GetAttributeByName(u"Layer"), nullptr);
  TObjectPtr<TkvDXFSectionHeader> detached(new TkvDXFSectionHeader());
  TkvNode* empty = detached->ToXML(&parent, {});
  // Without a document and without help mode there are no values to write, so the element is made
  // but stays bare.
  EXPECT_EQ(empty->GetAttributeNodesCount(), 0);
  TkvNode* help = detached->ToXML(&parent, {xmCallHelp});
  EXPECT_NE(help->GetAttributeByName(u"LTScale"), nullptr);
  EXPECT_EQ(help->GetAttributeByName(u"LTScale")->ValueAsStr(), u"");
}

TEST(XMLEntities, WithoutDocumentOrWithTwoChildrenAnswersOne)
{
  TkvParser parser;
  // The section takes a single child, the model-space block. Two blocks are refused as a whole:
  // one report, and model space stays empty.
  TkvNodeSample* two = FirstElement(parser, u"<cstSectionEntities><cstBlock/><cstBlock/></cstSectionEntities>");
  TObjectPtr<TkvDXFSectionEntities> detached(new TkvDXFSectionEntities());
  // Also shows that a read that fails does not need a result collector.
  EXPECT_EQ(detached->FromXML(two, nullptr), 1);
  auto doc = NewDocument();
  TResult result;
  EXPECT_EQ(doc->EntitiesSection()->FromXML(two, &result), 1);
  EXPECT_EQ(result.Messages().size(), 1u);
  EXPECT_EQ(doc->GetSection(csEntities)->GetCount(), 0);
}

TEST(XMLDocument, AnElementOfAClassThatCannotStandWhereItIsFailsTheRead)
{
  // Model space holding a section (writing it back used to recurse without end) or a layout that shows model space
  // (the load walk used to grow without end); a block among entities, an entity in a table, a dictionary in BLOCKS.
  const auto inModelSpace = [](const char16_t* AChild) {
    // A good line stands before the child under test, so the container has already accepted
    // something when it meets the element it must refuse.
    return u"<Drawing><cstConverter><cstSectionEntities Name=\"ENTITIES\"><cstBlock Name=\"*MODEL_SPACE\">"
           u"<SubEntities><cstLine/>" +
           UnicodeString(AChild) + u"</SubEntities></cstBlock></cstSectionEntities></cstConverter></Drawing>";
  };
  // Entry c here belongs to entry c of messages and of answers. The loop runs over the length of
  // texts alone, so a new case must be added to all three arrays, or the other two are read past
  // their end.
  const UnicodeString texts[] = {
      inModelSpace(u"<cstSectionEntities><cstLine/></cstSectionEntities>"),
      inModelSpace(u"<cstLayout PaperSpaceBlock=\"*MODEL_SPACE\"/>"),
      inModelSpace(u"<cstBlock Name=\"INNER\"/>"),
      u"<Drawing><cstConverter><cstSectionTables Name=\"TABLES\"><SubEntities><cstTable Name=\"LAYER\">"
      u"<SubEntities><cstLine/></SubEntities></cstTable></SubEntities></cstSectionTables></cstConverter></Drawing>",
      u"<Drawing><cstConverter><cstSectionBlocks Name=\"BLOCKS\"><SubEntities><cstDictionary Name=\"D\"/>"
      u"</SubEntities></cstSectionBlocks></cstConverter></Drawing>",
  };
  const char16_t* messages[] = {u"Unsupported Child cstSectionEntities", u"Unsupported Child cstLayout",
                                u"Unsupported Child cstBlock", u"Unsupported Child cstLine",
                                u"Unsupported Child cstDictionary"};
  // The container that met the element stops its read and answers 1; the read of the document stops with it, but for
  // the table: a table found by name is read in place, and its failed read does not stop TABLES.
  const int answers[] = {1, 1, 1, 0, 1};
  for (size_t c = 0; c < std::size(texts); ++c) {
    auto doc = NewDocument();
    // Counted before the read and compared after it: the line inside the LAYER table and the
    // dictionary inside BLOCKS must not leave anything behind in those containers.
    const int layers = doc->GetSection(csLayers)->GetCount();
    const int blocks = doc->GetSection(csBlocks)->GetCount();
    TkvParser parser;
    TkvNodeSample* drawing = FirstElement(parser, texts[c]);
    ASSERT_NE(drawing, nullptr);
    TResult result;
    EXPECT_EQ(doc->FromXML(drawing->GetChildNode(0), &result), answers[c]) << c;
    const auto reported = result.Messages();
    EXPECT_NE(std::find(reported.begin(), reported.end(), UnicodeString(messages[c])), reported.end()) << c;
    const TkvDXFGroup* model = doc->GetSection(csEntities);
    for (const TkvDXFEntity* child : *model) EXPECT_TRUE(IsDrawingEntityKind(child)) << c;
    EXPECT_EQ(doc->GetSection(csLayers)->GetCount(), layers) << c;
    EXPECT_EQ(doc->GetSection(csBlocks)->GetCount(), blocks) << c;
    // The model can be loaded and written back.
    LoadConverterEntities(doc.get());
    EXPECT_FALSE(WriteDocument(doc.get(), {xmAddSubEntities, xmAddSectionEntities}).empty()) << c;
  }
}

TEST(XMLDocument, ANewChildThatWouldHoldItsOwnContainerIsRefused)
{
  // A dictionary that a program put into a block, and a layout read into that dictionary showing the block: the
  // layout would hold the dictionary that holds it.
  auto doc = NewDocument();
  // The block is named and added to BLOCKS before the read, so that the layout's
  // PaperSpaceBlock="B" has a block to find. The raw pointers stay usable because the containers
  // keep the objects.
  auto* block = new TkvDXFBlock();
  block->SetName(u"B");
  doc->GetSection(csBlocks)->AddEntity(block);
  auto* dictionary = new TkvDXFDictionary();
  dictionary->SetName(u"D");
  block->AddEntity(dictionary);
  TkvParser parser;
  TkvNodeSample* node = FirstElement(
      parser, u"<cstDictionary><SubEntities><cstLayout Name=\"L\" PaperSpaceBlock=\"B\"/></SubEntities>"
              u"</cstDictionary>");
  TResult result;
  // The read starts at the dictionary itself and not at the document, because the nesting was
  // built by calls and not read from XML.
  EXPECT_EQ(dictionary->FromXML(node, &result), 1);
  EXPECT_EQ(dictionary->GetCount(), 0);
  // The refusal must also undo or avoid the link from the block to the layout, not just keep the
  // layout out of the dictionary.
  EXPECT_EQ(block->GetLayout(), nullptr);
  EXPECT_EQ(result.Messages(), std::vector<UnicodeString>{u"Unsupported Child cstLayout"});
}

TEST(XMLDocument, AModelNestedDeeperThanTheReaderTakesIsNotWritten)
{
  // A chain of nested dictionaries is written and read back; a chain of 20,000 fails to be written with an error (the
  // writer used to recurse once per level until the stack ran out).
  const auto chainDocument = [](int ADepth) {
    auto doc = NewDocument();
    auto* top = new TkvDXFDictionary();
    top->SetName(u"CHAIN");
    doc->GetSection(csObjects)->AddEntity(top);
    TkvDXFEntity* parent = top;
    // Starts at 1 because the top dictionary is the first level: a depth of 200 means CHAIN and
    // 199 dictionaries below it.
    for (int i = 1; i < ADepth; ++i) {
      auto* dictionary = new TkvDXFDictionary();
      dictionary->SetName(u"D");
      parent->AddEntity(dictionary);
      parent = dictionary;
    }
    return doc;
  };
  const auto chainDepth = [](TkvDXFConverter* ADoc) {
    int depth = 0;
    // Follows the first child in a loop and not by recursion, so the depth of the chain does not
    // matter here. The answer is 0 if CHAIN is not found.
    for (const TkvDXFEntity* e = ADoc->GetSection(csObjects)->FindEntByName(u"CHAIN"); e;
         e = e->GetCount() > 0 ? e->GetEntity(0) : nullptr)
      ++depth;
    return depth;
  };
  const TkvXMLModes mode{xmAddSubEntities};
  auto readable = chainDocument(200);
  const UnicodeString text = WriteDocument(readable.get(), mode);
  auto target = NewDocument();
  TkvParser parser;
  TkvNodeSample* drawing = FirstElement(parser, text);
  ASSERT_NE(drawing, nullptr);
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), nullptr), 0);
  EXPECT_EQ(chainDepth(target.get()), 200);

  auto deep = chainDocument(20000);
  // The parser inside WriteDocument is a local object, so the half-built tree is dropped when the
  // exception passes through.
  EXPECT_THROW(WriteDocument(deep.get(), mode), plat::EWriteError);
  EXPECT_EQ(WriteDocument(readable.get(), mode), text);  // a failed write leaves no trace in the next one
}

TEST(XMLExtendedHandles, KeysAndHandles)
{
  auto doc = NewDocument();
  TkvConverterExtented& table = *doc->ConvExtended();
  EXPECT_EQ(table.RestoreHandle(u"door@7"), 0u);  // never saved
  // A key has one of two forms: "$" and a hexadecimal handle, which is returned directly, or a
  // name, "@" and an index into the table of saved handles. An unused index and one beyond the
  // table both give 0.
  EXPECT_EQ(table.RestoreHandle(u"$1F"), 0x1Fu);  // a plain handle
  TkvDXFEntity* layer = doc->LayerByName(u"Walls");
  TkvDXFEntity* other = doc->LayerByName(u"Doors");
  table.SaveHandle(u"x@250", layer);  // beyond the table: nothing recorded
  EXPECT_EQ(table.RestoreHandle(u"x@250"), 0u);
  table.SaveHandle(u"door@7", layer);
  // Saved as "door@7" and found as "any@7": only the number after the "@" selects the entry, and
  // the text before it is ignored.
  EXPECT_EQ(table.RestoreHandle(u"any@7"), layer->GetHandle());
  table.SaveHandle(u"door@7", other);  // a second save overwrites
  EXPECT_EQ(table.RestoreHandle(u"door@7"), other->GetHandle());
  bool malformed = false;
  // The answer 0 is the same as for a key that was never saved, so the flag is the only way for a
  // caller to tell a malformed key apart. The inner check runs inside EXPECT_NO_THROW, which
  // covers both the value and the absence of an exception.
  EXPECT_NO_THROW(EXPECT_EQ(table.RestoreHandle(u"abc@x", &malformed), 0u));
  EXPECT_TRUE(malformed);
  EXPECT_FALSE(table.SaveHandle(u"abc@x", layer));
  EXPECT_THROW(TkvConverterExtented(nullptr), EkvConverterExtented);
}

TEST(XMLExtendedHandles, MalformedKeyInXMLIsReportedAndTheReadGoesOn)
{
  auto doc = NewDocument();
  TkvParser parser;
  // The bad key is the first attribute, so the three values checked below can be right only if the
  // read went on after reporting it.
  TkvNodeSample* node =
      FirstElement(parser, u"<cstLine HandleSave=\"abc@x\" Point1=\"3,4\" LineWeight=\"0.26\" Flags=\"2\"/>");
  auto line = Make<TkvDXFLine>();
  // The table of saved handles belongs to the document, so the line needs a converter for its key
  // to be looked up, although it is never added to the document.
  line->SetConverter(doc.get());
  TResult result;
  EXPECT_EQ(line->FromXML(node, &result), 0);
  EXPECT_EQ(line->GetPoint1().X, 3);
  EXPECT_EQ(line->GetLineWeight(), 0.25);  // snapped to the standard weight
  EXPECT_EQ(line->GetFlags(), 2);
  ASSERT_EQ(result.Messages().size(), 1u);
  EXPECT_EQ(result.Messages()[0], u"value error");
  line->SetConverter(nullptr);
}

TEST(XMLEntity, RefusedValuesStopTheRead)
{
  auto doc = NewDocument();
  struct TCase {
    const char16_t* Xml;
    const char* Message;
  } cases[] = {
      {u"<cstLine LineWeight=\"-5\" Point1=\"3,4\"/>", "The lineweight value is out of range."},
      {u"<cstPolyline GlobalWidth=\"-1\" Point=\"3,4\"/>", "The globalwidth value is out of range."},
      {u"<cstLayer Name=\"a;b\" Visible=\"false\"/>", "Not the correct name."},
  };
  for (const TCase& c : cases) {
    TkvParser parser;
    TkvNodeSample* node = FirstElement(parser, c.Xml);
    // The element's name selects the class, so one loop serves a line, a polyline and a layer. The
    // entities have no converter; these refusals do not depend on a document.
    TObjectPtr<TkvDXFEntity> entity = CreateInstance<TkvDXFEntity>(GlobalkvTypes().GetClassByName(node->GetName()));
    ASSERT_NE(entity, nullptr);
    TResult result;
    EXPECT_EQ(entity->FromXML(node, &result), 1);
    ASSERT_EQ(result.Messages().size(), 1u);
    EXPECT_EQ(UnicodeToUtf8(result.Messages()[0]), c.Message);
    // Matters for the layer row, where the refused name must not have been stored. For the other
    // two rows it holds anyway.
    EXPECT_NE(entity->GetName(), u"a;b");
  }
}

TEST(XMLSample, FollowsTheHeaderAndTheCurrentDimensionStyle)
{
  TObjectPtr<TkvDXFEntitySample> detached(new TkvDXFEntitySample());
  EXPECT_EQ(detached->GetDimTextHeight(), DetachedHeadVars().DimProps.Txt);
  // Without a document the getters read the shared detached header values. The setter must leave
  // those alone, or one sample would change what the next one shows.
  detached->SetArrowSize(7);  // ignored without a document
  EXPECT_EQ(detached->GetArrowSize(), DetachedHeadVars().DimProps.Asz);

  auto doc = NewDocument();
  TkvDXFDimensionStyle* dims = doc->DimensionStyleByName(u"DIMS");
  doc->HeadVarStructRef().DimStyle = u"DIMS";
  TObjectPtr<TkvDXFEntitySample> sample(new TkvDXFEntitySample());
  sample->SetConverter(doc.get());
  std::vector<TkvPropertyType> changes;
  // Records each change in the order it is announced, which lets the test tell a refused value,
  // with no event, from one that was accepted.
  sample->SetOnAfterChange([&](TObject*, TkvPropertyType p) { changes.push_back(p); });
  sample->SetArrowSize(-1);  // refused, no event
  EXPECT_TRUE(changes.empty());
  sample->SetArrowSize(0.3);
  EXPECT_EQ(dims->GetDimProps().Asz, 0.3);  // mirrored into the current style
  sample->SetDimTextAlign(2);
  EXPECT_EQ(sample->GetDimTextAlign(), 2);
  sample->SetDimBlk2(3);
  // Sah is the switch for separate arrowheads. Choosing a second arrow has to turn it on, since
  // otherwise both ends would use the same one.
  EXPECT_TRUE(doc->HeadVarStruct().DimProps.Sah);
  EXPECT_EQ(sample->GetDimBlk2(), 3);
  // Giving the sample a layer makes that layer the current one in the header, as the setters above
  // do for dimension values.
  sample->SetLayer(doc->LayerByName(u"Walls"));
  EXPECT_EQ(doc->HeadVarStruct().CLayer, u"Walls");
  // Four accepted changes, in call order; the refused arrow size of -1 left nothing. The extra
  // parentheses keep the commas inside the braces from being taken as separators of macro
  // arguments.
  EXPECT_EQ((std::vector<TkvPropertyType>{prtArrowSize, prtDimTextAlign, prtArrowType2, prtLayer}), changes);
  TkvDXFStyle* style = doc->StyleByName(u"NOTES");
  style->SetPrimaryFont(u"fonts/romans.shx");
  sample->SetTextStyle(style);
  // The font name is the style's primary font without its extension, with the folder kept:
  // "fonts/romans.shx" becomes "fonts/romans".
  EXPECT_EQ(sample->GetFontName(), u"fonts/romans");
}
