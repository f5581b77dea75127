#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>

namespace Bench {

// The shortest wall-clock time of `repeats` runs of `work`, in milliseconds.
template <typename Work>
double bestOfMs(int repeats, Work&& work) {
  double best = std::numeric_limits<double>::infinity();
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

// The same, with `setup` run before each run and left out of its time.
template <typename Setup, typename Work>
double bestOfMs(int repeats, Setup&& setup, Work&& work) {
  double best = std::numeric_limits<double>::infinity();
  for (int r = 0; r < repeats; ++r) {
    setup();
    best = std::min(best, bestOfMs(1, work));
  }
  return best;
}

// The largest resident set the process has had so far, in MiB.
inline double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Starts a new peak of the resident memory at what the process holds now (Linux).
inline void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The largest resident set since the last resetPeakResident(), in MiB; 0 where unknown.
inline double peakResidentSinceResetMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

}  // namespace Bench
