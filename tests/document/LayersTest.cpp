// Line types and layers: the standard names, the pattern a line type owns, the layer's defaults, flags, name check,
// plotting rule, after-load rules, counting and the host layer of an external-reference layer.
#include <gtest/gtest.h>

#include <string>

#include "ItemTestClasses.h"
#include "document/kvLines.h"
#include "text/DXFConvTextStyles.h"

using namespace itest;

namespace {

// The result has no owner yet: the caller puts it in a table or gives it to a layer. ADestroyed
// may be null; otherwise it must outlive the line type, because the watch keeps the pointer.
TkvDXFLineType* NewLineType(const UnicodeString& AName, bool* ADestroyed = nullptr)
{
  auto* lineType = new TWatchedLineType();
  lineType->SetName(AName);
  lineType->W.Destroyed = ADestroyed;
  return lineType;
}

TkvDXFLayer* NewLayer(const UnicodeString& AName, bool* ADestroyed = nullptr)
{
  auto* layer = new TWatchedLayer();
  layer->SetName(AName);
  layer->W.Destroyed = ADestroyed;
  return layer;
}

}  // namespace

// Each row runs twice, through the setter and through NormalizeLineTypeName, which rewrites its
// argument in place and returns whether the name is a standard one. "Continuous2" shows that the
// whole name has to match, not just its beginning.
TEST(LineType, StandardNamesAreStoredUpperCaseAndOthersAsGiven)
{
  struct Case {
    const char16_t* Given;
    const char16_t* Stored;
    bool Standard;
  };
  const Case cases[] = {{u"bylayer", u"BYLAYER", true},         {u"ByBlock", u"BYBLOCK", true},
                        {u"continuous", u"CONTINUOUS", true},   {u"BYLAYER", u"BYLAYER", true},
                        {u"Continuous2", u"Continuous2", false}, {u"Dashed", u"Dashed", false},
                        {u"", u"", false}};
  auto lineType = Make<TkvDXFLineType>();
  for (const Case& c : cases) {
    lineType->SetName(c.Given);
    EXPECT_EQ(lineType->GetName(), c.Stored);
    UnicodeString name = c.Given;
    EXPECT_EQ(NormalizeLineTypeName(name), c.Standard) << UnicodeToUtf8(c.Given);
    EXPECT_EQ(name, c.Stored);
  }
}

TEST(LineType, ElementsScaleCopyAndTheSolidContinuous)
{
  auto lineType = Make<TkvDXFLineType>();
  lineType->SetName(u"DASHED");
  ASSERT_NE(lineType->GetLines(), nullptr);
  // The first argument scales the second: 2 * -0.5 is stored as a dash of -1. A plain dash leaves
  // the text, the scale and the complex type at their empty values.
  lineType->AddDashElement(2, -0.5);
  const TkvLTypeElement* dash = lineType->GetLines()->GetElement(0);
  EXPECT_EQ(dash->Dash, -1);
  EXPECT_EQ(dash->ComplexType, 0);
  EXPECT_EQ(dash->Text, u"");
  EXPECT_EQ(dash->Scale, 0);

  auto styles = Make<TkvDXFTable>();
  dtest::TTestItem* style = dtest::NewItem(u"STANDARD");
  styles->AddEntity(style);
  // The third argument, 2, scales every length: the dash is 2 * 1.5 = 3, the text scale 2 * 0.1 =
  // 0.2. The offsets go in with Y first, so 0.25 becomes a YOffset of 0.5 and 0.5 an XOffset of 1.
  // The rotation of 30 and the shape number stay unscaled.
  lineType->AddComplexElement(ltcText | ltcAbsoluteRotation, style, 2, u"GAS", 7, 0.25, 0.5, 0.1, 30, 1.5);
  const TkvLTypeElement* text = lineType->GetLines()->GetElement(1);
  EXPECT_EQ(text->ComplexType, ltcText | ltcAbsoluteRotation);
  EXPECT_EQ(text->Dash, 3);
  EXPECT_EQ(text->Rotation, 30);
  EXPECT_DOUBLE_EQ(text->Scale, 0.2);
  EXPECT_EQ(text->XOffset, 1);
  EXPECT_EQ(text->YOffset, 0.5);
  EXPECT_EQ(text->Text, u"GAS");
  EXPECT_EQ(text->ShapeNumber, 7);
  EXPECT_EQ(text->GetStyle(), style);

  // The scale is stored without its sign. It does not enter the pattern length, which adds the
  // sizes of the dashes after loading: 1 + 3 = 4, not 8.
  lineType->SetLineTypeScale(-2);
  EXPECT_EQ(lineType->GetLines()->GetScale(), 2);
  lineType->Loaded(nullptr);
  EXPECT_DOUBLE_EQ(lineType->GetLines()->PatternLength(), 4);

  auto copy = Make<TkvDXFLineType>();
  copy->AssignEntity(lineType.get());
  EXPECT_EQ(copy->GetName(), u"DASHED");
  EXPECT_EQ(copy->GetLines()->ElementsCount(), 2);
  EXPECT_EQ(copy->GetLines()->GetScale(), 2);
  // The copy has its elements refer to the same style object as the source; the style itself is
  // not duplicated.
  EXPECT_EQ(copy->GetLines()->GetElement(1)->GetStyle(), style);

  // Whatever a file gave CONTINUOUS, nothing is left of it after loading.
  auto continuous = Make<TkvDXFLineType>();
  continuous->SetName(u"continuous");
  continuous->AddDashElement(1, 1);
  continuous->AddDashElement(1, -1);
  continuous->Loaded(nullptr);
  EXPECT_EQ(continuous->GetName(), u"CONTINUOUS");
  EXPECT_EQ(continuous->GetLines()->ElementsCount(), 0);
  EXPECT_EQ(continuous->GetLines()->SimpleElementsCount(), 0);
  EXPECT_EQ(continuous->GetLines()->PatternLength(), 0);
}

TEST(LineType, SetLTypeTakesOnlyLineTypes)
{
  auto layer = Make<TkvDXFLayer>();
  auto lineTypes = Make<TkvDXFTable>();
  TkvDXFLineType* dashed = NewLineType(u"DASHED");
  lineTypes->AddEntity(dashed);
  dtest::TTestItem* other = dtest::NewItem(u"OTHER");
  lineTypes->AddEntity(other);
  TkvLinkObject link(u"DASHED");
  SetLType(layer.get(), dashed);
  EXPECT_EQ(layer->GetLineType(), dashed);
  EXPECT_EQ(layer->GetLines(), dashed->GetLines());
  // A null, an item of another class and a placeholder that bears the right name all leave DASHED
  // in place. SetLType therefore cannot clear a line type, unlike the layer's own SetLineType,
  // which takes null and placeholders. The casts give the list a single element type.
  for (TkvDXFEntity* ignored : {static_cast<TkvDXFEntity*>(nullptr), static_cast<TkvDXFEntity*>(other),
                                static_cast<TkvDXFEntity*>(&link)}) {
    SetLType(layer.get(), ignored);
    EXPECT_EQ(layer->GetLineType(), dashed);
  }
}

TEST(Layer, ANewLayerAndItsFlags)
{
  auto layer = Make<TkvDXFLayer>();
  EXPECT_TRUE(layer->GetVisible());
  EXPECT_TRUE(layer->GetIsPlotting());
  EXPECT_FALSE(layer->GetIsFrozenByViewPort());
  EXPECT_TRUE(layer->GetIsCheckName());
  EXPECT_EQ(layer->GetLineWeight(), -3);
  EXPECT_EQ(layer->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(layer->GetColorCAD().Color, 7u);
  EXPECT_EQ(layer->GetFlags(), 0);
  EXPECT_EQ(layer->GetLineType(), nullptr);
  ASSERT_NE(layer->GetLines(), nullptr);
  // A layer without a line type answers with the shared empty pattern instead of null, so callers
  // can use GetLines without a check.
  EXPECT_EQ(layer->GetLines(), SharedEmptyLines());
  EXPECT_TRUE(layer->GetLines()->IsSolid());
  EXPECT_FALSE(layer->GetUsed());

  layer->SetFlags(0x40);  // bits the layer does not name stay
  // Setting the link turns on two bits, 0x10 and 0x20: 0x40 becomes 0x70. Clearing it takes both
  // away, so the 0x60 below goes back to 0x40 although the getter already said false.
  layer->SetXrefLink(true);
  EXPECT_EQ(layer->GetFlags(), 0x70);
  EXPECT_TRUE(layer->GetXrefLink());
  layer->SetFlags(0x50);
  EXPECT_TRUE(layer->GetXrefLink());  // read from bit 0x10 alone
  layer->SetFlags(0x60);
  EXPECT_FALSE(layer->GetXrefLink());
  layer->SetXrefLink(false);
  EXPECT_EQ(layer->GetFlags(), 0x40);
  // Frozen is bit 1, frozen in new viewports bit 2 and locked bit 4; with the 0x40 kept from above
  // they make 0x47, and unlocking leaves 0x43.
  layer->SetFrozen(true);
  layer->SetIsFrozenByNewViewPort(true);
  layer->SetLocked(true);
  EXPECT_EQ(layer->GetFlags(), 0x47);
  EXPECT_TRUE(layer->GetFrozen() && layer->GetIsFrozenByNewViewPort() && layer->GetLocked());
  layer->SetLocked(false);
  EXPECT_EQ(layer->GetFlags(), 0x43);

  // The module-wide default decides the name check of new layers.
  SetLayerCheckNameDefault(false);
  auto unchecked = Make<TkvDXFLayer>();
  // The default is shared by the whole test program, so it is put back at once. The layer made in
  // between keeps the setting it was constructed with.
  SetLayerCheckNameDefault(true);
  EXPECT_FALSE(unchecked->GetIsCheckName());
  unchecked->SetName(u"A/B");
  EXPECT_EQ(unchecked->GetName(), u"A/B");
}

// A name may have 1 to 255 characters; the rows with 255 and 256 stand on both sides of that
// limit. A leading star, the bar of external-reference names and letters outside ASCII are
// accepted.
TEST(Layer, NameCheckTable)
{
  struct Case {
    std::u16string Name;
    bool Accepted;
  };
  const Case cases[] = {
      {u"Walls", true},      {u"*Star", true},     {u"Xref|Walls", true},    {u"\u00E9\u4E2D", true},
      {u"A/B", false},       {u"What?", false},    {u"", false},             {std::u16string(256, u'L'), false},
      {std::u16string(255, u'L'), true},           {u"A\"B", false},         {u"A,B", false},
      {u"A:B", false},       {u"A;B", false},      {u"A<B", false},          {u"A=B", false},
      {u"A>B", false},       {u"A\\B", false},     {u"A`B", false},
  };
  auto layer = Make<TkvDXFLayer>();
  layer->SetName(u"Start");
  // One layer goes through all rows, so a refused name must leave the name of the last accepted
  // row, which the check against the earlier name proves.
  for (const Case& c : cases) {
    const UnicodeString before = layer->GetName();
    if (c.Accepted) {
      EXPECT_NO_THROW(layer->SetName(c.Name)) << UnicodeToUtf8(c.Name);
      EXPECT_EQ(layer->GetName(), c.Name);
    } else {
      try {
        layer->SetName(c.Name);
        ADD_FAILURE() << "accepted " << UnicodeToUtf8(c.Name);
      } catch (const EkvIncorrectNameLayer& e) {
        EXPECT_STREQ(e.what(), "Incorrect Layer Name");
      }
      EXPECT_EQ(layer->GetName(), before);
    }
  }

  // Readers rename without the check; a copy takes the source's name as it is.
  layer->RenameUnchecked(u"From/File");
  EXPECT_EQ(layer->GetName(), u"From/File");
  auto copy = Make<TkvDXFLayer>();
  copy->AssignEntity(layer.get());
  EXPECT_EQ(copy->GetName(), u"From/File");
  // The copy's own check is on, so the slash got in because AssignEntity does not apply it; a
  // later SetName on the copy would.
  EXPECT_TRUE(copy->GetIsCheckName());
}

// Both ways of naming a layer freeze it when the name matches exactly, including case.
TEST(Layer, TheConstraintsLayerIsFrozen)
{
  auto layer = Make<TkvDXFLayer>();
  layer->SetName(u"*ADSK_CONSTRAINTS");
  EXPECT_TRUE(layer->GetFrozen());
  auto read = Make<TkvDXFLayer>();
  read->RenameUnchecked(u"*ADSK_CONSTRAINTS");
  EXPECT_TRUE(read->GetFrozen());
  auto other = Make<TkvDXFLayer>();
  other->SetName(u"*adsk_constraints");  // exactly that name only
  EXPECT_FALSE(other->GetFrozen());
  other->SetFlags(0);
  other->RenameUnchecked(u"*ADSK_CONSTRAINTS");
  // This wipes the frozen bit that the rename has just set, so the last expectation holds only if
  // Loaded looks at the name again and freezes the layer anew.
  other->SetFlags(0);
  other->Loaded(nullptr);
  EXPECT_TRUE(other->GetFrozen());
}

TEST(Layer, DefpointsDoesNotPlotNorDoesItsCopy)
{
  auto layer = Make<TkvDXFLayer>();
  layer->SetName(u"defpoints");
  EXPECT_FALSE(layer->GetIsPlotting());
  // The name wins over the setter: as long as the layer is called defpoints, in whatever case is
  // tested here, asking for plotting has no effect.
  layer->SetIsPlotting(true);
  EXPECT_FALSE(layer->GetIsPlotting());

  auto copy = Make<TkvDXFLayer>();
  copy->AssignEntity(layer.get());
  copy->SetName(u"Plotted");
  EXPECT_FALSE(copy->GetIsPlotting());  // the copy took "not plotting" as a flag

  auto source = Make<TkvDXFLayer>();
  source->SetName(u"Hidden");
  source->SetVisible(false);
  source->SetLineWeight(0.35);
  auto lineTypes = Make<TkvDXFTable>();
  TkvDXFLineType* dashed = NewLineType(u"DASHED");
  lineTypes->AddEntity(dashed);
  source->SetLineType(dashed);
  source->SetColorCAD({acIndexColor, 3, u""});
  auto second = Make<TkvDXFLayer>();
  second->AssignEntity(source.get());
  EXPECT_FALSE(second->GetVisible());
  // The source is switched off but still plots, so visibility and plotting are separate settings
  // and the copy takes each one by itself.
  EXPECT_TRUE(second->GetIsPlotting());
  EXPECT_EQ(second->GetLineType(), dashed);
  EXPECT_EQ(second->GetLineWeight(), 0.35);
  EXPECT_EQ(second->GetColorCAD().Color, 3u);
  EXPECT_EQ(dashed->GetNamedItem()->RefCount(), 3);  // the table and the two layers
}

// A line type in no table lives by the layer's reference alone. Setting another one releases OLD
// at once, and freeing the layer releases NEW.
TEST(Layer, AnUnownedLineTypeGoesWithItsOnlyHolder)
{
  bool oldFreed = false, nextFreed = false;
  auto layer = Make<TkvDXFLayer>();
  layer->SetLineType(NewLineType(u"OLD", &oldFreed));
  layer->SetLineType(NewLineType(u"NEW", &nextFreed));
  EXPECT_TRUE(oldFreed);
  EXPECT_FALSE(nextFreed);
  layer.reset();
  EXPECT_TRUE(nextFreed);
}

TEST(Layer, ACountedClearKeepsALayerAnEntityHolds)
{
  auto layers = Make<TkvDXFTable>();
  // With this flag Clear gives up the table's own hold on each child instead of ending the child's
  // life outright. IDLE has no other holder and is freed; HELD stays because the entity still
  // refers to it.
  layers->SetInternalFlags(InternalFlagCountedChildren);
  bool heldFreed = false, idleFreed = false;
  TkvDXFLayer* held = NewLayer(u"HELD", &heldFreed);
  TkvDXFLayer* idle = NewLayer(u"IDLE", &idleFreed);
  layers->AddEntity(held);
  layers->AddEntity(idle);
  EXPECT_TRUE(held->GetUsed());  // its table counts
  auto entity = Make<dtest::TTestEntity>();
  entity->SetLayer(held);
  layers->Clear(true);
  EXPECT_TRUE(idleFreed);
  EXPECT_FALSE(heldFreed);
  // The survivor must lose its owner, or it would keep a pointer to a table that no longer lists
  // it.
  EXPECT_EQ(held->GetOwner(), nullptr);
  EXPECT_EQ(entity->GetLayer(), held);
  entity.reset();
  EXPECT_TRUE(heldFreed);
}

// Loading turns a negative colour into its positive value and switches the layer off. It replaces
// BYLAYER and BYBLOCK, which mean nothing on a layer itself, by the document's CONTINUOUS, even if
// the name is still a placeholder. A null line type stays null.
TEST(Layer, AfterLoadTable)
{
  auto doc = Make<TkvDXFConverter>();
  // The line types have to exist first, because the rows below and the replacement by CONTINUOUS
  // look them up by name.
  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS", u"DASHED"})
    doc->GetOrCreateNamedItem(name, csLTypes);
  TkvDXFEntity* continuous = doc->LTypeByName(u"CONTINUOUS");
  TkvDXFEntity* dashed = doc->LTypeByName(u"dashed");
  ASSERT_NE(continuous, nullptr);
  ASSERT_NE(dashed, nullptr);
  TkvLinkObject byBlockLink(u"byBlock");  // a line type a reader left unresolved

  struct Case {
    // The colour is unsigned, so -3 is held as 4294967293; loading must read it as signed to get
    // 3.
    uint32_t Color;
    TkvDXFEntity* LineType;
    uint32_t LoadedColor;
    bool Visible;
    TkvDXFEntity* LoadedLineType;
  };
  const Case cases[] = {
      {static_cast<uint32_t>(-3), nullptr, 3, false, nullptr},
      {static_cast<uint32_t>(-256), nullptr, 256, false, nullptr},
      {0, nullptr, 0, true, nullptr},
      {5, nullptr, 5, true, nullptr},
      {1, doc->LTypeByName(u"BYLAYER"), 1, true, continuous},
      {1, doc->LTypeByName(u"ByBlock"), 1, true, continuous},
      {1, &byBlockLink, 1, true, continuous},
      {1, dashed, 1, true, dashed},
      {1, continuous, 1, true, continuous},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each row gets a layer of its own, so a layer switched off by one row cannot affect the next.
    // The index is raised here, so a failure message shows one more than the number in the layer's
    // name: L0 reports 1.
    TkvDXFLayer* layer = doc->LayerByName(u"L" + IntToStr(i++));
    layer->SetColorCAD({acIndexColor, c.Color, u""});
    layer->SetLineType(c.LineType);
    layer->Loaded(doc.get());
    EXPECT_EQ(layer->GetColorCAD().Color, c.LoadedColor) << i;
    EXPECT_EQ(layer->GetVisible(), c.Visible) << i;
    EXPECT_EQ(layer->GetLineType(), c.LoadedLineType) << i;
  }
  // Layer "0" is like any other: its colour 0 keeps it on.
  TkvDXFLayer* zero = doc->LayerByName(u"0");
  zero->SetColorCAD({acIndexColor, 0, u""});
  zero->Loaded(doc.get());
  EXPECT_TRUE(zero->GetVisible());
}

TEST(Layer, ResolvingLinksFindsTheLineTypeAndTheStylesOfElements)
{
  auto doc = Make<TkvDXFConverter>();
  doc->GetOrCreateNamedItem(u"DASHED", csLTypes);
  TkvDXFLayer* layer = doc->LayerByName(u"Walls");
  // The placeholder's name differs in case from the stored DASHED, and resolving still finds it. A
  // name that finds nothing gives a null line type, so no pointer to a placeholder is left in the
  // layer.
  TkvLinkObject dashedLink(u"Dashed");
  TkvLinkObject missingLink(u"Missing");
  layer->SetLineType(&dashedLink);
  EXPECT_EQ(layer->GetLines(), SharedEmptyLines());  // no pattern behind a placeholder
  layer->ResolveLinks(doc.get());
  EXPECT_EQ(layer->GetLineType(), doc->LTypeByName(u"DASHED"));
  EXPECT_EQ(layer->GetLines(), doc->LTypeByName(u"DASHED")->GetLines());
  layer->SetLineType(&missingLink);
  layer->ResolveLinks(doc.get());
  EXPECT_EQ(layer->GetLineType(), nullptr);

  TkvDXFStyle* standard = doc->StyleByName(u"");
  TkvLinkObject styleLink(u"standard");
  TkvDXFLineType* lineType = doc->LTypeByName(u"DASHED");
  lineType->AddComplexElement(ltcText, &styleLink, 1, u"A", 0, 0, 0, 1, 0, 1);
  lineType->AddDashElement(1, -1);
  lineType->ResolveLinks(doc.get());
  EXPECT_EQ(lineType->GetLines()->GetElement(0)->GetStyle(), standard);
  // The pattern length is taken after loading: the text element's dash of 1 and the gap of -1 add
  // up by size to 2.
  lineType->Loaded(doc.get());
  EXPECT_EQ(lineType->GetLines()->PatternLength(), 2);
}

// The host layer is found by joining the name of the block that holds the reference, a bar and the
// layer's name, then looking that up in the root document: W in block P gives "P|W". Layer 0 takes
// no prefix and maps to the root's own 0.
TEST(Layer, HostLayerOfALayerInAnExternalReference)
{
  auto root = Make<TkvDXFConverter>();
  TkvDXFLayer* hostW = root->LayerByName(u"P|W");
  TkvDXFLayer* hostZero = root->LayerByName(u"0");
  TkvDXFBlock* blockP = NewBlock(u"P");
  root->GetSection(csBlocks)->AddEntity(blockP);
  // The item is called "plan" while its block is called "P", so finding "P|W" shows that the
  // prefix comes from the owning block and not from the item.
  dtest::TTestItem* xrefP = dtest::NewItem(u"plan");  // stands for the external-reference object in block P
  blockP->AddEntity(xrefP);

  auto xdoc = Make<TkvDXFConverter>();
  // Both links are needed: the owner converter leads up to the root, and the container reference
  // leads to the block whose name is the prefix.
  xdoc->SetOwnerConverter(root.get());
  xdoc->SetContainerXref(xrefP);
  EXPECT_EQ(xdoc->LayerByName(u"W")->GetXrefHostLayer(), hostW);
  EXPECT_EQ(xdoc->LayerByName(u"0")->GetXrefHostLayer(), hostZero);
  EXPECT_EQ(xdoc->LayerByName(u"Q")->GetXrefHostLayer(), nullptr);  // the root has no "P|Q"
  EXPECT_EQ(hostW->GetXrefHostLayer(), nullptr);                    // not inside an external reference
  auto loose = Make<TkvDXFLayer>();
  EXPECT_EQ(loose->GetXrefHostLayer(), nullptr);

  // A reference inside a reference: the name takes the block of the nearest reference, the layer the root's.
  TkvDXFBlock* blockR = NewBlock(u"R");
  xdoc->GetSection(csBlocks)->AddEntity(blockR);
  dtest::TTestItem* xrefR = dtest::NewItem(u"detail");
  blockR->AddEntity(xrefR);
  auto inner = Make<TkvDXFConverter>();
  inner->SetOwnerConverter(xdoc.get());
  inner->SetContainerXref(xrefR);
  TkvDXFLayer* hostV = root->LayerByName(u"R|V");
  EXPECT_EQ(inner->LayerByName(u"V")->GetXrefHostLayer(), hostV);
  // The innermost document goes first: inner was given xdoc as its owner and an item in xdoc's
  // block R as its container, and xdoc depends on root in the same way.
  inner.reset();
  xdoc.reset();
}
