#pragma once

#include <cstdint>
#include <vector>

#include <armadillo>

#include "core/settings.h"

// Pure numeric helpers of the spectrum records and the processing stages. A "first maximum"
// (minimum) is found by a left-to-right scan that replaces its candidate only on a strictly
// greater (smaller) value.
namespace Math {

// Indices of v ordered so that v ascends along them (stable).
template <typename T>
std::vector<std::uint64_t> sort_indexes(const std::vector<T>& v);

// Median of a copy of v; an empty v throws std::out_of_range.
template <typename T>
T median(std::vector<T> v);

int sign(float x);
int findNearestNeighbourIndex(float x, std::vector<float> v);
// Triangle-times-cosine weight per frequency, with the optional 50 Hz comb; reads
// weightFuncStretch and douse50Hz of the given settings.
std::vector<float> getWeightFunction(std::vector<float> freqs, float gain, float offset, const Settings& settings);
std::vector<int> findSignChanges(std::vector<float> v);
std::vector<float> linspace(float start, float end, int count);
std::vector<float> getConvolution(int n, float a);
// "Same" convolution of x with kernel; unless peak is -1 the result is rescaled so that its first
// maximum equals peak.
std::vector<float> convolve(std::vector<float> x, std::vector<float> kernel, float peak);
std::vector<float> mexican_hat_wavelet(int n, float a);
std::vector<std::vector<float>> mat_to_std_vec(arma::Mat<double>& m);
std::vector<std::vector<float>> cwt(std::vector<float> data, std::vector<float> widths);
arma::Col<float> fftfreq(int n, double rate);
double gauss(double s, double x);
std::vector<float> gaussKernel(int n, double s);
double fit_slope(arma::Col<float> x, arma::Col<float> y);

}  // namespace Math
