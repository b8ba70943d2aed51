#include "kinetics/leastsquares.h"

#include <cminpack-1/cminpack.h>

#include <cmath>
#include <exception>
#include <limits>

namespace kinetics {
namespace {

// Central differences: the residuals come from integrals good to about 1e-12 relative, so a step
// of 1e-5 in a parameter scaled near one leaves a rounding error near 1e-7 and a truncation
// error (h²/6 times the third derivative) below it; forward differences would lose half the
// digits of the standard errors.
constexpr double kStep = 1e-5;

// What a point outside the model's domain costs: far more than any real residual, so that lmder
// rejects the step and shortens its trust region, yet far from overflow in its norms.
constexpr double kOutside = 1e100;

struct TProblem {
  TProblem(const TResiduals& r, const TJacobian& j, int residualCount, int parameterCount)
      : residuals(&r), jacobian(&j), m(residualCount), n(parameterCount) {}

  const TResiduals* residuals;
  const TJacobian* jacobian;
  int m;
  int n;
  int evaluations = 0;
  std::exception_ptr error;
  std::vector<double> point;  // scratch for the shifted parameters

  bool Evaluate(const std::vector<double>& x, double* out) {
    ++evaluations;
    const bool inside = (*residuals)(x, out);
    if (!inside)
      for (int i = 0; i < m; ++i) out[i] = kOutside;
    return inside;
  }

  // Column j of the Jacobian at x; one-sided where the other side leaves the domain.
  void Column(const double* x, int j, double* column, std::vector<double>& plus,
              std::vector<double>& minus) {
    point.assign(x, x + n);
    point[j] = x[j] + kStep;
    const bool hasPlus = Evaluate(point, plus.data());
    point[j] = x[j] - kStep;
    const bool hasMinus = Evaluate(point, minus.data());
    double width = 2 * kStep;
    if (!hasPlus || !hasMinus) {
      point[j] = x[j];
      Evaluate(point, hasPlus ? minus.data() : plus.data());
      width = kStep;
    }
    for (int i = 0; i < m; ++i) column[i] = (plus[i] - minus[i]) / width;
  }

  void Jacobian(const double* x, double* matrix, int ld) {
    if (*jacobian) {
      (*jacobian)(std::vector<double>(x, x + n), matrix);
      return;
    }
    std::vector<double> plus(m), minus(m);
    for (int j = 0; j < n; ++j) Column(x, j, matrix + std::size_t(j) * ld, plus, minus);
  }
};

// The C solver cannot pass a C++ exception through its frames: catch it, stop the solver with a
// negative flag and rethrow after lmder has returned.
int Callback(void* p, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac,
             int iflag) {
  auto& problem = *static_cast<TProblem*>(p);
  try {
    if (iflag == 1) {
      problem.Evaluate(std::vector<double>(x, x + n), fvec);
    } else if (iflag == 2) {
      problem.Jacobian(x, fjac, ldfjac);
    }
  } catch (...) {
    problem.error = std::current_exception();
    return -1;
  }
  (void)m;
  return 0;
}

// lmder's info: 1–4 a convergence test met, 5 the evaluation budget used up, 6–8 a tolerance
// below what the arithmetic can reach, 0 an input it refuses (here only a budget below one).
TFitOutcome OutcomeOf(int info) {
  if (info >= 1 && info <= 4) return TFitOutcome::Converged;
  if (info == 5) return TFitOutcome::EvaluationBudgetUsed;
  return TFitOutcome::ToleranceTooSmall;
}

}  // namespace

TCovariance CovarianceOf(std::vector<double> jacobian, std::size_t residualCount,
                         std::size_t parameterCount, double variance) {
  const int m = static_cast<int>(residualCount);
  const int n = static_cast<int>(parameterCount);
  std::vector<double>& fjac = jacobian;
  std::vector<int> ipvt(n);
  // Covariance from the QR factors of J: (JᵀJ)⁻¹ = (RᵀR)⁻¹ with the column pivoting undone by
  // covar, scaled by the residual variance (covar divides its sum by m − n).
  std::vector<double> rdiag(n), acnorm(n), wa(n);
  qrfac(m, n, fjac.data(), m, 1, ipvt.data(), n, rdiag.data(), acnorm.data(), wa.data());
  for (int j = 0; j < n; ++j) fjac[std::size_t(j) * m + j] = rdiag[j];
  const int rank = covar1(m, n, variance * double(m - n), fjac.data(), m, ipvt.data(), 1e-14,
                          wa.data());
  TCovariance result;
  result.fullRank = rank == 0;
  result.stdErrors.resize(n);
  result.covariance.resize(std::size_t(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) result.covariance[std::size_t(i) * n + j] = fjac[std::size_t(j) * m + i];
  // A rank-deficient J (a parameter the data do not determine, such as b at its first-order
  // limit) gives the covariance of the others with it held fixed; covar sets the undetermined
  // ones' variance to zero, which is no error bar: NaN says so.
  for (int j = 0; j < n; ++j) {
    const double v = fjac[std::size_t(j) * m + j];
    result.stdErrors[j] =
        v > 0 || result.fullRank ? std::sqrt(v) : std::numeric_limits<double>::quiet_NaN();
  }
  return result;
}

TLeastSquaresResult SolveLeastSquares(const TResiduals& residuals, std::size_t residualCount,
                                      std::vector<double> x0, int maxEvaluations,
                                      const TJacobian& jacobian, double tolerance) {
  const int m = static_cast<int>(residualCount);
  const int n = static_cast<int>(x0.size());
  TProblem problem(residuals, jacobian, m, n);

  std::vector<double> fvec(m), fjac(std::size_t(m) * n), diag(n), qtf(n), wa1(n), wa2(n), wa3(n),
      wa4(m);
  std::vector<int> ipvt(n);
  int nfev = 0, njev = 0;
  TLeastSquaresResult result;
  result.x = std::move(x0);
  // ftol and xtol: the default's ten digits of the sum and of the parameters are more than any
  // data supports; mode 1 lets lmder scale the parameters by the Jacobian's column norms; factor 100 is
  // MINPACK's recommended first step bound.
  const int info = lmder(Callback, &problem, m, n, result.x.data(), fvec.data(), fjac.data(), m,
                         tolerance, tolerance, 0.0, maxEvaluations, diag.data(), 1, 100.0, 0, &nfev, &njev,
                         ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  if (problem.error) std::rethrow_exception(problem.error);
  result.iterations = njev;
  result.outcome = OutcomeOf(info);

  // lmder's last Jacobian may belong to an earlier point: form the one at the solution.
  problem.Evaluate(result.x, fvec.data());
  double sumSquares = 0;
  for (double r : fvec) sumSquares += r * r;
  result.sumSquares = sumSquares;
  problem.Jacobian(result.x.data(), fjac.data(), m);
  result.evaluations = problem.evaluations;

  TCovariance covariance =
      CovarianceOf(std::move(fjac), residualCount, result.x.size(), sumSquares / double(m - n));
  result.fullRank = covariance.fullRank;
  result.stdErrors = std::move(covariance.stdErrors);
  result.covariance = std::move(covariance.covariance);
  return result;
}

}  // namespace kinetics
