#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/memory_policy.h"
#include "processing/transform_memory.h"

namespace {

constexpr std::size_t kPoints = std::size_t{1} << 20;
constexpr std::size_t kSignals = 24;
constexpr std::size_t kCores = 8;

// What one thread's transform allocates at least: its zero-filled input (floats), the bins it
// fills and the sum's bins (complex floats, half of the points each).
TEST(TransformMemory, CountsEveryBufferOfAThreadsTransformAndTheSum) {
  for (const bool align : {false, true}) {
    const TransformMemory memory = transformMemory(kPoints, align);
    EXPECT_GE(memory.bytes(1, 1), 4 * kPoints + 2 * 4 * kPoints);
    EXPECT_GT(memory.bytes(3, 3), memory.bytes(2, 2));
    EXPECT_GT(memory.bytes(3, 24), memory.bytes(3, 3));
  }
}

TEST(TransformMemory, PlansAsManyThreadsAsHalfTheAvailableMemoryHolds) {
  const TransformMemory memory = transformMemory(kPoints, false);
  struct Case {
    const char* name;
    std::size_t available;
    std::size_t threads;
    std::size_t chunk;
  };
  const Case cases[] = {
      {"plenty: every core, chunks as long as without a limit", 2 * memory.bytes(kCores, kSignals), kCores, kSignals},
      {"all cores but not the long chunks", 2 * memory.bytes(kCores, kSignals) - 2, kCores, kCores},
      {"enough for three", 2 * memory.bytes(3, 3), 3, 3},
      {"a little less than three need", 2 * memory.bytes(3, 3) - 2, 2, 2},
      {"enough for one", 2 * memory.bytes(1, 1), 1, 1},
      {"not enough for one", 2 * memory.bytes(1, 1) - 2, 0, 0},
      {"nothing", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TransformPlan plan = planTransforms(memory, kCores, kSignals, c.available);
    EXPECT_EQ(plan.threads, c.threads);
    EXPECT_EQ(plan.chunk, c.chunk);
    EXPECT_EQ(plan.usable, c.available / 2);
    // Without a thread the plan tells what one would need.
    EXPECT_EQ(plan.bytes, memory.bytes(std::max<std::size_t>(c.threads, 1), std::max<std::size_t>(c.chunk, 1)));
    EXPECT_TRUE(plan.threads == 0 ? plan.bytes > plan.usable : plan.bytes <= plan.usable);
  }
}

// Aligning on the main peak keeps more bins a thread: the same memory holds fewer threads.
TEST(TransformMemory, AligningTakesMoreAThread) {
  const std::size_t available = 2 * transformMemory(kPoints, false).bytes(3, 3);
  EXPECT_EQ(planTransforms(transformMemory(kPoints, false), kCores, kSignals, available).threads, 3u);
  EXPECT_LT(planTransforms(transformMemory(kPoints, true), kCores, kSignals, available).threads, 3u);
}

// A control group's limit below what the machine has available decides the plan: a group whose
// limit leaves 1 GB holds transforms of 2^24 points on fewer threads than every core.
TEST(TransformMemory, PlansWithinTheControlGroupsLimit) {
  constexpr std::size_t kGB = 1000000000;
  const TransformMemory memory = transformMemory(std::size_t{1} << 24, false);
  const MemoryFigures machine{20 * kGB, std::nullopt, 0, std::nullopt};
  const MemoryFigures group{20 * kGB, std::nullopt, 0, kGB};
  const TransformPlan free = planTransforms(memory, kCores, kSignals, availableMemory(machine));
  EXPECT_EQ(free.threads, kCores);
  EXPECT_EQ(free.chunk, kSignals);

  const TransformPlan limited = planTransforms(memory, kCores, kSignals, availableMemory(group));
  EXPECT_EQ(limited.usable, kGB / 2);
  EXPECT_GT(limited.threads, 0u);
  EXPECT_LT(limited.threads, kCores);
  EXPECT_LE(limited.bytes, kGB / 2);
}

// The stages' memory grows with the points of the result spectrum and, past the convolution's,
// with the rows of the wavelet stage.
TEST(TransformMemory, CountsTheStagesCopiesOfTheResultSpectrum) {
  EXPECT_GE(stageMemory(1000, 10), 1000 * 9 * 12);
  EXPECT_EQ(stageMemory(2000, 10), 2 * stageMemory(1000, 10));
  EXPECT_GT(stageMemory(1000, 50), stageMemory(1000, 10));
}

}  // namespace
