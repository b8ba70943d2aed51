// Automatic axis scaling: round steps, tick values that print cleanly, label texts.
#include "widgets/chartscale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "rtl/convert.h"

namespace {

// Powers of ten that a double holds exactly (5^22 < 2^53).
constexpr std::array<double, 23> kExactPow10 = [] {
  std::array<double, 23> p{};
  double v = 1;
  for (double& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

// Nearest double to n × 10^e for a whole number n: with an exact power of ten a single rounding
// (a multiplication, or a division for negative e), so 2 × 10^-12 comes out as the double
// nearest 2E-12 and prints as such.
double Decimal(double n, int e) {
  if (n == 0) return 0;  // also for an overflowing power: 0 × inf would be NaN
  if (e >= 0) return e < int(kExactPow10.size()) ? n * kExactPow10[e] : n * std::pow(10.0, e);
  if (-e < int(kExactPow10.size())) return n / kExactPow10[-e];
  if (-e <= 300) return n / std::pow(10.0, -e);
  return n / 1e300 / std::pow(10.0, -e - 300);  // 10^-e itself would overflow
}

// Halving first keeps the difference of two huge values of opposite sign finite.
double HalfSpan(double lo, double hi) { return hi / 2 - lo / 2; }

// A range too narrow for 15-digit labels to tell its ticks apart (a single value included)
// becomes the decade around its centre, so one point still gets a readable axis.
std::pair<double, double> Widen(double lo, double hi) {
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  if (HalfSpan(lo, hi) * 2 > 1e-11 * magnitude) return {lo, hi};
  const double centre = lo / 2 + hi / 2;
  if (centre == 0) return {-1.0, 1.0};
  const double decade = Decimal(1, int(std::floor(std::log10(std::fabs(centre)))));
  double wlo = centre - decade;
  double whi = centre + decade;
  if (!std::isfinite(wlo)) wlo = centre;
  if (!std::isfinite(whi)) whi = centre;
  return {wlo, whi};
}

// Steps go 1, 2, 5, 10, 20, … : mantissa m of m × 10^e.
void NextStep(int& m, int& e) {
  if (m == 1) {
    m = 2;
  } else if (m == 2) {
    m = 5;
  } else {
    m = 1;
    ++e;
  }
}

// The decades a double can show: 10^308 is the last finite power of ten, 10^-323 the last one
// that does not round to zero (a subnormal, still above zero).
constexpr int kMaxDecade = 308;
constexpr int kMinDecade = -323;
// With this many pixels per decade the minor ticks at 9 and 10 × 10^n stay over a pixel apart.
constexpr double kMinorTickDecadePx = 30;
// Unlabelled decades get a minor tick while decades are at least this many pixels apart.
constexpr double kMinorDecadeSpacingPx = 3;

// The exponent of the largest power of ten not above value (> 0). log10 may come out a hair off
// near a power of ten, so the result is checked against the powers themselves.
int DecadeBelow(double value) {
  int e = int(std::floor(std::log10(value)));
  if (Decimal(1, e) > value) {
    --e;
  } else if (Decimal(1, e + 1) <= value) {
    ++e;
  }
  return std::clamp(e, kMinDecade, kMaxDecade);
}

// The exponent of the smallest power of ten not below value (> 0).
int DecadeAbove(double value) {
  int e = int(std::ceil(std::log10(value)));
  if (Decimal(1, e) < value) {
    ++e;
  } else if (Decimal(1, e - 1) >= value) {
    --e;
  }
  return std::clamp(e, kMinDecade, kMaxDecade);
}

// The label of 10^e: as the window writes numbers, except below the normal doubles, where the
// nearest double would print as 9.88131291682493E-324.
QString DecadeLabel(int e) {
  if (e < -307) {
    std::string text = "1E";
    text += rtl::FloatToStr(double(e));
    return QString::fromStdString(text);
  }
  return QString::fromStdString(rtl::FloatToStr(Decimal(1, e)));
}

// The smallest number of decades from 1, 2, 5, 10, 20, … between labelled ticks that leaves
// minSpacingPx between them.
int LabelDecades(double pxPerDecade, double minSpacingPx) {
  int m = 1, e = 0;
  while (Decimal(m, e) * pxPerDecade < minSpacingPx && e < 3) NextStep(m, e);
  return int(Decimal(m, e));
}

// Minor ticks of a logarithmic scale from 10^lo to 10^hi with labels every `every` decades.
std::vector<double> LogMinorTicks(int lo, int hi, int every, double pxPerDecade) {
  std::vector<double> minor;
  for (int e = lo; e <= hi; ++e) {
    if (every == 1 && e < hi && pxPerDecade >= kMinorTickDecadePx) {
      for (int m = 2; m <= 9; ++m) minor.push_back(Decimal(m, e));
    } else if (every > 1 && pxPerDecade >= kMinorDecadeSpacingPx && e % every != 0) {
      minor.push_back(Decimal(1, e));
    }
  }
  return minor;
}

}  // namespace

TChartScale ScaleLogAxis(double dataMin, double dataMax, double lengthPx, double minSpacingPx) {
  TChartScale scale;
  if (!std::isfinite(dataMin) || !std::isfinite(dataMax) || !(dataMin > 0) || !(dataMax > 0))
    return scale;
  if (dataMin > dataMax) std::swap(dataMin, dataMax);
  int lo = DecadeBelow(dataMin);
  int hi = std::max(DecadeAbove(dataMax), lo);
  if (hi == lo) {  // a single power of ten: the decade above it, or below the last one
    if (hi < kMaxDecade) {
      ++hi;
    } else {
      --lo;
    }
  }
  const double pxPerDecade = std::max(lengthPx, 1.0) / (hi - lo);
  const int every = LabelDecades(pxPerDecade, std::max(minSpacingPx, 1.0));

  scale.valid = true;
  scale.logarithmic = true;
  scale.min = Decimal(1, lo);
  scale.max = Decimal(1, hi);
  scale.step = Decimal(1, every);
  for (int e = lo; e <= hi; ++e) {
    if (e % every != 0) continue;
    scale.ticks.push_back(Decimal(1, e));
    scale.labels.push_back(DecadeLabel(e));
  }
  scale.minorTicks = LogMinorTicks(lo, hi, every, pxPerDecade);
  return scale;
}

double TChartScale::Fraction(double value) const {
  if (logarithmic) {
    const double logMin = std::log10(min);
    return (std::log10(value) - logMin) / (std::log10(max) - logMin);
  }
  const double span = max - min;
  if (std::isfinite(span)) return (value - min) / span;
  return (value / 2 - min / 2) / HalfSpan(min, max);
}

TScaleFraction::TScaleFraction(const TChartScale& scale)
    : scale_(&scale),
      logarithmic_(scale.logarithmic),
      finiteSpan_(std::isfinite(scale.max - scale.min)),
      min_(scale.min),
      span_(scale.max - scale.min),
      logMin_(scale.logarithmic ? std::log10(scale.min) : 0),
      logSpan_(scale.logarithmic ? std::log10(scale.max) - logMin_ : 0) {}

TChartScale ScaleAxis(double dataMin, double dataMax, double lengthPx, double minSpacingPx,
                      const TChartLabelExtent& labelExtent) {
  TChartScale scale;
  if (!std::isfinite(dataMin) || !std::isfinite(dataMax)) return scale;
  if (dataMin > dataMax) std::swap(dataMin, dataMax);
  const auto [lo, hi] = Widen(dataMin, dataMax);
  const double halfSpan = HalfSpan(lo, hi);
  const double length = std::max(lengthPx, 1.0);
  const double intervals = std::max(1.0, std::floor(length / std::max(minSpacingPx, 1.0)));

  // The smallest round step not below the even split into the allowed number of intervals; the
  // small tolerance lets a split that is itself round (exactly 2E-12, say) be taken as is.
  const double raw = halfSpan / intervals * 2;
  int e = int(std::floor(std::log10(raw)));
  int m = 1;
  while (Decimal(m, e) < raw * (1 - 1e-12)) NextStep(m, e);

  const int kMaxTries = 64;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    const double step = Decimal(m, e);
    if (!std::isfinite(step)) break;  // keep the last finite step rather than none
    const double pxPerStep = length * (step / 2) / halfSpan;
    // Ticks up to half a pixel outside the data still count (0 for data starting at 1E-20); the
    // range grows to them so every tick lies on the axis.
    const double slack = std::max(0.5 / pxPerStep, 1e-9);
    const double First = std::ceil(lo / step - slack);
    const double kLast = std::floor(hi / step + slack);

    TChartScale candidate;
    candidate.valid = true;
    candidate.step = step;
    candidate.min = lo;
    candidate.max = hi;
    double widest = 0;
    for (double k = First; k <= kLast && candidate.ticks.size() < 10000; ++k) {
      const double tick = Decimal(k * m, e) + 0.0;  // + 0.0 turns -0 into 0
      const QString label = QString::fromStdString(rtl::FloatToStr(tick));
      if (labelExtent) widest = std::max(widest, labelExtent(label));
      candidate.ticks.push_back(tick);
      candidate.labels.push_back(label);
    }
    if (!candidate.ticks.empty()) {
      candidate.min = std::min(candidate.min, candidate.ticks.front());
      candidate.max = std::max(candidate.max, candidate.ticks.back());
    }

    scale = std::move(candidate);
    const double kLabelGapPx = 8;
    if (!labelExtent || scale.ticks.size() <= 1 || pxPerStep >= widest + kLabelGapPx) break;
    NextStep(m, e);
  }
  if (!scale.valid) {  // not even one finite step: show the range without ticks
    scale.valid = true;
    scale.min = lo;
    scale.max = hi;
  }
  return scale;
}
