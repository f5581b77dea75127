#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/freed_memory.h"
#include "core/memory_policy.h"
#include "support/fresh_process.h"
#include "support/memory_group.h"
#include "support/peak_memory.h"

namespace {

using TestSupport::kMiB;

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

// What stays for the next opening: no more than it would reuse (twice the last plan, at least
// 64 MiB), nor more than the memory available without it, so that an opening that could reuse
// none of it still has the memory it plans with.
TEST(FreedMemory, StaysWhenTheNextOpeningWouldReuseItAndTheRestStillHoldsItsPlan) {
  constexpr std::size_t kGiB = 1024 * kMiB;
  struct Case {
    const char* name;
    std::size_t kept;
    std::size_t plan;
    std::size_t available;
    bool stays;
  };
  const Case cases[] = {
      {"a repeated opening on a large machine", 300 * kMiB, 170 * kMiB, 20 * kGiB, true},
      {"twice the plan", 340 * kMiB, 170 * kMiB, 20 * kGiB, true},
      {"a small recording after a large one", 2 * kGiB, 20 * kMiB, 20 * kGiB, false},
      {"a re-analysis, which plans nothing", 60 * kMiB, 0, 20 * kGiB, true},
      {"beyond what a re-analysis keeps", 65 * kMiB, 0, 20 * kGiB, false},
      {"a container near its limit", 240 * kMiB, 170 * kMiB, 52 * kMiB, false},
      {"a container that holds as much again", 240 * kMiB, 170 * kMiB, 240 * kMiB, true},
      {"a plan too large to double", 300 * kMiB, std::numeric_limits<std::size_t>::max(), 20 * kGiB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keepsFreedMemory(c.kept, c.plan, c.available), c.stays);
  }
}

// `count` blocks of a megabyte, every page written, as the buffers of an opening are.
std::vector<void*> writtenBlocks(std::size_t count) {
  std::vector<void*> blocks(count);
  for (void*& block : blocks) {
    block = std::malloc(kMiB);
    std::memset(block, 1, kMiB);
  }
  return blocks;
}

void freeAll(std::vector<void*>& blocks) {
  for (void* block : blocks) std::free(block);
  blocks.clear();
}

// What a check in another process found wrong, as one text (empty when nothing).
class Findings {
 public:
  void atLeast(const char* what, std::size_t value, std::size_t least) {
    if (value < least) add(what, value, "less", least);
  }
  void atMost(const char* what, std::size_t value, std::size_t most) {
    if (value > most) add(what, value, "more", most);
  }
  const std::string& text() const { return text_; }

 private:
  void add(const char* what, std::size_t value, const char* relation, std::size_t bound) {
    text_ += std::string(text_.empty() ? "" : "; ") + what + " is " + memoryText(value) + ", " + relation + " than " +
             memoryText(bound);
  }
  std::string text_;
};

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "the address sanitizer brings its own allocator"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

// What the worker threads of an opening free, the threads of the next one reuse, whichever they
// are: the process does not grow for them, and the memory kept counts it.
TEST(FreedMemory, WhatOneThreadFreesAnotherReuses) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  TestSupport::expectNothingFoundByAFreshProcess([] {
    keepFreedMemory();
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kBlocksEach = 64;
    // Every thread holds its blocks until all hold theirs, as the threads of a transform loop do.
    std::latch allHold(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&allHold] {
        std::vector<void*> blocks = writtenBlocks(kBlocksEach);
        allHold.arrive_and_wait();
        freeAll(blocks);
      });
    }
    for (std::thread& thread : threads) thread.join();
    const std::size_t freed = kThreads * kBlocksEach * kMiB;
    Findings findings;
    findings.atLeast("the memory kept", freedMemoryKept(), freed - 16 * kMiB);
    const std::size_t before = TestSupport::processMemoryNow().resident;
    std::vector<void*> blocks = writtenBlocks(freed / kMiB);
    const std::size_t after = TestSupport::processMemoryNow().resident;
    freeAll(blocks);
    findings.atMost("the growth of the process", after > before ? after - before : 0, 16 * kMiB);
    return findings.text();
  });
}

// A plan that does not fit in full in what a container's limit leaves is planned again once the
// freed memory kept has gone back to the system: the container then leaves that much more. A plan
// that fits keeps it for reuse.
TEST(FreedMemory, GoesBackBeforeAPlanThatDoesNotFitInFull) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const TestSupport::GroupRun run = TestSupport::runInMemoryGroup(512 * kMiB, []() -> std::string {
    keepFreedMemory();
    std::vector<void*> blocks = writtenBlocks(256);
    freeAll(blocks);
    const std::size_t before = availableMemory();
    Findings findings;
    findings.atMost("the memory available to a plan that fits", availableMemoryFor([](std::size_t) { return true; }),
                    before + 16 * kMiB);
    findings.atLeast("the memory kept for a plan that fits", freedMemoryKept(), 240 * kMiB);
    const std::size_t wanted = before + 200 * kMiB;
    findings.atLeast("the memory available to a plan that does not fit",
                     availableMemoryFor([wanted](std::size_t available) { return available >= wanted; }), wanted);
    findings.atMost("the memory kept after it", freedMemoryKept(), 16 * kMiB);
    return findings.text();
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  EXPECT_EQ(run.failure, "");
}

// Once an opening has ended, the freed memory stays when the next opening of its size would reuse
// it, and goes back to the system when it is far more than the last opening planned (a large
// recording, then a small one); what is reused afterwards is kept again.
TEST(FreedMemory, WhatTheNextOpeningWouldNotReuseGoesBack) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  TestSupport::expectNothingFoundByAFreshProcess([] {
    keepFreedMemory();
    std::vector<void*> blocks = writtenBlocks(256);
    freeAll(blocks);
    Findings findings;
    notePlannedMemory(160 * kMiB);
    giveBackFreedMemory();
    findings.atLeast("the memory kept after an opening of its size", freedMemoryKept(), 240 * kMiB);

    const std::size_t large = TestSupport::processMemoryNow().resident;
    notePlannedMemory(8 * kMiB);
    giveBackFreedMemory();
    findings.atMost("the memory kept after a small opening", freedMemoryKept(), 16 * kMiB);
    findings.atLeast("what went back to the system", large - std::min(large, TestSupport::processMemoryNow().resident), 192 * kMiB);

    blocks = writtenBlocks(128);
    freeAll(blocks);
    findings.atLeast("the memory kept after reusing what went back", freedMemoryKept(), 120 * kMiB);
    return findings.text();
  });
}

}  // namespace
