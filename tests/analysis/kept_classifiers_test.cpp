#include "analysis/kept_classifiers.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "analysis/db_manager.h"
#include "analysis/training_memory.h"
#include "core/memory_policy.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "support/molecule_database_files.h"
#include "support/scratch_folder.h"

namespace {

PipelineData recording(float first, float second) {
  PipelineData data;
  data.jCouplings = {{first, second}};
  return data;
}

// A grid of queries over the table's range.
std::vector<PipelineData> gridQueries() {
  std::vector<PipelineData> queries;
  for (float x = -26.0f; x <= 26.0f; x += 10.4f) {
    for (float y = -26.0f; y <= 26.0f; y += 10.4f) queries.push_back(recording(x, y));
  }
  return queries;
}

// Both matches of each query of the grid.
std::vector<std::string> answers(DBManager& db, const Settings& settings) {
  std::vector<std::string> titles;
  for (const PipelineData& query : gridQueries()) {
    titles.push_back(db.finBestMatchSVM(query, settings));
    titles.push_back(db.finBestMatchEuclid(query, settings));
  }
  return titles;
}

class KeptClassifiersTest : public ::testing::Test {
 protected:
  TestSupport::ScratchFolder folder;
  std::string path = folder.file("qnmr_molecules.db3");
  Settings settings;
};

// The classifiers are trained once for the table's rows and answer every later match, of this
// database and of its copies, exactly as classifiers trained afresh would; one row added, here or
// by another program, another kernel or the file opened again trains again.
TEST_F(KeptClassifiersTest, AnUnchangedTableIsNotTrainedAgain) {
  TestSupport::writeScatteredTitles(path, 12, 3);
  DBManager db;
  db.openOrRetryLater(path);
  for (const int kernel : {0, 1, 2, 3}) {
    SCOPED_TRACE(kernel);
    settings.svmKernelType = kernel;
    const std::size_t before = db.trainings();
    DBManager copy = db;
    const std::vector<std::string> kept = answers(copy, settings);
    EXPECT_EQ(db.trainings(), before + (kernel == 0 ? 2 : 1)) << "the rows once, then each kernel's SVM once";

    std::vector<std::string> fresh;
    for (const PipelineData& query : gridQueries()) {
      DBManager afresh;
      afresh.openOrCreateDB(path);
      fresh.push_back(afresh.finBestMatchSVM(query, settings));
      fresh.push_back(afresh.finBestMatchEuclid(query, settings));
      ASSERT_EQ(afresh.trainings(), 2u);
    }
    EXPECT_EQ(kept, fresh);
  }

  settings.svmKernelType = Settings().svmKernelType;
  const std::vector<std::string> first = answers(db, settings);
  const std::size_t trained = db.trainings();
  EXPECT_EQ(answers(db, settings), first);
  EXPECT_EQ(db.trainings(), trained);

  db.addMolecule("Added", recording(-20.0f, -20.0f));
  EXPECT_EQ(db.finBestMatchEuclid(recording(-20.0f, -20.0f), settings), "Added");
  EXPECT_EQ(db.finBestMatchSVM(recording(-20.0f, -20.0f), settings), "Added");
  EXPECT_EQ(db.trainings(), trained + 2);

  DBManager otherProgram;
  otherProgram.openOrCreateDB(path);
  otherProgram.addMolecule("Elsewhere", recording(12.0f, -20.0f));
  EXPECT_EQ(db.finBestMatchEuclid(recording(12.0f, -20.0f), settings), "Elsewhere");
  EXPECT_EQ(db.trainings(), trained + 3);

  db.openOrCreateDB(path);
  EXPECT_EQ(db.finBestMatchEuclid(recording(12.0f, -20.0f), settings), "Elsewhere");
  EXPECT_EQ(db.trainings(), trained + 4);
}

// A private database is changed through the one connection that matches as well.
TEST_F(KeptClassifiersTest, ARowAddedToAPrivateDatabaseTrainsAgain) {
  DBManager db;
  db.openOrCreateDB(":memory:");
  db.addMolecule("Acetone", recording(-20.0f, 15.0f));
  EXPECT_EQ(db.finBestMatchEuclid(recording(-7.0f, 4.0f), settings), "Acetone");
  db.addMolecule("Benzene", recording(-7.0f, 4.0f));
  EXPECT_EQ(db.finBestMatchEuclid(recording(-7.0f, 4.0f), settings), "Benzene");
  EXPECT_EQ(db.trainings(), 2u);
}

// Copies match on two threads at once, as a job and a report do, while the main thread opens
// another file in the database they were copied from: each copy answers from the file it holds,
// and the table is trained once for all of them.
TEST_F(KeptClassifiersTest, CopiesMatchOnSeveralThreadsWhileTheOriginalIsReopened) {
  TestSupport::writeScatteredTitles(path, 60, 2);
  const std::string other = folder.file("other.db3");
  TestSupport::writeMoleculeTitles(other, {"Other"});
  DBManager db;
  db.openOrRetryLater(path);
  const PipelineData query = recording(1.0f, 2.0f);
  DBManager expected;
  expected.openOrCreateDB(path);
  const std::string svm = expected.finBestMatchSVM(query, settings);
  const std::string euclid = expected.finBestMatchEuclid(query, settings);

  std::vector<std::future<std::vector<std::string>>> matches;
  for (int thread = 0; thread < 2; ++thread) {
    matches.push_back(std::async(std::launch::async, [copy = db, &query, this]() mutable {
      std::vector<std::string> titles;
      for (int i = 0; i < 3; ++i) {
        titles.push_back(copy.finBestMatchSVM(query, settings));
        titles.push_back(copy.finBestMatchEuclid(query, settings));
      }
      return titles;
    }));
  }
  db.openOrCreateDB(other);
  for (auto& match : matches) {
    const std::vector<std::string> titles = match.get();
    for (std::size_t i = 0; i < titles.size(); i += 2) {
      EXPECT_EQ(titles[i], svm);
      EXPECT_EQ(titles[i + 1], euclid);
    }
  }
  EXPECT_EQ(db.trainings(), 2u);
  EXPECT_EQ(db.finBestMatchEuclid(query, settings), "Other");
  EXPECT_EQ(db.trainings(), 3u);
}

// The table's state, its shape (which the memory is planned for) and its rows are read in one
// snapshot of the file: a row that another program commits after the shape was read, while the
// memory is being asked for, is not among the rows read; the next match reads it.
TEST_F(KeptClassifiersTest, ARowCommittedWhileTheMemoryIsPlannedWaitsForTheNextMatch) {
  TestSupport::writeMoleculeTitles(path, {"Planned"});
  DBManager db;
  db.openOrRetryLater(path);
  SQLite::Database otherProgram(path, SQLite::OPEN_READWRITE);
  bool committed = false;
  db.memoryAvailable = [&](std::size_t) {
    if (!committed) {
      // The snapshot's read lock keeps a commit out until the rows are read.
      try {
        otherProgram.exec("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) "
                          "values (1, 10, 10, -1, -1, -1, -1, 'Committed meanwhile');");
      } catch (const SQLite::Exception&) {
      }
      committed = true;
    }
    return std::numeric_limits<std::size_t>::max();
  };
  const PipelineData query = recording(10.0f, 10.0f);
  EXPECT_EQ(db.finBestMatchEuclid(query, settings), "Planned");
  EXPECT_EQ(db.trainings(), 1u);

  otherProgram.exec("insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) "
                    "values (1, 10, 10, -1, -1, -1, -1, 'Committed after');");
  EXPECT_EQ(db.finBestMatchEuclid(query, settings), "Committed after");
  EXPECT_EQ(db.trainings(), 2u);
}

// A table whose reading or whose SVM training does not fit in the memory available for it is
// refused with the reason before anything is allocated for it; the same table is matched once the
// memory is there.
TEST_F(KeptClassifiersTest, ATrainingThatDoesNotFitIsRefusedWithTheReason) {
  TestSupport::writeScatteredTitles(path, 300, 1);
  DBManager db;
  db.openOrRetryLater(path);
  SQLite::Database reader(path, SQLite::OPEN_READONLY);
  const TableShape shape = shapeOf(readTrainData(reader, db.selectAll, readTableSize(reader)));
  ASSERT_EQ(shape.rows, 300u);
  ASSERT_EQ(shape.titles, 300u);
  const std::size_t rows = rowsMemory(readTableSize(reader));
  const std::size_t svm = svmTrainingMemory(shape);
  ASSERT_LT(rows, svm);

  std::size_t memory = rows - 1;
  std::vector<std::size_t> asked;
  db.memoryAvailable = [&memory, &asked](std::size_t needed) {
    asked.push_back(needed);
    return memory;
  };
  const PipelineData query = recording(1.0f, 2.0f);
  const std::string table = std::string("The molecule database \"") + path + "\" holds 300 rows";
  const std::string reading = table + " whose titles take " + memoryText(readTableSize(reader).titleBytes) +
                              ": reading them needs about " + memoryText(rows);
  const std::string training = table + " of 300 titles: training the SVM on them needs about " + memoryText(svm);
  const auto expectRefused = [&](const std::function<std::string()>& match, const std::string& what) {
    try {
      match();
      ADD_FAILURE() << "matched";
    } catch (const TrainingTooLarge& e) {
      const std::string message = e.what();
      for (const std::string& part : {what, memoryText(memory) + " is available"}) {
        EXPECT_NE(message.find(part), std::string::npos) << message;
      }
    }
  };
  expectRefused([&] { return db.finBestMatchEuclid(query, settings); }, reading);
  expectRefused([&] { return db.finBestMatchSVM(query, settings); }, reading);

  memory = svm - 1;
  EXPECT_NE(db.finBestMatchEuclid(query, settings), "");
  expectRefused([&] { return db.finBestMatchSVM(query, settings); }, training);

  memory = svm + rows;
  DBManager unbounded;
  unbounded.openOrCreateDB(path);
  EXPECT_EQ(db.finBestMatchSVM(query, settings), unbounded.finBestMatchSVM(query, settings));
  // Each reading and training was judged by the memory available for what it needs; matches
  // answered from what is kept measure nothing.
  EXPECT_EQ(asked, (std::vector<std::size_t>{rows, rows, rows, svm, svm}));
  asked.clear();
  db.finBestMatchSVM(query, settings);
  db.finBestMatchEuclid(query, settings);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
