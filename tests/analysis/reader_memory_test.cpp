#include <gtest/gtest.h>

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/reader.h"
#include "processing/processor.h"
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
