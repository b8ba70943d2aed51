// Reference values for the exact first-order (Randall–Wilkins) curve, computed apart from the
// library in 50 significant digits: the peak condition solved by bisection, the temperature
// integral by adaptive Gauss–Kronrod quadrature, the half maxima by TOMS 748 on the current.
// Only the closed form and the inputs' units are shared with the library, no code.
#pragma once

#include <cstdint>
#include <utility>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include "kinetics/kinetics.h"

namespace reference {

using TReal = boost::multiprecision::cpp_bin_float_50;

// I(T) = q·n0·Vt·exp(−Et/kT)·exp(−(Vt/β)·F(T)), F(T) = ∫_To^T exp(−Et/kT′) dT′, with
// n0 = Nt·1e4·s·1e-6 carriers and β = B/60 K/s, the units the window labels.
class TFirstOrder {
public:
  explicit TFirstOrder(const tsc::TTscParams& params) : params_(params) {
    a_ = TReal(params.Et) / TReal(kinetics::kBoltzmann);
    beta_ = TReal(params.B) / 60;
    n0_ = TReal(params.Nt) * TReal(params.s) / 100;
  }

  // F(T)·e^(a/T) = ∫_To^T exp(−a(T − t)/(tT)) dt: an integrand in [0, 1] that is largest at the
  // end that matters and never underflows there.
  TReal LogIntegral(const TReal& T) const {
    using TKronrod = boost::math::quadrature::gauss_kronrod<TReal, 61>;
    const TReal scaled =
        TKronrod::integrate([&](const TReal& t) { return exp(-a_ * (T - t) / (t * T)); },
                            TReal(params_.To), T, 30, TReal(1e-35));
    return log(scaled) - a_ / T;
  }

  TReal Current(const TReal& T) const {
    const TReal q(kinetics::kElementaryCharge);
    const TReal Vt(params_.Vt);
    return q * n0_ * Vt * exp(-a_ / T - Vt / beta_ * exp(LogIntegral(T)));
  }

  // Carriers left at T: n0·exp(−(Vt/β)·F(T)).
  TReal Carriers(const TReal& T) const {
    return n0_ * exp(-TReal(params_.Vt) / beta_ * exp(LogIntegral(T)));
  }

  // Where dI/dT = 0: β·a/Tm² = Vt·exp(−a/Tm). The difference of the logarithms falls with T,
  // so bisection in ln T from 1e-3 K to 1e9 K finds the one root; 200 halvings leave an interval
  // of 1e-59 in ln T.
  TReal PeakTemperature() const {
    const auto excess = [&](const TReal& T) {
      return log(beta_ * a_ / (T * T)) - log(TReal(params_.Vt)) + a_ / T;
    };
    TReal lo = log(TReal(1e-3));
    TReal hi = log(TReal(1e9));
    for (int i = 0; i < 200; ++i) {
      const TReal mid = (lo + hi) / 2;
      (excess(exp(mid)) > 0 ? lo : hi) = mid;
    }
    return exp((lo + hi) / 2);
  }

  // The temperatures below and above Tm where the current is half its peak value, each to 60 bits.
  std::pair<TReal, TReal> HalfMaxima() const {
    const TReal Tm = PeakTemperature();
    const TReal half = Current(Tm) / 2;
    const auto f = [&](const TReal& T) { return Current(T) - half; };
    const auto root = [&](const TReal& lo, const TReal& hi) {
      std::uintmax_t iterations = 100;
      const auto [left, right] = boost::math::tools::toms748_solve(
          f, lo, hi, boost::math::tools::eps_tolerance<TReal>(60), iterations);
      return (left + right) / 2;
    };
    return {root(TReal(params_.To), Tm), root(Tm, 2 * Tm)};
  }

private:
  tsc::TTscParams params_;
  TReal a_;     // Et/k (K)
  TReal beta_;  // K/s
  TReal n0_;    // carriers
};

}  // namespace reference
