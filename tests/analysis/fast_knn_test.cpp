#include <gtest/gtest.h>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "analysis/fast_knn.h"
#include "support/scratch_folder.h"

namespace {

class FastKNNTest : public ::testing::Test {
 protected:
#if defined(__SANITIZE_ADDRESS__)
  // The debug blocks are read from a captured standard error: a fault that the sanitizers find
  // while one is written (such as a time text overflowing its buffer) is reported on the standard
  // error the test started with, not lost in the capture.
  static void SetUpTestSuite() {
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(STDERR_FILENO))));
  }
#endif

  TestSupport::ScratchFolder folder;
  FastKNN knn;

  void trainOn(const std::string& matrix) {
    const std::string path = folder.file("samples.csv");
    std::ofstream(path) << matrix;
    knn.train(path);
  }
};

// Class 1 at distances 1 and 4, class 2 at distances 2 and 3, class 3 far away.
constexpr const char* kSamples =
    "1,0,1\n"
    "2,0,2\n"
    "3,0,2\n"
    "4,0,1\n"
    "10,10,3\n";

TEST_F(FastKNNTest, NormalisesTheFeatureColumns) {
  trainOn(kSamples);
  EXPECT_EQ(knn.dataset.n_rows, 5u);
  ASSERT_EQ(knn.labels.n_elem, 5u);
  ASSERT_EQ(knn.features.n_rows, 5u);
  ASSERT_EQ(knn.features.n_cols, 2u);
  EXPECT_DOUBLE_EQ(knn.features(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(knn.features(4, 0), 1.0);
  EXPECT_DOUBLE_EQ(knn.features(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(knn.features(4, 1), 1.0);
  EXPECT_EQ(knn.labels(4), 3u);
}

TEST_F(FastKNNTest, VotesOverTheKNearestSamples) {
  trainOn(kSamples);
  struct Case {
    const char* method;
    unsigned int k;
    int expected;
  };
  const Case cases[] = {
      {"euclidean", 1, 1},
      {"euclidean", 3, 2},
      // Two votes each: class 2 reached its second vote first (distance 3 before 4).
      {"euclidean", 4, 2},
      {"manhattan", 4, 2},
      // k equal to the number of samples votes over all of them.
      {"euclidean", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " k " << c.k);
    testing::internal::CaptureStderr();
    EXPECT_EQ(knn.Classify(c.method, {0, 0}, c.k), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(knn.Classify("euclidean", {10, 9}, 1), 3);
}

TEST_F(FastKNNTest, AnswersZeroToAnUnknownMethodSilently) {
  trainOn(kSamples);
  testing::internal::CaptureStderr();
  EXPECT_EQ(knn.Classify("chebyshev", {0, 0}, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FastKNNTest, ReportsABadKAsADebugBlock) {
  trainOn(kSamples);
  struct Case {
    unsigned int k;
    const char* message;
  };
  const Case cases[] = {
      {6, "Classify(): \nError: K value must be less than dataset rows\n\n--- DEBUG-END ---\n"},
      {0, "Distance(): \nError: Max of classes cannot  be negative\n\n--- DEBUG-END ---\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    testing::internal::CaptureStderr();
    EXPECT_EQ(knn.Classify("euclidean", {0, 0}, c.k), 0);
    const std::string block = testing::internal::GetCapturedStderr();
    EXPECT_EQ(block.rfind("\n--- DEBUG-START ---\n\n ", 0), 0u) << block;
    EXPECT_NE(block.find(c.message), std::string::npos) << block;
  }
}

TEST_F(FastKNNTest, RefusesAMatrixWithoutFeatures) {
  EXPECT_THROW(trainOn("1\n2\n"), std::logic_error);
  EXPECT_THROW(knn.train(folder.file("missing.csv")), std::logic_error);
}

}  // namespace
