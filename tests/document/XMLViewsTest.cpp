// The XML form of viewports and external references: values that do not read are reported and skipped, a resolved
// clipping boundary keeps its link, and a different file name loads the reference again through its own search.
#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include "XrefTestClasses.h"
#include "document/DXFConv.h"
#include "support/TestSupport.h"

using qtest::U;

namespace {


// Collects the messages of a read.
class TErrors : public IkvResultNode {
public:
  TErrors() : Root(new TkvNode()) { Errors = Root->AddChildNV(u"Errors", UnicodeString()); }
  TkvNode* GetResultNode() override { return Root.get(); }
  TkvNode* GetUpdateNode() override { return nullptr; }
  TkvNode* GetErrorNode() override { return Errors; }
  std::vector<std::string> Messages() const
  {
    std::vector<std::string> out;
    for (int i = 0; i < Errors->GetChildNodesCount(); ++i)
      out.push_back(UnicodeToUtf8(Errors->GetChildNode(i)->GetAttributeByName(u"Message")->ValueAsStr()));
    return out;
  }

  TObjectPtr<TkvNode> Root;
  TkvNode* Errors;
};

// Reads the element <name attributes/> of AObject's class into AObject.
int ReadInto(TkvDXFEntity* AObject, const UnicodeString& AAttributes, IkvResultNode* AResult)
{
  TkvParser parser;
  parser.LoadFromString(u"<" + TkvObject::GetXMLName(AObject->ClassType()) + u" " + AAttributes + u"/>");
  for (int i = 0; i < parser.ROOT().Count(); ++i)
    if (TkvNodeSample* n = parser.ROOT().GetNode(i); n->GetNodeType() == ntElement) return AObject->FromXML(n, AResult);
  return -2;
}

}  // namespace

TEST(XMLViews, MalformedViewportAndVportValuesAreReportedAndTheReadGoesOn)
{
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  TErrors errors;
  EXPECT_EQ(ReadInto(viewport.get(),
                     u"StatusField=\"two\" ThisID=\"3\" ClippingBoundaryHandle=\"$XYZ\" PSpaceWidth=\"8\" "
                     u"ViewDirection=\"0,0,0\"",
                     &errors),
            0);
  EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"value error", "value error"}));
  EXPECT_EQ(viewport->GetStatusField(), 1);  // kept
  EXPECT_EQ(viewport->GetThisID(), 3);
  EXPECT_EQ(viewport->GetClippingBoundaryHandle(), 0u);
  EXPECT_EQ(viewport->GetPSpaceWidth(), 8);

  TObjectPtr<TkvDXFVport> vport(new TkvDXFVport());
  TErrors vportErrors;
  EXPECT_EQ(ReadInto(vport.get(), u"CircleZoomPercent=\"1e99\" UCSVP=\"maybe\" ViewDirection=\"0,0,0\" ViewHeight=\"7\"",
                     &vportErrors),
            0);
  EXPECT_EQ(vportErrors.Messages().size(), 2u);
  EXPECT_EQ(vport->GetCircleZoomPercent(), 100);
  EXPECT_FALSE(vport->GetUCSVP());
  EXPECT_EQ(vport->GetViewDirection().Z, 1);  // a zero direction is stored as (0, 0, 1)
  EXPECT_EQ(vport->GetViewHeight(), 7);

  // Help mode names every attribute without values.
  TkvNode parent;
  TkvNode* help = vport->ToXML(&parent, {xmCallHelp});
  ASSERT_NE(help->GetAttributeByName(u"ViewTwistAngle"), nullptr);
  EXPECT_EQ(help->GetAttributeByName(u"ViewTwistAngle")->ValueAsStr(), u"");
}

TEST(XMLViews, AResolvedClippingBoundaryIsWrittenByItsHandle)
{
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  TObjectPtr<TkvDXFLine> boundary(new TkvDXFLine());
  boundary->SetHandle(0x51);
  viewport->SetBoundary(boundary.get());
  TkvNode parent;
  TkvNode* node = viewport->ToXML(&parent, {});
  EXPECT_EQ(node->GetAttributeByName(u"ClippingBoundaryHandle")->ValueAsStr(), u"$51");
  // Reading another handle drops the resolved boundary: it is looked up again by the new handle.
  EXPECT_EQ(ReadInto(viewport.get(), u"ClippingBoundaryHandle=\"$60\"", nullptr), 0);
  EXPECT_EQ(viewport->GetClippingBoundaryHandle(), 0x60u);
  EXPECT_EQ(viewport->GetBoundary(nullptr), nullptr);
}

TEST(XMLViews, ADifferentFileNameLoadsTheReferenceAgainThroughItsSearch)
{
  xtest::TScopedDoubleRegistration registration;
  qtest::TempDir dir;
  xtest::WriteDrawing(dir / "plan.dwg", "box 0 0 10 5\n");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(dir / "host.dwg"));
  // The reference is the child of a block of the drawing, as a read makes it.
  TkvDXFEntity* block = doc->NewNamedEntity(doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"XREF1");
  TkvDXFXref* xref = new TkvDXFXref();
  ASSERT_GE(block->AddEntity(xref), 0);
  ASSERT_EQ(xref->GetConverter(), doc.get());
  const int before = xtest::TTestDrawingPictureDouble::LoadCounts()["plan.dwg"];

  TErrors errors;
  EXPECT_EQ(ReadInto(xref, u"FileName=\"plan.dwg\"", &errors), 0);
  EXPECT_TRUE(errors.Messages().empty());
  ASSERT_NE(xref->GetCADImage(), nullptr);
  EXPECT_EQ(xref->GetName(), u"plan");
  EXPECT_EQ(xref->GetBox().Right, 10);  // loaded after the read
  TkvNode parent;
  EXPECT_EQ(xref->ToXML(&parent, {})->GetAttributeByName(u"FileName")->ValueAsStr(), u"plan.dwg");

  // The same name in other letters loads nothing again.
  EXPECT_EQ(ReadInto(xref, u"FileName=\"PLAN.DWG\"", &errors), 0);
  EXPECT_EQ(xtest::TTestDrawingPictureDouble::LoadCounts()["plan.dwg"], before + 1);

  // A network path is never tried where it points; nothing of that name beside the drawing: reported, no drawing.
  EXPECT_EQ(ReadInto(xref, u"FileName=\"\\\\server\\share\\other.dwg\"", &errors), 0);
  EXPECT_EQ(errors.Messages(), std::vector<std::string>{"value error"});
  EXPECT_EQ(xref->GetCADImage(), nullptr);
  EXPECT_EQ(xref->GetName(), u"other");
}
