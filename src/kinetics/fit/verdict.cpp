// The verdict on a fit of one curve or several: the faults of its components, the runs of its
// residuals, χ²/ν against the noise, and the warnings that say so in the user's words.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <boost/math/statistics/runs_test.hpp>

#include "kinetics/fit/engine.h"
#include "kinetics/fit/problem.h"
#include "rtl/convert.h"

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

}  // namespace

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
    if (formed && q.verdict && *q.verdict != TVerdict::WithinNoise)
      if (const std::optional<TMisfitPlace> place = MisfitPlace(p, own))
        q.warnings.push_back(curveName(c) + "χ² の " + Short(100 * place->share, sep) +
                             " % が " + Short(place->from, sep) + "–" + Short(place->to, sep) +
                             " K の点 (全体の " + Short(100 * place->points, sep) +
                             " %) に集まっています");
  }
  // Beyond the noise by the same test as the verdict's: a probability of the χ² distribution
  // with the noise model's own uncertainty, so that the allowance narrows as the points grow.
  if (NoiseKnown(fit.curves) && *q.verdict != TVerdict::WithinNoise) {
    q.adequate = false;
    q.warnings.push_back("χ²/ν = " + Short(q.chi2Reduced, sep) +
                         " が雑音から期待される 1 を大きく超えています");
  }
  for (std::size_t r = 0; r < components.size(); ++r) {
    const TComponentFault fault = FaultOf(fit.Reference(), components[r], r + 1, firstPoints);
    if (fault.fault == TFault::None) continue;
    if (fault.fault != TFault::AtBound) q.adequate = false;
    q.warnings.push_back(fault.why);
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
