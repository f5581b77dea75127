#include "core/settings_rewrites.h"

namespace {

template <typename T>
std::optional<T> changedValue(const T& before, const T& after) {
  if (before == after) return std::nullopt;
  return after;
}

template <typename T>
void applyIfSet(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

}  // namespace

SettingsRewrites collectRewrites(const Settings& before, const Settings& after) {
  return {changedValue(before.timeUnits, after.timeUnits),
          changedValue(before.meanStdThreshold, after.meanStdThreshold),
          changedValue(before.maxPeakDiff, after.maxPeakDiff)};
}

void applyRewrites(Settings& target, const SettingsRewrites& rewrites) {
  applyIfSet(target.timeUnits, rewrites.timeUnits);
  applyIfSet(target.meanStdThreshold, rewrites.meanStdThreshold);
  applyIfSet(target.maxPeakDiff, rewrites.maxPeakDiff);
}
