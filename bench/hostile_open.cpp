/*
 * Builds a costly input and times one opening of a recording. writeRandomProprietaryFile lays out
 * a twelve-byte header, then one little-endian 32-bit random word per sample. openRecording drains
 * the stage log, then times one read pass and one main-pipeline pass. It gathers timings, peak
 * memory and spectrum facts into an OpenResult even when a step throws. printOpen formats that
 * result.
 */
#include "hostile_open.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "analysis/pipeline.h"
#include "core/freed_memory.h"
#include "measure.h"

namespace Bench {

namespace {

constexpr std::int64_t kSampleMicroseconds = 100;
constexpr std::uint32_t kSeed = 20000000;

void appendLittleEndian32(std::vector<char>& bytes, std::uint32_t value) {
  // Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((value >> (8 * b)) & 0xffu));
}

}  // namespace

void writeRandomProprietaryFile(const std::string& folder, int samples) {
  // The span is samples times 100 us, capped at INT32_MAX. For example, 1,000,000 samples give
  // 100,000,000 us, under the cap; about 21.5 million samples would reach it.
  const std::int64_t span = std::min<std::int64_t>(std::int64_t{samples} * kSampleMicroseconds,
                                                    std::numeric_limits<std::int32_t>::max());
  std::vector<char> bytes;
  bytes.reserve(12 + 4 * static_cast<std::size_t>(samples));
  appendLittleEndian32(bytes, static_cast<std::uint32_t>(span));
  appendLittleEndian32(bytes, static_cast<std::uint32_t>(samples));
  appendLittleEndian32(bytes, 0u);
  // The fixed seed writes the same bytes on every call, so repeated openings can be compared.
  std::mt19937 random(kSeed);
  for (int k = 0; k < samples; ++k) appendLittleEndian32(bytes, random());
  std::ofstream file(folder + "/signal_000", std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write the hostile file in " + folder);
}

OpenResult openRecording(const std::string& folder, bool proprietary, const Settings& given, DBManager& database,
                         StageLog& stageLog) {
  OpenResult result;
  // Drains entries left by earlier runs, so the stages and transforms collected below belong to
  // this opening alone.
  stageLog.take();
  stageLog.takeTransforms();
  PipelineData data;
  ProgressData progress;
  Settings settings = given;
  resetPeakResident();
  result.startMiB = peakResidentSinceResetMiB();
  try {
    // If reading throws, the pipeline never runs and pipelineMs stays zero. The message goes to
    // refusal, and the fields below are still filled from whatever data holds.
    result.readMs = bestOfMs(1, [&] {
      if (proprietary) {
        Pipeline::startReadProprietaryPipeline(folder, data, progress, settings);
      } else {
        Pipeline::startReadRawPipeline(folder, data, progress, settings);
      }
    });
    result.pipelineMs = bestOfMs(1, [&] { Pipeline::startMainPipeline(data, database, progress, false, settings); });
  } catch (const std::exception& error) {
    result.refusal = error.what();
  }
  result.peakMiB = peakResidentSinceResetMiB();
  result.stages = stageLog.take();
  result.transforms = stageLog.takeTransforms();
  if (!data.jCouplings.empty()) result.coupling = data.jCouplings.front().second - data.jCouplings.front().first;
  const Spectrum& phased = data.phasedSpectrum;
  // With fewer than two points, spectrumPoints stays zero, and printOpen then leaves out the
  // spectrum line.
  if (phased.size() >= 2) {
    result.spectrumPoints = phased.size();
    result.kernelPoints = phased.getConvPts(settings.convStretch);
    result.maximumHz = phased.freqOfMax();
  }
  // Runs after the peak was sampled, so giving memory back does not lower the reported figure.
  giveBackFreedMemory();  // as the application does once an opening has ended
  return result;
}

void printOpen(const std::string& title, const OpenResult& result) {
  fmt::print("{}: read {:.0f} ms, main pipeline {:.0f} ms, open {:.0f} ms\n", title, result.readMs, result.pipelineMs,
             result.openMs());
  if (!result.refusal.empty()) fmt::print("  refused: {}\n", result.refusal);
  if (result.spectrumPoints > 0) {
    fmt::print("  phase-corrected spectrum {} points, largest at {:.1f} Hz, smoothing kernel {} points\n",
               result.spectrumPoints, result.maximumHz, result.kernelPoints);
  }
  std::string line = "  stages (ms):";
  for (const auto& [stage, ms] : result.stages) line += fmt::format(" {} {:.0f};", stage, ms);
  fmt::print("{}\n  peak resident memory during the opening {:.0f} MiB ({:.0f} MiB before it)\n", line,
             result.peakMiB, result.startMiB);
}

}  // namespace Bench
