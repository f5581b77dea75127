#pragma once

#include <map>
#include <optional>
#include <string>

#include "analysis/db_manager.h"
#include "analysis/reader.h"
#include "stage_log.h"

// Opening a recording that a hostile or damaged file makes as costly as it can be.
namespace Bench {

// Samples of the hostile file unless --hostile-samples says otherwise: the most a signal file may
// hold.
inline constexpr int kDefaultHostileSamples = static_cast<int>(kMaxSignalSamples);

// Writes folder/signal_000, a proprietary file whose header announces `samples` samples 100 us
// apart and whose records are random bytes (a fixed seed): a noise spectrum whose largest point
// lies away from the main line, so the smoothing kernel is about as long as the spectrum.
void writeRandomProprietaryFile(const std::string& folder, int samples);

// One opening of a recording folder (proprietary or text files), as the application runs it with
// `settings` on the thread count OpenMP is set to: reading, then the main pipeline. A refusal (an
// exception) ends it early.
struct OpenResult {
  double readMs = 0.0;
  double pipelineMs = 0.0;
  std::map<std::string, double> stages;
  std::string refusal;  // the exception's message when the opening was refused
  std::size_t spectrumPoints = 0;  // of the phase-corrected spectrum before resampling
  int kernelPoints = 0;            // of its smoothing kernel
  float maximumHz = 0.0f;          // where its largest magnitude lies
  std::optional<float> coupling;   // the width of the first J-coupling pair found, if any
  std::string transforms;          // the preprocessing's line on its transforms
  double peakMiB = 0.0;            // the peak resident memory during the opening
  double startMiB = 0.0;           // the resident memory before it
  double openMs() const { return readMs + pipelineMs; }
};
OpenResult openRecording(const std::string& folder, bool proprietary, const Settings& settings, DBManager& database,
                         StageLog& stageLog);

// Prints one opening: the times, the stages, the spectrum's and kernel's lengths.
void printOpen(const std::string& title, const OpenResult& result);

}  // namespace Bench
