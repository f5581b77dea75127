#include "core/settings_ranges.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/time_scales.h"

namespace {

template <typename T, std::size_t N>
void clampFields(Settings& settings, const std::array<SettingRange<T>, N>& ranges,
                 std::vector<std::string>& clamped) {
  for (const SettingRange<T>& range : ranges) {
    T& value = settings.*range.field;
    const T read = value;
    if (!(value >= range.min)) value = range.min;
    else if (value > range.max) value = range.max;
    else continue;
    clamped.push_back(fmt::format("{} {} became {} (it takes {} to {})", range.name, read, value, range.min, range.max));
  }
}

}  // namespace

std::vector<std::string> clampToRanges(Settings& settings) {
  std::vector<std::string> clamped;
  clampFields(settings, kIntSettingRanges, clamped);
  clampFields(settings, kFloatSettingRanges, clamped);
  return clamped;
}

std::vector<std::string> resetUnknownChoices(Settings& settings) {
  const Settings defaults;
  std::vector<std::string> reset;
  if (!timeScales.contains(settings.timeUnits)) {
    std::vector<std::string> units;
    for (const auto& [unit, ticksPerSecond] : timeScales) units.push_back(fmt::format("\"{}\"", unit));
    reset.push_back(fmt::format("Time units \"{}\" became \"{}\" (it takes {})", settings.timeUnits,
                                defaults.timeUnits, fmt::join(units, " or ")));
    settings.timeUnits = defaults.timeUnits;
  }
  if (settings.svmKernelType < 0 || settings.svmKernelType >= kSvmKernelTypeCount) {
    reset.push_back(fmt::format("SVM kernel type {} became {} (it takes 0 to {})", settings.svmKernelType,
                                defaults.svmKernelType, kSvmKernelTypeCount - 1));
    settings.svmKernelType = defaults.svmKernelType;
  }
  return reset;
}
