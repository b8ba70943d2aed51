// One curve of a fit: its points and weights, the map from a component's maximum to its trap and
// its derivatives, the figures of a fitted component and background.
#include "kinetics/fit/problem.h"

#include <algorithm>
#include <array>
#include <string>
#include <cmath>
#include <limits>

#include "kinetics/fit/differences.h"
#include "kinetics/fit/engine.h"
#include "kinetics/nnls.h"
#include "kinetics/noise.h"
#include "rtl/convert.h"

namespace kinetics::detail {



bool TrapOf(const TComponentShape& shape, const TDeconvolutionOptions& options, double To,
            double Te, TTrapOfShape& out) {
  const long double beta = options.beta;
  const long double x = shape.Et / (kBoltzmann * static_cast<long double>(shape.Tm));
  const long double logU = std::log(static_cast<long double>(shape.Et) /
                                    (kBoltzmann * static_cast<long double>(shape.Tm) * shape.Tm));
  const long double logF = LogTemperatureIntegral(shape.Et, To, shape.Tm);
  const long double logQ = std::log(static_cast<long double>(kElementaryCharge));
  long double logSPrime, logN0;
  if (options.model.order == TOrder::First) {
    logSPrime = std::log(beta) + logU + x;
    logN0 = shape.logIm - logQ - logSPrime + x + std::exp(logSPrime - std::log(beta) + logF);
  } else {
    const long double b = shape.b;
    const long double ratio = std::exp(logU + logF + x);  // u·F(Tm)·e^(Et/kTm), below 1
    const long double denominator = b - (b - 1) * ratio;
    if (!(denominator > 0)) return false;
    logSPrime = std::log(beta) + logU + x - std::log(denominator);
    const long double logDepletion =
        std::log1p((b - 1) * std::exp(logSPrime - std::log(beta) + logF));
    logN0 = shape.logIm - logQ - logSPrime + x + b / (b - 1) * logDepletion;
  }
  // n0 = Nt × 1e4 × s × 1e-6 carriers; s′ = Vt·(n0/N)^(b−1) = Vt·(Nt/N)^(b−1).
  const long double logNt = logN0 - std::log(static_cast<long double>(options.s) * 1e-2L);
  long double logVt = logSPrime;
  out.model = options.model;
  if (options.model.order == TOrder::General) out.model.b = shape.b;
  if (options.model.order != TOrder::First && options.model.capacity) {
    const long double bb = options.model.order == TOrder::Second ? 2 : shape.b;
    logVt -= (bb - 1) * (logNt - std::log(static_cast<long double>(*options.model.capacity)));
  }
  const long double maxLog = std::log(std::numeric_limits<double>::max());
  if (!(std::abs(logVt) < maxLog && std::abs(logNt) < maxLog)) return false;
  out.trap = tsc::TTscParams{shape.Et,
                             static_cast<double>(std::exp(logVt)),
                             static_cast<double>(std::exp(logNt)),
                             To,
                             Te,
                             KelvinPerMinute(options.beta),
                             options.s};
  out.theta = {shape.Et / kBoltzmann, static_cast<double>(logSPrime), static_cast<double>(logN0),
               options.model.order == TOrder::General ? shape.b : 0.0};
  return true;
}

void ThrowIfCancelled(const TDeconvolutionOptions& options) {
  if (options.cancelRequested && options.cancelRequested()) throw ECancelled();
}

// The checkpoint of the long loops over the points: a cancel request is answered within a few
// thousand points instead of at the end of a pass over a curve of millions.
TCheckpoint CancelCheckpoint(const TDeconvolutionOptions& options) {
  if (!options.cancelRequested) return {};
  return [&options] { ThrowIfCancelled(options); };
}


// Poisson's deviance residual of a count y against the model's f: sign(f − y)·√(2(f − y + y
// ln(y/f))), the difference of logarithms formed without cancellation near f = y.
double DevianceResidual(double y, double f) {
  if (!(y > 0)) return std::sqrt(2 * f);
  const double t = (f - y) / y;
  double deviance;
  if (std::abs(t) < 1e-4) {
    deviance = 2 * y * (t * t * (0.5 - t / 3 + t * t / 4));
  } else if (std::isfinite(t)) {
    deviance = 2 * y * (t - std::log1p(t));
  } else {
    // (f − y)/y overflows for a count in the subnormals, but ln f − ln y stays finite.
    deviance = 2 * ((f - y) - y * (std::log(f) - std::log(y)));
  }
  const double r = std::sqrt(std::max(deviance, 0.0));
  return f >= y ? r : -r;
}

// d DevianceResidual / d f: (1 − y/f)/r, whose limit at f = y is 1/√y.
double DevianceSlope(double y, double f) {
  if (!(y > 0)) return 1 / std::sqrt(2 * f);
  const double r = DevianceResidual(y, f);
  if (std::abs(f - y) < 1e-8 * y) return 1 / std::sqrt(y);
  return (1 - y / f) / r;
}



// ∂θ/∂slot for component k at x, θ = (a, ln s′, ln n0, b), by central differences of the
// closed-form map from a component's maximum to its trap (cheap: no sweep).
std::array<std::array<double, 4>, 4> ThetaSlopes(const TProblem& p, const std::vector<double>& x,
                                                 std::size_t k) {
  std::array<std::array<double, 4>, 4> slopes{};
  const std::size_t first = k * p.SlotsPerComponent();
  const auto trapAt = [&](const std::vector<double>& at, TTrapOfShape& out) {
    return p.ShapeInside(p.Shape(at, k)) && TrapOf(p.Shape(at, k), p.options, p.To, p.Te, out);
  };
  TTrapOfShape centre, plus, minus;
  TrapOf(p.Shape(x, k), p.options, p.To, p.Te, centre);
  for (std::size_t j = 0; j < p.SlotsPerComponent(); ++j) {
    const double width = DifferenceSides(x, first + j, trapAt, centre, plus, minus);
    if (width == 0) continue;
    for (std::size_t t = 0; t < 4; ++t) slopes[j][t] = (plus.theta[t] - minus.theta[t]) / width;
  }
  return slopes;
}

// Weighted linear least squares y ≈ Σ c·basis with the coefficients marked positive kept
// non-negative (Lawson–Hanson). A coefficient that ends at zero cannot start a fit of its
// logarithm: it is raised to the search's lowest start share of the data's largest value in the
// units of its basis. False for linearly dependent curves.
bool SolvePositive(const TProblem& p, const std::vector<std::vector<double>>& basis,
                   const std::vector<bool>& positive, std::vector<double>& coefficients) {
  const std::size_t m = p.T.size(), n = basis.size();
  double largest = 0;
  for (const double v : p.y) largest = std::max(largest, std::abs(v));
  std::vector<double> w(m);
  for (std::size_t i = 0; i < m; ++i)
    w[i] = p.kind == TKind::Relative ? 1 / std::max(p.y[i], 1e-3 * largest) : p.weight[i];
  std::vector<double> a(m * n), b(m);
  for (std::size_t i = 0; i < m; ++i) b[i] = w[i] * p.y[i];
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t i = 0; i < m; ++i) a[c * m + i] = w[i] * basis[c][i];
  if (!SolveNonNegative(a, m, b, positive, coefficients)) return false;
  for (std::size_t c = 0; c < n; ++c) {
    if (!positive[c] || coefficients[c] > 0) continue;
    const double peak = *std::max_element(basis[c].begin(), basis[c].end());
    const double share = p.options.search.lowestStartShare;
    coefficients[c] = peak > 0 ? share * largest / peak : share;
  }
  return true;
}

// The temperatures a component's area error is formed on: the fitted points', or for a long
// curve as many evenly spaced ones over its range, enough for the area's derivatives.
TProblem AreaGrid(const TProblem& p) {
  constexpr std::size_t kGridPoints = 2000;
  TProblem grid = p;
  grid.y.clear();
  grid.logY.clear();
  grid.weight.clear();
  grid.count.clear();
  if (grid.T.size() <= kGridPoints) return grid;
  grid.T.resize(kGridPoints);
  for (std::size_t i = 0; i < kGridPoints; ++i)
    grid.T[i] = p.To + (p.Te - p.To) * double(i) / double(kGridPoints - 1);
  return grid;
}

// A component's area over the grid's temperatures by the trapezoid rule; NaN outside the domain.
double AreaOn(const TProblem& grid, const TComponentShape& shape) {
  std::vector<double> curve;
  if (!grid.ComponentCurve(shape, curve)) return kNaN;
  double area = 0;
  for (std::size_t i = 1; i < curve.size(); ++i)
    area += (grid.T[i] - grid.T[i - 1]) * (curve[i] + curve[i - 1]) / 2;
  return area;
}

TComponent ComponentOf(const TProblem& p, const TProblem& grid, const TSolved& solved,
                       std::size_t k, std::span<const data::TCurvePoint> points) {
  const std::size_t slots = p.SlotsPerComponent(), first = k * slots;
  const TComponentShape shape = p.Shape(solved.x, k);
  TTrapOfShape trap;
  TrapOf(shape, p.options, p.To, p.Te, trap);
  const auto logOfTrap = [&](double tsc::TTscParams::*member) {
    return [&, member](const std::vector<double>& at) {
      TTrapOfShape shifted;
      if (!TrapOf(p.Shape(at, k), p.options, p.To, p.Te, shifted)) return kNaN;
      return std::log(shifted.trap.*member);
    };
  };
  TComponent c;
  c.Tm = shape.Tm;
  c.Im = std::exp(shape.logIm);
  c.Et = shape.Et;
  c.EtError = solved.solution.stdErrors[first + SlotEt];
  c.TmError = solved.solution.stdErrors[first + SlotTm];
  c.ImError = c.Im * solved.solution.stdErrors[first + SlotLogIm];
  c.Vt = trap.trap.Vt;
  c.logVtError = PropagatedError(solved, first, slots, logOfTrap(&tsc::TTscParams::Vt));
  c.VtError = c.Vt * c.logVtError;
  c.b = p.options.model.order == TOrder::Second ? 2 : shape.b;
  c.bError = kNaN;
  if (p.options.model.order == TOrder::General)
    c.bError = (shape.b - 1) * solved.solution.stdErrors[first + SlotLogOrderExcess];
  c.Nt = p.options.arbitraryUnits ? kNaN : trap.trap.Nt;
  c.NtError = p.options.arbitraryUnits
                  ? kNaN
                  : c.Nt * PropagatedError(solved, first, slots, logOfTrap(&tsc::TTscParams::Nt));
  c.trap = trap.trap;
  c.model = trap.model;
  // The area by the trapezoid rule over every data temperature, as the peak analysis takes Q.
  const TExactModel model(trap.trap, trap.model);
  double previousT = points.front().T, previousI = model.Current(previousT);
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (i % kCheckEvery == 0) ThrowIfCancelled(p.options);
    const double I = model.Current(points[i].T);
    c.area += (points[i].T - previousT) * (I + previousI) / 2;
    previousT = points[i].T;
    previousI = I;
  }
  c.areaError = c.area * PropagatedError(solved, first, slots, [&](const std::vector<double>& at) {
    return std::log(AreaOn(grid, p.Shape(at, k)));
  });
  return c;
}

std::vector<TBackgroundParameter> BackgroundOf(const TProblem& p, const TSolved& solved) {
  const std::size_t bg = p.BackgroundStart();
  const auto error = [&](std::size_t j) { return solved.solution.stdErrors[bg + j]; };
  const auto slot = [&](std::size_t j) { return solved.x[bg + j]; };
  const double span = p.Te - p.To;
  switch (p.options.background) {
    case TBackground::None:
      return {};
    case TBackground::Constant:
      return {{"c", p.scale * slot(0), p.scale * error(0)}};
    case TBackground::Linear: {
      // c0 + c1·T from the slots' c0′ + c1′·(T − Tref)/span.
      const auto c0 = [&](const std::vector<double>& at) {
        return p.scale * (at[bg] - at[bg + 1] * p.Tref / span);
      };
      return {{"c0", c0(solved.x), PropagatedError(solved, bg, 2, c0)},
              {"c1", p.scale * slot(1) / span, p.scale * error(1) / span}};
    }
    case TBackground::Exponential: {
      // A·exp(−Ea/kT) = scale·exp(lnB + Ea/k·(1/Tref − 1/T)): ln A = ln scale + lnB + Ea/(kTref).
      const auto logA = [&](const std::vector<double>& at) {
        return at[bg + 1] + at[bg + 2] / (kBoltzmann * p.Tref);
      };
      const double A = p.scale * std::exp(logA(solved.x));
      return {{"c", p.scale * slot(0), p.scale * error(0)},
              {"A", A, A * PropagatedError(solved, bg + 1, 2, logA)},
              {"Ea", slot(2), error(2)}};
    }
  }
  return {};
}


// The weights of the residuals: 1/σ with σ from the noise at the fit's own currents and their
// slope, or without them at the data smoothed over three points; times a bin's √count.
void Weigh(TProblem& p, const std::vector<double>* fitted) {
  const std::size_t m = p.y.size();
  p.weight.assign(m, 1 / p.scale);
  std::vector<double> variance;
  if (p.kind == TKind::Scatter) {
    std::vector<double> level(m);
    for (std::size_t i = 0; i < m; ++i) {
      level[i] = fitted ? (*fitted)[i] : p.y[i];
      if (!fitted && i > 0 && i + 1 < m) level[i] = (p.y[i - 1] + 2 * p.y[i] + p.y[i + 1]) / 4;
    }
    variance = PointVariances(p.noise, p.T, level, std::pow(1e-12 * p.scale, 2));
  }
  for (std::size_t i = 0; i < m; ++i) {
    if (p.kind == TKind::Poisson)
      p.weight[i] = 1 / std::sqrt(std::max(p.y[i], 1.0));
    else if (p.kind == TKind::Scatter)
      p.weight[i] = 1 / std::sqrt(variance[i]);
    p.weight[i] *= p.Multiplicity(i);
  }
}

// Whether a trap of the search's start domain (Et and the frequency a little inside their limits)
// can peak anywhere a component may peak (from To up to the domain's end beyond Te) at the
// heating rate: by first order's peak condition β·Et/(kTm²) = Vt·e^(−Et/kTm), where the frequency
// rises with Et at a given Tm, the lowest Et needs the least frequency and the highest the most.
// A rate a million times too fast or slow for every trap (a unit slip: K/min read as K/s, or a
// typing error) leaves none.
bool RateReachesDomain(double beta, double To, double Te, const TSearchOptions& search) {
  const double lowestEnergy = search.lowestEnergy * 1.1, highestEnergy = search.highestEnergy / 1.1;
  const double lowestFrequency = search.lowestFrequency * 10;
  const double highestFrequency = search.highestFrequency / 10;
  const double end = To + search.domainSpans * (Te - To) + search.domainMargin;
  const auto logFrequency = [&](double Et, double Tm) {
    const double u = Et / (kBoltzmann * Tm);
    return std::log(beta) + std::log(u / Tm) + u;
  };
  constexpr int kSteps = 64;
  for (int i = 0; i <= kSteps; ++i) {
    const double Tm = To + (end - To) * i / kSteps;
    if (logFrequency(lowestEnergy, Tm) < std::log(highestFrequency) &&
        logFrequency(highestEnergy, Tm) > std::log(lowestFrequency))
      return true;
  }
  return false;
}

std::string RateRefusal(std::span<const data::TCurvePoint> points,
                        const TDeconvolutionOptions& options) {
  // A rate of zero or below is the exact model's to refuse, with its own message.
  if (points.size() < 2 || !(options.beta > 0)) return {};
  const TSearchOptions& search = options.search;
  const double To = points.front().T, Te = points.back().T;
  if (RateReachesDomain(options.beta, To, Te, search)) return {};
  const auto text = [&](double value) { return rtl::FloatToStr(value, options.decimalSeparator); };
  return ("昇温速度 " + text(KelvinPerMinute(options.beta)) + " K/min (" + text(options.beta) +
            " K/s) では、極大がデータの温度 (" + text(To) + "–" + text(Te) +
            " K) の近くにくるトラップがありません (Et " + text(search.lowestEnergy) + "–" +
            text(search.highestEnergy) + " eV、Vt " + text(search.lowestFrequency) + "–" +
            text(search.highestFrequency) + " Hz): 昇温速度とその単位を確かめてください");
}

// The points in the fit and the weights of their residuals; refuses what cannot be fitted.
TProblem ProblemOf(std::span<const data::TCurvePoint> points, const TDeconvolutionOptions& options) {
  if (points.size() < 2)
    RefuseFit("データ点が " + std::to_string(points.size()) + " 個しかありません");
  // The inputs the physics refuses (β, s, N, b, the data's temperatures) before any work, with
  // the exact models' messages.
  DeriveInputs(tsc::TTscParams{1, 1, 1, points.front().T, points.back().T,
                               KelvinPerMinute(options.beta), options.s},
               options.model);
  if (const std::string refusal = RateRefusal(points, options); !refusal.empty()) RefuseFit(refusal);
  TProblem p;
  p.options = options;
  p.To = points.front().T;
  p.Te = points.back().T;
  p.Tref = p.Te;
  switch (options.weighting) {
    case TFitWeighting::Relative:
      p.noise.kind = TKind::Relative;
      break;
    case TFitWeighting::Absolute:
      p.noise.kind = TKind::Absolute;
      break;
    case TFitWeighting::Poisson:
      p.noise.kind = TKind::Poisson;
      p.noise.b = 1;
      break;
    case TFitWeighting::Auto:
      p.noise = EstimateNoise(points);
      break;
  }
  p.kind = p.noise.kind;
  bool lastSubnormal = false;
  for (const data::TCurvePoint& point : points) {
    const bool subnormal = p.kind == TKind::Relative && point.I > 0 && point.I < kLeastLogCurrent;
    if (subnormal) {
      if (lastSubnormal)
        p.subnormalRuns.back().second = point.T;
      else
        p.subnormalRuns.emplace_back(point.T, point.T);
    }
    lastSubnormal = subnormal;
    // ln I needs a normal I > 0, a count I ≥ 0; the others take every point.
    if (subnormal || (p.kind == TKind::Relative && !(point.I > 0)) ||
        (p.kind == TKind::Poisson && point.I < 0)) {
      ++p.leftOut;
      p.subnormal += subnormal ? 1 : 0;
      continue;
    }
    p.T.push_back(point.T);
    p.y.push_back(point.I);
    p.logY.push_back(p.kind == TKind::Relative ? std::log(point.I) : 0);
  }
  double largest = 0;
  for (const double y : p.y) largest = std::max(largest, std::abs(y));
  p.scale = largest > 0 ? largest : 1;
  p.poissonFloor = std::max(1e-12 * p.scale, 1e-300);
  Weigh(p, nullptr);
  return p;
}

TProblem Binned(const TProblem& p, std::vector<data::TCurvePoint>& points) {
  const std::size_t m = p.T.size();
  const std::size_t per = (m + p.options.search.binnedPoints - 1) / p.options.search.binnedPoints;
  TProblem q = p;
  q.T.clear();
  q.y.clear();
  q.logY.clear();
  q.count.clear();
  points.clear();
  for (std::size_t first = 0; first < m; first += per) {
    const std::size_t last = std::min(m, first + per);
    double T = 0, y = 0;
    for (std::size_t i = first; i < last; ++i) {
      T += p.T[i];
      y += p.y[i];
    }
    const double n = double(last - first);
    q.T.push_back(T / n);
    q.y.push_back(y / n);
    q.logY.push_back(p.kind == TKind::Relative ? std::log(y / n) : 0);
    q.count.push_back(n);
    points.push_back({T / n, y / n});
  }
  Weigh(q, nullptr);
  return q;
}

std::vector<std::pair<std::string, std::size_t>> NamedSlots(const TLayout& layout,
                                                            std::span<const std::size_t> order,
                                                            TBackground background) {
  static constexpr std::array<const char*, 4> kSlotNames = {"Tm", "Et", "lnIm", "lnb"};
  std::vector<std::pair<std::string, std::size_t>> named;
  for (std::size_t r = 0; r < order.size(); ++r)
    for (std::size_t q = 0; q < layout.slotsPerComponent; ++q)
      named.emplace_back(kSlotNames[q] + std::to_string(r + 1),
                         order[r] * layout.slotsPerComponent + q);
  for (std::size_t c = 1; c < layout.curves; ++c)
    for (std::size_t r = 0; r < order.size(); ++r)
      named.emplace_back("lnA" + std::to_string(r + 1) + "_" + std::to_string(c + 1),
                         layout.Amount(c, order[r]));
  std::vector<std::string> names;
  if (background == TBackground::Constant) names = {"c"};
  if (background == TBackground::Linear) names = {"c0", "c1"};
  if (background == TBackground::Exponential) names = {"c", "lnB", "Ea"};
  for (std::size_t c = 0; c < layout.curves; ++c)
    for (std::size_t b = 0; b < names.size(); ++b)
      named.emplace_back(c == 0 ? names[b] : names[b] + "_" + std::to_string(c + 1),
                         layout.BackgroundStart(c) + b);
  return named;
}

void Correlations(const std::vector<std::pair<std::string, std::size_t>>& named,
                  const TSolved& solved, std::vector<std::string>& names,
                  std::vector<double>& correlations, std::vector<double>& covariance) {
  const std::size_t n = solved.x.size();
  const std::vector<double>& cov = solved.solution.covariance;
  const std::vector<double>& e = solved.solution.stdErrors;
  for (const auto& [name, slot] : named) names.push_back(name);
  for (const auto& [nameA, a] : named) {
    for (const auto& [nameB, b] : named) {
      const double scale = e[a] * e[b];
      // A parameter's correlation with itself is 1 exactly, not C/(√C·√C) rounded.
      const double r = a == b ? 1.0 : std::clamp(cov[a * n + b] / scale, -1.0, 1.0);
      correlations.push_back(scale > 0 ? r : kNaN);
      covariance.push_back(cov[a * n + b]);
    }
  }
}

}  // namespace kinetics::detail
