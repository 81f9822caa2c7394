// Blocks and block records: children only while not loaded, the attribute flag, the box, blocks that insert
// themselves, the names of table blocks, copies, referring objects, the record that forwards to its block and the
// BLOCK_RECORD table as a view of BLOCKS.
#include <gtest/gtest.h>

#include <vector>

#include "ItemTestClasses.h"

using namespace itest;

namespace {

int CountEntity(void* Self, TkvDXFEntity*)
{
  ++*static_cast<int*>(Self);
  return 1;
}

}  // namespace

TEST(Block, AcceptsChildrenUntilLoadedAndALayoutBlockAlways)
{
  auto block = Make<TkvDXFBlock>();
  EXPECT_TRUE(block->GetComplex());
  EXPECT_EQ(block->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0})), 0);
  block->Loaded(nullptr);
  EXPECT_TRUE(block->GetIsLoaded());
  TObjectPtr<TkvDXFEntity> refused(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(block->AddEntity(refused.get()), -1);
  EXPECT_EQ(block->GetCount(), 1);

  auto layout = Make<TkvDXFLayout>();
  layout->SetPaperSpaceBlock(block.get());
  EXPECT_EQ(block->AddEntity(refused.release()), 1);

  // Clearing drops the loaded mark, the box and the attribute flag.
  block->SetFlags(BlockFlagHasAttributes | BlockFlagAnonymous);
  block->Clear(true);
  EXPECT_FALSE(block->GetIsLoaded());
  EXPECT_EQ(block->GetBox().Left, BadRectSentinel.Left);
  EXPECT_EQ(block->GetFlags(), BlockFlagAnonymous);
}

TEST(Block, AttributeFlagAndTheBoxOfAttributeDefinitions)
{
  auto block = Make<TkvDXFBlock>();
  auto* constant = new TTestAttdef();
  constant->SetFlags(0x2);
  constant->Value = u"v";
  constant->Box = {0, 10, 0, 10, 0, 0};
  auto* variable = new TTestAttdef();
  variable->SetFlags(0x4);
  variable->Value = u"v";
  variable->Box = {20, 30, 0, 30, 20, 0};

  // The flag says the block holds a definition that is not constant, whatever constant ones stand beside it.
  block->AddEntity(variable);
  EXPECT_EQ(block->GetFlags() & BlockFlagHasAttributes, BlockFlagHasAttributes);
  block->AddEntity(constant);
  EXPECT_EQ(block->GetFlags() & BlockFlagHasAttributes, BlockFlagHasAttributes);
  block->RemoveEntity(variable);  // only the constant definition is left
  EXPECT_EQ(block->GetFlags() & BlockFlagHasAttributes, 0);
  block->InsertEntity(0, variable);
  block->Loaded(nullptr);
  EXPECT_EQ(block->GetFlags() & BlockFlagHasAttributes, BlockFlagHasAttributes);

  // Both definitions appear in the box; one without flags, hidden or without a value does not.
  EXPECT_EQ(block->GetBox().Left, 0);
  EXPECT_EQ(block->GetBox().Right, 30);
  block->SetIsLoaded(false);
  for (int32_t flags : {0x0, 0x1, 0x3}) {
    variable->SetFlags(flags);
    block->UpdateBox();
    EXPECT_EQ(block->GetBox().Right, 10) << flags;
  }
  variable->SetFlags(0x4);
  variable->Value.clear();
  block->UpdateBox();
  EXPECT_EQ(block->GetBox().Right, 10);

  // A block whose only visible child is a definition with flags 0 keeps the empty box.
  auto lone = Make<TkvDXFBlock>();
  auto* zero = new TTestAttdef();
  zero->Value = u"v";
  zero->Box = {0, 1, 0, 1, 0, 0};
  lone->AddEntity(zero);
  lone->Loaded(nullptr);
  EXPECT_EQ(lone->GetBox().Left, BadRectSentinel.Left);

  std::vector<TkvDXFEntity*> attdefs = block->IterateExceptAttdefs(nullptr, {}, {});
  EXPECT_EQ(attdefs, (std::vector<TkvDXFEntity*>{variable, constant}));
}

// The attribute flag of a loaded block by the flags of the definitions it holds, in order, and the flag the block
// had before (a file's).
TEST(Block, AttributeFlagIsSetByAnyDefinitionThatIsNotConstant)
{
  struct Case {
    std::vector<int32_t> Attdefs;
    int32_t Before;
    int32_t Want;
  };
  const Case cases[] = {
      {{0, 8, 2, 4}, 0, BlockFlagHasAttributes},  // one constant among four, as the authoring program flags it
      {{2, 4}, 0, BlockFlagHasAttributes},
      {{4, 2}, 0, BlockFlagHasAttributes},
      {{1, 2}, 0, BlockFlagHasAttributes},  // a hidden definition is not constant
      {{2}, BlockFlagHasAttributes, 0},
      {{2, 3}, BlockFlagHasAttributes, 0},  // hidden and constant
      {{}, BlockFlagHasAttributes, 0},
  };
  for (const Case& c : cases) {
    auto block = Make<TkvDXFBlock>();
    block->SetFlags(c.Before | BlockFlagAnonymous);
    for (const int32_t flags : c.Attdefs) {
      auto* attdef = new TTestAttdef();
      attdef->SetFlags(flags);
      block->AddEntity(attdef);
    }
    block->Loaded(nullptr);
    EXPECT_EQ(block->GetFlags(), c.Want | BlockFlagAnonymous) << testing::PrintToString(c.Attdefs);
  }
}

TEST(Block, ABlockThatInsertsItselfIsLoadedBoxedAndIteratedOnce)
{
  auto block = Make<TkvDXFBlock>();
  block->AddEntity(NewBoxEntity({0, 5, 0, 5, 0, 0}));
  TTestBlockInsert* self = NewInsert(block.get());
  block->AddEntity(self);
  block->Loaded(nullptr);
  EXPECT_TRUE(block->GetIsLoaded());
  EXPECT_FALSE(block->GetIsInProgress());
  EXPECT_EQ(self->Loads, 1);
  EXPECT_EQ(block->GetBox().Right, 5);

  // Boxing again on its own, unloaded: the insert's block is the one being boxed.
  block->SetIsLoaded(false);
  block->UpdateBox();
  EXPECT_EQ(self->Loads, 2);

  int visited = 0;
  block->Iterate(nullptr, {&CountEntity, &visited}, {});
  EXPECT_EQ(visited, 2);  // the two children; the nested insert finds its block being iterated
  EXPECT_EQ(self->Iterations, 1);
}

TEST(Block, ACycleThroughTwoBlocksEndsAndANestedBlockIsLoadedFirst)
{
  auto a = Make<TkvDXFBlock>();
  auto b = Make<TkvDXFBlock>();
  b->AddEntity(NewBoxEntity({10, 20, 0, 20, 10, 0}));
  TTestBlockInsert* aToB = NewInsert(b.get());
  TTestBlockInsert* bToA = NewInsert(a.get());
  a->AddEntity(aToB);
  b->AddEntity(bToA);

  a->Loaded(nullptr);
  // B is loaded while A is boxed, so A's box takes B's box in.
  EXPECT_TRUE(b->GetIsLoaded());
  EXPECT_TRUE(a->GetIsLoaded());
  EXPECT_EQ(a->GetBox().Left, 10);
  EXPECT_EQ(a->GetBox().Right, 20);
  const TFRect first = b->GetBox();
  b->SetIsLoaded(false);
  b->Loaded(nullptr);  // on its own turn again: the same box
  EXPECT_EQ(b->GetBox().Right, first.Right);

  int visited = 0;
  a->Iterate(nullptr, {&CountEntity, &visited}, {});
  EXPECT_EQ(visited, 3);  // A's insert, B's entity, B's insert; A is not entered twice
}

TEST(Block, NamesOfTableBlocks)
{
  struct Case {
    const char16_t* Name;
    int32_t Flags;
    bool Table;
  };
  const Case cases[] = {
      {u"*T12", 0, true},      {u"*t7", 0, true},         {u"*TkvTblAbc", 0, true}, {u"*TA", 0, false},
      {u"AT1", 0, false},      {u"AT1", BlockFlagAnonymous, true}, {u"*T", 0, false}, {u"*U1", 0, false},
  };
  auto block = Make<TkvDXFBlock>();
  for (const Case& c : cases) {
    block->SetName(c.Name);
    block->SetFlags(c.Flags);
    EXPECT_EQ(block->IsAcadTableBlock(), c.Table) << UnicodeToUtf8(c.Name);
  }
  block->SetFlags(BlockFlagXrefResolved);
  EXPECT_TRUE(block->IsBlockByXRef());
  EXPECT_FALSE(block->IsBlockXrefOverlay());
}

TEST(Block, ViewportsAreNumberedAndTheFirstLosesItsIndexWhenItLeaves)
{
  auto block = Make<TkvDXFBlock>();
  auto* first = new dtest::TTestViewport();
  first->SetHandle(0x20);
  auto* second = new dtest::TTestViewport();
  second->SetHandle(0x30);
  block->AddEntity(first);
  block->AddEntity(second);
  EXPECT_EQ(first->OrdIndex, 0);
  EXPECT_EQ(second->OrdIndex, 1);
  TObjectPtr<TkvDXFEntity> taken(block->DeleteEntity(0));
  EXPECT_EQ(first->OrdIndex, -1);
  EXPECT_EQ(second->OrdIndex, 1);
}

TEST(Block, ACopyTakesFlagsBasePointPathAndRecordButNotTheLoadedMark)
{
  auto source = Make<TkvDXFBlock>();
  source->SetName(u"SRC");
  source->SetFlags(BlockFlagXref);
  source->SetOffset({1, 2, 3});
  source->SetXrefPath(u"C:\\plans\\a.dwg");
  source->GetBlockRecord()->SetFlags(0x40);
  source->Loaded(nullptr);

  auto copy = Make<TkvDXFBlock>();
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetName(), u"SRC");
  EXPECT_EQ(copy->GetFlags(), BlockFlagXref);
  EXPECT_EQ(copy->GetOffset(), (TFPoint{1, 2, 3}));
  EXPECT_EQ(copy->GetXrefPath(), u"C:\\plans\\a.dwg");
  EXPECT_FALSE(copy->GetIsLoaded());
  EXPECT_EQ(copy->GetBlockRecord()->GetFlags(), 0x40);
  EXPECT_EQ(copy->GetBlockRecord()->GetBlock(), copy.get());
}

TEST(Block, ReferringObjectsAreToldWhenTheBlockGoes)
{
  auto first = Make<TTestReferrer>();
  auto second = Make<TTestReferrer>();
  TkvDXFBlock* block = NewBlock(u"B");
  first->Block = second->Block = block;
  block->GetReferences()->Add(first.get());
  block->GetReferences()->Add(second.get());
  block->GetReferences()->Add(first.get());  // once only
  EXPECT_EQ(block->GetReferences()->Count(), 2);
  FreeObject(block);
  EXPECT_EQ(first->Removed, 1);
  EXPECT_EQ(second->Removed, 1);
}

TEST(BlockRecord, ARecordAndItsBlockPointAtEachOtherAndShareTheName)
{
  auto blocks = Make<TkvDXFSection>();
  auto* record = new TkvDXFBlockRecord();
  TkvDXFBlock* block = record->GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockRecord(), record);
  EXPECT_EQ(record->EntName(), u"BLOCKRECORD");
  blocks->AddEntity(block);
  record->SetName(u"Door");
  EXPECT_EQ(block->GetName(), u"Door");
  EXPECT_EQ(record->GetName(), u"Door");
  EXPECT_EQ(blocks->FindEntByName(u"DOOR"), block);

  // The child operations reach the block.
  EXPECT_EQ(record->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0})), 0);
  EXPECT_TRUE(record->InsertEntity(0, NewBoxEntity({0, 2, 0, 2, 0, 0})));
  EXPECT_EQ(block->GetCount(), 2);
  EXPECT_EQ(record->IndexOfEntity(block->GetEntity(1)), 1);
  EXPECT_EQ(record->IndexOfName(u"TTESTENTITY"), 1);
  record->ExchangeEntity(0, 1);
  EXPECT_EQ(block->GetEntity(0)->GetBox().Right, 1);
  TObjectPtr<TkvDXFEntity> taken(record->DeleteEntity(0));
  EXPECT_EQ(block->GetCount(), 1);
  EXPECT_EQ(record->GetCount(), 0);  // counting is not forwarded

  // Loading the block runs the record's after-load sequence.
  block->Loaded(nullptr);
  EXPECT_TRUE(block->GetIsLoaded());
}

TEST(BlockRecord, FreeingARecordKeepsAnOwnedBlockAndFreesALostOne)
{
  auto blocks = Make<TkvDXFSection>();
  bool ownedFreed = false;
  TkvDXFBlock* owned = NewBlock(u"OWNED", &ownedFreed);
  blocks->AddEntity(owned);
  FreeObject(owned->GetBlockRecord());
  EXPECT_FALSE(ownedFreed);
  ASSERT_NE(owned->GetBlockRecord(), nullptr);  // a new record on demand
  EXPECT_EQ(owned->GetBlockRecord()->GetBlock(), owned);
  EXPECT_EQ(owned->GetBlockRecord()->GetName(), u"OWNED");

  // A block that nothing owns or references goes with its record; one that a holder references stays.
  bool lostFreed = false;
  TkvDXFBlock* lost = NewBlock(u"LOST", &lostFreed);
  FreeObject(lost->GetBlockRecord());
  EXPECT_TRUE(lostFreed);

  bool heldFreed = false;
  TkvDXFBlock* held = NewBlock(u"HELD", &heldFreed);
  {
    TkvTableItem holder;
    holder.SetItem(held);
    FreeObject(held->GetBlockRecord());
    EXPECT_FALSE(heldFreed);
  }
  EXPECT_TRUE(heldFreed);  // the holder was the last to refer to it

  // A record made first makes its block; the block owns it from then on.
  TkvDXFBlock* made = (new TkvDXFBlockRecord())->GetBlock();
  blocks->AddEntity(made);
  EXPECT_EQ(made->GetOwner(), blocks.get());
  blocks->Clear(true);  // frees the blocks and their records
  EXPECT_TRUE(ownedFreed);
}

TEST(BlockRecords, TheTableIsAViewOfBlocks)
{
  auto blocks = Make<TkvDXFSection>();
  blocks->SetName(u"BLOCKS");
  auto table = Make<TkvDXFBlockRecords>();
  EXPECT_EQ(table->GetName(), u"BLOCK_RECORD");

  // Without BLOCKS the table is empty.
  TObjectPtr<TkvDXFBlockRecord> loose(new TkvDXFBlockRecord());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(table->GetEntity(0), nullptr);
  EXPECT_EQ(table->FindEntByName(u"A"), nullptr);
  EXPECT_EQ(table->AddEntity(loose.get()), -1);
  EXPECT_FALSE(table->InsertEntity(0, loose.get()));
  EXPECT_EQ(table->IndexOfName(u"A"), -1);
  EXPECT_EQ(table->DeleteEntity(0), nullptr);

  table->SetBlocks(blocks.get());
  auto* a = new TkvDXFBlockRecord();
  a->SetName(u"A");
  auto* b = new TkvDXFBlockRecord();
  b->SetName(u"B");
  EXPECT_EQ(table->AddEntity(a), 0);
  EXPECT_TRUE(table->InsertEntity(0, b));
  EXPECT_EQ(table->GetCount(), 2);
  EXPECT_EQ(blocks->GetCount(), 2);
  EXPECT_EQ(table->GetEntity(0), b);
  EXPECT_EQ(table->GetEntity(1), a);
  EXPECT_EQ(table->FindEntByName(u"a"), a);
  EXPECT_EQ(table->IndexOfName(u"A"), 1);
  EXPECT_EQ(table->IndexOfEntity(a), 1);
  table->ExchangeEntity(0, 1);
  EXPECT_EQ(blocks->GetEntity(0), a->GetBlock());

  // Clearing the table leaves the blocks.
  table->Clear(true);
  EXPECT_EQ(blocks->GetCount(), 2);
  EXPECT_EQ(table->GetCount(), 2);

  // Replacing and deleting act on BLOCKS and unlink; the caller owns what it took out.
  TObjectPtr<TkvDXFBlockRecord> c(new TkvDXFBlockRecord());
  c->SetName(u"C");
  table->SetEntity(1, c.get());
  EXPECT_EQ(blocks->GetEntity(1), c->GetBlock());
  c.release();  // its block is in BLOCKS now
  FreeObject(b);  // replaced, so out of BLOCKS: the record takes its block with it
  TkvDXFEntity* taken = table->DeleteEntity(0);
  EXPECT_EQ(taken, a);
  EXPECT_EQ(blocks->GetCount(), 1);
  FreeObject(taken);

  // The view lets go of a BLOCKS section that is freed.
  blocks.reset();
  EXPECT_EQ(table->GetCount(), 0);
}
