#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "analysis/euclid_classifier.h"
#include "analysis/molecule_table.h"
#include "analysis/svm.h"
#include "support/molecule_database_files.h"
#include "support/scratch_folder.h"

namespace {

using Rows = std::vector<std::vector<float>>;
using Labels = std::vector<std::string>;

std::string euclidVote(const Rows& rows, const Labels& labels, std::vector<float> query, int k) {
  EuclidClassifier classifier;
  classifier.fit(rows, labels);
  return classifier.predict(std::move(query), k);
}

TEST(EuclidClassifier, VotesAmongTheNearestRows) {
  struct Case {
    const char* name;
    Rows rows;
    Labels labels;
    std::vector<float> query;
    int k;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"k 0 votes for nobody", {{1, 1}}, {"A"}, {1, 1}, 0, ""},
      {"no rows", {}, {}, {1, 1}, 1, ""},
      {"one row", {{5, 5}}, {"A"}, {-3, 7}, 1, "A"},
      {"nearest row wins", {{0, 0}, {10, 10}}, {"A", "B"}, {9, 9}, 1, "B"},
      {"equal distance: the later row", {{1, 0}, {-1, 0}}, {"B", "A"}, {0, 0}, 1, "A"},
      {"equal distance: the later row", {{-1, 0}, {1, 0}}, {"A", "B"}, {0, 0}, 1, "B"},
      {"one vote each: first in byte order", {{1, 1}, {2, 2}, {3, 3}}, {"C", "A", "B"}, {0, 0}, 3,
       "A"},
      {"k beyond the rows votes over all", {{0, 0}, {9, 9}, {9, 8}}, {"A", "B", "B"}, {0, 0}, 7,
       "B"},
      {"majority beats the nearest", {{0, 0}, {3, 3}, {3, 4}}, {"A", "B", "B"}, {0, 0}, 3, "B"},
      {"only the k nearest vote", {{0, 0}, {0, 1}, {9, 9}, {9, 8}, {9, 7}}, {"A", "A", "B", "B", "B"},
       {0, 0}, 2, "A"},
      {"a longer query counts its first values", {{0, 0}, {5, 5}}, {"A", "B"}, {5, 5, 0, 0}, 1,
       "B"},
      {"non-ASCII titles order by bytes", {{1, 1}, {2, 2}}, {"Ä", "Z"}, {0, 0}, 2, "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(euclidVote(c.rows, c.labels, c.query, c.k), c.expected);
  }
}

TEST(EuclidClassifier, RefusesInputItCannotMeasure) {
  EuclidClassifier classifier;
  EXPECT_THROW(classifier.fit({{1, 1}, {2, 2}}, {"A"}), std::out_of_range);
  EXPECT_TRUE(classifier.data.empty());

  classifier.fit({{1, 1, 1}}, {"A"});
  EXPECT_THROW(classifier.predict({1, 1}, 1), std::out_of_range);
  EXPECT_THROW(classifier.predict({1, 1, 1}, -1), std::invalid_argument);
}

// A k of a damaged settings file makes no slot for each possible neighbour.
TEST(EuclidClassifier, AHugeKVotesOverAllRowsWithoutAllocatingForIt) {
  const std::vector<_KnnData> rows = {{{0, 0}, "A"}, {{9, 9}, "B"}, {{9, 8}, "B"}};
  EXPECT_EQ(_Knn::getNeighbours({{0, 0}, "?"}, rows, std::numeric_limits<std::size_t>::max()), "B");
  EXPECT_EQ(euclidVote({{0, 0}, {9, 9}, {9, 8}}, {"A", "B", "B"}, {0, 0}, std::numeric_limits<int>::max()), "B");
}

TEST(KnnData, DistanceRunsOverTheOtherSamplesValues) {
  const _KnnData query({3, 4, 100}, "?");
  EXPECT_DOUBLE_EQ(query.distance(_KnnData({0, 0}, "A")), 5.0);
  EXPECT_DOUBLE_EQ(query.distance(_KnnData({}, "A")), 0.0);
}

TEST(SVM, NumbersLabelsByFirstAppearance) {
  SVM svm(1);
  svm.train({{-20, 15}, {-7, 4}, {-21, 15.5f}}, {"B", "A", "B"});
  EXPECT_EQ(svm.labelToId, (std::map<std::string, int>{{"B", 0}, {"A", 1}}));
  EXPECT_EQ(svm.idToLabel, (std::map<int, std::string>{{0, "B"}, {1, "A"}}));
}

TEST(SVM, ASingleTitleIsAlwaysPredicted) {
  SVM svm(1);
  svm.train({{-20, 15}, {-21, 15.5f}}, {"Acetone", "Acetone"});
  EXPECT_EQ(svm.predict({100, -100}), "Acetone");
}

// One row per molecule is the usual table; the classes must still come out the right way round.
TEST(SVM, SeparatesTwoMolecules) {
  const Rows oneEach = {{-20, 15}, {-7, 4}};
  const Rows threeEach = {{-20, 15}, {-21, 15.5f}, {-19.5f, 14}, {-7, 4}, {-7.5f, 4.2f}, {-6.5f, 3.9f}};
  for (int kernel : {0, 1, 2}) {
    for (const Rows& rows : {oneEach, threeEach}) {
      SCOPED_TRACE(testing::Message() << "kernel " << kernel << ", rows " << rows.size());
      Labels labels;
      for (size_t i = 0; i < rows.size(); ++i) labels.push_back(i < rows.size() / 2 ? "A" : "B");
      SVM svm(kernel);
      svm.train(rows, labels);
      EXPECT_EQ(svm.predict({-20, 15}), "A");
      EXPECT_EQ(svm.predict({-7, 4}), "B");
    }
  }
}

// The kernel's gamma is 1 / (values per row): with gamma 1 (or 10) the query would go to "A".
TEST(SVM, ScalesTheKernelByTheRowLength) {
  SVM svm(1);
  svm.train({{-1, -1}, {-2, -2}, {0, 1}}, {"A", "B", "B"});
  EXPECT_EQ(svm.predict({0, -1}), "B");
}

TEST(SVM, FillsTheCallersProbabilityBuffer) {
  SVM svm(2);
  svm.train({{-20, 15}, {-21, 15.5f}, {-19.5f, 14}, {-7, 4}, {-7.5f, 4.2f}, {-6.5f, 3.9f}},
            {"A", "A", "A", "B", "B", "B"});
  double buffer[2] = {-1, -1};
  double* estimates = buffer;
  EXPECT_EQ(svm.predict({-20, 15}, &estimates), "A");
  EXPECT_EQ(estimates, buffer);
  EXPECT_NEAR(buffer[0] + buffer[1], 1.0, 1e-9);
  EXPECT_GT(buffer[0], buffer[1]);
}

TEST(SVM, LibsvmPrintsNothing) {
  testing::internal::CaptureStdout();
  SVM svm(1);
  svm.train({{-20, 15}, {-7, 4}, {-21, 15.5f}}, {"A", "B", "A"});
  svm.predict({-20, 15});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The iterations of libsvm's solver in each problem of a training: it reports each problem's count
// through its print function, which the SVM silences.
class SolverIterations {
 public:
  SolverIterations() {
    largest_ = 0;
    svm_set_print_string_function(&count);
  }
  ~SolverIterations() { SVM silencing(0); }
  SolverIterations(const SolverIterations&) = delete;
  SolverIterations& operator=(const SolverIterations&) = delete;

  long largest() const { return largest_; }

 private:
  static void count(const char* text) {
    const std::string message = text;
    const std::string mark = "#iter = ";
    const auto at = message.find(mark);
    if (at != std::string::npos) largest_ = std::max(largest_, std::stol(message.substr(at + mark.size())));
  }
  static inline long largest_ = 0;
};

// The rows of a molecule table that `write` makes of `titles` titles of `rowsEach` rows each.
TrainData rowsWrittenBy(void (*write)(const std::string&, int, int), int titles, int rowsEach) {
  const TestSupport::ScratchFolder folder;
  const std::string path = folder.file("molecules.db3");
  write(path, titles, rowsEach);
  SQLite::Database file(path, SQLite::OPEN_READONLY);
  return readTrainData(file, "SELECT Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title FROM molecules;",
                       readTableSize(file));
}

// A table whose titles' rows lie anywhere in the range of the pairs trains as quickly as one whose
// rows lie together: every problem of the solver ends in less than a tenth of libsvm's limit of
// ten million iterations, and libsvm says nothing. Titles whose rows lie together are told apart: every row is
// given its own title.
TEST(SVM, TrainsInAMomentWhateverTheRowsAndTellsClusteredTitlesApart) {
  struct Case {
    const char* name;
    void (*write)(const std::string&, int, int);
    int titles;
    int rowsEach;
    bool clustered;
  };
  const std::vector<Case> cases = {
      {"20 titles of 5 spread rows", TestSupport::writeSpreadTitles, 20, 5, false},
      {"10 titles of 10 spread rows", TestSupport::writeSpreadTitles, 10, 10, false},
      {"2 titles of 50 spread rows", TestSupport::writeSpreadTitles, 2, 50, false},
      {"3 titles of 100 spread rows", TestSupport::writeSpreadTitles, 3, 100, false},
      {"20 titles of 5 clustered rows", TestSupport::writeScatteredTitles, 20, 5, true},
      {"12 titles of 3 clustered rows", TestSupport::writeScatteredTitles, 12, 3, true},
      {"8 titles of one row each", TestSupport::writeScatteredTitles, 8, 1, true},
  };
  for (const Case& c : cases) {
    const TrainData rows = rowsWrittenBy(c.write, c.titles, c.rowsEach);
    for (const int kernel : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", kernel " << kernel);
      SVM svm(kernel);
      testing::internal::CaptureStderr();
      {
        const SolverIterations iterations;
        svm.train(rows.features, rows.labels);
        EXPECT_LT(iterations.largest(), 1000000);
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      if (!c.clustered) continue;
      for (std::size_t i = 0; i < rows.features.size(); ++i) {
        EXPECT_EQ(svm.predict(rows.features[i]), rows.labels[i]) << "row " << i;
      }
    }
  }
}

// The class comes from the decision values, which the probability model leaves as they are: the
// model is trained (by libsvm's cross-validation of every pair of titles, several times the work)
// only for a caller who asks for estimates, and an SVM that was asked answers every query as one
// that was not.
TEST(SVM, TrainsTheProbabilityModelOnlyForEstimatesAndAnswersTheSame) {
  struct Case {
    const char* name;
    void (*write)(const std::string&, int, int);
    int titles;
    int rowsEach;
  };
  const std::vector<Case> cases = {
      {"20 titles of 5 spread rows", TestSupport::writeSpreadTitles, 20, 5},
      {"12 titles of 3 clustered rows", TestSupport::writeScatteredTitles, 12, 3},
      {"8 titles of one row each", TestSupport::writeScatteredTitles, 8, 1},
  };
  for (const Case& c : cases) {
    const TrainData rows = rowsWrittenBy(c.write, c.titles, c.rowsEach);
    for (const int kernel : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", kernel " << kernel);
      SVM plain(kernel);
      plain.train(rows.features, rows.labels);
      SVM estimating(kernel);
      estimating.train(rows.features, rows.labels);
      EXPECT_FALSE(estimating.hasProbabilityModel()) << "trained without it";
      std::vector<double> estimates(static_cast<std::size_t>(c.titles));
      for (float x = -26.0f; x <= 26.0f; x += 4.0f) {
        for (float y = -26.0f; y <= 26.0f; y += 4.0f) {
          double* buffer = estimates.data();
          EXPECT_EQ(estimating.predict({x, y}, &buffer), plain.predict({x, y})) << x << ", " << y;
          double sum = 0.0;
          for (const double p : estimates) sum += p;
          EXPECT_NEAR(sum, 1.0, 1e-6);
        }
      }
      EXPECT_TRUE(estimating.hasProbabilityModel());
      EXPECT_FALSE(plain.hasProbabilityModel());
    }
  }
}

TEST(SVM, RefusesTrainingItCannotUse) {
  struct Case {
    const char* name;
    int kernel;
    Rows rows;
    Labels labels;
    bool outOfRange;  // otherwise std::invalid_argument
  };
  const std::vector<Case> cases = {
      {"no rows", 1, {}, {}, true},
      {"fewer labels than rows", 1, {{1, 2}, {3, 4}}, {"A"}, true},
      {"rows of unequal length", 1, {{1, 2}, {3, 4, 5}}, {"A", "B"}, false},
      {"precomputed kernel", 4, {{1, 2}, {3, 4}}, {"A", "B"}, false},
      {"unknown kernel", 9, {{1, 2}, {3, 4}}, {"A", "B"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SVM svm(c.kernel);
    if (c.outOfRange) {
      EXPECT_THROW(svm.train(c.rows, c.labels), std::out_of_range);
    } else {
      EXPECT_THROW(svm.train(c.rows, c.labels), std::invalid_argument);
    }
    EXPECT_TRUE(svm.labelToId.empty());
  }
}

}  // namespace
