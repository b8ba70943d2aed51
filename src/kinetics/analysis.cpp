// Peak analysis of a sampled curve in one pass over its points plus short walks from the peak,
// as a list of named steps.
#include "kinetics/analysis.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <boost/math/tools/toms748_solve.hpp>

#include "kinetics/analysis_steps.h"
#include "kinetics/kinetics.h"
#include "kinetics/peakshape.h"
#include "rtl/convert.h"

namespace kinetics {

namespace {

TFigure Value(double value) { return TFigure{value, {}}; }
TFigure Missing(std::string reason) { return TFigure{std::nullopt, std::move(reason)}; }

// The temperature between points a and b where the current passes level, linear in between.
double Crossing(const data::TCurvePoint& a, const data::TCurvePoint& b, double level) {
  const double rise = b.I - a.I;
  double t = rise != 0 ? (level - a.I) / rise : 0.5;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a.T + t * (b.T - a.T);
}

// Every figure not yet given goes missing with reason.
void MarkMissing(TPeakAnalysis& result, const std::string& reason) {
  for (const TFigureField& field : kFigureFields)
    if (!(result.*field.member).value) result.*field.member = Missing(reason);
}

}  // namespace

void CheckCurve(std::span<const data::TCurvePoint> curve, const std::string& decimalSeparator) {
  const auto text = [&](double value) { return rtl::FloatToStr(value, decimalSeparator); };
  if (curve.empty()) throw ECurve("曲線に行がありません");
  for (std::size_t i = 0; i < curve.size(); ++i) {
    if (!std::isfinite(curve[i].T))
      throw ECurve("温度が有限の数ではない行があります (" + std::to_string(i + 1) + " 行目)");
    if (!std::isfinite(curve[i].I))
      throw ECurve("T = " + text(curve[i].T) + " K の電流が有限の数ではありません");
    // Squares and sums of currents beyond this would overflow to infinity in the figures.
    if (std::abs(curve[i].I) > kLargestCurrent)
      throw ECurve("T = " + text(curve[i].T) + " K の電流 " + text(curve[i].I) +
                   " は大きすぎます (絶対値 " + text(kLargestCurrent) + " まで)");
    if (i > 0 && !(curve[i].T > curve[i - 1].T))
      throw ECurve("温度が昇順ではありません (" + text(curve[i - 1].T) + " K の次が " +
                   text(curve[i].T) + " K)");
  }
}

double ReleasedCharge(std::span<const data::TCurvePoint> curve, double beta) {
  // Summed in long double: 10^6 points would lose digits in a double sum.
  long double area = 0;
  for (std::size_t i = 1; i < curve.size(); ++i)
    area += 0.5L * (static_cast<long double>(curve[i - 1].I) + curve[i].I) *
            (curve[i].T - curve[i - 1].T);
  return static_cast<double>(area / beta);
}

std::size_t LargestPoint(std::span<const data::TCurvePoint> curve) {
  std::size_t top = 0;
  for (std::size_t i = 1; i < curve.size(); ++i)
    if (curve[i].I > curve[top].I) top = i;
  return top;
}

std::string NoPeakReason(std::span<const data::TCurvePoint> curve, std::size_t top) {
  // Currents that are all negative have their largest at an end too, but the fault is their sign.
  const bool negative =
      !(curve[top].I > 0) &&
      std::any_of(curve.begin(), curve.end(), [](const data::TCurvePoint& p) { return p.I < 0; });
  if (negative) return "電流が負です: 正の電流の行がありません (電流の向きを確かめてください)";
  if (top == 0 || top + 1 == curve.size()) return std::string(kNoPeakInRange);
  if (!(curve[top].I > 0)) return "電流が正の行がありません";
  return {};
}

TPeak ParabolaVertex(const data::TCurvePoint& left, const data::TCurvePoint& mid,
                     const data::TCurvePoint& right) {
  // In temperatures relative to the middle point, so that a scan at 10^5 K keeps its digits. The
  // middle point is strictly above its left neighbour and not below its right one, so the
  // curvature is negative and the vertex lies between the neighbours.
  const double u0 = left.T - mid.T;
  const double u2 = right.T - mid.T;
  const double slopeLeft = (mid.I - left.I) / -u0;
  const double slopeRight = (right.I - mid.I) / u2;
  const double curvature = (slopeRight - slopeLeft) / (u2 - u0);
  // p(u) = I1 + slopeLeft·u + curvature·u·(u − u0), p′(u) = 0 at the vertex.
  const double uPeak = (curvature * u0 - slopeLeft) / (2 * curvature);
  TPeak vertex;
  vertex.Tm = mid.T + uPeak;
  vertex.Im = mid.I + slopeLeft * uPeak + curvature * uPeak * (uPeak - u0);
  return vertex;
}

THalfMaxima HalfMaxima(std::span<const data::TCurvePoint> curve, std::size_t top, double Im) {
  const double half = Im / 2;
  THalfMaxima result;
  std::size_t below = top;
  while (below > 0 && curve[below - 1].I > half) --below;
  if (below > 0)
    result.T1 = Value(Crossing(curve[below - 1], curve[below], half));
  else
    result.T1 = Missing("Tm より低温側で電流が Im/2 まで下がりません");
  std::size_t above = top;
  while (above + 1 < curve.size() && curve[above + 1].I > half) ++above;
  if (above + 1 < curve.size())
    result.T2 = Value(Crossing(curve[above], curve[above + 1], half));
  else
    result.T2 = Missing("Tm より高温側で電流が Im/2 まで下がりません");
  return result;
}

TChenEnergies ChenEnergies(double Tm, double T1, double T2) {
  const double kTm = kBoltzmann * Tm;
  const double tau = Tm - T1;
  const double delta = T2 - Tm;
  const double omega = T2 - T1;
  const double mu = delta / omega;
  const double shift = mu - 0.42;
  TChenEnergies energies;
  energies.FWHM = omega;
  energies.muG = mu;
  energies.ETau = (1.51 + 3.0 * shift) * kTm * Tm / tau - (1.58 + 4.2 * shift) * 2 * kTm;
  energies.EDelta = (0.976 + 7.3 * shift) * kTm * Tm / delta;
  energies.EOmega = (2.52 + 10.2 * shift) * kTm * Tm / omega - 2 * kTm;
  return energies;
}

TFigure InitialRise(std::span<const data::TCurvePoint> curve, std::size_t top, double Im) {
  // ln I = const − E/(kT) while the trap is hardly emptied. Centred sums in long double keep the
  // slope exact to far below the 2 % the method itself is good for.
  const double riseLimit = 0.1 * Im;
  const auto inRise = [&](const data::TCurvePoint& p) { return p.I > 0 && p.I <= riseLimit; };
  const auto x = [](const data::TCurvePoint& p) {
    return 1 / (kBoltzmann * static_cast<long double>(p.T));
  };
  const auto y = [](const data::TCurvePoint& p) { return std::log(static_cast<long double>(p.I)); };
  long double sumX = 0;
  long double sumY = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < top; ++i) {
    if (!inRise(curve[i])) continue;
    sumX += x(curve[i]);
    sumY += y(curve[i]);
    ++count;
  }
  if (count < 3)
    return Missing("初期上昇法には Tm より低温側に 0 < I ≤ 0.1·Im の行が 3 行以上必要です (" +
                   std::to_string(count) + " 行)");
  const long double meanX = sumX / count;
  const long double meanY = sumY / count;
  long double sxx = 0;
  long double sxy = 0;
  for (std::size_t i = 0; i < top; ++i) {
    if (!inRise(curve[i])) continue;
    const long double dx = x(curve[i]) - meanX;
    sxx += dx * dx;
    sxy += dx * (y(curve[i]) - meanY);
  }
  return Value(static_cast<double>(-sxy / sxx));
}

TFigure DepletedInitialRise(std::span<const data::TCurvePoint> curve, std::size_t top, double Tm,
                            double Im) {
  TFigure plain = InitialRise(curve, top, Im);
  if (!plain.value || !(*plain.value > 0)) return plain;
  const double riseLimit = 0.1 * Im;
  std::vector<long double> x, lnI;
  std::vector<double> T;
  for (std::size_t i = 0; i < top; ++i) {
    if (!(curve[i].I > 0 && curve[i].I <= riseLimit)) continue;
    T.push_back(curve[i].T);
    x.push_back(1 / (kBoltzmann * static_cast<long double>(curve[i].T)));
    lnI.push_back(std::log(static_cast<long double>(curve[i].I)));
  }
  const auto n = static_cast<long double>(x.size());
  long double meanX = 0;
  for (const long double v : x) meanX += v / n;
  long double sxx = 0;
  for (const long double v : x) sxx += (v - meanX) * (v - meanX);
  // The depletion moves the slope by a few percent of itself, and its own slope in Et is as
  // small a share of it: each pass shrinks the step some twentyfold.
  double E = *plain.value;
  for (int pass = 0; pass < 100; ++pass) {
    long double sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
      sxy += (x[i] - meanX) * (lnI[i] + FirstOrderDepletion(T[i], Tm, E).value);
    const double next = static_cast<double>(-sxy / sxx);
    if (!(next > 0)) return plain;
    const bool settled = std::abs(next - E) <= 1e-14 * E;
    E = next;
    if (settled) break;
  }
  return Value(E);
}

namespace {

// FWHM, μg and the shape energies of a peak at Tm with half maxima T1 < Tm < T2.
void SetShapeFigures(TPeakAnalysis& result, double Tm, double T1, double T2) {
  const TChenEnergies chen = ChenEnergies(Tm, T1, T2);
  const TShapeEnergies shape = ShapeEnergies(Tm, T1, T2);
  const auto energy = [](std::optional<double> value) {
    return value ? Value(*value) : Missing(std::string(kNoFirstOrderWidth));
  };
  result.FWHM = Value(chen.FWHM);
  result.muG = Value(chen.muG);
  result.ETau = energy(shape.ETau);
  result.EDelta = energy(shape.EDelta);
  result.EOmega = energy(shape.EOmega);
}

}  // namespace

TPeakAnalysis AnalyzePeak(std::span<const data::TCurvePoint> curve, double beta,
                          const std::string& decimalSeparator) {
  if (!(beta > 0) || !std::isfinite(beta))
    throw EInputRefused("ピーク解析には 温度上昇率 β > 0 K/s が必要です");
  CheckCurve(curve, decimalSeparator);

  TPeakAnalysis result;
  // The charge needs no peak.
  const double charge = ReleasedCharge(curve, beta);
  result.Q = Value(charge);
  result.carriers = Value(charge / kElementaryCharge);

  const std::size_t top = LargestPoint(curve);
  result.noPeak = NoPeakReason(curve, top);
  if (!result.noPeak.empty()) {
    MarkMissing(result, result.noPeak);
    return result;
  }

  const TPeak vertex = ParabolaVertex(curve[top - 1], curve[top], curve[top + 1]);
  result.Tm = Value(vertex.Tm);
  result.Im = Value(vertex.Im);

  THalfMaxima half = HalfMaxima(curve, top, vertex.Im);
  if (half.T1.value && half.T2.value) {
    SetShapeFigures(result, vertex.Tm, *half.T1.value, *half.T2.value);
  } else {
    // Chen's constants depend on μg, which needs both half-maximum temperatures.
    const std::string reason = half.T1.value ? half.T2.missing : half.T1.missing;
    for (TFigure* figure :
         {&result.FWHM, &result.muG, &result.ETau, &result.EDelta, &result.EOmega})
      *figure = Missing(reason);
  }
  result.T1 = std::move(half.T1);
  result.T2 = std::move(half.T2);

  result.ERise = DepletedInitialRise(curve, top, vertex.Tm, vertex.Im);
  return result;
}

void TakeExactPeak(TPeakAnalysis& analysis, const std::function<double(double)>& current,
                   const TPeak& peak, double To, double Te) {
  if (!analysis.noPeak.empty() || !analysis.Tm.value) return;
  if (!(peak.Tm > To && peak.Tm < Te) || !(peak.Im > 0) || !std::isfinite(peak.Im)) return;
  analysis.Tm = Value(peak.Tm);
  analysis.Im = Value(peak.Im);
  if (!analysis.T1.value || !analysis.T2.value) return;
  // Each half maximum solved on the current within two rows of the rows' own estimate, on its
  // side of the peak; where the current does not cross there, the rows' estimate stays.
  const auto crossing = [&](double estimate, double from, double to) -> double {
    const double lo = std::max(from, estimate - 2), hi = std::min(to, estimate + 2);
    const auto excess = [&](double T) { return current(T) - peak.Im / 2; };
    const double atLo = excess(lo), atHi = excess(hi);
    if (!(atLo * atHi < 0)) return estimate;
    std::uintmax_t iterations = 200;
    const auto [a, b] = boost::math::tools::toms748_solve(
        excess, lo, hi, atLo, atHi, boost::math::tools::eps_tolerance<double>(), iterations);
    return (a + b) / 2;
  };
  const double T1 = crossing(*analysis.T1.value, To, peak.Tm);
  const double T2 = crossing(*analysis.T2.value, peak.Tm, Te);
  analysis.T1 = Value(T1);
  analysis.T2 = Value(T2);
  SetShapeFigures(analysis, peak.Tm, T1, T2);
}

std::vector<data::TCurvePoint> CurveOf(std::span<const tsc::TTscRow> rows) {
  std::vector<data::TCurvePoint> curve;
  curve.reserve(rows.size());
  for (const tsc::TTscRow& row : rows) curve.push_back({row.T, row.I});
  return curve;
}

}  // namespace kinetics
