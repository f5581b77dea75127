/*
 * Tests that a snapshot copies the stage text, both counts and the indeterminate flag, that
 * setStage clears a flag set by setIndeterminateStage, and that a frame loop can take snapshots
 * while a job thread changes the stage and counts from an OpenMP loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "analysis/progress_data.h"

TEST(ProgressData, SnapshotCopiesAllThree) {
  ProgressData progress;
  // A fresh ProgressData starts with an empty stage and zero counts.
  EXPECT_EQ(progress.snapshot().stage, "");
  EXPECT_EQ(progress.snapshot().current, 0);
  EXPECT_EQ(progress.snapshot().total, 0);
  progress.setStage("Convolving");
  progress.total = 11;
  progress.current = 5;
  const ProgressSnapshot seen = progress.snapshot();
  EXPECT_EQ(seen.stage, "Convolving");
  EXPECT_EQ(seen.current, 5);
  EXPECT_EQ(seen.total, 11);
}

TEST(ProgressData, AStageWhoseEndCannotBeForeseenLastsUntilTheNextStage) {
  ProgressData progress;
  EXPECT_FALSE(progress.snapshot().indeterminate);
  progress.setIndeterminateStage("Matching");
  EXPECT_EQ(progress.snapshot().stage, "Matching");
  EXPECT_TRUE(progress.snapshot().indeterminate);
  progress.setStage("Finishing");
  EXPECT_FALSE(progress.snapshot().indeterminate);
}

// The frame loop copies the progress while the job replaces the stage and counts from a parallel
// loop: every copy holds one whole stage text, and no step is lost.
TEST(ProgressData, JobAndFrameLoopShareItSafely) {
  ProgressData progress;
  const std::string first = "Reading signals";
  const std::string second = "Applying CWT (Mexican hat)";
  constexpr int kSteps = 20000;
  std::thread job([&] {
#pragma omp parallel for schedule(static)
    for (int i = 0; i < kSteps; ++i) {
      // The stage text changes every 100 steps, alternating each time, so 20,000 steps make 200
      // changes.
      if (i % 100 == 0) progress.setStage(i % 200 == 0 ? first : second);
      progress.current.fetch_add(1);
    }
  });
  for (int frame = 0; frame < 2000; ++frame) {
    const ProgressSnapshot seen = progress.snapshot();
    // The stage is still empty if this frame runs before the job's first setStage.
    ASSERT_TRUE(seen.stage.empty() || seen.stage == first || seen.stage == second) << seen.stage;
  }
  job.join();
  // After the join, a lost fetch_add would leave the count below 20,000.
  EXPECT_EQ(progress.snapshot().current, kSteps);
}
