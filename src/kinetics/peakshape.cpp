// The first-order peak's half maxima by a bracketed root search on its closed-form shape, and
// Chen's readings turned back into u by another, on ln u.
#include "kinetics/peakshape.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "kinetics/analysis_steps.h"
#include "kinetics/kinetics.h"

namespace kinetics {

namespace {

// Both searches stop within a few units in the last place of their variable.
constexpr int kBits = std::numeric_limits<double>::digits - 2;
constexpr std::uintmax_t kMostIterations = 200;

// ln(I/Im) of the first-order peak of u at T/Tm = 1 + d: written in d, not x, so that the narrow
// peaks of large u keep the digits of their widths.
long double LogShape(long double u, long double d) {
  const long double x = 1 + d;
  const long double rise = u * d / x;  // u·(1 − 1/x)
  return rise - u * (x * std::exp(rise) * ScaledE2(u / x) - ScaledE2(u));
}

// The root of LogShape(u, d) = −ln 2 between 0 and d on the side of outward (−1 or +1): the
// bracket grows from 2/u, past the half maximum of any u, until the current is below it.
double HalfMaximum(double u, double outward) {
  const long double half = -std::log(2.0L);
  const auto f = [&](double d) { return static_cast<double>(LogShape(u, d) - half); };
  // On the low side the shape reaches T = 0 at d = −1, where the current has long vanished.
  double far = outward * 2 / u;
  for (int grow = 0; grow < 100 && f(far) > 0; ++grow)
    far = outward < 0 ? std::max(1.5 * far, -0.999) : 1.5 * far;
  std::uintmax_t iterations = kMostIterations;
  const double near = outward * 1e-300;
  const auto [a, b] = outward < 0
                          ? boost::math::tools::toms748_solve(
                                f, far, near, f(far), f(near),
                                boost::math::tools::eps_tolerance<double>(kBits), iterations)
                          : boost::math::tools::toms748_solve(
                                f, near, far, f(near), f(far),
                                boost::math::tools::eps_tolerance<double>(kBits), iterations);
  return (a + b) / 2;
}

// Chen's three readings of a peak, in units of kTm.
enum class TWidth { Tau, Delta, Omega };

double ChenReading(const TChenEnergies& e, TWidth width) {
  switch (width) {
    case TWidth::Tau:
      return e.ETau;
    case TWidth::Delta:
      return e.EDelta;
    case TWidth::Omega:
      break;
  }
  return e.EOmega;
}

// Chen's reading of the first-order peak of u in units of kTm: his formulas at Tm = 1 K.
double FirstOrderReading(double u, TWidth width) {
  const TFirstOrderShape shape = FirstOrderShape(u);
  return ChenReading(ChenEnergies(1, 1 + shape.low, 1 + shape.high), width) / kBoltzmann;
}

// The u (kLeastShapeU to kMostShapeU) of the first-order peak Chen's formula reads as reading;
// empty when none does. His reading of a first-order peak is u within a few per cent, and grows
// with it.
std::optional<double> InvertReading(double reading, TWidth width) {
  if (!(reading > 0) || !std::isfinite(reading)) return std::nullopt;
  const auto f = [&](double v) { return FirstOrderReading(std::exp(v), width) - reading; };
  const double lo = std::log(kLeastShapeU), hi = std::log(kMostShapeU);
  const double fLo = f(lo), fHi = f(hi);
  if (!(fLo <= 0 && fHi >= 0)) return std::nullopt;
  if (fLo == 0) return kLeastShapeU;
  if (fHi == 0) return kMostShapeU;
  std::uintmax_t iterations = kMostIterations;
  const auto [a, b] = boost::math::tools::toms748_solve(
      f, lo, hi, fLo, fHi, boost::math::tools::eps_tolerance<double>(kBits), iterations);
  return std::exp((a + b) / 2);
}

}  // namespace

TFirstOrderShape FirstOrderShape(double u) { return {HalfMaximum(u, -1), HalfMaximum(u, +1)}; }

TShapeEnergies ShapeEnergies(double Tm, double T1, double T2) {
  const double kTm = kBoltzmann * Tm;
  const TChenEnergies chen = ChenEnergies(Tm, T1, T2);
  const auto energy = [&](TWidth width) -> std::optional<double> {
    const std::optional<double> u = InvertReading(ChenReading(chen, width) / kTm, width);
    if (!u) return std::nullopt;
    return *u * kTm;
  };
  return {energy(TWidth::Tau), energy(TWidth::Delta), energy(TWidth::Omega)};
}

TDepletion FirstOrderDepletion(double T, double Tm, double Et) {
  const long double uPeak = Et / (kBoltzmann * Tm);
  const long double z = Et / (kBoltzmann * T);
  const long double S = ScaledE2(z);
  // S′ = S − e^z·E1 and e^z·E1 = (1 − S)/z, from E2 = e^−z − z·E1.
  const long double slope = S - (1 - S) / z;
  TDepletion depletion;
  const long double value = uPeak * (T / Tm) * std::exp(uPeak - z) * S;
  depletion.value = static_cast<double>(value);
  depletion.dValueDE = static_cast<double>(value / Et * (1 + uPeak - z + z * slope / S));
  return depletion;
}

}  // namespace kinetics
