#include <gtest/gtest.h>

#include <omp.h>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_policy.h"
#include "processing/processor.h"
#include "processing/transform_memory.h"
#include "synthetic_signals.h"
#include "support/log_capture.h"
#include "support/peak_memory.h"

namespace {

using synthetic::Line;
using synthetic::SignalShape;

constexpr double rate = 5000.0;  // samples per second of the shapes below

using TestSupport::LogCapture;

struct Outcome {
  Spectrum spectrum;
  float mainFrequency = -1.0f;
  bool hasSpectralLine = false;
  std::vector<float> mainPeaks;
  int progress = 0;
};

Outcome preprocess(const std::vector<Signal>& signals, Settings& settings, int zeroFill, bool proprietary = false,
                   std::size_t memoryAvailable = availableMemory()) {
  Outcome out;
  std::atomic<int> progress{0};
  out.spectrum = Processor::preprocessSignals(signals, progress, proprietary, zeroFill, out.mainFrequency,
                                              out.hasSpectralLine, &out.mainPeaks, settings, memoryAvailable);
  out.progress = progress.load();
  return out;
}

// A steady line exactly on transform bin `bin` of n points at 5000 samples per second.
Line onBin(int bin, int n, double amplitude = 1.0) { return Line{bin * rate / n, amplitude}; }

SignalShape steady(std::vector<Line> lines, int samples) {
  SignalShape shape;
  shape.lines = std::move(lines);
  shape.samples = samples;
  shape.dt = 1.0 / rate;
  shape.decayTime = 1e9;
  return shape;
}

float largestMagnitude(const Spectrum& s) {
  const std::vector<float> m = s.getAbsValues();
  return *std::max_element(m.begin(), m.end());
}

float spacing(const Spectrum& s) { return (s.freqs.back() - s.freqs.front()) / static_cast<float>(s.size() - 1); }

TEST(Preprocessing, AveragesASyntheticRecordingAroundItsMainLine) {
  SignalShape shape;
  shape.lines = {{1924.0, 1.0}, {1817.0, 0.3}, {1831.0, 0.3}};  // main line and a doublet, J = 14 Hz
  shape.samples = 1024;
  shape.dt = 1.0 / rate;
  shape.decayTime = 0.08;
  shape.noise = 0.05;
  const std::vector<Signal> signals = synthetic::makeRecording(8, shape, 0.1);
  Settings settings;

  const Outcome out = preprocess(signals, settings, 3072);  // 4096 points, 1.22 Hz per bin
  const float df = static_cast<float>(rate / 4096);

  EXPECT_NEAR(out.mainFrequency, 1924.0f, df);
  EXPECT_TRUE(out.hasSpectralLine);
  EXPECT_EQ(out.progress, 8);
  ASSERT_EQ(out.mainPeaks.size(), 8u);
  for (const float f : out.mainPeaks) EXPECT_NEAR(f, 1924.0f, 2 * df);

  ASSERT_GT(out.spectrum.size(), 100u);
  EXPECT_GE(out.spectrum.freqs.front(), -250.0f);
  EXPECT_LT(out.spectrum.freqs.front(), -250.0f + df);
  EXPECT_LE(out.spectrum.freqs.back(), 100.0f);
  EXPECT_GT(out.spectrum.freqs.back(), 100.0f - df);
  EXPECT_TRUE(std::is_sorted(out.spectrum.freqs.begin(), out.spectrum.freqs.end()));
  EXPECT_FLOAT_EQ(largestMagnitude(out.spectrum), 1.0f);
  EXPECT_NEAR(out.spectrum.freqOfMax(), 0.0f, df);
  // The doublet stands out around -100 Hz.
  EXPECT_GT(out.spectrum.getAbsAt(-107.0f), 0.1f);
  EXPECT_GT(out.spectrum.getAbsAt(-93.0f), 0.1f);
}

// The transforms are summed in chunks on several threads; every bin must still get the sum a plain
// loop in signal order gives, and no chunk boundary may lose or repeat a signal.
TEST(Preprocessing, GivesTheSameBitsWithAnyNumberOfThreads) {
  SignalShape shape;
  shape.lines = {{1924.0, 1.0}, {1817.0, 0.3}, {1831.0, 0.3}};
  shape.samples = 512;
  shape.dt = 1.0 / rate;
  shape.decayTime = 0.08;
  shape.noise = 0.05;
  const std::vector<Signal> signals = synthetic::makeRecording(150, shape, 2.0);  // drifting lines: shifts both ways
  for (const bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "main-peak filter on" : "filter off");
    Settings base;
    base.autoFilteringRate = false;
    base.meanStdThreshold = filter ? 10.0f : -1.0f;
    std::vector<Outcome> outcomes;
    std::vector<float> signalToNoise;
    for (const int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      Settings settings = base;
      outcomes.push_back(preprocess(signals, settings, 1536));
      signalToNoise.push_back(Processor::signalToNoise(signals));
    }
    omp_set_num_threads(omp_get_num_procs());
    for (std::size_t t = 1; t < outcomes.size(); ++t) {
      EXPECT_EQ(outcomes[t].spectrum.freqs, outcomes[0].spectrum.freqs);
      EXPECT_EQ(outcomes[t].spectrum.values, outcomes[0].spectrum.values);
      EXPECT_EQ(outcomes[t].mainPeaks, outcomes[0].mainPeaks);
      EXPECT_EQ(outcomes[t].mainFrequency, outcomes[0].mainFrequency);
      EXPECT_EQ(signalToNoise[t], signalToNoise[0]);
    }
  }
}

TEST(Preprocessing, SwitchesSecondsToMicrosecondsForAnImplausiblyLowRate) {
  // Times 0, 100, 200, ... labelled as seconds: a rate of 0.01 per second.
  SignalShape shape = steady({{1924.0, 1.0}}, 256);
  shape.dt = 100.0;
  shape.ticksPerSecond = 1e6;
  Settings settings;
  LogCapture log;

  const Outcome out = preprocess({synthetic::makeSignal(shape), synthetic::makeSignal(shape)}, settings, 768);

  EXPECT_EQ(settings.timeUnits, "us");
  EXPECT_EQ(log.count("Time untis changed from 's' to 'us'"), 1);
  EXPECT_NEAR(spacing(out.spectrum), 10000.0f / 1024, 1e-3);  // the axis uses 1e6 / 100
  EXPECT_NEAR(out.mainFrequency, 1924.0f, 10000.0f / 1024);
}

TEST(Preprocessing, KeepsTheUnitsForAPlausibleRateOrAnotherUnit) {
  struct Case {
    std::string units;
    double dt;
    double ticksPerSecond;
  };
  for (const Case& c : {Case{"s", 0.0002, 1.0}, Case{"us", 100.0, 1e6}}) {
    SCOPED_TRACE(c.units);
    SignalShape shape = steady({{1924.0, 1.0}}, 256);
    shape.dt = c.dt;
    shape.ticksPerSecond = c.ticksPerSecond;
    Settings settings;
    settings.timeUnits = c.units;
    LogCapture log;
    preprocess({synthetic::makeSignal(shape)}, settings, 0);
    EXPECT_EQ(settings.timeUnits, c.units);
    EXPECT_EQ(log.count("Time untis"), 0);
  }
}

TEST(Preprocessing, SetsTheAutomaticFilterThresholdFromTheNumberOfSignals) {
  struct Case {
    bool automatic;
    int signals;
    float threshold;
  };
  const Signal tiny = synthetic::makeSignal(steady({onBin(10, 32)}, 32));
  for (const Case& c : {Case{true, 699, -1.0f}, Case{true, 700, 0.15f}, Case{false, 700, -0.1f}}) {
    SCOPED_TRACE(c.signals);
    Settings settings;
    settings.autoFilteringRate = c.automatic;
    const Outcome out = preprocess(std::vector<Signal>(c.signals, tiny), settings, 0);
    EXPECT_EQ(settings.meanStdThreshold, c.threshold);
    EXPECT_EQ(out.progress, c.signals);
  }
}

TEST(Preprocessing, ZeroFillsToTheExpectedTransformLength) {
  struct Case {
    int samples;
    int zeroFill;
    bool fast;
    double length;
  };
  for (const Case& c : {Case{256, 1000, true, 2048}, Case{256, 768, true, 1024}, Case{256, 1000, false, 1256},
                        Case{4096, 100000, true, 131072}}) {
    SCOPED_TRACE(c.length);
    Settings settings;
    settings.fastZeroExtension = c.fast;
    const Outcome out = preprocess({synthetic::makeSignal(steady({{1924.0, 1.0}}, c.samples))}, settings, c.zeroFill);
    EXPECT_NEAR(spacing(out.spectrum), rate / c.length, 1e-3 * rate / c.length);
  }
}

TEST(Preprocessing, LeavesOutSignalsWhosePeakIsFarFromTheReference) {
  // 256 points, 19.53 Hz per bin. Peaks at 100, 100, 110, 90: the reference is 100 and the last
  // two lie 195 Hz away on either side, beyond the threshold of 100 Hz.
  const int n = 256;
  std::vector<Signal> signals;
  for (const int bin : {100, 100, 110, 90}) signals.push_back(synthetic::makeSignal(steady({onBin(bin, n)}, n)));
  Settings settings;
  settings.autoFilteringRate = false;
  settings.meanStdThreshold = 100.0f;

  const Outcome all = preprocess(signals, settings, 0);
  const Outcome kept = preprocess({signals[0], signals[1]}, settings, 0);

  ASSERT_EQ(all.spectrum.size(), kept.spectrum.size());
  for (std::size_t k = 0; k < all.spectrum.size(); ++k) {
    EXPECT_NEAR(std::abs(all.spectrum.values[k] - kept.spectrum.values[k]), 0.0f, 1e-6f);
  }
  EXPECT_EQ(all.mainFrequency, kept.mainFrequency);
  // A skipped signal reports where its own main peak was.
  const float df = static_cast<float>(rate / n);
  ASSERT_EQ(all.mainPeaks.size(), 4u);
  EXPECT_NEAR(all.mainPeaks[2], 110 * df, 1e-3);
  EXPECT_NEAR(all.mainPeaks[3], 90 * df, 1e-3);
}

// The filter leaves out a signal whose main peak lies more than the threshold from the reference:
// one exactly at the threshold is kept. At 4096 samples per second and 256 points a bin is exactly
// 16 Hz; peaks on bins 100, 100, 101 and 99 put the reference on bin 100 and two signals one bin away.
TEST(Preprocessing, KeepsASignalExactlyAtTheFilterThreshold) {
  const int n = 256;
  std::vector<Signal> signals;
  for (const int bin : {100, 100, 101, 99}) {
    SignalShape shape = steady({{bin * 16.0, 1.0}}, n);
    shape.dt = 1.0 / 4096;
    signals.push_back(synthetic::makeSignal(shape));
  }
  const auto withThreshold = [&signals](float threshold) {
    Settings settings;
    settings.autoFilteringRate = false;
    settings.meanStdThreshold = threshold;
    return preprocess(signals, settings, 0).spectrum;
  };
  const Spectrum all = withThreshold(1000.0f);
  const Spectrum atThreshold = withThreshold(16.0f);
  const Spectrum belowThreshold = withThreshold(15.5f);
  EXPECT_EQ(atThreshold.values, all.values);
  EXPECT_NE(belowThreshold.values, all.values);
}

// The main-peak search of an even-length transform leaves out the Nyquist bin, which belongs to the
// negative frequencies: 1024 samples at 4096 per second of (-1)^k (a line at 2048 Hz, twice as
// strong once apodised) and a line on bin 481 give the main line at 1924 Hz, not at -2048 Hz.
TEST(Preprocessing, SeeksTheMainPeakBelowTheNyquistBin) {
  SignalShape shape = steady({{2048.0, 1.0}, {1924.0, 1.0}}, 1024);
  shape.dt = 1.0 / 4096;
  Settings settings;
  const Outcome out = preprocess({synthetic::makeSignal(shape)}, settings, 0);
  EXPECT_EQ(out.mainPeaks.at(0), 1924.0f);
  EXPECT_EQ(out.mainFrequency, 1924.0f);
  EXPECT_TRUE(out.hasSpectralLine);
}

// The message of an opening error that tells what to change, and that it was logged as an error.
// Returns the message.
std::string expectOpeningError(const std::vector<Signal>& signals, Settings& settings,
                               const std::vector<std::string>& parts, bool proprietary = false) {
  LogCapture log("%l %v");
  try {
    preprocess(signals, settings, 0, proprietary);
    ADD_FAILURE() << "expected std::runtime_error";
  } catch (const std::runtime_error& e) {
    for (const std::string& part : parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    EXPECT_EQ(log.count(std::string("error ") + e.what()), 1) << log.text();
    return e.what();
  }
  return "";
}

TEST(Preprocessing, FailsClearlyWhenTheFilterLeavesOutEverySignal) {
  const int n = 256;
  Settings settings;
  settings.autoFilteringRate = false;
  settings.meanStdThreshold = 1.0f;
  const std::vector<Signal> signals = {synthetic::makeSignal(steady({onBin(100, n)}, n)),
                                       synthetic::makeSignal(steady({onBin(110, n)}, n))};
  // The message names the settings to change by their labels in the Settings tab.
  expectOpeningError(signals, settings,
                     {"main-peak filter", "Settings tab", "Use automatic filtering rate adjustment",
                      "Mean deviation threshold (Hz)"});
}

TEST(Preprocessing, FailsClearlyWhenNoFrequencyLiesInTheMainLineSearchBand) {
  // 2000 samples per second reach 1000 Hz only.
  SignalShape shape = steady({{400.0, 1.0}}, 256);
  shape.dt = 1.0 / 2000.0;
  Settings settings;
  expectOpeningError({synthetic::makeSignal(shape)}, settings,
                     {"between 1500 and 2500 Hz", "sampled at 2000 Hz, which is too low"});
}

// Bins more than 1000 Hz apart leave at most one in the search band: one exactly on either end of
// the band lies in it, and the main line is found there (8 samples, bins as far apart as the line's
// frequency).
TEST(Preprocessing, AcceptsABinExactlyOnEitherEndOfTheSearchBand) {
  for (const double line : {1500.0, 2500.0}) {
    SCOPED_TRACE(line);
    SignalShape shape = steady({{line, 1.0}}, 8);
    shape.dt = 1.0 / (8.0 * line);
    Settings settings;
    const Outcome out = preprocess({synthetic::makeSignal(shape)}, settings, 0);
    EXPECT_EQ(out.mainFrequency, static_cast<float>(line));
  }
}

// Times in seconds read as microseconds make the rate a million times too high: the bins are then
// wider than the search band. When the rate in seconds would do, the message names the setting.
TEST(Preprocessing, SaysTheRateIsTooHighAndNamesTheTimeUnitsWhenSecondsWouldDo) {
  struct Case {
    double dt;
    bool proprietary;
    std::string rate;
    bool namesTheSetting;
  };
  for (const Case& c : {Case{1.0 / 4096, false, "4096000000", true}, Case{1.0 / 4096, true, "4096000000", false},
                        Case{std::ldexp(1.0, -32), false, "4294967296000000", false}}) {
    SCOPED_TRACE(c.rate);
    SignalShape shape = steady({{1924.0, 1.0}}, 256);
    shape.dt = c.dt;
    Settings settings;
    settings.timeUnits = "us";
    const std::string message = expectOpeningError({synthetic::makeSignal(shape)}, settings,
                                                   {"sampled at " + c.rate + " Hz, which is too high"}, c.proprietary);
    const std::string remedy = ". The times are read with 'Time units' set to 'us': for files whose times are in "
                               "seconds, set 'Time units' to 's' in the Settings tab";
    EXPECT_EQ(message.find(remedy) != std::string::npos, c.namesTheSetting) << message;
  }
}

// A proprietary file whose time span is shorter than its number of samples puts every sample at
// time 0: the message says so, naming the file, instead of giving an infinite rate.
TEST(Preprocessing, SaysWhatIsWrongWithAFileWhoseSamplesShareOneTime) {
  const Signal good = synthetic::makeSignal(steady({{1924.0, 1.0}}, 256));
  Signal sameTime = good;
  std::fill(sameTime.time.begin(), sameTime.time.end(), 0.0);
  sameTime.source = "/recording/signal_000";
  Settings settings;
  expectOpeningError({sameTime}, settings,
                     {"signal_000 cannot be opened: its first two samples lie at the times 0 and 0, so it has no "
                      "sampling rate: the time span in the file's header is shorter than its number of samples"},
                     true);
  Signal backwards = good;
  std::reverse(backwards.time.begin(), backwards.time.end());
  const std::string message =
      expectOpeningError({backwards}, settings, {"Signal 0 cannot be opened", "so it has no sampling rate"});
  EXPECT_EQ(message.find("header"), std::string::npos) << message;
  EXPECT_EQ(settings.timeUnits, Settings{}.timeUnits);
}

TEST(Preprocessing, AlignsMainPeaksOnSignalZero) {
  // Signal 1 peaks 3 bins above signal 0.
  const int n = 256;
  const float df = static_cast<float>(rate / n);
  const std::vector<Signal> signals = {synthetic::makeSignal(steady({onBin(100, n)}, n)),
                                       synthetic::makeSignal(steady({onBin(103, n)}, n))};
  Settings aligned;
  aligned.alignMainPeaks = true;
  const Outcome on = preprocess(signals, aligned, 0);
  EXPECT_NEAR(on.mainPeaks.at(0), 100 * df, 1e-3);
  EXPECT_NEAR(on.mainPeaks.at(1), 100 * df, 1e-3);
  EXPECT_NEAR(on.mainFrequency, 100 * df, 1e-3);
  EXPECT_TRUE(on.hasSpectralLine);

  Settings apart;
  const Outcome off = preprocess(signals, apart, 0);
  EXPECT_NEAR(off.mainPeaks.at(1), 103 * df, 1e-3);
  EXPECT_FALSE(off.hasSpectralLine);  // two separate lines; the balanced centre lies between them
}

// 256 points, 19.53 Hz per bin: the largest bin at or below 400 Hz is bin 20 (390.6 Hz).
constexpr int kCutBins = 256;

// One signal with the main line on bin 98 and a line three times as strong on `lowBin`.
Outcome withLowLine(int lowBin, bool proprietary) {
  Settings settings;
  const Signal s = synthetic::makeSignal(steady({onBin(98, kCutBins), onBin(lowBin, kCutBins, 3.0)}, kCutBins));
  return preprocess({s}, settings, 0, proprietary);
}

TEST(Preprocessing, CutsLowFrequenciesOfTheProprietaryDevice) {
  // The strong low line hides the main line unless cut: bins below bin 20 are cut, bin 20 stays.
  struct Case {
    int lowBin;
    bool proprietary;
    bool line;
  };
  for (const Case& c : {Case{10, false, false}, Case{19, true, true}, Case{20, true, false}}) {
    SCOPED_TRACE(c.lowBin);
    const Outcome out = withLowLine(c.lowBin, c.proprietary);
    EXPECT_EQ(out.hasSpectralLine, c.line);
    EXPECT_NEAR(out.mainFrequency, 98 * rate / kCutBins, 1e-3);
  }
}

// The cut zeroes the low line at positive frequencies only; its mirror at negative frequencies
// keeps its full strength and would outweigh the main line if the strongest bin were sought there.
TEST(Preprocessing, SeeksTheStrongestBinAtNonNegativeFrequenciesSinceTheCutLeavesTheLowLinesMirror) {
  EXPECT_TRUE(withLowLine(10, true).hasSpectralLine);
}

TEST(Preprocessing, ReportsNoSpectralLineWhenTheStrongestBinIsOneHertzAway) {
  // 4096 samples at 4096 per second: bins of exactly 1 Hz. Lines on bins 1900 and 1902 (weaker)
  // put the balanced centre on 1901, exactly 1 Hz from the strongest bin.
  struct Case {
    std::vector<Line> lines;
    float mainFrequency;
    bool line;
  };
  for (const Case& c : {Case{{{1900.0, 1.0}}, 1900.0f, true}, Case{{{1900.0, 1.0}, {1902.0, 0.8}}, 1901.0f, false}}) {
    SCOPED_TRACE(c.lines.size());
    SignalShape shape = steady(c.lines, 4096);
    shape.dt = 1.0 / 4096;
    Settings settings;
    const Outcome out = preprocess({synthetic::makeSignal(shape)}, settings, 0);
    EXPECT_EQ(out.mainFrequency, c.mainFrequency);
    EXPECT_EQ(out.mainPeaks.at(0), 1900.0f);
    EXPECT_EQ(out.hasSpectralLine, c.line);
  }
}

TEST(Preprocessing, RejectsRecordingsWhoseSignalsDiffer) {
  const int n = 256;
  const Signal good = synthetic::makeSignal(steady({{1924.0, 1.0}}, n));
  Signal shorter = synthetic::makeSignal(steady({{1924.0, 1.0}}, n - 1));
  SignalShape slowShape = steady({{1924.0, 1.0}}, n);
  slowShape.dt *= 1.01;
  const Signal slower = synthetic::makeSignal(slowShape);

  // Signals read from files are named by their file names.
  std::vector<Signal> read = {good, good, shorter};
  for (std::size_t i = 0; i < read.size(); ++i) read[i].source = "/recording/signal_00" + std::to_string(i) + ".csv";

  struct Case {
    std::vector<Signal> signals;
    std::string names;
  };
  for (const Case& c : {Case{{good, good, shorter}, "Signal 2 has 255 samples, but Signal 0 has 256"},
                        Case{{good, slower, shorter}, "Signal 1 is sampled every"},
                        Case{read, "signal_002.csv has 255 samples, but signal_000.csv has 256: the signals"}}) {
    Settings settings;
    try {
      preprocess(c.signals, settings, 0);
      ADD_FAILURE() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
    EXPECT_EQ(settings.meanStdThreshold, Settings{}.meanStdThreshold);  // a rejected recording changes nothing
  }
}

TEST(Preprocessing, ReportsBadInputAsExceptions) {
  const Signal good = synthetic::makeSignal(steady({{1924.0, 1.0}}, 256));
  Signal brokenTimes = good;
  brokenTimes.time.resize(2);  // fails inside the parallel transform loop
  Settings unknownUnits;
  unknownUnits.timeUnits = "ms";
  Settings settings;

  EXPECT_THROW(preprocess({}, settings, 0), std::out_of_range);
  EXPECT_THROW(preprocess({good}, unknownUnits, 0), std::out_of_range);
  EXPECT_THROW(preprocess({good}, settings, -1), std::invalid_argument);
  EXPECT_ANY_THROW(preprocess({good, brokenTimes, good}, settings, 0));
}

// How far the resident memory of the process grows while `work` runs, from the kernel's peak
// figure reset before it; empty where the kernel does not reset it.
template <typename Work>
std::optional<std::size_t> residentGrowth(Work&& work) {
  const auto peak = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0ul;
  };
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const std::size_t before = peak();
  work();
  const std::size_t after = peak();
  if (before == 0) return std::nullopt;
  return after - before;
}

using TestSupport::kMiB;

// Signals of 4096 samples whose transforms have 2^20 points.
constexpr std::size_t kLongTransform = std::size_t{1} << 20;
constexpr int kLongZeroFill = static_cast<int>(kLongTransform) - 4096;

std::vector<Signal> longTransformRecording(int count) {
  SignalShape shape = steady({{1924.0, 1.0}, {1817.0, 0.3}, {1831.0, 0.3}}, 4096);
  shape.decayTime = 0.08;
  shape.noise = 0.05;
  std::vector<Signal> signals = synthetic::makeRecording(count, shape, 2.0);
  for (std::size_t i = 0; i < signals.size(); ++i) signals[i].source = fmt::format("/data/doublet/signal_{:03}.csv", i);
  return signals;
}

// The memory decides how many threads transform at once; the result is the same in every bit, and
// the process grows by about the memory planned for those threads.
TEST(PreprocessingMemory, RunsOnAsManyThreadsAsTheMemoryAvailableHolds) {
  const std::vector<Signal> signals = longTransformRecording(24);
  Settings base;
  base.autoFilteringRate = false;
  base.meanStdThreshold = -1.0f;
  base.alignMainPeaks = true;  // drifting lines: shifts both ways, with bins of each thread's own
  const TransformMemory memory = transformMemory(kLongTransform, true);

  omp_set_num_threads(1);
  Settings one = base;
  const Outcome reference = preprocess(signals, one, kLongZeroFill, false, std::numeric_limits<std::size_t>::max());
  omp_set_num_threads(8);
  for (const std::size_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Settings settings = base;
    LogCapture log;
    Outcome out;
    const std::optional<std::size_t> growth = residentGrowth(
        [&] { out = preprocess(signals, settings, kLongZeroFill, false, 2 * memory.bytes(threads, threads)); });

    EXPECT_EQ(log.count(fmt::format("Transforms of {} points: threads {},", kLongTransform, threads)), 1) << log.text();
    EXPECT_EQ(out.spectrum.freqs, reference.spectrum.freqs);
    EXPECT_EQ(out.spectrum.values, reference.spectrum.values);
    EXPECT_EQ(out.mainPeaks, reference.mainPeaks);
    EXPECT_EQ(out.mainFrequency, reference.mainFrequency);
    EXPECT_EQ(out.progress, 24);
#if !defined(__SANITIZE_ADDRESS__)  // whose allocator keeps freed blocks
    // A new thread's first blocks may stay in a heap of its own once it is done: the growth is
    // bounded by what two more threads would take, far below what every core would.
    if (growth) {
      EXPECT_LT(*growth, memory.bytes(threads + 2, threads + 2));
    }
#endif
  }
  omp_set_num_threads(omp_get_num_procs());
}

// When not even one thread's transform fits, the opening ends at once with a message that says
// what to change, and nothing of it is allocated or changed.
TEST(PreprocessingMemory, RefusesBeforeAllocatingWhenNotEvenOneTransformFits) {
  const std::vector<Signal> signals = longTransformRecording(2);
  const std::size_t needed = transformMemory(kLongTransform, false).bytes(1, 1);
  const std::size_t available = needed;  // half of it may be used
  Settings settings;  // the automatic filter would rewrite the threshold
  std::atomic<int> progress{0};
  float mainFrequency = -1.0f;
  bool hasSpectralLine = true;
  std::vector<float> mainPeaks{7.0f};
  std::string message;

  const std::optional<std::size_t> growth = residentGrowth([&] {
    try {
      Processor::preprocessSignals(signals, progress, false, kLongZeroFill, mainFrequency, hasSpectralLine, &mainPeaks,
                                   settings, available);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  });

  for (const std::string& part :
       {std::string("/data/doublet"), fmt::format("{} points", kLongTransform), memoryText(needed),
        memoryText(available / 2), memoryText(available), std::string("lower 'Zero extension power' in the Settings tab")}) {
    EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
  }
  EXPECT_EQ(progress.load(), 0);
  EXPECT_EQ(mainFrequency, -1.0f);
  EXPECT_TRUE(hasSpectralLine);
  EXPECT_EQ(mainPeaks, std::vector<float>{7.0f});
  EXPECT_EQ(settings.meanStdThreshold, Settings{}.meanStdThreshold);
  if (growth) {
    EXPECT_LT(*growth, 4 * kMiB);  // a thread's input alone would take 4 MiB
  }
}

// Signals like those of examples/doublet_text: 4,096 samples at 4,096 Hz, the line at 1,925 Hz.
Signal exampleLikeSignal() {
  SignalShape shape = steady({{1925.0, 1.0}}, 4096);
  shape.dt = 1.0 / 4096.0;
  Signal signal = synthetic::makeSignal(shape);
  signal.source = "/data/doublet/signal_000.csv";
  return signal;
}

// What a refused opening leaves: the message, and proof that nothing was transformed or changed.
struct Refusal {
  std::string message;
  int progress = 0;
  Settings settings;
};

Refusal refusal(const std::vector<Signal>& signals, Settings settings, int zeroFill, std::size_t memoryAvailable) {
  Refusal out;
  std::atomic<int> progress{0};
  float mainFrequency = -1.0f;
  bool hasSpectralLine = false;
  try {
    Processor::preprocessSignals(signals, progress, false, zeroFill, mainFrequency, hasSpectralLine, nullptr, settings,
                                 memoryAvailable);
  } catch (const std::runtime_error& e) {
    out.message = e.what();
  }
  out.progress = progress.load();
  out.settings = settings;
  return out;
}

// Zero fills whose frequency step is finer than the single-precision axis holds evenly spaced are
// refused at once, before the memory is even planned (none is offered here) and before the
// automatic filter or the time units are rewritten; coarser ones open as before.
TEST(PreprocessingFrequencyStep, RefusesStepsTooFineForSinglePrecisionFrequencies) {
  const std::vector<Signal> signals{exampleLikeSignal(), exampleLikeSignal()};
  for (const int zeroFill : {10000000, 100000000, 1000000000}) {
    SCOPED_TRACE(zeroFill);
    const Refusal out = refusal(signals, Settings{}, zeroFill, 0);
    for (const std::string& part : {std::string("'Zero extension power'"), fmt::format("{} samples", zeroFill),
                                   std::string("/data/doublet"), std::string("Hz apart"),
                                   std::string("this recording takes at most 6")}) {
      EXPECT_NE(out.message.find(part), std::string::npos) << part << " in: " << out.message;
    }
    EXPECT_EQ(out.progress, 0);
    EXPECT_EQ(out.settings.meanStdThreshold, Settings{}.meanStdThreshold);
  }
  const Refusal step = refusal(signals, Settings{}, 10000000, 0);
  EXPECT_NE(step.message.find("0.000244 Hz apart"), std::string::npos) << step.message;

  // Times in microseconds labelled as seconds are refused the same way, and the unit is not switched.
  Signal slow = exampleLikeSignal();
  for (double& t : slow.time) t *= 1e6;
  const Refusal labelled = refusal({slow}, Settings{}, 10000000, 0);
  EXPECT_NE(labelled.message.find("'Zero extension power'"), std::string::npos) << labelled.message;
  EXPECT_EQ(labelled.settings.timeUnits, "s");

  for (const int zeroFill : {100000, 1000000}) {
    SCOPED_TRACE(zeroFill);
    Settings settings;
    const Outcome out = preprocess(signals, settings, zeroFill);
    EXPECT_NEAR(out.mainFrequency, 1925.0f, 0.05f);
    EXPECT_EQ(out.progress, 2);
  }
}

// A rate whose band cannot hold the proton line opens at no power: that reason comes at once,
// before anything is transformed, at a power whose step would also be too fine, and no largest
// power is named.
TEST(PreprocessingFrequencyStep, ARateBelowTheSearchBandIsToldSoAtEveryPower) {
  Signal slow = exampleLikeSignal();
  for (std::size_t i = 0; i < slow.time.size(); ++i) slow.time[i] = static_cast<double>(i) / 1000.0;
  for (const int zeroFill : {100000, 10000000}) {
    SCOPED_TRACE(zeroFill);
    const Refusal out = refusal({slow, slow}, Settings{}, zeroFill, 0);
    EXPECT_NE(out.message.find("between 1500 and 2500 Hz"), std::string::npos) << out.message;
    EXPECT_NE(out.message.find("sampled at 1000 Hz, which is too low"), std::string::npos) << out.message;
    EXPECT_EQ(out.message.find("takes at most"), std::string::npos) << out.message;
    EXPECT_EQ(out.progress, 0);
  }
}

// A signal of the example's times and source whose every sample holds `value`.
Signal flatSignal(float value) {
  Signal signal = exampleLikeSignal();
  signal.values.assign(signal.values.size(), value);
  return signal;
}

// Signals that each hold one value, the same or not, have no spectrum: the opening is refused
// before anything is transformed or changed. One signal that varies is enough to open.
TEST(Preprocessing, RefusesARecordingWhoseEverySignalHoldsOneValue) {
  struct Case {
    const char* name;
    std::vector<Signal> signals;
    std::string told;  // empty: opens
  };
  const Case cases[] = {
      {"every signal 1.5",
       {flatSignal(1.5f), flatSignal(1.5f), flatSignal(1.5f)},
       "Every one of the 3 signals of /data/doublet holds a single value in all its samples (signal_000.csv holds "
       "1.5): signals that do not vary hold no spectrum, the probe recorded an offset only; check the probe and the "
       "recording's files"},
      {"each signal its own value",
       {flatSignal(0.0f), flatSignal(2.0f), flatSignal(-3.0f)},
       "Every one of the 3 signals of /data/doublet holds a single value in all its samples (signal_000.csv holds 0)"},
      {"a single signal", {flatSignal(0.0f)}, "The only signal of /data/doublet holds a single value"},
      {"one signal that varies", {flatSignal(1.5f), exampleLikeSignal(), flatSignal(1.5f)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Refusal out = refusal(c.signals, Settings{}, 0, availableMemory());
    if (c.told.empty()) {
      EXPECT_EQ(out.message, "");
      EXPECT_EQ(out.progress, 3);
      continue;
    }
    EXPECT_EQ(out.message.rfind(c.told, 0), 0u) << out.message;
    EXPECT_EQ(out.progress, 0);
    EXPECT_EQ(out.settings, Settings{});
  }
}

// The stages after the transforms must fit too: a memory that holds one thread's transform but
// not the stages' copies of the result spectrum refuses the opening before anything is made.
TEST(PreprocessingMemory, RefusesWhenTheStagesAfterTheTransformsDoNotFit) {
  const std::vector<Signal> signals{exampleLikeSignal(), exampleLikeSignal()};
  constexpr std::size_t kPoints = 131072;  // 4,096 samples and a zero fill of 10^5
  const std::size_t transforms = transformMemory(kPoints, false).bytes(1, 1);
  const std::size_t bandPoints = 350 * kPoints / 4096 + 1;
  const std::size_t stages = stageMemory(bandPoints, static_cast<std::size_t>(Settings{}.numWaveletWeights));
  ASSERT_GT(stages, transforms);

  const Refusal out = refusal(signals, Settings{}, 100000, 2 * transforms);
  for (const std::string& part :
       {std::string("/data/doublet"), fmt::format("{} points", bandPoints), memoryText(stages),
        memoryText(transforms), std::string("lower 'Zero extension power' in the Settings tab")}) {
    EXPECT_NE(out.message.find(part), std::string::npos) << part << " in: " << out.message;
  }
  EXPECT_EQ(out.progress, 0);

  Settings settings;
  EXPECT_EQ(preprocess(signals, settings, 100000, false, 2 * stages).progress, 2);
}

TEST(MainFreqBalanced, ReturnsTheMiddleOfTheRegionAboveTwoThirdsOfTheMaximum) {
  struct Case {
    std::vector<float> values;
    float expected;
  };
  const std::vector<float> freqs = {10.0f, 20.0f, 30.0f, 40.0f};
  // {1.8, 3, 0, 0}: 1.8 lies below two thirds of 3 (though above half of it).
  for (const Case& c :
       {Case{{1, 3, 2, 3}, 30.0f}, Case{{0, 2, 3, 0}, 20.0f}, Case{{1.8f, 3, 0, 0}, 20.0f}, Case{{5}, 10.0f}}) {
    const arma::Col<float> f(std::vector<float>(freqs.begin(), freqs.begin() + c.values.size()));
    EXPECT_EQ(Processor::mainFreqBalanced(f, arma::Col<float>(c.values)), c.expected);
  }
  EXPECT_THROW(Processor::mainFreqBalanced(arma::Col<float>(), arma::Col<float>()), std::logic_error);
}

// 60 values of `base` with the given values set.
Signal signalWith(std::vector<std::pair<std::size_t, float>> set, float base = 1.0f) {
  Signal s;
  s.values.assign(60, base);
  for (const auto& [at, value] : set) s.values[at] = value;
  return s;
}

// A signal's ratio counts only when its head and tail maxima both lie above its mean and the ratio
// is finite; the recording's is the mean of those that count, and 0 when none does, never NaN,
// infinite or negative.
TEST(SignalToNoise, AveragesTheRatiosThatHaveAMeaning) {
  const Signal a = signalWith({{3, 11.0f}, {55, 3.0f}});       // mean 1.2: (11 - 1.2) / (3 - 1.2)
  const Signal b = signalWith({{10, 6.0f}, {52, 2.0f}});       // mean 1.1: (6 - 1.1) / (2 - 1.1)
  const Signal spike = signalWith({{0, 4.0f}});                // tail 1 below the mean 1.05
  const Signal constant = signalWith({});                      // 0 / 0
  const Signal rising = signalWith({{58, 9.0f}, {59, 9.0f}});  // head 1 below the mean
  // Both differences from the mean of about -2.8e38 overflow single precision: inf / inf.
  const Signal extreme = signalWith({{0, 3e38f}, {59, 3e38f}}, -3e38f);
  const float snrA = (11.0f - 1.2f) / (3.0f - 1.2f);
  const float snrB = (6.0f - 1.1f) / (2.0f - 1.1f);
  struct Case {
    const char* name;
    std::vector<Signal> signals;
    float expected;
  };
  const Case cases[] = {
      {"two signals", {a, b}, (snrA + snrB) / 2.0f},
      {"a single spike", {spike}, 0.0f},
      {"a constant signal", {constant}, 0.0f},
      {"a signal that rises", {rising}, 0.0f},
      {"a ratio that is not finite", {extreme}, 0.0f},
      {"meaningful and meaningless signals", {spike, a, constant, b, rising, extreme}, (snrA + snrB) / 2.0f},
      {"no signals", {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Processor::signalToNoise(c.signals), c.expected, 1e-4);
  }
}

TEST(SignalToNoise, UsesWhatAShortSignalHas) {
  // 21 values: the head window is the whole signal and reaches its last value.
  Signal s;
  s.values.assign(21, 1.0f);
  s.values[20] = 5.0f;
  s.values[2] = 2.0f;
  EXPECT_FLOAT_EQ(Processor::signalToNoise({s}), 1.0f);
}

}  // namespace
