#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/pipeline_data.h"
#include "core/spectrum.h"

// Small hand-made spectra for the processing tests.
namespace synthetic {

// n points lo, lo + step, ... (each computed in double, then rounded to float).
inline std::vector<float> grid(double lo, double step, int n) {
  std::vector<float> f;
  for (int i = 0; i < n; ++i) f.push_back(static_cast<float>(lo + i * step));
  return f;
}

// Real-valued spectrum over freqs with the values shape(f).
template <typename Shape>
Spectrum fromShape(const std::vector<float>& freqs, Shape shape) {
  std::vector<float> values;
  for (const float f : freqs) values.push_back(static_cast<float>(shape(f)));
  return Spectrum(freqs, values);
}

// Lorentzian line of the given height and half width at half maximum.
inline double lorentz(double f, double centre, double height, double halfWidth = 0.2) {
  const double d = f - centre;
  return height * halfWidth * halfWidth / (d * d + halfWidth * halfWidth);
}

// Zero magnitude on the grid lo ... hi (step apart) with a single-point spike of height h at
// every (f, h); a spike between grid points is inserted as an extra point.
inline Spectrum spikes(const std::vector<std::pair<float, float>>& peaks, double lo = -30.0,
                       double hi = 30.0, double step = 0.1) {
  std::map<float, float> points;
  const int n = static_cast<int>(std::lround((hi - lo) / step)) + 1;
  for (const float f : grid(lo, step, n)) points[f] = 0.0f;
  for (const auto& [f, h] : peaks) {
    auto near = points.lower_bound(f - 1e-3f);
    if (near != points.end() && std::fabs(near->first - f) < 1e-3f) points.erase(near);
    points[f] = h;
  }
  std::vector<float> freqs;
  std::vector<float> values;
  for (const auto& [f, v] : points) {
    freqs.push_back(f);
    values.push_back(v);
  }
  return Spectrum(freqs, values);
}

// The grid frequency of spectrum nearest to f (to compare with frequencies read from the grid).
inline float onGrid(const Spectrum& spectrum, float f) {
  float best = spectrum.freqs.at(0);
  for (const float x : spectrum.freqs) {
    if (std::fabs(x - f) < std::fabs(best - f)) best = x;
  }
  return best;
}

// Uniform noise in [0, 0.5) over n points from -250 Hz up to 100 Hz, as a long recording's
// spectrum spans them: about a third of the points are strict maxima.
inline Spectrum noiseSpectrum(int n, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(0.0f, 0.5f);
  std::vector<float> values;
  for (int i = 0; i < n; ++i) values.push_back(noise(random));
  return Spectrum(grid(-250.0, 350.0 / n, n), values);
}

constexpr float kSpikeStep = 0.1f;  // default grid step of spikes
// The spectral-line band of a spectrum without a spectral line.
const JCouplingPair kNoLine{0.0f, 0.0f};

// Pair lists equal up to 1e-4 Hz, in order.
inline void expectPairs(const JCouplingList& actual, const JCouplingList& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, 1e-4) << "pair " << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-4) << "pair " << i;
  }
}

}  // namespace synthetic
