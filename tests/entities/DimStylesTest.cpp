// Dimension styles and override sets: defaults and the arrow blocks a style gets in a document, the slots and the
// blocks' reference lists, freeing in either order, the owner fallback, the "DSTYLE" pairs, the arrow state rules
// that the style and the properties sample share.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvEntitySample.h"
#include "document/DXFConvLinks.h"
#include "text/DXFConvTextStyles.h"

using entitiestest::AddBlock;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;
using entitiestest::TExtItem;

namespace {

// How often AObject stands in ABlock's reference list.
int ReferenceCount(TkvDXFBlock* ABlock, const TkvDXFEntity* AObject)
{
  TkvList* list = ABlock->GetReferences();
  int n = 0;
  for (int i = 0; i < list->Count(); ++i) n += list->GetItem(i) == AObject;
  return n;
}

// A style of the document's DIMSTYLE table (made and loaded when missing).
TkvDXFDimensionStyle* StyleNamed(TkvDXFConverter* ADoc, const UnicodeString& AName)
{
  return ADoc->DimensionStyleByName(AName);
}

}  // namespace

TEST(DimensionStyle, ANewStyleHasTheDefaults)
{
  TObjectPtr<TkvDXFDimensionStyle> style(new TkvDXFDimensionStyle());
  EXPECT_EQ(style->GetName(), u"STANDARD");
  EXPECT_EQ(style->GetArrowSize(), 0.18);
  EXPECT_EQ(style->GetDIMDEC(), 4);
  EXPECT_TRUE(style->GetDIMTIH());
  EXPECT_TRUE(style->GetDIMTOH());
  EXPECT_EQ(style->GetExtLineOffset(), 0.0625);
  EXPECT_EQ(style->GetTextStyle(), nullptr);
  for (int slot = 1; slot <= ArrowSlotCount; ++slot) EXPECT_EQ(style->GetSlot(slot), nullptr);
}

// After its load, the STANDARD style of a new document holds "_CLOSEDFILLED" in its four slots and is once in that
// block's reference list.
TEST(DimensionStyle, TheStandardStyleOfANewDocumentHoldsTheClosedFilledBlock)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* standard = StyleNamed(doc.get(), u"STANDARD");
  doc->Loads(standard);
  TkvDXFBlock* block = doc->BlockByName(u"_CLOSEDFILLED");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetCount(), 2);
  for (int slot = 1; slot <= ArrowSlotCount; ++slot) EXPECT_EQ(standard->GetSlot(slot), block) << slot;
  EXPECT_EQ(ReferenceCount(block, standard), 1);
  EXPECT_EQ(standard->GetDIMBLK(), block);
  EXPECT_EQ(standard->GetDIMLDRBLK(), block);
}

// A style given a kind outside a document keeps it and gets the block once it is loaded in one.
TEST(DimensionStyle, AKindSetWithoutADocumentGetsItsBlockWhenLoaded)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFDimensionStyle> style(new TkvDXFDimensionStyle());
  style->SetName(u"LOOSE");
  style->SetArrowByIndex(3);
  EXPECT_EQ(style->GetSlot(1), nullptr);
  EXPECT_EQ(style->GetCommonArrowKind(), 3);
  TkvDXFDimensionStyle* raw = style.get();
  ASSERT_GE(doc->GetSection(csDimStyles)->AddEntity(raw), 0);
  style.release();
  doc->Loads(raw);
  TkvDXFBlock* dot = doc->BlockByName(u"_DOT");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(raw->GetSlot(1), dot);
  EXPECT_EQ(raw->GetCommonArrowKind(), 3);
  EXPECT_EQ(dot->GetCount(), 2);
}

// Slots and reference lists: one block in two slots, one of them replaced, a record stored as its block, a block
// going away; kinds follow the blocks' names.
TEST(DimensionStyle, SlotsKeepTheBlocksReferenceListsInStep)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* style = StyleNamed(doc.get(), u"SLOTS");
  TkvDXFBlock* dot = AddBlock(doc.get(), u"_DOT");
  TkvDXFBlock* mine = AddBlock(doc.get(), u"MYARROW");
  style->PutArrowBlock(2, dot);
  style->PutArrowBlock(3, dot);
  EXPECT_EQ(ReferenceCount(dot, style), 1);
  EXPECT_EQ(style->GetDimProps().Arrows.Blk1(), 3);
  style->PutArrowBlock(3, mine->GetBlockRecord());  // a record stands for its block
  EXPECT_EQ(style->GetSlot(3), mine);
  EXPECT_EQ(style->GetDimProps().Arrows.Blk2(), 19);  // a user block
  EXPECT_EQ(ReferenceCount(dot, style), 1);           // slot 2 still holds it
  EXPECT_EQ(ReferenceCount(mine, style), 1);
  style->PutArrowBlock(3, dot);
  EXPECT_EQ(ReferenceCount(mine, style), 0);

  style->RemoveReferenceTo(dot);  // what a block going away calls
  EXPECT_EQ(style->GetSlot(2), nullptr);
  EXPECT_EQ(style->GetSlot(3), nullptr);
  EXPECT_EQ(ReferenceCount(dot, style), 0);
  EXPECT_FALSE(style->ReplaceBlock(dot, nullptr));

  // Slot 2 empty: DimBlk1 answers the common block.
  style->PutArrowBlock(1, mine);
  EXPECT_EQ(style->GetDimBlk1(), mine);
  EXPECT_EQ(style->GetArrowBlock(2), nullptr);
  // Anything but a block, a record or a placeholder counts as nil.
  style->PutArrowBlock(4, doc->LayerByName(u"0"));
  EXPECT_EQ(style->GetSlot(4), nullptr);
}

// A block freed under a style empties its slots; a style freed first leaves the block's list. Clean under the
// address sanitizer in both orders.
TEST(DimensionStyle, FreeingABlockOrAStyleFirstLeavesNothingDangling)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* style = StyleNamed(doc.get(), u"FREEING");
  TkvDXFBlock* block = AddBlock(doc.get(), u"GONE");
  style->SetDIMBLK(block);
  style->SetDimBlk2(block);
  ASSERT_TRUE(doc->DeleteBlock(block, true));
  EXPECT_EQ(style->GetSlot(1), nullptr);
  EXPECT_EQ(style->GetSlot(3), nullptr);

  TkvDXFBlock* kept = AddBlock(doc.get(), u"KEPT");
  TkvDXFDimensionStyle* other = StyleNamed(doc.get(), u"OTHER");
  other->SetDIMBLK(kept);
  ASSERT_EQ(ReferenceCount(kept, other), 1);
  ASSERT_TRUE(doc->DeleteDimStyle(other, true));
  EXPECT_EQ(ReferenceCount(kept, other), 0);

  // An override set holding a block of its owner lets go of it when the block is freed, and the document frees the
  // rest (the style, the set's entity) in its own order.
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  TkvDXFBlock* shared = AddBlock(doc.get(), u"SHARED");
  style->SetDIMBLK(shared);
  set->SetOwnerStyle(style);
  EXPECT_EQ(set->GetSlot(1), shared);
  ASSERT_TRUE(doc->DeleteBlock(shared, true));
  EXPECT_EQ(set->GetSlot(1), nullptr);
  EXPECT_TRUE(set->GetOverrides().Empty());
}

// Writing a variable of a set overrides it; reading one it does not override reads the owner, also after the owner
// changes; a new owner drops every override.
TEST(DimensionOverrides, WritesOverrideAndReadsFallBackToTheOwner)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* owner = StyleNamed(doc.get(), u"OWNER");
  owner->SetExtLineExt(0.5);
  owner->SetExtLineOffset(0.3);
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  set->SetOwnerStyle(owner);
  EXPECT_EQ(set->GetOwnerStyle(), owner);
  EXPECT_TRUE(set->GetOverrides().Empty());
  EXPECT_EQ(set->GetConverter(), doc.get());  // the owner's document

  set->SetExtLineExt(1.25);
  EXPECT_EQ(set->GetOverrides(), TkvDimNameVals{vnDIMEXE});
  owner->SetExtLineOffset(0.4);
  owner->SetExtLineExt(0.6);
  EXPECT_EQ(set->GetExtLineExt(), 1.25);
  EXPECT_EQ(set->GetExtLineOffset(), 0.4);
  EXPECT_EQ(owner->GetExtLineExt(), 0.6);

  TkvDXFDimensionStyle* other = StyleNamed(doc.get(), u"OTHER");
  other->SetExtLineExt(0.75);
  set->SetOwnerStyle(other);
  EXPECT_TRUE(set->GetOverrides().Empty());
  EXPECT_EQ(set->GetExtLineExt(), 0.75);

  // The text align rule.
  for (int align : {0, 2, 1}) {
    set->SetTextAlign(align);
    EXPECT_EQ(set->GetTextAlign(), align);
  }
  // A negative arrow size is ignored.
  set->SetArrowSize(-1);
  EXPECT_FALSE(set->GetOverrides().Contains(vnDIMASZ));
}

// A set that is its own owner, and two sets that own each other, answer their own values instead of recursing; both
// are freed with their holders (the owner link does not count).
TEST(DimensionOverrides, AnOwnerChainBackToASetAnswersItsOwnValue)
{
  TObjectPtr<TkvDXFDimensionProperties> self(new TkvDXFDimensionProperties());
  self->SetExtLineExt(2);
  self->SetOwnerStyle(self.get());
  EXPECT_EQ(self->GetOwnerStyle(), self.get());
  EXPECT_EQ(self->GetExtLineExt(), 2);  // the copy of itself kept the value; the override was dropped
  EXPECT_EQ(self->GetExtLineOffset(), 0.0625);
  self->SetExtLineOffset(0.5);
  EXPECT_EQ(self->GetExtLineOffset(), 0.5);
  EXPECT_EQ(self->GetConverter(), nullptr);

  TObjectPtr<TkvDXFDimensionProperties> a(new TkvDXFDimensionProperties());
  TObjectPtr<TkvDXFDimensionProperties> b(new TkvDXFDimensionProperties());
  a->SetOwnerStyle(b.get());
  b->SetOwnerStyle(a.get());
  a->SetExtLineExt(3);
  b->SetTextHeight(0.5);
  EXPECT_EQ(a->GetTextHeight(), 0.5);  // b overrides it
  EXPECT_EQ(b->GetExtLineExt(), 3);    // a overrides it
  EXPECT_EQ(a->GetScale(), 1.0);       // nobody does: a's own value
  EXPECT_EQ(b->StyleForValue(vnDIMSCALE, false), b.get());
}

// The "DSTYLE" pairs: one per overridden variable, in the table's order, each value with its item kind.
TEST(DimensionOverrides, DStylePairsInTableOrderWithTheirItemKinds)
{
  using namespace entitiestest;
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* owner = StyleNamed(doc.get(), u"OWNER");
  doc->Loads(owner);
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  set->SetOwnerStyle(owner);
  TkvCADExtendedData nothing;
  EXPECT_FALSE(set->GetExtData(nothing));
  EXPECT_EQ(nothing.DataCount(), 0);

  set->SetExtLineExt(1.25);
  TkvCADExtendedData one;
  EXPECT_TRUE(set->GetExtData(one));
  EXPECT_EQ(ExtItems(one), Pair(44, Real(1.25)));

  TkvDXFStyle* notes = doc->StyleByName(u"NOTES");
  TkvDXFBlock* dot = nullptr;
  set->SetDIMLWD(0.35);
  set->SetDIMCLRD({acIndexColor, 1, {}});
  set->SetTextStyle(notes);
  set->SetDIMTIH(false);
  set->SetArrowByIndex(3);
  dot = doc->BlockByName(u"_DOT");
  ASSERT_NE(dot, nullptr);
  set->SetScale(2);
  set->SetDIMDEC(2);
  TkvCADExtendedData several;
  EXPECT_TRUE(set->GetExtData(several));
  const auto expected = Join({Pair(40, Real(2)), Pair(44, Real(1.25)), Pair(73, Int(0)), Pair(176, Int(1)),
                              Pair(271, Int(2)), Pair(340, Handle(notes->GetHandle())),
                              Pair(342, Handle(dot->GetBlockRecord()->GetHandle())), Pair(371, Int(35))});
  EXPECT_EQ(ExtItems(several), expected);
  EXPECT_NE(notes->GetHandle(), 0u);
}

// The arrow state rules of dimension variables, shared by the style and the properties sample.
TEST(DimensionOverrides, SeparateArrowStateTable)
{
  struct Case {
    bool Sah;
    uint8_t Blk, Blk1, Blk2;
    int Which, Kind;
    bool WantSah;
    uint8_t WantBlk, WantBlk1, WantBlk2;
  };
  const Case cases[] = {
      {false, 0, 0, 0, 1, 3, false, 3, 3, 3},  // not separate: all three take the kind
      {false, 0, 0, 0, 2, 0, false, 0, 0, 0},  // second equal to the common kind: stays not separate
      {false, 2, 2, 2, 2, 5, true, 2, 2, 5},   // second differs: separate, the first keeps the common kind
      {true, 2, 2, 5, 1, 5, false, 5, 5, 5},   // first made equal to the second: not separate any more
      {true, 2, 2, 5, 1, 7, true, 2, 7, 5},
      {true, 2, 7, 5, 2, 7, false, 7, 7, 7},
  };
  for (const Case& c : cases) {
    TkvDimStyle record;
    record.Sah = c.Sah;
    record.Arrows.Blk() = c.Blk;
    record.Arrows.Blk1() = c.Blk1;
    record.Arrows.Blk2() = c.Blk2;
    if (c.Which == 1)
      SetDimStyleArrow1(c.Kind, record);
    else
      SetDimStyleArrow2(c.Kind, record);
    EXPECT_EQ(record.Sah, c.WantSah);
    EXPECT_EQ(record.Arrows.Blk(), c.WantBlk);
    EXPECT_EQ(record.Arrows.Blk1(), c.WantBlk1);
    EXPECT_EQ(record.Arrows.Blk2(), c.WantBlk2);
  }
  // The kinds in effect follow DIMSAH.
  TObjectPtr<TkvDXFDimensionStyle> style(new TkvDXFDimensionStyle());
  style->DimPropsRef().Arrows.Blk() = 2;
  style->DimPropsRef().Arrows.Blk1() = 255;
  style->DimPropsRef().Arrows.Blk2() = 5;
  EXPECT_EQ(style->GetArrow1Kind(), 2);
  EXPECT_EQ(style->GetArrow2Kind(), 2);
  style->SetDIMSAH(true);
  EXPECT_EQ(style->GetArrow1Kind(), 2);  // 255: the common kind
  EXPECT_EQ(style->GetArrow2Kind(), 5);
}

// The style applies the rules and makes the blocks; the properties sample's arrow setters do the same for the
// current dimension style.
TEST(DimensionOverrides, StyleAndSampleMakeTheBlocksOfTheirKinds)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* style = StyleNamed(doc.get(), u"STANDARD");
  doc->Loads(style);
  style->ApplyArrow2Kind(5);
  TkvDXFBlock* oblique = doc->BlockByName(u"_OBLIQUE");
  ASSERT_NE(oblique, nullptr);
  EXPECT_TRUE(style->GetDimProps().Sah);
  EXPECT_EQ(style->GetSlot(3), oblique);
  EXPECT_EQ(style->GetSlot(2), doc->BlockByName(u"_CLOSEDFILLED"));

  TObjectPtr<TkvDXFEntitySample> sample(new TkvDXFEntitySample());
  sample->SetConverter(doc.get());
  ASSERT_EQ(sample->GetDimStyle(), style);
  sample->SetDimBlk1(12);
  TkvDXFBlock* dotBlank = doc->BlockByName(u"_DOTBLANK");
  ASSERT_NE(dotBlank, nullptr);
  EXPECT_EQ(style->GetSlot(2), dotBlank);
  EXPECT_EQ(doc->HeadVarStruct().DimProps.Arrows.Blk1(), 12);
  sample->SetDimLrBlk(13);
  EXPECT_EQ(style->GetSlot(4), doc->BlockByName(u"_SMALL"));
  EXPECT_EQ(sample->GetDimLrBlk(), 13);
}

// Placeholders in the slots resolve in the BLOCK_RECORD table; one that finds no block keeps the kind it names.
TEST(DimensionStyle, PlaceholderSlotsResolveOrKeepTheirKind)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* style = StyleNamed(doc.get(), u"LINKS");
  TkvDXFBlock* mine = AddBlock(doc.get(), u"MYARROW");
  TObjectPtr<TkvLinkObject> byName(new TkvLinkObject(UnicodeString(u"MYARROW")));
  TObjectPtr<TkvLinkObject> missing(new TkvLinkObject(UnicodeString(u"_DOTSMALL")));
  style->PutArrowBlock(1, byName.get());
  style->PutArrowBlock(2, missing.get());
  EXPECT_EQ(style->GetDimProps().Arrows.Blk1(), 11);
  style->ResolveLinks(doc.get());
  EXPECT_EQ(style->GetSlot(1), mine);
  EXPECT_EQ(style->GetSlot(2), nullptr);
  EXPECT_EQ(style->GetDimProps().Arrows.Blk1(), 11);
  doc->Loads(style);
  EXPECT_EQ(style->GetSlot(2), doc->BlockByName(u"_DOTSMALL"));
}
