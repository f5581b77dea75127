/*
 * Compares the SIMD sine-cosine, logarithm and atan2 routines with the C library over many random
 * inputs drawn from fixed seeds. It then checks special values: signed zeros, infinities, NaN, and
 * arguments beyond each sine-cosine variant's reduction limit, which must come back as NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "core/simd_math.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A few units in the last place of a value of magnitude up to 1.
constexpr float kUlpsNearOne = 4 * std::numeric_limits<float>::epsilon();

TEST(SimdMath, SineAndCosineAgreeWithTheCLibrary) {
  struct Case {
    const char* name;
    Math::Simd::SineCosine (*sinCos)(float);
    float range;
  };
  // sinCos is tested up to kSinCosLimit, and sinCosWide both on small angles and up to
  // kSinCosWideLimit.
  for (const Case& c : {Case{"single-precision reduction", Math::Simd::sinCos, Math::Simd::kSinCosLimit},
                        Case{"double-precision reduction, small angles", Math::Simd::sinCosWide, 4.0f},
                        Case{"double-precision reduction", Math::Simd::sinCosWide, Math::Simd::kSinCosWideLimit}}) {
    SCOPED_TRACE(c.name);
    // A fixed seed keeps the 100000 angles the same on every run. ASSERT stops at the first miss
    // instead of flooding the log.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-c.range, c.range);
    for (int i = 0; i < 100000; ++i) {
      const float x = angle(random);
      const Math::Simd::SineCosine v = c.sinCos(x);
      ASSERT_NEAR(v.sine, std::sin(x), kUlpsNearOne) << x;
      ASSERT_NEAR(v.cosine, std::cos(x), kUlpsNearOne) << x;
    }
  }
}

TEST(SimdMath, SineAndCosineKeepSignedZerosAndRefuseWhatTheyCannotReduce) {
  for (const auto sinCos : {Math::Simd::sinCos, Math::Simd::sinCosWide}) {
    EXPECT_TRUE(std::signbit(sinCos(-0.0f).sine));
    EXPECT_FALSE(std::signbit(sinCos(0.0f).sine));
    EXPECT_EQ(sinCos(0.0f).cosine, 1.0f);
    // Twice the wide limit lies outside the range of both variants, so each must return NaN for
    // both sine and cosine.
    for (const float x : {nan, inf, -inf, 2.0f * Math::Simd::kSinCosWideLimit}) {
      EXPECT_TRUE(std::isnan(sinCos(x).sine)) << x;
      EXPECT_TRUE(std::isnan(sinCos(x).cosine)) << x;
    }
  }
  EXPECT_TRUE(std::isnan(Math::Simd::sinCos(2.0f * Math::Simd::kSinCosLimit).sine));
  EXPECT_TRUE(Math::Simd::sinCosInRange(-Math::Simd::kSinCosLimit));
  EXPECT_FALSE(Math::Simd::sinCosInRange(nan));
  EXPECT_FALSE(Math::Simd::sinCosWideInRange(inf));
}

TEST(SimdMath, LogarithmAgreesWithTheCLibrary) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  for (int i = 0; i < 100000; ++i) {
    // Shares of a sum, down to subnormal values.
    const float x = std::ldexp(fraction(random), -(i % 150));
    if (x == 0.0f) continue;
    // The tolerance grows with |log x|: for x near 2^-149 the result is about -103, allowing
    // roughly 4.9e-5.
    ASSERT_NEAR(Math::Simd::log(x), std::log(x), kUlpsNearOne * std::max(1.0f, std::fabs(std::log(x)))) << x;
  }
  struct Case {
    float x;
    float expected;
  };
  for (const Case& c : {Case{1.0f, 0.0f}, Case{0.0f, -inf}, Case{inf, inf}}) EXPECT_EQ(Math::Simd::log(c.x), c.expected);
  for (const float x : {-1.0f, -inf, nan}) EXPECT_TRUE(std::isnan(Math::Simd::log(x))) << x;
}

TEST(SimdMath, ArcTangentAgreesWithTheCLibraryInEveryQuadrant) {
  std::mt19937 random(13);
  std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
  for (int i = 0; i < 100000; ++i) {
    const float y = coordinate(random);
    const float x = coordinate(random);
    // Results lie in [-pi, pi], so the tolerance is scaled by pi, about 1.5e-6.
    ASSERT_NEAR(Math::Simd::atan2(y, x), std::atan2(y, x), kUlpsNearOne * std::numbers::pi_v<float>) << y << ", " << x;
  }
  // The axes and signed zeros give what atan2 gives.
  for (const float y : {0.0f, -0.0f, 1.0f, -1.0f}) {
    for (const float x : {0.0f, -0.0f, 1.0f, -1.0f}) {
      const float expected = std::atan2(y, x);
      EXPECT_NEAR(Math::Simd::atan2(y, x), expected, kUlpsNearOne) << y << ", " << x;
      // NEAR cannot tell 0 from -0, and atan2(-0, 1) gives -0, so the sign bit is compared on its
      // own.
      EXPECT_EQ(std::signbit(Math::Simd::atan2(y, x)), std::signbit(expected)) << y << ", " << x;
    }
  }
  EXPECT_TRUE(std::isnan(Math::Simd::atan2(nan, 1.0f)));
  EXPECT_TRUE(std::isnan(Math::Simd::atan2(1.0f, nan)));
}

}  // namespace
