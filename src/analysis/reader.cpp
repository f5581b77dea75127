#include "analysis/reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <limits>  // the CSV parser uses std::numeric_limits without including it
#include <stdexcept>
#include <utility>

// The parser's error records copy file names with strncpy, which GCC flags when it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#include <libfccp/csv.h>
#pragma GCC diagnostic pop
#include <spdlog/spdlog.h>

#include "core/custom_math.h"

namespace {

constexpr std::size_t kMinSamples = 21;
constexpr std::size_t kMinRows = 20;
constexpr std::streamoff kProprietaryHeaderBytes = 12;
constexpr std::streamoff kProprietaryRecordBytes = 4;

// The parsing rules of the text signal table: three named columns, spaces and tabs trimmed around
// each field, ',' as separator, no quoting, no comment lines, overflow raising an error.
using TableTrim = io::trim_chars<' ', '\t'>;
using TableQuote = io::no_quote_escape<','>;
using TableOverflow = io::throw_on_overflow;
constexpr unsigned kTableColumns = 3;
// The longest line the CSV library accepts, terminator included.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 24;

void logReadError(const std::string& path) { spdlog::error("Error reading {}", path); }

std::int32_t littleEndianInt32(const unsigned char* bytes) {
  const std::uint32_t u = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                          std::uint32_t(bytes[3]) << 24;
  return static_cast<std::int32_t>(u);
}

std::int16_t littleEndianInt16(const unsigned char* bytes) {
  return static_cast<std::int16_t>(std::uint16_t(bytes[0]) | std::uint16_t(bytes[1]) << 8);
}

std::string fileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
// false when the rest of the file holds no 'e' or 'E'.
template <class T>
void parseNumber(char* field, T& value, bool mayHaveExponent) {
  if (mayHaveExponent && hasUnparsableExponent(field)) throw std::range_error("exponent out of range");
  io::detail::parse<TableOverflow>(field, value);
}

bool isValidSignal(const SignalReadResult& result) {
  return result.ok && result.signal.time.size() >= kMinSamples && result.signal.values.size() >= kMinSamples;
}

// Replaces `bytes` with the whole content of a file followed by one '\0', keeping its memory for
// the next file; throws std::runtime_error when the file cannot be opened or read.
void readFileInto(const std::string& path, std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  const std::size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  // One byte more than expected, so that the end of the file is seen without growing.
  bytes.resize(expected + 1);
  std::size_t used = 0;
  ssize_t got = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(2 * bytes.size());
    got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (got < 0) throw std::runtime_error("cannot read " + path);
  bytes.resize(used);
  bytes.push_back('\0');
}

// Splits a file's bytes into lines in place as the CSV library does: a UTF-8 byte-order mark at the
// start is skipped, each line ends at '\n' (a '\r' before it is dropped), the last line may lack
// its '\n', and a line longer than the library's limit is an error. Each line returned is
// terminated by '\0' inside the buffer.
class TableLines {
 public:
  explicit TableLines(std::vector<char>& bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size() - 1) {
    if (end_ - next_ >= 3 && next_[0] == '\xEF' && next_[1] == '\xBB' && next_[2] == '\xBF') next_ += 3;
  }

  // The next line, or nullptr after the last one.
  char* next() {
    if (next_ == end_) return nullptr;
    char* line = next_;
    auto* newline = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end_ - line)));
    char* lineEnd = newline != nullptr ? newline : end_;
    if (static_cast<std::size_t>(lineEnd - line) + 1 > kMaxLineBytes) throw io::error::line_length_limit_exceeded();
    *lineEnd = '\0';
    if (lineEnd != line && lineEnd[-1] == '\r') lineEnd[-1] = '\0';
    next_ = newline != nullptr ? newline + 1 : end_;
    return line;
  }

  // Whether the lines left hold any of the two characters.
  bool remainingContain(char a, char b) const {
    const auto left = static_cast<std::size_t>(end_ - next_);
    return std::memchr(next_, a, left) != nullptr || std::memchr(next_, b, left) != nullptr;
  }

  // How many lines are left at most (for reserving).
  std::size_t remainingAtMost() const {
    std::size_t newlines = 0;
    const char* p = next_;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end_ - p)))) != nullptr) {
      ++newlines;
      ++p;
    }
    return newlines + 1;
  }

 private:
  char* next_;
  char* end_;
};

// The whole file is read at once and parsed with the CSV library's own header, line and number
// parsers: its file reader sets up a 48 MB buffer for every file, which cost more than the
// parsing itself.
SignalReadResult readTextSignal(const std::string& path, std::vector<char>& bytes) {
  SignalReadResult result;
  try {
    readFileInto(path, bytes);
    TableLines lines(bytes);
    char* header = lines.next();
    if (header == nullptr) throw io::error::header_missing();
    const std::string names[kTableColumns] = {"time", "value", "copy"};
    std::vector<int> order;
    io::detail::parse_header_line<kTableColumns, TableTrim, TableQuote>(header, order, names, io::ignore_extra_column);

    Signal& signal = result.signal;
    const std::size_t rows = lines.remainingAtMost();
    const bool mayHaveExponents = lines.remainingContain('e', 'E');
    signal.time.reserve(rows);
    signal.values.reserve(rows);
    char* fields[kTableColumns] = {};
    while (char* line = lines.next()) {
      io::detail::parse_line<TableTrim, TableQuote>(line, fields, order);
      double time = 0.0;
      float value = 0.0f;
      float copy = 0.0f;
      parseNumber(fields[0], time, mayHaveExponents);
      parseNumber(fields[1], value, mayHaveExponents);
      parseNumber(fields[2], copy, mayHaveExponents);
      signal.time.push_back(time);
      signal.values.push_back(value);
    }
    result.ok = signal.time.size() >= kMinRows;
  } catch (const std::exception&) {
    logReadError(path);
    result.ok = false;
  }
  return result;
}

// Reads one file of either kind; whatever fails makes the file invalid instead of leaving the
// parallel loop. Text files are read into `buffer`, which keeps its memory for the next file.
SignalReadResult readFileSafely(const std::string& path, bool proprietary, std::vector<char>& buffer) noexcept {
  try {
    return proprietary ? Reader::readProprietarySignal(path) : readTextSignal(path, buffer);
  } catch (...) {
    logReadError(path);
    return {};
  }
}

}  // namespace

std::vector<std::string> listfiles(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.back() == '.') continue;
    paths.push_back(folder + "/" + name);
  }
  closedir(dir);
  return paths;
}

std::vector<Signal> Reader::readRaw(const std::string& folder, ProgressData& progress, bool proprietary,
                                    const Settings& settings) {
  std::vector<std::string> files = listfiles(folder);
  if (settings.firstNSignals >= 0 && files.size() > static_cast<std::size_t>(settings.firstNSignals)) {
    files.resize(static_cast<std::size_t>(settings.firstNSignals));
  }

  const int count = static_cast<int>(files.size());
  std::vector<Signal> slots(files.size());
  // One flag per file: each thread writes only the flags of its own indices.
  std::vector<char> valid(files.size(), 0);
  progress.setStage("Reading signals");
  progress.total = count;
  progress.current = 0;

#pragma omp parallel
  {
    std::vector<char> buffer;
#pragma omp for schedule(dynamic, 4)
    for (int i = 0; i < count; ++i) {
      SignalReadResult result = readFileSafely(files[static_cast<std::size_t>(i)], proprietary, buffer);
      if (isValidSignal(result)) {
        slots[static_cast<std::size_t>(i)] = std::move(result.signal);
        valid[static_cast<std::size_t>(i)] = 1;
      }
      progress.current.fetch_add(1);
    }
  }

  std::vector<Signal> signals;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (valid[i]) signals.push_back(std::move(slots[i]));
  }
  if (signals.empty()) {
    spdlog::error("No valid files found!");
    throw std::runtime_error("No valid files found!");
  }
  return signals;
}

SignalReadResult Reader::readSignal(const std::string& path) {
  std::vector<char> bytes;
  return readTextSignal(path, bytes);
}

// A file that ends before its announced samples is invalid: nothing is reserved or read beyond
// what the file's length holds.
SignalReadResult Reader::readProprietarySignal(const std::string& path) {
  SignalReadResult result;
  if (fileName(path) == ".DS_Store") {
    logReadError(path);
    return result;
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff fileBytes = file ? static_cast<std::streamoff>(file.tellg()) : 0;
  unsigned char header[kProprietaryHeaderBytes] = {};
  if (!file || fileBytes < kProprietaryHeaderBytes ||
      !file.seekg(0).read(reinterpret_cast<char*>(header), kProprietaryHeaderBytes)) {
    logReadError(path);
    return result;
  }
  const std::int32_t span = littleEndianInt32(header);
  const std::int32_t count = littleEndianInt32(header + 4);
  // The last record's two unused bytes may be missing; its value must be there.
  const std::streamoff neededBytes = kProprietaryHeaderBytes + kProprietaryRecordBytes * count - 2;
  if (count <= 0 || fileBytes < neededBytes) {
    logReadError(path);
    return result;
  }

  std::vector<unsigned char> records(static_cast<std::size_t>(neededBytes - kProprietaryHeaderBytes));
  file.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(records.size()));
  if (file.gcount() != static_cast<std::streamsize>(records.size())) {
    logReadError(path);
    return result;
  }

  const std::int64_t step = span / count;
  std::vector<std::int64_t> times(static_cast<std::size_t>(count));
  std::vector<std::int64_t> samples(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < times.size(); ++k) {
    times[k] = static_cast<std::int64_t>(k) * step;
    samples[k] = littleEndianInt16(&records[k * kProprietaryRecordBytes]);
  }

  const std::vector<std::uint64_t> order = Math::sort_indexes(times);
  Signal& signal = result.signal;
  signal.time.reserve(order.size());
  signal.values.reserve(order.size());
  for (const std::uint64_t k : order) {
    signal.time.push_back(static_cast<double>(times.at(k)));
    signal.values.push_back(static_cast<float>(samples.at(k)));
  }
  if (signal.time.front() < 0.0) {
    const float smallest = static_cast<float>(signal.time.front());
    for (double& t : signal.time) t -= smallest;
  }
  result.ok = true;
  return result;
}
