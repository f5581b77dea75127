#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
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
#include "processing/signal_transform.h"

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

// Transforms are made twice instead of being kept: once to find every main peak, then a chunk at a
// time to be aligned and summed. At the default zero fill a transform takes a megabyte; filling
// that much fresh memory for every signal of a recording cost more than transforming again.
constexpr std::size_t transformsPerChunk = 64;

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

// The main peak of every signal's transform.
std::vector<arma::uword> mainPeaksLoop(const std::vector<Signal>& signals, std::size_t n, std::atomic<int>& progress) {
  std::vector<arma::uword> peaks(signals.size());
  LoopFailure failure;
  const long count = static_cast<long>(signals.size());
#pragma omp parallel
  {
    ComplexColumn x;
#pragma omp for schedule(static)
    for (long i = 0; i < count; ++i) {
      try {
        apodisedTransform(signals[i], n, x);
        peaks[i] = mainPeakIndex(x);
        ++progress;
      } catch (...) {
        failure.capture();
      }
    }
  }
  failure.rethrowIfAny();
  return peaks;
}

// Moves x by |idx - idx0| bins so that bin idx lands on idx0; bins moved in are zero.
void shiftOnto(ComplexColumn& x, arma::uword idx, arma::uword idx0) {
  const arma::uword n = x.n_elem;
  const arma::uword s = idx > idx0 ? idx - idx0 : idx0 - idx;
  if (s == 0) return;
  if (s >= n) {
    x.zeros();
    return;
  }
  if (idx > idx0) {
    std::copy(x.begin() + s, x.end(), x.begin());
    std::fill(x.end() - s, x.end(), std::complex<float>(0.0f, 0.0f));
  } else {
    std::copy_backward(x.begin(), x.end() - s, x.end());
    std::fill(x.begin(), x.begin() + s, std::complex<float>(0.0f, 0.0f));
  }
}

// Adds the transforms to sum in the given order. Each thread takes its own blocks of bins and
// adds the transforms in order, so every bin gets the value a plain loop would give.
void addInOrder(ComplexColumn& sum, const std::vector<const ComplexColumn*>& transforms) {
  for (const ComplexColumn* x : transforms) {
    if (x->n_elem != sum.n_elem) throw std::logic_error("Transforms of different lengths");
  }
  // Blocks small enough to stay in the cache while every transform is added to them.
  constexpr long block = 2048;
  std::complex<float>* out = sum.memptr();
  const long bins = static_cast<long>(sum.n_elem);
#pragma omp parallel for schedule(static)
  for (long first = 0; first < bins; first += block) {
    const long last = std::min(first + block, bins);
    for (const ComplexColumn* x : transforms) {
      const std::complex<float>* in = x->memptr();
      for (long b = first; b < last; ++b) out[b] += in[b];
    }
  }
}

// What the alignment decides for every transform, and the sum of the kept ones.
struct Alignment {
  std::vector<char> kept;
  std::vector<float> mainPeaks;
  ComplexColumn sum;
};

// Leaves out transforms whose main peak lies more than threshold Hz from refIdx (filter on only),
// aligns the kept ones on idx0 when asked, records each signal's main-peak frequency, and sums the
// kept transforms in signal order. A skipped signal keeps the frequency of its own main peak,
// which is why it was left out.
Alignment alignAndSum(const std::vector<Signal>& signals, std::size_t n, const std::vector<arma::uword>& peaks,
                      const arma::Col<float>& axis, bool filterOn, arma::uword refIdx, float threshold,
                      bool alignMainPeaks) {
  const std::size_t count = signals.size();
  const float df = axis(1) - axis(0);
  const arma::uword idx0 = peaks.at(0);
  Alignment out{std::vector<char>(count, 0), std::vector<float>(count, 0.0f), ComplexColumn()};
  std::vector<ComplexColumn> chunk(std::min(transformsPerChunk, count));
  bool started = false;
  for (std::size_t first = 0; first < count; first += chunk.size()) {
    const long size = static_cast<long>(std::min(chunk.size(), count - first));
    LoopFailure failure;
#pragma omp parallel for schedule(static)
    for (long c = 0; c < size; ++c) {
      try {
        const std::size_t i = first + static_cast<std::size_t>(c);
        const arma::uword idx = peaks[i];
        const arma::uword distance = idx > refIdx ? idx - refIdx : refIdx - idx;
        if (filterOn && static_cast<float>(distance) * df > threshold) {
          out.mainPeaks[i] = axis(idx);
          continue;
        }
        ComplexColumn& x = chunk[static_cast<std::size_t>(c)];
        apodisedTransform(signals[i], n, x);
        if (alignMainPeaks && idx != idx0) shiftOnto(x, idx, idx0);
        out.mainPeaks[i] = axis(mainPeakIndex(x));
        out.kept[i] = 1;
      } catch (...) {
        failure.capture();
      }
    }
    failure.rethrowIfAny();

    std::vector<const ComplexColumn*> kept;
    for (long c = 0; c < size; ++c) {
      if (!out.kept[first + static_cast<std::size_t>(c)]) continue;
      if (started) {
        kept.push_back(&chunk[static_cast<std::size_t>(c)]);
      } else {
        out.sum = chunk[static_cast<std::size_t>(c)];
        started = true;
      }
    }
    addInOrder(out.sum, kept);
  }
  if (!started) throw std::runtime_error("Every signal was left out by the main-peak filter");
  return out;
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

  const std::vector<arma::uword> peaks = mainPeaksLoop(signals, length, progress);

  const bool filterOn = settings.meanStdThreshold > 0.0f;
  arma::uword refIdx = 0;
  if (filterOn) {
    std::uint64_t total = 0;
    for (const arma::uword idx : peaks) total += idx;
    refIdx = static_cast<arma::uword>(total / n);
  }
  const arma::uvec searchBand = arma::find(axis >= mainLineSearchLow && axis <= mainLineSearchHigh);

  Alignment alignment = alignAndSum(signals, length, peaks, axis, filterOn, refIdx, settings.meanStdThreshold,
                                    settings.alignMainPeaks);
  if (mainPeakFrequencies != nullptr) *mainPeakFrequencies = alignment.mainPeaks;
  ComplexColumn sum = std::move(alignment.sum);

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
