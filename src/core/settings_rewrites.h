#pragma once

#include <optional>
#include <string>

#include "core/settings.h"

// The settings fields that processing rewrites. A background job works on its own copy of the
// settings; when it ends, the fields it changed are handed back and applied to the shared settings
// on the main thread, so the settings tab shows them and later saves store them.
struct SettingsRewrites {
  std::optional<std::string> timeUnits;
  std::optional<float> meanStdThreshold;
  std::optional<float> maxPeakDiff;
};

// The rewritable fields that differ between the job's copy when it started and when it ended.
SettingsRewrites collectRewrites(const Settings& before, const Settings& after);

// Overwrites the rewritten fields of `target`; every other field keeps its current value. True when
// a field of `target` changed, so that the settings file is to be saved.
bool applyRewrites(Settings& target, const SettingsRewrites& rewrites);
