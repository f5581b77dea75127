#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/pipeline_data.h"
#include "core/settings.h"
#include "core/spectrum.h"

// Moves each member of each pair onto a nearby maximum of spectrum (or, without one, onto the
// flattest point of its half window) on its side of the spectral-line band, drops near-duplicate
// and asymmetric pairs and widens the first pair by one frequency step. From the second position
// on the pairs are given back as they were passed in. A pair with a member that has no place on
// the spectrum (no maximum in its window and no point in its half window on its side, or a half
// window that reaches the spectrum's last point) is left out; `leftOut`, when given, then receives
// why, in words the user can act on (the application places pairs on the original spectrum).
JCouplingList alignPeaks(JCouplingList pairs, Spectrum spectrum, JCouplingPair spectralLine, const Settings& settings,
                         std::string* leftOut = nullptr);

// source[indices[k]] for every k, with checked access.
template <typename T>
std::vector<T> getAtIdx(std::vector<T> source, std::vector<int> indices) {
  std::vector<T> out;
  out.reserve(indices.size());
  for (const int i : indices) out.push_back(source.at(static_cast<std::size_t>(i)));
  return out;
}
