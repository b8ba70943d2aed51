// tscscan --fit: reads measured curves, fits the exact kinetics to them and prints the fitted
// traps or the data beside the fitted curves, as the fits' reports write them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/globalfit.h"
#include "report/style.h"

namespace cli {

enum class TFitOutput {
  Parameters,  // the fit's table: its figures with their errors, the closing lines and the
               // fit's quality
  Rows,        // T<TAB>I_data<TAB>I_fit at the data's temperatures (and the parts of a
               // deconvolution)
  Json,        // the fit's figures, errors, quality and correlations as one JSON value
};

// What a fit has to say beside its output, for stderr and the exit status.
struct TFitVerdict {
  bool converged = true;
  std::string notConverged;           // the message when it did not converge
  std::vector<std::string> warnings;  // the reasons to distrust the fit, in the user's words
  // The residuals of a one-peak fit run in long waves: the curve looks like several peaks.
  bool residualWaves = false;
  // With TFitOutput::Json, the result for the caller to write; nothing was written.
  nlohmann::json document;
};

// The temperatures --fit-range keeps, LO ≤ T ≤ HI, in the unit of the curve files' temperatures
// (°C with --celsius); absent: every point.
using TFitRange = std::optional<std::pair<double, double>>;

// A measured curve to fit: its file and, where the command line gave one, its heating rate.
struct TFitFile {
  std::string path;
  std::optional<double> beta;  // K/s
};

// Where the fit's curves come from: which points, and the unit of their temperatures, which is
// the range's too.
struct TFitSelection {
  TFitRange range;
  data::TTemperatureUnit unit = data::TTemperatureUnit::Kelvin;
};

// The selection's range in K, as the points are and as the fit's output gives it (a range in °C
// shifted by 273.15 K, in double as the file reader shifts each temperature, so that a point
// written at an end of the range is kept).
TFitRange RangeInKelvin(const TFitSelection& selection);

// The points a selection keeps of a curve file, and how many the file holds.
struct TFitPoints {
  std::vector<data::TCurvePoint> points;
  std::size_t inFile = 0;
};

// The points of the curve at path within the range, temperatures read in the selection's unit.
// Throws rtl::Exception for a file that cannot be read and for a range that keeps fewer points
// than a curve needs.
TFitPoints ReadFitPoints(const std::string& path, const TFitSelection& selection);

// Reads the curve at path, fits it and hands the output text to write; with correlations the
// table is followed by its parameters' correlation table, with a range by the line
// "fit_range, LO, HI, points kept, points in the file" (LO and HI in K). With TFitOutput::Json
// nothing is written: the verdict's document holds the result and its "fit_range". Throws
// rtl::Exception for a file that cannot be read, a curve that cannot be fitted and inputs the
// physics refuses.
TFitVerdict RunFit(const std::string& path, const TFitSelection& selection,
                   const kinetics::TFitOptions& options, TFitOutput output, bool correlations,
                   const report::TTextStyle& style, const report::TWrite& write);

// The deconvolution of the curve at path: with TFitOutput::Parameters the deconvolution's table
// (one line per component, the background, FOM, the closing lines and the quality), with Rows
// T, I_data, I_fit, I_background and each component's current at every point. Returns and throws
// as RunFit does.
TFitVerdict RunDeconvolution(const std::string& path, const TFitSelection& selection,
                             const kinetics::TDeconvolutionOptions& options, TFitOutput output,
                             bool correlations, const report::TTextStyle& style,
                             const report::TWrite& write);

// The joint deconvolution of the curves with the constraints (options.beta for a curve without
// its own rate). One curve prints as RunDeconvolution prints, several as the joint fit's table
// or rows. Returns and throws as RunFit does.
TFitVerdict RunJointDeconvolution(const std::vector<TFitFile>& files, const TFitSelection& selection,
                                  const kinetics::TDeconvolutionOptions& options,
                                  const kinetics::TConstraints& constraints, TFitOutput output,
                                  bool correlations, const report::TTextStyle& style,
                                  const report::TWrite& write);

}  // namespace cli
