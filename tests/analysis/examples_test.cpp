#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "analysis/db_manager.h"
#include "analysis/pipeline.h"
#include "analysis/progress_data.h"
#include "core/pipeline_data.h"
#include "core/settings.h"

namespace {

// The example recordings hold one molecule with a 9.4 Hz J doublet.
constexpr double kCoupling = 9.4;

struct Example {
  const char* folder;
  bool proprietary;
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.folder; }

class ExamplesTest : public ::testing::TestWithParam<Example> {};

// Opened as "Open Raw" or "Open Proprietary" opens them, with the default settings.
TEST_P(ExamplesTest, OpensAndGivesTheDoublet) {
  const std::string folder = std::string(QNMR_EXAMPLES_DIR) + "/" + GetParam().folder;
  Settings settings;
  PipelineData data;
  ProgressData progress;
  DBManager database;
  database.openOrCreateDB(":memory:");
  if (GetParam().proprietary) Pipeline::startReadProprietaryPipeline(folder, data, progress, settings);
  else Pipeline::startReadRawPipeline(folder, data, progress, settings);
  Pipeline::startMainPipeline(data, database, progress, false, settings);

  ASSERT_FALSE(data.jCouplings.empty());
  const bool doublet = std::any_of(data.jCouplings.begin(), data.jCouplings.end(), [](const JCouplingPair& pair) {
    return std::abs(pair.first + kCoupling / 2) <= 0.5 && std::abs(pair.second - kCoupling / 2) <= 0.5;
  });
  EXPECT_TRUE(doublet) << data.jCouplings.front().first << ", " << data.jCouplings.front().second;
}

INSTANTIATE_TEST_SUITE_P(Recordings, ExamplesTest,
                         ::testing::Values(Example{"doublet_text", false}, Example{"doublet_proprietary", true}),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return info.param.proprietary ? "Proprietary" : "Text";
                         });

}  // namespace
