// OTOR and mixed order: against a 40-digit integration of their rate equations (peak, half
// maxima, carriers left and currents), their limits in first and second order, continuity through
// R = 1, the whole temperature range without a NaN, and the refusals.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <boost/math/tools/toms748_solve.hpp>

#include "kinetics/kinetics.h"
#include "kinetics/models/mixedorder.h"
#include "kinetics/models/otor.h"
#include "reference_otor_mixed.h"

namespace {

using kinetics::TMixedOrderModel;
using kinetics::TMixedOrderOptions;
using kinetics::TOtorModel;
using kinetics::TOtorOptions;

// The reference's trap: E = 1 eV, s = 1e12 Hz, β = 1 K/s (60 K/min), To = 300 K, n0 = Nt·s/100
// carriers = 1e8, filled to half the capacity.
const tsc::TTscParams kTrap{1.0, 1e12, 1e10, 300, 600, 60, 1};
constexpr double kCapacity = 2e10;
constexpr double kCarriers = 1e8;

// Where the current falls through a share of its maximum on one side of the peak.
template <class Model>
double Crossing(const Model& model, double level, double from, double to) {
  std::uintmax_t iterations = 200;
  const auto [left, right] = boost::math::tools::toms748_solve(
      [&](double T) { return model.Current(T) - level; }, from, to,
      boost::math::tools::eps_tolerance<double>(), iterations);
  return (left + right) / 2;
}

template <class Model>
void ExpectReference(const Model& model, const reference::TLambertCase& c) {
  const kinetics::TPeak peak = model.ExactPeak();
  EXPECT_NEAR(peak.Tm, c.Tm, 1e-12 * c.Tm);
  const double q = kinetics::kElementaryCharge * kCarriers;
  EXPECT_NEAR(peak.Im, q * c.ImPerCarrier, 1e-12 * q * c.ImPerCarrier);
  EXPECT_NEAR(Crossing(model, peak.Im / 2, kTrap.To, peak.Tm), c.T1, 1e-12 * c.T1);
  EXPECT_NEAR(Crossing(model, peak.Im / 2, peak.Tm, kTrap.Te), c.T2, 1e-12 * c.T2);
  for (const auto& point : c.points) {
    SCOPED_TRACE(point.T);
    const double left = std::exp(static_cast<double>(model.LogCarriersLeft(point.T)));
    EXPECT_NEAR(left, point.carriersLeft, 1e-13 * point.carriersLeft);
    const double current = model.Current(point.T);
    EXPECT_NEAR(current, q * point.currentPerCarrier, 1e-12 * q * point.currentPerCarrier);
  }
}

TEST(OtorModel, AgreesWithTheIntegratedRateEquation) {
  for (const reference::TLambertCase& c : reference::kOtorCases) {
    SCOPED_TRACE(c.name);
    ExpectReference(TOtorModel(kTrap, {c.parameter, kCapacity}), c);
  }
}

TEST(MixedOrderModel, AgreesWithTheIntegratedRateEquation) {
  for (const reference::TLambertCase& c : reference::kMixedCases) {
    SCOPED_TRACE(c.name);
    ExpectReference(TMixedOrderModel(kTrap, {c.parameter, kCapacity}), c);
  }
}

// Relative difference of two currents, 0 where both are 0.
double Apart(double a, double b) { return a == b ? 0 : std::abs(a - b) / std::max(a, b); }

// R → 0 is first order, R = 1 second order; α → 0 first order, α → 1 second order (both with
// the capacity N); neighbouring R across 1 give neighbouring currents, with no hole or pole. The
// first-order limits hold while the carriers left outnumber the retrapping term R·N (OTOR) or the
// first order's own conditioning allows (its ln I is −s·F/β there): to a thousandth of n0.
TEST(LambertModels, LimitsAreFirstAndSecondOrder) {
  const kinetics::TExactModel first(kTrap);
  const kinetics::TExactModel second(kTrap, {kinetics::TOrder::Second, 2, kCapacity});
  const TOtorModel retrapFree(kTrap, {1e-12, kCapacity}), equal(kTrap, {1, kCapacity});
  const TMixedOrderModel noDeep(kTrap, {1 - 1e-9, kCapacity}), deep(kTrap, {1e-9, kCapacity});
  for (double T = kTrap.To; T <= kTrap.Te; T += 7) {
    SCOPED_TRACE(T);
    if (first.LogCarriersLeft(T) > std::log(1e-3)) {
      EXPECT_LT(Apart(retrapFree.Current(T), first.Current(T)), 1e-6);
      EXPECT_LT(Apart(deep.Current(T), first.Current(T)), 1e-6);
    }
    EXPECT_LT(Apart(equal.Current(T), second.Current(T)), 1e-13);
    EXPECT_LT(Apart(noDeep.Current(T), second.Current(T)), 1e-6);
    for (const double dR : {1e-15, 1e-12, 1e-9, 1e-6}) {
      const double below = TOtorModel(kTrap, {1 - dR, kCapacity}).Current(T);
      const double above = TOtorModel(kTrap, {1 + dR, kCapacity}).Current(T);
      EXPECT_LT(Apart(below, equal.Current(T)), 10 * dR + 1e-14) << dR;
      EXPECT_LT(Apart(above, equal.Current(T)), 10 * dR + 1e-14) << dR;
    }
  }
}

// From 1 K to far beyond the peak, at every parameter's extremes, with the traps filled to half
// their capacity and full (where R → ∞ takes c = (n0/N)·(1 − R)/R to −1, and 1 + c to 1/R): a
// current that is never NaN (0 once below the double range) and a carrier share in [0, 1].
TEST(LambertModels, NoNanOverTheWholeRange) {
  const double shares[] = {1e-300, 1e-12, 1e-4, 0.5, 0.96, 1 - 1e-12, 1 + 1e-12, 2, 1e6, 1e300};
  const tsc::TTscParams wide{1.0, 1e12, 1e10, 1, 1e6, 60, 1};
  for (const double capacity : {kCapacity, wide.Nt}) {
    for (const double p : shares) {
      SCOPED_TRACE(testing::Message() << "N " << capacity << ", R or α " << p);
      const TOtorModel otor(wide, {p, capacity});
      const std::optional<TMixedOrderModel> mixed =
          p < 1 ? std::optional<TMixedOrderModel>(std::in_place, wide,
                                                  TMixedOrderOptions{p, capacity})
                : std::nullopt;
      for (double T = wide.To; T <= wide.Te; T *= 1.07) {
        const double current = otor.Current(T);
        ASSERT_TRUE(std::isfinite(current) && current >= 0) << T;
        const long double left = otor.LogCarriersLeft(T);
        ASSERT_TRUE(left <= 0 && !std::isnan(left)) << T;
        if (mixed) {
          ASSERT_TRUE(std::isfinite(mixed->Current(T)) && mixed->Current(T) >= 0) << T;
          const long double mixedLeft = mixed->LogCarriersLeft(T);
          ASSERT_TRUE(mixedLeft <= 0 && !std::isnan(mixedLeft)) << T;
        }
      }
    }
  }
}

TEST(LambertModels, RefusesParametersOutsideTheirDomains) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double R : {0.0, -1.0, nan, inf}) {
    SCOPED_TRACE(R);
    EXPECT_THROW(TOtorModel(kTrap, {R, kCapacity}), kinetics::EInputRefused);
  }
  EXPECT_THROW(TOtorModel(kTrap, {0.5, kTrap.Nt / 2}), kinetics::EInputRefused);
  for (const double alpha : {0.0, 1.0, -0.5, 1.5, nan}) {
    SCOPED_TRACE(alpha);
    EXPECT_THROW(TMixedOrderModel(kTrap, {alpha, kCapacity}), kinetics::EInputRefused);
  }
  tsc::TTscParams boundless = kTrap;
  boundless.Et = inf;
  EXPECT_THROW(TOtorModel(boundless, {0.5, kCapacity}), kinetics::EInputRefused);
  EXPECT_THROW(TMixedOrderModel(boundless, {0.5, kCapacity}), kinetics::EInputRefused);
  tsc::TTscParams cold = kTrap;
  cold.To = 0;
  EXPECT_THROW(TOtorModel(cold, {0.5, kCapacity}), kinetics::EInputRefused);
  EXPECT_THROW(TMixedOrderModel(cold, {0.5, kCapacity}), kinetics::EInputRefused);
  EXPECT_THROW((void)TOtorModel(kTrap, {0.5, kCapacity}).Current(kTrap.To - 1),
               kinetics::EInputRefused);
}

}  // namespace
