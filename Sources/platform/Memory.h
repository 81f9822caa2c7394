// Advice to the kernel about the program's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace plat {

// Blocks at least this large are backed by huge pages where the kernel offers them on request.
constexpr size_t LargeBlockBytes = size_t(4) << 20;

// Asks for huge pages (2 MB) over the whole huge pages that lie inside a block of ABytes at ABlock, when the block is
// at least LargeBlockBytes: a list of millions of points then costs a few hundred page faults in place of thousands.
// The contents and the address stay as they are; where the kernel offers no huge pages nothing changes.
void AdviseLargeBlock(void* ABlock, size_t ABytes);

// The size of a huge page.
constexpr size_t HugePageBytes = size_t(2) << 20;

// Gives the memory of the whole huge pages inside [AFirst, ALast) back to the system; what lies there reads as zeros
// afterwards. For the front of a large block that a program is done with while the rest is still in use (the block
// stays allocated and is freed as usual). Answers the bytes given back, which end where the last huge page before
// ALast begins.
size_t DiscardWholeHugePages(const void* AFirst, const void* ALast);
// The same for the whole pages of APageBytes (a power of two, at least the system's page) inside [AFirst, ALast).
size_t DiscardWholePages(const void* AFirst, const void* ALast, size_t APageBytes);

// Every thread allocates from the C library's main heap (the one ServeHeapFromHugePages serves), none from arenas of
// its own. Called at the start of a program that converts on other threads than its first. False where the C
// library's allocator is not the one in use (the sanitizers bring their own).
bool UseOneHeap();

// Serves the C library's heap from huge pages: the heap is given room to grow in one step (a quarter of the machine's
// memory, at most 1 GB, reserved and not touched) and is advised for huge pages over its whole huge pages, so a
// drawing's hundreds of thousands of small objects cost a page fault every 2 MB in place of every 4 KB. The first time,
// the heap's next blocks are made to begin a huge page. Answers whether the heap is served so: false where the C
// library's allocator is not the one in use or the room cannot be reserved, and nothing changes then.
bool ServeHeapFromHugePages();

// Input files from this size on are drawings worth a heap on huge pages: a smaller one is converted in a few
// megabytes, which huge pages would only round up.
constexpr uintmax_t HugeHeapInputBytes = uintmax_t(256) << 10;

// Before a drawing is loaded from AFile: serves the heap from huge pages when the file has HugeHeapInputBytes or more.
void ServeHeapForInput(const std::filesystem::path& AFile);

// Gives the heap's free memory back to the system (after a job of a long-lived program).
void ReleaseFreeHeap();

// The free memory of the heap between blocks in use from which ReleaseSpareHeap gives it back.
constexpr size_t SpareHeapBytes = size_t(16) << 20;

// After a step that freed much of what it made (a reader's file and its tables once a drawing is loaded): gives the
// free memory between the heap's blocks back to the system when it comes to SpareHeapBytes or more. The next
// allocations reuse the same addresses, so memory the step freed is held again only as it is used.
void ReleaseSpareHeap();

}  // namespace plat
