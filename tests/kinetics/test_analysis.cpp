// Peak analysis: each step on small curves whose answers follow by hand or in closed form, the
// whole analysis on the exact curves whose figures the physics knows, and the curves it cannot
// read.
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/analysis_steps.h"
#include "kinetics/kinetics.h"
#include "reference_first_order.h"

namespace {

using data::TCurvePoint;
using kinetics::AnalyzePeak;
using kinetics::TPeakAnalysis;

std::vector<TCurvePoint> Curve(const std::vector<std::pair<double, double>>& points) {
  std::vector<TCurvePoint> curve;
  for (const auto& [T, I] : points) curve.push_back({T, I});
  return curve;
}

// The exact model's rows over the inputs' range, one per kelvin, as the analysis reads them.
std::vector<TCurvePoint> ExactCurve(const tsc::TTscParams& params,
                                    const kinetics::TModelOptions& options = {}) {
  return kinetics::CurveOf(kinetics::TExactModel(params, options).ScanRows());
}

// A symmetric tent: the parabola's vertex, the half-maximum crossings and the trapezoid sum are
// plain arithmetic.
TEST(TPeakAnalysis, FiguresOfASmallCurveByHand) {
  const TPeakAnalysis a = AnalyzePeak(Curve({{0, 0}, {1, 1}, {2, 3}, {3, 1}, {4, 0}}), 0.5);
  EXPECT_EQ(a.noPeak, "");
  EXPECT_DOUBLE_EQ(*a.Tm.value, 2);
  EXPECT_DOUBLE_EQ(*a.Im.value, 3);
  EXPECT_DOUBLE_EQ(*a.T1.value, 1.25);  // 1.5 A a quarter of the way from 1 A to 3 A
  EXPECT_DOUBLE_EQ(*a.T2.value, 2.75);
  EXPECT_DOUBLE_EQ(*a.FWHM.value, 1.5);
  EXPECT_DOUBLE_EQ(*a.muG.value, 0.5);
  EXPECT_DOUBLE_EQ(*a.Q.value, 10);  // (0.5 + 2 + 2 + 0.5) A·K at 0.5 K/s
  EXPECT_DOUBLE_EQ(*a.carriers.value, 10 / kinetics::kElementaryCharge);
  // A full width of 0.75·Tm is far wider than any trap's peak: no shape energy, with the reason.
  for (const kinetics::TFigure* energy : {&a.ETau, &a.EDelta, &a.EOmega}) {
    EXPECT_FALSE(energy->value);
    EXPECT_EQ(energy->missing, kinetics::kNoFirstOrderWidth);
  }
  EXPECT_FALSE(a.ERise.value);  // only one rising row at or below Im/10

  // Unequal neighbours: the parabola through (0, 1), (1, 3), (2, 2) is −1.5T² + 3.5T + 1, with
  // its vertex at 7/6 K. The curve ends above Im/2 on the hot side.
  const TPeakAnalysis b = AnalyzePeak(Curve({{0, 1}, {1, 3}, {2, 2}}), 1);
  EXPECT_DOUBLE_EQ(*b.Tm.value, 7.0 / 6);
  EXPECT_DOUBLE_EQ(*b.Im.value, 73.0 / 24);
  EXPECT_DOUBLE_EQ(*b.T1.value, (73.0 / 48 - 1) / 2);
  EXPECT_EQ(b.T2.missing, "Tm より高温側で電流が Im/2 まで下がりません");
  for (const kinetics::TFigure* figure : {&b.FWHM, &b.muG, &b.ETau, &b.EDelta, &b.EOmega}) {
    EXPECT_FALSE(figure->value);
    EXPECT_EQ(figure->missing, b.T2.missing);
  }
  EXPECT_EQ(b.ERise.missing,
            "初期上昇法には Tm より低温側に 0 < I ≤ 0.1·Im の行が 3 行以上必要です (0 行)");
  EXPECT_DOUBLE_EQ(*b.Q.value, 4.5);
}

// Rows that follow ln I = c − E/kT exactly before a sharp peak: the plain line gives E back (the
// analysis adds a first-order peak's depletion, which this curve does not have).
TEST(AnalysisSteps, InitialRiseOfAnArrheniusCurve) {
  std::vector<std::pair<double, double>> points;
  for (double T = 100; T <= 150; T += 1)
    points.push_back({T, 1e3 * std::exp(-0.5 / (kinetics::kBoltzmann * T))});
  const double last = points.back().second;
  points.push_back({151, 1000 * last});
  points.push_back({152, 0});
  const kinetics::TFigure rise = kinetics::InitialRise(Curve(points), 51, 1000 * last);
  // Only the rounding of the 51 currents and of the sums remains: far below 1e-12 eV.
  EXPECT_NEAR(*rise.value, 0.5, 1e-12);
}

struct ExactCase {
  const char* name;
  tsc::TTscParams params;
};
// First-order peaks wider than 20 K over the range of traps and rates, each scanned across the
// whole peak, with Et/kTm from 20 to 35, where Chen's constants were fitted.
const ExactCase kFirstOrder[] = {
    {"default trap", {0.8, 1e8, 1e13, 200, 400, 2, 1}},
    {"default trap from 1 K to 1000 K", {0.8, 1e8, 1e13, 1, 1000, 2, 1}},
    {"shallow trap, slow escape, slow scan", {0.4, 1e6, 1e12, 50, 400, 0.1, 1}},
    {"deep trap, fast escape", {1.5, 1e12, 1e13, 400, 900, 10, 2}},
    {"deep trap, slow escape, fast scan", {2, 1e8, 1e13, 500, 1500, 100, 1}},
};

TEST(TPeakAnalysis, ExactFirstOrderCurves) {
  for (const ExactCase& c : kFirstOrder) {
    SCOPED_TRACE(c.name);
    const kinetics::TExactModel model(c.params);
    const double beta = model.Inputs().beta;
    const TPeakAnalysis a = AnalyzePeak(ExactCurve(c.params), beta);
    ASSERT_EQ(a.noPeak, "");
    ASSERT_GT(*a.FWHM.value, 20);
    // A 1 K grid on a peak wider than 20 K: the parabola's error is the peak's skew over one
    // step, well within 0.02 K; Im, on the flat top, to 1e-4.
    EXPECT_NEAR(*a.Tm.value, model.ExactPeak().Tm, 0.02);
    EXPECT_NEAR(*a.Im.value / model.ExactPeak().Im, 1, 1e-4);
    // The shape of first-order peaks, μg = 0.42 (Chen 1969).
    EXPECT_NEAR(*a.muG.value, 0.42, 0.01);
    // The shape energies are exact for the rows' Tm, T1 and T2, whose errors (the parabola's
    // vertex, the straight lines between rows) leave them within 0.3 %; the depleted initial
    // rise is exact for the exact Tm, and the parabola's moves it by far less.
    const double Et = c.params.Et;
    EXPECT_NEAR(*a.ETau.value / Et, 1, 0.003);
    EXPECT_NEAR(*a.EDelta.value / Et, 1, 0.003);
    EXPECT_NEAR(*a.EOmega.value / Et, 1, 0.003);
    EXPECT_NEAR(*a.ERise.value / Et, 1, 1e-4);
    // The trapezoid sum against the closed form of the charge released from To to Te; the 1 K
    // rule errs mostly at the ends, where the curve is far below its peak.
    const double Te = ExactCurve(c.params).back().T;
    const double released =
        kinetics::kElementaryCharge * model.Inputs().n0 *
        -std::expm1(-(c.params.Vt / beta) * kinetics::TemperatureIntegral(Et, c.params.To, Te));
    EXPECT_NEAR(*a.Q.value / released, 1, 1e-4);
    EXPECT_NEAR(*a.carriers.value, *a.Q.value / kinetics::kElementaryCharge,
                1e-6 * *a.carriers.value);
  }
}

// A check of the units: with B read in K/min, the default trap's exact peak is 35.714 K wide
// (T1 = 357.4056 K, T2 = 393.1195 K from the 50-digit reference of reference_first_order.h).
// Linear interpolation between 1 K rows errs at each crossing by at most h²/8·|I″/I′|: 0.0037 K
// at T1 and 0.0044 K at T2, with I″/I′ from central differences of the exact current.
TEST(TPeakAnalysis, DefaultTrapWidth) {
  const tsc::TTscParams params{0.8, 1e8, 1e13, 200, 400, 2, 1};
  const auto [T1, T2] = reference::TFirstOrder(params).HalfMaxima();
  const TPeakAnalysis a = AnalyzePeak(ExactCurve(params), kinetics::KelvinPerSecond(2.0));
  EXPECT_NEAR(*a.T1.value, static_cast<double>(T1), 0.0037);
  EXPECT_NEAR(*a.T2.value, static_cast<double>(T2), 0.0044);
  EXPECT_NEAR(*a.FWHM.value, static_cast<double>(T2 - T1), 0.0081);
}

// Chen's second-order peaks have μg = 0.52 (R. Chen, J. Appl. Phys. 40, 570 (1969)).
TEST(TPeakAnalysis, SecondOrderPeaksAreNearlySymmetric) {
  const TPeakAnalysis a =
      AnalyzePeak(ExactCurve({0.8, 1e8, 1e13, 200, 600, 2, 1}, {kinetics::TOrder::Second, 1.5, {}}),
                  kinetics::KelvinPerSecond(2.0));
  EXPECT_NEAR(*a.muG.value, 0.52, 0.01);
}

TEST(TPeakAnalysis, CurvesWithoutAPeakInRange) {
  struct Case {
    const char* name;
    std::vector<TCurvePoint> rows;
    const char* noPeak;
    double Q;
  } const cases[] = {
      {"one row", Curve({{300, 1e-12}}), "ピークが測定範囲内にありません", 0},
      {"flat", Curve({{1, 2}, {2, 2}, {3, 2}}), "ピークが測定範囲内にありません", 4},
      {"rising only", Curve({{1, 1}, {2, 2}, {3, 3}}), "ピークが測定範囲内にありません", 4},
      {"falling only", Curve({{1, 3}, {2, 2}, {3, 1}}), "ピークが測定範囲内にありません", 4},
      {"all zero", Curve({{1, 0}, {2, 0}, {3, 0}}), "ピークが測定範囲内にありません", 0},
      {"negative with a maximum inside", Curve({{1, -3}, {2, -1}, {3, -2}}),
       "電流が負です: 正の電流の行がありません (電流の向きを確かめてください)", -3.5},
      {"negative, its largest at the start", Curve({{1, -1}, {2, -3}, {3, -2}}),
       "電流が負です: 正の電流の行がありません (電流の向きを確かめてください)", -4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPeakAnalysis a = AnalyzePeak(c.rows, 1);
    EXPECT_EQ(a.noPeak, c.noPeak);
    for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
      const kinetics::TFigure& figure = a.*field.member;
      if (field.name == "Q" || field.name == "carriers") {
        EXPECT_TRUE(figure.value) << field.name;
      } else {
        EXPECT_FALSE(figure.value) << field.name;
        EXPECT_EQ(figure.missing, c.noPeak) << field.name;
      }
    }
    EXPECT_DOUBLE_EQ(*a.Q.value, c.Q);
  }
}

TEST(TPeakAnalysis, CurvesItCannotRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<TCurvePoint> rows;
    const char* message;
  } const cases[] = {
      {"no rows", {}, "曲線に行がありません"},
      {"NaN current", Curve({{300, 1}, {301, nan}, {302, 1}}),
       "T = 301 K の電流が有限の数ではありません"},
      {"infinite current", Curve({{300, 1}, {301.5, -inf}}),
       "T = 301.5 K の電流が有限の数ではありません"},
      {"a current whose square would overflow", Curve({{300, 1}, {301, 2e200}, {302, 1}}),
       "T = 301 K の電流 2E200 は大きすぎます (絶対値 1E100 まで)"},
      {"NaN temperature", Curve({{300, 1}, {nan, 1}}),
       "温度が有限の数ではない行があります (2 行目)"},
      {"temperature falls", Curve({{300, 1}, {302, 2}, {301, 1}}),
       "温度が昇順ではありません (302 K の次が 301 K)"},
      {"temperature repeats", Curve({{300, 1}, {300, 2}}),
       "温度が昇順ではありません (300 K の次が 300 K)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      AnalyzePeak(c.rows, 1);
      ADD_FAILURE() << "not refused";
    } catch (const kinetics::ECurve& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  try {
    AnalyzePeak(Curve({{300, 1}}), 0);
    ADD_FAILURE() << "not refused";
  } catch (const kinetics::EInputRefused& error) {
    EXPECT_EQ(error.Message(), "ピーク解析には 温度上昇率 β > 0 K/s が必要です");
  }
}

// The trapezoid rule is exact for a current linear between points: the areas follow by hand.
TEST(AnalysisSteps, ReleasedChargeOfPiecewiseLinearCurves) {
  struct Case {
    const char* name;
    std::vector<TCurvePoint> curve;
    double beta;
    double charge;
  } const cases[] = {
      {"one point encloses nothing", Curve({{300, 1e-12}}), 1, 0},
      // Base 3 K, height 2 A: 3 A·K, at 0.5 K/s 6 C.
      {"triangle", Curve({{0, 0}, {1, 2}, {3, 0}}), 0.5, 6},
      // ∫(2T + 1) dT from 1 to 3 = [T² + T] = 10 A·K, unevenly spaced.
      {"straight line, uneven steps", Curve({{1, 3}, {1.5, 4}, {3, 7}}), 2, 5},
      // Negative current subtracts: −1 A over 2 K.
      {"negative current", Curve({{10, -1}, {12, -1}}), 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(kinetics::ReleasedCharge(c.curve, c.beta), c.charge);
  }
}

// 10^6 points of 0.1 A at 1 K steps: a running sum in double drifts by 1.3e-11 of the total here,
// one in long double by under 1e-14.
TEST(AnalysisSteps, ReleasedChargeKeepsItsDigitsOverAMillionPoints) {
  std::vector<TCurvePoint> curve(1000000);
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = {1.0 + static_cast<double>(i), 0.1};
  const double exact = 0.1 * 999999;
  EXPECT_NEAR(kinetics::ReleasedCharge(curve, 1) / exact, 1, 1e-13);
}

TEST(AnalysisSteps, LargestPointAndWhyItIsNoPeak) {
  struct Case {
    const char* name;
    std::vector<TCurvePoint> curve;
    std::size_t top;
    std::string reason;
  } const cases[] = {
      {"inside", Curve({{1, 1}, {2, 3}, {3, 2}}), 1, ""},
      {"the first of equal maxima", Curve({{1, 1}, {2, 3}, {3, 3}, {4, 1}}), 1, ""},
      {"first point", Curve({{1, 3}, {2, 2}, {3, 1}}), 0, "ピークが測定範囲内にありません"},
      {"last point", Curve({{1, 1}, {2, 2}, {3, 3}}), 2, "ピークが測定範囲内にありません"},
      {"flat: the first point", Curve({{1, 2}, {2, 2}, {3, 2}}), 0,
       "ピークが測定範囲内にありません"},
      {"inside but not positive", Curve({{1, -3}, {2, 0}, {3, -2}}), 1,
       "電流が負です: 正の電流の行がありません (電流の向きを確かめてください)"},
      {"negative: the largest at the end", Curve({{1, -3}, {2, -2}, {3, -1}}), 2,
       "電流が負です: 正の電流の行がありません (電流の向きを確かめてください)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kinetics::LargestPoint(c.curve), c.top);
    EXPECT_EQ(kinetics::NoPeakReason(c.curve, c.top), c.reason);
  }
}

// Points on I = Im − c·(T − Tm)²: the parabola through any three of them is the curve itself.
TEST(AnalysisSteps, ParabolaVertexOfAParabola) {
  struct Case {
    const char* name;
    double Tm, Im, c;
    double T0, T1, T2;
    double tolerance;  // K and A
  } const cases[] = {
      // Every value below is exact in binary: the vertex comes out to the last bit or two.
      {"vertex on the middle point", 2, 3, 1, 1, 2, 3, 1e-15},
      {"vertex off the middle point", 301.25, 5, 2, 300, 301, 302, 1e-12},
      {"uneven steps", 10.75, 1e-11, 1e-13, 9, 10.5, 12.5, 1e-12},
      // At 10^5 K: squares of absolute temperatures (1e10 K²) would cost about ten digits; in
      // temperatures relative to the middle point the vertex keeps 1e-10 K (an ulp of 10^5 K is
      // 1.5e-11 K).
      {"at 10^5 K", 100001.25, 7, 0.5, 100000, 100001, 100002.5, 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = [&](double T) { return TCurvePoint{T, c.Im - c.c * (T - c.Tm) * (T - c.Tm)}; };
    const kinetics::TPeak vertex = kinetics::ParabolaVertex(at(c.T0), at(c.T1), at(c.T2));
    EXPECT_NEAR(vertex.Tm, c.Tm, c.tolerance);
    EXPECT_NEAR(vertex.Im / c.Im, 1, 1e-12);
  }
}

// Straight flanks: the crossings of Im/2 follow by hand.
TEST(AnalysisSteps, HalfMaximaOfATriangle) {
  // Peak 8 A at index 3; Im/2 = 4 A.
  const std::vector<TCurvePoint> triangle =
      Curve({{8, 1}, {9, 3}, {9.5, 6}, {10, 8}, {11, 7}, {12, 5}, {13, 3}, {14, 6}, {15, 0}});
  const kinetics::THalfMaxima half = kinetics::HalfMaxima(triangle, 3, 8);
  // 4 A a third of the way from 3 A at 9 K to 6 A at 9.5 K.
  EXPECT_DOUBLE_EQ(*half.T1.value, 9 + 0.5 / 3);
  // Half way from 5 A at 12 K to 3 A at 13 K; the second rise at 14 K comes after and is not seen.
  EXPECT_DOUBLE_EQ(*half.T2.value, 12.5);

  // A point exactly at Im/2 is where the current got there.
  const kinetics::THalfMaxima onPoint =
      kinetics::HalfMaxima(Curve({{1, 2}, {2, 4}, {3, 3}, {4, 1}}), 1, 4);
  EXPECT_DOUBLE_EQ(*onPoint.T1.value, 1);
  EXPECT_DOUBLE_EQ(*onPoint.T2.value, 3.5);

  // Flanks that never fall to Im/2 say which side.
  const kinetics::THalfMaxima high = kinetics::HalfMaxima(Curve({{1, 3}, {2, 4}, {3, 3}}), 1, 4);
  EXPECT_EQ(high.T1.missing, "Tm より低温側で電流が Im/2 まで下がりません");
  EXPECT_EQ(high.T2.missing, "Tm より高温側で電流が Im/2 まで下がりません");
}

// At the published symmetry factors of first-order (μg = 0.42) and second-order (0.52) peaks,
// Chen's energies take his published constants E = c·kTm²/x − b·2kTm (R. Chen, J. Appl. Phys.
// 40, 570 (1969); R. Chen and S. W. S. McKeever, Theory of Thermoluminescence (1997), table of
// the peak-shape methods): first order cτ = 1.51, bτ = 1.58, cδ = 0.976, bδ = 0, cω = 2.52,
// bω = 1; second order cτ = 1.81, bτ = 2, cδ = 1.71, bδ = 0, cω = 3.54, bω = 1.
TEST(AnalysisSteps, ChenEnergiesTakeThePublishedConstants) {
  struct Case {
    const char* name;
    double Tm, T1, T2;  // ω = 50 K, δ = 21 K or 26 K
    double muG;
    double cTau, bTau, cDelta, cOmega;
    double deltaTolerance;  // relative
  } const cases[] = {
      {"first order", 400, 371, 421, 0.42, 1.51, 1.58, 0.976, 2.52, 1e-12},
      // Chen's linear formula gives cδ = 1.706, which his table rounds to 1.71.
      {"second order", 400, 376, 426, 0.52, 1.81, 2.0, 1.71, 3.54, 0.003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kinetics::TChenEnergies e = kinetics::ChenEnergies(c.Tm, c.T1, c.T2);
    const double kTm = kinetics::kBoltzmann * c.Tm;
    const double tau = c.Tm - c.T1, delta = c.T2 - c.Tm, omega = c.T2 - c.T1;
    EXPECT_DOUBLE_EQ(e.FWHM, omega);
    EXPECT_DOUBLE_EQ(e.muG, c.muG);
    EXPECT_NEAR(e.ETau / (c.cTau * kTm * c.Tm / tau - c.bTau * 2 * kTm), 1, 1e-12);
    EXPECT_NEAR(e.EDelta / (c.cDelta * kTm * c.Tm / delta), 1, c.deltaTolerance);
    EXPECT_NEAR(e.EOmega / (c.cOmega * kTm * c.Tm / omega - 2 * kTm), 1, 1e-12);
  }
}

// The initial rise on I = A·exp(−E/kT) gives E back, whatever else the curve holds that the
// method must leave out: points above Im/10, currents ≤ 0, points at and after the peak.
TEST(AnalysisSteps, InitialRiseOfAPureExponential) {
  const double E = 0.5;
  const auto arrhenius = [&](double T) { return 1e3 * std::exp(-E / (kinetics::kBoltzmann * T)); };
  std::vector<TCurvePoint> clean;
  for (double T = 100; T <= 150; T += 1) clean.push_back({T, arrhenius(T)});
  const double Im = 20 * clean.back().I;  // every clean point is below Im/10
  struct Case {
    const char* name;
    std::vector<TCurvePoint> curve;
    std::size_t top;
  };
  std::vector<Case> cases;
  std::vector<TCurvePoint> withPeak = clean;
  withPeak.push_back({151, Im});
  withPeak.push_back({152, 0});
  cases.push_back({"a pure exponential", withPeak, withPeak.size() - 2});
  std::vector<TCurvePoint> mixed = clean;
  mixed[10].I = 0;  // a current ≤ 0 has no logarithm
  mixed[20].I = -1e-30;
  mixed.push_back({150.5, Im / 5});  // above Im/10: the trap already emptying
  mixed.push_back({151, Im});
  mixed.push_back({152, 1e-40});  // after the peak
  mixed.push_back({153, 1e-45});
  cases.push_back({"with points the method leaves out", mixed, mixed.size() - 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kinetics::TFigure rise = kinetics::InitialRise(c.curve, c.top, Im);
    ASSERT_TRUE(rise.value) << rise.missing;
    // The line through exact logarithms: only the rounding of the 51 currents remains.
    EXPECT_NEAR(*rise.value, E, 1e-12);
  }

  const kinetics::TFigure two = kinetics::InitialRise(
      Curve({{100, arrhenius(100)}, {101, arrhenius(101)}, {102, 1}, {103, 0.5}}), 2, 1);
  EXPECT_FALSE(two.value);
  EXPECT_EQ(two.missing,
            "初期上昇法には Tm より低温側に 0 < I ≤ 0.1·Im の行が 3 行以上必要です (2 行)");
}

// CurveOf keeps each row's T and I, in order.
TEST(AnalysisSteps, CurveOfScanRows) {
  const std::vector<tsc::TTscRow> rows = {
      {200, 1e-13, 1e-13, 200}, {201, 3e-13, 3e-13, 201}, {202, 2e-13, 3e-13, 201}};
  const std::vector<TCurvePoint> curve = kinetics::CurveOf(rows);
  ASSERT_EQ(curve.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(curve[i].T, rows[i].T);
    EXPECT_EQ(curve[i].I, rows[i].I);
  }
  EXPECT_TRUE(kinetics::CurveOf({}).empty());
}

// An exact model's analysis takes the model's own peak: on first-order rows 1 K apart Tm and Im
// are the exact maximum, T1 and T2 the current's own half maxima, and every shape energy gives Et
// back (the rows' parabola and straight lines are millikelvins off). Where a half maximum lies
// beyond the rows, only Tm and Im are taken and the rest stays missing.
TEST(TakeExactPeak, GivesTheModelsOwnPeakAndItsEnergies) {
  const tsc::TTscParams traps[] = {{1.0, 1e12, 1e10, 300, 500, 60, 1},
                                   {0.8, 1e8, 1e13, 200, 400, 2, 1},
                                   {1.5, 1e14, 1e12, 400, 700, 10, 1}};
  for (const tsc::TTscParams& params : traps) {
    SCOPED_TRACE(params.Et);
    const kinetics::TExactModel model(params);
    TPeakAnalysis analysis =
        AnalyzePeak(kinetics::CurveOf(model.ScanRows()), params.B / 60);
    const kinetics::TPeak peak = model.ExactPeak();
    kinetics::TakeExactPeak(
        analysis, [&](double T) { return model.Current(T); }, peak, params.To, params.Te);
    EXPECT_EQ(*analysis.Tm.value, peak.Tm);
    EXPECT_EQ(*analysis.Im.value, peak.Im);
    EXPECT_NEAR(model.Current(*analysis.T1.value), peak.Im / 2, 1e-12 * peak.Im);
    EXPECT_NEAR(model.Current(*analysis.T2.value), peak.Im / 2, 1e-12 * peak.Im);
    for (const kinetics::TFigure* energy : {&analysis.ETau, &analysis.EDelta, &analysis.EOmega})
      EXPECT_NEAR(*energy->value, params.Et, 1e-9 * params.Et);
  }
  tsc::TTscParams cut = traps[1];
  cut.Te = 380;
  const kinetics::TExactModel model(cut);
  TPeakAnalysis analysis = AnalyzePeak(kinetics::CurveOf(model.ScanRows()), cut.B / 60);
  kinetics::TakeExactPeak(
      analysis, [&](double T) { return model.Current(T); }, model.ExactPeak(), cut.To, cut.Te);
  EXPECT_EQ(*analysis.Tm.value, model.ExactPeak().Tm);
  EXPECT_FALSE(analysis.T2.value);
  EXPECT_FALSE(analysis.ETau.value);
}

}  // namespace
