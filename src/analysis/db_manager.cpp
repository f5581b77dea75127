#include "analysis/db_manager.h"

#include <sys/stat.h>

#include <initializer_list>
#include <utility>

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "analysis/training_memory.h"
#include "core/freed_memory.h"

namespace {

constexpr const char* kCreateTable =
    "create table if not exists molecules (   id integer primary key autoincrement not null,   "
    "Nj int not null,   J1_1 real not null,   J1_2 real not null,   J2_1 real not null,   J2_2 "
    "real not null,   J3_1 real not null,   J3_2 real not null,   title text not null);";

// Counts the columns that this system reads and writes; a table of this system's shape has all 8.
constexpr const char* kCountKnownColumns =
    "SELECT count(*) FROM pragma_table_info('molecules') WHERE name COLLATE NOCASE IN "
    "('Nj', 'J1_1', 'J1_2', 'J2_1', 'J2_2', 'J3_1', 'J3_2', 'title');";
constexpr int kKnownColumns = 8;

constexpr size_t kStoredValues = 6;  // three pairs
constexpr double kAbsentValue = -1.0;

// From sqlite3.h, so the value is a compile-time constant: the application's database is a global
// constructed during static initialisation, possibly before this file's variables. A connection
// is shared by the copies of a DBManager, which may use it from several threads: SQLite serialises
// its use.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

// The value as the row keeps it: rounded to six decimals, as std::to_string writes a float.
double roundedAsStored(float value) { return std::stod(std::to_string(value)); }

int primaryCode(const SQLite::Exception& e) { return e.getErrorCode() & 0xff; }

// SQLite's text of the failure, with what to do about a lock held by another program, a path that
// names no file SQLite can open (a folder, a missing folder, a file it may not read) or a damaged
// file.
std::string reasonOf(const SQLite::Exception& e) {
  switch (primaryCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the database is busy: another program is using it; try again when it has finished";
    case SQLITE_CANTOPEN:
      return fmt::format("{}; the path must name a file, not a folder, that this user may read and write, in a "
                         "folder that exists",
                         e.what());
    case SQLITE_INTERRUPT:
      return "the query was stopped because the application is closing";
    case SQLITE_CORRUPT:
      return fmt::format("the file is damaged ({}); restore it from a copy, or move it away so that an empty one "
                         "is made",
                         e.what());
    default:
      return e.what();
  }
}

// Runs `work` on `connection`; a database failure is raised again with a text that names the file.
template <typename Work>
auto onFile(const SQLite::Database& connection, Work work) {
  try {
    return work();
  } catch (const SQLite::Exception& e) {
    throw SQLite::Exception(fmt::format("{} ({})", reasonOf(e), databaseName(connection)), e.getErrorCode());
  }
}

// A database without a name (a private temporary one or one in memory) is reached by one
// connection only.
bool isPrivate(const SQLite::Database& connection) {
  const char* file = sqlite3_db_filename(connection.getHandle(), "main");
  return file == nullptr || *file == '\0';
}

// SQLite's quick check of the whole file: the structure of every page, without the cost of
// comparing each index with its table.
void checkIntact(SQLite::Database& connection) {
  SQLite::Statement check(connection, "PRAGMA quick_check;");
  check.executeStep();
  const std::string verdict = check.getColumn(0).getString();
  if (verdict != "ok") throw SQLite::Exception("quick check: " + verdict, SQLITE_CORRUPT);
}

// A table of another shape (made by something else than this system) cannot be read or written.
void checkShape(SQLite::Database& connection) {
  if (connection.execAndGet(kCountKnownColumns).getInt() != kKnownColumns) {
    throw SQLite::Exception(
        "its table molecules lacks some of the columns Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2 and title");
  }
}

std::optional<DBManager::FileIdentity> identityOf(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return std::nullopt;
  return DBManager::FileIdentity{named.st_dev, named.st_ino};
}

bool hasMoved(const SQLite::Database& connection) {
  int moved = 0;
  sqlite3_file_control(connection.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
  return moved != 0;
}

// Where the file that `connections` opened by `path` lies. A file replaced or removed while it was
// being opened is refused: what it answers would be taken for the file at the path.
DBManager::FileIdentity identityOfOpened(const std::string& path,
                                         std::initializer_list<const SQLite::Database*> connections) {
  const std::optional<DBManager::FileIdentity> named = identityOf(path);
  bool moved = !named.has_value();
  for (const SQLite::Database* connection : connections) moved = moved || hasMoved(*connection);
  if (moved) {
    throw SQLite::Exception("the file was replaced or removed while it was being opened; try again");
  }
  return *named;
}

std::string movedText(const SQLite::Database& connection) {
  return fmt::format("The molecule database \"{}\" was replaced or removed while it was in use, so nothing is "
                     "matched against or added to it; the file that is there now is opened at the next opening, "
                     "re-analysis, report or \"Add to DB\"",
                     connection.getFilename());
}

}  // namespace

DBManager::DBManager(StopRequest stopRequested)
    : db(openStoppable("", kOpenFlags, kBusyTimeoutMs, stopRequested)),
      selectAll("SELECT Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title FROM molecules;"),
      insertPrefix("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values ("),
      frameDb(db),
      memoryAvailable([](std::size_t needed) {
        return availableMemoryFor([needed](std::size_t available) { return needed <= available; });
      }),
      kept_(std::make_shared<KeptClassifiers>()),
      stopRequested_(std::move(stopRequested)) {}

void DBManager::openOrCreateDB(std::string path) { open(path, kBusyTimeoutMs); }

void DBManager::openOrRetryLater(std::string path) {
  unopenedPath = std::move(path);
  openUnopened(0);
}

bool DBManager::reopenUnopened() {
  if (!unopenedPath.empty()) return openUnopened(kFrameBusyTimeoutMs);
  return isAtItsPath() || openWhatIsThereNow();
}

bool DBManager::openWhatIsThereNow() {
  spdlog::warn("The molecule database {} was replaced or removed since it was opened; the file there now is opened",
               openedPath_);
  unopenedPath = openedPath_;
  return openUnopened(kFrameBusyTimeoutMs);
}

void DBManager::open(const std::string& path, int lockWaitMs) {
  std::shared_ptr<SQLite::Database> opened;
  std::shared_ptr<SQLite::Database> openedForFrame;
  std::optional<FileIdentity> identity;
  try {
    opened = openStoppable(path, kOpenFlags, lockWaitMs, stopRequested_);
    checkIntact(*opened);
    opened->exec(kCreateTable);
    requireTable(*opened);
    checkShape(*opened);
    opened->setBusyTimeout(kBusyTimeoutMs);
    if (isPrivate(*opened)) {
      openedForFrame = opened;
    } else {
      openedForFrame = openStoppable(path, kOpenFlags, kFrameBusyTimeoutMs, stopRequested_);
      identity = identityOfOpened(path, {opened.get(), openedForFrame.get()});
    }
  } catch (const SQLite::Exception& e) {
    throw SQLite::Exception(fmt::format("Cannot open the molecule database \"{}\": {}", path, reasonOf(e)),
                            e.getErrorCode());
  }
  db = std::move(opened);
  frameDb = std::move(openedForFrame);
  openedPath_ = identity ? path : std::string();
  openedFile_ = identity;
}

bool DBManager::openUnopened(int lockWaitMs) {
  if (unopenedPath.empty()) return true;
  try {
    open(unopenedPath, lockWaitMs);
  } catch (const SQLite::Exception& e) {
    openError = e.what();
    return false;
  }
  if (!openError.empty()) spdlog::info("The molecule database {} is open now", unopenedPath);
  unopenedPath.clear();
  openError.clear();
  return true;
}

void DBManager::requireOpened() const {
  if (!unopenedPath.empty()) throw SQLite::Exception(openError, SQLITE_CANTOPEN);
}

bool DBManager::isAtItsPath() const { return !openedFile_ || identityOf(openedPath_) == openedFile_; }

void DBManager::requireAtItsPath() const {
  if (!isAtItsPath()) throw SQLite::Exception(movedText(*db), SQLITE_READONLY_DBMOVED);
}

void DBManager::addMolecule(std::string title, const PipelineData& data) {
  if (data.jCouplings.size() * 2 > kStoredValues) {
    spdlog::warn("The molecule database keeps the first 3 of {} J-coupling pairs", data.jCouplings.size());
  }
  requireOpened();
  if (insertRow(title, data)) return;
  openWhatIsThereNow();
  requireOpened();
  if (!insertRow(title, data)) throw SQLite::Exception(movedText(*frameDb), SQLITE_READONLY_DBMOVED);
}

bool DBManager::insertRow(const std::string& title, const PipelineData& data) {
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  return onFile(*frameDb, [&] {
    // The check and the row in one write: a view swapped in meanwhile does not take the row.
    SQLite::Transaction write(*frameDb, SQLite::TransactionBehavior::IMMEDIATE);
    requireTable(*frameDb);
    SQLite::Statement insert(*frameDb, insertPrefix + "?, ?, ?, ?, ?, ?, ?, ?);");
    insert.bind(1, static_cast<int64_t>(data.jCouplings.size()));
    for (size_t i = 0; i < kStoredValues; ++i) {
      const double value = i < fingerprint.size() ? roundedAsStored(fingerprint[i]) : kAbsentValue;
      insert.bind(static_cast<int>(i) + 2, value);
    }
    insert.bind(8, title);
    try {
      insert.exec();
      write.commit();
    } catch (const SQLite::Exception& e) {
      if (e.getExtendedErrorCode() == SQLITE_READONLY_DBMOVED) return false;
      throw;
    }
    return true;
  });
}

template <typename Read>
auto DBManager::answerFromItsPath(Read read) {
  requireOpened();
  requireAtItsPath();
  auto answer = onFile(*db, read);
  requireAtItsPath();
  return answer;
}

std::vector<std::string> DBManager::getMoleculesTitles() {
  return answerFromItsPath([&] {
    const ReadSnapshot snapshot(*db);
    requireTable(*db);
    return readTitles(*db, plannedSize(*db, titlesMemory, memoryAvailable, "listing their titles"));
  });
}

TrainData DBManager::extractTrainData() {
  return answerFromItsPath([&] {
    const ReadSnapshot snapshot(*db);
    requireTable(*db);
    return readTrainData(*db, selectAll, plannedSize(*db, rowsMemory, memoryAvailable, "reading them"));
  });
}

std::string DBManager::finBestMatchSVM(const PipelineData& data, const Settings& settings) {
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  return answerFromItsPath(
      [&] { return kept_->svmMatch(db, selectAll, fingerprint, settings.svmKernelType, memoryAvailable); });
}

std::string DBManager::finBestMatchEuclid(const PipelineData& data, const Settings& settings) {
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  return answerFromItsPath(
      [&] { return kept_->euclidMatch(db, selectAll, fingerprint, settings.knnK, memoryAvailable); });
}

std::size_t DBManager::trainings() const { return kept_->trainings(); }

std::string DBManager::takeLeftOutNotice() { return kept_->takeLeftOutNotice(); }
