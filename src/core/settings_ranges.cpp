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

// Whether the window shows `text`, and writes it back after an edit, byte for byte as it is: UTF-8
// whose characters lie between U+0001 and U+FFFF, none of them a surrogate or written in more
// bytes than it needs. The window's characters hold 16 bits: it shows every other byte sequence as
// U+FFFD and an edit of the text writes that in its place; its texts end at a NUL byte.
bool showableAsStored(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const bool twoBytes = (lead & 0xE0) == 0xC0;
    if (!twoBytes && (lead & 0xF0) != 0xE0) return false;  // a continuation byte, or beyond U+FFFF
    const std::size_t length = twoBytes ? 2 : 3;
    if (text.size() - at < length) return false;
    char32_t character = lead & (twoBytes ? 0x1F : 0x0F);
    for (std::size_t next = at + 1; next < at + length; ++next) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if ((byte & 0xC0) != 0x80) return false;
      character = (character << 6) | (byte & 0x3F);
    }
    if (character < (twoBytes ? 0x80u : 0x800u) || (character >= 0xD800 && character <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// Gives `text` its default when the window cannot show and keep it as it is (see showableAsStored)
// or it is longer than `maxBytes`, and says so as `name`.
void resetUnusable(std::string& text, const std::string& defaultText, std::size_t maxBytes, const char* name,
                   std::vector<std::string>& reset) {
  std::string takes;
  if (text.size() > maxBytes) takes = fmt::format("at most {} bytes", maxBytes);
  else if (text.find('\0') != std::string::npos) takes = "no NUL byte";
  else if (!showableAsStored(text)) takes = "only UTF-8 characters up to U+FFFF";
  else return;
  reset.push_back(
      fmt::format("{} {} became {} (it takes {})", name, quotedPrefix(text), quotedPrefix(defaultText), takes));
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

std::vector<std::string> resetUnusableTexts(ConditionsSettings& conditions) {
  const ConditionsSettings defaults;
  std::vector<std::string> reset;
  for (const auto member : {&ConditionsSettings::t2Relaxation, &ConditionsSettings::jCoupling,
                            &ConditionsSettings::integralIntensity, &ConditionsSettings::normIntegralIntensity,
                            &ConditionsSettings::similarityRate}) {
    resetUnusable((conditions.*member).name, (defaults.*member).name, kMaxConditionNameBytes, "Condition name",
                   reset);
  }
  EqualCondition<std::string>& recognition = conditions.moleculeRecognition;
  resetUnusable(recognition.name, defaults.moleculeRecognition.name, kMaxConditionNameBytes, "Condition name", reset);
  resetUnusable(recognition.target, defaults.moleculeRecognition.target, kMaxConditionTargetBytes,
                 "Molecule recognition target", reset);
  return reset;
}
