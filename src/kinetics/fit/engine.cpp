// The evaluation engine of every fit. A component is parametrised on the first curve by its own
// exact maximum (Tm, ln Im), Et and for general order ln(b − 1); every further curve adds ln of
// the component's amount relative to the first curve's, and each curve its own background.
#include "kinetics/fit/engine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kinetics/fit/differences.h"
#include "kinetics/noise.h"

namespace kinetics::detail {

namespace {

// The largest |ln| of a curve's amount relative to the first curve's: e^±50 spans any real dose.
constexpr double kLargestLogAmount = 50;

}  // namespace

TLayout LayoutOf(std::span<const TProblem> curves, std::size_t k) {
  TLayout layout;
  layout.components = k;
  layout.slotsPerComponent = curves.front().SlotsPerComponent();
  layout.curves = curves.size();
  layout.backgroundSlots = curves.front().BackgroundSlots();
  return layout;
}

TLayout LayoutOf(const TProblem& p) { return LayoutOf(std::span<const TProblem>(&p, 1), p.components); }

TParameterMap IdentityMap(const TLayout& layout) {
  TParameterMap map;
  for (std::size_t s = 0; s < layout.Slots(); ++s) map.variables.push_back(TVariable{{s}, false, 0, 0});
  map.vtDerived.assign(layout.components, false);
  return map;
}

TParameterMap HoldingMap(const TLayout& layout, const std::vector<bool>& held,
                         const std::vector<double>& x0) {
  TParameterMap map;
  for (std::size_t s = 0; s < layout.Slots(); ++s)
    if (s >= held.size() || !held[s]) map.variables.push_back(TVariable{{s}, false, 0, 0});
  map.base = x0;
  map.vtDerived.assign(layout.components, false);
  map.identity = map.variables.size() == layout.Slots();
  return map;
}

double Logistic(double u, double low, double high) {
  return low + (high - low) / (1 + std::exp(-u));
}

double Logit(double x, double low, double high) {
  const double margin = 1e-9 * (high - low);
  const double inside = std::clamp(x, low + margin, high - margin);
  return std::log((inside - low) / (high - inside));
}

std::size_t TCurves::Rows() const {
  std::size_t m = 0;
  for (const TProblem& p : curves) m += p.T.size();
  return m;
}

bool CurveTrap(const TCurves& fit, const std::vector<double>& x, std::size_t c, std::size_t k,
               TTrapOfShape& out) {
  const TProblem& ref = fit.Reference();
  const TComponentShape shape = ref.Shape(x, k);
  if (!ref.ShapeInside(shape) || !TrapOf(shape, ref.options, ref.To, ref.Te, out)) return false;
  const TSearchOptions& search = ref.options.search;
  if (c > 0) {
    const double rho = x[fit.layout.Amount(c, k)];
    if (!(std::abs(rho) < kLargestLogAmount)) return false;
    const TProblem& p = fit.curves[c];
    const TModelOptions& model = ref.options.model;
    const double order = model.order == TOrder::Second ? 2 : shape.b;
    // s′ = Vt·(n0/N)^(b−1) moves with the amount where a capacity N is given.
    if (model.order != TOrder::First && model.capacity) out.theta[1] += (order - 1) * rho;
    out.theta[2] += rho;
    out.trap.Nt *= std::exp(rho);
    out.trap.To = p.To;
    out.trap.Te = p.Te;
    out.trap.B = KelvinPerMinute(p.options.beta);
    if (!std::isfinite(out.trap.Nt)) return false;
  }
  // The frequency the shape implies, s′ = Vt·(n0/N)^(b−1), which does not move with the height.
  const double frequency = std::exp(out.theta[1]);
  return frequency > search.lowestFrequency && frequency < search.highestFrequency;
}

TFitter::TFitter(const TCurves& fit)
    : fit_(fit),
      cache_(fit.curves.size() * fit.layout.components),
      sweeps_(cache_.size()),
      keys_(cache_.size()) {}

TFitter::TFitter(const TProblem& p) : TFitter(TCurves{std::span<const TProblem>(&p, 1), LayoutOf(p)}) {}

bool TFitter::Residuals(const std::vector<double>& x, double* out) {
  // The solver evaluates the residuals many times a second: a stop is seen within one.
  const TDeconvolutionOptions& options = fit_.Reference().options;
  ThrowIfCancelled(options);
  std::size_t row = 0;
  for (std::size_t c = 0; c < fit_.curves.size(); ++c) {
    const TProblem& p = fit_.curves[c];
    if (!p.BackgroundInside(x.data() + fit_.layout.BackgroundStart(c))) return false;
    for (std::size_t k = 0; k < fit_.layout.components; ++k)
      if (!Curve(x, c, k)) return false;
    for (std::size_t i = 0; i < p.T.size(); ++i, ++row) {
      if (row % kCheckEvery == 0) ThrowIfCancelled(options);
      out[row] = p.Residual(i, Total(x, c, i));
    }
  }
  return true;
}

void TFitter::Jacobian(const std::vector<double>& x, double* jacobian) {
  const std::size_t m = fit_.Rows(), n = fit_.layout.Slots();
  // The solver asks only at points whose residuals it has formed; a point whose curves cannot be
  // formed (NaN residuals can mislead it there) gets a zero Jacobian instead of empty curves.
  for (std::size_t c = 0; c < fit_.curves.size(); ++c) {
    for (std::size_t k = 0; k < fit_.layout.components; ++k) {
      if (!Curve(x, c, k)) {
        std::fill(jacobian, jacobian + m * n, 0.0);
        return;
      }
    }
  }
  // One curve's columns are written whole below; several curves leave each curve's rows of the
  // others' amounts and backgrounds at zero.
  if (fit_.curves.size() > 1) std::fill(jacobian, jacobian + m * n, 0.0);
  std::vector<std::array<std::array<double, 4>, 4>> slopes;
  for (std::size_t k = 0; k < fit_.layout.components; ++k)
    slopes.push_back(ThetaSlopes(fit_.Reference(), x, k));
  std::size_t offset = 0;
  for (std::size_t c = 0; c < fit_.curves.size(); ++c) {
    CurveColumns(x, c, slopes, jacobian + offset, m);
    offset += fit_.curves[c].T.size();
  }
}

// Curve c's rows of every column that moves it; column j of the whole starts at rows + j·m. On
// ln I the derivative of a part is its share of the total times its own d ln I, formed as a ratio
// so that a total in the denormals does not turn 1/total into infinity.
void TFitter::CurveColumns(const std::vector<double>& x, std::size_t c,
                           const std::vector<std::array<std::array<double, 4>, 4>>& slopes,
                           double* rows, std::size_t m) const {
  const TProblem& p = fit_.curves[c];
  const TLayout& layout = fit_.layout;
  const std::size_t count = p.T.size();
  const bool relative = p.kind == TKind::Relative;
  std::vector<double> slope(count), total(count);
  for (std::size_t i = 0; i < count; ++i) {
    total[i] = Total(x, c, i);
    slope[i] = p.Slope(i, total[i]);
  }
  const TModelOptions& model = p.options.model;
  const bool capacity = model.order != TOrder::First && model.capacity.has_value();
  for (std::size_t k = 0; k < layout.components; ++k) {
    ThrowIfCancelled(p.options);
    const std::vector<double>& I = cache_[Index(c, k)];
    const TLogCurrentSweep& sweep = sweeps_[Index(c, k)];
    const double rho = c == 0 ? 0.0 : x[layout.Amount(c, k)];
    const double order = model.order == TOrder::Second ? 2 : fit_.Reference().Shape(x, k).b;
    const auto share = [&](std::size_t i) {
      if (!(I[i] > 0)) return 0.0;
      if (relative) return total[i] > 0 ? I[i] / total[i] * slope[i] : 0.0;
      return slope[i] * I[i];
    };
    for (std::size_t s = 0; s < layout.slotsPerComponent; ++s) {
      const std::array<double, 4>& d = slopes[k][s];
      const double frequencySlope = d[1] + (capacity ? rho * d[3] : 0.0);
      double* column = rows + (k * layout.slotsPerComponent + s) * m;
      for (std::size_t i = 0; i < count; ++i)
        column[i] = share(i) * (sweep.dA[i] * d[0] + sweep.dLogSPrime[i] * frequencySlope + d[2] +
                                sweep.dB[i] * d[3]);
    }
    if (c == 0) continue;
    double* column = rows + layout.Amount(c, k) * m;
    for (std::size_t i = 0; i < count; ++i)
      column[i] = share(i) * (1 + (capacity ? (order - 1) * sweep.dLogSPrime[i] : 0.0));
  }
  // The background enters the total directly: its columns take d residual / d total itself.
  for (std::size_t i = 0; i < count; ++i) slope[i] = p.TotalSlope(slope[i], total[i]);
  BackgroundColumns(x, c, slope, rows, m);
}

// The background's columns by central differences (one-sided where a side leaves the domain).
void TFitter::BackgroundColumns(const std::vector<double>& x, std::size_t c,
                                const std::vector<double>& slope, double* rows,
                                std::size_t m) const {
  const TProblem& p = fit_.curves[c];
  const std::size_t first = fit_.layout.BackgroundStart(c), count = p.T.size();
  const auto curveAt = [&](const std::vector<double>& at, std::vector<double>& curve) {
    const double* shifted = at.data() + first;
    if (!p.BackgroundInside(shifted)) return false;
    curve.resize(count);
    for (std::size_t i = 0; i < count; ++i) curve[i] = p.Background(shifted, p.T[i]);
    return true;
  };
  std::vector<double> base, plus, minus;
  curveAt(x, base);
  for (std::size_t b = 0; b < fit_.layout.backgroundSlots; ++b) {
    const std::size_t slot = first + b;
    const double width = DifferenceSides(x, slot, curveAt, base, plus, minus);
    double* column = rows + slot * m;
    if (width == 0) {
      std::fill(column, column + count, 0.0);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) column[i] = slope[i] * (plus[i] - minus[i]) / width;
  }
}

// Component k's currents on curve c into the cache, computed only when its slots moved.
bool TFitter::Curve(const std::vector<double>& x, std::size_t c, std::size_t k) {
  const TLayout& layout = fit_.layout;
  std::vector<double> key(x.begin() + std::ptrdiff_t(k * layout.slotsPerComponent),
                          x.begin() + std::ptrdiff_t((k + 1) * layout.slotsPerComponent));
  if (c > 0) key.push_back(x[layout.Amount(c, k)]);
  const std::size_t at = Index(c, k);
  if (keys_[at] == key && !cache_[at].empty()) return true;
  keys_[at].clear();
  cache_[at].clear();
  TTrapOfShape trap;
  if (!CurveTrap(fit_, x, c, k, trap)) return false;
  const TProblem& p = fit_.curves[c];
  TExactModel(trap.trap, trap.model).Sweep(p.T, sweeps_[at], CancelCheckpoint(p.options));
  CurrentsOf(sweeps_[at], cache_[at]);
  keys_[at] = std::move(key);
  return true;
}

// ln Vt falls as Tm rises at a fixed Et, so bisection over the component's domain.
bool TmForVt(const TProblem& ref, std::vector<double>& x, std::size_t k, double logVt) {
  const std::size_t at = k * ref.SlotsPerComponent() + SlotTm;
  const auto excess = [&](double Tm) {
    x[at] = Tm;
    TTrapOfShape trap;
    if (!TrapOf(ref.Shape(x, k), ref.options, ref.To, ref.Te, trap))
      return -std::numeric_limits<double>::infinity();
    return std::log(trap.trap.Vt) - logVt;
  };
  const TSearchOptions& search = ref.options.search;
  double low = ref.To + 1e-3 * (ref.Te - ref.To);
  double high = ref.To + search.domainSpans * (ref.Te - ref.To) + search.domainMargin;
  if (!(excess(low) > 0 && excess(high) < 0)) return false;
  for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
    const double middle = (low + high) / 2;
    (excess(middle) > 0 ? low : high) = middle;
  }
  x[at] = (low + high) / 2;
  return true;
}

bool ToSlots(const TCurves& fit, const std::vector<double>& u, std::vector<double>& x) {
  if (!fit.map) {
    x = u;
    return true;
  }
  const TParameterMap& map = *fit.map;
  x = map.base;
  for (std::size_t v = 0; v < u.size(); ++v) {
    const TVariable& variable = map.variables[v];
    const double value = variable.bounded ? Logistic(u[v], variable.low, variable.high) : u[v];
    for (const std::size_t slot : variable.slots) x[slot] = value;
  }
  for (std::size_t k = 0; k < fit.layout.components; ++k)
    if (map.vtDerived[k] && !TmForVt(fit.Reference(), x, k, x[fit.layout.Pseudo(k)]))
      return false;
  return true;
}

std::vector<double> FromSlots(const TParameterMap& map, const std::vector<double>& x) {
  std::vector<double> u;
  for (const TVariable& variable : map.variables) {
    const double value = x[variable.slots.front()];
    u.push_back(variable.bounded ? Logit(value, variable.low, variable.high) : value);
  }
  return u;
}

std::vector<double> MapSlopes(const TCurves& fit, const std::vector<double>& u) {
  const std::size_t n = fit.layout.Slots(), nu = u.size();
  std::vector<double> g(n * nu, 0.0);
  if (!fit.map || fit.map->identity) {
    for (std::size_t v = 0; v < nu; ++v) g[v * nu + v] = 1;
    return g;
  }
  const TParameterMap& map = *fit.map;
  const bool derived = std::find(map.vtDerived.begin(), map.vtDerived.end(), true) != map.vtDerived.end();
  std::vector<double> centre, plus, minus;
  ToSlots(fit, u, centre);
  const auto slotsAt = [&](const std::vector<double>& at, std::vector<double>& x) {
    return ToSlots(fit, at, x);
  };
  for (std::size_t v = 0; v < nu; ++v) {
    const TVariable& variable = map.variables[v];
    if (!variable.bounded && !derived) {
      // The variable is the slots' value itself.
      for (const std::size_t s : variable.slots) g[s * nu + v] = 1;
      continue;
    }
    const double width = DifferenceSides(u, v, slotsAt, centre, plus, minus);
    if (width == 0) continue;
    for (std::size_t s = 0; s < n; ++s) g[s * nu + v] = (plus[s] - minus[s]) / width;
  }
  return g;
}

void VariableJacobian(const TCurves& fit, TFitter& fitter, const std::vector<double>& u,
                      double* jacobian) {
  const std::size_t m = fit.Rows(), n = fit.layout.Slots(), nu = u.size();
  std::vector<double> x;
  if (!ToSlots(fit, u, x)) {
    std::fill(jacobian, jacobian + m * nu, 0.0);
    return;
  }
  if (!fit.map || fit.map->identity) {
    fitter.Jacobian(x, jacobian);
    return;
  }
  std::vector<double> slots(m * n);
  fitter.Jacobian(x, slots.data());
  const std::vector<double> g = MapSlopes(fit, u);
  std::fill(jacobian, jacobian + m * nu, 0.0);
  for (std::size_t s = 0; s < n; ++s) {
    for (std::size_t v = 0; v < nu; ++v) {
      const double factor = g[s * nu + v];
      if (factor == 0) continue;
      double* column = jacobian + v * m;
      const double* from = slots.data() + s * m;
      if (factor == 1) {
        for (std::size_t i = 0; i < m; ++i) column[i] += from[i];
      } else {
        for (std::size_t i = 0; i < m; ++i) column[i] += factor * from[i];
      }
    }
  }
}

bool NoiseKnown(std::span<const TProblem> curves) {
  return std::all_of(curves.begin(), curves.end(),
                     [](const TProblem& p) { return p.noise.Known(); });
}

double MinusTwoLogLikelihood(std::span<const TProblem> curves, double sumSquares) {
  if (NoiseKnown(curves)) return sumSquares;
  std::size_t rows = 0;
  for (const TProblem& p : curves) rows += p.T.size();
  const double m = double(rows);
  return m * std::log(std::max(sumSquares / m, curves.front().options.search.varianceFloor));
}

TSolved SolveMapped(const TCurves& fit, const std::vector<double>& u0, int budget,
                    double tolerance) {
  TSolved solved;
  TFitter fitter(fit);
  const std::size_t m = fit.Rows();
  std::vector<double> x, probe(m);
  if (!ToSlots(fit, u0, x) || !fitter.Residuals(x, probe.data())) return solved;
  solved.start = x;
  solved.solution = SolveLeastSquares(
      [&](const std::vector<double>& u, double* r) {
        std::vector<double> slots;
        return ToSlots(fit, u, slots) && fitter.Residuals(slots, r);
      },
      m, u0, std::min(budget, fit.Reference().options.maxEvaluations),
      [&](const std::vector<double>& u, double* jacobian) {
        VariableJacobian(fit, fitter, u, jacobian);
      },
      tolerance);
  solved.u = solved.solution.x;
  // The solver keeps the best point it saw, and a point outside the domain costs only a fixed
  // large residual: residuals of data beyond that (currents near the double limit with Poisson
  // weights) can make an outside point look best. Such a point is no solution.
  solved.ok = std::isfinite(solved.solution.sumSquares) && ToSlots(fit, solved.u, solved.x) &&
              fitter.Residuals(solved.x, probe.data());
  solved.bic = MinusTwoLogLikelihood(fit.curves, solved.solution.sumSquares) +
               double(solved.u.size()) * std::log(double(m));
  return solved;
}

void KnownNoiseCovariance(const TCurves& fit, TSolved& solved) {
  if (!NoiseKnown(fit.curves)) return;
  std::vector<TProblem> weighed(fit.curves.begin(), fit.curves.end());
  TFitter fitter(fit);
  // Poisson's Pearson weights take the fitted currents at the solution.
  const bool poisson = std::any_of(fit.curves.begin(), fit.curves.end(),
                                   [](const TProblem& p) { return p.kind == TKind::Poisson; });
  std::vector<double> r(poisson ? fit.Rows() : 0);
  if (poisson && !fitter.Residuals(solved.x, r.data())) return;
  for (std::size_t c = 0; c < weighed.size(); ++c) {
    TProblem& p = weighed[c];
    if (p.kind != TKind::Poisson) continue;
    p.kind = TKind::Scatter;
    for (std::size_t i = 0; i < p.T.size(); ++i)
      p.weight[i] = p.Multiplicity(i) / std::sqrt(std::max(fitter.Total(solved.x, c, i), p.poissonFloor));
  }
  const std::size_t m = fit.Rows(), n = solved.u.size();
  if (m <= n) return;
  const TCurves q{weighed, fit.layout, fit.map};
  TFitter weighedFitter(q);
  std::vector<double> jacobian(m * n);
  VariableJacobian(q, weighedFitter, solved.u, jacobian.data());
  // Noise correlated between neighbours moves a fitted parameter, which averages many points, by
  // its effective variance σ²·(1 + 2ρ1 + 2ρ2): each curve's rows count as that much noisier.
  std::size_t first = 0;
  for (const TProblem& p : fit.curves) {
    const double factor = p.kind == TKind::Scatter ? p.noise.SmoothVarianceFactor() : 1;
    if (factor != 1 && factor > 0)
      for (std::size_t v = 0; v < n; ++v)
        for (std::size_t i = first; i < first + p.T.size(); ++i)
          jacobian[v * m + i] /= std::sqrt(factor);
    first += p.T.size();
  }
  const double chi2Reduced = solved.solution.sumSquares / double(m - n);
  TCovariance covariance = CovarianceOf(std::move(jacobian), m, n, std::max(1.0, chi2Reduced));
  solved.solution.stdErrors = std::move(covariance.stdErrors);
  solved.solution.covariance = std::move(covariance.covariance);
  solved.solution.fullRank = covariance.fullRank;
}

// The scatter model's third pass: where a curve's residuals show noise correlated between
// neighbours (CorrelatedNoise), its noise terms take the variance the misfits did not see and
// the fit is solved again on those weights; unchanged where the solve fails.
void CorrelatedPass(std::span<TProblem> curves, const TCurves& fit, TSolved& full) {
  TFitter fitter(fit);
  std::vector<double> r(fit.Rows());
  if (!fitter.Residuals(full.x, r.data())) return;
  const std::vector<TProblem> before(curves.begin(), curves.end());
  bool changed = false;
  std::size_t row = 0;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    TProblem& p = curves[c];
    const std::span<const double> own(r.data() + row, p.T.size());
    row += p.T.size();
    if (p.kind != TKind::Scatter || !p.count.empty() || !CorrelatedNoise(own, p.noise)) continue;
    std::vector<double> totals(p.T.size());
    for (std::size_t i = 0; i < totals.size(); ++i) totals[i] = fitter.Total(full.x, c, i);
    Weigh(p, &totals);
    changed = true;
  }
  if (!changed) return;
  const TDeconvolutionOptions& options = fit.Reference().options;
  TSolved again = SolveMapped(fit, full.u, options.maxEvaluations, options.search.fullTolerance);
  if (again.ok) {
    again.solution.iterations += full.solution.iterations;
    full = std::move(again);
  } else {
    std::copy(before.begin(), before.end(), curves.begin());
  }
}

TSolved FinishMapped(std::span<TProblem> curves, const TLayout& layout, const TParameterMap* map,
                     const TSolved& trial) {
  const TCurves fit{curves, layout, map};
  const TDeconvolutionOptions& options = fit.Reference().options;
  TSolved full = SolveMapped(fit, trial.u, options.maxEvaluations, options.search.fullTolerance);
  if (!full.ok) full = trial;
  const bool scatter = std::any_of(curves.begin(), curves.end(),
                                   [](const TProblem& p) { return p.kind == TKind::Scatter; });
  if (scatter) {
    const std::vector<TProblem> before(curves.begin(), curves.end());
    TFitter fitter(fit);
    std::vector<double> r(fit.Rows());
    if (fitter.Residuals(full.x, r.data())) {
      for (std::size_t c = 0; c < curves.size(); ++c) {
        if (curves[c].kind != TKind::Scatter) continue;
        std::vector<double> totals(curves[c].T.size());
        for (std::size_t i = 0; i < totals.size(); ++i) totals[i] = fitter.Total(full.x, c, i);
        Weigh(curves[c], &totals);
      }
      TSolved again = SolveMapped(fit, full.u, options.maxEvaluations, options.search.fullTolerance);
      if (again.ok) {
        again.solution.iterations += full.solution.iterations;
        full = std::move(again);
        CorrelatedPass(curves, fit, full);
      } else {
        std::copy(before.begin(), before.end(), curves.begin());
      }
    }
  }
  full.start = trial.start;
  full.solution.iterations += trial.solution.iterations;
  KnownNoiseCovariance(fit, full);
  return full;
}

double RmsOf(const TCurves& fit, const TSolved& solved) {
  const double m = double(fit.Rows());
  const bool absolute = std::all_of(fit.curves.begin(), fit.curves.end(),
                                    [](const TProblem& p) { return p.kind == TKind::Absolute; });
  if (!absolute) return std::sqrt(solved.solution.sumSquares / m);
  if (fit.curves.size() == 1) return std::sqrt(solved.solution.sumSquares / m) * fit.Reference().scale;
  TFitter fitter(fit);
  std::vector<double> r(fit.Rows());
  if (!fitter.Residuals(solved.x, r.data())) return kNaN;
  double sum = 0;
  std::size_t row = 0;
  for (const TProblem& p : fit.curves)
    for (std::size_t i = 0; i < p.T.size(); ++i, ++row) sum += std::pow(r[row] * p.scale, 2);
  return std::sqrt(sum / m);
}

TSolved SlotSolved(const TCurves& fit, const TSolved& s) {
  const std::size_t n = fit.layout.Slots(), nu = s.u.size();
  // A solve that could not start has no slots to give.
  if (s.x.size() < n) return s;
  TSolved out = s;
  out.x.assign(s.x.begin(), s.x.begin() + std::ptrdiff_t(n));
  out.solution.x = out.x;
  if (!fit.map) return out;
  const std::vector<double> g = MapSlopes(fit, s.u);
  out.solution.covariance.assign(n * n, 0.0);
  out.solution.stdErrors.assign(n, 0.0);
  const std::vector<double>& cu = s.solution.covariance;
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      double sum = 0;
      for (std::size_t v = 0; v < nu; ++v) {
        if (g[a * nu + v] == 0) continue;
        for (std::size_t w = 0; w < nu; ++w) sum += g[a * nu + v] * cu[v * nu + w] * g[b * nu + w];
      }
      out.solution.covariance[a * n + b] = sum;
    }
    bool undetermined = false;
    for (std::size_t v = 0; v < nu; ++v)
      undetermined |= g[a * nu + v] != 0 && std::isnan(s.solution.stdErrors[v]);
    out.solution.stdErrors[a] =
        undetermined ? kNaN : std::sqrt(std::max(out.solution.covariance[a * n + a], 0.0));
  }
  return out;
}

}  // namespace kinetics::detail
