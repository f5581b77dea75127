#include "core/settings_ranges.h"

#include <algorithm>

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

// Gives `text` its default when it is longer than `maxBytes`, and says so as `name`.
void resetOversized(std::string& text, const std::string& defaultText, std::size_t maxBytes, const char* name,
                    std::vector<std::string>& reset) {
  if (text.size() <= maxBytes) return;
  reset.push_back(fmt::format("{} {} became {} (it takes at most {} bytes)", name, quotedPrefix(text),
                              quotedPrefix(defaultText), maxBytes));
  text = defaultText;
}

}  // namespace

std::string quotedPrefix(const std::string& text, std::size_t shownBytes) {
  std::string shown = text.substr(0, shownBytes);
  std::replace_if(shown.begin(), shown.end(), [](unsigned char c) { return c < 0x20 || c > 0x7e; }, '?');
  return fmt::format("\"{}{}\"", shown, text.size() > shownBytes ? "..." : "");
}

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
    // Of a text over its bound, the bytes read beyond it show only as "...".
    reset.push_back(fmt::format("Time units {} became \"{}\" (it takes {})",
                                quotedPrefix(settings.timeUnits, kMaxTimeUnitsBytes), defaults.timeUnits,
                                fmt::join(units, " or ")));
    settings.timeUnits = defaults.timeUnits;
  }
  if (settings.svmKernelType < 0 || settings.svmKernelType >= kSvmKernelTypeCount) {
    reset.push_back(fmt::format("SVM kernel type {} became {} (it takes 0 to {})", settings.svmKernelType,
                                defaults.svmKernelType, kSvmKernelTypeCount - 1));
    settings.svmKernelType = defaults.svmKernelType;
  }
  return reset;
}

std::vector<std::string> resetOversizedTexts(ConditionsSettings& conditions) {
  const ConditionsSettings defaults;
  std::vector<std::string> reset;
  for (const auto member : {&ConditionsSettings::t2Relaxation, &ConditionsSettings::jCoupling,
                            &ConditionsSettings::integralIntensity, &ConditionsSettings::normIntegralIntensity,
                            &ConditionsSettings::similarityRate}) {
    resetOversized((conditions.*member).name, (defaults.*member).name, kMaxConditionNameBytes, "Condition name",
                   reset);
  }
  EqualCondition<std::string>& recognition = conditions.moleculeRecognition;
  resetOversized(recognition.name, defaults.moleculeRecognition.name, kMaxConditionNameBytes, "Condition name", reset);
  resetOversized(recognition.target, defaults.moleculeRecognition.target, kMaxConditionTargetBytes,
                 "Molecule recognition target", reset);
  return reset;
}
