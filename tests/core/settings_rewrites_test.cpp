/*
 * Checks how a job's settings edits reach the shared settings. collectRewrites compares a snapshot
 * with the job's copy and keeps, as optionals, only the timeUnits, meanStdThreshold and
 * maxPeakDiff values that differ. applyRewrites writes the kept values into a target and reports
 * whether the target changed. The plain tests also cover edits the user makes to the shared
 * settings while a job runs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/settings.h"
#include "core/settings_rewrites.h"

namespace {

// An empty optional means collectRewrites must not hand that field back.
struct RewriteCase {
  const char* name;
  void (*job)(Settings&);  // what the job does to its copy
  std::optional<std::string> timeUnits;
  std::optional<float> meanStdThreshold;
  std::optional<float> maxPeakDiff;
};

// gtest uses this overload to print a failing case by its name.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class CollectRewrites : public testing::TestWithParam<RewriteCase> {};

}  // namespace

TEST_P(CollectRewrites, HandsBackOnlyTheRewrittenFieldsThatChanged) {
  const Settings before;
  Settings after = before;
  GetParam().job(after);

  const SettingsRewrites rewrites = collectRewrites(before, after);
  EXPECT_EQ(rewrites.timeUnits, GetParam().timeUnits);
  EXPECT_EQ(rewrites.meanStdThreshold, GetParam().meanStdThreshold);
  EXPECT_EQ(rewrites.maxPeakDiff, GetParam().maxPeakDiff);
}

// WidenedTolerance expects 3.0 because the default 1.0 is multiplied by 3. SameValueWrittenAgain
// writes the default -0.1 back, which is no change by value, so nothing is handed back.
INSTANTIATE_TEST_SUITE_P(
    Jobs, CollectRewrites,
    testing::Values(RewriteCase{"NothingChanged", [](Settings&) {}, {}, {}, {}},
                    RewriteCase{"TimeUnits", [](Settings& s) { s.timeUnits = "us"; }, "us", {}, {}},
                    RewriteCase{"AutomaticThreshold", [](Settings& s) { s.meanStdThreshold = -1.0f; }, {}, -1.0f, {}},
                    RewriteCase{"WidenedTolerance", [](Settings& s) { s.maxPeakDiff *= 3; }, {}, {}, 3.0f},
                    RewriteCase{"AllThree",
                                [](Settings& s) {
                                  s.timeUnits = "us";
                                  s.meanStdThreshold = 0.15f;
                                  s.maxPeakDiff = 9.0f;
                                },
                                "us", 0.15f, 9.0f},
                    RewriteCase{"SameValueWrittenAgain", [](Settings& s) { s.meanStdThreshold = -0.1f; }, {}, {}, {}},
                    RewriteCase{"OtherFieldsAreNotHandedBack",
                                [](Settings& s) {
                                  s.convStretch = 5.0f;
                                  s.knnK = 3;
                                },
                                {}, {}, {}}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

TEST(ApplyRewrites, OverwritesTheRewrittenFieldsAndKeepsTheUsersOtherChanges) {
  Settings shared;
  const Settings snapshot = shared;  // taken when the job is created
  Settings job = snapshot;

  // While the job runs, the user edits the shared settings ...
  shared.knnK = 5;
  shared.meanStdThreshold = 0.4f;
  shared.maxPeakDiff = 2.0f;
  // ... and the job rewrites its copy.
  job.timeUnits = "us";
  job.maxPeakDiff *= 3;

  // maxPeakDiff ends at the job's 3.0, not the user's 2.0. The user's meanStdThreshold and knnK
  // survive because the job left those fields alone, so no rewrite exists for them.
  EXPECT_TRUE(applyRewrites(shared, collectRewrites(snapshot, job)));

  Settings expected;
  expected.knnK = 5;
  expected.meanStdThreshold = 0.4f;
  expected.timeUnits = "us";
  expected.maxPeakDiff = 3.0f;
  EXPECT_EQ(shared, expected);
}

TEST(ApplyRewrites, NoRewritesLeaveTheTargetAsItIs) {
  Settings target;
  target.timeUnits = "us";
  target.meanStdThreshold = 0.7f;
  const Settings before = target;
  // Empty rewrites report false and must leave every field as it was.
  EXPECT_FALSE(applyRewrites(target, SettingsRewrites{}));
  EXPECT_EQ(target, before);
}

// A rewrite to the value the settings hold already (the user chose it while the job ran) changes
// nothing, so nothing is to be saved.
TEST(ApplyRewrites, ARewriteToTheCurrentValueChangesNothing) {
  Settings target;
  target.timeUnits = "us";
  SettingsRewrites rewrites;
  rewrites.timeUnits = "us";
  EXPECT_FALSE(applyRewrites(target, rewrites));
  // maxPeakDiff 3.0 differs from the default 1.0, so the same call now reports a change.
  rewrites.maxPeakDiff = 3.0f;
  EXPECT_TRUE(applyRewrites(target, rewrites));
  EXPECT_EQ(target.maxPeakDiff, 3.0f);
}
