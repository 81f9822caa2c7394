#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace plat {

namespace {

constexpr uintptr_t HugePage = HugePageBytes;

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

extern "C" char end;  // the linker's end of the program's data: the heap lies above it

void AdviseLargeBlock(void* ABlock, size_t ABytes)
{
  if (!ABlock || ABytes < LargeBlockBytes) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(ABlock);
  AdviseHuge(start, start + ABytes);
}

size_t DiscardWholePages(const void* AFirst, const void* ALast, size_t APageBytes)
{
  const uintptr_t first = AlignUp(reinterpret_cast<uintptr_t>(AFirst), APageBytes);
  const uintptr_t last = reinterpret_cast<uintptr_t>(ALast) & ~(APageBytes - 1);
  if (last <= first || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return 0;
  return last - first;
}

size_t DiscardWholeHugePages(const void* AFirst, const void* ALast) { return DiscardWholePages(AFirst, ALast, HugePage); }

// mallopt answers 1 only where the C library's allocator serves malloc.
bool UseOneHeap() { return mallopt(M_ARENA_MAX, 1) == 1; }

bool ServeHeapFromHugePages()
{
  const std::lock_guard<std::mutex> lock(HeapLock);
  const size_t room = HeapRoom();
  if (room < 2 * LargeBlockBytes || !UseOneHeap()) return false;
  // Once the room is used up, blocks of LargeBlockBytes or more get mappings of their own (lists advise theirs).
  mallopt(M_MMAP_THRESHOLD, int(LargeBlockBytes));
  // The free room at the top is given back only beyond twice the room: trimming it would drop the advice.
  mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(2 * room, INT_MAX)));
  const uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
  const struct mallinfo2 heap = mallinfo2();
  // The heap's size as the C library counts it (with one arena, the main heap's alone), never below the program.
  if (HeapStart == 0) HeapStart = std::max(top - heap.arena, reinterpret_cast<uintptr_t>(&end));
  uintptr_t grown = top;
  if (heap.keepcost < room / 2) {
    // One block larger than all the heap's free memory makes it grow, by the block and the room in one step; it is
    // freed at once. It may not get a mapping of its own, so such blocks stay in the heap meanwhile (up to the C
    // library's limit, 32 MB: more free memory than that and the heap is left as it is).
    constexpr size_t largestInHeap = size_t(32) << 20;
    const size_t request = heap.fordblks + 4096;
    if (request > largestInHeap - 4096) return false;
    mallopt(M_MMAP_THRESHOLD, int(largestInHeap));
    mallopt(M_TOP_PAD, int(room));
    void* block = std::malloc(request);
    asm volatile("" : : "r"(block) : "memory");  // the block is wanted for its effect on the heap
    grown = reinterpret_cast<uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, 128 * 1024);
    mallopt(M_MMAP_THRESHOLD, int(LargeBlockBytes));
    std::free(block);
    if (grown == top) return false;  // the heap could not grow in place
  }
  // Advised before anything more is written there: a page once touched keeps its 2 MB range on small pages.
  AdviseHuge(HeapStart, grown);
  // The first time, a block is kept from the top of the memory in use to the next huge page's start, never touched:
  // the heap's next blocks then begin a huge page, in place of filling the rest of a 2 MB range whose first pages
  // are in use already and so stays on small pages (up to 512 page faults more).
  static void* filler = nullptr;
  if (!filler) {
    const uintptr_t topStart = grown - mallinfo2().keepcost;
    const uintptr_t gap = AlignUp(topStart, HugePage) - topStart;
    if (gap > 64) filler = std::malloc(gap - sizeof(size_t));
  }
  return true;
}

void ServeHeapForInput(const std::filesystem::path& AFile)
{
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(AFile, ec);
  if (!ec && size >= HugeHeapInputBytes) ServeHeapFromHugePages();
}

void ReleaseFreeHeap() { malloc_trim(0); }

void ReleaseSpareHeap()
{
  // keepcost is the free room at the top, which is untouched memory (the heap's reserved room) or given back anyway.
  const struct mallinfo2 heap = mallinfo2();
  if (heap.fordblks >= heap.keepcost + SpareHeapBytes) malloc_trim(0);
}

}  // namespace plat
