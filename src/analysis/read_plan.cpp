#include "analysis/read_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/reader.h"
#include "analysis/signal_files.h"
#include "analysis/table_format.h"
#include "core/memory_policy.h"
#include "core/regular_file.h"
#include "core/thread_stacks.h"

namespace {

// The shortest row a text table may have ("0,0,0" and its line break): the rows a table's size
// may hold when no entry tried shows the rows of a table, none beginning with a table's header
// line (as when their first blocks hold no line break).
constexpr double kShortestRowBytes = 6.0;
// How many of a recording's tables are sampled for the length of their rows, and among how many
// of its entries, spread over the listing, they are looked for: a folder may hold other files
// (notes, say) beside its tables.
constexpr std::size_t kTablesSampled = 4;
constexpr std::size_t kEntriesTried = 8;
// The blocks of a table sampled beyond its first, each at the middle of one of as many equal
// stretches of it.
constexpr std::size_t kPlacesSampled = 4;

// A regular file open for reading, with its size when it was opened; not open when it cannot be
// opened or is no regular file (the readers refuse it unread).
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    try {
      fd_ = openRegularFile(path);
    } catch (const std::runtime_error&) {
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) == 0) size_ = static_cast<std::size_t>(info.st_size);
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  std::size_t size() const { return size_; }

  // Reads up to `count` bytes from `offset` into `into`: the bytes read, none when reading fails.
  std::size_t read(std::size_t offset, char* into, std::size_t count) const {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return 0;
    const ssize_t got = readUpTo(fd_, into, count);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The size of the file at `path`; 0 when it is not a regular file (the readers refuse it unread).
std::size_t regularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::size_t>(info.st_size);
}

// The line breaks in some bytes of a table, and how many bytes those were.
struct RowSample {
  std::size_t lineBreaks = 0;
  std::size_t bytes = 0;

  void add(const std::vector<char>& block, std::size_t count) {
    lineBreaks += static_cast<std::size_t>(std::count(block.begin(), block.begin() + static_cast<long>(count), '\n'));
    bytes += count;
  }
  void add(const RowSample& other) {
    lineBreaks += other.lineBreaks;
    bytes += other.bytes;
  }
};

// The rows of a table sampled: in its first block, whose rows may differ from the rest, and in
// the rest.
struct TableRows {
  RowSample first;
  RowSample rest;
};

// The rows of the table at `path`: of its first block, and of a block at the middle of each of
// kPlacesSampled equal stretches of it, or of all the rest when it is no larger than those blocks.
// Nothing when it is no table: it cannot be read, or its first block does not begin with the
// header line of a table.
std::optional<TableRows> sampledRows(const std::string& path) {
  const OpenFile file(path);
  if (!file.isOpen()) return std::nullopt;
  std::vector<char> block(kBlockBytes);
  std::size_t got = file.read(0, block.data(), block.size());
  if (!beginsWithTableHeader(block.data(), got)) return std::nullopt;
  TableRows rows;
  rows.first.add(block, got);
  constexpr std::size_t kBytesSampled = (kPlacesSampled + 1) * kBlockBytes;
  if (file.size() <= kBytesSampled) {
    for (std::size_t offset = got; got > 0 && offset < kBytesSampled; offset += got) {
      got = file.read(offset, block.data(), block.size());
      rows.rest.add(block, got);
    }
    return rows;
  }
  for (std::size_t place = 0; place < kPlacesSampled; ++place) {
    const std::size_t middle = file.size() / (2 * kPlacesSampled) * (2 * place + 1);
    rows.rest.add(block, file.read(middle - kBlockBytes / 2, block.data(), block.size()));
  }
  return rows;
}

// The rows per byte of a recording's tables, in their first block and in the rest.
struct RowDensity {
  double first;
  double rest;
};

// The rows per byte of the sample, with room for rows a little shorter than those sampled (see
// kRowLengthMargin).
double rowsPerByte(const RowSample& sample) {
  return static_cast<double>(sample.lineBreaks) / static_cast<double>(sample.bytes) * (1.0 + kRowLengthMargin);
}

// The rows per byte of the recording's tables: those of the tables sampled (the tables of a
// recording are written alike), else those of the shortest rows.
RowDensity rowDensity(const std::vector<std::string>& files) {
  TableRows total;
  std::size_t tables = 0;
  const std::size_t tried = std::min(files.size(), kEntriesTried);
  for (std::size_t k = 0; k < tried && tables < kTablesSampled; ++k) {
    if (const std::optional<TableRows> rows = sampledRows(files[k * files.size() / tried])) {
      total.first.add(rows->first);
      total.rest.add(rows->rest);
      ++tables;
    }
  }
  if (tables == 0) return {1.0 / kShortestRowBytes, 1.0 / kShortestRowBytes};
  const double first = rowsPerByte(total.first);
  return {first, total.rest.bytes > 0 ? rowsPerByte(total.rest) : first};
}

std::size_t samplesOfTable(std::size_t size, const RowDensity& density) {
  const std::size_t first = std::min(size, kBlockBytes);
  const double rows =
      std::ceil(static_cast<double>(first) * density.first + static_cast<double>(size - first) * density.rest);
  return rows >= static_cast<double>(kMaxSignalSamples) ? kMaxSignalSamples : static_cast<std::size_t>(rows);
}

// The samples the proprietary file at `path` holds: as many as its header announces, bounded by
// the records its size has room for; none when it is no regular file or announces none.
std::size_t samplesOfProprietaryFile(const std::string& path) {
  const OpenFile file(path);
  char header[kProprietaryHeaderBytes] = {};
  if (!file.isOpen() || file.read(0, header, sizeof header) != sizeof header) return 0;
  const std::int32_t announced =
      littleEndianInt32(reinterpret_cast<const unsigned char*>(header) + kProprietaryCountOffset);
  if (announced <= 0) return 0;
  // The last record's unused bytes may be missing.
  const std::size_t room = (file.size() - kProprietaryHeaderBytes + 2) / kProprietaryRecordBytes;
  return std::min({static_cast<std::size_t>(announced), room, kMaxSignalSamples});
}

// The samples each file holds: proprietary files as their headers tell, text tables from their
// sizes.
std::vector<std::size_t> samplesOfFiles(const std::vector<std::string>& files, bool proprietary) {
  std::vector<std::size_t> samples(files.size());
  if (proprietary) {
    for (std::size_t i = 0; i < files.size(); ++i) samples[i] = samplesOfProprietaryFile(files[i]);
  } else if (!files.empty()) {
    const RowDensity density = rowDensity(files);
    for (std::size_t i = 0; i < files.size(); ++i) samples[i] = samplesOfTable(regularFileSize(files[i]), density);
  }
  return samples;
}

}  // namespace

ReadPlan planReading(const std::vector<std::string>& files, bool proprietary, std::size_t threads) {
  ReadPlan plan;
  plan.samples = samplesOfFiles(files, proprietary);
  std::size_t signalBytes = 0;
  std::size_t listBytes = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    signalBytes += plan.samples[i] * kSignalSampleBytes;
    // The signal's slot and its path, and the path and the reason of a file left out.
    listBytes += sizeof(Signal) + sizeof(std::string) + 2 * files[i].size();
  }
  // Each thread has its stack (the first parallel loop of an opening starts them). A proprietary
  // file is read through one block; a table through its line buffer, into a signal whose room,
  // when its size told too little or too much, is grown or trimmed by a copy. Each thread copies
  // one signal at a time, of no more than its file's plan (reading counts the rest against what
  // it may hold), so the copies held at once are at most those of the largest files, one a thread.
  const std::size_t threadsUsed = std::min(threads, files.size());
  std::size_t copies = 0;
  if (!proprietary) {
    std::vector<std::size_t> largest(threadsUsed);
    std::partial_sort_copy(plan.samples.begin(), plan.samples.end(), largest.begin(), largest.end(),
                           std::greater<>());
    copies = std::accumulate(largest.begin(), largest.end(), std::size_t{0}) * kSignalSampleBytes;
  }
  plan.threadBytes = threadsUsed * (kThreadStackBytes + (proprietary ? kBlockBytes : kLineBufferBytes)) + copies;
  plan.roomBytes = signalBytes + copies;
  plan.bytes = listBytes + signalBytes + plan.threadBytes;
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
