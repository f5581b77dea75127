#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "core/settings.h"

// Pure numeric helpers of the spectrum records and the processing stages. A "first maximum"
// (minimum) is found by a left-to-right scan that replaces its candidate only on a strictly
// greater (smaller) value.
namespace Math {

// Indices of v ordered so that v ascends along them (stable).
template <typename T>
std::vector<std::uint64_t> sort_indexes(const std::vector<T>& v) {
  std::vector<std::uint64_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), std::uint64_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&v](std::uint64_t a, std::uint64_t b) { return v[a] < v[b]; });
  return idx;
}

// Median of a copy of v; an empty v throws std::out_of_range.
template <typename T>
T median(std::vector<T> v) {
  if (v.empty()) throw std::out_of_range("median of an empty vector");
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  if (n % 2 == 1) return v.at(n / 2);
  return (v.at(n / 2 - 1) + v.at(n / 2)) * T(0.5);
}

int sign(float x);
// Index of the element at or below x and closest to it (the first of equal ones); -1 when none.
int findNearestNeighbourIndex(float x, std::vector<float> v);
// Triangle-times-cosine weight per frequency, with the optional 50 Hz comb; reads
// weightFuncStretch and douse50Hz of the given settings.
std::vector<float> getWeightFunction(std::vector<float> freqs, float gain, float offset, const Settings& settings);
std::vector<int> findSignChanges(std::vector<float> v);
// count values from start by the step (end - start) / count; end itself is excluded.
std::vector<float> linspace(float start, float end, int count);
std::vector<float> getConvolution(int n, float a);
// Raised cosine (cos(pi x) + 1 - c) / (2 - c) over the grid, with c = cos(-pi a) + 1, so that
// the value at -a is 0.
std::vector<float> raisedCosine(const std::vector<float>& grid, float a);
// "Same" convolution of x with kernel (Math::sameConvolution: the direct sum, or transforms for long
// work); unless peak is -1 the result is rescaled so that its first maximum equals peak.
std::vector<float> convolve(std::vector<float> x, std::vector<float> kernel, float peak);
std::vector<float> mexican_hat_wavelet(int n, float a);
std::vector<std::vector<float>> mat_to_std_vec(arma::Mat<double>& m);
// One row per width: the "same" convolution of data with a Ricker wavelet of that width. A
// negative (or NaN) width throws std::invalid_argument before any row is computed.
std::vector<std::vector<float>> cwt(std::vector<float> data, std::vector<float> widths);
arma::Col<float> fftfreq(int n, double rate);
double gauss(double s, double x);
std::vector<float> gaussKernel(int n, double s);
double fit_slope(arma::Col<float> x, arma::Col<float> y);
// Truncation toward zero; a value that is not finite or lies outside the range of int gives the
// smallest int.
int truncateToInt(double v);

}  // namespace Math
