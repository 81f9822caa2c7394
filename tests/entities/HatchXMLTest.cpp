// The XML form of hatches through the document: a hatch with every kind of edge and a dashed pattern written with
// the drawing and read back into a new document.
#include <gtest/gtest.h>

#include "HatchTestSupport.h"

namespace hatch_xml_test {

using namespace hatchtest;

// A result collector with its two report nodes.
class THatchXMLResult : public IkvResultNode {
public:
  THatchXMLResult() : Root(new TkvNode())
  {
    Root->SetFullName(u"Result");
    Updates = Root->AddChildNV(u"Updates", UnicodeString());
    Errors = Root->AddChildNV(u"Errors", UnicodeString());
  }
  TkvNode* GetResultNode() override { return Root.get(); }
  TkvNode* GetUpdateNode() override { return Updates; }
  TkvNode* GetErrorNode() override { return Errors; }
  std::vector<UnicodeString> Messages() const
  {
    std::vector<UnicodeString> out;
    for (int i = 0; i < Errors->GetChildNodesCount(); ++i)
      out.push_back(Errors->GetChildNode(i)->GetAttributeByName(u"Message")->ValueAsStr());
    return out;
  }

  TObjectPtr<TkvNode> Root;
  TkvNode* Updates;
  TkvNode* Errors;
};

UnicodeString WriteHatchDocument(TkvDXFConverter* ADoc)
{
  TkvParser parser;
  ADoc->ToXML(parser.CreateRootNode(u"Drawing", true), TkvXMLModes{xmAddSubEntities, xmAddSectionEntities});
  return parser.SaveToString();
}

// The first hatch of the document's model space.
TkvCADHatch* FirstHatch(TkvDXFConverter* ADoc)
{
  const TkvDXFEntity* model = ADoc->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* hatch = EntityAs<TkvCADHatch>(model->GetEntity(i))) return hatch;
  return nullptr;
}

TObjectPtr<TkvCADHatch> HatchWithEveryEdgeKind()
{
  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  // An outer path of a line, a circular arc, a line and an elliptic arc.
  Tkv2DBoundaryList* outer = hatch->AddBoundaryList(7);
  outer->Add(Line(0, 0, 10, 0));
  outer->Add(Arc(10, 5, 5, -90, 90, true));
  outer->Add(Line(10, 10, 0, 10));
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetCenterPoint({0, 5});
  ellipse->SetMajorPoint({0, 5});
  ellipse->SetRadius(0.4);
  ellipse->SetIsAngleInParam(false);
  ellipse->SetCounterClockWise(true);
  ellipse->SetStartParam(0);
  ellipse->SetEndParam(180);
  outer->Add(ellipse);
  // An island as a polyline path with a bulge.
  Tkv2DBoundaryList* island = hatch->AddBoundaryList(0x12);
  auto* polyline = new Tkv2DPolyline();
  polyline->AddVertex({3, 3});
  polyline->AddVertex({6, 3});
  polyline->AddBulge(0.5);
  polyline->AddVertex({6, 6});
  polyline->AddVertex({3, 6});
  polyline->SetClosed(true);
  island->Add(polyline);
  // A spline closed by a line.
  Tkv2DBoundaryList* lobe = hatch->AddBoundaryList(1);
  auto* spline = new Tkv2DSpline();
  spline->SetDegree(3);
  for (const TF2DPoint& p : {TF2DPoint{20, 0}, {22, 6}, {28, 6}, {30, 0}}) spline->AddControl(p);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  lobe->Add(spline);
  lobe->Add(Line(30, 0, 20, 0));

  hatch->SetHatchName(u"MIXED");
  PkvHatchPatternData dashed = hatch->AddPatternData({0.5, 0.25, 0}, 1, 45);
  dashed->Offset = {-0.5, 0.5, 0};
  dashed->IsDash = true;
  dashed->DashNum = 2;
  dashed->Lines = std::make_unique<TkvDoubleList>();
  dashed->Lines->Add(1);
  dashed->Lines->Add(-0.5);
  PkvHatchPatternData plain = hatch->AddPatternData({0, 0, 0}, 1, 0);
  plain->Offset = {0, 1.5, 0};
  hatch->SetElevation({0, 0, 2.5});
  hatch->SetLineWeight(0.5);
  hatch->SetColorCAD({acIndexColor, 3, {}});
  return hatch;
}

TEST(HatchXML, EveryEdgeKindThroughTheDocumentAndBack)
{
  auto source = NewHatchDocument();
  TkvCADHatch* original = AddToModel(source.get(), HatchWithEveryEdgeKind());
  ASSERT_EQ(original->Boundaries().size(), 3u);
  ASSERT_GT(original->ParsedLines()->Count(), 0);
  // The model layout loads again, as it does after a read, so that the header's extents take the hatch in.
  ASSERT_GT(source->LayoutsCount(), 0);
  source->Loads(source->GetLayout(0));
  const UnicodeString text = WriteHatchDocument(source.get());
  for (const char16_t* name : {u"cstHatch", u"Boundaries", u"Pattrens", u"Pattren", u"csthLine", u"csthArc",
                               u"csthEllipse", u"csthPolyline", u"csthSpline"})
    EXPECT_NE(text.find(name), UnicodeString::npos) << UnicodeToUtf8(name);

  auto target = NewHatchDocument();
  TkvParser parser;
  parser.LoadFromString(text);
  TkvNodeSample* drawing = nullptr;
  for (int i = 0; i < parser.ROOT().Count() && !drawing; ++i)
    if (parser.ROOT().GetNode(i)->GetNodeType() == ntElement) drawing = parser.ROOT().GetNode(i);
  ASSERT_NE(drawing, nullptr);
  THatchXMLResult result;
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), &result), 0);
  // The hatch name is written for readers of the form and rebuilt from the pattern; the line of the standard arrow
  // block reports its measures, which it writes for readers and computes from its points. Nothing else is reported.
  for (const UnicodeString& m : result.Messages())
    EXPECT_TRUE(m == u"Unsupported Attribute HatchName" || m == u"Unsupported Attribute Length" ||
                m == u"Unsupported Attribute Angle")
        << UnicodeToUtf8(m);

  TkvCADHatch* read = FirstHatch(target.get());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(IsExactClass(read, TkvCADHatch::StaticClass()));
  ASSERT_EQ(read->BoundaryDataCount(), original->BoundaryDataCount());
  for (int i = 0; i < original->BoundaryDataCount(); ++i)
    EXPECT_TRUE(read->GetBoundaryData(i)->IsBoundaryEqual(original->GetBoundaryData(i))) << i;
  EXPECT_EQ(read->GetHatchName(), u"MIXED");
  EXPECT_EQ(read->GetElevation().Z, 2.5);
  EXPECT_EQ(read->GetLineWeight(), 0.5);
  EXPECT_EQ(read->GetColorCAD().Color, 3u);
  const TkvCADHatchPatternData* pattern = read->HatchPatternData();
  ASSERT_EQ(pattern->PatternCount(), 2);
  const PkvHatchPatternData dashed = pattern->GetPattern(0);
  EXPECT_EQ(dashed->LineAngle, 45);
  EXPECT_EQ(dashed->BaseP.X, 0.5);
  EXPECT_EQ(dashed->Offset.X, -0.5);
  EXPECT_TRUE(dashed->IsDash);
  EXPECT_EQ(dashed->DashNum, 2);
  ASSERT_NE(dashed->Lines, nullptr);
  ASSERT_EQ(dashed->Lines->Count(), 2);
  EXPECT_EQ(dashed->Lines->List()[1], -0.5);
  EXPECT_EQ(pattern->GetPattern(1)->Lines, nullptr);
  // Loaded again: the same boundary polylines and pattern segments.
  ASSERT_EQ(read->Boundaries().size(), original->Boundaries().size());
  for (size_t i = 0; i < read->Boundaries().size(); ++i)
    EXPECT_TRUE(SamePoints(PointsOf(*read->Boundaries()[i]), PointsOf(*original->Boundaries()[i]))) << i;
  EXPECT_EQ(read->ParsedLines()->Count(), original->ParsedLines()->Count());
  // Written again: the same text.
  EXPECT_EQ(UnicodeToUtf8(WriteHatchDocument(target.get())), UnicodeToUtf8(text));
}

TEST(HatchXML, HelpModeWritesTemplates)
{
  RegisterHatchClasses();
  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  TkvParser parser;
  TkvNode* node = hatch->ToXML(parser.CreateRootNode(u"Root", false), TkvXMLModes{xmCallHelp});
  ASSERT_NE(node, nullptr);
  const TkvNodeSample* boundaries = node->GetChildNode(0);
  ASSERT_NE(boundaries, nullptr);
  EXPECT_EQ(boundaries->GetName(), u"Boundaries");
  ASSERT_EQ(boundaries->GetChildNodesCount(), 1);
  EXPECT_EQ(boundaries->GetChildNode(0)->GetName(), u"Boundary");
  // The pattern is written with no modes: its families, none here.
  const TkvNodeSample* patterns = node->GetChildNode(1);
  ASSERT_NE(patterns, nullptr);
  EXPECT_EQ(patterns->GetName(), u"Pattrens");
  EXPECT_EQ(patterns->GetChildNodesCount(), 0);
  EXPECT_NE(node->GetAttributeByName(u"Elevation"), nullptr);
  EXPECT_EQ(node->GetAttributeByName(u"Elevation")->ValueAsStr(), u"");
}

}  // namespace hatch_xml_test
