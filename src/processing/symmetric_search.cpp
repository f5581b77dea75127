#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <numeric>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/custom_math.h"
#include "processing/jcouplings.h"
#include "processing/processor.h"

namespace {

// Magnitude per peak, keyed by the peak frequency in thousandths of a hertz.
using MagnitudeTable = std::map<int, float>;

// Thousandths of a hertz, truncated toward zero.
int frequencyKey(float f) { return static_cast<int>(f * 1000.0f); }

// Orders positions by falling weight, the later position first among equal weights.
template <typename Weight>
void sortByFallingWeight(std::vector<int>& positions, Weight weight) {
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
    const float wa = weight(a);
    const float wb = weight(b);
    if (wa > wb) return true;
    if (wb > wa) return false;
    return a > b;
  });
}

// The `count` strongest peaks of a side, strongest first; of equal magnitudes the later
// (higher-frequency) peak first. A side with fewer peaks keeps all of them.
std::vector<float> strongestOfSide(const std::vector<float>& side, const MagnitudeTable& magnitudes, int count) {
  std::vector<int> positions(side.size());
  std::iota(positions.begin(), positions.end(), 0);
  sortByFallingWeight(
      positions, [&](int k) { return magnitudes.at(frequencyKey(side[static_cast<std::size_t>(k)])); });
  positions.resize(std::min(positions.size(), static_cast<std::size_t>(std::max(count, 0))));
  return getAtIdx(side, positions);
}

// Orders a side by falling magnitude in its own table.
void sortSide(std::vector<float>& side, const MagnitudeTable& table) {
  std::stable_sort(side.begin(), side.end(),
                   [&](float a, float b) { return table.at(frequencyKey(a)) > table.at(frequencyKey(b)); });
}

// The first of the peaks with the largest magnitude in table.
float strongestIn(const std::vector<float>& peaks, const MagnitudeTable& table) {
  float best = peaks.at(0);
  for (const float x : peaks) {
    if (table.at(frequencyKey(x)) > table.at(frequencyKey(best))) best = x;
  }
  return best;
}

// Negative peaks within maxPeakDiff of p by absolute frequency, the `count` nearest first (of two
// equally near ones the later in side order first).
std::vector<float> nearestCandidates(float p, const std::vector<float>& negatives, float maxPeakDiff, int count) {
  std::vector<float> candidates;
  for (const float n : negatives) {
    if (std::fabs(std::fabs(p) - std::fabs(n)) <= maxPeakDiff) candidates.push_back(n);
  }
  std::vector<int> positions(candidates.size());
  std::iota(positions.begin(), positions.end(), 0);
  // Nearest first is the falling order of the negated distance.
  sortByFallingWeight(
      positions,
      [&](int k) { return -std::fabs(std::fabs(p) - std::fabs(candidates[static_cast<std::size_t>(k)])); });
  positions.resize(std::min(positions.size(), static_cast<std::size_t>(std::max(count, 0))));
  return getAtIdx(candidates, positions);
}

}  // namespace

JCouplingList Processor::symmetry_findJCouplings(Spectrum reference, Spectrum searched, JCouplingPair spectralLine,
                                                 const Settings& settings) {
  const std::vector<float> peaks = findPeaks(searched, false, true);
  const int n = std::min(settings.numPrimaryPeaks, static_cast<int>(peaks.size()));
  const int half = n / 2;
  const int quarter = n / 4;

  // Split the peaks outside the band by side (0 Hz counts as positive). Their magnitudes are
  // interpolated in one pass: one lookup per peak would copy the spectrum once per peak.
  std::vector<float> outside;
  for (const float x : peaks) {
    if (!(spectralLine.first < x && x < spectralLine.second)) outside.push_back(x);
  }
  const std::vector<float> outsideMagnitudes = searched.getAbsAt(outside);
  MagnitudeTable magnitudes;
  std::vector<float> negatives;
  std::vector<float> positives;
  for (std::size_t k = 0; k < outside.size(); ++k) {
    const float x = outside[k];
    (Math::sign(x) == -1 ? negatives : positives).push_back(x);
    magnitudes[frequencyKey(x)] = outsideMagnitudes[k];
  }
  negatives = strongestOfSide(negatives, magnitudes, half);
  positives = strongestOfSide(positives, magnitudes, half);

  MagnitudeTable negativeTable;
  MagnitudeTable positiveTable;
  if (n >= 2) {
    for (const float x : negatives) negativeTable[frequencyKey(x)] = magnitudes.at(frequencyKey(x));
    for (const float x : positives) positiveTable[frequencyKey(x)] = magnitudes.at(frequencyKey(x));
  }
  sortSide(positives, positiveTable);
  sortSide(negatives, negativeTable);

  // Every positive peak joins the group of the strongest of its nearest negative peaks.
  std::map<int, std::vector<float>> groups;
  for (const float p : positives) {
    const std::vector<float> nearest = nearestCandidates(p, negatives, settings.maxPeakDiff, quarter);
    if (nearest.empty()) continue;
    const float best = strongestIn(nearest, negativeTable);
    groups[frequencyKey(best)].push_back(p);
    spdlog::info("Best match for {} is {}", p, best);
  }

  JCouplingList pairs;
  for (const auto& [key, group] : groups) {
    pairs.emplace_back(static_cast<float>(key) / 1000.0f, strongestIn(group, positiveTable));
  }
  return alignPeaks(pairs, reference, spectralLine, settings);
}
