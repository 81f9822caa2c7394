// The C library's heap served from huge pages. This executable runs without the sanitizers: they bring an allocator
// of their own.
#include "platform/Memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/Mappings.h"

namespace {

struct TFreed {
  void operator()(void* ABlock) const { std::free(ABlock); }
};
using TBlock = std::unique_ptr<char, TFreed>;

TBlock Allocate(size_t ABytes)
{
  TBlock block(static_cast<char*>(std::malloc(ABytes)));
  block.get()[0] = 1;
  return block;
}

bool OnHugePages(const TBlock& ABlock) { return qtest::MappingFlagsOf(ABlock.get()).find(" hg") != std::string::npos; }
bool InHeap(const TBlock& ABlock) { return qtest::MappingOf(ABlock.get()).Header.ends_with("[heap]"); }

size_t ResidentBytes()
{
  size_t size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// A small input leaves the heap as it is; before a large one the heap is served: the next block taken from its top
// begins a huge page, and blocks allocated then lie on memory advised for huge pages, those of another thread as
// well. The heap's free memory goes back to the system after a job, and the heap is served again.
TEST(Heap, IsServedFromHugePagesForLargeInput)
{
  const std::filesystem::path input = std::filesystem::temp_directory_path() / ("qv-heap-" + std::to_string(getpid()));
  std::ofstream(input) << "0\nSECTION\n";
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  plat::ServeHeapForInput(input);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sbrk(0)), end) << "a small input";
  std::filesystem::resize_file(input, plat::HugeHeapInputBytes);
  plat::ServeHeapForInput(input);
  std::filesystem::remove(input);
  ASSERT_GT(reinterpret_cast<uintptr_t>(sbrk(0)), end + (size_t(64) << 20)) << "the heap has its room";
  if (!qtest::KernelHasHugePages()) GTEST_SKIP() << "the kernel has no huge pages";
  const TBlock top = Allocate(size_t(256) << 10);
  EXPECT_LT(reinterpret_cast<uintptr_t>(top.get()) % (uintptr_t(2) << 20), 64u) << top.get();

  for (const char* round : {"served at the start", "served again after the memory went back"}) {
    SCOPED_TRACE(round);
    std::vector<TBlock> blocks;
    for (int i = 0; i < 100000; ++i) blocks.push_back(Allocate(200));  // 20 MB
    EXPECT_TRUE(InHeap(blocks.back()) && OnHugePages(blocks.back())) << qtest::MappingOf(blocks.back().get()).Header;

    TBlock fromThread;
    std::thread([&fromThread] { fromThread = Allocate(200); }).join();
    EXPECT_TRUE(InHeap(fromThread) && OnHugePages(fromThread)) << qtest::MappingOf(fromThread.get()).Header;

    const size_t resident = ResidentBytes();
    blocks.clear();
    plat::ReleaseFreeHeap();
    EXPECT_LT(ResidentBytes() + (size_t(16) << 20), resident) << "the freed blocks' memory went back";
    ASSERT_TRUE(plat::ServeHeapFromHugePages());
  }
}

// Memory freed between blocks in use goes back to the system when there is much of it (40 MB here); the block in use
// above it keeps its bytes, and the freed addresses serve the next allocations.
TEST(Heap, SpareMemoryBetweenBlocksGoesBack)
{
  constexpr size_t blockBytes = size_t(64) << 10, freed = size_t(40) << 20;
  std::vector<TBlock> blocks;
  for (size_t i = 0; i < freed / blockBytes; ++i) {
    blocks.push_back(Allocate(blockBytes));
    std::memset(blocks.back().get(), 7, blockBytes);
  }
  const TBlock above = Allocate(blockBytes);
  std::memset(above.get(), 9, blockBytes);
  ASSERT_TRUE(InHeap(blocks.front()) && InHeap(above));
  blocks.clear();
  const size_t resident = ResidentBytes();
  plat::ReleaseSpareHeap();
  EXPECT_LT(ResidentBytes() + freed - (size_t(4) << 20), resident);
  EXPECT_EQ(above.get()[0], 9);
  EXPECT_EQ(above.get()[blockBytes - 1], 9);
  const TBlock again = Allocate(size_t(1) << 20);
  std::memset(again.get(), 5, size_t(1) << 20);
  EXPECT_TRUE(InHeap(again));
}
