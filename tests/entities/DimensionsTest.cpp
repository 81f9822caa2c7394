// The dimension entity: its kind, its override set and "DSTYLE" data, the blocks it takes, when its load asks for a
// generated block, copies, and the values its XML form applies or ignores.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvDimensions.h"

// The helpers are named in this file's own namespace: the unity build puts neighbour files beside it.
namespace dimensions_test {

using entitiestest::AddBlock;
using entitiestest::AddToModel;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;

namespace {

TObjectPtr<TkvDXFDimension> NewDimension() { return TObjectPtr<TkvDXFDimension>(new TkvDXFDimension()); }

// A dimension that counts the generated blocks its load asks for.
class TCountingDimension : public TkvDXFDimension {
public:
  void BuildDimensionBlock(TkvDXFConverter*) override { ++Builds; }
  int Builds = 0;
};

// "$" and the handle in hexadecimal digits.
UnicodeString DollarHandle(uint64_t AHandle)
{
  char text[32];
  std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(AHandle));
  return Utf8ToUnicode(text);
}

// Reads AText (one element) into AObject.
int ReadDimensionXML(TkvDXFEntity* AObject, const UnicodeString& AText)
{
  TkvParser parser;
  TkvNodeSample* node = entitiestest::FirstXMLElement(parser, AText);
  return node ? AObject->FromXML(node, nullptr) : -1;
}

}  // namespace

TEST(Dimension, KindFromTheFlags)
{
  const struct {
    int32_t Flags;
    TkvDimensionType Kind;
  } cases[] = {{0, dmtRotHorVert},     {1, dmtAligned},    {2, dmtAngular},   {3, dmtDiameter},
               {4, dmtRadius},         {5, dmtAngular3Point}, {6, dmtOrdinate}, {7, dmtUndefined},
               {32, dmtRotHorVert},    {128 + 33, dmtAligned}};
  auto dimension = NewDimension();
  for (const auto& c : cases) {
    dimension->SetFlags(c.Flags);
    EXPECT_EQ(dimension->GetDimType(), c.Kind) << c.Flags;
    EXPECT_EQ(dimension->GetFlags(), c.Flags);
  }
}

// Reading any variable makes the set, owned by the style; it has no "DSTYLE" data until something is overridden; a new style drops the overrides; a negative arrow size changes nothing.
TEST(Dimension, VariablesGoThroughTheOverrideSetOfTheStyle)
{
  using namespace entitiestest;
  auto doc = NewDrawing();
  TkvDXFDimension* dimension = AddToModel(doc.get(), NewDimension());
  TkvDXFDimensionStyle* standard = doc->DimensionStyleByName(u"STANDARD");
  EXPECT_EQ(dimension->GetStyle(), standard);
  EXPECT_EQ(dimension->GetDimensionPropertiesIfAny(), nullptr);
  EXPECT_EQ(dimension->GetExtLineExt(), standard->GetExtLineExt());
  TkvDXFDimensionProperties* set = dimension->GetDimensionPropertiesIfAny();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetOwnerStyle(), standard);
  EXPECT_EQ(set->GetConverter(), doc.get());

  TkvCADExtendedData empty;
  EXPECT_FALSE(dimension->GetExtData(empty));
  EXPECT_EQ(empty.DataCount(), 0);

  dimension->SetExtLineExt(1.5);
  TkvCADExtendedData one;
  EXPECT_TRUE(dimension->GetExtData(one));
  EXPECT_EQ(ExtItems(one), Join({DStyleOpening(), Pair(44, Real(1.5)), {DStyleClosing()}}));

  TkvDXFDimensionStyle* other = doc->DimensionStyleByName(u"OTHER");
  other->SetExtLineExt(0.7);
  dimension->SetStyle(other);
  EXPECT_EQ(dimension->GetExtLineExt(), 0.7);
  EXPECT_TRUE(set->GetOverrides().Empty());
  EXPECT_EQ(set->GetOwnerStyle(), other);

  const double size = dimension->GetArrowSize();
  dimension->SetArrowSize(-1);
  EXPECT_EQ(dimension->GetArrowSize(), size);
  EXPECT_TRUE(set->GetOverrides().Empty());
  EXPECT_EQ(dimension->GetEntityDimStyle(), other);
}

// A dimension that has no style takes the document's default at its load; overrides made before stay.
TEST(Dimension, OverridesMadeBeforeTheStyleStay)
{
  using namespace entitiestest;
  auto doc = NewDrawing();
  auto dimension = NewDimension();
  dimension->SetExtLineExt(1.5);
  TkvDXFDimension* added = AddToModel(doc.get(), std::move(dimension));
  EXPECT_EQ(added->GetStyle(), doc->DimensionStyleByName(u"STANDARD"));
  EXPECT_EQ(added->GetDimensionProperties()->GetOwnerStyle(), added->GetStyle());
  EXPECT_EQ(added->GetDimensionProperties()->GetOverrides(), TkvDimNameVals{vnDIMEXE});
  EXPECT_EQ(added->GetExtLineExt(), 1.5);
  doc->DimensionStyleByName(u"STANDARD")->SetExtLineOffset(0.2);
  EXPECT_EQ(added->GetExtLineOffset(), 0.2);
}

// The first or second arrow alone: the other one keeps the common kind and DIMSAH goes on.
TEST(Dimension, OneArrowOfItsOwn)
{
  auto doc = NewDrawing();
  TkvDXFDimension* dimension = AddToModel(doc.get(), NewDimension());
  dimension->SetArrowType1(3);
  EXPECT_TRUE(dimension->GetDIMSAH());
  EXPECT_EQ(dimension->GetArrowType1(), 3);
  EXPECT_EQ(dimension->GetArrowType2(), 0);
  EXPECT_EQ(dimension->GetDimBlk1(), doc->BlockByName(u"_DOT"));
  dimension->SetArrowType2(7);
  EXPECT_EQ(dimension->GetArrowType1(), 3);
  EXPECT_EQ(dimension->GetArrowType2(), 7);
}

// A generated block is never assigned from outside, and nil leaves the block as it is; the load asks for a generated
// block only without a block or with a generated one, and never while the document loads.
TEST(Dimension, GeneratedBlocksAreAskedForOnlyWhenDue)
{
  auto doc = NewDrawing();
  TkvDXFBlock* given = AddBlock(doc.get(), u"B1");
  TkvDXFBlock* generated = AddBlock(doc.get(), u"*kvDim3");
  auto dimension = NewDimension();
  dimension->SetBlock(given);
  dimension->AssignBlockRecord(generated->GetBlockRecord());
  EXPECT_EQ(dimension->GetBlock(), given);
  dimension->AssignBlockRecord(nullptr);
  EXPECT_EQ(dimension->GetBlock(), given);
  TkvDXFBlock* another = AddBlock(doc.get(), u"B2");
  dimension->AssignBlockRecord(another->GetBlockRecord());
  EXPECT_EQ(dimension->GetBlock(), another);

  TObjectPtr<TkvLinkObject> link(new TkvLinkObject(UnicodeString(u"*kvDim5")));
  struct Case {
    TkvDXFEntity* Block;
    TConvStatus Status;
    int Builds;
  };
  const Case cases[] = {{nullptr, stDefault, 1}, {given, stDefault, 0}, {generated, stDefault, 1},
                        {link.get(), stDefault, 1}, {nullptr, stLoading, 0}, {generated, stLoading, 0}};
  for (const Case& c : cases) {
    TObjectPtr<TCountingDimension> counting(new TCountingDimension());
    counting->SetBlock(c.Block);
    doc->SetStatus(c.Status);
    counting->LoadedByConverter(doc.get());
    doc->SetStatus(stDefault);
    EXPECT_EQ(counting->Builds, c.Builds) << UnicodeToUtf8(GetLinkOrEntityName(c.Block)) << " " << int(c.Status);
  }
}

// A dimension freed while its block lives leaves the block's reference list (the block never reaches it again).
TEST(Dimension, AFreedDimensionLeavesItsBlock)
{
  auto doc = NewDrawing();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B1");
  auto dimension = NewDimension();
  dimension->SetBlock(block);
  ASSERT_GE(block->GetReferences()->IndexOf(dimension.get()), 0);
  const TkvDXFDimension* freed = dimension.get();
  dimension.reset();
  EXPECT_LT(block->GetReferences()->IndexOf(const_cast<TkvDXFDimension*>(freed)), 0);
}

// A copy takes the style and its own copy of the source's override set, or drops its own when the source has none.
TEST(Dimension, ACopyHasAnOverrideSetOfItsOwn)
{
  auto doc = NewDrawing();
  TkvDXFDimension* source = AddToModel(doc.get(), NewDimension());
  source->SetFlags(1);
  source->SetDefPoint({1, 2, 0});
  source->SetTextOverride(u"<>mm");
  source->SetTextHeight(0.5);
  TkvDXFDimension* copy = AddToModel(doc.get(), NewDimension());
  copy->AssignEntity(source);
  EXPECT_EQ(copy->GetFlags(), 1);
  EXPECT_EQ(copy->GetDefPoint().Y, 2);
  EXPECT_EQ(copy->GetTextOverride(), u"<>mm");
  EXPECT_EQ(copy->GetStyle(), source->GetStyle());
  ASSERT_NE(copy->GetDimensionPropertiesIfAny(), nullptr);
  EXPECT_NE(copy->GetDimensionPropertiesIfAny(), source->GetDimensionPropertiesIfAny());
  EXPECT_EQ(copy->GetDimensionPropertiesIfAny()->GetOverrides(), TkvDimNameVals{vnDIMTXT});
  EXPECT_EQ(copy->GetTextHeight(), 0.5);
  source->SetTextHeight(0.75);
  EXPECT_EQ(copy->GetTextHeight(), 0.5);

  TkvDXFDimension* plain = AddToModel(doc.get(), NewDimension());
  copy->AssignEntity(plain);
  EXPECT_EQ(copy->GetDimensionPropertiesIfAny(), nullptr);
}

// XML: arrow types outside -1 .. 20 are ignored; a style named by handle is found; a style read over a dimension that
// overrode its arrow size keeps that size.
TEST(Dimension, XMLArrowTypesAndStylesByHandle)
{
  auto doc = NewDrawing();
  TkvDXFDimension* dimension = AddToModel(doc.get(), NewDimension());
  for (const char16_t* text : {u"<cstDimension ArrowType=\"21\"/>", u"<cstDimension ArrowType=\"-2\"/>",
                               u"<cstDimension ArrowType=\"0\"/>"}) {
    EXPECT_EQ(ReadDimensionXML(dimension, text), 0);
    EXPECT_EQ(dimension->GetArrowType(), 0);
    EXPECT_FALSE(dimension->GetDimensionProperties()->GetOverrides().Contains(vnDIMBLK)) << UnicodeToUtf8(text);
  }
  EXPECT_EQ(ReadDimensionXML(dimension, u"<cstDimension ArrowType=\"7\"/>"), 0);
  EXPECT_EQ(dimension->GetArrowType(), 7);
  EXPECT_EQ(dimension->GetDIMBLK(), doc->BlockByName(u"_ORIGIN"));

  TkvDXFDimensionStyle* other = doc->DimensionStyleByName(u"OTHER");
  other->SetArrowSize(0.5);
  ASSERT_NE(other->GetHandle(), 0u);
  dimension->SetArrowSize(0.3);
  EXPECT_EQ(ReadDimensionXML(dimension, u"<cstDimension DimStyle=\"" + DollarHandle(other->GetHandle()) + u"\"/>"), 0);
  EXPECT_EQ(dimension->GetStyle(), other);
  EXPECT_EQ(dimension->GetArrowSize(), 0.3);
  EXPECT_EQ(dimension->GetArrowType(), 7);
  // An arrow size equal to the present one is not an override.
  TkvDXFDimension* plain = AddToModel(doc.get(), NewDimension());
  EXPECT_EQ(ReadDimensionXML(plain, u"<cstDimension ArrowSize=\"0.18\" ArrowType=\"0\"/>"), 0);
  EXPECT_TRUE(plain->GetDimensionProperties()->GetOverrides().Empty());
}

}  // namespace dimensions_test
