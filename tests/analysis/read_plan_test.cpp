#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/read_plan.h"
#include "analysis/reader.h"
#include "analysis/signal_files.h"
#include "core/thread_stacks.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"

namespace {

constexpr std::size_t kKB = 1000;
constexpr std::size_t kShortRow = 17;
constexpr std::size_t kLongRow = kShortRow + 150;  // a value written with 150 more digits

// Rows of one length, until they hold `bytes` bytes.
struct Stretch {
  std::size_t rowBytes;
  std::size_t bytes;
};

// A table of rows in `stretches`, in order; its path and its rows.
struct Table {
  std::string path;
  std::size_t rows = 0;
};

Table writeTable(const TestSupport::ScratchFolder& folder, const std::string& name, const std::string& header,
                 const std::vector<Stretch>& stretches) {
  Table table;
  std::string text = header;
  for (const Stretch& stretch : stretches) {
    for (std::size_t held = 0; held < stretch.bytes; held += stretch.rowBytes) {
      text += TestSupport::tableRowOfLength(table.rows++, stretch.rowBytes);
    }
  }
  table.path = folder.write(name, text);
  return table;
}

}  // namespace

// A folder may list any entry first, even notes whose lines are far shorter than a table's rows,
// the rows of a table may be longer or shorter at its start, or in its first quarter, than further
// on, and its header line may begin with a byte-order mark and end with a carriage return: the
// plan still counts about the rows the tables hold, neither a few thousand samples for millions
// (which reading would pass) nor many times the rows they hold (which would refuse a recording
// that fits).
TEST(ReadPlan, CountsAboutTheRowsOfTablesWhateverEntryIsListedFirstAndWhereverTheirRowsAreLong) {
  const std::string header = "time,value,copy\n";
  std::string shortNotes;
  while (shortNotes.size() < 400 * kKB) shortNotes += "a note\n";
  struct Case {
    const char* name;
    std::string notesListedFirst;  // none when empty
    std::string header;
    std::vector<Stretch> stretches;
  };
  const Case cases[] = {
      {"a notes file listed first", std::string(65000, 'n') + "\n" + std::string(3000, 'n') + "\n", header,
       {{kShortRow, 600 * kKB}}},
      {"a notes file of short lines listed first", shortNotes, header, {{kShortRow, 600 * kKB}}},
      {"long first rows", "", header, {{kLongRow, 70 * kKB}, {kShortRow, 1500 * kKB}}},
      {"short first rows, long rows later", "", header, {{kShortRow, 70 * kKB}, {kLongRow, 1500 * kKB}}},
      {"short rows in the first quarter, long rows later", "", header,
       {{kShortRow, 500 * kKB}, {kLongRow, 1500 * kKB}}},
      {"a byte-order mark and a carriage return in the header line", "", "\xEF\xBB\xBFtime,value,copy\r\n",
       {{kShortRow, 600 * kKB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestSupport::ScratchFolder folder;
    std::vector<std::string> files;
    if (!c.notesListedFirst.empty()) files.push_back(folder.write("notes.txt", c.notesListedFirst));
    std::vector<Table> tables;
    for (int i = 0; i < 3; ++i) {
      tables.push_back(writeTable(folder, "signal_" + std::to_string(i) + ".csv", c.header, c.stretches));
      files.push_back(tables.back().path);
    }
    const ReadPlan plan = planReading(files, false, 4);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const std::size_t planned = plan.samples[files.size() - tables.size() + i];
      EXPECT_GE(planned, tables[i].rows);
      EXPECT_LE(planned, tables[i].rows + tables[i].rows / 5);
    }
  }
}

// A proprietary file holds the samples its header announces, whatever bytes follow them; never
// more than its size has records for, nor more than a signal file may have.
TEST(ReadPlan, CountsTheSamplesTheHeadersOfProprietaryFilesAnnounce) {
  struct Case {
    const char* name;
    std::int32_t announced;
    std::uintmax_t size;
    std::size_t expected;
  };
  constexpr std::uintmax_t kHeader = 12;
  constexpr std::uintmax_t kRecord = 4;
  const Case cases[] = {
      {"8 MB of bytes after the samples", 4096, kHeader + kRecord * 4096 + 8'000'000, 4096},
      {"the last record's unused bytes missing", 4096, kHeader + kRecord * 4096 - 2, 4096},
      {"records for fewer samples than announced", 4096, kHeader + kRecord * 1000, 1000},
      {"no samples announced", 0, kHeader + kRecord * 1000, 0},
      {"a negative count", -5, kHeader + kRecord * 1000, 0},
      {"more samples than a signal file may have", 1 << 22, kHeader + kRecord * (1 << 22), kMaxSignalSamples},
  };
  const TestSupport::ScratchFolder folder;
  std::vector<std::string> files;
  for (const Case& c : cases) {
    files.push_back(folder.file(c.name));
    TestSupport::writeProprietarySignal(files.back(), 1000, c.announced, {});
    std::filesystem::resize_file(files.back(), c.size);  // zeros that take no room on disk
  }
  files.push_back(folder.write("shorter than a header", "12345678"));
  const ReadPlan plan = planReading(files, true, 4);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(plan.samples[i], cases[i].expected);
  }
  EXPECT_EQ(plan.samples.back(), 0u);
}

namespace {

// Makes the file at `path` this process's standard input for as long as it lives, then gives the
// standard input back.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(const std::string& path) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool moved = fd >= 0 && ::dup2(fd, STDIN_FILENO) >= 0;
    if (fd > STDIN_FILENO) ::close(fd);
    if (!moved) {
      if (saved_ >= 0) ::close(saved_);
      throw std::runtime_error("cannot read standard input from " + path);
    }
  }
  ~StandardInputFrom() {
    if (saved_ < 0) {
      ::close(STDIN_FILENO);
      return;
    }
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

}  // namespace

// An entry that cannot be opened is planned at nothing without reading any other file: standard
// input, which holds a signal file of the kind planned here, is neither read nor closed.
TEST(ReadPlan, AnEntryThatCannotBeOpenedLeavesStandardInputUnreadAndOpen) {
  for (const bool proprietary : {true, false}) {
    SCOPED_TRACE(proprietary ? "proprietary" : "text");
    const TestSupport::ScratchFolder folder;
    std::string input = folder.file("input");
    if (proprietary) {
      TestSupport::writeProprietarySignal(input, 1000, 1000, std::vector<std::int16_t>(1000));
    } else {
      input = writeTable(folder, "input", "time,value,copy\n", {{kShortRow, 100 * kKB}}).path;
    }
    struct stat inputFile {};
    ASSERT_EQ(::stat(input.c_str(), &inputFile), 0);

    const StandardInputFrom standardInput(input);
    const ReadPlan plan = planReading({folder.file("missing")}, proprietary, 4);
    EXPECT_EQ(plan.samples, std::vector<std::size_t>{0});
    struct stat standardInputFile {};
    EXPECT_EQ(::fstat(STDIN_FILENO, &standardInputFile), 0) << "standard input was closed";
    EXPECT_TRUE(standardInputFile.st_dev == inputFile.st_dev && standardInputFile.st_ino == inputFile.st_ino)
        << "standard input is another file";
    EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 0) << "standard input was read";
  }
}

// When no file shows where the rows of a table end (no line break in its first block), a table is
// planned at the shortest row it may have, "0,0,0" and its line break: 6 bytes.
TEST(ReadPlan, PlansTablesWithoutALineBreakInTheirFirstBlockAtSixBytesARow) {
  const TestSupport::ScratchFolder folder;
  const std::vector<std::string> files{folder.write("large.csv", std::string(600'000, '7')),
                                       folder.write("small.csv", std::string(60'000, '7'))};
  const ReadPlan plan = planReading(files, false, 4);
  EXPECT_EQ(plan.samples, (std::vector<std::size_t>{100'000, 10'000}));
}

// Each reading thread copies one signal at a time, of no more than its file's plan: the copies
// held at once are those of the largest files, one a thread, not the largest file's on every
// thread (a recording with one large file would need several times what it holds).
TEST(ReadPlan, CountsTheCopiesOfTheLargestFilesOneAThread) {
  const TestSupport::ScratchFolder folder;
  std::vector<std::string> files{folder.write("large.csv", std::string(600'000, '7'))};
  for (int i = 0; i < 5; ++i) {
    files.push_back(folder.write("small_" + std::to_string(i) + ".csv", std::string(60'000, '7')));
  }
  for (const std::size_t threads : {1u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    const ReadPlan plan = planReading(files, false, threads);
    const std::size_t threadsUsed = std::min(threads, files.size());
    const std::size_t copiedSamples = 100'000 + (threadsUsed - 1) * 10'000;
    EXPECT_EQ(plan.threadBytes,
              threadsUsed * (kThreadStackBytes + kLineBufferBytes) + copiedSamples * kSignalSampleBytes);
    EXPECT_EQ(plan.roomBytes, (100'000 + 5 * 10'000 + copiedSamples) * kSignalSampleBytes);
  }
}
