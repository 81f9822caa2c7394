// A read as the readers do it: the loading state with handle checking, tables, blocks and layouts with the file's
// handles and placeholders, the link-resolution pass, the load pass and the end of loading; then the standard
// content, generated handles, lookups, layout blocks and boxes. Also the order of the passes, blocks that hold
// inserts of themselves, a release during a load and a read that fails before its link pass.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ItemTestClasses.h"
#include "document/DXFConvSections.h"
#include "text/DXFConvTextStyles.h"

using namespace dtest;
using itest::NewBoxEntity;

namespace {

// An insert that loads its block as inserts do: through the document's block-load hook during the load pass, by
// Loads otherwise.
class THookInsert : public itest::TTestBlockInsert {
public:
  KV_DECLARE_CLASS()

  void Loaded(TkvDXFConverter* AConverter) override
  {
    ++Loads;
    TTestInsert::Loaded(AConverter);
    auto* block = dynamic_cast<TkvDXFBlock*>(Block);
    if (!block || block->GetIsLoaded() || !AConverter) return;
    if (const TkvCADEntityProc hook = AConverter->GetOnLoad())
      hook(block);
    else
      AConverter->Loads(block);
  }
};

// A block that counts how often its contents were loaded.
class TCountingBlock : public TkvDXFBlock {
public:
  KV_DECLARE_CLASS()
  int Runs = 0;

  void Loaded(TkvDXFConverter* AConverter) override
  {
    if (!GetIsLoaded() && !GetIsInProgress()) ++Runs;
    TkvDXFBlock::Loaded(AConverter);
  }
};

KV_IMPLEMENT_CLASS(THookInsert, itest::TTestBlockInsert)
KV_IMPLEMENT_CLASS(TCountingBlock, TkvDXFBlock)

// The part of a reader that matters here: it owns its placeholders (one per name, one per handle) and gives every
// object it makes the file's handle before anything else.
struct TTestReader {
  TkvDXFConverter* Doc;
  std::vector<TObjectPtr<TkvLinkObject>> Links;

  TkvLinkObject* ByName(const UnicodeString& AName)
  {
    Links.emplace_back(new TkvLinkObject(AName));
    return Links.back().get();
  }
  TkvLinkObject* ByHandle(uint64_t AHandle)
  {
    Links.emplace_back(new TkvLinkObject(lodtHandle, AHandle));
    return Links.back().get();
  }
  template <class T>
  T* Read(T* AObject, uint64_t AHandle, TkvDXFEntity* AOwner)
  {
    AObject->SetHandle(AHandle);
    if (AOwner) AOwner->AddEntity(AObject);
    Doc->AssignEntityHandle(AObject);
    return AObject;
  }
  TCountingBlock* Block(const UnicodeString& AName, uint64_t AHandle)
  {
    auto* block = new TCountingBlock();
    block->SetName(AName);
    block->GetBlockRecord()->SetHandle(AHandle + 1);
    Doc->AssignEntityHandle(block->GetBlockRecord());
    return Read(block, AHandle, Doc->GetSection(csBlocks));
  }
  THookInsert* Insert(TkvDXFBlock* ABlock, uint64_t AHandle, TkvDXFEntity* AOwner)
  {
    auto* insert = new THookInsert();
    insert->Block = ABlock;
    return Read(insert, AHandle, AOwner);
  }
};

int CountVisit(void* Self, TkvDXFEntity*)
{
  ++*static_cast<int*>(Self);
  return 0;
}

std::vector<uint64_t> ChildHandles(const TkvDXFEntity* AContainer)
{
  std::vector<uint64_t> handles;
  for (int i = 0; i < AContainer->GetCount(); ++i) handles.push_back(AContainer->GetEntity(i)->GetHandle());
  return handles;
}

// Every handle of the document's objects, with the objects.
void CollectHandles(TkvDXFEntity* AObject, std::multiset<uint64_t>& AOut, std::set<TkvDXFEntity*>& ASeen)
{
  if (!AObject || !ASeen.insert(AObject).second) return;
  if (AObject->GetHandle() != 0) AOut.insert(AObject->GetHandle());
  for (int i = 0; i < AObject->GetCount(); ++i) CollectHandles(AObject->GetEntity(i), AOut, ASeen);
}

}  // namespace

TEST(DocumentRead, AReadWithHandleCheckingEndsWithTheStandardContentAndGeneratedHandles)
{
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvConverterParams{true, u"plan.dxf"});
  TTestReader reader{doc.get(), {}};
  doc->Clear();
  doc->SetLoadingState(true);
  doc->InitializeSectionsBegin();

  // Tables: line types out of handle order, layers whose line types are placeholders, a text style.
  for (const auto& [name, handle] : {std::pair{u"DASHED", 0x20}, {u"CENTER", 0x14}, {u"BORDER", 0x16}}) {
    auto* ltype = new TkvDXFLineType();
    ltype->SetName(name);
    reader.Read(ltype, handle, doc->GetSection(csLTypes));
  }
  auto* layer0 = new TkvDXFLayer();
  TkvDXFConverter::SetLayerNameChecked(layer0, u"0");
  layer0->SetLineType(reader.ByName(u"dashed"));
  reader.Read(layer0, 0x10, doc->GetSection(csLayers));
  auto* walls = new TkvDXFLayer();
  TkvDXFConverter::SetLayerNameChecked(walls, u"Walls/Old");  // a name the layer's own check refuses
  walls->SetLineType(reader.ByName(u"HIDDEN"));                // no such line type
  reader.Read(walls, 0x11, doc->GetSection(csLayers));
  auto* notes = new TkvDXFStyle();
  notes->SetName(u"NOTES");
  reader.Read(notes, 0x12, doc->GetSection(csStyles));

  // Blocks: "A" holds an entity and an insert of itself; "B" holds an insert of "A".
  TCountingBlock* a = reader.Block(u"A", 0x30);
  TTestEntity* inA = reader.Read(NewBoxEntity({1, 2, 0, 2, 1, 0}), 0x32, a);
  inA->SetLayer(reader.ByName(u"WALLS/OLD"));
  THookInsert* selfInsert = reader.Insert(a, 0x33, a);
  TCountingBlock* b = reader.Block(u"B", 0x34);
  THookInsert* insertOfA = reader.Insert(a, 0x36, b);

  // Layouts with the file's handles, their blocks made by the reader and linked to them.
  TCountingBlock* modelBlock = reader.Block(u"*Model_Space", 0x40);
  TCountingBlock* paperBlock = reader.Block(u"*Paper_Space", 0x42);
  TkvDXFLayout* model = doc->GetLayout(0);
  TkvDXFLayout* paper = doc->GetLayout(1);
  model->SetHandle(0x44);
  paper->SetHandle(0x45);
  doc->AssignEntityHandle(model);
  doc->AssignEntityHandle(paper);
  model->SetPaperSpaceBlock(modelBlock->GetBlockRecord());
  paper->SetPaperSpaceBlock(paperBlock);
  TTestEntity* line = reader.Read(NewBoxEntity({0, 10, 0, 10, 0, 0}), 0x50, modelBlock);
  line->SetLayer(reader.ByHandle(0x10));
  TTestEntity* unnumbered = reader.Read(NewBoxEntity({20, 25, 0, 30, 20, 0}), 0, modelBlock);
  THookInsert* insertOfB = reader.Insert(b, 0x51, modelBlock);
  TTestEntity* sheet = reader.Read(NewBoxEntity({0, 50, 0, 100, 0, 0}), 0x52, paperBlock);
  EXPECT_EQ(doc->GetMaxHandle(), 0x52u);
  EXPECT_EQ(unnumbered->GetHandle(), 0u);

  ResolveConverterLinks(doc.get());
  EXPECT_EQ(ChildHandles(doc->GetSection(csLTypes)), (std::vector<uint64_t>{0x14, 0x16, 0x20}));
  EXPECT_EQ(layer0->GetLineType(), doc->LTypeByName(u"DASHED"));
  EXPECT_EQ(walls->GetLineType(), nullptr);
  EXPECT_EQ(inA->GetLayer(), walls);
  EXPECT_EQ(line->GetLayer(), layer0);
  // The placeholders have done their work; the reader frees them (holders already let go of them).
  reader.Links.clear();

  LoadConverterEntities(doc.get());
  EXPECT_FALSE(doc->GetOnLoad());
  EXPECT_EQ(a->Runs, 1);  // loaded once, although it holds an insert of itself and B holds one too
  EXPECT_EQ(b->Runs, 1);
  EXPECT_TRUE(a->GetIsLoaded());
  EXPECT_GE(selfInsert->Loads, 1);
  EXPECT_GE(insertOfA->Loads, 1);
  // Numbered at once during the pass, above every handle of the file.
  EXPECT_EQ(unnumbered->GetHandle(), 0x53u);

  doc->SetLoadingState(false);
  EXPECT_EQ(doc->GetStatus(), stDefault);
  EXPECT_FALSE(doc->HasGeneratedHandles());

  // The standard content.
  std::vector<UnicodeString> ltypes;
  for (TkvDXFEntity* e : *doc->GetSection(csLTypes)) ltypes.push_back(e->GetName());
  EXPECT_EQ(ltypes, (std::vector<UnicodeString>{u"CENTER", u"BORDER", u"DASHED", u"BYLAYER", u"BYBLOCK",
                                                u"CONTINUOUS"}));
  EXPECT_EQ(walls->GetLineType(), doc->LTypeByName(u"CONTINUOUS"));
  EXPECT_EQ(layer0->GetLineType(), doc->LTypeByName(u"DASHED"));
  EXPECT_NE(doc->GetSection(csStyles)->FindEntByName(u"STANDARD"), nullptr);
  EXPECT_NE(doc->GetSection(csDimStyles)->FindEntByName(u"STANDARD"), nullptr);
  EXPECT_EQ(doc->GetSection(csStyles)->FindEntByName(u"NOTES"), notes);

  // File handles stayed; everything new got a handle above them; no handle is given twice.
  EXPECT_EQ(a->GetHandle(), 0x30u);
  EXPECT_EQ(a->GetBlockRecord()->GetHandle(), 0x31u);
  EXPECT_EQ(model->GetHandle(), 0x44u);
  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"})
    EXPECT_GT(doc->LTypeByName(name)->GetHandle(), 0x53u) << UnicodeToUtf8(name);
  for (const TConvSection s : {csLTypes, csLayers, csStyles, csDimStyles, csBlockRecords, csVPorts}) {
    EXPECT_GT(doc->GetSection(s)->GetHandle(), 0x53u) << s;
  }
  std::multiset<uint64_t> handles;
  std::set<TkvDXFEntity*> seen;
  CollectHandles(doc->GetMain(), handles, seen);
  CollectHandles(doc->GetSection(csLayouts), handles, seen);
  for (const uint64_t h : handles) EXPECT_EQ(handles.count(h), 1u) << std::hex << h;
  EXPECT_EQ(*handles.rbegin(), doc->GetMaxHandle());

  // Lookups by handle.
  EXPECT_EQ(doc->FindObjByHandle(0x32), inA);
  EXPECT_EQ(doc->FindObjByHandle(0x31), a->GetBlockRecord());
  EXPECT_EQ(doc->FindObjByHandle(0x44), model);
  EXPECT_EQ(doc->FindObjByHandle(0x53), unnumbered);
  EXPECT_EQ(doc->FindObjByHandle(0x11), walls);
  EXPECT_EQ(doc->FindObjByHandle(doc->LTypeByName(u"BYBLOCK")->GetHandle()), doc->LTypeByName(u"BYBLOCK"));
  EXPECT_EQ(doc->FindObjByHandle(0x4711), nullptr);
  EXPECT_EQ(doc->FindEntityByHandle(0x50), line);
  EXPECT_EQ(doc->BlockRecordByHandle(0x35), b->GetBlockRecord());
  // Through the blocks of inserts, each block once: the self-insert ends the search.
  EXPECT_EQ(modelBlock->FindEntByHandle(0x32, true, true), inA);
  EXPECT_EQ(modelBlock->FindEntByHandle(0x4711, true, true), nullptr);

  // Layout blocks and boxes, from loaded entities.
  EXPECT_EQ(doc->GetSection(csEntities), modelBlock);
  EXPECT_EQ(modelBlock->GetLayout(), model);
  EXPECT_EQ(paperBlock->GetLayout(), paper);
  ASSERT_EQ(doc->LayoutsCount(), 2);  // the paper layout has an entity: it stays
  const TFRect modelBox = model->GetBox();
  EXPECT_EQ(modelBox.Left, 0);
  EXPECT_EQ(modelBox.Bottom, 0);
  EXPECT_EQ(modelBox.Right, 30);
  EXPECT_EQ(modelBox.Top, 25);
  EXPECT_EQ(paper->GetExtMax().X, 100);
  EXPECT_EQ(paper->GetExtMax().Y, 50);
  EXPECT_EQ(insertOfB->GetBox().Right, 2);

  // Iterating model space walks into B and A and stops at A's insert of itself.
  int visited = 0;
  TkvCADIterate params;
  doc->Iterate({&CountVisit, &visited}, {}, params);
  EXPECT_EQ(doc->GetParams(), &params);
  EXPECT_EQ(visited, 3 + 1 + 1 + 1);  // line, unnumbered, insert of B; insert of A; A's entity; A's self-insert
  (void)sheet;
}

TEST(DocumentRead, APassResolvesAndLoadsObjectsAfterTheirChildren)
{
  // Objects of OBJECTS nested two levels deep, and a block loaded early through an insert in a block before it.
  class TLogEntity : public TTestEntity {
  public:
    std::vector<std::string>* Log = nullptr;
    std::string Name;
    void ResolveLinks(TkvDXFConverter* AConverter) override
    {
      TTestEntity::ResolveLinks(AConverter);
      Log->push_back("resolve " + Name);
    }
    void Loaded(TkvDXFConverter* AConverter) override
    {
      TTestEntity::Loaded(AConverter);
      Log->push_back("load " + Name);
    }
  };
  class TLogDictionary : public TkvDXFDictionary {
  public:
    std::vector<std::string>* Log = nullptr;
    void ResolveLinks(TkvDXFConverter* AConverter) override
    {
      TkvDXFDictionary::ResolveLinks(AConverter);
      Log->push_back("resolve " + UnicodeToUtf8(GetName()));
    }
    void Loaded(TkvDXFConverter* AConverter) override
    {
      TkvDXFDictionary::Loaded(AConverter);
      Log->push_back("load " + UnicodeToUtf8(GetName()));
    }
  };
  std::vector<std::string> log;
  auto doc = Make<TkvDXFConverter>();
  auto* outer = new TLogDictionary();
  outer->Log = &log;
  outer->SetName(u"OUTER");
  auto* inner = new TLogDictionary();
  inner->Log = &log;
  inner->SetName(u"INNER");
  auto* leaf = new TLogEntity();
  leaf->Log = &log;
  leaf->Name = "leaf";
  inner->AddEntity(leaf);
  outer->AddEntity(inner);
  doc->GetSection(csObjects)->AddEntity(outer);

  auto* later = new TCountingBlock();
  later->SetName(u"LATER");
  auto* user = new TCountingBlock();
  user->SetName(u"USER");
  auto* insert = new THookInsert();
  insert->Block = later;
  user->AddEntity(insert);
  later->AddEntity(NewBoxEntity({3, 4, 0, 4, 3, 0}));
  doc->GetSection(csBlocks)->AddEntity(user);  // before LATER
  doc->GetSection(csBlocks)->AddEntity(later);

  ResolveConverterLinks(doc.get());
  EXPECT_EQ(log, (std::vector<std::string>{"resolve leaf", "resolve INNER", "resolve OUTER"}));
  log.clear();
  LoadConverterEntities(doc.get());
  EXPECT_EQ(log, (std::vector<std::string>{"load leaf", "load INNER", "load OUTER"}));
  EXPECT_EQ(later->Runs, 1);
  EXPECT_EQ(insert->Loads, 1);
  EXPECT_EQ(later->GetBox().Left, 3);
  EXPECT_EQ(user->GetBox().Right, 4);
}

TEST(DocumentRead, ABlockHoldingAnInsertOfItselfLoadsOnceOutsideThePass)
{
  auto doc = Make<TkvDXFConverter>();
  auto* c = new TCountingBlock();
  c->SetName(u"C");
  auto* d = new TCountingBlock();
  d->SetName(u"D");
  auto* cInD = new THookInsert();
  cInD->Block = c;
  auto* dInC = new THookInsert();
  dInC->Block = d;
  c->AddEntity(dInC);  // C holds D, which holds C
  d->AddEntity(cInD);
  doc->GetSection(csBlocks)->AddEntity(c);
  doc->GetSection(csBlocks)->AddEntity(d);
  doc->Loads(c);
  EXPECT_EQ(c->Runs, 1);
  EXPECT_EQ(d->Runs, 1);
  EXPECT_TRUE(c->GetIsLoaded());
  EXPECT_TRUE(d->GetIsLoaded());
  EXPECT_EQ(c->FindEntByHandle(0x999, true, true), nullptr);
}

TEST(DocumentRead, BlocksNestedBeyondTheBoundAreLoadedOnTheirOwnTurn)
{
  // A chain of blocks, each inserting the next: the pass loads blocks inside one another only so deep; the rest
  // load by their own after-load step or on their own turn, each once.
  auto doc = Make<TkvDXFConverter>();
  const int depth = MaxBlockLoadNesting + 100;
  std::vector<TCountingBlock*> chain;
  for (int i = 0; i < depth; ++i) {
    chain.push_back(new TCountingBlock());
    chain.back()->SetName(u"N" + IntToStr(i));
  }
  for (int i = 0; i + 1 < depth; ++i) {
    auto* insert = new THookInsert();
    insert->Block = chain[i + 1];
    chain[i]->AddEntity(insert);
  }
  for (TCountingBlock* block : chain) doc->GetSection(csBlocks)->AddEntity(block);
  LoadConverterEntities(doc.get());
  for (TCountingBlock* block : chain) EXPECT_EQ(block->Runs, 1) << UnicodeToUtf8(block->GetName());
}

TEST(DocumentRead, AReleaseDuringALoadAndAReadThatFailsBeforeItsLinkPass)
{
  bool freed = false;
  class TWatchedDoc : public TkvDXFConverter {
  public:
    Watch W;
  };
  auto* doc = new TWatchedDoc();
  doc->W.Destroyed = &freed;
  {
    TTestReader reader{doc, {}};
    doc->SetLoadingState(true);
    doc->InitializeSectionsBegin();
    TkvDXFGroup* model = doc->GetSection(csEntities);
    for (int i = 0; i < 3; ++i) {
      TTestEntity* e = reader.Read(NewEntity(), 0x100 + i, model);
      e->SetLayer(reader.ByName(u"MISSING"));
    }
    TCountingBlock* block = reader.Block(u"X", 0x200);
    reader.Insert(block, 0x202, model)->SetLayer(reader.ByHandle(0x999));
    // The picture that held the document lets it go while it loads: the load stops, the document stays.
    doc->Release();
    EXPECT_FALSE(freed);
    EXPECT_EQ(doc->GetStatus(), stDefault);
    // The read fails here; the reader goes first and frees its placeholders.
  }
  for (TkvDXFEntity* e : *doc->GetSection(csEntities)) EXPECT_EQ(e->GetLayer(), nullptr);
  doc->Reference();
  doc->Release();
  EXPECT_TRUE(freed);
}

TEST(DocumentRead, ADeepChainOfNestedDictionariesIsReadLoadedAndFreed)
{
  // 20,000 dictionaries, each inside the one before, as a hostile file can nest them: both passes and the freeing of
  // the document run without recursion over the chain.
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvConverterParams{true, u"deep.dxf"});
  TTestReader reader{doc.get(), {}};
  doc->Clear();
  doc->SetLoadingState(true);
  doc->InitializeSectionsBegin();
  TkvDXFEntity* parent = doc->GetSection(csObjects);
  constexpr int depth = 20000;
  for (int i = 0; i < depth; ++i) {
    auto* dictionary = new TkvDXFDictionary();
    dictionary->SetName(u"D");
    parent = reader.Read(dictionary, 0x1000 + i, parent);
  }
  TkvDXFEntity* deepest = parent;
  auto* leaf = reader.Read(new TkvDXFXRecord(), 0, deepest);
  EXPECT_EQ(leaf->GetConverter(), doc.get());
  ResolveConverterLinks(doc.get());
  LoadConverterEntities(doc.get());
  doc->SetLoadingState(false);
  EXPECT_EQ(doc->FindObjByHandle(0x1000 + depth - 1), deepest);
  EXPECT_GT(leaf->GetHandle(), 0x1000u + depth - 1);  // a generated handle above every handle read
  doc.reset();
}
