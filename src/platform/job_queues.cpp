#include "platform/job_queues.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include <spdlog/spdlog.h>

namespace Jobs {
namespace {

// A job must not let an exception out; one that does is logged and dropped so the queue keeps
// serving.
void runGuarded(const Job& job) {
  try {
    job();
  } catch (const std::exception& e) {
    spdlog::error("Background job failed: {}", e.what());
  } catch (...) {
    spdlog::error("Background job failed with an unknown error");
  }
}

}  // namespace

void MainThreadQueue::post(Job job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

void MainThreadQueue::drain() {
  std::deque<Job> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(jobs_);
  }
  for (auto& job : ready) runGuarded(job);
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return jobs_.empty();
}

int jobThreadCount() { return std::max(1, omp_get_num_procs() - 1); }

SerialWorkerQueue::SerialWorkerQueue() : worker_([this] { run(); }) {}

SerialWorkerQueue::~SerialWorkerQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void SerialWorkerQueue::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool SerialWorkerQueue::busy() const {
  std::lock_guard lock(mutex_);
  return running_ || !jobs_.empty();
}

void SerialWorkerQueue::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_ && jobs_.empty(); });
}

bool SerialWorkerQueue::waitIdleFor(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return !running_ && jobs_.empty(); });
}

std::size_t SerialWorkerQueue::dropWaitingJobs() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
    if (!running_ && !dropped.empty()) idle_.notify_all();
  }
  return dropped.size();  // destroyed outside the lock: a job's captures may post again
}

void SerialWorkerQueue::run() {
  omp_set_num_threads(jobThreadCount());
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, nothing left to run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    runGuarded(job);
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

MainThreadQueue& mainQueue() {
  static MainThreadQueue queue;
  return queue;
}

SerialWorkerQueue& workerQueue() {
  static SerialWorkerQueue queue;
  return queue;
}

namespace {

// How long the main thread waits for the worker between two drains of its own queue, through
// which a running job may be waiting for the main thread.
constexpr std::chrono::milliseconds kDrainInterval{5};

// Serves the main-thread queue until it is empty and the worker is idle, or until `deadline`;
// true when both are done.
bool serveUntilIdle(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    mainQueue().drain();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (workerQueue().waitIdleFor(std::min<std::chrono::steady_clock::duration>(left, kDrainInterval)) &&
        mainQueue().empty()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace

void finishPendingJobs() { serveUntilIdle(std::chrono::steady_clock::time_point::max()); }

bool finishJobsForExit(std::chrono::steady_clock::duration limit) {
  const std::size_t dropped = workerQueue().dropWaitingJobs();
  if (dropped > 0) spdlog::info("{} waiting background job(s) dropped at exit", dropped);
  return serveUntilIdle(std::chrono::steady_clock::now() + limit);
}

}  // namespace Jobs
