#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace Math {

// Euclidean distance over the indices of a, summed in double in index order; b must be at least
// as long as a.
template <typename T>
T euclidean_dist(std::vector<T> a, std::vector<T> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b.at(i));
    sum += d * d;
  }
  return static_cast<T>(std::sqrt(sum));
}

}  // namespace Math
