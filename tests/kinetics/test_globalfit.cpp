// Several curves of one sample fitted together: the shared Et and Vt come back from exact curves,
// from noisy ones within errors that hold the truth as often as they should and that are much
// smaller than a single curve's; held parameters stay at their values, bounds are never crossed,
// one b is one b, and the one-curve case is the constrained fit of one curve.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/globalfit.h"
#include "kinetics/globalfit_seam.h"
#include "support/jacobian_check.h"

namespace {

using data::TCurvePoint;
using kinetics::TConstrained;
using kinetics::TConstraint;
using kinetics::TConstraints;
using kinetics::TDeconvolutionOptions;
using kinetics::TExactModel;
using kinetics::TGlobalDeconvolution;
using kinetics::TRatedCurve;

struct TTrap {
  double Et, Vt, Nt;
};

// Two traps whose peaks overlap at every rate, and three rates a decade apart (K/min).
const std::vector<TTrap> kTraps = {{0.7, 1e8, 1e13}, {1.2, 1e13, 8e12}};
const std::vector<double> kRates = {1, 10, 100};

// The traps' exact current at B K/min over 220–480 K in `steps` steps, with additive noise of
// noise × the curve's peak.
std::vector<TCurvePoint> Curve(double B, double noise, std::mt19937& random, int steps = 250) {
  std::vector<TCurvePoint> points;
  double peak = 0;
  for (int i = 0; i <= steps; ++i) {
    const double T = 220 + 260.0 * i / steps;
    double I = 0;
    for (const TTrap& t : kTraps)
      I += TExactModel(tsc::TTscParams{t.Et, t.Vt, t.Nt, 220, 480, B, 1}).Current(T);
    points.push_back({T, I});
    peak = std::max(peak, I);
  }
  std::normal_distribution<double> normal(0, 1);
  if (noise > 0)
    for (TCurvePoint& p : points) p.I += noise * peak * normal(random);
  return points;
}

struct TSample {
  std::vector<std::vector<TCurvePoint>> curves;
  std::vector<TRatedCurve> Rated() const {
    std::vector<TRatedCurve> rated;
    for (std::size_t c = 0; c < curves.size(); ++c)
      rated.push_back({curves[c], kinetics::KelvinPerSecond(kRates[c])});
    return rated;
  }
};

TSample Sample(double noise, unsigned seed, int steps = 250) {
  std::mt19937 random(seed);
  TSample sample;
  for (const double B : kRates) sample.curves.push_back(Curve(B, noise, random, steps));
  return sample;
}

TDeconvolutionOptions Options(std::optional<int> peaks = 2) {
  TDeconvolutionOptions options;
  options.arbitraryUnits = true;
  options.peaks = peaks;
  return options;
}

TEST(GlobalFit, ExactCurvesGiveTheTrapsBack) {
  const TSample sample = Sample(0, 1);
  const TGlobalDeconvolution fit = kinetics::DeconvolveJointly(sample.Rated(), Options(std::nullopt), {});
  ASSERT_EQ(fit.components.size(), 2U);
  ASSERT_EQ(fit.curves.size(), 3U);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(fit.components[k].Et, kTraps[k].Et, 1e-6 * kTraps[k].Et);
    EXPECT_NEAR(std::log(fit.components[k].Vt), std::log(kTraps[k].Vt), 1e-5);
    // Each curve's own amount, relative to the first curve's: the same sample, the same Nt.
    for (const kinetics::TCurveFit& curve : fit.curves)
      EXPECT_NEAR(curve.components[k].area / curve.beta,
                  fit.curves.front().components[k].area / fit.curves.front().beta,
                  1e-3 * fit.curves.front().components[k].area / fit.curves.front().beta);
  }
  EXPECT_TRUE(fit.Converged());
  EXPECT_LT(fit.fom, 1e-4);
  // The faster the heating, the higher the maximum.
  EXPECT_LT(fit.curves[0].components[0].Tm, fit.curves[1].components[0].Tm);
  EXPECT_LT(fit.curves[1].components[0].Tm, fit.curves[2].components[0].Tm);
}

// Over seeded realisations the ±1σ and ±2σ intervals of Et and ln Vt hold the truth about as often
// as they should, and each component's Et error is less than half the best single curve's.
TEST(GlobalFit, ErrorsCoverTheTruthAndShrink) {
  int inOne = 0, inTwo = 0, count = 0;
  for (unsigned seed = 1; seed <= 15; ++seed) {
    const TSample sample = Sample(0.01, seed);
    const TGlobalDeconvolution fit = kinetics::DeconvolveJointly(sample.Rated(), Options(), {});
    ASSERT_EQ(fit.components.size(), 2U) << "seed " << seed;
    for (std::size_t k = 0; k < 2; ++k) {
      const kinetics::TComponent& c = fit.components[k];
      for (const double z : {(c.Et - kTraps[k].Et) / c.EtError,
                             (std::log(c.Vt) - std::log(kTraps[k].Vt)) / c.logVtError}) {
        ++count;
        inOne += std::abs(z) <= 1;
        inTwo += std::abs(z) <= 2;
      }
      double bestSingle = HUGE_VAL;
      for (std::size_t r = 0; r < kRates.size(); ++r) {
        TDeconvolutionOptions single = Options();
        single.beta = kinetics::KelvinPerSecond(kRates[r]);
        const kinetics::TDeconvolution own = kinetics::Deconvolve(sample.curves[r], single);
        bestSingle = std::min(bestSingle, own.components[k].EtError);
      }
      EXPECT_LE(2 * c.EtError, bestSingle) << "seed " << seed << " component " << k + 1;
    }
  }
  EXPECT_GT(double(inOne) / count, 0.55);
  EXPECT_LT(double(inOne) / count, 0.85);
  EXPECT_GT(double(inTwo) / count, 0.88);
}

// Each curve's own figures carry errors from the whole fit's covariance: over seeded realisations
// the ±2σ intervals of every curve's Tm and ln Im hold the exact maximum at that curve's rate as
// often as they should, the first curve's errors are the shared components' own, and each curve
// keeps the noise of its own scatter (the rates' peaks, and so their noise, differ tenfold).
TEST(GlobalFit, EachCurvesMaximaHaveErrorsThatCoverTheTruth) {
  int inOne = 0, inTwo = 0, count = 0;
  for (unsigned seed = 21; seed <= 30; ++seed) {
    const TSample sample = Sample(0.01, seed);
    const TGlobalDeconvolution fit = kinetics::DeconvolveJointly(sample.Rated(), Options(), {});
    ASSERT_EQ(fit.components.size(), 2U) << "seed " << seed;
    for (std::size_t c = 0; c < kRates.size(); ++c) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " curve " + std::to_string(c + 1));
      TDeconvolutionOptions own = Options();
      own.beta = kinetics::KelvinPerSecond(kRates[c]);
      const kinetics::TNoiseModel alone = kinetics::Deconvolve(sample.curves[c], own).quality.noise;
      const kinetics::TNoiseModel& noise = fit.curves[c].noise;
      EXPECT_EQ(noise.kind, alone.kind);
      EXPECT_EQ(noise.a, alone.a);
      EXPECT_EQ(noise.b, alone.b);
      EXPECT_EQ(noise.c, alone.c);
      for (std::size_t k = 0; k < 2; ++k) {
        const kinetics::TComponent& a = fit.curves[c].components[k];
        ASSERT_GT(a.TmError, 0);
        ASSERT_GT(a.ImError, 0);
        ASSERT_GT(a.areaError, 0);
        if (c == 0) {
          // The first curve's maximum is a parameter of the fit itself.
          EXPECT_NEAR(a.TmError, fit.components[k].TmError, 1e-3 * a.TmError);
          EXPECT_NEAR(a.ImError, fit.components[k].ImError, 1e-3 * a.ImError);
          EXPECT_NEAR(a.areaError, fit.components[k].areaError, 1e-2 * a.areaError);
        }
        const TTrap& t = kTraps[k];
        const kinetics::TPeak truth =
            TExactModel(tsc::TTscParams{t.Et, t.Vt, t.Nt, 220, 480, kRates[c], 1}).ExactPeak();
        for (const double z : {(a.Tm - truth.Tm) / a.TmError,
                               (std::log(a.Im) - std::log(truth.Im)) / (a.ImError / a.Im)}) {
          ++count;
          inOne += std::abs(z) <= 1;
          inTwo += std::abs(z) <= 2;
        }
      }
    }
  }
  EXPECT_GT(double(inOne) / count, 0.5) << inOne << " of " << count;
  EXPECT_LT(double(inOne) / count, 0.9) << inOne << " of " << count;
  EXPECT_GT(double(inTwo) / count, 0.85) << inTwo << " of " << count;
}

// Under absolute weights the rms is in the curves' unit over all of them: the root mean square
// of data minus fit at every point of every curve.
TEST(GlobalFit, RmsUnderAbsoluteWeightsIsInTheCurvesUnit) {
  const TSample sample = Sample(0.01, 3);
  TDeconvolutionOptions options = Options();
  options.weighting = kinetics::TFitWeighting::Absolute;
  options.background = kinetics::TBackground::Linear;
  const TGlobalDeconvolution fit = kinetics::DeconvolveJointly(sample.Rated(), options, {});
  double sum = 0;
  std::size_t points = 0;
  for (std::size_t c = 0; c < sample.curves.size(); ++c) {
    const kinetics::TDeconvolution curve = fit.Curve(c);
    for (const TCurvePoint& p : sample.curves[c]) {
      sum += std::pow(p.I - curve.Total(p.T), 2);
      ++points;
    }
  }
  EXPECT_NEAR(fit.rms, std::sqrt(sum / double(points)), 1e-6 * fit.rms);
}

// Dense curves are searched on their bins and finished on every point: the fit the search on
// every point finds.
TEST(GlobalFit, DenseCurvesAreSearchedOnTheirBins) {
  const TSample sample = Sample(0.01, 5, 2100);
  const TGlobalDeconvolution binned = kinetics::DeconvolveJointly(sample.Rated(), Options(), {});
  TDeconvolutionOptions whole = Options();
  whole.search.binnedPoints = 100000;
  const TGlobalDeconvolution every = kinetics::DeconvolveJointly(sample.Rated(), whole, {});
  ASSERT_EQ(binned.components.size(), every.components.size());
  for (std::size_t k = 0; k < binned.components.size(); ++k) {
    EXPECT_NEAR(binned.components[k].Et, every.components[k].Et, 1e-6 * every.components[k].Et);
    EXPECT_NEAR(std::log(binned.components[k].Vt), std::log(every.components[k].Vt), 1e-5);
    EXPECT_NEAR(binned.components[k].EtError, every.components[k].EtError,
                1e-3 * every.components[k].EtError);
  }
  EXPECT_EQ(binned.points, every.points);
}

TConstraint Held(std::size_t component, TConstrained name, double value) {
  return {component, name, true, value, value};
}

TConstraint Bounded(std::size_t component, TConstrained name, double low, double high) {
  return {component, name, false, low, high};
}

// The verdict sees a constraint the data refuse: held 20σ off its free value, component 1's Et
// makes χ²/ν rise beyond what the noise (and its estimate from 753 points) allows, while the free
// fit stays within the noise.
TEST(GlobalFit, AConstraintTheDataRefuseIsBeyondTheNoise) {
  const TSample sample = Sample(0.01, 4);
  const TGlobalDeconvolution free = kinetics::DeconvolveJointly(sample.Rated(), Options(), {});
  ASSERT_TRUE(free.quality.verdict);
  EXPECT_EQ(*free.quality.verdict, kinetics::TVerdict::WithinNoise);
  const kinetics::TComponent& first = free.components[0];
  TConstraints held;
  held.constraints = {Held(1, TConstrained::Et, first.Et + 20 * first.EtError)};
  const TGlobalDeconvolution off = kinetics::DeconvolveJointly(sample.Rated(), Options(), held);
  ASSERT_TRUE(off.quality.verdict);
  EXPECT_NE(*off.quality.verdict, kinetics::TVerdict::WithinNoise)
      << "chi2/nu " << off.quality.chi2Reduced;
}

// The cost of a constraint in the χ² of the noise against the same fit without it: held or bounded
// 12σ off its free value, component 1's Et costs about 12² (the linearised fit's Δχ² = (δ/σ)²;
// 25 % allows for the curvature of the model over 12σ) on one degree of freedom, two such
// constraints count two, and the data refuse them; 1σ off, or a bound that holds the free
// value, is accepted and leaves the fit as adequate as the free one. One curve alone is judged
// the same way.
TEST(GlobalFit, AConstraintIsJudgedByTheChiSquareItCosts) {
  const TSample sample = Sample(0.01, 4);
  const auto cost = [](const TGlobalDeconvolution& fit) -> std::optional<std::string> {
    for (const std::string& w : fit.quality.warnings)
      if (w.starts_with("制約で χ² が ")) return w;
    return std::nullopt;
  };
  for (const bool alone : {false, true}) {
    std::vector<TRatedCurve> curves = sample.Rated();
    if (alone) curves.resize(1);
    const TGlobalDeconvolution free = kinetics::DeconvolveJointly(curves, Options(), {});
    ASSERT_TRUE(free.quality.adequate);
    const double Et = free.components[0].Et, sigma = free.components[0].EtError;
    const double Et2 = free.components[1].Et, sigma2 = free.components[1].EtError;
    const struct {
      const char* name;
      std::vector<TConstraint> constraints;
      std::size_t removed;  // 0: accepted
      double expected;      // Δχ², where refused
    } cases[] = {
        {"held 12σ off", {Held(1, TConstrained::Et, Et + 12 * sigma)}, 1, 144},
        {"bounded 12σ below, ending on the bound",
         {Bounded(1, TConstrained::Et, Et - 20 * sigma, Et - 12 * sigma)}, 1, 144},
        {"two held, each 9σ off",
         {Held(1, TConstrained::Et, Et + 9 * sigma), Held(2, TConstrained::Et, Et2 - 9 * sigma2)},
         2, 162},
        {"held 1σ off", {Held(1, TConstrained::Et, Et + sigma)}, 0, 0},
        {"a bound that holds the free value",
         {Bounded(1, TConstrained::Et, Et - 5 * sigma, Et + 5 * sigma)}, 0, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (alone ? ", one curve" : ", three curves"));
      const TGlobalDeconvolution fit =
          kinetics::DeconvolveJointly(curves, Options(), {c.constraints, false});
      const std::optional<std::string> warning = cost(fit);
      if (c.removed == 0) {
        EXPECT_FALSE(warning) << *warning;
        EXPECT_TRUE(fit.quality.adequate);
        continue;
      }
      ASSERT_TRUE(warning);
      EXPECT_FALSE(fit.quality.adequate);
      // "制約で χ² が N 増えました (自由度 K, p = P…"
      const std::size_t number = warning->find("が ") + 4;
      EXPECT_NEAR(std::stod(warning->substr(number)), c.expected, 0.25 * c.expected) << *warning;
      EXPECT_NE(warning->find("(自由度 " + std::to_string(c.removed) + ", p = "),
                std::string::npos)
          << *warning;
    }
  }
}

// Held parameters keep their values exactly, whatever the data say, and print as fixed.
TEST(GlobalFit, HeldParametersStayAtTheirValues) {
  const TSample sample = Sample(0.01, 3);
  const struct {
    TConstraint constraint;
  } cases[] = {{Held(1, TConstrained::Et, 0.72)},
               {Held(2, TConstrained::Vt, 3e12)},
               {Held(2, TConstrained::Tm, 335)}};
  for (const auto& c : cases) {
    const TConstraints constraints{{c.constraint}, false};
    const TGlobalDeconvolution fit =
        kinetics::DeconvolveJointly(sample.Rated(), Options(), constraints);
    const kinetics::TComponent& held = fit.components[c.constraint.component - 1];
    switch (c.constraint.name) {
      case TConstrained::Et:
        EXPECT_EQ(held.Et, 0.72);
        EXPECT_TRUE(held.fixed.Et);
        EXPECT_EQ(held.EtError, 0);
        break;
      case TConstrained::Vt:
        EXPECT_EQ(held.Vt, 3e12);
        EXPECT_TRUE(held.fixed.Vt);
        // The maximum follows from Et and the held Vt.
        EXPECT_GT(held.EtError, 0);
        break;
      default:
        EXPECT_EQ(held.Tm, 335);
        EXPECT_TRUE(held.fixed.Tm);
        break;
    }
    EXPECT_TRUE(fit.Converged());
  }
}

// A bound the truth lies outside is reached but never crossed; its error is unknown there and a
// warning says so. A bound that holds the truth leaves the fit where it was.
TEST(GlobalFit, BoundsAreNeverCrossed) {
  const TSample sample = Sample(0.01, 4);
  const TGlobalDeconvolution free = kinetics::DeconvolveJointly(sample.Rated(), Options(), {});
  const TGlobalDeconvolution tight = kinetics::DeconvolveJointly(
      sample.Rated(), Options(), {{Bounded(2, TConstrained::Et, 1.0, 1.1)}, false});
  EXPECT_LE(tight.components[1].Et, 1.1);
  EXPECT_GE(tight.components[1].Et, 1.0);
  EXPECT_NEAR(tight.components[1].Et, 1.1, 1e-3);
  EXPECT_TRUE(std::isnan(tight.components[1].EtError));
  EXPECT_TRUE(std::any_of(tight.quality.warnings.begin(), tight.quality.warnings.end(),
                          [](const std::string& w) { return w.find("制約") != std::string::npos; }));
  const TGlobalDeconvolution loose = kinetics::DeconvolveJointly(
      sample.Rated(), Options(), {{Bounded(1, TConstrained::Vt, 1e6, 1e10)}, false});
  EXPECT_NEAR(loose.components[0].Et, free.components[0].Et, 1e-3 * free.components[0].Et);
  EXPECT_LT(loose.components[0].Vt, 1e10);
  EXPECT_GT(loose.components[0].Vt, 1e6);
}

// With one b for all, every component reports the same order; the traps here are first order,
// so it ends near 1.
TEST(GlobalFit, OneOrderForAllComponents) {
  const TSample sample = Sample(0.005, 5);
  TDeconvolutionOptions options = Options();
  options.model.order = kinetics::TOrder::General;
  options.model.b = 1.5;
  const TGlobalDeconvolution fit = kinetics::DeconvolveJointly(sample.Rated(), options, {{}, true});
  ASSERT_EQ(fit.components.size(), 2U);
  EXPECT_EQ(fit.components[0].b, fit.components[1].b);
  EXPECT_LT(fit.components[0].b, 1.05);
  // The one b held on a bound (the first-order truth lies below it) has no error for either.
  const TGlobalDeconvolution bounded = kinetics::DeconvolveJointly(
      sample.Rated(), options, {{Bounded(2, TConstrained::Order, 1.5, 2)}, true});
  ASSERT_EQ(bounded.components.size(), 2U);
  EXPECT_EQ(bounded.components[0].b, bounded.components[1].b);
  EXPECT_NEAR(bounded.components[0].b, 1.5, 1e-3);
  EXPECT_TRUE(std::isnan(bounded.components[0].bError));
  EXPECT_TRUE(std::isnan(bounded.components[1].bError));
}

// One curve with a constraint is that curve's constrained fit; a constraint on a component the
// fit does not have, or a held maximum outside the data, is refused.
TEST(GlobalFit, OneCurveAndRefusals) {
  const TSample sample = Sample(0.01, 6);
  const std::vector<TRatedCurve> one = {sample.Rated().front()};
  const TGlobalDeconvolution fit =
      kinetics::DeconvolveJointly(one, Options(), {{Held(1, TConstrained::Et, 0.7)}, false});
  EXPECT_EQ(fit.curves.size(), 1U);
  EXPECT_EQ(fit.AsSingleCurve().components.size(), 2U);
  EXPECT_EQ(fit.AsSingleCurve().components[0].Et, 0.7);
  EXPECT_THROW(kinetics::DeconvolveJointly(one, Options(), {{Held(3, TConstrained::Et, 0.7)}, false}),
               kinetics::EFitRefused);
  EXPECT_THROW(kinetics::DeconvolveJointly(one, Options(), {{Held(1, TConstrained::Tm, 100)}, false}),
               kinetics::EFitRefused);
  // The rule on points is the one-curve fit's: one more than the parameters. A held parameter
  // does not raise it: six points are too few for two peaks with or without a held Et.
  std::vector<TCurvePoint> sparse;
  for (std::size_t i = 60; i < sample.curves[0].size() && sparse.size() < 6; i += 12)
    sparse.push_back(sample.curves[0][i]);
  const std::vector<TRatedCurve> few = {{sparse, kinetics::KelvinPerSecond(kRates[0])}};
  for (const TConstraints& constraints :
       {TConstraints{}, TConstraints{{Held(1, TConstrained::Et, 0.7)}, false}}) {
    try {
      kinetics::DeconvolveJointly(few, Options(), constraints);
      ADD_FAILURE() << "six points fitted with two peaks";
    } catch (const kinetics::EFitRefused& refusal) {
      EXPECT_NE(refusal.Message().find("データ点が 6 個しかありません (7 個以上必要です)"),
                std::string::npos)
          << refusal.Message();
    }
  }
}

}  // namespace

// More curves than a joint fit takes are refused before any work, with the count.
TEST(GlobalFit, CurvesBeyondTheLimitAreRefused) {
  const TSample sample = Sample(0, 1);
  std::vector<TRatedCurve> curves(kinetics::kMaxJointCurves + 1, sample.Rated()[0]);
  try {
    kinetics::DeconvolveJointly(curves, Options(), {});
    ADD_FAILURE() << "not refused";
  } catch (const kinetics::EFitRefused& refusal) {
    EXPECT_EQ(refusal.Message(),
              "当てはめできません: 同時に当てはめる曲線は 20 本までです (21 本あります)");
  }
}

struct TJointJacobianCase {
  const char* name;
  kinetics::TOrder order;
  std::optional<double> capacity;
  kinetics::TBackground background;
  kinetics::TFitWeighting weighting;
  std::vector<double> backgroundSlots;  // one curve's, in the solver's units
  TConstraints constraints;
};

// The joint solver's Jacobian in its variables against central differences of its residuals: the
// shared slots, each further curve's amount, every curve's background under every weighting, the
// amounts' effect on the frequency where a capacity N is given, and the constraints' maps (a
// logistic bound, one shared b, a held Vt that moves Tm). Off the solution, as in the one-curve
// test, so that no column is degenerate.
TEST(GlobalFit, JacobianAgreesWithCentralDifferences) {
  using kinetics::TBackground;
  using kinetics::TFitWeighting;
  using kinetics::TOrder;
  const TJointJacobianCase cases[] = {
      {"first order on a constant, relative",
       TOrder::First,
       std::nullopt,
       TBackground::Constant,
       TFitWeighting::Relative,
       {0.05},
       {}},
      {"first order on a line, relative, Et bounded",
       TOrder::First,
       std::nullopt,
       TBackground::Linear,
       TFitWeighting::Relative,
       {0.05, 0.02},
       {{Bounded(1, TConstrained::Et, 0.6, 0.8)}, false}},
      {"general order with a capacity on a line, absolute",
       TOrder::General,
       3e13,
       TBackground::Linear,
       TFitWeighting::Absolute,
       {0.05, 0.02},
       {}},
      {"general order on a dark current, Poisson, one b",
       TOrder::General,
       std::nullopt,
       TBackground::Exponential,
       TFitWeighting::Poisson,
       {0.02, -3, 0.4},
       {{}, true}},
      {"second order, held Vt, relative",
       TOrder::Second,
       std::nullopt,
       TBackground::Constant,
       TFitWeighting::Relative,
       {0.05},
       {{Held(2, TConstrained::Vt, 1e13)}, false}},
  };
  const TSample sample = Sample(0, 1);
  const std::vector<TRatedCurve> curves = {sample.Rated()[0], sample.Rated()[1]};
  for (const TJointJacobianCase& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::seam::TJointProblem problem{curves, Options(), c.constraints, 2, {}};
    problem.options.model.order = c.order;
    problem.options.model.capacity = c.capacity;
    problem.options.background = c.background;
    problem.options.weighting = c.weighting;
    std::vector<double>& x = problem.slots;
    for (const TTrap& trap : kTraps) {
      kinetics::TModelOptions model;
      model.order = c.order;
      const kinetics::TPeak peak =
          TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, 220, 480, kRates[0], 1}, model)
              .ExactPeak();
      x.insert(x.end(), {peak.Tm, 1.03 * trap.Et, std::log(0.9 * peak.Im)});
      if (c.order == TOrder::General) x.push_back(std::log(1.6 - 1));
    }
    x.insert(x.end(), {0.1, -0.05});  // ln of the amounts on curve 2
    for (std::size_t curve = 0; curve < curves.size(); ++curve)
      x.insert(x.end(), c.backgroundSlots.begin(), c.backgroundSlots.end());
    for (const TTrap& trap : kTraps) x.push_back(std::log(trap.Vt));

    const std::vector<double> u = kinetics::seam::JointVariables(problem);
    ExpectJacobianMatchesDifferences(
        [&](const std::vector<double>& at, std::vector<double>& r) {
          return kinetics::seam::JointResiduals(problem, at, r);
        },
        kinetics::seam::JointJacobian(problem, u), u);
  }
}
