#include "analysis/pipeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "analysis/reader.h"
#include "core/custom_math.h"
#include "core/frequency_axis.h"
#include "core/timer.h"
#include "processing/processor.h"

std::atomic<bool> Pipeline::useProprietaryDevice{false};

namespace {

// Progress totals from "Primary phase correction" on: the stages that count a step after it.
constexpr int kCountedStages = 11;
constexpr int kCountedStagesWithoutPhase = 9;
// The band left of the main line whose real parts decide the negative-side fix-up.
constexpr float kNegativeSideStart = -50.0f;
constexpr float kNegativeSideEnd = -0.5f;
constexpr double kNegativeSideStep = 0.1;
constexpr double kMaxPeakDiffRetryFactor = 3.0;
constexpr double kCwtShareOfPeak = 0.1;
const std::string kMatchFailed = "<match failed>";

std::string readRecording(const std::string& folder, PipelineData& data, ProgressData& progress, bool proprietary,
                          const Settings& settings) {
  data.signals.clear();
  FolderRead read = Reader::readRaw(folder, progress, proprietary, settings);
  std::string notice = leftOutNotice(folder, read);
  data.signals = std::move(read.signals);
  data.sourcePath = folder;
  Pipeline::useProprietaryDevice = proprietary;
  return notice;
}

using StageOutputs = std::initializer_list<const Spectrum*>;

// Ends the run when a spectrum that the running stage made holds a frequency or a value that is
// not finite: every stage after it, and what the window shows, would be nonsense.
void requireFinite(const ProgressData& progress, StageOutputs outputs) {
  const auto finite = [](std::complex<float> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); };
  for (const Spectrum* spectrum : outputs) {
    if (std::all_of(spectrum->freqs.begin(), spectrum->freqs.end(), [](float f) { return std::isfinite(f); }) &&
        std::all_of(spectrum->values.begin(), spectrum->values.end(), finite)) {
      continue;
    }
    throw std::runtime_error(fmt::format("The stage \"{}\" gave a spectrum that is not finite (a frequency or a "
                                         "value is infinite or not a number), so its results cannot be shown; check "
                                         "the recording and the settings of that stage in the Settings tab",
                                         progress.snapshot().stage));
  }
}

// Whether the loading window can tell how far a stage is: a training of the classifiers cannot.
enum class StageEnd { Foreseen, Unforeseen };

// Sets the stage text, times the work under the label, checks the spectra it made and counts one
// step.
template <typename Work>
void runCountedStage(ProgressData& progress, const char* text, const char* timerLabel, StageOutputs outputs,
                     Work work, StageEnd end = StageEnd::Foreseen) {
  if (end == StageEnd::Unforeseen) {
    progress.setIndeterminateStage(text);
  } else {
    progress.setStage(text);
  }
  Timer timer;
  timer.start(timerLabel);
  work();
  timer.stop_and_log();
  requireFinite(progress, outputs);
  ++progress.current;
}

// Every stage from the phase correction on needs a spectrum: the signals to build it from or one
// kept from an earlier run. A re-analysis needs the phase-corrected spectra as well, and the
// J-coupling search needs the original spectrum, which processed-data files do not store.
void requireRecording(const PipelineData& data, const std::vector<Signal>& signals, bool skipPhase) {
  if (skipPhase && (data.primaryPhasedSpectrum.size() == 0 || data.phasedSpectrum.size() == 0)) {
    throw std::runtime_error("No processed recording to re-analyse: the phase-corrected spectra are empty");
  }
  if (signals.empty() && data.originalSpectrum.size() == 0) {
    throw std::runtime_error(skipPhase ? "No recording to re-analyse: the record holds neither signals nor the "
                                         "original spectrum (processed-data files do not store it)"
                                       : "No recording to process: the record holds neither signals nor a spectrum");
  }
}

// 10^power as the preprocessing's zero-fill length; powers whose length does not fit end the run.
int zeroFillLength(int power) {
  const double length = std::pow(10.0, static_cast<double>(power));
  if (!(length <= static_cast<double>(INT_MAX))) {
    throw std::runtime_error(
        fmt::format("Zero extension power {} is too large: a zero fill of 10^{} samples is not supported (at most "
                    "9); lower 'Zero extension power' in the Settings tab",
                    power, power));
  }
  return static_cast<int>(length);
}

// `signals` may be the record's own: they are not read after the record's are emptied.
void prepareSignals(PipelineData& data, const std::vector<Signal>& signals, ProgressData& progress, bool skipPhase,
                    Settings& settings) {
  progress.setStage("Preparing signals");
  progress.total = static_cast<int>(signals.size());
  progress.current = 0;
  requireRecording(data, signals, skipPhase);
  if (!signals.empty()) {
    data.originalSpectrum = Processor::preprocessSignals(
        signals, progress.current, Pipeline::useProprietaryDevice, zeroFillLength(settings.zeroExtensionPower),
        data.mainFrequency, data.hasSpectralLine, &data.mainPeakFrequencies, settings);
    requireFinite(progress, {&data.originalSpectrum});
  }
  data.signalToNoise = Processor::signalToNoise(signals);
  if (!settings.keepSignals) data.signals.clear();
}

// The primary correction with every value made real and non-negative (NaN becomes 0). Returns
// the mask of the input's points with a negative real part.
std::vector<bool> primaryPhaseCorrection(PipelineData& data) {
  std::vector<bool> mask;
  Spectrum phased = Processor::applyACME(data.originalSpectrum, &mask);
  for (std::complex<float>& v : phased.values) {
    v = {static_cast<double>(v.real()) > 0.0 ? v.real() : 0.0f, 0.0f};
  }
  data.primaryPhasedSpectrum = std::move(phased);
  return mask;
}

// True when the real part of the spectrum is nowhere positive (nor NaN) on the grid from -50 Hz
// in steps of 0.1 Hz up to -0.5 Hz.
bool negativeSideIsNonPositive(const Spectrum& spectrum) {
  float f = kNegativeSideStart;
  do {
    if (!(spectrum.getAt(f).real() <= 0.0f)) return false;
    f = static_cast<float>(static_cast<double>(f) + kNegativeSideStep);
  } while (f < kNegativeSideEnd);
  return true;
}

// Negates the real part (and zeroes the imaginary part) of every point at a negative frequency
// whose real part was not negative before the primary correction.
void flipNegativeSide(Spectrum& phased, const std::vector<bool>& negativeMask) {
  for (std::size_t i = 0; i < negativeMask.size(); ++i) {
    if (negativeMask[i] || !(phased.freqs.at(i) < 0.0f)) continue;
    std::complex<float>& v = phased.values.at(i);
    v = {-v.real(), 0.0f};
  }
}

void secondaryPhaseCorrection(PipelineData& data, ProgressData& progress, const std::vector<bool>& negativeMask) {
  progress.setStage("Secondary phase correction");
  Timer timer;
  timer.start("Custom PS");
  data.phasedSpectrum = Processor::applyCustomPS(data.primaryPhasedSpectrum);
  timer.stop_and_log();
  if (negativeSideIsNonPositive(data.originalSpectrum)) flipNegativeSide(data.phasedSpectrum, negativeMask);
  requireFinite(progress, {&data.phasedSpectrum});
  ++progress.current;
}

void eliminateSpectralLine(PipelineData& data, ProgressData& progress) {
  progress.setStage("Eliminating spectral line");
  if (data.hasSpectralLine) {
    Timer timer;
    timer.start("SL elemination");
    data.spectralLine = Processor::calculateSpectralLine(data.correctedSpectrum);
    data.lineFreeSpectrum = Processor::eliminateSpectralLine(data.correctedSpectrum, data.spectralLine);
    timer.stop_and_log();
  } else {
    data.spectralLine = {0.0f, 0.0f};
    data.lineFreeSpectrum = data.correctedSpectrum;
  }
  requireFinite(progress, {&data.lineFreeSpectrum});
  ++progress.current;
}

void applyCwt(PipelineData& data, const Settings& settings) {
  const std::vector<float> row = Processor::findOptimalCwt(data.phasedSpectrum, settings.numWaveletWeights).second;
  data.cwtSpectrum = Processor::eliminateSpectralLine(Spectrum(data.phasedSpectrum.getFreqs(), row), data.spectralLine);
}

JCouplingList secondarySearch(const PipelineData& data, const Settings& settings, std::string& leftOut) {
  return Processor::findJCouplings(Processor::applyConvolution(data.originalSpectrum, settings), data.weightedSpectrum,
                                   data.spectralLine, settings, &leftOut);
}

// Both lists empty: one more search with a wider symmetry tolerance, which stays in the settings.
// A run that ends without a pair although the searches found some, which the original spectrum
// had no place for, is not an error: the recording is shown without a pair, and what the user is
// to be told, why and what to change, is returned (empty otherwise).
std::string findCouplings(PipelineData& data, Settings& settings) {
  std::string leftOut;
  data.jCouplings =
      Processor::findJCouplings(data.originalSpectrum, data.cwtSpectrum, data.spectralLine, settings, &leftOut);
  data.secondaryCouplings = secondarySearch(data, settings, leftOut);
  if (data.jCouplings.empty() && data.secondaryCouplings.empty()) {
    settings.maxPeakDiff = static_cast<float>(static_cast<double>(settings.maxPeakDiff) * kMaxPeakDiffRetryFactor);
    spdlog::warn("No peaks found, trying to extend the symmetry tolerance. New values is {}", settings.maxPeakDiff);
    data.jCouplings = Processor::findJCouplings(Processor::applyConvolution(data.originalSpectrum, settings),
                                                data.cwtSpectrum, data.spectralLine, settings, &leftOut);
    data.secondaryCouplings = secondarySearch(data, settings, leftOut);
  }
  if (data.jCouplings.empty() && !data.secondaryCouplings.empty()) data.jCouplings = data.secondaryCouplings;
  if (!data.jCouplings.empty() || leftOut.empty()) return {};
  const bool named = data.sourcePath != PipelineData{}.sourcePath;
  return fmt::format("No J-coupling pair was found{}{}: {}", named ? " in " : "", named ? data.sourcePath : "", leftOut);
}

// The largest magnitude of the spectrum; the first of equal maxima.
float largestMagnitude(const Spectrum& spectrum) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  float largest = magnitudes.at(0);
  for (const float m : magnitudes) {
    if (m > largest) largest = m;
  }
  return largest;
}

// The molecule matches. A failure (a damaged, locked or unreadable database file, or a table whose
// training the memory available cannot hold) costs that match only: its cell says that the match
// failed, and the failure, which names the file, is logged and returned; so are the rows that the
// reading of the table left out. Empty when both ran on every row.
std::string match(PipelineData& data, DBManager& database, const Settings& settings) {
  std::vector<std::string> failures;
  const auto attempt = [&](std::string& cell, auto matcher) {
    try {
      cell = (database.*matcher)(data, settings);
    } catch (const std::runtime_error& e) {
      cell = kMatchFailed;
      if (std::find(failures.begin(), failures.end(), e.what()) == failures.end()) failures.emplace_back(e.what());
    }
  };
  attempt(data.svmMatch, &DBManager::finBestMatchSVM);
  attempt(data.euclidMatch, &DBManager::finBestMatchEuclid);
  std::string leftOut = database.takeLeftOutNotice();
  if (failures.empty()) return leftOut;
  const std::string failure = fmt::format("The molecule match failed: {}", fmt::join(failures, "; "));
  spdlog::error("{}", failure);
  return leftOut.empty() ? failure : leftOut + "\n" + failure;
}

void finish(PipelineData& data, ProgressData& progress, const Settings& settings) {
  progress.setStage("Finishing");
  data.peakMagnitude = largestMagnitude(data.convolvedSpectrum);
  data.weightFunction =
      Math::getWeightFunction(data.lineFreeSpectrum.getFreqs(), data.peakMagnitude, data.mainFrequency, settings);
  const float peak = data.primaryPhasedSpectrum.getAbsAt(data.primaryPhasedSpectrum.freqOfMax());
  data.cwtSpectrum.setValues(
      Processor::rescale(data.cwtSpectrum.getAbsValues(), static_cast<float>(kCwtShareOfPeak * peak)));
  data.integral = static_cast<float>(Processor::calculateIntegral(data.primaryPhasedSpectrum, data.spectralLine));
  data.normalizedIntegral =
      static_cast<float>(Processor::calculateNormalizedIntegral(data.primaryPhasedSpectrum, data.spectralLine));
  data.peakMagnitudeCopy = data.peakMagnitude;
  data.bottomLine = Processor::getBottomLine(data.phasedSpectrum, settings);
  if (data.hasSpectralLine) {
    data.spectralLineWidth = data.spectralLine.second - data.spectralLine.first;
    data.relaxationTime = 1000.0f / data.spectralLineWidth;
  }
  if (!data.jCouplings.empty()) {
    data.couplingDistance = data.jCouplings.front().second - data.jCouplings.front().first;
  }
}

}  // namespace

std::string Pipeline::startReadRawPipeline(const std::string& folder, PipelineData& data, ProgressData& progress,
                                           const Settings& settings) {
  return readRecording(folder, data, progress, false, settings);
}

std::string Pipeline::startReadProprietaryPipeline(const std::string& folder, PipelineData& data,
                                                   ProgressData& progress, const Settings& settings) {
  return readRecording(folder, data, progress, true, settings);
}

std::string Pipeline::startMainPipeline(PipelineData& data, DBManager& database, ProgressData& progress, bool skipPhase,
                                 Settings& settings) {
  return startMainPipeline(data, data.signals, database, progress, skipPhase, settings);
}

std::string Pipeline::startMainPipeline(PipelineData& data, const std::vector<Signal>& signals, DBManager& database,
                                        ProgressData& progress, bool skipPhase, Settings& settings) {
  prepareSignals(data, signals, progress, skipPhase, settings);

  progress.setStage("Primary phase correction");
  progress.current = 1;
  progress.total = skipPhase ? kCountedStagesWithoutPhase : kCountedStages;
  if (!skipPhase) {
    Timer timer;
    timer.start("Primary PS");
    const std::vector<bool> negativeMask = primaryPhaseCorrection(data);
    timer.stop_and_log();
    requireFinite(progress, {&data.primaryPhasedSpectrum});
    ++progress.current;
    secondaryPhaseCorrection(data, progress, negativeMask);
  }

  runCountedStage(progress, "Interpolating", "Interpolation", {&data.phasedSpectrum, &data.primaryPhasedSpectrum}, [&] {
    Processor::interpolateSpectrum(data.phasedSpectrum, kResampledPoints);
    Processor::interpolateSpectrum(data.primaryPhasedSpectrum, kResampledPoints);
  });
  runCountedStage(progress, "Convolving", "Convolution", {&data.convolvedSpectrum},
                  [&] { data.convolvedSpectrum = Processor::applyConvolution(data.phasedSpectrum, settings); });
  runCountedStage(progress, "Calculating baseline", "BL calculation", {&data.baselineSpectrum},
                  [&] { data.baselineSpectrum = Processor::calculateBaseline(data.convolvedSpectrum); });
  runCountedStage(progress, "Correcting baseline", "BL correction", {&data.correctedSpectrum}, [&] {
    data.correctedSpectrum = Processor::correctBaseline(data.convolvedSpectrum, data.baselineSpectrum);
  });
  eliminateSpectralLine(data, progress);
  runCountedStage(progress, "Applying CWT (Mexican hat)", "CWT", {&data.cwtSpectrum}, [&] { applyCwt(data, settings); });
  runCountedStage(progress, "Applying weights", "Applying weights", {&data.weightedSpectrum, &data.cwtSpectrum}, [&] {
    data.weightedSpectrum = Processor::applyWeightFunction(data.lineFreeSpectrum, data.mainFrequency, settings);
    data.cwtSpectrum = Processor::applyWeightFunction(data.cwtSpectrum, data.mainFrequency, settings);
  });
  std::string noPair;
  runCountedStage(progress, "Finding J-Coupling peaks", "Finding JC", {},
                  [&] { noPair = findCouplings(data, settings); });
  std::string matchFailure;
  runCountedStage(
      progress, "Matching", "Matching [2]", {}, [&] { matchFailure = match(data, database, settings); },
      StageEnd::Unforeseen);
  finish(data, progress, settings);
  if (noPair.empty() || matchFailure.empty()) return noPair + matchFailure;
  return noPair + "\n" + matchFailure;
}

double Pipeline::getMatchRate(const PipelineData& a, const PipelineData& b) {
  if (a.primaryPhasedSpectrum.size() == 0 || b.primaryPhasedSpectrum.size() == 0) return 0.0;
  return Processor::calcSimilarityRate(a, b);
}
