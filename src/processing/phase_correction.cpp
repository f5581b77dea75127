/*
 * Phase-corrects a spectrum by minimising a score over two phase parameters, and turns complex
 * values into a phase angle per point. Each correction copies the spectrum into a local
 * PhaseOptData and passes its address as the minimiser's data pointer. The objectives read it back
 * through optData, searching inside the box from phaseMinimiserSettings. The solved parameters are
 * then applied to that copy. applyACME keeps complex values scaled by the largest magnitude, while
 * applyCustomPS keeps only magnitudes scaled to a peak of 1.
 */
#include "processing/phase_correction.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "core/phase_shift.h"
#include "processing/complex_columns.h"
#include "processing/loop_failure.h"
#include "processing/optimiser.h"
#include "processing/processor.h"

namespace {

const PhaseOptData& optData(void* data) {
  if (data == nullptr) throw std::invalid_argument("Phase objective called without the spectrum under correction");
  return *static_cast<const PhaseOptData*>(data);
}

// The settings every phase correction minimises with: p0 or a within +-100000, p1 or b within
// +-1000.
Optimiser::MinimiserSettings phaseMinimiserSettings() {
  Optimiser::MinimiserSettings settings;
  settings.boxConstraints = true;
  settings.lowerBounds = {-100000.0, -1000.0};
  settings.upperBounds = {100000.0, 1000.0};
  return settings;
}

PhaseOptData optDataOf(const Spectrum& spectrum) {
  return PhaseOptData{arma::Col<std::complex<float>>(spectrum.values), arma::Col<float>(spectrum.freqs)};
}

}  // namespace

double acmeLossFunc(const arma::vec& x, arma::vec* /*grad*/, void* data) {
  return Math::PhaseShift::acmeScore(optData(data).values, static_cast<float>(x(0)), static_cast<float>(x(1)));
}

double customLossFunc(const arma::vec& x, arma::vec* grad, void* data) {
  const PhaseOptData& d = optData(data);
  // centralDifferenceGradient asks this same function for no gradient, so the recursion stops
  // after one level.
  if (grad != nullptr) *grad = Optimiser::centralDifferenceGradient(customLossFunc, x, data);
  return Math::PhaseShift::customScore(d.freqs, d.values, static_cast<float>(x(0)), static_cast<float>(x(1)));
}

Spectrum Processor::applyACME(Spectrum spectrum, std::vector<bool>* negativeMask) {
  PhaseOptData data = optDataOf(spectrum);
  if (negativeMask != nullptr) {
    negativeMask->resize(spectrum.values.size());
    // The mask is taken before correction: true where the real part is negative.
    for (std::size_t k = 0; k < spectrum.values.size(); ++k) negativeMask->at(k) = spectrum.values.at(k).real() < 0.0f;
  }

  arma::vec p = {0.0, 1.0};
  Optimiser::nelderMead(p, acmeLossFunc, &data, phaseMinimiserSettings());
  spdlog::info("ACME solved: {} {}", p(0), p(1));

  arma::Col<std::complex<float>> y =
      Math::PhaseShift::phaseShift(data.values, static_cast<float>(p(0)), static_cast<float>(p(1)));
  const arma::Col<float> mag = magnitudes(y);
  // A real divisor scales every magnitude so the largest becomes 1 and leaves the phases
  // unchanged.
  const std::complex<float> largest(mag(firstMaxIndex(mag)), 0.0f);
  y.for_each([&largest](std::complex<float>& v) { v /= largest; });
  spectrum.setValues(arma::conv_to<std::vector<std::complex<float>>>::from(y));
  return spectrum;
}

Spectrum Processor::applyCustomPS(Spectrum spectrum) {
  PhaseOptData data = optDataOf(spectrum);

  arma::vec p = {0.0, -1.57};
  Optimiser::bfgs(p, customLossFunc, &data, phaseMinimiserSettings());
  spdlog::info("PDME solved: {} {}", p(0), p(1));

  const arma::Col<std::complex<float>> y = Math::PhaseShift::customPhaseCorrection(
      data.freqs, data.values, static_cast<float>(p(0)), static_cast<float>(p(1)), false);
  arma::Col<float> mag = magnitudes(y);
  // The largest magnitude becomes 1.
  mag /= mag(firstMaxIndex(mag));
  // The complex values are replaced by their magnitudes alone.
  spectrum.setValues(arma::conv_to<std::vector<float>>::from(mag));
  return spectrum;
}

Spectrum Processor::getPhase(Spectrum spectrum) {
  // Every frequency that has a value: neither list is read past its end, and values beyond the
  // frequencies are left as they are.
  const auto points = static_cast<long>(spectrum.wholeSize());
  // Each call writes only its own index, so the points run in parallel without sharing.
  parallelFor(points, [&spectrum](long i) {
    const std::complex<float> v = spectrum.values[i];
    // atan2 gives degrees in [-180, 180]. Example: v = (1, 0) gives 0 and q = 180, so z = 0 at a
    // positive frequency; v = (-1, 1) gives 135 and q = 45, so z = 135.
    const double degrees = static_cast<double>(std::atan2(v.imag(), v.real())) * 180.0 / std::numbers::pi;
    const auto q = static_cast<float>(180.0 - std::abs(degrees));
    const float z = spectrum.freqs[i] < 0.0f ? q : 180.0f - q;
    // fmod maps 180 to 0, so every result lies in [0, 180).
    spectrum.values[i] = std::complex<float>(std::fmod(z, 180.0f), 0.0f);
  });
  return spectrum;
}
