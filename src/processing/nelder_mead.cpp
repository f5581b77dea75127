/*
 * Minimises the objective by Nelder-Mead in the free coordinates of BoundedObjective: x goes
 * through toFree, the n + 1 vertices are built and moved there, and the lowest-valued vertex comes
 * back through toBounded into x. Every evaluation goes through the value lambda, which passes a
 * null gradient pointer and ranks NaN as +infinity. Each iteration orders the vertices, reflects
 * the worst through the centroid of the other n and then tries expansion or a contraction. When
 * that gives no acceptable point, every vertex shrinks towards the best. The spread and change
 * measured after each iteration decide whether the loop goes on.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "processing/bounded_objective.h"
#include "processing/optimiser.h"

namespace Optimiser {

namespace {

// An undefined objective value ranks as the worst possible one, so the ordering stays total.
double ranked(double value) { return std::isnan(value) ? std::numeric_limits<double>::infinity() : value; }

// Vertex indices from the lowest objective value to the highest (stable: the older row first).
std::vector<arma::uword> orderOf(const arma::vec& values) {
  std::vector<arma::uword> order(values.n_elem);
  std::iota(order.begin(), order.end(), arma::uword{0});
  // Values are never NaN here (ranked maps it to +infinity), so `<` is a strict weak order;
  // stable_sort keeps equal values in row order.
  std::stable_sort(order.begin(), order.end(), [&values](arma::uword a, arma::uword b) { return values(a) < values(b); });
  return order;
}

// (largest - smallest) / (|smallest| + 1e-8) of the simplex values.
double relativeSpread(const arma::vec& values) {
  const double lowest = values.min();
  // Example: values {2, 5} give (5 - 2) / (2 + 1e-8) ≈ 1.5; the 1e-8 keeps a zero lowest value
  // from dividing by zero.
  return (values.max() - lowest) / (std::abs(lowest) + 1e-8);
}

// Largest |new - old| / (|old| + 1e-8) over every coordinate of every vertex.
double relativeChange(const arma::mat& simplex, const arma::mat& previous) {
  // Element-wise: a coordinate that was 0 and stays 0 gives 0 / 1e-8 = 0.
  return arma::abs((simplex - previous) / (arma::abs(previous) + 1e-8)).max();
}

}  // namespace

MinimiserResult nelderMead(arma::vec& x, const Objective& objective, void* data, const MinimiserSettings& settings) {
  const arma::uword n = x.n_elem;
  const BoundedObjective f(objective, data, settings, n);
  const auto value = [&f](const arma::vec& z) { return ranked(f(z, nullptr)); };

  // One vertex per row: the start point, then the start point moved along each axis by 5 % of
  // that coordinate (0.00025 for a zero coordinate).
  const arma::vec start = f.toFree(x);
  arma::mat simplex(n + 1, n);
  arma::vec values(n + 1);
  simplex.row(0) = start.t();
  values(0) = value(start);
  for (arma::uword i = 0; i < n; ++i) {
    arma::vec vertex = start;
    // Example: a coordinate of 2 becomes 2.1, and a coordinate of 0 becomes 0.00025.
    vertex(i) += (start(i) != 0.0) ? 0.05 * start(i) : 0.00025;
    simplex.row(i + 1) = vertex.t();
    values(i + 1) = value(vertex);
  }

  MinimiserResult result;
  // Infinite start values make the first test pass for any finite tolerance, so only iterMax <= 0
  // skips the loop; x then becomes the best starting vertex and converged stays false.
  double spread = std::numeric_limits<double>::infinity();
  double change = std::numeric_limits<double>::infinity();
  while (spread > settings.relObjfnChangeTol && change > settings.relSolChangeTol &&
         result.iterations < settings.iterMax) {
    ++result.iterations;
    // Kept so relativeChange can compare this iteration's simplex with the one it started from.
    const arma::mat previous = simplex;
    const std::vector<arma::uword> order = orderOf(values);
    const arma::uword best = order.front();
    const arma::uword worst = order.back();
    // order has n + 1 entries, so index n - 1 is the second-worst; with n = 2 that is order[1].
    const double secondWorstValue = values(order.at(n - 1));

    arma::vec centroid(n, arma::fill::zeros);
    // Only the first n entries of order are summed, so the worst vertex is left out of the
    // centroid.
    for (arma::uword k = 0; k < n; ++k) centroid += simplex.row(order.at(k)).t();
    centroid /= static_cast<double>(n);
    const arma::vec worstPoint = simplex.row(worst).t();

    const auto replaceWorst = [&](const arma::vec& point, double pointValue) {
      simplex.row(worst) = point.t();
      values(worst) = pointValue;
    };

    // With nmReflection 1, this is 2 * centroid - worstPoint.
    const arma::vec reflected = centroid + settings.nmReflection * (centroid - worstPoint);
    const double reflectedValue = value(reflected);
    bool done = false;
    // A reflected point between the best and the second-worst is taken as it is, with no further
    // evaluation.
    if (reflectedValue >= values(best) && reflectedValue < secondWorstValue) {
      replaceWorst(reflected, reflectedValue);
      done = true;
    } else if (reflectedValue < values(best)) {
      const arma::vec expanded = centroid + settings.nmExpansion * (reflected - centroid);
      const double expandedValue = value(expanded);
      if (expandedValue < reflectedValue) {
        replaceWorst(expanded, expandedValue);
      } else {
        replaceWorst(reflected, reflectedValue);
      }
      done = true;
    } else if (reflectedValue < values(worst)) {
      const arma::vec outside = centroid + settings.nmContraction * (reflected - centroid);
      const double outsideValue = value(outside);
      if (outsideValue <= reflectedValue) {
        replaceWorst(outside, outsideValue);
        done = true;
      }
    } else {
      // Inside contraction: with the default factors this is the midpoint of the centroid and the
      // worst point.
      const arma::vec inside = centroid - settings.nmContraction * (reflected - centroid);
      const double insideValue = value(inside);
      if (insideValue < values(worst)) {
        replaceWorst(inside, insideValue);
        done = true;
      }
    }
    // A rejected contraction shrinks the simplex, costing n more evaluations.
    if (!done) {
      // Shrink every vertex towards the best one.
      const arma::rowvec bestPoint = simplex.row(best);
      for (arma::uword k = 0; k <= n; ++k) {
        if (k == best) continue;
        simplex.row(k) = bestPoint + settings.nmShrink * (simplex.row(k) - bestPoint);
        values(k) = value(simplex.row(k).t());
      }
    }

    spread = relativeSpread(values);
    change = relativeChange(simplex, previous);
  }

  // Either tolerance counts as convergence; both were measured after the last iteration.
  result.converged = spread <= settings.relObjfnChangeTol || change <= settings.relSolChangeTol;
  x = f.toBounded(simplex.row(values.index_min()).t());
  return result;
}

}  // namespace Optimiser
