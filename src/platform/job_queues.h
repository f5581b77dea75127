#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace Jobs {

using Job = std::function<void()>;

// Jobs posted from any thread and run on the main thread, in posting order, when the frame loop
// drains the queue at the start of a frame (so never inside a frame). A job that lets an exception
// out is logged and dropped.
class MainThreadQueue {
 public:
  void post(Job job);
  // Runs every job queued before the call; jobs they post wait for the next drain.
  void drain();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Job> jobs_;
};

// How many threads the parallel loops of a pipeline job use: one fewer than the processors the
// process may run on (at least one), so that the frame loop keeps a core of its own while a job runs.
int jobThreadCount();

// One worker thread that runs jobs one after the other, in posting order: at most one pipeline job
// runs at a time in the whole process. Its parallel loops use jobThreadCount() threads. A job must not let an exception out; one that does is
// logged and dropped so the worker keeps serving.
class SerialWorkerQueue {
 public:
  SerialWorkerQueue();
  ~SerialWorkerQueue();
  SerialWorkerQueue(const SerialWorkerQueue&) = delete;
  SerialWorkerQueue& operator=(const SerialWorkerQueue&) = delete;

  void post(Job job);
  // True while a job runs or waits.
  bool busy() const;
  // Blocks until every job posted so far has finished.
  void waitIdle();
  // As waitIdle, for at most `limit`; true when the worker became idle.
  bool waitIdleFor(std::chrono::steady_clock::duration limit);
  // Removes the jobs that wait and have not started; returns how many.
  std::size_t dropWaitingJobs();

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

MainThreadQueue& mainQueue();
SerialWorkerQueue& workerQueue();

// Runs `fn` on the main thread at its next drain and waits for the result (an exception `fn`
// throws is rethrown here). Only for worker threads: on the main thread it would wait forever.
template <class Fn>
auto runOnMainThread(Fn fn) -> decltype(fn()) {
  auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
  auto result = task->get_future();
  mainQueue().post([task] { (*task)(); });
  return result.get();
}

// Serves the main-thread queue until it is empty and the worker has finished its jobs, so a job
// that hands its results back to the main thread can end (in tests).
void finishPendingJobs();

// At exit, once the window is gone: drops the worker's jobs that have not started (nobody would see
// their results), then serves the main-thread queue while the running job ends, for at most
// `limit`. True when no job runs any more. False when a job still runs at the limit: it is
// abandoned, and the caller must end the process at once without running destructors (they would
// wait for the job and destroy what it uses). That is safe because a job writes no file: saves and
// database insertions run on the main thread.
bool finishJobsForExit(std::chrono::steady_clock::duration limit);

}  // namespace Jobs
