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

// Runs body(i) for every i in [0, count), spread over the threads; the first exception any call
// throws is rethrown on the caller's thread once the loop has finished.
template <typename Body>
void parallelFor(long count, Body body) {
  LoopFailure failure;
#pragma omp parallel for schedule(static)
  for (long i = 0; i < count; ++i) {
    try {
      body(i);
    } catch (...) {
      failure.capture();
    }
  }
  failure.rethrowIfAny();
}
