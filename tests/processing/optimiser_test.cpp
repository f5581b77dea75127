/*
 * Tests the two minimisers, Optimiser::nelderMead and Optimiser::bfgs, and
 * Optimiser::centralDifferenceGradient against small objectives whose minima are known. Every
 * objective first calls record, which reaches a Calls object through the void* data pointer,
 * counts evaluations and gradient requests, and flags any point on or outside an optional box. A
 * value-parameterised suite runs the shared checks on both minimisers through one function-pointer
 * type: convergence, staying inside a box, the iteration cap and bound validation. Separate tests
 * pin behaviour that belongs to only one method.
 */
#include <gtest/gtest.h>

#include <armadillo>
#include <stdexcept>
#include <vector>

#include "processing/optimiser.h"

namespace {

using Optimiser::MinimiserSettings;

// What an objective saw, reached through the data pointer.
struct Calls {
  int evaluations = 0;
  int gradients = 0;
  // Set only while lower is non-empty and some coordinate touches or passes a bound.
  bool outsideBox = false;
  // Left empty to switch the box check off; when set, upper must have the same length as the
  // points.
  arma::vec lower;
  arma::vec upper;
};

// Counts every call, but a gradient request only when grad is non-null, so callers that pass
// nullptr never raise gradients.
void record(const arma::vec& x, arma::vec* grad, void* data) {
  auto* calls = static_cast<Calls*>(data);
  ++calls->evaluations;
  if (grad != nullptr) ++calls->gradients;
  // Equality counts as outside, so a minimiser that evaluates exactly on a bound is flagged, not
  // only one that steps past it.
  if (!calls->lower.is_empty() && arma::any((x <= calls->lower) || (x >= calls->upper))) calls->outsideBox = true;
}

// Minimum 0 at (1, 1). From the start (-1.2, 1) used below: a = 2.2 and b = -0.44, so f = 4.84 +
// 19.36 = 24.2.
double rosenbrock(const arma::vec& x, arma::vec* grad, void* data) {
  record(x, grad, data);
  const double a = 1.0 - x(0);
  const double b = x(1) - x(0) * x(0);
  // Derivatives of a^2 + 100 b^2: d/dx0 = -2a + 200b(-2 x0), and d/dx1 = 200b.
  if (grad != nullptr) *grad = {-2.0 * a - 400.0 * x(0) * b, 200.0 * b};
  return a * a + 100.0 * b * b;
}

// Minimum at (5, -3), outside the box [0, 2] x [-1, 1] used with it.
double shiftedBowl(const arma::vec& x, arma::vec* grad, void* data) {
  record(x, grad, data);
  // Inside the box, the gradient points towards (5, -3), so the lowest reachable point is the
  // corner (2, -1).
  if (grad != nullptr) *grad = {2.0 * (x(0) - 5.0), 2.0 * (x(1) + 3.0)};
  return (x(0) - 5.0) * (x(0) - 5.0) + (x(1) + 3.0) * (x(1) + 3.0);
}

// Only the box fields are set; every other setting keeps its default.
MinimiserSettings boxed(arma::vec lower, arma::vec upper) {
  MinimiserSettings s;
  s.boxConstraints = true;
  s.lowerBounds = std::move(lower);
  s.upperBounds = std::move(upper);
  return s;
}

using Minimiser = Optimiser::MinimiserResult (*)(arma::vec&, const Optimiser::Objective&, void*,
                                                  const MinimiserSettings&);

// tolerance is how close each minimiser must land to (1, 1): 1e-4 for Nelder-Mead and 1e-6 for
// BFGS.
struct MinimiserCase {
  const char* name;
  Minimiser minimise;
  double tolerance;
};

class EveryMinimiser : public ::testing::TestWithParam<MinimiserCase> {};

// The box [-5, 5]^2 holds both the start and the minimum, so the result should match the unboxed
// run.
TEST_P(EveryMinimiser, FindsTheRosenbrockMinimumWithAndWithoutABox) {
  for (const bool box : {false, true}) {
    SCOPED_TRACE(box ? "box [-5, 5]" : "no box");
    Calls calls;
    MinimiserSettings settings = box ? boxed({-5.0, -5.0}, {5.0, 5.0}) : MinimiserSettings{};
    arma::vec x = {-1.2, 1.0};
    const auto result = GetParam().minimise(x, rosenbrock, &calls, settings);
    EXPECT_TRUE(result.converged);
    EXPECT_NEAR(x(0), 1.0, GetParam().tolerance);
    EXPECT_NEAR(x(1), 1.0, GetParam().tolerance);
  }
}

// The expected result is just inside the corner (2, -1), within 1e-3 of each bound but never on
// it.
TEST_P(EveryMinimiser, StopsJustInsideTheBoxWhenTheMinimumLiesBeyondIt) {
  Calls calls;
  calls.lower = {0.0, -1.0};
  calls.upper = {2.0, 1.0};
  arma::vec x = {1.0, 0.5};
  GetParam().minimise(x, shiftedBowl, &calls, boxed(calls.lower, calls.upper));
  EXPECT_LT(x(0), 2.0);
  EXPECT_GT(x(0), 2.0 - 1e-3);
  EXPECT_GT(x(1), -1.0);
  EXPECT_LT(x(1), -1.0 + 1e-3);
  EXPECT_FALSE(calls.outsideBox) << "the objective was asked for a point on or outside the box";
}

// With iterMax 3 the minimiser must report exactly 3 iterations and no convergence, since
// Rosenbrock needs many more.
TEST_P(EveryMinimiser, StopsAtTheIterationCap) {
  Calls calls;
  MinimiserSettings settings;
  settings.iterMax = 3;
  arma::vec x = {-1.2, 1.0};
  const auto result = GetParam().minimise(x, rosenbrock, &calls, settings);
  EXPECT_EQ(result.iterations, 3);
  EXPECT_FALSE(result.converged);
}

// Invalid boxes, each expected to throw: a lower bound of length 1 for a 2-vector, equal bounds in
// the second coordinate (1 and 1), and an infinite lower bound.
TEST_P(EveryMinimiser, RejectsBoundsThatDoNotFitOrAreNotOrdered) {
  Calls calls;
  arma::vec x = {0.5, 0.5};
  EXPECT_THROW(GetParam().minimise(x, rosenbrock, &calls, boxed({0.0}, {1.0})), std::invalid_argument);
  EXPECT_THROW(GetParam().minimise(x, rosenbrock, &calls, boxed({0.0, 1.0}, {1.0, 1.0})), std::invalid_argument);
  EXPECT_THROW(GetParam().minimise(x, rosenbrock, &calls, boxed({0.0, -arma::datum::inf}, {1.0, 1.0})),
               std::invalid_argument);
}

// The third argument names each instance after its case, so failures read NelderMead or Bfgs.
INSTANTIATE_TEST_SUITE_P(Optimiser, EveryMinimiser,
                         ::testing::Values(MinimiserCase{"NelderMead", Optimiser::nelderMead, 1e-4},
                                           MinimiserCase{"Bfgs", Optimiser::bfgs, 1e-6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The objective is evaluated, yet grad must always have been nullptr.
TEST(NelderMead, NeverAsksForAGradient) {
  Calls calls;
  arma::vec x = {-1.2, 1.0};
  Optimiser::nelderMead(x, rosenbrock, &calls, MinimiserSettings{});
  EXPECT_GT(calls.evaluations, 0);
  EXPECT_EQ(calls.gradients, 0);
}

TEST(NelderMead, FirstSimplexStepsFivePercentAlongEachAxis) {
  // A zero coordinate moves by 0.00025 instead.
  Calls calls;
  std::vector<arma::vec> points;
  // Wraps rosenbrock to keep every requested point in call order, so the first vertices can be
  // checked.
  const auto watched = [&points](const arma::vec& p, arma::vec* g, void* d) {
    points.push_back(p);
    return rosenbrock(p, g, d);
  };
  MinimiserSettings settings;
  settings.iterMax = 1;
  arma::vec x = {2.0, 0.0};
  Optimiser::nelderMead(x, watched, &calls, settings);
  // The start and one step along each of the two axes give at least three points.
  ASSERT_GE(points.size(), 3u);
  const std::vector<arma::vec> expected = {{2.0, 0.0}, {2.1, 0.0}, {2.0, 0.00025}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(points[i](0), expected[i](0), 1e-12) << "vertex " << i;
    EXPECT_NEAR(points[i](1), expected[i](1), 1e-12) << "vertex " << i;
  }
}

// A constant objective has zero spread across the simplex, so the first iteration already meets
// the tolerance.
TEST(NelderMead, StopsOnceTheObjectiveSpreadIsWithinTolerance) {
  Calls calls;
  arma::vec x = {3.0, 4.0};
  const auto flat = [](const arma::vec& p, arma::vec* g, void* d) {
    record(p, g, d);
    return 7.0;
  };
  const auto result = Optimiser::nelderMead(x, flat, &calls, MinimiserSettings{});
  EXPECT_EQ(result.iterations, 1);
  EXPECT_TRUE(result.converged);

  MinimiserSettings loose;
  // A relative tolerance of 1e6 is met by any spread, so even Rosenbrock stops after one
  // iteration.
  loose.relObjfnChangeTol = 1e6;
  arma::vec y = {-1.2, 1.0};
  EXPECT_EQ(Optimiser::nelderMead(y, rosenbrock, &calls, loose).iterations, 1);
}

TEST(Bfgs, ReturnsTheStartPointAtOnceWhenTheFirstGradientIsSmallEnough) {
  // A gradient norm of exactly 0 inside the phase-correction box, and of 5e-9 (at most 1e-8)
  // without a box, away from any minimum.
  struct Case {
    double slope;
    bool box;
  };
  // One case has a zero gradient inside a box, the other a small gradient without one.
  for (const Case c : {Case{0.0, true}, Case{5e-9, false}}) {
    SCOPED_TRACE(c.slope);
    Calls calls;
    const auto gentle = [slope = c.slope](const arma::vec& p, arma::vec* g, void* d) {
      record(p, g, d);
      if (g != nullptr) *g = {slope, 0.0};
      return slope * p(0);
    };
    arma::vec x = {0.1, -1.57};
    const arma::vec start = x;
    const MinimiserSettings settings =
        c.box ? boxed({-100000.0, -1000.0}, {100000.0, 1000.0}) : MinimiserSettings{};
    const auto result = Optimiser::bfgs(x, gentle, &calls, settings);
    // Zero iterations and one evaluation: only the start point's value and gradient were asked
    // for.
    EXPECT_EQ(result.iterations, 0);
    EXPECT_EQ(calls.evaluations, 1);
    EXPECT_EQ(x(0), start(0));  // bit for bit, not through the bound transform
    EXPECT_EQ(x(1), start(1));
  }
}

TEST(Bfgs, MovesWhenTheFirstGradientIsJustAboveTheTolerance) {
  Calls calls;
  // Gradient -2e-8 at the start point 0.
  const auto shallow = [](const arma::vec& p, arma::vec* g, void* d) {
    record(p, g, d);
    // The minimum is at 1. At 0 the gradient is 2e-8 * (0 - 1) = -2e-8, twice the stopping
    // tolerance.
    if (g != nullptr) *g = {2e-8 * (p(0) - 1.0)};
    return 1e-8 * (p(0) - 1.0) * (p(0) - 1.0);
  };
  arma::vec x = {0.0};
  const auto result = Optimiser::bfgs(x, shallow, &calls, MinimiserSettings{});
  EXPECT_GE(result.iterations, 1);
  EXPECT_NEAR(x(0), 1.0, 1e-3);
}

TEST(Bfgs, KeepsTheStartPointWhenNoLowerValueExists) {
  // The start is the lowest value, yet the (one-sided) gradient there is large: a line search
  // finds nothing lower and the search ends where it began.
  Calls calls;
  const auto kink = [](const arma::vec& p, arma::vec* g, void* d) {
    record(p, g, d);
    if (g != nullptr) *g = {p(0) >= 0.0 ? 1.0 : -1.0};
    // The value is 0 only at exactly 0 and above 1 everywhere else, so every step raises it.
    return p(0) == 0.0 ? 0.0 : 1.0 + std::abs(p(0));
  };
  arma::vec x = {0.0};
  Optimiser::bfgs(x, kink, &calls, MinimiserSettings{});
  EXPECT_EQ(x(0), 0.0);
}

// Finite-difference error limits accuracy, so 1e-4 is used here instead of BFGS's usual 1e-6.
TEST(Bfgs, WorksWithACentralDifferenceGradient) {
  Calls calls;
  const auto numeric = [](const arma::vec& p, arma::vec* g, void* d) {
    if (g != nullptr) *g = Optimiser::centralDifferenceGradient(rosenbrock, p, d);
    return rosenbrock(p, nullptr, d);
  };
  arma::vec x = {-1.2, 1.0};
  Optimiser::bfgs(x, numeric, &calls, boxed({-5.0, -5.0}, {5.0, 5.0}));
  EXPECT_NEAR(x(0), 1.0, 1e-4);
  EXPECT_NEAR(x(1), 1.0, 1e-4);
}

TEST(CentralDifferenceGradient, MatchesTheAnalyticGradientAndAsksForNone) {
  Calls calls;
  const arma::vec x = {-0.7, 2.5};
  arma::vec analytic;
  rosenbrock(x, &analytic, &calls);
  // The counts are reset so only the numeric gradient's calls are counted.
  calls = Calls{};
  const arma::vec numeric = Optimiser::centralDifferenceGradient(rosenbrock, x, &calls);
  EXPECT_EQ(calls.gradients, 0);
  // Four evaluations for two coordinates means two per coordinate, one on each side.
  EXPECT_EQ(calls.evaluations, 4);
  // The analytic gradient here is about (559.4, 402), so the allowed error is about 5.6e-4 and
  // 4e-4.
  EXPECT_NEAR(numeric(0), analytic(0), 1e-6 * std::abs(analytic(0)));
  EXPECT_NEAR(numeric(1), analytic(1), 1e-6 * std::abs(analytic(1)));
}

}  // namespace
