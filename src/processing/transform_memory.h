#pragma once

#include <cstddef>

// The memory the preprocessing's transforms of n points take, counted before any is made.
struct TransformMemory {
  std::size_t input = 0;   // one thread's zero-filled input: n floats
  std::size_t bins = 0;    // one transform's bins 0 .. n / 2
  std::size_t shared = 0;  // FFTW's plan and the frequency axis
  bool alignBins = false;  // whether each thread keeps bins of its own while it aligns

  // The most that `threads` threads take at once, each with its input and bins, summing through
  // `chunk` (at least `threads`) transforms and the sum: aligning the transforms of a chunk
  // needs more than finding their main peaks, and than the average and the result after them.
  std::size_t bytes(std::size_t threads, std::size_t chunk) const;
};

TransformMemory transformMemory(std::size_t length, bool alignMainPeaks);

// How many threads transform at once and how many transforms a chunk holds.
struct TransformPlan {
  std::size_t threads = 0;  // 0: not even one thread's transform fits
  std::size_t chunk = 0;
  std::size_t bytes = 0;    // what they take; with no thread, what one would take
  std::size_t usable = 0;   // the share of the available memory the transforms may take
};

// Up to `mostThreads` threads and `mostChunk` transforms a chunk (mostThreads <= mostChunk) when
// they fit in the usable share of `available` bytes; otherwise as many threads as fit, with a
// transform each.
TransformPlan planTransforms(const TransformMemory& memory, std::size_t mostThreads, std::size_t mostChunk,
                             std::size_t available);

// The most memory the stages after the preprocessing take at once for a result spectrum of
// `points` points, with a wavelet stage of `waveletRows` rows; counted before the preprocessing
// makes anything.
std::size_t stageMemory(std::size_t points, std::size_t waveletRows);
