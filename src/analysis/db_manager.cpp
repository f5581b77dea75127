#include "analysis/db_manager.h"

#include <set>
#include <utility>

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "analysis/euclid_classifier.h"
#include "analysis/svm.h"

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

const std::string kNeedMoreData = "<need more data>";

// From sqlite3.h, so the value is a compile-time constant: the application's database is a global
// constructed during static initialisation, possibly before this file's variables.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// The value as the row keeps it: rounded to six decimals, as std::to_string writes a float.
double roundedAsStored(float value) { return std::stod(std::to_string(value)); }

}  // namespace

DBManager::DBManager()
    : db(std::make_shared<SQLite::Database>("", kOpenFlags, kBusyTimeoutMs)),
      selectAll("SELECT Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title FROM molecules;"),
      insertPrefix(
          "insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values (") {}

void DBManager::openOrCreateDB(std::string path) {
  std::shared_ptr<SQLite::Database> opened;
  try {
    opened = std::make_shared<SQLite::Database>(path, kOpenFlags, kBusyTimeoutMs);
    opened->exec(kCreateTable);
  } catch (const SQLite::Exception& e) {
    throw SQLite::Exception(
        fmt::format("Cannot open the molecule database \"{}\": {}", path, e.what()),
        e.getErrorCode());
  }
  if (opened->execAndGet(kCountKnownColumns).getInt() != kKnownColumns) {
    throw SQLite::Exception(fmt::format(
        "Cannot open the molecule database \"{}\": its table molecules lacks some of the columns "
        "Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2 and title",
        path));
  }
  db = std::move(opened);
}

void DBManager::openOrUsePrivate(std::string path) {
  unopenedPath = std::move(path);
  if (!reopenUnopened()) openOrCreateDB("");
}

bool DBManager::reopenUnopened() {
  if (unopenedPath.empty()) return true;
  try {
    openOrCreateDB(unopenedPath);
  } catch (const SQLite::Exception& e) {
    openError = e.what();
    return false;
  }
  unopenedPath.clear();
  openError.clear();
  return true;
}

void DBManager::addMolecule(std::string title, const PipelineData& data) {
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  if (fingerprint.size() > kStoredValues) {
    spdlog::warn("The molecule database keeps the first 3 of {} J-coupling pairs",
                 data.jCouplings.size());
  }

  SQLite::Statement insert(*db, insertPrefix + "?, ?, ?, ?, ?, ?, ?, ?);");
  insert.bind(1, static_cast<int64_t>(data.jCouplings.size()));
  for (size_t i = 0; i < kStoredValues; ++i) {
    const double value = i < fingerprint.size() ? roundedAsStored(fingerprint[i]) : kAbsentValue;
    insert.bind(static_cast<int>(i) + 2, value);
  }
  insert.bind(8, title);
  insert.exec();
}

std::vector<std::string> DBManager::getMoleculesTitles() {
  SQLite::Statement query(*db, "SELECT title FROM molecules;");
  std::set<std::string> titles;
  while (query.executeStep()) titles.insert(query.getColumn(0).getText());
  return {titles.begin(), titles.end()};
}

TrainData DBManager::extractTrainData() {
  SQLite::Statement query(*db, selectAll);
  TrainData train;
  while (query.executeStep()) {
    train.features.push_back({static_cast<float>(query.getColumn(1).getDouble()),
                              static_cast<float>(query.getColumn(2).getDouble())});
    train.labels.emplace_back(query.getColumn(7).getText());
  }
  return train;
}

std::string DBManager::finBestMatchSVM(const PipelineData& data, const Settings& settings) {
  SVM svm(settings.svmKernelType);
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  TrainData train = extractTrainData();
  if (fingerprint.empty() || train.features.empty() || train.labels.empty()) return kNeedMoreData;
  svm.train(std::move(train.features), std::move(train.labels));
  return svm.predict(fingerprint);
}

std::string DBManager::finBestMatchEuclid(const PipelineData& data, const Settings& settings) {
  const std::vector<float> fingerprint = data.getMoleculeFingerpring();
  TrainData train = extractTrainData();
  if (fingerprint.empty() || train.features.empty() || train.labels.empty()) return kNeedMoreData;
  EuclidClassifier classifier;
  classifier.fit(std::move(train.features), std::move(train.labels));
  return classifier.predict(fingerprint, settings.knnK);
}
