#include "core/settings_ranges.h"

#include <fmt/format.h>

#include "core/time_scales.h"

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

std::vector<std::string> resetUnknownChoices(Settings& settings) {
  const Settings defaults;
  std::vector<std::string> reset;
  if (!timeScales.contains(settings.timeUnits)) {
    reset.push_back(fmt::format("the time units \"{}\"", settings.timeUnits));
    settings.timeUnits = defaults.timeUnits;
  }
  if (settings.svmKernelType < 0 || settings.svmKernelType >= kSvmKernelTypeCount) {
    reset.push_back(fmt::format("the SVM kernel type {}", settings.svmKernelType));
    settings.svmKernelType = defaults.svmKernelType;
  }
  return reset;
}
