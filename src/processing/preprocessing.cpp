#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/custom_math.h"
#include "core/time_scales.h"
#include "processing/complex_columns.h"
#include "processing/loop_failure.h"
#include "processing/processor.h"

namespace {

constexpr float unitSwitchRate = 100.0f;
constexpr float filterOffThreshold = -1.0f;
constexpr float filterOnThreshold = 0.15f;
constexpr float mainLineSearchLow = 1500.0f;
constexpr float mainLineSearchHigh = 2500.0f;
constexpr float spectralLineTolerance = 1.0f;
constexpr float resultBandLow = -250.0f;
constexpr float resultBandHigh = 100.0f;
constexpr float proprietaryLowCut = 400.0f;
constexpr std::size_t snrHeadWindow = 50;
constexpr std::size_t snrTailWindow = 10;
// Relative difference of sampling intervals that still counts as the same interval.
constexpr double intervalTolerance = 1e-6;

using ComplexColumn = arma::Col<std::complex<float>>;

// The transform of every signal with the index of its main peak (largest magnitude).
struct Transforms {
  std::vector<ComplexColumn> spectra;
  std::vector<arma::uword> peaks;
};

// Index of the main peak of a transform: its largest magnitude among the non-negative frequencies
// (the first of equal ones). A real signal's transform mirrors every peak at the negative
// frequencies with a magnitude equal up to rounding; searching one half keeps the mirror image
// from being taken for the peak.
arma::uword mainPeakIndex(const ComplexColumn& x) {
  const arma::uword nonNegative = (x.n_elem - 1) / 2 + 1;
  return firstMaxIndex(magnitudes(x.head(nonNegative)));
}

// Every signal must have signal 0's number of samples and first sampling interval.
void checkUniformRecording(const std::vector<Signal>& signals) {
  const Signal& first = signals.at(0);
  const double interval = first.time.at(1) - first.time.at(0);
  for (std::size_t i = 1; i < signals.size(); ++i) {
    const Signal& s = signals[i];
    if (s.values.size() != first.values.size()) {
      throw std::runtime_error(fmt::format("Signal {} has {} samples, but signal 0 has {}: the signals of a recording "
                                           "must have the same length",
                                           i, s.values.size(), first.values.size()));
    }
    const double own = s.time.at(1) - s.time.at(0);
    if (!(std::abs(own - interval) <= intervalTolerance * std::abs(interval))) {
      throw std::runtime_error(fmt::format("Signal {} is sampled every {}, but signal 0 every {}: the signals of a "
                                           "recording must have the same sampling interval",
                                           i, own, interval));
    }
  }
}

// Length + zeroFill, or with fastZeroExtension the smallest power of two not below it.
std::size_t zeroFilledLength(std::size_t length, int zeroFill, bool fastZeroExtension) {
  if (zeroFill < 0) throw std::invalid_argument("The zero fill must not be negative");
  const std::size_t filled = length + static_cast<std::size_t>(zeroFill);
  return fastZeroExtension ? std::bit_ceil(filled) : filled;
}

// Apodised (cosine window from 1 at time 0 to 0 at the last time), zero-filled to n and
// transformed.
ComplexColumn transformSignal(const Signal& signal, std::size_t n) {
  const arma::Col<float> t = arma::conv_to<arma::Col<float>>::from(signal.time);
  arma::Col<float> v(signal.values);
  const float tmax = t.max();
  const float pi = std::numbers::pi_v<float>;
  for (arma::uword j = 0; j < v.n_elem; ++j) v(j) *= std::cos((t(j) * pi) / (2.0f * tmax));
  v.resize(n);
  return arma::fft(v);
}

Transforms transformSignalsLoop(const std::vector<Signal>& signals, std::size_t n, std::atomic<int>& progress) {
  Transforms out;
  out.spectra.resize(signals.size());
  out.peaks.resize(signals.size());
  LoopFailure failure;
  const long count = static_cast<long>(signals.size());
#pragma omp parallel for schedule(static)
  for (long i = 0; i < count; ++i) {
    try {
      out.spectra[i] = transformSignal(signals[i], n);
      out.peaks[i] = mainPeakIndex(out.spectra[i]);
      ++progress;
    } catch (...) {
      failure.capture();
    }
  }
  failure.rethrowIfAny();
  return out;
}

// X moved by |idx - idx0| bins so that bin idx lands on idx0; bins moved in are zero.
ComplexColumn shiftedOnto(const ComplexColumn& x, arma::uword idx, arma::uword idx0) {
  const arma::uword n = x.n_elem;
  const arma::uword s = idx > idx0 ? idx - idx0 : idx0 - idx;
  if (s == 0) return x;
  if (s >= n) return ComplexColumn(n, arma::fill::zeros);
  const ComplexColumn zeros(s, arma::fill::zeros);
  if (idx > idx0) return arma::join_cols(x.subvec(s, n - 1), zeros);
  return arma::join_cols(zeros, x.subvec(0, n - 1 - s));
}

// What the alignment loop decides for every transform.
struct Alignment {
  std::vector<char> kept;
  std::vector<float> mainPeaks;
};

// Leaves out transforms whose main peak lies more than threshold Hz from refIdx (filter on only),
// aligns the kept ones on idx0 when asked, and records each signal's main-peak frequency. A
// skipped signal keeps the frequency of its own main peak, which is why it was left out. The
// kept transforms are replaced by their aligned form in place.
Alignment alignSpectraLoop(Transforms& transforms, const arma::Col<float>& axis, bool filterOn, arma::uword refIdx,
                           float threshold, bool alignMainPeaks) {
  const std::size_t count = transforms.spectra.size();
  const float df = axis(1) - axis(0);
  const arma::uword idx0 = transforms.peaks.at(0);
  Alignment out{std::vector<char>(count, 0), std::vector<float>(count, 0.0f)};
  LoopFailure failure;
#pragma omp parallel for schedule(static)
  for (long i = 0; i < static_cast<long>(count); ++i) {
    try {
      const arma::uword idx = transforms.peaks[i];
      const arma::uword distance = idx > refIdx ? idx - refIdx : refIdx - idx;
      if (filterOn && static_cast<float>(distance) * df > threshold) {
        out.mainPeaks[i] = axis(idx);
        continue;
      }
      ComplexColumn& x = transforms.spectra[i];
      if (alignMainPeaks && idx != idx0) x = shiftedOnto(x, idx, idx0);
      out.mainPeaks[i] = axis(mainPeakIndex(x));
      out.kept[i] = 1;
    } catch (...) {
      failure.capture();
    }
  }
  failure.rethrowIfAny();
  return out;
}

// Sum of the kept transforms in signal order.
ComplexColumn sumOfKept(const Transforms& transforms, const std::vector<char>& kept) {
  ComplexColumn sum;
  bool started = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) continue;
    if (started) {
      sum += transforms.spectra[i];
    } else {
      sum = transforms.spectra[i];
      started = true;
    }
  }
  if (!started) throw std::runtime_error("Every signal was left out by the main-peak filter");
  return sum;
}

}  // namespace

Spectrum Processor::preprocessSignals(std::vector<Signal> signals, std::atomic<int>& progress, bool proprietaryDevice,
                                      int zeroFill, float& mainFrequency, bool& hasSpectralLine,
                                      std::vector<float>* mainPeakFrequencies, Settings& settings) {
  const std::size_t n = signals.size();
  checkUniformRecording(signals);
  const Signal& first = signals.at(0);
  const std::size_t length = zeroFilledLength(first.values.size(), zeroFill, settings.fastZeroExtension);

  // Time axes given in microseconds but labelled as seconds.
  const double firstScale = timeScales.at(settings.timeUnits);
  const auto firstRate = static_cast<float>(firstScale / (first.time.at(1) - first.time.at(0)));
  if (firstRate < unitSwitchRate && settings.timeUnits == "s") {
    settings.timeUnits = "us";
    spdlog::warn("Time untis changed from 's' to 'us'");
  }

  if (settings.autoFilteringRate) {
    settings.meanStdThreshold =
        static_cast<float>(n) < settings.autoFilteringThreshold ? filterOffThreshold : filterOnThreshold;
  }

  // The shared frequency axis, from signal 0's single-precision times.
  const float scale = timeScales.at(settings.timeUnits);
  const float rate = scale / (static_cast<float>(first.time.at(1)) - static_cast<float>(first.time.at(0)));
  const arma::Col<float> axis = Math::fftfreq(static_cast<int>(length), rate);

  Transforms transforms = transformSignalsLoop(signals, length, progress);

  const bool filterOn = settings.meanStdThreshold > 0.0f;
  arma::uword refIdx = 0;
  if (filterOn) {
    std::uint64_t total = 0;
    for (const arma::uword idx : transforms.peaks) total += idx;
    refIdx = static_cast<arma::uword>(total / n);
  }
  const arma::uvec searchBand = arma::find(axis >= mainLineSearchLow && axis <= mainLineSearchHigh);

  const Alignment alignment =
      alignSpectraLoop(transforms, axis, filterOn, refIdx, settings.meanStdThreshold, settings.alignMainPeaks);
  ComplexColumn sum = sumOfKept(transforms, alignment.kept);
  transforms.spectra.clear();
  if (mainPeakFrequencies != nullptr) *mainPeakFrequencies = alignment.mainPeaks;

  const auto divisor = static_cast<float>(n);
  sum.for_each([divisor](std::complex<float>& v) { v /= divisor; });

  if (proprietaryDevice) {
    const int cut = Math::findNearestNeighbourIndex(proprietaryLowCut, arma::conv_to<std::vector<float>>::from(axis));
    if (cut > 0) sum.head(static_cast<arma::uword>(cut)).zeros();
  }

  mainFrequency = mainFreqBalanced(axis.elem(searchBand), magnitudes(sum).elem(searchBand));
  hasSpectralLine = std::abs(mainFrequency - axis(mainPeakIndex(sum))) < spectralLineTolerance;

  const arma::Col<float> shifted = axis - mainFrequency;
  const arma::uvec band = arma::find(shifted >= resultBandLow && shifted <= resultBandHigh);
  ComplexColumn values = sum.elem(band);
  const arma::Col<float> valueMagnitudes = magnitudes(values);
  const std::complex<float> largest(valueMagnitudes(firstMaxIndex(valueMagnitudes)), 0.0f);
  values.for_each([&largest](std::complex<float>& v) { v /= largest; });
  return Spectrum(arma::conv_to<std::vector<float>>::from(arma::Col<float>(shifted.elem(band))),
                  arma::conv_to<std::vector<std::complex<float>>>::from(values));
}

float Processor::mainFreqBalanced(arma::Col<float> freqs, arma::Col<float> values) {
  const float threshold = static_cast<float>((2.0 * values.max()) / 3.0);
  const arma::uvec reaching = arma::find(values >= threshold);
  if (reaching.is_empty()) throw std::logic_error("No value reaches two thirds of the maximum");
  return freqs((reaching.front() + reaching.back()) / 2);
}

float Processor::signalToNoise(const std::vector<Signal>& signals) {
  if (signals.empty()) return 0.0f;
  double total = 0.0;
  for (const Signal& signal : signals) {
    const std::vector<float>& v = signal.values;
    double sum = 0.0;
    for (const float value : v) sum += value;
    const float mean = v.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(v.size()));
    // Signals shorter than a window use the values they have.
    const arma::Col<float> head(v.data(), std::min(v.size(), snrHeadWindow));
    const arma::Col<float> tail(v.data() + (v.size() - std::min(v.size(), snrTailWindow)), std::min(v.size(), snrTailWindow));
    const float headMax = head(firstMaxIndex(head));
    const float tailMax = tail(firstMaxIndex(tail));
    total += (headMax - mean) / (tailMax - mean);
  }
  return static_cast<float>(total / static_cast<double>(signals.size()));
}
