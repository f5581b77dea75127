#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

// A consistent copy of a job's progress, taken by the frame loop to draw the loading window.
struct ProgressSnapshot {
  std::string stage;
  int current = 0;
  int total = 0;
};

// Progress of the running job: the stage text, the steps done and the steps expected. The job
// thread (and the parallel loops inside it) writes it while the frame loop reads it: the counters
// are atomic, the text is only replaced and copied under the lock.
class ProgressData {
 public:
  std::atomic<int> current{0};
  std::atomic<int> total{0};

  void setStage(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage = std::move(text);
  }

  ProgressSnapshot snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ProgressSnapshot{stage, current.load(), total.load()};
  }

 private:
  std::string stage;
  mutable std::mutex mutex_;
};
