#include "processing/frequency_step.h"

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

}  // namespace

double finestFrequencyStep(float largestFrequency) {
  const float magnitude = std::abs(largestFrequency);
  const double ulp = std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
  return kLeastStepInUlps * ulp;
}
