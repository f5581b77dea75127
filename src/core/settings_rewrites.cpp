/*
 * Hands a background job's changes to the rewritable settings back: collectRewrites keeps a
 * field's new value only where the job changed it, and applyRewrites writes those values into the
 * shared settings.
 */
#include "core/settings_rewrites.h"

namespace {

template <typename T>
std::optional<T> changedValue(const T& before, const T& after) {
  if (before == after) return std::nullopt;
  return after;
}

// True when the field changed.
template <typename T>
bool applyIfSet(T& field, const std::optional<T>& value) {
  if (!value || field == *value) return false;
  field = *value;
  return true;
}

}  // namespace

SettingsRewrites collectRewrites(const Settings& before, const Settings& after) {
  return {changedValue(before.timeUnits, after.timeUnits),
          changedValue(before.meanStdThreshold, after.meanStdThreshold),
          changedValue(before.maxPeakDiff, after.maxPeakDiff)};
}

bool applyRewrites(Settings& target, const SettingsRewrites& rewrites) {
  // Uses |= rather than || so that every set field is applied, even after an earlier one has
  // changed.
  bool changed = applyIfSet(target.timeUnits, rewrites.timeUnits);
  changed |= applyIfSet(target.meanStdThreshold, rewrites.meanStdThreshold);
  changed |= applyIfSet(target.maxPeakDiff, rewrites.maxPeakDiff);
  return changed;
}
