#include "analysis/training_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "support/molecule_database_files.h"
#include "support/peak_memory.h"
#include "support/scratch_folder.h"

namespace {

using TestSupport::kMiB;

TableShape shapeOf(std::size_t rows, std::size_t titles) { return {rows, titles, 2 * rows / titles, 10 * rows}; }
TableSize sizeOf(std::size_t rows) { return {rows, 10 * rows, 10}; }

// The SVM's training grows with the square of the titles, about 100 bytes for each pair of titles
// of one row each; the rows alone grow with their count.
TEST(TrainingMemory, GrowsWithThePairsOfTitles) {
  EXPECT_NEAR(static_cast<double>(svmTrainingMemory(shapeOf(2000, 2000))), 210e6, 15e6);
  EXPECT_GT(svmTrainingMemory(shapeOf(20000, 20000)), std::size_t{20} * 1000 * 1000 * 1000);
  EXPECT_LT(rowsMemory(sizeOf(20000)), 16 * kMiB);
  // Many rows of few titles: the kernel cache of the two largest titles is bounded by its size.
  EXPECT_LT(svmTrainingMemory({200000, 2, 200000, 0}), 200 * kMiB);
}

// A shape that no file could hold still gives a figure, the largest there is.
TEST(TrainingMemory, AnEnormousTableNeedsMoreThanAnyMemory) {
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_EQ(svmTrainingMemory({huge, huge, huge, huge}), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(rowsMemory({huge, huge, huge}), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(titlesMemory({huge, huge, huge}), std::numeric_limits<std::size_t>::max());
}

#if !defined(__SANITIZE_ADDRESS__)  // whose allocator keeps freed blocks and pads each one
// The peak growth of the first matches of a table of `titles` titles of one row each (each a pair
// of its own), and the memory planned for them. A process running a piece of library code for the
// first time takes its pages in as well: a table of 2 titles shows what that costs.
struct FirstMatch {
  std::size_t growth = 0;
  std::size_t planned = 0;
};

FirstMatch firstMatchOf(int titles) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.file("qnmr_molecules.db3");
  std::vector<std::string> names;
  for (int i = 0; i < titles; ++i) names.push_back("Molecule " + std::to_string(i));
  TestSupport::writeMoleculeTitles(path, names);
  SQLite::Database reader(path, SQLite::OPEN_READONLY);
  const TableSize size = readTableSize(reader);
  const TableShape shape = shapeOf(readTrainData(reader, DBManager().selectAll, size));

  DBManager db;
  db.openOrCreateDB(path);
  PipelineData query;
  query.jCouplings = {{-20.0f, 16.0f}};
  const TestSupport::Measured match = TestSupport::peakGrowthOf([&] {
    const Settings settings;
    return db.finBestMatchSVM(query, settings) == "Molecule 1" && db.finBestMatchEuclid(query, settings) == "Molecule 1";
  });
  EXPECT_TRUE(match.expected) << titles;
  return {match.growth, rowsMemory(size) + svmTrainingMemory(shape)};
}

// What the first matches of a table of 600 titles take at their peak stays within the plan.
TEST(TrainingMemory, ThePlanHoldsWhatTheFirstMatchTakes) {
  const FirstMatch code = firstMatchOf(2);
  const FirstMatch large = firstMatchOf(600);
  EXPECT_LE(large.growth - std::min(large.growth, code.growth), large.planned);
  EXPECT_GE(large.growth, large.planned / 2) << "the plan is far beyond what the training takes";
}
#endif

}  // namespace
