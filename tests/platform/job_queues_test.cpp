/*
 * Checks the job queues. MainThreadQueue holds posted jobs until drain runs them in order on the
 * calling thread, and SerialWorkerQueue runs its jobs one at a time. runOnMainThread lets a worker
 * job hand a call to whichever thread drains mainQueue, and it waits there for the call's result
 * or exception. finishPendingJobs and finishJobsForExit wait for the shared workerQueue while
 * serving the main queue, and finishJobsForExit stops at a time limit.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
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
  // Joining the poster first means all three jobs are queued but none has run: posting alone never
  // runs a job.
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
    // A job posted during a drain is not run by that drain: the first drain leaves runs at 1, and
    // the second brings it to 2.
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
      // maxActive records the most jobs seen running at once; a serial queue keeps it at 1.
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
  // Neither a standard exception nor a thrown int stops the worker: the third job still runs
  // before waitIdle returns.
  queue.post([] { throw 42; });
  queue.post([&] { ranAfter = true; });
  queue.waitIdle();
  EXPECT_TRUE(ranAfter);
}

TEST(SerialWorkerQueue, IsBusyWhileAJobRuns) {
  Jobs::SerialWorkerQueue queue;
  std::latch started{1};
  std::latch release{1};
  queue.post([&] {
    started.count_down();
    release.wait();
  });
  started.wait();
  EXPECT_TRUE(queue.busy());
  // The job is held on release, so a 20 ms wait times out and returns false; after release, the
  // wait returns true.
  EXPECT_FALSE(queue.waitIdleFor(std::chrono::milliseconds(20)));
  release.count_down();
  EXPECT_TRUE(queue.waitIdleFor(std::chrono::seconds(10)));
  EXPECT_FALSE(queue.busy());
}

TEST(SerialWorkerQueue, DestructionFinishesQueuedJobs) {
  std::atomic<int> runs{0};
  {
    Jobs::SerialWorkerQueue queue;
    // Jobs still queued when the queue is destroyed all run before destruction ends, so runs
    // reaches 5.
    for (int i = 0; i < 5; ++i) queue.post([&] { ++runs; });
  }
  EXPECT_EQ(runs, 5);
}

namespace {

// runOnMainThread blocks the worker until the main queue is drained, so this thread drains in 5 ms
// turns until the worker is idle; waiting alone would never end.
void serveMainThreadUntilIdle(Jobs::SerialWorkerQueue& worker) {
  do {
    Jobs::mainQueue().drain();
  } while (!worker.waitIdleFor(std::chrono::milliseconds(5)));
}

}  // namespace

TEST(RunOnMainThread, RunsOnTheDrainingThreadAndReturnsTheResult) {
  Jobs::SerialWorkerQueue worker;
  std::thread::id ranOn;
  int result = 0;
  worker.post([&] {
    // The lambda runs on the test thread, which drains mainQueue, and its 42 comes back to the
    // worker job.
    result = Jobs::runOnMainThread([&] {
      ranOn = std::this_thread::get_id();
      return 42;
    });
  });
  serveMainThreadUntilIdle(worker);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunOnMainThread, PassesExceptionsBackToTheWorker) {
  Jobs::SerialWorkerQueue worker;
  bool caught = false;
  worker.post([&] {
    try {
      // The exception thrown on the draining thread reaches the worker job, where it is caught
      // here.
      Jobs::runOnMainThread([]() -> int { throw std::runtime_error("main thread failed"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  serveMainThreadUntilIdle(worker);
  EXPECT_TRUE(caught);
}

TEST(FinishPendingJobs, ServesTheMainThreadUntilTheWorkerIsIdle) {
  int handedBack = 0;
  Jobs::workerQueue().post([&] { Jobs::runOnMainThread([&] { ++handedBack; }); });
  Jobs::workerQueue().post([&] { Jobs::runOnMainThread([&] { ++handedBack; }); });
  // Both worker jobs block in runOnMainThread, so finishPendingJobs has to drain the main queue
  // while it waits, or neither could finish.
  Jobs::finishPendingJobs();
  EXPECT_EQ(handedBack, 2);
  EXPECT_FALSE(Jobs::workerQueue().busy());
}

// At exit a job still running at the limit is abandoned (the wait ends on time), and jobs that
// had not started never start.
TEST(FinishJobsForExit, AbandonsAJobRunningAtTheLimitAndDropsTheWaitingOnes) {
  using namespace std::chrono_literals;
  std::latch started{1};
  std::latch release{1};
  std::atomic<bool> waitingRan{false};
  Jobs::workerQueue().post([&] {
    started.count_down();
    release.wait();
  });
  Jobs::workerQueue().post([&] { waitingRan = true; });
  started.wait();

  const auto begin = std::chrono::steady_clock::now();
  // The first job is held on release, so the 100 ms limit passes and false is returned; the second
  // job is dropped and never runs, even after release.
  EXPECT_FALSE(Jobs::finishJobsForExit(100ms));
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 10s) << "the wait ends at the limit, not at the job's end, which comes only after it";

  release.count_down();
  // Waiting for the worker here keeps the held job from outliving the latches it uses.
  Jobs::workerQueue().waitIdle();
  EXPECT_FALSE(waitingRan);
}

// A job that ends within the limit still hands its result back through the main thread.
TEST(FinishJobsForExit, AJobEndingInTimeHandsItsResultBack) {
  using namespace std::chrono_literals;
  // With the worker idle, even a zero limit succeeds.
  EXPECT_TRUE(Jobs::finishJobsForExit(0ms)) << "nothing runs";
  int handedBack = 0;
  std::latch started{1};
  Jobs::workerQueue().post([&] {
    started.count_down();
    Jobs::runOnMainThread([&] { ++handedBack; });
  });
  started.wait();
  // finishJobsForExit serves the main queue while it waits, so the job's runOnMainThread returns
  // and the worker goes idle within the limit.
  EXPECT_TRUE(Jobs::finishJobsForExit(10s));
  EXPECT_EQ(handedBack, 1);
  EXPECT_FALSE(Jobs::workerQueue().busy());
}

TEST(MainThreadQueue, AFailingJobIsDroppedAndTheRestRun) {
  Jobs::MainThreadQueue queue;
  bool ranAfter = false;
  queue.post([] { throw std::runtime_error("boom"); });
  queue.post([&] { ranAfter = true; });
  // The throwing job is dropped, and drain goes on to the next job.
  queue.drain();
  EXPECT_TRUE(ranAfter);
}

// A pipeline job leaves the frame loop a core: its parallel loops use one thread fewer than the
// processors (at least one).
TEST(SerialWorkerQueue, ParallelLoopsOfAJobLeaveOneProcessorFree) {
  // jobThreadCount is the processor count minus one, never below one: 8 processors give 7, and 1
  // processor gives 1.
  EXPECT_EQ(Jobs::jobThreadCount(), std::max(1, omp_get_num_procs() - 1));
  Jobs::SerialWorkerQueue queue;
  std::atomic<int> threads{0};
  queue.post([&threads] {
#pragma omp parallel
#pragma omp single
    // single lets one thread of the team record the team size, which has to equal jobThreadCount
    // inside a worker job.
    threads = omp_get_num_threads();
  });
  queue.waitIdle();
  EXPECT_EQ(threads.load(), Jobs::jobThreadCount());
}
