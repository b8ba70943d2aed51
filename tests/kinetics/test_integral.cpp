// The temperature integral against adaptive Gauss–Kronrod quadrature in long double, an
// independent method: it never uses the exponential integral nor the continued fraction.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "kinetics/kinetics.h"

namespace {

using Kronrod = boost::math::quadrature::gauss_kronrod<long double, 61>;

// e^x·E2(x) = ∫_0^∞ e^−w·(x/(x+w))² dw / x: smooth on the scale of w ~ 1 whatever x is.
long double ReferenceScaledE2(long double x) {
  const long double integral = Kronrod::integrate(
      [x](long double w) { return std::exp(-w) * (x / (x + w)) * (x / (x + w)); }, 0.0L,
      std::numeric_limits<long double>::infinity(), 12, 1e-17L);
  return integral / x;
}

// ln F(T): F(T)·e^(Et/kT) = ∫_To^T exp(−a(T − t)/(tT)) dt, an integrand in [0, 1] that neither
// underflows at the end that matters nor cancels.
long double ReferenceLogIntegral(double Et, double To, double T) {
  const long double a = static_cast<long double>(Et) / kinetics::kBoltzmann;
  const long double scaled = Kronrod::integrate(
      [a, T](long double t) { return std::exp(-a * (T - t) / (t * T)); }, To, T, 15, 1e-17L);
  return std::log(scaled) - a / T;
}

TEST(TemperatureIntegral, ScaledE2AgreesWithQuadratureFromSmallToHugeArguments) {
  for (const long double x : {1e-3L, 0.01L, 0.1L, 0.5L, 0.999L, 1.0L, 1.001L, 2.0L, 7.5L, 40.0L,
                              300.0L, 1e3L, 1e4L, 1e5L, 1e9L}) {
    SCOPED_TRACE(static_cast<double>(x));
    const long double reference = ReferenceScaledE2(x);
    EXPECT_LT(std::fabs(kinetics::ScaledE2(x) / reference - 1), 1e-15L);
  }
}

// Et/kT from about 0.06 to 1.2e5, wide and very narrow spans, spans that start at the peak of
// the integrand's cancellation (T just above To). Relative error of F below 1e-12: in logarithms,
// an absolute error below 1e-12.
TEST(TemperatureIntegral, AgreesWithQuadratureOverTheRangeOfTraps) {
  struct Case {
    const char* name;
    double Et, To, T;
  } const cases[] = {
      {"default trap, default range", 0.8, 200, 400},
      {"default trap, first row after To", 0.8, 200, 201},
      {"default trap, a millikelvin after To", 0.8, 200, 200.001},
      {"default trap, a nanokelvin after To", 0.8, 200, 200.000000001},
      {"default trap from 1 K to 10^5 K", 0.8, 1, 100000},
      {"shallow trap, Et/kT near 0.1", 0.05, 5000, 6000},
      {"shallow trap, Et/kT near 0.06, one kelvin", 0.05, 9999, 10000},
      {"shallow trap, cold", 0.05, 1, 30},
      {"deep trap, Et/kT near 1e5", 2, 0.2, 0.25},
      {"deep trap, Et/kT near 1e5, tiny span", 2, 0.2, 0.2000001},
      {"deep trap, hot", 2, 300, 900},
      {"deep trap, one kelvin", 2, 700, 701},
      {"span across the switch to quadrature", 0.8, 300, 330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long double reference = ReferenceLogIntegral(c.Et, c.To, c.T);
    EXPECT_LT(std::fabs(kinetics::LogTemperatureIntegral(c.Et, c.To, c.T) - reference), 1e-12L);
  }
}

TEST(TemperatureIntegral, EdgesOfTheRange) {
  // Nothing to integrate at To itself.
  EXPECT_EQ(kinetics::LogTemperatureIntegral(0.8, 200, 200),
            -std::numeric_limits<long double>::infinity());
  EXPECT_EQ(kinetics::TemperatureIntegral(0.8, 200, 200), 0.0);
  // e^−116000 lies below even the long double range; its logarithm is still exact.
  const long double logF = kinetics::LogTemperatureIntegral(2, 0.2, 0.25);
  EXPECT_TRUE(std::isfinite(logF));
  EXPECT_EQ(kinetics::TemperatureIntegral(2, 0.2, 0.25), 0.0);
  // In the double range, F is the exponential of its logarithm.
  EXPECT_NEAR(kinetics::TemperatureIntegral(0.8, 200, 400) /
                  static_cast<double>(std::exp(ReferenceLogIntegral(0.8, 200, 400))),
              1, 1e-12);
}

}  // namespace
