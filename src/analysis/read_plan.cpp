#include "analysis/read_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/reader.h"
#include "analysis/signal_files.h"
#include "core/memory_policy.h"
#include "core/regular_file.h"
#include "core/thread_stacks.h"

namespace {

// The shortest row a text table may have ("0,0,0" and its line break): the rows a table's size
// may hold when no table of the recording tells how long its rows are.
constexpr double kShortestRowBytes = 6.0;
// How many of a recording's first tables are tried for the length of their rows.
constexpr std::size_t kTablesSampled = 3;
// Rows further on in a table may be a little shorter than those of its first block.
constexpr double kRowLengthMargin = 1.0 / 16.0;

// The size of the file at `path`; 0 when it is not a regular file (the readers refuse it unread).
std::size_t regularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::size_t>(info.st_size);
}

// The line breaks per byte of the first block of `path`; 0 when it cannot be read or holds none.
double lineBreaksPerByte(const std::string& path) {
  int fd = -1;
  try {
    fd = openRegularFile(path);
  } catch (const std::runtime_error&) {
    return 0.0;
  }
  std::vector<char> block(kBlockBytes);
  const ssize_t got = readUpTo(fd, block.data(), block.size());
  ::close(fd);
  if (got <= 0) return 0.0;
  return static_cast<double>(std::count(block.begin(), block.begin() + got, '\n')) / static_cast<double>(got);
}

// The rows per byte of the recording's tables: those of the first of its first tables whose first
// block holds a line break (the tables of a recording are written alike), else those of the
// shortest rows.
double rowsPerByte(const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < std::min(files.size(), kTablesSampled); ++i) {
    if (const double perByte = lineBreaksPerByte(files[i]); perByte > 0.0) return perByte * (1.0 + kRowLengthMargin);
  }
  return 1.0 / kShortestRowBytes;
}

// The samples a file of `size` bytes may hold.
std::size_t samplesOfProprietaryFile(std::size_t size) {
  if (size < kProprietaryHeaderBytes) return 0;
  // The last record's unused bytes may be missing.
  return std::min(kMaxSignalSamples, (size - kProprietaryHeaderBytes + 2) / kProprietaryRecordBytes);
}

std::size_t samplesOfTable(std::size_t size, double rowsPerByte) {
  const double rows = std::ceil(static_cast<double>(size) * rowsPerByte);
  return rows >= static_cast<double>(kMaxSignalSamples) ? kMaxSignalSamples : static_cast<std::size_t>(rows);
}

}  // namespace

ReadPlan planReading(const std::vector<std::string>& files, bool proprietary, std::size_t threads) {
  ReadPlan plan;
  const double tableRowsPerByte = proprietary || files.empty() ? 0.0 : rowsPerByte(files);
  std::size_t largest = 0;
  for (const std::string& path : files) {
    const std::size_t size = regularFileSize(path);
    const std::size_t samples = proprietary ? samplesOfProprietaryFile(size) : samplesOfTable(size, tableRowsPerByte);
    plan.samples.push_back(samples);
    largest = std::max(largest, samples);
    // The signal, its slot and its path, and the path and the reason of a file left out.
    plan.bytes += samples * kSignalSampleBytes + sizeof(Signal) + sizeof(std::string) + 2 * path.size();
  }
  // Each thread has its stack (the first parallel loop of an opening starts them). A proprietary
  // file is read through one block; a table through its line buffer, into a signal whose room,
  // when its size told too little or too much, is grown or trimmed by a copy.
  const std::size_t perThread =
      kThreadStackBytes + (proprietary ? kBlockBytes : kLineBufferBytes + largest * kSignalSampleBytes);
  plan.threadBytes = std::min(threads, files.size()) * perThread;
  plan.bytes += plan.threadBytes;
  return plan;
}

std::optional<std::string> readingRefusal(const std::string& folder, const ReadPlan& plan, std::size_t available) {
  const std::size_t usable = usableMemory(available);
  if (plan.bytes <= usable) return std::nullopt;
  const std::size_t files = plan.samples.size();
  const std::size_t samples = std::accumulate(plan.samples.begin(), plan.samples.end(), std::size_t{0});
  const std::size_t perFile = std::max<std::size_t>((plan.bytes - plan.threadBytes) / std::max<std::size_t>(files, 1), 1);
  const std::size_t fitting = usable > plan.threadBytes ? (usable - plan.threadBytes) / perFile : 0;
  const std::string advice =
      fitting > 0 ? fmt::format("set 'First N signals' in the Settings tab to at most {} to read fewer of its files, or "
                                "give the application more memory",
                                fitting)
                  : std::string("give the application more memory");
  return fmt::format("The signals of {} cannot be read: its {} files hold up to {} samples, which need {} of memory "
                     "to read, but only {} may be used, half of the {} available; {}",
                     folder, files, samples, memoryText(plan.bytes), memoryText(usable), memoryText(available),
                     advice);
}
