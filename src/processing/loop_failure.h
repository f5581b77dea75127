#pragma once

#include <exception>
#include <mutex>

// Keeps the first exception thrown inside a parallel loop, so that no exception leaves the
// parallel region: the loop finishes and the caller rethrows on its own thread afterwards.
class LoopFailure {
 public:
  // Call from a catch block.
  void capture() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = std::current_exception();
  }

  bool failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(first_);
  }

  void rethrowIfAny() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  mutable std::mutex mutex_;
  std::exception_ptr first_;
};
