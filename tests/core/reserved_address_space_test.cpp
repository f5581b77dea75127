#include <gtest/gtest.h>

#include <omp.h>
#include <pthread.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/freed_memory.h"
#include "core/memory_policy.h"
#include "core/thread_stacks.h"
#include "support/fresh_process.h"
#include "support/peak_memory.h"

namespace {

using TestSupport::kMiB;

// The stack size of the calling thread.
std::size_t ownStackBytes() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  pthread_attr_getstacksize(&attributes, &bytes);
  pthread_attr_destroy(&attributes);
  return bytes;
}

// Runs `check` in a fresh process of this test program once it has set its memory policy up as
// the application does at start-up, before any thread starts.
void expectNothingFoundAfterTheSetUp(std::string (*check)()) {
  TestSupport::expectNothingFoundByAFreshProcess([check] {
    keepFreedMemory();
    limitThreadStacks();
    return check();
  });
}

// Threads started after the set-up, the parallel loops' and the job worker's, get small stacks.
TEST(ReservedAddressSpace, ThreadsGetStacksOfTwoMebibytes) {
  expectNothingFoundAfterTheSetUp([]() -> std::string {
    std::vector<std::size_t> stacks(4);
#pragma omp parallel num_threads(4)
    stacks[static_cast<std::size_t>(omp_get_thread_num())] = ownStackBytes();
    std::thread([&stacks] { stacks.front() = ownStackBytes(); }).join();  // thread 0 is this one
    std::string found;
    for (const std::size_t bytes : stacks) {
      if (bytes > 2 * kMiB) found += "a stack of " + memoryText(bytes) + "; ";
    }
    return found;
  });
}

// Eight threads that each allocate and stay, as the threads of a parallel loop do, take little
// address space beyond what they use: no heap of their own, no large stack.
TEST(ReservedAddressSpace, ThreadsThatAllocateReserveLittleAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer brings its own allocator and reserves terabytes of address space";
#endif
  expectNothingFoundAfterTheSetUp([]() -> std::string {
    constexpr std::size_t kThreads = 8;
    const std::size_t before = TestSupport::processMemoryNow().addressSpace;
    std::latch allocated(kThreads + 1);
    std::latch measured(1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&allocated, &measured] {
        void* block = std::malloc(64 * 1024);
        allocated.count_down();
        measured.wait();
        std::free(block);
      });
    }
    allocated.arrive_and_wait();
    const std::size_t growth = TestSupport::processMemoryNow().addressSpace - before;
    measured.count_down();
    for (std::thread& thread : threads) thread.join();
    return growth <= kThreads * 3 * kMiB ? "" : "eight threads took " + memoryText(growth) + " of address space";
  });
}

}  // namespace
