// A measured curve and its deconvolution as a CSV file for a spreadsheet or a plotting program:
// one row per point with the data, the fitted sum, the background and each component. Reads
// kinetics' results through report's curves only; depends on nothing from Qt.
#pragma once

#include <span>
#include <string>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "report/fits.h"

namespace report {

// The header "T,data,fit,background,1,2,…,K" and one line per point: T (K), the measured
// current, then the curves' values at that point (A or the curve's own units), every number with
// FloatToStr's 15 significant digits and "." as the decimal separator whatever the user's
// setting, so that a CSV reader never takes a decimal comma for a column. curves holds one value
// per point (DeconvolutionCurves at the points); a shorter curve is an error of the caller.
std::string DeconvolutionCsv(std::span<const data::TCurvePoint> points,
                             const TDeconvolutionCurves& curves);
// The same with the curves of fit at the points.
std::string DeconvolutionCsv(std::span<const data::TCurvePoint> points,
                             const kinetics::TDeconvolution& fit);

}  // namespace report
