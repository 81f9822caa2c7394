/*
 * Builds and walks drawing documents for tests. AddBlock puts a named block into the blocks
 * section and loads it, and ReachableObjects collects objects by a depth-first walk with its own
 * stack.
 */
#include "support/ModelTestHelpers.h"

#include <unordered_set>

#include "document/DXFConv.h"

namespace qtest {

TkvDXFBlock* AddBlock(TkvDXFConverter* ADoc, const UnicodeString& AName)
{
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  TkvDXFBlock* raw = block.get();
  EXPECT_GE(ADoc->GetSection(csBlocks)->AddEntity(raw), 0);
  // Given up only after AddEntity has the raw pointer, so the holder owns the block until then.
  block.release();
  ADoc->Loads(raw);
  return raw;
}

std::vector<const TkvDXFEntity*> ReachableObjects(TkvDXFConverter& ADoc)
{
  std::vector<const TkvDXFEntity*> out;
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<const TkvDXFEntity*> stack;
  for (int s = 0; s < ConvSectionCount; ++s)
    if (const TkvDXFEntity* section = ADoc.GetSection(static_cast<TConvSection>(s))) stack.push_back(section);
  while (!stack.empty()) {
    const TkvDXFEntity* object = stack.back();
    stack.pop_back();
    // Skips null entries and objects already met, which also ends the walk on cycles.
    if (!object || !seen.insert(object).second) continue;
    out.push_back(object);
    if (const auto* block = CachedCast<const TkvDXFBlock>(object)) stack.push_back(block->GetBlockRecord());
    for (int i = 0; i < object->GetCount(); ++i) stack.push_back(object->GetEntity(i));
  }
  return out;
}

}  // namespace qtest
