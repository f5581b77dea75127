#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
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

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(AvailableMemory, IsTheSmallerOfTheMachinesFigureAndWhatTheAddressSpaceLimitLeaves) {
  struct Case {
    const char* name;
    MemoryFigures figures;
    std::size_t expected;
  };
  const Case cases[] = {
      {"neither known", {std::nullopt, std::nullopt, 0}, std::numeric_limits<std::size_t>::max()},
      {"machine only", {1000 * kMiB, std::nullopt, 0}, 1000 * kMiB},
      {"limit only, less what is used", {std::nullopt, 800 * kMiB, 300 * kMiB}, 500 * kMiB},
      {"limit leaves less than the machine", {1000 * kMiB, 800 * kMiB, 300 * kMiB}, 500 * kMiB},
      {"machine has less than the limit leaves", {400 * kMiB, 800 * kMiB, 300 * kMiB}, 400 * kMiB},
      {"address space already over the limit", {1000 * kMiB, 800 * kMiB, 900 * kMiB}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(availableMemory(c.figures), c.expected);
  }
}

TEST(AvailableMemory, ReadsMemAvailableFromMeminfo) {
  const std::string meminfo =
      "MemTotal:       24682196 kB\nMemFree:        20933912 kB\nMemAvailable:   23368500 kB\nBuffers: 214348 kB\n";
  EXPECT_EQ(memAvailableOf(meminfo), std::optional<std::size_t>(std::size_t{23368500} * 1024));
  EXPECT_EQ(memAvailableOf("MemTotal:       24682196 kB\nMemFree:        20933912 kB\n"), std::nullopt);
  EXPECT_EQ(memAvailableOf(""), std::nullopt);
}

// An address-space limit set on the process bounds the figure to what the limit leaves.
TEST(AvailableMemory, FollowsTheProcesssAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY || availableMemory() < 1024 * kMiB) {
    GTEST_SKIP() << "the process runs under a limit of its own, or the machine has less than 1 GiB available";
  }
  constexpr std::size_t kHeadroom = 256 * kMiB;
  rlimit limit = saved;
  limit.rlim_cur = std::numeric_limits<rlim_t>::max() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const std::size_t used = currentMemoryFigures().addressSpaceUsed;
  limit.rlim_cur = static_cast<rlim_t>(used + kHeadroom);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const std::size_t available = availableMemory();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

  EXPECT_GT(used, 0u);
  EXPECT_LE(available, kHeadroom);
  EXPECT_GE(available, kHeadroom - 16 * kMiB);
}

}  // namespace
