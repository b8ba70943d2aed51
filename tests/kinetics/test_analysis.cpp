// Peak analysis: small curves whose figures follow by hand, the exact curves whose figures the
// physics knows, and the curves it cannot read.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"

namespace {

using kinetics::AnalyzePeak;
using kinetics::TPeakAnalysis;

std::vector<tsc::TTscRow> Curve(const std::vector<std::pair<double, double>>& points) {
  std::vector<tsc::TTscRow> rows;
  for (const auto& [T, I] : points) rows.push_back({T, I, 0, 0});
  return rows;
}

std::vector<tsc::TTscRow> ExactRows(const tsc::TTscParams& params,
                                    const kinetics::TModelOptions& options = {}) {
  std::vector<tsc::TTscRow> rows;
  kinetics::TExactModel(params, options).Scan([&](const tsc::TTscRow& row) { rows.push_back(row); });
  return rows;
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
  const double kTm = kinetics::kBoltzmann * 2;
  EXPECT_DOUBLE_EQ(*a.EDelta.value, (0.976 + 7.3 * 0.08) * kTm * 2 / 0.75);
  EXPECT_DOUBLE_EQ(*a.EOmega.value, (2.52 + 10.2 * 0.08) * kTm * 2 / 1.5 - 2 * kTm);
  EXPECT_DOUBLE_EQ(*a.ETau.value,
                   (1.51 + 3.0 * 0.08) * kTm * 2 / 0.75 - (1.58 + 4.2 * 0.08) * 2 * kTm);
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

// Rows that follow ln I = c − E/kT exactly before a sharp peak: the line gives E back.
TEST(TPeakAnalysis, InitialRiseOfAnArrheniusCurve) {
  std::vector<std::pair<double, double>> points;
  for (double T = 100; T <= 150; T += 1)
    points.push_back({T, 1e3 * std::exp(-0.5 / (kinetics::kBoltzmann * T))});
  const double last = points.back().second;
  points.push_back({151, 1000 * last});
  points.push_back({152, 0});
  const TPeakAnalysis a = AnalyzePeak(Curve(points), 1);
  EXPECT_NEAR(*a.ERise.value, 0.5, 1e-12);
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
    const TPeakAnalysis a = AnalyzePeak(ExactRows(c.params), beta);
    ASSERT_EQ(a.noPeak, "");
    ASSERT_GT(*a.FWHM.value, 20);
    // A 1 K grid on a peak wider than 20 K: the parabola lands within 0.02 K.
    EXPECT_NEAR(*a.Tm.value, model.ExactPeak().Tm, 0.02);
    EXPECT_NEAR(*a.Im.value / model.ExactPeak().Im, 1, 1e-4);
    // The textbook shape of first-order peaks.
    EXPECT_NEAR(*a.muG.value, 0.42, 0.01);
    // Chen's energies are empirical fits, good to a few per cent; the initial rise to 2 %.
    const double Et = c.params.Et;
    EXPECT_NEAR(*a.ETau.value / Et, 1, 0.04);
    EXPECT_NEAR(*a.EDelta.value / Et, 1, 0.04);
    EXPECT_NEAR(*a.EOmega.value / Et, 1, 0.04);
    EXPECT_NEAR(*a.ERise.value / Et, 1, 0.02);
    // The trapezoid sum against the closed form of the charge released from To to Te; the 1 K
    // rule errs mostly at the ends, where the curve is far below its peak.
    const double Te = ExactRows(c.params).back().T;
    const double released =
        kinetics::kElementaryCharge * model.Inputs().n0 *
        -std::expm1(-(c.params.Vt / beta) * kinetics::TemperatureIntegral(Et, c.params.To, Te));
    EXPECT_NEAR(*a.Q.value / released, 1, 1e-4);
    EXPECT_NEAR(*a.carriers.value, *a.Q.value / kinetics::kElementaryCharge,
                1e-6 * *a.carriers.value);
  }
}

// A check of the units: with B read in K/min, the default trap's exact peak is 35.71 K wide.
TEST(TPeakAnalysis, DefaultTrapWidth) {
  const tsc::TTscParams params{0.8, 1e8, 1e13, 200, 400, 2, 1};
  const TPeakAnalysis a = AnalyzePeak(ExactRows(params), 2.0 / 60);
  EXPECT_NEAR(*a.FWHM.value, 35.71, 0.01);
}

TEST(TPeakAnalysis, SecondOrderPeaksAreNearlySymmetric) {
  const TPeakAnalysis a = AnalyzePeak(
      ExactRows({0.8, 1e8, 1e13, 200, 600, 2, 1}, {kinetics::TOrder::Second, 1.5, {}}), 2.0 / 60);
  EXPECT_NEAR(*a.muG.value, 0.52, 0.01);
}

TEST(TPeakAnalysis, CurvesWithoutAPeakInRange) {
  struct Case {
    const char* name;
    std::vector<tsc::TTscRow> rows;
    const char* noPeak;
    double Q;
  } const cases[] = {
      {"one row", Curve({{300, 1e-12}}), "ピークが測定範囲内にありません", 0},
      {"flat", Curve({{1, 2}, {2, 2}, {3, 2}}), "ピークが測定範囲内にありません", 4},
      {"rising only", Curve({{1, 1}, {2, 2}, {3, 3}}), "ピークが測定範囲内にありません", 4},
      {"falling only", Curve({{1, 3}, {2, 2}, {3, 1}}), "ピークが測定範囲内にありません", 4},
      {"all zero", Curve({{1, 0}, {2, 0}, {3, 0}}), "ピークが測定範囲内にありません", 0},
      {"negative with a maximum inside", Curve({{1, -3}, {2, -1}, {3, -2}}),
       "電流が正の行がありません", -3.5},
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
    std::vector<tsc::TTscRow> rows;
    const char* message;
  } const cases[] = {
      {"no rows", {}, "曲線に行がありません"},
      {"NaN current", Curve({{300, 1}, {301, nan}, {302, 1}}),
       "T = 301 K の電流が有限の数ではありません"},
      {"infinite current", Curve({{300, 1}, {301.5, -inf}}),
       "T = 301.5 K の電流が有限の数ではありません"},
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

}  // namespace
