// Draw order: the sort-ents table against a plain rendering of the slot method on random tables, the cases of
// colliding sort handles, handles left alone, the viewport numbering, and the document's Z-order sort.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <random>

#include "ItemTestClasses.h"

using dtest::Make;

namespace {

std::vector<uint64_t> Handles(const TkvDXFEntity* AGroup)
{
  std::vector<uint64_t> handles;
  for (int i = 0; i < AGroup->GetCount(); ++i) handles.push_back(AGroup->GetEntity(i)->GetHandle());
  return handles;
}

// The handles of a group's children in the order its iteration (drawing) takes them.
std::vector<uint64_t> IteratedHandles(TkvDXFConverter* ADoc, TkvDXFGroup* AGroup)
{
  std::vector<uint64_t> handles;
  const auto collect = [](void* ASelf, TkvDXFEntity* AEntity) {
    static_cast<std::vector<uint64_t>*>(ASelf)->push_back(AEntity->GetHandle());
    return 0;
  };
  AGroup->Iterate(ADoc, TkvCADEntityProc(collect, &handles), TkvCADEntityProc());
  return handles;
}

// A block with entities of the given handles, in that order.
TObjectPtr<TkvDXFBlock> BlockOf(const std::vector<uint64_t>& AHandles)
{
  TObjectPtr<TkvDXFBlock> block(itest::NewBlock(u"B"));
  for (const uint64_t h : AHandles) block->AddEntity(dtest::NewEntity(h));
  return block;
}

TObjectPtr<TkvDXFSortEntsTable> TableOf(const std::vector<std::pair<uint64_t, uint64_t>>& APairs)
{
  TObjectPtr<TkvDXFSortEntsTable> table(new TkvDXFSortEntsTable());
  for (const auto& [old, sort] : APairs) table->AddPair(old, sort);
  return table;
}

// The slot method as drawing programs describe it: each entity sits in the slot of its handle; a pair moves the
// entity of its entity handle into the slot of its sort handle (behind what is there already) and out of its own;
// the slots are then read in order. Without pairs the list stays as it is. Used only for tables that list each entity
// handle once.
std::vector<uint64_t> SlotOrder(const std::vector<uint64_t>& AHandles,
                                const std::vector<std::pair<uint64_t, uint64_t>>& APairs)
{
  if (APairs.empty()) return AHandles;  // nothing to do: the list stays as it is
  std::map<uint64_t, std::vector<int64_t>> slots;  // entity indexes, -1 for an emptied place
  std::map<uint64_t, int64_t> entityOf;
  for (size_t i = 0; i < AHandles.size(); ++i) {
    slots[AHandles[i]] = {static_cast<int64_t>(i)};
    entityOf[AHandles[i]] = static_cast<int64_t>(i);
  }
  for (const auto& [old, sort] : APairs) {
    if (old == 0 || !entityOf.count(old)) continue;
    const int64_t e = entityOf[old];
    auto& target = slots[sort];
    if (target.size() == 1 && target[0] == e) continue;  // already there
    target.push_back(e);
    auto& own = slots[old];
    if (!own.empty() && own[0] == e) own[0] = -1;
  }
  std::vector<uint64_t> order;
  for (const auto& [slot, members] : slots)
    for (const int64_t e : members)
      if (e >= 0) order.push_back(AHandles[static_cast<size_t>(e)]);
  return order;
}

}  // namespace

TEST(SortEnts, AListedEntityTakesThePlaceOfItsSortHandleAndNoHandleChanges)
{
  auto block = BlockOf({0x20, 0x21, 0x22});
  auto table = TableOf({{0x20, 0x23}});
  EXPECT_TRUE(table->SortEntities(block.get()));
  EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({0x21, 0x22, 0x20}));
}

TEST(SortEnts, EntitiesSentToOnePlaceComeAfterItsOwnEntityInPairOrder)
{
  auto block = BlockOf({0x23, 0x20, 0x21, 0x22});
  auto table = TableOf({{0x21, 0x22}, {0x20, 0x22}});
  table->SortEntities(block.get());
  EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({0x22, 0x21, 0x20, 0x23}));
}

TEST(SortEnts, SortHandlesThatAreOtherEntitiesHandlesSwapPlacesNotHandles)
{
  // Draw order swapped by naming each other's handles, in a narrow and in a very wide handle range.
  for (const uint64_t far : {uint64_t{0x22}, uint64_t{16777232}, uint64_t{0xFFFFFFFFFFFFFFF0}}) {
    auto block = BlockOf({0x20, 0x21, far});
    std::vector<TkvDXFEntity*> entities = {block->GetEntity(0), block->GetEntity(1), block->GetEntity(2)};
    auto table = TableOf({{0x20, far}, {far, 0x20}});
    table->SortEntities(block.get());
    EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({far, 0x21, 0x20})) << far;
    EXPECT_EQ(entities[0]->GetHandle(), 0x20u);
    EXPECT_EQ(entities[2]->GetHandle(), far);
  }
}

TEST(SortEnts, TheOrderMatchesTheSlotMethodOnRandomTables)
{
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 300; ++round) {
    const int count = 2 + static_cast<int>(random() % 12);
    const uint64_t base = round % 3 == 0 ? 16 : (random() % 1000) + 1;
    const uint64_t span = round % 5 == 0 ? 16777216 : 40;
    std::vector<uint64_t> handles;
    while (static_cast<int>(handles.size()) < count) {
      const uint64_t h = base + random() % span;
      if (std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
    }
    std::shuffle(handles.begin(), handles.end(), random);
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    std::vector<uint64_t> listed;
    const int pairCount = static_cast<int>(random() % 8);
    for (int p = 0; p < pairCount; ++p) {
      // Entity handles listed once; sort handles often collide with entity handles and with each other.
      uint64_t old = random() % 4 == 0 ? base + random() % span : handles[random() % handles.size()];
      if (std::find(listed.begin(), listed.end(), old) != listed.end()) continue;
      listed.push_back(old);
      const uint64_t sort = random() % 2 == 0 ? handles[random() % handles.size()] : base + random() % span;
      pairs.emplace_back(old, sort);
    }
    auto block = BlockOf(handles);
    auto table = TableOf(pairs);
    table->SortEntities(block.get());
    const auto got = Handles(block.get());
    EXPECT_EQ(got, SlotOrder(handles, pairs)) << "round " << round;
    auto sortedGot = got, sortedHandles = handles;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedHandles.begin(), sortedHandles.end());
    EXPECT_EQ(sortedGot, sortedHandles) << "handles changed or entities lost, round " << round;
  }
}

TEST(SortEnts, EntitiesOfEqualKeysKeepTheirOrder)
{
  // Two entities that share a handle (a damaged file) both stay, in their order.
  auto block = BlockOf({0x30, 0x10, 0x30, 0x20});
  TkvDXFEntity* firstOf30 = block->GetEntity(0);
  auto table = TableOf({{0x20, 0x05}});
  table->SortEntities(block.get());
  EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({0x20, 0x10, 0x30, 0x30}));
  EXPECT_EQ(block->GetEntity(2), firstOf30);
}

TEST(SortEnts, ManyEntitiesOfEqualKeysKeepTheirOrder)
{
  // Hundreds of entities over a few handles, some of them sent to one sort handle by the table: every group of equal
  // keys keeps the order the block had.
  const uint64_t handles[] = {0x40, 0x10, 0x30, 0x20, 0x50};
  std::vector<uint64_t> order;
  for (int i = 0; i < 500; ++i) order.push_back(handles[(i * 3 + i / 7) % std::size(handles)]);
  auto block = BlockOf(order);
  std::vector<TkvDXFEntity*> original(block->begin(), block->end());
  // 0x50 goes before everything (slot 0x01); 0x30 goes into slot 0x20, behind the entities of 0x20.
  auto table = TableOf({{0x50, 0x01}, {0x30, 0x20}});
  table->SortEntities(block.get());
  std::vector<TkvDXFEntity*> expected;
  for (const uint64_t handle : {0x50, 0x10, 0x20, 0x30, 0x40})
    for (TkvDXFEntity* entity : original)
      if (entity->GetHandle() == handle) expected.push_back(entity);
  EXPECT_EQ(std::vector<TkvDXFEntity*>(block->begin(), block->end()), expected);
}

TEST(SortEnts, NothingToSortAndWhatCannotBeSorted)
{
  auto block = BlockOf({0x22, 0x21});
  EXPECT_TRUE(TableOf({})->SortEntities(block.get()));
  EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({0x22, 0x21}));
  auto single = BlockOf({0x22});
  EXPECT_TRUE(TableOf({{0x22, 0x01}})->SortEntities(single.get()));
  auto item = Make<dtest::TTestItem>();
  EXPECT_FALSE(TableOf({{0x22, 0x01}})->SortEntities(item.get()));
  EXPECT_FALSE(TableOf({{0x22, 0x01}})->SortEntities(nullptr));
}

TEST(SortEnts, ReplaceHandleGivesTheFirstListedSortHandle)
{
  auto table = TableOf({{0x20, 0x40}, {0x20, 0x50}});
  auto entity = Make<dtest::TTestEntity>();
  entity->SetHandle(0x21);
  EXPECT_FALSE(table->ReplaceHandle(entity.get()));
  EXPECT_EQ(entity->GetHandle(), 0x21u);
  entity->SetHandle(0x20);
  EXPECT_TRUE(table->ReplaceHandle(entity.get()));
  EXPECT_EQ(entity->GetHandle(), 0x40u);
}

TEST(SortEnts, ViewportsAreNumberedAgainInTheNewOrder)
{
  TObjectPtr<TkvDXFBlock> block(itest::NewBlock(u"*Paper_Space"));
  auto* v1 = new dtest::TTestViewport();
  v1->SetHandle(0x10);
  auto* v2 = new dtest::TTestViewport();
  v2->SetHandle(0x11);
  auto* v3 = new dtest::TTestViewport();
  v3->SetHandle(0x12);
  block->AddEntity(v1);
  block->AddEntity(v2);
  block->AddEntity(v3);
  EXPECT_EQ(v1->OrdIndex, 0);
  EXPECT_EQ(v3->OrdIndex, 2);
  TableOf({{0x10, 0x13}})->SortEntities(block.get());
  EXPECT_EQ(Handles(block.get()), std::vector<uint64_t>({0x11, 0x12, 0x10}));
  // Order index 0 stays with the smallest handle; the others follow the new order.
  EXPECT_EQ(v1->OrdIndex, 0);
  EXPECT_EQ(v3->OrdIndex, 1);
  EXPECT_EQ(v2->OrdIndex, 2);
}

TEST(SortEnts, SortingKeepsEveryChildsOwnerAndExtensionDictionary)
{
  auto doc = TkvDXFConverter::CreateEx();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  std::vector<TkvDXFEntity*> entities;
  for (int i = 0; i < 3; ++i) {
    entities.push_back(dtest::NewEntity());
    model->AddEntity(entities.back());
    doc->Loads(entities.back());
  }
  TkvDXFEntity* dictionary = doc->NewNamedEntity(doc->GetSection(csObjects), TkvDXFDictionary::StaticClass(), u"D");
  doc->Loads(dictionary);
  entities[0]->SetDictionary(dictionary);
  auto table = TableOf({{entities[0]->GetHandle(), entities[2]->GetHandle() + 1}});
  doc->SortEntitiesByHandle(table.get(), model);
  EXPECT_EQ(model->GetEntity(2), entities[0]);
  EXPECT_EQ(entities[0]->GetDictionary(), dictionary);
  EXPECT_EQ(entities[0]->GetConverter(), doc.get());
}

TEST(SortEnts, TheTableFollowsItsBlockThroughARecordAndForgetsAFreedBlock)
{
  auto doc = TkvDXFConverter::CreateEx();
  doc->InitializeSectionsEnd();  // the BLOCK_RECORD table
  TkvDXFBlock* block = itest::NewBlock(u"B");
  doc->GetSection(csBlocks)->AddEntity(block);
  doc->Loads(block);
  TObjectPtr<TkvDXFSortEntsTable> table(new TkvDXFSortEntsTable());
  table->SetSortObject(new TkvLinkObject(lodtHandle, block->GetBlockRecord()->GetHandle()));
  std::unique_ptr<TkvDXFEntity, TObjectFree> link(table->GetSortObject());
  table->ResolveLinks(doc.get());
  EXPECT_EQ(table->GetSortObject(), block);
  doc->DeleteBlock(block, true);
  EXPECT_EQ(table->GetSortObject(), nullptr);
}

TEST(SortEnts, TheDocumentAppliesItsTablesOrSortsModelSpaceByDepth)
{
  auto doc = TkvDXFConverter::CreateEx();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  auto add = [&](uint64_t AHandle, double AZ) {
    auto* entity = dtest::NewEntity(AHandle, ceLine);
    entity->Box = {0, 1, AZ, 1, 0, AZ};
    model->AddEntity(entity);
  };
  add(0x30, 0);
  add(0x31, 0);
  EXPECT_FALSE(doc->SortEntitiesInZDepth());  // one depth: nothing changes
  add(0x32, -5);
  add(0x33, 0);
  add(0x34, 2);
  add(0x35, -5);
  EXPECT_TRUE(doc->SortEntitiesInZDepth());
  // Drawn in order of depth; model space keeps the file's order, which the writers write.
  EXPECT_EQ(IteratedHandles(doc.get(), model), std::vector<uint64_t>({0x32, 0x35, 0x30, 0x31, 0x33, 0x34}));
  EXPECT_EQ(Handles(model), std::vector<uint64_t>({0x30, 0x31, 0x32, 0x33, 0x34, 0x35}));

  // With a SORTENTS dictionary its tables decide instead.
  auto* sortEnts = doc->NewNamedEntity(doc->GetSection(csObjects), TkvDXFDictionary::StaticClass(), u"SORTENTS");
  auto* table = new TkvDXFSortEntsTable();
  table->SetSortObject(EntityAs<TkvDXFBlock>(model)->GetBlockRecord());
  table->AddPair(0x34, 0x01);
  sortEnts->AddEntity(table);
  auto* idle = new TkvDXFSortEntsTable();  // no block: skipped
  idle->AddPair(0x30, 0x01);
  sortEnts->AddEntity(idle);
  doc->SortEntities();
  EXPECT_EQ(Handles(model), std::vector<uint64_t>({0x34, 0x30, 0x31, 0x32, 0x33, 0x35}));
}

TEST(SortEnts, ModelSpaceByDepthKeepsTheOrderOfEntitiesAtOneDepth)
{
  auto doc = TkvDXFConverter::CreateEx();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  const double depths[] = {3, -1, 0, 7.5, -1e-7};  // the last one counts as depth 0
  std::map<double, std::vector<TkvDXFEntity*>> byDepth;
  for (int i = 0; i < 500; ++i) {
    const double z = depths[(i * 3 + i / 11) % std::size(depths)];
    auto* entity = dtest::NewEntity(0x100 + i, ceLine);
    entity->Box = {0, 1, z, 1, 0, z};
    model->AddEntity(entity);
    byDepth[std::fabs(z) < 1e-6 ? 0 : z].push_back(entity);
  }
  const std::vector<TkvDXFEntity*> fileOrder(model->begin(), model->end());
  EXPECT_TRUE(doc->SortEntitiesInZDepth());
  std::vector<uint64_t> expected;
  for (const auto& [depth, entities] : byDepth)
    for (const TkvDXFEntity* entity : entities) expected.push_back(entity->GetHandle());
  EXPECT_EQ(IteratedHandles(doc.get(), model), expected);
  EXPECT_EQ(std::vector<TkvDXFEntity*>(model->begin(), model->end()), fileOrder);
}
