#pragma once

// "Re-analize" of a large recording as the window runs it: the job on the worker queue while the
// main thread serves its queue between frames, as the frame loop does.
namespace Bench {

// One re-analysis of a processed recording of `signals` signals kept in memory.
struct ReanalysisResult {
  double jobMs = 0.0;          // from the request to the record handed back
  double longestStepMs = 0.0;  // the longest the main thread spent on the job at once: a frame's delay
  double mainThreadMs = 0.0;   // everything the main thread spent on the job
  double peakGrowthMiB = 0.0;  // how far the peak resident memory rose above what the process held
};

// Generates a recording of `signals` signals (the test suite's generator, 4,096 samples each),
// opens it in memory with the default settings and prints one row for the best of `repeats`
// re-analyses of it: its time, the main thread's longest and total time and the peak memory
// growth, next to the size of the signals and the target for the main thread.
void runReanalysis(int signals, int repeats);

}  // namespace Bench
