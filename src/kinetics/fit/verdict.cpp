// The verdict on a fit of one curve or several: the faults of its components, the runs of its
// residuals, χ²/ν against the noise, and the warnings that say so in the user's words.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/statistics/runs_test.hpp>

#include "kinetics/fit/engine.h"
#include "kinetics/fit/problem.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace kinetics::detail {

// A number in a warning: three significant digits with the caller's decimal separator.
std::string Short(double value, const std::string& separator) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.3g", value);
  std::string result = text.data();
  if (const std::size_t dot = result.find('.'); dot != std::string::npos)
    result.replace(dot, 1, separator);
  return result;
}

// Whether the curve is cut at its start (first) or end (last): the current there at least the
// search's cut share of its largest, so that a component may peak beyond it.
bool CutAt(std::span<const data::TCurvePoint> points, bool end) {
  double largest = 0;
  for (const data::TCurvePoint& q : points) largest = std::max(largest, q.I);
  const double I = end ? points.back().I : points.front().I;
  return largest > 0 && I >= 0.05 * largest;
}

// The worst fault of component c, numbered (by ascending Tm) in the warning.
TComponentFault FaultOf(const TProblem& p, const TComponent& c, std::size_t number,
                        std::span<const data::TCurvePoint> points) {
  const TSearchOptions& search = p.options.search;
  const std::string& sep = p.options.decimalSeparator;
  const std::string name = "成分 " + std::to_string(number) + " ";
  if ((c.Tm < p.To && !CutAt(points, false)) || (c.Tm > p.Te && !CutAt(points, true)))
    return {TFault::Outside,
            name + "の極大 (" + Short(c.Tm, sep) + " K) がデータの温度範囲 (" + Short(p.To, sep) +
                "–" + Short(p.Te, sep) + " K) の外にあります",
            true};
  const double cut = search.significance;
  if (!(c.EtError <= cut * c.Et))
    return {TFault::Undetermined,
            name + "はデータから決まりません: Et = " + Short(c.Et, sep) + " ± " +
                Short(c.EtError, sep) + " eV",
            true};
  // An area error that cannot be formed (it moves with an order at its first-order limit, which
  // the data do not determine) leaves the height to judge.
  if (!(c.ImError <= cut * c.Im) || c.areaError > cut * std::abs(c.area))
    return {TFault::Undetermined,
            name + "はデータから決まりません: 高さまたは面積がゼロと区別できません", true};
  const double share = 1 + search.boundShare;
  if (c.Et <= search.lowestEnergy * share || c.Et >= search.highestEnergy / share)
    return {TFault::AtBound, name + "の Et (" + Short(c.Et, sep) + " eV) が範囲 " +
                                 Short(search.lowestEnergy, sep) + "–" +
                                 Short(search.highestEnergy, sep) + " eV の端にあります"};
  // The frequency the shape implies, which the domain bounds: Vt·(Nt/N)^(b−1) with a capacity N.
  double frequency = c.Vt;
  if (c.model.order != TOrder::First && c.model.capacity)
    frequency = c.Vt * std::pow(c.trap.Nt / *c.model.capacity, c.b - 1);
  if (frequency <= search.lowestFrequency * 2 || frequency >= search.highestFrequency / 2)
    return {TFault::AtBound, name + "の Vt (" + Short(c.Vt, sep) + " Hz) が範囲 " +
                                 Short(search.lowestFrequency, sep) + "–" +
                                 Short(search.highestFrequency, sep) + " Hz の端にあります"};
  if (p.options.model.order == TOrder::General && (c.b <= 1.01 || c.b >= 2.99))
    return {TFault::AtBound, name + "の b (" + Short(c.b, sep) + ") が範囲 1–3 の端にあります"};
  return {};
}

// The Wald–Wolfowitz runs statistic of the residuals' signs: far below zero when they run in long
// waves. A zero residual counts as negative: signs of ±1 leave Boost no value on its threshold.
double RunsStatistic(std::span<const double> residuals) {
  std::vector<double> signs(residuals.size());
  for (std::size_t i = 0; i < residuals.size(); ++i) signs[i] = residuals[i] > 0 ? 1.0 : -1.0;
  if (signs.size() < 10) return 0;
  if (std::all_of(signs.begin(), signs.end(), [&](double v) { return v == signs.front(); }))
    return -std::sqrt(double(signs.size()));
  return boost::math::statistics::runs_above_and_below_threshold(signs, 0.0).first;
}

// Whether the fit's residuals run in long waves that the noise does not explain: the runs test
// more than three standard deviations below its expectation, with χ²/ν above 1.5 where the noise
// is known, else an RMS more than three times the scatter between neighbouring points.
bool Waves(const TProblem& p, std::span<const double> residuals, double chi2Reduced) {
  if (!(RunsStatistic(residuals) < -3)) return false;
  if (p.noise.Known()) return chi2Reduced > 1.5;
  const std::size_t n = residuals.size();
  double secondDifferences = 0, squares = 0;
  const auto value = [&](std::size_t i) {
    return p.kind == TKind::Relative ? p.logY[i] * p.Multiplicity(i) : p.y[i] * p.weight[i];
  };
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d = value(i - 1) - 2 * value(i) + value(i + 1);
    secondDifferences += d * d;
  }
  for (const double r : residuals) squares += r * r;
  // White noise of variance σ² gives second differences of variance 6σ².
  const double scatter = std::sqrt(secondDifferences / (6.0 * double(n - 2)));
  return std::sqrt(squares / double(n)) > 3 * scatter;
}

namespace {

// How much more a scatter model's variance varies than a mean of independent squares: each misfit
// is a point against the cubic through its four neighbours, e = y − (−y₋₂ + 4y₋₁ + 4y₊₁ − y₊₂)/6,
// so neighbouring misfits correlate by −0.8, 0.4, −0.11 and 0.014 at lags 1 to 4, and the mean
// of e² of Gaussian noise has 1 + 2Σρ² = 2.63 times the variance of independent squares.
constexpr double kScatterCorrelation = 2.63;

// The one-sided normal quantile of a probability of 0.001: a χ² this far above its expectation
// is beyond the noise.
constexpr double kBeyondNoise = 3.09;

// The warning on the subnormal currents relative weights left out, naming the first few runs of
// them by their temperatures ("470 K、498–500 K").
std::string SubnormalWarning(const TProblem& p, const std::string& separator) {
  constexpr std::size_t kNamed = 3;
  std::string named;
  for (std::size_t i = 0; i < std::min(kNamed, p.subnormalRuns.size()); ++i) {
    const auto [first, last] = p.subnormalRuns[i];
    named += i > 0 ? "、" : "";
    named += rtl::FloatToStr(first, separator);
    if (last != first) named += "–" + rtl::FloatToStr(last, separator);
    named += " K";
  }
  if (p.subnormalRuns.size() > kNamed) named += " ほか";
  return std::to_string(p.subnormal) + " 点 (T = " + named +
         ": 電流が非正規化数) を当てはめから除きました: 相対重みは ln I をとり、桁の足りない"
         "これほど小さい電流は当てはめを大きく動かします";
}

// The full width at half maximum of the data's largest peak (K), between the half maximum's
// crossings on either side of the largest current (interpolated between points); the whole range
// where a side does not fall to half within the data, so that a cut curve reads as wide.
double DataPeakWidth(std::span<const data::TCurvePoint> points) {
  if (points.size() < 3) return 0;
  const auto top = std::max_element(points.begin(), points.end(),
                                    [](const data::TCurvePoint& a, const data::TCurvePoint& b) {
                                      return a.I < b.I;
                                    });
  const double half = top->I / 2;
  if (!(half > 0)) return points.back().T - points.front().T;
  const auto crossing = [&](auto first, auto last) -> std::optional<double> {
    for (auto at = first; at + 1 != last; ++at)
      if ((at + 1)->I < half) {
        const data::TCurvePoint &inside = *at, &outside = *(at + 1);
        return inside.T + (outside.T - inside.T) * (inside.I - half) / (inside.I - outside.I);
      }
    return std::nullopt;
  };
  const std::optional<double> high = crossing(top, points.end());
  const std::optional<double> low =
      crossing(std::make_reverse_iterator(top + 1), points.rend());
  if (!low || !high) return points.back().T - points.front().T;
  return *high - *low;
}

// A component's own full width at half maximum (K), from its exact current: its low side taken
// from the data's start where it lies below it; NaN where the current cannot be formed.
double ComponentWidth(const TComponent& c) {
  if (!(c.Et > 0) || !(c.Tm > c.trap.To) || !(c.Im > 0)) return kNaN;
  // Chen's first-order width 2.52·kTm²/Et, three times over: every order's high side ends
  // within it.
  const double estimate = 2.52 * kBoltzmann * c.Tm * c.Tm / c.Et;
  const double from = c.trap.To, to = c.Tm + 3 * estimate;
  constexpr std::size_t kGrid = 4001;
  std::vector<double> T(kGrid);
  for (std::size_t i = 0; i < kGrid; ++i) T[i] = from + (to - from) * double(i) / double(kGrid - 1);
  std::vector<double> I;
  try {
    I = TExactModel(c.trap, c.model).Currents(T);
  } catch (const rtl::Exception&) {
    return kNaN;
  }
  const std::size_t top = std::size_t(std::max_element(I.begin(), I.end()) - I.begin());
  const double half = I[top] / 2;
  std::size_t low = top, high = top;
  while (low > 0 && I[low] >= half) --low;
  while (high + 1 < kGrid && I[high] >= half) ++high;
  return T[high] - T[low];
}

// The warning on component `number` where it behaves like a background: shallow (Et at most
// kBackgroundLikeEnergy) and one and a half times as wide as the data's largest peak or wider;
// empty otherwise. A fit of one component is left alone: one component much wider than the
// data misses the curve's shape, which the residuals' waves already say.
std::string BackgroundLike(const TProblem& p, const TComponent& c, std::size_t number,
                           std::span<const data::TCurvePoint> points) {
  if (!(c.Et <= kBackgroundLikeEnergy)) return {};
  const double width = ComponentWidth(c), data = DataPeakWidth(points);
  if (!(width > 1.5 * data)) return {};
  const std::string& sep = p.options.decimalSeparator;
  return "成分 " + std::to_string(number) + " (Et = " + Short(c.Et, sep) + " eV、" +
         Short(c.Tm, sep) + " K) は半値幅 " + Short(width, sep) + " K でデータのピーク (半値幅 " +
         Short(data, sep) + " K) より広く、バックグラウンドのようです: " +
         (p.options.background == TBackground::None
              ? "--background=constant か linear を試してください"
              : "バックグラウンドのモデルを見直してください");
}

// The warning naming curve p's background coefficients the data do not determine; empty where
// every one is determined.
std::string BackgroundWarning(const TProblem& p, std::span<const double> slots,
                              std::span<const double> errors,
                              std::span<const TBackgroundParameter> reported) {
  const std::vector<std::size_t> undetermined = UndeterminedBackground(p, slots, errors);
  if (undetermined.empty()) return {};
  const std::string& sep = p.options.decimalSeparator;
  std::string named;
  for (const std::size_t b : undetermined) {
    if (b >= reported.size()) continue;
    named += named.empty() ? "" : "、";
    named += reported[b].name + " = " + Short(reported[b].value, sep) + " ± " +
             Short(reported[b].error, sep);
  }
  return "バックグラウンドがデータから決まりません: " + named +
         " (誤差がその値を超え、それだけで電流がデータの最大 " + Short(p.scale, sep) +
         " より大きく動きます)";
}

}  // namespace

std::vector<std::size_t> UndeterminedBackground(const TProblem& p, std::span<const double> slots,
                                                std::span<const double> errors) {
  // Each slot's own size and the current its error alone moves over the fitted range, in units
  // of the data's largest current (the slots' scale): the constant and the linear's level at Te
  // and rise over the range as they are; the exponential's amplitude at Te, e^lnB, by σ(ln B)
  // relative, and its Ea through the slope of A·e^(−Ea·u), u = (1/T − 1/Te)/k, at its largest.
  std::vector<std::size_t> undetermined;
  const std::size_t count = std::min(slots.size(), errors.size());
  for (std::size_t b = 0; b < count; ++b) {
    const double value = slots[b], error = errors[b];
    double relative = error / std::abs(value), moved = error;
    if (p.options.background == TBackground::Exponential && b == 1) {
      relative = error;
      moved = std::exp(value) * error;
    } else if (p.options.background == TBackground::Exponential && b == 2) {
      const double widest = (1 / p.To - 1 / p.Te) / kBoltzmann;
      const double u = value > 0 ? std::min(widest, 1 / value) : widest;
      moved = std::exp(slots[1] - value * u) * u * error;
    }
    if (std::isfinite(relative) && std::isfinite(moved) && relative > 1 && moved > 1)
      undetermined.push_back(b);
  }
  return undetermined;
}

std::optional<TConstraintCost> ConstraintCost(std::span<const TProblem> curves,
                                              const TLayout& layout, const TSolved& constrained,
                                              std::size_t removed) {
  if (removed == 0 || constrained.x.size() < layout.Slots()) return std::nullopt;
  TParameterMap map = IdentityMap(layout);
  map.base = constrained.x;
  const TCurves fit{curves, layout, &map};
  const TDeconvolutionOptions& options = fit.Reference().options;
  const TSolved free =
      SolveMapped(fit, FromSlots(map, constrained.x), options.maxEvaluations,
                  options.search.fullTolerance);
  const double dof = double(fit.Rows()) - double(layout.Slots());
  if (!free.ok || !(dof > 0)) return std::nullopt;
  TConstraintCost cost;
  cost.removed = removed;
  const double reduced = free.solution.sumSquares / dof;
  cost.scale = NoiseKnown(curves) ? std::max(1.0, reduced) : reduced;
  if (!(cost.scale > 0) || !std::isfinite(cost.scale)) return std::nullopt;
  // Started at the constrained solution, the free fit ends no worse than it; a solver that
  // stopped short of that costs nothing.
  cost.increase =
      std::max(0.0, constrained.solution.sumSquares - free.solution.sumSquares) / cost.scale;
  if (!std::isfinite(cost.increase)) return std::nullopt;
  cost.probability = boost::math::gamma_q(double(removed) / 2, cost.increase / 2);
  return cost;
}

void JudgeConstraintCost(const TConstraintCost& cost, const std::string& separator,
                         TFitQuality& q) {
  if (!(cost.probability < kRefusedConstraint)) return;
  q.adequate = false;
  // Below the smallest double the probability is no number to print.
  const std::string probability =
      cost.probability > 0 ? "p = " + Short(cost.probability, separator) : "p < 1e-300";
  std::string scaled;
  if (cost.scale != 1)
    scaled = "; 自由な当てはめの χ²/ν = " + Short(cost.scale, separator) + " で割った値";
  q.warnings.push_back("制約で χ² が " + Short(cost.increase, separator) + " 増えました (自由度 " +
                       std::to_string(cost.removed) + ", " + probability + scaled +
                       "): データは制約を受け入れません");
}

std::optional<TMisfitPlace> MisfitPlace(const TProblem& p, std::span<const double> residuals) {
  const std::size_t n = std::min(residuals.size(), p.T.size());
  if (n < 20) return std::nullopt;
  std::vector<double> squares(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += squares[i] = residuals[i] * residuals[i];
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  // The fewest consecutive points that carry half of χ² (two pointers over the points).
  std::size_t bestFirst = 0, bestLast = n;
  double sum = 0;
  for (std::size_t first = 0, last = 0; first < n; ++first) {
    while (last < n && sum < total / 2) sum += squares[last++];
    if (sum < total / 2) break;
    if (last - first < bestLast - bestFirst) {
      bestFirst = first;
      bestLast = last;
    }
    sum -= squares[first];
  }
  const double shareOfPoints = double(bestLast - bestFirst) / double(n);
  // Half of the misfit in at most a quarter of the points sits somewhere; spread more evenly, it
  // belongs to the whole curve (the noise model, or a model that misses everywhere).
  if (shareOfPoints > 0.25) return std::nullopt;
  double share = 0;
  for (std::size_t i = bestFirst; i < bestLast; ++i) share += squares[i];
  return TMisfitPlace{p.T[bestFirst], p.T[bestLast - 1], share / total, shareOfPoints};
}

bool WithinNoise(std::span<const TProblem> curves, double chi2Reduced, double dof) {
  if (!NoiseKnown(curves) || !(dof > 0) || !std::isfinite(chi2Reduced)) return false;
  // χ²/ν of the noise model itself varies by √(2/ν); a model estimated from the curve's own
  // scatter adds its own relative uncertainty, √(2·2.63/m) for m points, weighed by each curve's
  // share of all points (the curves' estimates are independent).
  // Noise correlated between neighbours widens both by the χ² variance's factor, 1 + 2Σρ².
  double rows = 0;
  for (const TProblem& p : curves) rows += double(p.T.size() + p.leftOut);
  double estimate = 0, spread = 0;
  for (const TProblem& p : curves) {
    const double m = double(p.T.size() + p.leftOut), share = m / rows;
    const double factor = p.kind == TKind::Scatter ? p.noise.ChiSquareVarianceFactor() : 1;
    spread += share * factor;
    if (p.kind == TKind::Scatter) estimate += share * share * 2 * kScatterCorrelation * factor / m;
  }
  return chi2Reduced - 1 < kBeyondNoise * std::sqrt(2 * spread / dof + estimate);
}

void JudgeCurves(const TCurves& fit, const std::vector<double>& x,
                 std::span<const double> slotErrors,
                 std::span<const std::vector<TBackgroundParameter>> backgrounds,
                 std::span<const TComponent> components,
                 std::span<const data::TCurvePoint> firstPoints, double dof, double fom,
                 TFitQuality& q) {
  q.verdict = WithinNoise(fit.curves, q.chi2Reduced, dof) ? TVerdict::WithinNoise
              : fom <= kGoodFom                           ? TVerdict::GoodFom
                                                          : TVerdict::Poor;
  const std::string& sep = fit.Reference().options.decimalSeparator;
  const bool several = fit.curves.size() > 1;
  const auto curveName = [&](std::size_t c) {
    return several ? "曲線 " + std::to_string(c + 1) + ": " : std::string();
  };
  TFitter fitter(fit);
  std::vector<double> residuals(fit.Rows());
  const bool formed = fitter.Residuals(x, residuals.data());
  std::size_t row = 0;
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const TProblem& p = fit.curves[c];
    if (const std::size_t unfit = p.leftOut - p.subnormal; unfit > 0)
      q.warnings.push_back(
          curveName(c) + std::to_string(unfit) +
          (p.kind == TKind::Relative
               ? " 点 (電流 ≤ 0) を当てはめから除きました: 相対重みは ln I をとります"
               : " 点 (負の値) を当てはめから除きました: ポアソン重みは計数をとります"));
    if (p.subnormal > 0) q.warnings.push_back(curveName(c) + SubnormalWarning(p, sep));
    const std::span<const double> own(residuals.data() + row, p.T.size());
    row += p.T.size();
    if (formed && Waves(p, own, q.chi2Reduced)) {
      q.residualWaves = true;
      q.adequate = false;
      q.warnings.push_back(curveName(c) + "残差が長い波を描いています (ランズ検定 z = " +
                           Short(RunsStatistic(own), sep) +
                           "): モデルが曲線の形を表していません");
    }
    if (p.options.background == TBackground::Exponential) {
      // An Ea at its limit: the curve's background is no exponential the domain holds (a line
      // in 1/T at the lowest).
      const TSearchOptions& search = p.options.search;
      const double Ea = x[fit.layout.BackgroundStart(c) + 2], share = 1 + search.boundShare;
      if (Ea <= search.lowestBackgroundEnergy * share ||
          Ea >= search.highestBackgroundEnergy / share)
        q.warnings.push_back(curveName(c) + "バックグラウンドの Ea (" + Short(Ea, sep) +
                             " eV) が範囲 " + Short(search.lowestBackgroundEnergy, sep) + "–" +
                             Short(search.highestBackgroundEnergy, sep) + " eV の端にあります");
    }
    if (formed && q.verdict && *q.verdict != TVerdict::WithinNoise)
      if (const std::optional<TMisfitPlace> place = MisfitPlace(p, own))
        q.warnings.push_back(curveName(c) + "χ² の " + Short(100 * place->share, sep) +
                             " % が " + Short(place->from, sep) + "–" + Short(place->to, sep) +
                             " K の点 (全体の " + Short(100 * place->points, sep) +
                             " %) に集まっています");
    const std::size_t first = fit.layout.BackgroundStart(c), count = fit.layout.backgroundSlots;
    if (count > 0 && c < backgrounds.size() && first + count <= x.size() &&
        first + count <= slotErrors.size())
      if (const std::string warning =
              BackgroundWarning(p, std::span<const double>(x).subspan(first, count),
                                slotErrors.subspan(first, count), backgrounds[c]);
          !warning.empty()) {
        q.adequate = false;
        q.warnings.push_back(curveName(c) + warning);
      }
  }
  // Beyond the noise by the same test as the verdict's: a probability of the χ² distribution
  // with the noise model's own uncertainty, so that the allowance narrows as the points grow.
  if (NoiseKnown(fit.curves) && *q.verdict != TVerdict::WithinNoise) {
    q.adequate = false;
    q.warnings.push_back("χ²/ν = " + Short(q.chi2Reduced, sep) +
                         " が雑音から期待される 1 を大きく超えています");
    // The covariance from the noise was widened by χ²/ν (KnownNoiseCovariance): say by how much.
    if (q.chi2Reduced > 1) q.errorsScaled = std::sqrt(q.chi2Reduced);
  }
  for (std::size_t r = 0; r < components.size(); ++r) {
    const TComponentFault fault = FaultOf(fit.Reference(), components[r], r + 1, firstPoints);
    if (fault.fault != TFault::None) {
      if (fault.fault != TFault::AtBound) q.adequate = false;
      q.warnings.push_back(fault.why);
    }
    if (components.size() < 2) continue;
    if (const std::string like = BackgroundLike(fit.Reference(), components[r], r + 1, firstPoints);
        !like.empty())
      q.warnings.push_back(like);
  }
}

std::optional<std::size_t> WorstRemovable(const TProblem& ref,
                                          std::span<const TComponent> components,
                                          std::span<const std::size_t> order,
                                          std::span<const data::TCurvePoint> points) {
  std::optional<std::size_t> worst;
  TFault worstFault = TFault::None;
  double worstShare = 0;
  for (std::size_t r = 0; r < components.size(); ++r) {
    const TComponent& c = components[r];
    const TComponentFault fault = FaultOf(ref, c, r + 1, points);
    if (!fault.removable) continue;
    const double share = std::isnan(c.EtError) ? HUGE_VAL : c.EtError / c.Et;
    if (!worst || fault.fault > worstFault || (fault.fault == worstFault && share > worstShare)) {
      worst = order[r];
      worstFault = fault.fault;
      worstShare = share;
    }
  }
  return worst;
}

}  // namespace kinetics::detail
