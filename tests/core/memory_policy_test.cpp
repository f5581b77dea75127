#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "core/memory_policy.h"

namespace {

// Blocks of a megabyte, the size of the transforms and signal buffers of a recording: by default
// the allocator maps each from the system and hands it back when it is freed.
TEST(KeepFreedMemory, FreedMegabyteBlocksStayWithTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer brings its own allocator";
#endif
  keepFreedMemory();
  constexpr std::size_t kBlocks = 16;
  constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) blocks.push_back(std::malloc(kBlockBytes));
  const std::size_t mappedBefore = mallinfo2().hblkhd;
  for (void* block : blocks) std::free(block);
  const struct mallinfo2 after = mallinfo2();
  EXPECT_GE(after.fordblks, kBlocks * kBlockBytes) << "freed bytes kept for reuse";
  EXPECT_EQ(after.hblkhd, mappedBefore) << "no block was mapped from the system of its own";
}

}  // namespace
