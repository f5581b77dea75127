#include "analysis/molecule_table.h"

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

std::string databaseName(const SQLite::Database& connection) {
  const char* file = sqlite3_db_filename(connection.getHandle(), "main");
  if (file == nullptr || *file == '\0') return "temporary molecule database";
  return fmt::format("molecule database \"{}\"", connection.getFilename());
}

TrainData readTrainData(SQLite::Database& connection, const std::string& query) {
  SQLite::Statement rows(connection, query);
  TrainData train;
  while (rows.executeStep()) {
    train.features.push_back({static_cast<float>(rows.getColumn(1).getDouble()),
                              static_cast<float>(rows.getColumn(2).getDouble())});
    train.labels.emplace_back(rows.getColumn(7).getText());
  }
  return train;
}

bool TableState::sameAs(const TableState& other) const {
  return !connection.owner_before(other.connection) && !other.connection.owner_before(connection) &&
         othersCommits == other.othersCommits && ownChanges == other.ownChanges;
}

TableState readTableState(const std::shared_ptr<SQLite::Database>& connection) {
  return {connection, connection->execAndGet("PRAGMA data_version;").getInt64(),
          sqlite3_total_changes64(connection->getHandle())};
}

TableShape readTableShape(SQLite::Database& connection) {
  TableShape shape;
  // A NULL title reads as an empty one: the two are one class.
  SQLite::Statement totals(connection,
                           "SELECT count(*), count(DISTINCT coalesce(title, '')), "
                           "total(length(CAST(title AS BLOB))) FROM molecules;");
  totals.executeStep();
  shape.rows = static_cast<std::size_t>(totals.getColumn(0).getInt64());
  shape.titles = static_cast<std::size_t>(totals.getColumn(1).getInt64());
  shape.titleBytes = static_cast<std::size_t>(totals.getColumn(2).getDouble());
  SQLite::Statement largest(connection,
                            "SELECT count(*) AS n FROM molecules GROUP BY coalesce(title, '') ORDER BY n DESC LIMIT 2;");
  while (largest.executeStep()) shape.largestPairRows += static_cast<std::size_t>(largest.getColumn(0).getInt64());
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
