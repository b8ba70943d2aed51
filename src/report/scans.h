// The reports of scans and what is computed from them: the rows of a scan (one trap or several,
// each trap's current beside them), the Tm–Tstop series, the peak analysis and the heating-rate
// method, each as the text tscscan prints and the window copies. Nothing from Qt.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/measuredpeak.h"
#include "kinetics/traps.h"
#include "report/style.h"
#include "tsc/tsc.h"

namespace report {

// The rows' header "T, I, Ipk, Tpk", then "I_1 … I_K" for K parts (each trap's current).
std::string RowsHeader(std::size_t parts, const TTextStyle& style);
// One row: T, I, Ipk, Tpk and each part.
std::string RowLine(const tsc::TTscRow& row, std::span<const double> parts,
                    const TTextStyle& style);

// The Tm–Tstop series' header "Tstop, Tm, Im, E_rise".
std::string CleaningHeader(const TTextStyle& style);
// One step: Tstop and its first peak's Tm, Im and E_rise, "-" for each the step does not have.
std::string CleaningLine(const kinetics::TCleaningStep& step, const TTextStyle& style);
// The header and every step's line.
std::string CleaningTable(std::span<const kinetics::TCleaningStep> steps, const TTextStyle& style);

// One line "name, value" per figure in the order of kinetics::kFigureFields, "-" for a figure
// that cannot be formed.
std::string AnalysisTable(const kinetics::TPeakAnalysis& analysis, const TTextStyle& style);
// "name: reason" for each figure that cannot be formed, when the curve has a peak in range
// (without one, analysis.noPeak alone says why); empty when every figure is formed.
std::vector<std::string> MissingFigures(const kinetics::TPeakAnalysis& analysis);

// A measured curve's analysis: "smoothing, width" (K; "-" without a peak), then each figure's
// line as AnalysisTable writes it, followed by its "NAME_err, error" line ("-" where there is
// none).
std::string MeasuredAnalysisTable(const kinetics::TMeasuredPeak& analysis, const TTextStyle& style);
// "curve, path, beta" (K/s): the line that opens each curve's block when several are analysed.
std::string CurveLine(const std::string& path, double beta, const TTextStyle& style);
// The heating-rate method over measured peaks: the "Et", "Et_err", "Vt" and "Vt_err" lines.
std::string RatesEstimateLines(const kinetics::THeatingRateEstimate& estimate,
                               const kinetics::THeatingRateErrors& errors, const TTextStyle& style);

// The heating-rate method: one line "B, Tm" per rate (rates in K/min as given, peaks[k] the
// exact peak at rates[k]), then the "Et" and "Vt" lines of the estimate.
std::string RatesTable(std::span<const double> rates, std::span<const kinetics::TRatePeak> peaks,
                       const kinetics::THeatingRateEstimate& estimate, const TTextStyle& style);

}  // namespace report
