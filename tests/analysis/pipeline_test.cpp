#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/db_manager.h"
#include "analysis/pipeline.h"
#include "analysis/progress_data.h"
#include "analysis/training_memory.h"
#include "core/memory_policy.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "processing/processor.h"
#include "progress_log_capture.h"
#include "support/molecule_database_files.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"

namespace {

const std::string kTimerPrefix = "Timer ";

// A recording of `count` signals of 4,096 samples at 4,096 Hz with one J doublet per coupling.
std::vector<Signal> recording(std::vector<double> couplings, int count,
                              double lineFrequency = TestSupport::RecordingParameters{}.lineFrequency) {
  TestSupport::RecordingParameters parameters;
  parameters.couplings = std::move(couplings);
  parameters.lineFrequency = lineFrequency;
  return TestSupport::generateSignals(parameters, count);
}

// The labels of the timer lines, in logging order.
std::vector<std::string> timerLabels(const std::vector<ProgressLogLine>& lines) {
  std::vector<std::string> labels;
  for (const ProgressLogLine& line : lines) {
    if (line.text.rfind(kTimerPrefix, 0) != 0) continue;
    const std::size_t end = line.text.find(" stopped: ");
    labels.push_back(line.text.substr(kTimerPrefix.size(), end - kTimerPrefix.size()));
  }
  return labels;
}

// The progress at the timer line of `label`; fails the test when there is none.
ProgressSnapshot progressAtTimer(const std::vector<ProgressLogLine>& lines, const std::string& label) {
  for (const ProgressLogLine& line : lines) {
    if (line.text.rfind(kTimerPrefix + label + " stopped: ", 0) == 0) return line.progress;
  }
  ADD_FAILURE() << "no timer line " << label;
  return {};
}

int warningCount(const std::vector<ProgressLogLine>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const ProgressLogLine& line) {
    return line.level == spdlog::level::warn;
  }));
}

float largestMagnitude(const Spectrum& spectrum) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  return *std::max_element(magnitudes.begin(), magnitudes.end());
}

// Bit for bit, so that NaN values compare equal to themselves.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void expectSameSpectrum(const Spectrum& actual, const Spectrum& expected) {
  EXPECT_TRUE(sameBits(actual.freqs, expected.freqs));
  EXPECT_TRUE(sameBits(actual.values, expected.values));
}

// A pair whose members lie within `tolerance` of -j/2 and +j/2.
bool hasPairNear(const JCouplingList& pairs, double j, double tolerance) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const JCouplingPair& pair) {
    return std::abs(pair.first + j / 2.0) <= tolerance && std::abs(pair.second - j / 2.0) <= tolerance;
  });
}

// A main pipeline run against an empty in-memory database, with its log and progress.
struct PipelineRun {
  ProgressData progress;
  std::vector<ProgressLogLine> lines;
  DBManager database;
  std::string matchFailure;

  PipelineRun() { database.openOrCreateDB(":memory:"); }

  void main(PipelineData& data, bool skipPhase, Settings& settings) {
    ProgressLogCapture capture(progress);
    try {
      matchFailure = Pipeline::startMainPipeline(data, database, progress, skipPhase, settings);
    } catch (...) {
      lines = capture.lines();
      throw;
    }
    lines = capture.lines();
  }
};

// A text recording with a 9.4 Hz doublet, read from its folder and processed once with the
// default zero fill and keepSignals off; the cases below look at that run or start from its record.
class PipelineFirstRunTest : public ::testing::Test {
 protected:
  static constexpr int kSignals = 32;
  static constexpr double kCoupling = 9.4;

  static void SetUpTestSuite() {
    shared_ = std::make_unique<Shared>();
    TestSupport::ScratchFolder folder;
    TestSupport::RecordingParameters parameters;
    parameters.couplings = {kCoupling};
    TestSupport::writeTextRecording(folder.path().string(), parameters, kSignals);

    shared_->settings.keepSignals = false;
    Pipeline::useProprietaryDevice = true;
    Pipeline::startReadRawPipeline(folder.path().string(), shared_->read, shared_->run.progress, shared_->settings);
    shared_->afterRead = shared_->run.progress.snapshot();
    shared_->folder = folder.path().string();
    shared_->processed = shared_->read;
    shared_->run.main(shared_->processed, false, shared_->settings);
  }
  static void TearDownTestSuite() { shared_.reset(); }

  struct Shared {
    Settings settings;
    PipelineRun run;
    PipelineData read;
    PipelineData processed;
    ProgressSnapshot afterRead;
    std::string folder;
  };
  static std::unique_ptr<Shared> shared_;
};

std::unique_ptr<PipelineFirstRunTest::Shared> PipelineFirstRunTest::shared_;

TEST_F(PipelineFirstRunTest, ReadPipelineFillsSignalsAndSource) {
  EXPECT_EQ(shared_->read.signals.size(), static_cast<std::size_t>(kSignals));
  EXPECT_EQ(shared_->read.sourcePath, shared_->folder);
  EXPECT_FALSE(Pipeline::useProprietaryDevice);
  EXPECT_EQ(shared_->afterRead.stage, "Reading signals");
  EXPECT_EQ(shared_->afterRead.current, kSignals);
  EXPECT_EQ(shared_->afterRead.total, kSignals);
}

TEST_F(PipelineFirstRunTest, ShowsEveryStageInOrderAndEndsAtTwelveOfEleven) {
  const std::vector<ProgressLogLine>& lines = shared_->run.lines;
  EXPECT_EQ(timerLabels(lines),
            (std::vector<std::string>{"Primary PS", "Custom PS", "Interpolation", "Convolution", "BL calculation",
                                      "BL correction", "SL elemination", "CWT", "Applying weights", "Finding JC",
                                      "Matching [2]"}));
  struct Expected {
    const char* label;
    const char* stage;
    int current;
  };
  const Expected table[] = {{"Primary PS", "Primary phase correction", 1},
                            {"Custom PS", "Secondary phase correction", 2},
                            {"Interpolation", "Interpolating", 3},
                            {"Convolution", "Convolving", 4},
                            {"BL calculation", "Calculating baseline", 5},
                            {"BL correction", "Correcting baseline", 6},
                            {"SL elemination", "Eliminating spectral line", 7},
                            {"CWT", "Applying CWT (Mexican hat)", 8},
                            {"Applying weights", "Applying weights", 9},
                            {"Finding JC", "Finding J-Coupling peaks", 10},
                            {"Matching [2]", "Matching", 11}};
  for (const Expected& e : table) {
    SCOPED_TRACE(e.label);
    const ProgressSnapshot at = progressAtTimer(lines, e.label);
    EXPECT_EQ(at.stage, e.stage);
    EXPECT_EQ(at.current, e.current);
    EXPECT_EQ(at.total, 11);
    // A training of the classifiers has no end the loading window could show.
    EXPECT_EQ(at.indeterminate, std::string(e.stage) == "Matching");
  }
  const ProgressSnapshot end = shared_->run.progress.snapshot();
  EXPECT_EQ(end.stage, "Finishing");
  EXPECT_FALSE(end.indeterminate);
  EXPECT_EQ(end.current, 12);
  EXPECT_EQ(end.total, 11);
}

TEST_F(PipelineFirstRunTest, WritesTheStageResults) {
  const PipelineData& data = shared_->processed;
  EXPECT_TRUE(data.signals.empty());  // keepSignals off
  EXPECT_TRUE(data.hasSpectralLine);
  EXPECT_EQ(data.mainPeakFrequencies.size(), static_cast<std::size_t>(kSignals));
  EXPECT_GT(data.originalSpectrum.size(), 0u);
  EXPECT_NE(data.signalToNoise, -1.0f);
  EXPECT_EQ(data.svmMatch, "<need more data>");
  EXPECT_EQ(data.euclidMatch, "<need more data>");
  EXPECT_TRUE(shared_->run.matchFailure.empty()) << shared_->run.matchFailure;
  EXPECT_EQ(data.weightFunction.size(), data.lineFreeSpectrum.size());
  EXPECT_EQ(data.peakMagnitudeCopy, data.peakMagnitude);
  EXPECT_FLOAT_EQ(data.peakMagnitude, largestMagnitude(data.convolvedSpectrum));
  EXPECT_FLOAT_EQ(data.spectralLineWidth, data.spectralLine.second - data.spectralLine.first);
  EXPECT_FLOAT_EQ(data.relaxationTime, 1000.0f / data.spectralLineWidth);
  EXPECT_NE(data.integral, -1.0f);
  EXPECT_NE(data.normalizedIntegral, -1.0f);
  EXPECT_EQ(shared_->settings.maxPeakDiff, Settings{}.maxPeakDiff);
}

TEST_F(PipelineFirstRunTest, WaveletSpectrumPeaksAtATenthOfThePrimaryPeak) {
  const PipelineData& data = shared_->processed;
  EXPECT_NEAR(largestMagnitude(data.cwtSpectrum), 0.1f * largestMagnitude(data.primaryPhasedSpectrum), 1e-6);
  for (const std::complex<float>& v : data.cwtSpectrum.values) ASSERT_EQ(v.imag(), 0.0f);
}

TEST_F(PipelineFirstRunTest, FindsTheGeneratedDoubletAndItsWidth) {
  const PipelineData& data = shared_->processed;
  ASSERT_FALSE(data.jCouplings.empty());
  EXPECT_TRUE(hasPairNear(data.jCouplings, kCoupling, 0.5)) << data.jCouplings.front().first << ", "
                                                            << data.jCouplings.front().second;
  EXPECT_EQ(data.couplingDistance, data.jCouplings.front().second - data.jCouplings.front().first);
}

TEST_F(PipelineFirstRunTest, ReanalysisResamplesTheStoredSpectraWithoutPhaseCorrection) {
  PipelineData data = shared_->processed;
  Settings settings = shared_->settings;
  PipelineRun run;
  run.main(data, true, settings);

  const ProgressSnapshot end = run.progress.snapshot();
  EXPECT_EQ(end.stage, "Finishing");
  EXPECT_EQ(end.current, 10);
  EXPECT_EQ(end.total, 9);
  const std::vector<std::string> labels = timerLabels(run.lines);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Primary PS"), 0);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Custom PS"), 0);
  const ProgressSnapshot atInterpolation = progressAtTimer(run.lines, "Interpolation");
  EXPECT_EQ(atInterpolation.stage, "Interpolating");
  EXPECT_EQ(atInterpolation.current, 1);
  EXPECT_EQ(progressAtTimer(run.lines, "Matching [2]").current, 9);

  // Without kept signals the first stage rebuilds nothing.
  const PipelineData& before = shared_->processed;
  expectSameSpectrum(data.originalSpectrum, before.originalSpectrum);
  EXPECT_EQ(data.mainFrequency, before.mainFrequency);
  EXPECT_EQ(data.hasSpectralLine, before.hasSpectralLine);
  EXPECT_EQ(data.mainPeakFrequencies, before.mainPeakFrequencies);
  EXPECT_EQ(data.signalToNoise, 0.0f);

  Spectrum phased = before.phasedSpectrum;
  Spectrum primary = before.primaryPhasedSpectrum;
  Processor::interpolateSpectrum(phased, 6302);
  Processor::interpolateSpectrum(primary, 6302);
  expectSameSpectrum(data.phasedSpectrum, phased);
  expectSameSpectrum(data.primaryPhasedSpectrum, primary);
}

TEST_F(PipelineFirstRunTest, MatchRateNeedsTwoProcessedRecordings) {
  const PipelineData& processed = shared_->processed;
  ASSERT_FALSE(processed.jCouplings.empty());
  // Not processed, yet with the same couplings and spectrum: only the missing primary-phased
  // spectrum tells it apart, and the similarity rate alone would give 100.
  PipelineData unprocessed = processed;
  unprocessed.primaryPhasedSpectrum = Spectrum();
  EXPECT_EQ(Pipeline::getMatchRate(processed, unprocessed), 0.0);
  EXPECT_EQ(Pipeline::getMatchRate(unprocessed, processed), 0.0);
  // Two empty records, whose similarity rate is undefined (no pair to measure).
  EXPECT_NO_THROW(EXPECT_EQ(Pipeline::getMatchRate(PipelineData{}, PipelineData{}), 0.0));
  // A record read but never processed.
  EXPECT_EQ(Pipeline::getMatchRate(shared_->read, processed), 0.0);
  EXPECT_DOUBLE_EQ(Pipeline::getMatchRate(processed, processed), 100.0);
}

// A processed-data file keeps no original spectrum, whose area the rate compares: a recording
// matched with its own saved file has no rate (not the 0 of an area taken as 0).
TEST_F(PipelineFirstRunTest, NoMatchRateWithARecordingLoadedFromItsSavedFile) {
  const PipelineData& processed = shared_->processed;
  TestSupport::ScratchFolder folder;
  const std::string file = folder.file("saved.qnmr");
  processed.save(file);
  PipelineData loaded;
  loaded.load(file);

  EXPECT_THROW(Pipeline::getMatchRate(processed, loaded), NoOriginalSpectrum);
  EXPECT_THROW(Pipeline::getMatchRate(loaded, processed), NoOriginalSpectrum);
}

TEST(PipelineEndToEndTest, FindsANarrowDoubletInSixtyFourSignals) {
  constexpr double kCoupling = 5.0;
  Settings settings;
  PipelineData data;
  data.signals = recording({kCoupling}, 64);
  PipelineRun().main(data, false, settings);
  EXPECT_TRUE(hasPairNear(data.jCouplings, kCoupling, 0.5));
}

TEST(PipelineEndToEndTest, FindsAWideDoubletAndNoPairWithoutDoublet) {
  constexpr double kCoupling = 18.0;
  Settings settings;
  PipelineData withDoublet;
  withDoublet.signals = recording({kCoupling}, 24);
  PipelineRun().main(withDoublet, false, settings);
  EXPECT_TRUE(hasPairNear(withDoublet.jCouplings, kCoupling, 0.5));

  PipelineData withoutDoublet;
  withoutDoublet.signals = recording({}, 24);
  PipelineRun().main(withoutDoublet, false, settings);
  EXPECT_FALSE(hasPairNear(withoutDoublet.jCouplings, kCoupling, 0.5));
  EXPECT_FALSE(hasPairNear(withoutDoublet.jCouplings, 9.4, 0.5));
}

// The names of the record's spectra and integrals that hold a value that is not finite.
std::vector<std::string> resultsNotFinite(const PipelineData& data) {
  const auto finite = [](std::complex<float> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); };
  std::vector<std::string> names;
  for (const auto& [name, spectrum] : {std::pair{"original", &data.originalSpectrum},
                                       {"primary phased", &data.primaryPhasedSpectrum},
                                       {"phased", &data.phasedSpectrum},
                                       {"convolved", &data.convolvedSpectrum},
                                       {"baseline", &data.baselineSpectrum},
                                       {"corrected", &data.correctedSpectrum},
                                       {"line-free", &data.lineFreeSpectrum},
                                       {"wavelet", &data.cwtSpectrum},
                                       {"weighted", &data.weightedSpectrum}}) {
    if (!std::all_of(spectrum->values.begin(), spectrum->values.end(), finite)) names.emplace_back(name);
  }
  for (const auto& [name, value] : {std::pair{"integral", data.integral},
                                    {"normalized integral", data.normalizedIntegral},
                                    {"bottom line", data.bottomLine}}) {
    if (!std::isfinite(value)) names.emplace_back(name);
  }
  return names;
}

// A generated recording of 16 signals with a 9.4 Hz doublet, opened at given powers, and what
// every opening must give.
struct AcceptedRecording {
  enum class Outcome { PairNearJ, NoPairAndWhy, Refused };
  static constexpr double kCoupling = 9.4;

  const char* name;
  double sampleRate;
  int sampleCount;
  double lineFrequency;
  double t2Star;
  std::vector<int> powers;
  Outcome outcome;
  std::vector<std::string> said;  // in the notice or the refusal

  std::vector<Signal> signals() const {
    TestSupport::RecordingParameters parameters;
    parameters.sampleRate = sampleRate;
    parameters.sampleCount = sampleCount;
    parameters.lineFrequency = lineFrequency;
    parameters.t2Star = t2Star;
    parameters.couplings = {kCoupling};
    return TestSupport::generateSignals(parameters, 16);
  }

  void expectAt(const std::vector<Signal>& recording, int power) const {
    Settings settings;
    settings.zeroExtensionPower = power;
    PipelineData data;
    data.signals = recording;
    PipelineRun run;
    std::string told;
    try {
      run.main(data, false, settings);
      told = run.matchFailure;
      ASSERT_NE(outcome, Outcome::Refused) << "opened";
      EXPECT_EQ(resultsNotFinite(data), std::vector<std::string>{});
    } catch (const std::exception& e) {
      told = e.what();
      ASSERT_EQ(outcome, Outcome::Refused) << told;
      EXPECT_EQ(told.find("takes at most"), std::string::npos) << told;
    }
    for (const std::string& part : said) EXPECT_NE(told.find(part), std::string::npos) << part << " in: " << told;
    if (outcome == Outcome::PairNearJ) {
      ASSERT_FALSE(data.jCouplings.empty());
      EXPECT_NEAR(data.couplingDistance, kCoupling, 1.0);
      EXPECT_TRUE(told.empty()) << told;
    }
    if (outcome == Outcome::NoPairAndWhy) {
      EXPECT_TRUE(data.jCouplings.empty());
      EXPECT_EQ(run.progress.snapshot().stage, "Finishing");
    }
  }
};

// Recordings of other lengths, rates and line widths than the examples, each at the powers where
// it used to end without a usable result: a narrow line in a long record at the default power (its
// smoothing kernel was empty), a short record at low powers (its pairs had no point of the
// original spectrum to be placed on, or an all-zero wavelet row whose rescaling made every point
// NaN) and a rate too low for the band of the proton line (which was told of a largest power that
// does not open it).
TEST(PipelineEndToEndTest, EveryRecordingTheReadersAcceptGivesAResultOrSaysWhy) {
  using Outcome = AcceptedRecording::Outcome;
  const std::vector<AcceptedRecording> cases = {
      {"narrow line, 3 s at 10 kHz", 10000.0, 30000, 1925.0, 2.0, {Settings{}.zeroExtensionPower}, Outcome::PairNearJ,
       {}},
      {"short record, 0.1 s at 10 kHz", 10000.0, 1024, 1500.0, 1.0, {0, 1, 2, 3}, Outcome::NoPairAndWhy,
       {"No J-coupling pair was found", "no point within 0.6 Hz", "'Zero extension power'"}},
      {"short record, 0.125 s at 4,096 Hz", 4096.0, 512, 1925.0, 0.2, {0, 1, 2}, Outcome::NoPairAndWhy,
       {"No J-coupling pair was found", "'Zero extension power'"}},
      {"1,000 Hz, below the band of the proton line", 1000.0, 4096, 1925.0, 1.0, {5, 7}, Outcome::Refused,
       {"between 1500 and 2500 Hz", "sampled at 1000 Hz, which is too low"}},
  };
  for (const AcceptedRecording& c : cases) {
    const std::vector<Signal> recording = c.signals();
    for (const int power : c.powers) {
      SCOPED_TRACE(testing::Message() << c.name << ", power " << power);
      c.expectAt(recording, power);
    }
  }
}

// Small recordings with a coarse zero fill, for the cases that do not look at the lines found.
class PipelineSmallRunTest : public ::testing::Test {
 protected:
  Settings settings;
  PipelineRun run;
  PipelineData data;

  void SetUp() override { settings.zeroExtensionPower = 0; }
};

TEST_F(PipelineSmallRunTest, EmptyFirstSearchIsRetriedOnceWithATripledTolerance) {
  data.signals = recording({9.4}, 20);
  settings.numPrimaryPeaks = 0;  // no peak can form a pair
  run.main(data, false, settings);

  EXPECT_EQ(settings.maxPeakDiff, 3.0f);
  ASSERT_EQ(warningCount(run.lines), 1);
  const auto warning = std::find_if(run.lines.begin(), run.lines.end(),
                                    [](const ProgressLogLine& l) { return l.level == spdlog::level::warn; });
  EXPECT_EQ(warning->text, "No peaks found, trying to extend the symmetry tolerance. New values is 3");
  EXPECT_EQ(warning->progress.stage, "Finding J-Coupling peaks");
  EXPECT_TRUE(data.jCouplings.empty());
  EXPECT_TRUE(data.secondaryCouplings.empty());
  EXPECT_EQ(data.couplingDistance, -1.0f);  // no pair: kept
  EXPECT_EQ(data.svmMatch, "<need more data>");
}

TEST_F(PipelineSmallRunTest, MainListTakesTheSecondaryPairsWhenOnlyItIsEmpty) {
  // A doublet at +-25 Hz lies outside the band that the wavelet stage keeps, so only the
  // weighted spectrum shows it (with the line at 1900 Hz its lines stay clear of the mains comb).
  data.signals = recording({50.0}, 24, 1900.0);
  run.main(data, false, settings);

  ASSERT_TRUE(Processor::findJCouplings(data.originalSpectrum, data.cwtSpectrum, data.spectralLine, settings).empty());
  ASSERT_FALSE(data.secondaryCouplings.empty());
  ASSERT_EQ(data.jCouplings, data.secondaryCouplings);
  EXPECT_EQ(warningCount(run.lines), 0);
  EXPECT_EQ(settings.maxPeakDiff, Settings{}.maxPeakDiff);
  EXPECT_EQ(data.couplingDistance, data.jCouplings.front().second - data.jCouplings.front().first);
  EXPECT_EQ(data.signals.size(), 24u);  // keepSignals on
}

TEST_F(PipelineSmallRunTest, FailingPreparationLeavesItsStageShown) {
  data.signals = recording({9.4}, 4);
  data.signals.back().values.pop_back();
  data.signals.back().time.pop_back();
  EXPECT_THROW(run.main(data, false, settings), std::runtime_error);
  const ProgressSnapshot at = run.progress.snapshot();
  EXPECT_EQ(at.stage, "Preparing signals");
  EXPECT_EQ(at.total, 4);
  EXPECT_EQ(data.signals.size(), 4u);
  EXPECT_EQ(data.originalSpectrum.size(), 0u);
}

// A database file damaged after it was opened: the run keeps everything but the matches, and the
// failure it returns and logs names the file.
TEST_F(PipelineSmallRunTest, ADatabaseFailureCostsOnlyTheMatches) {
  TestSupport::ScratchFolder folder;
  const std::string file = folder.file("qnmr_molecules.db3");
  TestSupport::writeDamagedMoleculeDatabase(file);
  run.database.db = std::make_shared<SQLite::Database>(file, SQLite::OPEN_READWRITE);
  data.signals = recording({9.4}, 20);

  ASSERT_NO_THROW(run.main(data, false, settings));
  EXPECT_EQ(data.svmMatch, "<match failed>");
  EXPECT_EQ(data.euclidMatch, "<match failed>");
  EXPECT_FALSE(data.jCouplings.empty());
  EXPECT_GT(data.cwtSpectrum.size(), 0u);
  EXPECT_NE(data.integral, -1.0f);
  EXPECT_EQ(run.progress.snapshot().stage, "Finishing");
  for (const char* part : {"The molecule match failed", "the file is damaged", file.c_str()}) {
    EXPECT_NE(run.matchFailure.find(part), std::string::npos) << run.matchFailure;
  }
  const auto logged = std::find_if(run.lines.begin(), run.lines.end(),
                                   [](const ProgressLogLine& l) { return l.level == spdlog::level::err; });
  ASSERT_NE(logged, run.lines.end());
  EXPECT_EQ(logged->text, run.matchFailure);
  EXPECT_EQ(logged->progress.stage, "Matching");
}

// Rows of the table that take no part in matching are told with the result of the opening that
// read them, and not again while the table holds the same rows; the match stands.
TEST_F(PipelineSmallRunTest, RowsLeftOutOfMatchingAreToldOnce) {
  PipelineData molecule;
  molecule.jCouplings = {{-4.7f, 4.7f}};
  run.database.addMolecule("Doublet", molecule);
  molecule.jCouplings = {{-10.0f, 10.0f}};
  run.database.addMolecule("Wide doublet", molecule);
  run.database.db->exec("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values "
                        "(1, 1e999, 1e999, -1, -1, -1, -1, 'broken'), (1, 1e6, 1e6, -1, -1, -1, -1, 'far');");
  data.signals = recording({9.4}, 20);

  run.main(data, false, settings);
  EXPECT_EQ(data.svmMatch, "Doublet");
  EXPECT_EQ(data.euclidMatch, "Doublet");
  EXPECT_EQ(run.matchFailure,
            "The temporary molecule database holds 2 rows that take no part in matching: 1 whose first J-coupling "
            "pair is not two finite numbers, 1 whose first pair lies outside -250 to 100 Hz, where every recording "
            "has its pairs; the other rows are matched as usual. Correct or remove those rows with another program, "
            "or restore the file from a copy");
  run.main(data, true, settings);
  EXPECT_EQ(run.matchFailure, "");
  EXPECT_EQ(data.svmMatch, "Doublet");
}

// A molecule table whose SVM training does not fit in the memory available: that match fails
// with the reason and the rest of the result stands, the Euclidean vote included.
TEST_F(PipelineSmallRunTest, ATrainingThatDoesNotFitInMemoryCostsOnlyItsMatch) {
  PipelineData molecule;
  molecule.jCouplings = {{-4.7f, 4.7f}};
  run.database.addMolecule("Doublet", molecule);
  for (int i = 1; i < 100; ++i) {
    molecule.jCouplings = {{-20.0f - static_cast<float>(i / 50), 15.0f + static_cast<float>(i % 50)}};
    run.database.addMolecule("Molecule " + std::to_string(i), molecule);
  }
  const TableShape shape = shapeOf(run.database.extractTrainData());
  const std::size_t rows = rowsMemory(readTableSize(*run.database.db));
  ASSERT_LT(rows, svmTrainingMemory(shape));
  run.database.memoryAvailable = [rows](std::size_t) { return rows; };
  data.signals = recording({9.4}, 20);

  ASSERT_NO_THROW(run.main(data, false, settings));
  EXPECT_EQ(data.svmMatch, "<match failed>");
  EXPECT_EQ(data.euclidMatch, "Doublet");
  EXPECT_FALSE(data.jCouplings.empty());
  EXPECT_NE(data.integral, -1.0f);
  EXPECT_EQ(run.progress.snapshot().stage, "Finishing");
  for (const std::string& part : {std::string("The molecule match failed: The temporary molecule database holds 100 "
                                              "rows of 100 titles: training the SVM on them needs about ") +
                                      memoryText(svmTrainingMemory(shape)),
                                  memoryText(rows) + " is available"}) {
    EXPECT_NE(run.matchFailure.find(part), std::string::npos) << run.matchFailure;
  }
}

TEST_F(PipelineSmallRunTest, TooLargeZeroFillEndsTheRunBeforeAnyStage) {
  data.signals = recording({9.4}, 4);
  settings.zeroExtensionPower = 10;
  try {
    run.main(data, false, settings);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Zero extension power 10"), std::string::npos) << e.what();
  }
  EXPECT_EQ(data.originalSpectrum.size(), 0u);
  EXPECT_EQ(data.signals.size(), 4u);
}

TEST_F(PipelineSmallRunTest, NothingToProcessIsAClearError) {
  const Spectrum line({-1.0f, 0.0f, 1.0f}, std::vector<float>{0.5f, 1.0f, 0.5f});
  struct Case {
    const char* name;
    bool skipPhase;
    bool withOriginal;
    bool withPhased;
  };
  for (const Case& c : {Case{"first run of an empty record", false, false, false},
                        Case{"re-analysis of a record never phase-corrected", true, true, false},
                        Case{"re-analysis of a loaded file without the original spectrum", true, false, true}}) {
    SCOPED_TRACE(c.name);
    PipelineData record;
    if (c.withOriginal) record.originalSpectrum = line;
    if (c.withPhased) record.primaryPhasedSpectrum = record.phasedSpectrum = line;
    EXPECT_THROW(run.main(record, c.skipPhase, settings), std::runtime_error);
    EXPECT_EQ(record.signalToNoise, -1.0f);
    EXPECT_EQ(record.primaryPhasedSpectrum.size(), c.withPhased ? 3u : 0u);
    EXPECT_EQ(record.phasedSpectrum.size(), c.withPhased ? 3u : 0u);
  }
}

// A spectrum stored without signals: a narrow line at 0 Hz on a slightly negative floor, and a
// positive bump at `bumpAt`; with `zeroBelowTheLine` the real part is exactly 0 below -0.4 Hz. More
// than 6302 points, so the interpolation leaves the phase-corrected spectra as the phase correction
// made them. On 6,400 points the line is narrower than a smoothing kernel can be (the convolution
// leaves it as it is); on 16,000 it is smoothed.
constexpr int kCoarseStoredPoints = 6400;
constexpr int kFineStoredPoints = 16000;

Spectrum storedSpectrum(float bumpAt, bool zeroBelowTheLine, int points = kFineStoredPoints) {
  std::vector<float> freqs;
  std::vector<std::complex<float>> values;
  for (int i = 0; i < points; ++i) {
    const float f = -250.0f + 350.0f * static_cast<float>(i) / static_cast<float>(points - 1);
    const float w = 0.1f;
    const float absorption = w * w / (w * w + f * f);
    const float dispersion = w * f / (w * w + f * f);
    const float bump = 0.5f * std::exp(-((f - bumpAt) / 2.0f) * ((f - bumpAt) / 2.0f));
    freqs.push_back(f);
    values.emplace_back(zeroBelowTheLine && f < -0.4f ? 0.0f : absorption - 0.05f + bump, dispersion);
  }
  return Spectrum(freqs, values);
}

// A stage whose spectrum is not finite ends the run with an error that names it, instead of
// handing NaN values to every later stage and to the window: a stored spectrum that is zero
// everywhere has no phase to find, and its secondary phase correction is not a number.
TEST_F(PipelineSmallRunTest, AStageOutputThatIsNotFiniteEndsTheRun) {
  PipelineData record;
  const std::vector<float> freqs = storedSpectrum(-100.0f, false).getFreqs();
  record.originalSpectrum = Spectrum(freqs, std::vector<float>(freqs.size(), 0.0f));
  try {
    run.main(record, false, settings);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"Secondary phase correction\""), std::string::npos) << message;
    EXPECT_NE(message.find("not finite"), std::string::npos) << message;
  }
  EXPECT_EQ(run.progress.snapshot().stage, "Secondary phase correction");
  EXPECT_EQ(record.convolvedSpectrum.size(), 0u);
  EXPECT_TRUE(record.jCouplings.empty());
}

// A line narrower than any smoothing kernel of its grid (whose kernel would be empty) is left as
// it is by the convolution, rescaled to its own peak, and the run goes on to its end.
TEST_F(PipelineSmallRunTest, ALineNarrowerThanAnyKernelIsLeftAsItIs) {
  PipelineData record;
  record.originalSpectrum = storedSpectrum(-100.0f, false, kCoarseStoredPoints);
  run.main(record, false, settings);

  ASSERT_EQ(record.phasedSpectrum.size(), static_cast<std::size_t>(kCoarseStoredPoints));
  ASSERT_TRUE(record.phasedSpectrum.getConvolutionKernel(1.0f, settings.convStretch).empty());
  const std::vector<float> magnitudes = record.phasedSpectrum.getAbsValues();
  ASSERT_EQ(record.convolvedSpectrum.freqs, record.phasedSpectrum.freqs);
  for (std::size_t i = 0; i < magnitudes.size(); ++i) {
    ASSERT_EQ(record.convolvedSpectrum.values[i].imag(), 0.0f);
    ASSERT_NEAR(record.convolvedSpectrum.values[i].real(), magnitudes[i], 1e-6f * magnitudes[i]) << i;
  }
  EXPECT_EQ(run.progress.snapshot().stage, "Finishing");
  EXPECT_TRUE(std::isfinite(record.bottomLine));
}

TEST_F(PipelineSmallRunTest, NegativeSideFixUpFollowsTheOriginalSpectrum) {
  struct Case {
    const char* name;
    float bumpAt;
    bool zeroBelowTheLine;
    bool flips;
  };
  for (const Case& c : {Case{"positive part between -50 and -0.5 Hz", -20.0f, false, false},
                        Case{"non-positive between -50 and -0.5 Hz", -100.0f, false, true},
                        Case{"exactly 0 between -50 and -0.5 Hz", -100.0f, true, true}}) {
    SCOPED_TRACE(c.name);
    PipelineData record;
    record.originalSpectrum = storedSpectrum(c.bumpAt, c.zeroBelowTheLine);
    Settings own = settings;
    PipelineRun stored;
    stored.main(record, false, own);

    const Spectrum& original = record.originalSpectrum;
    const Spectrum custom = Processor::applyCustomPS(record.primaryPhasedSpectrum);
    ASSERT_EQ(record.phasedSpectrum.size(), original.size());
    ASSERT_EQ(custom.size(), original.size());
    int flipped = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
      const bool flip = c.flips && original.freqs[i] < 0.0f && !(original.values[i].real() < 0.0f);
      const std::complex<float> expected = flip ? std::complex<float>(-custom.values[i].real(), 0.0f)
                                                : custom.values[i];
      ASSERT_EQ(record.phasedSpectrum.values[i], expected) << "at " << original.freqs[i] << " Hz";
      flipped += flip ? 1 : 0;
    }
    EXPECT_EQ(flipped > 0, c.flips);

    // Stored without signals and without a spectral line.
    EXPECT_EQ(record.signalToNoise, 0.0f);
    EXPECT_EQ(record.spectralLine, (JCouplingPair{0.0f, 0.0f}));
    expectSameSpectrum(record.lineFreeSpectrum, record.correctedSpectrum);
    const std::vector<std::string> labels = timerLabels(stored.lines);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "SL elemination"), 0);
    EXPECT_EQ(record.spectralLineWidth, -1.0f);
    EXPECT_EQ(record.relaxationTime, -1.0f);
  }
}

TEST(PipelineReadTest, ProprietaryReadSetsTheDeviceFlag) {
  TestSupport::ScratchFolder folder;
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = 1024;
  TestSupport::writeProprietaryRecording(folder.path().string(), parameters, 3);
  PipelineData data;
  ProgressData progress;
  Pipeline::useProprietaryDevice = false;
  Pipeline::startReadProprietaryPipeline(folder.path().string(), data, progress, Settings{});
  EXPECT_TRUE(Pipeline::useProprietaryDevice);
  EXPECT_EQ(data.signals.size(), 3u);
  EXPECT_EQ(data.sourcePath, folder.path().string());
}

// Only the sampling interval sets the frequency axis: a text recording whose times start at 5 s
// gives the axis and the main frequency of the same recording starting at 0 s.
TEST(PipelineReadTest, ARecordingStartingLaterGivesTheSameAxisAndMainFrequency) {
  const std::vector<Signal> signals = recording({9.4}, 4);
  struct Prepared {
    float mainFrequency = 0.0f;
    std::vector<float> freqs;
  };
  const auto prepare = [&](double start) {
    TestSupport::ScratchFolder folder;
    for (std::size_t i = 0; i < signals.size(); ++i) {
      Signal later = signals[i];
      for (double& t : later.time) t += start;
      TestSupport::writeTextSignal(folder.file("signal_" + std::to_string(i) + ".csv"), later);
    }
    PipelineData data;
    ProgressData progress;
    Settings settings;
    Pipeline::startReadRawPipeline(folder.path().string(), data, progress, settings);
    std::atomic<int> transformed{0};
    const Spectrum spectrum = Processor::preprocessSignals(data.signals, transformed, false, 100000,
                                                           data.mainFrequency, data.hasSpectralLine, nullptr, settings);
    return Prepared{data.mainFrequency, spectrum.freqs};
  };
  const Prepared fromZero = prepare(0.0);
  const Prepared fromFive = prepare(5.0);
  EXPECT_NEAR(fromZero.mainFrequency, TestSupport::RecordingParameters{}.lineFrequency, 0.5);
  EXPECT_EQ(fromFive.mainFrequency, fromZero.mainFrequency);
  EXPECT_EQ(fromFive.freqs, fromZero.freqs);
}

TEST(PipelineReadTest, FolderWithoutValidSignalKeepsSourceAndDeviceFlag) {
  TestSupport::ScratchFolder folder;
  folder.write("letters.csv", "time,value,copy\nab,cd,ef\n");
  for (const bool proprietary : {false, true}) {
    SCOPED_TRACE(proprietary ? "proprietary" : "text");
    PipelineData data;
    data.signals = recording({}, 1);
    data.sourcePath = "earlier";
    ProgressData progress;
    Pipeline::useProprietaryDevice = !proprietary;
    try {
      if (proprietary) {
        Pipeline::startReadProprietaryPipeline(folder.path().string(), data, progress, Settings{});
      } else {
        Pipeline::startReadRawPipeline(folder.path().string(), data, progress, Settings{});
      }
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("No valid files found! " + folder.file("letters.csv"), 0), 0u) << e.what();
    }
    EXPECT_TRUE(data.signals.empty());
    EXPECT_EQ(data.sourcePath, "earlier");
    EXPECT_EQ(Pipeline::useProprietaryDevice, !proprietary);
  }
}

}  // namespace
