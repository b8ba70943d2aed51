// Nonlinear least squares for the fit: cminpack's Levenberg–Marquardt (lmder) with the problem's
// own Jacobian or else central differences, and the parameters' covariance at the solution. Knows
// nothing of TSC; the fit hands it residuals over parameters that it has scaled to be near one.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kinetics {

// Fills residuals (residualCount values) for the parameters x; returns false when x lies outside
// the model's domain (the solver then treats the point as far worse than any inside it).
using TResiduals = std::function<bool(const std::vector<double>& x, double* residuals)>;

// Fills the Jacobian of the residuals at x (column-major, residualCount rows, one column per
// parameter), for a problem that can form it faster than the solver's central differences (a
// sum of parts, each depending on a few parameters). x always lies inside the domain.
using TJacobian = std::function<void(const std::vector<double>& x, double* jacobian)>;

// How the solver ended.
enum class TFitOutcome {
  // A convergence test was met: the sum of squares or the parameters change by less than their
  // tolerance, or the residuals are orthogonal to the Jacobian.
  Converged,
  // The budget of evaluations was used up first; the parameters are the best found so far.
  EvaluationBudgetUsed,
  // No step reduces the sum any more although the tolerances are not met (also a budget below
  // one evaluation, which the solver refuses before any step).
  ToleranceTooSmall,
};

struct TLeastSquaresResult {
  std::vector<double> x;  // the best parameters found
  // sqrt of the covariance's diagonal, σ²(JᵀJ)⁻¹ with σ² = S/(m − n); NaN for a parameter the
  // Jacobian at x does not determine, the others then with it held fixed.
  std::vector<double> stdErrors;
  // The covariance σ²(JᵀJ)⁻¹ itself, n×n row by row, for errors of derived quantities; zero rows
  // and columns for undetermined parameters.
  std::vector<double> covariance;
  double sumSquares = 0;   // S, the sum of the squared residuals at x
  int iterations = 0;      // Jacobians formed: one per Levenberg–Marquardt iteration
  int evaluations = 0;     // residual evaluations, Jacobians' included
  TFitOutcome outcome = TFitOutcome::ToleranceTooSmall;
  bool fullRank = true;    // false when the Jacobian at x is rank-deficient
};

// The covariance of least-squares parameters, variance·(JᵀJ)⁻¹, from the Jacobian J of the
// residuals (column-major, residualCount rows); NaN errors and zero rows for the parameters a
// rank-deficient J does not determine.
struct TCovariance {
  std::vector<double> stdErrors;
  std::vector<double> covariance;  // n×n row by row
  bool fullRank = true;
};
TCovariance CovarianceOf(std::vector<double> jacobian, std::size_t residualCount,
                         std::size_t parameterCount, double variance);

// Minimises the sum of squared residuals from x0, until the sum or the parameters change by less
// than tolerance relative in a step. residualCount must be at least x0.size() + 1
// (the covariance needs a degree of freedom). Exceptions thrown by residuals leave through here
// unchanged, after the solver has been stopped.
TLeastSquaresResult SolveLeastSquares(const TResiduals& residuals, std::size_t residualCount,
                                      std::vector<double> x0, int maxEvaluations = 2000,
                                      const TJacobian& jacobian = {}, double tolerance = 1e-10);

}  // namespace kinetics
