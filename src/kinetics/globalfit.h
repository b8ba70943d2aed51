// Joint deconvolution of several curves of one sample (heated at several rates, or filled to
// several doses): each component has one Et, one Vt and one b for all curves and its own amount in
// each, each curve its own background. Constraints hold or bound a component's parameters, and
// the one-curve case is the constrained deconvolution of one curve. Qt-free.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"

namespace kinetics {

// One curve of a joint fit: its points (T ascending) and the heating rate it was recorded at.
struct TRatedCurve {
  std::span<const data::TCurvePoint> points;
  double beta = 0;  // K/s
};

// The parameters a constraint may name.
enum class TConstrained { Tm, Et, Vt, Order };  // Order: the kinetic order b

// "Tm", "Et", "Vt", "b".
std::string_view ConstrainedName(TConstrained name);

// One constraint on component `component` (1-based, in ascending Tm on the first curve): held at
// low (fixed, low == high) or kept within [low, high].
struct TConstraint {
  std::size_t component = 1;
  TConstrained name = TConstrained::Et;
  bool fixed = false;
  double low = 0, high = 0;
};

// The parameter a constraint names by its name ("Tm", "Et", "Vt", "b"); nothing for another.
std::optional<TConstrained> ConstrainedByName(std::string_view name);

// The physical domain of a parameter a constraint may name: bounds lie within [low, high], a held
// value strictly inside (b up to 3 included). Tm's upper end is checked against the data.
struct TConstraintDomain {
  double low, high;
  std::string_view unit;
};
TConstraintDomain ConstraintDomain(TConstrained name);
// Whether the constraint's values are finite and lie in its parameter's domain.
bool InDomain(const TConstraint& constraint);
// "NAME は LOW から HIGH UNIT の範囲になければなりません": why a constraint is outside its domain.
std::string DomainMessage(TConstrained name);

// Why constraints cannot stand together: a constraint on b in a fit not of general order, two
// constraints on one parameter of a component, or Tm with Vt on one component (the maximum and
// the frequency together fix Et: hold Et instead).
struct TConstraintConflict {
  enum class TKind { OrderNeedsGeneral, Twice, TmWithVt };
  TKind kind = TKind::Twice;
  std::size_t component = 1;                   // 1-based
  TConstrained name = TConstrained::Et;        // the parameter of the later constraint
};
// The first conflict, taking the constraints in their order; nothing when they stand together.
std::optional<TConstraintConflict> FindConflict(std::span<const TConstraint> constraints,
                                                bool generalOrder);

// The value of the parameter a constraint names in a fitted component.
double ConstrainedValue(const TConstraint& constraint, const TComponent& c);

struct TConstraints {
  std::vector<TConstraint> constraints;
  bool sameOrder = false;  // one b for every component (general order)
  bool Empty() const { return constraints.empty() && !sameOrder; }
};

// One curve of a joint fit's result: what is its own.
struct TCurveFit {
  double beta = 0;         // K/s
  std::size_t points = 0;  // points in the fit
  double fom = 0;          // 100·Σ|y − f|/Σy over this curve's points (%)
  // Each component on this curve: its exact maximum (Tm, Im), its trap (Et, Vt and b shared, Nt
  // its own), and its area over this curve's temperatures, each with its error from the whole
  // fit's covariance.
  std::vector<TComponent> components;
  TNoiseModel noise;  // the noise of this curve's residuals (its own, estimated from its scatter)
  std::vector<TBackgroundParameter> backgroundParameters;
};

struct TGlobalDeconvolution {
  // The shared parameters with their errors, and the first curve's Tm, Im, Nt and area.
  std::vector<TComponent> components;  // ascending Tm on the first curve
  TBackground background = TBackground::None;
  std::vector<TCurveFit> curves;
  double fom = 0;  // over every curve's points (%)
  double rms = 0;
  TFitQuality quality;
  // The solver's parameters by name (the components' "Tm1", "Et1", "lnIm1", "lnb1" on the first
  // curve; "lnA1_2" for ln of component 1's amount on curve 2 over its amount on curve 1; the
  // backgrounds' names, with "_2" … for the curves after the first) and their correlations.
  std::vector<std::string> parameterNames;
  std::vector<double> correlations;
  std::vector<double> covariance;  // row by row in the same order
  std::size_t points = 0;  // over all curves
  int iterations = 0;
  TFitOutcome outcome = TFitOutcome::Converged;
  bool Converged() const { return outcome == TFitOutcome::Converged; }

  // Curve c's result as a deconvolution of that curve alone: its components and background, the
  // whole fit's verdict. Its currents are the joint fit's on that curve.
  TDeconvolution Curve(std::size_t c) const;
  // The whole fit as a deconvolution of its first curve: the shared components with their
  // errors, the first curve's background, the fit's FOM, verdict and correlations.
  TDeconvolution AsSingleCurve() const;
};

// The most curves one joint fit takes: its work grows with about the cube of the curves (each
// adds rows and parameters to one dense problem), some seconds at this many.
inline constexpr std::size_t kMaxJointCurves = 20;

// Fits the curves jointly, the number of components chosen on all of them (options.peaks,
// options.peakAt on the first curve's temperatures, or by BIC), with the constraints; options.beta
// is not read (each curve has its own). Throws as Deconvolve does, and EFitRefused for fewer
// points over all curves than one more than the free parameters (each curve's own fit, the start,
// needs one more than its parameters), more than kMaxJointCurves curves, a constraint on a
// component the fit does not have, or a held maximum outside a component's domain.
TGlobalDeconvolution DeconvolveJointly(std::span<const TRatedCurve> curves,
                                       const TDeconvolutionOptions& options,
                                       const TConstraints& constraints);

}  // namespace kinetics
