#include <gtest/gtest.h>

#include <armadillo>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "core/phase_shift.h"

using Math::PhaseShift::acmeScore;
using Math::PhaseShift::customPhaseCorrection;
using Math::PhaseShift::customScore;
using Math::PhaseShift::phaseShift;

namespace {

arma::cx_fvec realColumn(std::initializer_list<float> v) {
  const arma::fvec re(v);
  return arma::cx_fvec(re, arma::fvec(re.n_elem, arma::fill::zeros));
}

// -sum p ln p of the given probabilities.
double entropy(std::initializer_list<double> p) {
  double h = 0.0;
  for (double x : p) h -= x * std::log(x);
  return h;
}

}  // namespace

TEST(PhaseShift, RotatesByZeroAndFirstOrderAngles) {
  const arma::cx_fvec d{{1.0f, 2.0f}, {-3.0f, 0.5f}, {0.0f, -1.0f}, {2.0f, 2.0f}};
  const arma::cx_fvec same = phaseShift(d, 0.0f, 0.0f);
  EXPECT_TRUE(arma::approx_equal(same, d, "absdiff", 0.0f));

  const arma::cx_fvec negated = phaseShift(d, 180.0f, 0.0f);
  EXPECT_TRUE(arma::approx_equal(negated, arma::cx_fvec(-d), "absdiff", 1e-6f));

  // The first-order angle grows with the index: point k turns by 360 k / n degrees.
  const arma::cx_fvec turned = phaseShift(d, 0.0f, 360.0f);
  for (arma::uword k = 0; k < d.n_elem; ++k) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / 4.0;
    const std::complex<double> expected = std::complex<double>(d(k)) * std::polar(1.0, angle);
    EXPECT_NEAR(turned(k).real(), expected.real(), 1e-5) << k;
    EXPECT_NEAR(turned(k).imag(), expected.imag(), 1e-5) << k;
  }
}

TEST(AcmeScore, ComputedByHand) {
  struct Case {
    const char* name;
    arma::cx_fvec d;
    float p0;
    double expected;
  };
  const Case cases[] = {
      // R = {1, 3, 2, -1}: D = {1, 0.5, 1.5}, P = {1/3, 1/6, 1/2}, negative part {0, 0, 0, -2}
      // gives the penalty 1000 * 1, n = 4, max R = 3.
      {"with penalty", realColumn({1.0f, 3.0f, 2.0f, -1.0f}), 0.0f,
       (entropy({1.0 / 3, 1.0 / 6, 0.5}) + 1000.0) / 4.0 / 3.0},
      {"rotated by 180 degrees first", realColumn({-1.0f, -3.0f, -2.0f, 1.0f}), 180.0f,
       (entropy({1.0 / 3, 1.0 / 6, 0.5}) + 1000.0) / 4.0 / 3.0},
      // R = {1, 3, 2, 0}: D = {1, 0.5, 1}, P = {0.4, 0.2, 0.4}, no negative value.
      {"no penalty", realColumn({1.0f, 3.0f, 2.0f, 0.0f}), 0.0f, entropy({0.4, 0.2, 0.4}) / 4.0 / 3.0},
      // Two points: P = {1}, H = 0, penalty 1000 * (-2)^2.
      {"two points", realColumn({3.0f, -2.0f}), 0.0f, 4000.0 / 2.0 / 3.0},
      // A zero derivative counts as probability 1 and adds nothing.
      {"flat step", realColumn({1.0f, 1.0f, 3.0f}), 0.0f, 0.0},
      // An odd length: the negative last point alone gives the penalty 1000 * (-1)^2.
      {"penalty at the last of an odd count", realColumn({1.0f, 3.0f, -1.0f}), 0.0f,
       (entropy({1.0 / 3, 2.0 / 3}) + 1000.0) / 3.0 / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(acmeScore(c.d, c.p0, 0.0f), c.expected, 1e-5 * std::max(1.0, c.expected));
  }
}

TEST(AcmeScore, DegenerateInputs) {
  EXPECT_TRUE(std::isnan(acmeScore(realColumn({2.0f, 2.0f, 2.0f}), 0.0f, 0.0f)));
  EXPECT_THROW(acmeScore(arma::cx_fvec(), 0.0f, 0.0f), std::logic_error);
}

TEST(CustomPhaseCorrection, ScalesRealBySineAndImaginaryByCosine) {
  const arma::fvec f{0.0f, 1.0f, 2.0f};
  const arma::cx_fvec d{{1.0f, 2.0f}, {3.0f, -1.0f}, {-2.0f, 4.0f}};

  const arma::cx_fvec zero = customPhaseCorrection(f, d, 0.0f, 0.0f, true);
  EXPECT_TRUE(arma::all(arma::real(zero) == 0.0f));
  EXPECT_TRUE(arma::approx_equal(arma::fvec(arma::imag(zero)), arma::fvec(arma::imag(d)), "absdiff", 0.0f));

  const float a = 0.3f, b = 0.2f;
  const arma::cx_fvec r = customPhaseCorrection(f, d, a, b, false);
  for (arma::uword k = 0; k < f.n_elem; ++k) {
    const float theta = f(k) * a + b;
    EXPECT_FLOAT_EQ(r(k).real(), d(k).real() * std::sin(theta));
    EXPECT_FLOAT_EQ(r(k).imag(), d(k).imag() * std::cos(theta));
  }
  EXPECT_THROW(customPhaseCorrection(arma::fvec{0.0f, 1.0f}, d, a, b, false), std::logic_error);
}

TEST(CustomScore, VarianceOfThePhases) {
  // theta = {0, pi/2}: the values become (0, 1) and (1, ~0), phases pi/2 and ~0.
  const arma::fvec f{0.0f, 0.25f};
  const arma::cx_fvec d{{1.0f, 1.0f}, {1.0f, 1.0f}};
  const double expected = std::numbers::pi * std::numbers::pi / 8.0;
  EXPECT_NEAR(customScore(f, d, 1.0f, 0.0f), expected, 1e-5);
  EXPECT_EQ(customScore(f, d, 1.0f, 0.0f), customScore(f, d, 1.0f, 5.0f));

  EXPECT_EQ(customScore(arma::fvec{3.0f}, arma::cx_fvec{{1.0f, 2.0f}}, 0.7f, 0.0f), 0.0);
  EXPECT_THROW(customScore(arma::fvec{0.0f}, d, 1.0f, 0.0f), std::logic_error);
}

namespace {

// A spectrum of a few thousand points with lines of both signs, over -250 ... 100 Hz.
struct LongSpectrum {
  arma::fvec f;
  arma::cx_fvec d;
};

LongSpectrum longSpectrum() {
  const arma::uword n = 5000;
  LongSpectrum s{arma::fvec(n), arma::cx_fvec(n)};
  for (arma::uword k = 0; k < n; ++k) {
    const double x = static_cast<double>(k) / static_cast<double>(n);
    s.f(k) = static_cast<float>(-250.0 + 350.0 * x);
    const double line = 1.0 / (1.0 + std::pow((x - 0.7) * 400.0, 2)) - 0.3 / (1.0 + std::pow((x - 0.4) * 300.0, 2));
    s.d(k) = std::complex<float>(static_cast<float>(line * std::cos(3.0 * x)), static_cast<float>(line * std::sin(2.0 * x)));
  }
  return s;
}

// The scores computed element by element with the C library, as the definitions read.
double referenceAcmeScore(const arma::cx_fvec& d, float p0, float p1) {
  const auto phi0 = static_cast<float>(p0 * std::numbers::pi / 180.0);
  const auto phi1 = static_cast<float>(p1 * std::numbers::pi / 180.0);
  const auto n = static_cast<float>(d.n_elem);
  arma::fvec r(d.n_elem);
  for (arma::uword k = 0; k < d.n_elem; ++k) {
    const float phi = ((static_cast<float>(k) * phi1) / n) + phi0;
    r(k) = (d(k) * std::complex<float>(std::cos(phi), std::sin(phi))).real();
  }
  const arma::fvec derivative = arma::abs(arma::diff(r) / 2.0f);
  arma::fvec p = derivative / arma::accu(derivative);
  p.replace(0.0f, 1.0f);
  const float entropy = arma::accu(-p % arma::log(p));
  const arma::fvec negative = r - arma::abs(r);
  const float penalty = arma::accu(negative) < 0.0f ? 1000.0f * arma::accu(arma::square(negative * 0.5f)) : 0.0f;
  return ((entropy + penalty) / n) / r.max();
}

double referenceCustomScore(const arma::fvec& f, const arma::cx_fvec& d, float a) {
  arma::fvec phases(d.n_elem);
  for (arma::uword k = 0; k < d.n_elem; ++k) {
    const float theta = ((f(k) * a) * 2.0f) * std::numbers::pi_v<float> + 0.0f;
    phases(k) = std::arg(std::complex<float>(d(k).real() * std::sin(theta), d(k).imag() * std::cos(theta)));
  }
  return arma::var(phases);
}

}  // namespace

// The scores run as vector instructions with their own sine, cosine, logarithm and arc tangent;
// they must stay within single-precision rounding of the plain definitions, for small angles and
// for angles far beyond one turn (each way of reducing them).
TEST(PhaseScores, AgreeWithThePlainDefinitionsOverTheWholeAngleRange) {
  const LongSpectrum s = longSpectrum();
  for (const float p0 : {0.0f, -24.5f, 700.0f, 99000.0f}) {
    for (const float p1 : {0.0f, 9.6f, -950.0f}) {
      const double expected = referenceAcmeScore(s.d, p0, p1);
      EXPECT_NEAR(acmeScore(s.d, p0, p1), expected, 1e-5 * std::abs(expected)) << p0 << ", " << p1;
    }
  }
  // 2 pi a f reaches 1e3, 1e5 (double-precision reduction) and 1e9 (the C library's) radians.
  for (const float a : {0.0f, 1e-3f, 0.6f, 60.0f, 6e5f}) {
    const double expected = referenceCustomScore(s.f, s.d, a);
    EXPECT_NEAR(customScore(s.f, s.d, a, 0.0f), expected, 1e-5 * std::max(1.0, expected)) << a;
  }
}
