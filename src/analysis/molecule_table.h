#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

// The training rows of the molecule table: one {J1_1, J1_2} row and one title per stored molecule.
struct TrainData {
  std::vector<std::vector<float>> features;
  std::vector<std::string> labels;
};

// "molecule database "<file>"", or "temporary molecule database" for a private one (a temporary
// file or one in memory).
std::string databaseName(const SQLite::Database& connection);

// The rows of `query` (the SELECT of the eight stored columns) in the order of its result: J1_1
// and J1_2 narrowed to float (NULL reads as 0), the title as text (NULL reads as empty).
TrainData readTrainData(SQLite::Database& connection, const std::string& query);

// What tells, through one connection, whether the molecule table changed: the connection, SQLite's
// count of the commits that other connections (another instance, the window's connection) made
// to the file, and the rows this connection changed itself. Two equal states hold the same rows.
struct TableState {
  std::weak_ptr<SQLite::Database> connection;
  long long othersCommits = 0;
  long long ownChanges = 0;

  bool sameAs(const TableState& other) const;
};

TableState readTableState(const std::shared_ptr<SQLite::Database>& connection);

// What decides the memory that reading the table and training on it take.
struct TableShape {
  std::size_t rows = 0;
  std::size_t titles = 0;           // distinct titles, the classes of the classifiers
  std::size_t largestPairRows = 0;  // the rows of the two titles that have the most
  std::size_t titleBytes = 0;       // the bytes of every row's title
};

TableShape readTableShape(SQLite::Database& connection);

// A read transaction: what is read through the connection while it lives comes from one state of
// the file. Inside a transaction already open on the connection it adds nothing.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(SQLite::Database& connection);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  SQLite::Database& connection_;
  bool began_;
};
