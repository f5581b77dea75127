/*
 * Learns each feature's lowest and highest training value, then maps values of that feature onto
 * them linearly.
 */
#include "analysis/feature_scaling.h"

#include <algorithm>

FeatureScaling::FeatureScaling(const std::vector<std::vector<float>>& rows, std::size_t width)
    : lowest_(width), highest_(width) {
  for (std::size_t j = 0; j < width; ++j) {
    const auto [lowest, highest] = std::minmax_element(rows.begin(), rows.end(), [j](const auto& a, const auto& b) {
      return a[j] < b[j];
    });
    lowest_[j] = (*lowest)[j];
    highest_[j] = (*highest)[j];
  }
}

double FeatureScaling::scaled(std::size_t j, double value) const {
  const double span = highest_[j] - lowest_[j];
  // The negated test also catches a NaN span; lowest 2, highest 6, value 4 gives -1 + 2·2/4 = 0.
  if (!(span > 0.0)) return 0.0;
  return -1.0 + 2.0 * (value - lowest_[j]) / span;
}
