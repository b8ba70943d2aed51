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
constexpr double kGaussianReach = 12;     // σ on each side of the centre
constexpr double kExponentialReach = 60;  // σ above Et
constexpr double kLowestLevel = 1e-6;     // eV: the Gaussian's range starts above 0
// At most 2^12 pieces: the integrand's rounding (about 1e-16 of it) is far below the tolerance,
// so this bound is never reached on a smooth band; it only stops a runaway on a pathological one.
constexpr unsigned kMaxDepth = 12;

long double Log(double value) { return std::log(static_cast<long double>(value)); }

}  // namespace

TDistributionModel::TDistributionModel(const tsc::TTscParams& params,
                                       const TDistributionOptions& options)
    : in_(DeriveInputs(params)), options_(options) {
  // The orders' own checks take Et, Vt > 0; these models' logarithms need them finite too.
  if (!std::isfinite(in_.Et) || !std::isfinite(in_.Vt))
    throw EInputRefused("厳密解には 有限の Et と Vt が必要です");
  const double w = options.spread;
  if (!(w > 0) || !std::isfinite(w)) {
    throw EInputRefused(options.shape == TDistributionShape::Uniform
                            ? "厳密解には 分布の幅 w > 0 eV (有限) が必要です"
                            : "厳密解には 分布の幅 σ > 0 eV (有限) が必要です");
  }
  const double Et = in_.Et;
  switch (options.shape) {
    case TDistributionShape::Gaussian:
      lo_ = std::max(Et - kGaussianReach * w, kLowestLevel);
      hi_ = Et + kGaussianReach * w;
      break;
    case TDistributionShape::Exponential:
      lo_ = Et;
      hi_ = Et + kExponentialReach * w;
      break;
    case TDistributionShape::Uniform:
      lo_ = Et;
      hi_ = Et + w;
      break;
  }
  zLo_ = (lo_ - Et) / w;
  zHi_ = (hi_ - Et) / w;
  // A band the doubles cannot hold: Et beyond the range, a width lost against Et, or a Gaussian
  // lying wholly below its lowest level.
  if (!std::isfinite(hi_) || !(hi_ > lo_) || !(zHi_ > zLo_) || !std::isfinite(zHi_ - zLo_))
    throw EInputRefused("厳密解には 有限で幅のある分布のエネルギー範囲 (Et と幅) が必要です");
  // The density's mass over the levels integrated, zLo to zHi as the doubles hold them (a width
  // near Et's last bits is rounded there), so that the carriers it holds are n0 exactly.
  switch (options.shape) {
    case TDistributionShape::Gaussian: {
      const long double root2 = std::sqrt(2.0L);
      logMass_ = std::log((std::erf(zHi_ / root2) - std::erf(zLo_ / root2)) / 2);
      break;
    }
    case TDistributionShape::Exponential:
      logMass_ = -static_cast<long double>(zLo_) + std::log(-std::expm1(-(zHi_ - zLo_)));
      break;
    case TDistributionShape::Uniform:
      logMass_ = std::log(static_cast<long double>(zHi_) - zLo_);
      break;
  }
  const long double logN0 = Log(params.Nt) + Log(params.s) + std::log(1e-2L);
  logPrefactor_ = std::log(static_cast<long double>(kElementaryCharge)) + logN0 + Log(in_.Vt);
  logRate_ = Log(in_.Vt) - std::log(KelvinPerSecond(static_cast<long double>(params.B)));
}

template <class TWeight>
double TDistributionModel::Integral(double T, const TWeight& weight, bool emitted) const {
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
    return std::exp(-logMass_);
  };
  const auto integrand = [&](double z) {
    const double E = Et + w * z;
    const long double depletion =
        T == in_.To ? 0.0L : std::exp(logRate_ + LogTemperatureIntegral(E, in_.To, T));
    const long double emission = emitted ? -(E - lo_) / kT : 0.0L;
    return static_cast<double>(density(z) * std::exp(emission - depletion) * weight(E));
  };
  return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
      integrand, zLo_, zHi_, kMaxDepth, kDistributionTolerance);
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
  // Without the emission factor e^(−(E − lo)/kT): only the levels' fill.
  const double left = Integral(
      T, [](double) { return 1.0L; }, false);
  return left > 0 ? std::log(static_cast<long double>(left)) : -kInfinity;
}

double TDistributionModel::Slope(double T) const {
  const long double kT = kBoltzmann * static_cast<long double>(T);
  return Integral(T, [&](double E) { return E / (kT * T) - std::exp(logRate_ - E / kT); });
}

TPeak TDistributionModel::ExactPeak() const {
  // The highest local maximum along temperatures kPeakStep·T apart from To to Te, and beyond Te
  // while the current still rises; then the zero of dI/dT between the samples on either side of
  // it. A band's shallow levels may empty first, so that the current falls from To before its
  // main maximum: the highest turn of the current, not the first one nor the start, is the peak.
  // Steps in proportion to T keep the search bounded (some 10^4 samples from 1 K to 10^7 K) and
  // still put some thirty samples in a peak's half width (at least 0.06·Tm for any trap).
  constexpr double kPeakStep = 2e-3;
  const auto next = [](double T) { return T + kPeakStep * T; };
  // Compared in logarithms: a deep band's current lies below the double range long before its
  // peak.
  std::optional<double> best;
  long double largest = 0;
  double left = 0, right = 0;
  double beforeLast = in_.To, last = next(in_.To);
  long double beforeCurrent = LogCurrent(beforeLast), lastCurrent = LogCurrent(last);
  for (double T = next(last);; T = next(T)) {
    if (!(T <= std::numeric_limits<double>::max())) break;
    const long double now = LogCurrent(T);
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
    // No turn between samples: the current rises from To only if its slope says so, with its
    // maximum before the first sample.
    left = in_.To;
    right = next(in_.To);
  }
  const double slopeLeft = Slope(left), slopeRight = Slope(right);
  if (!(slopeLeft > 0)) {
    if (!best) throw ENoPeak();
    // The samples' turn without a sign change of the summed slope (a flat top the quadrature
    // cannot resolve): the best sample stands for the peak.
    return TPeak{*best, Current(*best)};
  }
  if (!(slopeRight <= 0)) {
    if (!best) throw ENoPeak();
    return TPeak{*best, Current(*best)};
  }
  std::uintmax_t iterations = 200;
  const auto [a, b] = boost::math::tools::toms748_solve(
      [this](double t) { return Slope(t); }, left, right, slopeLeft, slopeRight,
      boost::math::tools::eps_tolerance<double>(), iterations);
  TPeak peak;
  peak.Tm = (a + b) / 2;
  peak.Im = Current(peak.Tm);
  return peak;
}

}  // namespace kinetics
