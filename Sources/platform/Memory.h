// Advice to the kernel about the program's memory.
#pragma once

#include <cstddef>

namespace plat {

// Blocks at least this large are backed by huge pages where the kernel offers them on request.
constexpr size_t LargeBlockBytes = size_t(4) << 20;

// Asks for huge pages (2 MB) over the whole huge pages that lie inside a block of ABytes at ABlock, when the block is
// at least LargeBlockBytes: a list of millions of points then costs a few hundred page faults in place of thousands.
// The contents and the address stay as they are; where the kernel offers no huge pages nothing changes.
void AdviseLargeBlock(void* ABlock, size_t ABytes);

// Serves the C library's heap from huge pages: the heap is given room to grow in one step (a quarter of the machine's
// memory, at most 1 GB, reserved and not touched) and is advised for huge pages over its whole huge pages, so a
// drawing's hundreds of thousands of small objects cost a page fault every 2 MB in place of every 4 KB.
// Every thread allocates from this one heap. Called at the start of a program, and again by ReleaseFreeHeap. Answers
// whether the heap is served so: false where the C library's allocator is not the one in use (the sanitizers bring
// their own) or the room cannot be reserved, and nothing changes then.
bool ServeHeapFromHugePages();

// Gives the heap's free memory back to the system (after a job of a long-lived program) and serves the heap again.
void ReleaseFreeHeap();

}  // namespace plat
