#include "processing/transform_memory.h"

#include <algorithm>
#include <complex>

namespace {

// FFTW's plan for n points holds about 2 bytes a point (measured for 2^24 and 2^27 points).
constexpr std::size_t kPlanBytesPerPoint = 3;
// The transforms take at most half of the available memory: the rest of the application, the
// stages after the preprocessing and other programs need the other half, and the machine has no
// room to spare when it runs out.
constexpr std::size_t kUsableShareDivisor = 2;

}  // namespace

std::size_t TransformMemory::bytes(std::size_t threads, std::size_t chunk) const {
  const std::size_t perThread = input + (alignBins ? bins : 0);
  // The first kept transform becomes the sum; a fresh slot replaces it while more chunks follow.
  return shared + (chunk + 1) * bins + threads * perThread;
}

TransformMemory transformMemory(std::size_t length, bool alignMainPeaks) {
  TransformMemory memory;
  memory.input = length * sizeof(float);
  memory.bins = (length / 2 + 1) * sizeof(std::complex<float>);
  // The axis of the non-negative frequencies (the axis of every frequency it is cut from is gone
  // before the first transform is made).
  memory.shared = kPlanBytesPerPoint * length + (length / 2 + 2) * sizeof(float);
  memory.alignBins = alignMainPeaks;
  return memory;
}

TransformPlan planTransforms(const TransformMemory& memory, std::size_t mostThreads, std::size_t mostChunk,
                             std::size_t available) {
  TransformPlan plan;
  plan.usable = available / kUsableShareDivisor;
  if (memory.bytes(mostThreads, mostChunk) <= plan.usable) {
    plan.threads = mostThreads;
    plan.chunk = mostChunk;
  } else {
    for (std::size_t threads = std::min(mostThreads, mostChunk); threads > 0 && plan.threads == 0; --threads) {
      if (memory.bytes(threads, threads) <= plan.usable) plan.threads = plan.chunk = threads;
    }
  }
  plan.bytes = plan.threads > 0 ? memory.bytes(plan.threads, plan.chunk) : memory.bytes(1, 1);
  return plan;
}
