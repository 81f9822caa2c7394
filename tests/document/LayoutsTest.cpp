// Layouts: defaults, the names and making of layout blocks, the links between a layout and its block, the box and
// its hiding rules, page setups, copies and the iteration record.
#include <gtest/gtest.h>

#include "ItemTestClasses.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvView.h"

using namespace itest;

namespace {

int CountEntity(void* Self, TkvDXFEntity*)
{
  ++*static_cast<int*>(Self);
  return 0;
}

void ExpectBox(const TFRect& ABox, double ALeft, double ABottom, double ARight, double ATop)
{
  EXPECT_EQ(ABox.Left, ALeft);
  EXPECT_EQ(ABox.Bottom, ABottom);
  EXPECT_EQ(ABox.Right, ARight);
  EXPECT_EQ(ABox.Top, ATop);
}

}  // namespace

TEST(Layout, ANewLayout)
{
  auto layout = Make<TkvDXFLayout>();
  EXPECT_EQ(layout->GetName(), u"Model");
  EXPECT_EQ(layout->GetCADSpace(), cs3D);
  EXPECT_EQ(layout->GetRotMatrix().EX, IdentityMatrix.EX);
  EXPECT_EQ(layout->GetRotMatrix().E0, IdentityMatrix.E0);
  EXPECT_EQ(layout->GetBox().Left, BadRectSentinel.Left);
  EXPECT_EQ(layout->GetUCSOrigin(), (TFPoint{0, 0, 0}));
  EXPECT_EQ(layout->GetUCSXDir(), (TFPoint{0, 0, 0}));
  EXPECT_EQ(layout->GetRotZAngle(), 0);
  ASSERT_NE(layout->GetPlotSettings(), nullptr);
  EXPECT_EQ(layout->GetPlotSettings()->GetPlotLayoutFlags().Bits(), 688u);
  EXPECT_FALSE(layout->UsingPlotSettings());
  EXPECT_FALSE(layout->HasView());

  // Outside a document: the model layout, no index, no block and nothing to make one with.
  EXPECT_TRUE(layout->GetIsModel());
  EXPECT_EQ(layout->GetIndex(), -1);
  EXPECT_TRUE(layout->GetIsEmpty());
  EXPECT_EQ(layout->GetPaperSpaceBlock(), nullptr);
  TObjectPtr<TkvDXFEntity> entity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(layout->AddEntity(entity.get()), -1);
  EXPECT_EQ(layout->GetEntity(0), nullptr);
  EXPECT_EQ(layout->IndexOfEntity(entity.get()), -1);
  EXPECT_FALSE(layout->InsertEntity(0, entity.get()));
  layout->Clear(true);

  layout->GetPlotSettings()->SetPlotPaperSize({297, 210});
  EXPECT_TRUE(layout->UsingPlotSettings());
}

TEST(Layout, BlockNamesFollowThePlaceInLayouts)
{
  auto doc = Make<TkvDXFConverter>();
  ASSERT_EQ(doc->LayoutsCount(), 2);
  for (const char16_t* name : {u"Third", u"Fourth"}) {
    auto* layout = new TkvDXFLayout();
    layout->SetName(name);
    doc->AddLayout(layout);
  }
  const char16_t* expected[] = {u"*MODEL_SPACE", u"*PAPER_SPACE", u"*PAPER_SPACE0", u"*PAPER_SPACE1"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(doc->GetLayout(i)->GetIndex(), i);
    EXPECT_EQ(GetLayoutBlockName(doc->GetLayout(i)), expected[i]);
    EXPECT_EQ(doc->GetLayout(i)->GetIsModel(), i == 0);
  }
  auto loose = Make<TkvDXFLayout>();
  loose->SetName(u"Name");
  EXPECT_EQ(GetLayoutBlockName(loose.get()), u"*[Name]");
}

TEST(Layout, TheBlockIsMadeWhenEntitiesArriveOrTakenByName)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  TkvDXFLayout* paper = doc->GetLayout(1);
  const int before = blocks->GetCount();
  EXPECT_EQ(paper->GetCount(), 0);
  EXPECT_EQ(paper->GetPaperSpaceBlockIfAny(), nullptr);
  EXPECT_EQ(blocks->GetCount(), before);

  EXPECT_EQ(paper->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0})), 0);
  TkvDXFBlock* block = paper->GetPaperSpaceBlockIfAny();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"*PAPER_SPACE");
  EXPECT_EQ(block->GetOwner(), blocks);
  EXPECT_EQ(block->GetLayout(), paper);
  EXPECT_NE(block->GetHandle(), 0u);
  EXPECT_NE(block->GetBlockRecord()->GetHandle(), 0u);
  EXPECT_NE(block->GetHandle(), block->GetBlockRecord()->GetHandle());
  EXPECT_EQ(GetLayoutBlockRecord(block), block->GetBlockRecord());
  EXPECT_EQ(paper->GetCount(), 1);
  EXPECT_FALSE(paper->GetIsEmpty());

  // Every way through the getter drops the block's loaded mark; a layout block takes children anyway.
  block->Loaded(doc.get());
  EXPECT_TRUE(block->GetIsLoaded());
  EXPECT_EQ(paper->GetEntity(0), block->GetEntity(0));
  EXPECT_FALSE(block->GetIsLoaded());

  // A block of the layout's block name that is already in BLOCKS is taken.
  auto* third = new TkvDXFLayout();
  third->SetName(u"Third");
  doc->AddLayout(third);
  TkvDXFBlock* existing = NewBlock(u"*Paper_Space0");
  blocks->AddEntity(existing);
  EXPECT_EQ(third->GetPaperSpaceBlock(), existing);
  EXPECT_EQ(existing->GetLayout(), third);
}

TEST(Layout, LayoutAndBlockLinkBothWaysAndLetGoOfEachOther)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  auto* layout = new TkvDXFLayout();
  layout->SetName(u"Sheet");
  doc->AddLayout(layout);
  TkvDXFBlock* first = NewBlock(u"*Paper_Space7");
  TkvDXFBlock* second = NewBlock(u"*Paper_Space8");
  blocks->AddEntity(first);
  blocks->AddEntity(second);

  // A block record given as the block stores the record's block.
  layout->SetPaperSpaceBlock(first->GetBlockRecord());
  EXPECT_EQ(layout->GetPaperSpaceBlockIfAny(), first);
  EXPECT_EQ(first->GetLayout(), layout);
  layout->SetPaperSpaceBlock(second);
  EXPECT_EQ(first->GetLayout(), nullptr);
  EXPECT_EQ(second->GetLayout(), layout);
  EXPECT_EQ(first->GetOwner(), blocks);  // the layout never owned it

  // A freed block leaves the layout without a block; asking its count makes none.
  EXPECT_TRUE(doc->DeleteBlock(second, true));
  EXPECT_EQ(layout->GetPaperSpaceBlockIfAny(), nullptr);
  const int count = blocks->GetCount();
  EXPECT_EQ(layout->GetCount(), 0);
  EXPECT_EQ(blocks->GetCount(), count);

  // A freed layout leaves its block, with the block's entities, without a layout.
  layout->SetPaperSpaceBlock(first);
  first->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  EXPECT_TRUE(doc->DeleteLayout(layout));
  FreeObject(layout);
  EXPECT_EQ(first->GetLayout(), nullptr);
  EXPECT_EQ(first->GetCount(), 1);

  // A block linked to a layout on its own side only lets go of it too.
  auto* other = new TkvDXFLayout();
  first->SetLayout(other);
  EXPECT_EQ(first->GetLayout(), other);
  FreeObject(other);
  EXPECT_EQ(first->GetLayout(), nullptr);

  // Clearing a layout (not freeing it) clears its block.
  TkvDXFLayout* model = doc->GetModelLayout();
  model->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  model->Clear(true);
  EXPECT_EQ(model->GetCount(), 0);
  EXPECT_NE(model->GetPaperSpaceBlockIfAny(), nullptr);
}

TEST(Layout, TheBoxLeavesOutWhatDoesNotShow)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayer* frozen = doc->LayerByName(u"Frozen");
  frozen->SetFrozen(true);
  TkvDXFLayer* off = doc->LayerByName(u"Off");
  off->SetVisible(false);
  TkvDXFLayer* on = doc->LayerByName(u"On");
  TkvDXFLayout* model = doc->GetModelLayout();

  // An entity on a frozen layer alone gives the empty box.
  model->AddEntity(NewBoxEntity({100, 110, 0, 110, 100, 0}, frozen));
  model->Loaded(doc.get());
  EXPECT_EQ(model->GetBox().Left, BadRectSentinel.Left);

  model->AddEntity(NewBoxEntity({0, 5, 0, 10, 0, 0}, on));
  model->AddEntity(NewBoxEntity({-50, 0, 0, 0, -50, 0}, off));                   // hidden layer
  model->AddEntity(NewBoxEntity({0, 60, 0, 60, 0, 0}, nullptr, ceEntity));       // no kind
  model->AddEntity(NewBoxEntity({0, 70, 0, 70, 0, 0}, nullptr, cePoint));        // a point, shown for now
  dtest::TTestEntity* invisible = NewBoxEntity({0, 80, 0, 80, 0, 0});
  invisible->SetVisibility(false);
  model->AddEntity(invisible);
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 70, 70);
  doc->SetPointDisplayMode(1);  // points are not drawn
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 10, 5);
  EXPECT_EQ(model->GetExtMin(), (TFPoint{0, 0, 0}));
  EXPECT_EQ(model->GetExtMax(), (TFPoint{10, 5, 0}));
  EXPECT_EQ(model->GetLinMin(), model->GetExtMin());

  // A viewport on a frozen layer counts.
  model->AddEntity(NewBoxEntity({0, 20, 0, 30, 0, 0}, frozen, ceViewport));
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 30, 20);

  // An insert on a hidden layer counts when its block holds something on a shown layer.
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  TkvDXFBlock* shown = NewBlock(u"SHOWN");
  shown->AddEntity(NewBoxEntity({0, 40, 0, 40, 0, 0}, on));
  TkvDXFBlock* hidden = NewBlock(u"HIDDEN");
  hidden->AddEntity(NewBoxEntity({0, 90, 0, 90, 0, 0}, off));
  blocks->AddEntity(shown);
  blocks->AddEntity(hidden);
  shown->Loaded(doc.get());
  hidden->Loaded(doc.get());
  TTestBlockInsert* hiddenInsert = NewInsert(hidden);
  hiddenInsert->SetLayer(off);
  model->AddEntity(hiddenInsert);
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 30, 20);
  TTestBlockInsert* shownInsert = NewInsert(shown);
  shownInsert->SetLayer(off);
  model->AddEntity(shownInsert);
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 40, 40);
  // ... but not on a frozen layer.
  shownInsert->SetLayer(frozen);
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 30, 20);
  // A layer frozen in a viewport does not show in the block either.
  shownInsert->SetLayer(off);
  on->SetIsFrozenByViewPort(true);
  EXPECT_FALSE(BlockHasVisibleEntity(shown));
  model->Loaded(doc.get());
  ExpectBox(model->GetBox(), 0, 0, 30, 20);
}

TEST(Layout, ANamedPageSetupReplacesThePlotSettingsAtLoaded)
{
  auto doc = Make<TkvDXFConverter>();
  auto* setup = new TkvDXFPlotSettings();
  setup->SetName(u"A3 Setup");
  setup->SetPaperSize(u"ISO_A3");
  doc->GetSection(csObjects)->AddEntity(setup);
  TkvDXFLayout* paper = doc->GetLayout(1);
  paper->GetPlotSettings()->SetPageSetupName(u"a3 setup");
  paper->Loaded(doc.get());
  EXPECT_EQ(paper->GetPlotSettings()->GetPaperSize(), u"ISO_A3");
  EXPECT_EQ(paper->GetPlotSettings()->GetPageSetupName(), u"A3 Setup");
  EXPECT_NE(paper->GetPlotSettings(), setup);  // copied, not taken

  // A name that finds nothing leaves the plot settings.
  TkvDXFLayout* model = doc->GetModelLayout();
  model->GetPlotSettings()->SetPageSetupName(u"Missing");
  model->Loaded(doc.get());
  EXPECT_EQ(model->GetPlotSettings()->GetPaperSize(), u"");
}

TEST(Layout, ACopyTakesNameViewAndPlotSettingsOnly)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* source = doc->GetLayout(1);
  source->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  source->Loaded(doc.get());
  source->SetCADSpace(cs2D);
  source->SetUCSOrigin({1, 2, 3});
  source->SetRotZAngle(90);
  source->GetPlotSettings()->SetPaperSize(u"LETTER");
  source->GetView()->PushView({1, 2, 3, 4});
  source->GetView()->PushView({5, 6, 7, 8});

  auto copy = Make<TkvDXFLayout>();
  copy->AssignEntity(source);
  EXPECT_EQ(copy->GetName(), u"Layout1");
  EXPECT_EQ(copy->GetPlotSettings()->GetPaperSize(), u"LETTER");
  ASSERT_TRUE(copy->HasView());
  EXPECT_EQ(copy->GetView()->ViewCount(), 2);
  EXPECT_EQ(copy->GetView()->GetActiveView(), (TRect{5, 6, 7, 8}));
  EXPECT_EQ(copy->GetCADSpace(), cs3D);
  EXPECT_EQ(copy->GetUCSOrigin(), (TFPoint{0, 0, 0}));
  EXPECT_EQ(copy->GetRotZAngle(), 0);
  EXPECT_EQ(copy->GetBox().Left, BadRectSentinel.Left);
  EXPECT_EQ(copy->GetPaperSpaceBlockIfAny(), nullptr);

  // Copying a layout without a view drops the own view.
  auto plain = Make<TkvDXFLayout>();
  copy->AssignEntity(plain.get());
  EXPECT_FALSE(copy->HasView());
}

TEST(Layout, IterationStartsFromAFreshRecordAndWalksTheBlock)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* model = doc->GetModelLayout();
  model->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  model->AddEntity(NewBoxEntity({0, 2, 0, 2, 0, 0}));
  TkvCADIterate params;
  params.Color = 5;
  params.XScale = 2;
  params.YScale = 3;
  params.ConvertMatrixCurrentIndertToWCS.E0 = {1, 1, 1};
  params.Matrix.E0 = {7, 7, 7};
  doc->SetParams(&params);
  int visited = 0;
  model->Iterate(doc.get(), {&CountEntity, &visited}, {});
  doc->SetParams(nullptr);
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(params.Color, clByLayerCode);
  EXPECT_EQ(params.XScale, 0);
  EXPECT_EQ(params.YScale, 0);
  EXPECT_EQ(params.Insert, nullptr);
  EXPECT_EQ(params.LType, SharedEmptyLines());
  EXPECT_EQ(params.ConvertMatrixCurrentIndertToWCS.E0, IdentityMatrix.E0);
  EXPECT_EQ(params.Matrix.E0, (TFPoint{7, 7, 7}));  // the caller's
}

TEST(Layout, TheModelSpaceBlockKnowsItIsOne)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* model = doc->GetModelLayout()->GetPaperSpaceBlock();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->IsModalSpaceBlock());
  doc->GetLayout(1)->AddEntity(NewBoxEntity({0, 1, 0, 1, 0, 0}));
  EXPECT_FALSE(doc->GetLayout(1)->GetPaperSpaceBlock()->IsModalSpaceBlock());
  auto loose = Make<TkvDXFBlock>();
  EXPECT_FALSE(loose->IsModalSpaceBlock());
}

// A file's layout takes only a layout block that no other layout has; one that names another (an ordinary block,
// another layout's) is given a paper block of its own: the one preferred, else the first no layout has, else a new
// one, each noted as a read repair.
TEST(Layout, ALayoutTakesOnlyALayoutBlockOfItsOwn)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  TkvDXFLayout* model = doc->GetLayout(0);
  TkvDXFBlock* modelBlock = model->GetPaperSpaceBlock();
  ASSERT_NE(modelBlock, nullptr);
  auto* sheet = new TkvDXFLayout();
  sheet->SetName(u"Sheet");
  doc->AddLayout(sheet);
  TkvDXFBlock* ordinary = NewBlock(u"B");
  TkvDXFBlock* free1 = NewBlock(u"*Paper_Space5");
  TkvDXFBlock* free2 = NewBlock(u"*Paper_Space6");
  for (TkvDXFBlock* block : {ordinary, free1, free2}) blocks->AddEntity(block);

  EXPECT_FALSE(MayTakeLayoutBlock(*sheet, *ordinary));
  EXPECT_FALSE(MayTakeLayoutBlock(*sheet, *modelBlock));
  EXPECT_TRUE(MayTakeLayoutBlock(*model, *modelBlock));
  EXPECT_TRUE(MayTakeLayoutBlock(*sheet, *free1));

  // The preferred block; the first free one; then a new one.
  EXPECT_EQ(GiveLayoutBlockOfItsOwn(*doc, *sheet, *ordinary, free2), free2);
  EXPECT_EQ(free2->GetLayout(), sheet);
  EXPECT_FALSE(ordinary->GetLayout());
  auto* second = new TkvDXFLayout();
  second->SetName(u"Second");
  doc->AddLayout(second);
  EXPECT_EQ(GiveLayoutBlockOfItsOwn(*doc, *second, *modelBlock, nullptr), free1);
  auto* third = new TkvDXFLayout();
  third->SetName(u"Third");
  doc->AddLayout(third);
  TkvDXFBlock* made = GiveLayoutBlockOfItsOwn(*doc, *third, *ordinary, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(LayoutBlockIndex(made->GetName()) >= 1, true);
  EXPECT_EQ(made->GetCount(), 0);
  EXPECT_EQ(made->GetLayout(), third);
  EXPECT_EQ(made->GetOwner(), blocks);
  EXPECT_EQ(modelBlock->GetLayout(), model);
  EXPECT_EQ(doc->ReadRepairs().Count(rrLayoutBlock), 3);
}
