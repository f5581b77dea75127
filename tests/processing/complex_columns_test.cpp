/*
 * Checks that firstMaxMagnitudeIndex on a raw array and firstMaxIndex over an Armadillo column's
 * magnitudes pick the same index: the first of the largest magnitudes. Ties, rounding, NaN,
 * infinity and values too large to square in float are all covered, and the empty case throws.
 */
#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <vector>

#include <armadillo>

#include "processing/complex_columns.h"

namespace {

using C = std::complex<float>;

TEST(FirstMaxMagnitudeIndex, AgreesWithTheIndexOfTheLargestMagnitude) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 3e38 squared overflows single but not double precision.
  const float big = 3e38f;
  struct Case {
    const char* name;
    std::vector<C> values;
    std::size_t expected;
  };
  for (const Case& c : {
           Case{"one value", {C(1, 1)}, 0},
           Case{"largest in the middle", {C(1, 0), C(0, -3), C(2, 2)}, 1},
           Case{"first of equal magnitudes", {C(0, 1), C(3, 4), C(-4, 3), C(5, 0)}, 1},
           Case{"magnitudes that round to the same float: the first", {C(0, 0), C(1, 0), C(1.0f, 1e-4f)}, 1},
           Case{"all zero", {C(0, 0), C(0, 0)}, 0},
           Case{"NaN first keeps index 0", {C(nan, 0), C(5, 5)}, 0},
           Case{"NaN later is passed over", {C(1, 0), C(nan, 1), C(2, 0)}, 2},
           Case{"infinite magnitude", {C(1, 0), C(0, -inf), C(inf, 0)}, 1},
           Case{"beyond the square of a float", {C(1, 0), C(big, big), C(big, 0)}, 1},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstMaxMagnitudeIndex(c.values.data(), c.values.size()), c.expected);
    // The same cases go through the Armadillo path, so both ways of finding the index must agree
    // on every edge case.
    const arma::Col<C> column(c.values);
    EXPECT_EQ(firstMaxIndex(magnitudes(column)), c.expected);
  }
}

// An empty range has no largest element, so it throws instead of returning 0.
TEST(FirstMaxMagnitudeIndex, NoValuesThrow) { EXPECT_THROW(firstMaxMagnitudeIndex(nullptr, 0), std::logic_error); }

}  // namespace
