// The C library's heap served from huge pages. This executable runs without the sanitizers: they bring an allocator
// of their own.
#include "platform/Memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

// Blocks allocated after the heap is served lie on memory advised for huge pages, those of another thread as well.
// The heap's free memory goes back to the system after a job, and the heap is served again.
TEST(Heap, IsServedFromHugePages)
{
  ASSERT_TRUE(plat::ServeHeapFromHugePages()) << "the C library's allocator serves this executable";
  if (!qtest::KernelHasHugePages()) GTEST_SKIP() << "the kernel has no huge pages";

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
  }
}
