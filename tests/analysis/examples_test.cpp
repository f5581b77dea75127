#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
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

// "Zero extension power" on the text example: 5 and 6 give the doublet; from 7 on the frequency
// step (2.4e-4 Hz at 7) is too fine for single-precision frequencies near 2,048 Hz, and the
// opening is refused before anything is transformed, with the largest power it takes.
TEST(ExampleZeroExtension, TakesPowersUpToSixAndRefusesLargerOnesAtOnce) {
  const std::string folder = std::string(QNMR_EXAMPLES_DIR) + "/doublet_text";
  DBManager database;
  database.openOrCreateDB(":memory:");
  for (const int power : {5, 6, 7, 8}) {
    SCOPED_TRACE(power);
    Settings settings;
    settings.zeroExtensionPower = power;
    PipelineData data;
    ProgressData progress;
    Pipeline::startReadRawPipeline(folder, data, progress, settings);
    if (power <= 6) {
      Pipeline::startMainPipeline(data, database, progress, false, settings);
      ASSERT_FALSE(data.jCouplings.empty());
      EXPECT_NEAR(data.couplingDistance, 9.8, 0.1);
      continue;
    }
    try {
      Pipeline::startMainPipeline(data, database, progress, false, settings);
      ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      for (const char* part : {"'Zero extension power'", "Hz apart", "this recording takes at most 6"}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
      }
    }
    const ProgressSnapshot at = progress.snapshot();
    EXPECT_EQ(at.stage, "Preparing signals");
    EXPECT_EQ(at.current, 0);
    EXPECT_EQ(data.originalSpectrum.size(), 0u);
    EXPECT_EQ(data.signals.size(), 24u);
  }
}

}  // namespace
