// Deconvolution: sums of exact traps on backgrounds come back, noisy copies come back within
// their standard errors and those errors match the spread over seeded copies, the number of
// components is found, refusals say why, and the one-pass sweep agrees with the exact model.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/deconvolution_seam.h"
#include "kinetics/peakfinder.h"
#include "support/jacobian_check.h"

namespace {

using data::TCurvePoint;
using kinetics::TBackground;
using kinetics::TDeconvolution;
using kinetics::TDeconvolutionOptions;
using kinetics::TExactModel;
using kinetics::TModelOptions;
using kinetics::TOrder;

struct TTrap {
  double Et, Vt, Nt;
  double b = 0;  // general order's b; 0 for the curve's own order
};

// A measured curve made by our exact models: the traps' currents at To, To + step, … ≤ Te plus a
// background, each point scaled by (1 + noise·N(0, 1)) from a seeded generator.
std::vector<TCurvePoint> Curve(const std::vector<TTrap>& traps, TOrder order,
                               const std::function<double(double)>& background, double noise,
                               unsigned seed, double To = 250, double Te = 500, double step = 1) {
  std::vector<TCurvePoint> points;
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, 1);
  for (double T = To; T <= Te + 1e-9; T += step) {
    double I = background(T);
    for (const TTrap& trap : traps) {
      TModelOptions model;
      model.order = order;
      if (trap.b > 0) model.b = trap.b;
      I += TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, To, Te, 2, 1}, model).Current(T);
    }
    points.push_back({T, I * (1 + noise * normal(random))});
  }
  return points;
}

double NoBackground(double) { return 0; }

TDeconvolutionOptions Options(TOrder order, TBackground background, std::optional<int> peaks) {
  TDeconvolutionOptions options;
  options.beta = kinetics::KelvinPerSecond(2.0);
  options.model.order = order;
  options.background = background;
  options.peaks = peaks;
  return options;
}

// Three well-separated first-order traps and a pair of general-order ones of different b.
const std::vector<TTrap> kThree = {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}, {1.1, 1e10, 8e12}};

struct TExactCase {
  const char* name;
  std::vector<TTrap> traps;
  TOrder order;
  TBackground background;
  std::function<double(double)> backgroundCurrent;
};

// Without noise the traps come back to 1e-4 eV and the figure of merit is below 0.01 %.
TEST(Deconvolution, ExactSumsComeBack) {
  const TExactCase cases[] = {
      {"three first-order traps", kThree, TOrder::First, TBackground::None, NoBackground},
      {"three first-order traps on a dark current", kThree, TOrder::First,
       TBackground::Exponential,
       [](double T) { return 1e-13 + 1e-7 * std::exp(-0.5 / (kinetics::kBoltzmann * T)); }},
      {"two first-order traps on a sloping line",
       {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}},
       TOrder::First,
       TBackground::Linear,
       [](double T) { return 1e-13 + 1e-15 * T; }},
      {"two first-order traps on an offset",
       {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}},
       TOrder::First,
       TBackground::Constant,
       [](double) { return 2e-13; }},
      {"three second-order traps", kThree, TOrder::Second, TBackground::None, NoBackground},
      {"two general-order traps of their own b",
       {{0.75, 1e8, 1e13, 1.3}, {1.0, 1e10, 8e12, 2.2}},
       TOrder::General,
       TBackground::None,
       NoBackground},
  };
  for (const TExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(c.traps, c.order, c.backgroundCurrent, 0, 1);
    const TDeconvolution fit = kinetics::Deconvolve(
        points, Options(c.order, c.background, static_cast<int>(c.traps.size())));
    ASSERT_EQ(fit.components.size(), c.traps.size());
    EXPECT_TRUE(fit.Converged());
    EXPECT_LT(fit.fom, 0.01);
    std::vector<TTrap> sorted = c.traps;  // ascending Et is ascending Tm for these traps
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.Et < b.Et; });
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      EXPECT_NEAR(fit.components[k].Et, sorted[k].Et, 1e-4) << k;
      EXPECT_NEAR(std::log(fit.components[k].Vt / sorted[k].Vt), 0, 1e-2) << k;
      EXPECT_NEAR(fit.components[k].Nt / sorted[k].Nt, 1, 1e-3) << k;
      if (sorted[k].b > 0) {
        EXPECT_NEAR(fit.components[k].b, sorted[k].b, 1e-3) << k;
      }
    }
  }
}

// A component's Tm and Im are its own exact maximum: the exact peak of its trap.
TEST(Deconvolution, ComponentMaximaAreTheirTrapsExactPeaks) {
  const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, 3);
  const TDeconvolution fit =
      kinetics::Deconvolve(points, Options(TOrder::First, TBackground::None, 3));
  for (const kinetics::TComponent& c : fit.components) {
    const kinetics::TPeak peak = TExactModel(c.trap, c.model).ExactPeak();
    EXPECT_NEAR(c.Tm, peak.Tm, 1e-6 * peak.Tm);
    EXPECT_NEAR(c.Im, peak.Im, 1e-6 * peak.Im);
  }
  // The FOM is 100·Σ|y − f|/Σy of the curves the result gives.
  double deviation = 0, sum = 0;
  for (const TCurvePoint& p : points) {
    deviation += std::abs(p.I - fit.Total(p.T));
    sum += p.I;
  }
  EXPECT_NEAR(fit.fom, 100 * deviation / sum, 1e-9 * fit.fom);
}

// With 1 % noise every Et lies within four standard errors, and the errors are of the right
// size: over twenty seeded copies the spread of each Et is within a factor 1.6 of the mean
// reported error (the spread of twenty samples is itself uncertain by about 16 %).
TEST(Deconvolution, StandardErrorsMatchTheSpreadOfNoisyCopies) {
  constexpr int kCopies = 20;
  std::vector<std::vector<double>> energies(3), errors(3);
  for (int seed = 1; seed <= kCopies; ++seed) {
    const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, seed);
    const TDeconvolution fit =
        kinetics::Deconvolve(points, Options(TOrder::First, TBackground::None, 3));
    ASSERT_EQ(fit.components.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_LT(std::abs(fit.components[k].Et - kThree[k].Et), 4 * fit.components[k].EtError)
          << "seed " << seed << " component " << k;
      energies[k].push_back(fit.components[k].Et);
      errors[k].push_back(fit.components[k].EtError);
    }
  }
  for (std::size_t k = 0; k < 3; ++k) {
    double mean = 0, meanError = 0, variance = 0;
    for (int i = 0; i < kCopies; ++i) mean += energies[k][i] / kCopies;
    for (int i = 0; i < kCopies; ++i) {
      variance += (energies[k][i] - mean) * (energies[k][i] - mean) / (kCopies - 1);
      meanError += errors[k][i] / kCopies;
    }
    const double ratio = std::sqrt(variance) / meanError;
    EXPECT_GT(ratio, 1 / 1.6) << k;
    EXPECT_LT(ratio, 1.6) << k;
  }
}

struct TCountCase {
  const char* name;
  std::vector<TTrap> traps;
  TBackground background;
  std::function<double(double)> backgroundCurrent;
};

// The automatic choice finds the number of traps on clear cases with 1 % noise.
TEST(Deconvolution, AutomaticChoiceFindsTheNumberOfTraps) {
  const TCountCase cases[] = {
      {"two traps", {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}}, TBackground::None, NoBackground},
      {"three traps", kThree, TBackground::None, NoBackground},
      {"two traps on an offset",
       {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}},
       TBackground::Constant,
       [](double) { return 2e-13; }},
      {"three traps on a dark current", kThree, TBackground::Exponential,
       [](double T) { return 1e-13 + 1e-7 * std::exp(-0.5 / (kinetics::kBoltzmann * T)); }},
  };
  for (const TCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(c.traps, TOrder::First, c.backgroundCurrent, 0.01, 5);
    const TDeconvolution fit =
        kinetics::Deconvolve(points, Options(TOrder::First, c.background, std::nullopt));
    EXPECT_EQ(fit.components.size(), c.traps.size());
    EXPECT_LT(fit.fom, 2.5);
  }
}

// The same file and options give the same digits on every run.
TEST(Deconvolution, IsDeterministic) {
  const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, 9);
  const auto options = Options(TOrder::First, TBackground::None, std::nullopt);
  const TDeconvolution a = kinetics::Deconvolve(points, options);
  const TDeconvolution b = kinetics::Deconvolve(points, options);
  ASSERT_EQ(a.components.size(), b.components.size());
  for (std::size_t k = 0; k < a.components.size(); ++k) {
    EXPECT_EQ(a.components[k].Et, b.components[k].Et);
    EXPECT_EQ(a.components[k].EtError, b.components[k].EtError);
  }
  EXPECT_EQ(a.fom, b.fom);
}

// Starts at given temperatures; arbitrary units give areas and no Nt.
TEST(Deconvolution, StartsAtGivenTemperaturesInArbitraryUnits) {
  auto points = Curve(kThree, TOrder::First, NoBackground, 0, 1);
  for (TCurvePoint& p : points) p.I *= 1e15;  // counts, say
  auto options = Options(TOrder::First, TBackground::None, std::nullopt);
  options.peakAt = {330, 390, 440};
  options.arbitraryUnits = true;
  const TDeconvolution fit = kinetics::Deconvolve(points, options);
  ASSERT_EQ(fit.components.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(fit.components[k].Et, kThree[k].Et, 1e-4);
    EXPECT_TRUE(std::isnan(fit.components[k].Nt));
    // The area of a trap's whole current is βQ/… in the file's unit: q·n0·1e15 A-units × K per
    // K/s heating, Q = q·n0 with n0 = Nt·1e-2 carriers for s = 1 mm²; here the range holds all
    // but a sliver of each peak.
    const double expected =
        kinetics::kElementaryCharge * kThree[k].Nt * 1e-2 * (kinetics::KelvinPerSecond(2.0)) * 1e15;
    EXPECT_NEAR(fit.components[k].area / expected, 1, 2e-3) << k;
  }
}

// A caller's stop: asked true at its n-th question, the deconvolution ends there with ECancelled
// and asks no more, whether that is before the first trial fit, inside one solver run or in the
// choice of the number of components; a hook that never says stop changes no digit.
TEST(Deconvolution, StopsWhenItsCallerAsks) {
  const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, 9);
  const auto plain = Options(TOrder::First, TBackground::None, std::nullopt);
  int asked = 0;
  auto options = plain;
  options.cancelRequested = [&asked] {
    ++asked;
    return false;
  };
  const TDeconvolution unstopped = kinetics::Deconvolve(points, options);
  const TDeconvolution reference = kinetics::Deconvolve(points, plain);
  ASSERT_EQ(unstopped.components.size(), reference.components.size());
  for (std::size_t k = 0; k < reference.components.size(); ++k)
    EXPECT_EQ(unstopped.components[k].Et, reference.components[k].Et);
  EXPECT_EQ(unstopped.fom, reference.fom);
  const int questions = asked;
  ASSERT_GT(questions, 100);

  for (const int stopAt : {1, 2, questions / 3, questions / 2, questions - 1}) {
    SCOPED_TRACE(stopAt);
    asked = 0;
    options.cancelRequested = [&asked, stopAt] { return ++asked >= stopAt; };
    try {
      kinetics::Deconvolve(points, options);
      ADD_FAILURE() << "not stopped";
    } catch (const kinetics::ECancelled& error) {
      EXPECT_EQ(error.Message(), "ピーク分離を中止しました");
    }
    EXPECT_EQ(asked, stopAt);
  }
}

struct TRefusalCase {
  const char* name;
  std::vector<TCurvePoint> points;
  std::optional<int> peaks;
  std::vector<double> peakAt;
  std::string message;
  std::optional<double> B = std::nullopt;  // K/min, when not the options' own
};

TEST(Deconvolution, RefusesWhatCannotBeFitted) {
  const auto three = Curve(kThree, TOrder::First, NoBackground, 0, 1);
  std::vector<TCurvePoint> falling;
  for (double T = 300; T <= 400; T += 1) falling.push_back({T, std::exp(-T / 20)});
  const std::vector<TCurvePoint> shortCurve(three.begin() + 80, three.begin() + 90);
  const TRefusalCase cases[] = {
      {"a start outside the data", three, std::nullopt, {600},
       "当てはめできません: 開始温度 600 K がデータの温度範囲 (250–500 K) の外にあります"},
      {"no peak in a falling curve", falling, std::nullopt, {},
       "当てはめできません: ピークが見つかりません"},
      {"thirteen starts", three, std::nullopt, std::vector<double>(13, 400.0),
       "当てはめできません: 成分は 1 から 12 個までです"},
      {"thirteen components", three, 13, {}, "当てはめできません: 成分は 1 から 12 個までです"},
      {"too short for four components", shortCurve, 4, {},
       "当てはめできません: データ点が 10 個しかありません (13 個以上必要です)"},
      // Every trap the search may take would need a frequency beyond 1E24 Hz to peak anywhere
      // near 250–500 K at this rate, whatever the number of components asked.
      {"a rate no trap can have", three, std::nullopt, {},
       "当てはめできません: 昇温速度 1E30 K/min (1.66666666666667E28 K/s) では、極大がデータの温度 "
       "(250–500 K) の近くにくるトラップがありません (Et 0.05–5 eV、Vt 0.01–1E25 Hz): "
       "昇温速度とその単位を確かめてください",
       1e30},
      {"a rate no trap can have, components asked", three, 2, {},
       "当てはめできません: 昇温速度 1E308 K/min (1.66666666666667E306 K/s) では、極大がデータの温度 "
       "(250–500 K) の近くにくるトラップがありません (Et 0.05–5 eV、Vt 0.01–1E25 Hz): "
       "昇温速度とその単位を確かめてください",
       1e308},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options(TOrder::First, TBackground::None, c.peaks);
    options.peakAt = c.peakAt;
    if (c.B) options.beta = kinetics::KelvinPerSecond(*c.B);
    try {
      kinetics::Deconvolve(c.points, options);
      ADD_FAILURE() << "no refusal";
    } catch (const kinetics::EFitRefused& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// The curve checks are the peak analysis's own, with the caller's decimal separator: a curve
// the analysis cannot read is refused with the same ECurve before any fit.
TEST(Deconvolution, ChecksItsCurveAsThePeakAnalysisDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TRefusalCase cases[] = {
      {"no points", {}, std::nullopt, {}, "曲線に行がありません"},
      {"a temperature that is no number",
       {{300, 1}, {nan, 2}, {302, 1}},
       std::nullopt,
       {},
       "温度が有限の数ではない行があります (2 行目)"},
      {"an infinite current",
       {{300, 1}, {301.5, inf}, {302, 1}},
       std::nullopt,
       {},
       "T = 301,5 K の電流が有限の数ではありません"},
      {"temperatures going back",
       {{300, 1}, {302.5, 2}, {301, 1}},
       std::nullopt,
       {},
       "温度が昇順ではありません (302,5 K の次が 301 K)"},
      {"a temperature twice",
       {{300, 1}, {301, 2}, {301, 1}},
       std::nullopt,
       {},
       "温度が昇順ではありません (301 K の次が 301 K)"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options(TOrder::First, TBackground::None, std::nullopt);
    options.decimalSeparator = ",";
    try {
      kinetics::Deconvolve(c.points, options);
      ADD_FAILURE() << "no refusal";
    } catch (const kinetics::ECurve& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    try {
      kinetics::AnalyzePeak(c.points, options.beta, ",");
      ADD_FAILURE() << "the analysis read it";
    } catch (const kinetics::ECurve& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  // The refusal of a start outside the data writes its numbers with the same separator.
  auto options = Options(TOrder::First, TBackground::None, std::nullopt);
  options.decimalSeparator = ",";
  options.peakAt = {600.5};
  try {
    kinetics::Deconvolve(Curve(kThree, TOrder::First, NoBackground, 0, 1, 250, 500.5, 0.5),
                         options);
    ADD_FAILURE() << "no refusal";
  } catch (const kinetics::EFitRefused& error) {
    EXPECT_EQ(
        error.Message(),
        "当てはめできません: 開始温度 600,5 K がデータの温度範囲 (250–500,5 K) の外にあります");
  }
}

struct TJacobianCase {
  const char* name;
  TOrder order;
  TBackground background;
  kinetics::TFitWeighting weighting;
  std::vector<double> backgroundSlots;  // in the solver's units (see deconvolution_seam.h)
};

// The solver's Jacobian against central differences of the residuals, column by column: the
// component's Tm, Et, ln Im and ln(b − 1) and each background's terms, under every weighting.
// The point is off the solution (energies 3 % high, heights 10 % low) so that no column is
// degenerate there.
TEST(Deconvolution, JacobianAgreesWithCentralDifferences) {
  const TJacobianCase cases[] = {
      {"first order on a constant, relative",
       TOrder::First,
       TBackground::Constant,
       kinetics::TFitWeighting::Relative,
       {0.05}},
      {"second order on a line, absolute",
       TOrder::Second,
       TBackground::Linear,
       kinetics::TFitWeighting::Absolute,
       {0.05, 0.02}},
      {"general order on a dark current, Poisson",
       TOrder::General,
       TBackground::Exponential,
       kinetics::TFitWeighting::Poisson,
       {0.02, -3, 0.4}},
      {"general order alone, relative",
       TOrder::General,
       TBackground::None,
       kinetics::TFitWeighting::Relative,
       {}},
  };
  const std::vector<TTrap> traps = {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}};
  for (const TJacobianCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(
        traps, c.order, [](double) { return 1e-13; }, 0.01, 3);
    auto options = Options(c.order, c.background, 2);
    options.weighting = c.weighting;
    std::vector<double> x;
    for (const TTrap& trap : traps) {
      TModelOptions model;
      model.order = c.order;
      const kinetics::TPeak peak =
          TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, 250, 500, 2, 1}, model)
              .ExactPeak();
      x.insert(x.end(), {peak.Tm, 1.03 * trap.Et, std::log(0.9 * peak.Im)});
      if (c.order == TOrder::General) x.push_back(std::log(1.6 - 1));
    }
    x.insert(x.end(), c.backgroundSlots.begin(), c.backgroundSlots.end());

    ExpectJacobianMatchesDifferences(
        [&](const std::vector<double>& at, std::vector<double>& r) {
          return kinetics::seam::DeconvolutionResiduals(points, options, 2, at, r);
        },
        kinetics::seam::DeconvolutionJacobian(points, options, 2, x), x);
  }
}

// Counted currents (seeded Poisson counts of a known first-order trap, 3000 at the peak) fitted
// with Poisson weights give Et and Vt within three of their standard errors, errors small enough
// to mean something.
TEST(Deconvolution, PoissonWeightsFitCountsWithinTheirErrors) {
  const TTrap trap{0.8, 1e9, 1e13};
  const TExactModel model(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, 250, 500, 2, 1});
  const double perCount = model.ExactPeak().Im / 3000;
  std::mt19937 random(11);
  std::vector<TCurvePoint> points;
  for (double T = 250; T <= 500; T += 1) {
    std::poisson_distribution<int> counts(model.Current(T) / perCount);
    points.push_back({T, double(counts(random))});
  }
  auto options = Options(TOrder::First, TBackground::None, 1);
  options.weighting = kinetics::TFitWeighting::Poisson;
  options.arbitraryUnits = true;
  const TDeconvolution fit = kinetics::Deconvolve(points, options);
  ASSERT_EQ(fit.components.size(), 1u);
  const kinetics::TComponent& c = fit.components.front();
  EXPECT_TRUE(fit.Converged());
  EXPECT_LT(c.EtError, 0.01);
  EXPECT_LT(std::abs(c.Et - trap.Et), 3 * c.EtError);
  EXPECT_LT(std::abs(std::log(c.Vt / trap.Vt)), 3 * c.VtError / c.Vt);
}

struct TSinglePeakCase {
  const char* name;
  TOrder order;
  double noise;
  unsigned seed;
};

// The automatic choice does not split one noisy peak: its residuals are noise, and a second
// component buys less than the BIC step.
TEST(Deconvolution, AutomaticChoiceKeepsANoisySinglePeakWhole) {
  const TSinglePeakCase cases[] = {
      {"first order, 1 % noise", TOrder::First, 0.01, 2},
      {"first order, 3 % noise", TOrder::First, 0.03, 4},
      {"second order, 1 % noise", TOrder::Second, 0.01, 6},
  };
  for (const TSinglePeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve({{0.8, 1e9, 1e13}}, c.order, NoBackground, c.noise, c.seed);
    const TDeconvolution fit =
        kinetics::Deconvolve(points, Options(c.order, TBackground::None, std::nullopt));
    EXPECT_EQ(fit.components.size(), 1u);
  }
}

// The search's tuning reaches it through the options: a BIC step no second component can clear
// keeps three clear traps in one.
TEST(Deconvolution, SearchOptionsSteerTheChoice) {
  const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, 5);
  auto options = Options(TOrder::First, TBackground::None, std::nullopt);
  EXPECT_EQ(kinetics::Deconvolve(points, options).components.size(), 3u);
  options.search.bicStep = 1e12;
  EXPECT_EQ(kinetics::Deconvolve(points, options).components.size(), 1u);
}

// The one-pass sweep against the exact model point by point, and its derivative in Et against a
// central difference of the exact model (step 1e-6 relative: truncation near 1e-9 and rounding
// of ln I's 1e-15 over the step near 1e-8, well inside the tolerance of 1e-6).
TEST(Sweep, AgreesWithTheExactModel) {
  struct TCase {
    const char* name;
    tsc::TTscParams trap;
    TModelOptions model;
  } cases[] = {
      {"default trap, first order", {0.8, 1e8, 1e13, 200, 500, 2, 1}, {}},
      {"shallow trap, slow scan", {0.05, 1e3, 1e13, 10, 200, 0.1, 1}, {}},
      {"deep trap, fast scan", {2, 1e16, 1e13, 300, 900, 100, 1}, {}},
      {"second order", {0.8, 1e8, 1e13, 200, 500, 2, 1}, {TOrder::Second, 1.5, {}}},
      {"general order 2.5", {1.2, 1e12, 1e13, 250, 600, 5, 1}, {TOrder::General, 2.5, {}}},
      {"general order near one", {1.2, 1e12, 1e13, 250, 600, 5, 1}, {TOrder::General, 1.01, {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TExactModel model(c.trap, c.model);
    std::vector<double> temperatures;
    for (double T = c.trap.To; T <= c.trap.Te; T += 0.7) temperatures.push_back(T);
    kinetics::TLogCurrentSweep sweep;
    model.Sweep(temperatures, sweep);
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
      const double exact = static_cast<double>(model.LogCurrent(temperatures[i]));
      if (exact < -1e3) continue;  // the tail past any current a fit sees
      // Absolute on ln I: relative 1e-12 of I, or of the logarithm's size far down the tail.
      EXPECT_NEAR(sweep.logI[i], exact, 1e-12 * std::max(1.0, std::abs(exact))) << i;
    }
    // ∂ln I/∂a at the peak region against the exact model with Et moved.
    const double Tpeak = model.ExactPeak().Tm;
    const std::vector<double> atPeak = {Tpeak};
    model.Sweep(atPeak, sweep);
    const double h = 1e-6 * c.trap.Et;
    tsc::TTscParams up = c.trap, down = c.trap;
    up.Et += h;
    down.Et -= h;
    const double dLogI_dEt = static_cast<double>(TExactModel(up, c.model).LogCurrent(Tpeak) -
                                                 TExactModel(down, c.model).LogCurrent(Tpeak)) /
                             (2 * h);
    EXPECT_NEAR(sweep.dA[0] / kinetics::kBoltzmann, dLogI_dEt,
                1e-6 * std::max(1.0, std::abs(dLogI_dEt)));
  }
}

// The local quadratic reproduces a quadratic exactly, with its derivatives, on uneven spacing.
TEST(PeakFinder, SmoothingReproducesAQuadratic) {
  std::vector<TCurvePoint> points;
  for (double T = 300, step = 0.5; T < 360; T += step, step = step == 0.5 ? 0.8 : 0.5)
    points.push_back({T, 3 + 0.2 * (T - 330) - 0.01 * (T - 330) * (T - 330)});
  for (const kinetics::TSmoothedPoint& s : kinetics::SmoothCurve(points, 4)) {
    const double d = s.T - 330;
    EXPECT_NEAR(s.I, 3 + 0.2 * d - 0.01 * d * d, 1e-9);
    EXPECT_NEAR(s.slope, 0.2 - 0.02 * d, 1e-9);
    EXPECT_NEAR(s.curvature, -0.02, 1e-9);
  }
}

// The smoothing as it was first written: every window summed point by point, in time
// proportional to the points times the window. The reference for the sliding sums.
std::vector<kinetics::TSmoothedPoint> ReferenceSmoothing(const std::vector<TCurvePoint>& points,
                                                         std::size_t halfWidth) {
  const std::size_t n = points.size(), size = std::min(n, 2 * halfWidth + 1);
  std::vector<kinetics::TSmoothedPoint> smoothed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = std::min(i > halfWidth ? i - halfWidth : 0, n - size);
    const double span = points[first + size - 1].T - points[first].T;
    double s[5] = {}, r[3] = {};
    for (std::size_t j = first; j < first + size; ++j) {
      const double d = (points[j].T - points[i].T) / span;
      for (int k = 0; k < 5; ++k) {
        s[k] += std::pow(d, k);
        if (k < 3) r[k] += std::pow(d, k) * points[j].I;
      }
    }
    // Gaussian elimination on the normal equations, unlike the code under test.
    double m[3][4] = {{s[0], s[1], s[2], r[0]}, {s[1], s[2], s[3], r[1]}, {s[2], s[3], s[4], r[2]}};
    for (int c = 0; c < 3; ++c)
      for (int row = c + 1; row < 3; ++row)
        for (int k = 3; k >= c; --k) m[row][k] -= m[row][c] / m[c][c] * m[c][k];
    double x[3];
    for (int row = 2; row >= 0; --row) {
      x[row] = m[row][3];
      for (int k = row + 1; k < 3; ++k) x[row] -= m[row][k] * x[k];
      x[row] /= m[row][row];
    }
    smoothed[i] = {points[i].T, x[0], x[1] / span, 2 * x[2] / (span * span)};
  }
  return smoothed;
}

// Narrow windows and the wide ones that slide their sums give the reference's values, on uneven
// spacing and over a curve spanning ten decades, where a slid sum that kept the peak's rounding
// would swamp the tail.
TEST(PeakFinder, SmoothingMatchesPointByPointSums) {
  const auto peaks = Curve(kThree, TOrder::First, NoBackground, 0.01, 3, 250, 520, 0.07);
  std::vector<TCurvePoint> uneven;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (i % 3 != 1) uneven.push_back(peaks[i]);
  for (const std::size_t halfWidth : {std::size_t(2), std::size_t(40), std::size_t(150)}) {
    SCOPED_TRACE(halfWidth);
    const auto smoothed = kinetics::SmoothCurve(uneven, halfWidth);
    const auto reference = ReferenceSmoothing(uneven, halfWidth);
    ASSERT_EQ(smoothed.size(), reference.size());
    double largest = 0, steepest = 0, sharpest = 0;
    for (const auto& r : reference) {
      largest = std::max(largest, std::abs(r.I));
      steepest = std::max(steepest, std::abs(r.slope));
      sharpest = std::max(sharpest, std::abs(r.curvature));
    }
    for (std::size_t i = 0; i < smoothed.size(); ++i) {
      const auto& s = smoothed[i];
      const auto& r = reference[i];
      ASSERT_EQ(s.T, r.T);
      // Relative to each value where the curve is small, to the whole curve's scale elsewhere.
      EXPECT_NEAR(s.I, r.I, 1e-9 * std::max(std::abs(r.I), 1e-6 * largest)) << i;
      EXPECT_NEAR(s.slope, r.slope, 1e-8 * std::max(std::abs(r.slope), 1e-6 * steepest)) << i;
      EXPECT_NEAR(s.curvature, r.curvature, 1e-7 * std::max(std::abs(r.curvature), 1e-6 * sharpest))
          << i;
    }
  }
}

// A well of the second derivative with a flat bottom gives one candidate, at the first of its
// equal minima; a NaN within reach of a minimum hides it, as no comparison with NaN holds.
TEST(PeakFinder, MinimaOfTheSecondDerivative) {
  struct TCase {
    const char* name;
    std::vector<double> curvature;
    std::vector<double> expected;  // candidate temperatures
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TCase> cases = {
      {"one well", {0, -1, -2, -3, -2, -1, 0, 0, 0}, {303}},
      {"flat bottom", {0, -1, -3, -3, -3, -1, 0, 0, 0}, {302}},
      {"two wells", {0, -2, -1, 0, 0, 0, -1, -4, -1, 0}, {307, 301}},
      {"NaN in reach", {0, -1, -2, -3, -2, nan, 0, 0, 0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<kinetics::TSmoothedPoint> smoothed;
    for (std::size_t i = 0; i < c.curvature.size(); ++i)
      smoothed.push_back({300.0 + double(i), 1, 0, c.curvature[i]});
    // A width of 4 K: minima must hold over 2 points on each side, and merge within 4 K.
    std::vector<double> found;
    for (const auto& candidate : kinetics::CandidatesOf(smoothed, 4)) found.push_back(candidate.T);
    EXPECT_EQ(found, c.expected);
  }
}

// The passes over a long curve call their checkpoint every few thousand points, and what it
// throws ends them: a deconvolution's cancel request does not wait for a whole pass.
TEST(PeakFinder, LongPassesCallTheirCheckpoint) {
  const auto points = Curve(kThree, TOrder::First, NoBackground, 0.01, 5, 250, 500, 0.01);
  const std::size_t n = points.size();
  ASSERT_GT(n, 20000u);
  std::vector<double> temperatures;
  for (const auto& p : points) temperatures.push_back(p.T);
  const TExactModel model(tsc::TTscParams{0.9, 1e9, 1e13, 250, 500, 2, 1});
  kinetics::TLogCurrentSweep sweep;
  const std::vector<std::pair<const char*, std::function<void(const kinetics::TCheckpoint&)>>>
      passes = {
          {"smoothing", [&](const auto& check) { kinetics::SmoothCurve(points, n / 50, check); }},
          {"candidates", [&](const auto& check) { kinetics::FindPeakCandidates(points, check); }},
          {"sweep", [&](const auto& check) { model.Sweep(temperatures, sweep, check); }},
      };
  struct EStop {};
  for (const auto& [name, pass] : passes) {
    SCOPED_TRACE(name);
    std::size_t calls = 0;
    pass([&] { ++calls; });
    EXPECT_GE(calls, n / 5000);
    calls = 0;
    EXPECT_THROW(pass([&] {
                   if (++calls == 3) throw EStop{};
                 }),
                 EStop);
    EXPECT_EQ(calls, 3u);
  }
}

// Two separated peaks and a shoulder are found, strongest first, each with an energy near its
// trap's.
TEST(PeakFinder, FindsPeaksAndShoulders) {
  const auto points =
      Curve({{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}, {1.1, 1e10, 8e12}}, TOrder::First, NoBackground,
            0, 1);
  const auto candidates = kinetics::FindPeakCandidates(points);
  ASSERT_GE(candidates.size(), 3u);
  std::vector<double> places;
  for (std::size_t k = 0; k < 3; ++k) places.push_back(candidates[k].T);
  std::sort(places.begin(), places.end());
  // The exact maxima are 332.5, 389.7 and 438.1 K; the shoulder's well sits within a few K.
  EXPECT_NEAR(places[0], 332.5, 3);
  EXPECT_NEAR(places[1], 389.7, 6);
  EXPECT_NEAR(places[2], 438.1, 6);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_GT(candidates[k].Et, 0.3);
}

}  // namespace
