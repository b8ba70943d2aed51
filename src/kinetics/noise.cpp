#include "kinetics/noise.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <numeric>
#include <string_view>
#include <system_error>
#include <vector>

#include "kinetics/nnls.h"

namespace kinetics {

namespace {

// Fewer points than this show no scatter worth a model.
constexpr std::size_t kFewestPoints = 12;

// One point's misfit against its neighbours and what its variance depends on.
struct TMisfit {
  std::size_t at;    // the point's index
  double misfit;     // y_i less the cubic through its four neighbours at T_i
  double spread;     // 1 + Σ w²: the misfit's variance over the point's own for white noise
  double intensity;  // the current there, smoothed over three points
  double slope;      // dI/dT there, the least-squares line through the five points
  double printed;    // the variance of the values' printed step, step²/12
  // The squared misfit scaled to the point's own variance.
  double Squared() const { return misfit * misfit / spread; }
};

// Lagrange weights of the cubic through the four neighbours of point i, at T_i.
std::array<double, 4> NeighbourWeights(std::span<const data::TCurvePoint> p, std::size_t i) {
  const std::array<double, 4> t = {p[i - 2].T, p[i - 1].T, p[i + 1].T, p[i + 2].T};
  std::array<double, 4> w{};
  for (std::size_t j = 0; j < 4; ++j) {
    double weight = 1;
    for (std::size_t k = 0; k < 4; ++k)
      if (k != j) weight *= (p[i].T - t[k]) / (t[j] - t[k]);
    w[j] = weight;
  }
  return w;
}

// The slope of the least-squares line through points i − 2 … i + 2: on an even grid it ignores
// the curvature, and its variance is a fifth of a central difference's.
double LocalSlope(std::span<const data::TCurvePoint> p, std::size_t i) {
  double meanT = 0, meanI = 0;
  for (std::size_t j = i - 2; j <= i + 2; ++j) {
    meanT += p[j].T / 5;
    meanI += p[j].I / 5;
  }
  double sxy = 0, sxx = 0;
  for (std::size_t j = i - 2; j <= i + 2; ++j) {
    sxy += (p[j].T - meanT) * (p[j].I - meanI);
    sxx += (p[j].T - meanT) * (p[j].T - meanT);
  }
  return sxx > 0 ? sxy / sxx : 0;
}

// Each point's misfit against the cubic through its four neighbours. Given a first variance per
// point (pilot), a point whose five values all stand above five of their σ is predicted by the
// cubic through the neighbours' ln I instead: a peak's flank falls nearly exponentially, which a
// cubic in I follows poorly where it is steep, and its misfit there would be read as noise.
std::vector<TMisfit> Misfits(std::span<const data::TCurvePoint> p, const TNoiseModel& printed,
                             const std::vector<double>* pilot = nullptr) {
  std::vector<TMisfit> misfits;
  for (std::size_t i = 2; i + 2 < p.size(); ++i) {
    const std::array<double, 4> w = NeighbourWeights(p, i);
    const std::array<double, 4> y = {p[i - 2].I, p[i - 1].I, p[i + 1].I, p[i + 2].I};
    double predicted = 0, spread = 1;
    for (std::size_t j = 0; j < 4; ++j) {
      predicted += w[j] * y[j];
      spread += w[j] * w[j];
    }
    if (!std::isfinite(predicted) || spread > 1e6) continue;
    if (pilot) {
      bool clear = true;
      for (std::size_t j = i - 2; j <= i + 2; ++j) clear &= p[j].I > 5 * std::sqrt((*pilot)[j]);
      if (clear) {
        double logPredicted = 0;
        for (std::size_t j = 0; j < 4; ++j) logPredicted += w[j] * std::log(y[j]);
        if (std::isfinite(logPredicted)) predicted = std::exp(logPredicted);
      }
    }
    const double intensity = std::max(0.0, (p[i - 1].I + 2 * p[i].I + p[i + 1].I) / 4);
    const double step = PrintedStep(printed, intensity);
    const double slope = LocalSlope(p, i);
    if (!std::isfinite(slope)) continue;
    misfits.push_back({i, p[i].I - predicted, spread, intensity, slope, step * step / 12});
  }
  return misfits;
}

bool WholeNonNegative(std::span<const data::TCurvePoint> p) {
  return std::all_of(p.begin(), p.end(), [](const data::TCurvePoint& q) {
    return q.I >= 0 && q.I == std::floor(q.I) && q.I < 9e15;
  });
}

// The median of the squared misfits in blocks of 15 of like intensity (consecutive in the order
// of their intensities, the last block the remainder joined to its neighbour), over the median
// of χ²₁: the variance about that level, which a spike, a step or a poor start of the regression
// cannot move.
std::vector<double> LocalLevels(const std::vector<TMisfit>& misfits) {
  constexpr std::size_t kBlock = 15;
  constexpr double kMedianOfChiSquare1 = 0.4549;
  const std::size_t m = misfits.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
    return misfits[l].intensity < misfits[r].intensity;
  });
  std::vector<double> levels(m), block;
  for (std::size_t first = 0; first < m;) {
    const std::size_t last = m - first < 2 * kBlock ? m : first + kBlock;
    block.clear();
    for (std::size_t r = first; r < last; ++r) block.push_back(misfits[order[r]].Squared());
    std::nth_element(block.begin(), block.begin() + std::ptrdiff_t(block.size() / 2), block.end());
    for (std::size_t r = first; r < last; ++r)
      levels[order[r]] = block[block.size() / 2] / kMedianOfChiSquare1;
    first = last;
  }
  return levels;
}

// The regression's outcome: the coefficients of 1, I, I² and (dI/dT)², and the sum of its
// squared relative misfits (Pearson's statistic of the squares against the variance).
struct TRegression {
  std::array<double, 4> coefficients{};
  double pearson = HUGE_VAL;
  bool ok = false;
};

// σ² = A + B·I + C·I² (+ D·(dI/dT)² with jitter) with every coefficient ≥ 0, by least squares on
// the squared misfits less their printed step's share, weighted by the inverse square of the
// variance they estimate (their own spread), refined until it settles. A square far above both its
// prediction and its neighbours' level (a spike, a step) counts as at most 20 times the larger.
TRegression RegressVariance(const std::vector<TMisfit>& misfits, const std::vector<double>& levels,
                            bool jitter) {
  const std::size_t m = misfits.size(), columns = jitter ? 4 : 3;
  std::vector<double> target(m), predicted(m);
  double mean = 0;
  for (std::size_t i = 0; i < m; ++i) {
    target[i] = misfits[i].Squared() - misfits[i].printed;
    predicted[i] = std::max(levels[i], 1e-300);
    mean += std::max(levels[i], 0.0) / double(m);
  }
  const double floor = std::max(mean * 1e-12, 1e-300);
  // The quadratic terms' columns in units of the largest intensity and slope, so that the
  // columns are of comparable size.
  double largest = 0, steepest = 0;
  for (const TMisfit& f : misfits) {
    largest = std::max(largest, f.intensity);
    steepest = std::max(steepest, std::abs(f.slope));
  }
  if (!(largest > 0)) largest = 1;
  if (jitter && !(steepest > 0)) return {};
  TRegression result;
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<double> a(m * columns), b(m);
    for (std::size_t i = 0; i < m; ++i) {
      const double w = 1 / predicted[i];
      const double I = misfits[i].intensity;
      const double cap = 20 * std::max(predicted[i], levels[i]);
      b[i] = w * std::min(target[i], cap);
      a[i] = w;
      a[m + i] = w * I;
      a[2 * m + i] = w * (I / largest) * (I / largest);
      if (jitter) a[3 * m + i] = w * std::pow(misfits[i].slope / steepest, 2);
    }
    std::vector<double> x;
    if (!SolveNonNegative(a, m, b, std::vector<bool>(columns, true), x)) break;
    const std::array<double, 4> last = result.coefficients;
    result.ok = true;
    result.coefficients = {x[0], x[1], x[2] / (largest * largest),
                           jitter ? x[3] / (steepest * steepest) : 0.0};
    const std::array<double, 4>& v = result.coefficients;
    // Settled: no term's largest share of the variance moved by a millionth of the whole.
    const std::array<double, 4> reach = {1, largest, largest * largest, steepest * steepest};
    double moved = 0, whole = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      moved += std::abs(v[k] - last[k]) * reach[k];
      whole += v[k] * reach[k];
    }
    const bool settled = pass > 0 && moved <= 1e-6 * whole;
    result.pearson = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const double I = misfits[i].intensity, s = misfits[i].slope;
      const double before = predicted[i];
      predicted[i] = std::max(v[0] + v[1] * I + v[2] * I * I + v[3] * s * s, floor);
      const double r =
          (std::min(target[i], 20 * std::max(before, levels[i])) - predicted[i]) / predicted[i];
      result.pearson += r * r;
    }
    if (settled) break;
  }
  return result;
}

// Whether counts scatter as counting does: the misfits over I average near 1, within what some
// 100 points of a peak of a thousand counts allow, each clipped at 10, and hardly any is
// clipped (a χ²₁ variable exceeds 10 once in 600; counts that scatter more than counting, as at
// the peak of a bright curve, exceed it often).
bool CountingScatter(const std::vector<TMisfit>& misfits) {
  // Where a curve of counts lies at zero it does not scatter at all: only points of ten counts or
  // more tell whether the rest scatters as counting does (at fewer, the ratio of a point's misfit
  // to its own neighbourhood's level runs high).
  double sum = 0;
  std::size_t n = 0, clipped = 0;
  for (const TMisfit& f : misfits) {
    if (f.intensity < 10) continue;
    const double ratio = f.Squared() / f.intensity;
    clipped += ratio > 10;
    sum += std::min(ratio, 10.0);
    ++n;
  }
  if (n < kFewestPoints) return false;
  const double dispersion = sum / double(n);
  return dispersion > 0.6 && dispersion < 1.7 && double(clipped) <= std::max(2.0, 0.03 * double(n));
}

// Correlated noise in a fit's residuals: its correlation within kShortLag points, none beyond up
// to kLongLag; the excess of χ² it explains within a factor kConsistent, over the whole curve and
// over each of its kStretches stretches of consecutive points.
constexpr std::size_t kShortLag = 3, kLongLag = 10, kStretches = 3;
constexpr double kConsistent = 1.6;

// The smallest step between neighbouring readings that differ.
double Resolution(std::span<const data::TCurvePoint> p) {
  double step = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double d = std::abs(p[i].I - p[i - 1].I);
    if (d > 0) step = std::min(step, d);
  }
  return std::isfinite(step) ? step : 0;
}

}  // namespace

void PrintedDigits(std::span<const data::TCurvePoint> points, int& digits, double& step) {
  // Past 15 significant digits a value is a double's own, not a printed one.
  constexpr int kPrinted = 15;
  int significant = 0, decimals = std::numeric_limits<int>::min();
  for (const data::TCurvePoint& p : points) {
    if (p.I == 0 || !std::isfinite(p.I)) continue;
    std::array<char, 40> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), std::abs(p.I),
                                            std::chars_format::scientific);
    if (error != std::errc()) continue;
    const std::string_view written(text.data(), std::size_t(end - text.data()));
    const std::size_t e = written.find('e');
    int mantissa = 0;
    for (std::size_t k = 0; k < e; ++k) mantissa += written[k] >= '0' && written[k] <= '9';
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), end, exponent);
    significant = std::max(significant, mantissa);
    decimals = std::max(decimals, mantissa - 1 - exponent);
  }
  if (significant == 0 || significant >= kPrinted) {
    digits = 0;
    step = 0;
    return;
  }
  digits = significant;
  step = std::pow(10.0, -decimals);
}

double PrintedStep(const TNoiseModel& noise, double I) {
  double step = noise.step;
  if (noise.digits > 0 && I != 0 && std::isfinite(I)) {
    const double exponent = std::floor(std::log10(std::abs(I)));
    step = std::max(step, std::pow(10.0, exponent - noise.digits + 1));
  }
  return step;
}

TNoiseModel EstimateNoise(std::span<const data::TCurvePoint> points) {
  TNoiseModel noise;
  noise.kind = TNoiseModel::TKind::Scatter;
  if (points.size() < kFewestPoints) {
    noise.c = 0.01;
    return noise;
  }
  PrintedDigits(points, noise.digits, noise.step);
  std::vector<TMisfit> misfits = Misfits(points, noise);
  if (misfits.size() < kFewestPoints / 2) {
    noise = {};
    noise.kind = TNoiseModel::TKind::Scatter;
    noise.c = 0.01;
    return noise;
  }
  if (WholeNonNegative(points) && CountingScatter(misfits)) {
    noise = {};
    noise.kind = TNoiseModel::TKind::Poisson;
    noise.b = 1;
    return noise;
  }
  {
    // The pilot variance of every point from a first regression, for the misfits on ln I.
    const TRegression pilot = RegressVariance(misfits, LocalLevels(misfits), false);
    if (pilot.ok) {
      std::vector<double> variance(points.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 4>& v = pilot.coefficients;
        const double I = std::max(points[i].I, 0.0), step = PrintedStep(noise, I);
        variance[i] = v[0] + v[1] * I + v[2] * I * I + step * step / 12;
      }
      misfits = Misfits(points, noise, &variance);
    }
  }
  const std::vector<double> levels = LocalLevels(misfits);
  const TRegression plain = RegressVariance(misfits, levels, false);
  // The jitter's term only where it explains the squares clearly better than the intensity's
  // alone: its Pearson statistic falls by more than a χ²₁ at a probability of 0.001 would, the
  // squares' own dispersion and their neighbours' correlation (2.63) allowed for.
  const TRegression jittered = RegressVariance(misfits, levels, true);
  TRegression chosen = plain;
  if (jittered.ok && plain.ok) {
    const double dispersion = jittered.pearson / double(misfits.size() - 4);
    if ((plain.pearson - jittered.pearson) / dispersion > 2.63 * 10.83) chosen = jittered;
  } else if (jittered.ok) {
    chosen = jittered;
  }
  const std::array<double, 4>& v = chosen.coefficients;
  // No reading is more precise than its resolution: a curve recorded in steps of Δ (a
  // converter's least bit) scatters by at least Δ²/12 where it looks flat. Values printed in
  // fewer digits than a double's have that step from their digits; for the others the smallest
  // step between neighbours stands for it.
  const double resolution = noise.digits > 0 ? 0 : Resolution(points);
  noise.a = std::sqrt(std::max(v[0], resolution * resolution / 12));
  noise.b = v[1];
  noise.c = std::sqrt(v[2]);
  noise.jitter = std::sqrt(v[3]);
  return noise;
}

bool CorrelatedNoise(std::span<const double> residuals, TNoiseModel& noise) {
  const std::size_t m = residuals.size();
  if (noise.kind != TNoiseModel::TKind::Scatter || m < 50) return false;
  std::array<double, kLongLag + 1> sums{};
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t lag = 0; lag <= kLongLag && i + lag < m; ++lag)
      sums[lag] += residuals[i] * residuals[i + lag];
  if (!(sums[0] > 0) || !std::isfinite(sums[0])) return false;
  const double rho1 = sums[1] / sums[0], rho2 = sums[2] / sums[0];
  const double chance = 1 / std::sqrt(double(m));
  // The residuals of a model that misses the curve run in waves many points long; a filter's
  // correlation has died out a few points away.
  double far = 0;
  for (std::size_t lag = kShortLag + 1; lag <= kLongLag; ++lag) far += sums[lag] / sums[0];
  far /= double(kLongLag - kShortLag);
  if (!(rho1 > 5 * chance) || !(std::abs(far) < 2 * chance)) return false;
  // How much of the variance the misfits against the neighbours' cubic saw: the misfit
  // y_i − (−y₋₂ + 4y₋₁ + 4y₊₁ − y₊₂)/6 of noise so correlated has 1 − 1.6ρ1 + 0.8ρ2 of the
  // variance it has for white noise.
  const double seen = 1 - 1.6 * rho1 + 0.8 * rho2;
  const auto consistent = [&](double chi2, double within) {
    return seen * chi2 > 1 / within && seen * chi2 < within;
  };
  if (!(seen > 0.05) || !consistent(sums[0] / double(m), kConsistent)) return false;
  // An instrument's noise is correlated along the whole curve; a model's misfit where it misses
  // (a peak held off its place) correlates its residuals there and leaves the rest white. Each
  // third of the curve must show the correlation (at least half of it) and an excess of the same
  // order (a third's χ² varies more, and the white model's level may be a little off there).
  for (std::size_t stretch = 0; stretch < kStretches; ++stretch) {
    const std::size_t first = stretch * m / kStretches, last = (stretch + 1) * m / kStretches;
    double squares = 0, products = 0;
    for (std::size_t i = first; i < last; ++i) {
      squares += residuals[i] * residuals[i];
      if (i + 1 < last) products += residuals[i] * residuals[i + 1];
    }
    if (!(squares > 0) || !(products / squares > rho1 / 2) ||
        !consistent(squares / double(last - first), kConsistent * kConsistent))
      return false;
  }
  noise.rho1 = rho1;
  noise.rho2 = rho2;
  noise.a /= std::sqrt(seen);
  noise.b /= seen;
  noise.c /= std::sqrt(seen);
  noise.jitter /= std::sqrt(seen);
  return true;
}

std::vector<double> PointVariances(const TNoiseModel& noise, std::span<const double> T,
                                   std::span<const double> levels, double floor) {
  const std::size_t m = std::min(T.size(), levels.size());
  std::vector<double> variances(m);
  for (std::size_t i = 0; i < m; ++i) {
    double slope = 0;
    if (noise.jitter > 0 && m > 1) {
      const std::size_t low = i > 0 ? i - 1 : 0, high = std::min(m - 1, i + 1);
      if (T[high] > T[low]) slope = (levels[high] - levels[low]) / (T[high] - T[low]);
    }
    variances[i] = NoiseVariance(noise, levels[i], slope, floor);
  }
  return variances;
}

double NoiseVariance(const TNoiseModel& noise, double I, double slope, double floor) {
  const double level = std::max(I, 0.0);
  double variance = 0;
  if (noise.kind == TNoiseModel::TKind::Poisson) {
    variance = level;
  } else {
    const double step = PrintedStep(noise, I);
    variance = noise.a * noise.a + noise.b * level + noise.c * noise.c * level * level +
               std::pow(noise.jitter * slope, 2) + step * step / 12;
  }
  return std::max(variance, floor);
}

}  // namespace kinetics
