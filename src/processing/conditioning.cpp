#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/custom_math.h"
#include "processing/processor.h"

namespace {

// Baseline values beyond this (half the largest finite float) lie outside the span of the minima.
constexpr float kBaselineLimit = 1.7014117e38f;
// Stretch of the noise-floor kernel relative to the configured one.
constexpr double kBottomLineStretch = 5.0;

float magnitude(std::complex<float> v) { return std::hypot(v.real(), v.imag()); }

// First (lowest-index) largest element; v must not be empty.
float firstMax(const std::vector<float>& v) {
  if (v.empty()) throw std::out_of_range("maximum of an empty vector");
  return *std::max_element(v.begin(), v.end());
}

// Magnitudes smoothed with the raised-cosine kernel of the given stretch, rescaled to the input's
// peak magnitude. The kernel spans half the main line's width at half height, in points of the
// grid, times the stretch: below five points it is empty or the single value 0, and smoothing
// with it would give zeros everywhere. Such a line is narrower than any kernel the grid can hold,
// so its magnitudes stay as they are (convolved with the single value 1) and are rescaled like
// every smoothing.
Spectrum convolveMagnitudes(const Spectrum& spectrum, float convStretch) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  std::vector<float> kernel = spectrum.getConvolutionKernel(1.0f, convStretch);
  if (std::all_of(kernel.begin(), kernel.end(), [](float k) { return k == 0.0f; })) kernel = {1.0f};
  const float peak = firstMax(magnitudes);
  const std::vector<float> smoothed = Math::convolve(magnitudes, kernel, peak);
  spdlog::info("{}", Math::median(smoothed));
  return Spectrum(spectrum.getFreqs(), smoothed);
}

// Spectrum of the points of `spectrum` whose frequency passes `keep`, values as magnitudes.
template <typename Keep>
Spectrum magnitudeSide(const Spectrum& spectrum, Keep keep) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  Spectrum side;
  for (std::size_t i = 0; i < spectrum.freqs.size(); ++i) {
    if (keep(spectrum.freqs[i])) side.push(spectrum.freqs[i], magnitudes.at(i));
  }
  return side;
}

}  // namespace

void Processor::interpolateSpectrum(Spectrum& spectrum, int n) {
  // An empty spectrum has no range to resample over; it stays empty.
  if (spectrum.freqs.empty()) return;
  if (static_cast<long long>(spectrum.size()) > n) return;
  const std::vector<float> oldFreqs = spectrum.getFreqs();
  const float lo = *std::min_element(oldFreqs.begin(), oldFreqs.end());
  const float hi = *std::max_element(oldFreqs.begin(), oldFreqs.end());
  const std::vector<float> newFreqs = Math::linspace(lo, hi, n);
  const std::vector<float> newValues = Math::interp(oldFreqs, reals(spectrum.values), newFreqs);
  spectrum.setFreqs(newFreqs);
  spectrum.setValues(newValues);
}

Spectrum Processor::applyConvolution(Spectrum spectrum, const Settings& settings) {
  return convolveMagnitudes(spectrum, settings.convStretch);
}

Spectrum Processor::calculateBaseline(Spectrum spectrum) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  const std::vector<float> minima = findPeaks(spectrum, true, true);
  if (minima.empty()) return Spectrum(spectrum.getFreqs(), magnitudes);

  std::vector<float> baseline = Math::interp(minima, spectrum.getAbsAt(minima), spectrum.getFreqs());
  for (std::size_t i = 0; i < baseline.size(); ++i) {
    const float b = baseline[i];
    // Outside the span of the minima the interpolation is infinite: no baseline there. A NaN
    // stays NaN (std::min keeps its first argument when the comparison fails).
    baseline[i] = std::fabs(b) > kBaselineLimit ? 0.0f : std::min(b, magnitudes.at(i));
  }
  return Spectrum(spectrum.getFreqs(), baseline);
}

Spectrum Processor::correctBaseline(Spectrum spectrum, Spectrum baseline) {
  std::vector<float> corrected;
  corrected.reserve(spectrum.size());
  for (std::size_t i = 0; i < spectrum.freqs.size(); ++i) {
    corrected.push_back(magnitude(spectrum.values.at(i)) - magnitude(baseline.values.at(i)));
  }
  return Spectrum(spectrum.getFreqs(), corrected);
}

JCouplingPair Processor::calculateSpectralLine(Spectrum spectrum) {
  const Spectrum negativeSide = magnitudeSide(spectrum, [](float f) { return f <= 0.0f; });
  const Spectrum positiveSide = magnitudeSide(spectrum, [](float f) { return f >= 0.0f; });
  const std::vector<float> lowerMinima = findPeaks(negativeSide, true, false);
  const std::vector<float> upperMinima = findPeaks(positiveSide, true, false);

  const float lower = lowerMinima.empty() ? 0.0f : firstMax(lowerMinima);
  const float upper = upperMinima.empty() ? 0.0f : *std::min_element(upperMinima.begin(), upperMinima.end());
  spdlog::info("Deleted spec line at {}Hz {}Hz", lower, upper);
  return {lower, upper};
}

Spectrum Processor::eliminateSpectralLine(Spectrum spectrum, JCouplingPair spectralLine) {
  for (std::size_t i = 0; i < spectrum.freqs.size(); ++i) {
    const float f = spectrum.freqs[i];
    if (spectralLine.first <= f && f <= spectralLine.second) spectrum.values.at(i) = {0.0f, 0.0f};
  }
  return spectrum;
}

Spectrum Processor::applyWeightFunction(Spectrum spectrum, float offset, const Settings& settings) {
  const std::vector<float> weights = Math::getWeightFunction(spectrum.getFreqs(), 1.0f, offset, settings);
  std::vector<float> weighted;
  weighted.reserve(spectrum.size());
  for (std::size_t i = 0; i < spectrum.freqs.size(); ++i) {
    weighted.push_back(magnitude(spectrum.values.at(i)) * weights.at(i));
  }
  return Spectrum(spectrum.getFreqs(), weighted);
}

Spectrum Processor::rescale(Spectrum spectrum, float target) {
  if (spectrum.values.empty()) return spectrum;
  const float largest = firstMax(spectrum.getAbsValues());
  if (largest == 0.0f) return spectrum;  // 0 / 0 would make every value NaN
  const float c = largest / target;
  for (auto& v : spectrum.values) v = {v.real() / c, v.imag() / c};
  return spectrum;
}

std::vector<float> Processor::rescale(std::vector<float> v, float target) {
  if (v.empty()) return v;
  const float largest = firstMax(v);
  if (largest == 0.0f) return v;  // dividing by 0 would make every value infinite or NaN
  const float c = largest / target;
  for (auto& x : v) x /= c;
  return v;
}

double Processor::calculateIntegral(Spectrum spectrum, JCouplingPair spectralLine) {
  const std::vector<float> freqs = spectrum.getFreqs();
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  const int i0 = Math::findNearestNeighbourIndex(spectralLine.first, freqs);
  const int i1 = Math::findNearestNeighbourIndex(spectralLine.second, freqs);
  if (i0 >= i1) return 0.0;
  double sum = 0.0;
  // A lower edge below the axis (i0 = -1) has no grid point: the checked access reports it.
  for (int i = i0; i < i1; ++i) sum += magnitudes.at(static_cast<std::size_t>(i));
  return sum;
}

double Processor::calculateNormalizedIntegral(Spectrum spectrum, JCouplingPair spectralLine) {
  return calculateIntegral(rescale(std::move(spectrum), 1.0f), spectralLine);
}

float Processor::getBottomLine(Spectrum spectrum, const Settings& settings) {
  // The wider kernel belongs to this estimate only; the settings stay untouched.
  const auto stretch = static_cast<float>(settings.convStretch * kBottomLineStretch);
  const Spectrum nearLine = cutByFreq(convolveMagnitudes(spectrum, stretch), -25.0f, 25.0f);
  return Math::median(nearLine.getAbsValues());
}

Spectrum Processor::cutByFreq(Spectrum spectrum, float lo, float hi) {
  Spectrum cut;
  for (std::size_t i = 0; i < spectrum.freqs.size(); ++i) {
    const float f = spectrum.freqs[i];
    if (lo <= f && f <= hi) cut.push(f, spectrum.values.at(i));
  }
  return cut;
}

void Processor::normalizeSpectrum(Spectrum& spectrum) {
  const std::vector<float> a = spectrum.getAbsValues();
  const std::vector<float> f = spectrum.getFreqs();
  const float maxMagnitude = firstMax(a);
  const float threshold = maxMagnitude / 1.5f;
  for (std::size_t i = 1; i + 1 < a.size(); ++i) {
    const float p = a[i - 1], c = a[i], q = a[i + 1];
    const double angle =
        static_cast<double>(std::atan(((q - p) / maxMagnitude) / (f.at(i + 1) - f.at(i)))) * 180.0 / std::numbers::pi;
    if (p > c && q > c && std::fabs(angle) <= 1.0) {
      spectrum.values.at(i) = {static_cast<float>(2.0 * std::fabs(p - q) + c), 0.0f};
    }
    if (c >= threshold || (p >= threshold && q >= threshold)) {
      spectrum.values.at(i) = {maxMagnitude - std::fabs(f.at(i)), 0.0f};
    }
  }
}
