// Fits a scientist can trust: each weighting on the noise it is meant for gives unbiased estimates
// whose ±1σ and ±2σ intervals hold the truth as often as they should; the verdict warns on
// fixtures made to provoke each warning and stays quiet on a clean fit; the number asked is
// searched as hard as the number chosen; a dense curve is fitted whole.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/noise.h"

namespace {

using data::TCurvePoint;
using kinetics::TDeconvolutionOptions;
using kinetics::TExactModel;
using kinetics::TFitWeighting;
using TKind = kinetics::TNoiseModel::TKind;

struct TTrap {
  double Et, Vt, Nt;
};

const std::vector<TTrap> kOne = {{0.8, 1e8, 1e13}};
const std::vector<TTrap> kThree = {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}, {1.1, 1e10, 8e12}};

// The traps' exact currents (A) at 2 K/min from To to Te in steps, plus a dark current if asked.
std::vector<TCurvePoint> Exact(const std::vector<TTrap>& traps, double step = 1,
                               double darkCurrent = 0) {
  std::vector<TCurvePoint> points;
  for (double T = 250; T <= 500 + 1e-9; T += step) {
    double I = darkCurrent * std::exp(-0.5 / (kinetics::kBoltzmann * T));
    for (const TTrap& trap : traps)
      I += TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, 250, 500, 2, 1}).Current(T);
    points.push_back({T, I});
  }
  return points;
}

double Largest(const std::vector<TCurvePoint>& points) {
  double largest = 0;
  for (const TCurvePoint& p : points) largest = std::max(largest, p.I);
  return largest;
}

enum class TNoise { Exact, Counts, Additive, Proportional };

// A seeded realisation of the exact curve with the noise: counts of a peak of 1000, additive of
// 1 % of the peak, proportional of 1 %.
std::vector<TCurvePoint> Noisy(std::vector<TCurvePoint> points, TNoise noise, std::mt19937& random) {
  const double peak = Largest(points);
  std::normal_distribution<double> normal(0, 1);
  for (TCurvePoint& p : points) {
    switch (noise) {
      case TNoise::Exact:
        break;
      case TNoise::Counts:
        p.I = double(std::poisson_distribution<long>(1000 * p.I / peak)(random));
        break;
      case TNoise::Additive:
        p.I += 0.01 * peak * normal(random);
        break;
      case TNoise::Proportional:
        p.I *= 1 + 0.01 * normal(random);
        break;
    }
  }
  return points;
}

kinetics::TFitOptions FitOptions(TFitWeighting weighting) {
  kinetics::TFitOptions options;
  options.beta = kinetics::KelvinPerMinute(2);
  options.weighting = weighting;
  options.arbitraryUnits = true;
  return options;
}

struct TWeightingCase {
  const char* name;
  TNoise noise;
  TFitWeighting weighting;
  TKind expected;  // the noise model the fit reports
};

// Each weighting on the noise it is meant for, over seeded realisations: the mean Et within three
// standard errors of the truth, and |Et − truth| ≤ σ in about 68 % of them, ≤ 2σ in about 95 %
// (bounds about two binomial deviations wide for the number of realisations).
TEST(Weighting, EstimatesAreUnbiasedAndIntervalsHoldTheTruth) {
  const TWeightingCase cases[] = {
      {"counts, auto", TNoise::Counts, TFitWeighting::Auto, TKind::Poisson},
      {"counts, Poisson", TNoise::Counts, TFitWeighting::Poisson, TKind::Poisson},
      {"additive, auto", TNoise::Additive, TFitWeighting::Auto, TKind::Scatter},
      {"proportional, auto", TNoise::Proportional, TFitWeighting::Auto, TKind::Scatter},
      {"additive, absolute", TNoise::Additive, TFitWeighting::Absolute, TKind::Absolute},
  };
  // 501 points: enough for the scatter of counts to show that it is counting.
  const std::vector<TCurvePoint> exact = Exact(kOne, 0.5);
  constexpr int kRealisations = 80;
  for (const TWeightingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(20261214);
    double sum = 0, squares = 0;
    int within1 = 0, within2 = 0;
    for (int r = 0; r < kRealisations; ++r) {
      const kinetics::TFitResult fit =
          kinetics::FitCurve(Noisy(exact, c.noise, random), FitOptions(c.weighting));
      ASSERT_TRUE(fit.Converged());
      ASSERT_EQ(fit.quality.noise.kind, c.expected);
      const double Et = fit.component.Et, error = fit.component.EtError;
      sum += Et;
      squares += Et * Et;
      within1 += std::abs(Et - 0.8) <= error;
      within2 += std::abs(Et - 0.8) <= 2 * error;
    }
    const double mean = sum / kRealisations;
    const double spread = std::sqrt(squares / kRealisations - mean * mean);
    EXPECT_NEAR(mean, 0.8, 3 * spread / std::sqrt(double(kRealisations)));
    EXPECT_GE(within1, 0.58 * kRealisations);
    EXPECT_LE(within1, 0.80 * kRealisations);
    EXPECT_GE(within2, 0.88 * kRealisations);
  }
}

// The scatter model finds the noise that was put in, and on an exact curve the automatic
// weights fit as exactly as relative ones.
TEST(Weighting, TheNoiseModelFindsTheNoise) {
  const std::vector<TCurvePoint> exact = Exact(kOne, 0.5);
  const double peak = Largest(exact);
  std::mt19937 random(7);
  const kinetics::TNoiseModel additive =
      kinetics::EstimateNoise(Noisy(exact, TNoise::Additive, random));
  EXPECT_EQ(additive.kind, TKind::Scatter);
  EXPECT_NEAR(additive.a, 0.01 * peak, 0.002 * peak);
  const kinetics::TNoiseModel proportional =
      kinetics::EstimateNoise(Noisy(exact, TNoise::Proportional, random));
  EXPECT_NEAR(proportional.c, 0.01, 0.002);
  EXPECT_EQ(kinetics::EstimateNoise(Noisy(exact, TNoise::Counts, random)).kind, TKind::Poisson);

  const kinetics::TFitResult automatic = kinetics::FitCurve(exact, FitOptions(TFitWeighting::Auto));
  const kinetics::TFitResult relative =
      kinetics::FitCurve(exact, FitOptions(TFitWeighting::Relative));
  EXPECT_NEAR(automatic.component.Et, 0.8, 1e-9);
  EXPECT_NEAR(automatic.component.Et, relative.component.Et, 1e-9);
  EXPECT_TRUE(automatic.quality.adequate);
  EXPECT_TRUE(automatic.quality.warnings.empty());
}

bool Mentions(const kinetics::TFitQuality& quality, const std::string& text) {
  return std::any_of(quality.warnings.begin(), quality.warnings.end(),
                     [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

TDeconvolutionOptions Options() {
  TDeconvolutionOptions options;
  options.beta = kinetics::KelvinPerMinute(2);
  return options;
}

// Each warning on a fixture made to provoke it.
TEST(Verdict, WarnsOnWhatProvokesIt) {
  std::mt19937 random(11);
  {
    SCOPED_TRACE("one peak fitted to three: long waves, χ²/ν");
    const kinetics::TFitResult fit = kinetics::FitCurve(
        Noisy(Exact(kThree), TNoise::Proportional, random), FitOptions(TFitWeighting::Auto));
    EXPECT_TRUE(fit.quality.residualWaves);
    EXPECT_FALSE(fit.quality.adequate);
    EXPECT_TRUE(Mentions(fit.quality, "残差が長い波"));
    EXPECT_TRUE(Mentions(fit.quality, "χ²/ν"));
  }
  {
    SCOPED_TRACE("relative weights leave zeros out, and say so");
    std::vector<TCurvePoint> points = Exact(kOne);
    points[0].I = 0;
    points[1].I = -1e-15;
    kinetics::TFitOptions options = FitOptions(TFitWeighting::Relative);
    const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
    EXPECT_EQ(fit.quality.leftOut, 2u);
    EXPECT_TRUE(Mentions(fit.quality, "2 点 (電流 ≤ 0)"));
  }
  {
    SCOPED_TRACE("three components asked of one peak: not determined");
    TDeconvolutionOptions options = Options();
    options.peaks = 3;
    const kinetics::TDeconvolution fit =
        kinetics::Deconvolve(Noisy(Exact(kOne), TNoise::Proportional, random), options);
    EXPECT_FALSE(fit.quality.adequate);
    EXPECT_TRUE(Mentions(fit.quality, "決まりません"));
  }
  {
    SCOPED_TRACE("a dark current fitted without a background: not adequate");
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(
        Noisy(Exact(kThree, 1, 1e-7), TNoise::Proportional, random), Options());
    EXPECT_FALSE(fit.quality.adequate);
    EXPECT_TRUE(Mentions(fit.quality, "χ²/ν"));
  }
}

// The warnings that point at a misfit's cause: a peak the fit leaves out gathers the χ² where it
// lies, and flat tails above a fit without a background are told with the BIC a constant
// background would gain; neither speaks on a fit within its noise.
TEST(Verdict, WarningsPointAtTheMisfit) {
  std::mt19937 random(13);
  TDeconvolutionOptions options;
  options.beta = kinetics::KelvinPerSecond(2.0);
  {
    SCOPED_TRACE("three traps fitted with two: the χ² gathers at the peak left out");
    options.peaks = 2;
    const kinetics::TDeconvolution fit =
        kinetics::Deconvolve(Noisy(Exact(kThree), TNoise::Proportional, random), options);
    options.peaks.reset();
    const auto place = std::find_if(fit.quality.warnings.begin(), fit.quality.warnings.end(),
                                    [](const std::string& w) { return w.starts_with("χ² の "); });
    ASSERT_NE(place, fit.quality.warnings.end());
    // "χ² の S % が FROM–TO K の点 (全体の P %) に集まっています"
    const std::size_t ga = place->find(" が ") + 4, dash = place->find("–", ga);
    const double from = std::stod(place->substr(ga, dash - ga));
    const double to = std::stod(place->substr(dash + 3));
    // The true peak no fitted component sits on lies in (or beside) the range.
    bool named = false;
    for (const TTrap& t : kThree) {
      const double Tm = TExactModel(tsc::TTscParams{t.Et, t.Vt, t.Nt, 250, 500, 2, 1}).ExactPeak().Tm;
      bool covered = false;
      for (const kinetics::TComponent& c : fit.components) covered |= std::abs(c.Tm - Tm) < 5;
      named |= !covered && Tm > from - 15 && Tm < to + 15;
    }
    EXPECT_TRUE(named) << *place;
  }
  {
    SCOPED_TRACE("a constant offset of 2 % under three traps, fitted without a background");
    std::vector<TCurvePoint> points = Noisy(Exact(kThree), TNoise::Proportional, random);
    const double offset = 0.02 * Largest(points);
    for (TCurvePoint& p : points) p.I += offset * (1 + 0.01 * std::normal_distribution<double>()(random));
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
    EXPECT_TRUE(Mentions(fit.quality, "--background=constant")) << fit.quality.warnings.size();
    options.background = kinetics::TBackground::Constant;
    const kinetics::TDeconvolution with = kinetics::Deconvolve(points, options);
    EXPECT_FALSE(Mentions(with.quality, "--background=constant"));
    options.background = kinetics::TBackground::None;
  }
  {
    SCOPED_TRACE("the right model within its noise: neither warning");
    const kinetics::TDeconvolution fit =
        kinetics::Deconvolve(Noisy(Exact(kThree), TNoise::Proportional, random), options);
    ASSERT_EQ(*fit.quality.verdict, kinetics::TVerdict::WithinNoise);
    EXPECT_FALSE(Mentions(fit.quality, "χ² の "));
    EXPECT_FALSE(Mentions(fit.quality, "--background=constant"));
  }
}

// A subnormal current on tail rows, as a program writes a model's decaying tail: the one-peak fit
// and the deconvolution that chooses its own number stay at the trap under every weighting.
// Relative weights leave the subnormals out and name them by temperature; the others fit them as
// the near-zero currents they are (Poisson's deviance of a subnormal count stays finite where the
// model's count is thousands of times the count's reciprocal overflows).
TEST(Verdict, SubnormalCurrentsLeaveTheFitAtTheTrap) {
  struct TCase {
    const char* name;
    TNoise noise;
    TFitWeighting weighting;
    std::vector<double> at;  // K: the rows given the subnormal current
    std::size_t leftOut;     // of the one-peak fit
    std::string warning;     // the relative weights' warning, empty for none
    double tolerance;        // of Et (eV): exact curves to the solver, noisy ones within 4σ
  } const cases[] = {
      {"exact, relative: one far below the tail", TNoise::Exact, TFitWeighting::Relative, {470},
       1, "1 点 (T = 470 K: 電流が非正規化数) を当てはめから除きました", 1e-9},
      {"exact, relative: one at the start and a run in the tail", TNoise::Exact,
       TFitWeighting::Relative, {250, 470, 471, 472}, 4,
       "4 点 (T = 250 K、470–472 K: 電流が非正規化数) を当てはめから除きました", 1e-9},
      {"proportional noise, relative", TNoise::Proportional, TFitWeighting::Relative, {470}, 1,
       "1 点 (T = 470 K: 電流が非正規化数) を当てはめから除きました", 0},
      {"proportional noise, auto", TNoise::Proportional, TFitWeighting::Auto, {470}, 0, "", 0},
      {"additive noise, absolute", TNoise::Additive, TFitWeighting::Absolute, {470}, 0, "", 0},
      {"counts, Poisson, where the model holds a few counts", TNoise::Counts,
       TFitWeighting::Poisson, {420}, 0, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(17);
    std::vector<TCurvePoint> points = Noisy(Exact(kOne), c.noise, random);
    for (TCurvePoint& p : points)
      if (std::find(c.at.begin(), c.at.end(), p.T) != c.at.end()) p.I = 1e-310;
    const kinetics::TFitResult fit = kinetics::FitCurve(points, FitOptions(c.weighting));
    TDeconvolutionOptions automatic = Options();
    automatic.weighting = c.weighting;
    automatic.arbitraryUnits = true;
    const kinetics::TDeconvolution chosen = kinetics::Deconvolve(points, automatic);
    ASSERT_TRUE(fit.Converged());
    ASSERT_EQ(chosen.components.size(), 1u);
    for (const kinetics::TComponent* component : {&fit.component, &chosen.components.front()}) {
      ASSERT_TRUE(std::isfinite(component->EtError));
      const double tolerance = c.tolerance > 0 ? c.tolerance : 4 * component->EtError;
      EXPECT_NEAR(component->Et, 0.8, tolerance);
    }
    for (const kinetics::TFitQuality* quality : {&fit.quality, &chosen.quality}) {
      EXPECT_EQ(quality->leftOut, c.leftOut);
      EXPECT_EQ(Mentions(*quality, "非正規化数"), !c.warning.empty());
      if (!c.warning.empty()) {
        const auto named = std::find_if(
            quality->warnings.begin(), quality->warnings.end(),
            [](const std::string& w) { return w.find("非正規化数") != std::string::npos; });
        ASSERT_NE(named, quality->warnings.end());
        EXPECT_EQ(*named, c.warning +
                              ": 相対重みは ln I をとり、桁の足りないこれほど小さい電流は当てはめ"
                              "を大きく動かします");
      }
    }
  }
}

// A clean fit of the right model is adequate and quiet, every figure with its error; the
// correlation matrix has a unit diagonal.
TEST(Verdict, CleanFitIsAdequateWithEveryError) {
  std::mt19937 random(3);
  TDeconvolutionOptions options = Options();
  options.background = kinetics::TBackground::Exponential;
  const kinetics::TDeconvolution fit =
      kinetics::Deconvolve(Noisy(Exact(kThree, 1, 1e-7), TNoise::Proportional, random), options);
  ASSERT_EQ(fit.components.size(), 3u);
  EXPECT_TRUE(fit.quality.adequate);
  EXPECT_TRUE(fit.quality.warnings.empty());
  EXPECT_NEAR(fit.quality.chi2Reduced, 1, 0.3);
  for (const kinetics::TComponent& c : fit.components) {
    for (const double error : {c.TmError, c.ImError, c.EtError, c.logVtError, c.areaError}) {
      EXPECT_TRUE(std::isfinite(error) && error > 0);
    }
  }
  const std::size_t n = fit.parameterNames.size();
  ASSERT_EQ(fit.correlations.size(), n * n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(fit.correlations[i * n + i], 1);
}

// The verdict at a glance: the right model on each noise its weights are for is within the noise
// in nearly every realisation; a misfit beyond the noise with a small FOM is good-fom, a large
// one poor; without a known noise (relative weights) the FOM alone decides.
TEST(Verdict, ThreeLevelsOfMisfit) {
  struct TCase {
    const char* name;
    std::vector<TTrap> traps;  // the curve's
    TNoise noise;
    TFitWeighting weighting;
    std::optional<int> peaks;  // asked of the fit (none: chosen)
    kinetics::TVerdict expected;
  } const cases[] = {
      {"three traps, proportional noise, scatter model", kThree, TNoise::Proportional,
       TFitWeighting::Auto, std::nullopt, kinetics::TVerdict::WithinNoise},
      {"three traps, counts, Poisson", kThree, TNoise::Counts, TFitWeighting::Poisson,
       std::nullopt, kinetics::TVerdict::WithinNoise},
      {"three traps as two: beyond the noise, FOM above 2.5 %", kThree, TNoise::Proportional,
       TFitWeighting::Auto, 2, kinetics::TVerdict::Poor},
      {"an exact curve under relative weights: the FOM decides", kThree, TNoise::Exact,
       TFitWeighting::Relative, std::nullopt, kinetics::TVerdict::GoodFom},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    int expected = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
      std::mt19937 random(seed);
      TDeconvolutionOptions options = Options();
      options.weighting = c.weighting;
      options.peaks = c.peaks;
      const kinetics::TDeconvolution fit =
          kinetics::Deconvolve(Noisy(Exact(c.traps), c.noise, random), options);
      ASSERT_TRUE(fit.quality.verdict);
      expected += *fit.quality.verdict == c.expected;
      if (*fit.quality.verdict == kinetics::TVerdict::GoodFom) {
        EXPECT_LE(fit.fom, kinetics::kGoodFom);
      }
    }
    // A probability of 0.001 of calling the right model beyond its noise: all ten within it.
    EXPECT_EQ(expected, 10);
  }
  // A misfit beyond the noise that the FOM still calls good, and one it does not: a trap of
  // order 1.05 (1.2) with additive noise of 0.1 % of its peak, fitted in first order (the shape
  // misses by a little, or by more).
  for (const auto& [b, expected] : {std::pair(1.05, kinetics::TVerdict::GoodFom),
                                    std::pair(1.2, kinetics::TVerdict::Poor)}) {
    SCOPED_TRACE("order " + std::to_string(b) + " fitted in first order");
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 1);
    const TExactModel general(tsc::TTscParams{0.8, 1e8, 1e13, 250, 500, 2, 1},
                              kinetics::TModelOptions{kinetics::TOrder::General, b, std::nullopt});
    const double peak = general.ExactPeak().Im;
    std::vector<TCurvePoint> points;
    for (double T = 250; T <= 500; T += 1)
      points.push_back({T, general.Current(T) + 0.001 * peak * normal(random)});
    TDeconvolutionOptions options;
    options.beta = kinetics::KelvinPerSecond(2.0);
    options.peaks = 1;
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
    EXPECT_GT(fit.quality.chi2Reduced, 5);
    EXPECT_EQ(*fit.quality.verdict, expected) << "FOM " << fit.fom;
  }
}

// Flat counts hold no peak the data support, nor does a straight line of additive noise: no
// component is reported.
TEST(Verdict, NoComponentOnACurveWithoutAPeak) {
  std::mt19937 random(5);
  std::normal_distribution<double> normal(0, 1);
  std::vector<TCurvePoint> counts, line;
  for (double T = 300; T <= 500; T += 1) {
    counts.push_back({T, double(std::poisson_distribution<long>(100)(random))});
    line.push_back({T, 1e-12 * (1 + (T - 300) / 200) + 1e-14 * normal(random)});
  }
  TDeconvolutionOptions options = Options();
  options.arbitraryUnits = true;
  for (const std::vector<TCurvePoint>* points : {&counts, &line}) {
    try {
      kinetics::Deconvolve(*points, options);
      ADD_FAILURE() << "fitted";
    } catch (const kinetics::EFitRefused& e) {
      EXPECT_EQ(e.Message(),
                "当てはめできません: データが支持するピークがありません: "
                "曲線は直線と雑音で説明できます");
    }
  }
}

// Three traps with 0.5 % additive noise: the number asked, the given temperatures and the number
// chosen all find them.
TEST(Search, NumberAskedIsFoundAsTheNumberChosen) {
  const std::vector<TCurvePoint> exact = Exact(kThree);
  const double peak = Largest(exact);
  std::vector<double> maxima;
  for (const TTrap& trap : kThree)
    maxima.push_back(
        TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, 250, 500, 2, 1}).ExactPeak().Tm);
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 1);
    std::vector<TCurvePoint> points = exact;
    for (TCurvePoint& p : points) p.I += 0.005 * peak * normal(random);
    TDeconvolutionOptions chosen = Options(), asked = Options(), given = Options();
    asked.peaks = 3;
    given.peakAt = maxima;
    for (const TDeconvolutionOptions* options : {&chosen, &asked, &given}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (options == &chosen  ? " auto"
                                                             : options == &asked ? " --peaks=3"
                                                                                 : " --peak-at"));
      const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, *options);
      ASSERT_EQ(fit.components.size(), 3u);
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(fit.components[k].Et, kThree[k].Et, 4 * fit.components[k].EtError);
      EXPECT_TRUE(fit.quality.adequate);
    }
  }
}

// General order chosen by the data finds on a first-order curve what first order finds.
TEST(Search, GeneralOrderFindsWhatFirstOrderFinds) {
  std::mt19937 random(13);
  const std::vector<TCurvePoint> points = Noisy(Exact(kThree), TNoise::Proportional, random);
  TDeconvolutionOptions first = Options(), general = Options();
  general.model.order = kinetics::TOrder::General;
  const kinetics::TDeconvolution byFirst = kinetics::Deconvolve(points, first);
  const kinetics::TDeconvolution byGeneral = kinetics::Deconvolve(points, general);
  ASSERT_EQ(byFirst.components.size(), 3u);
  ASSERT_EQ(byGeneral.components.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(byGeneral.components[k].Et, kThree[k].Et, 0.05);
    EXPECT_NEAR(byGeneral.components[k].b, 1, 0.1);
  }
  EXPECT_LE(byGeneral.fom, byFirst.fom * 1.01);
}

// The traps' exact currents (A) at 2 K/min from To to Te in steps of `step`.
std::vector<TCurvePoint> Traps(const std::vector<TTrap>& traps, double To, double Te, double step) {
  std::vector<TCurvePoint> points;
  for (double T = To; T <= Te + 1e-9; T += step) {
    double I = 0;
    for (const TTrap& trap : traps)
      I += TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, To, Te, 2, 1}).Current(T);
    points.push_back({T, I});
  }
  return points;
}

// Errors that count the misfit: where χ²/ν lies beyond a known noise the result says by how much
// its errors were widened, √(χ²/ν); within the noise, and without a known noise (the residuals'
// own scatter is then the noise), it says nothing.
TEST(Verdict, ErrorsWidenedBeyondTheNoiseSaySo) {
  std::mt19937 random(19);
  const std::vector<TCurvePoint> three = Noisy(Exact(kThree), TNoise::Proportional, random);
  const struct {
    const char* name;
    kinetics::TFitQuality quality;
    bool scaled;
  } cases[] = {
      {"one peak fitted to three, noise from the scatter",
       kinetics::FitCurve(three, FitOptions(TFitWeighting::Auto)).quality, true},
      {"one peak fitted to three, relative weights",
       kinetics::FitCurve(three, FitOptions(TFitWeighting::Relative)).quality, false},
      {"three peaks fitted to three within the noise", kinetics::Deconvolve(three, Options()).quality,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.quality.errorsScaled.has_value(), c.scaled);
    if (c.scaled) {
      EXPECT_DOUBLE_EQ(*c.quality.errorsScaled, std::sqrt(c.quality.chi2Reduced));
    }
  }
}

// A background the data do not determine: on the rising side of one trap alone (330–380 K, with
// an offset), an exponential background and the trap's own rise trade against each other, the
// amplitude and Ea each with an error beyond itself and moving the current by more than the
// data's peak; the fit is not adequate and the warning names them. (Under a baseline bending as
// 1 − To/T the exponential's Ea now ends at its lowest value, a warning of its own, instead of
// running to zero.) A linear background under the bending baseline, a constant offset under a
// constant background and a dark current under the exponential it is are determined.
TEST(Verdict, AnUndeterminedBackgroundIsNotAdequate) {
  std::mt19937 random(17);
  const std::vector<TCurvePoint> exact = Exact(kThree);
  const double level = 0.05 * Largest(exact);
  std::vector<TCurvePoint> bending = exact, offset = exact, rising;
  for (TCurvePoint& p : bending) p.I += level * (1 - 250 / p.T) / (1 - 250.0 / 500);
  for (TCurvePoint& p : offset) p.I += level;
  const std::vector<TCurvePoint> one = Exact({{0.8, 1e8, 1e13}});
  const double oneLevel = 0.05 * Largest(one);
  for (const TCurvePoint& p : one)
    if (p.T >= 330 && p.T <= 380) rising.push_back({p.T, p.I + oneLevel});
  bending = Noisy(bending, TNoise::Proportional, random);
  offset = Noisy(offset, TNoise::Proportional, random);
  rising = Noisy(rising, TNoise::Proportional, random);
  const std::vector<TCurvePoint> dark = Noisy(Exact(kThree, 1, 1e-7), TNoise::Proportional, random);
  using kinetics::TBackground;
  const struct {
    const char* name;
    const std::vector<TCurvePoint>& points;
    int peaks;
    TBackground background;
    bool undetermined;
  } cases[] = {
      {"an exponential under one trap's rising side", rising, 1, TBackground::Exponential, true},
      {"a line under a bending baseline", bending, 3, TBackground::Linear, false},
      {"a constant under a constant offset", offset, 3, TBackground::Constant, false},
      {"an exponential under a dark current", dark, 3, TBackground::Exponential, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDeconvolutionOptions options = Options();
    options.beta = kinetics::KelvinPerSecond(2.0);  // the curves' 2 K/min
    options.peaks = c.peaks;
    options.background = c.background;
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(c.points, options);
    EXPECT_EQ(Mentions(fit.quality, "バックグラウンドがデータから決まりません"), c.undetermined);
    if (!c.undetermined) continue;
    EXPECT_FALSE(fit.quality.adequate);
    // Each coefficient it names has an error beyond its value and the data's largest current.
    std::size_t named = 0;
    for (const kinetics::TBackgroundParameter& p : fit.backgroundParameters) {
      if (!Mentions(fit.quality, p.name + " = ")) continue;
      ++named;
      EXPECT_GT(p.error, std::abs(p.value)) << p.name;
    }
    EXPECT_GT(named, 0u);
  }
}

// A component that stands for a background: a 0.2 eV trap as broad as the range beside three
// peaks is found as a fourth component and told to be a background; three peaks alone, and two
// shallow traps at low temperature as narrow as the data's own peak, are not.
TEST(Verdict, ABroadShallowComponentIsToldToBeABackground) {
  std::mt19937 random(23);
  std::vector<TCurvePoint> broad = Exact(kThree);
  // Vt so that 0.2 eV peaks near 470 K at 2 K/min (β·Et/kTm² = Vt·e^(−Et/kTm)), a tenth of the
  // curve's peak.
  const double Et = 0.2, Tm = 470, kTm = kinetics::kBoltzmann * Tm;
  const double beta = 2.0 / 60;  // K/s
  const double Vt = beta * Et / (kTm * Tm) * std::exp(Et / kTm);
  const std::vector<TCurvePoint> shallow = Exact({{Et, Vt, 1e13}});
  const double share = 0.1 * Largest(broad) / Largest(shallow);
  for (std::size_t i = 0; i < broad.size(); ++i) broad[i].I += share * shallow[i].I;
  broad = Noisy(broad, TNoise::Proportional, random);
  const std::vector<TCurvePoint> cold =
      Noisy(Traps({{0.25, 2.3e9, 1e13}, {0.28, 4.3e9, 1e13}}, 70, 180, 0.5),
            TNoise::Proportional, random);
  const struct {
    const char* name;
    std::vector<TCurvePoint> points;
    int peaks;
    bool warned;
  } cases[] = {
      {"a broad 0.2 eV trap under three peaks", broad, 4, true},
      {"three peaks alone", Noisy(Exact(kThree), TNoise::Proportional, random), 3, false},
      {"two shallow narrow traps at low temperature", cold, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDeconvolutionOptions options = Options();
    options.beta = kinetics::KelvinPerSecond(2.0);  // the curves' 2 K/min
    options.peaks = c.peaks;
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(c.points, options);
    EXPECT_EQ(Mentions(fit.quality, "バックグラウンドのようです"), c.warned);
    if (!c.warned) continue;
    // The warning names the shallow component, by its number in ascending Tm.
    bool named = false;
    for (std::size_t k = 0; k < fit.components.size(); ++k)
      if (fit.components[k].Et <= 0.3)
        named |= Mentions(fit.quality, "成分 " + std::to_string(k + 1) + " (Et = ");
    EXPECT_TRUE(named);
    EXPECT_TRUE(Mentions(fit.quality, "--background="));
  }
}

// A dense curve (20,001 points) is searched on bins and fitted on every point.
TEST(Search, DenseCurveIsFittedWhole) {
  std::mt19937 random(9);
  TDeconvolutionOptions options = Options();
  options.background = kinetics::TBackground::Exponential;
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(
      Noisy(Exact(kThree, 0.0125, 1e-7), TNoise::Proportional, random), options);
  EXPECT_EQ(fit.points, 20001u);
  ASSERT_EQ(fit.components.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(fit.components[k].Et, kThree[k].Et, 4 * fit.components[k].EtError);
}

}  // namespace
