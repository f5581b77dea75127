#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/custom_math.h"
#include "processing/euclidean_dist.h"
#include "processing/processor.h"

namespace {

// Feature distance at which two recordings are no longer similar at all.
constexpr float kDissimilarDistance = 8.5f;

// Area under the magnitudes of a spectrum that is not empty, scaled to a peak of 1 and smoothed
// with the Gaussian g.
double smoothedArea(const Spectrum& spectrum, const std::vector<float>& g) {
  std::vector<float> magnitudes = spectrum.getAbsValues();
  const float peak = *std::max_element(magnitudes.begin(), magnitudes.end());
  for (float& m : magnitudes) m /= peak;
  double area = 0.0;
  for (const float v : Math::convolve(magnitudes, g, 1.0f)) area += v;
  return area;
}

}  // namespace

double Processor::calcSimilarityRate(const PipelineData& a, const PipelineData& b) {
  if (a.originalSpectrum.size() == 0 || b.originalSpectrum.size() == 0) {
    throw NoOriginalSpectrum("similarity rate of a recording without its original spectrum");
  }
  if (a.jCouplings.size() != b.jCouplings.size()) return 0.0;
  if (a.jCouplings.empty()) throw std::out_of_range("similarity rate of recordings without J-couplings");

  const float widthA = a.jCouplings.front().second - a.jCouplings.front().first;
  const float widthB = b.jCouplings.front().second - b.jCouplings.front().first;
  const std::vector<float> g = Math::gaussKernel(30, 3.0);
  const double distance = Math::euclidean_dist<double>({static_cast<double>(widthA), smoothedArea(a.originalSpectrum, g)},
                                                       {static_cast<double>(widthB), smoothedArea(b.originalSpectrum, g)});

  const float x = static_cast<float>(distance) / -kDissimilarDistance;
  const double rate = static_cast<double>(x) * 100.0 + 100.0;
  // A NaN distance passes through as NaN.
  if (rate < 0.0) return 0.0;
  if (rate > 100.0) return 100.0;
  return rate;
}
