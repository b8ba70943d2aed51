// Continuous distributions of first-order levels: against a 30-digit sum of the levels' exact
// currents (peak and currents), their narrow limit in the single level, the carriers they hold,
// and the refusals.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kinetics/kinetics.h"
#include "kinetics/models/distribution.h"
#include "reference_distributions.h"

namespace {

using kinetics::TDistributionModel;
using kinetics::TDistributionShape;

// The reference's levels: E = 1 eV, s = 1e12 Hz, β = 1 K/s (60 K/min), To = 300 K, n0 = 1e8.
const tsc::TTscParams kLevels{1.0, 1e12, 1e10, 300, 700, 60, 1};
constexpr double kCarriers = 1e8;

TEST(DistributionModel, AgreesWithTheSummedLevels) {
  for (const reference::TDistributionCase& c : reference::kDistributionCases) {
    SCOPED_TRACE(c.name);
    const TDistributionModel model(kLevels, {c.shape, c.spread});
    const double q = kinetics::kElementaryCharge * kCarriers;
    const kinetics::TPeak peak = model.ExactPeak();
    EXPECT_NEAR(peak.Tm, c.Tm, 1e-11 * c.Tm);
    EXPECT_NEAR(peak.Im, q * c.ImPerCarrier, 1e-10 * q * c.ImPerCarrier);
    for (const auto& point : c.points) {
      SCOPED_TRACE(point.T);
      EXPECT_NEAR(model.Current(point.T), q * point.currentPerCarrier,
                  1e-10 * q * point.currentPerCarrier);
    }
  }
}

// A narrow band is its centre's single level; every band holds all its carriers at To and loses
// them as it heats, never a NaN.
TEST(DistributionModel, NarrowBandsAreOneLevelAndCarriersAreKept) {
  const kinetics::TExactModel single(kLevels);
  for (const TDistributionShape shape :
       {TDistributionShape::Gaussian, TDistributionShape::Exponential, TDistributionShape::Uniform}) {
    SCOPED_TRACE(static_cast<int>(shape));
    const TDistributionModel narrow(kLevels, {shape, 1e-7});
    const TDistributionModel wide(kLevels, {shape, 0.2});
    EXPECT_NEAR(narrow.ExactPeak().Tm, single.ExactPeak().Tm, 1e-3);
    EXPECT_NEAR(static_cast<double>(wide.LogCarriersLeft(kLevels.To)), 0, 1e-10);
    long double previous = 0;
    for (double T = kLevels.To; T <= kLevels.Te; T += 13) {
      const double current = wide.Current(T);
      ASSERT_TRUE(std::isfinite(current) && current >= 0) << T;
      const long double left = wide.LogCarriersLeft(T);
      ASSERT_LE(left, previous + 1e-12) << T;
      previous = left;
    }
  }
}

// A spread that is not positive and finite, and a band the doubles cannot hold.
TEST(DistributionModel, RefusesASpreadThatIsNotPositive) {
  tsc::TTscParams huge = kLevels;
  huge.Et = std::numeric_limits<double>::infinity();
  EXPECT_THROW(TDistributionModel(huge, {TDistributionShape::Exponential, 0.05}),
               kinetics::EInputRefused);
  huge.Et = 1e300;  // a width of 0.05 eV is lost against it
  EXPECT_THROW(TDistributionModel(huge, {TDistributionShape::Uniform, 0.05}),
               kinetics::EInputRefused);
  for (const double spread : {0.0, -0.1, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(spread);
    EXPECT_THROW(TDistributionModel(kLevels, {TDistributionShape::Gaussian, spread}),
                 kinetics::EInputRefused);
    EXPECT_THROW(TDistributionModel(kLevels, {TDistributionShape::Uniform, spread}),
                 kinetics::EInputRefused);
  }
}

}  // namespace
