#include "kinetics/peakfinder.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "kinetics/kinetics.h"

namespace kinetics {

std::size_t SmoothingHalfWidth(std::size_t pointCount) {
  return std::max<std::size_t>(2, pointCount / 50);
}

namespace {

// How many points a long loop runs between two calls of its checkpoint.
constexpr std::size_t kCheckEvery = 4096;

// Windows up to this many points (curves up to about 3,000 points) are summed point by point, in
// time proportional to the window; wider ones slide their sums along. Both agree to about 1e-13
// relative, but every fitted digit of an ordinary curve depends on its smoothing's last bits.
constexpr std::size_t kDirectWindow = 129;

// Sums over a window of points of u^k and u^k·I, u = T − anchor. Held in long double: a point
// leaving the window is subtracted again, and what its rounding leaves behind must stay far
// below the sums of a window in a tail many decades lower than the peak it passed.
struct TWindowSums {
  double anchor = 0;
  long double s[5] = {0, 0, 0, 0, 0};  // Σ u^k, k = 0…4
  long double r[3] = {0, 0, 0};        // Σ u^k·I, k = 0…2

  void Add(const data::TCurvePoint& point, long double sign) {
    const long double u = static_cast<long double>(point.T) - anchor;
    long double p = sign;
    for (int k = 0; k < 5; ++k) {
      s[k] += p;
      if (k < 3) r[k] += p * point.I;
      p *= u;
    }
  }
};

// The quadratic's value and derivatives at Ti from the normal equations of I ≈ a + b·d + c·d²,
// d = (T − Ti)/span: s[k] = Σ d^k, r[k] = Σ d^k·I. The point's own current where they are singular.
TSmoothedPoint SolveNormalEquations(const double (&s)[5], const double (&r)[3], double span,
                                    double Ti, double I) {
  // Cramer's rule on the symmetric 3×3 system [s0 s1 s2; s1 s2 s3; s2 s3 s4]·(a b c) = r.
  const double m00 = s[0], m01 = s[1], m02 = s[2], m11 = s[2], m12 = s[3], m22 = s[4];
  const double c00 = m11 * m22 - m12 * m12, c01 = m02 * m12 - m01 * m22,
               c02 = m01 * m12 - m02 * m11;
  const double det = m00 * c00 + m01 * c01 + m02 * c02;
  TSmoothedPoint out;
  out.T = Ti;
  if (!(std::abs(det) > 0)) {
    out.I = I;
    return out;
  }
  const double c11 = m00 * m22 - m02 * m02, c12 = m01 * m02 - m00 * m12,
               c22 = m00 * m11 - m01 * m01;
  const double a = (c00 * r[0] + c01 * r[1] + c02 * r[2]) / det;
  const double b = (c01 * r[0] + c11 * r[1] + c12 * r[2]) / det;
  const double c = (c02 * r[0] + c12 * r[1] + c22 * r[2]) / det;
  out.I = a;
  out.slope = b / span;
  out.curvature = 2 * c / (span * span);
  return out;
}

// The quadratic at points[i] over the window [first, first + size), summed point by point: the
// exact digits every result on curves of ordinary length was made with.
TSmoothedPoint QuadraticBySums(std::span<const data::TCurvePoint> points, std::size_t i,
                               std::size_t first, std::size_t size, double span) {
  const double Ti = points[i].T;
  double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
  for (std::size_t j = first; j < first + size; ++j) {
    const double d = (points[j].T - Ti) / span;
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      s[k] += p;
      if (k < 3) r[k] += p * points[j].I;
      p *= d;
    }
  }
  return SolveNormalEquations(s, r, span, Ti, points[i].I);
}

// The same quadratic from a sliding window's sums, moved to Ti by the binomial theorem.
TSmoothedPoint QuadraticByMoments(const TWindowSums& sums, double Ti, double I, double span) {
  const long double d = static_cast<long double>(Ti) - sums.anchor;
  const long double* S = sums.s;
  const long double* R = sums.r;
  const long double c1 = S[1] - d * S[0];
  const long double c2 = S[2] - 2 * d * S[1] + d * d * S[0];
  const long double c3 = S[3] - 3 * d * S[2] + 3 * d * d * S[1] - d * d * d * S[0];
  const long double c4 =
      S[4] - 4 * d * S[3] + 6 * d * d * S[2] - 4 * d * d * d * S[1] + d * d * d * d * S[0];
  const long double q1 = R[1] - d * R[0];
  const long double q2 = R[2] - 2 * d * R[1] + d * d * R[0];
  const long double span2 = static_cast<long double>(span) * span;
  const double s[5] = {static_cast<double>(S[0]), static_cast<double>(c1 / span),
                       static_cast<double>(c2 / span2), static_cast<double>(c3 / (span2 * span)),
                       static_cast<double>(c4 / (span2 * span2))};
  const double r[3] = {static_cast<double>(R[0]), static_cast<double>(q1 / span),
                       static_cast<double>(q2 / span2)};
  return SolveNormalEquations(s, r, span, Ti, I);
}

}  // namespace

std::vector<TSmoothedPoint> SmoothCurve(std::span<const data::TCurvePoint> points,
                                        std::size_t halfWidth, const TCheckpoint& checkpoint) {
  const std::size_t n = points.size();
  std::vector<TSmoothedPoint> smoothed(n);
  // At the ends the window keeps its size and slides inward, so that the quadratic still has
  // 2·halfWidth + 1 points to rest on.
  const std::size_t size = std::min(n, 2 * halfWidth + 1);
  const auto firstOf = [&](std::size_t i) {
    return std::min(i > halfWidth ? i - halfWidth : 0, n - size);
  };
  const auto spanOf = [&](std::size_t first) {
    return std::max(points[first + size - 1].T - points[first].T, 1e-300);
  };
  if (size <= kDirectWindow) {
    for (std::size_t i = 0; i < n; ++i) {
      if (checkpoint && i % kCheckEvery == 0) checkpoint();
      const std::size_t first = firstOf(i);
      smoothed[i] = QuadraticBySums(points, i, first, size, spanOf(first));
    }
    return smoothed;
  }
  // A wide window slides one point at a time; its sums are formed afresh once per window length
  // (a fresh anchor near the points keeps the powers of u small), which keeps the whole linear.
  TWindowSums sums;
  std::size_t first = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (checkpoint && i % kCheckEvery == 0) checkpoint();
    if (i % size == 0) {
      first = firstOf(i);
      sums = TWindowSums{points[i].T};
      for (std::size_t j = first; j < first + size; ++j) {
        if (checkpoint && j % kCheckEvery == 0) checkpoint();
        sums.Add(points[j], 1);
      }
    }
    for (; first < firstOf(i); ++first) {
      sums.Add(points[first], -1);
      sums.Add(points[first + size], 1);
    }
    smoothed[i] = QuadraticByMoments(sums, points[i].T, points[i].I, spanOf(first));
  }
  return smoothed;
}

double SmoothingWidth(std::span<const data::TCurvePoint> points) {
  const double spacing = (points.back().T - points.front().T) / double(points.size() - 1);
  return spacing * double(2 * SmoothingHalfWidth(points.size()) + 1);
}

double EnergyFromCurvature(double T, double I, double curvature) {
  constexpr double kLowest = 0.05, kHighest = 5;  // eV: the span of real trap levels
  if (!(I > 0) || !(curvature < 0)) return kLowest;
  const double c = -curvature / I;
  const double u = -1 / T + std::sqrt(1 / (T * T) + c);
  return std::clamp(u * kBoltzmann * T * T, kLowest, kHighest);
}

namespace {

// Et from the width of the well of the second derivative: a peak's inflection points lie about
// σ = 1/u on either side of it (ln I ≈ −u²(T − Tm)²/2 near a first-order maximum), so Et = kT²/σ.
// Unlike the curvature, the width does not grow with the neighbours' share of the current under
// the peak; a shoulder whose well merges with its neighbour's on one side uses the other side.
// Falls back to the curvature when the well has no edge on either side.
double EnergyAt(std::span<const TSmoothedPoint> smoothed, std::size_t i, double smoothingWidth,
                bool& resolved) {
  const auto edge = [&](int direction) -> double {
    for (std::size_t j = i;;) {
      if ((direction < 0 && j == 0) || (direction > 0 && j + 1 == smoothed.size())) return 0;
      const std::size_t next = direction < 0 ? j - 1 : j + 1;
      if (smoothed[next].curvature >= 0) {
        // Linear between the last negative and the first non-negative second derivative.
        const double c0 = smoothed[j].curvature, c1 = smoothed[next].curvature;
        const double t = c0 / (c0 - c1);
        return std::abs(smoothed[j].T + t * (smoothed[next].T - smoothed[j].T) - smoothed[i].T);
      }
      j = next;
    }
  };
  const double below = edge(-1), above = edge(+1);
  const double T = smoothed[i].T;
  double sigma = 0;
  if (below > 0 && above > 0)
    sigma = (below + above) / 2;
  else
    sigma = std::max(below, above);
  // A well narrower than the smoothing is not resolved: its width says nothing of the peak.
  resolved = sigma > smoothingWidth / 4;
  if (!(sigma > 0)) return EnergyFromCurvature(T, smoothed[i].I, smoothed[i].curvature);
  return std::clamp(kBoltzmann * T * T / sigma, 0.05, 5.0);
}

}  // namespace

namespace {

// For each point, whether its curvature is the smallest within reach points on either side
// (the first of equal ones), with no NaN among them: a sliding minimum over a queue of
// ascending curvatures, linear in the points.
std::vector<bool> WindowMinima(std::span<const TSmoothedPoint> smoothed, std::size_t reach,
                               const TCheckpoint& checkpoint) {
  const std::size_t n = smoothed.size();
  std::vector<bool> minima(n, false);
  std::deque<std::size_t> ascending;
  std::size_t next = 0, gone = 0, nans = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (checkpoint && i % kCheckEvery == 0) checkpoint();
    const std::size_t from = i > reach ? i - reach : 0, to = std::min(n - 1, i + reach);
    for (; next <= to; ++next) {
      const double c = smoothed[next].curvature;
      if (std::isnan(c)) {
        ++nans;
        continue;
      }
      // Equal curvatures stay behind the earlier one, which the earlier index wins.
      while (!ascending.empty() && smoothed[ascending.back()].curvature > c) ascending.pop_back();
      ascending.push_back(next);
    }
    for (; gone < from; ++gone)
      if (std::isnan(smoothed[gone].curvature)) --nans;
    while (!ascending.empty() && ascending.front() < from) ascending.pop_front();
    minima[i] = nans == 0 && !ascending.empty() && ascending.front() == i;
  }
  return minima;
}

}  // namespace

std::vector<TPeakCandidate> CandidatesOf(std::span<const TSmoothedPoint> smoothed,
                                         double smoothingWidth, const TCheckpoint& checkpoint) {
  const std::size_t n = smoothed.size();
  double largest = 0;
  for (const TSmoothedPoint& p : smoothed) largest = std::max(largest, p.I);
  // A minimum must hold over this many neighbours on each side: noise makes shallow minima
  // between neighbouring points, a peak's well is as wide as the smoothing.
  std::size_t reach = 1;
  while (reach + 1 < n && smoothed[reach].T - smoothed[0].T < smoothingWidth / 2) ++reach;
  const std::vector<bool> minima = WindowMinima(smoothed, reach, checkpoint);

  std::vector<TPeakCandidate> candidates;
  std::vector<bool> resolved;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const TSmoothedPoint& p = smoothed[i];
    if (!(p.curvature < 0) || !(p.I >= 0.01 * largest) || !minima[i]) continue;
    bool wide = false;
    candidates.push_back({p.T, p.I, EnergyAt(smoothed, i, smoothingWidth, wide),
                          -p.curvature * smoothingWidth * smoothingWidth});
    resolved.push_back(wide);
  }
  // Unresolved wells take the median energy per kT² of the resolved ones, scaled to their own
  // temperature: neighbouring peaks of one sample have similar shapes.
  std::vector<double> shapes;
  for (std::size_t c = 0; c < candidates.size(); ++c)
    if (resolved[c]) shapes.push_back(candidates[c].Et / (candidates[c].T * candidates[c].T));
  if (!shapes.empty()) {
    std::nth_element(shapes.begin(), shapes.begin() + shapes.size() / 2, shapes.end());
    const double median = shapes[shapes.size() / 2];
    for (std::size_t c = 0; c < candidates.size(); ++c)
      if (!resolved[c])
        candidates[c].Et = std::clamp(median * candidates[c].T * candidates[c].T, 0.05, 5.0);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TPeakCandidate& a, const TPeakCandidate& b) {
                     return a.strength > b.strength;
                   });
  // Merge candidates closer than the smoothing width: the stronger one stays.
  std::vector<TPeakCandidate> kept;
  for (const TPeakCandidate& c : candidates) {
    const bool near = std::any_of(kept.begin(), kept.end(), [&](const TPeakCandidate& k) {
      return std::abs(k.T - c.T) < smoothingWidth;
    });
    if (!near) kept.push_back(c);
  }
  return kept;
}

std::vector<TPeakCandidate> FindPeakCandidates(std::span<const data::TCurvePoint> points,
                                               const TCheckpoint& checkpoint) {
  if (points.size() < 5) return {};
  const std::size_t halfWidth = SmoothingHalfWidth(points.size());
  return CandidatesOf(SmoothCurve(points, halfWidth, checkpoint), SmoothingWidth(points),
                      checkpoint);
}

}  // namespace kinetics
