#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

#include <armadillo>

#include "processing/signal_transform.h"

namespace {

arma::Col<float> randomColumn(arma::uword n, arma::uword nonZero, unsigned seed) {
  arma::arma_rng::set_seed(seed);
  arma::Col<float> v(n, arma::fill::zeros);
  if (nonZero > 0) v.head(std::min(n, nonZero)) = arma::randu<arma::Col<float>>(std::min(n, nonZero)) * 2.0f - 1.0f;
  return v;
}

// Both transforms round every butterfly in single precision; their difference grows with log2(n).
void expectEqualToArmadillo(const arma::Col<float>& v) {
  const arma::Col<std::complex<float>> ours = realTransform(v);
  const arma::Col<std::complex<float>> reference = arma::fft(v);
  ASSERT_EQ(ours.n_elem, reference.n_elem);
  const double levels = std::log2(static_cast<double>(std::max<arma::uword>(v.n_elem, 2)));
  const double tolerance = 8.0 * std::numeric_limits<float>::epsilon() * levels * arma::norm(reference);
  EXPECT_LE(arma::norm(ours - reference), tolerance);
  // Every bin on its own, against the largest a bin can be.
  const double binTolerance = 8.0 * std::numeric_limits<float>::epsilon() * levels * arma::accu(arma::abs(v));
  EXPECT_LE(arma::max(arma::abs(ours - reference)), binTolerance);
}

TEST(RealTransform, EqualsArmadillosTransformWithinSinglePrecisionRounding) {
  struct Case {
    const char* name;
    arma::uword n;
    arma::uword samples;
  };
  for (const Case& c : {Case{"one point", 1, 1}, Case{"two points", 2, 2}, Case{"odd length", 17, 17},
                        Case{"power of two", 4096, 4096}, Case{"default zero-filled length", 131072, 4096},
                        Case{"zero fill without rounding up to a power of two", 5096, 4096},
                        Case{"prime length", 1009, 1009}}) {
    SCOPED_TRACE(c.name);
    expectEqualToArmadillo(randomColumn(c.n, c.samples, 7));
  }
}

TEST(RealTransform, NegativeFrequenciesAreTheConjugatesOfTheirMirrors) {
  const arma::Col<float> v = randomColumn(1000, 1000, 3);
  const arma::Col<std::complex<float>> x = realTransform(v);
  for (arma::uword k = 1; k < x.n_elem; ++k) ASSERT_EQ(x(k), std::conj(x(x.n_elem - k))) << "bin " << k;
}

TEST(RealTransform, InputWithoutSimdAlignmentGivesTheSameTransform) {
  const arma::uword n = 4096;
  const arma::Col<float> aligned = randomColumn(n, n, 5);
  std::vector<float> storage(n + 1);
  std::copy(aligned.begin(), aligned.end(), storage.begin() + 1);
  const arma::Col<float> shifted(storage.data() + 1, n, false, true);
  const arma::Col<std::complex<float>> a = realTransform(aligned);
  const arma::Col<std::complex<float>> b = realTransform(shifted);
  EXPECT_LE(arma::norm(a - b), 8.0 * std::numeric_limits<float>::epsilon() * 12.0 * arma::norm(a));
}

TEST(RealTransform, EmptyColumnGivesAnEmptyTransform) { EXPECT_EQ(realTransform(arma::Col<float>()).n_elem, 0u); }

TEST(RealTransform, ThreadsPlanningNewLengthsAtOnceGetCorrectTransforms) {
  constexpr int kThreads = 8;
  std::vector<arma::Col<float>> inputs;
  for (int t = 0; t < kThreads; ++t) inputs.push_back(randomColumn(300 + 7 * t, 300 + 7 * t, 11 + t));
  std::vector<arma::Col<std::complex<float>>> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { outputs[t] = realTransform(inputs[t]); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const arma::Col<std::complex<float>> reference = arma::fft(inputs[t]);
    EXPECT_LE(arma::norm(outputs[t] - reference), 8.0 * std::numeric_limits<float>::epsilon() * 9.0 * arma::norm(reference));
  }
}

}  // namespace
