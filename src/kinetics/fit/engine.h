// The one evaluation engine of every fit, of one curve or several: the residuals of N ≥ 1 curves
// over one vector of slots, their Jacobian, the map from the solver's free variables to the slots
// (held, bounded and shared parameters, a Tm that follows from a held Vt), the solve, the
// covariance and the finish. Internal to the kinetics library; the searches of deconvolution.cpp
// and globalfit.cpp drive it. Qt-free.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "kinetics/fit/problem.h"
#include "kinetics/leastsquares.h"

namespace kinetics::detail {

// Where each parameter lies in the vector of slots: the components' slots (on the first curve),
// the amounts of the curves after the first, each curve's background, then one pseudo-slot per
// component holding ln Vt for a component whose Vt is constrained. One curve has no amounts, and
// its slots are TProblem's: the components', then the background's.
struct TLayout {
  std::size_t components = 0, slotsPerComponent = 3, curves = 1, backgroundSlots = 0;
  std::size_t ComponentSlots() const { return components * slotsPerComponent; }
  std::size_t Amount(std::size_t c, std::size_t k) const {
    return ComponentSlots() + (c - 1) * components + k;
  }
  std::size_t BackgroundStart(std::size_t c) const {
    return ComponentSlots() + (curves - 1) * components + c * backgroundSlots;
  }
  std::size_t Slots() const { return BackgroundStart(curves); }
  std::size_t Pseudo(std::size_t k) const { return Slots() + k; }
  std::size_t All() const { return Slots() + components; }
};

// The layout of the problems' curves with k components each.
TLayout LayoutOf(std::span<const TProblem> curves, std::size_t k);
// The layout of one curve with its own number of components.
TLayout LayoutOf(const TProblem& p);

// One free variable of the solver and the slots it sets: itself, or within (low, high) through a
// logistic.
struct TVariable {
  std::vector<std::size_t> slots;
  bool bounded = false;
  double low = 0, high = 0;
};

// The constraints as a map from the solver's variables to the slots.
struct TParameterMap {
  std::vector<TVariable> variables;
  std::vector<double> base;     // the slots no variable sets keep these values
  std::vector<bool> vtDerived;  // per component: its Tm follows from Et and its ln Vt pseudo-slot
  bool identity = true;         // one unbounded variable per slot, in order
};

// The map of a fit with every slot free.
TParameterMap IdentityMap(const TLayout& layout);
// The map that leaves the held slots at their values in x0 and frees the others.
TParameterMap HoldingMap(const TLayout& layout, const std::vector<bool>& held,
                         const std::vector<double>& x0);

double Logistic(double u, double low, double high);
double Logit(double x, double low, double high);

// The curves of one fit (owned by the caller), their layout and map.
struct TCurves {
  std::span<const TProblem> curves;
  TLayout layout;
  const TParameterMap* map = nullptr;  // none: every slot is its own variable
  const TProblem& Reference() const { return curves.front(); }
  std::size_t Rows() const;
};

// Component k's trap on curve c at the slots x, with θ = (a, ln s′, ln n0, b) of that curve; false
// outside the model's domain.
bool CurveTrap(const TCurves& fit, const std::vector<double>& x, std::size_t c, std::size_t k,
               TTrapOfShape& out);

// The residuals of every curve, one after another, and their Jacobian in the slots. A component's
// parameters move only its own currents: each component's currents on each curve are cached with
// the slots they were formed at. The cancel request is seen within kCheckEvery rows.
class TFitter {
public:
  explicit TFitter(const TCurves& fit);
  // The fitter of one curve.
  explicit TFitter(const TProblem& p);

  // False where a slot lies outside the model's domain.
  bool Residuals(const std::vector<double>& x, double* out);
  // Column-major over all curves' rows, one column per slot (not the pseudo-slots); zero where
  // the curves cannot be formed at x.
  void Jacobian(const std::vector<double>& x, double* jacobian);
  // Curve c's total current at its point i, from the cache of the last Residuals or Jacobian.
  double Total(const std::vector<double>& x, std::size_t c, std::size_t i) const {
    const TProblem& p = fit_.curves[c];
    double total = p.Background(x.data() + fit_.layout.BackgroundStart(c), p.T[i]);
    for (std::size_t k = 0; k < fit_.layout.components; ++k) total += cache_[Index(c, k)][i];
    return total;
  }
  const std::vector<double>& CachedCurve(std::size_t c, std::size_t k) const {
    return cache_[Index(c, k)];
  }

private:
  std::size_t Index(std::size_t c, std::size_t k) const { return c * fit_.layout.components + k; }
  void CurveColumns(const std::vector<double>& x, std::size_t c,
                    const std::vector<std::array<std::array<double, 4>, 4>>& slopes,
                    double* rows, std::size_t m) const;
  void BackgroundColumns(const std::vector<double>& x, std::size_t c,
                         const std::vector<double>& slope, double* rows, std::size_t m) const;
  bool Curve(const std::vector<double>& x, std::size_t c, std::size_t k);

  TCurves fit_;
  std::vector<std::vector<double>> cache_;  // each component's currents on each curve
  std::vector<TLogCurrentSweep> sweeps_;     // and the sweeps behind them
  std::vector<std::vector<double>> keys_;    // the slots they were formed at
};

// The Tm at which component k of the reference curve has ln Vt = logVt with its other slots as
// they are; false where no Tm in the component's domain has it.
bool TmForVt(const TProblem& ref, std::vector<double>& x, std::size_t k, double logVt);

// The slots (and pseudo-slots) of the solver's variables u; false where a Tm that follows from
// Vt has no solution.
bool ToSlots(const TCurves& fit, const std::vector<double>& u, std::vector<double>& x);
// The solver's variables at the slots x.
std::vector<double> FromSlots(const TParameterMap& map, const std::vector<double>& x);

// ∂slots/∂u at u, n_slots × n_u row by row: exact 0 and 1 where a variable sets slots as it is,
// central differences of the map where a logistic or a Tm that follows from Vt lies between.
std::vector<double> MapSlopes(const TCurves& fit, const std::vector<double>& u);

// The Jacobian in the variables u: the slots' Jacobian times the map's slopes.
void VariableJacobian(const TCurves& fit, TFitter& fitter, const std::vector<double>& u,
                      double* jacobian);

// One solved fit: the solver's result in the variables u and the slots x they give, with the
// figures the choice between fits needs. For a fit without a map u is x.
struct TSolved {
  std::vector<double> start;  // where the solver began (slots), amplitudes matched
  std::vector<double> u, x;
  TLeastSquaresResult solution;
  double bic = std::numeric_limits<double>::infinity();
  bool ok = false;
};

// Whether every curve's noise is known (its residuals are in units of σ).
bool NoiseKnown(std::span<const TProblem> curves);

// −2 ln L of a fit of the curves up to a constant: with the noise known, the sum itself (χ², or
// the deviance for Poisson); otherwise with the variance estimated as S/n, at least the search's
// floor.
double MinusTwoLogLikelihood(std::span<const TProblem> curves, double sumSquares);

// Levenberg–Marquardt from the variables u0 at most budget evaluations (and the options' own
// limit), to the tolerance; not ok where u0 or the solution cannot be formed. Its bic counts the
// variables.
TSolved SolveMapped(const TCurves& fit, const std::vector<double>& u0, int budget,
                    double tolerance);

// With the noise known, the covariance in the variables is the inverse of the Fisher
// information, JᵀJ of the residuals in units of σ (for Poisson the Pearson residuals
// (f − y)/√f), scaled up by χ²/ν where the data scatter more than the noise says; the solver's
// σ²(JᵀJ)⁻¹ stands otherwise.
void KnownNoiseCovariance(const TCurves& fit, TSolved& solved);

// The kept fit: from a trial's variables to the end, and with the scatter model once more with
// each curve's weights from its fitted currents instead of its noisy data (weights from noisy data
// favour the points that happen to lie low); its covariance from the noise. curves are the fit's,
// reweighed in place; a fit that cannot be taken further keeps the trial.
TSolved FinishMapped(std::span<TProblem> curves, const TLayout& layout,
                     const TParameterMap* map, const TSolved& trial);

// The fit in the slots: their covariance G·C·Gᵀ from the variables' through the map's slopes G,
// NaN errors for the slots that move with a variable the data do not determine. x holds the
// slots only, without the pseudo-slots.
TSolved SlotSolved(const TCurves& fit, const TSolved& s);

// The root mean square of a solved fit's residuals: under absolute weights in the curves' unit
// (each curve's residuals times its own scale), otherwise in units of the weights (σ for the
// noise models, ln I for relative weights).
double RmsOf(const TCurves& fit, const TSolved& solved);

// The slots' names in the order of a fit's correlations, with the slots they name: the
// components' "Tm1", "Et1", "lnIm1", "lnb1" (numbered in order, their solver's indices), "lnA1_2"
// for ln of component 1's amount on curve 2 over curve 1's, then the backgrounds' names, with
// "_2" … for the curves after the first.
std::vector<std::pair<std::string, std::size_t>> NamedSlots(const TLayout& layout,
                                                            std::span<const std::size_t> order,
                                                            TBackground background);

// The named slots' correlations and covariance, row by row in their order; a correlation with
// an undetermined slot is NaN.
void Correlations(const std::vector<std::pair<std::string, std::size_t>>& named,
                  const TSolved& solved, std::vector<std::string>& names,
                  std::vector<double>& correlations, std::vector<double>& covariance);

// Where a fit's misfit sits on a curve: the fewest consecutive points (from, to in K) that carry
// half of its χ² (share of χ², and of the points), where they are at most a quarter of the
// curve's points; nothing where the misfit is spread over the curve.
struct TMisfitPlace {
  double from = 0, to = 0;
  double share = 0, points = 0;
};
std::optional<TMisfitPlace> MisfitPlace(const TProblem& p, std::span<const double> residuals);

// Whether χ²/ν with dof degrees of freedom is consistent with the curves' noise models: within
// 3.09 standard deviations (a one-sided probability of 0.001) of 1, the deviation allowing for
// the χ² distribution's own spread and for a scatter model's uncertainty as estimated from its
// curve. False where the noise is not known.
bool WithinNoise(std::span<const TProblem> curves, double chi2Reduced, double dof);

// The verdict every fit shares, added to q (whose adequate starts from the solver's convergence,
// whose chi2Reduced is set): within the noise, a good FOM (%) or poor; each curve's points left
// out and its residuals' waves at the slots x (named by curve where there are several), χ²/ν
// against the noise with dof degrees of freedom (and the errors' widening beyond it), each
// curve's background coefficients the data do not determine (slotErrors: the errors of the
// slots, backgrounds: each curve's parameters as reported), and each component's fault and
// likeness to a background judged on the first curve. components in ascending Tm, as the
// warnings number them.
void JudgeCurves(const TCurves& fit, const std::vector<double>& x,
                 std::span<const double> slotErrors,
                 std::span<const std::vector<TBackgroundParameter>> backgrounds,
                 std::span<const TComponent> components,
                 std::span<const data::TCurvePoint> firstPoints, double dof, double fom,
                 TFitQuality& q);

// The largest energy (eV) of a component that may stand for a background: a shallow trap whose
// peak is wider than the data's own peaks releases its charge over the whole curve, as a dark
// current or a drifting baseline does.
inline constexpr double kBackgroundLikeEnergy = 0.3;

// The background's coefficients of curve p that the data do not determine, named as reported:
// each whose error exceeds its own size and, alone, moves the background over the fitted range by
// more than the data's largest current. slots and errors are the curve's background slots.
std::vector<std::size_t> UndeterminedBackground(const TProblem& p, std::span<const double> slots,
                                                std::span<const double> errors);

// What a fit's constraints cost: the same curves fitted with every slot free (from the
// constrained slots, under the same weights), χ² in units of the noise, scaled by the free fit's
// χ²/ν where the noise is known and that exceeds 1, and by it always where the noise is not
// known (it is then the only estimate of the noise).
struct TConstraintCost {
  double increase = 0;    // Δχ² = χ²_constrained − χ²_free, scaled
  std::size_t removed = 0;  // the degrees of freedom the constraints remove
  double scale = 1;       // the free fit's χ²/ν the increase was divided by
  double probability = 1;  // of an increase at least this large, χ² with `removed` degrees
};

// The cost of the constraints of a fit solved at constrained (slots and pseudo-slots), which
// remove `removed` degrees of freedom; none where the free fit cannot be solved.
std::optional<TConstraintCost> ConstraintCost(std::span<const TProblem> curves,
                                              const TLayout& layout, const TSolved& constrained,
                                              std::size_t removed);

// The smallest probability of a constraint's cost the data accept: the one-sided 0.001 of the
// χ² test of the noise.
inline constexpr double kRefusedConstraint = 1e-3;

// A constraint the data refuse (its cost less probable than kRefusedConstraint) makes the fit
// inadequate, with a warning naming the cost.
void JudgeConstraintCost(const TConstraintCost& cost, const std::string& separator,
                         TFitQuality& q);

// The solver's index of the worst removable component of a fit (components in ascending Tm, order
// their solver's indices): outside the data before not determined, then the least determined;
// none when all are sound.
std::optional<std::size_t> WorstRemovable(const TProblem& ref,
                                          std::span<const TComponent> components,
                                          std::span<const std::size_t> order,
                                          std::span<const data::TCurvePoint> points);

}  // namespace kinetics::detail
