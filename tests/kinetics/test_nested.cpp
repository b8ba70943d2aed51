// The search never ends worse than a simpler fit its model holds: general order against first
// order (its limit b → 1), k components against k − 1, on seeded curves of exact traps; and an
// exponential background converges, to its Ea where the curve has one and to the lowest Ea, with
// its warning, where the curve's background is a line.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/deconvolution.h"

namespace {

using data::TCurvePoint;
using kinetics::TBackground;
using kinetics::TDeconvolution;
using kinetics::TDeconvolutionOptions;
using kinetics::TFitWeighting;
using kinetics::TOrder;

struct TTrap {
  double Et, Vt, Nt;
  double b = 1;  // 1: first order, else general order
};

// The exact currents of the traps (heated at 2 K/min from To) at To, To + 1, … ≤ Te plus a
// background, each point scaled by (1 + noise·N(0, 1)) from a seeded generator.
std::vector<TCurvePoint> Curve(const std::vector<TTrap>& traps,
                               const std::function<double(double)>& background, double noise,
                               unsigned seed, double To = 250, double Te = 500) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, 1);
  std::vector<TCurvePoint> points;
  for (double T = To; T <= Te + 1e-9; T += 1) {
    double I = background(T);
    for (const TTrap& trap : traps) {
      kinetics::TModelOptions model;
      model.order = trap.b > 1 ? TOrder::General : TOrder::First;
      model.b = trap.b > 1 ? trap.b : 1.5;
      I += kinetics::TExactModel(tsc::TTscParams{trap.Et, trap.Vt, trap.Nt, To, Te, 2, 1}, model)
               .Current(T);
    }
    points.push_back({T, I * (1 + noise * normal(random))});
  }
  return points;
}

double NoBackground(double) { return 0; }

TDeconvolutionOptions Options(TOrder order, std::optional<int> peaks, TFitWeighting weighting,
                              TBackground background = TBackground::None) {
  TDeconvolutionOptions options;
  options.beta = kinetics::KelvinPerSecond(2.0);
  options.model.order = order;
  options.peaks = peaks;
  options.weighting = weighting;
  options.background = background;
  return options;
}

// The weighted sum of squares the fit minimised (the deviance for Poisson weights): χ²/ν times
// the points less one per solver parameter.
double SumOf(const TDeconvolution& fit) {
  return fit.quality.chi2Reduced * double(fit.points - fit.parameterNames.size());
}

// Overlapping first-order traps, the shape general order holds at b → 1: a search in free
// orders has many more local minima than one in first order.
const std::vector<TTrap> kOverlapping = {
    {0.75, 1e9, 6e12}, {0.8, 1e9, 1e13}, {0.95, 1e10, 8e12}, {1.0, 1e10, 5e12}};
const std::vector<TTrap> kSeparate = {{0.7, 1e8, 5e12}, {0.9, 1e9, 1e13}, {1.1, 1e10, 8e12}};

struct TCurveCase {
  const char* name;
  std::vector<TTrap> traps;
  double noise;
  unsigned seed;
};

const TCurveCase kCurves[] = {
    {"four overlapping traps, 1 % noise", kOverlapping, 0.01, 3},
    {"four overlapping traps, 2 % noise", kOverlapping, 0.02, 11},
    {"three separate traps, 1 % noise", kSeparate, 0.01, 7},
};

// Six traps, two pairs of them overlapping.
const std::vector<TTrap> kSix = {{0.7, 1e8, 5e12},  {0.75, 1e9, 1e13},  {0.85, 1e9, 8e12},
                                 {0.9, 1e10, 5e12}, {1.1, 1e11, 8e12}, {1.2, 1e11, 9e12}};

struct TAskedCase {
  const char* name;
  std::vector<TTrap> traps;
  unsigned seed;
  int peaks;
};

// A general-order fit of as many components is at least as good as the first-order one: its
// search starts from the first-order fit at b → 1, and the finish only descends. The curves are
// first order with 1 % noise, asked for more components than they hold, where a search in free
// orders ended up to 0.5 % above first order's sum. The tolerance: the first-order finish may
// descend a little further than the check the continuation starts from, by less than 1e-4.
TEST(NestedFits, GeneralOrderOfTheNumberAskedIsNoWorseThanFirst) {
  const TAskedCase cases[] = {
      {"four overlapping traps as five", kOverlapping, 1, 5},
      {"four overlapping traps as six", kOverlapping, 2, 6},
      {"four overlapping traps as seven", kOverlapping, 1, 7},
      {"six traps as seven", kSix, 3, 7},
  };
  for (const TAskedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(c.traps, NoBackground, 0.01, c.seed);
    const TDeconvolution first =
        kinetics::Deconvolve(points, Options(TOrder::First, c.peaks, TFitWeighting::Absolute));
    const TDeconvolution general =
        kinetics::Deconvolve(points, Options(TOrder::General, c.peaks, TFitWeighting::Absolute));
    EXPECT_LE(SumOf(general), SumOf(first) * (1 + 1e-4));
  }
}

// With the number chosen by the data, the general-order fit's BIC is at most the first-order
// fit's as a general-order fit: the same sum with one b more per component, each costing ln n.
// Dropping a component that free orders leave undetermined may not end above that.
TEST(NestedFits, GeneralOrderChosenByTheDataIsNoWorseThanFirst) {
  for (const TCurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(c.traps, NoBackground, c.noise, c.seed);
    const TDeconvolution first =
        kinetics::Deconvolve(points, Options(TOrder::First, std::nullopt, TFitWeighting::Absolute));
    const TDeconvolution general = kinetics::Deconvolve(
        points, Options(TOrder::General, std::nullopt, TFitWeighting::Absolute));
    const double orders = double(first.components.size()) * std::log(double(first.points));
    // 1e-6 of BIC's scale: the two finishes of the same components end in their last digits.
    EXPECT_LE(general.quality.bic, first.quality.bic + orders + 1e-6 * std::abs(first.quality.bic));
  }
}

// Where the data ask for an order above one, the fit continued from first order moves b there:
// two general-order traps come back with their orders within three standard errors.
TEST(NestedFits, OrdersMoveWhereTheDataAsk) {
  const std::vector<TTrap> traps = {{0.75, 1e9, 1e13, 1.4}, {1.0, 1e10, 8e12, 1.7}};
  const auto points = Curve(traps, NoBackground, 0.01, 5);
  const TDeconvolution fit =
      kinetics::Deconvolve(points, Options(TOrder::General, 2, TFitWeighting::Auto));
  ASSERT_EQ(fit.components.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(fit.components[k].b, traps[k].b, 3 * fit.components[k].bError);
  }
}

// One component more never makes the fit worse, whatever the number asked beyond the data's:
// the fit of k starts also from the best fit of k − 1 with one more component. The sums under
// fixed weights (the scatter model's weights move with each fit) in first order, where the fit
// of k − 1 is the one that number gives, grow by no more than its rounding.
TEST(NestedFits, OneComponentMoreIsNeverWorse) {
  const TFitWeighting weightings[] = {TFitWeighting::Absolute, TFitWeighting::Relative,
                                      TFitWeighting::Poisson};
  for (const TCurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    auto points = Curve(c.traps, NoBackground, c.noise, c.seed);
    // Counts for Poisson weights: the currents in units of 1e-15 A, a few thousand at the top.
    for (TCurvePoint& p : points) p.I = std::round(p.I * 1e15);
    for (const TFitWeighting weighting : weightings) {
      SCOPED_TRACE(int(weighting));
      double fewer = HUGE_VAL;
      for (int peaks = 1; peaks <= 6; ++peaks) {
        SCOPED_TRACE(peaks);
        const double sum =
            SumOf(kinetics::Deconvolve(points, Options(TOrder::First, peaks, weighting)));
        EXPECT_LE(sum, fewer * (1 + 1e-9));
        fewer = sum;
      }
    }
  }
}

struct TBackgroundCase {
  const char* name;
  std::optional<int> peaks;
  unsigned seed;
};

// Three traps on an offset and a steep exponential that rises only at the curve's hot end (as
// incandescence does, Ea = 1.5 eV, a third of the largest peak at 500 K): the exponential
// background converges, its Ea within three standard errors, and the traps come back, whichever
// of the search's starts of Ea wins.
TEST(NestedFits, AnExponentialBackgroundRisingAtTheHotEndConverges) {
  const double Ea = 1.5, A = 4e-12 * std::exp(Ea / (kinetics::kBoltzmann * 500));
  const auto background = [&](double T) {
    return 2e-13 + A * std::exp(-Ea / (kinetics::kBoltzmann * T));
  };
  const TBackgroundCase cases[] = {
      {"three components asked", 3, 4},
      {"the number chosen by the data", std::nullopt, 4},
      {"three components asked, another seed", 3, 8},
  };
  for (const TBackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(kSeparate, background, 0.01, c.seed);
    const TDeconvolution fit = kinetics::Deconvolve(
        points, Options(TOrder::First, c.peaks, TFitWeighting::Auto, TBackground::Exponential));
    EXPECT_TRUE(fit.Converged());
    ASSERT_EQ(fit.components.size(), kSeparate.size());
    for (std::size_t k = 0; k < kSeparate.size(); ++k)
      EXPECT_NEAR(fit.components[k].Et, kSeparate[k].Et, 3 * fit.components[k].EtError) << k;
    EXPECT_NEAR(fit.backgroundParameters[2].value, Ea, 3 * fit.backgroundParameters[2].error);
  }
}

// A background that is a line in 1/T, rising ever more slowly, is the limit Ea → 0 of
// c + A·e^(−Ea/kT) with c → −A → −∞: a valley without end, down which the solver ran to the end
// of its budget. The fit now converges with Ea at its lowest and says so.
TEST(NestedFits, AnExponentialBackgroundOnALineEndsAtTheLowestEnergyWithAWarning) {
  const auto line = [](double T) { return 6e-13 - 1.25e-10 / T; };
  const TBackgroundCase cases[] = {
      {"three components asked", 3, 6},
      {"the number chosen by the data", std::nullopt, 6},
  };
  for (const TBackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = Curve(kSeparate, line, 0.01, c.seed);
    const TDeconvolution fit = kinetics::Deconvolve(
        points, Options(TOrder::First, c.peaks, TFitWeighting::Auto, TBackground::Exponential));
    EXPECT_TRUE(fit.Converged());
    EXPECT_NEAR(fit.backgroundParameters[2].value, 0.05, 0.05 * 0.01);
    EXPECT_NE(std::find(fit.quality.warnings.begin(), fit.quality.warnings.end(),
                        "バックグラウンドの Ea (0.05 eV) が範囲 0.05–5 eV の端にあります"),
              fit.quality.warnings.end());
    // The traps on a background the model shapes a little otherwise: each Et within 2 %, and
    // the misfit near the noise's (1 % noise gives a FOM near 0.8 %).
    ASSERT_EQ(fit.components.size(), kSeparate.size());
    for (std::size_t k = 0; k < kSeparate.size(); ++k)
      EXPECT_NEAR(fit.components[k].Et, kSeparate[k].Et, 0.02 * kSeparate[k].Et) << k;
    EXPECT_LT(fit.fom, 1.5);
  }
}

}  // namespace
