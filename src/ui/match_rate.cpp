/*
 * Turns Pipeline::getMatchRate into a MatchRate: a missing original spectrum is logged as
 * information, an out-of-range error as a warning, and both become a kind without a percent.
 */
#include "ui/match_rate.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "analysis/pipeline.h"
#include "processing/processor.h"

namespace UI {

MatchRate matchRate(const PipelineData& base, const PipelineData& second) {
  try {
    return {MatchRate::Kind::Rate, Pipeline::getMatchRate(base, second)};
  } catch (const NoOriginalSpectrum& e) {
    spdlog::info("No match rate: {}", e.what());
    return {MatchRate::Kind::NoOriginalSpectrum};
  } catch (const std::out_of_range& e) {
    spdlog::warn("The match rate is undefined: {}", e.what());
    return {MatchRate::Kind::Undefined};
  }
}

}  // namespace UI
