#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

// The rows of the molecule table that take no part in matching, by why. A table written by another
// program may hold values that are not numbers (NULL, text, infinities), values that no recording
// gives (every pair of a recording lies in the band of the spectrum it keeps around the main line)
// or rows without a title (NULL or blank): each of them would decide the answers about all the
// other rows (the SVM's scaling spans every value, an infinite one makes every scaled value NaN, an
// untitled row is answered as ""), so they are left out and counted instead.
struct RowsLeftOut {
  std::size_t notNumbers = 0;
  std::size_t outsideBand = 0;
  std::size_t untitled = 0;

  std::size_t total() const { return notNumbers + outsideBand + untitled; }
};

// The training rows of the molecule table: one {J1_1, J1_2} row and one title per stored molecule
// that takes part in matching, and the count of those left out.
struct TrainData {
  std::vector<std::vector<float>> features;
  std::vector<std::string> labels;
  RowsLeftOut leftOut;
};

// A title that names nothing: empty, or blanks only.
bool isBlankTitle(std::string_view title);

// "molecule database "<file>"", or "temporary molecule database" for a private one (a temporary
// file or one in memory).
std::string databaseName(const SQLite::Database& connection);

// Raises, as a damaged file (SQLITE_CORRUPT), when `molecules` is not a plain table: a view or a
// virtual table (made by something else than this system, or swapped in while the file is open)
// may never end a query (a view over an endless recursive query), and rows added to it go nowhere.
// Cheap (it reads the schema only): every read of the table asks it first, in its own snapshot.
void requireTable(SQLite::Database& connection);

// What reading the table takes, counted by one pass over it that allocates nothing: its rows, the
// bytes of their titles and of the longest one (which SQLite holds while it is read). Every refusal
// that follows from these comes before a row is read.
struct TableSize {
  std::size_t rows = 0;
  std::size_t titleBytes = 0;
  std::size_t longestTitleBytes = 0;
};

TableSize readTableSize(SQLite::Database& connection);

// The rows of `query` (the SELECT of the eight stored columns) in the order of its result, J1_1 and
// J1_2 narrowed to float, without the rows left out (counted in `leftOut`). `size` is the table's
// size read in the same snapshot: a table found larger while it is read raises.
TrainData readTrainData(SQLite::Database& connection, const std::string& query, const TableSize& size);

// Every distinct title of the rows, without NULL and blank ones, in ascending byte order. `size` as
// for readTrainData.
std::vector<std::string> readTitles(SQLite::Database& connection, const TableSize& size);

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

// What decides the memory that training the SVM on the rows takes.
struct TableShape {
  std::size_t rows = 0;
  std::size_t titles = 0;           // distinct titles, the classes of the classifiers
  std::size_t largestPairRows = 0;  // the rows of the two titles that have the most
  std::size_t titleBytes = 0;       // the bytes of every row's title
};

TableShape shapeOf(const TrainData& train);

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
