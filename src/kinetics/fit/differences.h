// Central differences, once for every fit: the background's Jacobian columns, the slopes of the
// constraints' map, and the errors of figures derived from the fitted slots (Vt, Nt, areas,
// background parameters). Internal to the kinetics library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kinetics/fit/engine.h"

namespace kinetics::detail {

// The step of a central difference in a parameter of value v: 1e-6 of its size. The curves carry
// 15 digits, so the difference keeps about nine, and the truncation error (h²/6 times the third
// derivative) stays below that for parameters of the scale of Tm, Et and ln Im.
inline double DifferenceStep(double v) { return 1e-6 * std::max(1.0, std::abs(v)); }

// Both sides of a central difference in coordinate j of x: valueAt(at, out) forms the value at
// `at` and returns false where it cannot. A side that cannot be formed takes centre instead, so
// the difference is one-sided there. Returns the width the difference spans: 2h, h, or 0 where
// neither side can be formed (the slope is then 0).
template <typename TValue, typename TValueAt>
double DifferenceSides(std::vector<double> at, std::size_t j, const TValueAt& valueAt,
                       const TValue& centre, TValue& plus, TValue& minus) {
  const double x = at[j], h = DifferenceStep(x);
  at[j] = x + h;
  const bool hasPlus = valueAt(at, plus);
  at[j] = x - h;
  const bool hasMinus = valueAt(at, minus);
  if (!hasPlus) plus = centre;
  if (!hasMinus) minus = centre;
  return (hasPlus ? h : 0) + (hasMinus ? h : 0);
}

// The slope of a figure value(x) in coordinate j, one-sided where a side is not finite (a
// parameter near a limit of the model's domain); 0 where neither side is.
template <typename TValue>
double FigureSlope(const std::vector<double>& x, std::size_t j, double centre,
                   const TValue& value) {
  double plus = 0, minus = 0;
  const double width = DifferenceSides(
      x, j,
      [&](const std::vector<double>& at, double& out) {
        out = value(at);
        return std::isfinite(out);
      },
      centre, plus, minus);
  return width > 0 ? (plus - minus) / width : 0.0;
}

// σ of a figure value(x) of the solved slots from their covariance over the given slots: gᵀCg
// with g by central differences. NaN when the figure moves with a slot the data do not determine
// (its error NaN), or where a slope cannot be formed.
template <typename TValue>
double PropagatedError(const TSolved& solved, const std::vector<std::size_t>& slots,
                       const TValue& value) {
  const std::size_t n = solved.x.size();
  const double centre = value(solved.x);
  std::vector<double> g;
  for (const std::size_t s : slots) {
    g.push_back(FigureSlope(solved.x, s, centre, value));
    if (!std::isfinite(g.back())) return kNaN;
    if (std::isnan(solved.solution.stdErrors[s]) && g.back() != 0) return kNaN;
  }
  double variance = 0;
  for (std::size_t a = 0; a < slots.size(); ++a)
    for (std::size_t b = 0; b < slots.size(); ++b)
      variance += g[a] * g[b] * solved.solution.covariance[slots[a] * n + slots[b]];
  return std::sqrt(std::max(variance, 0.0));
}

// The same over the slots [first, first + count).
template <typename TValue>
double PropagatedError(const TSolved& solved, std::size_t first, std::size_t count,
                       const TValue& value) {
  std::vector<std::size_t> slots(count);
  for (std::size_t a = 0; a < count; ++a) slots[a] = first + a;
  return PropagatedError(solved, slots, value);
}

}  // namespace kinetics::detail
