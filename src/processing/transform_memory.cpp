#include "processing/transform_memory.h"

#include <algorithm>
#include <complex>

#include "core/memory_policy.h"

namespace {

// FFTW's plan for n points holds about 2 bytes a point (measured for 2^24 and 2^27 points).
constexpr std::size_t kPlanBytesPerPoint = 3;
// What the stages after the preprocessing hold a point of the result spectrum: the record keeps
// nine spectra of it (a float frequency and a complex float value a point each) and a stage two
// copies of its inputs, and on top of those either the smoothing convolution transforms in double
// precision over about twice the points (two real buffers and their bins: 96 bytes) or the wavelet
// stage keeps one float row for each of its widths.
constexpr std::size_t kSpectrumBytesPerPoint = sizeof(float) + sizeof(std::complex<float>);
constexpr std::size_t kHeldSpectra = 9 + 2;
constexpr std::size_t kConvolutionBytesPerPoint = 96;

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
  plan.usable = usableMemory(available);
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

std::size_t stageMemory(std::size_t points, std::size_t waveletRows) {
  return points * (kHeldSpectra * kSpectrumBytesPerPoint +
                   std::max(kConvolutionBytesPerPoint, waveletRows * sizeof(float)));
}
