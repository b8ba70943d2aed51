// The scatter model on the noise instruments give: each term it has (an offset, a relative
// term, the temperature's jitter, the printed step) found back from seeded curves made with it,
// noise averaged over neighbours told from a model that misses the curve, and fits on such curves
// within their noise with error bars that hold the truth.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/deconvolution.h"
#include "kinetics/globalfit.h"
#include "kinetics/noise.h"

namespace {

using data::TCurvePoint;
using kinetics::TNoiseModel;

constexpr double kEt = 0.8, kVt = 1e8, kNt = 1e13;

// A first-order trap's current (A) at T, heated at rate K/min from 200 K (where it holds every
// carrier it holds at 250 K, the first point of a curve).
double Current(double T, double rate, double Et = kEt, double Vt = kVt, double Nt = kNt) {
  return kinetics::TExactModel(tsc::TTscParams{Et, Vt, Nt, 200, 520, rate, 1}).Current(T);
}

// The trap's curve from 250 K to 450 K in steps, each point made by noisy(T, exact current).
std::vector<TCurvePoint> Curve(double rate, double step,
                               const std::function<double(double, double)>& noisy) {
  std::vector<TCurvePoint> points;
  for (double T = 250; T <= 450 + 1e-9; T += step)
    points.push_back({T, noisy(T, Current(T, rate))});
  return points;
}

double Peak(double rate) {
  double peak = 0;
  for (double T = 250; T <= 450; T += 0.25) peak = std::max(peak, Current(T, rate));
  return peak;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// The noise kinds of an instrument, each as a seeded curve at 2 K/min every 0.5 K.
enum class TKindOfNoise { RelativeAndOffset, Relative, Jitter, Smoothed, Digits };

std::vector<TCurvePoint> Noisy(TKindOfNoise kind, std::mt19937& random, double rate = 2) {
  std::normal_distribution<double> z;
  const double peak = Peak(rate);
  switch (kind) {
    case TKindOfNoise::RelativeAndOffset:
      return Curve(rate, 0.5, [&](double, double I) {
        return I * (1 + 0.01 * z(random)) + 3e-4 * peak * z(random);
      });
    case TKindOfNoise::Relative:
      return Curve(rate, 0.5, [&](double, double I) { return I * (1 + 0.01 * z(random)); });
    case TKindOfNoise::Jitter:
      return Curve(rate, 0.5, [&](double T, double) {
        return Current(T + 0.15 * z(random), rate) * (1 + 0.001 * z(random));
      });
    case TKindOfNoise::Smoothed: {
      // 1 % relative noise averaged over each point and its two neighbours, as a filter does.
      std::vector<TCurvePoint> points = Curve(rate, 0.5, [](double, double I) { return I; });
      std::vector<double> e(points.size() + 2);
      for (double& v : e) v = z(random);
      for (std::size_t i = 0; i < points.size(); ++i)
        points[i].I *= 1 + 0.01 * (e[i] + e[i + 1] + e[i + 2]) / 3;
      return points;
    }
    case TKindOfNoise::Digits:
      // The exact curve as a program prints it, five significant digits of a peak of 10⁴.
      return Curve(rate, 0.5, [&](double, double I) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.5g", 1e4 * I / peak);
        return std::stod(text.data());
      });
  }
  return {};
}

// The scatter model finds each term put in, over seeded realisations (medians), and takes none
// that was not: a jitter where the temperatures are exact, an offset where there is none.
TEST(NoiseModel, FindsEachTermPutIn) {
  const double peak = Peak(2);
  const struct {
    const char* name;
    TKindOfNoise kind;
    double aLow, aHigh;            // the offset a, in units of the peak
    double cLow, cHigh;            // the relative term c
    double jitterLow, jitterHigh;  // δT (K)
  } cases[] = {
      {"1 % relative and an offset of 3e-4 of the peak", TKindOfNoise::RelativeAndOffset, 2.4e-4,
       3.6e-4, 0.0085, 0.0115, 0, 0.02},
      {"1 % relative alone", TKindOfNoise::Relative, 0, 3e-5, 0.0085, 0.0115, 0, 0.02},
      {"a jitter of 0.15 K and 0.1 % relative", TKindOfNoise::Jitter, 0, 3e-5, 0, 0.002, 0.12,
       0.18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(20270104);
    std::vector<double> a, cs, jitter;
    for (int r = 0; r < 9; ++r) {
      const TNoiseModel noise = kinetics::EstimateNoise(Noisy(c.kind, random));
      ASSERT_EQ(noise.kind, TNoiseModel::TKind::Scatter);
      a.push_back(noise.a / peak);
      cs.push_back(noise.c);
      jitter.push_back(noise.jitter);
    }
    EXPECT_GE(Median(a), c.aLow);
    EXPECT_LE(Median(a), c.aHigh);
    EXPECT_GE(Median(cs), c.cLow);
    EXPECT_LE(Median(cs), c.cHigh);
    EXPECT_GE(Median(jitter), c.jitterLow);
    EXPECT_LE(Median(jitter), c.jitterHigh);
  }
}

// The digits and the least step of the values as written, from the doubles they were read into;
// the step adds step²/12 to the variance at each value and nothing else.
TEST(NoiseModel, PrintedStepOfTheValuesAsWritten) {
  const std::vector<TCurvePoint> exact = Curve(2, 1, [](double, double I) { return I; });
  const double peak = Peak(2);
  const auto printed = [&](const std::function<double(double)>& write) {
    std::vector<TCurvePoint> points = exact;
    for (TCurvePoint& p : points) p.I = write(1e4 * p.I / peak);
    return points;
  };
  const auto format = [](const char* f, double v) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), f, v);
    return std::stod(text.data());
  };
  const struct {
    const char* name;
    std::function<double(double)> write;
    int digits;
    double step;
    double at, stepThere;  // a value and the step it was written in
  } cases[] = {
      {"five significant digits", [&](double v) { return format("%.5g", v); }, 5, -1, 1234.5, 0.1},
      {"three decimals", [&](double v) { return format("%.3f", v); }, 7, 1e-3, 12.345, 1e-3},
      {"five significant digits, at most six decimals (a synthetic reference curve)",
       [&](double v) { return format("%.6f", format("%.5g", v)); }, 5, 1e-6, 0.000622, 1e-6},
      {"whole counts", [&](double v) { return std::round(v); }, 4, 1, 37, 1},
      {"a double's every digit (a computed curve)", [](double v) { return v; }, 0, 0, 1234.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TCurvePoint> points = printed(c.write);
    TNoiseModel noise;
    kinetics::PrintedDigits(points, noise.digits, noise.step);
    EXPECT_EQ(noise.digits, c.digits);
    if (c.step >= 0) {
      EXPECT_DOUBLE_EQ(noise.step, c.step);
    }
    EXPECT_DOUBLE_EQ(kinetics::PrintedStep(noise, c.at), c.stepThere);
    noise.kind = TNoiseModel::TKind::Scatter;
    noise.c = 0.01;
    TNoiseModel unprinted = noise;
    unprinted.digits = 0;
    unprinted.step = 0;
    EXPECT_NEAR(
        kinetics::NoiseVariance(noise, c.at, 0) - kinetics::NoiseVariance(unprinted, c.at, 0),
        c.stepThere * c.stepThere / 12, 1e-9 * kinetics::NoiseVariance(noise, c.at, 0));
  }
}

// Residuals in units of a white model's σ: a filter's correlation that explains their excess is
// taken, and raises the noise terms by what the misfits did not see; white residuals, an excess
// the correlation does not explain, and the long waves of a model that misses are not.
TEST(CorrelatedNoise, TellsAFilterFromAModelThatMisses) {
  constexpr std::size_t kPoints = 400;
  const auto boxcar = [](std::mt19937& random, double scale) {
    std::normal_distribution<double> z;
    std::vector<double> e(kPoints + 2), r(kPoints);
    for (double& v : e) v = z(random);
    // The mean of three unit normals has a variance of 1/3: scaled to 1, then by scale.
    for (std::size_t i = 0; i < kPoints; ++i)
      r[i] = scale * (e[i] + e[i + 1] + e[i + 2]) / std::sqrt(3.0);
    return r;
  };
  const struct {
    const char* name;
    std::function<std::vector<double>(std::mt19937&)> residuals;
    bool correlated;
  } cases[] = {
      {"white",
       [](std::mt19937& random) {
         std::normal_distribution<double> z;
         std::vector<double> r(kPoints);
         for (double& v : r) v = z(random);
         return r;
       },
       false},
      // The misfits see a fifth of such noise's variance: residuals √5 times the white σ.
      {"averaged over three points, its excess explained",
       [&](std::mt19937& random) { return boxcar(random, std::sqrt(5.0)); }, true},
      {"averaged over three points, an excess ten times beyond",
       [&](std::mt19937& random) { return boxcar(random, std::sqrt(50.0)); }, false},
      {"white noise with a bump in its middle third, as a held peak leaves it",
       [](std::mt19937& random) {
         std::normal_distribution<double> z;
         std::vector<double> r(kPoints);
         for (std::size_t i = 0; i < kPoints; ++i)
           r[i] = z(random) + 3 * std::exp(-std::pow((double(i) - 200) / 15, 2));
         return r;
       },
       false},
      {"a wave 80 points long on white noise",
       [&](std::mt19937& random) {
         std::normal_distribution<double> z;
         std::vector<double> r(kPoints);
         for (std::size_t i = 0; i < kPoints; ++i)
           r[i] = 2 * std::sin(double(i) / 80 * 6.283) + z(random);
         return r;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(5);
    const std::vector<double> r = c.residuals(random);
    TNoiseModel noise;
    noise.kind = TNoiseModel::TKind::Scatter;
    noise.a = 1;
    noise.c = 0.01;
    noise.step = 0.5;
    EXPECT_EQ(kinetics::CorrelatedNoise(r, noise), c.correlated);
    if (!c.correlated) {
      EXPECT_EQ(noise.rho1, 0);
      EXPECT_EQ(noise.a, 1);
      continue;
    }
    EXPECT_NEAR(noise.rho1, 2.0 / 3, 0.1);
    EXPECT_NEAR(noise.rho2, 1.0 / 3, 0.1);
    const double seen = 1 - 1.6 * noise.rho1 + 0.8 * noise.rho2;
    EXPECT_NEAR(noise.a, 1 / std::sqrt(seen), 1e-12);
    EXPECT_NEAR(noise.c, 0.01 / std::sqrt(seen), 1e-12);
    EXPECT_EQ(noise.step, 0.5);  // the printed step is the values', not the noise's
  }
}

kinetics::TDeconvolutionOptions Options(double rate = 2) {
  kinetics::TDeconvolutionOptions options;
  options.beta = kinetics::KelvinPerMinute(rate);
  options.arbitraryUnits = true;
  options.peaks = 1;
  return options;
}

// The right model on each kind of noise: within its noise in nearly every realisation, and its
// Et within 2σ of the truth as often as a normal error allows for so few (about 95 %).
TEST(ScatterFits, WithinTheNoiseOfEachKind) {
  const struct {
    const char* name;
    TKindOfNoise kind;
  } cases[] = {
      {"1 % relative and an offset", TKindOfNoise::RelativeAndOffset},
      {"averaged over three points", TKindOfNoise::Smoothed},
      {"a temperature jitter", TKindOfNoise::Jitter},
      {"five printed digits", TKindOfNoise::Digits},
  };
  constexpr int kRealisations = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(20270105);
    int within = 0, covered = 0;
    for (int r = 0; r < kRealisations; ++r) {
      const kinetics::TDeconvolution fit = kinetics::Deconvolve(Noisy(c.kind, random), Options());
      ASSERT_EQ(fit.components.size(), 1u);
      within += fit.quality.verdict == kinetics::TVerdict::WithinNoise;
      covered += std::abs(fit.components[0].Et - kEt) <= 2 * fit.components[0].EtError;
    }
    EXPECT_GE(within, kRealisations - 2);
    EXPECT_GE(covered, kRealisations - 3);
  }
}

// A joint fit over three rates of curves with relative noise and an offset: each curve's own
// model sees its offset, and the fit is within its noise with Et near the truth.
TEST(ScatterFits, JointFitSeesEachCurvesOffset) {
  std::mt19937 random(17);
  std::vector<std::vector<TCurvePoint>> curves;
  std::vector<kinetics::TRatedCurve> rated;
  for (const double rate : {0.5, 2.0, 8.0})
    curves.push_back(Noisy(TKindOfNoise::RelativeAndOffset, random, rate));
  for (std::size_t c = 0; c < curves.size(); ++c)
    rated.push_back({curves[c], kinetics::KelvinPerMinute(std::array{0.5, 2.0, 8.0}[c])});
  const kinetics::TGlobalDeconvolution fit = kinetics::DeconvolveJointly(rated, Options(), {});
  ASSERT_EQ(fit.components.size(), 1u);
  EXPECT_EQ(fit.quality.verdict, kinetics::TVerdict::WithinNoise);
  EXPECT_NEAR(fit.components[0].Et, kEt, 3 * fit.components[0].EtError);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const double peak = Peak(std::array{0.5, 2.0, 8.0}[c]);
    EXPECT_NEAR(fit.curves[c].noise.a, 3e-4 * peak, 1e-4 * peak) << "curve " << c + 1;
    EXPECT_NEAR(fit.curves[c].noise.c, 0.01, 0.002) << "curve " << c + 1;
  }
}

// Three traps fitted with one on noise averaged over neighbours: the long waves of the misfit
// are not taken for correlated noise, and the fit is beyond its noise.
TEST(ScatterFits, AModelThatMissesIsNotTakenForCorrelatedNoise) {
  std::mt19937 random(23);
  std::vector<TCurvePoint> points = Noisy(TKindOfNoise::Smoothed, random);
  for (TCurvePoint& p : points)
    p.I += Current(p.T, 2, 0.95, 1e10, 6e12) + Current(p.T, 2, 1.1, 1e11, 4e12);
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, Options());
  EXPECT_EQ(fit.quality.noise.rho1, 0);
  EXPECT_NE(fit.quality.verdict, kinetics::TVerdict::WithinNoise);
  EXPECT_FALSE(fit.quality.adequate);
}

// Two traps on additive noise of 0.5 % of the peak, fitted with the first's Et held at its truth
// and the second's kept below its truth (0.95–1 eV for 1.1): the residuals correlate where the
// second peak misses and only there, which is no instrument's filter; the fit stays beyond its
// noise.
TEST(ScatterFits, AConstraintThatMissesIsNotTakenForCorrelatedNoise) {
  std::mt19937 random(20261214);
  std::normal_distribution<double> z;
  std::vector<TCurvePoint> points;
  for (double T = 250; T <= 500; T += 1)
    points.push_back({T, Current(T, 5, 0.75, 1e9, 1e13) + Current(T, 5, 1.1, 1e13, 8e12)});
  double peak = 0;
  for (const TCurvePoint& p : points) peak = std::max(peak, p.I);
  for (TCurvePoint& p : points) p.I += 0.005 * peak * z(random);
  kinetics::TDeconvolutionOptions options = Options(5);
  options.peaks = 2;
  const kinetics::TConstraints constraints{{{1, kinetics::TConstrained::Et, true, 0.75, 0.75},
                                            {2, kinetics::TConstrained::Et, false, 0.95, 1.0}},
                                           false};
  const std::vector<kinetics::TRatedCurve> curve = {{points, options.beta}};
  const kinetics::TGlobalDeconvolution fit =
      kinetics::DeconvolveJointly(curve, options, constraints);
  ASSERT_EQ(fit.components.size(), 2u);
  EXPECT_EQ(fit.curves[0].noise.rho1, 0);
  EXPECT_NE(fit.quality.verdict, kinetics::TVerdict::WithinNoise);
}

}  // namespace
