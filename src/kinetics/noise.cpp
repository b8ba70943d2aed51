#include "kinetics/noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kinetics/nnls.h"

namespace kinetics {

namespace {

// Fewer points than this show no scatter worth a model.
constexpr std::size_t kFewestPoints = 12;

// One point's squared misfit against its neighbours, scaled to estimate σ² there, and the
// intensity it belongs to.
struct TMisfit {
  double squared;
  double intensity;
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

std::vector<TMisfit> Misfits(std::span<const data::TCurvePoint> p) {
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
    const double d = p[i].I - predicted;
    const double intensity = std::max(0.0, (p[i - 1].I + 2 * p[i].I + p[i + 1].I) / 4);
    misfits.push_back({d * d / spread, intensity});
  }
  return misfits;
}

bool WholeNonNegative(std::span<const data::TCurvePoint> p) {
  return std::all_of(p.begin(), p.end(), [](const data::TCurvePoint& q) {
    return q.I >= 0 && q.I == std::floor(q.I) && q.I < 9e15;
  });
}

// σ² = A + B·I + C·I² with A, B, C ≥ 0, by least squares on the squared misfits weighted by
// the inverse square of the variance they estimate (their own spread), refined a few times.
std::array<double, 3> RegressVariance(const std::vector<TMisfit>& misfits) {
  const std::size_t m = misfits.size();
  std::array<double, 3> coefficients{};
  double mean = 0;
  for (const TMisfit& f : misfits) mean += f.squared;
  mean /= double(m);
  std::vector<double> predicted(m, std::max(mean, 1e-300));
  // The quadratic term's column in units of the largest intensity, so that the three columns
  // are of comparable size.
  double largest = 1;
  for (const TMisfit& f : misfits) largest = std::max(largest, f.intensity);
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<double> a(m * 3), b(m);
    for (std::size_t i = 0; i < m; ++i) {
      // A point far above its prediction (a spike, a step) counts as at most 20 times it.
      const double w = 1 / predicted[i];
      const double I = misfits[i].intensity;
      b[i] = w * std::min(misfits[i].squared, 20 * predicted[i]);
      a[i] = w;
      a[m + i] = w * I;
      a[2 * m + i] = w * (I / largest) * (I / largest);
    }
    std::vector<double> x;
    if (!SolveNonNegative(a, m, b, {true, true, true}, x)) break;
    coefficients = {x[0], x[1], x[2] / (largest * largest)};
    const double floor = std::max(mean * 1e-12, 1e-300);
    for (std::size_t i = 0; i < m; ++i) {
      const double I = misfits[i].intensity;
      predicted[i] = std::max(coefficients[0] + coefficients[1] * I + coefficients[2] * I * I, floor);
    }
  }
  return coefficients;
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
    const double ratio = f.squared / f.intensity;
    clipped += ratio > 10;
    sum += std::min(ratio, 10.0);
    ++n;
  }
  if (n < kFewestPoints) return false;
  const double dispersion = sum / double(n);
  return dispersion > 0.6 && dispersion < 1.7 && double(clipped) <= std::max(2.0, 0.03 * double(n));
}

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

TNoiseModel EstimateNoise(std::span<const data::TCurvePoint> points) {
  TNoiseModel noise;
  noise.kind = TNoiseModel::TKind::Scatter;
  if (points.size() < kFewestPoints) {
    noise.c = 0.01;
    return noise;
  }
  const std::vector<TMisfit> misfits = Misfits(points);
  if (misfits.size() < kFewestPoints / 2) {
    noise.c = 0.01;
    return noise;
  }
  if (WholeNonNegative(points) && CountingScatter(misfits)) {
    noise.kind = TNoiseModel::TKind::Poisson;
    noise.b = 1;
    return noise;
  }
  const std::array<double, 3> v = RegressVariance(misfits);
  // No reading is more precise than its resolution: a curve recorded in steps of Δ (whole counts,
  // a converter's least bit) scatters by at least Δ²/12 where it looks flat.
  const double resolution = Resolution(points);
  noise.a = std::sqrt(std::max(v[0], resolution * resolution / 12));
  noise.b = v[1];
  noise.c = std::sqrt(v[2]);
  return noise;
}

double NoiseVariance(const TNoiseModel& noise, double I, double floor) {
  const double level = std::max(I, 0.0);
  double variance = 0;
  if (noise.kind == TNoiseModel::TKind::Poisson)
    variance = level;
  else
    variance = noise.a * noise.a + noise.b * level + noise.c * noise.c * level * level;
  return std::max(variance, floor);
}

}  // namespace kinetics
