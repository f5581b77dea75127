#pragma once

#include <cstddef>
#include <vector>

// Maps each feature linearly from the range its training rows span onto [-1, 1]; a query is mapped
// with the same range, so it may fall outside. A feature that has one value in every training row
// tells no row from another and maps to 0.
class FeatureScaling {
 public:
  FeatureScaling() = default;
  // The range of each of the `width` values of `rows`; every row holds at least `width` values.
  FeatureScaling(const std::vector<std::vector<float>>& rows, std::size_t width);

  // The number of features that have a range.
  std::size_t width() const { return lowest_.size(); }
  // Feature `j` (below width()) of value `value`, scaled.
  double scaled(std::size_t j, double value) const;

 private:
  std::vector<double> lowest_;
  std::vector<double> highest_;
};
