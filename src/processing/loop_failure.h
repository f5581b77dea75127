#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>

// Keeps the first exception thrown inside a parallel loop, so that no exception leaves the
// parallel region: the loop finishes and the caller rethrows on its own thread afterwards.
class LoopFailure {
 public:
  // Call from a catch block.
  void capture() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = std::current_exception();
  }

  // Runs f, capturing what it throws.
  template <typename F>
  void run(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      capture();
    }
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

// One parallel region that works through `count` items in chunks of at most `chunkSize`. Every
// thread first makes its own work space with makeSpace(). Then, chunk after chunk: item(i, space)
// for the chunk's items, spread over the threads; gather(first, size) on one thread; part(p) for
// every p in [0, parts), spread over the threads. The first exception any call throws is rethrown
// on the caller's thread once the region has ended; the calls after it are skipped, but every
// thread still goes through every chunk and meets every barrier, so that none waits for a thread
// that has left.
template <typename MakeSpace, typename Item, typename Gather, typename Part>
void chunkedParallelLoop(std::size_t count, std::size_t chunkSize, MakeSpace makeSpace, Item item, Gather gather,
                         long parts, Part part) {
  LoopFailure failure;
  const std::size_t chunks = chunkSize == 0 ? 0 : (count + chunkSize - 1) / chunkSize;
#pragma omp parallel
  {
    std::optional<decltype(makeSpace())> space;
    failure.run([&] { space.emplace(makeSpace()); });
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      const std::size_t first = chunk * chunkSize;
      const long size = static_cast<long>(std::min(chunkSize, count - first));
      // Signals cost alike, but a thread may lose its core to other programs: the items are
      // handed out one by one.
#pragma omp for schedule(dynamic)
      for (long k = 0; k < size; ++k) {
        if (!failure.failed()) failure.run([&] { item(first + static_cast<std::size_t>(k), *space); });
      }
#pragma omp single
      if (!failure.failed()) failure.run([&] { gather(first, static_cast<std::size_t>(size)); });
#pragma omp for schedule(static)
      for (long p = 0; p < parts; ++p) {
        if (!failure.failed()) failure.run([&] { part(p); });
      }
    }
  }
  failure.rethrowIfAny();
}
