#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/db_manager.h"
#include "analysis/pipeline.h"
#include "analysis/progress_data.h"
#include "core/globals.h"
#include "core/settings_file.h"
#include "platform/job_queues.h"
#include "platform/printing.h"
#include "support/log_capture.h"
#include "support/molecule_database_files.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"
#include "ui/stub_dialogs.h"
#include "ui/frame_notice.h"
#include "ui/jobs.h"
#include "ui/reports.h"
#include "ui/ui_state.h"

namespace {

using Platform::DialogResult;

// Serves the main-thread queue the way the frame loop does, until every job has ended.
void runJobsToEnd() { Jobs::finishPendingJobs(); }

class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings_ = ProcessingSettings;
    ProcessingExceptions.reset();
    UI::mode = UI::MainView;
    UI::plotWasFit.clear();
    std::strcpy(path_, "unchanged");
    db_.openOrCreateDB(folder_.file("molecules.db3"));
  }
  void TearDown() override {
    runJobsToEnd();
    frameNoticeCheck();  // a notice left waiting is not shown in another test
    ProcessingSettings = savedSettings_;
    ProcessingExceptions.reset();
  }

  // Runs a frame's error check and lets the alert it queues show.
  void frameErrorCheck() {
    UI::handleProcessingEcxeption();
    Jobs::mainQueue().drain();
  }
  // The same for the frame's notice check.
  void frameNoticeCheck() {
    UI::showWaitingNotice();
    Jobs::mainQueue().drain();
  }

  void open(INPUT_DATA_TYPE type, Event* finished = nullptr) {
    UI::openAndLoadData(path_, type, data_, db_, progress_, finished);
    runJobsToEnd();
  }
  // Eight text signals of 1,024 samples in folder_, opened at a small zero extension power.
  void writeSmallRecording() {
    TestSupport::RecordingParameters recording;
    recording.sampleCount = 1024;
    TestSupport::writeTextRecording(folder_.path().string(), recording, 8);
    ProcessingSettings.zeroExtensionPower = 3;
  }
  // Opens folder_, chosen in the folder chooser.
  void openFolder(INPUT_DATA_TYPE type = RAW, Event* finished = nullptr) {
    dialogs_.answers.push_back({DialogResult::Okay, folder_.path().string(), ""});
    open(type, finished);
  }
  void openSmallRecording() {
    writeSmallRecording();
    openFolder();
  }

  StubDialogs dialogs_;
  TestSupport::ScratchFolder folder_;
  char path_[2048];
  PipelineData data_;
  DBManager db_;
  ProgressData progress_;
  Settings savedSettings_;
};

TEST_F(JobsTest, CancelledOrEmptyFolderPickStartsNoJob) {
  for (const Platform::PathChoice& answer :
       {Platform::PathChoice{DialogResult::Cancel, "", ""}, Platform::PathChoice{DialogResult::Okay, "", ""},
        Platform::PathChoice{DialogResult::Error, "", "no portal"}}) {
    dialogs_.answers.push_back(answer);
    Event finished;
    open(RAW, &finished);
    EXPECT_STREQ(path_, "unchanged");
    EXPECT_FALSE(finished.check());
    EXPECT_EQ(data_.sourcePath, "-");
  }
  EXPECT_EQ(dialogs_.asked, 3);
}

// A path of exactly `length` bytes below `folder`, whose folders are made; its last name is not.
std::string pathOfLength(const std::filesystem::path& folder, std::size_t length) {
  std::string path = folder.string();
  while (length - path.size() > 256) {
    path += "/" + std::string(200, 'd');
    std::filesystem::create_directory(path);
  }
  return path + "/" + std::string(length - path.size() - 1, 'r');
}

// The path field holds 2047 bytes and a terminator: a chosen folder of 2048 bytes is refused
// before any job starts, and a file of 2048 bytes that was loaded is not named in the field.
TEST_F(JobsTest, APathLongerThanThePathFieldHoldsIsNotWrittenIntoIt) {
  for (const std::size_t length : {std::size_t{2047}, std::size_t{2048}}) {
    SCOPED_TRACE(length);
    const bool fits = length < sizeof path_;
    TestSupport::LogCapture log;
    dialogs_.answers.push_back({DialogResult::Okay, pathOfLength(folder_.path(), length), ""});
    open(RAW);
    EXPECT_STREQ(path_, "unchanged");
    EXPECT_EQ(log.count("Error: the folder path is longer than 2047 bytes"), fits ? 0 : 1) << log.text();
    EXPECT_EQ(ProcessingExceptions.raised.exchange(false), fits) << "a job reads the folder, which is not there";

    const std::string file = pathOfLength(folder_.path(), length);
    PipelineData record;
    record.primaryPhasedSpectrum = Spectrum({1.0f, 2.0f}, std::vector<float>{0.5f, 1.0f});
    record.save(file);
    Event loaded;
    dialogs_.answers.push_back({DialogResult::Okay, file, ""});
    UI::loadProcessedDialog(data_, &loaded, path_);
    runJobsToEnd();
    EXPECT_TRUE(loaded.check());
    EXPECT_EQ(data_.sourcePath, file);
    EXPECT_STREQ(path_, fits ? file.c_str() : "unchanged");
    std::strcpy(path_, "unchanged");
  }
}

// A save or open dialog that fails logs why, and nothing is saved, loaded or shown.
TEST_F(JobsTest, AFailingSaveOrLoadDialogLogsItsReason) {
  data_.primaryPhasedSpectrum = Spectrum({1.0f, 2.0f}, std::vector<float>{0.5f, 1.0f});
  const std::vector<std::pair<const char*, std::function<void(Event*)>>> dialogs = {
      {"save", [&](Event* finished) { UI::saveProcessedDialog(data_, finished); }},
      {"load", [&](Event* finished) { UI::loadProcessedDialog(data_, finished, path_); }},
  };
  for (const auto& [name, show] : dialogs) {
    SCOPED_TRACE(name);
    TestSupport::LogCapture log;
    dialogs_.answers.push_back({DialogResult::Error, "", "the portal is not running"});
    Event finished;
    show(&finished);
    runJobsToEnd();
    EXPECT_EQ(log.count("Error: the portal is not running"), 1) << log.text();
    EXPECT_FALSE(finished.check());
    EXPECT_TRUE(dialogs_.alerts.empty());
    EXPECT_EQ(data_.sourcePath, "-");
    EXPECT_STREQ(path_, "unchanged");
  }
  EXPECT_EQ(dialogs_.requests, (std::vector<std::string>{"saveFile", "openFile"}));
}

TEST_F(JobsTest, AFolderWithoutSignalsEndsWithTheAlertAndTheMainView) {
  Event finished;
  openFolder(RAW, &finished);
  EXPECT_STREQ(path_, "unchanged") << "the path field keeps naming the recording that is shown";
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_FALSE(finished.check()) << "nothing was loaded";
  EXPECT_EQ(progress_.snapshot().stage, "Reading signals") << "the main pipeline did not run";

  frameErrorCheck();
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].message, "Error");
  EXPECT_EQ(dialogs_.alerts[0].defaultButton, "Ok");
  EXPECT_EQ(dialogs_.alerts[0].alternateButton, "Cancel");
  // The folder's only file, the database, is named with the reason it is no signal.
  EXPECT_EQ(dialogs_.alerts[0].text.rfind("An error occured while opening: No valid files found! " +
                                              folder_.file("molecules.db3") + " has no column \"time\"",
                                          0),
            0u)
      << dialogs_.alerts[0].text;
  frameErrorCheck();
  EXPECT_EQ(dialogs_.alerts.size(), 1u) << "each error is shown once";
}

TEST_F(JobsTest, ErrorTextIsShownAsItStands) {
  ProcessingExceptions.throwError(std::runtime_error("100% of %s failed"));
  frameErrorCheck();
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].text, "An error occured while opening: 100% of %s failed");
}

TEST_F(JobsTest, OpeningARecordingProcessesItAndHandsBackRecordAndSettingsRewrites) {
  TestSupport::RecordingParameters recording;
  recording.sampleCount = 1024;
  recording.sampleRate = 1.0e6 / 200.0;  // times written in seconds, 200 us apart
  TestSupport::writeTextRecording(folder_.path().string(), recording, 12);
  ProcessingSettings.zeroExtensionPower = 3;
  ProcessingSettings.maxPeakDiff = 1.0f;
  UI::plotWasFit["Pre-processing"] = true;

  openFolder();

  EXPECT_FALSE(ProcessingExceptions.raised) << "error: " << ProcessingExceptions.msg();
  EXPECT_STREQ(path_, folder_.path().c_str());
  EXPECT_EQ(data_.sourcePath, folder_.path().string());
  EXPECT_EQ(data_.signals.size(), 12u);
  EXPECT_FALSE(data_.originalSpectrum.freqs.empty());
  EXPECT_TRUE(UI::plotWasFit.empty());
  EXPECT_EQ(UI::mode, UI::MainView);
  // Twelve signals are below the automatic filtering threshold: the job's rewrite reaches the
  // application's settings.
  EXPECT_EQ(ProcessingSettings.meanStdThreshold, -1.0f);
}

// The settings an open rewrites are saved at once, like a change in the settings tab, so a restart
// finds them.
TEST_F(JobsTest, TheSettingsAnOpenRewritesAreSaved) {
  TestSupport::RecordingParameters recording;
  recording.sampleCount = 1024;
  TestSupport::writeProprietaryRecording(folder_.path().string(), recording, 9);
  ProcessingSettings.zeroExtensionPower = 3;
  const std::string previousPath = Saver::Settings::m_savePath;
  Saver::Settings::setPath(folder_.file("qnmr_settings.nmrset"));

  openFolder(PROPRIETARY);

  Settings stored;
  ConditionsSettings conditions;
  const bool read = Saver::Settings::try_load(stored, conditions);
  Saver::Settings::setPath(previousPath);
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  EXPECT_TRUE(read);
  EXPECT_EQ(stored.timeUnits, "us");
  EXPECT_EQ(stored.meanStdThreshold, -1.0f);
  EXPECT_EQ(stored, ProcessingSettings);
}

TEST_F(JobsTest, ASecondOpenStartedDuringAJobRunsAfterIt) {
  writeSmallRecording();
  TestSupport::ScratchFolder empty;

  // Both requests are made before the first job has run; the second reads a folder without
  // signals. Run one after the other, the second fails in reading and leaves the recording the
  // first handed back; run side by side, the first would hand back its record after the second
  // had failed, or the second would start from the record as it was before the first.
  dialogs_.answers.push_back({DialogResult::Okay, folder_.path().string(), ""});
  dialogs_.answers.push_back({DialogResult::Okay, empty.path().string(), ""});
  UI::openAndLoadData(path_, RAW, data_, db_, progress_, nullptr);
  UI::openAndLoadData(path_, RAW, data_, db_, progress_, nullptr);
  runJobsToEnd();

  EXPECT_EQ(data_.sourcePath, folder_.path().string());
  EXPECT_STREQ(path_, folder_.path().c_str());
  EXPECT_EQ(data_.signals.size(), 8u);
  EXPECT_FALSE(data_.convolvedSpectrum.freqs.empty());
  EXPECT_EQ(ProcessingExceptions.msg(), "No valid files found! " + empty.path().string() + " holds no file to read");
}

// Files of the folder that were left out do not make the opening fail, nor pass unnoticed: the
// result is shown, and a notice, whatever tab is open, says how many files were used and why the
// others were left out.
TEST_F(JobsTest, AnOpenThatLeftFilesOutShowsTheResultAndSaysWhichFilesAndWhy) {
  writeSmallRecording();
  const std::string database = folder_.file("molecules.db3");

  Event finished;
  openFolder(RAW, &finished);

  EXPECT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  EXPECT_TRUE(finished.check());
  EXPECT_STREQ(path_, folder_.path().c_str());
  EXPECT_EQ(data_.signals.size(), 8u);
  EXPECT_FALSE(data_.cwtSpectrum.freqs.empty());
  frameErrorCheck();
  frameNoticeCheck();
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].text, folder_.path().string() + ": 8 of 9 files were used; left out: " + database +
                                         " has no column \"time\": a signal table needs the columns \"time\", "
                                         "\"value\" and \"copy\"");
  frameNoticeCheck();
  EXPECT_EQ(dialogs_.alerts.size(), 1u) << "the notice is shown once";
}

// Every error of an opening names the folder, once: an error of processing after it, a reading
// error as it stands.
TEST_F(JobsTest, EveryErrorOfAnOpeningNamesTheFolderOnce) {
  TestSupport::RecordingParameters recording;
  recording.sampleCount = 1024;
  TestSupport::ScratchFolder recordingFolder;
  TestSupport::writeTextRecording(recordingFolder.path().string(), recording, 8);
  const std::string missing = folder_.file("missing");
  struct Case {
    std::string name;
    std::string folder;
    std::string text;  // after "An error occured while opening: "
  };
  const std::vector<Case> cases = {
      {"a processing error", recordingFolder.path().string(),
       recordingFolder.path().string() + ": Zero extension power 10 is too large"},
      {"a reading error", missing, "No valid files found! " + missing + " cannot be opened"},
  };
  ProcessingSettings.zeroExtensionPower = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.alerts.clear();
    dialogs_.answers.push_back({DialogResult::Okay, c.folder, ""});
    open(RAW);
    frameErrorCheck();
    ASSERT_EQ(dialogs_.alerts.size(), 1u);
    EXPECT_EQ(dialogs_.alerts[0].text.rfind("An error occured while opening: " + c.text, 0), 0u)
        << dialogs_.alerts[0].text;
    EXPECT_EQ(dialogs_.alerts[0].text.find(c.folder), dialogs_.alerts[0].text.rfind(c.folder))
        << "the folder is named once";
  }
}

// Where the signals of a record lie in memory: one address per signal's times and values.
std::vector<const void*> signalBuffers(const PipelineData& data) {
  std::vector<const void*> buffers;
  for (const Signal& signal : data.signals) {
    buffers.push_back(signal.time.data());
    buffers.push_back(signal.values.data());
  }
  return buffers;
}

// The members a failed job would write first, and those the user sees.
void expectSameRecording(const PipelineData& actual, const PipelineData& expected) {
  EXPECT_EQ(actual.sourcePath, expected.sourcePath);
  EXPECT_EQ(actual.signals.size(), expected.signals.size());
  EXPECT_EQ(actual.originalSpectrum.values, expected.originalSpectrum.values);
  EXPECT_EQ(actual.primaryPhasedSpectrum.values, expected.primaryPhasedSpectrum.values);
  EXPECT_EQ(actual.phasedSpectrum.freqs, expected.phasedSpectrum.freqs);
  EXPECT_EQ(actual.cwtSpectrum.values, expected.cwtSpectrum.values);
  EXPECT_EQ(actual.mainFrequency, expected.mainFrequency);
  EXPECT_EQ(actual.mainPeakFrequencies, expected.mainPeakFrequencies);
  EXPECT_EQ(actual.signalToNoise, expected.signalToNoise);
  EXPECT_EQ(actual.jCouplings, expected.jCouplings);
  EXPECT_EQ(actual.svmMatch, expected.svmMatch);
}

TEST_F(JobsTest, AFailedOpenOrReAnalysisLeavesTheShownRecordingAsItWas) {
  TestSupport::RecordingParameters recording;
  recording.sampleCount = 1024;
  ProcessingSettings.zeroExtensionPower = 3;
  TestSupport::ScratchFolder shownFolder;
  TestSupport::writeTextRecording(shownFolder.path().string(), recording, 8);
  TestSupport::ScratchFolder empty;
  TestSupport::ScratchFolder proprietary;
  TestSupport::writeProprietaryRecording(proprietary.path().string(), recording, 9);

  dialogs_.answers.push_back({DialogResult::Okay, shownFolder.path().string(), ""});
  open(RAW);
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  ProcessingSettings.meanStdThreshold = 5.0f;  // the user's own choice
  // A molecule in the database and a kernel type the SVM refuses: the matching, the last stage,
  // fails after every other stage has written the record and the settings.
  ASSERT_FALSE(data_.jCouplings.empty());
  db_.addMolecule("Molecule", data_);
  ProcessingSettings.svmKernelType = 9;
  const PipelineData shown = data_;
  const std::vector<const void*> shownBuffers = signalBuffers(data_);
  const Settings shownSettings = ProcessingSettings;

  struct Case {
    const char* name;
    std::function<void(Event*)> start;
  };
  const std::vector<Case> cases = {
      {"a folder without signals",
       [&](Event* finished) {
         dialogs_.answers.push_back({DialogResult::Okay, empty.path().string(), ""});
         UI::openAndLoadData(path_, RAW, data_, db_, progress_, finished);
       }},
      // Preprocessing switches "Time units" to "us" and sets the filtering threshold for this
      // recording, and the read marks the device as proprietary.
      {"a proprietary recording that fails in its last stage",
       [&](Event* finished) {
         dialogs_.answers.push_back({DialogResult::Okay, proprietary.path().string(), ""});
         UI::openAndLoadData(path_, PROPRIETARY, data_, db_, progress_, finished);
       }},
      {"a re-analysis that fails in its last stage",
       [&](Event*) { UI::startReAnalize(data_, db_, progress_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event finished;
    c.start(&finished);
    runJobsToEnd();

    EXPECT_TRUE(ProcessingExceptions.raised);
    ProcessingExceptions.reset();
    EXPECT_EQ(UI::mode, UI::MainView);
    EXPECT_FALSE(finished.check());
    EXPECT_STREQ(path_, shownFolder.path().c_str());
    expectSameRecording(data_, shown);
    EXPECT_EQ(signalBuffers(data_), shownBuffers);
    EXPECT_EQ(ProcessingSettings, shownSettings);
    EXPECT_FALSE(Pipeline::useProprietaryDevice);
  }
}

// Signals whose every sample holds one value, text tables or the device's files, are refused
// before anything is transformed: the alert names the folder once and says why and what to do,
// and the shown recording and the settings stay as they were.
TEST_F(JobsTest, ARecordingWhoseSignalsDoNotVaryIsRefusedSayingWhy) {
  openSmallRecording();
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  const PipelineData shown = data_;
  const Settings shownSettings = ProcessingSettings;
  const std::string shownPath = path_;

  struct Case {
    const char* name;
    INPUT_DATA_TYPE type;
    float value;
    const char* extension;
  };
  for (const Case& c : {Case{"text signals of 1.5", RAW, 1.5f, ".csv"}, Case{"text signals of 0", RAW, 0.0f, ".csv"},
                        Case{"proprietary signals of 100", PROPRIETARY, 100.0f, ""}}) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder flat;
    TestSupport::RecordingParameters recording;
    recording.sampleCount = 1024;
    for (int i = 0; i < 8; ++i) {
      const std::string name = fmt::format("signal_{:03}", i);
      if (c.type == PROPRIETARY) {
        const std::vector<std::int16_t> samples(recording.sampleCount, static_cast<std::int16_t>(c.value));
        TestSupport::writeProprietarySignal(flat.file(name), 250000, recording.sampleCount, samples);
      } else {
        Signal signal = TestSupport::generateSignals(recording, 1).front();
        signal.values.assign(signal.values.size(), c.value);
        TestSupport::writeTextSignal(flat.file(name + ".csv"), signal);
      }
    }
    dialogs_.alerts.clear();
    dialogs_.answers.push_back({DialogResult::Okay, flat.path().string(), ""});
    Event finished;
    open(c.type, &finished);
    frameErrorCheck();

    // The first signal read, whichever file that is, gives the value.
    ASSERT_EQ(dialogs_.alerts.size(), 1u);
    const std::string& text = dialogs_.alerts[0].text;
    EXPECT_TRUE(text.starts_with("An error occured while opening: Every one of the 8 signals of " +
                                 flat.path().string() + " holds a single value in all its samples (signal_"))
        << text;
    EXPECT_TRUE(
        text.ends_with(fmt::format("{} holds {}): signals that do not vary hold no spectrum, the probe "
                                   "recorded an offset only; check the probe and the recording's files",
                                   c.extension, c.value)))
        << text;
    EXPECT_FALSE(finished.check());
    EXPECT_EQ(UI::mode, UI::MainView);
    EXPECT_EQ(path_, shownPath);
    expectSameRecording(data_, shown);
    EXPECT_EQ(ProcessingSettings, shownSettings);
    EXPECT_FALSE(Pipeline::useProprietaryDevice);
  }
}

// A re-analysis reads the signals of the shown recording where they are: tens of thousands of
// them copied would stall the window for seconds and double the memory they take. They stay with
// the recording unless the settings no longer keep signals.
TEST_F(JobsTest, AReAnalysisKeepsTheShownSignalsWithoutCopyingThem) {
  openSmallRecording();
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  const std::vector<const void*> buffers = signalBuffers(data_);
  ASSERT_EQ(buffers.size(), 16u);
  const float mainFrequency = data_.mainFrequency;
  data_.originalSpectrum = Spectrum();  // rebuilt from the signals
  data_.mainFrequency = 0.0f;

  UI::startReAnalize(data_, db_, progress_);
  runJobsToEnd();
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  EXPECT_EQ(signalBuffers(data_), buffers) << "the signals were copied";
  EXPECT_FALSE(data_.originalSpectrum.freqs.empty());
  EXPECT_EQ(data_.mainFrequency, mainFrequency);

  ProcessingSettings.keepSignals = false;
  UI::startReAnalize(data_, db_, progress_);
  runJobsToEnd();
  ASSERT_FALSE(ProcessingExceptions.raised) << ProcessingExceptions.msg();
  EXPECT_TRUE(data_.signals.empty());
  EXPECT_FALSE(data_.originalSpectrum.freqs.empty());
}

TEST_F(JobsTest, AMatchThatFailsInADamagedDatabaseKeepsTheRecordingAndNamesTheFile) {
  writeSmallRecording();
  TestSupport::ScratchFolder databaseFolder;
  const std::string file = databaseFolder.file("qnmr_molecules.db3");
  TestSupport::writeDamagedMoleculeDatabase(file);
  db_.db = std::make_shared<SQLite::Database>(file, SQLite::OPEN_READWRITE);  // damaged after it opened

  Event finished;
  openFolder(RAW, &finished);

  EXPECT_EQ(data_.sourcePath, folder_.path().string());
  EXPECT_EQ(data_.signals.size(), 8u);
  EXPECT_FALSE(data_.cwtSpectrum.freqs.empty());
  EXPECT_EQ(data_.svmMatch, "<match failed>");
  EXPECT_EQ(data_.euclidMatch, "<match failed>");
  EXPECT_STREQ(path_, folder_.path().c_str());
  EXPECT_TRUE(finished.check());
  frameErrorCheck();
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].text.rfind("An error occured while opening: The molecule match failed: ", 0), 0u)
      << dialogs_.alerts[0].text;
  EXPECT_NE(dialogs_.alerts[0].text.find(file), std::string::npos) << dialogs_.alerts[0].text;
}

// Another program swapped a view over an endless query in for the table while the application
// runs: the next opening refuses it at once as a damaged file, without a query on it, names the
// file and shows the recording.
TEST_F(JobsTest, AnOpeningAfterAViewWasSwappedInRefusesItAtOnce) {
  std::atomic<int> questions{0};
  db_ = DBManager([&questions] { return ++questions > 1000; });  // ends what the check would let run
  TestSupport::ScratchFolder databaseFolder;
  const std::string file = databaseFolder.file("qnmr_molecules.db3");
  db_.openOrCreateDB(file);
  PipelineData molecule;
  molecule.jCouplings = {{-4.7f, 4.7f}};
  db_.addMolecule("Doublet", molecule);
  TestSupport::makeEndlessView(file);

  openSmallRecording();
  EXPECT_EQ(data_.sourcePath, folder_.path().string());
  EXPECT_EQ(data_.svmMatch, "<match failed>");
  EXPECT_EQ(data_.euclidMatch, "<match failed>");
  EXPECT_EQ(questions, 0) << "no query ran on the view";
  frameErrorCheck();
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  for (const std::string& part : {std::string("The molecule match failed: the file is damaged (its molecules is a view, "
                                              "not a table); restore it from a copy"),
                                  file}) {
    EXPECT_NE(dialogs_.alerts[0].text.find(part), std::string::npos) << dialogs_.alerts[0].text;
  }
}

// A database file that start-up could not open: an opening tries it again and, while it still
// cannot be opened, shows the recording with failed matches and says why; the next opening or
// re-analysis after the file became readable matches against it.
TEST_F(JobsTest, ADatabaseThatCouldNotBeOpenedIsTriedAgainByTheNextOpeningOrReAnalysis) {
  writeSmallRecording();
  const std::string file = folder_.file("qnmr_molecules.db3");

  struct Case {
    const char* name;
    std::function<void(DBManager&)> start;
  };
  const std::vector<Case> cases = {
      {"an opening",
       [&](DBManager& db) {
         dialogs_.answers.push_back({DialogResult::Okay, folder_.path().string(), ""});
         UI::openAndLoadData(path_, RAW, data_, db, progress_, nullptr);
       }},
      {"a re-analysis", [&](DBManager& db) { UI::startReAnalize(data_, db, progress_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write("qnmr_molecules.db3", "not a database yet");
    DBManager db;
    db.openOrRetryLater(file);
    ASSERT_EQ(db.unopenedPath, file);

    dialogs_.answers.push_back({DialogResult::Okay, folder_.path().string(), ""});
    UI::openAndLoadData(path_, RAW, data_, db, progress_, nullptr);
    runJobsToEnd();
    EXPECT_EQ(data_.svmMatch, "<match failed>");
    EXPECT_EQ(data_.euclidMatch, "<match failed>");
    EXPECT_EQ(data_.signals.size(), 8u);
    frameErrorCheck();
    const std::vector<std::string> alerts = dialogs_.takeAlertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    for (const std::string& part : {std::string("The molecule match failed: Cannot open the molecule database"), file,
                                    std::string("file is not a database")}) {
      EXPECT_NE(alerts[0].find(part), std::string::npos) << alerts[0];
    }

    std::filesystem::remove(file);
    ASSERT_FALSE(data_.jCouplings.empty());
    DBManager other;
    other.openOrCreateDB(file);
    other.addMolecule("Molecule", data_);
    c.start(db);
    runJobsToEnd();
    EXPECT_TRUE(db.unopenedPath.empty());
    EXPECT_EQ(data_.svmMatch, "Molecule");
    EXPECT_EQ(data_.euclidMatch, "Molecule");
    frameErrorCheck();
    EXPECT_TRUE(dialogs_.takeAlertTexts().empty());
  }
}

// The classifiers trained at the first opening serve the next opening, a re-analysis and a report
// while the database holds the same rows; a row added trains them again.
TEST_F(JobsTest, AnUnchangedDatabaseIsNotTrainedAgainByTheNextOpeningReAnalysisOrReport) {
  writeSmallRecording();
  PipelineData molecule;
  molecule.jCouplings = {{-20.0f, 15.0f}};
  db_.addMolecule("Acetone", molecule);
  molecule.jCouplings = {{-7.0f, 4.0f}};
  db_.addMolecule("Benzene", molecule);

  openFolder();
  ASSERT_FALSE(data_.jCouplings.empty());
  const std::string svm = data_.svmMatch;
  const std::string euclid = data_.euclidMatch;
  EXPECT_EQ(db_.trainings(), 2u) << "the rows for the vote, and the SVM";
  openFolder();
  UI::startReAnalize(data_, db_, progress_);
  runJobsToEnd();
  std::vector<std::string> printed;
  Platform::setTextPrinter([&printed](const std::string& text, const std::string&) {
    printed.push_back(text);
    return Platform::PrintOutcome{Platform::PrintResult::Printed, ""};
  });
  UI::printDefaultReport(data_, db_);
  runJobsToEnd();
  Platform::setTextPrinter({});
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_EQ(db_.trainings(), 2u);
  EXPECT_EQ(data_.svmMatch, svm);
  EXPECT_EQ(data_.euclidMatch, euclid);

  db_.addMolecule("Recording", data_);
  openFolder();
  EXPECT_EQ(db_.trainings(), 4u);
  EXPECT_EQ(data_.euclidMatch, "Recording");
}

// Another program changed the database file since it was opened: an opening and a re-analysis
// match against what is there now or, when that does not open, show the recording with failed
// matches and say why.
TEST_F(JobsTest, OpeningAndReAnalysisMatchAgainstTheFileAtThePathNow) {
  openSmallRecording();
  ASSERT_FALSE(data_.jCouplings.empty());
  frameErrorCheck();
  dialogs_.takeAlertTexts();

  const std::vector<std::pair<const char*, std::function<void(DBManager&)>>> starts = {
      {"an opening",
       [&](DBManager& db) {
         dialogs_.answers.push_back({DialogResult::Okay, folder_.path().string(), ""});
         UI::openAndLoadData(path_, RAW, data_, db, progress_, nullptr);
       }},
      {"a re-analysis", [&](DBManager& db) { UI::startReAnalize(data_, db, progress_); }},
  };
  for (const auto& [name, start] : starts) {
    for (const TestSupport::FoundInPlace& found : TestSupport::kFoundInPlace) {
      SCOPED_TRACE(std::string(name) + ", " + TestSupport::nameOf(found.change));
      TestSupport::ChangedDatabase changed(found.change, data_);
      const std::string& file = changed.path;

      start(changed.db);
      runJobsToEnd();
      EXPECT_EQ(data_.signals.size(), 8u);
      frameErrorCheck();
      const std::vector<std::string> alerts = dialogs_.takeAlertTexts();
      if (found.reason.empty()) {
        const std::string nearest = found.titles.empty() ? "<need more data>" : found.titles.front();
        EXPECT_EQ(data_.svmMatch, nearest);
        EXPECT_EQ(data_.euclidMatch, nearest);
        EXPECT_TRUE(alerts.empty());
        continue;
      }
      EXPECT_EQ(data_.svmMatch, "<match failed>");
      EXPECT_EQ(data_.euclidMatch, "<match failed>");
      ASSERT_EQ(alerts.size(), 1u);
      for (const std::string& part :
           {std::string("The molecule match failed: Cannot open the molecule database"), file, found.reason}) {
        EXPECT_NE(alerts[0].find(part), std::string::npos) << alerts[0];
      }
    }
  }
}

TEST_F(JobsTest, SaveAndLoadGoThroughTheDialogsAndRaiseTheEvent) {
  data_.jCouplings = {{1.5f, 3.0f}};
  data_.primaryPhasedSpectrum = Spectrum({1.0f, 2.0f}, std::vector<float>{0.5f, 1.0f});
  const std::string file = folder_.file("a.qnmr");

  Event saved;
  dialogs_.answers.push_back({DialogResult::Okay, file, ""});
  UI::saveProcessedDialog(data_, &saved);
  runJobsToEnd();
  EXPECT_TRUE(saved.check());

  PipelineData loaded;
  UI::plotWasFit["Analysis / Peak finding"] = true;
  Event loadedEvent;
  dialogs_.answers.push_back({DialogResult::Okay, file, ""});
  UI::loadProcessedDialog(loaded, &loadedEvent, path_);
  runJobsToEnd();
  EXPECT_TRUE(loadedEvent.check());
  EXPECT_EQ(loaded.jCouplings, data_.jCouplings);
  EXPECT_EQ(loaded.sourcePath, file) << "the reports name the file";
  EXPECT_STREQ(path_, file.c_str()) << "the path field names the file that is shown";
  EXPECT_TRUE(UI::plotWasFit.empty());
  EXPECT_TRUE(dialogs_.alerts.empty());
}

TEST_F(JobsTest, AFailedLoadKeepsTheRecordRaisesNoEventAndTellsTheUser) {
  const std::string file = folder_.write("broken.qnmr", "not an archive");
  data_.sourcePath = "kept";
  UI::plotWasFit["Correction"] = true;
  Event finished;
  dialogs_.answers.push_back({DialogResult::Okay, file, ""});
  UI::loadProcessedDialog(data_, &finished, path_);
  runJobsToEnd();
  EXPECT_FALSE(finished.check());
  EXPECT_EQ(data_.sourcePath, "kept");
  EXPECT_STREQ(path_, "unchanged");
  EXPECT_FALSE(UI::plotWasFit.empty());
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].text.rfind("An error occured while opening: ", 0), 0u);
}

TEST_F(JobsTest, AFailedSaveRaisesNoEventAndTellsTheUser) {
  data_.primaryPhasedSpectrum = Spectrum({1.0f, 2.0f}, std::vector<float>{0.5f, 1.0f});
  Event finished;
  dialogs_.answers.push_back({DialogResult::Okay, folder_.file("missing-folder/a.qnmr"), ""});
  UI::saveProcessedDialog(data_, &finished);
  runJobsToEnd();
  EXPECT_FALSE(finished.check());
  ASSERT_EQ(dialogs_.alerts.size(), 1u);
  EXPECT_EQ(dialogs_.alerts[0].text.rfind("An error occured while saving: ", 0), 0u);
}

TEST_F(JobsTest, ReAnalysisOfAnEmptyRecordReportsTheErrorAndReturnsToTheMainView) {
  UI::plotWasFit["Pre-processing"] = true;
  UI::startReAnalize(data_, db_, progress_);
  runJobsToEnd();
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_TRUE(UI::plotWasFit.empty());
  EXPECT_TRUE(ProcessingExceptions.raised);
}

}  // namespace
