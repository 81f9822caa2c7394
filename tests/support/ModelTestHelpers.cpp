#include "support/ModelTestHelpers.h"

#include "document/DXFConv.h"

namespace qtest {

TkvDXFBlock* AddBlock(TkvDXFConverter* ADoc, const UnicodeString& AName)
{
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  TkvDXFBlock* raw = block.get();
  EXPECT_GE(ADoc->GetSection(csBlocks)->AddEntity(raw), 0);
  block.release();
  ADoc->Loads(raw);
  return raw;
}

}  // namespace qtest
