#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// Single-precision sine and cosine, natural logarithm and arc tangent as straight-line code, so
// that the compiler makes vector instructions of them inside `#pragma omp simd` loops. Choices are
// selections between computed values; the compiler makes them so only where it may assume that
// floating-point operations do not trap (-fno-trapping-math on the sources that use these). Each
// agrees with the C library's function to a few units in the last place: the polynomials are
// those of the Cephes library.
namespace Math::Simd {

// sinCos reduces its argument accurately up to kSinCosLimit in single precision, sinCosWide up to
// kSinCosWideLimit in double precision; beyond (and for NaN and infinities) both return NaN and
// the caller uses std::sin and std::cos instead.
inline constexpr float kSinCosLimit = 8192.0f;
inline constexpr float kSinCosWideLimit = 268435456.0f;  // 2^28

inline bool sinCosInRange(float x) { return std::fabs(x) <= kSinCosLimit; }
inline bool sinCosWideInRange(float x) { return std::fabs(x) <= kSinCosWideLimit; }

struct SineCosine {
  float sine;
  float cosine;
};

// sin and cos of x, where |x| = quadrant * pi / 2 + r with |r| <= pi / 4 (only the two low bits
// of quadrant count); NaN when inRange is false.
inline SineCosine sinCosOfQuadrant(float x, std::int32_t quadrant, float r, bool inRange) {
  const float z = r * r;
  const float sinPoly = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
  const float cosPoly = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                        0.5f * z + 1.0f;
  // Odd quadrants swap the polynomials; the sine is negative in quadrants 2 and 3 (of |x|), the
  // cosine in quadrants 1 and 2.
  const float s = (quadrant & 1) == 0 ? sinPoly : cosPoly;
  const float c = (quadrant & 1) == 0 ? cosPoly : sinPoly;
  const std::uint32_t sineSign =
      (static_cast<std::uint32_t>(quadrant & 2) << 30) ^ (std::bit_cast<std::uint32_t>(x) & 0x80000000u);
  const auto cosineSign = static_cast<std::uint32_t>((quadrant + 1) & 2) << 30;
  const float sine = std::bit_cast<float>(std::bit_cast<std::uint32_t>(s) ^ sineSign);
  const float cosine = std::bit_cast<float>(std::bit_cast<std::uint32_t>(c) ^ cosineSign);
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  return {inRange ? sine : nan, inRange ? cosine : nan};
}

inline SineCosine sinCos(float x) {
  constexpr float twoOverPi = 0.636619772367581343f;
  // pi / 2 in three parts whose products with the quadrant number stay exact.
  constexpr float halfPi1 = 1.5703125f;
  constexpr float halfPi2 = 4.837512969970703125e-4f;
  constexpr float halfPi3 = 7.54978995489188216e-8f;

  const float ax = std::fabs(x);
  // The nearest quadrant: |x| = quadrant * pi / 2 + r with |r| <= pi / 4.
  const auto quadrant = static_cast<std::int32_t>((ax <= kSinCosLimit ? ax : 0.0f) * twoOverPi + 0.5f);
  const auto q = static_cast<float>(quadrant);
  const float r = ((ax - q * halfPi1) - q * halfPi2) - q * halfPi3;
  return sinCosOfQuadrant(x, quadrant, r, ax <= kSinCosLimit);
}

inline SineCosine sinCosWide(float x) {
  constexpr double twoOverPi = 0.6366197723675814;
  // pi / 2 in parts of 24 bits: their products with a quadrant number below 2^28 stay exact.
  constexpr double halfPi1 = 0x1.921fb4p+0;
  constexpr double halfPi2 = 0x1.4442dp-24;
  constexpr double halfPi3 = 0x1.846988p-48;
  constexpr double halfPi4 = 0x1.8cc51701b839ap-72;

  const double ax = std::fabs(static_cast<double>(x));
  const auto quadrant = static_cast<std::int32_t>((ax <= kSinCosWideLimit ? ax : 0.0) * twoOverPi + 0.5);
  const auto q = static_cast<double>(quadrant);
  const double r = (((ax - q * halfPi1) - q * halfPi2) - q * halfPi3) - q * halfPi4;
  return sinCosOfQuadrant(x, quadrant, static_cast<float>(r), ax <= kSinCosWideLimit);
}

inline float log(float x) {
  constexpr float smallestNormal = std::numeric_limits<float>::min();
  constexpr float twoTo23 = 8388608.0f;
  constexpr float sqrtHalf = 0.707106781186547524f;
  // ln 2 in two parts.
  constexpr float ln2High = 0.693359375f;
  constexpr float ln2Low = -2.12194440e-4f;

  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); subnormal x is scaled into the normal range first.
  const float scaledUp = x * twoTo23;
  const float normal = x < smallestNormal ? scaledUp : x;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(normal);
  const std::int32_t rawExponent = static_cast<std::int32_t>((bits >> 23) & 0xffu) - 126;
  const float fraction = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f000000u);  // in [0.5, 1)
  const float doubled = fraction + fraction;
  const std::int32_t e = rawExponent - (x < smallestNormal ? 23 : 0) - (fraction < sqrtHalf ? 1 : 0);
  const float m = (fraction < sqrtHalf ? doubled : fraction) - 1.0f;

  const float z = m * m;
  float y = ((((((((7.0376836292e-2f * m - 1.1514610310e-1f) * m + 1.1676998740e-1f) * m - 1.2420140846e-1f) * m +
                  1.4249322787e-1f) * m - 1.6668057665e-1f) * m + 2.0000714765e-1f) * m - 2.4999993993e-1f) * m +
             3.3333331174e-1f) * m * z;
  const auto fe = static_cast<float>(e);
  y += ln2Low * fe;
  y += -0.5f * z;
  const float result = (m + y) + ln2High * fe;

  // ln(+inf) = +inf, ln(0) = -inf, NaN for negative x and NaN.
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const float special = x == infinity ? infinity : (x == 0.0f ? -infinity : std::numeric_limits<float>::quiet_NaN());
  return (x > 0.0f && x < infinity) ? result : special;
}

inline float atan2(float y, float x) {
  constexpr float pi = std::numbers::pi_v<float>;
  constexpr float tanEighthPi = 0.4142135623730950f;

  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float num = ay > ax ? ax : ay;
  const float den = ay > ax ? ay : ax;
  // num / den is the tangent of the angle to the nearer axis, in [0, 1]. Above tan(pi / 8) the
  // polynomial is taken at that angle minus pi / 4, whose tangent is (num - den) / (num + den).
  // u is 0 at the origin and NaN for NaN input.
  const bool far = num > tanEighthPi * den;
  const float top = far ? num - den : num;
  const float bottom = far ? num + den : (den == 0.0f ? 1.0f : den);
  const float u = top / bottom;
  const float z = u * u;
  const float a = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) *
                      z * u + u + (far ? pi / 4.0f : 0.0f);
  const float fromXAxis = ay > ax ? pi / 2.0f - a : a;
  const float fromPositiveX = std::signbit(x) ? pi - fromXAxis : fromXAxis;
  return std::copysign(fromPositiveX, y);
}

}  // namespace Math::Simd
