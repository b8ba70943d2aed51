// Peak analysis of a measured, noisy curve: the figures of AnalyzePeak taken from a local
// quadratic smoothing whose width follows from the curve's own noise and point spacing, each with
// its standard error, and the heating-rate method's errors from such peaks. Qt-free.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "data/curvefile.h"
#include "kinetics/analysis.h"
#include "kinetics/fitbase.h"
#include "kinetics/kinetics.h"

namespace kinetics {

struct TMeasuredPeak {
  TPeakAnalysis figures;  // the figures, named and ordered as kFigureFields
  // Each figure's standard error in its unit, empty where the figure is missing.
  TPeakAnalysis errors;
  // K, the full width of the local fit's window at the peak (the quadratic's, or the span of the
  // quartic's five points on a curve the noise does not ask to smooth); empty without a peak.
  std::optional<double> smoothing;
  TNoiseModel noise;  // the curve's scatter, as EstimateNoise finds it
};

// Analyses a measured curve scanned at beta K/s. Throws as AnalyzePeak does (ECurve, and
// EInputRefused for beta ≤ 0); a curve without a peak in range is no error.
TMeasuredPeak AnalyzeMeasuredPeak(std::span<const data::TCurvePoint> curve, double beta,
                                  const std::string& decimalSeparator = ".");

// How many separated maxima of comparable size the curve holds: maxima of its smoothing (as
// FindPeakCandidates smooths) of at least kComparableMaximum of the largest, each pair parted by
// a dip below kParting of the lower. More than one: the curve holds several peaks, and a single
// Tm stands for none of them.
inline constexpr double kComparableMaximum = 0.2;
inline constexpr double kParting = 0.9;
std::size_t SeparatedMaxima(std::span<const data::TCurvePoint> curve);

struct THeatingRateErrors {
  double Et = 0;  // eV
  double Vt = 0;  // Hz
};

// Standard errors of HeatingRateMethod(peaks) for peak temperatures with standard errors
// tmErrors (K, one per peak): the errors propagated through the line, or the line's residual
// scatter where three or more peaks show more than their errors allow. Throws as
// HeatingRateMethod does.
THeatingRateErrors HeatingRateErrors(std::span<const TRatePeak> peaks,
                                     std::span<const double> tmErrors);

}  // namespace kinetics
