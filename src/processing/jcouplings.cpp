#include "processing/jcouplings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/custom_math.h"
#include "processing/processor.h"

namespace {

bool contains(const std::vector<float>& values, float x) {
  return std::find(values.begin(), values.end(), x) != values.end();
}

// One side of the spectral-line band: the lower side holds frequencies at or below the band's
// lower edge, the upper side those at or above its upper edge.
struct BandSide {
  bool lower;
  float edge;
  bool holds(float f) const { return lower ? f <= edge : f >= edge; }
};

// Frequency of the flattest point (smallest |slope|) within half the window around value, or
// nothing when that half window holds no point of the spectrum on its side, or reaches the
// spectrum's last point (which has no slope of its own): `missing` then says so.
std::optional<float> flattestPoint(float value, float window, BandSide side, const std::vector<float>& freqs,
                                   const std::vector<float>& slopes, std::string& missing) {
  const double half = static_cast<double>(window) * 0.5;
  const auto lo = static_cast<float>(static_cast<double>(value) - half);
  const auto hi = static_cast<float>(static_cast<double>(value) + half);
  std::vector<std::size_t> inWindow;
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    if (lo <= freqs[i] && freqs[i] <= hi && side.holds(freqs[i])) inWindow.push_back(i);
  }
  if (std::any_of(inWindow.begin(), inWindow.end(), [&](std::size_t i) { return i >= slopes.size(); })) {
    missing = fmt::format("the original spectrum ends within {:.3g} Hz of the peak at {:.2f} Hz, where a pair's member "
                          "is placed; a smaller 'Peak align window' in the Settings tab keeps that search within it",
                          half, value);
    return std::nullopt;
  }
  if (inWindow.empty()) {
    missing = fmt::format("the original spectrum has no point within {:.3g} Hz of the peak at {:.2f} Hz on its side of "
                          "the main line to place a pair's member on",
                          half, value);
    if (freqs.size() >= 2) {
      missing += fmt::format(" (its points lie {:.3g} Hz apart; a larger 'Zero extension power' in the Settings tab "
                             "puts them closer together)",
                             freqs[1] - freqs[0]);
    }
    return std::nullopt;
  }
  std::size_t best = inWindow.front();
  for (const std::size_t i : inWindow) {
    if (std::fabs(slopes[i]) < std::fabs(slopes[best])) best = i;
  }
  return freqs[best];
}

// Moves value onto the maximum within the window on its side of the band, judged by the distance
// to the maximum's whole-hertz part; without such a maximum onto the flattest nearby point, if any.
std::optional<float> alignMember(float value, float window, BandSide side, const std::vector<float>& maxima,
                                 const std::vector<float>& freqs, const std::vector<float>& slopes,
                                 std::string& missing) {
  const float lo = value - window;
  const float hi = value + window;
  bool found = false;
  float best = 0.0f;
  float bestDistance = 0.0f;
  for (const float x : maxima) {
    if (!side.holds(x) || !(lo <= x && x <= hi)) continue;
    const float distance = std::fabs(value - static_cast<float>(static_cast<std::int32_t>(x)));
    if (!found || distance < bestDistance) {
      found = true;
      best = x;
      bestDistance = distance;
    }
  }
  if (found) return best;
  return flattestPoint(value, window, side, freqs, slopes, missing);
}

// Slope of the magnitude at the grid point at or below x; outside the axis the access fails.
float slopeAt(float x, const std::vector<float>& freqs, const std::vector<float>& slopes) {
  return slopes.at(static_cast<std::size_t>(Math::findNearestNeighbourIndex(x, freqs)));
}

// Takes the N strongest peaks out of peaks, strongest first; equal magnitudes go in list order.
std::vector<float> takeStrongest(std::vector<float>& peaks, std::vector<float>& magnitudes, int n) {
  std::vector<float> strong;
  strong.reserve(static_cast<std::size_t>(n));  // a negative count is a length error
  for (int taken = 0; taken < n; ++taken) {
    float runningMax = 0.0f;
    std::size_t position = 0;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
      if (magnitudes[k] > runningMax) {
        runningMax = magnitudes[k];
        position = k;
      }
    }
    strong.push_back(peaks.at(position));
    peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(position));
    magnitudes.erase(magnitudes.begin() + static_cast<std::ptrdiff_t>(position));
  }
  return strong;
}

}  // namespace

std::vector<float> Processor::findDerivative(Spectrum spectrum) {
  const std::vector<float> magnitudes = spectrum.getAbsValues();
  std::vector<float> derivative;
  if (magnitudes.size() < 2) return derivative;
  derivative.reserve(magnitudes.size() - 1);
  for (std::size_t i = 1; i < magnitudes.size(); ++i) {
    derivative.push_back((magnitudes[i] - magnitudes[i - 1]) / (spectrum.freqs.at(i) - spectrum.freqs.at(i - 1)));
  }
  return derivative;
}

std::vector<float> Processor::findPeaks(Spectrum spectrum, bool minima, bool strict) {
  const std::vector<float> d = findDerivative(spectrum);
  std::vector<float> peaks;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const float before = d[i - 1];
    const float after = d[i];
    bool reported = false;
    if (minima) {
      reported = strict ? (before < 0.0f && after > 0.0f) : (before <= 0.0f && after >= 0.0f);
    } else {
      reported = strict ? (before > 0.0f && after < 0.0f) : (before >= 0.0f && after <= 0.0f);
    }
    if (reported) peaks.push_back(spectrum.freqs.at(i));
  }
  return peaks;
}

JCouplingList Processor::findJCouplings(Spectrum reference, Spectrum searched, JCouplingPair spectralLine,
                                        const Settings& settings, std::string* leftOut) {
  std::vector<float> peaks = findPeaks(searched, false, true);
  const int n = std::min(settings.numPrimaryPeaks, static_cast<int>(peaks.size()));
  std::vector<float> magnitudes = abs(searched.getAt(peaks));
  const std::vector<float> strong = takeStrongest(peaks, magnitudes, n);

  JCouplingList pairs;
  std::vector<float> used;
  for (std::size_t i = 0; i < strong.size(); ++i) {
    const float f = strong[i];
    if (contains(used, f)) continue;

    // Partner: the other strong peak nearest by absolute frequency (the first on ties).
    bool hasPartner = false;
    float p = 0.0f;
    float nearest = 0.0f;
    for (std::size_t j = 0; j < strong.size(); ++j) {
      if (j == i) continue;
      const float distance = std::fabs(std::fabs(strong[j]) - std::fabs(f));
      if (!hasPartner || distance < nearest) {
        hasPartner = true;
        p = strong[j];
        nearest = distance;
      }
    }
    if (!hasPartner || contains(used, p)) continue;
    if (std::fabs(f) + std::fabs(p) < settings.minNeighbourDist) continue;
    if (Math::sign(f) == Math::sign(p)) continue;
    if (!(std::fabs(std::fabs(f) - std::fabs(p)) <= settings.maxPeakDiff)) continue;

    pairs.emplace_back(p < f ? p : f, p < f ? f : p);
    used.push_back(f);
    used.push_back(p);
  }

  JCouplingList aligned = alignPeaks(pairs, reference, spectralLine, settings, leftOut);
  std::stable_sort(aligned.begin(), aligned.end(), [](const JCouplingPair& a, const JCouplingPair& b) {
    return std::fabs(a.first - a.second) > std::fabs(b.first - b.second);
  });
  return aligned;
}

JCouplingList alignPeaks(JCouplingList pairs, Spectrum spectrum, JCouplingPair spectralLine, const Settings& settings,
                         std::string* leftOut) {
  const JCouplingList input = pairs;
  const std::vector<float> maxima = Processor::findPeaks(spectrum, false, true);
  const float window = settings.peakAlignWindow;
  const std::vector<float> slopes = Processor::findDerivative(spectrum);
  const std::vector<float>& freqs = spectrum.freqs;
  const BandSide lowerSide{true, spectralLine.first};
  const BandSide upperSide{false, spectralLine.second};

  // A pair one of whose members has no place on the spectrum is left out before the pairs are
  // compared, as if it had not been found.
  std::vector<bool> removed(pairs.size(), false);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::string missing;
    const std::optional<float> first = alignMember(pairs[i].first, window, lowerSide, maxima, freqs, slopes, missing);
    const std::optional<float> second =
        first ? alignMember(pairs[i].second, window, upperSide, maxima, freqs, slopes, missing) : std::nullopt;
    if (!first || !second) {
      spdlog::warn("J-coupling pair ({}, {}) left out: {}", pairs[i].first, pairs[i].second, missing);
      if (leftOut != nullptr) *leftOut = missing;
      removed[i] = true;
      continue;
    }
    pairs[i] = {*first, *second};
  }

  // Near-duplicate pairs lose the one on the steeper slope (a true peak sits where the slope is
  // flat); a pair whose members are not mirrored within maxPeakDiff is dropped while it is
  // compared with another pair.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (removed[i]) continue;
    for (std::size_t j = 0; j < pairs.size(); ++j) {
      if (j == i || removed[j]) continue;
      const JCouplingPair& p = pairs[i];
      const JCouplingPair& q = pairs[j];
      const float d1 = std::fabs(p.first - q.first);
      const float d2 = std::fabs(p.second - q.second);
      if (d1 <= settings.minNeighbourDist || d2 <= settings.minNeighbourDist) {
        const bool byFirst = d1 > d2;
        const float slopeQ = slopeAt(byFirst ? q.first : q.second, freqs, slopes);
        const float slopeP = slopeAt(byFirst ? p.first : p.second, freqs, slopes);
        if (std::fabs(slopeQ) > std::fabs(slopeP)) {
          removed[j] = true;
        } else {
          removed[i] = true;
        }
      }
      if (std::fabs(std::fabs(p.first) - std::fabs(p.second)) >= settings.maxPeakDiff) removed[i] = true;
    }
    const float step = freqs.at(1) - freqs.at(0);
    pairs[i].first -= step;
    pairs[i].second += step;
  }

  JCouplingList kept;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!removed[i]) kept.push_back(pairs[i]);
  }
  // Only the leading pair keeps its aligned position; the others are given back as passed in.
  for (std::size_t k = 1; k < kept.size(); ++k) kept[k] = input.at(k);
  return kept;
}
