// The handle map: lookups by handle through the register kept current by the child-list notifications, and the
// queue of objects waiting for generated handles.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "ItemTestClasses.h"
#include "document/DXFConvHandleMap.h"

using namespace dtest;
using itest::NewBlock;

namespace {

// The objects of the sections with handles, by a plain recursive walk (the answer the register must give: any of
// the objects that have the handle, or nil when none).
void CollectReachable(TkvDXFEntity* AObject, std::multimap<uint64_t, TkvDXFEntity*>& AOut,
                      std::set<TkvDXFEntity*>& ASeen)
{
  if (!AObject || !ASeen.insert(AObject).second) return;
  if (AObject->GetHandle() != 0) AOut.emplace(AObject->GetHandle(), AObject);
  for (int i = 0; i < AObject->GetCount(); ++i) CollectReachable(AObject->GetEntity(i), AOut, ASeen);
}

std::multimap<uint64_t, TkvDXFEntity*> Reachable(TkvDXFConverter* ADoc)
{
  std::multimap<uint64_t, TkvDXFEntity*> out;
  std::set<TkvDXFEntity*> seen;
  for (const TConvSection s : HandleSearchOrder) CollectReachable(ADoc->GetSection(s), out, seen);
  return out;
}

}  // namespace

TEST(HandleMap, LookupsFollowAdditionsRemovalsAndHandleChanges)
{
  auto doc = Make<TkvDXFConverter>();
  doc->NewSectionTable(csBlockRecords);
  TkvDXFGroup* model = doc->GetSection(csEntities);
  TTestEntity* first = NewEntity(0x500);
  model->AddEntity(first);
  EXPECT_EQ(doc->FindObjByHandle(0x500), first);
  EXPECT_TRUE(doc->MapEntities()->IsRegisterActive());
  EXPECT_EQ(doc->FindObjByHandle(0), nullptr);

  // Added after the register was built: found without a new walk.
  TTestEntity* second = NewEntity(0x501);
  model->AddEntity(second);
  EXPECT_EQ(doc->FindObjByHandle(0x501), second);
  // Loads gives a handle to an object of model space: found under it.
  TTestEntity* third = NewEntity(0);
  model->AddEntity(third);
  doc->Loads(third);
  EXPECT_EQ(doc->FindObjByHandle(third->GetHandle()), third);
  // A handle set behind the document's back is found all the same, and the old one no longer finds the object.
  second->SetHandle(0x777);
  EXPECT_EQ(doc->FindObjByHandle(0x777), second);
  EXPECT_EQ(doc->FindObjByHandle(0x501), nullptr);

  // An object outside every section is not found, though it belongs to the document.
  auto outside = Make<TkvDXFGroupName>();
  outside->SetConverter(doc.get());
  outside->AddEntity(NewEntity(0x900));
  EXPECT_EQ(doc->FindObjByHandle(0x900), nullptr);

  // A removed object is forgotten before it is freed.
  model->RemoveEntity(first);
  FreeObject(first);
  EXPECT_EQ(doc->FindObjByHandle(0x500), nullptr);
  // A block added to BLOCKS brings its entities and its record.
  TkvDXFBlock* block = NewBlock(u"B");
  block->SetHandle(0x600);
  block->GetBlockRecord()->SetHandle(0x601);
  block->AddEntity(NewEntity(0x602));
  doc->GetSection(csBlocks)->AddEntity(block);
  EXPECT_EQ(doc->FindObjByHandle(0x601), block->GetBlockRecord());
  EXPECT_EQ(doc->FindObjByHandle(0x602), block->GetEntity(0));
  EXPECT_TRUE(doc->DeleteBlock(block, true));
  EXPECT_EQ(doc->FindObjByHandle(0x601), nullptr);
  EXPECT_EQ(doc->FindObjByHandle(0x602), nullptr);
  outside->SetConverter(nullptr);
}

TEST(HandleMap, AnEntityOfALayoutBlockOutsideBlocksIsFound)
{
  // The paper layout shows a block that is not in BLOCKS: its entities are reached only through the layout.
  auto doc = Make<TkvDXFConverter>();
  TObjectPtr<TkvDXFBlock> paper(NewBlock(u"*Paper"));
  paper->SetConverter(doc.get());
  doc->GetLayout(1)->SetPaperSpaceBlock(paper.get());
  paper->AddEntity(NewEntity(0x700));
  EXPECT_EQ(doc->FindObjByHandle(0x700), paper->GetEntity(0));
  paper->AddEntity(NewEntity(0x701));
  EXPECT_EQ(doc->FindObjByHandle(0x701), paper->GetEntity(1));
  paper->Clear(true);
  EXPECT_EQ(doc->FindObjByHandle(0x701), nullptr);
  doc->GetLayout(1)->SetPaperSpaceBlock(nullptr);
  paper->SetConverter(nullptr);
}

TEST(HandleMap, RandomEditsAgreeWithAPlainWalk)
{
  // Hits and misses against a plain walk of the model after random edits: additions and removals (also of one
  // occurrence of a child listed twice), handles given by the document or set behind its back (also on objects of
  // containers that know no document, and on layers), a layout shown another block, and lookups of handles that no
  // object has, nor ever had.
  auto doc = Make<TkvDXFConverter>();
  doc->NewSectionTable(csBlockRecords);
  std::mt19937 random(20240611);
  std::vector<TkvDXFBlock*> blocks;  // in BLOCKS
  std::vector<TObjectPtr<TkvDXFBlock>> detached;
  for (int i = 0; i < 4; ++i) {
    blocks.push_back(NewBlock(u"B" + IntToStr(i)));
    doc->GetSection(csBlocks)->AddEntity(blocks.back());
  }
  blocks.push_back(static_cast<TkvDXFBlock*>(doc->GetSection(csEntities)));
  for (int i = 0; i < 3; ++i) {
    detached.emplace_back(NewBlock(u"D" + IntToStr(i)));
    if (i < 2) detached.back()->SetConverter(doc.get());  // the third one knows no document
  }
  std::vector<TkvDXFEntity*> layers;
  for (int i = 0; i < 3; ++i) layers.push_back(doc->LayerByName(u"L" + IntToStr(i)));
  TkvDXFLayout* sheet = doc->GetLayout(1);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto anyHandle = [&] { return static_cast<uint64_t>(1 + pick(300)); };
  int lookups = 0, hits = 0;
  for (int step = 0; step < 6000; ++step) {
    const int op = pick(15);
    TkvDXFGroup* target = pick(5) == 0 ? static_cast<TkvDXFGroup*>(detached[pick(3)].get()) : blocks[pick(5)];
    if (op <= 2) {
      target->AddEntity(NewEntity(pick(4) == 0 ? 0 : anyHandle()));
    } else if (op == 3 && target->GetCount() > 0) {
      // A child freed; a child listed twice loses one occurrence and stays.
      TkvDXFEntity* child = target->DeleteEntity(pick(target->GetCount()));
      if (target->IndexOfEntity(child) < 0) FreeObject(child);
    } else if (op == 4 && target->GetCount() > 0) {
      target->GetEntity(pick(target->GetCount()))->SetHandle(anyHandle());
    } else if (op == 5 && target->GetCount() > 0) {
      TkvDXFEntity* e = target->GetEntity(pick(target->GetCount()));
      e->SetHandle(0);
      doc->Loads(e);
    } else if (op == 6 && target->GetCount() > 0) {
      TkvDXFEntity* e = target->GetEntity(pick(target->GetCount()));
      int listed = 0;
      for (const TkvDXFEntity* child : *target) listed += child == e;
      if (listed == 1) target->AddEntity(e);  // listed twice
    } else if (op == 7) {
      layers[pick(3)]->SetHandle(anyHandle());
    } else if (op == 8) {
      // The sheet shows a detached block for a while (its children are then reachable through the layout).
      sheet->SetPaperSpaceBlock(pick(2) == 0 ? static_cast<TkvDXFEntity*>(detached[pick(2)].get()) : nullptr);
    } else if (op == 9) {
      // An unnamed group: its children know no document, so their handle changes reach no register directly.
      if (pick(2) == 0) {
        auto* group = new TkvDXFGroup();
        group->AddEntity(NewEntity(anyHandle()));
        target->AddEntity(group);
      } else {
        for (TkvDXFEntity* child : *target)
          if (child->GetCount() > 0) child->GetEntity(0)->SetHandle(anyHandle());
      }
    } else {
      const int kind = pick(8);
      const uint64_t handle = kind == 0 ? doc->GetMaxHandle() : kind == 1 ? 0x100000 + pick(1000) : anyHandle();
      const auto reachable = Reachable(doc.get());
      TkvDXFEntity* found = doc->FindObjByHandle(handle);
      const auto range = reachable.equal_range(handle);
      ++lookups;
      if (range.first == range.second) {
        EXPECT_EQ(found, nullptr) << "step " << step << " handle " << handle;
      } else {
        ++hits;
        bool among = false;
        for (auto it = range.first; it != range.second; ++it) among = among || it->second == found;
        EXPECT_TRUE(among) << "step " << step << " handle " << handle;
      }
    }
  }
  EXPECT_GT(hits, 200);
  EXPECT_GT(lookups - hits, 200);
  sheet->SetPaperSpaceBlock(nullptr);
  for (auto& block : detached) block->SetConverter(nullptr);
}

TEST(HandleMap, MissesAreAnsweredFromTheRegisterUntilAChangeItCannotFollow)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  for (int i = 0; i < 50; ++i) model->AddEntity(NewEntity(0x100 + i));
  EXPECT_EQ(doc->FindObjByHandle(0x999), nullptr);
  TkvMapEntities* map = doc->MapEntities();
  EXPECT_TRUE(map->IsExact());
  // Changes the register follows: an addition, a handle given by the document or set on an object that knows it.
  model->AddEntity(NewEntity(0x200));
  doc->Loads(model->GetEntity(0));
  model->GetEntity(1)->SetHandle(0x300);
  EXPECT_EQ(doc->FindObjByHandle(0x998), nullptr);
  EXPECT_TRUE(map->IsExact());
  EXPECT_EQ(doc->FindObjByHandle(0x300), model->GetEntity(1));
  EXPECT_EQ(doc->FindObjByHandle(0x101), nullptr);

  // An object of a container that knows no document, listed in model space through an unnamed group.
  auto* group = new TkvDXFGroup();
  TTestEntity* inner = NewEntity(0x400);
  group->AddEntity(inner);
  model->AddEntity(group);
  EXPECT_EQ(doc->FindObjByHandle(0x400), inner);
  inner->SetHandle(0x401);  // the object knows no document: every register checks itself again
  EXPECT_FALSE(map->IsExact());
  EXPECT_EQ(doc->FindObjByHandle(0x401), inner);
  EXPECT_TRUE(map->IsExact());
}

TEST(HandleMap, GeneratedHandlesInQueueOrderAboveTheCounter)
{
  auto doc = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  TkvMapEntities* map = doc->MapEntities();
  const int own = map->GeneratedCount();
  auto a = Make<TTestEntity>();
  auto b = Make<TTestEntity>();
  auto c = Make<TTestEntity>();
  for (TTestEntity* e : {b.get(), a.get(), c.get()}) map->AddEntityToGeneratedList(e);
  map->AddEntityToGeneratedList(a.get());  // once
  EXPECT_EQ(map->GeneratedCount(), own + 3);
  EXPECT_TRUE(map->RemoveEntityFromGeneratedList(c.get()));
  EXPECT_FALSE(map->RemoveEntityFromGeneratedList(c.get()));
  // The document's own dictionaries are numbered first; b and a follow in the order they came.
  doc->SetMaxHandle(0x1F - own);
  a->SetHandle(0);
  map->ApplyAndFreeGeneratedList();
  EXPECT_EQ(b->GetHandle(), 0x20u);
  EXPECT_EQ(a->GetHandle(), 0x21u);
  EXPECT_EQ(c->GetHandle(), 0u);
  EXPECT_FALSE(map->HasGeneratedList());

  // A queued object that got a handle from a later record keeps it; the carry reaches the upper half.
  map->CreateGeneratedList();
  auto d = Make<TTestEntity>();
  auto e = Make<TTestEntity>();
  map->AddEntityToGeneratedList(d.get());
  map->AddEntityToGeneratedList(e.get());
  d->SetHandle(0x42);
  doc->SetMaxHandle(0xFFFFFFFF);
  map->ApplyAndFreeGeneratedList();
  EXPECT_EQ(d->GetHandle(), 0x42u);
  EXPECT_EQ(e->GetHandle(), 0x100000000u);
}

// A reader queues every object it makes and reads most handles right after: the queue drops those when it would grow,
// so it holds about what still waits, not every object of the file. The rest keep their order; an object that loses
// its handle again is queued anew, at the end.
TEST(HandleMap, AGrowingQueueDropsTheObjectsThatHaveAHandle)
{
  auto doc = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  TkvMapEntities* map = doc->MapEntities();
  const int own = map->GeneratedCount();
  std::vector<TObjectPtr<TTestEntity>> objects;
  for (int i = 0; i < 3000; ++i) {
    objects.push_back(Make<TTestEntity>());
    objects.back()->SetConverter(doc.get());  // queued: it has no handle yet
    if (i % 7 != 0) objects.back()->SetHandle(0x100000 + i);
  }
  const int waiting = (3000 + 6) / 7;
  EXPECT_LT(map->GeneratedCount(), own + 1024);
  EXPECT_GE(map->GeneratedCount(), own + waiting);
  objects[1]->SetHandle(0);  // dropped at the first growth, waiting again
  doc->SetMaxHandle(0x1000);
  map->ApplyAndFreeGeneratedList();
  uint64_t next = 0x1001 + static_cast<uint64_t>(own);
  for (int i = 0; i < 3000; i += 7) EXPECT_EQ(objects[size_t(i)]->GetHandle(), next++) << i;
  EXPECT_EQ(objects[1]->GetHandle(), next);
  EXPECT_EQ(objects[2]->GetHandle(), 0x100002u);
  for (TObjectPtr<TTestEntity>& object : objects) object->SetConverter(nullptr);
}
