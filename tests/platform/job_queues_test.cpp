#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/job_queues.h"

TEST(MainThreadQueue, RunsJobsInPostingOrderOnTheDrainingThread) {
  Jobs::MainThreadQueue queue;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) queue.post([&order, i] { order.push_back(i); });
  });
  poster.join();
  EXPECT_TRUE(order.empty());
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(queue.empty());
}

TEST(MainThreadQueue, JobsPostedWhileDrainingWaitForTheNextDrain) {
  Jobs::MainThreadQueue queue;
  int runs = 0;
  queue.post([&] {
    ++runs;
    queue.post([&] { ++runs; });
  });
  queue.drain();
  EXPECT_EQ(runs, 1);
  queue.drain();
  EXPECT_EQ(runs, 2);
}

TEST(SerialWorkerQueue, RunsOneJobAtATimeInOrder) {
  Jobs::SerialWorkerQueue queue;
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    queue.post([&, i] {
      const int now = ++active;
      maxActive = std::max(maxActive.load(), now);
      std::this_thread::yield();
      order.push_back(i);
      --active;
    });
  }
  queue.waitIdle();
  EXPECT_EQ(maxActive, 1);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(queue.busy());
}

TEST(SerialWorkerQueue, AFailingJobDoesNotStopTheWorker) {
  Jobs::SerialWorkerQueue queue;
  bool ranAfter = false;
  queue.post([] { throw std::runtime_error("boom"); });
  queue.post([] { throw 42; });
  queue.post([&] { ranAfter = true; });
  queue.waitIdle();
  EXPECT_TRUE(ranAfter);
}

TEST(SerialWorkerQueue, IsBusyWhileAJobRuns) {
  Jobs::SerialWorkerQueue queue;
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  queue.post([&] {
    started = true;
    while (!release) std::this_thread::yield();
  });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(queue.busy());
  release = true;
  queue.waitIdle();
  EXPECT_FALSE(queue.busy());
}

TEST(SerialWorkerQueue, DestructionFinishesQueuedJobs) {
  std::atomic<int> runs{0};
  {
    Jobs::SerialWorkerQueue queue;
    for (int i = 0; i < 5; ++i) queue.post([&] { ++runs; });
  }
  EXPECT_EQ(runs, 5);
}

TEST(RunOnMainThread, RunsOnTheDrainingThreadAndReturnsTheResult) {
  Jobs::SerialWorkerQueue worker;
  std::thread::id ranOn;
  int result = 0;
  worker.post([&] {
    result = Jobs::runOnMainThread([&] {
      ranOn = std::this_thread::get_id();
      return 42;
    });
  });
  while (worker.busy()) Jobs::mainQueue().drain();
  worker.waitIdle();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunOnMainThread, PassesExceptionsBackToTheWorker) {
  Jobs::SerialWorkerQueue worker;
  bool caught = false;
  worker.post([&] {
    try {
      Jobs::runOnMainThread([]() -> int { throw std::runtime_error("main thread failed"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  while (worker.busy()) Jobs::mainQueue().drain();
  EXPECT_TRUE(caught);
}

TEST(FinishPendingJobs, ServesTheMainThreadUntilTheWorkerIsIdle) {
  int handedBack = 0;
  Jobs::workerQueue().post([&] { Jobs::runOnMainThread([&] { ++handedBack; }); });
  Jobs::workerQueue().post([&] { Jobs::runOnMainThread([&] { ++handedBack; }); });
  Jobs::finishPendingJobs();
  EXPECT_EQ(handedBack, 2);
  EXPECT_FALSE(Jobs::workerQueue().busy());
}

TEST(MainThreadQueue, AFailingJobIsDroppedAndTheRestRun) {
  Jobs::MainThreadQueue queue;
  bool ranAfter = false;
  queue.post([] { throw std::runtime_error("boom"); });
  queue.post([&] { ranAfter = true; });
  queue.drain();
  EXPECT_TRUE(ranAfter);
}

// A pipeline job leaves the frame loop a core: its parallel loops use one thread fewer than the
// processors (at least one).
TEST(SerialWorkerQueue, ParallelLoopsOfAJobLeaveOneProcessorFree) {
  EXPECT_EQ(Jobs::jobThreadCount(), std::max(1, omp_get_num_procs() - 1));
  Jobs::SerialWorkerQueue queue;
  std::atomic<int> threads{0};
  queue.post([&threads] {
#pragma omp parallel
#pragma omp single
    threads = omp_get_num_threads();
  });
  queue.waitIdle();
  EXPECT_EQ(threads.load(), Jobs::jobThreadCount());
}
