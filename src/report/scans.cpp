// The scans' rows and the series and figures computed from them, every number through the style.
#include "report/scans.h"

#include <cassert>

namespace report {

std::string RowsHeader(std::size_t parts, const TTextStyle& style) {
  std::vector<std::string> fields = {"T", "I", "Ipk", "Tpk"};
  // Runs from 1 up to and including parts: 2 adds I_1 and I_2, and 0 leaves the four fixed
  // columns.
  for (std::size_t k = 1; k <= parts; ++k) fields.push_back("I_" + std::to_string(k));
  return Line(fields, style);
}

std::string RowLine(const tsc::TTscRow& row, std::span<const double> parts,
                    const TTextStyle& style) {
  // The order has to match RowsHeader field by field, and parts must hold as many values as the
  // header was given, since neither function checks the other.
  std::vector<std::string> fields = {Number(row.T, style), Number(row.I, style),
                                     Number(row.Ipk, style), Number(row.Tpk, style)};
  for (const double part : parts) fields.push_back(Number(part, style));
  return Line(fields, style);
}

std::string CleaningHeader(const TTextStyle& style) {
  return Line({"Tstop", "Tm", "Im", "E_rise"}, style);
}

std::string CleaningLine(const kinetics::TCleaningStep& step, const TTextStyle& style) {
  // The same four columns as CleaningHeader, in its order. A missing peak figure still fills its
  // column with "-", so the later ones do not shift.
  return Line({Number(step.Tstop, style), Number(step.peak.Tm, style), Number(step.peak.Im, style),
               Number(step.peak.ERise, style)},
              style);
}

std::string CleaningTable(std::span<const kinetics::TCleaningStep> steps, const TTextStyle& style) {
  // Built from the two functions a caller can also use line by line, so streamed and whole text
  // agree. Without steps the header stands alone.
  std::string text = CleaningHeader(style);
  for (const kinetics::TCleaningStep& step : steps) text += CleaningLine(step, style);
  return text;
}

std::string AnalysisTable(const kinetics::TPeakAnalysis& analysis, const TTextStyle& style) {
  std::string text;
  // The table's order is that of kFigureFields, and a figure without a value keeps its line.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields)
    text += Line({std::string(field.name), Number((analysis.*field.member).value, style)}, style);
  return text;
}

std::string MeasuredAnalysisTable(const kinetics::TMeasuredPeak& analysis,
                                  const TTextStyle& style) {
  std::string text = Line({"smoothing", Number(analysis.smoothing, style)}, style);
  // Each figure gives two lines, value then error, both reached through the same member pointer.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const std::string name(field.name);
    text += Line({name, Number((analysis.figures.*field.member).value, style)}, style);
    text += Line({name + "_err", Number((analysis.errors.*field.member).value, style)}, style);
  }
  return text;
}

std::string CurveLine(const std::string& path, double beta, const TTextStyle& style) {
  return Line({"curve", path, Number(beta, style)}, style);
}

std::string RatesEstimateLines(const kinetics::THeatingRateEstimate& estimate,
                               const kinetics::THeatingRateErrors& errors,
                               const TTextStyle& style) {
  return Line({"Et", Number(estimate.Et, style)}, style) +
         Line({"Et_err", Number(errors.Et, style)}, style) +
         Line({"Vt", Number(estimate.Vt, style)}, style) +
         Line({"Vt_err", Number(errors.Vt, style)}, style);
}

std::vector<std::string> MissingFigures(const kinetics::TPeakAnalysis& analysis) {
  std::vector<std::string> reasons;
  // An empty result therefore does not prove that every figure was formed: a caller has to look at
  // noPeak as well.
  if (!analysis.noPeak.empty()) return reasons;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const kinetics::TFigure& figure = analysis.*field.member;
    // figure.missing is read only where there is no value, and it supplies the text after the
    // colon.
    if (!figure.value) reasons.push_back(std::string(field.name) + ": " + figure.missing);
  }
  return reasons;
}

std::string RatesTable(std::span<const double> rates, std::span<const kinetics::TRatePeak> peaks,
                       const kinetics::THeatingRateEstimate& estimate, const TTextStyle& style) {
  // rates[k] belongs to peaks[k], and the loop below takes its length from peaks alone.
  assert(rates.size() == peaks.size());
  std::string text;
  for (std::size_t k = 0; k < peaks.size(); ++k)
    text += Line({Number(rates[k], style), Number(peaks[k].Tm, style)}, style);
  // The estimate follows the pairs with no header between them; its lines are told apart by the
  // name in their first field.
  return text + Line({"Et", Number(estimate.Et, style)}, style) +
         Line({"Vt", Number(estimate.Vt, style)}, style);
}

}  // namespace report
