// The exact models: the rate equations they solve, the peak condition, the default trap's peak,
// the heating-rate method and the refusals.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "kinetics/kinetics.h"
#include "reference_first_order.h"

namespace {

using kinetics::TExactModel;
using kinetics::TModelOptions;
using kinetics::TOrder;

const tsc::TTscParams kDefault{0.8, 1e8, 1e13, 200, 400, 2, 1};

// A table of traps over the range users meet: Et 0.05–2 eV, Vt 1e3–1e16 Hz, B 0.1–100 K/min,
// scans from 1 K and from just below the peak.
struct Trap {
  const char* name;
  tsc::TTscParams params;
};
const Trap kTraps[] = {
    {"default trap", kDefault},
    {"shallow, slow escape, slow scan", {0.05, 1e3, 1e13, 1, 400, 0.1, 1}},
    {"shallow, fast escape", {0.05, 1e16, 1e13, 1, 400, 10, 1}},
    {"deep, slow escape, fast scan", {2, 1e3, 1e10, 300, 100000, 100, 5}},
    {"deep, fast escape", {2, 1e16, 1e15, 300, 1500, 2, 0.1}},
    {"default trap from 1 K", {0.8, 1e8, 1e13, 1, 1000, 2, 1}},
    {"default trap from just below its peak", {0.8, 1e8, 1e13, 360, 450, 2, 1}},
};

struct Kinetics {
  const char* name;
  TModelOptions options;
};
const Kinetics kKinetics[] = {
    {"first order", {TOrder::First, 1.5, std::nullopt}},
    {"second order, N = Nt", {TOrder::Second, 1.5, std::nullopt}},
    {"second order, N = 10 Nt", {TOrder::Second, 1.5, 1e14}},
    {"general order 1.3", {TOrder::General, 1.3, std::nullopt}},
    {"general order 3, N = 2 Nt", {TOrder::General, 3, 2e13}},
};

// Each model solves dn/dt = −(Vt/N^(b−1))·n^b·exp(−Et/kT) with I = q·(−dn/dt). The reference
// takes the carriers from the charge released so far, integrating the model's own current by
// adaptive Gauss–Kronrod, n = n0 − (1/(qβ))∫I dT, and puts them into the rate equation.
TEST(TExactModel, CurrentsSolveTheirRateEquations) {
  using Kronrod = boost::math::quadrature::gauss_kronrod<long double, 31>;
  for (const Trap& trap : kTraps) {
    for (const Kinetics& kinetics : kKinetics) {
      SCOPED_TRACE(std::string(trap.name) + ", " + kinetics.name);
      const TExactModel model(trap.params, kinetics.options);
      const kinetics::TModelInputs& in = model.Inputs();
      const double Tm = model.ExactPeak().Tm;
      for (const double fraction : {0.3, 0.8, 1.0, 1.02}) {
        const double T = in.To + fraction * (Tm - in.To);
        const long double released =
            Kronrod::integrate([&](long double t) { return model.Current(static_cast<double>(t)); },
                               in.To, T, 15, 1e-17L) /
            (kinetics::kElementaryCharge * in.beta);
        const long double n = in.n0 - released;
        // n/n0 stays above about 0.1 at these temperatures: the difference keeps 14 digits.
        EXPECT_NEAR(model.Carriers(T) / n, 1, 1e-11);
        const long double logRate = std::log(static_cast<long double>(in.Vt)) -
                                    (in.b - 1) * std::log(static_cast<long double>(in.N)) +
                                    in.b * std::log(n) - in.Et / (kinetics::kBoltzmann * T);
        EXPECT_NEAR(model.LogCurrent(T),
                    std::log(static_cast<long double>(kinetics::kElementaryCharge)) + logRate,
                    1e-10);
      }
    }
  }
}

// First order against the 50-digit reference of reference_first_order.h, which solves the peak
// condition βEt/(kTm²) = Vt·exp(−Et/kTm) by its own bisection and takes the current there from
// the closed form with the temperature integral by quadrature.
TEST(TExactModel, FirstOrderPeakAgreesWithTheReference) {
  for (const Trap& trap : kTraps) {
    SCOPED_TRACE(trap.name);
    const reference::TFirstOrder exact(trap.params);
    const kinetics::TPeak peak = TExactModel(trap.params).ExactPeak();
    const reference::TReal Tm = exact.PeakTemperature();
    // The solver stops within a few ulp of a double (TOMS 748 at double tolerance); 1e-15 is
    // about 4 ulp.
    EXPECT_NEAR(peak.Tm / static_cast<double>(Tm), 1, 1e-15);
    // The current is flat at its peak, so what is left is the model's own error: the temperature
    // integral to 1e-12 relative, which the exponent (Vt/β)·F ≈ 1 at the peak passes on as is.
    // (Today both agree to an ulp.)
    EXPECT_NEAR(peak.Im / static_cast<double>(exact.Current(Tm)), 1, 1e-12);
  }
}

// Every order: the current a millionth of Tm either side of the peak is lower.
TEST(TExactModel, PeakIsWhereTheCurrentTurns) {
  for (const Trap& trap : kTraps) {
    for (const Kinetics& kinetics : kKinetics) {
      SCOPED_TRACE(std::string(trap.name) + ", " + kinetics.name);
      const TExactModel model(trap.params, kinetics.options);
      const kinetics::TPeak p = model.ExactPeak();
      EXPECT_LT(model.Current(p.Tm * (1 - 1e-6)), p.Im);
      EXPECT_LT(model.Current(p.Tm * (1 + 1e-6)), p.Im);
    }
  }
}

// B read as the window labels it, in K/min. The reference (reference_first_order.h) gives the
// default trap's peak at Tm = 378.05931 K, Im = 1.372557e-11 A.
TEST(TExactModel, DefaultTrapPeak) {
  const kinetics::TPeak peak = TExactModel(kDefault).ExactPeak();
  EXPECT_NEAR(peak.Tm, 378.06, 0.005);
  EXPECT_NEAR(peak.Im, 1.3726e-11, 0.00005e-11);
}

TEST(TExactModel, ScanGivesRowsWithTheRunningPeak) {
  const TExactModel model(kDefault);
  const std::vector<tsc::TTscRow> rows = model.ScanRows();
  ASSERT_EQ(rows.size(), 201u);
  // ScanRows holds what Scan hands out row by row.
  std::size_t scanned = 0;
  model.Scan([&](const tsc::TTscRow& row) {
    ASSERT_LT(scanned, rows.size());
    EXPECT_EQ(row.T, rows[scanned].T);
    EXPECT_EQ(row.I, rows[scanned].I);
    EXPECT_EQ(row.Ipk, rows[scanned].Ipk);
    EXPECT_EQ(row.Tpk, rows[scanned].Tpk);
    ++scanned;
  });
  EXPECT_EQ(scanned, rows.size());
  EXPECT_EQ(rows.front().T, 200);
  EXPECT_EQ(rows.back().T, 400);
  EXPECT_EQ(rows[178].T, 378);
  EXPECT_EQ(rows.back().Tpk, 378);
  EXPECT_EQ(rows.back().Ipk, model.Current(378));
  for (const tsc::TTscRow& row : rows) EXPECT_EQ(row.I, model.Current(row.T));
  // The same rows at temperatures given one by one, as a fit asks for them.
  std::vector<double> temperatures;
  for (const tsc::TTscRow& row : rows) temperatures.push_back(row.T);
  const std::vector<tsc::TTscRow> given = model.Rows(temperatures);
  ASSERT_EQ(given.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(given[k].I, rows[k].I);
    EXPECT_EQ(given[k].Ipk, rows[k].Ipk);
    EXPECT_EQ(given[k].Tpk, rows[k].Tpk);
  }
  // One row when To = Te; the current at To is the bare emission, nothing yet released.
  std::vector<tsc::TTscRow> one;
  TExactModel({0.8, 1e8, 1e13, 300, 300.5, 2, 1}).Scan([&](const tsc::TTscRow& row) {
    one.push_back(row);
  });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].I / (kinetics::kElementaryCharge * 1e11 * 1e8 *
                          std::exp(-0.8 / (kinetics::kBoltzmann * 300))),
              1, 1e-14);
}

// Far outside the double range on the way, the current still comes out right: no overflow of
// e^(Et/kT) or of (Vt/β)·F(T), no underflow before the current itself leaves the double range.
TEST(TExactModel, ExtremeTemperaturesNeitherOverflowNorUnderflowEarly) {
  const TExactModel model({0.8, 1e8, 1e13, 1, 100000, 2, 1});
  EXPECT_EQ(model.Current(1), 0.0);       // e^−9283: below every double
  EXPECT_EQ(model.Current(100000), 0.0);  // trap emptied long ago
  EXPECT_GT(model.Current(60), 0.0);      // e^−154.7 ≈ 1e-67 times 1.6e1 A
  EXPECT_LT(model.Current(60), 1e-60);
  // Just above the smallest normal double, the current is still there.
  const TExactModel deep({2, 1e13, 1e13, 10, 100, 2, 1});
  const double T = 2 / (kinetics::kBoltzmann * (708 + std::log(1.602176634e-19 * 1e11 * 1e13)));
  EXPECT_GT(deep.Current(T), std::numeric_limits<double>::min());
  EXPECT_NEAR(std::log(deep.Current(T)), -708, 1e-6);
  EXPECT_EQ(model.Currents(std::vector<double>{1, 60, 100000})[1], model.Current(60));
}

TEST(HeatingRateMethod, ExactFirstOrderPeaksGiveBackTheTrap) {
  for (const Trap& trap : kTraps) {
    SCOPED_TRACE(trap.name);
    std::vector<kinetics::TRatePeak> peaks;
    for (const double B : {0.5, 2.0, 10.0, 50.0}) {
      tsc::TTscParams params = trap.params;
      params.To = 1;
      params.B = B;
      peaks.push_back({kinetics::KelvinPerSecond(B), TExactModel(params).ExactPeak().Tm});
    }
    const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
    EXPECT_NEAR(estimate.Et / trap.params.Et, 1, 1e-8);
    EXPECT_NEAR(estimate.Vt / trap.params.Vt, 1, 1e-6);  // from an intercept far from the data
  }
}

// The heating-rate method's refusals with their messages: peaks that do not rise with the rate
// (rates swapped, or two curves at one rate) and a line that keeps no digits.
TEST(HeatingRateMethod, RefusesPeaksThatGiveNoTrap) {
  const std::string notRising =
      "加熱速度法の傾き ln(Tm²/β) 対 1/(kTm) が正になりません: ピーク温度は温度上昇率が上がる"
      "ほど高くなるはずです (温度上昇率の順序と単位を確かめてください)";
  struct TCase {
    const char* name;
    std::vector<kinetics::TRatePeak> peaks;
    std::string message;
  } const cases[] = {
      {"a peak that falls as the rate rises", {{0.1, 310}, {0.2, 300}}, notRising},
      {"two curves at one rate", {{0.1, 378.1}, {0.1, 385.2}}, notRising},
      {"three rates in reverse order", {{0.01, 390}, {0.1, 380}, {1, 360}}, notRising},
      {"one peak temperature at two rates",
       {{0.1, 300}, {0.2, 300}},
       "加熱速度法には ピーク温度の異なる 2 つ以上の温度上昇率が必要です"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      kinetics::HeatingRateMethod(c.peaks);
      ADD_FAILURE() << "estimated";
    } catch (const kinetics::EInputRefused& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Refusals, InputsThePhysicsCannotTake) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    tsc::TTscParams params;
    TModelOptions options;
    const char* message;
  } const cases[] = {
      {"To = 0", {0.8, 1e8, 1e13, 0, 400, 2, 1}, {}, "厳密解には 測定開始温度To > 0 K が必要です"},
      {"To NaN",
       {0.8, 1e8, 1e13, nan, 400, 2, 1},
       {},
       "厳密解には 測定開始温度To > 0 K が必要です"},
      {"Te < To",
       {0.8, 1e8, 1e13, 400, 200, 2, 1},
       {},
       "厳密解には 測定終了温度Te ≥ 測定開始温度To が必要です"},
      {"Te at 2^53",
       {0.8, 1e8, 1e13, 1, 9007199254740992.0, 2, 1},
       {},
       "厳密解には 測定終了温度Te < 9007199254740992 K が必要です"},
      {"B = 0",
       {0.8, 1e8, 1e13, 200, 400, 0, 1},
       {},
       "厳密解には 温度上昇率B > 0 K/min が必要です"},
      {"Et < 0",
       {-1, 1e8, 1e13, 200, 400, 2, 1},
       {},
       "厳密解には 活性化エネルギーEt > 0 eV が必要です"},
      {"Vt = 0", {0.8, 0, 1e13, 200, 400, 2, 1}, {}, "厳密解には 脱出周波数Vt > 0 Hz が必要です"},
      {"Nt = 0", {0.8, 1e8, 0, 200, 400, 2, 1}, {}, "厳密解には トラップ数Nt > 0 cm-2 が必要です"},
      {"s < 0", {0.8, 1e8, 1e13, 200, 400, 2, -1}, {}, "厳密解には 試料断面積s > 0 mm2 が必要です"},
      {"N = 0, second order",
       kDefault,
       {TOrder::Second, 1.5, 0.0},
       "厳密解には トラップ容量N > 0 cm-2 が必要です"},
      {"order 1",
       kDefault,
       {TOrder::General, 1, std::nullopt},
       "厳密解には 1 < 反応次数b ≤ 3 が必要です"},
      {"order above 3",
       kDefault,
       {TOrder::General, 3.0000001, std::nullopt},
       "厳密解には 1 < 反応次数b ≤ 3 が必要です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TExactModel model(c.params, c.options);
      ADD_FAILURE() << "not refused";
    } catch (const kinetics::EInputRefused& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  // A first-order model ignores the capacity and the order it does not use.
  EXPECT_NO_THROW(TExactModel(kDefault, {TOrder::First, 7, -1.0}));
}

TEST(Refusals, NoPeakAndTemperaturesBelowTheStart) {
  // The default trap scanned from 450 K: the current only falls.
  const TExactModel late({0.8, 1e8, 1e13, 450, 500, 2, 1});
  EXPECT_THROW(
      {
        try {
          late.ExactPeak();
        } catch (const kinetics::ENoPeak& error) {
          EXPECT_EQ(error.Message(), "厳密解のピークが 測定開始温度To より高温側にありません");
          throw;
        }
      },
      kinetics::ENoPeak);
  EXPECT_THROW(late.Current(449), kinetics::EInputRefused);
  EXPECT_THROW(kinetics::HeatingRateMethod(std::vector<kinetics::TRatePeak>{{0.1, 300}, {0.2, 300}}),
               kinetics::EInputRefused);
  // A peak that falls as the rate rises would need a negative Et.
  EXPECT_THROW(kinetics::HeatingRateMethod(std::vector<kinetics::TRatePeak>{{0.1, 310}, {0.2, 300}}),
               kinetics::EInputRefused);
}

}  // namespace
