#pragma once

#include <omp.h>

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

// Threads for a parallel region of `items` items, each thread with a work space of its own: no
// more than there are items, so that no space is made for a thread without work, and no more
// than `most`.
inline int threadsForItems(std::size_t items, int most = omp_get_max_threads()) {
  return static_cast<int>(std::clamp<std::size_t>(items, 1, static_cast<std::size_t>(std::max(most, 1))));
}

// Runs item(i, space) for every i in [0, count), spread over at most `count` threads (and at most
// `mostThreads`). Every thread first makes its own work space with makeSpace(); a thread whose
// space could not be made runs no item. The first exception any call throws is rethrown on the
// caller's thread once the loop has finished; the items after it are skipped, but every thread
// meets the loop.
template <typename MakeSpace, typename Item>
void parallelForWithSpace(std::size_t count, MakeSpace makeSpace, Item item, int mostThreads = omp_get_max_threads()) {
  LoopFailure failure;
  const long items = static_cast<long>(count);
#pragma omp parallel num_threads(threadsForItems(count, mostThreads))
  {
    std::optional<decltype(makeSpace())> space;
    failure.run([&] { space.emplace(makeSpace()); });
#pragma omp for schedule(dynamic)
    for (long i = 0; i < items; ++i) {
      if (space && !failure.failed()) failure.run([&] { item(static_cast<std::size_t>(i), *space); });
    }
  }
  failure.rethrowIfAny();
}

// One parallel region that works through `count` items in chunks of at most `chunkSize`, on at
// most `chunkSize` threads (and at most `mostThreads`). Every thread first makes its own work
// space with makeSpace(). Then, chunk after chunk: item(i, space) for the chunk's items, spread
// over the threads (none on a thread whose space could not be made); gather(first, size) on one
// thread; part(p) for every p in [0, parts), spread over the threads. The first exception any
// call throws is rethrown on the caller's thread once the region has ended; the calls after it
// are skipped, but every thread still goes through every chunk and meets every barrier, so that
// none waits for a thread that has left.
template <typename MakeSpace, typename Item, typename Gather, typename Part>
void chunkedParallelLoop(std::size_t count, std::size_t chunkSize, MakeSpace makeSpace, Item item, Gather gather,
                         long parts, Part part, int mostThreads = omp_get_max_threads()) {
  LoopFailure failure;
  const std::size_t chunks = chunkSize == 0 ? 0 : (count + chunkSize - 1) / chunkSize;
#pragma omp parallel num_threads(threadsForItems(chunkSize, mostThreads))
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
        if (space && !failure.failed()) failure.run([&] { item(first + static_cast<std::size_t>(k), *space); });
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
