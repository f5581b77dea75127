#include "analysis/training_memory.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "analysis/svm.h"
#include "core/memory_policy.h"

namespace {

// Each figure below was measured with libsvm 3.24 and glibc's allocator (the peak resident growth
// of a training) with the probability model trained as well, which the matchers' training, without
// it, stays below: one row per title gives 104 bytes per pair of titles (72 for the pair, 16 for
// each of its two rows), 199 MB at 2,000 titles; 500 titles of 4 rows each give 24 MB.
constexpr double kFixedBytes = 1 << 20;
constexpr double kBytesPerTitlePair = 72.0;
constexpr double kBytesPerRowAndOtherTitle = 16.0;
// A row as the SVM's copy holds it: its two values, the nodes, target and pointer of libsvm's
// problem, and libsvm's own arrays of rows.
constexpr double kSvmBytesPerRow = 216.0;
// A title in the maps between titles and class numbers, each way.
constexpr double kSvmBytesPerTitle = 160.0;
// The kernel cache holds columns of single-precision kernel values and a 32-byte head per row.
constexpr double kCacheBytesPerValue = 4.0;
constexpr double kCacheBytesPerRow = 32.0;
// A row read (two floats and a title), the vote's sample of it, the sample's copy in a vote, and
// its title's entry in the count of rows per title.
constexpr double kBytesPerRow = 384.0;
constexpr double kTitleCopies = 3.0;
// A distinct title in the ordered set the list is gathered in, and in the list (which takes the
// set's copy of its text).
constexpr double kBytesPerListedTitle = 160.0;

std::size_t bytes(double amount) {
  constexpr auto kLargest = static_cast<double>(std::numeric_limits<std::size_t>::max());
  return amount >= kLargest ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(amount);
}

}  // namespace

// Each read also holds the title that SQLite reads, besides the copies made of it.
std::size_t rowsMemory(const TableSize& size) {
  return bytes(kFixedBytes + kBytesPerRow * static_cast<double>(size.rows) +
               kTitleCopies * static_cast<double>(size.titleBytes) + static_cast<double>(size.longestTitleBytes));
}

std::size_t titlesMemory(const TableSize& size) {
  return bytes(kFixedBytes + kBytesPerListedTitle * static_cast<double>(size.rows) +
               static_cast<double>(size.titleBytes) + static_cast<double>(size.longestTitleBytes));
}

std::size_t svmTrainingMemory(const TableShape& shape) {
  const auto rows = static_cast<double>(shape.rows);
  const auto titles = static_cast<double>(shape.titles);
  const auto largest = static_cast<double>(shape.largestPairRows);
  const double pairs = titles * std::max(titles - 1.0, 0.0) / 2.0;
  const double cache = std::min(static_cast<double>(SVM::kCacheMegabytes) * (1 << 20),
                                kCacheBytesPerValue * largest * largest + kCacheBytesPerRow * largest);
  return bytes(kFixedBytes + kSvmBytesPerRow * rows + kSvmBytesPerTitle * titles +
               2.0 * static_cast<double>(shape.titleBytes) + kBytesPerTitlePair * pairs +
               kBytesPerRowAndOtherTitle * rows * std::max(titles - 1.0, 0.0) + cache);
}

void requireMemoryFor(std::size_t needed, const MemoryFor& memoryFor, const std::string& table, const char* work) {
  const std::size_t available = memoryFor(needed);
  if (needed <= available) return;
  throw TrainingTooLarge(fmt::format(
      "{}: {} needs about {} of memory, and {} is available; close other programs to free memory, or use a "
      "database with fewer titles",
      table, work, memoryText(needed), memoryText(available)));
}

TableSize plannedSize(SQLite::Database& connection, std::size_t (*plan)(const TableSize&), const MemoryFor& memoryFor,
                      const char* work) {
  const TableSize size = readTableSize(connection);
  requireMemoryFor(plan(size), memoryFor,
                   fmt::format("The {} holds {} rows whose titles take {}", databaseName(connection), size.rows,
                               memoryText(size.titleBytes)),
                   work);
  return size;
}

std::string shapeText(const SQLite::Database& connection, const TableShape& shape) {
  return fmt::format("The {} holds {} rows of {} titles", databaseName(connection), shape.rows, shape.titles);
}
