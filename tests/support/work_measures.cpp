#include "support/work_measures.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace TestSupport {
namespace {

constexpr int kRuns = 3;

double threadSecondsOf(const std::function<void()>& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
}

// The bytes this process has read so far, as the kernel counts them ("rchar").
std::uint64_t bytesReadSoFar() {
  std::ifstream counters("/proc/self/io");
  for (std::string name; counters >> name;) {
    std::uint64_t value = 0;
    counters >> value;
    if (name == "rchar:") return value;
  }
  throw std::runtime_error("/proc/self/io does not count the bytes read");
}

}  // namespace

double growthOf(const std::function<void()>& small, const std::function<void()>& large) {
  // Memory freed by one run is kept for the next, as it would be in a longer run: the C library
  // otherwise maps the blocks of a large case afresh every time (and has the system clear their
  // pages), which a small case under its threshold never pays for.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  double leastSmall = std::numeric_limits<double>::infinity();
  double leastLarge = leastSmall;
  for (int run = 0; run < kRuns; ++run) {
    leastSmall = std::min(leastSmall, threadSecondsOf(small));
    leastLarge = std::min(leastLarge, threadSecondsOf(large));
  }
  return leastLarge / std::max(leastSmall, 1e-9);
}

std::uint64_t bytesReadBy(const std::function<void()>& work) {
  const std::uint64_t before = bytesReadSoFar();
  work();
  return bytesReadSoFar() - before;
}

}  // namespace TestSupport
