#include "kinetics/models/otor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <boost/math/tools/toms748_solve.hpp>

#include "kinetics/models/lambert.h"

namespace kinetics {

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

long double Log(double value) { return std::log(static_cast<long double>(value)); }

// e^v − 1 − v for v ≥ 0 without the cancellation of its terms near 0 (the series while v < 0.5,
// each term under 1/k! of the first).
long double ExpMinusOneMinus(long double v) {
  if (v >= 0.5L) return std::expm1(v) - v;
  long double term = v * v / 2, sum = 0;
  for (int k = 3; term > std::numeric_limits<long double>::epsilon() * sum / 4; ++k) {
    sum += term;
    term *= v / k;
  }
  return sum;
}

// ln(e^v − 1 + c·v), the left side of the share's equation in logarithms (v > 0, c > −1), given
// 1 + c apart: at a strong retrapping and full traps c rounds to −1 while 1 + c = 1/R does not.
// Below v = 40 it is ln((1 + c)·v) + ln(1 + (e^v − 1 − v)/((1 + c)·v)), so that neither the
// product (1e-300 · 1e-4400) nor the sum underflows.
long double LogShareSide(long double v, long double c, long double onePlusC) {
  if (v < 40)
    return std::log(onePlusC) + std::log(v) + std::log1p(ExpMinusOneMinus(v) / v / onePlusC);
  return v + std::log1p((c * v - 1) * std::exp(-v));
}

}  // namespace

TOtorModel::TOtorModel(const tsc::TTscParams& params, const TOtorOptions& options)
    : in_(DeriveInputs(params, {TOrder::Second, 2, options.capacity})),
      logF_(in_.Et, in_.To),
      R_(options.R) {
  // The orders' own checks take Et, Vt > 0; these models' logarithms need them finite too.
  if (!std::isfinite(in_.Et) || !std::isfinite(in_.Vt))
    throw EInputRefused("厳密解には 有限の Et と Vt が必要です");
  if (!(R_ > 0) || !std::isfinite(R_))
    throw EInputRefused("厳密解には 再捕獲比R > 0 (有限) が必要です");
  const double capacity = options.capacity.value_or(params.Nt);
  if (!(capacity >= params.Nt)) throw EInputRefused("厳密解には トラップ容量N ≥ Nt が必要です");
  a_ = static_cast<long double>(in_.Et) / kBoltzmann;
  // n0/N = Nt/N (the area cancels); n0 from logarithms, as Nt·s may lie beyond the double range.
  const long double logFill = Log(params.Nt) - Log(capacity);
  const long double logN0 = Log(params.Nt) + Log(params.s) + std::log(1e-2L);
  const long double logR = Log(R_);
  const long double fill = std::exp(logFill), R = R_;
  c_ = fill * (1 - R) / R;
  // 1 + c = (n0/N + R·(1 − n0/N))/R, never a difference of near-equal numbers.
  onePlusC_ = (fill + R * (1 - fill)) / R;
  logOnePlusC_ = std::log(onePlusC_);
  logKScale_ =
      logFill + Log(in_.Vt) - logR - std::log(KelvinPerSecond(static_cast<long double>(params.B)));
  logPrefactor_ =
      std::log(static_cast<long double>(kElementaryCharge)) + Log(in_.Vt) + logN0 + logFill - logR;
}

long double TOtorModel::LogShare(long double logF) const {
  const long double logK = LogK(logF);
  const long double K = std::exp(logK);
  if (!(K > 0)) return K;  // at To, or a K below every long double: nothing has left yet
  // While K ≪ (1 + c)², (1 + c)·v + v²/2 + … = K is v = K/(1 + c) to below 1e-20: taken as it is,
  // where a bracket would sink among the long double's subnormals.
  if (logK < 2 * logOnePlusC_ - 46) return std::exp(logK - logOnePlusC_);
  // Brackets of the root v = ln u of e^v − 1 + c·v = K. For c ≥ 0 both terms are positive: at the
  // root e^v − 1 ≤ K and c·v ≤ K, and one of them is at least K/2. For −1 < c < 0, e^v − 1 ≥ K at
  // the root, while e^v − 1 + c·v ≥ (1 + c)·v, and ≥ e^v/2 ≥ 1 + K once v ≥ max(2.5,
  // ln 2 + ln(1 + K)). Each bound is widened by 1e-9 so that rounding cannot put the root outside.
  const long double log1pK = lambert::Log1pExp(logK);
  long double lo = 0, hi = 0;
  if (c_ >= 0) {
    hi = log1pK;
    lo = lambert::Log1pExp(logK - std::log(2.0L));
    if (c_ > 0) {
      const long double logByC = logK - std::log(c_);
      if (logByC < std::log(hi)) hi = std::exp(logByC);
      if (logByC - std::log(2.0L) < std::log(lo)) lo = std::exp(logByC) / 2;
    }
  } else {
    lo = log1pK;
    hi = std::max(2.5L, std::log(2.0L) + log1pK);
    const long double logByRest = logK - logOnePlusC_;
    if (logByRest < std::log(hi)) hi = std::exp(logByRest);
  }
  lo *= 1 - 1e-9L;
  hi *= 1 + 1e-9L;
  if (!(hi > lo)) return hi;
  const auto side = [&](long double v) { return LogShareSide(v, c_, onePlusC_) - logK; };
  // The bounds hold the root in exact arithmetic; should rounding still put it outside, the bound
  // it lies beyond is the nearest answer.
  const long double sideLo = side(lo), sideHi = side(hi);
  if (!(sideLo < 0)) return lo;
  if (!(sideHi > 0)) return hi;
  std::uintmax_t iterations = 200;
  const auto [left, right] = boost::math::tools::toms748_solve(
      side, lo, hi, sideLo, sideHi, boost::math::tools::eps_tolerance<long double>(), iterations);
  return (left + right) / 2;
}

long double TOtorModel::LogCarriersLeft(double T) const {
  if (!(T >= in_.To)) throw EInputRefused("厳密解には T ≥ To が必要です");
  return -LogShare(logF_(T));
}

long double TOtorModel::LogCurrent(double T) const {
  if (!(T >= in_.To)) throw EInputRefused("厳密解には T ≥ To が必要です");
  const long double v = LogShare(logF_(T));
  if (!std::isfinite(v)) return -kInfinity;
  return logPrefactor_ - a_ / T - v - lambert::LogExpPlus(v, c_, onePlusC_);
}

double TOtorModel::Current(double T) const { return static_cast<double>(std::exp(LogCurrent(T))); }

TPeak TOtorModel::ExactPeak() const {
  // d ln I/dT = x/T − K′·(2u + c)/(u + c)² with K′ = dK/dT = e^(ln K scale − x); in logarithms,
  // positive while the current rises.
  const auto slope = [this](long double T) {
    const long double x = a_ / T;
    const long double v = LogShare(logF_(static_cast<double>(T)));
    return std::log(x / T) - (logKScale_ - x) - std::log(2.0L) -
           lambert::LogExpPlus(v, c_ / 2, (1 + onePlusC_) / 2) +
           2 * lambert::LogExpPlus(v, c_, onePlusC_);
  };
  TPeak peak;
  peak.Tm = PeakTemperature(slope, in_.To);
  peak.Im = Current(peak.Tm);
  return peak;
}

}  // namespace kinetics
