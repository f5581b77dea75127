#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "core/settings.h"

// The range that the settings tab's slider allows for a numeric setting, and the setting's name as
// the tab shows it. The settings file's loader brings every value it reads into the same range, so
// a damaged file cannot hand the processing a value that no slider could set.
template <typename T>
struct SettingRange {
  T Settings::*field;
  const char* name;
  T min;
  T max;
};

inline constexpr std::array<SettingRange<int>, 6> kIntSettingRanges{{
    {&Settings::firstNSignals, "First N signals", -1, 700},
    {&Settings::numPrimaryPeaks, "Num primary peaks", 2, 20},
    {&Settings::zeroExtensionPower, "Zero extesion power (10^x)", 0, 10},
    {&Settings::peakAlignSampling, "Peak align sampling", 1, 10},
    {&Settings::numWaveletWeights, "Num wavelet weights", 2, 50},
    {&Settings::knnK, "KNN classificator k value", 1, 7},
}};

inline constexpr std::array<SettingRange<float>, 7> kFloatSettingRanges{{
    {&Settings::peakAlignWindow, "Peak align window", 0.01f, 3.0f},
    {&Settings::minNeighbourDist, "Min neighbour dist", 0.01f, 10.0f},
    {&Settings::maxPeakDiff, "Peak max abs diff", 0.01f, 10.0f},
    {&Settings::convStretch, "Conv stretching", -3.0f, 3.0f},
    {&Settings::weightFuncStretch, "Weight func stretching", 0.25f, 8.0f},
    {&Settings::baseFrequency, "Base frequency", 1700.0f, 2000.0f},
    {&Settings::meanStdThreshold, "Mean deviation threshold (Hz)", -1.0f, 5.0f},
}};

// The range of `field`, found while compiling: a field without a range does not compile.
template <typename T>
consteval SettingRange<T> settingRange(T Settings::*field) {
  const auto& ranges = []() -> const auto& {
    if constexpr (std::is_same_v<T, int>) return kIntSettingRanges;
    else return kFloatSettingRanges;
  }();
  for (const SettingRange<T>& range : ranges) {
    if (range.field == field) return range;
  }
  throw "no range for this setting";
}

// Brings every field that has a range into it: a value beyond an end becomes that end, and a
// float that is not a number the lower end. Returns what was changed, one entry per field, for
// example "Peak max abs diff 27 became 10 (it takes 0.01 to 10)"; empty when every value was in
// its range.
std::vector<std::string> clampToRanges(Settings& settings);

// libsvm's kernels that apply to feature rows: 0 linear, 1 polynomial, 2 radial, 3 sigmoid.
inline constexpr int kSvmKernelTypeCount = 4;

// Gives every setting that takes one of a fixed set of values (the time units, a key of
// timeScales, and the SVM kernel type) its default when it holds any other value. Returns what was
// reset, one entry per field, for example "Time units \"ts\" became \"s\" (it takes \"s\" or
// \"us\")"; empty when every value was known. A text is quoted as quotedPrefix quotes it.
std::vector<std::string> resetUnknownChoices(Settings& settings);

// Gives its default to every text of the conditions that is longer than its bound
// (kMaxConditionNameBytes, kMaxConditionTargetBytes), holds a NUL byte, or is not UTF-8 of
// characters up to U+FFFF: the conditions tab could not show it as it is, and an edit would change
// more than what the user typed. Returns what was reset, one entry per text, for example
// "Condition name \"JJJJ...\" became \"J-Coupling\" (it takes at most 256 bytes)" or "Molecule
// recognition target \"wat?er\" became \"\" (it takes no NUL byte)"; empty when every text was
// one the tab shows as it is.
std::vector<std::string> resetUnusableTexts(ConditionsSettings& conditions);

// How a notice or a log line quotes a text read from a file, however long or odd it is: between
// double quotes, at most its first `shownBytes` bytes (40 by default), each byte that is not
// printable ASCII as '?', and "..." after them when the text is longer.
std::string quotedPrefix(const std::string& text, std::size_t shownBytes = 40);
