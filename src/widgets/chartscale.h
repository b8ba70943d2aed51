// Automatic axis scaling for the chart: from a data range and an axis length in pixels, the axis
// range and its ticks at round steps (1, 2 or 5 × 10^n) with their label texts, or on a
// logarithmic axis at powers of ten.
// Pure arithmetic, no widget: the chart calls it at every layout.
#pragma once

#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <vector>

// One axis after scaling.
struct TChartScale {
  bool valid = false;         // false when there was no finite data to scale
  double min = 0;             // value at the start of the axis
  double max = 0;             // value at the end of the axis (> min when valid)
  double step = 0;            // distance between neighbouring ticks (their ratio when logarithmic)
  std::vector<double> ticks;  // tick values in ascending order, all within [min, max]
  QStringList labels;         // label text of each tick (rtl::FloatToStr)
  bool logarithmic = false;   // positions go by the value's base-10 logarithm
  std::vector<double> minorTicks;  // short unlabelled ticks between the ticks, ascending

  // Fraction 0..1 of the way from min to max at which value lies (outside 0..1 beyond the range;
  // not finite for a value <= 0 on a logarithmic axis).
  double Fraction(double value) const;
};

// TChartScale::Fraction of one scale for many values: the logarithms of the axis's ends are taken
// once instead of at every value, and each value maps to the same double Fraction gives.
class TScaleFraction {
public:
  explicit TScaleFraction(const TChartScale& scale);
  double operator()(double value) const {
    if (logarithmic_) return (std::log10(value) - logMin_) / logSpan_;
    if (finiteSpan_) return (value - min_) / span_;
    return scale_->Fraction(value);
  }

private:
  const TChartScale* scale_;
  bool logarithmic_;
  bool finiteSpan_;
  double min_, span_, logMin_, logSpan_;
};

// Size of a label text along the axis, in pixels.
using TChartLabelExtent = std::function<double(const QString& label)>;

// Scales [dataMin, dataMax] onto an axis of lengthPx pixels: the range is the data range (widened
// around a single value, stretched to a tick lying within half a pixel outside), ticks are the
// multiples of the smallest round step leaving at least minSpacingPx between ticks and, when
// labelExtent is given, room for every label plus a gap.
// Returns an invalid scale when either bound is not finite.
TChartScale ScaleAxis(double dataMin, double dataMax, double lengthPx, double minSpacingPx,
                      const TChartLabelExtent& labelExtent = {});

// Scales the positive range [dataMin, dataMax] onto a base-10 logarithmic axis of lengthPx
// pixels: the range is widened to whole decades (at least one), ticks are labelled powers of ten
// (every 1st, 2nd, 5th, 10th, … decade, leaving at least minSpacingPx between them), with minor
// ticks at 2…9 × 10^n when a decade has room for them and at the unlabelled decades otherwise.
// Returns an invalid scale when either bound is not finite or not above zero.
TChartScale ScaleLogAxis(double dataMin, double dataMax, double lengthPx, double minSpacingPx);
