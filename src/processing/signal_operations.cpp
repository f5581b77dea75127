/*
 * Signal-level stages of Processor: cosine apodisation in place, zero padding to a power of two, a
 * radix-2 transform with a frequency axis in Hz, mixing with a complex exponential, and an
 * exponential decay fitted through local maxima. FFT accepts only power-of-two lengths, which is
 * what extendSignal produces, so padding comes before the transform. quadraticDetection and
 * fit_decay both convert sample times with the timeScales factor for settings.timeUnits.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/custom_math.h"
#include "core/fast_fft.h"
#include "core/time_scales.h"
#include "processing/loop_failure.h"
#include "processing/processor.h"

namespace {

// arccos(2/3): the phase at which the central apodisation window starts, so that it starts at 2/3.
constexpr float NORM_ACOS = 0.84106869f;

}  // namespace

void Processor::normalizeSignal(Signal& signal, const Settings& settings) {
  // An empty signal has no tmax, so it returns with its values untouched.
  if (signal.time.empty()) return;
  const auto tmax = static_cast<float>(*std::max_element(signal.time.begin(), signal.time.end()));
  const double pi = std::numbers::pi;
  // Central window: cos(k t - NORM_ACOS), 2/3 at t = 0, 1 at its centre and 0 at tmax.
  const auto k = static_cast<float>((static_cast<double>(NORM_ACOS) + pi / 2.0) / tmax);
  // The plain window cos(t / (2 tmax) * pi) falls from 1 at t = 0 to 0 at t = tmax.
  const auto twiceTmax = static_cast<double>(tmax + tmax);
  const bool central = settings.centralApodization;

  // Each iteration writes only its own index, so the parallel loop needs no lock; time.at throws
  // when there are fewer times than values.
  parallelFor(static_cast<long>(signal.values.size()), [&](long j) {
    const double t = signal.time.at(j);
    const double window = central ? std::cos(static_cast<double>(k) * t - static_cast<double>(NORM_ACOS))
                                  : std::cos(t / twiceTmax * pi);
    signal.values[j] = static_cast<float>(static_cast<double>(signal.values[j]) * window);
  });
}

void Processor::extendSignal(Signal& signal, int n) {
  if (signal.time.size() < 2) throw std::out_of_range("extendSignal needs at least two sample times");
  const long len = static_cast<long>(signal.values.size());
  const long wanted = len + n;
  if (wanted <= 0) throw std::invalid_argument(fmt::format("extendSignal cannot shorten {} samples by {}", len, -n));

  // The next power of two strictly above wanted. For example, len 1000 and n 100 give wanted 1100,
  // floor(log2) 10 and target 2048, so padding is 1048; an exact 1024 still becomes 2048.
  const double target = std::pow(2.0, std::floor(std::log2(static_cast<double>(wanted))) + 1.0);
  const long padding = static_cast<long>(target) - len;
  // The step comes from the first two times only, which is why at least two are required.
  const double dt = signal.time[1] - signal.time[0];
  const double next = signal.time.back() + dt;

  signal.values.resize(static_cast<std::size_t>(len + padding));
  signal.time.resize(static_cast<std::size_t>(len + padding));
  for (long i = 0; i < padding; ++i) {
    signal.values[len + i] = 0.0f;
    // Padded times continue evenly from the last sample: next, next + dt, and so on.
    signal.time[len + i] = static_cast<double>(i) * dt + next;
  }
}

Spectrum Processor::FFT(SignalComplex signal, double rate, bool half) {
  const std::size_t n = signal.values.size();
  Spectrum spectrum;
  if (n == 0) return spectrum;
  // The radix-2 transform covers only these lengths; any other would leave the axis and the
  // values inconsistent.
  if (n < 2 || !std::has_single_bit(n)) {
    throw std::invalid_argument(
        fmt::format("The radix-2 transform needs a power of two of at least 2 samples, not {}", n));
  }

  // With half, only the first n / 2 bins are kept.
  const std::size_t points = half ? n / 2 : n;
  spectrum.clearAndReserveLength(points);
  spectrum.values = ::FFT::fast_omp_fft(std::move(signal.values), half);
  std::vector<float>& freqs = spectrum.freqs;
  const auto count = static_cast<long>(points);
#pragma omp parallel for schedule(static)
  for (long i = 0; i < count; ++i) {
    // Bin i lies at i * rate / n Hz; n = 8 and rate 1000 give steps of 125 Hz.
    freqs[i] = static_cast<float>(static_cast<double>(i) * rate / static_cast<double>(n));
  }
  return spectrum;
}

arma::Col<std::complex<float>> Processor::quadraticDetection(Signal signal, float frequency, const Settings& settings) {
  const arma::Col<float> v(signal.values);
  arma::Col<float> t = arma::conv_to<arma::Col<float>>::from(signal.time);
  const float scale = timeScales.at(settings.timeUnits);
  // Converts times to seconds, then to the phase 2 pi f t used by both the cosine and the sine.
  t = t / scale;
  t = t * static_cast<float>(static_cast<double>(frequency + frequency) * std::numbers::pi);
  return arma::Col<std::complex<float>>(v % arma::cos(t), v % arma::sin(t));
}

std::pair<std::vector<float>, std::vector<float>> Processor::fit_decay(Signal signal, const Settings& settings) {
  const arma::Col<float> t = arma::conv_to<arma::Col<float>>::from(signal.time);
  const arma::Col<float> v(signal.values);

  // Local maxima: where the sign of the first difference falls (plateau edges included).
  const arma::Col<float> slopeSigns = arma::sign(arma::diff(v));
  // A fall in slope sign at i marks a maximum at sample i + 1. For v = {0, 2, 1}, the signs are
  // {1, -1}, their difference is -2 at 0, and the maximum is at 1.
  const arma::uvec maxima = arma::find(arma::diff(slopeSigns) < 0.0f) + 1;
  const arma::Col<float> logPeaks = arma::log(arma::Col<float>(v.elem(maxima)));
  // Maxima at or below zero give non-finite logs; only the finite ones enter the fit.
  const arma::uvec finite = arma::find_finite(logPeaks);
  const arma::uvec used = maxima.elem(finite);
  const double slope = Math::fit_slope(t.elem(used), logPeaks.elem(finite));

  const float scale = timeScales.at(settings.timeUnits);
  std::cerr << -2.0 / (static_cast<double>(scale) * slope) << '\n';

  // Since the fitted slope alone defines the curve, it equals 1 at t = 0.
  const arma::Col<float> curve = arma::exp(t * static_cast<float>(slope));
  return {arma::conv_to<std::vector<float>>::from(t), arma::conv_to<std::vector<float>>::from(curve)};
}
