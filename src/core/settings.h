#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

#include "core/bounded_text.h"

// The most bytes each text of the settings file may hold. The file's reader reads no more of a
// longer text (see BoundedText) and treats it as a value that no setting takes.
inline constexpr std::size_t kMaxTimeUnitsBytes = 16;          // a key of timeScales: a few letters
inline constexpr std::size_t kMaxConditionNameBytes = 256;     // a caption of the conditions table
inline constexpr std::size_t kMaxConditionTargetBytes = 2047;  // what the conditions tab's field holds

// Processing, matching and display options. A default-constructed record holds the defaults;
// "Reset settings" assigns such a record.
struct Settings {
  std::string timeUnits = "s";
  int firstNSignals = -1;
  int numPrimaryPeaks = 4;
  int zeroExtensionPower = 5;
  int peakAlignSampling = 3;
  int numWaveletWeights = 10;
  int knnK = 1;
  float peakAlignWindow = 1.2f;
  float minNeighbourDist = 2.0f;
  float maxPeakDiff = 1.0f;
  float convStretch = 1.0f;
  float weightFuncStretch = 2.7f;
  float baseFrequency = 1924.0f;
  float meanStdThreshold = -0.1f;
  bool symmetricSearch = false;
  bool centralApodization = true;
  bool douse50Hz = true;
  bool alignMainPeaks = false;
  bool fastZeroExtension = true;
  bool linkXAxes = true;
  bool linkYAxes = true;
  bool godMode = false;
  bool keepSignals = true;
  float autoFilteringThreshold = 700.0f;
  bool autoFilteringRate = true;
  int svmKernelType = 1;

  bool operator==(const Settings&) const = default;

  // The stored order of the settings file; files written earlier depend on it. The bools
  // symmetricSearch..godMode come before svmKernelType, meanStdThreshold is stored twice (the
  // second copy wins on reading) and fastZeroExtension is never stored.
  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & boundedText(timeUnits, kMaxTimeUnitsBytes);
    ar & firstNSignals;
    ar & numPrimaryPeaks;
    ar & zeroExtensionPower;
    ar & peakAlignSampling;
    ar & numWaveletWeights;
    ar & knnK;
    ar & peakAlignWindow;
    ar & minNeighbourDist;
    ar & maxPeakDiff;
    ar & convStretch;
    ar & weightFuncStretch;
    ar & baseFrequency;
    ar & meanStdThreshold;
    ar & symmetricSearch;
    ar & centralApodization;
    ar & douse50Hz;
    ar & linkXAxes;
    ar & linkYAxes;
    ar & godMode;
    ar & svmKernelType;
    ar & keepSignals;
    ar & meanStdThreshold;
    ar & alignMainPeaks;
    ar & autoFilteringRate;
    ar & autoFilteringThreshold;
  }
};

// An inclusive acceptance range for one measured property.
template <typename T>
class RangeCondition {
 public:
  T lower{};
  T upper{};
  std::string name;
  bool active = false;

  bool operator==(const RangeCondition&) const = default;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & lower;
    ar & upper;
    ar & boundedText(name, kMaxConditionNameBytes);
    ar & active;
  }
};

// A required value for one measured property.
template <typename T>
class EqualCondition {
 public:
  T target{};
  std::string name;
  bool active = false;

  bool operator==(const EqualCondition&) const = default;

  // True exactly when the condition is active and `value` equals `target`, ignoring ASCII case.
  bool check(const T& value) const;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & boundedText(target, kMaxConditionTargetBytes);
    ar & boundedText(name, kMaxConditionNameBytes);
    ar & active;
  }
};

template <>
inline bool EqualCondition<std::string>::check(const std::string& value) const {
  const auto sameFolded = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
  return active && std::equal(value.begin(), value.end(), target.begin(), target.end(), sameFolded);
}

struct ConditionsSettings {
  RangeCondition<float> t2Relaxation{0.0f, 1.0f, "T2 relaxation time, ms", false};
  RangeCondition<float> jCoupling{0.0f, 1.0f, "J-Coupling", false};
  RangeCondition<float> integralIntensity{0.0f, 1.0f, "Itengral intensivity", false};
  RangeCondition<float> normIntegralIntensity{0.0f, 1.0f, "Normalized Itengral intensivity", false};
  RangeCondition<float> similarityRate{0.0f, 100.0f, "Simmilarity rate", false};
  EqualCondition<std::string> moleculeRecognition{"", "Molecule recognition result", false};

  bool operator==(const ConditionsSettings&) const = default;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & t2Relaxation;
    ar & jCoupling;
    ar & integralIntensity;
    ar & normIntegralIntensity;
    ar & similarityRate;
    ar & moleculeRecognition;
  }
};
