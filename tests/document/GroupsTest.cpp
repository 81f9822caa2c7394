// Containers: the child-list protocol, owners, name indexes, clearing with and without counting, viewport order,
// sorting by handle, boxes, copies and the list notification.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <map>
#include <utility>
#include <vector>

#include "DocumentTestClasses.h"

using namespace dtest;

TEST(Group, LastOccurrenceWinsAndRemoveTakesEveryOccurrence)
{
  auto group = Make<TkvDXFGroup>();
  auto* a = NewEntity(1);
  auto* b = NewEntity(2);
  EXPECT_EQ(group->AddEntity(a), 0);
  EXPECT_EQ(group->AddEntity(b), 1);
  EXPECT_EQ(group->AddEntity(a), 2);
  EXPECT_EQ(group->IndexOfEntity(a), 2);
  EXPECT_EQ(group->IndexOfHandle(1), 2);
  EXPECT_EQ(group->IndexOfName(u"ttestentity"), 2);
  EXPECT_EQ(group->FindEntByName(u"TTESTENTITY"), a);

  EXPECT_TRUE(group->RemoveEntity(a));
  EXPECT_EQ(group->GetCount(), 1);
  EXPECT_EQ(group->IndexOfEntity(a), -1);
  EXPECT_FALSE(group->RemoveEntity(a));
  FreeObject(a);  // removing never frees
}

TEST(Group, RefusesSeqEndNilAndItself)
{
  auto group = Make<TkvDXFGroup>();
  bool seqEndFreed = false;
  TObjectPtr<TTestEntity> seqEnd(NewEntity(5, ceSeqEnd, &seqEndFreed));
  EXPECT_FALSE(group->InsertEntity(0, seqEnd.get()));
  EXPECT_EQ(group->AddEntity(seqEnd.get()), -1);
  EXPECT_EQ(group->AddEntity(nullptr), -1);
  EXPECT_EQ(group->AddEntity(group.get()), -1);
  EXPECT_EQ(group->GetCount(), 0);
  TObjectPtr<TTestEntity> outside(NewEntity());
  EXPECT_THROW(group->InsertEntity(1, outside.get()), EListError);
  EXPECT_FALSE(seqEndFreed);
}

TEST(Group, DeleteSetAndExchangeUnlinkWithoutFreeing)
{
  auto group = Make<TkvDXFGroupName>();
  bool freed = false;
  TTestEntity* a = NewEntity(1, cePoint, &freed);
  TTestEntity* b = NewEntity(2);
  group->AddEntity(a);
  group->AddEntity(b);
  group->ExchangeEntity(0, 1);
  EXPECT_EQ(group->GetEntity(0), b);
  TObjectPtr<TkvDXFEntity> taken(group->DeleteEntity(1));
  EXPECT_EQ(taken.get(), a);
  EXPECT_FALSE(freed);
  TObjectPtr<TTestEntity> c(NewEntity(3));
  group->SetEntity(0, c.get());
  EXPECT_EQ(group->GetEntity(0), c.get());
  FreeObject(b);  // replaced, so unlinked
  group->DeleteEntity(0);
  EXPECT_EQ(group->GetCount(), 0);
}

TEST(GroupName, ChildrenTakeTheContainerAsOwnerAndItemsCountIt)
{
  auto table = Make<TkvDXFTable>();
  auto block = Make<TkvDXFGroupName>();
  TTestItem* item = NewItem(u"A");
  table->AddEntity(item);
  EXPECT_EQ(item->GetOwner(), table.get());
  EXPECT_EQ(item->GetNamedItem()->RefCount(), 1);

  // Moving straight to another owner keeps the count.
  item->AssignOwner(block.get());
  EXPECT_EQ(item->GetNamedItem()->RefCount(), 1);
  item->AssignOwner(table.get());

  TObjectPtr<TkvDXFEntity> removed(table->DeleteEntity(0));
  EXPECT_EQ(removed->GetOwner(), nullptr);
  EXPECT_EQ(removed->GetNamedItem()->RefCount(), 0);
  EXPECT_EQ(table->FindEntByName(u"A"), nullptr);
}

TEST(GroupName, ListNotificationSeesAdditionsAndRemovals)
{
  struct Seen {
    std::vector<std::pair<void*, TListNotification>> Calls;
  } seen;
  auto block = Make<TkvDXFGroupName>();
  SetGroupListNotify(block.get(), {[](void* Self, void* Ptr, TListNotification A) {
                                     static_cast<Seen*>(Self)->Calls.emplace_back(Ptr, A);
                                   },
                                   &seen});
  TTestEntity* e = NewEntity(1);
  block->AddEntity(e);
  block->Clear(true);
  ASSERT_EQ(seen.Calls.size(), 2u);
  EXPECT_EQ(seen.Calls[0], std::make_pair(static_cast<void*>(e), lnAdded));
  EXPECT_EQ(seen.Calls[1].second, lnDeleted);
  SetGroupListNotify(block.get(), {});
  EXPECT_FALSE(block->GetOnListNotify());
}

TEST(Table, EqualNamesFindTheOneIndexedLastAndRenamingReindexes)
{
  auto table = Make<TkvDXFTable>();
  TTestItem* first = NewItem(u"Walls");
  TTestItem* second = NewItem(u"WALLS");
  table->AddEntity(first);
  table->AddEntity(second);
  EXPECT_EQ(table->FindEntByName(u"walls"), second);
  EXPECT_EQ(table->FindEntByName(u"Walls"), second);

  // A rename that only changes case still takes the item out of the index and puts it back: now it is last.
  first->SetName(u"wALLS");
  EXPECT_EQ(table->FindEntByName(u"WALLS"), first);
  // Renaming to the identical text does nothing (the order stays).
  second->SetName(u"WALLS");
  EXPECT_EQ(table->FindEntByName(u"walls"), first);

  first->SetName(u"Doors");
  EXPECT_EQ(table->FindEntByName(u"DOORS"), first);
  EXPECT_EQ(table->FindEntByName(u"walls"), second);
  EXPECT_EQ(table->NameIndexCount(), 2);
  EXPECT_EQ(table->FindEntByName(u"Roof"), nullptr);
  EXPECT_TRUE(table->GetComplex());

  // Among equal names a removed child takes only its own line, wherever it stands.
  TTestItem* third = NewItem(u"walls");
  table->AddEntity(third);
  TObjectPtr<TkvDXFEntity> middle(table->DeleteEntity(table->IndexOfEntity(second)));
  EXPECT_EQ(table->FindEntByName(u"WALLS"), third);
  TObjectPtr<TkvDXFEntity> last(table->DeleteEntity(table->IndexOfEntity(third)));
  EXPECT_EQ(table->FindEntByName(u"WALLS"), nullptr);
  EXPECT_EQ(table->FindEntByName(u"doors"), first);
  EXPECT_EQ(table->NameIndexCount(), 1);
}

TEST(Table, ResolveLinksRebuildsTheIndexInChildOrder)
{
  auto table = Make<TkvDXFTable>();
  table->AddEntity(NewItem(u"X"));
  table->AddEntity(NewItem(u"x"));
  table->AddEntity(NewItem(u"Y"));
  table->ReleaseReferences();  // empties the index
  EXPECT_EQ(table->FindEntByName(u"y"), nullptr);
  table->ResolveLinks(nullptr);
  EXPECT_EQ(table->NameIndexCount(), 3);
  EXPECT_EQ(table->FindEntByName(u"X"), table->GetEntity(1));
}

TEST(Table, ClearWithoutCountingFreesEveryChildOnceAndHoldersLetGo)
{
  bool aFreed = false, bFreed = false;
  auto table = Make<TkvDXFTable>();
  TTestItem* a = NewItem(u"A", &aFreed);
  TTestItem* b = NewItem(u"B", &bFreed);
  table->AddEntity(a);
  table->AddEntity(b);
  table->AddEntity(a);  // held twice

  auto user = Make<TTestEntity>();
  user->SetLayer(b);
  table->Clear(true);
  EXPECT_TRUE(aFreed);
  EXPECT_TRUE(bFreed);
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(table->NameIndexCount(), 0);
  EXPECT_EQ(user->GetLayer(), nullptr);  // the holder let go of the freed item
}

TEST(Table, CountedClearKeepsItemsHeldElsewhereUntilTheirLastRelease)
{
  bool heldFreed = false, freeFreed = false;
  auto table = Make<TkvDXFTable>();
  table->SetInternalFlags(InternalFlagCountedChildren);
  TTestItem* held = NewItem(u"HELD", &heldFreed);
  TTestItem* unheld = NewItem(u"FREE", &freeFreed);
  table->AddEntity(held);
  table->AddEntity(unheld);
  auto user = Make<TTestEntity>();
  user->SetLayer(held);
  EXPECT_EQ(held->GetNamedItem()->RefCount(), 2);

  table->Clear(true);
  EXPECT_TRUE(freeFreed);
  EXPECT_FALSE(heldFreed);
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(held->GetOwner(), nullptr);
  EXPECT_EQ(held->GetNamedItem()->RefCount(), 1);
  EXPECT_EQ(user->GetLayer(), held);

  user->SetLayer(nullptr);
  EXPECT_TRUE(heldFreed);
}

TEST(Table, ClearFreesAnItemThatOnlyASiblingHeldOnce)
{
  // A context-data object holds a scale; the two sit in one container, in either order, counted or not, in a table
  // (which owns them) or in a plain group (which gives them no owner). Each is freed exactly once, and nothing is
  // touched after it was freed.
  for (bool counted : {false, true})
    for (bool plainGroup : {false, true})
      for (bool holderLast : {false, true}) {
        bool scaleFreed = false;
        TObjectPtr<TkvDXFGroup> container(plainGroup ? new TkvDXFGroup() : new TkvDXFTable());
        if (counted) container->SetInternalFlags(InternalFlagCountedChildren);
        auto* holder = new TkvDXFObjectContextData();
        auto* scale = new TTestScale();
        scale->W.Destroyed = &scaleFreed;
        holder->SetScale(scale);
        TkvDXFEntity* first = holder;
        TkvDXFEntity* second = scale;
        if (holderLast) std::swap(first, second);
        container->AddEntity(first);
        container->AddEntity(second);
        container->Clear(true);
        EXPECT_TRUE(scaleFreed) << counted << plainGroup << holderLast;
        EXPECT_EQ(container->GetCount(), 0);
      }
}

TEST(Group, ViewportsGetOrderIndexZeroForTheSmallestHandle)
{
  auto table = Make<TkvDXFTable>();
  TTestViewport* v[3];
  const uint64_t handles[3] = {0x10, 0x5, 0x7};
  for (int i = 0; i < 3; ++i) {
    v[i] = new TTestViewport();
    v[i]->SetHandle(handles[i]);
    table->AddEntity(v[i]);
  }
  EXPECT_EQ(v[0]->OrdIndex, 1);
  EXPECT_EQ(v[1]->OrdIndex, 0);
  EXPECT_EQ(v[2]->OrdIndex, 2);

  // The viewport with index 0 leaves and is freed; the next one is numbered without looking at it.
  FreeObject(table->DeleteEntity(1));
  auto* next = new TTestViewport();
  next->SetHandle(0x1);
  table->AddEntity(next);
  EXPECT_EQ(next->OrdIndex, 3);
}

TEST(Group, SortByHandleIsUnsignedAndKeepsTheOrderOfEqualHandles)
{
  auto group = Make<TkvDXFGroup>();
  const uint64_t handles[] = {0x8000000000000001ull, 0x20, 0, 0x14, 0, 0x16, 0x14};
  std::vector<TkvDXFEntity*> added;
  for (uint64_t h : handles) {
    added.push_back(NewEntity(h));
    group->AddEntity(added.back());
  }
  SortGroupEntitiesByHandle(group.get());
  const std::vector<TkvDXFEntity*> expected = {added[2], added[4], added[3], added[6],
                                               added[5], added[1], added[0]};
  std::vector<TkvDXFEntity*> sorted(group->begin(), group->end());
  EXPECT_EQ(sorted, expected);
}

TEST(Group, SortByHandleKeepsTheOrderOfManyEqualHandles)
{
  // Hundreds of children over a few handles (a damaged file repeats handles): each handle's children come out in the
  // order they were added.
  auto group = Make<TkvDXFGroup>();
  const uint64_t handles[] = {0x8000000000000001ull, 0x30, 0, 0x14, 0x30, 0x16, 0x14, 0x8000000000000001ull, 0x2};
  std::map<uint64_t, std::vector<TkvDXFEntity*>> byHandle;  // ascending as unsigned values
  for (int i = 0; i < 600; ++i) {
    const uint64_t handle = handles[(i * 7 + i / 5) % std::size(handles)];
    TkvDXFEntity* child = NewEntity(handle);
    group->AddEntity(child);
    byHandle[handle].push_back(child);
  }
  SortGroupEntitiesByHandle(group.get());
  std::vector<TkvDXFEntity*> expected;
  for (const auto& [handle, children] : byHandle) expected.insert(expected.end(), children.begin(), children.end());
  EXPECT_EQ(std::vector<TkvDXFEntity*>(group->begin(), group->end()), expected);
}

TEST(Group, BoxIsTheUnionOfVisibleValidBoxesAndATableKeepsTheEmptyOne)
{
  auto group = Make<TkvDXFGroup>();
  TTestEntity* hidden = NewEntity(1);
  hidden->Box = {-100, 100, 0, 100, -100, 0};
  hidden->SetVisibility(false);
  TTestEntity* invalid = NewEntity(2);
  invalid->Box = {5, 0, 0, 4, 1, 0};
  group->AddEntity(hidden);
  group->AddEntity(invalid);
  group->Loaded(nullptr);
  EXPECT_EQ(group->GetBox(), BadRectSentinel);

  TTestEntity* a = NewEntity(3);
  a->Box = {0, 1, 0, 1, 0, 0};
  TTestEntity* b = NewEntity(4);
  b->Box = {2, 5, -1, 3, 4, 2};
  group->AddEntity(a);
  group->AddEntity(b);
  group->Loaded(nullptr);
  EXPECT_EQ(group->GetBox(), (TFRect{0, 5, -1, 3, 0, 2}));

  auto table = Make<TkvDXFTable>();
  TTestEntity* c = NewEntity(5);
  c->Box = a->Box;
  table->AddEntity(c);
  table->Loaded(nullptr);
  EXPECT_EQ(table->GetBox(), BadRectSentinel);
}

TEST(Group, AddCopiesMakesObjectsOfTheChildrensClassesAndLoadsThem)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetMaxHandle(0x20);
  auto source = Make<TkvDXFGroup>();
  TTestEntity* e = NewEntity(0x5, ceLine);
  e->Box = {0, 1, 0, 1, 0, 0};
  source->AddEntity(e);
  source->AddEntity(NewItem(u"ITEM"));

  auto target = Make<TkvDXFGroupName>();
  target->AddCopiesOfEntities(source.get(), doc.get());
  ASSERT_EQ(target->GetCount(), 2);
  const auto* copy = dynamic_cast<TTestEntity*>(target->GetEntity(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, e);
  EXPECT_EQ(copy->Kind, ceLine);
  EXPECT_EQ(copy->GetHandle(), 0x21u);  // loaded: a new handle, not the source's
  EXPECT_EQ(target->GetEntity(1)->GetName(), u"ITEM");
  EXPECT_EQ(target->GetEntity(1)->GetOwner(), target.get());
  EXPECT_EQ(doc->GetCount(), 2);
}

TEST(Section, TheHeaderSectionGivesTheDocumentTheEndOfTheHeader)
{
  class THeader : public TkvDXFSection {
  public:
    TkvSourcePos End = nullptr;
    TkvSourcePos GetSrcEnd() const override { return End; }
  };
  const uint8_t source[4] = {};
  auto doc = Make<TkvDXFConverter>();
  auto header = Make<THeader>();
  header->End = source + 3;
  header->SetName(u"Header");
  header->LoadedByConverter(doc.get());
  EXPECT_EQ(doc->GetHeadEnd(), nullptr);  // the name must be exactly "HEADER"
  header->SetName(u"HEADER");
  doc->Loads(header.get());
  EXPECT_EQ(doc->GetHeadEnd(), source + 3);
  EXPECT_EQ(header->GetHandle(), 0u);  // sections get no handle
  EXPECT_FALSE(header->ContainsSection(csLayers));
  header->SetConverter(nullptr);
}

// A clear of a long list held in no order of address (a polyline's vertices made in one order and added in
// another), some children held twice: every child is freed once, after its last occurrence, in the clear's order.
TEST(Group, ClearOfALongListInNoOrderFreesEveryChildOnce)
{
  for (const int count : {40, 3000}) {
    auto group = Make<TkvDXFGroup>();
    std::vector<TTestEntity*> children;
    std::unique_ptr<bool[]> freed(new bool[count]());
    for (int i = 0; i < count; ++i) children.push_back(NewEntity(uint64_t(i + 1), cePoint, &freed[i]));
    std::vector<TTestEntity*> order = children;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    for (TTestEntity* child : order) group->AddEntity(child);
    for (int i = 0; i < count; i += 97) group->AddEntity(children[i]);  // held twice
    group->Clear(true);
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(std::count(freed.get(), freed.get() + count, true), count) << count;
  }
}
