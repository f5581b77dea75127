/*
 * Tests how signals are read from a folder and from single files, in two formats: text tables with
 * the columns time, value and copy, and files with a 12-byte header and 4-byte records. Helpers
 * build tables and sample runs and make files one sample beyond the limit. Reads that might block
 * or never end run on another thread or in a child process. The fixture keeps a scratch folder,
 * settings and progress data that readRaw uses. Each test writes files, reads them, and checks the
 * signals, the ok flag, the refusal text, the left-out list, log lines and the error thrown when
 * no file is valid.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "analysis/reader.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"
#include "support/log_capture.h"

using ::testing::UnorderedElementsAre;

namespace {

// A text table of `rows` samples; sample k has time k / 1000 and value k + offset.
std::string table(int rows, float offset = 0.0f, const std::string& header = "time,value,copy") {
  std::ostringstream text;
  text << header << "\n";
  // Each row gives the value column and the copy column the same number. For example, table(2, 7)
  // gives "time,value,copy\n0,7,7\n0.001,8,8\n". The time is streamed with the stream's default
  // precision.
  for (int k = 0; k < rows; ++k) text << k / 1000.0 << "," << k + offset << "," << k + offset << "\n";
  return text.str();
}

std::vector<std::int16_t> counting(int n) {
  std::vector<std::int16_t> samples;
  // Runs from -50 upward, so counting(100) holds -50..49. ProprietaryTimeAxis relies on this when
  // it expects the float k - 50 at index k.
  for (int k = 0; k < n; ++k) samples.push_back(static_cast<std::int16_t>(k - 50));
  return samples;
}

// Runs `read` on another thread and tells whether it returned within a minute. When it did not,
// it is taken to wait for a writer of the FIFO: the FIFO is opened for writing and closed again
// until the read returns, so that it sees the end of the file and the test can go on.
bool returnsWithoutWaitingForAWriter(const std::string& fifo, const std::function<void()>& read) {
  // std::launch::async puts the read on its own thread. The destructor of a future made by
  // std::async blocks until the task ends, so the loop below must let the read finish before this
  // function returns.
  std::future<void> done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return true;
  do {
    // With O_NONBLOCK, opening a FIFO for writing fails while no reader has it open. The loop
    // therefore retries every 100 ms until the reader has opened it. Closing the write end then
    // gives the reader end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  return false;
}

// Reads the file in a child process and tells whether it is valid; nothing when the read has not
// ended within `limit` (the child is then killed), so that a read that never ends fails the test
// instead of hanging it.
std::optional<bool> readsValidWithin(const std::string& path, std::chrono::milliseconds limit) {
  int channel[2];
  // The pipe carries a single byte from the child: 1 for a valid file, 0 for an invalid one.
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The child only reads and reports. _exit leaves it without running the parent's exit handlers
    // or test teardown, and its exit status tells whether the byte was written.
    const char ok = Reader::readSignal(path).ok ? 1 : 0;
    ::_exit(::write(channel[1], &ok, 1) == 1 ? 0 : 1);
  }
  ::close(channel[1]);
  pollfd ready{channel[0], POLLIN, 0};
  int polled = 0;
  do {
    // The timeout is in milliseconds. When a signal interrupts poll, the wait starts again with
    // the full limit.
    polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
  } while (polled < 0 && errno == EINTR);
  char ok = 0;
  // An answer needs both a readable pipe and one byte. A child that exits without writing lets
  // read return 0, so it counts as not answered, just like one that is still running.
  const bool answered = polled > 0 && ::read(channel[0], &ok, 1) == 1;
  ::close(channel[0]);
  // The child is killed before waitpid so that waitpid cannot block on a read that never ends.
  // waitpid reaps the child in both cases.
  if (!answered) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!answered) return std::nullopt;
  return ok == 1;
}

// A proprietary file of one sample more than the limit, all zero (taking no room on disk).
void writeBeyondTheLimit(const std::string& path) {
  // Takes count as kMaxSignalSamples + 1, so a file of exactly the limit is not refused here.
  const auto count = static_cast<std::int32_t>(kMaxSignalSamples) + 1;
  TestSupport::writeProprietarySignal(path, 2000000000, count, {});
  // Extends the file to the 12-byte header plus 4 bytes per announced record, filled with zero
  // bytes. For a limit L, the size is 12 + 4(L + 1).
  std::filesystem::resize_file(path, 12 + std::uintmax_t{4} * static_cast<std::uintmax_t>(count));
}

using TestSupport::LogCapture;

class ReaderTest : public ::testing::Test {
 protected:
  // Returns only the signals of the folder read. The progress and settings fields are shared, so a
  // test may change settings.firstNSignals before calling it and read progress afterwards.
  std::vector<Signal> readFolder(bool proprietary = false) {
    return Reader::readRaw(folder.path().string(), progress, proprietary, settings).signals;
  }

  TestSupport::ScratchFolder folder;
  Settings settings;
  ProgressData progress;
};

}  // namespace

TEST_F(ReaderTest, ListingKeepsEveryEntryWhoseNameDoesNotEndWithAPoint) {
  folder.write("a.csv", table(30));
  folder.write("b.csv", table(30));
  // A name ending in a point is dropped from the listing. A hidden file and a subfolder are kept,
  // and a missing folder lists nothing.
  folder.write("ends-with-point.", table(30));
  folder.write(".hidden", "");
  std::filesystem::create_directory(folder.path() / "sub");
  EXPECT_THAT(listfiles(folder.path().string()),
              UnorderedElementsAre(folder.file("a.csv"), folder.file("b.csv"), folder.file(".hidden"),
                                   folder.file("sub")));
  EXPECT_TRUE(listfiles(folder.file("missing")).empty());
}

TEST_F(ReaderTest, FirstNLimitReadsTheFirstListedFiles) {
  for (int i = 0; i < 5; ++i) folder.write("s" + std::to_string(i), table(30, 100.0f * i));
  const std::vector<std::string> listed = listfiles(folder.path().string());

  // The first N are taken in listing order, which is why each one is compared with the file at the
  // same listed index. Progress counts only those N.
  settings.firstNSignals = 2;
  const std::vector<Signal> two = readFolder();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(progress.snapshot().total, 2);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(two[i].values, Reader::readSignal(listed[i]).signal.values);

  // A negative count reads every file. A count of 0 reads none, so the folder read throws.
  settings.firstNSignals = -5;
  EXPECT_EQ(readFolder().size(), 5u);

  settings.firstNSignals = 0;
  EXPECT_THROW(readFolder(), std::runtime_error);
}

TEST_F(ReaderTest, TwentyRowsAreReadButOnlyTwentyOneAreKept) {
  folder.write("19", table(19));
  folder.write("20", table(20));
  folder.write("21", table(21, 7.0f));
  // 19 rows are still parsed (time holds 19 samples) but are not valid. At 20 rows readSignal
  // reports ok, yet the folder read keeps only the file of 21.
  EXPECT_FALSE(Reader::readSignal(folder.file("19")).ok);
  EXPECT_EQ(Reader::readSignal(folder.file("19")).signal.time.size(), 19u);
  EXPECT_TRUE(Reader::readSignal(folder.file("20")).ok);

  const std::vector<Signal> signals = readFolder();
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].values.front(), 7.0f);
  EXPECT_EQ(signals[0].time.size(), 21u);
}

TEST_F(ReaderTest, TextFileRules) {
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  // Strips the header from a 25-row table, leaving only its data rows, so each case can put its
  // own header or bad line in front.
  const std::string rows = table(25).substr(std::string("time,value,copy\n").size());
  // table(12) followed by a bad line places that line after twelve good rows. The value column
  // takes floats, so 1e38 passes and 1e39 does not, while the time column takes doubles, so 1e308
  // passes and 1e400 does not.
  const std::vector<Case> cases = {
      {"columns in another order", "copy,time,value\n" + rows, true},
      {"one further column", "time,value,copy,extra\n" + [] {
         std::string r;
         for (int k = 0; k < 25; ++k) r += std::to_string(k) + ",1,1,x\n";
         return r;
       }(), true},
      {"spaces and tabs around fields", " time ,\tvalue\t, copy\n" + [] {
         std::string r;
         for (int k = 0; k < 25; ++k) r += " " + std::to_string(k) + "\t, 1.5 ,2\r\n";
         return r;
       }(), true},
      {"missing copy column", "time,value\n" + [] {
         std::string r;
         for (int k = 0; k < 25; ++k) r += std::to_string(k) + ",1\n";
         return r;
       }(), false},
      {"column twice", "time,value,copy,value\n" + rows, false},
      {"a line of letters", table(12) + "abc,def,ghi\n" + rows, false},
      {"a row with too few fields", table(12) + "1,2\n" + rows, false},
      {"a quoted field", table(12) + "\"1\",2,3\n" + rows, false},
      {"a comment line", table(12) + "# comment\n" + rows, false},
      {"a small exponent", table(12) + "1e-300,1,1E-2147483647\n" + rows, true},
      {"an exponent below the int range", table(12) + "1,1e-9999999999,1\n" + rows, false},
      {"the exponent -2147483648", table(12) + "1,1,1e-2147483648\n" + rows, false},
      {"the largest float exponent", table(12) + "1e308,1e38,-1e38\n" + rows, true},
      {"an overflowing time", table(12) + "1e400,1,1\n" + rows, false},
      {"an overflowing float", table(12) + "1,1e39,1\n" + rows, false},
      {"zero times an overflowing exponent", table(12) + "1,0e400,1\n" + rows, false},
      {"a copy of 400 digits", table(12) + "1,1," + std::string(400, '9') + "\n" + rows, false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file name, so only the current case's text is read.
    folder.write("table", c.text);
    EXPECT_EQ(Reader::readSignal(folder.file("table")).ok, c.ok);
  }
  EXPECT_FALSE(Reader::readSignal(folder.file("missing")).ok);
}

// The header's letters make every exponent of the first block suspect; in a later block only the
// number's own 'E' can.
TEST_F(ReaderTest, AnOverlongExponentInALaterBlockMakesTheFileInvalid) {
  std::string text = "time,value,copy\n";
  // The good rows run to at least 100000 bytes, so the bad exponent lies outside the first block,
  // where the header's letters cannot be what marks it.
  for (int k = 0; text.size() < 100000; ++k) text += std::to_string(k) + ",1,1\n";
  text += "1,1E-9999999999,1\n";
  for (int k = 0; k < 30; ++k) text += std::to_string(k) + ",1,1\n";
  folder.write("table", text);
  // Runs in a child process with a 20 s limit, so a read that loops forever fails this test
  // instead of hanging the suite.
  const std::optional<bool> valid = readsValidWithin(folder.file("table"), std::chrono::seconds(20));
  ASSERT_TRUE(valid.has_value()) << "the read did not end";
  EXPECT_FALSE(*valid);
}

TEST_F(ReaderTest, ALineOfTwoToTheTwentyBytesMakesTheFileInvalid) {
  constexpr std::size_t limit = std::size_t{1} << 20;
  // A row of `bytes` bytes before its line break; the spaces before its first field are trimmed.
  const auto row = [](std::size_t bytes) { return std::string(bytes - 5, ' ') + "1,2,3"; };
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  // row(limit) is limit - 5 spaces plus "1,2,3": exactly 1048576 bytes before its line break. The
  // header case uses limit - 15 spaces plus the 15 bytes of "time,value,copy" to make a header
  // line of the same length. The valid cases hold 25 table rows plus this one, hence 26 values.
  const std::vector<Case> cases = {
      {"a row one byte short of the limit", table(25) + row(limit - 1) + "\n", true},
      {"a row at the limit", table(25) + row(limit) + "\n1,2,3\n", false},
      {"a row of 2 MiB", table(25) + row(2 * limit) + "\n", false},
      {"a last row short of the limit without a line break", table(25) + row(limit - 1), true},
      {"a last row at the limit without a line break", table(25) + row(limit), false},
      {"a header at the limit", std::string(limit - 15, ' ') + table(25), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("table", c.text);
    const SignalReadResult r = Reader::readSignal(folder.file("table"));
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.signal.values.size(), 26u);
    }
  }
}

TEST_F(ReaderTest, RowsAcrossManyBlocksReadBackInOrder) {
  constexpr int rows = 40000;
  for (const std::string lineBreak : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineBreak.size());
    // Starts with a UTF-8 byte order mark, which the reader has to skip before the header.
    std::string text = "\xEF\xBB\xBFtime,value,copy" + lineBreak;
    for (int k = 0; k < rows; ++k) text += std::to_string(k) + ".5," + std::to_string(k) + ",-1" + lineBreak;
    folder.write("table", text);
    const SignalReadResult r = Reader::readSignal(folder.file("table"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.signal.values.size(), static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) {
      // k + 0.5 and k are exact in double and float for k below 40000, so exact equality holds
      // across all blocks and both line breaks.
      ASSERT_EQ(r.signal.time[static_cast<std::size_t>(k)], k + 0.5);
      ASSERT_EQ(r.signal.values[static_cast<std::size_t>(k)], static_cast<float>(k));
    }
  }
}

TEST_F(ReaderTest, OnlyRegularFilesAreReadAndNoneIsWaitedFor) {
  for (const bool proprietary : {false, true}) {
    SCOPED_TRACE(proprietary ? "proprietary" : "text");
    TestSupport::ScratchFolder recording;
    for (const std::string name : {"a.csv", "b.csv"}) {
      if (proprietary) {
        TestSupport::writeProprietarySignal(recording.file(name), 1000, 100, counting(100));
      } else {
        recording.write(name, table(30));
      }
    }
    const std::string fifo = recording.file("z.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Links to a character device and to the folder itself are named .csv, so only the check of
    // the file's type can refuse them.
    std::filesystem::create_symlink("/dev/zero", recording.file("zero.csv"));
    std::filesystem::create_symlink(recording.path(), recording.file("folder.csv"));

    LogCapture log;
    std::vector<Signal> signals;
    // The FIFO would make a plain open wait for a writer. The read must return within a minute
    // without help.
    EXPECT_TRUE(returnsWithoutWaitingForAWriter(fifo, [&] {
      signals = Reader::readRaw(recording.path().string(), progress, proprietary, settings).signals;
    }));
    EXPECT_EQ(signals.size(), 2u);
    for (const std::string name : {"z.csv", "zero.csv", "folder.csv"}) {
      // Each of the three non-regular entries is logged once, and the two real files are still
      // read.
      EXPECT_EQ(log.count("Error reading " + recording.file(name)), 1) << name;
    }
  }
}

TEST_F(ReaderTest, InvalidTextFileDoesNotStopTheFolderRead) {
  folder.write("good", table(30, 1.0f));
  // The line of letters lies after twelve good rows. Only this file is dropped and logged, and the
  // folder read goes on.
  folder.write("letters", table(12) + "abc,def,ghi\n" + table(20));
  LogCapture log;
  const std::vector<Signal> signals = readFolder();
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].values.front(), 1.0f);
  EXPECT_EQ(log.count("Error reading " + folder.file("letters")), 1);
}

TEST_F(ReaderTest, ProprietaryTimeAxis) {
  struct Case {
    std::int32_t span;
    std::vector<double> firstTimes;
    double lastTime;
    bool reversed;
  };
  // Times advance by span / count, truncated. Span 1000 over 100 samples steps by 10 (0, 10, ...,
  // 990). Span 50 steps by 0. A negative span gives the same times with the samples in reverse
  // order.
  const std::vector<Case> cases = {
      {1000, {0, 10, 20}, 990, false},
      {50, {0, 0, 0}, 0, false},
      {-1000, {0, 10, 20}, 990, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    TestSupport::writeProprietarySignal(folder.file("p"), c.span, 100, counting(100));
    const SignalReadResult r = Reader::readProprietarySignal(folder.file("p"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.signal.time.size(), 100u);
    ASSERT_EQ(r.signal.values.size(), 100u);
    EXPECT_THAT(std::vector<double>(r.signal.time.begin(), r.signal.time.begin() + 3),
                ::testing::ElementsAreArray(c.firstTimes));
    EXPECT_EQ(r.signal.time.back(), c.lastTime);
    std::vector<float> expected(100);
    for (int k = 0; k < 100; ++k) expected[static_cast<std::size_t>(k)] = static_cast<float>(k - 50);
    if (c.reversed) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(r.signal.values, expected);
  }
}

TEST_F(ReaderTest, InvalidProprietaryFiles) {
  struct Case {
    std::string name;
    std::int32_t count;
    int written;  // records present in the file
  };
  // A file that ends before its announced records is invalid: nothing beyond the file is read,
  // and nothing is reserved for records the file cannot hold.
  const std::vector<Case> cases = {
      {"no samples", 0, 0},
      {"negative count", -5, 10},
      {"ends early", 100, 50},
      {"announces more than memory holds", 2147483647, 30},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case announces c.count records but writes c.written. A failed read must leave values
    // empty.
    TestSupport::writeProprietarySignal(folder.file("p"), 1000, c.count, counting(c.written));
    const SignalReadResult r = Reader::readProprietarySignal(folder.file("p"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.signal.values.empty());
  }
  folder.write("short", std::string(10, '\x01'));
  EXPECT_FALSE(Reader::readProprietarySignal(folder.file("short")).ok);
  // A file with this name is refused even though its contents are valid.
  TestSupport::writeProprietarySignal(folder.file(".DS_Store"), 1000, 100, counting(100));
  EXPECT_FALSE(Reader::readProprietarySignal(folder.file(".DS_Store")).ok);
  EXPECT_FALSE(Reader::readProprietarySignal(folder.file("missing")).ok);
  EXPECT_FALSE(Reader::readProprietarySignal(folder.path().string()).ok);
  // The four cases plus the short file, .DS_Store, the missing file and the folder path make
  // cases.size() + 4 logged errors.
  EXPECT_EQ(log.count("Error reading"), static_cast<int>(cases.size()) + 4);

  // The last record's two unused bytes may be missing.
  TestSupport::writeProprietarySignal(folder.file("p"), 1000, 30, counting(30));
  // 12 + 4 * 30 - 2 = 130 bytes: the header and 30 records with the last one's final two bytes cut
  // off.
  std::filesystem::resize_file(folder.file("p"), 12 + 4 * 30 - 2);
  EXPECT_TRUE(Reader::readProprietarySignal(folder.file("p")).ok);
}

TEST_F(ReaderTest, EveryFileInvalidFailsOnceWithCountsComplete) {
  folder.write("letters", "time,value,copy\nabc,def,ghi\n");
  folder.write("short", table(20));
  folder.write("no-copy", "time,value\n1,2\n");
  LogCapture log;
  try {
    readFolder();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    // rfind at position 0 tests whether the message begins with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("No valid files found! ", 0), 0u) << e.what();
  }
  EXPECT_EQ(log.count("No valid files found!"), 1);
  const ProgressSnapshot seen = progress.snapshot();
  EXPECT_EQ(seen.stage, "Reading signals");
  // Progress reaches 3 of 3 even though the read throws, so the counts are complete once every
  // file has been tried.
  EXPECT_EQ(seen.current, 3);
  EXPECT_EQ(seen.total, 3);
}

// When no file was read at all, the error says why, naming the folder.
TEST_F(ReaderTest, TheFolderErrorSaysWhyNoFileWasRead) {
  folder.write("good", table(30));
  TestSupport::ScratchFolder empty;
  struct Case {
    std::string name;
    std::string folder;
    int firstNSignals;
    std::string reason;  // after "No valid files found! "
  };
  const std::vector<Case> cases = {
      {"a missing folder", folder.file("missing"), -1,
       folder.file("missing") + " cannot be opened (No such file or directory)"},
      {"a file in place of a folder", folder.file("good"), -1,
       folder.file("good") + " cannot be opened (Not a directory)"},
      {"'First N signals' at 0", folder.path().string(), 0,
       "'First N signals' is 0 in the Settings tab, so no file of " + folder.path().string() + " is read"},
      {"an empty folder", empty.path().string(), -1, empty.path().string() + " holds no file to read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the count it needs, because settings are shared across cases.
    settings.firstNSignals = c.firstNSignals;
    try {
      Reader::readRaw(c.folder, progress, false, settings);
      ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "No valid files found! " + c.reason);
    }
  }
}

// Beside valid files, the files left out are counted and each has its reason, in listing order;
// the notice names the first three and counts the others. A file that opens but whose read fails
// (a link to this process's memory, whose first page is not mapped) is one of them.
TEST_F(ReaderTest, FilesLeftOutBesideValidOnesAreCountedWithTheirReasons) {
  folder.write("good", table(30));
  // Opening /proc/self/mem succeeds, but reading from its start fails with an input/output error,
  // so the file is counted without giving a signal.
  std::filesystem::create_symlink("/proc/self/mem", folder.file("memory"));
  for (const std::string name : {"short1", "short2", "short3"}) folder.write(name, table(20));
  FolderRead read;
  ASSERT_NO_THROW(read = Reader::readRaw(folder.path().string(), progress, false, settings));
  EXPECT_EQ(read.signals.size(), 1u);
  // filesRead counts every listed file, valid or not: good, memory and the three short files make
  // 5.
  EXPECT_EQ(read.filesRead, 5u);
  std::vector<std::string> expected;
  for (const std::string& path : listfiles(folder.path().string())) {
    if (path == folder.file("memory")) {
      expected.push_back("cannot read " + path + ": Input/output error");
    } else if (path != folder.file("good")) {
      expected.push_back(path + " holds 20 samples, fewer than the 21 a signal needs");
    }
  }
  EXPECT_EQ(read.leftOut, expected);
  // The notice lists the first three entries of leftOut separated by "; " and sums up the fourth
  // as "1 more file".
  EXPECT_EQ(leftOutNotice(folder.path().string(), read),
            folder.path().string() + ": 1 of 5 files were used; left out: " + expected[0] + "; " + expected[1] + "; " +
                expected[2] + "; and 1 more file left out");

  std::filesystem::remove(folder.file("memory"));
  for (const std::string name : {"short1", "short2", "short3"}) std::filesystem::remove(folder.file(name));
  // With only the good file left, nothing is left out and the notice is the empty string.
  read = Reader::readRaw(folder.path().string(), progress, false, settings);
  EXPECT_TRUE(read.leftOut.empty());
  EXPECT_EQ(leftOutNotice(folder.path().string(), read), "");
}

// When no file is left, the error says, for each kind of bad file, which file it was and why it
// was left out; the log line of the file says why too.
TEST_F(ReaderTest, TheFolderErrorGivesEachFilesReason) {
  struct Case {
    std::string name;
    bool proprietary;
    std::function<void(const TestSupport::ScratchFolder& recording, const std::string& name)> make;
    std::string reason;  // after the file's path
    bool logged;         // with "Error reading <path>: "
  };
  const std::string rows = table(25).substr(std::string("time,value,copy\n").size());
  const auto text = [](const std::string& bytes) {
    return [bytes](const TestSupport::ScratchFolder& recording, const std::string& name) { recording.write(name, bytes); };
  };
  const auto proprietary = [](std::int32_t count, int written) {
    return [=](const TestSupport::ScratchFolder& recording, const std::string& name) {
      TestSupport::writeProprietarySignal(recording.file(name), 1000, count, counting(written));
    };
  };
  const std::vector<Case> cases = {
      {"a FIFO", false,
       [](const TestSupport::ScratchFolder& recording, const std::string& name) {
         // An ASSERT inside this lambda returns only from the lambda, not from the test.
         ASSERT_EQ(::mkfifo(recording.file(name).c_str(), 0600), 0);
       },
       "", true},
      {"a NaN value", false, text(table(12) + "0.5,nan,1\n" + rows), ", line 14: \"nan\" is not a finite number", true},
      {"an infinite time", false, text(table(3) + "-inf,1,1\n" + rows), ", line 5: \"-inf\" is not a finite number",
       true},
      {"a long field", false, text(table(3) + "1,0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ,1\n" + rows),
       ", line 5: \"0123456789abcdefghijklmnopqrstuvwxyzABCD\" is not a finite number", true},
      {"a line of 2 MiB", false, text(table(25) + std::string(std::size_t{2} << 20, '1') + "\n"),
       ", line 27: the line is 1048576 bytes or longer, more than a line of a signal table may hold", true},
      {"a header without \"copy\"", false, text("time,value\n" + rows),
       " has no column \"copy\": a signal table needs the columns \"time\", \"value\" and \"copy\"", true},
      {"a column named twice", false, text("time,value,copy,value\n" + rows),
       " names the column \"value\" twice in its header line", true},
      {"twenty rows", false, text(table(20)), " holds 20 samples, fewer than the 21 a signal needs", false},
      {"ends before its samples", true, proprietary(100, 50), " ends before the 100 samples it announces", true},
      {"announces no samples", true, proprietary(0, 30), " announces 0 samples: it holds no signal", true},
      {"shorter than its header", true, text(std::string(10, '\x01')),
       " is shorter than the 12-byte header of a signal file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ScratchFolder recording;
    const std::string path = recording.file("bad");
    c.make(recording, "bad");
    // A FIFO is named by the check that refuses it.
    const std::string reason = c.reason.empty() ? "not a regular file: " + path : path + c.reason;
    LogCapture log;
    try {
      Reader::readRaw(recording.path().string(), progress, c.proprietary, settings);
      ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "No valid files found! " + reason);
    }
    EXPECT_EQ(log.count("Error reading " + path + ": " + reason), c.logged ? 1 : 0) << log.text();
    // A logged reason appears twice, in the file's own line and in the folder's error. The
    // twenty-row reason appears only in the folder's error.
    EXPECT_EQ(log.count(reason), c.logged ? 2 : 1) << "the folder's error is logged with the reasons";
  }
}

// The error names the first three files left out, in listing order, and counts the others.
TEST_F(ReaderTest, TheFolderErrorNamesTheFirstThreeFilesAndCountsTheRest) {
  // Five files beyond the limit plus one that ends early make six files, none of them valid.
  for (int i = 0; i < 5; ++i) writeBeyondTheLimit(folder.file("beyond" + std::to_string(i)));
  TestSupport::writeProprietarySignal(folder.file("ends-early"), 1000, 100, counting(50));
  std::vector<std::string> listed = listfiles(folder.path().string());
  try {
    readFolder(true);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("No valid files found! ", 0), 0u) << message;
    // Three names and the closing count give exactly three semicolons, as in "a; b; c; and 3 more
    // files left out".
    EXPECT_EQ(std::count(message.begin(), message.end(), ';'), 3) << message;
    EXPECT_NE(message.find("; and 3 more files left out"), std::string::npos) << message;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      // Only the first three listed paths appear, each followed by a space as it starts its
      // reason.
      EXPECT_EQ(message.find(listed[i] + " ") != std::string::npos, i < 3) << listed[i] << " in " << message;
    }
  }
  std::filesystem::remove(folder.file("beyond0"));
  std::filesystem::remove(folder.file("beyond1"));
  try {
    readFolder(true);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    // With four files left, one remains beyond the first three, and the count is singular.
    EXPECT_NE(std::string(e.what()).find("; and 1 more file left out"), std::string::npos) << e.what();
  }
}

// Both readers refuse a file of more samples than a signal may have, naming the file and the
// limit; when no file is left, the folder read's error says why the files were left out.
TEST_F(ReaderTest, AFileBeyondTheSampleLimitIsRefusedWithTheFileAndTheLimitNamed) {
  const int limit = static_cast<int>(kMaxSignalSamples);
  const std::string limitText = std::to_string(limit);
  // Span, count and samples all equal the limit, so this file is accepted at exactly
  // kMaxSignalSamples samples.
  TestSupport::writeProprietarySignal(folder.file("at-limit"), limit, limit, std::vector<std::int16_t>(limit, 3));
  writeBeyondTheLimit(folder.file("beyond"));
  std::string text = "time,value,copy\n";
  // One header line plus limit + 1 rows of "0,1,1" puts the text file one sample over the limit.
  for (int k = 0; k <= limit; ++k) text += "0,1,1\n";
  folder.write("long.csv", text);
  text.clear();

  LogCapture log;
  const SignalReadResult atLimit = Reader::readProprietarySignal(folder.file("at-limit"));
  EXPECT_TRUE(atLimit.ok);
  EXPECT_EQ(atLimit.signal.values.size(), kMaxSignalSamples);
  EXPECT_EQ(atLimit.refusal, "");
  const SignalReadResult beyond = Reader::readProprietarySignal(folder.file("beyond"));
  const SignalReadResult longText = Reader::readSignal(folder.file("long.csv"));
  EXPECT_FALSE(beyond.ok);
  EXPECT_FALSE(longText.ok);
  EXPECT_EQ(beyond.refusal, folder.file("beyond") + " holds " + std::to_string(limit + 1) +
                                " samples, more than the " + limitText + " a signal file may have, so it is not read");
  EXPECT_EQ(longText.refusal, folder.file("long.csv") + " holds more than the " + limitText +
                                  " samples a signal file may have, so it is not read");
  EXPECT_EQ(log.count("Error reading " + folder.file("beyond") + ": " + beyond.refusal), 1);
  EXPECT_EQ(log.count("Error reading " + folder.file("long.csv") + ": " + longText.refusal), 1);

  // Beside a valid file, a refused one is left out; alone, it makes the read fail with its reason.
  std::filesystem::remove(folder.file("long.csv"));
  // Beside the valid at-limit file, the refused file is only left out.
  EXPECT_EQ(readFolder(true).size(), 1u);
  std::filesystem::remove(folder.file("at-limit"));
  try {
    readFolder(true);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "No valid files found! " + beyond.refusal);
  }
}

TEST_F(ReaderTest, GeneratedRecordingReadsBack) {
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = 512;
  const std::vector<Signal> generated = TestSupport::generateSignals(parameters, 8);
  const std::vector<std::string> paths = TestSupport::writeTextRecording(folder.path().string(), parameters, 8);

  // Every signal names the file it was read from, in listing order.
  std::vector<std::string> sources;
  for (const Signal& signal : readFolder()) sources.push_back(signal.source);
  // Sources come back in listing order and name exactly the written paths.
  EXPECT_EQ(sources, listfiles(folder.path().string()));
  EXPECT_THAT(sources, ::testing::UnorderedElementsAreArray(paths));
  EXPECT_EQ(progress.snapshot().current, 8);
  // The parser's own number reading may differ from the written decimal in the last bit.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const SignalReadResult r = Reader::readSignal(paths[i]);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.signal.values.size(), 512u);
    for (std::size_t k = 0; k < 512; ++k) {
      ASSERT_NEAR(r.signal.time[k], generated[i].time[k], 1e-12);
      // Tolerances allow the parsed number to differ from the generated one in its last bits.
      ASSERT_NEAR(r.signal.values[k], generated[i].values[k], 1e-5f);
    }
  }
}

TEST_F(ReaderTest, GeneratedProprietaryRecordingHasMicrosecondTimes) {
  TestSupport::RecordingParameters parameters;  // 4096 samples at 4096 Hz: a span of 1 s
  TestSupport::writeProprietaryRecording(folder.path().string(), parameters, 6);
  TestSupport::writeProprietarySignal(folder.file(".DS_Store"), 1000, 100, counting(100));
  const std::vector<Signal> read = readFolder(true);
  ASSERT_EQ(read.size(), 6u);
  for (const Signal& signal : read) {
    EXPECT_EQ(signal.source.rfind(folder.path().string() + "/signal_", 0), 0u) << signal.source;
    ASSERT_EQ(signal.time.size(), 4096u);
    // With six signals read and progress at 7, .DS_Store counts toward progress but gives no
    // signal.
    EXPECT_EQ(signal.time.at(1), 244.0);  // 1,000,000 us / 4096, truncated
  }
  EXPECT_EQ(progress.snapshot().total, 7);
}
