#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "processing/loop_failure.h"

namespace {

// Where the chunked loop below is made to fail.
enum class FailingStep { None, MakeSpace, Item, Gather, Part };

struct Outcome {
  bool threw = false;
  std::string message;
  long items = 0;
  long gathered = 0;
};

// 10 chunks of 8 items with 4 parts each; the failing step throws once, at the place given.
Outcome runWithFailure(FailingStep step, std::size_t at) {
  std::atomic<long> items{0};
  std::atomic<long> gathered{0};
  std::atomic<int> spaces{0};
  Outcome out;
  try {
    chunkedParallelLoop(
        80, 8,
        [&] {
          if (step == FailingStep::MakeSpace && spaces++ == static_cast<int>(at)) throw std::runtime_error("space");
          return 0;
        },
        [&](std::size_t i, int&) {
          if (step == FailingStep::Item && i == at) throw std::runtime_error("item");
          ++items;
        },
        [&](std::size_t first, std::size_t size) {
          EXPECT_EQ(size, 8u);
          if (step == FailingStep::Gather && first == at) throw std::bad_alloc();
          gathered += static_cast<long>(size);
        },
        4,
        [&](long p) {
          if (step == FailingStep::Part && static_cast<std::size_t>(p) == at) throw std::runtime_error("part");
        });
  } catch (const std::exception& e) {
    out.threw = true;
    out.message = e.what();
  }
  out.items = items;
  out.gathered = gathered;
  return out;
}

}  // namespace

// With one thread the items run in order: of two failures, the caller gets the earlier one.
TEST(ParallelFor, RethrowsTheFirstFailure) {
  omp_set_num_threads(1);
  try {
    parallelFor(3, [](long i) {
      if (i != 1) throw std::runtime_error("item " + std::to_string(i));
    });
    ADD_FAILURE() << "nothing was thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "item 0");
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST(ChunkedParallelLoop, RunsEveryStepOnceWithoutFailure) {
  for (const int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    const Outcome out = runWithFailure(FailingStep::None, 0);
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.items, 80);
    EXPECT_EQ(out.gathered, 80);
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A failure in any step, on any thread, ends the loop with that failure on the caller's thread;
// every thread must still meet every barrier, or the loop hangs. A thread that leaves the chunks
// early hangs the loop within the first few runs; each case runs 10 times, also on more threads than
// the machine may have free.
TEST(ChunkedParallelLoop, AFailureInAnyStepEndsTheLoopWithThatFailure) {
  struct Case {
    FailingStep step;
    std::size_t at;
    std::string message;
  };
  const std::vector<Case> cases = {{FailingStep::MakeSpace, 1, "space"},
                                   {FailingStep::Item, 13, "item"},
                                   {FailingStep::Gather, 16, "std::bad_alloc"},
                                   {FailingStep::Part, 2, "part"}};
  auto all = std::async(std::launch::async, [&cases] {
    for (const int threads : {2, 8, 16}) {
      omp_set_num_threads(threads);
      for (const Case& c : cases) {
        for (int repeat = 0; repeat < 10; ++repeat) {
          const Outcome out = runWithFailure(c.step, c.at);
          ASSERT_TRUE(out.threw) << threads << " threads";
          ASSERT_EQ(out.message, c.message) << threads << " threads";
          // Nothing is gathered after the failing chunk.
          ASSERT_LE(out.gathered, static_cast<long>(c.step == FailingStep::Part ? 8 : c.at + 8));
        }
      }
    }
  });
  // A hang cannot be undone from here: report it and end the test program.
  if (all.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    std::fprintf(stderr, "chunkedParallelLoop hangs after a failure\n");
    std::abort();
  }
  all.get();
}

// However many threads there are, no more spaces are made than there are items (a space may be a
// transform of a whole signal), and every item runs once.
TEST(ParallelForWithSpace, MakesNoMoreSpacesThanItemsAndRunsEveryItemOnce) {
  omp_set_num_threads(8);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
    SCOPED_TRACE(count);
    std::atomic<std::size_t> spaces{0};
    std::vector<std::atomic<int>> runs(count);
    parallelForWithSpace(
        count, [&] { return ++spaces; }, [&](std::size_t i, std::size_t&) { ++runs[i]; });
    EXPECT_LE(spaces.load(), std::max<std::size_t>(count, 1));
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);

    std::atomic<std::size_t> chunkSpaces{0};
    chunkedParallelLoop(
        count, 2, [&] { return ++chunkSpaces; }, [](std::size_t, std::size_t&) {}, [](std::size_t, std::size_t) {}, 0,
        [](long) {});
    EXPECT_LE(chunkSpaces.load(), 2u);
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A thread whose space (the main-peak search's transform) could not be made runs no item with an
// empty space, every thread meets the loop, and the loop ends with that failure.
TEST(ParallelForWithSpace, AThreadWithoutItsSpaceRunsNoItemAndTheLoopFailsWithItsError) {
  thread_local bool spaceMissing = false;
  auto all = std::async(std::launch::async, [] {
    for (const int threads : {2, 8, 16}) {
      omp_set_num_threads(threads);
      for (int at = 0; at < 2; ++at) {
        for (int repeat = 0; repeat < 200; ++repeat) {
          std::atomic<int> spaces{0};
          std::atomic<int> itemsWithoutSpace{0};
          try {
            parallelForWithSpace(
                64,
                [&] {
                  spaceMissing = spaces++ == at;
                  if (spaceMissing) throw std::length_error("no transform");
                  return 0;
                },
                [&](std::size_t, int&) {
                  if (spaceMissing) ++itemsWithoutSpace;
                });
            ADD_FAILURE() << "expected the space's error";
            return;
          } catch (const std::length_error& e) {
            ASSERT_STREQ(e.what(), "no transform");
          }
          ASSERT_EQ(itemsWithoutSpace.load(), 0) << threads << " threads";
        }
      }
    }
  });
  if (all.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    std::fprintf(stderr, "parallelForWithSpace hangs after a failure\n");
    std::abort();
  }
  all.get();
  omp_set_num_threads(omp_get_num_procs());
}
