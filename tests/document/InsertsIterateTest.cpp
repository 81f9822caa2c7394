// Drawing through inserts: the iteration parameters of nested inserts and their restoration (also when a procedure
// raises), attributes and attribute definitions, multiple inserts, blocks that insert themselves and long chains of
// nested blocks, searching through inserts, and the resolution of colours, layers and line weights.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "InsertTestClasses.h"

using namespace instest;

namespace {

TkvCADIterate TopParams()
{
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  return params;
}

bool SameMatrix(const TFMatrix& A, const TFMatrix& B)
{
  return Near(A.EX, B.EX) && Near(A.EY, B.EY) && Near(A.EZ, B.EZ) && Near(A.E0, B.E0);
}

// The document draws model space with the recorder and then holds its own parameters record again.
void Draw(TkvDXFConverter* ADoc, TRecorder& ARecorder, TkvCADIterate& AParams, TkvCADEntityProc AFinish = {})
{
  ARecorder.Doc = ADoc;
  ADoc->Iterate(ARecorder.Proc(), AFinish, AParams);
}

int Finish(void*, TkvDXFEntity*) { return 7; }

}  // namespace

TEST(InsertIterate, NestedInsertsComposeTheirMatricesAndPutEverythingBack)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* inner = AddBlock(doc.get(), u"IN");
  auto* entity = NewPointEntity({1, 0, 0});
  inner->AddEntity(entity);
  TkvDXFBlock* outer = AddBlock(doc.get(), u"OUT");
  TkvDXFInsert* nested = AddInsert(doc.get(), outer, inner, {0, 10, 0});
  nested->SetAngle(90);
  nested->SetColor(clByBlockCode);
  TkvDXFInsert* top = AddInsert(doc.get(), nullptr, outer, {100, 0, 0});
  top->SetScale({2, 2, 2});
  top->SetColorCAD({acIndexColor, 3, {}});
  LoadConverterEntities(doc.get());
  ASSERT_TRUE(Near(TransformPoint({1, 0, 0}, nested->GetMatrix()), {0, 11, 0}));

  TRecorder recorder;
  TkvCADIterate params = TopParams();
  Draw(doc.get(), recorder, params);
  ASSERT_EQ(recorder.Calls.size(), 3u);
  const TCall& atTop = recorder.Calls[0];
  const TCall& atNested = recorder.Calls[1];
  const TCall& atEntity = recorder.Calls[2];
  EXPECT_EQ(atTop.Entity, top);
  EXPECT_EQ(atTop.Insert, nullptr);
  EXPECT_EQ(atNested.Entity, nested);
  EXPECT_EQ(atNested.Insert, top);
  EXPECT_TRUE(SameMatrix(atNested.Matrix, top->GetMatrix()));
  EXPECT_EQ(atNested.Color, top->GetColor());
  EXPECT_EQ(atEntity.Entity, entity);
  EXPECT_EQ(atEntity.Insert, nested);
  EXPECT_EQ(atEntity.InsertOwner, top);  // the nested insert is drawn through the top one
  EXPECT_EQ(atEntity.Color, clByBlockCode);
  // The point (1, 0, 0) of the inner block: turned into the outer block at (0, 11, 0), then scaled by 2 and moved.
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, atEntity.Matrix), {100, 22, 0}));
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, atEntity.ToWCS), {100, 22, 0}));
  EXPECT_TRUE(SameMatrix(atEntity.Transform3D, atEntity.Matrix));  // the root document's transformation follows

  // Afterwards: the caller's record, unchanged; no enclosing insert left behind; the identity transformation.
  EXPECT_EQ(doc->GetParams(), &params);
  EXPECT_EQ(params.Insert, nullptr);
  EXPECT_TRUE(SameMatrix(params.Matrix, IdentityMatrix));
  EXPECT_EQ(nested->GetOwnerInsert(), nullptr);
  EXPECT_EQ(top->GetOwnerInsert(), nullptr);
  EXPECT_TRUE(SameMatrix(doc->GetTransform3D(), IdentityMatrix));
}

TEST(InsertIterate, ARaisingProcedureLeavesParametersTransformationAndOwnerAsTheyWere)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* inner = AddBlock(doc.get(), u"IN");
  inner->AddEntity(NewPointEntity({0, 0, 0}));
  TkvDXFBlock* outer = AddBlock(doc.get(), u"OUT");
  TkvDXFInsert* nested = AddInsert(doc.get(), outer, inner, {0, 10, 0});
  TkvDXFInsert* top = AddInsert(doc.get(), nullptr, outer, {100, 0, 0});
  LoadConverterEntities(doc.get());
  const TFMatrix transform = TranslationMatrixXYZ(0, 0, 5);
  doc->SetTransform3D(transform);

  TRecorder recorder;
  recorder.ThrowAt = 3;  // in the inner block
  TkvCADIterate params = TopParams();
  EXPECT_THROW(Draw(doc.get(), recorder, params), std::runtime_error);
  EXPECT_EQ(doc->GetParams(), &params);
  EXPECT_EQ(params.Insert, nullptr);
  EXPECT_TRUE(SameMatrix(doc->GetTransform3D(), transform));
  EXPECT_EQ(nested->GetOwnerInsert(), nullptr);
  EXPECT_EQ(top->GetOwnerInsert(), nullptr);
}

TEST(InsertIterate, TheModeDecidesAndTheFinishingProcedureAnswers)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  auto* entity = NewPointEntity({0, 0, 0});
  block->AddEntity(entity);
  TkvDXFInsert* insert = AddInsert(doc.get(), nullptr, block, {});
  LoadConverterEntities(doc.get());
  TRecorder recorder;
  recorder.Doc = doc.get();
  TkvCADIterate params = TopParams();
  doc->SetParams(&params);

  recorder.Answer = 0;  // the procedure refuses the insert: nothing of its block is drawn
  EXPECT_EQ(insert->DoIterate(doc.get(), recorder.Proc(), {}), 0);
  EXPECT_EQ(recorder.Calls.size(), 1u);
  recorder.Answer = 2;  // another answer draws the attributes only
  recorder.Calls.clear();
  EXPECT_EQ(insert->DoIterate(doc.get(), recorder.Proc(), {}), 2);
  EXPECT_EQ(recorder.Count(entity), 0);
  recorder.Answer = 1;
  recorder.Calls.clear();
  EXPECT_EQ(insert->DoIterate(doc.get(), recorder.Proc(), {&Finish, nullptr}), 7);
  EXPECT_EQ(recorder.Count(entity), 1);

  // AutoInsert: the block is drawn without asking the procedure about the insert.
  doc->SetAutoInsert(true);
  recorder.Answer = 0;
  recorder.Calls.clear();
  EXPECT_EQ(insert->DoIterate(doc.get(), recorder.Proc(), {}), 1);
  EXPECT_EQ(recorder.Count(insert), 0);
  EXPECT_EQ(recorder.Count(entity), 1);
}

TEST(InsertIterate, AttributesDrawThenTheDefinitionsThatNoAttributeFills)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  auto* filled = NewAttrib(u"A", {0, 0, 0}, ceAttdef);
  auto* constant = NewAttrib(u"C", {0, 1, 0}, ceAttdef);
  constant->SetFlags(0x2);
  auto* constantFilled = NewAttrib(u"K", {0, 2, 0}, ceAttdef);
  constantFilled->SetFlags(0x2);
  auto* entity = NewPointEntity({0, 0, 0});
  block->AddEntity(filled);
  block->AddEntity(entity);
  block->AddEntity(constant);
  block->AddEntity(constantFilled);
  TkvDXFInsert* insert = AddInsert(doc.get(), nullptr, block, {50, 0, 0});
  auto* a = NewAttrib(u"A", {50, 0, 0});
  auto* k = NewAttrib(u"K", {50, 2, 0});
  auto* hidden = NewAttrib(u"H", {50, 3, 0});
  hidden->SetFlags(0x1);
  auto* loose = NewAttrib(u"X", {50, 4, 0});
  for (TTestAttrib* attribute : {a, k, hidden, loose}) insert->AddEntity(attribute);
  TkvDXFInsert* bare = AddInsert(doc.get(), nullptr, block, {80, 0, 0});  // no attributes
  LoadConverterEntities(doc.get());

  TRecorder recorder;
  TkvCADIterate params = TopParams();
  Draw(doc.get(), recorder, params);
  // The first insert: its block without definitions, its attributes but the hidden one, then the definitions: the
  // one its attribute fills skips this drawing, constant ones show.
  std::vector<TkvDXFEntity*> order;
  for (const TCall& call : recorder.Calls) order.push_back(call.Entity);
  const std::vector<TkvDXFEntity*> expected{insert, entity, a, k, loose, constant, constantFilled,
                                            bare,   entity, filled, constant, constantFilled};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(filled->HasChanging);  // the mark was used once
  // Attributes are drawn in the caller's coordinates as the current insert; definitions in the block's.
  EXPECT_TRUE(SameMatrix(recorder.Calls[2].Matrix, IdentityMatrix));
  EXPECT_EQ(recorder.Calls[2].Insert, insert);
  EXPECT_TRUE(SameMatrix(recorder.Calls[5].Matrix, insert->GetMatrix()));
  EXPECT_EQ(recorder.Calls[5].Insert, insert);
}

TEST(MInsertIterate, ThreeColumnsTwoRowsDrawSixTimesAndPutThePointMatrixAndAttributesBack)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  auto* entity = NewPointEntity({0, 0, 0});
  block->AddEntity(entity);
  auto* array = new TkvCADMInsert();
  array->SetBlock(block);
  array->SetPoint({10, 20, 0});
  array->SetNumCols(3);
  array->SetNumRows(2);
  array->SetColSpacing(5);
  array->SetRowSpacing(7);
  auto* attribute = NewAttrib(u"T", {11, 21, 0});
  array->AddEntity(attribute);
  doc->GetSection(csEntities)->AddEntity(array);
  LoadConverterEntities(doc.get());
  const TFMatrix matrix = array->GetMatrix();

  TRecorder recorder;
  TkvCADIterate params = TopParams();
  Draw(doc.get(), recorder, params);
  EXPECT_EQ(recorder.Count(array), 6);
  EXPECT_EQ(recorder.Count(attribute), 6);
  std::vector<TFPoint> cells;
  for (const TCall& call : recorder.Calls)
    if (call.Entity == entity) cells.push_back(TransformPoint({0, 0, 0}, call.Matrix));
  const std::vector<TFPoint> expected{{10, 20, 0}, {15, 20, 0}, {20, 20, 0}, {10, 27, 0}, {15, 27, 0}, {20, 27, 0}};
  ASSERT_EQ(cells.size(), expected.size());
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_TRUE(Near(cells[i], expected[i])) << i;
  EXPECT_TRUE(Near(array->GetPoint(), {10, 20, 0}, 0));
  EXPECT_TRUE(SameMatrix(array->GetMatrix(), matrix));
  EXPECT_TRUE(Near(attribute->GetPoint(), {11, 21, 0}, 0));
  EXPECT_EQ(doc->GetParams(), &params);

  // Also when a procedure raises in the fourth cell.
  recorder.Calls.clear();
  recorder.ThrowAt = 10;
  EXPECT_THROW(Draw(doc.get(), recorder, params), std::runtime_error);
  EXPECT_TRUE(Near(array->GetPoint(), {10, 20, 0}, 0));
  EXPECT_TRUE(SameMatrix(array->GetMatrix(), matrix));
  EXPECT_TRUE(Near(attribute->GetPoint(), {11, 21, 0}, 0));
  EXPECT_EQ(doc->GetParams(), &params);
}

TEST(InsertIterate, ABlockThatInsertsItselfLoadsAndDrawsOnceAndIsSearchedThroughItsInserts)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* self = AddBlock(doc.get(), u"SELF");
  auto* entity = NewPointEntity({1, 1, 0}, 0x501);
  self->AddEntity(entity);
  TkvDXFInsert* inside = AddInsert(doc.get(), self, self, {5, 0, 0});
  // And two blocks inserting each other.
  TkvDXFBlock* c = AddBlock(doc.get(), u"C");
  TkvDXFBlock* d = AddBlock(doc.get(), u"D");
  AddInsert(doc.get(), c, d, {});
  AddInsert(doc.get(), d, c, {});
  TkvDXFInsert* top = AddInsert(doc.get(), nullptr, self, {0, 0, 0});
  TkvDXFInsert* cycle = AddInsert(doc.get(), nullptr, c, {0, 0, 0});

  LoadConverterEntities(doc.get());
  EXPECT_TRUE(self->GetIsLoaded());
  EXPECT_TRUE(c->GetIsLoaded());
  EXPECT_TRUE(d->GetIsLoaded());
  // Loading again outside the pass, through the insert alone, ends too.
  self->SetIsLoaded(false);
  doc->Loads(top);
  EXPECT_TRUE(self->GetIsLoaded());
  EXPECT_EQ(top->GetBox().Left, 1);

  TRecorder recorder;
  TkvCADIterate params = TopParams();
  Draw(doc.get(), recorder, params);
  EXPECT_EQ(recorder.Count(top), 1);
  EXPECT_EQ(recorder.Count(entity), 1);
  EXPECT_EQ(recorder.Count(inside), 1);  // asked for, but its block is being drawn further up
  EXPECT_EQ(recorder.Count(cycle), 1);
  EXPECT_EQ(recorder.Calls.size(), 6u);  // top, entity, inside, cycle, the insert of D, the insert of C in D

  // Searching by handle goes through the blocks of inserts, each block once.
  TkvDXFGroup* model = doc->GetSection(csEntities);
  EXPECT_EQ(model->FindEntByHandle(0x501, true, true), entity);
  EXPECT_EQ(model->FindEntByHandle(0x501, true, false), nullptr);
  EXPECT_EQ(model->FindEntByHandle(0x999, true, true), nullptr);
}

TEST(InsertIterate, ALongChainOfNestedBlocksLoadsAndDrawsWithinTheBounds)
{
  // A chain of distinct blocks, each inserting the next: far deeper than the stack could take if loading or drawing
  // went down the whole chain.
  const int depth = 20000;
  auto doc = Make<TkvDXFConverter>();
  std::vector<TkvDXFBlock*> chain;
  std::vector<dtest::TTestEntity*> marks;
  for (int i = 0; i < depth; ++i) {
    chain.push_back(AddBlock(doc.get(), u"N" + IntToStr(i)));
    marks.push_back(NewPointEntity({0, 0, 0}));
    chain.back()->AddEntity(marks.back());
  }
  for (int i = 0; i + 1 < depth; ++i) AddInsert(doc.get(), chain[i], chain[i + 1], {1, 0, 0});
  TkvDXFInsert* top = AddInsert(doc.get(), nullptr, chain[0], {});

  // Through the insert alone (no load pass): the blocks load only so deep.
  doc->Loads(top);
  EXPECT_TRUE(chain[0]->GetIsLoaded());
  EXPECT_FALSE(chain[depth - 1]->GetIsLoaded());
  // The load pass loads every block, the deep ones on their own turn.
  LoadConverterEntities(doc.get());
  for (int i = 0; i < depth; i += 997) EXPECT_TRUE(chain[i]->GetIsLoaded()) << i;

  TRecorder recorder;
  TkvCADIterate params = TopParams();
  Draw(doc.get(), recorder, params);
  EXPECT_EQ(recorder.Count(marks[0]), 1);
  EXPECT_EQ(recorder.Count(marks[MaxInsertNesting - 1]), 1);
  EXPECT_EQ(recorder.Count(marks[MaxInsertNesting]), 0);
  EXPECT_EQ(doc->GetParams(), &params);
  // The deepest mark drawn lies where the chain of offsets puts it.
  for (const TCall& call : recorder.Calls) {
    if (call.Entity != marks[MaxInsertNesting - 1]) continue;
    EXPECT_TRUE(Near(TransformPoint({0, 0, 0}, call.Matrix), {MaxInsertNesting - 1.0, 0, 0}));
  }
}

TEST(InsertIterate, TheTransformationOfADocumentFollowsItsOwnerDocuments)
{
  auto root = Make<TkvDXFConverter>();
  auto xdoc = Make<TkvDXFConverter>();
  xdoc->SetOwnerConverter(root.get());
  root->SetTransform3D(TranslationMatrixXYZ(1, 0, 0));
  xdoc->SetTransform3D(UniformScaleMatrix(2));
  TFMatrix m;
  EXPECT_EQ(AccumulatedTransform(xdoc.get(), m), root.get());
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, m), {4, 0, 0}));  // the owner's first, then the own
  EXPECT_EQ(AccumulatedTransform(root.get(), m), root.get());
  EXPECT_EQ(AccumulatedTransform(nullptr, m), nullptr);
  EXPECT_TRUE(SameMatrix(m, IdentityMatrix));
}

TEST(InsertIterate, InsertsThatMultiplyStopAtTheBudgetOfTheWalk)
{
  // Each level inserts the level below 16 times: ten levels stand for 16^10 marks, a multiple insert of 65535 x 65535
  // cells for 4.3e9 blocks. A walk spends its budget and ends.
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* below = AddBlock(doc.get(), u"L0");
  auto* mark = NewPointEntity({0, 0, 0});
  below->AddEntity(mark);
  for (int level = 1; level <= 10; ++level) {
    TkvDXFBlock* block = AddBlock(doc.get(), u"L" + IntToStr(level));
    for (int k = 0; k < 16; ++k) AddInsert(doc.get(), block, below, {double(k), 0, 0});
    below = block;
  }
  AddInsert(doc.get(), nullptr, below, {});
  auto* array = new TkvCADMInsert();
  array->SetBlock(AddBlock(doc.get(), u"CELL"));
  array->GetBlock()->AddEntity(NewPointEntity({0, 0, 0}));
  array->SetNumCols(65535);
  array->SetNumRows(65535);
  doc->GetSection(csEntities)->AddEntity(array);
  LoadConverterEntities(doc.get());

  const int64_t budget = 100000;
  TRecorder recorder;
  TkvCADIterate params = TopParams();
  {
    const TkvInsertWalkScope walk(budget);
    Draw(doc.get(), recorder, params);
  }
  EXPECT_GT(recorder.Count(mark), 1000);  // the walk drew what its budget held...
  EXPECT_LE(static_cast<int64_t>(recorder.Calls.size()), 2 * budget);  // ...and no more
  EXPECT_EQ(doc->GetParams(), &params);
  // A walk of its own starts with a fresh budget.
  TRecorder again;
  {
    const TkvInsertWalkScope walk(budget);
    Draw(doc.get(), again, params);
  }
  EXPECT_EQ(again.Calls.size(), recorder.Calls.size());
}

// A drawing that opens its own smaller walk inside another keeps to the smaller budget, and what it spent is spent
// for the walk around it; a scope inside a walk never widens it.
TEST(InsertIterate, AScopeInsideAWalkOnlyNarrowsIt)
{
  const TkvInsertWalkScope outer(1000);
  {
    const TkvInsertWalkScope inner(100);
    EXPECT_TRUE(TkvInsertWalkScope::Holds(100));
    EXPECT_FALSE(TkvInsertWalkScope::Holds(101));
    EXPECT_TRUE(TkvInsertWalkScope::Spend(60));
  }
  EXPECT_TRUE(TkvInsertWalkScope::Holds(940));
  EXPECT_FALSE(TkvInsertWalkScope::Holds(941));
  {
    const TkvInsertWalkScope wider(5000);
    EXPECT_FALSE(TkvInsertWalkScope::Holds(941));
  }
}
