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

}  // namespace plat
