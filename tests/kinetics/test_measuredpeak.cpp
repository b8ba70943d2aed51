// The measured curve's analysis: on an exact curve it is the rows' analysis, under seeded noise
// its errors cover the noise-free figures as standard errors should, and the heating-rate
// method's errors follow the peaks' errors through the line.
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/kinetics.h"
#include "kinetics/measuredpeak.h"

namespace {

using data::TCurvePoint;
using kinetics::TPeakAnalysis;

const tsc::TTscParams kTrap{0.8, 1e8, 1e13, 300, 450, 2, 1};

// The exact first-order current at To, To + step, ... ≤ Te.
std::vector<TCurvePoint> ExactCurve(const tsc::TTscParams& params, double step) {
  const kinetics::TExactModel model(params);
  std::vector<TCurvePoint> curve;
  for (double T = params.To; T <= params.Te; T += step) curve.push_back({T, model.Current(T)});
  return curve;
}

// Exact first-order curves over Et, Vt and the rate, 1 K and 0.5 K apart: the noise asks for no
// smoothing, so the peak and its half maxima are read from the points' local quartic. Tm within
// 2 mK of the exact peak (the parabola through three rows missed it by up to 21 mK), each shape
// energy within 0.05 % of Et (Chen's formulas were off by up to 5 %) and the initial rise within
// 0.01 % (the plain line was 1 % low); every figure has an error.
TEST(MeasuredPeak, ExactFirstOrderCurvesGiveTheirTrap) {
  struct TCase {
    const char* name;
    tsc::TTscParams params;  // Et, Vt, Nt, To, Te, B, s
  } const cases[] = {
      {"0.3 eV, 1e8 Hz, 2 K/min", {0.3, 1e8, 1e13, 110, 190, 2, 1}},
      {"0.5 eV, 1e12 Hz, 20 K/min", {0.5, 1e12, 1e13, 150, 230, 20, 1}},
      {"0.8 eV, 1e8 Hz, 2 K/min", {0.8, 1e8, 1e13, 300, 450, 2, 1}},
      {"0.8 eV, 1e13 Hz, 0.5 K/min", {0.8, 1e13, 1e13, 200, 300, 0.5, 1}},
      {"1.2 eV, 1e14 Hz, 50 K/min", {1.2, 1e14, 1e13, 330, 460, 50, 1}},
      {"2 eV, 1e13 Hz, 2 K/min", {2, 1e13, 1e13, 540, 720, 2, 1}},
  };
  for (const TCase& c : cases) {
    for (const double step : {1.0, 0.5}) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step));
      const double beta = kinetics::KelvinPerSecond(c.params.B);
      const kinetics::TPeak peak = kinetics::TExactModel(c.params).ExactPeak();
      const kinetics::TMeasuredPeak a =
          kinetics::AnalyzeMeasuredPeak(ExactCurve(c.params, step), beta);
      ASSERT_EQ(a.figures.noPeak, "");
      ASSERT_TRUE(a.smoothing);
      EXPECT_DOUBLE_EQ(*a.smoothing, 4 * step);
      EXPECT_NEAR(*a.figures.Tm.value, peak.Tm, 2e-3);
      EXPECT_NEAR(*a.figures.Im.value / peak.Im, 1, 1e-5);
      for (const kinetics::TFigure* energy :
           {&a.figures.ETau, &a.figures.EDelta, &a.figures.EOmega}) {
        ASSERT_TRUE(energy->value) << energy->missing;
        EXPECT_NEAR(*energy->value / c.params.Et, 1, 5e-4);
      }
      EXPECT_NEAR(*a.figures.ERise.value / c.params.Et, 1, 1e-4);
      for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
        SCOPED_TRACE(field.name);
        EXPECT_TRUE((a.figures.*field.member).value);
        ASSERT_TRUE((a.errors.*field.member).value);
        EXPECT_GT(*(a.errors.*field.member).value, 0);
      }
    }
  }
}

// Gaussian noise drawn from a fixed seed: sigma on every point, or sigma times its current.
std::vector<TCurvePoint> Noisy(std::vector<TCurvePoint> curve, double sigma, bool relative,
                               unsigned seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal(0, sigma);
  for (TCurvePoint& p : curve) p.I += normal(engine) * (relative ? p.I : 1);
  return curve;
}

// Each figure within 3.5 standard errors of the truth in every seed, and the errors neither too
// small nor inflated: the rms of (figure − truth)/error over the seeds and figures near 1 (for 12
// seeds of correlated figures, 0.6 to 1.4 is wide enough never to fail by chance and narrow
// enough to catch errors off by half). The truth of Tm and Im is the exact peak, that of the
// energies Et, that of the half maxima and the charge the analysis of the noise-free curve.
TEST(MeasuredPeak, ErrorsCoverTheTruth) {
  const struct {
    const char* name;
    double step;  // K between points
    double sigma;
    bool relative;
  } cases[] = {
      {"1 % of the peak on every point, 0.5 K apart", 0.5, 0.01, false},
      {"1 % of each current, 1 K apart", 1, 0.01, true},
      {"3 % of each current, 0.25 K apart", 0.25, 0.03, true},
  };
  const double beta = kinetics::KelvinPerSecond(kTrap.B);
  const kinetics::TPeak peak = kinetics::TExactModel(kTrap).ExactPeak();
  const kinetics::TFigure TPeakAnalysis::*const checked[] = {
      &TPeakAnalysis::Tm,    &TPeakAnalysis::Im,   &TPeakAnalysis::T1,     &TPeakAnalysis::T2,
      &TPeakAnalysis::FWHM,  &TPeakAnalysis::ETau, &TPeakAnalysis::EDelta, &TPeakAnalysis::EOmega,
      &TPeakAnalysis::ERise, &TPeakAnalysis::Q};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TCurvePoint> exact = ExactCurve(kTrap, c.step);
    kinetics::TMeasuredPeak truth = kinetics::AnalyzeMeasuredPeak(exact, beta);
    truth.figures.Tm.value = peak.Tm;
    truth.figures.Im.value = peak.Im;
    for (kinetics::TFigure* energy :
         {&truth.figures.ETau, &truth.figures.EDelta, &truth.figures.EOmega, &truth.figures.ERise})
      energy->value = kTrap.Et;
    double sumSquares = 0;
    int count = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(seed);
      const double sigma = c.relative ? c.sigma : c.sigma * peak.Im;
      const kinetics::TMeasuredPeak noisy =
          kinetics::AnalyzeMeasuredPeak(Noisy(exact, sigma, c.relative, seed), beta);
      // The noise asks for a real smoothing, far wider than three points.
      EXPECT_GT(*noisy.smoothing, 4.0);
      for (const auto member : checked) {
        const double error = *(noisy.errors.*member).value;
        const double z = (*(noisy.figures.*member).value - *(truth.figures.*member).value) / error;
        EXPECT_LT(std::abs(z), 3.5);
        sumSquares += z * z;
        ++count;
      }
    }
    const double rms = std::sqrt(sumSquares / count);
    EXPECT_GT(rms, 0.6);
    EXPECT_LT(rms, 1.4);
  }
}

// Under 1 % relative noise on exact first-order curves over Et, Vt and the rate, 40 seeds each:
// the truth (the exact Tm, Et) lies within ±2 printed errors in about 95 % of the curves for Tm
// and every energy (at least 88 % of the 120, some 3.5 standard deviations of a share of 95 %
// below it), and the rms of (figure − truth)/error is near 1. Chen's constant coefficients and
// the plain initial rise failed this: E_rise was outside ±2 errors in nearly every seed.
TEST(MeasuredPeak, TheTruthLiesWithinTwoErrorsInMostSeeds) {
  const tsc::TTscParams traps[] = {
      {0.3, 1e8, 1e13, 110, 190, 2, 1},
      {0.8, 1e13, 1e13, 200, 300, 0.5, 1},
      {2, 1e13, 1e13, 540, 720, 2, 1},
  };
  const kinetics::TFigure TPeakAnalysis::*const checked[] = {
      &TPeakAnalysis::Tm, &TPeakAnalysis::ETau, &TPeakAnalysis::EDelta, &TPeakAnalysis::EOmega,
      &TPeakAnalysis::ERise};
  constexpr unsigned kSeeds = 40;
  std::array<int, std::size(checked)> inside{};
  std::array<double, std::size(checked)> sumSquares{};
  for (const tsc::TTscParams& trap : traps) {
    SCOPED_TRACE(trap.Et);
    const double Tm = kinetics::TExactModel(trap).ExactPeak().Tm;
    const std::vector<TCurvePoint> exact = ExactCurve(trap, 1);
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      const kinetics::TMeasuredPeak a = kinetics::AnalyzeMeasuredPeak(
          Noisy(exact, 0.01, true, seed), kinetics::KelvinPerSecond(trap.B));
      for (std::size_t f = 0; f < std::size(checked); ++f) {
        const kinetics::TFigure& figure = a.figures.*checked[f];
        const kinetics::TFigure& error = a.errors.*checked[f];
        ASSERT_TRUE(figure.value && error.value) << figure.missing;
        const double truth = checked[f] == &TPeakAnalysis::Tm ? Tm : trap.Et;
        const double z = (*figure.value - truth) / *error.value;
        if (std::abs(z) <= 2) ++inside[f];
        sumSquares[f] += z * z;
      }
    }
  }
  const double curves = kSeeds * std::size(traps);
  for (std::size_t f = 0; f < std::size(checked); ++f) {
    SCOPED_TRACE(f);
    EXPECT_GE(inside[f] / curves, 0.88);
    const double rms = std::sqrt(sumSquares[f] / curves);
    EXPECT_GT(rms, 0.6);
    EXPECT_LT(rms, 1.25);
  }
}

// A peak whose full width is 1.3·Tm is wider than any first-order peak: its half maxima are
// given, its shape energies and their errors are missing with the reason.
TEST(MeasuredPeak, APeakWiderThanAnyTrapsHasNoShapeEnergy) {
  std::vector<TCurvePoint> broad;
  for (double T = 10; T <= 400; T += 1)
    broad.push_back({T, 1e-12 * std::exp(-std::pow((T - 150) / 120, 2))});
  const kinetics::TMeasuredPeak a = kinetics::AnalyzeMeasuredPeak(broad, 1);
  ASSERT_EQ(a.figures.noPeak, "");
  ASSERT_TRUE(a.figures.FWHM.value);
  EXPECT_GT(*a.figures.FWHM.value, 1.3 * *a.figures.Tm.value);
  for (const kinetics::TPeakAnalysis* side : {&a.figures, &a.errors})
    for (const kinetics::TFigure* energy : {&side->ETau, &side->EDelta, &side->EOmega}) {
      EXPECT_FALSE(energy->value);
      EXPECT_EQ(energy->missing, kinetics::kNoFirstOrderWidth);
    }
}

TEST(MeasuredPeak, ACurveWithoutAPeakStillHasItsCharge) {
  std::vector<TCurvePoint> rising;
  for (int k = 0; k < 20; ++k) rising.push_back({300.0 + k, 1e-12 * (k + 1)});
  const kinetics::TMeasuredPeak a = kinetics::AnalyzeMeasuredPeak(rising, 1);
  EXPECT_EQ(a.figures.noPeak, kinetics::kNoPeakInRange);
  EXPECT_FALSE(a.smoothing);
  EXPECT_FALSE(a.figures.Tm.value);
  EXPECT_FALSE(a.errors.Tm.value);
  EXPECT_EQ(a.errors.Tm.missing, kinetics::kNoPeakInRange);
  ASSERT_TRUE(a.errors.Q.value);
  EXPECT_GT(*a.errors.Q.value, 0);
}

// White noise has a largest point but no peak: the curve is refused with the reason a fit that
// chooses its components gives, over several seeds and on a sloping baseline; the same noise
// on a peak ten times its size still gives the peak.
TEST(MeasuredPeak, NoiseAloneIsNoPeak) {
  int inNoise = 0;  // curves whose largest point lies inside
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1e-14);
    std::vector<TCurvePoint> flat, sloped, peaked;
    for (int k = 0; k <= 300; ++k) {
      const double T = 300 + 0.5 * k, e = noise(random);
      flat.push_back({T, 1e-12 + e});
      sloped.push_back({T, 1e-12 + 2e-15 * k + e});
      peaked.push_back({T, 1e-13 * std::exp(-std::pow((T - 375) / 12, 2)) + e});
    }
    for (const auto* curve : {&flat, &sloped}) {
      const kinetics::TMeasuredPeak a = kinetics::AnalyzeMeasuredPeak(*curve, 1);
      // Where the largest point is the first or the last, the older reason comes first.
      if (a.figures.noPeak != kinetics::kNoPeakInRange) {
        EXPECT_EQ(a.figures.noPeak, kinetics::kOnlyLineAndNoise);
        ++inNoise;
      }
      EXPECT_FALSE(a.figures.Tm.value);
    }
    const kinetics::TMeasuredPeak a = kinetics::AnalyzeMeasuredPeak(peaked, 1);
    EXPECT_EQ(a.figures.noPeak, "");
    ASSERT_TRUE(a.figures.Tm.value) << a.figures.Tm.missing;
    EXPECT_NEAR(*a.figures.Tm.value, 375, 3);
  }
  EXPECT_GE(inNoise, 5);
}

TEST(MeasuredPeak, ACurveCutBeforeItsHighHalfKeepsItsLowSide) {
  tsc::TTscParams cut = kTrap;
  cut.Te = 385;
  const kinetics::TMeasuredPeak a =
      kinetics::AnalyzeMeasuredPeak(ExactCurve(cut, 0.5), kinetics::KelvinPerSecond(cut.B));
  EXPECT_EQ(a.figures.noPeak, "");
  ASSERT_TRUE(a.figures.T1.value && a.errors.T1.value);
  EXPECT_GT(*a.errors.T1.value, 0);
  for (const kinetics::TFigure* missing :
       {&a.figures.T2, &a.errors.T2, &a.figures.FWHM, &a.figures.EOmega, &a.errors.EOmega})
    EXPECT_EQ(missing->missing, "Tm より高温側で電流が Im/2 まで下がりません");
  EXPECT_TRUE(a.figures.ERise.value && a.errors.ERise.value);
}

// Cut on both sides, each half maximum says which side it lacks, its error too; the shape figures
// that need both take the low side's reason.
TEST(MeasuredPeak, ACurveCutOnBothSidesNamesEachSide) {
  tsc::TTscParams cut = kTrap;
  std::vector<data::TCurvePoint> curve = ExactCurve(cut, 0.5);
  const kinetics::TMeasuredPeak whole =
      kinetics::AnalyzeMeasuredPeak(curve, kinetics::KelvinPerSecond(cut.B));
  ASSERT_TRUE(whole.figures.T1.value && whole.figures.T2.value);
  std::erase_if(curve, [&](const data::TCurvePoint& p) {
    return p.T < *whole.figures.T1.value + 3 || p.T > *whole.figures.T2.value - 3;
  });
  const kinetics::TMeasuredPeak a =
      kinetics::AnalyzeMeasuredPeak(curve, kinetics::KelvinPerSecond(cut.B));
  ASSERT_EQ(a.figures.noPeak, "");
  const std::string low = "Tm より低温側で電流が Im/2 まで下がりません";
  const std::string high = "Tm より高温側で電流が Im/2 まで下がりません";
  for (const kinetics::TFigure* figure : {&a.figures.T1, &a.errors.T1, &a.figures.FWHM})
    EXPECT_EQ(figure->missing, low);
  for (const kinetics::TFigure* figure : {&a.figures.T2, &a.errors.T2}) EXPECT_EQ(figure->missing, high);
  EXPECT_TRUE(a.figures.Tm.value);
}

// Two peaks: the line passes through both, so Et's error is the Tm errors moved through it. Each
// point (x = 1/kTm, y = ln(Tm²/β)) moves along (−1/kTm², 2/Tm)·δTm, so off the line by
// (2/Tm + Et/(kTm²))·δTm, and the slope of a two-point line by that over Δx.
// Separated maxima of comparable size are counted; a small second peak, a shoulder, the noise
// on one peak and a curve that only rises are not several.
TEST(SeparatedMaxima, CountsPeaksAHeatingRateCannotStandFor) {
  const auto sum = [](std::vector<tsc::TTscParams> traps, double noise) {
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0, 1);
    std::vector<TCurvePoint> curve;
    for (double T = 250; T <= 500; T += 1) {
      double I = 0;
      for (const tsc::TTscParams& trap : traps) I += kinetics::TExactModel(trap).Current(T);
      curve.push_back({T, I * (1 + noise * normal(random))});
    }
    return curve;
  };
  const tsc::TTscParams low{0.7, 1e8, 1e13, 250, 500, 2, 1};
  const tsc::TTscParams high{1.1, 1e10, 1e13, 250, 500, 2, 1};
  const tsc::TTscParams smallHigh{1.1, 1e10, 1e12, 250, 500, 2, 1};
  const tsc::TTscParams near{0.75, 1e8, 1e13, 250, 500, 2, 1};
  struct TCase {
    const char* name;
    std::vector<TCurvePoint> curve;
    std::size_t maxima;
  } const cases[] = {
      {"one peak", sum({low}, 0), 1},
      {"one peak under 1 % noise", sum({low}, 0.01), 1},
      {"two separated peaks of one size", sum({low, high}, 0), 2},
      {"two separated peaks under 1 % noise", sum({low, high}, 0.01), 2},
      {"a second peak a tenth the size", sum({low, smallHigh}, 0), 1},
      {"two peaks merged into one with a shoulder", sum({low, near}, 0), 1},
      {"a curve that only rises", ExactCurve({0.8, 1e8, 1e13, 250, 330, 2, 1}, 1), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kinetics::SeparatedMaxima(c.curve), c.maxima);
  }
}

TEST(HeatingRateErrors, TwoPeaksCarryTheirTmErrors) {
  std::vector<kinetics::TRatePeak> peaks;
  for (const double B : {1.0, 10.0}) {
    tsc::TTscParams params = kTrap;
    params.B = B;
    peaks.push_back({kinetics::KelvinPerSecond(B), kinetics::TExactModel(params).ExactPeak().Tm});
  }
  const std::vector<double> tmErrors = {0.1, 0.3};
  const kinetics::THeatingRateErrors errors = kinetics::HeatingRateErrors(peaks, tmErrors);
  const double Et = kinetics::HeatingRateMethod(peaks).Et;
  const double k = kinetics::kBoltzmann;
  double variance = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const double Tm = peaks[i].Tm;
    const double off = (2 / Tm + Et / (k * Tm * Tm)) * tmErrors[i];
    variance += off * off;
  }
  const double dx = 1 / (k * peaks[0].Tm) - 1 / (k * peaks[1].Tm);
  EXPECT_NEAR(errors.Et, std::sqrt(variance) / std::abs(dx), 1e-4 * errors.Et);
  EXPECT_GT(errors.Vt, 0);
}

// Three peaks whose middle one is 1 K off the line while their errors claim 1 mK: the scatter, not
// the claimed errors, sets Et's error, and the true Et lies within it.
TEST(HeatingRateErrors, ScatterBeyondTheErrorsWidensThem) {
  std::vector<kinetics::TRatePeak> peaks;
  for (const double B : {0.2, 2.0, 20.0}) {
    tsc::TTscParams params = kTrap;
    params.B = B;
    peaks.push_back({kinetics::KelvinPerSecond(B), kinetics::TExactModel(params).ExactPeak().Tm});
  }
  const std::vector<double> tiny = {1e-3, 1e-3, 1e-3};
  const double exactError = kinetics::HeatingRateErrors(peaks, tiny).Et;
  peaks[1].Tm += 1;
  const kinetics::THeatingRateErrors errors = kinetics::HeatingRateErrors(peaks, tiny);
  const double Et = kinetics::HeatingRateMethod(peaks).Et;
  EXPECT_GT(errors.Et, 10 * exactError);
  EXPECT_LT(std::abs(Et - kTrap.Et), 3 * errors.Et);
}

}  // namespace
