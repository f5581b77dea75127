#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/read_plan.h"
#include "analysis/reader.h"
#include "core/memory_policy.h"
#include "core/thread_stacks.h"
#include "processing/processor.h"
#include "support/fresh_process.h"
#include "support/peak_memory.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"

using TestSupport::kMiB;
using TestSupport::Measured;
using TestSupport::peakGrowthOf;

// The readers work through a block at a time: what a file holds beyond its samples costs no memory.
TEST(ReaderMemory, ATextFileWithoutLineBreaksIsRefusedAfterItsFirstMegabyte) {
  TestSupport::ScratchFolder folder;
  // 256 MiB of zero bytes without a line break, taking no room on disk.
  const std::string path = folder.write("video.csv", "");
  std::filesystem::resize_file(path, 256 * kMiB);
  const Measured read = peakGrowthOf([&] { return !Reader::readSignal(path).ok; });
  EXPECT_TRUE(read.expected);
  EXPECT_LT(read.growth, 16 * kMiB);
}

TEST(ReaderMemory, AProprietaryFileNeedsLittleMoreThanItsSignal) {
  TestSupport::ScratchFolder folder;
  constexpr std::int32_t samples = 2 * 1024 * 1024;
  const std::string path = folder.file("signal");
  {
    std::vector<std::int16_t> values(samples);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::int16_t>(k % 1000);
    TestSupport::writeProprietarySignal(path, -samples, samples, values);
  }

  // A negative span reverses the file order: the last value written comes first.
  const Measured read = peakGrowthOf([&] {
    const SignalReadResult r = Reader::readProprietarySignal(path);
    return r.ok && r.signal.values.size() == samples && r.signal.values.front() == (samples - 1) % 1000;
  });
  EXPECT_TRUE(read.expected);
  const std::size_t signalBytes = samples * (sizeof(double) + sizeof(float));
  EXPECT_LT(read.growth, signalBytes + signalBytes / 2);
}

// A file that announces more samples than a signal may have is refused from its header: an 800 MB
// file announcing 200,000,000 samples costs no memory for them.
TEST(ReaderMemory, AFileBeyondTheSampleLimitIsRefusedBeforeItsSamplesAreRead) {
  TestSupport::ScratchFolder folder;
  constexpr std::int32_t samples = 200'000'000;
  const std::string path = folder.file("signal");
  TestSupport::writeProprietarySignal(path, 2'000'000'000, samples, {});
  std::filesystem::resize_file(path, 12 + std::uintmax_t{4} * samples);  // zeros that take no room on disk
  const Measured read = peakGrowthOf([&] {
    const SignalReadResult r = Reader::readProprietarySignal(path);
    return !r.ok && r.signal.values.empty() && !r.refusal.empty();
  });
  EXPECT_TRUE(read.expected);
  EXPECT_LT(read.growth, 16 * kMiB);
}

// Opening a recording of one long signal: reading it and preparing its spectrum needs about three
// times the decoded signal beyond a fixed base, however many threads the machine offers: only as
// many threads as there are signals make a transform of their own.
TEST(ReaderMemory, OpeningOneLongSignalNeedsAboutThreeTimesItsSamplesOnAnyNumberOfThreads) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory in its quarantine and pads every block";
#endif
  TestSupport::ScratchFolder folder;
  constexpr std::int32_t samples = 1 << 19;  // with no zero fill, transforms of 2^19 points
  {
    std::vector<std::int16_t> values(samples);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::int16_t>(1000 * ((k % 2) * 2 - 1));
    TestSupport::writeProprietarySignal(folder.file("signal"), samples * 244, samples, values);
  }
  const std::size_t decoded = samples * (sizeof(double) + sizeof(float));
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const Measured open = peakGrowthOf([&] {
      omp_set_num_threads(threads);
      Settings settings;
      ProgressData progress;
      const std::vector<Signal> signals = Reader::readRaw(folder.path().string(), progress, true, settings).signals;
      float mainFrequency = 0.0f;
      bool hasSpectralLine = false;
      const Spectrum spectrum = Processor::preprocessSignals(signals, progress.current, true, 0, mainFrequency,
                                                             hasSpectralLine, nullptr, settings);
      return spectrum.size() > 0;
    });
    EXPECT_TRUE(open.expected);
    EXPECT_LT(open.growth, 3 * decoded + 6 * kMiB);
  }
}

namespace {

// A recording of `count` signals of 8,192 samples, as text tables or proprietary files.
void writeRecording(const std::string& folder, bool proprietary, int count) {
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = 8192;
  if (proprietary) {
    TestSupport::writeProprietaryRecording(folder, parameters, count);
  } else {
    TestSupport::writeTextRecording(folder, parameters, count);
  }
}

// `count` proprietary files that announce `samples` samples each and hold them as zeros that take
// no room on disk.
void writeSparseProprietaryFiles(const TestSupport::ScratchFolder& folder, int count, std::int32_t samples) {
  for (int i = 0; i < count; ++i) {
    const std::string path = folder.file("signal_" + std::to_string(i));
    TestSupport::writeProprietarySignal(path, samples * 100, samples, {});
    std::filesystem::resize_file(path, 12 + std::uintmax_t{4} * static_cast<std::uintmax_t>(samples));
  }
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// What reading holds is planned from the files' sizes: every sample of a proprietary file, and the
// rows of a text table at the length of the recording's first rows, with the readers' buffers on
// top; a folder entry that is no file holds nothing.
TEST(ReadPlan, CountsTheSamplesTheFilesSizesHold) {
  constexpr int kSignals = 6;
  constexpr std::size_t kSamples = 8192;
  for (const bool proprietary : {true, false}) {
    SCOPED_TRACE(proprietary ? "proprietary" : "text");
    TestSupport::ScratchFolder folder;
    writeRecording(folder.path().string(), proprietary, kSignals);
    std::filesystem::create_directory(folder.path() / "notes");
    const std::vector<std::string> files = listfiles(folder.path().string());
    const ReadPlan plan = planReading(files, proprietary, 4);
    ASSERT_EQ(plan.samples.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      if (files[i].ends_with("notes")) {
        EXPECT_EQ(plan.samples[i], 0u);
      } else if (proprietary) {
        EXPECT_EQ(plan.samples[i], kSamples);
      } else {
        EXPECT_GE(plan.samples[i], kSamples);
        EXPECT_LE(plan.samples[i], kSamples + kSamples / 8);
      }
    }
    const std::size_t signalBytes = kSignals * kSamples * kSignalSampleBytes;
    EXPECT_GE(plan.bytes, signalBytes);
    EXPECT_LE(plan.bytes,
              signalBytes + signalBytes / 8 + 4 * (kThreadStackBytes + 2 * kMiB + kSamples * 2 * kSignalSampleBytes));
  }
}

// A recording that the memory available cannot hold is refused before any file is read, naming
// the folder, what reading needs and how many of its files would fit; with the memory it needs,
// the same recording is read.
TEST(ReaderMemory, ARecordingTheMemoryCannotHoldIsRefusedBeforeAnyFileIsRead) {
  constexpr int kSignals = 6;
  for (const bool proprietary : {true, false}) {
    SCOPED_TRACE(proprietary ? "proprietary" : "text");
    TestSupport::ScratchFolder folder;
    const std::string path = folder.path().string();
    writeRecording(path, proprietary, kSignals);
    const ReadPlan plan = planReading(listfiles(path), proprietary, static_cast<std::size_t>(omp_get_max_threads()));

    ProgressData progress;
    try {
      Reader::readRaw(path, progress, proprietary, Settings{}, 2 * plan.bytes - 2);
      ADD_FAILURE() << "read without a refusal";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      for (const std::string& part : {path, std::string("cannot be read"), memoryText(plan.bytes),
                                      std::string("'First N signals' in the Settings tab to at most 5")}) {
        EXPECT_TRUE(holds(message, part)) << part << " in: " << message;
      }
    }
    EXPECT_EQ(progress.current, 0);

    EXPECT_EQ(Reader::readRaw(path, progress, proprietary, Settings{}, 2 * plan.bytes).signals.size(), kSignals);
  }
}

// A table whose rows its plan counts is read in what the plan holds for it: its signal gets its
// room once, for the rows planned, and is not grown on the way, each growth a copy that holds the
// old room and the new at once (a recording of one table gives the plan no other file's room).
TEST(ReaderMemory, ATableItsPlanCountsIsReadWithoutGrowingItsRoom) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.path().string();
  writeRecording(path, false, 1);
  const ReadPlan plan = planReading(listfiles(path), false, static_cast<std::size_t>(omp_get_max_threads()));
  ProgressData progress;
  FolderRead read;
  ASSERT_NO_THROW(read = Reader::readRaw(path, progress, false, Settings{}, 2 * plan.bytes));
  EXPECT_EQ(read.signals.size(), 1u);
}

// A table whose rows are long wherever the plan of a recording looks at them (its first block, and
// a block at the middle of each quarter of it) and the shortest possible ("0,0,0") everywhere else:
// it holds many times the rows its plan counts. Returns its rows.
std::size_t writeTableLongWhereSampled(const TestSupport::ScratchFolder& folder, const std::string& name,
                                       std::size_t size) {
  constexpr std::size_t kLongRow = 167;
  constexpr std::size_t kMargin = 8 * 1024;
  const std::size_t sampled = 64 * 1024 + kMargin;
  const auto isSampled = [size, sampled](std::size_t at) {
    if (at < sampled) return true;
    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
      const std::size_t middle = size / 8 * (2 * quarter + 1);
      if (at + sampled / 2 > middle && at < middle + sampled / 2) return true;
    }
    return false;
  };
  std::string text = "time,value,copy\n";
  std::size_t rows = 0;
  for (; text.size() < size; ++rows) {
    text += isSampled(text.size()) ? TestSupport::tableRowOfLength(rows, kLongRow) : "0,0,0\n";
  }
  folder.write(name, text);
  return rows;
}

// Tables that hold far more rows than their plan counts are read as long as the memory they
// really take fits; once it would pass what the reading may hold (half of the memory available),
// the read ends, before it takes more, with the error of memory that ran out, naming the folder.
TEST(ReaderMemory, TablesHoldingMoreRowsThanPlannedEndTheReadOnceTheyWouldPassWhatItMayHold) {
  constexpr int kTables = 4;
  TestSupport::ScratchFolder folder;
  const std::string path = folder.path().string();
  std::size_t rows = 0;
  for (int i = 0; i < kTables; ++i) rows += writeTableLongWhereSampled(folder, "signal_" + std::to_string(i), kMiB);
  const ReadPlan plan = planReading(listfiles(path), false, static_cast<std::size_t>(omp_get_max_threads()));
  std::size_t planned = 0;
  for (const std::size_t samples : plan.samples) planned += samples;
  ASSERT_LT(planned * 4, rows) << "the plan counts the rows of these tables";

  ProgressData progress;
  const std::size_t needed = plan.bytes + 2 * rows * kSignalSampleBytes;
  EXPECT_EQ(Reader::readRaw(path, progress, false, Settings{}, 2 * needed).signals.size(), kTables);
  try {
    Reader::readRaw(path, progress, false, Settings{}, 2 * plan.bytes);
    ADD_FAILURE() << "read without an error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    for (const std::string& part : {path, std::string("memory ran out"), memoryText(plan.bytes)}) {
      EXPECT_TRUE(holds(message, part)) << part << " in: " << message;
    }
  }
}

// Runs `check` in a fresh process of this test program under an address-space limit that leaves
// `headroom` bytes, with one thread for the parallel loops.
void expectNothingFoundUnderAnAddressSpaceLimit(std::size_t headroom, const std::function<std::string()>& check) {
  TestSupport::expectNothingFoundByAFreshProcess([headroom, &check] {
    omp_set_num_threads(1);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = currentMemoryFigures().addressSpaceUsed + headroom;
    setrlimit(RLIMIT_AS, &limit);
    return check();
  });
}

// 12 files of 2^21 samples, 300 MB once read, under an address-space limit that leaves 200 MiB:
// with the figure the limit gives, they are refused before any is read; with a figure that lets
// the plan pass (as a wrong one would), the read ends when the memory runs out, with an error that
// names the folder and the cause. Neither cuts the recording file by file as if files were damaged.
TEST(ReaderMemory, UnderAnAddressSpaceLimitATooLargeRecordingIsRefusedNotCut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  struct Case {
    const char* name;
    std::optional<std::size_t> figure;  // the memory available the read is given, else the real one
    std::vector<std::string> parts;     // what the error says besides the folder
    bool beforeAnyFile;
  };
  const Case cases[] = {
      {"planned", std::nullopt, {"cannot be read", "may be used"}, true},
      {"running out", std::size_t{1} << 40, {"memory ran out", "bad_alloc"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recording is written in the fresh process, whose folder goes when the check returns.
    expectNothingFoundUnderAnAddressSpaceLimit(200 * kMiB, [&c]() -> std::string {
      const TestSupport::ScratchFolder folder;
      writeSparseProprietaryFiles(folder, 12, 1 << 21);
      const std::string path = folder.path().string();
      ProgressData progress;
      try {
        const FolderRead read = Reader::readRaw(path, progress, true, Settings{}, c.figure.value_or(availableMemory()));
        return "read " + std::to_string(read.signals.size()) + " of 12 files";
      } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        if (!holds(message, path)) return "the error does not name the folder: " + message;
        for (const std::string& part : c.parts) {
          if (!holds(message, part)) return "the error does not say \"" + part + "\": " + message;
        }
        return c.beforeAnyFile && progress.current != 0 ? "refused after reading files: " + message : "";
      }
    });
  }
}
