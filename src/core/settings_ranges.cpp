#include "core/settings_ranges.h"

namespace {

template <typename T, std::size_t N>
void clampFields(Settings& settings, const std::array<SettingRange<T>, N>& ranges) {
  for (const SettingRange<T>& range : ranges) {
    T& value = settings.*range.field;
    if (!(value >= range.min)) value = range.min;
    else if (value > range.max) value = range.max;
  }
}

}  // namespace

void clampToRanges(Settings& settings) {
  clampFields(settings, kIntSettingRanges);
  clampFields(settings, kFloatSettingRanges);
}
