// The measured curve's analysis as a list of steps: the noise, a pilot quartic over the
// half-maximum region that sizes the smoothing, the vertex of a local quadratic (of a local
// quartic where the noise asks for no smoothing), the half-maximum crossings of the smoothed
// curve, the shape energies, the initial rise with its depletion and the charge, each with its
// error.
#include "kinetics/measuredpeak.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kinetics/analysis_steps.h"
#include "kinetics/deconvolution.h"
#include "kinetics/noise.h"
#include "kinetics/peakfinder.h"
#include "kinetics/peakshape.h"

namespace kinetics {

namespace {

TFigure Value(double value) { return TFigure{value, {}}; }
TFigure Missing(std::string reason) { return TFigure{std::nullopt, std::move(reason)}; }

// The fewest points a local quadratic is fitted to; three pass it through the points themselves.
constexpr std::size_t kFewestWindowPoints = 3;
// The fewest points of the half-maximum region that size the smoothing with a quartic.
constexpr std::size_t kFewestPilotPoints = 7;
// The smoothing's half-width is this fraction of the one that minimises the peak's mean square
// error: there bias and scatter are of one size, and the bias, which no error covers, would then
// be almost as large as the error printed; at 0.6 it is about a sixth of it.
constexpr double kUndersmoothing = 0.6;

// A quadratic c0 + c1·u + c2·u² in u = T − centre (K), with its coefficients' covariance from the
// curve's noise.
struct TQuadratic {
  double centre = 0;
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();

  double At(double T) const {
    const double u = T - centre;
    return c[0] + u * (c[1] + u * c[2]);
  }
  double SlopeAt(double T) const { return c[1] + 2 * c[2] * (T - centre); }
  double VarianceAt(double T) const {
    const double u = T - centre;
    const Eigen::Vector3d g(1, u, u * u);
    return g.dot(covariance * g);
  }
};

// The curve, its noise and the half-width of the window each local quadratic is fitted over.
struct TSmoother {
  std::span<const data::TCurvePoint> curve;
  TNoiseModel noise;
  double floor = 0;      // the smallest variance a point is given (A²)
  double halfWidth = 0;  // K
  // Running sums of the currents, prefix[i] = I_0 + … + I_(i−1), for the window means.
  std::vector<long double> prefix;

  TSmoother(std::span<const data::TCurvePoint> points, TNoiseModel scatter, double least)
      : curve(points), noise(scatter), floor(least), prefix(points.size() + 1, 0) {
    for (std::size_t i = 0; i < curve.size(); ++i) prefix[i + 1] = prefix[i] + curve[i].I;
  }

  // The plain mean of the currents in the window about point i: a rough smoothing at no cost
  // per point, for finding where to look and which points to take, never for a figure. A
  // quadratic at every point would cost the window's length each, far too much for a finely
  // sampled curve.
  double Mean(std::size_t i) const {
    const auto [first, last] = Window(curve[i].T);
    return static_cast<double>((prefix[last + 1] - prefix[first]) /
                               static_cast<long double>(last - first + 1));
  }

  // The first and last index of the points within halfWidth of centre, or of the nearest point
  // and its two neighbours where fewer lie within.
  std::array<std::size_t, 2> Window(double centre) const {
    const auto at = [&](double T) {
      return static_cast<std::size_t>(
          std::lower_bound(curve.begin(), curve.end(), T,
                           [](const data::TCurvePoint& p, double t) { return p.T < t; }) -
          curve.begin());
    };
    const std::size_t first = at(centre - halfWidth);
    const std::size_t end =
        std::upper_bound(curve.begin(), curve.end(), centre + halfWidth,
                         [](double t, const data::TCurvePoint& p) { return t < p.T; }) -
        curve.begin();
    if (end >= first + kFewestWindowPoints) return {first, end - 1};
    std::size_t nearest = std::min(at(centre), curve.size() - 1);
    if (nearest > 0 && centre - curve[nearest - 1].T <= curve[nearest].T - centre) --nearest;
    const std::size_t low = std::clamp<std::size_t>(nearest, 1, curve.size() - 2) - 1;
    return {low, low + 2};
  }

  // The least-squares quadratic over the window about centre, each point weighted by the
  // Epanechnikov kernel 1 − (u/h)². The kernel lets a point enter the window with no weight as
  // the centre moves, so the smoothed curve and its slope move continuously with the centre: with
  // equal weights a point entering at the edge, where the slope's weights are largest, would
  // make them jump, and the vertex found by re-centring would scatter more than its covariance
  // says. Three or four points, which the kernel could leave with too few, weigh equally. The
  // window is narrow, so one variance, the noise's at the window's mean current, holds for all
  // its points.
  TQuadratic Fit(double centre) const {
    const auto [first, last] = Window(centre);
    const std::size_t n = last - first + 1;
    const bool kernel = n > 4 && halfWidth > 0;
    // In units of the window's reach, so that the normal equations stay well conditioned.
    double scale = 0;
    double meanI = 0;
    for (std::size_t i = first; i <= last; ++i) {
      scale = std::max(scale, std::abs(curve[i].T - centre));
      meanI += curve[i].I / static_cast<double>(n);
    }
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    Eigen::Vector3d moment = Eigen::Vector3d::Zero();
    for (std::size_t i = first; i <= last; ++i) {
      const double u = curve[i].T - centre;
      const double w = kernel ? std::max(0.0, 1 - (u / halfWidth) * (u / halfWidth)) : 1;
      const double v = u / scale;
      const Eigen::Vector3d row(1, v, v * v);
      normal += w * row * row.transpose();
      spread += w * w * row * row.transpose();
      moment += w * row * curve[i].I;
    }
    const Eigen::Matrix3d inverse = normal.inverse();
    const Eigen::Vector3d unscale(1, 1 / scale, 1 / (scale * scale));
    TQuadratic q;
    q.centre = centre;
    q.c = (inverse * moment).cwiseProduct(unscale);
    // Weights that are not the inverse variances: the covariance is the sandwich A⁻¹BA⁻¹.
    q.covariance = NoiseVariance(noise, meanI, floor) * unscale.asDiagonal() * inverse * spread *
                   inverse * unscale.asDiagonal();
    return q;
  }
};

// The points a local quartic takes: kQuarticPoints.
constexpr std::size_t kQuarticPoints = 5;

// The first and last index of the kQuarticPoints points about the one nearest centre (fewer
// only at the curve's ends, where they are its first or last points). Needs as many points.
std::array<std::size_t, 2> QuarticPoints(std::span<const data::TCurvePoint> curve, double centre) {
  const auto above = static_cast<std::size_t>(
      std::lower_bound(curve.begin(), curve.end(), centre,
                       [](const data::TCurvePoint& p, double t) { return p.T < t; }) -
      curve.begin());
  std::size_t nearest = std::min(above, curve.size() - 1);
  if (nearest > 0 && centre - curve[nearest - 1].T <= curve[nearest].T - centre) --nearest;
  const std::size_t first =
      std::min(nearest - std::min<std::size_t>(nearest, 2), curve.size() - kQuarticPoints);
  return {first, first + kQuarticPoints - 1};
}

// The quartic through the kQuarticPoints points about centre, a0 + a1·u + … + a4·u⁴ in
// u = T − centre, with its coefficients' covariance from the noise: where the noise asks for no
// smoothing (an exact curve), the peak and its half maxima are read from the points themselves,
// and the quartic keeps the vertex to within d⁴ of the points' spacing d where the parabola
// through three points misses it by the peak's asymmetry times d² (9 mK at 1 K).
struct TQuartic {
  double centre = 0;
  Eigen::Matrix<double, 5, 1> a = Eigen::Matrix<double, 5, 1>::Zero();
  Eigen::Matrix<double, 5, 5> covariance = Eigen::Matrix<double, 5, 5>::Zero();

  static Eigen::Matrix<double, 5, 1> Powers(double u) {
    Eigen::Matrix<double, 5, 1> g;
    double power = 1;
    for (Eigen::Index k = 0; k < 5; ++k, power *= u) g(k) = power;
    return g;
  }
  double At(double T) const { return Powers(T - centre).dot(a); }
  double SlopeAt(double T) const {
    const double u = T - centre;
    return a(1) + u * (2 * a(2) + u * (3 * a(3) + u * 4 * a(4)));
  }
  double VarianceAt(double T) const {
    const Eigen::Matrix<double, 5, 1> g = Powers(T - centre);
    return g.dot(covariance * g);
  }
  // Its value, slope and half curvature at centre as a quadratic, for the vertex.
  TQuadratic AtCentre() const {
    TQuadratic q;
    q.centre = centre;
    q.c = a.head<3>();
    q.covariance = covariance.topLeftCorner<3, 3>();
    return q;
  }
};

TQuartic LocalQuartic(const TSmoother& smoother, double centre) {
  const auto [first, last] = QuarticPoints(smoother.curve, centre);
  double scale = 0;
  double meanI = 0;
  for (std::size_t i = first; i <= last; ++i) {
    scale = std::max(scale, std::abs(smoother.curve[i].T - centre));
    meanI += smoother.curve[i].I / static_cast<double>(kQuarticPoints);
  }
  // In units of the points' reach, so that the system stays well conditioned.
  Eigen::Matrix<double, 5, 5> design;
  Eigen::Matrix<double, 5, 1> current;
  for (std::size_t i = first; i <= last; ++i) {
    const auto row = static_cast<Eigen::Index>(i - first);
    design.row(row) = TQuartic::Powers((smoother.curve[i].T - centre) / scale).transpose();
    current(row) = smoother.curve[i].I;
  }
  const Eigen::Matrix<double, 5, 5> inverse = design.fullPivLu().inverse();
  const Eigen::Matrix<double, 5, 1> unscale = TQuartic::Powers(1 / scale);
  TQuartic q;
  q.centre = centre;
  q.a = (inverse * current).cwiseProduct(unscale);
  q.covariance = NoiseVariance(smoother.noise, meanI, smoother.floor) * unscale.asDiagonal() *
                 inverse * inverse.transpose() * unscale.asDiagonal();
  return q;
}

// What a quartic over the half-maximum region says of the peak: its vertex and the derivatives
// there that the smoothing's bias grows with.
struct TPilot {
  double Tm = 0;
  double second = 0, third = 0, fourth = 0;  // d²I/dT², d³I/dT³, d⁴I/dT⁴ at Tm
  double halfSpan = 0;                       // K, half the region's width
  double spacing = 0;                        // K, the median step between its points
};

// The points around top above half its current, for the pilot fit.
std::array<std::size_t, 2> HalfMaximumRegion(std::span<const data::TCurvePoint> curve,
                                             std::size_t top) {
  const double half = curve[top].I / 2;
  std::size_t below = top;
  while (below > 0 && curve[below - 1].I > half) --below;
  std::size_t above = top;
  while (above + 1 < curve.size() && curve[above + 1].I > half) ++above;
  return {below, above};
}

// The quartic over the half-maximum region about the largest point; empty for a region too
// short for one or a quartic without a maximum there.
std::optional<TPilot> PilotFit(std::span<const data::TCurvePoint> curve, std::size_t top) {
  const auto [first, last] = HalfMaximumRegion(curve, top);
  const std::size_t n = last - first + 1;
  if (n < kFewestPilotPoints) return std::nullopt;
  const double centre = curve[top].T;
  const double scale = std::max(centre - curve[first].T, curve[last].T - centre);
  Eigen::MatrixXd design(static_cast<Eigen::Index>(n), 5);
  Eigen::VectorXd current(static_cast<Eigen::Index>(n));
  std::vector<double> steps;
  for (std::size_t i = first; i <= last; ++i) {
    const auto row = static_cast<Eigen::Index>(i - first);
    const double v = (curve[i].T - centre) / scale;
    for (Eigen::Index k = 0; k < 5; ++k) design(row, k) = std::pow(v, static_cast<double>(k));
    current(row) = curve[i].I;
    if (i > first) steps.push_back(curve[i].T - curve[i - 1].T);
  }
  const Eigen::VectorXd a = design.colPivHouseholderQr().solve(current);
  const auto derivative = [&](int order, double v) {
    double sum = 0;
    for (int k = order; k < 5; ++k) {
      double factor = 1;
      for (int j = 0; j < order; ++j) factor *= k - j;
      sum += factor * a(k) * std::pow(v, k - order);
    }
    return sum / std::pow(scale, order);
  };
  // Newton's steps on the slope from the largest point, in scaled units.
  double v = 0;
  for (int step = 0; step < 20; ++step) {
    const double curvature = derivative(2, v) * scale * scale;
    if (!(curvature < 0)) return std::nullopt;
    const double move = -derivative(1, v) * scale / curvature;
    v = std::clamp(v + move, -1.0, 1.0);
    if (std::abs(move) < 1e-12) break;
  }
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  TPilot pilot;
  pilot.Tm = centre + v * scale;
  pilot.second = derivative(2, v);
  pilot.third = derivative(3, v);
  pilot.fourth = derivative(4, v);
  pilot.halfSpan = (curve[last].T - curve[first].T) / 2;
  pilot.spacing = steps[steps.size() / 2];
  return pilot;
}

// The half-width (K) of the local quadratic at the peak. A quadratic over ±h about the vertex
// misplaces Tm by f‴h²/(10f″) and Im by f⁗h⁴/280, while the noise σ scatters them by
// √(3σ²d/2h³)/|f″| and √(9σ²d/8h) for points d apart; each error's mean square is smallest at
// the h below, and the narrower of the two, undersmoothed, is taken.
double SmoothingHalfWidth(const TPilot& pilot, double variance) {
  const auto optimum = [](double numerator, double derivative, double power) {
    return derivative != 0 ? std::pow(numerator / (derivative * derivative), 1 / power)
                           : std::numeric_limits<double>::infinity();
  };
  const double forTm = optimum(112.5 * variance * pilot.spacing, pilot.third, 7);
  const double forIm = optimum(11025 * variance * pilot.spacing, pilot.fourth, 9);
  return std::min(kUndersmoothing * std::min(forTm, forIm), pilot.halfSpan);
}

// How far beyond its error the bias of the parabola through three points may go before the
// vertex is read from the quartic through five: the quartic's slope at the centre scatters √1.8
// times as much ((1, −8, 0, 8, −1)/12d against (−1, 0, 1)/2d) and is all but unbiased, so it is
// the better where the parabola's bias exceeds √0.8 of its error.
constexpr double kBiasOverError = 0.9;

// Whether the noise asks for a window of three or four points (halfWidth below twice the
// spacing d), which weigh equally, and the parabola through three then misplaces Tm by more than
// kBiasOverError of its error: f‴d²/(6f″) against σ/(√2·d·|f″|). So on an exact curve, whose
// scatter is only the points' departure from a cubic through their neighbours (EstimateNoise).
// f‴ is the local quartic's at the pilot's vertex: the pilot's own, from a quartic over the whole
// half-maximum region, is about half the peak's at its top. The quartic's f‴ scatters by
// 1.6σ/d³, which makes the ratio's scatter about 0.4 where the parabola has no bias.
bool ParabolaTooBiased(const TSmoother& smoother, const TPilot& pilot, double variance) {
  const double d = pilot.spacing;
  if (!(smoother.halfWidth < 2 * d)) return false;
  const double third = 6 * LocalQuartic(smoother, pilot.Tm).a(3);
  const double bias = std::abs(third) * d * d / 6;
  const double error = std::sqrt(variance / 2) / d;
  return bias > kBiasOverError * error;
}

// The peak of the smoothed curve: Tm, Im and their gradients in the coefficients of the local
// quadratic at Tm.
struct TVertex {
  TQuadratic q;
  double Tm = 0, Im = 0;
  Eigen::Vector3d tmGradient, imGradient;
};

// Where the smoothed curve's slope vanishes: the local fit re-centred until its slope at the
// centre is zero, so that the window is centred on the peak, where the curve's odd terms do not
// bias the fit's value. The steps of the local quadratic divide the slope by the pilot's
// curvature, which the whole half-maximum region determines; a narrow window's own curvature is
// far noisier, and dividing by it would scatter Tm, and misstate its error, by as much as that
// noise. Without a pilot (a short curve), and for the local quartic of a curve the noise does
// not ask to smooth (whose caller gives none), the fit's own curvature serves.
std::optional<TVertex> VertexFit(const TSmoother& smoother, double start,
                                 std::optional<double> pilotCurvature, bool quartic) {
  const auto fit = [&](double centre) {
    return quartic ? LocalQuartic(smoother, centre).AtCentre() : smoother.Fit(centre);
  };
  double centre = start;
  TQuadratic q;
  for (int pass = 0; pass < 50; ++pass) {
    q = fit(centre);
    const double curvature = pilotCurvature ? *pilotCurvature : 2 * q.c[2];
    if (!(curvature < 0)) return std::nullopt;
    const double shift = -q.c[1] / curvature;
    const auto [first, last] =
        quartic ? QuarticPoints(smoother.curve, centre) : smoother.Window(centre);
    const double reach = smoother.curve[last].T - smoother.curve[first].T;
    if (!(std::abs(shift) <= reach)) return std::nullopt;
    centre += shift;
    if (std::abs(shift) < 1e-9 * reach) break;
  }
  TVertex vertex;
  vertex.q = fit(centre);
  const Eigen::Vector3d& c = vertex.q.c;
  if (pilotCurvature) {
    const double k = *pilotCurvature;
    vertex.Tm = centre - c[1] / k;
    vertex.Im = c[0] - c[1] * c[1] / (2 * k);
    vertex.tmGradient = {0, -1 / k, 0};
    vertex.imGradient = {1, -c[1] / k, 0};
  } else {
    if (!(c[2] < 0)) return std::nullopt;
    vertex.Tm = centre - c[1] / (2 * c[2]);
    vertex.Im = c[0] - c[1] * c[1] / (4 * c[2]);
    vertex.tmGradient = {0, -1 / (2 * c[2]), c[1] / (2 * c[2] * c[2])};
    vertex.imGradient = {1, -c[1] / (2 * c[2]), c[1] * c[1] / (4 * c[2] * c[2])};
  }
  return vertex;
}

// Where the smoothed curve, walking from index start by step (−1 or +1), first falls to level,
// with the smoothed curve's slope and variance there.
struct TCrossing {
  TFigure T;
  double slope = 0;
  double variance = 0;
};

// The root of the local quartic about the bracket's middle at level, by bisection: the quartic
// passes through the points, so it crosses level between them.
TCrossing QuarticCrossing(const TSmoother& smoother, double lo, double hi, double level) {
  const TQuartic q = LocalQuartic(smoother, (lo + hi) / 2);
  const bool fallsUp = q.At(lo) > level;
  for (int halving = 0; halving < 200 && hi - lo > 4 * std::numeric_limits<double>::epsilon() * hi;
       ++halving) {
    const double mid = (lo + hi) / 2;
    ((q.At(mid) > level) == fallsUp ? lo : hi) = mid;
  }
  const double T = (lo + hi) / 2;
  return {Value(T), q.SlopeAt(T), q.VarianceAt(T)};
}

TCrossing Crossing(const TSmoother& smoother, std::size_t start, int step, double level,
                   const std::string& never, bool quartic) {
  const std::span<const data::TCurvePoint> curve = smoother.curve;
  const auto smoothed = [&](std::size_t i) { return smoother.Fit(curve[i].T).At(curve[i].T); };
  const auto last = [&](std::size_t i) {
    return (step < 0 && i == 0) || (step > 0 && i + 1 == curve.size());
  };
  // Near the crossing by the window means, then back inside it by the local quadratics.
  std::size_t inside = start;
  while (!last(inside) && smoother.Mean(step < 0 ? inside - 1 : inside + 1) > level)
    inside = step < 0 ? inside - 1 : inside + 1;
  double insideValue = smoothed(inside);
  while (inside != start && !(insideValue > level)) {
    inside = step < 0 ? inside + 1 : inside - 1;
    insideValue = smoothed(inside);
  }
  for (;;) {
    if (last(inside)) return {Missing(never), 0, 0};
    const std::size_t outside = step < 0 ? inside - 1 : inside + 1;
    const double outsideValue = smoothed(outside);
    if (outsideValue <= level) {
      const double lo = std::min(curve[inside].T, curve[outside].T);
      const double hi = std::max(curve[inside].T, curve[outside].T);
      if (quartic) return QuarticCrossing(smoother, lo, hi, level);
      const TQuadratic q = smoother.Fit((lo + hi) / 2);
      // The root of q − level in the bracket, else the straight line between the smoothed values.
      const double a = q.c[2], b = q.c[1], c = q.c[0] - level;
      double T = std::numeric_limits<double>::quiet_NaN();
      const double discriminant = b * b - 4 * a * c;
      if (a != 0 && discriminant >= 0)
        for (const double sign : {-1.0, 1.0}) {
          const double root = q.centre + (-b + sign * std::sqrt(discriminant)) / (2 * a);
          if (root >= lo && root <= hi) T = root;
        }
      double slope = q.SlopeAt(T);
      if (std::isnan(T) || !(slope * step < 0)) {
        const double t = (insideValue - level) / (insideValue - outsideValue);
        T = curve[inside].T + t * (curve[outside].T - curve[inside].T);
        slope = (outsideValue - insideValue) / (curve[outside].T - curve[inside].T);
      }
      return {Value(T), slope, q.VarianceAt(T)};
    }
    inside = outside;
    insideValue = outsideValue;
  }
}

// Covariance of (Tm, T1, T2): Tm and Im from the vertex fit, each crossing moved by its
// smoothed value's noise and by the level Im/2 over its slope.
Eigen::Matrix3d CrossingCovariance(const TVertex& vertex, const TCrossing& low,
                                   const TCrossing& high) {
  // Variables: c0, c1, c2 of the vertex fit, then each crossing's own noise.
  Eigen::Matrix<double, 5, 5> covariance = Eigen::Matrix<double, 5, 5>::Zero();
  covariance.topLeftCorner<3, 3>() = vertex.q.covariance;
  covariance(3, 3) = low.variance;
  covariance(4, 4) = high.variance;
  Eigen::Matrix<double, 3, 5> jacobian = Eigen::Matrix<double, 3, 5>::Zero();
  jacobian.block<1, 3>(0, 0) = vertex.tmGradient.transpose();
  jacobian.block<1, 3>(1, 0) = vertex.imGradient.transpose() / (2 * low.slope);
  jacobian(1, 3) = -1 / low.slope;
  jacobian.block<1, 3>(2, 0) = vertex.imGradient.transpose() / (2 * high.slope);
  jacobian(2, 4) = -1 / high.slope;
  return jacobian * covariance * jacobian.transpose();
}

// The peak-shape figures from Tm, T1, T2, in the order FWHM, μg, E_τ, E_δ, E_ω; NaN for an
// energy whose width no first-order peak has.
std::array<double, 5> ShapeFigures(const Eigen::Vector3d& temperatures) {
  const TChenEnergies e = ChenEnergies(temperatures[0], temperatures[1], temperatures[2]);
  const TShapeEnergies shape = ShapeEnergies(temperatures[0], temperatures[1], temperatures[2]);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  return {e.FWHM, e.muG, shape.ETau.value_or(kNaN), shape.EDelta.value_or(kNaN),
          shape.EOmega.value_or(kNaN)};
}

// FWHM, μg and Chen's energies with their errors, propagated from the temperatures' covariance
// by the gradient of the closed forms (central differences: the forms are smooth, and a step of
// a millionth of Tm is far inside their curvature and far above rounding).
void ShapeWithErrors(TMeasuredPeak& result, const Eigen::Vector3d& temperatures,
                     const Eigen::Matrix3d& covariance) {
  const std::array<double, 5> values = ShapeFigures(temperatures);
  std::array<Eigen::Vector3d, 5> gradients;
  const double h = 1e-6 * temperatures[0];
  for (int k = 0; k < 3; ++k) {
    Eigen::Vector3d up = temperatures, down = temperatures;
    up[k] += h;
    down[k] -= h;
    const std::array<double, 5> above = ShapeFigures(up), below = ShapeFigures(down);
    for (std::size_t f = 0; f < 5; ++f) gradients[f][k] = (above[f] - below[f]) / (2 * h);
  }
  TFigure TPeakAnalysis::*const members[] = {&TPeakAnalysis::FWHM, &TPeakAnalysis::muG,
                                             &TPeakAnalysis::ETau, &TPeakAnalysis::EDelta,
                                             &TPeakAnalysis::EOmega};
  for (std::size_t f = 0; f < 5; ++f) {
    const double error = std::sqrt(gradients[f].dot(covariance * gradients[f]));
    // An energy at the edge of the first-order widths has no slope on one side.
    if (!std::isfinite(values[f]) || !std::isfinite(error)) {
      result.figures.*members[f] = Missing(std::string(kNoFirstOrderWidth));
      result.errors.*members[f] = Missing(std::string(kNoFirstOrderWidth));
      continue;
    }
    result.figures.*members[f] = Value(values[f]);
    result.errors.*members[f] = Value(error);
  }
}

// The weighted sums of a Gauss–Newton step for I = exp(a − E·x − D), x = 1/(kT) about its
// mean, D the first-order depletion of the peak at Tm for the energy E.
struct TRiseStep {
  double chi2 = 0;
  Eigen::Matrix2d normal = Eigen::Matrix2d::Zero();
  Eigen::Vector2d gradient = Eigen::Vector2d::Zero();
};

struct TRisePoint {
  double T, x, I, level, variance;  // level: the window mean of the current
};

TRiseStep RiseStep(const std::vector<TRisePoint>& points, const Eigen::Vector2d& p, double Tm) {
  TRiseStep step;
  if (!(p[1] > 0)) {
    step.chi2 = std::numeric_limits<double>::infinity();
    return step;
  }
  for (const TRisePoint& q : points) {
    const TDepletion depletion = FirstOrderDepletion(q.T, Tm, p[1]);
    const double model = std::exp(p[0] - p[1] * q.x - depletion.value);
    const Eigen::Vector2d row(model, -(q.x + depletion.dValueDE) * model);
    const double r = q.I - model;
    step.chi2 += r * r / q.variance;
    step.normal += row * row.transpose() / q.variance;
    step.gradient += row * r / q.variance;
  }
  return step;
}

// The initial rise: I = exp(a − E/kT − D) fitted to the currents themselves, weighted by their
// noise, over the points before top whose window mean is above zero and at most Im/10. D is the
// first-order depletion of the peak at Tm (FirstOrderDepletion): without it the carriers
// released below Im/10 bend ln I down and E comes out about 1 % low, some ten errors at 1 %
// noise; with it E is exact on a first-order peak. Fitting I rather than ln I keeps every point,
// negative ones too, and does not reward the points that noise lifted; the start is the line of
// ln I of the window means through the points whose mean stands out of the noise (2σ), which a
// lone spike on the baseline seldom does. E's error is the noise's, or the residuals' where the
// curve fits worse than its noise; Tm's own error moves D by far less.
std::array<TFigure, 2> InitialRiseWithError(const TSmoother& smoother, std::size_t top, double Tm,
                                            double Im) {
  std::vector<TRisePoint> points;
  double meanX = 0;
  for (std::size_t i = 0; i < top; ++i) {
    const data::TCurvePoint& p = smoother.curve[i];
    const double level = smoother.Mean(i);
    if (!(level > 0 && level <= 0.1 * Im)) continue;
    points.push_back({p.T, 1 / (kBoltzmann * p.T), p.I, level,
                      NoiseVariance(smoother.noise, level, smoother.floor)});
    meanX += points.back().x;
  }
  meanX /= static_cast<double>(std::max<std::size_t>(points.size(), 1));
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (TRisePoint& q : points) {
    q.x -= meanX;
    if (!(q.level * q.level > 4 * q.variance)) continue;
    const double y = std::log(q.level);
    sx += q.x, sy += y, sxx += q.x * q.x, sxy += q.x * y, n += 1;
  }
  if (n < 3) {
    const std::string reason =
        "初期上昇法には Tm より低温側に 0 < I ≤ 0.1·Im でノイズ (2σ) を超える行が 3 行以上"
        "必要です (" +
        std::to_string(static_cast<int>(n)) + " 行)";
    return {Missing(reason), Missing(reason)};
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  Eigen::Vector2d p((sy - slope * sx) / n, -slope);
  TRiseStep step = RiseStep(points, p, Tm);
  if (!std::isfinite(step.chi2)) {
    const std::string reason = "初期上昇法の当てはめを始められません (電流が指数関数に見えません)";
    return {Missing(reason), Missing(reason)};
  }
  // Levenberg–Marquardt: the Gauss–Newton step, damped until χ² falls.
  double damping = 1e-3;
  for (int iteration = 0; iteration < 100 && damping < 1e12; ++iteration) {
    Eigen::Matrix2d damped = step.normal;
    damped.diagonal() *= 1 + damping;
    const Eigen::Vector2d trial = p + damped.ldlt().solve(step.gradient);
    const TRiseStep next = RiseStep(points, trial, Tm);
    if (!(next.chi2 <= step.chi2)) {
      damping *= 10;
      continue;
    }
    const bool settled = step.chi2 - next.chi2 <= 1e-12 * step.chi2;
    p = trial;
    step = next;
    damping = std::max(damping / 10, 1e-9);
    if (settled) break;
  }
  step = RiseStep(points, p, Tm);
  const double reduced = points.size() > 2 ? step.chi2 / static_cast<double>(points.size() - 2) : 1;
  const double variance = std::max(1.0, reduced) * step.normal.inverse()(1, 1);
  return {Value(p[1]), Value(std::sqrt(variance))};
}

// Q and the number of carriers with their errors: each point's noise through its trapezoid
// weight.
void ChargeWithError(TMeasuredPeak& result, const TSmoother& smoother, double beta) {
  const std::span<const data::TCurvePoint> curve = smoother.curve;
  const double charge = ReleasedCharge(curve, beta);
  long double variance = 0;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double left = i > 0 ? curve[i].T - curve[i - 1].T : 0;
    const double right = i + 1 < curve.size() ? curve[i + 1].T - curve[i].T : 0;
    const long double weight = (left + right) / 2;
    variance += weight * weight * NoiseVariance(smoother.noise, curve[i].I, smoother.floor);
  }
  const double error = static_cast<double>(std::sqrt(variance)) / beta;
  result.figures.Q = Value(charge);
  result.errors.Q = Value(error);
  result.figures.carriers = Value(charge / kElementaryCharge);
  result.errors.carriers = Value(error / kElementaryCharge);
}

// Every figure not yet given, and its error, goes missing with reason; one already missing keeps
// its own reason (a half maximum cut off on its own side).
void MarkMissing(TMeasuredPeak& result, const std::string& reason) {
  const auto mark = [&](TFigure& figure) {
    if (!figure.value && figure.missing.empty()) figure = Missing(reason);
  };
  for (const TFigureField& field : kFigureFields) {
    mark(result.figures.*field.member);
    mark(result.errors.*field.member);
  }
}

// The peak's vertex and half-maximum figures with their errors, from the smoother at its chosen
// width; returns the index of the point nearest Tm, or empty when the vertex cannot be found.
std::optional<std::size_t> PeakFigures(TMeasuredPeak& result, const TSmoother& smoother,
                                       double start, std::optional<double> pilotCurvature,
                                       bool quartic) {
  const std::optional<TVertex> vertex = VertexFit(smoother, start, pilotCurvature, quartic);
  if (!vertex) return std::nullopt;
  const double Tm = vertex->Tm;
  const double Im = vertex->Im;
  const Eigen::Matrix3d& covariance = vertex->q.covariance;
  result.figures.Tm = Value(Tm);
  result.errors.Tm = Value(std::sqrt(vertex->tmGradient.dot(covariance * vertex->tmGradient)));
  result.figures.Im = Value(Im);
  result.errors.Im = Value(std::sqrt(vertex->imGradient.dot(covariance * vertex->imGradient)));

  const std::span<const data::TCurvePoint> curve = smoother.curve;
  std::size_t nearest = smoother.Window(Tm)[0];
  for (std::size_t i = nearest; i < curve.size(); ++i)
    if (std::abs(curve[i].T - Tm) < std::abs(curve[nearest].T - Tm)) nearest = i;
  const TCrossing low = Crossing(smoother, nearest, -1, Im / 2,
                                 "Tm より低温側で電流が Im/2 まで下がりません", quartic);
  const TCrossing high = Crossing(smoother, nearest, +1, Im / 2,
                                  "Tm より高温側で電流が Im/2 まで下がりません", quartic);
  result.figures.T1 = low.T;
  result.figures.T2 = high.T;
  // A side that never falls to Im/2 has no slope; a unit one keeps its row of the covariance
  // finite, and that row is not used.
  const auto usable = [](TCrossing crossing) {
    if (!crossing.T.value) crossing = {crossing.T, 1, 0};
    return crossing;
  };
  const Eigen::Matrix3d temperatures = CrossingCovariance(*vertex, usable(low), usable(high));
  result.errors.T1 = low.T.value ? Value(std::sqrt(temperatures(1, 1))) : low.T;
  result.errors.T2 = high.T.value ? Value(std::sqrt(temperatures(2, 2))) : high.T;
  if (!low.T.value || !high.T.value) {
    // Chen's constants depend on μg, which needs both half-maximum temperatures.
    MarkMissing(result, low.T.value ? high.T.missing : low.T.missing);
    return nearest;
  }
  ShapeWithErrors(result, Eigen::Vector3d(Tm, *low.T.value, *high.T.value), temperatures);
  return nearest;
}

}  // namespace

TMeasuredPeak AnalyzeMeasuredPeak(std::span<const data::TCurvePoint> curve, double beta,
                                  const std::string& decimalSeparator) {
  if (!(beta > 0) || !std::isfinite(beta))
    throw EInputRefused("ピーク解析には 温度上昇率 β > 0 K/s が必要です");
  CheckCurve(curve, decimalSeparator);

  TMeasuredPeak result;
  result.noise = EstimateNoise(curve);
  const std::size_t top = LargestPoint(curve);
  // A variance floor far below any noise a current shows, so that a curve of exact numbers still
  // gets finite weights.
  const double largest = std::abs(curve[top].I);
  TSmoother smoother(curve, result.noise, std::max(1e-300, 1e-24 * largest * largest));
  ChargeWithError(result, smoother, beta);

  result.figures.noPeak = NoPeakReason(curve, top);
  // A largest point of noise alone is no peak: the fit of a chosen number of components refuses
  // such a curve by the same test.
  if (result.figures.noPeak.empty() && OnlyLineAndNoise(curve))
    result.figures.noPeak = std::string(kOnlyLineAndNoise);
  if (!result.figures.noPeak.empty()) {
    MarkMissing(result, result.figures.noPeak);
    return result;
  }

  const std::optional<TPilot> pilot = PilotFit(curve, top);
  if (pilot)
    smoother.halfWidth =
        SmoothingHalfWidth(*pilot, NoiseVariance(result.noise, curve[top].I, smoother.floor));
  const double start = pilot ? pilot->Tm : curve[top].T;
  // The noise asks for next to no smoothing, and the three points of a parabola would leave the
  // vertex biased by far more than its error.
  bool quartic = pilot && curve.size() >= kQuarticPoints &&
                 ParabolaTooBiased(smoother, *pilot,
                                   NoiseVariance(result.noise, curve[top].I, smoother.floor));
  std::optional<std::size_t> nearest;
  if (quartic) nearest = PeakFigures(result, smoother, start, std::nullopt, true);
  // A quartic without a maximum near the peak (noise after all): the parabola, as elsewhere.
  if (!nearest) {
    quartic = false;
    nearest = PeakFigures(result, smoother, start,
                          pilot ? std::optional<double>(pilot->second) : std::nullopt, false);
  }
  if (!nearest) {
    MarkMissing(result,
                "ピークの頂点を求められません (頂点付近の局所 2 次式が上に凸ではありません)");
    return result;
  }
  // The width actually used at the peak: a narrow one still takes three points, the quartic five.
  const auto [first, last] = quartic ? QuarticPoints(curve, *result.figures.Tm.value)
                                     : smoother.Window(*result.figures.Tm.value);
  result.smoothing = quartic ? curve[last].T - curve[first].T
                             : std::max(2 * smoother.halfWidth, curve[last].T - curve[first].T);

  const auto [rise, riseError] =
      InitialRiseWithError(smoother, *nearest, *result.figures.Tm.value, *result.figures.Im.value);
  result.figures.ERise = rise;
  result.errors.ERise = riseError;
  return result;
}

std::size_t SeparatedMaxima(std::span<const data::TCurvePoint> curve) {
  if (curve.size() < 3) return 0;
  const std::vector<TSmoothedPoint> smoothed = SmoothCurve(curve, SmoothingHalfWidth(curve.size()));
  double largest = 0;
  for (const TSmoothedPoint& p : smoothed) largest = std::max(largest, p.I);
  if (!(largest > 0)) return 0;
  // The maxima where the smoothed slope turns from rising to falling, and the least current
  // since the last one kept.
  std::vector<double> maxima;
  double dipSince = HUGE_VAL;
  for (std::size_t i = 1; i < smoothed.size(); ++i) {
    dipSince = std::min(dipSince, smoothed[i].I);
    const bool turns = smoothed[i - 1].slope > 0 && smoothed[i].slope <= 0;
    if (!turns) continue;
    const double top = std::max(smoothed[i - 1].I, smoothed[i].I);
    if (top < kComparableMaximum * largest) continue;
    if (!maxima.empty() && dipSince >= kParting * std::min(top, maxima.back())) {
      maxima.back() = std::max(maxima.back(), top);  // one peak's wobble, not a second peak
    } else {
      maxima.push_back(top);
    }
    dipSince = HUGE_VAL;
  }
  return maxima.size();
}

THeatingRateErrors HeatingRateErrors(std::span<const TRatePeak> peaks,
                                     std::span<const double> tmErrors) {
  const THeatingRateEstimate estimate = HeatingRateMethod(peaks);
  const auto lnVt = [](const THeatingRateEstimate& e) { return std::log(e.Vt); };
  // Each peak's error through the estimator itself, by central differences.
  double varianceEt = 0, varianceLnVt = 0;
  std::vector<TRatePeak> moved(peaks.begin(), peaks.end());
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const double h = 1e-6 * peaks[k].Tm;
    moved[k].Tm = peaks[k].Tm + h;
    const THeatingRateEstimate up = HeatingRateMethod(moved);
    moved[k].Tm = peaks[k].Tm - h;
    const THeatingRateEstimate down = HeatingRateMethod(moved);
    moved[k].Tm = peaks[k].Tm;
    const double dEt = (up.Et - down.Et) / (2 * h);
    const double dLnVt = (lnVt(up) - lnVt(down)) / (2 * h);
    varianceEt += dEt * dEt * tmErrors[k] * tmErrors[k];
    varianceLnVt += dLnVt * dLnVt * tmErrors[k] * tmErrors[k];
  }
  // With three or more peaks the line's own residuals say how far the points lie off it; two
  // peaks always lie on their line.
  if (peaks.size() > 2) {
    const std::size_t n = peaks.size();
    std::vector<double> x(n), y(n);
    double meanX = 0, meanY = 0;
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = 1 / (kBoltzmann * peaks[k].Tm);
      y[k] = std::log(peaks[k].Tm * peaks[k].Tm / peaks[k].beta);
      meanX += x[k] / static_cast<double>(n);
      meanY += y[k] / static_cast<double>(n);
    }
    double sxx = 0, rss = 0;
    for (std::size_t k = 0; k < n; ++k) sxx += (x[k] - meanX) * (x[k] - meanX);
    for (std::size_t k = 0; k < n; ++k) {
      const double r = y[k] - meanY - estimate.Et * (x[k] - meanX);
      rss += r * r;
    }
    const double s2 = rss / static_cast<double>(n - 2);
    // ln Vt = ln(Et/k) − c for the intercept c = ȳ − Et·x̄.
    const double varianceSlope = s2 / sxx;
    const double varianceIntercept = s2 * (1 / static_cast<double>(n) + meanX * meanX / sxx);
    const double covariance = -meanX * s2 / sxx;
    const double scatterLnVt = varianceSlope / (estimate.Et * estimate.Et) + varianceIntercept -
                               2 * covariance / estimate.Et;
    varianceEt = std::max(varianceEt, varianceSlope);
    varianceLnVt = std::max(varianceLnVt, scatterLnVt);
  }
  return {std::sqrt(varianceEt), estimate.Vt * std::sqrt(varianceLnVt)};
}

}  // namespace kinetics
