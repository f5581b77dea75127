#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/custom_math.h"
#include "core/freed_memory.h"
#include "core/frequency_axis.h"
#include "core/memory_policy.h"
#include "core/time_scales.h"
#include "processing/complex_columns.h"
#include "processing/loop_failure.h"
#include "processing/processor.h"
#include "processing/signal_transform.h"
#include "processing/transform_memory.h"

namespace {

constexpr float unitSwitchRate = 100.0f;
constexpr float filterOffThreshold = -1.0f;
constexpr float filterOnThreshold = 0.15f;
constexpr float spectralLineTolerance = 1.0f;
constexpr float proprietaryLowCut = 400.0f;
constexpr std::size_t snrHeadWindow = 50;
constexpr std::size_t snrTailWindow = 10;
// Relative difference of sampling intervals that still counts as the same interval.
constexpr double intervalTolerance = 1e-6;

using ComplexColumn = arma::Col<std::complex<float>>;

// Transforms are made twice instead of being kept: once to find every main peak, then a chunk at a
// time to be aligned and summed. At the default zero fill a transform takes half a megabyte;
// filling that much fresh memory for every signal of a recording cost more than transforming
// again. For the same reason the apodised values are made again, straight into the transform's
// input, rather than kept. A chunk holds up to 64 transforms, or one a thread when the memory
// available holds no more.
constexpr std::size_t transformsPerChunk = 64;

// A recording that cannot be opened: the reason is logged like the reader's errors and thrown.
[[noreturn]] void failOpening(const std::string& reason) {
  spdlog::error("{}", reason);
  throw std::runtime_error(reason);
}

// How messages name signal i: by the name of the file it was read from, else by its place.
std::string signalName(const std::vector<Signal>& signals, std::size_t i) {
  const std::string& source = signals[i].source;
  if (source.empty()) return fmt::format("Signal {}", i);
  return source.substr(source.find_last_of("/\\") + 1);
}

// How messages name the recording: by the folder its first signal was read from.
std::string recordingName(const std::vector<Signal>& signals) {
  const std::string& source = signals.at(0).source;
  const std::size_t slash = source.find_last_of("/\\");
  return slash == std::string::npos ? "the recording" : source.substr(0, slash);
}

// Every signal must have signal 0's number of samples and first sampling interval.
void checkUniformRecording(const std::vector<Signal>& signals) {
  const Signal& first = signals.at(0);
  const double interval = first.time.at(1) - first.time.at(0);
  for (std::size_t i = 1; i < signals.size(); ++i) {
    const Signal& s = signals[i];
    if (s.values.size() != first.values.size()) {
      throw std::runtime_error(fmt::format("{} has {} samples, but {} has {}: the signals of a recording must have the "
                                           "same length",
                                           signalName(signals, i), s.values.size(), signalName(signals, 0),
                                           first.values.size()));
    }
    const double own = s.time.at(1) - s.time.at(0);
    if (!(std::abs(own - interval) <= intervalTolerance * std::abs(interval))) {
      throw std::runtime_error(fmt::format("{} is sampled every {}, but {} every {}: the signals of a recording must "
                                           "have the same sampling interval",
                                           signalName(signals, i), own, signalName(signals, 0), interval));
    }
  }
}

// Whether every sample of the signal holds the same value.
bool holdsOneValue(const Signal& signal) {
  return std::adjacent_find(signal.values.begin(), signal.values.end(), std::not_equal_to<>()) == signal.values.end();
}

// A recording whose every signal holds one value throughout has no spectrum: its transforms hold
// the value at 0 Hz only, and a main line and pairs found in their rounding residue would be
// invented. The pass ends at the first sample that differs from the one before it, so a recording
// that varies costs a few samples of its first signal.
void checkSignalsVary(const std::vector<Signal>& signals) {
  if (!std::all_of(signals.begin(), signals.end(), holdsOneValue)) return;
  const std::string which =
      signals.size() == 1 ? std::string("The only signal") : fmt::format("Every one of the {} signals", signals.size());
  failOpening(
      fmt::format("{} of {} holds a single value in all its samples ({} holds {}): signals that do not vary hold no "
                  "spectrum, the probe recorded an offset only; check the probe and the recording's files",
                  which, recordingName(signals), signalName(signals, 0), signals.at(0).values.at(0)));
}

// The sampling rate follows from the first two times of signal 0, which must increase (also in
// single precision, in which the frequency axis is made).
void checkSamplingInterval(const std::vector<Signal>& signals, bool proprietaryDevice) {
  const double t0 = signals.at(0).time.at(0);
  const double t1 = signals.at(0).time.at(1);
  if (static_cast<float>(t1) - static_cast<float>(t0) > 0.0f) return;
  // In the device's files, sample k lies at k * (span / count), the division truncated.
  const char* cause = proprietaryDevice && t1 == t0 ? ": the time span in the file's header is shorter than its "
                                                      "number of samples"
                                                    : "";
  failOpening(fmt::format("{} cannot be opened: its first two samples lie at the times {} and {}, so it has no "
                          "sampling rate{}",
                          signalName(signals, 0), t0, t1, cause));
}

// Length + zeroFill, or with fastZeroExtension the smallest power of two not below it.
std::size_t zeroFilledLength(std::size_t length, int zeroFill, bool fastZeroExtension) {
  if (zeroFill < 0) throw std::invalid_argument("The zero fill must not be negative");
  const std::size_t filled = length + static_cast<std::size_t>(zeroFill);
  return fastZeroExtension ? std::bit_ceil(filled) : filled;
}

// How many bins of an n-point transform belong to the non-negative frequencies. Every later step
// looks at those only: a real signal's transform mirrors them at the negative frequencies with
// magnitudes equal up to rounding, and searching one half keeps a mirror image from being taken
// for the main peak.
std::size_t nonNegativeBins(std::size_t n) { return (n - 1) / 2 + 1; }

// The frequency of bin k of an n-point transform sampled at `rate`.
double binFrequency(std::size_t k, std::size_t n, float rate) {
  return static_cast<double>(k) * static_cast<double>(rate) / static_cast<double>(n);
}

// Frequency of bin k of an n-point transform sampled at `rate` as the single-precision axis holds
// it (Math::fftfreq).
float axisFrequency(std::size_t k, std::size_t n, float rate) {
  return static_cast<float>(k) * static_cast<float>(1.0 / static_cast<double>(n)) * rate;
}

// Whether the search band of the main line holds a bin of the non-negative frequencies of an
// n-point transform sampled at `rate`, as its axis holds them: the first bin not below the band's
// low end (the axis ascends) must not lie above its high end.
bool searchBandHoldsABin(float rate, std::size_t n) {
  std::size_t first = 0;
  std::size_t last = nonNegativeBins(n);
  while (first < last) {
    const std::size_t middle = first + (last - first) / 2;
    if (axisFrequency(middle, n, rate) < kMainLineSearchLow) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  return first < nonNegativeBins(n) && axisFrequency(first, n, rate) <= kMainLineSearchHigh;
}

// Why no bin lies in the search band of the main line: the rate is too low to reach the band, or
// so high that the bins are wider than the band. Times in seconds read as microseconds give such
// a rate: when the rate in seconds would be right, the message names the setting to change.
[[noreturn]] void failSearchBand(float rate, std::size_t n, const Settings& settings, bool proprietaryDevice) {
  const float highestFrequency = axisFrequency(nonNegativeBins(n) - 1, n, rate);
  std::string message = fmt::format("No frequency of the spectrum lies between {} and {} Hz, where the main line is "
                                    "searched: the signals are sampled at {:.0f} Hz, which is too {}",
                                    kMainLineSearchLow, kMainLineSearchHigh, rate,
                                    highestFrequency < kMainLineSearchLow ? "low" : "high");
  const double inSeconds = rate * timeScales.at("s") / timeScales.at(settings.timeUnits);
  if (!proprietaryDevice && settings.timeUnits != "s" && searchBandHoldsABin(static_cast<float>(inSeconds), n)) {
    message += fmt::format(". The times are read with 'Time units' set to '{}': for files whose times are in seconds, "
                           "set 'Time units' to 's' in the Settings tab",
                           settings.timeUnits);
  }
  failOpening(message);
}

// The highest frequency that the opening of an n-point transform keeps: the highest of its
// non-negative frequencies, up to the top of the result band of a main line at the top of the
// search band.
float highestKeptFrequency(std::size_t n, float rate) {
  const double highest = binFrequency(nonNegativeBins(n) - 1, n, rate);
  return static_cast<float>(std::min(highest, static_cast<double>(kMainLineSearchHigh + kResultBandHigh)));
}

// Whether an n-point transform sampled at `rate` has a frequency step that its single-precision
// frequencies hold evenly spaced.
bool stepHoldsInFloat(std::size_t n, float rate) {
  return binFrequency(1, n, rate) >= finestFrequencyStep(highestKeptFrequency(n, rate));
}

// The largest power p whose zero fill of 10^p samples opens `length` samples sampled at `rate`
// (a bin in the search band, a step that single precision holds), or -1 when none does.
int largestZeroFillPower(std::size_t length, float rate, bool fastZeroExtension) {
  constexpr int kLargestPower = 9;  // 10^9 is the largest power of ten of an int
  int power = kLargestPower;
  for (int zeroFill = 1000000000; power >= 0; --power, zeroFill /= 10) {
    const std::size_t n = zeroFilledLength(length, zeroFill, fastZeroExtension);
    if (searchBandHoldsABin(rate, n) && stepHoldsInFloat(n, rate)) break;
  }
  return power;
}

// Ends the opening, before anything of it is made, when no bin of its n-point transforms lies in
// the search band of the main line, or when their frequency step is finer than single-precision
// frequencies can hold evenly spaced: the spectra would repeat frequencies and every stage after
// them would give nonsense. A recording whose rate keeps the main line out of the band at this
// length is told so first, whatever the power.
void checkFrequencyAxis(const std::vector<Signal>& signals, int zeroFill, std::size_t n, float rate,
                        const Settings& settings, bool proprietaryDevice) {
  if (!searchBandHoldsABin(rate, n)) failSearchBand(rate, n, settings, proprietaryDevice);
  if (stepHoldsInFloat(n, rate)) return;
  const float highest = highestKeptFrequency(n, rate);
  const int largest = largestZeroFillPower(signals.at(0).values.size(), rate, settings.fastZeroExtension);
  const std::string advice = largest >= 0 ? fmt::format("this recording takes at most {}", largest)
                                          : std::string("this recording's signals are too long for any");
  failOpening(fmt::format("'Zero extension power' too large for {}: with a zero fill of {} samples its frequencies "
                          "lie {:.3g} Hz apart, finer than single-precision frequencies up to {:.0f} Hz can keep evenly "
                          "spaced (at least {:.3g} Hz); lower 'Zero extension power' in the Settings tab: {}",
                          recordingName(signals), zeroFill, binFrequency(1, n, rate), highest,
                          finestFrequencyStep(highest), advice));
}

// The points of the result band of an n-point transform sampled at `rate`.
std::size_t resultBandPoints(std::size_t n, float rate) {
  const double points = std::floor((kResultBandHigh - kResultBandLow) / binFrequency(1, n, rate)) + 1.0;
  return static_cast<std::size_t>(std::min(points, static_cast<double>(nonNegativeBins(n))));
}

// The threads and the chunk of transforms of a recording whose transforms have n points, as many
// as fit in the memory available (measured when not given). Ends the opening, before anything of
// it is made, when not even one thread's transform fits, or when the stages after the transforms
// would not fit either.
TransformPlan planRecording(const std::vector<Signal>& signals, int zeroFill, std::size_t n, float rate,
                            const Settings& settings, std::optional<std::size_t> givenMemory) {
  const std::size_t mostThreads = static_cast<std::size_t>(threadsForItems(signals.size()));
  const std::size_t mostChunk = std::min(transformsPerChunk, signals.size());
  const TransformMemory transforms = transformMemory(n, settings.alignMainPeaks);
  const std::size_t bandPoints = resultBandPoints(n, rate);
  // The wavelet stage makes a row for each of numWaveletWeights - 1 widths from a copy of the data.
  const std::size_t waveletRows = static_cast<std::size_t>(std::max(settings.numWaveletWeights, 1));
  const std::size_t stageBytes = stageMemory(bandPoints, waveletRows);
  const std::size_t memoryAvailable = givenMemory ? *givenMemory : availableMemoryFor([&](std::size_t available) {
    const TransformPlan full = planTransforms(transforms, mostThreads, mostChunk, available);
    return full.threads == mostThreads && full.chunk == mostChunk && stageBytes <= full.usable;
  });
  const TransformPlan plan = planTransforms(transforms, mostThreads, mostChunk, memoryAvailable);
  if (plan.threads == 0) {
    failOpening(fmt::format("The signals of {} cannot be transformed: with a zero fill of {} samples each transform "
                            "has {} points and needs {} of memory even on one thread, but only {} may be used, half "
                            "of the {} available; lower 'Zero extension power' in the Settings tab",
                            recordingName(signals), zeroFill, n, memoryText(plan.bytes), memoryText(plan.usable),
                            memoryText(memoryAvailable)));
  }
  if (stageBytes > plan.usable) {
    failOpening(fmt::format("The spectrum of {} cannot be processed: with a zero fill of {} samples it has {} points "
                            "between {} and {} Hz, and the stages after the transforms need about {} of memory, but "
                            "only {} may be used, half of the {} available; lower 'Zero extension power' in the "
                            "Settings tab",
                            recordingName(signals), zeroFill, bandPoints, kResultBandLow, kResultBandHigh,
                            memoryText(stageBytes), memoryText(plan.usable), memoryText(memoryAvailable)));
  }
  spdlog::info("Transforms of {} points: threads {}, chunks of {}, {} of memory; then {} for a spectrum of {} points",
               n, plan.threads, plan.chunk, memoryText(plan.bytes), memoryText(stageBytes), bandPoints);
  // What the opening holds at once: the signals, and their transforms or the stages after them.
  notePlannedMemory(signals.size() * signals.front().values.size() * kSignalSampleBytes +
                    std::max(plan.bytes, stageBytes));
  return plan;
}

// The index of the main peak of every signal's transform: the largest magnitude among the
// non-negative frequencies (the first of equal ones).
std::vector<arma::uword> mainPeaksLoop(const std::vector<Signal>& signals, std::size_t n, std::atomic<int>& progress,
                                       const TransformPlan& plan) {
  std::vector<arma::uword> peaks(signals.size());
  const std::size_t half = nonNegativeBins(n);
  parallelForWithSpace(
      signals.size(), [n] { return RealTransform(n); },
      [&](std::size_t i, RealTransform& transform) {
        peaks[i] = firstMaxMagnitudeIndex(transform.runApodised(signals[i]), half);
        ++progress;
      },
      static_cast<int>(plan.threads));
  return peaks;
}

// Bins added at a time: few enough to stay in the cache while every transform of a chunk is added.
constexpr std::size_t binsPerBlock = 2048;

// Adds the values at `transforms` to block `block` of the `bins` values of sum in the given order,
// so every bin gets the value a plain loop would give.
void addBlockInOrder(std::complex<float>* out, std::size_t bins, const std::vector<const std::complex<float>*>& transforms,
                     std::size_t block) {
  const std::size_t first = block * binsPerBlock;
  const std::size_t last = std::min(first + binsPerBlock, bins);
  for (const std::complex<float>* in : transforms) {
    for (std::size_t b = first; b < last; ++b) out[b] += in[b];
  }
}

// What the alignment decides for every transform, and the sum of the kept ones over the
// non-negative frequencies.
struct Alignment {
  std::vector<char> kept;
  std::vector<float> mainPeaks;
  ComplexColumn sum;
};

// How one signal's transform joins the sum.
struct AlignmentRule {
  std::size_t n;
  const arma::Col<float>& axis;
  bool filterOn;
  arma::uword refIdx;
  float threshold;
  bool alignMainPeaks;
};

// Decides about signal i and, when it is kept, writes its (aligned) non-negative half into y.
void alignOne(const std::vector<Signal>& signals, const std::vector<arma::uword>& peaks, std::size_t i,
              const AlignmentRule& rule, RealTransform& transform, std::complex<float>* y, Alignment& out) {
  const arma::uword idx = peaks[i];
  const arma::uword idx0 = peaks[0];
  const arma::uword distance = idx > rule.refIdx ? idx - rule.refIdx : rule.refIdx - idx;
  const float df = rule.axis(1) - rule.axis(0);
  if (rule.filterOn && static_cast<float>(distance) * df > rule.threshold) {
    out.mainPeaks[i] = rule.axis(idx);
    return;
  }
  const std::size_t half = nonNegativeBins(rule.n);
  if (rule.alignMainPeaks && idx != idx0) {
    shiftedBins(transform.runApodised(signals[i]), rule.n, idx, idx0, y, half);
  } else {
    transform.runApodised(signals[i], y);
  }
  out.mainPeaks[i] = rule.axis(firstMaxMagnitudeIndex(y, half));
  out.kept[i] = 1;
}

// Leaves out transforms whose main peak lies more than threshold Hz from refIdx (filter on only),
// aligns the kept ones on the main peak of signal 0 when asked, records each signal's main-peak
// frequency, and sums the kept transforms in signal order. A skipped signal keeps the frequency of
// its own main peak, which is why it was left out.
Alignment alignAndSum(const std::vector<Signal>& signals, const std::vector<arma::uword>& peaks,
                      const AlignmentRule& rule, const TransformPlan& plan) {
  const std::size_t count = peaks.size();
  const std::size_t half = nonNegativeBins(rule.n);
  Alignment out{std::vector<char>(count, 0), std::vector<float>(count, 0.0f), ComplexColumn()};
  const std::size_t slotBins = rule.n / 2 + 1;
  std::vector<FftwBins> chunk(plan.chunk);
  for (FftwBins& slot : chunk) slot = allocateBins(slotBins);
  FftwBins sum;
  std::vector<const std::complex<float>*> kept;
  // One region for the whole sum, so that every thread makes its transform's plan and memory once.
  // The first kept transform becomes the sum, taking over its slot (a fresh one replaces it when
  // more chunks follow); the others of a chunk are added block by block.
  chunkedParallelLoop(
      count, chunk.size(), [&rule] { return RealTransform(rule.n); },
      [&](std::size_t i, RealTransform& transform) {
        alignOne(signals, peaks, i, rule, transform, chunk[i % chunk.size()].get(), out);
      },
      [&](std::size_t first, std::size_t size) {
        kept.clear();
        for (std::size_t c = 0; c < size; ++c) {
          if (!out.kept[first + c]) continue;
          if (sum == nullptr) {
            sum = std::move(chunk[c]);
            if (first + size < count) chunk[c] = allocateBins(slotBins);
          } else {
            kept.push_back(chunk[c].get());
          }
        }
      },
      static_cast<long>((half + binsPerBlock - 1) / binsPerBlock),
      [&](long block) { addBlockInOrder(sum.get(), half, kept, static_cast<std::size_t>(block)); },
      static_cast<int>(plan.threads));
  chunk.clear();
  if (sum != nullptr) out.sum = ComplexColumn(sum.get(), half);
  if (out.sum.is_empty()) {
    failOpening(fmt::format("Every signal was left out by the main-peak filter (threshold {} Hz). In the Settings "
                            "tab, clear \"Use automatic filtering rate adjustment\" and raise \"Mean deviation "
                            "threshold (Hz)\" (a negative threshold keeps every signal)",
                            rule.threshold));
  }
  return out;
}

// The indices [first, last) of a band of an ascending axis.
struct Band {
  arma::uword first;
  arma::uword last;

  bool empty() const { return first == last; }
  // The elements of `column` at the band's indices.
  template <typename T>
  arma::Col<T> of(const arma::Col<T>& column) const {
    return empty() ? arma::Col<T>() : arma::Col<T>(column.subvec(first, last - 1));
  }
};

// The indices of the ascending axis whose frequencies, less `offset` in single precision, lie in
// [low, high]: the same indices as a search of every element finds, since subtracting keeps the
// order, without masks over the whole axis.
Band bandOf(const arma::Col<float>& axis, float offset, float low, float high) {
  const float* begin = axis.memptr();
  const float* end = begin + axis.n_elem;
  const float* first = std::partition_point(begin, end, [&](float f) { return f - offset < low; });
  const float* last = std::partition_point(first, end, [&](float f) { return f - offset <= high; });
  return {static_cast<arma::uword>(first - begin), static_cast<arma::uword>(last - begin)};
}

// (head maximum - mean) / (tail maximum - mean) of one signal, when it has a meaning: both maxima
// lie above the mean and the ratio is finite. A signal that holds one value, a single spike (its
// tail lies below its mean) or a signal that rises over time has none.
std::optional<float> signalToNoiseOf(const std::vector<float>& v) {
  double sum = 0.0;
  for (const float value : v) sum += value;
  const float mean = v.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(v.size()));
  // Signals shorter than a window use the values they have.
  const arma::Col<float> head(v.data(), std::min(v.size(), snrHeadWindow));
  const arma::Col<float> tail(v.data() + (v.size() - std::min(v.size(), snrTailWindow)), std::min(v.size(), snrTailWindow));
  const float headMax = head(firstMaxIndex(head));
  const float tailMax = tail(firstMaxIndex(tail));
  if (!(headMax > mean && tailMax > mean)) return std::nullopt;
  const float ratio = (headMax - mean) / (tailMax - mean);
  if (!std::isfinite(ratio)) return std::nullopt;
  return ratio;
}

}  // namespace

Spectrum Processor::preprocessSignals(const std::vector<Signal>& signals, std::atomic<int>& progress,
                                      bool proprietaryDevice, int zeroFill, float& mainFrequency, bool& hasSpectralLine,
                                      std::vector<float>* mainPeakFrequencies, Settings& settings,
                                      std::optional<std::size_t> memoryAvailable) {
  const std::size_t n = signals.size();
  checkUniformRecording(signals);
  checkSamplingInterval(signals, proprietaryDevice);
  checkSignalsVary(signals);
  const Signal& first = signals.at(0);
  const std::size_t length = zeroFilledLength(first.values.size(), zeroFill, settings.fastZeroExtension);

  // Time axes given in microseconds but labelled as seconds. The unit is switched only once the
  // opening is known to fit, so that a refused opening leaves the settings as they were.
  const double firstScale = timeScales.at(settings.timeUnits);
  const auto firstRate = static_cast<float>(firstScale / (first.time.at(1) - first.time.at(0)));
  const bool toMicroseconds = firstRate < unitSwitchRate && settings.timeUnits == "s";
  const std::string units = toMicroseconds ? "us" : settings.timeUnits;
  // The shared frequency axis is made at this rate, from signal 0's single-precision times.
  const float scale = timeScales.at(units);
  const float rate = scale / (static_cast<float>(first.time.at(1)) - static_cast<float>(first.time.at(0)));

  checkFrequencyAxis(signals, zeroFill, length, rate, settings, proprietaryDevice);
  const TransformPlan plan = planRecording(signals, zeroFill, length, rate, settings, memoryAvailable);
  if (toMicroseconds) {
    settings.timeUnits = units;
    spdlog::warn("Time untis changed from 's' to 'us'");
  }

  if (settings.autoFilteringRate) {
    settings.meanStdThreshold =
        static_cast<float>(n) < settings.autoFilteringThreshold ? filterOffThreshold : filterOnThreshold;
  }

  // Only the non-negative frequencies are looked at; one more bin keeps df = axis(1) - axis(0)
  // defined for a transform of two points.
  const arma::Col<float> axis =
      Math::fftfreq(static_cast<int>(length), rate).head(std::min(length, nonNegativeBins(length) + 1));

  const std::vector<arma::uword> peaks = mainPeaksLoop(signals, length, progress, plan);

  const bool filterOn = settings.meanStdThreshold > 0.0f;
  arma::uword refIdx = 0;
  if (filterOn) {
    std::uint64_t total = 0;
    for (const arma::uword idx : peaks) total += idx;
    refIdx = static_cast<arma::uword>(total / n);
  }

  const AlignmentRule rule{length, axis, filterOn, refIdx, settings.meanStdThreshold, settings.alignMainPeaks};
  Alignment alignment = alignAndSum(signals, peaks, rule, plan);
  if (mainPeakFrequencies != nullptr) *mainPeakFrequencies = alignment.mainPeaks;
  ComplexColumn sum = std::move(alignment.sum);

  const auto divisor = static_cast<float>(n);
  sum.for_each([divisor](std::complex<float>& v) { v /= divisor; });

  // Every band below lies at positive frequencies.
  const arma::Col<float> positiveAxis = axis.head(sum.n_elem);
  if (proprietaryDevice) {
    const int cut =
        Math::findNearestNeighbourIndex(proprietaryLowCut, arma::conv_to<std::vector<float>>::from(positiveAxis));
    if (cut > 0) sum.head(static_cast<arma::uword>(cut)).zeros();
  }

  const Band searchBand = bandOf(positiveAxis, 0.0f, kMainLineSearchLow, kMainLineSearchHigh);
  if (searchBand.empty()) {
    failSearchBand(rate, length, settings, proprietaryDevice);
  }
  mainFrequency = mainFreqBalanced(searchBand.of(positiveAxis), magnitudes(searchBand.of(sum)));
  hasSpectralLine = std::abs(mainFrequency - positiveAxis(firstMaxMagnitudeIndex(sum.memptr(), sum.n_elem))) <
                    spectralLineTolerance;

  const Band band = bandOf(positiveAxis, mainFrequency, kResultBandLow, kResultBandHigh);
  ComplexColumn values = band.of(sum);
  const arma::Col<float> valueMagnitudes = magnitudes(values);
  const std::complex<float> largest(valueMagnitudes(firstMaxIndex(valueMagnitudes)), 0.0f);
  values.for_each([&largest](std::complex<float>& v) { v /= largest; });
  const arma::Col<float> shifted = band.of(positiveAxis) - mainFrequency;
  return Spectrum(arma::conv_to<std::vector<float>>::from(shifted),
                  arma::conv_to<std::vector<std::complex<float>>>::from(values));
}

float Processor::mainFreqBalanced(arma::Col<float> freqs, arma::Col<float> values) {
  const float threshold = static_cast<float>((2.0 * values.max()) / 3.0);
  const arma::uvec reaching = arma::find(values >= threshold);
  if (reaching.is_empty()) throw std::logic_error("No value reaches two thirds of the maximum");
  return freqs((reaching.front() + reaching.back()) / 2);
}

// Each signal's ratio is made on its own thread; the ratios that have a meaning are added in
// signal order.
float Processor::signalToNoise(const std::vector<Signal>& signals) {
  if (signals.empty()) return 0.0f;
  std::vector<std::optional<float>> ratios(signals.size());
  parallelFor(static_cast<long>(signals.size()), [&](long i) {
    ratios[static_cast<std::size_t>(i)] = signalToNoiseOf(signals[static_cast<std::size_t>(i)].values);
  });
  double total = 0.0;
  std::size_t meaningful = 0;
  for (const std::optional<float>& ratio : ratios) {
    if (!ratio) continue;
    total += *ratio;
    ++meaningful;
  }
  return meaningful == 0 ? 0.0f : static_cast<float>(total / static_cast<double>(meaningful));
}
