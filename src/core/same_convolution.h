#pragma once

#include <cstddef>
#include <vector>

// "Same" convolutions, as long as x: result[i] = full[i + len(kernel) / 2], unscaled.
namespace Math {

// The direct sum. Only the 2 len(x) - 1 kernel values around the kernel's centre can reach x, so
// it takes len(x) * min(len(x), len(kernel)) products at most.
std::vector<float> directSameConvolution(const std::vector<float>& x, const std::vector<float>& kernel);

// The same convolution through FFTW in double precision, whatever its length, in O(n log n) for
// n = len(x): equal to the direct sum within single-precision rounding. A value that is not
// finite spreads to every value of the result (the direct sum confines it to the kernel's reach).
std::vector<float> transformedSameConvolution(const std::vector<float>& x, const std::vector<float>& kernel);

// The direct sum, bit for bit, while it takes at most kDirectSumProducts products; the transforms
// for longer work.
std::vector<float> sameConvolution(const std::vector<float>& x, const std::vector<float>& kernel);

// Products of the direct sum above which the transforms take over (some 20 ms of work; ordinary
// recordings smooth about 10,000 points with kernels of tens of points, far below it).
inline constexpr double kDirectSumProducts = 16.0 * 1024 * 1024;

// The smallest length of at least n whose prime factors are all 2, 3, 5 or 7: the lengths that
// FFTW transforms fastest.
std::size_t smoothTransformLength(std::size_t n);

}  // namespace Math
