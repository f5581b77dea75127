/*
 * Numeric helpers for signal processing: sampling grids, window and kernel shapes, a wavelet
 * transform, FFT bin frequencies and a least-squares slope. Most take their vectors by value and
 * return new ones. cwt builds each row from mexican_hat_wavelet and linspace; getConvolution
 * chains linspace and raisedCosine.
 */
#include "core/custom_math.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <numbers>

#include "core/same_convolution.h"

namespace Math {

// Truncates toward zero (3.9 gives 3, -3.9 gives -3). NaN and values outside int's range fail the
// test and give int's minimum.
int truncateToInt(double v) {
  constexpr double lowest = static_cast<double>(std::numeric_limits<int>::min()) - 1.0;
  constexpr double highest = static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
  if (!(v > lowest && v < highest)) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int sign(float x) { return x >= 0.0f ? 1 : -1; }

// Picks the closest element that is not above x. Example: x = 5 and v = {1, 4, 6} give differences
// 4, 1 and -1, so the result is 1. It is -1 when no element qualifies.
int findNearestNeighbourIndex(float x, std::vector<float> v) {
  float best = std::numeric_limits<float>::max();
  int index = -1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float d = x - v[i];
    if (d >= 0.0f && d < best) {
      best = d;
      index = static_cast<int>(i);
    }
  }
  return index;
}

std::vector<float> getWeightFunction(std::vector<float> freqs, float gain, float offset, const Settings& settings) {
  std::vector<float> out;
  if (freqs.empty()) return out;
  out.reserve(freqs.size());
  const auto [lo, hi] = std::minmax_element(freqs.begin(), freqs.end());
  // The window falls linearly from 1 at 0 to 0 at halfWidth, shaped by a cosine whose period is
  // set by weightFuncStretch. Values beyond halfWidth get 0.
  const float halfWidth = std::min(std::fabs(*lo), std::fabs(*hi)) / 1.5f;
  const auto k = static_cast<float>(std::numbers::pi / static_cast<double>(settings.weightFuncStretch));
  for (float f : freqs) {
    float w = 0.0f;
    if (!(std::fabs(f) > halfWidth)) w = (1.0f - std::fabs(f) / halfWidth) * cosf((f / halfWidth) * k);
    if (settings.douse50Hz) {
      // Example: f + offset = 102.5 truncates to 102, and 102 % 50 is 2, so the weight is zeroed
      // near that multiple of 50.
      const int r = truncateToInt(f + offset) % 50;
      if (r < 4 || r > 46) w = 0.0f;
    }
    const float weighted = w * gain;
    out.push_back(weighted > 0.0f ? weighted : 0.0f);
  }
  return out;
}

std::vector<int> findSignChanges(std::vector<float> v) {
  std::vector<int> out;
  for (std::size_t i = 1; i < v.size(); ++i) {
    // A zero counts as non-negative. Example: {1, -2, 0} gives {1, 2}.
    if ((v[i - 1] >= 0.0f) != (v[i] >= 0.0f)) out.push_back(static_cast<int>(i));
  }
  return out;
}

std::vector<float> linspace(float start, float end, int count) {
  if (count < 0) throw std::length_error("linspace: negative count");
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(count));
  // The step divides by count, so `end` itself is never reached. Example: (0, 1, 4) gives 0, 0.25,
  // 0.5 and 0.75. Values are accumulated, so rounding adds up along the grid.
  const float step = (end - start) / static_cast<float>(count);
  float value = start;
  for (int i = 0; i < count; ++i) {
    out.push_back(value);
    value += step;
  }
  return out;
}

std::vector<float> raisedCosine(const std::vector<float>& grid, float a) {
  // With c = cos(pi*a) + 1, the shape is 1 at x = 0 and 0 at x = ±a.
  const auto c = static_cast<float>(std::cos(-std::numbers::pi * a) + 1.0);
  const float d = 2.0f - c;
  std::vector<float> out;
  out.reserve(grid.size());
  for (float x : grid) out.push_back(static_cast<float>((std::cos(x * std::numbers::pi) + 1.0 - c) / d));
  return out;
}

std::vector<float> getConvolution(int n, float a) {
  // The check comes first because n = 3 would divide by zero in the next line.
  if (n < 4) return {};
  const int q = 1 / (n - 3);
  return raisedCosine(linspace(-a, static_cast<float>(q) + a, n - 3), a);
}

std::vector<float> convolve(std::vector<float> x, std::vector<float> kernel, float peak) {
  std::vector<float> out = sameConvolution(x, kernel);
  if (peak != -1.0f && !out.empty()) {
    const float largest = *std::max_element(out.begin(), out.end());
    // A peak of -1 leaves the convolution unscaled. Any other value rescales it so that its
    // largest value equals `peak`.
    for (float& v : out) v = v / largest * peak;
  }
  return out;
}

std::vector<float> mexican_hat_wavelet(int n, float a) {
  // A step of n/n = 1 gives positions 0 to n-1, centred on (n-1)/2. Example: n = 5 gives t from -2
  // to 2.
  const std::vector<float> positions = linspace(0.0f, static_cast<float>(n), n);
  const double centre = (n - 1) * 0.5;
  const auto amplitude = static_cast<float>(2.0 / (static_cast<double>(sqrtf(static_cast<float>(3.0 * a))) * 1.3313353638003897));
  const float a2 = a * a;
  std::vector<float> out;
  out.reserve(positions.size());
  for (float k : positions) {
    const double t = k - centre;
    const auto t2 = static_cast<float>(t * t);
    out.push_back((1.0f - t2 / a2) * expf(-t2 / (a2 + a2)) * amplitude);
  }
  return out;
}

std::vector<std::vector<float>> mat_to_std_vec(arma::Mat<double>& m) {
  std::vector<std::vector<float>> out(m.n_rows);
  for (arma::uword r = 0; r < m.n_rows; ++r) {
    out[r].reserve(m.n_cols);
    for (arma::uword c = 0; c < m.n_cols; ++c) out[r].push_back(static_cast<float>(m(r, c)));
  }
  return out;
}

std::vector<std::vector<float>> cwt(std::vector<float> data, std::vector<float> widths) {
  if (widths.empty() || data.empty()) return {};
  for (float w : widths) {
    // The negated test rejects NaN widths as well as negative ones.
    if (!(w >= 0.0f)) throw std::invalid_argument("cwt: wavelet widths must not be negative");
  }
  std::vector<std::vector<float>> rows(widths.size());
  const auto dataLength = static_cast<double>(data.size());
  const auto count = static_cast<std::ptrdiff_t>(widths.size());
  // The kernel is 10 points per unit of width, capped at the data length. Example: 1000 samples
  // with widths {1, 2, 3} give kernels of 10, 20 and 30 points, 60000 multiplications in all, so
  // the loop runs serially.
  const auto kernelPoints = [&](float w) { return truncateToInt(std::min(static_cast<double>(w * 10.0f), dataLength)); };
  // Rows are spread over the threads only when they hold enough work for every thread to take
  // milliseconds; the default few rows of an interpolated spectrum take about as long together.
  constexpr double kParallelMultiplications = 2e7;
  double multiplications = 0.0;
  for (const float w : widths) multiplications += dataLength * std::max(kernelPoints(w), 0);
  std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic) if (multiplications >= kParallelMultiplications)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    // An exception cannot leave an OpenMP loop body. The first one is kept under a critical
    // section and rethrown after the loop.
    try {
      const float w = widths[static_cast<std::size_t>(i)];
      const int points = kernelPoints(w);
      rows[static_cast<std::size_t>(i)] = directSameConvolution(data, mexican_hat_wavelet(points, w));
    } catch (...) {
#pragma omp critical(qnmr_cwt_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return rows;
}

arma::Col<float> fftfreq(int n, double rate) {
  if (n <= 0) throw std::logic_error("fftfreq: the number of samples must be positive");
  arma::Col<float> out(static_cast<arma::uword>(n));
  // Example: n = 4 gives bins 0, 1, -2, -1, and n = 5 gives 0, 1, 2, -2, -1. Each bin is
  // multiplied by rate/n.
  const int positive = (n - 1) / 2 + 1;
  const auto perSample = static_cast<float>(1.0 / n);
  const auto r = static_cast<float>(rate);
  for (int k = 0; k < n; ++k) {
    const int bin = k < positive ? k : k - n;
    out(static_cast<arma::uword>(k)) = static_cast<float>(bin) * perSample * r;
  }
  return out;
}

double gauss(double s, double x) {
  const double twoS = 2.0 * s;
  return std::exp(-x * x / (twoS * twoS)) / std::sqrt(6.283185307179586 * s * s);
}

std::vector<float> gaussKernel(int n, double s) {
  const bool even = n % 2 == 0;
  // An odd n samples -h to h, which is n points. An even n samples n-1 points and repeats the
  // centre. Example: n = 4 and s = 1 give the values at -3, 0, 0 and 3. The outermost samples
  // always lie at ±3s when h > 0.
  const int m = even ? n - 2 : n - 1;
  const int h = m / 2;
  const double step = h > 0 ? 3.0 * s / h : 0.0;
  std::vector<float> out;
  for (int i = h; i >= 1; --i) out.push_back(static_cast<float>(gauss(s, -i * step)));
  out.push_back(static_cast<float>(gauss(s, 0.0)));
  if (even) out.push_back(out.back());
  for (int i = 1; i <= h; ++i) out.push_back(static_cast<float>(gauss(s, i * step)));
  return out;
}

// Least-squares slope computed as (mean(xy) - mean(x)mean(y)) / (mean(x²) - mean(x)²), with the
// sums taken in float. Example: x = {0, 1, 2} and y = {1, 3, 5} give (13/3 - 3) / (5/3 - 1) = 2.
double fit_slope(arma::Col<float> x, arma::Col<float> y) {
  const auto n = static_cast<float>(x.n_elem);
  const float sxy = arma::accu(x % y);
  const float sxx = arma::accu(x % x);
  const float sx = arma::accu(x);
  const float sy = arma::accu(y);
  const auto meanX = static_cast<double>(sx / n);
  return (static_cast<double>(sxy / n) - static_cast<double>(sy / n) * meanX) / (static_cast<double>(sxx / n) - meanX * meanX);
}

}  // namespace Math
