// The analysis window's run, apart from its view: the texts typed into the window read into the
// deconvolution's inputs (start temperatures, the 範囲 cells' constraints and their checks), and
// the fit a worker thread computes from them with the fitted curves at every point. No widget.
#pragma once

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/globalfit.h"
#include "report/fits.h"

// A start that MoveStartsWithin moved: where it was typed and where the fit starts it.
struct TMovedStart {
  double typed = 0;
  double used = 0;
};

// What a run reads, taken on the user interface thread.
struct TDeconvolutionRun {
  std::vector<std::vector<data::TCurvePoint>> points;  // each curve within the fit range
  std::vector<double> betas;                           // K/s
  std::optional<std::pair<double, double>> range;      // the fit range (K), if any
  kinetics::TDeconvolutionOptions options;
  kinetics::TConstraints constraints;
  // The first curve's starts that lay outside the fit range, moved to its ends.
  std::vector<TMovedStart> moved;
};

// What the worker hands back: the result with the points it fitted and their curves, or why
// there is none.
struct TDeconvolutionOutcome {
  std::optional<kinetics::TDeconvolution> result;
  std::optional<kinetics::TGlobalDeconvolution> joint;
  std::vector<std::vector<data::TCurvePoint>> fitted;
  std::vector<report::TDeconvolutionCurves> curves;
  std::exception_ptr failure;
};

// The run's fit: one curve without constraints is the one-curve deconvolution, the rest a joint
// fit; the fitted curves at every point, computed a block at a time with the stop asked between
// blocks. A refusal or a stop is the outcome's failure.
TDeconvolutionOutcome ComputeDeconvolution(const TDeconvolutionRun& run);

// The start temperatures typed, separated by spaces or ";". Throws EConvertError for one that is
// not a number, rtl::Exception for more than the chart draws or one typed twice.
std::vector<double> ReadTemperatures(const QString& text, const std::string& separator);

// The constraints typed into a component's 範囲 cell (fittext::ParseRanges): "NAME LO–HI" keeps
// NAME within LO and HI, "NAME=VALUE" holds it. Throws rtl::Exception for an entry it cannot
// read, the conversion's EConvertError or EOverflow for a number.
std::vector<kinetics::TConstraint> ReadRanges(const QString& text, std::size_t component,
                                              const std::string& separator);

// Refuses constraints the fit cannot take: the wrong way round, outside the parameter's domain
// (fittext::ValueFault), in conflict with another (kinetics::FindConflict).
void CheckConstraints(const std::vector<kinetics::TConstraint>& constraints, bool general);

// Moves each start below low to low and each above high to high (the ends of the points a fit
// range keeps), so that a range that cuts through a peak still fits the part of it within;
// returns what it moved. Throws rtl::Exception for two starts that would then be one.
std::vector<TMovedStart> MoveStartsWithin(std::vector<double>& starts, double low, double high,
                                          const std::string& separator);

// The points of a curve within [low, high].
std::vector<data::TCurvePoint> Within(const std::vector<data::TCurvePoint>& points, double low,
                                      double high);
