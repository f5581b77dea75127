#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "core/settings_file.h"
#include "support/log_capture.h"
#include "support/work_measures.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Bytes = std::string;

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
void patch(Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Every stored field differs from its default.
Settings customSettings() {
  Settings s;
  s.timeUnits = "us";
  s.firstNSignals = 250;
  s.numPrimaryPeaks = 7;
  s.zeroExtensionPower = 3;
  s.peakAlignSampling = 6;
  s.numWaveletWeights = 21;
  s.knnK = 5;
  s.peakAlignWindow = 0.75f;
  s.minNeighbourDist = 3.5f;
  s.maxPeakDiff = 3.0f;
  s.convStretch = -1.5f;
  s.weightFuncStretch = 4.25f;
  s.baseFrequency = 1800.0f;
  s.meanStdThreshold = 0.15f;
  s.symmetricSearch = true;
  s.centralApodization = false;
  s.douse50Hz = false;
  s.alignMainPeaks = true;
  s.fastZeroExtension = false;
  s.linkXAxes = false;
  s.linkYAxes = false;
  s.godMode = true;
  s.keepSignals = false;
  s.autoFilteringThreshold = 350.0f;
  s.autoFilteringRate = false;
  s.svmKernelType = 2;
  return s;
}

ConditionsSettings customConditions() {
  ConditionsSettings c;
  c.t2Relaxation = {0.25f, 0.5f, "T2, ms", true};
  c.similarityRate.upper = 80.0f;
  c.moleculeRecognition = {"Ethanol", "Recognised as", true};
  return c;
}

// What a run that reads a file holding customSettings() ends with: fastZeroExtension is never
// stored, so it keeps its default.
Settings customSettingsAsRead() {
  Settings s = customSettings();
  s.fastZeroExtension = Settings{}.fastZeroExtension;
  return s;
}

// Byte offsets of the stored Settings fields, counted from the first (timeUnits "us": an 8-byte
// length and two characters).
constexpr std::size_t kTimeUnitsSize = 8 + 2;
constexpr std::size_t kAfterField14 = kTimeUnitsSize + 6 * 4 + 7 * 4;
constexpr std::size_t kField15 = kAfterField14;
constexpr std::size_t kField21 = kAfterField14 + 6 * 1;
constexpr std::size_t kField23 = kAfterField14 + 6 * 1 + 4 + 1;

// Where the Settings fields begin in a file holding customSettings().
std::size_t settingsFieldsStart(const Bytes& bytes) {
  Bytes timeUnits(8, '\0');
  patch(timeUnits, 0, std::uint64_t{2});
  timeUnits += "us";
  const std::size_t at = bytes.find(timeUnits);
  EXPECT_NE(at, Bytes::npos);
  return at;
}

// Reads stored primitives one after another, as the archive lays them out.
class FieldReader {
 public:
  FieldReader(const Bytes& bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  template <typename T>
  T next() {
    T value{};
    std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }
  std::string nextString() {
    const auto length = next<std::uint64_t>();
    std::string text = bytes_.substr(offset_, length);
    offset_ += length;
    return text;
  }

 private:
  const Bytes& bytes_;
  std::size_t offset_;
};

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');  // parameterised tests are named "Test/Case"
    dir_ = fs::temp_directory_path() / ("qnmr_settings_" + std::to_string(getpid()) + "_" + test);
    fs::create_directories(dir_);
    path_ = dir_ / "qnmr_settings.nmrset";
    Saver::Settings::setPath(path_.string());
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // The file as a save of customSettings() and customConditions() writes it.
  Bytes customFile() {
    Saver::Settings::save(customSettings(), customConditions());
    return readBytes(path_);
  }

  // Loads the file, which must be read whole and need exactly `correction`.
  static void loadExpectingOneCorrection(Settings& settings, ConditionsSettings& conditions,
                                         const std::string& correction) {
    const Saver::SettingsFileLoad loaded = Saver::Settings::load(settings, conditions);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(loaded.corrections, std::vector<std::string>{correction});
  }

  fs::path dir_;
  fs::path path_;
};

}  // namespace

TEST_F(SettingsFile, FreshStartFailsToLoadThenSavesTheDefaultsAndReadsThemBack) {
  Settings settings;
  ConditionsSettings conditions;
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, Settings{});
  EXPECT_EQ(conditions, ConditionsSettings{});

  Saver::Settings::save(settings, conditions);
  Settings second = customSettingsAsRead();
  ConditionsSettings secondConditions = customConditions();
  EXPECT_TRUE(Saver::Settings::try_load(second, secondConditions));
  EXPECT_EQ(second, Settings{});
  EXPECT_EQ(secondConditions, ConditionsSettings{});
}

TEST_F(SettingsFile, SavedBytesAreAPlainBinaryArchiveOfBothRecords) {
  std::ostringstream plain;
  {
    boost::archive::binary_oarchive archive(plain, 0);
    archive << customSettings();
    archive << customConditions();
  }
  EXPECT_EQ(customFile(), plain.str());
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}

TEST_F(SettingsFile, StoresTheSettingsFieldsInTheirFixedOrder) {
  const Bytes bytes = customFile();
  const Settings s = customSettings();
  FieldReader field(bytes, settingsFieldsStart(bytes));
  EXPECT_EQ(field.nextString(), s.timeUnits);
  EXPECT_EQ(field.next<std::int32_t>(), s.firstNSignals);
  EXPECT_EQ(field.next<std::int32_t>(), s.numPrimaryPeaks);
  EXPECT_EQ(field.next<std::int32_t>(), s.zeroExtensionPower);
  EXPECT_EQ(field.next<std::int32_t>(), s.peakAlignSampling);
  EXPECT_EQ(field.next<std::int32_t>(), s.numWaveletWeights);
  EXPECT_EQ(field.next<std::int32_t>(), s.knnK);
  EXPECT_EQ(field.next<float>(), s.peakAlignWindow);
  EXPECT_EQ(field.next<float>(), s.minNeighbourDist);
  EXPECT_EQ(field.next<float>(), s.maxPeakDiff);
  EXPECT_EQ(field.next<float>(), s.convStretch);
  EXPECT_EQ(field.next<float>(), s.weightFuncStretch);
  EXPECT_EQ(field.next<float>(), s.baseFrequency);
  EXPECT_EQ(field.next<float>(), s.meanStdThreshold);
  EXPECT_EQ(field.next<bool>(), s.symmetricSearch);
  EXPECT_EQ(field.next<bool>(), s.centralApodization);
  EXPECT_EQ(field.next<bool>(), s.douse50Hz);
  EXPECT_EQ(field.next<bool>(), s.linkXAxes);
  EXPECT_EQ(field.next<bool>(), s.linkYAxes);
  EXPECT_EQ(field.next<bool>(), s.godMode);
  EXPECT_EQ(field.next<std::int32_t>(), s.svmKernelType);
  EXPECT_EQ(field.next<bool>(), s.keepSignals);
  EXPECT_EQ(field.next<float>(), s.meanStdThreshold);
  EXPECT_EQ(field.next<bool>(), s.alignMainPeaks);
  EXPECT_EQ(field.next<bool>(), s.autoFilteringRate);
  EXPECT_EQ(field.next<float>(), s.autoFilteringThreshold);
}

TEST_F(SettingsFile, ReadsBackEveryStoredFieldAndTheConditionNamesButNotFastZeroExtension) {
  customFile();
  Settings settings;
  ConditionsSettings conditions;
  ASSERT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, customSettingsAsRead());
  EXPECT_TRUE(settings.fastZeroExtension);
  EXPECT_EQ(conditions, customConditions());
}

namespace {

// A file cut short keeps every field read before the cut; the field being read and all later ones
// keep the values they had.
struct CutCase {
  const char* name;
  std::size_t fieldBytes;  // kept bytes, counted from the first Settings field
  int fieldsRead;          // leading stored Settings fields that carry the file's values
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileCut : public SettingsFile, public testing::WithParamInterface<CutCase> {};

}  // namespace

TEST_P(SettingsFileCut, KeepsTheFieldsReadBeforeTheCutThenASaveCompletesTheFile) {
  const Bytes bytes = customFile();
  writeBytes(path_, bytes.substr(0, settingsFieldsStart(bytes) + GetParam().fieldBytes));

  // Copies the stored fields 1 to 14, in their stored order.
  using Copy = void (*)(Settings&, const Settings&);
  const Copy leadingFields[] = {
      [](Settings& to, const Settings& from) { to.timeUnits = from.timeUnits; },
      [](Settings& to, const Settings& from) { to.firstNSignals = from.firstNSignals; },
      [](Settings& to, const Settings& from) { to.numPrimaryPeaks = from.numPrimaryPeaks; },
      [](Settings& to, const Settings& from) { to.zeroExtensionPower = from.zeroExtensionPower; },
      [](Settings& to, const Settings& from) { to.peakAlignSampling = from.peakAlignSampling; },
      [](Settings& to, const Settings& from) { to.numWaveletWeights = from.numWaveletWeights; },
      [](Settings& to, const Settings& from) { to.knnK = from.knnK; },
      [](Settings& to, const Settings& from) { to.peakAlignWindow = from.peakAlignWindow; },
      [](Settings& to, const Settings& from) { to.minNeighbourDist = from.minNeighbourDist; },
      [](Settings& to, const Settings& from) { to.maxPeakDiff = from.maxPeakDiff; },
      [](Settings& to, const Settings& from) { to.convStretch = from.convStretch; },
      [](Settings& to, const Settings& from) { to.weightFuncStretch = from.weightFuncStretch; },
      [](Settings& to, const Settings& from) { to.baseFrequency = from.baseFrequency; },
      [](Settings& to, const Settings& from) { to.meanStdThreshold = from.meanStdThreshold; },
  };
  Settings expected;
  for (int i = 0; i < GetParam().fieldsRead; ++i) leadingFields[i](expected, customSettings());

  Settings settings;
  ConditionsSettings conditions;
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(conditions, ConditionsSettings{});

  Saver::Settings::save(settings, conditions);
  Settings restarted;
  ConditionsSettings restartedConditions;
  EXPECT_TRUE(Saver::Settings::try_load(restarted, restartedConditions));
  EXPECT_EQ(restarted, expected);
}

INSTANTIATE_TEST_SUITE_P(Cuts, SettingsFileCut,
                         testing::Values(CutCase{"InsideTheTimeUnitsText", kTimeUnitsSize - 1, 0},
                                         CutCase{"InsideTheSeventhField", kTimeUnitsSize + 6 * 4 - 2, 6},
                                         CutCase{"InsideTheFourteenthField", kAfterField14 - 2, 13},
                                         CutCase{"AfterTheFourteenthField", kAfterField14, 14}),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, TheSecondMeanStdThresholdCopyWins) {
  Bytes bytes = customFile();
  const std::size_t start = settingsFieldsStart(bytes);
  ASSERT_EQ(FieldReader(bytes, start + kField23).next<float>(), 0.15f);
  patch(bytes, start + kField23, 2.5f);
  writeBytes(path_, bytes);

  Settings settings;
  ConditionsSettings conditions;
  ASSERT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings.meanStdThreshold, 2.5f);
}

TEST_F(SettingsFile, AnyNonZeroBoolByteReadsAsTrue) {
  Bytes bytes = customFile();
  patch(bytes, settingsFieldsStart(bytes) + kField15, std::uint8_t{7});
  writeBytes(path_, bytes);

  Settings settings;
  ConditionsSettings conditions;
  ASSERT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_TRUE(settings.symmetricSearch);
}

namespace {

struct LengthCase {
  const char* name;
  std::uint64_t length;  // 0: one byte more than the whole file
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileDamagedLength : public SettingsFile, public testing::WithParamInterface<LengthCase> {};

}  // namespace

TEST_P(SettingsFileDamagedLength, FailsWithoutAllocatingAndKeepsTheOldText) {
  Bytes bytes = customFile();
  const std::uint64_t length = GetParam().length == 0 ? bytes.size() : GetParam().length;
  patch(bytes, settingsFieldsStart(bytes), length);
  writeBytes(path_, bytes);

  Settings settings;
  ConditionsSettings conditions;
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, Settings{});
}

INSTANTIATE_TEST_SUITE_P(Lengths, SettingsFileDamagedLength,
                         testing::Values(LengthCase{"LongerThanTheFile", 0}, LengthCase{"OneTebibyte", std::uint64_t{1} << 40},
                                         LengthCase{"LargerThanAnyString", std::uint64_t{1} << 63},
                                         LengthCase{"Largest", std::numeric_limits<std::uint64_t>::max()}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

namespace {

struct UnreadableCase {
  const char* name;
  void (*make)(const fs::path& path);
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileUnreadable : public SettingsFile, public testing::WithParamInterface<UnreadableCase> {};

}  // namespace

TEST_P(SettingsFileUnreadable, FailsAndChangesNothing) {
  GetParam().make(path_);
  Settings settings = customSettings();
  ConditionsSettings conditions = customConditions();
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, customSettings());
  EXPECT_EQ(conditions, customConditions());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileUnreadable,
    testing::Values(
        UnreadableCase{"Missing", [](const fs::path&) {}},
        UnreadableCase{"Empty", [](const fs::path& p) { writeBytes(p, ""); }},
        UnreadableCase{"Text", [](const fs::path& p) { writeBytes(p, "timeUnits=s\nknnK=5\nnot an archive at all\n"); }},
        UnreadableCase{"AllOnes", [](const fs::path& p) { writeBytes(p, Bytes(64, '\xff')); }},
        UnreadableCase{"HeaderOnly",
                       [](const fs::path& p) {
                         std::ofstream out(p, std::ios::binary);
                         boost::archive::binary_oarchive archive(out, 0);
                       }},
        UnreadableCase{"Folder", [](const fs::path& p) { fs::create_directory(p); }}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

namespace {

// Each failed save must leave the previous file exactly as it was, and no temporary file.
class SettingsFileSave : public SettingsFile {
 protected:
  void SetUp() override {
    SettingsFile::SetUp();
    oldFile_ = customFile();
  }
  void expectOldFileIntact() {
    EXPECT_EQ(readBytes(path_), oldFile_);
    EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
  }

  Bytes oldFile_;
};

}  // namespace

TEST_F(SettingsFileSave, ReplacesTheOldFile) {
  Saver::Settings::save(Settings{}, ConditionsSettings{});
  Settings settings = customSettingsAsRead();
  ConditionsSettings conditions = customConditions();
  ASSERT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, Settings{});
  EXPECT_EQ(conditions, ConditionsSettings{});
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}

TEST_F(SettingsFileSave, IntoAFolderThatCannotBeWrittenThrowsAndKeepsTheOldFile) {
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root may write into any folder, so the save runs in a child that gives root up first.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        try {
          Saver::Settings::save(Settings{}, ConditionsSettings{});
        } catch (const boost::archive::archive_exception&) {
          _exit(0);
        }
        _exit(1);
      },
      testing::ExitedWithCode(0), "");
  expectOldFileIntact();
}

namespace {

// Makes file writes of this process fail beyond a few bytes, as on a full disk, while alive.
class FileSizeLimit {
 public:
  FileSizeLimit() : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit small = previous_;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  void (*previousHandler_)(int);
  rlimit previous_{};
};

}  // namespace

// The whole file fits in the stream's buffer, so the failure shows only when it is flushed at the
// end: the error still names the file and the reason, and nothing else.
TEST_F(SettingsFileSave, OnAFullDiskThrowsNamingTheFileAndTheReasonAndKeepsTheOldFile) {
  std::string error;
  {
    FileSizeLimit fullDisk;
    try {
      Saver::Settings::save(Settings{}, ConditionsSettings{});
    } catch (const boost::archive::archive_exception& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, path_.string() + ": " + std::strerror(EFBIG));
  expectOldFileIntact();
}

TEST_F(SettingsFileSave, OverAFolderThrowsAndLeavesNoTemporaryFile) {
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_THROW(Saver::Settings::save(Settings{}, ConditionsSettings{}), boost::archive::archive_exception);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}

TEST_F(SettingsFileSave, KeepsTheModeOfTheOldFileAndWritesThroughALink) {
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  Saver::Settings::save(Settings{}, ConditionsSettings{});
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  const fs::path link = dir_ / "linked.nmrset";
  fs::create_symlink(path_.filename(), link);
  Saver::Settings::setPath(link.string());
  Saver::Settings::save(customSettings(), customConditions());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readBytes(path_), oldFile_);
}

namespace {

// Keeping an unreadable settings file before the defaults replace it.
class SettingsFileKeep : public SettingsFile {
 protected:
  // Keeps the file, then saves the defaults as start-up does; returns what was logged.
  std::string keepThenSaveDefaults() {
    TestSupport::LogCapture log("%l %v");
    notice_ = Saver::Settings::keepUnreadableFile();
    EXPECT_TRUE(notice_.replaceable);
    if (notice_.replaceable) Saver::Settings::save(Settings{}, ConditionsSettings{});
    return log.text();
  }

  Saver::KeptSettingsFile notice_;
};

}  // namespace

TEST_F(SettingsFileKeep, AnUnreadableFileIsCopiedBesideItNeverOverAnEarlierCopy) {
  const std::vector<Bytes> damaged = {"first damaged file", "second damaged file", "third"};
  const std::vector<std::string> copies = {"qnmr_settings.nmrset.bak", "qnmr_settings.nmrset.bak1",
                                           "qnmr_settings.nmrset.bak2"};
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    writeBytes(path_, damaged[i]);
    const std::string log = keepThenSaveDefaults();
    EXPECT_NE(log.find("warning"), std::string::npos) << log;
    EXPECT_NE(log.find((dir_ / copies[i]).string()), std::string::npos) << log;
    EXPECT_EQ(notice_.notice, "The settings file " + path_.string() + " cannot be read: it is kept as " +
                                  (dir_ / copies[i]).string() + " and replaced");
    for (std::size_t kept = 0; kept <= i; ++kept) EXPECT_EQ(readBytes(dir_ / copies[kept]), damaged[kept]);
  }
  Settings settings = customSettingsAsRead();
  ConditionsSettings conditions;
  EXPECT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, Settings{});
}

TEST_F(SettingsFileKeep, NothingIsKeptWithoutAFile) {
  EXPECT_EQ(keepThenSaveDefaults(), "");
  EXPECT_EQ(notice_.notice, "");
  EXPECT_FALSE(fs::exists(path_.string() + ".bak"));
}

// A FIFO would block the start-up until something wrote to it: it is not read nor replaced, and the
// user is told that the defaults are used and not saved.
TEST_F(SettingsFileKeep, AFifoIsNotWaitedForNorReplaced) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        ::alarm(5);  // a load that blocks fails the test instead of hanging it
        Settings settings = customSettings();
        ConditionsSettings conditions = customConditions();
        const bool loaded = Saver::Settings::try_load(settings, conditions);
        _exit(!loaded && settings == customSettings() && conditions == customConditions() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  TestSupport::LogCapture log("%l %v");
  const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile();
  EXPECT_FALSE(kept.replaceable);
  EXPECT_EQ(kept.notice, "The settings file " + path_.string() +
                             " is not a regular file: the default settings are used. Changes to the settings are "
                             "not saved in this run: to have them saved, move it away, then restart.");
  EXPECT_NE(log.text().find(kept.notice), std::string::npos) << log.text();
  EXPECT_THROW(Saver::Settings::save(Settings{}, ConditionsSettings{}), boost::archive::archive_exception);
  EXPECT_FALSE(fs::exists(path_.string() + ".bak"));
  EXPECT_TRUE(fs::is_fifo(path_));
}

TEST_F(SettingsFileKeep, AFileThatCannotBeCopiedIsLeftAsItIs) {
  writeBytes(path_, "damaged");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root may write into any folder, so the copy runs in a child that gives root up first.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile();
        _exit(!kept.replaceable && kept.notice.find("cannot be read nor kept as") != std::string::npos ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(readBytes(path_), "damaged");
}

// A damaged file cannot hand the processing a value that no slider of the settings tab could set.
TEST_F(SettingsFile, NumbersBeyondTheSettingsTabsRangesAreBroughtIntoThem) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Settings wild = customSettings();
  wild.firstNSignals = std::numeric_limits<int>::min();
  wild.numPrimaryPeaks = 1000;
  wild.zeroExtensionPower = -3;
  wild.peakAlignSampling = 11;
  wild.numWaveletWeights = 1;
  wild.knnK = std::numeric_limits<int>::max();
  wild.peakAlignWindow = 0.0f;
  wild.minNeighbourDist = kInf;
  wild.maxPeakDiff = 27.0f;
  wild.convStretch = kNan;
  wild.weightFuncStretch = -kInf;
  wild.baseFrequency = 1e30f;
  wild.meanStdThreshold = -1.5f;
  wild.autoFilteringThreshold = 1e30f;  // no slider, no range
  Saver::Settings::save(wild, customConditions());

  Settings expected = wild;
  expected.firstNSignals = -1;
  expected.numPrimaryPeaks = 20;
  expected.zeroExtensionPower = 0;
  expected.peakAlignSampling = 10;
  expected.numWaveletWeights = 2;
  expected.knnK = 7;
  expected.peakAlignWindow = 0.01f;
  expected.minNeighbourDist = 10.0f;
  expected.maxPeakDiff = 10.0f;
  expected.convStretch = -3.0f;
  expected.weightFuncStretch = 0.25f;
  expected.baseFrequency = 2000.0f;
  expected.meanStdThreshold = -1.0f;
  expected.fastZeroExtension = Settings{}.fastZeroExtension;

  Settings settings;
  ConditionsSettings conditions;
  const Saver::SettingsFileLoad loaded = Saver::Settings::load(settings, conditions);
  EXPECT_TRUE(loaded.complete);
  EXPECT_EQ(settings, expected);
  // Each value is named, as the settings tab names it, with what it became.
  EXPECT_EQ(loaded.corrections, (std::vector<std::string>{
                                    "First N signals -2147483648 became -1 (it takes -1 to 700)",
                                    "Num primary peaks 1000 became 20 (it takes 2 to 20)",
                                    "Zero extesion power (10^x) -3 became 0 (it takes 0 to 10)",
                                    "Peak align sampling 11 became 10 (it takes 1 to 10)",
                                    "Num wavelet weights 1 became 2 (it takes 2 to 50)",
                                    "KNN classificator k value 2147483647 became 7 (it takes 1 to 7)",
                                    "Peak align window 0 became 0.01 (it takes 0.01 to 3)",
                                    "Min neighbour dist inf became 10 (it takes 0.01 to 10)",
                                    "Peak max abs diff 27 became 10 (it takes 0.01 to 10)",
                                    "Conv stretching nan became -3 (it takes -3 to 3)",
                                    "Weight func stretching -inf became 0.25 (it takes 0.25 to 8)",
                                    "Base frequency 1e+30 became 2000 (it takes 1700 to 2000)",
                                    "Mean deviation threshold (Hz) -1.5 became -1 (it takes -1 to 5)",
                                }));
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions)) << "a file that needs corrections is kept aside";

  // A file cut after knnK: the fields read are brought into range too.
  const Bytes bytes = readBytes(path_);
  writeBytes(path_, bytes.substr(0, settingsFieldsStart(bytes) + kTimeUnitsSize + 6 * 4));
  Settings partial;
  EXPECT_FALSE(Saver::Settings::try_load(partial, conditions));
  EXPECT_EQ(partial.knnK, 7);
  EXPECT_EQ(partial.firstNSignals, -1);
}

namespace {

// A setting of a fixed set of values that holds another: the setting takes its default, named with
// the value it held, while every other field carries the file's value; try_load fails, so start-up
// keeps a copy of the file and rewrites it.
struct UnknownChoiceCase {
  const char* name;
  void (*damage)(Bytes& bytes, std::size_t settingsStart);
  void (*reset)(Settings& settings);
  const char* correction;
};

void PrintTo(const UnknownChoiceCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileUnknownChoice : public SettingsFile, public testing::WithParamInterface<UnknownChoiceCase> {};

void defaultTimeUnits(Settings& s) { s.timeUnits = Settings{}.timeUnits; }
void defaultKernel(Settings& s) { s.svmKernelType = Settings{}.svmKernelType; }

}  // namespace

TEST_P(SettingsFileUnknownChoice, FailsAndTheSettingTakesItsDefault) {
  Bytes bytes = customFile();
  GetParam().damage(bytes, settingsFieldsStart(bytes));
  writeBytes(path_, bytes);

  Settings settings;
  ConditionsSettings conditions;
  loadExpectingOneCorrection(settings, conditions, GetParam().correction);
  Settings expected = customSettingsAsRead();
  GetParam().reset(expected);
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(conditions, customConditions());

  settings = customSettingsAsRead();
  EXPECT_FALSE(Saver::Settings::try_load(settings, conditions));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFileUnknownChoice,
    testing::Values(
        UnknownChoiceCase{"TimeUnitsWithOneByteChanged", [](Bytes& b, std::size_t at) { b.at(at + 8 + 1) = 't'; },
                          defaultTimeUnits, "Time units \"ut\" became \"s\" (it takes \"s\" or \"us\")"},
        UnknownChoiceCase{"EmptyTimeUnits",
                          [](Bytes& b, std::size_t at) {
                            patch(b, at, std::uint64_t{0});
                            b.erase(at + 8, 2);
                          },
                          defaultTimeUnits, "Time units \"\" became \"s\" (it takes \"s\" or \"us\")"},
        UnknownChoiceCase{"KernelType9", [](Bytes& b, std::size_t at) { patch(b, at + kField21, std::int32_t{9}); },
                          defaultKernel, "SVM kernel type 9 became 1 (it takes 0 to 3)"},
        UnknownChoiceCase{"PrecomputedKernel", [](Bytes& b, std::size_t at) { patch(b, at + kField21, std::int32_t{4}); },
                          defaultKernel, "SVM kernel type 4 became 1 (it takes 0 to 3)"},
        UnknownChoiceCase{"NegativeKernelType",
                          [](Bytes& b, std::size_t at) { patch(b, at + kField21, std::int32_t{-1}); }, defaultKernel,
                          "SVM kernel type -1 became 1 (it takes 0 to 3)"}),
    [](const testing::TestParamInfo<UnknownChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, EveryKnownTimeUnitAndKernelTypeLoads) {
  for (const std::string units : {"s", "us"}) {
    for (int kernel = 0; kernel < 4; ++kernel) {
      SCOPED_TRACE(units + " " + std::to_string(kernel));
      Settings saved = customSettingsAsRead();
      saved.timeUnits = units;
      saved.svmKernelType = kernel;
      Saver::Settings::save(saved, customConditions());
      Settings settings;
      ConditionsSettings conditions;
      EXPECT_TRUE(Saver::Settings::try_load(settings, conditions));
      EXPECT_EQ(settings, saved);
    }
  }
}

namespace {

// A text of the settings file that the window cannot show and keep as stored: longer than its bound
// (it is read no further than the bound), holding a NUL byte, or not UTF-8 of characters up to
// U+FFFF. It takes its default and is named by a short printable prefix; every other value carries
// the file's.
struct UnusableTextCase {
  const char* name;
  std::string& (*text)(Settings& settings, ConditionsSettings& conditions);  // the text stored
  std::string stored;
  const char* correction;
};

void PrintTo(const UnusableTextCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileUnusableText : public SettingsFile, public testing::WithParamInterface<UnusableTextCase> {};

std::string& timeUnits(Settings& s, ConditionsSettings&) { return s.timeUnits; }
std::string& jCouplingName(Settings&, ConditionsSettings& c) { return c.jCoupling.name; }
std::string& recognitionName(Settings&, ConditionsSettings& c) { return c.moleculeRecognition.name; }
std::string& target(Settings&, ConditionsSettings& c) { return c.moleculeRecognition.target; }

}  // namespace

TEST_P(SettingsFileUnusableText, TakesItsDefaultAndIsQuotedShort) {
  Settings stored = customSettingsAsRead();
  ConditionsSettings storedConditions = customConditions();
  GetParam().text(stored, storedConditions) = GetParam().stored;
  Saver::Settings::save(stored, storedConditions);

  Settings settings;
  ConditionsSettings conditions;
  loadExpectingOneCorrection(settings, conditions, GetParam().correction);
  Settings expected = customSettingsAsRead();
  ConditionsSettings expectedConditions = customConditions();
  Settings defaults;
  ConditionsSettings defaultConditions;
  GetParam().text(expected, expectedConditions) = GetParam().text(defaults, defaultConditions);
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(conditions, expectedConditions);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsFileUnusableText,
    testing::Values(
        UnusableTextCase{"TimeUnits", timeUnits, std::string(50'000, 'u'),
                         "Time units \"uuuuuuuuuuuuuuuu...\" became \"s\" (it takes \"s\" or \"us\")"},
        UnusableTextCase{"ConditionName", jCouplingName, "\x1b[2J\n" + std::string(kMaxConditionNameBytes, 'J'),
                         "Condition name \"?[2J?JJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJ...\" became \"J-Coupling\" (it "
                         "takes at most 256 bytes)"},
        UnusableTextCase{"Target", target, std::string(kMaxConditionTargetBytes + 1, 'E'),
                         "Molecule recognition target \"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE...\" became \"\" (it "
                         "takes at most 2047 bytes)"},
        UnusableTextCase{"TargetWithANul", target, "wat\0er"s,
                         "Molecule recognition target \"wat?er\" became \"\" (it takes no NUL byte)"},
        UnusableTextCase{"ConditionNameWithANul", jCouplingName, "J\0Coupling"s,
                         "Condition name \"J?Coupling\" became \"J-Coupling\" (it takes no NUL byte)"},
        UnusableTextCase{"RecognitionNameEndingInANul", recognitionName, "Recognised as\0"s,
                         "Condition name \"Recognised as?\" became \"Molecule recognition result\" (it takes no NUL "
                         "byte)"},
        UnusableTextCase{"TargetNotUtf8", target, "Ethanol\xff",
                         "Molecule recognition target \"Ethanol?\" became \"\" (it takes only UTF-8 characters up "
                         "to U+FFFF)"},
        UnusableTextCase{"TargetCutInsideACharacter", target, "Etan\xc3",
                         "Molecule recognition target \"Etan?\" became \"\" (it takes only UTF-8 characters up to "
                         "U+FFFF)"},
        UnusableTextCase{"TargetBeyondUFFFF", target, "\xf0\x9f\xa7\xaa",
                         "Molecule recognition target \"????\" became \"\" (it takes only UTF-8 characters up to "
                         "U+FFFF)"},
        UnusableTextCase{"ConditionNameWithASurrogate", jCouplingName, "J\xed\xa0\x80",
                         "Condition name \"J???\" became \"J-Coupling\" (it takes only UTF-8 characters up to "
                         "U+FFFF)"},
        UnusableTextCase{"ConditionNameOverlong", jCouplingName, "J\xc0\xaf",
                         "Condition name \"J??\" became \"J-Coupling\" (it takes only UTF-8 characters up to "
                         "U+FFFF)"}),
    [](const testing::TestParamInfo<UnusableTextCase>& info) { return std::string(info.param.name); });

// Repeats `text` up to `bytes` bytes, then fills with 'x' to exactly `bytes`.
std::string repeatedUpTo(const std::string& text, std::size_t bytes) {
  std::string repeated;
  while (repeated.size() + text.size() <= bytes) repeated += text;
  return repeated + std::string(bytes - repeated.size(), 'x');
}

// The largest file a save writes: every text at its bound, in characters of two and three bytes
// up to U+FFFF and control characters, all of which the window shows and keeps. It is read whole,
// and a file of the bound's size is far larger.
TEST_F(SettingsFile, TextsAtTheirBoundsLoadAndMakeAFileWithinTheFilesBound) {
  Settings stored = customSettingsAsRead();
  stored.timeUnits = std::string(kMaxTimeUnitsBytes, 'u');
  ConditionsSettings storedConditions;
  for (RangeCondition<float>* c : {&storedConditions.t2Relaxation, &storedConditions.jCoupling,
                                   &storedConditions.integralIntensity, &storedConditions.normIntegralIntensity,
                                   &storedConditions.similarityRate}) {
    c->name = repeatedUpTo("\x01\t\x7f\xc2\x80\xc3\xa9", kMaxConditionNameBytes);
  }
  // The euro sign, U+FFFF and U+D7FF, the last character before the surrogates.
  const std::string threeByteCharacters = "\xe2\x82\xac\xef\xbf\xbf\xed\x9f\xbf";
  storedConditions.moleculeRecognition = {repeatedUpTo(threeByteCharacters, kMaxConditionTargetBytes),
                                          std::string(kMaxConditionNameBytes, 'n'), true};
  Saver::Settings::save(stored, storedConditions);
  EXPECT_LT(fs::file_size(path_), Saver::kMaxSettingsFileBytes / 8);

  Settings settings;
  ConditionsSettings conditions;
  const Saver::SettingsFileLoad loaded = Saver::Settings::load(settings, conditions);
  EXPECT_TRUE(loaded.complete);
  // Sixteen letters are no time unit, but read whole.
  EXPECT_EQ(loaded.corrections,
            std::vector<std::string>{"Time units \"uuuuuuuuuuuuuuuu\" became \"s\" (it takes \"s\" or \"us\")"});
  EXPECT_EQ(conditions, storedConditions);
}

// A settings file larger than any a save writes is not read, however it begins, and is kept aside
// under a second name that takes no room on disk before the defaults replace it.
TEST_F(SettingsFile, FileLargerThanAnySettingsFileIsNotReadAndIsKeptWithoutACopy) {
  for (const std::uintmax_t size : {std::uintmax_t{Saver::kMaxSettingsFileBytes} + 1, std::uintmax_t{4} << 30}) {
    SCOPED_TRACE(size);
    const Bytes valid = customFile();
    fs::resize_file(path_, size);  // a valid file, then zeros that take no room on disk
    Settings settings;
    ConditionsSettings conditions;
    Saver::SettingsFileLoad loaded;
    std::uint64_t read = TestSupport::bytesReadBy([&] { loaded = Saver::Settings::load(settings, conditions); });
    EXPECT_FALSE(loaded.complete);
    EXPECT_TRUE(loaded.tooLarge);
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(conditions, ConditionsSettings{});

    const std::string kept = path_.string() + (size < 1000000 ? ".bak" : ".bak1");
    Saver::KeptSettingsFile notice;
    read += TestSupport::bytesReadBy([&] { notice = Saver::Settings::keepUnreadableFile(loaded); });
    EXPECT_TRUE(notice.replaceable);
    EXPECT_EQ(notice.notice, "The settings file " + path_.string() +
                                 " is larger than any settings file (64 kB), so it is not read: it is kept as " +
                                 kept + " and replaced");
    EXPECT_EQ(fs::hard_link_count(path_), 2u);
    EXPECT_TRUE(fs::equivalent(path_, kept));
    read += TestSupport::bytesReadBy([&] { Saver::Settings::save(settings, conditions); });
    EXPECT_LT(read, Saver::kMaxSettingsFileBytes) << "the large file is neither read nor copied";
    EXPECT_EQ(fs::file_size(kept), size);
    std::ifstream keptFile(kept, std::ios::binary);
    Bytes head(valid.size(), '\0');
    keptFile.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, valid);
    Settings reread = customSettingsAsRead();
    EXPECT_TRUE(Saver::Settings::try_load(reread, conditions));
    EXPECT_EQ(reread, Settings{});
  }
}

// A start whose save failed leaves the file it kept under its second name: the next start names
// that one again and adds none.
TEST_F(SettingsFile, AFileKeptBeforeIsNotKeptAgain) {
  writeBytes(path_, "damaged");
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile();
    EXPECT_EQ(kept.notice, "The settings file " + path_.string() + " cannot be read: it is kept as " +
                               path_.string() + ".bak and replaced");
  }
  EXPECT_FALSE(fs::exists(path_.string() + ".bak1"));
  EXPECT_EQ(readBytes(path_.string() + ".bak"), "damaged");
}

// Where no second name can be given to the file (links to a file of another owner are refused to
// an ordinary user, as a file system without hard links refuses them all), the save moves it
// aside right before the new file takes its place.
TEST_F(SettingsFile, AFileThatCannotBeLinkedIsMovedAsideWhenReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "the file of another owner is made by root";
  writeBytes(path_, "damaged");
  fs::permissions(dir_, fs::perms::all);
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const Saver::KeptSettingsFile kept = Saver::Settings::keepUnreadableFile();
        if (!kept.replaceable || fs::exists(path_.string() + ".bak") || readBytes(path_) != "damaged") _exit(1);
        Saver::Settings::save(Settings{}, ConditionsSettings{});
        Settings settings = customSettingsAsRead();
        ConditionsSettings conditions;
        _exit(Saver::Settings::try_load(settings, conditions) && readBytes(path_.string() + ".bak") == "damaged" ? 0
                                                                                                                 : 2);
      },
      testing::ExitedWithCode(0), "");
}

namespace {

// What stands at the first kept name, or what the settings file is, before an unreadable file is
// kept: only the very file, under a second name of its own, counts as kept already. Anything else
// stays as it is, and the file is kept under the next free name, which holds it as it was once the
// save has replaced it.
struct EarlierEntryCase {
  const char* name;
  // Makes the settings file, whose content is "damaged", and the entry at its first kept name.
  void (*make)(const fs::path& settings, const fs::path& firstKept);
};

void PrintTo(const EarlierEntryCase& c, std::ostream* os) { *os << c.name; }

// The case, and whether the file may be given a second name (else the save moves it aside).
class SettingsFileEarlierEntry : public SettingsFile,
                                 public testing::WithParamInterface<std::tuple<EarlierEntryCase, bool>> {};

// Where the symbolic link `path` leads; empty when it is none.
fs::path linkOf(const fs::path& path) {
  std::error_code notALink;
  return fs::read_symlink(path, notALink);
}

}  // namespace

TEST_P(SettingsFileEarlierEntry, OnlyTheVeryFileCountsAsKept) {
  const auto& [entry, linksRefused] = GetParam();
  if (linksRefused && geteuid() != 0) GTEST_SKIP() << "the file of another owner is made by root";
  const fs::path firstKept = path_.string() + ".bak";
  const fs::path kept = path_.string() + ".bak1";
  entry.make(path_, firstKept);
  const fs::path settingsLink = linkOf(path_);
  const fs::path firstKeptLink = linkOf(firstKept);

  const std::string expected =
      "The settings file " + path_.string() + " cannot be read: it is kept as " + kept.string() + " and replaced";
  // What keeping, then the start-up's save, told or failed with.
  const auto keepThenSave = [&]() -> std::string {
    const Saver::KeptSettingsFile notice = Saver::Settings::keepUnreadableFile();
    if (!notice.replaceable) return "not replaceable: " + notice.notice;
    try {
      Saver::Settings::save(Settings{}, ConditionsSettings{});
    } catch (const std::exception& e) {
      return notice.notice + " / the save failed: " + e.what();
    }
    return notice.notice;
  };
  if (linksRefused) {
    // Links to a file of another owner are refused to an ordinary user, as on a file system
    // without hard links.
    fs::permissions(dir_, fs::perms::all);
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
          const std::string told = keepThenSave();
          std::fprintf(stderr, "%s\n", told.c_str());
          _exit(told == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  } else {
    EXPECT_EQ(keepThenSave(), expected);
  }

  EXPECT_EQ(readBytes(kept), "damaged");
  EXPECT_EQ(linkOf(path_), settingsLink);
  EXPECT_EQ(linkOf(firstKept), firstKeptLink);
  Settings settings = customSettingsAsRead();
  ConditionsSettings conditions;
  EXPECT_TRUE(Saver::Settings::try_load(settings, conditions));
  EXPECT_EQ(settings, Settings{});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SettingsFileEarlierEntry,
    testing::Combine(
        testing::Values(EarlierEntryCase{"LinkToTheSettingsFile",
                                         [](const fs::path& settings, const fs::path& firstKept) {
                                           writeBytes(settings, "damaged");
                                           fs::create_symlink(settings.filename(), firstKept);
                                         }},
                        EarlierEntryCase{"DanglingLink",
                                         [](const fs::path& settings, const fs::path& firstKept) {
                                           writeBytes(settings, "damaged");
                                           fs::create_symlink("gone", firstKept);
                                         }},
                        EarlierEntryCase{"LinkToAnotherFile",
                                         [](const fs::path& settings, const fs::path& firstKept) {
                                           writeBytes(settings, "damaged");
                                           writeBytes(settings.parent_path() / "other", "other");
                                           fs::create_symlink("other", firstKept);
                                         }},
                        EarlierEntryCase{"SettingsFileLeadingToIt",
                                         [](const fs::path& settings, const fs::path& firstKept) {
                                           writeBytes(firstKept, "damaged");
                                           fs::create_symlink(firstKept.filename(), settings);
                                         }}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<EarlierEntryCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Moved" : "_Linked");
    });
