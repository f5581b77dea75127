#pragma once

#include <cstddef>
#include <functional>

namespace TestSupport {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// The process's memory now, in bytes, as /proc/self/statm tells it.
struct ProcessMemory {
  std::size_t addressSpace = 0;  // all that it has mapped
  std::size_t resident = 0;      // what of that is in memory
};
ProcessMemory processMemoryNow();

// What a piece of work gave and how far the peak resident memory grew while it ran.
struct Measured {
  bool expected = false;
  std::size_t growth = 0;
};

// Runs `work` in a child process, a fresh copy of this one whose peak starts at its current size,
// so that the growth does not depend on what earlier tests needed. `work` tells whether it got
// what it expected. Throws std::runtime_error when the child does not report back.
Measured peakGrowthOf(const std::function<bool()>& work);

}  // namespace TestSupport
