#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <fmt/format.h>

#include "core/frequency_axis.h"
#include "core/memory_policy.h"
#include "core/pipeline_data.h"
#include "support/peak_memory.h"
#include "support/scratch_folder.h"
#include "support/work_measures.h"

namespace {

Spectrum ramp(int points, float start, float phase) {
  Spectrum s;
  for (int i = 0; i < points; ++i) {
    s.freqs.push_back(start + 0.1f * static_cast<float>(i));
    s.values.emplace_back(std::sin(phase * static_cast<float>(i)), std::cos(phase + static_cast<float>(i)) / 3.0f);
  }
  return s;
}

// A record as a processed recording leaves it, with awkward floats (negative zero, NaN, the
// smallest subnormal) to show that the file keeps every bit.
PipelineData processedRecord(int points = 64) {
  PipelineData d;
  d.primaryPhasedSpectrum = ramp(points, -250.0f, 0.11f);
  d.primaryPhasedSpectrum.values.at(0) = {-0.0f, std::numeric_limits<float>::quiet_NaN()};
  d.mainFrequency = 1903.37f;
  d.peakMagnitude = 0.8125f;
  d.phasedSpectrum = ramp(points, -250.0f, 0.12f);
  d.convolvedSpectrum = ramp(points, -250.0f, 0.13f);
  d.cwtSpectrum = ramp(points, -250.0f, 0.14f);
  d.baselineSpectrum = ramp(points, -250.0f, 0.15f);
  d.lineFreeSpectrum = ramp(points, -250.0f, 0.16f);
  d.correctedSpectrum = ramp(points, -250.0f, 0.17f);
  d.weightedSpectrum = ramp(points, -250.0f, 0.18f);
  d.weightFunction.assign(static_cast<std::size_t>(points), 0.5f);  // one value per line-free point
  d.weightFunction.at(1) = std::numeric_limits<float>::denorm_min();
  d.weightFunction.at(2) = 1.0f / 3.0f;
  d.spectralLine = {-1.25f, 1.5f};
  d.secondaryCouplings = {{-9.0f, 9.5f}, {-2.0f, 2.25f}};
  d.jCouplings = {{-4.7f, 4.7f}, {-9.4f, 9.0f}, {-1.0f, 0.5f}};
  return d;
}

// The archive bytes of a record: equal bytes mean the fourteen stored members are equal bit for bit.
std::string archiveBytes(const PipelineData& d) {
  std::ostringstream out(std::ios::binary);
  {
    boost::archive::binary_oarchive archive(out, 0);
    archive << d;
  }
  return out.str();
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A record holding a recording, with every member that the file does not keep set.
PipelineData readRecording() {
  PipelineData d;
  d.signals = {Signal{{0.0, 1.0}, {0.5f, -0.5f}}};
  d.originalSpectrum = ramp(8, -1.0f, 0.3f);
  d.hasSpectralLine = true;
  d.integral = 12.5f;
  d.normalizedIntegral = 0.5f;
  d.relaxationTime = 120.0f;
  d.spectralLineWidth = 3.0f;
  d.peakMagnitudeCopy = 0.75f;
  d.couplingDistance = 9.880615f;
  d.signalToNoise = 40.0f;
  d.bottomLine = 0.25f;
  d.mainPeakFrequencies = {1900.5f};
  d.svmMatch = "Ethanol";
  d.euclidMatch = "Water";
  d.sourcePath = "/recordings/ethanol";
  return d;
}

void expectRecordingKept(const PipelineData& d) {
  const PipelineData original = readRecording();
  ASSERT_EQ(d.signals.size(), 1u);
  EXPECT_EQ(d.signals[0].values, original.signals[0].values);
  EXPECT_EQ(d.originalSpectrum.values, original.originalSpectrum.values);
  EXPECT_TRUE(d.hasSpectralLine);
  EXPECT_EQ(d.integral, 12.5f);
  EXPECT_EQ(d.bottomLine, 0.25f);
  EXPECT_EQ(d.mainPeakFrequencies, original.mainPeakFrequencies);
  EXPECT_EQ(d.svmMatch, "Ethanol");
  EXPECT_EQ(d.euclidMatch, "Water");
  EXPECT_EQ(d.sourcePath, "/recordings/ethanol");
}

class PipelineDataFile : public ::testing::Test {
 protected:
  TestSupport::ScratchFolder folder;
  std::string path = folder.file("recording.qnmr");
};

}  // namespace

TEST_F(PipelineDataFile, RoundTripRestoresTheStoredMembersAndLeavesTheRestAtDefaults) {
  const PipelineData saved = processedRecord(6302);
  saved.save(path);
  PipelineData loaded;
  loaded.load(path);

  EXPECT_EQ(archiveBytes(loaded), archiveBytes(saved));
  EXPECT_TRUE(std::signbit(loaded.primaryPhasedSpectrum.values.at(0).real()));
  EXPECT_TRUE(std::isnan(loaded.primaryPhasedSpectrum.values.at(0).imag()));
  EXPECT_EQ(loaded.jCouplings, saved.jCouplings);
  EXPECT_EQ(loaded.secondaryCouplings, saved.secondaryCouplings);
  EXPECT_EQ(loaded.svmMatch, "-");
  EXPECT_EQ(loaded.euclidMatch, "-");
  EXPECT_EQ(loaded.sourcePath, "-");
  for (const float scalar : {loaded.integral, loaded.normalizedIntegral, loaded.relaxationTime,
                             loaded.spectralLineWidth, loaded.peakMagnitudeCopy, loaded.couplingDistance,
                             loaded.signalToNoise}) {
    EXPECT_EQ(scalar, -1.0f);
  }
  EXPECT_EQ(loaded.bottomLine, 0.0f);
  EXPECT_TRUE(loaded.signals.empty());
  EXPECT_TRUE(loaded.originalSpectrum.values.empty());
}

// A file saved by an earlier build, kept with the tests: its members' order is the file format,
// which every file saved before depends on, so it must load to the values it was saved with. Its
// spectrum stored k-th has the frequencies -k - 0.5 and k + 0.25 and the values k - ki and
// (k + 0.5) + 0.125ki.
TEST(PipelineDataStoredFile, AFileSavedBeforeLoadsToItsValues) {
  const auto storedSpectrum = [](int k) {
    const float f = static_cast<float>(k);
    return Spectrum({-f - 0.5f, f + 0.25f}, std::vector<std::complex<float>>{{f, -f}, {f + 0.5f, 0.125f * f}});
  };
  PipelineData d;
  d.load(QNMR_CORE_FIXTURES_DIR "/two_point_recording.qnmr");

  const std::pair<Spectrum PipelineData::*, int> spectra[] = {
      {&PipelineData::primaryPhasedSpectrum, 1}, {&PipelineData::phasedSpectrum, 2},
      {&PipelineData::convolvedSpectrum, 3},     {&PipelineData::cwtSpectrum, 4},
      {&PipelineData::baselineSpectrum, 5},      {&PipelineData::lineFreeSpectrum, 6},
      {&PipelineData::correctedSpectrum, 7},     {&PipelineData::weightedSpectrum, 8},
  };
  for (const auto& [member, k] : spectra) {
    EXPECT_EQ((d.*member).freqs, storedSpectrum(k).freqs) << "spectrum stored " << k << "th";
    EXPECT_EQ((d.*member).values, storedSpectrum(k).values) << "spectrum stored " << k << "th";
  }
  EXPECT_EQ(d.mainFrequency, 1925.5f);
  EXPECT_EQ(d.peakMagnitude, 0.75f);
  EXPECT_EQ(d.weightFunction, (std::vector<float>{0.25f, 0.125f}));
  EXPECT_EQ(d.spectralLine, (JCouplingPair{-1.25f, 1.5f}));
  EXPECT_EQ(d.secondaryCouplings, (JCouplingList{{-9.25f, 9.75f}}));
  EXPECT_EQ(d.jCouplings, (JCouplingList{{-4.75f, 4.875f}, {-2.25f, 2.375f}}));
}

TEST_F(PipelineDataFile, SavedFileIsExactlyTheArchiveOfTheRecordAndLeavesNoOtherFile) {
  const PipelineData d = processedRecord();
  folder.write("recording.qnmr", "an older recording");
  d.save(path);
  EXPECT_EQ(fileBytes(path), archiveBytes(d));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// Loading a file while another recording is open shows the file's recording only: every member
// the file does not hold is as in a new record.
TEST_F(PipelineDataFile, LoadingResetsEveryMemberTheFileDoesNotHold) {
  processedRecord().save(path);
  PipelineData d = readRecording();
  d.primaryPhasedSpectrum = ramp(9, 0.0f, 0.5f);
  d.jCouplings = {{-9.8437f, 9.8437f}};
  d.load(path);

  EXPECT_EQ(archiveBytes(d), archiveBytes(processedRecord()));
  const PipelineData fresh;
  EXPECT_EQ(d.hasSpectralLine, fresh.hasSpectralLine);
  EXPECT_TRUE(d.signals.empty());
  EXPECT_TRUE(d.originalSpectrum.values.empty());
  EXPECT_TRUE(d.originalSpectrum.freqs.empty());
  for (const auto scalar : {&PipelineData::integral, &PipelineData::normalizedIntegral, &PipelineData::relaxationTime,
                            &PipelineData::spectralLineWidth, &PipelineData::peakMagnitudeCopy,
                            &PipelineData::couplingDistance, &PipelineData::signalToNoise, &PipelineData::bottomLine}) {
    EXPECT_EQ(d.*scalar, fresh.*scalar);
  }
  EXPECT_TRUE(d.mainPeakFrequencies.empty());
  for (const auto text : {&PipelineData::svmMatch, &PipelineData::euclidMatch, &PipelineData::sourcePath}) {
    EXPECT_EQ(d.*text, fresh.*text);
  }
}

TEST_F(PipelineDataFile, RecordWithoutProcessedRecordingRoundTrips) {
  PipelineData().save(path);
  PipelineData d = processedRecord();
  d.load(path);
  EXPECT_TRUE(d.primaryPhasedSpectrum.values.empty());
  EXPECT_TRUE(d.jCouplings.empty());
  EXPECT_EQ(archiveBytes(d), archiveBytes(PipelineData()));
}

// Every member set: the members the file keeps as a processed recording leaves them, the others as
// a read recording holds them.
TEST(PipelineData, ACopyWithoutSignalsHoldsEveryOtherMember) {
  PipelineData full = readRecording();
  {
    std::istringstream in(archiveBytes(processedRecord()), std::ios::binary);
    boost::archive::binary_iarchive archive(in, 0);
    archive >> full;
  }

  const PipelineData copy = withoutSignals(full);

  EXPECT_TRUE(copy.signals.empty());
  EXPECT_EQ(archiveBytes(copy), archiveBytes(full));
  for (const auto scalar : {&PipelineData::integral, &PipelineData::normalizedIntegral, &PipelineData::relaxationTime,
                            &PipelineData::spectralLineWidth, &PipelineData::peakMagnitudeCopy,
                            &PipelineData::couplingDistance, &PipelineData::signalToNoise, &PipelineData::bottomLine}) {
    EXPECT_EQ(copy.*scalar, full.*scalar);
  }
  PipelineData withSignals = copy;
  withSignals.signals = full.signals;
  expectRecordingKept(withSignals);
}

TEST(PipelineData, FingerprintFlattensThePairsInOrder) {
  PipelineData d;
  EXPECT_TRUE(d.getMoleculeFingerpring().empty());
  d.jCouplings = {{1.5f, 3.0f}, {-2.0f, 4.0f}};
  EXPECT_EQ(d.getMoleculeFingerpring(), (std::vector<float>{1.5f, 3.0f, -2.0f, 4.0f}));
}

// Every damaged file fails with the archive error and leaves the record exactly as it was.
TEST_F(PipelineDataFile, FailedLoadLeavesTheRecordUnchanged) {
  const std::string archive = archiveBytes(processedRecord(4));
  std::string otherVersion = archive;
  // The library version follows the signature's length (8 bytes) and text (22 bytes).
  otherVersion.at(30) = '\xff';
  otherVersion.at(31) = '\x7f';
  std::vector<std::pair<std::string, std::string>> cases = {
      {"text file", "time,value,copy\n0,1,1\n"},
      {"empty file", ""},
      {"other library version", otherVersion},
  };
  // Cuts through the header, the class records and every kind of member.
  for (std::size_t cut = 1; cut < archive.size(); cut += cut < 64 ? 1 : 11) {
    cases.emplace_back("truncated at " + std::to_string(cut), archive.substr(0, cut));
  }

  PipelineData d = readRecording();
  d.jCouplings = {{-3.0f, 3.0f}};
  const std::string before = archiveBytes(d);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    folder.write("recording.qnmr", bytes);
    EXPECT_THROW(d.load(path), boost::archive::archive_exception);
    EXPECT_EQ(archiveBytes(d), before);
  }
  EXPECT_THROW(d.load(folder.file("missing.qnmr")), boost::archive::archive_exception);
  EXPECT_EQ(archiveBytes(d), before);
  expectRecordingKept(d);
}

// A file of another kind is refused as such, not as a damaged or truncated processed-data file.
TEST_F(PipelineDataFile, FileOfAnotherKindIsRefusedForItsSignature) {
  const std::string archive = archiveBytes(processedRecord(4));
  const std::vector<std::pair<std::string, std::string>> others = {
      {"short text", "time,value,copy\n0,1,1\n"},
      {"long text", "time,value,copy\n" + std::string(200, '1')},
      {"empty file", ""},
      {"other signature", archive.substr(0, 8) + "serialization::archivf" + archive.substr(30)},
  };
  PipelineData d = readRecording();
  const std::string before = archiveBytes(d);
  for (const auto& [name, bytes] : others) {
    SCOPED_TRACE(name);
    folder.write("recording.qnmr", bytes);
    try {
      d.load(path);
      ADD_FAILURE() << "loaded";
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, boost::archive::archive_exception::invalid_signature);
      EXPECT_EQ(e.what(), path + " is not a Quor NMR processed-data file (.qnmr)");
    }
    EXPECT_EQ(archiveBytes(d), before);
  }

  // A processed-data file that ends inside its signature is a truncated one.
  folder.write("recording.qnmr", archive.substr(0, 20));
  try {
    d.load(path);
    ADD_FAILURE() << "loaded";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
  }
  try {
    d.load(folder.file("missing.qnmr"));
    ADD_FAILURE() << "loaded";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
    EXPECT_NE(std::string(e.what()).find(folder.file("missing.qnmr")), std::string::npos) << e.what();
  }
  EXPECT_EQ(archiveBytes(d), before);
}

// A processed-data file cut short anywhere past its first bytes is refused as one that ends early,
// named in the message.
TEST_F(PipelineDataFile, TruncatedFileIsSaidToEndEarly) {
  const std::string archive = archiveBytes(processedRecord(4));
  const std::string expected = path + " ends early: the file is incomplete or damaged";
  PipelineData d = readRecording();
  const std::string before = archiveBytes(d);
  for (std::size_t cut = 1; cut < archive.size(); cut += cut < 64 ? 1 : 7) {
    SCOPED_TRACE(cut);
    folder.write("recording.qnmr", archive.substr(0, cut));
    try {
      d.load(path);
      ADD_FAILURE() << "loaded";
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
      EXPECT_EQ(e.what(), expected);
    }
  }
  EXPECT_EQ(archiveBytes(d), before);
}

// Only a regular file is read: a FIFO without a writer would block the main thread for good, a
// device would be read as if it were a file.
TEST_F(PipelineDataFile, WhatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = folder.file("fifo.qnmr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string subfolder = folder.file("folder.qnmr");
  std::filesystem::create_directory(subfolder);
  for (const std::string& file : {fifo, subfolder, std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    EXPECT_EXIT(
        {
          ::alarm(5);  // a load that blocks fails the test instead of hanging it
          PipelineData d = readRecording();
          try {
            d.load(file);
          } catch (const boost::archive::archive_exception& e) {
            _exit(e.what() == "not a regular file: " + file && d.sourcePath == readRecording().sourcePath ? 0 : 2);
          }
          _exit(1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// A stored spectrum with more values than frequencies or the other way round is refused with a
// message that names it, and the record stays as it was.
TEST_F(PipelineDataFile, SpectrumWithUnequalListsIsRefused) {
  PipelineData d = readRecording();
  d.phasedSpectrum = ramp(5, 0.0f, 0.2f);
  const std::string before = archiveBytes(d);
  for (const StoredSpectrum& c : kStoredSpectra) {
    for (const bool fewerValues : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fewerValues ? ", fewer values" : ", fewer frequencies"));
      PipelineData damaged = processedRecord(6);
      Spectrum& spectrum = damaged.*c.member;
      if (fewerValues) spectrum.values.pop_back();
      else spectrum.freqs.resize(2);
      folder.write("recording.qnmr", archiveBytes(damaged));
      try {
        d.load(path);
        ADD_FAILURE() << "loaded";
      } catch (const boost::archive::archive_exception& e) {
        const std::string expected =
            fmt::format("{} is damaged: its {} has {} values for {} frequencies; open its recording and save it again",
                        path, c.name, fewerValues ? 5 : 6, fewerValues ? 6 : 2);
        EXPECT_EQ(e.what(), expected);
      }
      EXPECT_EQ(archiveBytes(d), before);
    }
  }
  expectRecordingKept(d);
}

// A record that no recording could have given is refused as damaged, naming the file and what is
// wrong, and the record stays as it was. The weight function has one value per point of the
// line-free spectrum; each pair list has no more pairs than the spectra have points.
TEST_F(PipelineDataFile, RecordThatNoRecordingCouldGiveIsRefused) {
  constexpr int kPoints = 6;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const JCouplingList tooMany(kPoints + 1, JCouplingPair{-4.5f, 4.5f});
  struct Case {
    std::string name;
    std::function<void(PipelineData&)> damage;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"one pair more than the points", [&](PipelineData& d) { d.jCouplings = tooMany; },
       "it holds 7 J-coupling pairs, more than the 6 points of its spectra"},
      {"a hundred thousand pairs", [](PipelineData& d) { d.jCouplings.assign(100'000, {-4.5f, 4.5f}); },
       "it holds 100000 J-coupling pairs, more than the 6 points of its spectra"},
      {"one secondary pair more than the points", [&](PipelineData& d) { d.secondaryCouplings = tooMany; },
       "it holds 7 secondary J-coupling pairs, more than the 6 points of its spectra"},
      {"a pair with a NaN", [&](PipelineData& d) { d.jCouplings.at(1).first = nan; },
       "its J-coupling pairs number 2 is (nan, 9), not two finite frequencies"},
      {"a secondary pair with an infinity", [&](PipelineData& d) { d.secondaryCouplings.at(0).second = -infinity; },
       "its secondary J-coupling pairs number 1 is (-9, -inf), not two finite frequencies"},
      {"a weight function one value longer", [](PipelineData& d) { d.weightFunction.push_back(0.0f); },
       "its weight function has 7 values for the 6 points of its line-free spectrum"},
      {"a weight function one value shorter", [](PipelineData& d) { d.weightFunction.pop_back(); },
       "its weight function has 5 values for the 6 points of its line-free spectrum"},
      {"a weight function twenty times longer", [](PipelineData& d) { d.weightFunction.resize(20 * kPoints); },
       "its weight function has 120 values for the 6 points of its line-free spectrum"},
      {"weights without a line-free spectrum", [](PipelineData& d) { d.lineFreeSpectrum = Spectrum(); },
       "its weight function has 6 values for the 0 points of its line-free spectrum"},
  };
  PipelineData d = readRecording();
  d.jCouplings = {{-3.0f, 3.0f}};
  const std::string before = archiveBytes(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineData damaged = processedRecord(kPoints);
    c.damage(damaged);
    damaged.save(path);
    try {
      d.load(path);
      ADD_FAILURE() << "loaded";
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.what(), path + " is damaged: " + c.fault + "; open its recording and save it again");
    }
    EXPECT_EQ(archiveBytes(d), before);
  }
  expectRecordingKept(d);
}

// The limits themselves load: as many pairs as points, and the one secondary pair that the main
// tab's pair editor sets on a record without spectra.
TEST_F(PipelineDataFile, RecordsAtTheLimitsOfARecordingLoad) {
  PipelineData full = processedRecord(6);
  full.jCouplings.assign(6, {-4.5f, 4.5f});
  full.secondaryCouplings.assign(6, {-2.0f, 2.0f});
  PipelineData edited;
  edited.secondaryCouplings = {{-3.0f, 3.5f}};
  for (const PipelineData& saved : {full, edited}) {
    saved.save(path);
    PipelineData loaded;
    loaded.load(path);
    EXPECT_EQ(archiveBytes(loaded), archiveBytes(saved));
  }
}

// A file saved where an int or a long has another size is refused, naming the file.
TEST_F(PipelineDataFile, FileOfAnotherKindOfComputerIsRefusedWithTheFileNamed) {
  std::string archive = archiveBytes(processedRecord(4));
  // After the signature's length (8 bytes), its text (22 bytes) and the library version (2 bytes):
  // the sizes of int and long.
  for (const std::size_t at : {std::size_t{32}, std::size_t{33}}) {
    SCOPED_TRACE(at);
    std::string other = archive;
    other.at(at) = static_cast<char>(other.at(at) == 4 ? 8 : 4);
    folder.write("recording.qnmr", other);
    PipelineData d = readRecording();
    try {
      d.load(path);
      ADD_FAILURE() << "loaded";
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, boost::archive::archive_exception::incompatible_native_format);
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(path + " was saved on another kind of computer (incompatible native format - size of ",
                              0),
                0u)
          << message;
    }
    expectRecordingKept(d);
  }
}

TEST_F(PipelineDataFile, SaveIntoMissingFolderFailsWithoutCreatingAnything) {
  EXPECT_THROW(processedRecord().save(folder.file("no-such-folder/recording.qnmr")),
               boost::archive::archive_exception);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

namespace {

// Lowers the largest file size this process may write, and ignores the signal that exceeding it
// raises, so that a write beyond it fails like a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = nullptr;
};

}  // namespace

TEST_F(PipelineDataFile, SaveThatFailsPartWayKeepsTheFileItWasReplacing) {
  processedRecord(4).save(path);
  const std::string old = fileBytes(path);
  const PipelineData large = processedRecord(20000);
  {
    FileSizeLimit limit(old.size() + 4096);
    try {
      large.save(path);
      ADD_FAILURE() << "saved";
    } catch (const boost::archive::archive_exception& e) {
      // The reason a write failed, not only that one did.
      EXPECT_EQ(e.code, boost::archive::archive_exception::output_stream_error);
      EXPECT_NE(std::string(e.what()).find(path + ": " + std::strerror(EFBIG)), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(fileBytes(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The save goes through the shared durable write: a link keeps pointing at the file it names,
// which gets the new recording and keeps its mode, and a temporary left by a killed save is gone.
TEST_F(PipelineDataFile, SaveWritesThroughALinkKeepsTheModeAndLeavesNoTemporary) {
  const std::string target = folder.write("kept.qnmr", "an older recording");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink("kept.qnmr", path);
  folder.write("kept.qnmr.tmp", "left by a killed save");

  const PipelineData d = processedRecord();
  d.save(path);

  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(fileBytes(target), archiveBytes(d));
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A sparse processed-data file: the bytes of a real one up to the element count of its first
// spectrum, that count, then zeros up to `size` bytes that take no room on disk.
void writeSparseFile(const TestSupport::ScratchFolder& folder, std::uint64_t count, std::uint64_t size) {
  const std::string archive = archiveBytes(processedRecord(3));
  const std::uint64_t three = 3;
  const std::size_t at = archive.find(std::string(reinterpret_cast<const char*>(&three), sizeof(three)));
  ASSERT_NE(at, std::string::npos);
  const std::string path = folder.write("recording.qnmr", archive.substr(0, at) +
                                                              std::string(reinterpret_cast<const char*>(&count),
                                                                          sizeof(count)));
  std::filesystem::resize_file(path, size);
}

// Loads `path` into a record that held a recording and tells whether it was refused with `expected`.
bool refusedWith(const std::string& path, const std::string& expected) {
  PipelineData d = readRecording();
  try {
    d.load(path);
  } catch (const boost::archive::archive_exception& e) {
    return e.what() == expected && d.sourcePath == readRecording().sourcePath;
  }
  return false;
}

}  // namespace

// A count of about a billion complex values (8 bytes each) fits in a file of one or three gibibytes
// at one byte a value, but not at eight: it is refused before anything is allocated for it, and
// before the values are read.
TEST_F(PipelineDataFile, SparseFileClaimingMoreValuesThanItsBytesHoldIsRefusedQuicklyInLittleMemory) {
  for (const std::uint64_t size : {kGiB, 3 * kGiB}) {
    SCOPED_TRACE(size);
    writeSparseFile(folder, 0x3fffffb1, size);
    const TestSupport::Measured load = TestSupport::peakGrowthOf([&] {
      bool refused = false;
      const std::uint64_t read = TestSupport::bytesReadBy(
          [&] { refused = refusedWith(path, path + " ends early: the file is incomplete or damaged"); });
      return refused && read < 16 * TestSupport::kMiB;
    });
    EXPECT_TRUE(load.expected) << "refused without reading more than 16 MiB";
    EXPECT_LT(load.growth, 300 * TestSupport::kMiB);
  }
}

// A count that a file of one gibibyte could fill (with zeros that take no room on disk) but that
// no recording's spectrum reaches is refused as damaged before anything is allocated or read for
// it, also when it lies just above the largest spectrum a recording gives: the load grows the
// process by less than half of what the values would take, beyond what the refusal of a file that
// ends right after its count costs (the code of loading, paged in by the process that measures).
TEST_F(PipelineDataFile, CountAboveTheLargestSpectrumOfARecordingIsRefusedWithoutAllocating) {
  writeSparseFile(folder, kGiB, 4096);
  const TestSupport::Measured ending =
      TestSupport::peakGrowthOf([&] { return refusedWith(path, path + " ends early: the file is incomplete or damaged"); });
  ASSERT_TRUE(ending.expected);

  const std::string refusal = path + fmt::format(" is damaged: it stores a list of more values than a recording's "
                                                 "spectrum can have points (at most {}); open its recording and save "
                                                 "it again",
                                                 mostSpectrumPoints());
  for (const std::uint64_t count : {std::uint64_t{mostSpectrumPoints()} + 1, (kGiB - 63) / 8}) {
    SCOPED_TRACE(count);
    writeSparseFile(folder, count, kGiB);
    const TestSupport::Measured load = TestSupport::peakGrowthOf([&] { return refusedWith(path, refusal); });
    EXPECT_TRUE(load.expected);
    EXPECT_LT(load.growth, ending.growth + count * 8 / 2) << "the values were allocated";
  }

  // A spectrum of as many points as the bound loads.
  PipelineData largest;
  largest.primaryPhasedSpectrum = ramp(static_cast<int>(mostSpectrumPoints()), -250.0f, 0.11f);
  largest.save(path);
  PipelineData loaded;
  loaded.load(path);
  EXPECT_EQ(archiveBytes(loaded), archiveBytes(largest));
}

// A count that the file's bytes could fill and a recording could give, but the memory left to
// the process cannot: the failed allocation is a refusal that names the file, like any other.
TEST_F(PipelineDataFile, RecordLargerThanTheMemoryLeftIsRefusedWithTheFileNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  const std::uint64_t count = mostSpectrumPoints();  // 8 bytes each: about 2.7 MiB
  writeSparseFile(folder, count, kGiB);
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = currentMemoryFigures().addressSpaceUsed + TestSupport::kMiB;  // less than the values need
        setrlimit(RLIMIT_AS, &limit);
        _exit(refusedWith(path, path + " cannot be read: its record needs more memory than is free") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
