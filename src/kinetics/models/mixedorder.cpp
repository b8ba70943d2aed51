#include "kinetics/models/mixedorder.h"

#include <cmath>
#include <limits>

#include "kinetics/models/lambert.h"

namespace kinetics {

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

long double Log(double value) { return std::log(static_cast<long double>(value)); }

// ln(e^G − α) and ln(e^G + α) for G ≥ 0, 0 < α < 1 (1 − α is exact in doubles for α ≥ 1/2).
long double LogExpLess(long double G, double alpha) {
  return lambert::LogExpPlus(G, -alpha, 1 - static_cast<long double>(alpha));
}
long double LogExpMore(long double G, double alpha) {
  return lambert::LogExpPlus(G, alpha, 1 + static_cast<long double>(alpha));
}

}  // namespace

TMixedOrderModel::TMixedOrderModel(const tsc::TTscParams& params, const TMixedOrderOptions& options)
    : in_(DeriveInputs(params, {TOrder::Second, 2, options.capacity})),
      logF_(in_.Et, in_.To),
      alpha_(options.alpha) {
  // The orders' own checks take Et, Vt > 0; these models' logarithms need them finite too.
  if (!std::isfinite(in_.Et) || !std::isfinite(in_.Vt))
    throw EInputRefused("厳密解には 有限の Et と Vt が必要です");
  if (!(alpha_ > 0 && alpha_ < 1)) throw EInputRefused("厳密解には 0 < α < 1 が必要です");
  a_ = static_cast<long double>(in_.Et) / kBoltzmann;
  const double capacity = options.capacity.value_or(params.Nt);
  // Carriers over the sample's area, from logarithms: Nt·s may lie beyond the double range.
  const long double area = Log(params.s) + std::log(1e-2L);
  const long double logN0 = Log(params.Nt) + area, logN = Log(capacity) + area;
  const long double logAlpha = Log(alpha_),
                    log1mAlpha = std::log1p(-static_cast<long double>(alpha_));
  const long double logM = logN0 + log1mAlpha - logAlpha;
  const long double logSPrime = Log(in_.Vt) - (logN + lambert::Log1pExp(logM - logN));
  logGScale_ = logM + logSPrime - std::log(KelvinPerSecond(static_cast<long double>(params.B)));
  logPrefactor_ =
      std::log(static_cast<long double>(kElementaryCharge)) + logSPrime + 2 * logM + logAlpha;
}

long double TMixedOrderModel::Exponent(double T) const {
  if (!(T >= in_.To)) throw EInputRefused("厳密解には T ≥ To が必要です");
  return std::exp(logGScale_ + logF_(T));
}

long double TMixedOrderModel::LogCarriersLeft(double T) const {
  const long double G = Exponent(T);
  if (!std::isfinite(G)) return -kInfinity;
  return std::log1p(-static_cast<long double>(alpha_)) - LogExpLess(G, alpha_);
}

long double TMixedOrderModel::LogCurrent(double T) const {
  const long double G = Exponent(T);
  if (!std::isfinite(G)) return -kInfinity;
  return logPrefactor_ - a_ / T + G - 2 * LogExpLess(G, alpha_);
}

double TMixedOrderModel::Current(double T) const {
  return static_cast<double>(std::exp(LogCurrent(T)));
}

TPeak TMixedOrderModel::ExactPeak() const {
  // d ln I/dT = x/T − G′·(e^G + α)/(e^G − α) with G′ = dG/dT = e^(ln G scale − x); in
  // logarithms, positive while the current rises.
  const auto slope = [this](long double T) {
    const long double x = a_ / T;
    const long double G = Exponent(static_cast<double>(T));
    if (!std::isfinite(G)) return -kInfinity;
    return std::log(x / T) - (logGScale_ - x) - LogExpMore(G, alpha_) + LogExpLess(G, alpha_);
  };
  TPeak peak;
  peak.Tm = PeakTemperature(slope, in_.To);
  peak.Im = Current(peak.Tm);
  return peak;
}

}  // namespace kinetics
