// Lawson–Hanson: the passive set P holds the coefficients solved without constraint, the others
// sit at zero. A constrained coefficient enters P when the gradient says the sum falls by raising
// it, and leaves it when the unconstrained solution on P would turn it negative. Each least
// squares on P is an Eigen Householder QR of the columns in P.
#include "kinetics/nnls.h"

#include <algorithm>
#include <limits>

#include <Eigen/Dense>

namespace kinetics {

namespace {

using TMatrix = Eigen::MatrixXd;
using TVector = Eigen::VectorXd;

// The least squares solution on the columns in passive (others zero); false when those columns
// are linearly dependent.
bool SolvePassive(const TMatrix& a, const TVector& b, const std::vector<bool>& passive,
                  TVector& z) {
  std::vector<Eigen::Index> columns;
  for (std::size_t j = 0; j < passive.size(); ++j)
    if (passive[j]) columns.push_back(static_cast<Eigen::Index>(j));
  z = TVector::Zero(a.cols());
  if (columns.empty()) return true;
  TMatrix sub(a.rows(), static_cast<Eigen::Index>(columns.size()));
  for (std::size_t c = 0; c < columns.size(); ++c) sub.col(Eigen::Index(c)) = a.col(columns[c]);
  const Eigen::ColPivHouseholderQR<TMatrix> qr(sub);
  if (qr.rank() < sub.cols()) return false;
  const TVector solved = qr.solve(b);
  for (std::size_t c = 0; c < columns.size(); ++c) z(columns[c]) = solved(Eigen::Index(c));
  return solved.allFinite();
}

}  // namespace

bool SolveNonNegative(std::span<const double> a, std::size_t rows, std::span<const double> b,
                      const std::vector<bool>& nonNegative, std::vector<double>& x) {
  const auto m = static_cast<Eigen::Index>(rows);
  const auto n = static_cast<Eigen::Index>(nonNegative.size());
  // Columns scaled to unit length: the curves of a start differ by many orders of magnitude, and
  // the rank test and the gradient's sign test should not see that.
  TMatrix matrix = Eigen::Map<const TMatrix>(a.data(), m, n);
  const TVector target = Eigen::Map<const TVector>(b.data(), m);
  if (!matrix.allFinite() || !target.allFinite()) return false;
  TVector norms = matrix.colwise().norm().transpose();
  for (Eigen::Index j = 0; j < n; ++j) {
    if (!(norms(j) > 0)) return false;
    matrix.col(j) /= norms(j);
  }

  // The free coefficients are passive from the start and never leave.
  std::vector<bool> passive(nonNegative.size());
  for (std::size_t j = 0; j < passive.size(); ++j) passive[j] = !nonNegative[j];
  TVector solution;
  if (!SolvePassive(matrix, target, passive, solution)) return false;

  // Lawson and Hanson's tolerance on the gradient: rounding in Aᵀ(b − Ax) is about this large.
  const double tolerance = 10 * std::numeric_limits<double>::epsilon() *
                           matrix.cwiseAbs().colwise().sum().maxCoeff() * double(std::max(m, n));
  // Each outer step adds one coefficient; 3n steps is Lawson and Hanson's own bound in practice.
  for (Eigen::Index step = 0; step < 3 * n + 3; ++step) {
    const TVector gradient = matrix.transpose() * (target - matrix * solution);
    Eigen::Index entering = -1;
    for (Eigen::Index j = 0; j < n; ++j)
      if (!passive[std::size_t(j)] && gradient(j) > tolerance &&
          (entering < 0 || gradient(j) > gradient(entering)))
        entering = j;
    if (entering < 0) break;
    passive[std::size_t(entering)] = true;
    for (;;) {
      TVector z;
      if (!SolvePassive(matrix, target, passive, z)) return false;
      Eigen::Index leaving = -1;
      double alpha = 1;
      for (Eigen::Index j = 0; j < n; ++j) {
        if (!passive[std::size_t(j)] || !nonNegative[std::size_t(j)] || z(j) > 0) continue;
        // z(j) ≤ 0 ≤ solution(j): a share in [0, 1], 0 when both are zero.
        const double share = solution(j) > z(j) ? solution(j) / (solution(j) - z(j)) : 0.0;
        if (leaving < 0 || share < alpha) {
          alpha = share;
          leaving = j;
        }
      }
      if (leaving < 0) {
        solution = z;
        break;
      }
      // Step towards z until the first constrained coefficient reaches zero; it leaves P (by
      // name, so that rounding cannot leave it a hair above zero and the loop without progress).
      solution += alpha * (z - solution);
      passive[std::size_t(leaving)] = false;
      for (Eigen::Index j = 0; j < n; ++j)
        if (nonNegative[std::size_t(j)] && (!passive[std::size_t(j)] || !(solution(j) > 0))) {
          passive[std::size_t(j)] = false;
          solution(j) = 0;
        }
    }
  }
  x.resize(nonNegative.size());
  for (Eigen::Index j = 0; j < n; ++j) x[std::size_t(j)] = solution(j) / norms(j);
  return true;
}

}  // namespace kinetics
