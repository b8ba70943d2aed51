// Every result of tscscan as a JSON value, for scripts that read it and for the Python module:
// the same figures as the text reports, keyed by the text's column and line names, numbers at
// full precision and null for a figure that cannot be formed. Qt-free; computes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/globalfit.h"
#include "kinetics/kinetics.h"
#include "kinetics/measuredpeak.h"
#include "kinetics/traps.h"
#include "tsc/tsc.h"

namespace report {

// The rows of a scan, gathered as they come, each trap's current beside them when parts are
// given; RowsJson turns them into one column of numbers per header name.
struct TRowColumns {
  std::vector<double> T, I, Ipk, Tpk;
  std::vector<std::vector<double>> parts;  // parts[k] is I_(k+1), one value per row

  // Appends one row and its parts (as many as the first row had).
  void Add(const tsc::TTscRow& row, std::span<const double> rowParts);
};

// {"rows": {"T": […], "I": […], "Ipk": […], "Tpk": […], "I_1": […] …}}; a current the scheme
// overflowed to infinity is null.
nlohmann::json RowsJson(const TRowColumns& rows);

// {"steps": [{"Tstop", "Tm", "Im", "E_rise"} …]}, null for a figure a step does not have.
nlohmann::json CleaningJson(std::span<const kinetics::TCleaningStep> steps);

// One key per figure of kinetics::kFigureFields, null for one that cannot be formed.
nlohmann::json AnalysisJson(const kinetics::TPeakAnalysis& analysis);

// A measured curve's "smoothing" and each figure with its "NAME_err", null where missing.
nlohmann::json MeasuredAnalysisJson(const kinetics::TMeasuredPeak& analysis);

// The heating-rate method over measured peaks: "Et", "Et_err", "Vt", "Vt_err".
nlohmann::json RatesEstimateJson(const kinetics::THeatingRateEstimate& estimate,
                                 const kinetics::THeatingRateErrors& errors);

// {"peaks": [{"B" (K/min as given), "Tm"} …], "Et", "Vt"}.
nlohmann::json RatesJson(std::span<const double> rates, std::span<const kinetics::TRatePeak> peaks,
                         const kinetics::THeatingRateEstimate& estimate);

// {"names": […], "matrix": [[…] …]}, row by row; null where a pair has no correlation.
nlohmann::json CorrelationJson(std::span<const std::string> names,
                               std::span<const double> correlations);

// The points a --fit-range kept: {"from", "to", "points_kept", "points_in_file"} (K).
nlohmann::json FitRangeJson(double from, double to, std::size_t kept, std::size_t all);

// The one-peak fit as FitTable reports it: "parameters" [{"name", "value", "error"}] (Nt's
// value and error null with arbitrary units), "rms", "points", "iterations", "converged", the
// component's "Tm", "Im", "area", "lnVt" each with its "_err", "background" when one was
// fitted, the quality and "correlations".
nlohmann::json FitJson(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options);

// The deconvolution as DeconvolutionTable reports it: "components" (one object per line of the
// table, "peak" and the JSON names of kComponentFields; null for a figure that does not apply
// and for the error of a held parameter, whose name "fixed" lists), "background", the fields of
// kClosingFields and kQualityFields that have JSON names, and "correlations".
nlohmann::json DeconvolutionJson(const kinetics::TDeconvolution& fit,
                                 const kinetics::TDeconvolutionOptions& options);

// The joint deconvolution: the shared "components" as DeconvolutionJson writes them, "curves"
// (each with the fields of kCurveFields, "amounts" of "peak" and kAmountFields, and its
// "background"), the closing figures and the quality (FOM over all curves) and "correlations".
nlohmann::json GlobalDeconvolutionJson(const kinetics::TGlobalDeconvolution& fit,
                                       std::span<const std::string> files,
                                       const kinetics::TDeconvolutionOptions& options);

}  // namespace report
