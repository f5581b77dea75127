/*
 * Chooses among candidate lists of coupling pairs by spectrum magnitude, and collects pairs that
 * agree with the first pair of their own list. peakSelection gathers every frequency of every
 * candidate into one vector, so getAbsAt runs once. It then scores each list by reading that
 * vector through a shared cursor. getPeaksIntersection keeps, from each list, the pairs within one
 * hundredth of a hertz of that list's first pair. It then sorts them and drops exact duplicates.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "processing/processor.h"

namespace {

// A frequency in hundredths of a hertz, halves rounded away from zero.
long hundredths(float f) { return std::lround(f * 100.0f); }

// Example: 1.231 and 1.239 give 123 and 124, which agree; 1.234 and 1.246 give 123 and 125, which
// do not.
bool withinOneHundredth(float a, float b) { return std::labs(hundredths(a) - hundredths(b)) <= 1; }

}  // namespace

JCouplingList Processor::peakSelection(Spectrum spectrum, std::vector<JCouplingList> candidates) {
  if (candidates.empty()) return {};
  // Every member's magnitude, interpolated in one pass over the spectrum, in list and pair order.
  std::vector<float> members;
  for (const JCouplingList& list : candidates) {
    for (const auto& [lower, upper] : list) {
      members.push_back(lower);
      members.push_back(upper);
    }
  }
  const std::vector<float> magnitudes = spectrum.getAbsAt(members);
  std::size_t next = 0;
  // next carries over between calls, so the lists must be scored once each, in candidate order,
  // matching the order in which members was filled.
  const auto score = [&](const JCouplingList& list) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < list.size(); ++k, next += 2) sum = (sum + magnitudes[next]) + magnitudes[next + 1];
    return sum;
  };
  std::size_t best = 0;
  float bestScore = score(candidates.front());
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const float s = score(candidates[i]);
    // Strict > keeps the earlier candidate on a tie; an empty list scores 0.
    if (s > bestScore) {
      best = i;
      bestScore = s;
    }
  }
  return candidates[best];
}

JCouplingList Processor::getPeaksIntersection(std::vector<JCouplingList> lists) {
  if (lists.empty()) return {};
  // A single empty list empties the whole result.
  if (std::any_of(lists.begin(), lists.end(), [](const JCouplingList& l) { return l.empty(); })) return {};

  JCouplingList agreeing;
  for (const JCouplingList& list : lists) {
    // Each list is compared only with its own first pair, which therefore always joins the result.
    const JCouplingPair& ref = list.front();
    for (const JCouplingPair& pair : list) {
      if (withinOneHundredth(pair.first, ref.first) && withinOneHundredth(pair.second, ref.second)) {
        agreeing.push_back(pair);
      }
    }
  }
  std::stable_sort(agreeing.begin(), agreeing.end(), [](const JCouplingPair& a, const JCouplingPair& b) {
    if (a.first < b.first) return true;
    if (b.first < a.first) return false;
    return a.second < b.second;
  });
  const auto same = [](const JCouplingPair& a, const JCouplingPair& b) {
    return a.first == b.first && a.second == b.second;
  };
  // Only exactly equal pairs are merged; near pairs from different lists both stay.
  agreeing.erase(std::unique(agreeing.begin(), agreeing.end(), same), agreeing.end());
  return agreeing;
}
