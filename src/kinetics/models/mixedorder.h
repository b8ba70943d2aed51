// Mixed-order kinetics (Chen's), exactly: one active trap beside thermally disconnected deep
// traps that capture as it empties, from first order (α → 0) to second order (α → 1).
#pragma once

#include <optional>

#include "kinetics/kinetics.h"
#include "tsc/tsc.h"

namespace kinetics {

// dn/dt = −s′·e^(−E/kT)·n·(n + M), M the carriers held in the deep traps, α = n0/(n0 + M),
// s′ = Vt/(N + M) with N the active trap's capacity, T = To + β·t. With G(T) = M·s′·F(T)/β
// (F the exact temperature integral)
//   n = M·α/(e^G − α),   I = q·(−dn/dt) = q·s′·M²·α·e^(−E/kT)·e^G/(e^G − α)²,
// evaluated in logarithms so that neither e^G nor e^G − α (α near 1) overflows or cancels.
struct TMixedOrderOptions {
  double alpha = 0.5;              // in (0, 1)
  std::optional<double> capacity;  // N (cm-2); Nt when absent
};

class TMixedOrderModel {
public:
  // Throws EInputRefused for what DeriveInputs refuses and α outside (0, 1).
  TMixedOrderModel(const tsc::TTscParams& params, const TMixedOrderOptions& options);

  const TModelInputs& Inputs() const { return in_; }
  double Alpha() const { return alpha_; }

  // ln(I/A) at T ≥ To; −∞ when the current is below every long double.
  long double LogCurrent(double T) const;
  // I(T) in A; 0 below the double range.
  double Current(double T) const;
  // ln(n(T)/n0).
  long double LogCarriersLeft(double T) const;
  // Where dI/dT = 0 above To and the current there. Throws ENoPeak when the current falls from
  // To on.
  TPeak ExactPeak() const;

private:
  // G at T.
  long double Exponent(double T) const;

  TModelInputs in_;
  TLogIntegral logF_;
  double alpha_ = 0;
  long double a_ = 0;             // Et/k (K)
  long double logGScale_ = 0;     // ln(M·s′/β)
  long double logPrefactor_ = 0;  // ln(q·s′·M²·α) (A)
};

}  // namespace kinetics
