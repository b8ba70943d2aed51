#include "kinetics/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kinetics/analysis.h"
#include "kinetics/leastsquares.h"

namespace kinetics {

std::string_view FitOutcomeName(TFitOutcome outcome) {
  switch (outcome) {
    case TFitOutcome::Converged:
      return "収束しました";
    case TFitOutcome::EvaluationBudgetUsed:
      return "評価回数の上限に達しました";
    case TFitOutcome::ToleranceTooSmall:
      break;
  }
  return "これ以上残差を減らせません (許容誤差に届きません)";
}

std::string NotConvergedMessage(TFitOutcome outcome) {
  return "当てはめが収束しませんでした: " + std::string(FitOutcomeName(outcome));
}

EFitNotConverged::EFitNotConverged(TFitOutcome outcome)
    : rtl::Exception(NotConvergedMessage(outcome)) {}

namespace {

// The fewest points a fit takes: one more than the most parameters (four), so that the residual
// variance behind the standard errors has a degree of freedom.
constexpr std::size_t kFitMinPoints = 5;

// A model current below every long double has ln I = −∞; the residual uses this floor instead,
// far below any measurable current (ln of 1e-4000 A) and still a finite number to square.
constexpr long double kLogCurrentFloor = -1e4L;

[[noreturn]] void Refuse(const std::string& reason) {
  throw EFitRefused("当てはめできません: " + reason);
}

// The parameters the solver moves: Et in eV, ln Vt and ln Nt (so that a step is a factor and a
// value never turns negative), then ln(b − 1) for general order: b = 1 is the first-order limit,
// where a curve of first order drives the fit; as a logarithm it is approached, never crossed,
// so the other parameters go on converging instead of stopping at a wall.
constexpr std::size_t kEt = 0, kLogVt = 1, kLogNt = 2, kLogOrderExcess = 3;

struct TFitProblem {
  std::vector<double> T;     // the fitted points' temperatures (K)
  std::vector<double> I;     // their currents (A)
  std::vector<double> logI;  // ln I, for relative weights
  double firstT = 0;         // the scan's start and end: the data's first and last temperatures,
  double lastT = 0;          // whether or not their points enter the fit
  double scale = 1;          // absolute weights: residuals in units of the largest |I|
  TFitOptions options;
  bool fitOrder = false;

  tsc::TTscParams Trap(const std::vector<double>& x) const {
    tsc::TTscParams trap;
    trap.Et = x[kEt];
    trap.Vt = std::exp(x[kLogVt]);
    trap.Nt = std::exp(x[kLogNt]);
    trap.To = firstT;
    trap.Te = lastT;
    trap.B = options.B;
    trap.s = options.s;
    return trap;
  }

  TModelOptions Model(const std::vector<double>& x) const {
    TModelOptions model = options.model;
    if (fitOrder) model.b = 1 + std::exp(x[kLogOrderExcess]);
    return model;
  }

  // Whether the model can be formed at x: the solver may try any point, the physics takes only
  // positive finite values and an order in (1, 3].
  bool Inside(const std::vector<double>& x) const {
    const double maxLog = std::log(std::numeric_limits<double>::max());
    if (!(x[kEt] > 0 && x[kEt] < 1e3)) return false;
    if (!(std::abs(x[kLogVt]) < maxLog && std::abs(x[kLogNt]) < maxLog)) return false;
    return !fitOrder ||
           (1 + std::exp(x[kLogOrderExcess]) > 1 && x[kLogOrderExcess] <= std::log(2.0));
  }

  bool Residuals(const std::vector<double>& x, double* residuals) const {
    if (!Inside(x)) return false;
    const TExactModel model(Trap(x), Model(x));
    const bool relative = options.weighting == TFitWeighting::Relative;
    for (std::size_t i = 0; i < T.size(); ++i) {
      const long double logModel = std::max(model.LogCurrent(T[i]), kLogCurrentFloor);
      residuals[i] = relative ? static_cast<double>(logModel - logI[i])
                              : static_cast<double>((std::exp(logModel) - I[i]) / scale);
    }
    return true;
  }
};

// Sets ln Nt at x so that the model's amplitude matches the data (the current is proportional to
// Nt when N follows it, nearly so otherwise) and returns the sum of squares there.
double MatchAmplitude(const TFitProblem& problem, std::vector<double>& x) {
  std::vector<double> residuals(problem.T.size());
  problem.Residuals(x, residuals.data());
  if (problem.options.weighting == TFitWeighting::Relative) {
    double mean = 0;
    for (const double r : residuals) mean += r / residuals.size();
    x[kLogNt] -= mean;
  } else {
    // Least squares factor c for I_model: c = Σ I·I_model / Σ I_model².
    double product = 0, squares = 0;
    for (std::size_t i = 0; i < residuals.size(); ++i) {
      const double model = residuals[i] + problem.I[i] / problem.scale;
      product += problem.I[i] / problem.scale * model;
      squares += model * model;
    }
    if (product > 0 && squares > 0) x[kLogNt] += std::log(product / squares);
  }
  problem.Residuals(x, residuals.data());
  double sum = 0;
  for (const double r : residuals) sum += r * r;
  return sum;
}

// The start the curve itself gives: Et from Chen's peak-shape energies (the one from the full
// width when it can be formed) or the initial rise, Vt from the first-order peak condition
// βEt/(kTm²) = Vt·exp(−Et/kTm), Nt from the released charge, then matched to the amplitude.
// A curve cut off before one of its half maxima has none of those energies: then the best of a
// coarse sweep of Et, each with its Vt from the peak condition, starts the fit.
std::vector<double> StartFromCurve(std::span<const data::TCurvePoint> points,
                                   const TFitProblem& problem) {
  const double beta = problem.options.B / 60;
  const TPeakAnalysis analysis = AnalyzePeak(points, beta);
  if (!analysis.noPeak.empty()) Refuse(analysis.noPeak);

  const double Tm = *analysis.Tm.value;
  // n0 = Nt × 1e4 × s × 1e-6; a curve cut off early undercounts, which the fit corrects.
  const double carriers = analysis.carriers.value.value_or(0);
  const double logNt = std::log(carriers > 0 ? carriers / (problem.options.s * 1e-2) : 1e10);
  const auto startAt = [&](double Et) {
    std::vector<double> x = {
        Et, std::log(beta * Et / (kBoltzmann * Tm * Tm)) + Et / (kBoltzmann * Tm), logNt};
    if (problem.fitOrder) x.push_back(std::log(problem.options.model.b - 1));
    return x;
  };

  for (const TFigure* energy : {&analysis.EOmega, &analysis.ETau, &analysis.EDelta, &analysis.ERise})
    if (energy->value && *energy->value > 0) {
      std::vector<double> x = startAt(*energy->value);
      MatchAmplitude(problem, x);
      return x;
    }

  std::vector<double> best;
  double bestSum = std::numeric_limits<double>::infinity();
  // 0.02 to 5 eV in steps of 5 %: the peak condition ties Vt to Et, so one dimension suffices,
  // and a step this fine lands well inside the solver's reach.
  for (double Et = 0.02; Et < 5; Et *= 1.05) {
    std::vector<double> x = startAt(Et);
    if (!problem.Inside(x)) continue;
    const double sum = MatchAmplitude(problem, x);
    if (sum < bestSum) {
      bestSum = sum;
      best = x;
    }
  }
  if (best.empty()) Refuse("活性化エネルギーの初期値を求められません");
  return best;
}

}  // namespace

TFitResult FitCurve(std::span<const data::TCurvePoint> points, const TFitOptions& options) {
  if (points.size() < kFitMinPoints)
    Refuse("データ点が " + std::to_string(points.size()) + " 個しかありません (" +
           std::to_string(kFitMinPoints) + " 個以上必要です)");

  // The inputs the physics refuses (B, s, N, b, the data's temperatures) before any work, with
  // the exact models' messages; the trap itself is the fit's to find.
  tsc::TTscParams given{1, 1, 1, points.front().T, points.back().T, options.B, options.s};
  DeriveInputs(given, options.model);

  TFitProblem problem;
  problem.options = options;
  problem.fitOrder = options.model.order == TOrder::General;
  if (options.model.order == TOrder::Second) problem.options.model.b = 2;
  problem.firstT = points.front().T;
  problem.lastT = points.back().T;
  const bool relative = options.weighting == TFitWeighting::Relative;
  for (const data::TCurvePoint& p : points) {
    if (relative && !(p.I > 0)) continue;
    problem.T.push_back(p.T);
    problem.I.push_back(p.I);
    problem.logI.push_back(relative ? std::log(p.I) : 0);
  }
  if (problem.T.size() < kFitMinPoints)
    Refuse("正の電流の点が " + std::to_string(problem.T.size()) + " 個しかありません (" +
           std::to_string(kFitMinPoints) + " 個以上必要です)");
  if (std::all_of(points.begin(), points.end(),
                  [&](const data::TCurvePoint& p) { return p.I == points.front().I; }))
    Refuse("電流がすべて同じ値です");
  double largest = 0;
  for (const double I : problem.I) largest = std::max(largest, std::abs(I));
  problem.scale = largest;

  const std::vector<double> x = StartFromCurve(points, problem);

  TFitResult result;
  result.start = problem.Trap(x);
  const TLeastSquaresResult solution =
      SolveLeastSquares([&](const std::vector<double>& at,
                            double* residuals) { return problem.Residuals(at, residuals); },
                        problem.T.size(), x, options.maxEvaluations);

  const std::vector<double>& best = solution.x;
  result.trap = problem.Trap(best);
  result.model = problem.Model(best);
  const auto error = [&](std::size_t j) { return solution.stdErrors[j]; };
  result.parameters = {{"Et", result.trap.Et, error(kEt)},
                       {"Vt", result.trap.Vt, result.trap.Vt * error(kLogVt)},
                       {"Nt", result.trap.Nt, result.trap.Nt * error(kLogNt)}};
  if (problem.fitOrder) {
    const double excess = std::exp(best[kLogOrderExcess]);
    result.parameters.push_back({"b", result.model.b, excess * error(kLogOrderExcess)});
  }
  result.points = problem.T.size();
  result.rms = std::sqrt(solution.sumSquares / result.points) * (relative ? 1 : problem.scale);
  result.iterations = solution.iterations;
  result.outcome = solution.outcome;
  return result;
}

}  // namespace kinetics
