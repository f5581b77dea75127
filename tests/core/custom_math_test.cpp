/*
 * Checks the numeric helpers in Math against worked values, against Armadillo and against
 * definitions written out in double. Empty, NaN, infinite and negative-size inputs are tested
 * alongside the usual ones. Random data comes from Armadillo's generator, so each test that uses
 * it seeds it first and gets the same vectors on every run. expectNear scales its tolerance by the
 * largest expected magnitude, so one relative tolerance fits both small and large outputs.
 */
#include <gtest/gtest.h>

#include <armadillo>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/custom_math.h"
#include "core/settings.h"

namespace {

using fvec = std::vector<float>;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

fvec randomVector(int n) { return arma::conv_to<fvec>::from(arma::randn<arma::fvec>(n)); }

void expectNear(const fvec& actual, const fvec& expected, double relTolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  // Starting at 1e-6 keeps the tolerance above zero when every expected value is zero; with a
  // largest magnitude of 6 and relTolerance 1e-5, each element may be off by 6e-5.
  double scale = 1e-6;
  for (float e : expected) scale = std::max(scale, static_cast<double>(std::fabs(e)));
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], relTolerance * scale) << "at " << i;
}

// The Ricker wavelet of n points and width a, straight from its definition, in double.
std::vector<double> ricker(int n, double a) {
  std::vector<double> out;
  const double amplitude = 2.0 / (std::sqrt(3.0 * a) * std::pow(std::numbers::pi, 0.25));
  for (int k = 0; k < n; ++k) {
    // t is centred on the middle of the n points, so the wavelet is symmetric; n = 10, for
    // example, gives t = -4.5, -3.5, ..., 4.5.
    const double t = k - (n - 1) / 2.0;
    out.push_back(amplitude * (1.0 - t * t / (a * a)) * std::exp(-t * t / (2.0 * a * a)));
  }
  return out;
}

}  // namespace

TEST(Median, OddEvenAndEmpty) {
  EXPECT_EQ(Math::median(fvec{3.0f, 1.0f, 2.0f}), 2.0f);
  EXPECT_EQ(Math::median(fvec{4.0f, 1.0f, 3.0f, 2.0f}), 2.5f);
  EXPECT_THROW(Math::median(fvec{}), std::out_of_range);
}

TEST(SortIndexes, StableAscendingOrder) {
  // The two 3s keep their input order, index 0 before index 2, which is what makes the sort
  // stable.
  EXPECT_EQ(Math::sort_indexes(std::vector<long>{3, 1, 3, 0}), (std::vector<std::uint64_t>{3, 1, 0, 2}));
  EXPECT_TRUE(Math::sort_indexes(std::vector<long>{}).empty());
}

TEST(Sign, ZeroCountsAsPositiveAndNaNAsNegative) {
  EXPECT_EQ(Math::sign(0.0f), 1);
  EXPECT_EQ(Math::sign(-0.0f), 1);
  EXPECT_EQ(Math::sign(2.5f), 1);
  EXPECT_EQ(Math::sign(-1e-30f), -1);
  EXPECT_EQ(Math::sign(kNaN), -1);
}

TEST(FindNearestNeighbourIndex, ClosestAtOrBelow) {
  struct Case {
    float x;
    fvec v;
    int expected;
  };
  // The expected index is that of the closest element not above x, the first one on a tie; the
  // result is -1 when all elements are above x, when the vector is empty and when x is infinite,
  // and the NaN entry is passed over.
  const Case cases[] = {
      {0.0f, {-2.0f, -1.0f, 1.0f}, 1}, {-3.0f, {-2.0f, -1.0f}, -1}, {1.0f, {1.0f, 1.0f}, 0},
      {5.0f, {4.0f, 1.0f, 4.5f}, 2},   {1.0f, {}, -1},             {kInf, {1.0f, 2.0f}, -1},
      {1.0f, {kNaN, 0.5f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Math::findNearestNeighbourIndex(c.x, c.v), c.expected);
  }
}

TEST(Linspace, EndIsExcluded) {
  // The step is (end - start) / n, here 10 / 5 = 2, so 10 itself is never reached.
  EXPECT_EQ(Math::linspace(0.0f, 10.0f, 5), (fvec{0.0f, 2.0f, 4.0f, 6.0f, 8.0f}));
  EXPECT_EQ(Math::linspace(1.0f, 10.0f, 9), (fvec{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}));
  EXPECT_TRUE(Math::linspace(0.0f, 1.0f, 0).empty());
  EXPECT_THROW(Math::linspace(0.0f, 1.0f, -1), std::length_error);
}

TEST(FindSignChanges, IndexAfterEachChange) {
  // Zero counts as positive, so -2 to 0 is a change at 3; NaN counts as negative, which gives
  // changes at 1 and 2 in the second vector.
  EXPECT_EQ(Math::findSignChanges({1.0f, -1.0f, -2.0f, 0.0f, 3.0f}), (std::vector<int>{1, 3}));
  EXPECT_EQ(Math::findSignChanges({1.0f, kNaN, -0.0f}), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Math::findSignChanges({-1.0f}).empty());
}

TEST(Fftfreq, BinsInTransformOrder) {
  const auto asVector = [](const arma::fvec& v) { return arma::conv_to<fvec>::from(v); };
  // The bin spacing is the rate over n, 100 / 4 = 25; the first half counts up from 0 and the rest
  // are negative, -50 then -25.
  EXPECT_EQ(asVector(Math::fftfreq(4, 100.0)), (fvec{0.0f, 25.0f, -50.0f, -25.0f}));
  expectNear(asVector(Math::fftfreq(5, 100.0)), fvec{0.0f, 20.0f, 40.0f, -40.0f, -20.0f}, 1e-6);
  EXPECT_EQ(asVector(Math::fftfreq(1, 100.0)), fvec{0.0f});
  EXPECT_THROW(Math::fftfreq(0, 100.0), std::logic_error);
  EXPECT_THROW(Math::fftfreq(-3, 100.0), std::logic_error);
}

TEST(WeightFunction, TriangleCosineAndFiftyHertzComb) {
  Settings settings;  // weightFuncStretch 2.7, douse50Hz set
  const fvec axis{-100.0f, 3.0f, 50.5f, 54.0f, 70.0f, 100.0f};
  const fvec w = Math::getWeightFunction(axis, 1.0f, 0.0f, settings);
  // The weight reaches zero at 100 / 1.5 from the centre, so 70 gets none while 54 keeps the
  // triangle-times-cosine value.
  const float halfWidth = 100.0f / 1.5f;
  const auto k = static_cast<float>(std::numbers::pi / 2.7);
  EXPECT_EQ(w.at(1), 0.0f);  // remainder 3
  EXPECT_EQ(w.at(2), 0.0f);  // remainder 0
  EXPECT_FLOAT_EQ(w.at(3), (1.0f - 54.0f / halfWidth) * std::cos(54.0f / halfWidth * k));
  EXPECT_GT(w.at(3), 0.0f);
  EXPECT_EQ(w.at(4), 0.0f);  // beyond the half-width
  EXPECT_EQ(w.at(0), 0.0f);

  // The offset moves the comb; a negative gain stores zeros.
  EXPECT_GT(Math::getWeightFunction(axis, 1.0f, 10.0f, settings).at(1), 0.0f);
  EXPECT_EQ(Math::getWeightFunction(axis, 1.0f, 997.0f, settings).at(1), 0.0f);
  EXPECT_EQ(Math::getWeightFunction(axis, -2.0f, 10.0f, settings), fvec(axis.size(), 0.0f));

  settings.douse50Hz = false;
  const fvec plain = Math::getWeightFunction(axis, 2.0f, 0.0f, settings);
  EXPECT_FLOAT_EQ(plain.at(1), 2.0f * (1.0f - 3.0f / halfWidth) * std::cos(3.0f / halfWidth * k));
  EXPECT_GT(plain.at(2), 0.0f);

  EXPECT_EQ(Math::getWeightFunction({10.0f, 40.0f, 100.0f}, 1.0f, 0.0f, settings), fvec(3, 0.0f));
  EXPECT_TRUE(Math::getWeightFunction({}, 1.0f, 0.0f, settings).empty());
}

TEST(GetConvolution, IntegerGridEnd) {
  EXPECT_TRUE(Math::getConvolution(3, 1.0f).empty());
  EXPECT_EQ(Math::getConvolution(4, 1.0f), fvec{0.0f});
  expectNear(Math::getConvolution(5, 1.0f), fvec{0.0f, 1.0f}, 1e-6);
}

TEST(Convolve, EqualsArmadillosSameConvolution) {
  arma::arma_rng::set_seed(3);
  const struct {
    int dataLength;
    int kernelLength;
  } cases[] = {{50, 1}, {50, 4}, {50, 7}, {9, 20}, {1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dataLength) + " x " + std::to_string(c.kernelLength));
    const fvec x = randomVector(c.dataLength);
    const fvec k = randomVector(c.kernelLength);
    const arma::fvec expected = arma::conv(arma::fvec(x), arma::fvec(k), "same");
    expectNear(Math::convolve(x, k, -1.0f), arma::conv_to<fvec>::from(expected), 1e-5);
  }
}

TEST(Convolve, PeakRescalingAndEmptyOperands) {
  const fvec x{0.0f, 1.0f, 4.0f, 1.0f, 0.0f};
  const fvec raw = Math::convolve(x, {1.0f, 1.0f, 1.0f}, -1.0f);
  // Each point sums itself and its two neighbours, with zeros past the ends: the middle gives 1 +
  // 4 + 1 = 6 and the first point 0 + 0 + 1 = 1.
  EXPECT_EQ(raw, (fvec{1.0f, 5.0f, 6.0f, 5.0f, 1.0f}));
  const fvec scaled = Math::convolve(x, {1.0f, 1.0f, 1.0f}, 7.0f);
  EXPECT_FLOAT_EQ(*std::max_element(scaled.begin(), scaled.end()), 7.0f);
  // A positive peak rescales the whole result so that its maximum equals that peak, here by a
  // factor of 7 / 6.
  EXPECT_FLOAT_EQ(scaled.at(1), 5.0f / 6.0f * 7.0f);
  // An empty kernel gives zeros of the data's length, while empty data gives an empty result even
  // with a peak set.
  EXPECT_EQ(Math::convolve(x, {}, -1.0f), fvec(5, 0.0f));
  EXPECT_TRUE(Math::convolve({}, {1.0f}, 7.0f).empty());
}

TEST(MexicanHat, MatchesTheRickerDefinition) {
  for (const auto& [n, a] : {std::pair{10, 1.0f}, std::pair{31, 3.0f}, std::pair{8, 2.5f}}) {
    SCOPED_TRACE(n);
    const std::vector<double> expected = ricker(n, a);
    expectNear(Math::mexican_hat_wavelet(n, a), fvec(expected.begin(), expected.end()), 1e-5);
  }
  EXPECT_TRUE(Math::mexican_hat_wavelet(0, 1.0f).empty());
  EXPECT_THROW(Math::mexican_hat_wavelet(-1, 1.0f), std::length_error);
}

TEST(Cwt, RowsEqualADirectSum) {
  arma::arma_rng::set_seed(5);
  const fvec data = randomVector(40);
  const fvec widths{1.0f, 2.5f, 6.0f};
  const std::vector<fvec> rows = Math::cwt(data, widths);
  ASSERT_EQ(rows.size(), widths.size());
  for (std::size_t r = 0; r < widths.size(); ++r) {
    SCOPED_TRACE(widths[r]);
    // The wavelet spans ten times the width, capped at the data length: width 6 gives 60 points,
    // which are cut to 40.
    const int n = std::min(static_cast<int>(widths[r] * 10.0f), static_cast<int>(data.size()));
    const std::vector<double> wavelet = ricker(n, widths[r]);
    fvec expected(data.size());
    for (int i = 0; i < static_cast<int>(data.size()); ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        // at = i + n/2 - j centres the wavelet on point i, and points outside the data add
        // nothing, which matches a same-length convolution.
        const int at = i + n / 2 - j;
        if (at >= 0 && at < static_cast<int>(data.size())) sum += data[static_cast<std::size_t>(at)] * wavelet[static_cast<std::size_t>(j)];
      }
      expected[static_cast<std::size_t>(i)] = static_cast<float>(sum);
    }
    expectNear(rows[r], expected, 1e-5);
  }
}

TEST(Cwt, ShapesAndInvalidWidths) {
  const fvec data(100, 1.0f);
  const std::vector<fvec> rows = Math::cwt(data, {1.0f, 2.0f, 3.0f});
  ASSERT_EQ(rows.size(), 3u);
  for (const fvec& row : rows) EXPECT_EQ(row.size(), 100u);
  EXPECT_TRUE(Math::cwt(data, {}).empty());
  EXPECT_TRUE(Math::cwt({}, {1.0f}).empty());
  // A zero width yields a row of zeros rather than an error; negative or NaN widths throw.
  EXPECT_EQ(Math::cwt(data, {0.0f}).at(0), fvec(100, 0.0f));
  EXPECT_THROW(Math::cwt(data, {1.0f, -2.0f}), std::invalid_argument);
  EXPECT_THROW(Math::cwt(data, {kNaN}), std::invalid_argument);
}

TEST(Gauss, KernelSamplesOverThreeSigma) {
  // At x = 0 only the normalisation 1 / (sigma sqrt(2 pi)) remains, so sigma 3 gives 1 / sqrt(18
  // pi).
  EXPECT_DOUBLE_EQ(Math::gauss(3.0, 0.0), 1.0 / std::sqrt(18.0 * std::numbers::pi));
  EXPECT_DOUBLE_EQ(Math::gauss(1.0, 2.0), std::exp(-1.0) / std::sqrt(2.0 * std::numbers::pi));

  // The samples run from -3 sigma to +3 sigma, so the first one is gauss(3, -9) and the kernel is
  // symmetric; an even size has no sample at 0, and its two middle values are equal.
  const fvec k = Math::gaussKernel(30, 3.0);
  ASSERT_EQ(k.size(), 30u);
  for (std::size_t i = 0; i < k.size(); ++i) EXPECT_EQ(k[i], k[k.size() - 1 - i]) << i;
  EXPECT_NEAR(k[14], 0.132981f, 1e-6f);
  EXPECT_EQ(k[14], k[15]);
  EXPECT_FLOAT_EQ(k[0], static_cast<float>(Math::gauss(3.0, -9.0)));

  const fvec odd = Math::gaussKernel(31, 3.0);
  ASSERT_EQ(odd.size(), 31u);
  EXPECT_FLOAT_EQ(odd[0], static_cast<float>(Math::gauss(3.0, -9.0)));
  EXPECT_EQ(odd[15], k[14]);

  const float centre = static_cast<float>(Math::gauss(3.0, 0.0));
  EXPECT_EQ(Math::gaussKernel(1, 3.0), fvec{centre});
  EXPECT_EQ(Math::gaussKernel(2, 3.0), (fvec{centre, centre}));
  EXPECT_EQ(Math::gaussKernel(0, 3.0), (fvec{centre, centre}));
}

TEST(FitSlope, LeastSquaresSlope) {
  EXPECT_NEAR(Math::fit_slope({0.0f, 1.0f, 2.0f, 3.0f}, {1.0f, 3.0f, 5.0f, 7.0f}), 2.0, 1e-6);
  EXPECT_NEAR(Math::fit_slope({0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f}), 0.0, 1e-6);
  EXPECT_TRUE(std::isnan(Math::fit_slope(arma::fvec(), arma::fvec())));
  try {
    // The message shows that the mismatch is caught inside an element-wise product and comes out
    // as a logic_error.
    Math::fit_slope({0.0f, 1.0f}, {1.0f});
    FAIL() << "no exception for mismatched lengths";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("element-wise multiplication"), std::string::npos);
  }
}

TEST(MatToStdVec, OneVectorPerRow) {
  arma::mat m{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}};
  EXPECT_EQ(Math::mat_to_std_vec(m), (std::vector<fvec>{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}));
}
