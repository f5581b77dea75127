#include <algorithm>
#include <cmath>
#include <limits>

#include "processing/bounded_objective.h"
#include "processing/optimiser.h"

namespace Optimiser {

namespace {

// A point of the line search: step length, objective value and gradient there.
struct LinePoint {
  double step = 0.0;
  double value = 0.0;
  arma::vec grad;
};

constexpr int maxLineSearchSteps = 40;

class WolfeLineSearch {
 public:
  WolfeLineSearch(const BoundedObjective& f, const arma::vec& z, const arma::vec& direction,
                  const MinimiserSettings& settings)
      : f_(f), z_(z), direction_(direction), c1_(settings.wolfeConsOne), c2_(settings.wolfeConsTwo) {}

  // A step satisfying the strong Wolfe conditions, starting from step 1; when none is found, the
  // lowest point seen that satisfies sufficient decrease, which may be the start (step 0).
  LinePoint search(const LinePoint& start) {
    start_ = start;
    slope0_ = arma::dot(start.grad, direction_);
    if (!(slope0_ < 0.0)) return start;  // not a descent direction

    LinePoint previous = start;
    double step = 1.0;
    for (int i = 0; i < maxLineSearchSteps; ++i) {
      LinePoint current = evaluate(step);
      if (!sufficientDecrease(current) || (i > 0 && current.value >= previous.value)) {
        return zoom(previous, current);
      }
      const double slope = arma::dot(current.grad, direction_);
      if (std::abs(slope) <= -c2_ * slope0_) return current;
      if (slope >= 0.0) return zoom(current, previous);
      previous = current;
      step *= 2.0;
    }
    return previous;
  }

 private:
  LinePoint evaluate(double step) {
    LinePoint p;
    p.step = step;
    p.value = f_(z_ + step * direction_, &p.grad);
    return p;
  }

  // False also for an undefined value.
  bool sufficientDecrease(const LinePoint& p) const { return p.value <= start_.value + c1_ * p.step * slope0_; }

  // lo satisfies sufficient decrease and is the lower of the two; the minimiser lies between.
  LinePoint zoom(LinePoint lo, LinePoint hi) {
    for (int i = 0; i < maxLineSearchSteps; ++i) {
      const double width = hi.step - lo.step;
      if (std::abs(width) <= std::numeric_limits<double>::epsilon() * std::max(std::abs(lo.step), 1.0)) break;
      // Minimum of the quadratic through lo (value and slope) and hi (value), kept well inside
      // the interval; bisection otherwise.
      const double loSlope = arma::dot(lo.grad, direction_);
      const double curvature = hi.value - lo.value - loSlope * width;
      double step = lo.step + 0.5 * width;
      if (std::isfinite(curvature) && curvature > 0.0) {
        const double candidate = lo.step - loSlope * width * width / (2.0 * curvature);
        const double low = std::min(lo.step, hi.step) + 0.1 * std::abs(width);
        const double high = std::max(lo.step, hi.step) - 0.1 * std::abs(width);
        if (candidate >= low && candidate <= high) step = candidate;
      }
      LinePoint trial = evaluate(step);
      if (!sufficientDecrease(trial) || trial.value >= lo.value) {
        hi = trial;
        continue;
      }
      const double slope = arma::dot(trial.grad, direction_);
      if (std::abs(slope) <= -c2_ * slope0_) return trial;
      if (slope * (hi.step - lo.step) >= 0.0) hi = lo;
      lo = trial;
    }
    return lo;
  }

  const BoundedObjective& f_;
  const arma::vec& z_;
  const arma::vec& direction_;
  double c1_;
  double c2_;
  LinePoint start_;
  double slope0_ = 0.0;
};

}  // namespace

MinimiserResult bfgs(arma::vec& x, const Objective& objective, void* data, const MinimiserSettings& settings) {
  const arma::uword n = x.n_elem;
  const BoundedObjective f(objective, data, settings, n);

  arma::vec z = f.toFree(x);
  LinePoint here;
  here.value = f(z, &here.grad);
  double gradNorm = arma::norm(here.grad, 2);
  MinimiserResult result;
  if (gradNorm <= settings.gradErrTol) {
    result.converged = true;
    return result;  // x stays exactly as given
  }

  arma::mat inverseHessian(n, n, arma::fill::eye);
  double change = std::numeric_limits<double>::infinity();
  while (gradNorm > settings.gradErrTol && change > settings.relSolChangeTol && result.iterations < settings.iterMax) {
    ++result.iterations;
    const arma::vec direction = -inverseHessian * here.grad;
    WolfeLineSearch lineSearch(f, z, direction, settings);
    const LinePoint next = lineSearch.search(here);

    const arma::vec nextZ = z + next.step * direction;
    const arma::vec s = nextZ - z;
    const arma::vec y = next.grad - here.grad;
    const double curvature = arma::dot(y, s);
    // Update only while the curvature condition keeps the approximation positive definite.
    if (curvature > 1e-10) {
      const arma::mat eye = arma::eye(n, n);
      const arma::mat left = eye - s * y.t() / curvature;
      inverseHessian = left * inverseHessian * left.t() + s * s.t() / curvature;
    }

    change = arma::abs(s / (arma::abs(z) + 1e-8)).max();
    gradNorm = arma::norm(next.grad, 2);
    z = nextZ;
    here = next;
    here.step = 0.0;
  }

  result.converged = gradNorm <= settings.gradErrTol || change <= settings.relSolChangeTol;
  x = f.toBounded(z);
  return result;
}

}  // namespace Optimiser
