#include "analysis/reader.h"

#include <dirent.h>

#include <cstddef>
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

using SignalTable = io::CSVReader<3, io::trim_chars<' ', '\t'>, io::no_quote_escape<','>, io::throw_on_overflow,
                                  io::no_comment>;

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

// Reads one file of either kind; whatever fails makes the file invalid instead of leaving the
// parallel loop.
SignalReadResult readFileSafely(const std::string& path, bool proprietary) noexcept {
  try {
    return proprietary ? Reader::readProprietarySignal(path) : Reader::readSignal(path);
  } catch (...) {
    logReadError(path);
    return {};
  }
}

bool isValidSignal(const SignalReadResult& result) {
  return result.ok && result.signal.time.size() >= kMinSamples && result.signal.values.size() >= kMinSamples;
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

#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) {
    SignalReadResult result = readFileSafely(files[static_cast<std::size_t>(i)], proprietary);
    if (isValidSignal(result)) {
      slots[static_cast<std::size_t>(i)] = std::move(result.signal);
      valid[static_cast<std::size_t>(i)] = 1;
    }
    progress.current.fetch_add(1);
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
  SignalReadResult result;
  try {
    SignalTable table(path);
    table.read_header(io::ignore_extra_column, "time", "value", "copy");
    double time = 0.0;
    float value = 0.0f;
    float copy = 0.0f;
    while (table.read_row(time, value, copy)) {
      result.signal.time.push_back(time);
      result.signal.values.push_back(value);
    }
    result.ok = result.signal.time.size() >= kMinRows;
  } catch (const std::exception&) {
    logReadError(path);
    result.ok = false;
  }
  return result;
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
