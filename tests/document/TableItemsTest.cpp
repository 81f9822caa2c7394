// Table items and their holders: counting, freeing at the last release, holders that let go of freed items, the
// style holder's event, and the names, flags and colours of the item bases.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "document/DXFConvBasicEntities.h"

using namespace dtest;

TEST(TableItem, AnUnownedItemIsFreedWhenItsOnlyHolderSwitches)
{
  bool oldFreed = false, nextFreed = false;
  auto entity = Make<TTestEntity>();
  TTestItem* old = NewItem(u"OLD", &oldFreed);
  TTestItem* next = NewItem(u"NEW", &nextFreed);
  entity->SetLayer(old);
  EXPECT_EQ(old->GetNamedItem()->RefCount(), 1);
  entity->SetLayer(old);  // the same item: nothing changes
  EXPECT_EQ(old->GetNamedItem()->RefCount(), 1);
  entity->SetLayer(next);
  EXPECT_TRUE(oldFreed);
  EXPECT_EQ(next->GetNamedItem()->RefCount(), 1);
  entity.reset();  // the entity's references go with it
  EXPECT_TRUE(nextFreed);
}

TEST(TableItem, AnOwnedItemOutlivesItsHoldersAndLeavesWithItsLastOne)
{
  bool freed = false;
  auto table = Make<TkvDXFTable>();
  TTestItem* item = NewItem(u"A", &freed);
  table->AddEntity(item);
  {
    TkvTableItem holder;
    holder.SetItem(item);
    EXPECT_EQ(item->GetNamedItem()->RefCount(), 2);
  }
  EXPECT_FALSE(freed);
  EXPECT_EQ(item->GetNamedItem()->RefCount(), 1);

  auto entity = Make<TTestEntity>();
  entity->SetLayer(item);
  table->RemoveEntity(item);  // unlinked: the entity's reference keeps it
  EXPECT_FALSE(freed);
  EXPECT_EQ(item->GetOwner(), nullptr);
  entity.reset();
  EXPECT_TRUE(freed);
}

TEST(TableItem, HoldersOfAFreedItemHoldNil)
{
  TTestItem* item = NewItem(u"A");
  TkvTableItem first, second;
  first.SetItem(item);
  second.SetItem(item);
  EXPECT_EQ(item->GetNamedItem()->Holders().Count(), 2);
  FreeObject(item);
  EXPECT_EQ(first.GetItem(), nullptr);
  EXPECT_EQ(second.GetItem(), nullptr);
  first.SetItem(nullptr);  // nothing left to release
}

TEST(TableItem, AnItemHeldByItselfIsFreedOnce)
{
  // A dictionary that is its own extension dictionary: freeing it releases the reference it holds on itself.
  auto doc = Make<TkvDXFConverter>();
  bool freed = false;
  class TWatchedDictionary : public TkvDXFDictionary {
  public:
    Watch W;
  };
  auto* dictionary = new TWatchedDictionary();
  dictionary->W.Destroyed = &freed;
  dictionary->SetConverter(doc.get());
  dictionary->SetHandle(0x10);
  dictionary->SetDictionary(dictionary);
  EXPECT_EQ(dictionary->GetDictionary(), dictionary);
  FreeObject(dictionary);
  EXPECT_TRUE(freed);
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
}

TEST(TableItem, StyleHolderTellsOfEveryChange)
{
  int changes = 0;
  TkvStyleItem holder;
  holder.SetOnChange({[](void* Self, TObject*) { ++*static_cast<int*>(Self); }, &changes});
  auto styles = Make<TkvDXFTable>();
  TTestItem* a = NewItem(u"A");
  TTestItem* b = NewItem(u"B");
  styles->AddEntity(a);
  styles->AddEntity(b);
  holder.SetItem(a);
  holder.SetItem(a);
  holder.SetItem(b);
  EXPECT_EQ(changes, 2);
  holder.SetItem(nullptr);
  EXPECT_EQ(changes, 3);
}

// A holder kept inside its object is closed where a separate one is freed: it lets go of its item as freeing would,
// and takes nothing more.
TEST(TableItem, AClosedHolderHoldsNilForGood)
{
  auto table = Make<TkvDXFTable>();
  TTestItem* owned = NewItem(u"A");
  table->AddEntity(owned);
  bool looseFreed = false;
  TTestItem* loose = NewItem(u"B", &looseFreed);

  TkvTableItem holder;
  holder.SetItem(owned);
  EXPECT_FALSE(holder.IsClosed());
  holder.Close();
  EXPECT_TRUE(holder.IsClosed());
  EXPECT_EQ(holder.GetItem(), nullptr);
  EXPECT_EQ(owned->GetNamedItem()->RefCount(), 1);
  EXPECT_EQ(owned->GetNamedItem()->Holders().Count(), 0);
  holder.SetItem(loose);
  EXPECT_EQ(holder.GetItem(), nullptr);
  EXPECT_EQ(loose->GetNamedItem()->RefCount(), 0);
  FreeObject(loose);
  EXPECT_TRUE(looseFreed);

  // The last holder of an item no table owns frees it on closing; a closed style holder tells of nothing more.
  int changes = 0;
  TkvStyleItem style;
  style.SetOnChange({[](void* Self, TObject*) { ++*static_cast<int*>(Self); }, &changes});
  looseFreed = false;
  style.SetItem(NewItem(u"C", &looseFreed));
  style.Close();
  EXPECT_TRUE(looseFreed);
  EXPECT_EQ(changes, 2);
  style.SetItem(owned);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(style.GetItem(), nullptr);

  // The layer and line-type holders of an entity after FreeOwnedParts: gone, and the item released once.
  auto line = Make<TkvDXFLine>();
  line->SetLayer(owned);
  line->SetLineType(owned);
  EXPECT_EQ(owned->GetNamedItem()->RefCount(), 3);
  line->FreeOwnedParts();
  EXPECT_EQ(line->LayerItem(), nullptr);
  EXPECT_EQ(line->LineTypeItem(), nullptr);
  EXPECT_EQ(owned->GetNamedItem()->RefCount(), 1);
  line->SetLayer(owned);
  line->SetLineType(owned);
  EXPECT_EQ(line->GetLayer(), nullptr);
  EXPECT_EQ(line->GetLineType(), nullptr);
  EXPECT_EQ(owned->GetNamedItem()->RefCount(), 1);
}

TEST(TableItem, OwnedItemsCarryNameFlagsAndColour)
{
  auto item = Make<TkvDXFCustomColor>();
  EXPECT_EQ(item->EntName(), u"CUSTOMCOLOR");  // the kind name while unnamed
  item->SetName(u"Walls");
  item->SetFlags(0x5);
  item->SetHandle(0x33);
  item->SetColorCAD({acRGBColor, 0xABCDEF, u"BOOK"});
  EXPECT_EQ(item->EntName(), u"Walls");
  EXPECT_EQ(item->GetStrValue(), u"Walls");

  auto copy = Make<TkvDXFCustomColor>();
  copy->AssignEntity(item.get());
  EXPECT_EQ(copy->GetName(), u"Walls");
  EXPECT_EQ(copy->GetFlags(), 0x5);
  EXPECT_EQ(copy->GetColorCAD().Color, 0xABCDEFu);
  EXPECT_EQ(copy->GetColorCAD().AlbumString, u"BOOK");
  EXPECT_EQ(copy->GetHandle(), 0u);

  auto table = Make<TkvDXFTable>();
  auto doc = Make<TkvDXFConverter>();
  table->SetConverter(doc.get());
  TkvDXFCustomColor* member = copy.release();
  table->AddEntity(member);
  EXPECT_EQ(member->GetConverter(), doc.get());  // the owner's document
  table->SetConverter(nullptr);
}
