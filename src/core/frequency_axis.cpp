#include "core/frequency_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The frequencies of an axis are single-precision products of the bin, 1 / n and the rate, each
// rounded to half a unit in the last place (ulp) of its result, so two neighbours may lie up to
// about three ulps nearer or farther apart than the step. A step of at least 16 ulps keeps every
// gap within a fifth of the step: the stages that resample, smooth and search the spectrum by
// frequency then see an evenly spaced axis. A step of a few ulps gives gaps of 0 and of twice the
// step (the smoothing kernel of such an axis is empty), and a step below one ulp gives runs of
// equal frequencies. The step of a recording of 4,096 samples at 4,096 Hz is 32 ulps of its
// highest frequency with a zero fill of 10^6 samples, and 2 ulps with 10^7.
constexpr double kLeastStepInUlps = 16.0;

// How far a stored list may exceed the largest spectrum an opening gives before it is taken for a
// damaged count: room for axes that round differently, still far below what costs time or memory.
constexpr double kStoredPointsMargin = 2.0;

}  // namespace

double finestFrequencyStep(float largestFrequency) {
  const float magnitude = std::abs(largestFrequency);
  const double ulp = std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
  return kLeastStepInUlps * ulp;
}

// An opening keeps a band of kResultBandHigh - kResultBandLow = 350 Hz around a main line that it
// found in the search band, so its axis reaches kMainLineSearchLow at least, and every step it
// admits is at least finestFrequencyStep(kMainLineSearchLow), 1/512 Hz: the band holds at most
// 350 * 512 + 1 = 179,201 points (the example recording has 89,601 at its largest power). The
// resampling only ever makes a shorter spectrum longer, to 6,302 points, and every other stored
// list (weights, pairs) is no longer than the spectra. With the margin: 358,402.
std::size_t mostSpectrumPoints() {
  const double band = static_cast<double>(kResultBandHigh) - static_cast<double>(kResultBandLow);
  const double points = std::floor(band / finestFrequencyStep(kMainLineSearchLow)) + 1.0;
  return static_cast<std::size_t>(kStoredPointsMargin * std::max(points, static_cast<double>(kResampledPoints)));
}
