// One trap and one recombination centre (OTOR) in quasi-equilibrium, exactly: the current of a
// linear heating through the Lambert W function, from first order (R → 0) through second order
// (R = 1) to strong retrapping (R > 1), with no approximation of W and no hole in R.
#pragma once

#include <optional>

#include "kinetics/kinetics.h"
#include "tsc/tsc.h"

namespace kinetics {

// dn/dt = −s·e^(−E/kT)·n²/(n·(1 − R) + R·N), R = A_n/A_m the ratio of the retrapping and the
// recombination probabilities, N the trap capacity, n0 = n(To) ≤ N, T = To + β·t. With
// c = (n0/N)·(1 − R)/R and K(T) = (n0/N)·(s/R)·F(T)/β (F the exact temperature integral), the
// share left u = n0/n solves
//   u − 1 + c·ln u = K,   i.e. u = c·W₀(e^((1 + K)/c)/c) for R < 1, u = −d·W₋₁(−e^(−(1 + K)/d)/d)
// for R > 1 (d = −c), and u = 1 + K at R = 1 (second order with s′ = s·n0/N); and
//   I = q·(−dn/dt) = q·(s·n0²/(R·N))·e^(−E/kT)/(u·(u + c)).
// The equation is solved for ln u, in logarithms, by TOMS 748 to the long double's precision:
// unlike the closed forms in W it is regular at R = 1 and needs no exponential of (1 + K)/c, which
// overflows long before the current is negligible (1/c is 10^7 at R = 1 − 10^-7).
struct TOtorOptions {
  double R = 0.5;                  // > 0
  std::optional<double> capacity;  // N (cm-2), ≥ Nt; Nt when absent
};

class TOtorModel {
public:
  // Throws EInputRefused for what DeriveInputs refuses, R ≤ 0 or not finite, N < Nt.
  TOtorModel(const tsc::TTscParams& params, const TOtorOptions& options);

  const TModelInputs& Inputs() const { return in_; }
  double R() const { return R_; }

  // ln(I/A) at T ≥ To; −∞ when the current is below every long double.
  long double LogCurrent(double T) const;
  // I(T) in A; 0 below the double range.
  double Current(double T) const;
  // ln(n(T)/n0) = −ln u.
  long double LogCarriersLeft(double T) const;
  // Where dI/dT = 0 above To and the current there. Throws ENoPeak when the current falls from
  // To on.
  TPeak ExactPeak() const;

private:
  // ln u at the temperature integral's logarithm.
  long double LogShare(long double logF) const;
  // ln K at the temperature integral's logarithm.
  long double LogK(long double logF) const { return logKScale_ + logF; }

  TModelInputs in_;
  TLogIntegral logF_;
  double R_ = 0;
  long double a_ = 0;             // Et/k (K)
  long double c_ = 0;             // (n0/N)·(1 − R)/R
  long double onePlusC_ = 1;      // 1 + c, formed without cancellation
  long double logOnePlusC_ = 0;   // its logarithm
  long double logKScale_ = 0;     // ln((n0/N)·s/(R·β))
  long double logPrefactor_ = 0;  // ln(q·s·n0²/(R·N)) (A)
};

}  // namespace kinetics
