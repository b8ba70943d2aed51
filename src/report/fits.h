// The reports of fits to a measured curve: the one-peak fit and the deconvolution, each as the
// text table tscscan prints and the window copies, and as its curves at given temperatures.
// Reads kinetics' results only; computes no fit and depends on nothing from Qt.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/globalfit.h"
#include "report/fitfields.h"
#include "report/style.h"

namespace report {

// The temperatures of a curve's points, in order (K).
std::vector<double> Temperatures(std::span<const data::TCurvePoint> points);

// The one-peak fit, options being those it ran with: one line "name, value, standard error" per
// parameter (Et, Vt, Nt, then b for general order; Nt "-" with arbitrary units), the rms,
// points, iterations and converged (yes or no) lines, the component's Tm, Im, area and lnVt
// with their errors, the background line when one was fitted, then the fit's quality as
// DeconvolutionTable ends.
std::string FitTable(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options,
                     const TTextStyle& style);
// The correlations of a fit's parameters (correlations row by row, names.size() squared): the
// header "correlation" and the names, then one line per parameter, its name and its row; NAN
// for a parameter the data do not determine.
std::string CorrelationTable(std::span<const std::string> names,
                             std::span<const double> correlations, const TTextStyle& style);
// The fitted current (A) at each temperature (each ≥ the data's first temperature).
std::vector<double> FitCurrents(const kinetics::TFitResult& fit,
                                std::span<const double> temperatures);
// The same at the temperatures of the points.
std::vector<double> FitCurrents(const kinetics::TFitResult& fit,
                                std::span<const data::TCurvePoint> points);
// Writes the header "T, I_data, I_fit" and one line per point, each line as it is formed.
void WriteFitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                  const TTextStyle& style, const TWrite& write);
// The text WriteFitRows writes, whole.
std::string FitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                    const TTextStyle& style);

// The fitted currents of a deconvolution at a list of temperatures.
struct TDeconvolutionCurves {
  std::vector<double> T;      // K
  std::vector<double> total;  // background + each component, added in order
  std::vector<double> background;
  std::vector<std::vector<double>> components;  // one per component, ascending Tm
};

// The deconvolution's table, options being those it ran with: the header "peak" and the text
// names of kComponentFields, one line per component (its number, then each field: "-" where it
// does not apply, "fixed" for the error of a parameter a constraint held, NAN for an error that
// cannot be computed), the background line (its model and each parameter's name, value, error),
// then one line per field of kClosingFields and kQualityFields: FOM, rms, points, iterations,
// converged (yes or no), "noise" and the noise model's name (with a, b, c of
// σ²(I) = a² + b·I + (c·I)² for "model"), chi2_reduced, AIC, BIC, adequate (yes or no) and one
// "warning" line per warning (quoted as CSV quotes a field where it holds the column separator or
// a quote). Without whole, the header and the component lines alone.
std::string DeconvolutionTable(const kinetics::TDeconvolution& fit,
                               const kinetics::TDeconvolutionOptions& options,
                               const TTextStyle& style, bool whole = true);
// The fitted currents at each temperature (each ≥ the data's first temperature).
TDeconvolutionCurves DeconvolutionCurves(const kinetics::TDeconvolution& fit,
                                         std::span<const double> temperatures);
// The same at the temperatures of the points.
TDeconvolutionCurves DeconvolutionCurves(const kinetics::TDeconvolution& fit,
                                         std::span<const data::TCurvePoint> points);
// Writes the header "T, I_data, I_fit, I_background, I_1 … I_K" and one line per point, each
// line as it is formed.
void WriteDeconvolutionRows(std::span<const data::TCurvePoint> points,
                            const kinetics::TDeconvolution& fit, const TTextStyle& style,
                            const TWrite& write);
// The text WriteDeconvolutionRows writes, whole.
std::string DeconvolutionRows(std::span<const data::TCurvePoint> points,
                              const kinetics::TDeconvolution& fit, const TTextStyle& style);

// The joint deconvolution's table: the component lines as DeconvolutionTable writes them (the
// shared Et, Vt, b with their errors; the first curve's Tm, Im, Nt and area), then one line per
// curve, "curve" and the fields of kCurveFields (index, file, beta (K/s), points, FOM), one line
// per curve and component, "amount", the curve's and the component's numbers and the fields of
// kAmountFields (Tm, Im, Nt, Nt_err, area; "-" for Nt with arbitrary units), one background line
// per curve "background, curve, model, then name, value, error of each parameter", and the
// closing lines and the quality as DeconvolutionTable ends, FOM over all curves.
std::string GlobalDeconvolutionTable(const kinetics::TGlobalDeconvolution& fit,
                                     std::span<const std::string> files,
                                     const kinetics::TDeconvolutionOptions& options,
                                     const TTextStyle& style);
// The rows of every curve as WriteDeconvolutionRows writes one, each after the curve's index
// (header "curve, T, I_data, I_fit, I_background, I_1 ... I_K").
void WriteGlobalDeconvolutionRows(std::span<const std::vector<data::TCurvePoint>> curves,
                                  const kinetics::TGlobalDeconvolution& fit,
                                  const TTextStyle& style, const TWrite& write);

}  // namespace report
