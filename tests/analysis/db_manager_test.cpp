#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "analysis/db_manager.h"
#include "analysis/training_memory.h"
#include "core/memory_policy.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "support/molecule_database_files.h"
#include "support/scratch_folder.h"
#include "support/sqlite_sleeps.h"

namespace {

const std::string kNeedMoreData = "<need more data>";

PipelineData recording(JCouplingList pairs) {
  PipelineData data;
  data.jCouplings = std::move(pairs);
  return data;
}

// One stored row as the file holds it.
struct StoredRow {
  int nj;
  std::vector<double> values;
  std::string title;
};

std::vector<StoredRow> storedRows(const std::string& path) {
  SQLite::Database file(path, SQLite::OPEN_READONLY);
  SQLite::Statement query(file,
                          "SELECT Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title FROM molecules "
                          "ORDER BY id;");
  std::vector<StoredRow> rows;
  while (query.executeStep()) {
    StoredRow row{query.getColumn(0).getInt(), {}, query.getColumn(7).getString()};
    for (int i = 1; i <= 6; ++i) row.values.push_back(query.getColumn(i).getDouble());
    rows.push_back(row);
  }
  return rows;
}

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DBManagerTest : public ::testing::Test {
 protected:
  TestSupport::ScratchFolder folder;
  std::string path = folder.file("qnmr_molecules.db3");
  DBManager db;
  Settings settings;

  void SetUp() override { db.openOrCreateDB(path); }
};

TEST_F(DBManagerTest, ANewFileHoldsAnEmptyTableAndGivesNoMatch) {
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(storedRows(path).empty());
  EXPECT_TRUE(db.getMoleculesTitles().empty());
  const PipelineData withPair = recording({{-12.0f, 3.0f}});
  EXPECT_EQ(db.finBestMatchSVM(withPair, settings), kNeedMoreData);
  EXPECT_EQ(db.finBestMatchEuclid(withPair, settings), kNeedMoreData);
}

TEST_F(DBManagerTest, ARecordingWithoutPairsGivesNoMatch) {
  db.addMolecule("Water", recording({{-12.0f, 3.0f}}));
  EXPECT_EQ(db.finBestMatchSVM(recording({}), settings), kNeedMoreData);
  EXPECT_EQ(db.finBestMatchEuclid(recording({}), settings), kNeedMoreData);
}

TEST_F(DBManagerTest, ReopeningKeepsTheRows) {
  db.addMolecule("Ethanol", recording({{-12.5f, -3.25f}}));
  DBManager reopened;
  reopened.openOrCreateDB(path);
  EXPECT_EQ(reopened.getMoleculesTitles(), std::vector<std::string>{"Ethanol"});
  EXPECT_EQ(storedRows(path).size(), 1u);
}

TEST_F(DBManagerTest, StoresUpToThreePairsRoundedToSixDecimals) {
  struct Case {
    JCouplingList pairs;
    int nj;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {{}, 0, {-1, -1, -1, -1, -1, -1}},
      {{{12.5f, -3.25f}}, 1, {12.5, -3.25, -1, -1, -1, -1}},
      {{{-20.0f, 15.0f}, {-7.0f, 4.0f}}, 2, {-20, 15, -7, 4, -1, -1}},
      {{{0.1234567f, -98.7654321f}}, 1, {0.123457, -98.765434, -1, -1, -1, -1}},
      {{{1, 2}, {3, 4}, {5, 6}}, 3, {1, 2, 3, 4, 5, 6}},
      {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 4, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) db.addMolecule("M", recording(c.pairs));

  const std::vector<StoredRow> rows = storedRows(path);
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].nj, cases[i].nj);
    EXPECT_EQ(rows[i].values, cases[i].values);
    EXPECT_EQ(rows[i].title, "M");
  }
}

TEST_F(DBManagerTest, TitlesAreStoredAndListedExactlyAsTyped) {
  const std::vector<std::string> titles = {
      "2-Methyl \"propanol\"", "Tert-butyl's alcohol", "  Spaced  title ", "Ацетон β-Карботин",
      "x\"); drop table molecules; --", "x'); drop table molecules; --"};
  for (const std::string& title : titles) db.addMolecule(title, recording({{-12.0f, 3.0f}}));

  std::vector<std::string> stored;
  for (const StoredRow& row : storedRows(path)) stored.push_back(row.title);
  EXPECT_EQ(stored, titles);

  std::vector<std::string> sorted = titles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(db.getMoleculesTitles(), sorted);
}

TEST_F(DBManagerTest, RowsOfOneTitleAreListedOnceButVoteSeparately) {
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  db.addMolecule("Benzene", recording({{-7.0f, 4.0f}}));
  db.addMolecule("Acetone", recording({{-21.0f, 15.5f}}));
  EXPECT_EQ(db.getMoleculesTitles(), (std::vector<std::string>{"Acetone", "Benzene"}));

  const TrainData train = db.extractTrainData();
  EXPECT_EQ(train.labels, (std::vector<std::string>{"Acetone", "Benzene", "Acetone"}));
  EXPECT_EQ(train.features,
            (std::vector<std::vector<float>>{{-20.0f, 15.0f}, {-7.0f, 4.0f}, {-21.0f, 15.5f}}));

  // Nearest to Benzene, but two of the three nearest rows are Acetone.
  settings.knnK = 3;
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-7.0f, 4.0f}}), settings), "Acetone");
  settings.knnK = 1;
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-7.0f, 4.0f}}), settings), "Benzene");
}

TEST_F(DBManagerTest, ARowWithoutPairsTrainsAsMinusOneMinusOne) {
  db.addMolecule("Empty", recording({}));
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-1.2f, -0.8f}}), settings), "Empty");
}

TEST_F(DBManagerTest, BothMatchersTellTwoMoleculesApart) {
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  db.addMolecule("Benzene", recording({{-7.0f, 4.0f}}));
  for (int kernel : {0, 1, 2}) {
    SCOPED_TRACE(kernel);
    settings.svmKernelType = kernel;
    EXPECT_EQ(db.finBestMatchSVM(recording({{-19.0f, 14.5f}}), settings), "Acetone");
    EXPECT_EQ(db.finBestMatchSVM(recording({{-7.5f, 4.5f}}), settings), "Benzene");
  }
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-19.0f, 14.5f}, {1.0f, 2.0f}}), settings),
            "Acetone");
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-7.5f, 4.5f}}), settings), "Benzene");
}

TEST_F(DBManagerTest, CopiesShareTheConnection) {
  DBManager copy = db;
  copy.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  EXPECT_EQ(db.getMoleculesTitles(), std::vector<std::string>{"Acetone"});
}

// Makes `path` a table as another program might, without NOT NULL, holding eight doublet titles
// "J4", "J6", ..., "J18" of two rows each around (-J/2, J/2), then `oddRows` (a VALUES list of the
// eight stored columns, or empty).
void writeDoubletsWith(const std::string& path, const std::string& oddRows) {
  SQLite::Database file(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  file.exec("create table molecules (id integer primary key, Nj int, J1_1 real, J1_2 real, J2_1 real, J2_2 real, "
            "J3_1 real, J3_2 real, title text);");
  for (int j = 4; j <= 18; j += 2) {
    for (const double spread : {-0.1, 0.1}) {
      file.exec(fmt::format("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values (1, {}, {}, "
                            "-1, -1, -1, -1, 'J{}');",
                            -j / 2.0 + spread, j / 2.0 + spread, j));
    }
  }
  if (!oddRows.empty()) {
    file.exec("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values " + oddRows + ";");
  }
}

// Both matches of queries at and between the stored doublets, the example's pair among them, with
// every kernel.
std::vector<std::string> doubletAnswers(DBManager& db) {
  std::vector<std::string> answers;
  Settings settings;
  for (const int kernel : {0, 1, 2, 3}) {
    settings.svmKernelType = kernel;
    for (float j = 3.0f; j <= 19.0f; j += 0.5f) {
      const PipelineData query = recording({{-j / 2.0f, j / 2.0f}});
      answers.push_back(db.finBestMatchSVM(query, settings));
      answers.push_back(db.finBestMatchEuclid(query, settings));
    }
    answers.push_back(db.finBestMatchSVM(recording({{-4.906f, 4.9375f}}), settings));
  }
  return answers;
}

// A row that is not a number, lies where no recording has its pairs or has no title takes no part
// in matching: the answers about every other row are those of the table without it, the rows are
// counted and told once, and the title list leaves the untitled ones out.
TEST_F(DBManagerTest, OddRowsTakeNoPartInMatching) {
  writeDoubletsWith(folder.file("doublets.db3"), "");
  db.openOrCreateDB(folder.file("doublets.db3"));
  const std::vector<std::string> expected = doubletAnswers(db);
  ASSERT_EQ(db.takeLeftOutNotice(), "");

  struct Case {
    const char* name;
    std::string rows;
    RowsLeftOut leftOut;
  };
  const std::vector<Case> cases = {
      {"a far row", "(1, 1e6, 1e6, -1, -1, -1, -1, 'far')", {0, 1, 0}},
      {"an infinite row", "(1, 1e999, 1e999, -1, -1, -1, -1, 'broken')", {1, 0, 0}},
      {"a row at minus infinity", "(1, -1e999, 4.9, -1, -1, -1, -1, 'broken')", {1, 0, 0}},
      {"a NULL title at the example's pair", "(1, -4.906, 4.9375, -1, -1, -1, -1, NULL)", {0, 0, 1}},
      {"a blank title at the example's pair", "(1, -4.906, 4.9375, -1, -1, -1, -1, '  ')", {0, 0, 1}},
      {"values that are not numbers", "(1, NULL, 4.9, -1, -1, -1, -1, 'no value'), (1, 'x', 4.9, -1, -1, -1, -1, 'x')",
       {2, 0, 0}},
      {"all of them",
       "(1, 1e6, 1e6, -1, -1, -1, -1, 'far'), (1, 1e999, 1e999, -1, -1, -1, -1, 'broken'), "
       "(1, -4.906, 4.9375, -1, -1, -1, -1, NULL)",
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string odd = folder.file(std::string("odd ") + c.name + ".db3");
    writeDoubletsWith(odd, c.rows);
    DBManager withOddRows;
    withOddRows.openOrCreateDB(odd);
    EXPECT_EQ(doubletAnswers(withOddRows), expected);

    const std::string notice = withOddRows.takeLeftOutNotice();
    EXPECT_NE(notice.find(fmt::format("holds {} rows that take no part in matching", c.leftOut.total())),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find(odd), std::string::npos) << notice;
    EXPECT_EQ(withOddRows.takeLeftOutNotice(), "") << "told once";
    const TrainData train = withOddRows.extractTrainData();
    EXPECT_EQ(train.labels.size(), 16u);
    EXPECT_EQ(train.leftOut.notNumbers, c.leftOut.notNumbers);
    EXPECT_EQ(train.leftOut.outsideBand, c.leftOut.outsideBand);
    EXPECT_EQ(train.leftOut.untitled, c.leftOut.untitled);
    for (const std::string& title : withOddRows.getMoleculesTitles()) EXPECT_FALSE(isBlankTitle(title)) << title;
  }
}

// The title list is planned before a row is read: a list that does not fit in the memory available
// is refused with what it needs and what there is; the same list is read once the memory is there.
TEST_F(DBManagerTest, ATitleListThatDoesNotFitIsRefusedWithTheReason) {
  TestSupport::writeScatteredTitles(path, 300, 1);
  const TableSize size = readTableSize(*db.db);
  std::size_t memory = titlesMemory(size) - 1;
  db.memoryAvailable = [&memory](std::size_t) { return memory; };
  try {
    db.getMoleculesTitles();
    ADD_FAILURE() << "listed";
  } catch (const TrainingTooLarge& e) {
    const std::string message = e.what();
    for (const std::string& part :
         {fmt::format("The molecule database \"{}\" holds 300 rows whose titles take {}: listing their titles needs "
                      "about {} of memory, and {} is available; close other programs",
                      path, memoryText(size.titleBytes), memoryText(titlesMemory(size)), memoryText(memory))}) {
      EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
  memory = titlesMemory(size);
  EXPECT_EQ(db.getMoleculesTitles().size(), 300u);
}

// A table holding only rows that take no part gives no match, as an empty one does.
TEST_F(DBManagerTest, ATableOfOddRowsOnlyNeedsMoreData) {
  writeDoubletsWith(folder.file("odd.db3"), "");
  db.openOrCreateDB(folder.file("odd.db3"));
  db.db->exec("delete from molecules; insert into molecules (Nj, J1_1, J1_2, title) values (1, -20, 15, NULL), "
              "(1, 1e999, 15, 'broken');");
  EXPECT_EQ(db.finBestMatchSVM(recording({{-20.0f, 15.0f}}), settings), kNeedMoreData);
  EXPECT_EQ(db.finBestMatchEuclid(recording({{-20.0f, 15.0f}}), settings), kNeedMoreData);
  EXPECT_EQ(db.getMoleculesTitles(), std::vector<std::string>{"broken"});
}

// A file that cannot serve as the molecule database raises a clear error, stays as it was and
// leaves the open database in place.
TEST_F(DBManagerTest, AnUnusableFileIsRefusedAndLeftUntouched) {
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));

  const std::string notSqlite = folder.file("notes.db3");
  std::ofstream(notSqlite) << "time,value\n0.1,2.5\n" << std::string(2000, 'x');

  const std::string otherShape = folder.file("other.db3");
  {
    SQLite::Database file(otherShape, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    file.exec("create table molecules (id integer primary key, name text, mass real);"
              "insert into molecules (name, mass) values ('water', 18.0);");
  }

  struct Case {
    std::string path;
    std::string reason;
  };
  // A table of this system's shape that lost its second and third pairs.
  const std::string someColumns = folder.file("some.db3");
  {
    SQLite::Database file(someColumns, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    file.exec("create table molecules (id integer primary key, Nj int, J1_1 real, J1_2 real, title text);"
              "insert into molecules (Nj, J1_1, J1_2, title) values (1, -20, 15, 'Acetone');");
  }

  const std::string damaged = folder.file("damaged.db3");
  TestSupport::writeDamagedMoleculeDatabase(damaged);

  // A `molecules` that is not a table, with the columns of this system's table.
  const std::string view = folder.file("view.db3");
  TestSupport::makeEndlessView(view);
  const std::string virtualTable = folder.file("virtual.db3");
  SQLite::Database(virtualTable, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
      .exec("create virtual table molecules using fts5(Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title);");

  const std::vector<Case> cases = {
      {notSqlite, "file is not a database"},
      {damaged, "the file is damaged"},
      {view, "the file is damaged (its molecules is a view, not a table); restore it from a copy"},
      {virtualTable, "the file is damaged (its molecules is a virtual table, not a table); restore it from a copy"},
      {otherShape, "lacks some of the columns"},
      {someColumns, "lacks some of the columns"},
      {folder.file("missing/qnmr_molecules.db3"), "unable to open database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const bool existed = std::filesystem::exists(c.path);
    const std::string before = existed ? contentsOf(c.path) : "";
    try {
      db.openOrCreateDB(c.path);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.path), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(std::filesystem::exists(c.path), existed);
    if (existed) {
      EXPECT_EQ(contentsOf(c.path), before);
    }
    EXPECT_FALSE(std::filesystem::exists(c.path + "-journal"));
    EXPECT_EQ(db.getMoleculesTitles(), std::vector<std::string>{"Acetone"});
  }
}

// A close request ends a read of a large table at once, with the reason: the match and the title
// list are read in the background, and neither holds the worker or the exit.
TEST(DBManagerClose, ACloseRequestEndsARunningQuery) {
  const TestSupport::ScratchFolder folder;
  const std::string path = folder.file("qnmr_molecules.db3");
  TestSupport::writeMoleculeDatabase(path, 200);
  std::atomic<bool> closing{false};
  std::atomic<int> questions{0};
  DBManager db([&] {
    ++questions;
    return closing.load();
  });
  db.openOrCreateDB(path);
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"match", [&] { db.finBestMatchEuclid(recording({{-20.0f, 15.0f}}), Settings()); }},
      {"titles", [&] { db.getMoleculesTitles(); }},
  };
  closing = true;
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    questions = 0;
    try {
      read();
      ADD_FAILURE() << "read to the end";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("the query was stopped because the application is closing"), std::string::npos)
          << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
    EXPECT_EQ(questions, 1) << "ended at the first question";
  }
}

// Another program swapped a view over an endless query in for the table while the file is open
// (the file keeps its device and inode): every read and write refuses it at once as a damaged
// file, without running a query on it, and the file is left as it is.
TEST(DBManagerSwap, AViewSwappedInWhileTheFileIsOpenIsRefusedByEveryRead) {
  const TestSupport::ScratchFolder folder;
  const std::string path = folder.file("qnmr_molecules.db3");
  std::atomic<int> questions{0};
  DBManager db([&] {
    ++questions;
    return questions > 1000;  // ends what the check would let run
  });
  db.openOrCreateDB(path);
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  const Settings settings;
  ASSERT_EQ(db.finBestMatchEuclid(recording({{-20.0f, 15.0f}}), settings), "Acetone");
  TestSupport::makeEndlessView(path);
  const std::string before = contentsOf(path);

  const std::vector<std::pair<const char*, std::function<void()>>> uses = {
      {"SVM match", [&] { db.finBestMatchSVM(recording({{-20.0f, 15.0f}}), settings); }},
      {"Euclidean match", [&] { db.finBestMatchEuclid(recording({{-20.0f, 15.0f}}), settings); }},
      {"titles", [&] { db.getMoleculesTitles(); }},
      {"rows", [&] { db.extractTrainData(); }},
      {"add", [&] { db.addMolecule("Benzene", recording({{-7.0f, 4.0f}})); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    questions = 0;
    try {
      use();
      ADD_FAILURE() << "used the view";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("the file is damaged (its molecules is a view, not a table); restore it from a copy"),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
    EXPECT_EQ(questions, 0) << "no query ran on the view";
    EXPECT_TRUE(db.reopenUnopened()) << "the same file is still at its path";
  }
  EXPECT_EQ(contentsOf(path), before);
}

// A second connection (another instance of the application) holding the write lock.
class DBManagerLockTest : public DBManagerTest {
 protected:
  SQLite::Database other{path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};  // before SetUp makes the table

  void lock() {
    other.exec("BEGIN EXCLUSIVE; insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) "
               "values (0, -1, -1, -1, -1, -1, -1, 'First');");
  }
  std::vector<std::string> storedTitles() {
    std::vector<std::string> titles;
    for (const StoredRow& row : storedRows(path)) titles.push_back(row.title);
    return titles;
  }
};

// What the window calls gives up after the short wait and says that the database is busy.
TEST_F(DBManagerLockTest, AddSaysTheDatabaseIsBusyAfterAShortWait) {
  db.addMolecule("Zero", recording({{-7.0f, 4.0f}}));
  lock();
  const auto start = std::chrono::steady_clock::now();
  try {
    db.addMolecule("Second", recording({{-20.0f, 15.0f}}));
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("the database is busy"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(DBManager::kFrameBusyTimeoutMs));
  // The matchers wait the whole of their longer wait before they give up.
  EXPECT_LT(waited, std::chrono::milliseconds(DBManager::kBusyTimeoutMs));
  other.exec("COMMIT;");
  EXPECT_NO_THROW(db.addMolecule("Second", recording({{-20.0f, 15.0f}})));
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Zero", "First", "Second"}));
}

// The window's retry of a file that start-up could not open gives up after the short wait as well.
TEST_F(DBManagerLockTest, TheWindowsRetryOfALockedFileGivesUpAfterAShortWait) {
  DBManager fallback;
  fallback.openOrRetryLater(folder.write("unopened.db3", "not a database"));
  fallback.unopenedPath = path;  // as when start-up found this file locked
  lock();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fallback.reopenUnopened());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DBManager::kBusyTimeoutMs));
  EXPECT_NE(fallback.openError.find("the database is busy"), std::string::npos) << fallback.openError;
  EXPECT_NE(fallback.openError.find(path), std::string::npos) << fallback.openError;
  other.exec("COMMIT;");
  EXPECT_TRUE(fallback.reopenUnopened());
}

// Start-up does not wait for a lock held elsewhere: the file is set aside at once as busy, and the
// next use opens it.
TEST_F(DBManagerLockTest, TheStartDoesNotWaitForALockHeldElsewhere) {
  lock();
  TestSupport::CountedSqliteSleeps sleeps;
  DBManager started;
  started.openOrRetryLater(path);
  EXPECT_EQ(sleeps.count(), 0);
  EXPECT_EQ(started.unopenedPath, path);
  EXPECT_NE(started.openError.find("the database is busy"), std::string::npos) << started.openError;
  other.exec("COMMIT;");
  EXPECT_TRUE(started.reopenUnopened());
  EXPECT_EQ(started.getMoleculesTitles(), std::vector<std::string>{"First"});
}

// The matchers and the title list run in the background and wait for a lock longer than the
// window's short wait.
TEST_F(DBManagerLockTest, TheMatchersAndTheTitlesWaitForAWriteLockHeldElsewhere) {
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"match", [&] { EXPECT_EQ(db.finBestMatchEuclid(recording({{-1.0f, -1.0f}}), settings), "First"); }},
      {"titles", [&] { EXPECT_EQ(db.getMoleculesTitles(), (std::vector<std::string>{"Acetone", "First"})); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    std::promise<void> locked;
    std::thread holder([&] {
      lock();
      locked.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * DBManager::kFrameBusyTimeoutMs));
      other.exec("COMMIT;");
    });
    locked.get_future().wait();
    EXPECT_NO_THROW(read());
    holder.join();
    other.exec("DELETE FROM molecules WHERE title = 'First';");
  }
}

// Adds one row; an add that found the database busy (the other instance writing) is tried again,
// as the user would press "Add" again. False after any other failure.
bool addUntilNotBusy(DBManager& instance, const std::string& title, const PipelineData& data) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      instance.addMolecule(title, data);
      return true;
    } catch (const SQLite::Exception& e) {
      if (std::string(e.what()).find("the database is busy") == std::string::npos) return false;
    }
  }
  return false;
}

// Two processes adding to one file at the same time lose no row.
TEST(DBManagerProcesses, TwoInstancesAddingAtOnceLoseNoRow) {
  constexpr int kRowsEach = 60;
  TestSupport::ScratchFolder folder;
  const std::string path = folder.file("qnmr_molecules.db3");
  DBManager().openOrCreateDB(path);
  std::vector<pid_t> instances;
  for (const char* title : {"A", "B"}) {
    const pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      try {
        DBManager instance;
        instance.openOrCreateDB(path);
        for (int i = 0; i < kRowsEach; ++i) {
          if (!addUntilNotBusy(instance, title, recording({{-20.0f, static_cast<float>(i)}}))) ++failures;
        }
      } catch (const std::exception&) {
        _exit(100);
      }
      _exit(failures);
    }
    instances.push_back(pid);
  }
  for (const pid_t pid : instances) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed adds: " << WEXITSTATUS(status);
  }
  const std::vector<StoredRow> rows = storedRows(path);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const StoredRow& r) { return r.title == "A"; }), kRowsEach);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const StoredRow& r) { return r.title == "B"; }), kRowsEach);
}

// Every use of a database whose file could not be opened raises the reason, which names the file:
// nothing is stored in or matched against a stand-in.
void expectEveryUseRaises(DBManager& unopened, const std::vector<std::string>& parts, const Settings& settings) {
  const PipelineData water = recording({{-7.0f, 4.0f}});
  const std::vector<std::pair<const char*, std::function<void()>>> uses = {
      {"add", [&] { unopened.addMolecule("Water", water); }},
      {"titles", [&] { unopened.getMoleculesTitles(); }},
      {"svm", [&] { unopened.finBestMatchSVM(water, settings); }},
      {"euclid", [&] { unopened.finBestMatchEuclid(water, settings); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    try {
      use();
      ADD_FAILURE() << "no failure";
    } catch (const SQLite::Exception& e) {
      for (const std::string& part : parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

// The start-up road: a file that cannot be opened is remembered with the error until it opens.
TEST_F(DBManagerTest, AFileThatCannotBeOpenedIsNamedByEveryUseUntilItOpens) {
  db.addMolecule("Acetone", recording({{-20.0f, 15.0f}}));
  const std::string unopened = folder.write("later.db3", "not a database yet");

  DBManager fallback;
  fallback.openOrRetryLater(unopened);
  EXPECT_EQ(fallback.unopenedPath, unopened);
  EXPECT_NE(fallback.openError.find(unopened), std::string::npos) << fallback.openError;
  EXPECT_NE(fallback.openError.find("file is not a database"), std::string::npos) << fallback.openError;
  expectEveryUseRaises(fallback, {"Cannot open the molecule database", unopened, "file is not a database"}, settings);

  // Still unusable.
  EXPECT_FALSE(fallback.reopenUnopened());
  expectEveryUseRaises(fallback, {unopened}, settings);

  std::filesystem::copy_file(path, unopened, std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(fallback.reopenUnopened());
  EXPECT_TRUE(fallback.unopenedPath.empty());
  EXPECT_TRUE(fallback.openError.empty());
  EXPECT_EQ(fallback.getMoleculesTitles(), std::vector<std::string>{"Acetone"});
  EXPECT_EQ(fallback.finBestMatchEuclid(recording({{-20.0f, 15.0f}}), settings), "Acetone");
  EXPECT_TRUE(fallback.reopenUnopened());

  DBManager direct;
  direct.openOrRetryLater(path);
  EXPECT_TRUE(direct.unopenedPath.empty());
  EXPECT_EQ(direct.getMoleculesTitles(), std::vector<std::string>{"Acetone"});
}

// A page in the middle of the file overwritten, as a disk fault leaves it. The file is set aside like
// one that cannot be opened, and stays as it was.
TEST_F(DBManagerTest, ADamagedFileIsSetAsideAndNeverWritten) {
  const std::string damaged = folder.file("damaged.db3");
  TestSupport::writeDamagedMoleculeDatabase(damaged);
  const std::string before = contentsOf(damaged);

  DBManager fallback;
  fallback.openOrRetryLater(damaged);
  EXPECT_EQ(fallback.unopenedPath, damaged);
  EXPECT_NE(fallback.openError.find("the file is damaged"), std::string::npos) << fallback.openError;
  expectEveryUseRaises(fallback, {"the file is damaged", damaged}, settings);
  EXPECT_FALSE(fallback.reopenUnopened());
  EXPECT_EQ(contentsOf(damaged), before);
}

std::vector<std::string> titlesAt(const std::string& path) {
  std::vector<std::string> titles;
  for (const StoredRow& row : storedRows(path)) titles.push_back(row.title);
  return titles;
}

// The open file replaced, removed, or a damaged file or a folder put in its place: nothing is
// matched against the file that is gone, and the next use opens what is there now as start-up
// does.
TEST(DBManagerInPlace, AChangedFileIsOpenedAgainAtTheNextUse) {
  const Settings settings;
  const PipelineData query = recording({{-20.0f, 15.0f}});
  for (const TestSupport::FoundInPlace& found : TestSupport::kFoundInPlace) {
    SCOPED_TRACE(TestSupport::nameOf(found.change));
    TestSupport::ChangedDatabase changed(found.change, query);
    DBManager& db = changed.db;
    const std::string& path = changed.path;

    for (const auto& match : {&DBManager::finBestMatchSVM, &DBManager::finBestMatchEuclid}) {
      try {
        (db.*match)(query, settings);
        ADD_FAILURE() << "matched against the file that is gone";
      } catch (const SQLite::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("was replaced or removed while it was in use"), std::string::npos)
            << e.what();
      }
    }

    EXPECT_EQ(db.reopenUnopened(), found.reason.empty());
    if (found.reason.empty()) {
      EXPECT_EQ(db.getMoleculesTitles(), found.titles);
      const std::string nearest = found.titles.empty() ? kNeedMoreData : found.titles.front();
      EXPECT_EQ(db.finBestMatchSVM(query, settings), nearest);
      EXPECT_EQ(db.finBestMatchEuclid(query, settings), nearest);
      db.addMolecule("Water", query);
      std::vector<std::string> stored = found.titles;
      stored.push_back("Water");
      EXPECT_EQ(titlesAt(path), stored);
      EXPECT_TRUE(db.reopenUnopened());
    } else {
      EXPECT_EQ(db.unopenedPath, path);
      expectEveryUseRaises(db, {"Cannot open the molecule database", path, found.reason}, settings);
      EXPECT_FALSE(db.reopenUnopened());
    }
  }
}

// An add that meets a file moved since the last check, which SQLite refuses to write to, opens what
// is there now and adds to it; when that does not open, nothing is added and the add says why.
TEST(DBManagerInPlace, AnAddToAFileThatMovedGoesToTheFileThereNow) {
  const PipelineData water = recording({{-7.0f, 4.0f}});
  for (const TestSupport::FoundInPlace& found : TestSupport::kFoundInPlace) {
    SCOPED_TRACE(TestSupport::nameOf(found.change));
    TestSupport::ChangedDatabase changed(found.change, water);
    DBManager& db = changed.db;
    const std::string& path = changed.path;
    const std::string before = std::filesystem::is_regular_file(path) ? contentsOf(path) : "";

    if (found.reason.empty()) {
      db.addMolecule("Water", water);
      std::vector<std::string> stored = found.titles;
      stored.push_back("Water");
      EXPECT_EQ(titlesAt(path), stored);
      EXPECT_EQ(db.getMoleculesTitles(), stored);
      continue;
    }
    try {
      db.addMolecule("Water", water);
      ADD_FAILURE() << "added";
    } catch (const SQLite::Exception& e) {
      for (const std::string& part : {path, found.reason}) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(std::filesystem::is_regular_file(path) ? contentsOf(path) : "", before);
  }
}

}  // namespace
