#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Jobs {

using Job = std::function<void()>;

// Jobs posted from any thread and run on the main thread, in posting order, when the frame loop
// drains the queue at the start of a frame (so never inside a frame).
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

// One worker thread that runs jobs one after the other, in posting order: at most one pipeline job
// runs at a time in the whole process. A job must not let an exception out; one that does is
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

}  // namespace Jobs
