// The exact first-order shape against the 50-digit reference, the shape energies it gives back,
// the depletion against the exact model's own carriers, and the initial rise with and without it.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/analysis_steps.h"
#include "kinetics/kinetics.h"
#include "kinetics/peakshape.h"
#include "reference_first_order.h"

namespace {

using data::TCurvePoint;

struct TTrapCase {
  const char* name;
  tsc::TTscParams params;  // Et, Vt, Nt, To, Te, B, s
};

// Et from 0.3 to 2 eV, Vt from 1e6 to 1e16 Hz and rates from 0.1 to 100 K/min: Et/kTm from 17
// to 42 and Chen's shape energies off by up to 5 % among them. Each range holds the whole peak.
const TTrapCase kTraps[] = {
    {"0.3 eV, 1e8 Hz, 2 K/min", {0.3, 1e8, 1e13, 100, 200, 2, 1}},
    {"0.5 eV, 1e6 Hz, 0.1 K/min", {0.5, 1e6, 1e13, 200, 330, 0.1, 1}},
    {"0.5 eV, 1e12 Hz, 20 K/min", {0.5, 1e12, 1e13, 150, 230, 20, 1}},
    {"0.8 eV, 1e13 Hz, 0.5 K/min", {0.8, 1e13, 1e13, 200, 300, 0.5, 1}},
    {"1.2 eV, 1e10 Hz, 2 K/min", {1.2, 1e10, 1e13, 380, 560, 2, 1}},
    {"2 eV, 1e16 Hz, 100 K/min", {2, 1e16, 1e13, 480, 700, 100, 1}},
};

// The exact peak and half maxima of each trap, in doubles.
struct TExactShape {
  double Tm, T1, T2;
};

TExactShape Reference(const tsc::TTscParams& params) {
  const reference::TFirstOrder exact(params);
  const auto [T1, T2] = exact.HalfMaxima();
  return {static_cast<double>(exact.PeakTemperature()), static_cast<double>(T1),
          static_cast<double>(T2)};
}

// The half maxima of the closed-form shape are the reference's to rounding, and each width gives
// Et back to far below any measured curve's error; Chen's formulas, for contrast, are off by
// more than 0.5 % in several of these cases.
TEST(PeakShape, FirstOrderWidthsGiveTheirEnergyBack) {
  int chenOff = 0;
  for (const TTrapCase& c : kTraps) {
    SCOPED_TRACE(c.name);
    const TExactShape exact = Reference(c.params);
    const double u = c.params.Et / (kinetics::kBoltzmann * exact.Tm);
    const kinetics::TFirstOrderShape shape = kinetics::FirstOrderShape(u);
    EXPECT_NEAR(exact.Tm * (1 + shape.low), exact.T1, 1e-10 * exact.Tm);
    EXPECT_NEAR(exact.Tm * (1 + shape.high), exact.T2, 1e-10 * exact.Tm);
    const kinetics::TShapeEnergies energies = kinetics::ShapeEnergies(exact.Tm, exact.T1, exact.T2);
    for (const auto& energy : {energies.ETau, energies.EDelta, energies.EOmega}) {
      ASSERT_TRUE(energy);
      EXPECT_NEAR(*energy, c.params.Et, 1e-8 * c.params.Et);
    }
    const kinetics::TChenEnergies chen = kinetics::ChenEnergies(exact.Tm, exact.T1, exact.T2);
    for (const double energy : {chen.ETau, chen.EDelta, chen.EOmega})
      if (std::abs(energy / c.params.Et - 1) > 0.005) ++chenOff;
  }
  EXPECT_GE(chenOff, 3);
}

// A peak wider or narrower than any first-order peak of 3 ≤ Et/kTm ≤ 10^4 has no shape energy;
// one just inside both ends has them.
TEST(PeakShape, WidthsNoFirstOrderPeakHasGiveNoEnergy) {
  struct TCase {
    const char* name;
    double Tm, T1, T2;
  } const outside[] = {
      {"a full width of 1.2·Tm", 100, 40, 160},
      {"a full width of 1e-5·Tm", 1e4, 1e4 - 0.06, 1e4 + 0.04},
  };
  for (const TCase& c : outside) {
    SCOPED_TRACE(c.name);
    const kinetics::TShapeEnergies e = kinetics::ShapeEnergies(c.Tm, c.T1, c.T2);
    EXPECT_FALSE(e.ETau || e.EDelta || e.EOmega);
  }
  for (const double u : {3.5, 9000.0}) {
    SCOPED_TRACE(u);
    const kinetics::TFirstOrderShape shape = kinetics::FirstOrderShape(u);
    const double Tm = 100;
    const kinetics::TShapeEnergies e =
        kinetics::ShapeEnergies(Tm, Tm * (1 + shape.low), Tm * (1 + shape.high));
    for (const auto& energy : {e.ETau, e.EDelta, e.EOmega}) {
      ASSERT_TRUE(energy);
      EXPECT_NEAR(*energy / (u * kinetics::kBoltzmann * Tm), 1, 1e-9);
    }
  }
}

// On a second-order peak each energy is Chen's reading corrected by his formula's first-order
// error, which his second-order error mostly shares: within 1 % of Et, where his own readings
// of these peaks are off by up to 3.7 %.
TEST(PeakShape, SecondOrderPeaksWithinOnePercent) {
  for (const TTrapCase& c : kTraps) {
    SCOPED_TRACE(c.name);
    tsc::TTscParams params = c.params;
    params.Te = params.To + 3 * (params.Te - params.To);
    const std::vector<TCurvePoint> curve = kinetics::CurveOf(
        kinetics::TExactModel(params, {kinetics::TOrder::Second, 1.5, {}}).ScanRows());
    const kinetics::TPeakAnalysis a =
        kinetics::AnalyzePeak(curve, kinetics::KelvinPerSecond(params.B));
    ASSERT_TRUE(a.muG.value);
    EXPECT_NEAR(*a.muG.value, 0.52, 0.015);
    for (const kinetics::TFigure* energy : {&a.ETau, &a.EDelta, &a.EOmega}) {
      ASSERT_TRUE(energy->value) << energy->missing;
      EXPECT_NEAR(*energy->value / params.Et, 1, 0.01);
    }
  }
}

// The depletion is the exact model's −ln(n/n0) up to its value at the scan's start, and its slope
// in Et the central difference of it.
TEST(PeakShape, DepletionIsTheCarriersReleased) {
  for (const TTrapCase& c : kTraps) {
    SCOPED_TRACE(c.name);
    const kinetics::TExactModel model(c.params);
    const double Tm = model.ExactPeak().Tm;
    const double Et = c.params.Et;
    const double start = kinetics::FirstOrderDepletion(c.params.To, Tm, Et).value;
    for (const double share : {0.9, 0.95, 1.0, 1.05}) {
      const double T = share * Tm;
      const kinetics::TDepletion d = kinetics::FirstOrderDepletion(T, Tm, Et);
      EXPECT_NEAR(d.value - start, -static_cast<double>(model.LogCarriersLeft(T)), 1e-11 * d.value);
      const double h = 1e-6 * Et;
      const double slope = (kinetics::FirstOrderDepletion(T, Tm, Et + h).value -
                            kinetics::FirstOrderDepletion(T, Tm, Et - h).value) /
                           (2 * h);
      EXPECT_NEAR(d.dValueDE, slope, 1e-6 * std::abs(slope));
    }
  }
}

// On exact first-order rows the plain line of ln I is 0.2 % to 1 % low, the depleted one exact.
TEST(PeakShape, InitialRiseWithTheDepletionAdded) {
  for (const TTrapCase& c : kTraps) {
    SCOPED_TRACE(c.name);
    const kinetics::TExactModel model(c.params);
    const std::vector<TCurvePoint> curve = kinetics::CurveOf(model.ScanRows());
    const std::size_t top = kinetics::LargestPoint(curve);
    const kinetics::TPeak peak = model.ExactPeak();
    const kinetics::TFigure plain = kinetics::InitialRise(curve, top, peak.Im);
    const kinetics::TFigure depleted = kinetics::DepletedInitialRise(curve, top, peak.Tm, peak.Im);
    ASSERT_TRUE(plain.value && depleted.value);
    EXPECT_LT(*plain.value / c.params.Et, 0.999);
    EXPECT_NEAR(*depleted.value / c.params.Et, 1, 1e-9);
  }
}

}  // namespace
