/*
 * Defines the test classes' overrides and small factories that return raw pointers, which the
 * caller must give an owner. The insert's after-load and iteration steps count the call, run the
 * base step and then pass the same call on to the block the insert holds.
 */
#include "ItemTestClasses.h"

namespace itest {

KV_IMPLEMENT_CLASS(TTestAttdef, dtest::TTestEntity)
KV_IMPLEMENT_CLASS(TTestBlockInsert, dtest::TTestInsert)
KV_IMPLEMENT_CLASS(TTestReferrer, dtest::TTestEntity)
KV_IMPLEMENT_CLASS(TWatchedLayer, TkvDXFLayer)
KV_IMPLEMENT_CLASS(TWatchedLineType, TkvDXFLineType)
KV_IMPLEMENT_CLASS(TWatchedBlock, TkvDXFBlock)

TFRect TTestBlockInsert::GetBox() const { return Block ? Block->GetBox() : BadRectSentinel; }

void TTestBlockInsert::Loaded(TkvDXFConverter* AConverter)
{
  ++Loads;
  dtest::TTestInsert::Loaded(AConverter);
  // The cast gives null for a missing Block and for an object that is no block, and then just the
  // base step runs.
  if (auto* block = dynamic_cast<TkvDXFBlock*>(Block)) block->Loaded(AConverter);
}

int TTestBlockInsert::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  ++Iterations;
  const int result = dtest::TTestInsert::DoIterate(AConverter, AProc, AFinishProc);
  if (auto* block = dynamic_cast<TkvDXFBlock*>(Block)) block->IterateExceptAttdefs(AConverter, AProc, AFinishProc);
  return result;
}

TkvDXFEntity* TTestReferrer::RemoveReferenceTo(TkvDXFEntity* AObject)
{
  // Dropping the pointer here keeps the referrer from reaching a block that is going; another
  // object changes nothing.
  if (AObject == Block) {
    ++Removed;
    Block = nullptr;
  }
  return AObject;
}

TkvDXFBlock* NewBlock(const UnicodeString& AName, bool* ADestroyed)
{
  auto* block = new TWatchedBlock();
  block->SetName(AName);
  // The watch keeps this pointer, so the caller's flag must outlive the block.
  block->W.Destroyed = ADestroyed;
  return block;
}

TTestBlockInsert* NewInsert(TkvDXFBlock* ABlock)
{
  auto* insert = new TTestBlockInsert();
  insert->Block = ABlock;
  return insert;
}

dtest::TTestEntity* NewBoxEntity(const TFRect& ABox, TkvDXFEntity* ALayer, TkvCADEntities AKind)
{
  auto* entity = dtest::NewEntity(0, AKind);
  entity->Box = ABox;
  if (ALayer) entity->SetLayer(ALayer);
  return entity;
}

}  // namespace itest
