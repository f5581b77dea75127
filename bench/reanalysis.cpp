#include "reanalysis.h"

#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "analysis/pipeline.h"
#include "core/globals.h"
#include "measure.h"
#include "platform/job_queues.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"
#include "ui/jobs.h"

namespace Bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// The main thread may give a job at most one frame's time at once, or the window stutters.
constexpr double kLongestStepTargetMs = 16.0;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double signalsMiB(const PipelineData& data) {
  double bytes = 0.0;
  for (const Signal& signal : data.signals) {
    bytes += static_cast<double>(signal.time.size() * sizeof(double) + signal.values.size() * sizeof(float));
  }
  return bytes / (1024.0 * 1024.0);
}

// One re-analysis of `data`, the main thread serving its queue once per frame interval meanwhile.
ReanalysisResult reanalyse(PipelineData& data, DBManager& database, ProgressData& progress) {
  ReanalysisResult result;
  // The memory that the opening freed and the process keeps for its next use is handed back
  // first: the growth is then what the re-analysis takes, not what it finds at hand.
  malloc_trim(0);
  resetPeakResident();
  const double before = peakResidentSinceResetMiB();
  const Clock::time_point start = Clock::now();
  UI::startReAnalize(data, database, progress);
  while (Jobs::workerQueue().busy() || !Jobs::mainQueue().empty()) {
    const Clock::time_point step = Clock::now();
    Jobs::mainQueue().drain();
    const double stepMs = msSince(step);
    result.longestStepMs = std::max(result.longestStepMs, stepMs);
    result.mainThreadMs += stepMs;
    Jobs::workerQueue().waitIdleFor(kFrameInterval);
  }
  result.jobMs = msSince(start);
  result.peakGrowthMiB = peakResidentSinceResetMiB() - before;
  if (ProcessingExceptions.raised.exchange(false)) throw std::runtime_error(ProcessingExceptions.msg());
  return result;
}

}  // namespace

void runReanalysis(int signals, int repeats) {
  omp_set_num_threads(Jobs::jobThreadCount());
  TestSupport::ScratchFolder folder;
  DBManager database;
  database.openOrCreateDB(folder.file("molecules.db3"));
  ProgressData progress;
  PipelineData data;
  data.signals = TestSupport::generateSignals(TestSupport::RecordingParameters{}, signals);
  Settings settings = ProcessingSettings;
  Pipeline::startMainPipeline(data, database, progress, false, settings);
  ProcessingSettings = settings;

  ReanalysisResult best;
  for (int r = 0; r < repeats; ++r) {
    const ReanalysisResult result = reanalyse(data, database, progress);
    if (r == 0 || result.jobMs < best.jobMs) best = result;
  }
  fmt::print("\nRe-analysis of a recording of {} signals kept in memory ({:.0f} MiB of signals), {} threads, best "
             "of {}\n\n",
             signals, signalsMiB(data), Jobs::jobThreadCount(), repeats);
  fmt::print("| signals | re-analysis s | longest main-thread step ms | main thread in all ms | peak growth MiB |\n"
             "|---:|---:|---:|---:|---:|\n");
  fmt::print("| {} | {:.2f} | {:.2f} | {:.2f} | {:.0f} |\n", signals, best.jobMs / 1000.0, best.longestStepMs,
             best.mainThreadMs, best.peakGrowthMiB);
  const bool met = best.longestStepMs <= kLongestStepTargetMs;
  fmt::print("\nTarget of the re-analysis:\n  longest main-thread step ms: {:.2f} (at most {:.1f}) {}\n",
             best.longestStepMs, kLongestStepTargetMs, met ? "met" : "MISSED");
}

}  // namespace Bench
