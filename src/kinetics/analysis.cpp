// Peak analysis of a sampled curve in one pass over its rows plus short walks from the peak.
#include "kinetics/analysis.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "kinetics/kinetics.h"
#include "rtl/convert.h"

namespace kinetics {

namespace {

TFigure Value(double value) { return TFigure{value, {}}; }
TFigure Missing(std::string reason) { return TFigure{std::nullopt, std::move(reason)}; }

void CheckCurve(std::span<const tsc::TTscRow> rows) {
  if (rows.empty()) throw ECurve("曲線に行がありません");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!std::isfinite(rows[i].T))
      throw ECurve("温度が有限の数ではない行があります (" + std::to_string(i + 1) + " 行目)");
    if (!std::isfinite(rows[i].I))
      throw ECurve("T = " + rtl::FloatToStr(rows[i].T) + " K の電流が有限の数ではありません");
    if (i > 0 && !(rows[i].T > rows[i - 1].T))
      throw ECurve("温度が昇順ではありません (" + rtl::FloatToStr(rows[i - 1].T) + " K の次が " +
                   rtl::FloatToStr(rows[i].T) + " K)");
  }
}

// The temperature between rows i and i + 1 where the current passes level, linear in between.
double Crossing(const tsc::TTscRow& a, const tsc::TTscRow& b, double level) {
  const double rise = b.I - a.I;
  double t = rise != 0 ? (level - a.I) / rise : 0.5;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a.T + t * (b.T - a.T);
}

}  // namespace

TPeakAnalysis AnalyzePeak(std::span<const tsc::TTscRow> rows, double beta) {
  if (!(beta > 0) || !std::isfinite(beta))
    throw EInputRefused("ピーク解析には 温度上昇率 β > 0 K/s が必要です");
  CheckCurve(rows);

  TPeakAnalysis result;
  // The charge needs no peak. Summed in long double: 10^6 rows would lose digits in a double sum.
  long double area = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    area +=
        0.5L * (static_cast<long double>(rows[i - 1].I) + rows[i].I) * (rows[i].T - rows[i - 1].T);
  const double charge = static_cast<double>(area / beta);
  result.Q = Value(charge);
  result.carriers = Value(charge / kElementaryCharge);

  // The first largest row: a later row of equal current does not move it.
  std::size_t top = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].I > rows[top].I) top = i;
  if (top == 0 || top + 1 == rows.size())
    result.noPeak = std::string(kNoPeakInRange);
  else if (!(rows[top].I > 0))
    result.noPeak = "電流が正の行がありません";
  if (!result.noPeak.empty()) {
    for (const TFigureField& field : kFigureFields)
      if (!(result.*field.member).value) result.*field.member = Missing(result.noPeak);
    return result;
  }

  // Parabola through the largest row and its neighbours, in temperatures relative to the largest
  // row so that a scan at 10^5 K keeps its digits. The largest row is strictly above its left
  // neighbour and not below its right one, so the curvature is negative and the vertex lies
  // between the neighbours.
  const tsc::TTscRow& left = rows[top - 1];
  const tsc::TTscRow& mid = rows[top];
  const tsc::TTscRow& right = rows[top + 1];
  const double u0 = left.T - mid.T;
  const double u2 = right.T - mid.T;
  const double slopeLeft = (mid.I - left.I) / -u0;
  const double slopeRight = (right.I - mid.I) / u2;
  const double curvature = (slopeRight - slopeLeft) / (u2 - u0);
  // p(u) = I1 + slopeLeft·u + curvature·u·(u − u0), p′(u) = 0 at the vertex.
  const double uPeak = (curvature * u0 - slopeLeft) / (2 * curvature);
  const double Tm = mid.T + uPeak;
  const double Im = mid.I + slopeLeft * uPeak + curvature * uPeak * (uPeak - u0);
  result.Tm = Value(Tm);
  result.Im = Value(Im);

  const double half = Im / 2;
  std::size_t below = top;
  while (below > 0 && rows[below - 1].I > half) --below;
  if (below > 0)
    result.T1 = Value(Crossing(rows[below - 1], rows[below], half));
  else
    result.T1 = Missing("Tm より低温側で電流が Im/2 まで下がりません");
  std::size_t above = top;
  while (above + 1 < rows.size() && rows[above + 1].I > half) ++above;
  if (above + 1 < rows.size())
    result.T2 = Value(Crossing(rows[above], rows[above + 1], half));
  else
    result.T2 = Missing("Tm より高温側で電流が Im/2 まで下がりません");

  const double kTm = kBoltzmann * Tm;
  if (result.T1.value && result.T2.value) {
    const double T1 = *result.T1.value;
    const double T2 = *result.T2.value;
    const double tau = Tm - T1;
    const double delta = T2 - Tm;
    const double omega = T2 - T1;
    const double mu = delta / omega;
    const double shift = mu - 0.42;
    result.FWHM = Value(omega);
    result.muG = Value(mu);
    result.ETau = Value((1.51 + 3.0 * shift) * kTm * Tm / tau - (1.58 + 4.2 * shift) * 2 * kTm);
    result.EDelta = Value((0.976 + 7.3 * shift) * kTm * Tm / delta);
    result.EOmega = Value((2.52 + 10.2 * shift) * kTm * Tm / omega - 2 * kTm);
  } else {
    // Chen's constants depend on μg, which needs both half-maximum temperatures.
    const std::string& reason = result.T1.value ? result.T2.missing : result.T1.missing;
    result.FWHM = Missing(reason);
    result.muG = Missing(reason);
    result.ETau = Missing(reason);
    result.EDelta = Missing(reason);
    result.EOmega = Missing(reason);
  }

  // Initial rise: ln I = const − E/(kT) while the trap is hardly emptied. Centred sums in long
  // double keep the slope exact to far below the 2 % the method itself is good for.
  const double riseLimit = 0.1 * Im;
  long double sumX = 0;
  long double sumY = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < top; ++i) {
    if (rows[i].I > 0 && rows[i].I <= riseLimit) {
      sumX += 1 / (kBoltzmann * static_cast<long double>(rows[i].T));
      sumY += std::log(static_cast<long double>(rows[i].I));
      ++count;
    }
  }
  if (count < 3) {
    result.ERise =
        Missing("初期上昇法には Tm より低温側に 0 < I ≤ 0.1·Im の行が 3 行以上必要です (" +
                std::to_string(count) + " 行)");
  } else {
    const long double meanX = sumX / count;
    const long double meanY = sumY / count;
    long double sxx = 0;
    long double sxy = 0;
    for (std::size_t i = 0; i < top; ++i) {
      if (rows[i].I > 0 && rows[i].I <= riseLimit) {
        const long double dx = 1 / (kBoltzmann * static_cast<long double>(rows[i].T)) - meanX;
        sxx += dx * dx;
        sxy += dx * (std::log(static_cast<long double>(rows[i].I)) - meanY);
      }
    }
    result.ERise = Value(static_cast<double>(-sxy / sxx));
  }
  return result;
}

}  // namespace kinetics
