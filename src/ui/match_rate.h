#pragma once

#include "core/pipeline_data.h"

// The match rate of the base and the second recording as the window "Matching analysis" and the
// match report give it: the rate in percent, or why there is none.
namespace UI {

struct MatchRate {
  enum class Kind {
    Rate,                // `percent` holds it
    Undefined,           // neither recording has a J-coupling pair
    NoOriginalSpectrum,  // a recording loaded from a processed-data file takes part
  };
  Kind kind = Kind::Rate;
  double percent = 0.0;
};

// Why there is no rate with a recording loaded from a processed-data file, and what to do.
inline constexpr const char* kNoOriginalSpectrumReason =
    "A processed file (.qnmr) holds no original spectrum, so the rate needs both recordings opened from their "
    "folders (\"As Raw\").";

// Pipeline::getMatchRate of the two recordings; its other errors reach the caller.
MatchRate matchRate(const PipelineData& base, const PipelineData& second);

}  // namespace UI
