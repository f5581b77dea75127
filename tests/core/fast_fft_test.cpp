/*
 * Checks the forward and inverse transforms of FFT against hand-worked results and against
 * Armadillo, on power-of-two, empty, single-sample and other lengths, and checks the table cffti
 * writes. The forward transform uses the positive exponent and no scaling. The inverse uses the
 * negative exponent and divides by n. A true second argument keeps only the first n/2 bins.
 */
#include <gtest/gtest.h>

#include <armadillo>
#include <complex>
#include <stdexcept>
#include <vector>

#include "core/fast_fft.h"

namespace {

using cf = std::complex<float>;
using cvec = std::vector<cf>;

// The ASSERT returns from this helper on a size mismatch, so elements are only compared for equal
// lengths.
void expectNear(const cvec& actual, const cvec& expected, float tolerance = 1e-6f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    EXPECT_NEAR(actual[k].real(), expected[k].real(), tolerance) << "at " << k;
    EXPECT_NEAR(actual[k].imag(), expected[k].imag(), tolerance) << "at " << k;
  }
}

// Divides the norm of the difference by the norm of the expected vector, both computed in double
// precision.
double relativeError(const cvec& actual, const arma::cx_fvec& expected) {
  const arma::cx_fvec a(actual);
  return arma::norm(arma::cx_dvec(arma::conv_to<arma::cx_dvec>::from(a - expected))) /
         arma::norm(arma::conv_to<arma::cx_dvec>::from(expected));
}

}  // namespace

TEST(FastFft, SmallTransformsUseThePositiveExponent) {
  struct Case {
    cvec in;
    cvec out;
  };
  const cf i(0.0f, 1.0f);
  // For {0,1,0,0}, bin k is e^(+2πik/4) = i^k, giving 1, i, -1, -i; a negative exponent would swap
  // i and -i.
  const Case cases[] = {
      {{1.0f, 2.0f}, {3.0f, -1.0f}},
      {{1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, i, -1.0f, -i}},
  };
  for (const Case& c : cases) {
    expectNear(FFT::fast_omp_fft(c.in, false), c.out);
    expectNear(FFT::fast_omp_ifft(c.out), c.in);
  }
}

TEST(FastFft, MatchesArmadilloOnRandomPowerOfTwoInputs) {
  arma::arma_rng::set_seed(7);
  for (int n : {2, 4, 8, 16, 64, 256, 1024, 4096}) {
    SCOPED_TRACE(n);
    const arma::cx_fvec x(arma::randn<arma::fvec>(n), arma::randn<arma::fvec>(n));
    const cvec input = arma::conv_to<cvec>::from(x);
    // Armadillo's forward transform has the negative exponent, its inverse the positive one.
    EXPECT_LT(relativeError(FFT::fast_omp_fft(input, false), arma::cx_fvec(arma::ifft(x) * static_cast<float>(n))), 1e-4);
    EXPECT_LT(relativeError(FFT::fast_omp_ifft(input), arma::cx_fvec(arma::fft(x) / static_cast<float>(n))), 1e-4);
    // A round trip returns the input because only the inverse divides by n.
    expectNear(FFT::fast_omp_ifft(FFT::fast_omp_fft(input, false)), input, 1e-4f);
  }
}

TEST(FastFft, HalfKeepsTheFirstHalf) {
  const cvec x{1.0f, -2.0f, 3.5f, 0.25f, {0.0f, 1.0f}, 2.0f, -1.0f, 4.0f};
  // With n = 8 and half set, only bins 0 to 3 of the full transform come back.
  const cvec full = FFT::fast_omp_fft(x, false);
  expectNear(FFT::fast_omp_fft(x, true), cvec(full.begin(), full.begin() + 4));
}

TEST(FastFft, LengthsOutsideThePowersOfTwo) {
  EXPECT_TRUE(FFT::fast_omp_fft({}, false).empty());
  EXPECT_TRUE(FFT::fast_omp_fft({}, true).empty());
  EXPECT_TRUE(FFT::fast_omp_ifft({}).empty());
  // A single sample is its own transform.
  EXPECT_EQ(FFT::fast_omp_fft({cf(2.0f, -1.0f)}, false), cvec{cf(2.0f, -1.0f)});
  // Half of one sample is zero bins, so the half transform is empty.
  EXPECT_TRUE(FFT::fast_omp_fft({cf(2.0f, -1.0f)}, true).empty());
  EXPECT_EQ(FFT::fast_omp_ifft({cf(2.0f, -1.0f)}), cvec{cf(2.0f, -1.0f)});
  // Lengths 3, 6 and 12 are not powers of two, so both transforms refuse them.
  for (std::size_t n : {3u, 6u, 12u}) {
    EXPECT_THROW(FFT::fast_omp_fft(cvec(n), false), std::invalid_argument);
    EXPECT_THROW(FFT::fast_omp_ifft(cvec(n)), std::invalid_argument);
  }
}

TEST(FastFft, TwiddleTable) {
  std::vector<double> w(8);
  FFT::cffti(8, w.data());
  const double h = std::sqrt(0.5);
  // cffti(8) writes cos and sin of 2πk/8 for k = 0..3, interleaved; for example, k = 3 gives (-√½,
  // √½).
  const std::vector<double> expected{1.0, 0.0, h, h, 0.0, 1.0, -h, h};
  for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[i], 1e-15);
}
