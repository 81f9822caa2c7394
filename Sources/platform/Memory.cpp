#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace plat {

void AdviseLargeBlock(void* ABlock, size_t ABytes)
{
  if (!ABlock || ABytes < LargeBlockBytes) return;
  constexpr uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(ABlock);
  const uintptr_t first = (start + huge - 1) & ~(huge - 1);
  const uintptr_t last = (start + ABytes) & ~(huge - 1);
  // Advice only: a kernel without transparent huge pages refuses it and the block keeps its small pages.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace plat
