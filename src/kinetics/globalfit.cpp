// Joint deconvolution: the components are parametrised on the first curve exactly as the
// deconvolution of one curve parametrises them (Tm, Et, ln Im, ln(b − 1)), which fixes Et, Vt and
// b; every further curve adds ln of each component's amount relative to the first curve's, and
// its own background. Constraints are a map from the solver's free variables to these slots:
// held slots keep their value, bounded ones pass through a logistic, one b may feed every
// component, and a held or bounded Vt makes the component's Tm follow from Et and Vt.
#include "kinetics/globalfit.h"
#include "kinetics/globalfit_seam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>

#include "kinetics/analysis.h"
#include "kinetics/fit/differences.h"
#include "kinetics/fit/engine.h"
#include "kinetics/fit/problem.h"
#include "kinetics/leastsquares.h"
#include "rtl/convert.h"

namespace kinetics {

std::string_view ConstrainedName(TConstrained name) {
  switch (name) {
    case TConstrained::Tm:
      return "Tm";
    case TConstrained::Et:
      return "Et";
    case TConstrained::Vt:
      return "Vt";
    case TConstrained::Order:
      return "b";
  }
  return "Et";
}

std::optional<TConstrained> ConstrainedByName(std::string_view name) {
  for (const TConstrained n :
       {TConstrained::Tm, TConstrained::Et, TConstrained::Vt, TConstrained::Order})
    if (ConstrainedName(n) == name) return n;
  return std::nullopt;
}

std::optional<TConstraintConflict> FindConflict(std::span<const TConstraint> constraints,
                                                bool generalOrder) {
  using TKind = TConstraintConflict::TKind;
  for (std::size_t a = 0; a < constraints.size(); ++a) {
    const TConstraint& later = constraints[a];
    if (later.name == TConstrained::Order && !generalOrder)
      return TConstraintConflict{TKind::OrderNeedsGeneral, later.component, later.name};
    for (std::size_t b = 0; b < a; ++b) {
      const TConstraint& earlier = constraints[b];
      if (earlier.component != later.component) continue;
      if (earlier.name == later.name)
        return TConstraintConflict{TKind::Twice, later.component, later.name};
      const auto pair = [&](TConstrained x, TConstrained y) {
        return later.name == x && earlier.name == y;
      };
      if (pair(TConstrained::Tm, TConstrained::Vt) || pair(TConstrained::Vt, TConstrained::Tm))
        return TConstraintConflict{TKind::TmWithVt, later.component, later.name};
    }
  }
  return std::nullopt;
}

TConstraintDomain ConstraintDomain(TConstrained name) {
  switch (name) {
    case TConstrained::Tm:
      return {0, 1e300, "K"};
    case TConstrained::Et:
      return {0.05, 5, "eV"};
    case TConstrained::Vt:
      return {1e-2, 1e25, "Hz"};
    case TConstrained::Order:
      return {1, 3, ""};
  }
  return {0.05, 5, "eV"};
}

bool InDomain(const TConstraint& constraint) {
  const TConstraintDomain domain = ConstraintDomain(constraint.name);
  if (!std::isfinite(constraint.low) || !std::isfinite(constraint.high)) return false;
  if (!constraint.fixed) return constraint.low >= domain.low && constraint.high <= domain.high;
  // b = 1 is first order, outside the general order's (1, 3]; b = 3 is its end.
  const bool belowHigh = constraint.name == TConstrained::Order ? constraint.low <= domain.high
                                                                : constraint.low < domain.high;
  return constraint.low > domain.low && belowHigh;
}

std::string DomainMessage(TConstrained name) {
  const TConstraintDomain domain = ConstraintDomain(name);
  std::string text(ConstrainedName(name));
  text += " は ";
  text += rtl::FloatToStr(domain.low);
  text += " から ";
  text += rtl::FloatToStr(domain.high);
  if (!domain.unit.empty()) {
    text += ' ';
    text += domain.unit;
  }
  text += " の範囲になければなりません";
  return text;
}

double ConstrainedValue(const TConstraint& constraint, const TComponent& c) {
  switch (constraint.name) {
    case TConstrained::Tm:
      return c.Tm;
    case TConstrained::Et:
      return c.Et;
    case TConstrained::Vt:
      return c.Vt;
    case TConstrained::Order:
      return c.b;
  }
  return c.Et;
}

TDeconvolution TGlobalDeconvolution::Curve(std::size_t c) const {
  TDeconvolution result;
  result.components = curves[c].components;
  result.background = background;
  result.backgroundParameters = curves[c].backgroundParameters;
  result.fom = curves[c].fom;
  result.rms = rms;
  result.quality = quality;
  result.points = curves[c].points;
  result.iterations = iterations;
  result.outcome = outcome;
  return result;
}

TDeconvolution TGlobalDeconvolution::AsSingleCurve() const {
  TDeconvolution result = Curve(0);
  result.components = components;
  result.fom = fom;
  result.points = points;
  result.parameterNames = parameterNames;
  result.correlations = correlations;
  result.covariance = covariance;
  return result;
}

namespace {

using namespace detail;

// The curves, the layout and the constraints of one joint fit.
struct TJoint {
  std::vector<TProblem> curves;  // each with the components' count and its own β
  std::vector<std::vector<data::TCurvePoint>> points;
  TLayout layout;
  TParameterMap map;
  // For each component (solver's index), the constraints' parameters held at a value.
  std::vector<TFixedParameters> fixed;
  std::vector<TConstraint> bounds;  // the bounded constraints, by solver's index (0-based)
  std::vector<TConstraint> held;    // the fixed constraints, by solver's index (0-based)
  const TProblem& Reference() const { return curves.front(); }
  std::size_t Rows() const { return View().Rows(); }
  bool General() const { return Reference().options.model.order == TOrder::General; }
  // The engine's view of the fit.
  TCurves View() const { return TCurves{curves, layout, &map}; }
};

using TJointSolved = TSolved;

TJointSolved SolveJoint(const TJoint& j, const std::vector<double>& u0, int budget,
                        double tolerance) {
  return SolveMapped(j.View(), u0, budget, tolerance);
}

// The amounts and the backgrounds' linear coefficients of a start, by weighted linear least
// squares on each curve with the components' shapes held: the first curve's heights first, then
// each further curve's amounts relative to them.
bool MatchAmounts(const TJoint& j, std::vector<double>& x) {
  const TLayout& layout = j.layout;
  for (std::size_t c = 0; c < j.curves.size(); ++c) {
    const TProblem& p = j.curves[c];
    std::vector<std::vector<double>> basis;
    std::vector<bool> positive;
    for (std::size_t k = 0; k < layout.components; ++k) {
      TTrapOfShape trap;
      if (!CurveTrap(j.View(), x, c, k, trap)) return false;
      TLogCurrentSweep sweep;
      TExactModel(trap.trap, trap.model).Sweep(p.T, sweep, CancelCheckpoint(p.options));
      std::vector<double> curve;
      CurrentsOf(sweep, curve);
      basis.push_back(std::move(curve));
      positive.push_back(true);
    }
    const std::size_t bg = layout.BackgroundStart(c);
    const auto add = [&](bool mustBePositive, auto value) {
      std::vector<double> column(p.T.size());
      for (std::size_t i = 0; i < p.T.size(); ++i) column[i] = value(p.T[i]);
      basis.push_back(std::move(column));
      positive.push_back(mustBePositive);
    };
    const TBackground background = p.options.background;
    if (background != TBackground::None) add(false, [&](double) { return p.scale; });
    if (background == TBackground::Linear)
      add(false, [&](double t) { return p.scale * (t - p.Tref) / (p.Te - p.To); });
    if (background == TBackground::Exponential) {
      const double Ea = x[bg + 2];
      add(true, [&](double t) { return p.scale * std::exp(Ea / kBoltzmann * (1 / p.Tref - 1 / t)); });
    }
    std::vector<double> coefficients;
    if (!SolvePositive(p, basis, positive, coefficients)) return false;
    for (std::size_t k = 0; k < layout.components; ++k) {
      const double shift = std::log(coefficients[k]);
      if (c == 0)
        x[k * layout.slotsPerComponent + SlotLogIm] += shift;
      else
        x[layout.Amount(c, k)] += shift;
    }
    std::size_t next = layout.components;
    if (background != TBackground::None) x[bg] = coefficients[next++];
    if (background == TBackground::Linear) x[bg + 1] = coefficients[next++];
    if (background == TBackground::Exponential) x[bg + 1] = std::log(coefficients[next++]);
  }
  return true;
}

// The bounds of a constrained parameter in its slot's terms: Tm and Et as they are, Vt as ln Vt,
// b as ln(b − 1) (a lower bound of 1 is the order's own limit).
std::pair<double, double> SlotBounds(const TConstraint& constraint) {
  switch (constraint.name) {
    case TConstrained::Vt:
      return {std::log(constraint.low), std::log(constraint.high)};
    case TConstrained::Order:
      return {std::log(std::max(constraint.low - 1, 1e-6)), std::log(constraint.high - 1)};
    case TConstrained::Tm:
    case TConstrained::Et:
      break;
  }
  return {constraint.low, constraint.high};
}

// The slot a constraint names for component k (the pseudo-slot for Vt).
std::size_t SlotOf(const TLayout& layout, std::size_t k, TConstrained name) {
  const std::size_t first = k * layout.slotsPerComponent;
  switch (name) {
    case TConstrained::Tm:
      return first + SlotTm;
    case TConstrained::Et:
      return first + SlotEt;
    case TConstrained::Vt:
      return layout.Pseudo(k);
    case TConstrained::Order:
      return first + SlotLogOrderExcess;
  }
  return first;
}

// The map of the constraints for a start x (slots and pseudo-slots; components in ascending Tm,
// which the constraints number): held slots take their values into x.
void BuildMap(TJoint& j, const TConstraints& constraints, std::vector<double>& x) {
  const TLayout& layout = j.layout;
  TParameterMap& map = j.map;
  map = TParameterMap{};
  map.vtDerived.assign(layout.components, false);
  j.fixed.assign(layout.components, TFixedParameters{});
  j.bounds.clear();
  j.held.clear();
  std::vector<bool> covered(layout.All(), false);
  std::vector<std::optional<TVariable>> bySlot(layout.All());
  for (const TConstraint& constraint : constraints.constraints) {
    const std::size_t k = constraint.component - 1;
    const std::size_t slot = SlotOf(layout, k, constraint.name);
    if (constraint.name == TConstrained::Vt) map.vtDerived[k] = true;
    const auto [low, high] = SlotBounds(constraint);
    if (constraint.fixed) {
      x[slot] = low;
      covered[slot] = true;
      j.held.push_back(constraint);
      j.held.back().component = k;
      TFixedParameters& fixed = j.fixed[k];
      (constraint.name == TConstrained::Tm   ? fixed.Tm
       : constraint.name == TConstrained::Et ? fixed.Et
       : constraint.name == TConstrained::Vt ? fixed.Vt
                                             : fixed.b) = true;
    } else {
      bySlot[slot] = TVariable{{slot}, true, low, high};
      j.bounds.push_back(constraint);
      j.bounds.back().component = k;
    }
  }
  // One b for all: the first component's b (held, bounded or free) feeds every component's.
  std::vector<std::size_t> orderSlots;
  if (constraints.sameOrder && j.General()) {
    for (std::size_t k = 0; k < layout.components; ++k)
      orderSlots.push_back(SlotOf(layout, k, TConstrained::Order));
    std::size_t lead = orderSlots.front();
    for (const std::size_t s : orderSlots)
      if (covered[s] || bySlot[s]) lead = s;
    for (const std::size_t s : orderSlots) {
      x[s] = x[lead];
      if (covered[lead]) covered[s] = true;
      if (covered[lead])
        for (std::size_t k = 0; k < layout.components; ++k) j.fixed[k].b = true;
    }
    if (!covered[lead]) {
      TVariable shared = bySlot[lead] ? *bySlot[lead] : TVariable{};
      shared.slots = orderSlots;
      for (const std::size_t s : orderSlots) bySlot[s].reset();
      bySlot[lead] = shared;
    }
  }
  for (std::size_t s = 0; s < layout.All(); ++s) {
    const bool pseudo = s >= layout.Slots();
    const bool derivedTm = !pseudo && s < layout.ComponentSlots() &&
                           s % layout.slotsPerComponent == SlotTm &&
                           map.vtDerived[s / layout.slotsPerComponent];
    const bool shared = std::find(orderSlots.begin(), orderSlots.end(), s) != orderSlots.end();
    if (bySlot[s]) {
      map.variables.push_back(*bySlot[s]);
    } else if (!covered[s] && !derivedTm && !shared &&
               (!pseudo || map.vtDerived[s - layout.Slots()])) {
      map.variables.push_back(TVariable{{s}, false, 0, 0});
    }
  }
  map.base = x;
  map.identity = map.variables.size() == layout.Slots();
  for (std::size_t v = 0; map.identity && v < map.variables.size(); ++v)
    map.identity = !map.variables[v].bounded && map.variables[v].slots.size() == 1 &&
                   map.variables[v].slots.front() == v;
}

// A start from one curve's own deconvolution: each component's trap placed on the first curve
// (its exact maximum there), in ascending Tm; amounts and backgrounds matched afterwards.
std::optional<std::vector<double>> StartFrom(const TJoint& j, const TDeconvolution& single) {
  const TProblem& ref = j.Reference();
  const TLayout& layout = j.layout;
  std::vector<double> x(layout.All(), 0.0);
  struct TPlaced {
    double Tm, Et, logIm, logOrderExcess, logVt;
  };
  std::vector<TPlaced> placed;
  const TSearchOptions& limits = ref.options.search;
  for (const TComponent& c : single.components) {
    tsc::TTscParams trap = c.trap;
    // A single curve's fit may end on a limit of the domain, where the joint fit cannot start:
    // the frequency its shape implies and Et are moved a little inside.
    double frequency = trap.Vt;
    if (c.model.order != TOrder::First && c.model.capacity)
      frequency *= std::pow(trap.Nt / *c.model.capacity, c.b - 1);
    const double inside = std::clamp(frequency, limits.lowestFrequency * 10, limits.highestFrequency / 10);
    trap.Vt *= inside / frequency;
    trap.Et = std::clamp(trap.Et, limits.lowestEnergy * 1.1, limits.highestEnergy / 1.1);
    trap.To = ref.To;
    trap.Te = ref.Te;
    trap.B = KelvinPerMinute(ref.options.beta);
    TPeak peak;
    try {
      peak = TExactModel(trap, c.model).ExactPeak();
    } catch (const rtl::Exception&) {
      return std::nullopt;
    }
    if (!(peak.Im > 0) || !std::isfinite(peak.Tm)) return std::nullopt;
    placed.push_back({peak.Tm, trap.Et, std::log(peak.Im), c.b > 1 ? std::log(c.b - 1) : 0.0,
                      std::log(trap.Vt)});
  }
  std::sort(placed.begin(), placed.end(),
            [](const TPlaced& a, const TPlaced& b) { return a.Tm < b.Tm; });
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const std::size_t first = k * layout.slotsPerComponent;
    x[first + SlotTm] = placed[k].Tm;
    x[first + SlotEt] = placed[k].Et;
    x[first + SlotLogIm] = placed[k].logIm;
    if (layout.slotsPerComponent == 4) x[first + SlotLogOrderExcess] = placed[k].logOrderExcess;
    x[layout.Pseudo(k)] = placed[k].logVt;
  }
  for (std::size_t c = 0; c < layout.curves; ++c) {
    const std::size_t bg = layout.BackgroundStart(c);
    if (ref.options.background == TBackground::Exponential) {
      x[bg + 1] = limits.darkCurrentLogShare;
      x[bg + 2] = limits.darkCurrentEnergy;
    }
  }
  return x;
}

// The joint problem of k components over the curves.
TJoint JointOf(const std::vector<TProblem>& problems,
               const std::vector<std::vector<data::TCurvePoint>>& points, std::size_t k) {
  TJoint j;
  j.curves = problems;
  for (TProblem& p : j.curves) p.components = k;
  j.points = points;
  j.layout = LayoutOf(problems, k);
  return j;
}

// Refuses a joint fit of fewer points over all curves than one more than its free parameters:
// the rule of the one-curve fit, where a held parameter is one parameter fewer.
void RequireJointPoints(const TJoint& j) {
  const std::size_t needed = j.map.variables.size() + 1;
  if (j.Rows() >= needed) return;
  RefuseFit(TooFewPoints(j.Rows(), needed,
                         j.Reference().kind == TNoiseModel::TKind::Relative));
}

// The constrained start: the constraints' values and bounds applied to x, Tm following from a
// constrained Vt, the amounts matched. Returns the variables, or nothing where x cannot start.
std::optional<std::vector<double>> ConstrainedStart(TJoint& j, const TConstraints& constraints,
                                                    std::vector<double> x) {
  for (const TConstraint& constraint : constraints.constraints) {
    if (constraint.fixed) continue;
    const std::size_t slot = SlotOf(j.layout, constraint.component - 1, constraint.name);
    const auto [low, high] = SlotBounds(constraint);
    const double margin = 0.01 * (high - low);
    x[slot] = std::clamp(x[slot], low + margin, high - margin);
  }
  BuildMap(j, constraints, x);
  std::vector<double> slots;
  if (!ToSlots(j.View(), FromSlots(j.map, x), slots)) return std::nullopt;
  if (!MatchAmounts(j, slots)) return std::nullopt;
  j.map.base = slots;
  return FromSlots(j.map, slots);
}

// The kept joint fit: to the end, and with the scatter model once more (FinishMapped).
TJointSolved FinishJoint(TJoint& j, const TJointSolved& trial) {
  return FinishMapped(j.curves, j.layout, &j.map, trial);
}

// The components' solver indices in ascending Tm on the first curve. Components a constraint
// names keep the numbers it gave them (ascending Tm of the start), even where the fit moves one
// past another: the constraint stays on the component the user meant.
std::vector<std::size_t> ByReferenceTm(const TJoint& j, const std::vector<double>& x) {
  std::vector<std::size_t> order(j.layout.components);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!j.held.empty() || !j.bounds.empty()) return order;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return x[a * j.layout.slotsPerComponent + SlotTm] < x[b * j.layout.slotsPerComponent + SlotTm];
  });
  return order;
}

// Whether a bounded parameter ended within a thousandth of its range of a bound.
bool AtBound(const TConstraint& bound, const TComponent& c) {
  // Vt is bounded on its logarithm, as the fit moves it.
  const bool logarithmic = bound.name == TConstrained::Vt;
  const auto scaled = [&](double v) { return logarithmic ? std::log(v) : v; };
  const double value = scaled(ConstrainedValue(bound, c));
  const double low = scaled(bound.low), high = scaled(bound.high);
  const double near = 1e-3 * (high - low);
  return value - low < near || high - value < near;
}

// The shared components in ascending Tm: their errors, the first curve's maximum, Nt and area.
std::vector<TComponent> SharedComponents(const TJoint& j, const TSolved& xs) {
  const TProblem& ref = j.Reference();
  const TProblem grid = AreaGrid(ref);
  std::vector<TComponent> components;
  const std::vector<std::size_t> order = ByReferenceTm(j, xs.x);
  for (const std::size_t k : order) {
    TComponent c = ComponentOf(ref, grid, xs, k, j.points.front());
    c.fixed = j.fixed[k];
    if (c.fixed.Tm) c.TmError = 0;
    if (c.fixed.Et) c.EtError = 0;
    if (c.fixed.Vt) c.VtError = c.logVtError = 0;
    if (c.fixed.b) c.bError = 0;
    // A held Vt or b is reported as given, not as the round trip through its slot.
    for (const TConstraint& value : j.held) {
      if (value.component != k) continue;
      if (value.name == TConstrained::Vt) c.Vt = c.trap.Vt = value.low;
      if (value.name == TConstrained::Order) c.b = c.model.b = value.low;
    }
    // A parameter that ends on its bound has no error the fit can give: the logistic's slope
    // vanishes there, and a zero would read as exact.
    for (const TConstraint& bound : j.bounds) {
      if (bound.component != k) continue;
      // The logistic keeps the slot inside; its last bit, or the round trip of ln Vt and
      // ln(b − 1), must not put the reported value outside.
      if (bound.name == TConstrained::Tm) c.Tm = std::clamp(c.Tm, bound.low, bound.high);
      if (bound.name == TConstrained::Et) c.Et = std::clamp(c.Et, bound.low, bound.high);
      if (bound.name == TConstrained::Vt) c.Vt = c.trap.Vt = std::clamp(c.Vt, bound.low, bound.high);
      if (bound.name == TConstrained::Order) c.b = c.model.b = std::clamp(c.b, bound.low, bound.high);
      if (!AtBound(bound, c)) continue;
      if (bound.name == TConstrained::Tm) c.TmError = kNaN;
      if (bound.name == TConstrained::Et) c.EtError = kNaN;
      if (bound.name == TConstrained::Vt) c.VtError = c.logVtError = kNaN;
      if (bound.name == TConstrained::Order) c.bError = kNaN;
    }
    components.push_back(c);
  }
  // One b for several components (--same=b) is one value with one error: where it ends on a
  // bound it has none for any of them, not only for the component the bound names.
  for (const TVariable& variable : j.map.variables) {
    if (variable.slots.size() < 2) continue;
    const auto shares = [&](std::size_t i) {
      const std::size_t slot = SlotOf(j.layout, order[i], TConstrained::Order);
      return std::find(variable.slots.begin(), variable.slots.end(), slot) != variable.slots.end();
    };
    bool undetermined = false;
    for (std::size_t i = 0; i < components.size(); ++i)
      undetermined = undetermined || (shares(i) && std::isnan(components[i].bError));
    if (!undetermined) continue;
    for (std::size_t i = 0; i < components.size(); ++i)
      if (shares(i)) components[i].bError = kNaN;
  }
  return components;
}

// Each component on curve c: its exact maximum there, its own Nt with its error, its area.
std::vector<TComponent> CurveComponents(const TJoint& j, const TJointSolved& s, const TSolved& xs,
                                        const std::vector<TComponent>& shared, std::size_t c) {
  const TLayout& layout = j.layout;
  const bool amperes = !j.Reference().options.arbitraryUnits;
  const std::vector<std::size_t> order = ByReferenceTm(j, xs.x);
  std::vector<TComponent> components;
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::size_t k = order[r];
    TComponent a = shared[r];
    TTrapOfShape trap;
    CurveTrap(j.View(), s.x, c, k, trap);
    const TExactModel model(trap.trap, trap.model);
    try {
      const TPeak peak = model.ExactPeak();
      a.Tm = peak.Tm;
      a.Im = peak.Im;
    } catch (const rtl::Exception&) {
      a.Tm = a.Im = kNaN;
    }
    a.trap = trap.trap;
    a.model = trap.model;
    a.Nt = amperes ? trap.trap.Nt : kNaN;
    std::vector<std::size_t> slots;
    for (std::size_t q = 0; q < layout.slotsPerComponent; ++q)
      slots.push_back(k * layout.slotsPerComponent + q);
    if (c > 0) slots.push_back(layout.Amount(c, k));
    // The component's figures on this curve at other slots: its trap there, its exact maximum,
    // ln of its area over the curve's grid; NaN where they cannot be formed.
    const auto trapAt = [&](const std::vector<double>& at, TTrapOfShape& shifted) {
      return CurveTrap(j.View(), at, c, k, shifted);
    };
    // Tm's and Im's errors take the maximum at the same shifted slots: each is found once.
    std::map<std::vector<double>, TPeak> peaks;
    const auto peakAt = [&](const std::vector<double>& at) {
      if (const auto known = peaks.find(at); known != peaks.end()) return known->second;
      TPeak peak{kNaN, kNaN};
      TTrapOfShape shifted;
      if (trapAt(at, shifted)) {
        try {
          peak = TExactModel(shifted.trap, shifted.model).ExactPeak();
        } catch (const rtl::Exception&) {
          peak = TPeak{kNaN, kNaN};
        }
      }
      peaks.emplace(at, peak);
      return peak;
    };
    // ∫I dT from To to Te is β·q·(n0 − n(Te)) in closed form: ln of it, without cancellation
    // where the component has released little of its charge by Te.
    const double Te = j.curves[c].Te;
    const auto logAreaAt = [&](const std::vector<double>& at) {
      TTrapOfShape shifted;
      if (!trapAt(at, shifted)) return kNaN;
      try {
        const TExactModel exact(shifted.trap, shifted.model);
        const TModelInputs& in = exact.Inputs();
        return static_cast<double>(std::log(static_cast<long double>(in.beta) * kElementaryCharge *
                                             in.n0) +
                                    std::log(-std::expm1(exact.LogCarriersLeft(Te))));
      } catch (const rtl::Exception&) {
        return kNaN;
      }
    };
    a.NtError = amperes ? a.Nt * PropagatedError(xs, slots, [&](const std::vector<double>& at) {
      TTrapOfShape shifted;
      return trapAt(at, shifted) ? std::log(shifted.trap.Nt) : kNaN;
    })
                        : kNaN;
    a.TmError = PropagatedError(xs, slots, [&](const std::vector<double>& at) { return peakAt(at).Tm; });
    a.ImError = a.Im * PropagatedError(xs, slots, [&](const std::vector<double>& at) {
      return std::log(peakAt(at).Im);
    });
    a.area = 0;
    const std::vector<data::TCurvePoint>& points = j.points[c];
    for (std::size_t i = 1; i < points.size(); ++i)
      a.area += (points[i].T - points[i - 1].T) *
                (model.Current(points[i].T) + model.Current(points[i - 1].T)) / 2;
    a.areaError = a.area * PropagatedError(xs, slots, logAreaAt);
    components.push_back(a);
  }
  return components;
}

// Curve c's background parameters with their errors, from its slots' block of the covariance.
std::vector<TBackgroundParameter> CurveBackground(const TJoint& j, const TSolved& xs, std::size_t c) {
  TProblem p = j.curves[c];
  p.components = 0;
  const std::size_t first = j.layout.BackgroundStart(c), count = j.layout.backgroundSlots;
  const std::size_t n = xs.x.size();
  TSolved block;
  block.x.assign(xs.x.begin() + std::ptrdiff_t(first), xs.x.begin() + std::ptrdiff_t(first + count));
  block.solution.stdErrors.assign(xs.solution.stdErrors.begin() + std::ptrdiff_t(first),
                                  xs.solution.stdErrors.begin() + std::ptrdiff_t(first + count));
  block.solution.covariance.resize(count * count);
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t b = 0; b < count; ++b)
      block.solution.covariance[a * count + b] = xs.solution.covariance[(first + a) * n + first + b];
  return BackgroundOf(p, block);
}

// The verdict on the joint fit: each curve's points left out and residual waves, χ²/ν over all,
// the shared components' faults on the first curve, a parameter at one of its bounds.
void JudgeJointly(const TJoint& j, const TJointSolved& s, const TSolved& xs,
                  TGlobalDeconvolution& result) {
  TFitQuality& q = result.quality;
  const TProblem& ref = j.Reference();
  const std::string& sep = ref.options.decimalSeparator;
  q.adequate = result.Converged();
  const std::vector<std::size_t> order = ByReferenceTm(j, s.x);
  // A parameter that ends on its bound has no error; the rest of the component is judged as a
  // held parameter's would be (the bound's own warning follows).
  std::vector<TComponent> judged = result.components;
  for (std::size_t r = 0; r < judged.size(); ++r) {
    for (const TConstraint& bound : j.bounds) {
      if (bound.component != order[r] || !AtBound(bound, judged[r])) continue;
      if (bound.name == TConstrained::Tm) judged[r].TmError = 0;
      if (bound.name == TConstrained::Et) judged[r].EtError = 0;
      if (bound.name == TConstrained::Vt) judged[r].VtError = judged[r].logVtError = 0;
      if (bound.name == TConstrained::Order) judged[r].bError = 0;
    }
  }
  std::vector<std::vector<TBackgroundParameter>> backgrounds;
  for (const TCurveFit& curve : result.curves) backgrounds.push_back(curve.backgroundParameters);
  JudgeCurves(j.View(), s.x, xs.solution.stdErrors, backgrounds, judged, j.points.front(),
              double(j.Rows()) - double(s.u.size()), result.fom, q);
  for (const TConstraint& bound : j.bounds) {
    const std::size_t r = std::size_t(std::find(order.begin(), order.end(), bound.component) -
                                      order.begin());
    const TComponent& c = result.components[r];
    const double value = ConstrainedValue(bound, c);
    if (AtBound(bound, c))
      q.warnings.push_back("成分 " + std::to_string(r + 1) + " の " +
                           std::string(ConstrainedName(bound.name)) + " (" + Short(value, sep) +
                           ") が制約 " + Short(bound.low, sep) + "–" + Short(bound.high, sep) +
                           " の端にあります");
  }
}

TGlobalDeconvolution AssembleJoint(const TJoint& j, const TJointSolved& s) {
  const TSolved xs = SlotSolved(j.View(), s);
  TGlobalDeconvolution result;
  result.components = SharedComponents(j, xs);
  result.background = j.Reference().options.background;
  result.iterations = s.solution.iterations;
  result.outcome = s.solution.outcome;
  TFitter fitter(j.View());
  std::vector<double> r(j.Rows());
  fitter.Residuals(s.x, r.data());
  double deviation = 0, sum = 0;
  for (std::size_t c = 0; c < j.curves.size(); ++c) {
    const TProblem& p = j.curves[c];
    TCurveFit curve;
    curve.beta = p.options.beta;
    curve.points = p.T.size();
    curve.noise = p.noise;
    curve.components = CurveComponents(j, s, xs, result.components, c);
    curve.backgroundParameters = CurveBackground(j, xs, c);
    double own = 0, ownSum = 0;
    for (std::size_t i = 0; i < p.T.size(); ++i) {
      own += std::abs(p.y[i] - fitter.Total(s.x, c, i));
      ownSum += p.y[i];
    }
    curve.fom = 100 * own / ownSum;
    deviation += own;
    sum += ownSum;
    result.curves.push_back(std::move(curve));
  }
  result.fom = 100 * deviation / sum;
  const std::size_t m = j.Rows();
  result.points = m;
  const TProblem& ref = j.Reference();
  result.rms = RmsOf(j.View(), s);
  Correlations(NamedSlots(j.layout, ByReferenceTm(j, xs.x), j.Reference().options.background), xs,
               result.parameterNames, result.correlations, result.covariance);
  TFitQuality& quality = result.quality;
  quality.noise = ref.noise;
  const double dof = double(m) - double(s.u.size());
  quality.chi2Reduced = dof > 0 ? s.solution.sumSquares / dof : kNaN;
  const double likelihood = MinusTwoLogLikelihood(j.curves, s.solution.sumSquares);
  quality.aic = likelihood + 2 * double(s.u.size());
  quality.bic = likelihood + double(s.u.size()) * std::log(double(m));
  for (const TProblem& p : j.curves) quality.leftOut += p.leftOut;
  JudgeJointly(j, s, xs, result);
  return result;
}

// What the constraints cost against the same fit without them, where they remove a degree of
// freedom: each held parameter, each b that --same ties to another, each bound the fit ends on.
void JudgeConstraints(const TJoint& j, const TJointSolved& s, TGlobalDeconvolution& result) {
  const std::vector<std::size_t> order = ByReferenceTm(j, s.x);
  std::size_t removed = j.layout.Slots() - std::min(j.layout.Slots(), j.map.variables.size());
  for (const TConstraint& bound : j.bounds) {
    const std::size_t r = std::size_t(std::find(order.begin(), order.end(), bound.component) -
                                      order.begin());
    if (r < result.components.size() && AtBound(bound, result.components[r])) ++removed;
  }
  if (const std::optional<TConstraintCost> cost = ConstraintCost(j.curves, j.layout, s, removed))
    JudgeConstraintCost(*cost, j.Reference().options.decimalSeparator, result.quality);
}

// x (slots and pseudo-slots) without component k.
std::vector<double> WithoutComponent(const TLayout& from, const TLayout& to,
                                     const std::vector<double>& x, std::size_t k) {
  std::vector<double> out(to.All(), 0.0);
  const auto kept = [&](std::size_t q) { return q < k ? q : q + 1; };
  for (std::size_t q = 0; q < to.components; ++q) {
    for (std::size_t s = 0; s < to.slotsPerComponent; ++s)
      out[q * to.slotsPerComponent + s] = x[kept(q) * from.slotsPerComponent + s];
    for (std::size_t c = 1; c < to.curves; ++c) out[to.Amount(c, q)] = x[from.Amount(c, kept(q))];
    out[to.Pseudo(q)] = x[from.Pseudo(kept(q))];
  }
  for (std::size_t c = 0; c < to.curves; ++c)
    for (std::size_t b = 0; b < to.backgroundSlots; ++b)
      out[to.BackgroundStart(c) + b] = x[from.BackgroundStart(c) + b];
  return out;
}

// The best of the starts at x with every Et scaled by the search's energy factors, each a trial
// with its amounts matched, taken to a check; not ok where none starts. j takes the kept start's
// map.
TJointSolved Restarted(TJoint& j, const TConstraints& constraints, const std::vector<double>& x) {
  const TSearchOptions& search = j.Reference().options.search;
  TJointSolved best;
  TJoint bestJoint = j;
  for (const double factor : search.energyFactors) {
    std::vector<double> scaled = x;
    for (std::size_t k = 0; k < j.layout.components; ++k)
      scaled[k * j.layout.slotsPerComponent + SlotEt] *= factor;
    TJoint trial = j;
    const std::optional<std::vector<double>> u0 = ConstrainedStart(trial, constraints, scaled);
    if (!u0) continue;
    TJointSolved solved = SolveJoint(trial, *u0, search.trialEvaluations, search.trialTolerance);
    if (solved.ok && (!best.ok || solved.solution.sumSquares <
                                      best.solution.sumSquares * (1 - search.improvement))) {
      best = std::move(solved);
      bestJoint = std::move(trial);
    }
  }
  if (!best.ok) return best;
  j = std::move(bestJoint);
  return SolveJoint(j, best.u, search.checkEvaluations, search.checkTolerance);
}

// A fit whose number the data chose keeps the components the joint fit determines: the worst
// that lies outside the data or is not determined is dropped and the rest refitted.
TJointSolved KeepDeterminedJointly(TJoint& j, TJointSolved solved, const TConstraints& constraints) {
  const TSearchOptions& search = j.Reference().options.search;
  for (;;) {
    const TSolved xs = SlotSolved(j.View(), solved);
    const std::vector<TComponent> components = SharedComponents(j, xs);
    const std::optional<std::size_t> worst =
        WorstRemovable(j.Reference(), components, ByReferenceTm(j, xs.x), j.points.front());
    if (!worst) return solved;
    if (j.layout.components == 1) RefuseFit("データが支持するピークがありません");
    TJoint fewer = JointOf(j.curves, j.points, j.layout.components - 1);
    const std::vector<double> x = WithoutComponent(j.layout, fewer.layout, solved.x, *worst);
    const std::optional<std::vector<double>> u0 = ConstrainedStart(fewer, constraints, x);
    TJointSolved refit;
    if (u0) refit = SolveJoint(fewer, *u0, search.checkEvaluations, search.checkTolerance);
    // The rest may have leant on the removed component: continued as they are, and where that
    // fits plainly worse, restarted with scaled energies too; the better of the two.
    if (!refit.ok || refit.bic > solved.bic + search.bicStep) {
      TJoint restarted = fewer;
      const TJointSolved again = Restarted(restarted, constraints, x);
      if (again.ok && (!refit.ok || again.solution.sumSquares < refit.solution.sumSquares)) {
        fewer = std::move(restarted);
        refit = again;
      }
    }
    if (!refit.ok) RefuseFit("初期値から当てはめを始められません");
    j = std::move(fewer);
    solved = std::move(refit);
  }
}

// Refuses a constrained Tm outside the domain of a component's maximum on the first curve.
void RequireTmInside(const TProblem& ref, const TConstraints& constraints) {
  const TSearchOptions& search = ref.options.search;
  const double highest = ref.To + search.domainSpans * (ref.Te - ref.To) + search.domainMargin;
  const auto text = [&](double value) { return rtl::FloatToStr(value, ref.options.decimalSeparator); };
  for (const TConstraint& constraint : constraints.constraints) {
    if (constraint.name != TConstrained::Tm) continue;
    if (constraint.low > ref.To && constraint.high < highest) continue;
    RefuseFit("成分 " + std::to_string(constraint.component) + " の Tm の制約 (" +
              text(constraint.low) + (constraint.fixed ? "" : "–" + text(constraint.high)) +
              " K) が極大の範囲 (" + text(ref.To) + "–" + text(highest) + " K) の外にあります");
  }
}

// Each curve's own deconvolution, the search's starts: the first curve with the starts the user
// gave, the others with as many components. A curve that cannot be deconvolved alone gives no
// start; when none can, the first refusal stands.
std::vector<TDeconvolution> SingleFits(std::span<const TRatedCurve> curves,
                                       const TDeconvolutionOptions& options) {
  std::vector<TDeconvolution> singles;
  std::optional<EFitRefused> refusal;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    TDeconvolutionOptions own = options;
    own.beta = curves[c].beta;
    if (c > 0 && !options.peakAt.empty()) {
      own.peaks = int(options.peakAt.size());
      own.peakAt.clear();
    }
    try {
      singles.push_back(Deconvolve(curves[c].points, own));
    } catch (const EFitRefused& error) {
      if (!refusal) refusal = error;
    }
  }
  if (singles.empty()) throw *refusal;
  return singles;
}

}  // namespace

TGlobalDeconvolution DeconvolveJointly(std::span<const TRatedCurve> curves,
                                       const TDeconvolutionOptions& options,
                                       const TConstraints& constraints) {
  if (curves.empty()) RefuseFit("曲線がありません");
  if (curves.size() > kMaxJointCurves)
    RefuseFit("同時に当てはめる曲線は " + std::to_string(kMaxJointCurves) + " 本までです (" +
              std::to_string(curves.size()) + " 本あります)");
  // A rate no trap can have is told naming its curve, before any curve is fitted.
  for (std::size_t c = 0; c < curves.size() && curves.size() > 1; ++c) {
    TDeconvolutionOptions own = options;
    own.beta = curves[c].beta;
    if (const std::string refusal = RateRefusal(curves[c].points, own); !refusal.empty())
      RefuseFit("曲線 " + std::to_string(c + 1) + ": " + refusal);
  }
  const std::vector<TDeconvolution> singles = SingleFits(curves, options);
  std::vector<TProblem> problems;
  std::vector<std::vector<data::TCurvePoint>> points;
  for (const TRatedCurve& curve : curves) {
    TDeconvolutionOptions own = options;
    own.beta = curve.beta;
    problems.push_back(ProblemOf(curve.points, own));
    points.emplace_back(curve.points.begin(), curve.points.end());
  }
  RequireTmInside(problems.front(), constraints);
  // Dense curves: the search runs on their bins, whose trial fits cost a fraction of the
  // curves', and the kept fit is finished on every point.
  const bool dense = std::any_of(problems.begin(), problems.end(), Dense);
  std::vector<TProblem> searched = problems;
  std::vector<std::vector<data::TCurvePoint>> searchedPoints = points;
  if (dense)
    for (std::size_t c = 0; c < problems.size(); ++c)
      if (Dense(problems[c])) searched[c] = Binned(problems[c], searchedPoints[c]);
  const bool chosen = !options.peaks && options.peakAt.empty();
  const TSearchOptions& search = options.search;
  std::optional<TJoint> best;
  TJointSolved bestSolved;
  for (const TDeconvolution& single : singles) {
    const std::size_t k = single.components.size();
    TJoint j = JointOf(searched, searchedPoints, k);
    for (const TConstraint& constraint : constraints.constraints)
      if (constraint.component < 1 || constraint.component > k)
        RefuseFit("制約の成分 " + std::to_string(constraint.component) + " がありません (成分は " +
                  std::to_string(k) + " 個です)");
    const std::optional<std::vector<double>> x = StartFrom(j, single);
    if (!x) continue;
    const std::optional<std::vector<double>> u0 = ConstrainedStart(j, constraints, *x);
    if (!u0) continue;
    RequireJointPoints(j);  // bins are at least the search's binned points of a curve
    TJointSolved solved = SolveJoint(j, *u0, search.checkEvaluations, search.checkTolerance);
    if (!solved.ok) continue;
    if (!best || solved.bic < bestSolved.bic - search.improvement * std::abs(bestSolved.bic)) {
      best = std::move(j);
      bestSolved = std::move(solved);
    }
  }
  if (!best) RefuseFit("初期値から当てはめを始められません");
  if (chosen) bestSolved = KeepDeterminedJointly(*best, std::move(bestSolved), constraints);
  if (dense) {
    // The same components, map and constraints over every point.
    TJoint whole = JointOf(problems, points, best->layout.components);
    whole.map = best->map;
    whole.fixed = best->fixed;
    whole.bounds = best->bounds;
    whole.held = best->held;
    best = std::move(whole);
  }
  const TJointSolved finished = FinishJoint(*best, bestSolved);
  TGlobalDeconvolution result = AssembleJoint(*best, finished);
  JudgeConstraints(*best, finished, result);
  return result;
}

}  // namespace kinetics

namespace kinetics::seam {

namespace {

TJoint SeamJoint(const TJointProblem& problem) {
  std::vector<TProblem> problems;
  std::vector<std::vector<data::TCurvePoint>> points;
  for (const TRatedCurve& curve : problem.curves) {
    TDeconvolutionOptions own = problem.options;
    own.beta = curve.beta;
    problems.push_back(ProblemOf(curve.points, own));
    points.emplace_back(curve.points.begin(), curve.points.end());
  }
  TJoint j = JointOf(problems, points, problem.components);
  std::vector<double> x = problem.slots;
  BuildMap(j, problem.constraints, x);
  return j;
}

}  // namespace

std::vector<double> JointVariables(const TJointProblem& problem) {
  const TJoint j = SeamJoint(problem);
  return FromSlots(j.map, j.map.base);
}

bool JointResiduals(const TJointProblem& problem, const std::vector<double>& u,
                    std::vector<double>& residuals) {
  const TJoint j = SeamJoint(problem);
  TFitter fitter(j.View());
  std::vector<double> x;
  residuals.assign(j.Rows(), 0.0);
  return ToSlots(j.View(), u, x) && fitter.Residuals(x, residuals.data());
}

std::vector<double> JointJacobian(const TJointProblem& problem, const std::vector<double>& u) {
  const TJoint j = SeamJoint(problem);
  TFitter fitter(j.View());
  std::vector<double> jacobian(j.Rows() * u.size());
  VariableJacobian(j.View(), fitter, u, jacobian.data());
  return jacobian;
}

}  // namespace kinetics::seam
