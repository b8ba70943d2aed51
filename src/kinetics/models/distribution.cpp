#include "kinetics/models/distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/toms748_solve.hpp>

namespace kinetics {

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
constexpr double kGaussianReach = 12;      // σ on each side of the centre
constexpr double kExponentialReach = 60;   // σ above Et
constexpr double kLowestLevel = 1e-6;      // eV: the Gaussian's range starts above 0
// At most 2^12 pieces: the integrand's rounding (about 1e-16 of it) is far below the tolerance,
// so this bound is never reached on a smooth band; it only stops a runaway on a pathological one.
constexpr unsigned kMaxDepth = 12;

long double Log(double value) { return std::log(static_cast<long double>(value)); }

}  // namespace

TDistributionModel::TDistributionModel(const tsc::TTscParams& params,
                                       const TDistributionOptions& options)
    : in_(DeriveInputs(params)), options_(options) {
  const double w = options.spread;
  if (!(w > 0) || !std::isfinite(w)) {
    throw EInputRefused(options.shape == TDistributionShape::Uniform
                            ? "厳密解には 分布の幅 w > 0 eV (有限) が必要です"
                            : "厳密解には 分布の幅 σ > 0 eV (有限) が必要です");
  }
  const double Et = in_.Et;
  switch (options.shape) {
    case TDistributionShape::Gaussian: {
      lo_ = std::max(Et - kGaussianReach * w, kLowestLevel);
      hi_ = Et + kGaussianReach * w;
      // The mass of the unit Gaussian between lo and hi.
      const long double root2 = std::sqrt(2.0L) * w;
      logMass_ = std::log((std::erf((hi_ - Et) / root2) - std::erf((lo_ - Et) / root2)) / 2);
      break;
    }
    case TDistributionShape::Exponential:
      lo_ = Et;
      hi_ = Et + kExponentialReach * w;
      logMass_ = std::log1p(-std::exp(-static_cast<long double>(kExponentialReach)));
      break;
    case TDistributionShape::Uniform:
      lo_ = Et;
      hi_ = Et + w;
      logMass_ = 0;
      break;
  }
  const long double logN0 = Log(params.Nt) + Log(params.s) + std::log(1e-2L);
  logPrefactor_ = std::log(static_cast<long double>(kElementaryCharge)) + logN0 + Log(in_.Vt);
  logRate_ = Log(in_.Vt) - std::log(KelvinPerSecond(static_cast<long double>(params.B)));
}

template <class TWeight>
double TDistributionModel::Integral(double T, const TWeight& weight) const {
  if (!(T >= in_.To)) throw EInputRefused("厳密解には T ≥ To が必要です");
  // Over the standardised level z = (E − Et)/w, whose density is smooth to the last bit however
  // narrow the band (E − Et would carry the rounding of E, 1e-16·Et/w, into the density).
  const double w = options_.spread, Et = in_.Et;
  const long double kT = kBoltzmann * static_cast<long double>(T);
  const auto density = [&](double z) -> long double {
    switch (options_.shape) {
      case TDistributionShape::Gaussian:
        return std::exp(-static_cast<long double>(z) * z / 2 - logMass_) /
               std::sqrt(2 * std::numbers::pi_v<long double>);
      case TDistributionShape::Exponential:
        return std::exp(-z - logMass_);
      case TDistributionShape::Uniform:
        break;
    }
    return 1;
  };
  const auto integrand = [&](double z) {
    const double E = Et + w * z;
    const long double depletion =
        T == in_.To ? 0.0L : std::exp(logRate_ + LogTemperatureIntegral(E, in_.To, T));
    const long double value = density(z) * std::exp(-(E - lo_) / kT - depletion);
    return static_cast<double>(value * weight(E));
  };
  return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
      integrand, (lo_ - Et) / w, (hi_ - Et) / w, kMaxDepth, kDistributionTolerance);
}

long double TDistributionModel::LogCurrent(double T) const {
  const double integral = Integral(T, [](double) { return 1.0L; });
  if (!(integral > 0)) return -kInfinity;
  return logPrefactor_ - lo_ / (kBoltzmann * static_cast<long double>(T)) + std::log(integral);
}

double TDistributionModel::Current(double T) const {
  return static_cast<double>(std::exp(LogCurrent(T)));
}

long double TDistributionModel::LogCarriersLeft(double T) const {
  // e^(−(E − lo)/kT) taken back out of the integrand.
  const long double kT = kBoltzmann * static_cast<long double>(T);
  const double left = Integral(T, [&](double E) { return std::exp((E - lo_) / kT); });
  return left > 0 ? std::log(static_cast<long double>(left)) : -kInfinity;
}

double TDistributionModel::Slope(double T) const {
  const long double kT = kBoltzmann * static_cast<long double>(T);
  return Integral(T, [&](double E) {
    return E / (kT * T) - std::exp(logRate_ - E / kT);
  });
}

TPeak TDistributionModel::ExactPeak() const {
  // The highest local maximum along rows 1 K apart from To to Te, and beyond Te while the current
  // still rises; then the zero of dI/dT between the rows on either side of it. A band's shallow
  // levels may empty first, so that the current falls from To before its main maximum: the
  // highest turn of the current, not the first one nor the start, is the peak.
  std::optional<double> best;
  double largest = 0, left = 0, right = 0;
  double beforeLast = in_.To, last = in_.To + 1;
  double beforeCurrent = Current(beforeLast), lastCurrent = Current(last);
  for (double T = last + 1;; T += 1) {
    if (!(T <= std::numeric_limits<double>::max())) break;
    const double now = Current(T);
    if (lastCurrent > beforeCurrent && lastCurrent >= now && (!best || lastCurrent > largest)) {
      best = last;
      largest = lastCurrent;
      left = beforeLast;
      right = T;
    }
    if (T >= in_.Te && now <= lastCurrent) break;
    beforeLast = last;
    beforeCurrent = lastCurrent;
    last = T;
    lastCurrent = now;
  }
  if (!best) {
    // No turn between rows: the current rises from To only if its slope says so, with its maximum
    // within the first kelvin.
    if (!(Slope(in_.To) > 0)) throw ENoPeak();
    left = in_.To;
    right = in_.To + 1;
  }
  std::uintmax_t iterations = 200;
  const auto [a, b] = boost::math::tools::toms748_solve(
      [this](double t) { return Slope(t); }, left, right,
      boost::math::tools::eps_tolerance<double>(), iterations);
  TPeak peak;
  peak.Tm = (a + b) / 2;
  peak.Im = Current(peak.Tm);
  return peak;
}

}  // namespace kinetics
