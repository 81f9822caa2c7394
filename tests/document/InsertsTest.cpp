// Inserts: the placement matrix and box, the block reference and its bookkeeping, attributes that follow the
// insert's point, angle and scale, clipped and multiple inserts, and blocks shared by inserts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "InsertTestClasses.h"

using namespace instest;

TEST(Insert, MatrixAndBoxPlaceTheBlockByBasePointScaleAngleAndPoint)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  block->SetOffset({1, 0, 0});
  block->AddEntity(NewPointEntity({2, 0, 0}));
  block->AddEntity(NewPointEntity({1, 1, 0}));
  TkvDXFInsert* insert = AddInsert(doc.get(), nullptr, block, {10, 0, 0});
  insert->SetScale({2, 2, 2});
  insert->SetAngle(90);
  doc->Loads(insert);

  EXPECT_TRUE(block->GetIsLoaded());
  EXPECT_TRUE(Near(TransformPoint({2, 0, 0}, insert->GetMatrix()), {10, 2, 0}));
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, insert->GetMatrix()), {10, 0, 0}));  // the base point
  const TFRect box = insert->GetBox();
  EXPECT_NEAR(box.Left, 8, 1e-9);
  EXPECT_NEAR(box.Right, 10, 1e-9);
  EXPECT_NEAR(box.Bottom, 0, 1e-9);
  EXPECT_NEAR(box.Top, 2, 1e-9);
  EXPECT_EQ(insert->GetLayer(), doc->LayerByName(u"0"));
  // A second Loaded gives the same matrix and box.
  const TFMatrix matrix = insert->GetMatrix();
  doc->Loads(insert);
  EXPECT_EQ(std::memcmp(&insert->GetMatrix(), &matrix, sizeof(TFMatrix)), 0);
  const TFRect again = insert->GetBox();
  EXPECT_EQ(std::memcmp(&again, &box, sizeof(TFRect)), 0);
  EXPECT_EQ(insert->EntName(), u"INSERT B");
  EXPECT_EQ(insert->GetName(), u"B");

  // With extrusion (0, 0, -1) the insertion point is in object coordinates: (5, 0, 0) lies at (-5, 0, 0).
  insert->SetAngle(0);
  insert->SetScale({1, 1, 1});
  insert->SetPoint({5, 0, 0});
  insert->SetExtrusion({0, 0, -1});
  insert->CalcMatrix();
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, insert->GetMatrix()), {-5, 0, 0}));
  EXPECT_TRUE(Near(TransformPoint({2, 0, 0}, insert->GetMatrix()), {-6, 0, 0}));
  // A normal of no length is kept as given (the check before a write names it and gives (0, 0, 1)), and places the
  // insert as (0, 0, 1) does.
  insert->SetExtrusion({0, 0, 0});
  EXPECT_TRUE(Near(insert->GetExtrusion(), {0, 0, 0}, 0));
  insert->CalcMatrix();
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, insert->GetMatrix()), {5, 0, 0}));
  EXPECT_TRUE(Near(TransformPoint({2, 0, 0}, insert->GetMatrix()), {6, 0, 0}));
  insert->SetExtrusion({0, 0, 1});

  TFPoint position, scale;
  double angle = 0;
  insert->SetScale({3, 3, 1});
  insert->SetAngle(30);
  insert->CalcMatrix();
  EXPECT_TRUE(insert->ExtractParamsFromMatrix2D(position, scale, angle));
  EXPECT_NEAR(angle, 30, 1e-9);
  EXPECT_NEAR(scale.X, 3, 1e-9);
}

TEST(Insert, AnEmptyBlockWithoutAttributesKeepsTheEmptyBoxTheIdentityAndNoLayer)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"EMPTY");
  TkvDXFInsert* insert = AddInsert(doc.get(), nullptr, block, {10, 0, 0});
  insert->SetScale({2, 2, 2});
  doc->Loads(insert);
  EXPECT_TRUE(IsInvalidBox(insert->GetBox()));
  EXPECT_EQ(std::memcmp(&insert->GetMatrix(), &IdentityMatrix, sizeof(TFMatrix)), 0);
  EXPECT_EQ(insert->GetLayer(), nullptr);
  EXPECT_TRUE(block->GetIsLoaded());  // the block was prepared all the same

  // With an attribute, the attribute's box counts (and the layer default applies); a hidden one does not.
  auto* shown = NewAttrib(u"A", {12, 3, 0});
  auto* hidden = NewAttrib(u"H", {50, 50, 0});
  hidden->SetFlags(0x1);
  ASSERT_TRUE(insert->AddEntity(shown) >= 0);
  ASSERT_TRUE(insert->AddEntity(hidden) >= 0);
  doc->Loads(insert);
  EXPECT_EQ(insert->GetBox().Right, 12);
  EXPECT_EQ(insert->GetBox().Top, 3);
  EXPECT_EQ(insert->GetLayer(), doc->LayerByName(u"0"));
}

TEST(Insert, AnExternalReferenceBlockIsPlacedByItsBasePointPlusTheLoadedDrawingsInsBase)
{
  auto doc = Make<TkvDXFConverter>();
  auto drawing = Make<TkvDXFConverter>();
  drawing->HeadVarStructRef().InsBase = {3, 0, 0};
  TkvDXFBlock* block = AddBlock(doc.get(), u"X");
  block->SetOffset({1, 0, 0});
  auto* xref = new TTestXref();
  block->AddEntity(xref);
  ASSERT_EQ(block->GetXref(), xref);
  TkvDXFInsert* insert = AddInsert(doc.get(), nullptr, block, {0, 0, 0});

  TFPoint offset;
  insert->GetBlockOffset(offset);
  EXPECT_TRUE(Near(offset, {1, 0, 0}, 0));  // no drawing loaded yet
  xref->Drawing = drawing.get();
  insert->GetBlockOffset(offset);
  EXPECT_TRUE(Near(offset, {4, 0, 0}, 0));
  insert->CalcMatrix();
  EXPECT_TRUE(Near(TransformPoint({4, 0, 0}, insert->GetMatrix()), {0, 0, 0}));
}

TEST(Insert, TheBlockReferenceKeepsTheBlocksReferenceListAndTakesOnlyAttributes)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* a = AddBlock(doc.get(), u"A");
  TkvDXFBlock* b = AddBlock(doc.get(), u"B");
  auto insert = Make<TkvDXFInsert>();
  insert->SetBlockRecord(a->GetBlockRecord());
  EXPECT_EQ(insert->GetBlock(), a);
  EXPECT_EQ(insert->GetBlockRecord(), a->GetBlockRecord());
  EXPECT_EQ(a->GetReferences()->IndexOf(insert.get()), 0);
  insert->SetBlock(b);
  EXPECT_EQ(a->GetReferences()->Count(), 0);
  EXPECT_EQ(b->GetReferences()->IndexOf(insert.get()), 0);
  TObjectPtr<TkvDXFEntity> notARecord(NewPointEntity({0, 0, 0}));
  EXPECT_THROW(insert->SetBlockRecord(notARecord.get()), EInvalidCast);
  EXPECT_EQ(insert->GetBlock(), b);

  // Only attributes are children; GetCount counts them.
  TObjectPtr<TkvDXFEntity> text(dtest::NewEntity(0, ceText));
  EXPECT_FALSE(insert->InsertEntity(0, text.get()));
  EXPECT_EQ(insert->AddEntity(NewAttrib(u"T1", {})), 0);
  EXPECT_EQ(insert->AddEntity(NewAttrib(u"T2", {1, 2, 3})), 1);
  EXPECT_EQ(insert->GetCount(), 2);
  EXPECT_TRUE(insert->HasAttribs());
  TFPoint at;
  EXPECT_EQ(insert->Attrib(u"T2", at), insert->GetEntity(1));
  EXPECT_TRUE(Near(at, {1, 2, 3}, 0));
  EXPECT_EQ(insert->Attrib(u"t2", at), nullptr);  // tags compare with letter case
  insert->ExchangeEntity(0, 1);
  EXPECT_EQ(static_cast<TTestAttrib*>(insert->GetEntity(0))->Tag, u"T2");
  TObjectPtr<TkvDXFEntity> taken(insert->DeleteEntity(0));
  EXPECT_EQ(insert->GetCount(), 1);

  // The block tells its inserts when it goes.
  doc->DeleteBlock(b, true);
  EXPECT_EQ(insert->GetBlock(), nullptr);
  EXPECT_EQ(insert->EntName(), u"INSERT");
}

TEST(Insert, APlaceholderBlockIsResolvedByNameOrHandleAndNamesItsBlockMeanwhile)
{
  auto doc = Make<TkvDXFConverter>();
  doc->InitializeSectionsBegin();  // the tables of a read, BLOCK_RECORD among them
  TkvDXFBlock* block = AddBlock(doc.get(), u"Door");
  block->AddEntity(NewPointEntity({1, 0, 0}));
  block->GetBlockRecord()->SetHandle(0x1F);
  TObjectPtr<TkvLinkObject> byName(new TkvLinkObject(u"DOOR"));
  TObjectPtr<TkvLinkObject> byHandle(new TkvLinkObject(lodtHandle, 0x1F));

  TkvDXFInsert* first = AddInsert(doc.get(), nullptr, nullptr, {});
  first->SetBlockRecord(byName.get());
  EXPECT_EQ(first->GetBlock(), nullptr);
  EXPECT_EQ(first->GetBlockRecord(), byName.get());
  EXPECT_EQ(first->GetName(), u"DOOR");
  first->ResolveLinks(doc.get());
  EXPECT_EQ(first->GetBlock(), block);

  // Asking for the box of an insert whose block is still a placeholder loads the block and the insert.
  TkvDXFInsert* second = AddInsert(doc.get(), nullptr, nullptr, {10, 0, 0});
  second->SetBlockRecord(byHandle.get());
  EXPECT_EQ(second->GetName(), u"Door");
  EXPECT_EQ(second->GetBox().Left, 11);
  EXPECT_EQ(second->GetBlock(), block);
  EXPECT_TRUE(block->GetIsLoaded());

  // A placeholder that names nothing leaves no block; one freed by its reader leaves nil.
  TObjectPtr<TkvLinkObject> missing(new TkvLinkObject(u"NONE"));
  TkvDXFInsert* third = AddInsert(doc.get(), nullptr, nullptr, {});
  third->SetBlockRecord(missing.get());
  missing.reset();
  EXPECT_EQ(third->GetBlockRecord(), nullptr);
  third->SetBlockRecord(byName.get());
  third->ResolveLinks(doc.get());
  EXPECT_EQ(third->GetBlock(), block);
  EXPECT_EQ(TkvDXFInsert::FindBlock(doc.get(), u"door"), block);
}

TEST(Insert, AttributesFollowThePointTheAngleAndTheScale)
{
  auto insert = Make<TkvDXFInsert>();
  insert->SetPoint({10, 5, 0});
  auto* plain = NewAttrib(u"P", {11, 6, 0});
  auto* aligned = NewAttrib(u"Q", {12, 5, 0});
  aligned->Point1Set = true;
  aligned->Point1 = {13, 5, 0};
  insert->AddEntity(plain);
  insert->AddEntity(aligned);

  insert->SetPoint({20, 5, 0});
  EXPECT_TRUE(Near(plain->GetPoint(), {21, 6, 0}, 0));
  EXPECT_TRUE(Near(aligned->Point1, {23, 5, 0}, 0));
  EXPECT_TRUE(Near(plain->Point1, {0, 0, 0}, 0));  // an unset second point stays as it is

  // SetAngle(450) stores 90 and turns the attributes about the insertion point by 90 minus the old angle.
  insert->SetAngle(450);
  EXPECT_EQ(insert->GetAngle(), 90);
  EXPECT_TRUE(Near(plain->GetPoint(), {19, 6, 0}));
  EXPECT_TRUE(Near(aligned->Point1, {20, 8, 0}));
  EXPECT_EQ(plain->Rotation, 90);
  insert->SetAngle(3e9);  // not reducible: nothing changes
  EXPECT_EQ(insert->GetAngle(), 90);
  insert->SetAngle(0);
  EXPECT_TRUE(Near(plain->GetPoint(), {21, 6, 0}));
  EXPECT_NEAR(plain->Rotation, 0, 1e-12);
  // The angle is a double: no single-precision rounding.
  insert->SetAngle(0.1);
  EXPECT_EQ(insert->GetAngle(), 0.1);
  insert->SetAngle(0);

  // SetScale((2, 1, 1)) from (1, 1, 1): an attribute at insertion point + (1, 1, 0) with width factor 1 goes to
  // insertion point + (2, 1, 0) with width factor 2 and the same height.
  insert->SetScale({2, 1, 1});
  EXPECT_TRUE(Near(plain->GetPoint(), {22, 6, 0}));
  EXPECT_EQ(plain->WidthFactor, 2);
  EXPECT_EQ(plain->Height, 1);
  EXPECT_TRUE(Near(insert->GetScale(), {2, 1, 1}, 0));
  insert->SetScale({2, 3, 1});  // the height follows Y, the width factor keeps the proportion
  EXPECT_EQ(plain->Height, 3);
  EXPECT_NEAR(plain->WidthFactor, 2.0 / 3, 1e-12);
  EXPECT_TRUE(Near(plain->GetPoint(), {22, 8, 0}));

  // An axis whose old scale is 0 leaves the attributes unchanged along it (no infinities, no NaN).
  insert->SetScale({0, 3, 1});
  const TFPoint before = plain->GetPoint();
  const double widthBefore = plain->WidthFactor;
  insert->SetScale({4, 3, 1});
  EXPECT_TRUE(Near(plain->GetPoint(), before, 0));
  EXPECT_EQ(plain->WidthFactor, widthBefore);
  EXPECT_TRUE(std::isfinite(aligned->Point1.X));
  EXPECT_TRUE(Near(insert->GetScale(), {4, 3, 1}, 0));
}

TEST(Insert, ACopyTakesTheBlockPlacementAndCopiesOfTheAttributesWhichLoadOnItsNextLoad)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  TkvDXFInsert* source = AddInsert(doc.get(), nullptr, block, {1, 2, 3});
  source->SetAngle(30);
  source->SetScale({2, 2, 2});
  source->SetExtrusion({0, 1, 0});
  source->SetLineWeight(0.5);
  source->AddEntity(NewAttrib(u"T", {4, 5, 6}));
  auto copy = Make<TkvDXFInsert>();
  copy->AssignEntity(source);
  EXPECT_EQ(copy->GetBlock(), block);
  EXPECT_EQ(block->GetReferences()->Count(), 2);
  EXPECT_EQ(copy->GetAngle(), 30);
  EXPECT_TRUE(Near(copy->GetPoint(), {1, 2, 3}, 0));
  EXPECT_TRUE(Near(copy->GetScale(), {2, 2, 2}, 0));
  EXPECT_TRUE(Near(copy->GetExtrusion(), {0, 1, 0}, 0));
  EXPECT_EQ(copy->GetLineWeight(), 0.5);
  ASSERT_EQ(copy->GetCount(), 1);
  EXPECT_NE(copy->GetEntity(0), source->GetEntity(0));
  EXPECT_EQ(static_cast<TTestAttrib*>(copy->GetEntity(0))->Tag, u"T");
  EXPECT_EQ(copy->GetInternalFlags() & InternalFlagAttribsToLoad, InternalFlagAttribsToLoad);
  doc->GetSection(csEntities)->AddEntity(copy.get());
  TkvDXFInsert* added = copy.release();
  doc->Loads(added);
  EXPECT_EQ(added->GetInternalFlags() & InternalFlagAttribsToLoad, 0);
  EXPECT_EQ(added->GetEntity(0)->GetConverter(), doc.get());
  added->AssignEntity(added);  // a copy of itself changes nothing
  EXPECT_EQ(added->GetCount(), 1);
}

TEST(Insert, InsertsSharingAGeneratedBlockFreeItOnceWhateverTheOrder)
{
  for (const bool firstGoesFirst : {true, false}) {
    bool blockFreed = false;
    auto* generated = new TWatchBlock();  // owned by no container: the inserts keep it alive
    generated->W.Destroyed = &blockFreed;
    generated->AddEntity(NewPointEntity({1, 1, 0}));
    TObjectPtr<TkvDXFInsert> first(new TkvDXFInsert());
    first->SetBlock(generated);
    TObjectPtr<TkvDXFInsert> second(new TkvDXFInsert());
    second->AssignEntity(first.get());
    ASSERT_EQ(second->GetBlock(), generated);
    EXPECT_EQ(generated->GetNamedItem()->RefCount(), 2);

    (firstGoesFirst ? first : second).reset();
    EXPECT_FALSE(blockFreed);
    EXPECT_EQ(generated->GetReferences()->Count(), 1);
    (firstGoesFirst ? second : first).reset();
    EXPECT_TRUE(blockFreed);
  }

  // Letting go of a generated block by taking another frees it too; a block of BLOCKS is never freed by inserts.
  auto doc = Make<TkvDXFConverter>();
  bool ownedFreed = false, generatedFreed = false;
  TkvDXFBlock* owned = AddBlock(doc.get(), u"OWNED", &ownedFreed);
  auto* generated = new TWatchBlock();
  generated->W.Destroyed = &generatedFreed;
  {
    auto insert = Make<TkvDXFInsert>();
    insert->SetBlock(generated);
    insert->SetBlock(owned);
    EXPECT_TRUE(generatedFreed);
  }
  EXPECT_FALSE(ownedFreed);
  EXPECT_EQ(owned->GetReferences()->Count(), 0);
}

TEST(ClipInsert, TheBoxIsClippedInXYByASetClipBoxThatMovesWithThePoint)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  block->AddEntity(NewPointEntity({0, 0, 0}));
  block->AddEntity(NewPointEntity({10, 10, 1}));
  auto* clip = new TkvCADClipInsert();
  clip->SetBlock(block);
  doc->GetSection(csEntities)->AddEntity(clip);
  doc->Loads(clip);
  // Without a clip box the box is the insert's.
  EXPECT_EQ(clip->GetBox().Right, 10);
  clip->SetClipBox({2, 8, 0, 20, -5, 0});
  const TFRect box = clip->GetBox();
  EXPECT_EQ(box.Left, 2);
  EXPECT_EQ(box.Top, 8);
  EXPECT_EQ(box.Right, 10);
  EXPECT_EQ(box.Bottom, 0);
  EXPECT_EQ(box.Z2, 1);  // Z untouched
  EXPECT_EQ(clip->EntName(), u"CLIPINSERT B");

  clip->SetPoint({1, 1, 0});
  EXPECT_EQ(clip->GetClipBox().Left, 3);
  EXPECT_EQ(clip->GetClipBox().Bottom, -4);
  auto copy = Make<TkvCADClipInsert>();
  copy->AssignEntity(clip);
  EXPECT_EQ(copy->GetClipBox().Right, 21);
}

TEST(MInsert, CountsAcceptOneTo65535AndTheBoxCoversTheArray)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFBlock* block = AddBlock(doc.get(), u"B");
  block->AddEntity(NewPointEntity({0, 0, 0}));
  block->AddEntity(NewPointEntity({1, 1, 0}));
  auto* array = new TkvCADMInsert();
  array->SetBlock(block);
  doc->GetSection(csEntities)->AddEntity(array);
  EXPECT_EQ(array->GetNumCols(), 1);
  for (const int refused : {0, -1, 65536, 70000}) {
    array->SetNumCols(refused);
    array->SetNumRows(refused);
  }
  EXPECT_EQ(array->GetNumCols(), 1);
  EXPECT_EQ(array->GetNumRows(), 1);
  array->SetNumCols(65535);
  EXPECT_EQ(array->GetNumCols(), 65535);
  array->SetNumCols(3);
  array->SetNumRows(2);
  array->SetColSpacing(5);
  array->SetRowSpacing(-4);
  doc->Loads(array);
  const TFRect box = array->GetBox();
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Right, 11);
  EXPECT_EQ(box.Top, 1);
  EXPECT_EQ(box.Bottom, -4);
  EXPECT_EQ(array->EntName(), u"MINSERT B");

  auto copy = Make<TkvCADMInsert>();
  copy->AssignEntity(array);
  EXPECT_EQ(copy->GetNumCols(), 3);
  EXPECT_EQ(copy->GetNumRows(), 2);
  EXPECT_EQ(copy->GetColSpacing(), 5);
  EXPECT_EQ(copy->GetRowSpacing(), -4);
}
