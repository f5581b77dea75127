#include "analysis/molecule_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "core/frequency_axis.h"

namespace {

// The columns of the eight stored ones, as the SELECT of the matchers lists them, that matching reads.
constexpr int kFirstValueColumn = 1;
constexpr int kSecondValueColumn = 2;
constexpr int kTitleColumn = 7;

bool isNumber(const SQLite::Column& value) { return value.isInteger() || value.isFloat(); }

bool isFiniteNumber(const SQLite::Column& value) { return isNumber(value) && std::isfinite(value.getDouble()); }

bool liesInBand(const SQLite::Column& value) {
  const double v = value.getDouble();
  return kResultBandLow <= v && v <= kResultBandHigh;
}

bool isUntitled(const SQLite::Column& title) { return title.isNull() || isBlankTitle(title.getText()); }

// Counts what a read of the table has taken and raises once it passes what the table's size said:
// the snapshot of the read keeps the table as it was counted, so this is a bound the read holds to,
// not a forecast.
class SizeBound {
 public:
  explicit SizeBound(const TableSize& size) : size_(size) {}

  void count(const SQLite::Column& title) {
    const auto bytes = static_cast<std::size_t>(title.getBytes());
    ++rows_;
    titleBytes_ += bytes;
    if (rows_ > size_.rows || titleBytes_ > size_.titleBytes || bytes > size_.longestTitleBytes) {
      throw SQLite::Exception(
          fmt::format("the table molecules held more than the {} rows and {} bytes of titles counted before it was "
                      "read; try again",
                      size_.rows, size_.titleBytes),
          SQLITE_ERROR);
    }
  }

 private:
  const TableSize size_;
  std::size_t rows_ = 0;
  std::size_t titleBytes_ = 0;
};

}  // namespace

bool isBlankTitle(std::string_view title) {
  return std::ranges::all_of(title, [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string databaseName(const SQLite::Database& connection) {
  const char* file = sqlite3_db_filename(connection.getHandle(), "main");
  if (file == nullptr || *file == '\0') return "temporary molecule database";
  return fmt::format("molecule database \"{}\"", connection.getFilename());
}

void requireTable(SQLite::Database& connection) {
  SQLite::Statement kind(connection, "SELECT type FROM pragma_table_list('molecules') WHERE schema = 'main';");
  const std::string type = kind.executeStep() ? kind.getColumn(0).getString() : "";
  if (type == "table") return;
  // SQLite's kinds besides a table: "view", "virtual" and "shadow" (a virtual table's own storage).
  // A missing table is left to the query, which names it.
  if (type.empty()) return;
  const std::string what = type == "view" ? "a view" : "a " + type + " table";
  throw SQLite::Exception("its molecules is " + what + ", not a table", SQLITE_CORRUPT);
}

TableSize readTableSize(SQLite::Database& connection) {
  // The length of a text's bytes; a NULL title counts nothing.
  SQLite::Statement totals(connection,
                           "SELECT count(*), total(bytes), coalesce(max(bytes), 0) FROM "
                           "(SELECT length(CAST(title AS BLOB)) AS bytes FROM molecules);");
  totals.executeStep();
  return {static_cast<std::size_t>(totals.getColumn(0).getInt64()),
          static_cast<std::size_t>(totals.getColumn(1).getDouble()),
          static_cast<std::size_t>(totals.getColumn(2).getInt64())};
}

TrainData readTrainData(SQLite::Database& connection, const std::string& query, const TableSize& size) {
  SQLite::Statement rows(connection, query);
  SizeBound bound(size);
  TrainData train;
  train.features.reserve(size.rows);
  train.labels.reserve(size.rows);
  while (rows.executeStep()) {
    const SQLite::Column first = rows.getColumn(kFirstValueColumn);
    const SQLite::Column second = rows.getColumn(kSecondValueColumn);
    const SQLite::Column title = rows.getColumn(kTitleColumn);
    bound.count(title);
    if (!isFiniteNumber(first) || !isFiniteNumber(second)) {
      ++train.leftOut.notNumbers;
    } else if (!liesInBand(first) || !liesInBand(second)) {
      ++train.leftOut.outsideBand;
    } else if (isUntitled(title)) {
      ++train.leftOut.untitled;
    } else {
      train.features.push_back({static_cast<float>(first.getDouble()), static_cast<float>(second.getDouble())});
      train.labels.emplace_back(title.getText());
    }
  }
  return train;
}

std::vector<std::string> readTitles(SQLite::Database& connection, const TableSize& size) {
  SQLite::Statement query(connection, "SELECT title FROM molecules;");
  SizeBound bound(size);
  std::set<std::string> titles;
  while (query.executeStep()) {
    const SQLite::Column title = query.getColumn(0);
    bound.count(title);
    if (!isUntitled(title)) titles.emplace(title.getText());
  }
  // Moved out one by one, so the titles are not held twice.
  std::vector<std::string> list;
  list.reserve(titles.size());
  while (!titles.empty()) list.push_back(std::move(titles.extract(titles.begin()).value()));
  return list;
}

bool TableState::sameAs(const TableState& other) const {
  return !connection.owner_before(other.connection) && !other.connection.owner_before(connection) &&
         othersCommits == other.othersCommits && ownChanges == other.ownChanges;
}

TableState readTableState(const std::shared_ptr<SQLite::Database>& connection) {
  return {connection, connection->execAndGet("PRAGMA data_version;").getInt64(),
          sqlite3_total_changes64(connection->getHandle())};
}

TableShape shapeOf(const TrainData& train) {
  TableShape shape;
  shape.rows = train.labels.size();
  std::unordered_map<std::string_view, std::size_t> rowsOfTitle;
  for (const std::string& label : train.labels) {
    ++rowsOfTitle[label];
    shape.titleBytes += label.size();
  }
  shape.titles = rowsOfTitle.size();
  std::size_t largest = 0;
  std::size_t second = 0;
  for (const auto& [title, rows] : rowsOfTitle) {
    if (rows > largest) {
      second = largest;
      largest = rows;
    } else if (rows > second) {
      second = rows;
    }
  }
  shape.largestPairRows = largest + second;
  return shape;
}

ReadSnapshot::ReadSnapshot(SQLite::Database& connection)
    : connection_(connection), began_(sqlite3_get_autocommit(connection.getHandle()) != 0) {
  if (began_) connection_.exec("BEGIN;");
}

ReadSnapshot::~ReadSnapshot() {
  if (!began_) return;
  // Nothing was written: ending the transaction either way only lets go of the read lock.
  if (sqlite3_exec(connection_.getHandle(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(connection_.getHandle(), "ROLLBACK;", nullptr, nullptr, nullptr);
  }
}
