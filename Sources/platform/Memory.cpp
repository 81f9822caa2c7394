#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) << 20;

uintptr_t AlignUp(uintptr_t AValue, uintptr_t AStep) { return (AValue + AStep - 1) & ~(AStep - 1); }

void AdviseHuge(uintptr_t AFirst, uintptr_t ALast)
{
  const uintptr_t first = AlignUp(AFirst, HugePage), last = ALast & ~(HugePage - 1);
  // Advice only: a kernel without transparent huge pages refuses it and the memory keeps its small pages.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The room the heap is given: a quarter of the machine's memory, at most 1 GB, in whole huge pages.
size_t HeapRoom()
{
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const size_t memory = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
  return std::min(size_t(1) << 30, memory / 4) & ~size_t(HugePage - 1);
}

std::mutex HeapLock;
uintptr_t HeapStart = 0;  // where the heap began, once it is known

}  // namespace

void AdviseLargeBlock(void* ABlock, size_t ABytes)
{
  if (!ABlock || ABytes < LargeBlockBytes) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(ABlock);
  AdviseHuge(start, start + ABytes);
}

bool ServeHeapFromHugePages()
{
  const std::lock_guard<std::mutex> lock(HeapLock);
  const size_t room = HeapRoom();
  // mallopt answers 1 only where the C library's allocator serves malloc.
  if (room < 2 * LargeBlockBytes || mallopt(M_ARENA_MAX, 1) != 1) return false;
  // Once the room is used up, blocks of LargeBlockBytes or more get mappings of their own (lists advise theirs).
  mallopt(M_MMAP_THRESHOLD, int(LargeBlockBytes));
  // The free room at the top is given back only beyond twice the room: trimming it would drop the advice.
  mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(2 * room, INT_MAX)));
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (HeapStart == 0) HeapStart = end - mallinfo2().arena;
  uintptr_t grown = end;
  if (mallinfo2().keepcost < room / 2) {
    // The heap grows by the request and the pad in one step. Free blocks are taken before the heap grows, so blocks
    // a little larger than the top's free room are asked for until it grows (a few at most), then all are freed.
    mallopt(M_TOP_PAD, int(room));
    std::array<void*, 64> blocks{};
    size_t taken = 0;
    while (grown == end && taken < blocks.size()) {
      void* block = std::malloc(std::min(mallinfo2().keepcost + 4096, LargeBlockBytes - 4096));
      if (!block) break;
      asm volatile("" : : "r"(block) : "memory");  // the block is wanted for its effect on the heap
      blocks[taken++] = block;
      grown = reinterpret_cast<uintptr_t>(sbrk(0));
      // The heap could not grow in place and the C library mapped the room elsewhere: no more attempts.
      if (grown == end && reinterpret_cast<uintptr_t>(block) >= end) break;
    }
    mallopt(M_TOP_PAD, 128 * 1024);
    for (size_t i = 0; i < taken; ++i) std::free(blocks[i]);
    if (grown == end) return false;
  }
  AdviseHuge(HeapStart, grown);
  return true;
}

void ReleaseFreeHeap()
{
  malloc_trim(0);
  ServeHeapFromHugePages();
}

}  // namespace plat
