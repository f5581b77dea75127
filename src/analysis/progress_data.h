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
  // The stage's end cannot be foreseen (a training): the counts say nothing about it while it runs.
  bool indeterminate = false;
};

// Progress of the running job: the stage text, the steps done and the steps expected. The job
// thread (and the parallel loops inside it) writes it while the frame loop reads it: the counters
// are atomic, the text is only replaced and copied under the lock.
class ProgressData {
 public:
  std::atomic<int> current{0};
  std::atomic<int> total{0};

  void setStage(std::string text) { replaceStage(std::move(text), false); }
  // A stage whose end cannot be foreseen, until the next stage is set.
  void setIndeterminateStage(std::string text) { replaceStage(std::move(text), true); }

  ProgressSnapshot snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ProgressSnapshot{stage, current.load(), total.load(), indeterminate};
  }

 private:
  void replaceStage(std::string text, bool unforeseen) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage = std::move(text);
    indeterminate = unforeseen;
  }

  std::string stage;
  bool indeterminate = false;
  mutable std::mutex mutex_;
};
