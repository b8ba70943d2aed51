// Continuous distributions of first-order trap levels, exactly: the current of a band of
// activation energies, each level the exact first-order current with its own temperature integral
// from To, summed by adaptive Gauss–Kronrod quadrature over the energies.
#pragma once

#include "kinetics/kinetics.h"
#include "tsc/tsc.h"

namespace kinetics {

// How the trapped carriers spread over the activation energy E (all levels share Vt):
//   Gaussian     g(E) ∝ exp(−(E − Et)²/(2σ²)) over E > 0 (renormalised there)
//   exponential  g(E) = e^(−(E − Et)/σ)/σ for E ≥ Et (a tail towards deeper levels)
//   uniform      g(E) = 1/w for Et ≤ E ≤ Et + w
// and I(T) = ∫ g(E)·I₁(T; E) dE with I₁ the exact first-order current of n0 carriers.
enum class TDistributionShape { Gaussian, Exponential, Uniform };

struct TDistributionOptions {
  TDistributionShape shape = TDistributionShape::Gaussian;
  double spread = 0.05;  // σ (eV) for the Gaussian and exponential, the width w (eV) for uniform
};

// The quadrature's relative tolerance: the error estimate of the Gauss–Kronrod pairs is held below
// this share of the integral, so that the current is within about 1e-10 of the exact sum (the
// Gaussian's tails beyond 12σ and the exponential's beyond 60σ, below 1e-25 of the carriers, are
// left out).
inline constexpr double kDistributionTolerance = 1e-11;

class TDistributionModel {
public:
  // Throws EInputRefused for what DeriveInputs refuses and a spread that is not positive and
  // finite.
  TDistributionModel(const tsc::TTscParams& params, const TDistributionOptions& options);

  const TModelInputs& Inputs() const { return in_; }

  // ln(I/A) at T ≥ To; −∞ when the current is below the double range at every level.
  long double LogCurrent(double T) const;
  // I(T) in A; 0 below the double range.
  double Current(double T) const;
  // ln(n(T)/n0), the share of all levels' carriers left.
  long double LogCarriersLeft(double T) const;
  // Where dI/dT = 0 above To at the highest turn of the current (bracketed by samples 0.2 % of T
  // apart, then solved) and the current there. Throws ENoPeak when the current falls from To on
  // and never turns.
  TPeak ExactPeak() const;

private:
  // ∫ g(E)·e^(−(E − lo)/kT)·exp(−(Vt/β)·F(T; E))·weight(E) dE over the levels' range, without the
  // emission factor e^(−(E − lo)/kT) unless emitted.
  template <class TWeight>
  double Integral(double T, const TWeight& weight, bool emitted = true) const;
  // d ln I/dT's numerator: ∫ g·I₁·(E/kT² − (Vt/β)·e^(−E/kT)) dE, in the units of Integral.
  double Slope(double T) const;

  TModelInputs in_;
  TDistributionOptions options_;
  double lo_ = 0, hi_ = 0;        // the energies integrated over (eV)
  double zLo_ = 0, zHi_ = 0;      // the same as standardised levels (E − Et)/w
  long double logMass_ = 0;       // ln of the unnormalised density's mass over [zLo, zHi]
  long double logPrefactor_ = 0;  // ln(q·n0·Vt) (A)
  long double logRate_ = 0;       // ln(Vt/β)
};

}  // namespace kinetics
