// The fit: exact-model curves with known traps come back, noisy copies come back within their
// standard errors and those errors match the spread, curves that cannot be fitted say why, and
// a solver that stops early says so.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/leastsquares.h"
#include "reference_first_order.h"

namespace {

using data::TCurvePoint;
using kinetics::TExactModel;
using kinetics::FitCurve;
using kinetics::TModelOptions;
using kinetics::TOrder;
using kinetics::TFitOptions;
using kinetics::TFitResult;

tsc::TTscParams Trap(double Et, double Vt, double Nt) {
  tsc::TTscParams trap;
  trap.Et = Et;
  trap.Vt = Vt;
  trap.Nt = Nt;
  trap.B = 2;
  trap.s = 1;
  return trap;
}

// The temperature where the model's current crosses level between lo (below it) and hi.
double Crossing(const TExactModel& model, double level, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    ((model.Current(mid) < level) == (model.Current(lo) < level) ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// A measured curve as the exact model makes it: count points evenly over the span where the
// current is above fraction × Im, starting at the first point (the scan's start), multiplied by
// (1 + noise·z) with z standard normal from the seeded generator when noise > 0.
std::vector<TCurvePoint> Curve(tsc::TTscParams trap, const TModelOptions& model, int count,
                               double fraction = 1e-3, double noise = 0,
                               std::mt19937_64* random = nullptr) {
  trap.To = 1;
  trap.Te = 1e5;
  const double Tm = TExactModel(trap, model).ExactPeak().Tm;
  trap.To = Tm / 2;  // carriers at Tm/2 are still the ones at 1 K to many digits
  const TExactModel wide(trap, model);
  const double Im = wide.Current(Tm);
  const double lo = Crossing(wide, fraction * Im, trap.To, Tm);
  const double hi = Crossing(wide, fraction * Im, 3 * Tm, Tm);
  trap.To = lo;
  trap.Te = hi;
  const TExactModel scan(trap, model);
  std::normal_distribution<double> z;
  std::vector<TCurvePoint> points;
  for (int i = 0; i < count; ++i) {
    const double T = lo + (hi - lo) * i / (count - 1);
    const double I = scan.Current(T);
    points.push_back({T, noise > 0 ? I * (1 + noise * z(*random)) : I});
  }
  return points;
}

double Value(const TFitResult& fit, const std::string& name) {
  for (const auto& p : fit.parameters)
    if (name == p.name) return p.value;
  throw std::logic_error("no parameter " + name);
}

double Error(const TFitResult& fit, const std::string& name) {
  for (const auto& p : fit.parameters)
    if (name == p.name) return p.stdError;
  throw std::logic_error("no parameter " + name);
}

struct ExactCase {
  const char* name;
  double Et, Vt;
  TModelOptions model;
  kinetics::TFitWeighting weighting = kinetics::TFitWeighting::Relative;
};

TModelOptions General(double b) {
  TModelOptions model;
  model.order = TOrder::General;
  model.b = b;
  return model;
}

TModelOptions Second() {
  TModelOptions model;
  model.order = TOrder::Second;
  return model;
}

// The corners and middle of the traps a user meets, each started from the curve alone.
const ExactCase kExact[] = {
    {"shallow and slow", 0.2, 1e5, {}},
    {"shallow and fast", 0.2, 1e15, {}},
    {"middle", 0.8, 1e10, {}},
    {"the default trap", 0.8, 1e8, {}},
    {"deep and slow", 1.8, 1e5, {}},
    {"deep and fast", 1.8, 1e15, {}},
    {"0.5 eV at 1e12 Hz", 0.5, 1e12, {}},
    {"1.2 eV at 1e7 Hz", 1.2, 1e7, {}},
    {"absolute weights", 0.8, 1e8, {}, kinetics::TFitWeighting::Absolute},
    {"second order", 0.8, 1e8, Second()},
    {"second order, capacity held at 2e13", 0.8, 1e8, {TOrder::Second, 1.5, 2e13}},
    {"general order 1.3", 0.8, 1e8, General(1.3)},
    {"general order 2.5", 1.2, 1e11, General(2.5)},
};

TEST(FitCurve, GivesBackExactCurves) {
  for (const ExactCase& c : kExact) {
    SCOPED_TRACE(c.name);
    const std::vector<TCurvePoint> points = Curve(Trap(c.Et, c.Vt, 1e13), c.model, 200);
    TFitOptions options;
    options.model = c.model;
    // The fit starts general order at b = 1.5 whatever the truth.
    options.model.b = 1.5;
    options.weighting = c.weighting;
    const TFitResult fit = FitCurve(points, options);
    EXPECT_TRUE(fit.Converged()) << kinetics::FitOutcomeName(fit.outcome);
    EXPECT_EQ(fit.points, 200u);
    // The points are the model's own currents, so the true trap is a minimum with zero residuals,
    // where Levenberg–Marquardt converges quadratically: today every parameter comes back within
    // a few ulp. 1e-10 leaves four orders of magnitude for another platform's rounding and still
    // catches any bias of the residuals, the weights or the parameters' scaling.
    EXPECT_NEAR(Value(fit, "Et"), c.Et, 1e-10 * c.Et);
    EXPECT_NEAR(std::log(Value(fit, "Vt") / c.Vt), 0, 1e-10);
    EXPECT_NEAR(Value(fit, "Nt"), 1e13, 1e-10 * 1e13);
    if (c.model.order == TOrder::General) {
      EXPECT_NEAR(Value(fit, "b"), c.model.b, 1e-10);
    }
    EXPECT_EQ(fit.parameters.size(), c.model.order == TOrder::General ? 4u : 3u);
    // The start from the curve is near: Chen's energies are empirical, good to about 5 % on
    // these peaks (4 % at worst today); 10 % is what the solver is sure to converge from.
    EXPECT_NEAR(fit.start.Et, c.Et, 0.1 * c.Et);
  }
}

TEST(FitCurve, NtIsTheCarriersAtTheFirstPoint) {
  // A curve recorded from the half-rise on: some carriers have gone before the first point, and
  // the fit's Nt counts those still there, which the model started at 1 K says.
  tsc::TTscParams trap = Trap(0.8, 1e8, 1e13);
  std::vector<TCurvePoint> points = Curve(trap, {}, 400);
  trap.To = points.front().T;
  trap.Te = points.back().T;
  const TExactModel model(trap);
  const double Tm = model.ExactPeak().Tm;
  points.erase(points.begin(), std::find_if(points.begin(), points.end(), [&](const auto& p) {
                 return p.I > model.Current(Tm) / 2;
               }));
  // The carriers left at the first kept point, from the 50-digit first-order reference
  // (reference_first_order.h): n0·exp(−(Vt/β)·F(T)).
  const double carriersLeft =
      static_cast<double>(reference::TFirstOrder(trap).Carriers(points.front().T));
  const TFitResult fit = FitCurve(points, {});
  ASSERT_TRUE(fit.Converged());
  // Exact points again, so the same 1e-10 as for whole curves.
  EXPECT_NEAR(Value(fit, "Et"), 0.8, 1e-10 * 0.8);
  EXPECT_NEAR(Value(fit, "Nt") * 1e4 * 1e-6, carriersLeft, 1e-10 * carriersLeft);
  EXPECT_LT(carriersLeft, 0.99 * 1e13 * 1e-2);

  // The scan starts at the first point even when its current, zero after an offset correction,
  // cannot enter a fit on ln I.
  const double firstCarriers = carriersLeft;
  points.front().I = 0;
  TFitOptions relative;
  relative.weighting = kinetics::TFitWeighting::Relative;
  const TFitResult withoutFirst = FitCurve(points, relative);
  ASSERT_TRUE(withoutFirst.Converged());
  EXPECT_EQ(withoutFirst.points, points.size() - 1);
  EXPECT_EQ(withoutFirst.trap.To, points.front().T);
  EXPECT_NEAR(Value(withoutFirst, "Nt") * 1e4 * 1e-6, firstCarriers, 1e-10 * firstCarriers);
}

// With 1 % noise the fit lands within its error bars, and those bars are the spread of the fits
// over many seeded copies. 200 copies of 100 points take well under a second.
TEST(FitCurve, StandardErrorsMatchTheSpreadOfNoisyCopies) {
  const tsc::TTscParams trap = Trap(0.8, 1e8, 1e13);
  std::mt19937_64 random(20261214);
  constexpr int kCopies = 200;
  std::vector<double> Et, logVt, logNt;
  double errorEt = 0, errorLogVt = 0, errorLogNt = 0;
  for (int copy = 0; copy < kCopies; ++copy) {
    TFitOptions relative;
    relative.weighting = kinetics::TFitWeighting::Relative;
    const TFitResult fit = FitCurve(Curve(trap, {}, 100, 1e-3, 0.01, &random), relative);
    ASSERT_TRUE(fit.Converged());
    Et.push_back(Value(fit, "Et"));
    logVt.push_back(std::log(Value(fit, "Vt")));
    logNt.push_back(std::log(Value(fit, "Nt")));
    errorEt += Error(fit, "Et") / kCopies;
    errorLogVt += Error(fit, "Vt") / Value(fit, "Vt") / kCopies;
    errorLogNt += Error(fit, "Nt") / Value(fit, "Nt") / kCopies;
    if (copy == 0) {
      SCOPED_TRACE("the first copy");
      // 1 % on ln I, as the noise was.
      EXPECT_NEAR(fit.rms, 0.01, 0.002);
      EXPECT_NEAR(Et.back(), 0.8, 3 * Error(fit, "Et"));
      EXPECT_NEAR(logVt.back(), std::log(1e8), 3 * Error(fit, "Vt") / Value(fit, "Vt"));
      EXPECT_NEAR(logNt.back(), std::log(1e13), 3 * Error(fit, "Nt") / Value(fit, "Nt"));
    }
  }
  const auto spread = [](const std::vector<double>& values) {
    double mean = 0, squares = 0;
    for (double v : values) mean += v / values.size();
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / (values.size() - 1));
  };
  // The spread of 200 samples is known to about 5 %; 25 % leaves room for the errors' own
  // variation and catches a factor of the residual variance, of two or of a wrong unit.
  EXPECT_NEAR(spread(Et) / errorEt, 1, 0.25);
  EXPECT_NEAR(spread(logVt) / errorLogVt, 1, 0.25);
  EXPECT_NEAR(spread(logNt) / errorLogNt, 1, 0.25);
}

// A first-order curve fitted with the general order: b goes to its first-order limit without the
// other parameters stopping short, and b, which the data no longer determine, has no error bar.
TEST(FitCurve, GeneralOrderOnAFirstOrderCurveReachesTheLimit) {
  const std::vector<TCurvePoint> points = Curve(Trap(0.8, 1e8, 1e13), {}, 200);
  TFitOptions options;
  options.model = General(1.5);
  const TFitResult fit = FitCurve(points, options);
  EXPECT_TRUE(fit.Converged()) << kinetics::FitOutcomeName(fit.outcome);
  EXPECT_NEAR(Value(fit, "b"), 1, 1e-6);
  EXPECT_TRUE(std::isnan(Error(fit, "b")));
  EXPECT_NEAR(Value(fit, "Et"), 0.8, 1e-6 * 0.8);
  EXPECT_GT(Error(fit, "Et"), 0);
}

// A fit stopped before it converges gives the best parameters found and says it did not converge.
// The curve has 0.2 % noise: on an exact one the peak analysis starts the fit at its answer.
TEST(FitCurve, ReportsAFitThatDidNotConverge) {
  std::mt19937_64 random(3);
  const std::vector<TCurvePoint> points =
      Curve(Trap(0.8, 1e8, 1e13), {}, 100, 1e-3, 0.002, &random);
  TFitOptions options;
  options.maxEvaluations = 2;
  const TFitResult fit = FitCurve(points, options);
  EXPECT_FALSE(fit.Converged());
  EXPECT_EQ(fit.outcome, kinetics::TFitOutcome::EvaluationBudgetUsed);
  EXPECT_EQ(kinetics::NotConvergedMessage(fit.outcome),
            "当てはめが収束しませんでした: 評価回数の上限に達しました");
  // Its best is short of the converged fit, yet near: lmder keeps only steps that improve.
  const TFitResult converged = FitCurve(points, {});
  EXPECT_GT(fit.rms, converged.rms);
  EXPECT_NEAR(Value(fit, "Et"), 0.8, 0.1);
}

// A fit its caller stops ends with ECancelled at the next evaluation, and one never asked runs to
// its end: the window's 中止 relies on both.
TEST(FitCurve, StopsWhenItsCallerAsks) {
  const std::vector<TCurvePoint> points = Curve(Trap(0.8, 1e8, 1e13), {}, 100);
  TFitOptions options;
  int asked = 0;
  options.cancelRequested = [&asked] { return ++asked > 3; };
  EXPECT_THROW(FitCurve(points, options), kinetics::ECancelled);
  EXPECT_EQ(asked, 4);
  options.cancelRequested = [&asked] {
    ++asked;
    return false;
  };
  asked = 0;
  EXPECT_TRUE(FitCurve(points, options).Converged());
  EXPECT_GT(asked, 3);
}

// What the user reads of each way a fit can end: the texts tscscan prints on stderr and the
// window shows in its message box, from the one function both use.
TEST(FitOutcome, NamesAndTheNotConvergedMessage) {
  struct Case {
    kinetics::TFitOutcome outcome;
    const char* name;
  } const cases[] = {
      {kinetics::TFitOutcome::EvaluationBudgetUsed, "評価回数の上限に達しました"},
      {kinetics::TFitOutcome::ToleranceTooSmall,
       "これ以上残差を減らせません (許容誤差に届きません)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kinetics::FitOutcomeName(c.outcome), c.name);
    const std::string message = std::string("当てはめが収束しませんでした: ") + c.name;
    EXPECT_EQ(kinetics::NotConvergedMessage(c.outcome), message);
    EXPECT_EQ(kinetics::EFitNotConverged(c.outcome).Message(), message);
  }
  EXPECT_EQ(kinetics::FitOutcomeName(kinetics::TFitOutcome::Converged), "収束しました");
}

std::vector<TCurvePoint> Points(std::vector<double> currents) {
  std::vector<TCurvePoint> points;
  for (std::size_t i = 0; i < currents.size(); ++i) points.push_back({300.0 + i, currents[i]});
  return points;
}

struct RefusedCase {
  const char* name;
  std::vector<TCurvePoint> points;
  const char* message;
  kinetics::TFitWeighting weighting = kinetics::TFitWeighting::Auto;
};

TEST(FitCurve, RefusesCurvesWithoutAPeak) {
  const RefusedCase cases[] = {
      {"two samples", Points({1e-12, 2e-12}),
       "当てはめできません: データ点が 2 個しかありません (5 個以上必要です)"},
      {"rising only", Points({1e-13, 2e-13, 4e-13, 8e-13, 1.6e-12, 3.2e-12}),
       "当てはめできません: ピークが測定範囲内にありません"},
      {"falling only", Points({3.2e-12, 1.6e-12, 8e-13, 4e-13, 2e-13, 1e-13}),
       "当てはめできません: ピークが測定範囲内にありません"},
      {"flat", Points({1e-12, 1e-12, 1e-12, 1e-12, 1e-12, 1e-12}),
       "当てはめできません: 電流がすべて同じ値です"},
      {"no positive current for ln I", Points({-1e-12, -2e-12, 0, -2e-12, -1e-12, -5e-13}),
       "当てはめできません: 正の電流の点が 0 個しかありません (5 個以上必要です)",
       kinetics::TFitWeighting::Relative},
      {"no positive current", Points({-1e-12, -2e-12, 0, -2e-12, -1e-12, -5e-13}),
       "当てはめできません: 電流が負です: 正の電流の行がありません (電流の向きを確かめてください)"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TFitOptions options;
      options.weighting = c.weighting;
      FitCurve(c.points, options);
      ADD_FAILURE() << "fitted";
    } catch (const kinetics::EFitRefused& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// A curve the peak analysis cannot read is refused with its message, the numbers written with
// the separator the caller gave (not a process-wide one).
TEST(FitCurve, RefusesAnUnreadableCurveWithTheCallersSeparator) {
  std::vector<TCurvePoint> points = Points({1e-13, 1e-12, 3e-12, 1e-12, 1e-13, 1e-14});
  points[2] = {302.5, std::numeric_limits<double>::infinity()};
  TFitOptions options;
  options.decimalSeparator = ",";
  try {
    FitCurve(points, options);
    ADD_FAILURE() << "fitted";
  } catch (const kinetics::ECurve& e) {
    EXPECT_EQ(e.Message(), "T = 302,5 K の電流が有限の数ではありません");
  }
}

TEST(FitCurve, RefusesInputsThePhysicsCannotTake) {
  const std::vector<TCurvePoint> points = Curve(Trap(0.8, 1e8, 1e13), {}, 50);
  TFitOptions options;
  options.s = 0;
  EXPECT_THROW(FitCurve(points, options), kinetics::EInputRefused);
  options.s = 1;
  options.beta = kinetics::KelvinPerSecond(-2.0);
  EXPECT_THROW(FitCurve(points, options), kinetics::EInputRefused);
}

// The solver, stopped before it converges, gives its best point and says it did not converge;
// an exception from the residuals comes out of the C solver intact.
TEST(SolveLeastSquares, ReportsAStopAndPassesExceptionsOn) {
  // Rosenbrock as residuals: a curved valley that takes many steps from (−1.2, 1).
  const kinetics::TResiduals rosenbrock = [](const std::vector<double>& x, double* r) {
    r[0] = 10 * (x[1] - x[0] * x[0]);
    r[1] = 1 - x[0];
    r[2] = 0;
    return true;
  };
  const auto stopped = kinetics::SolveLeastSquares(rosenbrock, 3, {-1.2, 1}, 3);
  EXPECT_EQ(stopped.outcome, kinetics::TFitOutcome::EvaluationBudgetUsed);
  const auto solved = kinetics::SolveLeastSquares(rosenbrock, 3, {-1.2, 1});
  EXPECT_EQ(solved.outcome, kinetics::TFitOutcome::Converged);
  EXPECT_LT(solved.sumSquares, stopped.sumSquares);
  EXPECT_NEAR(solved.x[0], 1, 1e-8);

  const kinetics::TResiduals throwing = [](const std::vector<double>&, double*) -> bool {
    throw kinetics::EFitRefused("stop");
  };
  EXPECT_THROW(kinetics::SolveLeastSquares(throwing, 3, {1, 1}), kinetics::EFitRefused);
}

}  // namespace
