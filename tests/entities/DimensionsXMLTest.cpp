// The XML form of the complex entities: a drawing with a dimension that overrides its style, a leader and a tolerance
// written and read back into a new document with the same values and overrides.
#include <string>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"
#include "text/DXFConvTextStyles.h"

// The helpers are named in this file's own namespace: the unity build puts neighbour files beside it.
namespace dimensions_xml_test {

using entitiestest::AddToModel;
using entitiestest::DocumentXML;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;

namespace {

template <class T>
T* FirstInModel(TkvDXFConverter* ADoc)
{
  TkvDXFGroup* model = ADoc->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* entity = EntityAs<T>(model->GetEntity(i))) return entity;
  return nullptr;
}

// The XML text of a document less its HEADER element.
std::string WithoutHeader(const UnicodeString& AText)
{
  std::string text = UnicodeToUtf8(AText);
  const size_t start = text.find("<cstSectionHeader");
  if (start == std::string::npos) return text;
  return text.erase(start, text.find("/>", start) + 2 - start);
}

// The XML text less the generated dimension blocks: a dimension's load builds its generated block anew, with new
// handles, from what the dimension's XML form carries (which leaves out the text override and rotation).
std::string WithoutGeneratedBlocks(std::string AText)
{
  for (size_t start = AText.find("<cstBlock"); start != std::string::npos; start = AText.find("<cstBlock", start)) {
    const size_t tagEnd = AText.find('>', start);
    if (AText.compare(start, 10, "<cstBlock ") == 0 &&
        AText.substr(start, tagEnd - start).find("Name=\"*kvDim") != std::string::npos) {
      const size_t end = AText.find("</cstBlock>", start);
      AText.erase(start, end + std::string("</cstBlock>").size() - start);
    } else {
      start = tagEnd;
    }
  }
  return AText;
}

void BuildAnnotatedDrawing(TkvDXFConverter* ADoc)
{
  TkvDXFDimensionStyle* style = ADoc->DimensionStyleByName(u"ARCH");
  style->SetExtLineExt(0.5);
  style->SetTextHeight(0.25);

  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetFlags(1 + 128);
  dimension->SetDefPoint({10, 5, 0});
  dimension->SetLinDefPoint1({0, 0, 0});
  dimension->SetLinDefPoint2({10, 0, 0});
  dimension->SetMiddlePoint({5, 5.5, 0});
  dimension->SetTextOverride(u"<> typ.");
  dimension->SetTextRotation(15);
  dimension->SetStyle(style);
  dimension->SetExtLineExt(1.25);
  dimension->SetDIMCLRD({acIndexColor, 1, {}});
  dimension->SetArrowType1(3);
  dimension->SetPrecision(2);
  AddToModel(ADoc, std::move(dimension));

  TObjectPtr<TkvDXFLeader> leader(new TkvDXFLeader());
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{3, 0, 0}, TFPoint{3, 4, 0}}) leader->Controls().Add(p);
  leader->SetIsSpline(true);
  leader->SetDimStyle(style);
  leader->SetArrowSize(0.25);
  AddToModel(ADoc, std::move(leader));

  TObjectPtr<TkvDXFTolerance> tolerance(new TkvDXFTolerance());
  tolerance->SetText(u"{\\Fgdt;j}%%v0.1%%vA");
  tolerance->SetHeight(0.3);
  tolerance->SetDimScaleOverall(2);
  tolerance->SetPoint({20, 0, 0});
  AddToModel(ADoc, std::move(tolerance));
}

}  // namespace

TEST(DimensionsXML, ADrawingWithDimensionLeaderAndToleranceComesBackTheSame)
{
  auto source = NewDrawing();
  BuildAnnotatedDrawing(source.get());
  const UnicodeString text = DocumentXML(source.get());

  auto target = NewDrawing();
  TkvParser parser;
  TkvNodeSample* drawing = entitiestest::FirstXMLElement(parser, text);
  ASSERT_NE(drawing, nullptr);
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), nullptr), 0);

  const TkvDXFDimension* dimension = FirstInModel<TkvDXFDimension>(target.get());
  ASSERT_NE(dimension, nullptr);
  EXPECT_EQ(GetLinkOrEntityName(dimension->GetStyle()), u"ARCH");
  EXPECT_EQ(dimension->GetFlags(), 129);
  EXPECT_EQ(dimension->GetDefPoint().X, 10);
  EXPECT_EQ(dimension->GetMiddlePoint().Y, 5.5);
  ASSERT_NE(dimension->GetDimensionPropertiesIfAny(), nullptr);
  const TkvDXFDimension* original = FirstInModel<TkvDXFDimension>(source.get());
  EXPECT_EQ(dimension->GetDimensionPropertiesIfAny()->GetOverrides(),
            original->GetDimensionPropertiesIfAny()->GetOverrides());
  EXPECT_EQ(dimension->GetExtLineExt(), 1.25);
  EXPECT_EQ(dimension->GetTextHeight(), 0.25);  // from the style, not overridden
  EXPECT_EQ(dimension->GetDIMCLRD().Color, 1u);
  EXPECT_EQ(dimension->GetArrowType1(), 3);
  EXPECT_EQ(dimension->GetPrecision(), 2);
  EXPECT_EQ(GetLinkOrEntityName(dimension->GetDimBlk1()), u"_DOT");
  TkvCADExtendedData read, written;
  dimension->GetExtData(read);
  original->GetExtData(written);
  EXPECT_EQ(ExtItems(read), ExtItems(written));

  const TkvDXFLeader* leader = FirstInModel<TkvDXFLeader>(target.get());
  ASSERT_NE(leader, nullptr);
  EXPECT_TRUE(leader->GetIsSpline());
  EXPECT_EQ(leader->GetArrowSize(), 0.25);
  EXPECT_EQ(leader->ControlCount(), 3);
  EXPECT_EQ(leader->KnotCount(), 7);
  EXPECT_EQ(GetLinkOrEntityName(leader->GetDimStyle()), u"ARCH");
  EXPECT_EQ(leader->GetDimensionPropertiesIfAny()->GetOverrides(),
            FirstInModel<TkvDXFLeader>(source.get())->GetDimensionPropertiesIfAny()->GetOverrides());
  EXPECT_TRUE(leader->GetInsert()->GetVisibility());

  const TkvDXFTolerance* tolerance = FirstInModel<TkvDXFTolerance>(target.get());
  ASSERT_NE(tolerance, nullptr);
  EXPECT_EQ(tolerance->GetText(), u"{\\Fgdt;j}%%v0.1%%vA");
  EXPECT_EQ(tolerance->GetDimScaleOverall(), 2);
  EXPECT_EQ(tolerance->GetHeight(), 0.3);
  EXPECT_EQ(tolerance->GetPoint().X, 20);

  // Written again, the document read back gives the same text (but the header, whose extents the read works out,
  // and the generated dimension block, which the read builds anew).
  EXPECT_EQ(WithoutGeneratedBlocks(WithoutHeader(DocumentXML(target.get()))), WithoutGeneratedBlocks(WithoutHeader(text)));
}

// An override set writes only what it overrides: the other variables keep reading the style after a read.
TEST(DimensionsXML, AnOverrideSetWritesOnlyItsOverrides)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetExtLineExt(1.25);
  TkvDXFDimension* added = AddToModel(doc.get(), std::move(dimension));
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Root", true);
  TkvNode* node = added->ToXML(root, TkvXMLModes{});
  ASSERT_NE(node, nullptr);
  TkvNodeSample* properties = nullptr;
  for (int i = 0; i < node->GetChildNodesCount(); ++i)
    if (node->GetChildNode(i)->GetName() == u"Properties") properties = node->GetChildNode(i);
  ASSERT_NE(properties, nullptr);
  EXPECT_NE(properties->GetAttributeByName(u"DimExe"), nullptr);
  EXPECT_EQ(properties->GetAttributeByName(u"DimExo"), nullptr);
  EXPECT_EQ(properties->GetAttributeByName(u"Name"), nullptr);

  // A dimension without overrides writes no "Properties".
  TkvDXFDimension* plain = AddToModel(doc.get(), TObjectPtr<TkvDXFDimension>(new TkvDXFDimension()));
  TkvNode* plainNode = plain->ToXML(root, TkvXMLModes{});
  for (int i = 0; i < plainNode->GetChildNodesCount(); ++i)
    EXPECT_NE(plainNode->GetChildNode(i)->GetName(), u"Properties");
}

}  // namespace dimensions_xml_test
