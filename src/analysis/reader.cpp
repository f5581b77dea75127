#include "analysis/reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "analysis/read_plan.h"
#include "analysis/reading_budget.h"
#include "analysis/signal_files.h"
#include "analysis/table_format.h"
#include "core/freed_memory.h"
#include "core/memory_policy.h"
#include "core/regular_file.h"
#include "processing/loop_failure.h"

namespace {

constexpr std::size_t kMinSamples = 21;
constexpr std::size_t kMinRows = 20;

// Refusals of the files of one folder read that the error names; the others are counted.
constexpr std::size_t kRefusalsNamed = 3;
// The most of a field that a refusal quotes.
constexpr std::size_t kQuotedFieldBytes = 40;

// Why a file was refused; what() is the message that says so and names the file.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A field of the table that is not a finite number; what() is the field, cut to kQuotedFieldBytes.
class NotAFiniteNumber : public std::runtime_error {
 public:
  explicit NotAFiniteNumber(const char* field)
      : std::runtime_error(std::string(field, ::strnlen(field, kQuotedFieldBytes + 1)).substr(0, kQuotedFieldBytes)) {}
};

// Records a refusal in `result` and logs it after the path.
void refuse(SignalReadResult& result, const std::string& path, const std::string& refusal) {
  spdlog::error("Error reading {}: {}", path, refusal);
  result.ok = false;
  result.refusal = refusal;
}

// The refusal of the exception being handled: its own message for a Refusal, else one that names
// the file.
std::string refusalOfCurrentException(const std::string& path) {
  try {
    throw;
  } catch (const Refusal& refusal) {
    return refusal.what();
  } catch (const std::exception& e) {
    return fmt::format("{} cannot be read: {}", path, e.what());
  } catch (...) {
    return fmt::format("{} cannot be read", path);
  }
}

std::int16_t littleEndianInt16(const unsigned char* bytes) {
  return static_cast<std::int16_t>(std::uint16_t(bytes[0]) | std::uint16_t(bytes[1]) << 8);
}

std::string fileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A regular file open for reading (see openRegularFile), with its length when it was opened.
// Failures are refusals that name the file.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) : path_(path), fd_(open(path)) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      const int error = errno;
      ::close(fd_);
      throw Refusal(fmt::format("cannot open {}: {}", path, std::strerror(error)));
    }
    size_ = static_cast<std::size_t>(info.st_size);
  }
  ~RegularFile() { ::close(fd_); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // The file's length when it was opened.
  std::size_t size() const { return size_; }

  // Reads up to `count` bytes into `into`; fewer only at the end of the file.
  std::size_t read(void* into, std::size_t count) {
    const ssize_t done = readUpTo(fd_, into, count);
    if (done < 0) throw Refusal(fmt::format("cannot read {}: {}", path_, std::strerror(errno)));
    return static_cast<std::size_t>(done);
  }

 private:
  static int open(const std::string& path) {
    try {
      return openRegularFile(path);
    } catch (const std::runtime_error& e) {
      throw Refusal(e.what());
    }
  }

  std::string path_;
  int fd_;
  std::size_t size_ = 0;
};

// The text reader's buffer: one block at first, grown only for a long line up to the longest
// allowed, and kept for the next file of the same thread.
class LineBuffer {
 public:
  char* data() const { return bytes_.get(); }

  // Makes room for `bytes` bytes, keeping the first `kept` bytes held.
  void reserve(std::size_t bytes, std::size_t kept) {
    if (bytes <= capacity_) return;
    const std::size_t capacity = std::max(bytes, std::min(2 * capacity_, kLineBufferBytes));
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (kept > 0) std::memcpy(grown.get(), bytes_.get(), kept);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

// Reads a table file block by block and splits it into lines in place as the CSV library does: a
// UTF-8 byte-order mark at the start is skipped, each line ends at '\n' (a '\r' before it is
// dropped), the last line may lack its '\n', and a line of kMaxLineBytes or more before its '\n'
// is an error, found as soon as that many bytes are read. Each line returned ends with '\0' inside
// the buffer and stays valid until the next call.
class TableLines {
 public:
  TableLines(RegularFile& file, LineBuffer& buffer) : file_(file), buffer_(buffer) {
    readBlock();
    if (end_ >= 3 && data_[0] == '\xEF' && data_[1] == '\xBB' && data_[2] == '\xBF') begin_ = 3;
  }

  // The next line, or nullptr after the last one.
  char* next() {
    std::size_t searchFrom = begin_;
    std::size_t lineEnd = 0;
    bool hasBreak = false;
    for (;;) {
      const void* newline = std::memchr(data_ + searchFrom, '\n', end_ - searchFrom);
      if (newline != nullptr) {
        lineEnd = static_cast<std::size_t>(static_cast<const char*>(newline) - data_);
        hasBreak = true;
        break;
      }
      if (end_ - begin_ >= kMaxLineBytes) throw io::error::line_length_limit_exceeded();
      const std::size_t unfinished = end_ - begin_;
      if (!readBlock()) {
        if (begin_ == end_) return nullptr;
        lineEnd = end_;
        break;
      }
      searchFrom = unfinished;
    }
    if (lineEnd - begin_ >= kMaxLineBytes) throw io::error::line_length_limit_exceeded();
    data_[lineEnd] = '\0';
    if (lineEnd != begin_ && data_[lineEnd - 1] == '\r') data_[lineEnd - 1] = '\0';
    char* line = data_ + begin_;
    begin_ = hasBreak ? lineEnd + 1 : end_;
    ++returned_;
    return line;
  }

  // How many lines were returned: the number of the last one, counting from 1.
  std::size_t returned() const { return returned_; }

  // How many bytes of the file the lines returned took, with their line breaks.
  std::size_t consumed() const { return fileBytesRead_ - (end_ - begin_); }

  // Whether the bytes read and not yet returned as lines may hold an 'e' or 'E'.
  bool aheadMayHoldExponent() const { return aheadMayHoldExponent_; }

 private:
  // Moves the unfinished line to the front and appends one block; false when nothing was left.
  bool readBlock() {
    if (atEnd_) return false;
    const std::size_t unfinished = end_ - begin_;
    if (unfinished > 0) std::memmove(data_, data_ + begin_, unfinished);
    buffer_.reserve(unfinished + kBlockBytes + 1, unfinished);
    data_ = buffer_.data();
    begin_ = 0;
    end_ = unfinished;
    const std::size_t got = file_.read(data_ + end_, kBlockBytes);
    atEnd_ = got < kBlockBytes;
    end_ += got;
    fileBytesRead_ += got;
    aheadMayHoldExponent_ = std::memchr(data_, 'e', end_) != nullptr || std::memchr(data_, 'E', end_) != nullptr;
    return got > 0;
  }

  RegularFile& file_;
  LineBuffer& buffer_;
  char* data_ = nullptr;
  std::size_t begin_ = 0;  // where the next line starts
  std::size_t end_ = 0;    // end of the bytes read
  bool atEnd_ = false;
  bool aheadMayHoldExponent_ = false;
  std::size_t returned_ = 0;
  std::size_t fileBytesRead_ = 0;
};

// The CSV library keeps a number's exponent in an int and negates it: a negative exponent of
// 2147483648 or more (as in "1e-9999999999") overflows that int and sends the library into an
// endless loop. A field with such an exponent makes the file unreadable.
bool hasUnparsableExponent(const char* field) {
  const char* exponent = std::strpbrk(field, "eE");
  if (exponent == nullptr || exponent[1] != '-') return false;
  std::int64_t magnitude = 0;
  for (const char* digit = exponent + 2; *digit >= '0' && *digit <= '9'; ++digit) {
    magnitude = magnitude * 10 + (*digit - '0');
    if (magnitude > std::numeric_limits<std::int32_t>::max()) return true;
  }
  return false;
}

// One number field of the table, parsed by the CSV library's number parser. `mayHaveExponent` is
// false when the rest of the read-ahead holds no 'e' or 'E'. A number too large for its type
// (such as "1e400", or "1e39" for a float) comes out infinite, and "0e400" undefined: neither is
// a sample.
template <class T>
void parseNumber(char* field, T& value, bool mayHaveExponent) {
  if (mayHaveExponent && hasUnparsableExponent(field)) throw NotAFiniteNumber(field);
  try {
    io::detail::parse<TableOverflow>(field, value);
  } catch (const io::error::base&) {
    throw NotAFiniteNumber(field);
  }
  if (!std::isfinite(value)) throw NotAFiniteNumber(field);
}

// Why a table is refused, from the exception being handled while line `line` was read (the
// header is line 1).
std::string tableRefusal(const std::string& path, std::size_t line) {
  try {
    throw;
  } catch (const io::error::header_missing&) {
    return fmt::format("{} is empty: a signal table begins with the header line \"time,value,copy\"", path);
  } catch (const io::error::missing_column_in_header& e) {
    return fmt::format("{} has no column \"{}\": a signal table needs the columns \"time\", \"value\" and \"copy\"",
                       path, e.column_name);
  } catch (const io::error::duplicated_column_in_header& e) {
    return fmt::format("{} names the column \"{}\" twice in its header line", path, e.column_name);
  } catch (const io::error::line_length_limit_exceeded&) {
    return fmt::format("{}, line {}: the line is {} bytes or longer, more than a line of a signal table may hold",
                       path, line, kMaxLineBytes);
  } catch (const io::error::too_few_columns&) {
    return fmt::format("{}, line {}: the line has fewer fields than the header line", path, line);
  } catch (const io::error::too_many_columns&) {
    return fmt::format("{}, line {}: the line has more fields than the header line", path, line);
  } catch (const NotAFiniteNumber& e) {
    return fmt::format("{}, line {}: \"{}\" is not a finite number", path, line, e.what());
  } catch (...) {
    return refusalOfCurrentException(path);
  }
}

bool isValidSignal(const SignalReadResult& result) {
  return result.ok && result.signal.time.size() >= kMinSamples && result.signal.values.size() >= kMinSamples;
}

// The least a table's signal grows by once its room is full, and the room it gets at first when its
// size foretold no rows.
constexpr std::size_t kLeastRoomGrowth = 1024;

// The room a table's signal needs once its `rows` rows, which took `consumed` of its `size` bytes,
// fill it: room for as many rows more as the bytes left hold at the length of the rows so far (see
// kRowLengthMargin), and for at least an eighth more; never more than a signal file may have.
std::size_t roomForRest(std::size_t rows, std::size_t consumed, std::size_t size) {
  const double rowsPerByte = rows == 0 ? 0.0 : static_cast<double>(rows) / static_cast<double>(consumed);
  const double rowsLeft =
      static_cast<double>(size > consumed ? size - consumed : 0) * rowsPerByte * (1.0 + kRowLengthMargin);
  const double least = static_cast<double>(rows + std::max(rows / 8, kLeastRoomGrowth));
  const double room = std::max(least, static_cast<double>(rows) + rowsLeft);
  return room >= static_cast<double>(kMaxSignalSamples) ? kMaxSignalSamples : static_cast<std::size_t>(room);
}

// The file is read block by block and parsed with the CSV library's own header, line and number
// parsers: its file reader sets up a 48 MB buffer for every file, which cost more than the
// parsing itself. The signal gets room for `expectedSamples` samples at once, from `room`, and
// more when its rows fill it. Running out of memory is no fault of the file: std::bad_alloc
// leaves the reader.
SignalReadResult readTextSignal(const std::string& path, LineBuffer& buffer, std::size_t expectedSamples,
                                SignalRoom& room) {
  SignalReadResult result;
  std::size_t line = 1;  // the line being read
  try {
    RegularFile file(path);
    TableLines lines(file, buffer);
    char* header = lines.next();
    if (header == nullptr) throw io::error::header_missing();
    const std::vector<int> order = tableColumnOrder(header);

    Signal& signal = result.signal;
    room.reserve(signal, std::min(expectedSamples, kMaxSignalSamples));
    char* fields[kTableColumns] = {};
    for (line = 2; char* row = lines.next(); line = lines.returned() + 1) {
      if (signal.time.size() == kMaxSignalSamples) {
        throw Refusal(fmt::format("{} holds more than the {} samples a signal file may have, so it is not read", path,
                                  kMaxSignalSamples));
      }
      io::detail::parse_line<TableTrim, TableQuote>(row, fields, order);
      const bool mayHaveExponents = lines.aheadMayHoldExponent();
      double time = 0.0;
      float value = 0.0f;
      float copy = 0.0f;
      parseNumber(fields[0], time, mayHaveExponents);
      parseNumber(fields[1], value, mayHaveExponents);
      parseNumber(fields[2], copy, mayHaveExponents);
      if (signal.time.size() == signal.time.capacity()) {
        room.reserve(signal, roomForRest(signal.time.size(), lines.consumed(), file.size()));
      }
      signal.time.push_back(time);
      signal.values.push_back(value);
    }
    room.trim(signal);
    result.ok = signal.time.size() >= kMinRows;
    signal.source = path;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    refuse(result, path, tableRefusal(path, line));
  }
  return result;
}

// A file that ends before its announced samples is invalid. The records are read block by block
// straight into the signal, which takes its room from `room`, so that the reader needs little
// more memory than the signal itself. Running out of memory is no fault of the file:
// std::bad_alloc leaves the reader.
SignalReadResult readProprietaryFile(const std::string& path, SignalRoom& room) {
  try {
    if (fileName(path) == ".DS_Store") throw Refusal(fmt::format("{} is a folder-view file of macOS, not a signal", path));
    RegularFile file(path);
    unsigned char header[kProprietaryHeaderBytes] = {};
    if (file.read(header, sizeof header) != sizeof header) {
      throw Refusal(fmt::format("{} is shorter than the {}-byte header of a signal file", path, kProprietaryHeaderBytes));
    }
    const std::int32_t span = littleEndianInt32(header);
    const std::int32_t count = littleEndianInt32(header + kProprietaryCountOffset);
    if (count <= 0) throw Refusal(fmt::format("{} announces {} samples: it holds no signal", path, count));
    const auto samples = static_cast<std::size_t>(count);
    const std::string endsEarly = fmt::format("{} ends before the {} samples it announces", path, count);
    // The last record's two unused bytes may be missing; its value must be there.
    const std::size_t recordBytes = kProprietaryRecordBytes * samples - 2;
    if (file.size() < kProprietaryHeaderBytes + recordBytes) throw Refusal(endsEarly);
    if (samples > kMaxSignalSamples) {
      throw Refusal(fmt::format("{} holds {} samples, more than the {} a signal file may have, so it is not read", path,
                                count, kMaxSignalSamples));
    }

    // Sample k lies at k * step: the times of the file order are already sorted when the step is
    // 0 or more, and sorted in reverse when it is negative, so a stable sort by time only ever
    // keeps or reverses the file order.
    const std::int64_t step = span / count;
    const bool reversed = step < 0;
    SignalReadResult result;
    Signal& signal = result.signal;
    room.resize(signal, samples);
    std::vector<unsigned char> block(kBlockBytes);
    for (std::size_t first = 0, left = recordBytes; left > 0;) {
      const std::size_t want = std::min(left, block.size());
      if (file.read(block.data(), want) != want) throw Refusal(endsEarly);
      const std::size_t records = (want + 2) / kProprietaryRecordBytes;
      for (std::size_t r = 0; r < records; ++r) {
        const std::size_t k = first + r;
        const std::size_t at = reversed ? samples - 1 - k : k;
        signal.time[at] = static_cast<double>(static_cast<std::int64_t>(k) * step);
        signal.values[at] = littleEndianInt16(&block[r * kProprietaryRecordBytes]);
      }
      first += records;
      left -= want;
    }
    // Negative times move up to start at 0; the smallest is rounded to single precision first.
    if (signal.time.front() < 0.0) {
      const float smallest = static_cast<float>(signal.time.front());
      for (double& t : signal.time) t -= smallest;
    }
    signal.source = path;
    result.ok = true;
    return result;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    SignalReadResult result;
    refuse(result, path, refusalOfCurrentException(path));
    return result;
  }
}

// The reading of one file on its own: running out of memory makes the file invalid too.
template <typename Read>
SignalReadResult readOneFile(const std::string& path, Read read) {
  try {
    return read();
  } catch (const std::bad_alloc& e) {
    SignalReadResult result;
    refuse(result, path, fmt::format("{} cannot be read: there is not enough memory ({})", path, e.what()));
    return result;
  }
}

// Why reading the files of `folder` ended when the memory ran out.
std::string memoryRanOut(const std::string& folder, const std::exception& cause) {
  return fmt::format("The signals of {} cannot be read: the memory ran out while they were read ({}); give the "
                     "application more memory, or read fewer of its files with 'First N signals' in the Settings tab",
                     folder, cause.what());
}

// Why the folder read leaves out a file: its refusal, or else that it is too short.
std::string whyLeftOut(const std::string& path, const SignalReadResult& result) {
  if (!result.refusal.empty()) return result.refusal;
  return fmt::format("{} holds {} samples, fewer than the {} a signal needs", path,
                     std::min(result.signal.time.size(), result.signal.values.size()), kMinSamples);
}

// The reasons of the first few of `count` files left out, in listing order, then how many more
// there were.
std::string namedReasons(const std::vector<std::string>& reasons, std::size_t count) {
  std::string text;
  const std::size_t named = std::min(reasons.size(), kRefusalsNamed);
  for (std::size_t i = 0; i < named; ++i) text += (i == 0 ? "" : "; ") + reasons[i];
  if (count > named) {
    const std::size_t more = count - named;
    text += fmt::format("{}and {} more file{} left out", named == 0 ? "" : "; ", more, more == 1 ? "" : "s");
  }
  return text;
}

// The entries of a folder (see listfiles), and errno when it cannot be opened.
struct Listing {
  std::vector<std::string> paths;
  int openError = 0;
};

Listing listFolder(const std::string& folder) {
  Listing listing;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    listing.openError = errno;
    return listing;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.back() == '.') continue;
    listing.paths.push_back(folder + "/" + name);
  }
  closedir(dir);
  return listing;
}

// "No valid files found!", followed by why, naming the folder: it cannot be opened, the first-N
// limit reads no file, it holds no file, or why the files read were left out.
std::string noValidFilesMessage(const std::string& folder, const Listing& listing, const Settings& settings,
                                const std::vector<std::string>& reasons, std::size_t filesRead) {
  const std::string start = "No valid files found! ";
  if (listing.openError != 0) {
    return start + fmt::format("{} cannot be opened ({})", folder, std::strerror(listing.openError));
  }
  if (settings.firstNSignals == 0) {
    return start + fmt::format("'First N signals' is 0 in the Settings tab, so no file of {} is read", folder);
  }
  if (filesRead == 0) return start + fmt::format("{} holds no file to read", folder);
  return start + namedReasons(reasons, filesRead);
}

// Reads every file in parallel, counting progress and the room of the signals in `budget`; the
// valid signals and why the others were left out, in listing order. Running out of memory, or of
// the budget, ends the read with std::bad_alloc.
FolderRead readFiles(const std::vector<std::string>& files, const ReadPlan& plan, bool proprietary,
                     ReadingBudget& budget, ProgressData& progress) {
  const int count = static_cast<int>(files.size());
  std::vector<Signal> slots(files.size());
  // One flag and one reason per file: each thread writes only those of its own indices.
  std::vector<char> valid(files.size(), 0);
  std::vector<std::string> reasons(files.size());
  LoopFailure failure;
#pragma omp parallel
  {
    LineBuffer buffer;
#pragma omp for schedule(dynamic, 4)
    for (int i = 0; i < count; ++i) {
      const auto file = static_cast<std::size_t>(i);
      if (!failure.failed()) {
        failure.run([&] {
          SignalRoom room(&budget);
          SignalReadResult result = proprietary ? readProprietaryFile(files[file], room)
                                                : readTextSignal(files[file], buffer, plan.samples[file], room);
          if (isValidSignal(result)) {
            slots[file] = std::move(result.signal);
            valid[file] = 1;
          } else {
            room.giveBack();
            reasons[file] = whyLeftOut(files[file], result);
          }
        });
      }
      progress.current.fetch_add(1);
    }
  }
  failure.rethrowIfAny();

  FolderRead read;
  read.filesRead = files.size();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (valid[i]) read.signals.push_back(std::move(slots[i]));
    else if (!reasons[i].empty()) read.leftOut.push_back(std::move(reasons[i]));
  }
  return read;
}

}  // namespace

std::string leftOutNotice(const std::string& folder, const FolderRead& read) {
  const std::size_t leftOut = read.filesRead - read.signals.size();
  if (leftOut == 0) return {};
  return fmt::format("{}: {} of {} files were used; left out: {}", folder, read.signals.size(), read.filesRead,
                     namedReasons(read.leftOut, leftOut));
}

std::vector<std::string> listfiles(const std::string& folder) { return listFolder(folder).paths; }

FolderRead Reader::readRaw(const std::string& folder, ProgressData& progress, bool proprietary,
                           const Settings& settings, std::optional<std::size_t> memoryAvailable) {
  Listing listing = listFolder(folder);
  std::vector<std::string> files = std::move(listing.paths);
  if (settings.firstNSignals >= 0 && files.size() > static_cast<std::size_t>(settings.firstNSignals)) {
    files.resize(static_cast<std::size_t>(settings.firstNSignals));
  }
  progress.setStage("Reading signals");
  progress.total = static_cast<int>(files.size());
  progress.current = 0;

  const ReadPlan plan = planReading(files, proprietary, static_cast<std::size_t>(omp_get_max_threads()));
  const std::size_t available = memoryAvailable ? *memoryAvailable : availableMemoryFor([&plan](std::size_t a) {
    return plan.bytes <= usableMemory(a);
  });
  if (const std::optional<std::string> refusal = readingRefusal(folder, plan, available)) {
    spdlog::error("{}", *refusal);
    throw std::runtime_error(*refusal);
  }
  notePlannedMemory(plan.bytes);

  // Reading may hold what the plan was allowed: files that hold more samples than planned end it
  // before they take more.
  ReadingBudget budget(usableMemory(available), plan.bytes - plan.roomBytes);
  FolderRead read;
  try {
    read = readFiles(files, plan, proprietary, budget, progress);
  } catch (const std::bad_alloc& e) {
    const std::string message = memoryRanOut(folder, e);
    spdlog::error("{}", message);
    throw std::runtime_error(message);
  }
  if (read.signals.empty()) {
    const std::string message = noValidFilesMessage(folder, listing, settings, read.leftOut, read.filesRead);
    spdlog::error("{}", message);
    throw std::runtime_error(message);
  }
  return read;
}

SignalReadResult Reader::readSignal(const std::string& path) {
  return readOneFile(path, [&path] {
    LineBuffer buffer;
    SignalRoom room(nullptr);
    return readTextSignal(path, buffer, 0, room);
  });
}

SignalReadResult Reader::readProprietarySignal(const std::string& path) {
  return readOneFile(path, [&path] {
    SignalRoom room(nullptr);
    return readProprietaryFile(path, room);
  });
}
