/*
 * Carries a fit from curve file to output text in one sequence: read the points, keep those in the
 * range, call the kinetics, then hand the result to a report in the chosen format. The three Run
 * functions share the reader, the verdict builder and the two range helpers, and differ in the fit
 * they call and the reports they choose. Text goes out through the caller's write callback, while
 * a JSON result travels back inside the verdict. Points and range are compared in kelvin, whatever
 * unit the command line used. No state is kept between calls.
 */
#include "cli/fitcommand.h"

#include <span>
#include <utility>
#include <vector>

#include "report/fits.h"
#include "report/json.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace cli {

namespace {

// Covers what all the fits have in common. residualWaves keeps its default of false here, and
// RunFit alone fills it in afterwards.
TFitVerdict Verdict(kinetics::TFitOutcome outcome, const kinetics::TFitQuality& quality) {
  TFitVerdict verdict;
  verdict.converged = outcome == kinetics::TFitOutcome::Converged;
  if (!verdict.converged) verdict.notConverged = kinetics::NotConvergedMessage(outcome);
  verdict.warnings = quality.warnings;
  return verdict;
}

// How many points the range kept of how many, after the fit's table.
std::string RangeLine(const TFitRange& range, std::size_t kept, std::size_t all,
                      const report::TTextStyle& style) {
  // Without a range the text is empty, so callers can pass it to write unconditionally.
  if (!range) return "";
  return report::Line({"fit_range", report::Number(range->first, style),
                       report::Number(range->second, style), std::to_string(kept),
                       std::to_string(all)},
                      style);
}

// The result with the "fit_range" of a --fit-range.
nlohmann::json WithRange(nlohmann::json document, const TFitRange& range, std::size_t kept,
                         std::size_t all) {
  // The key is left out altogether when there is no range, rather than written as null.
  if (range) document["fit_range"] = report::FitRangeJson(range->first, range->second, kept, all);
  return document;
}

}  // namespace

// An absent range and one already in kelvin pass through unchanged; 20:100 in Celsius becomes
// 293.15:373.15.
TFitRange RangeInKelvin(const TFitSelection& selection) {
  if (!selection.range || selection.unit == data::TTemperatureUnit::Kelvin) return selection.range;
  return std::pair(selection.range->first + data::kCelsiusZero,
                   selection.range->second + data::kCelsiusZero);
}

TFitPoints ReadFitPoints(const std::string& path, const TFitSelection& selection) {
  std::vector<data::TCurvePoint> points = data::ReadCurveFile(path, selection.unit);
  // Must be taken before the points are moved out below.
  const std::size_t inFile = points.size();
  const TFitRange range = RangeInKelvin(selection);
  // The minimum-count check further down applies only to a range; an unrestricted curve is
  // returned just as the reader gave it.
  if (!range) return {std::move(points), inFile};
  std::vector<data::TCurvePoint> kept;
  // Both ends are inclusive and the file's order is preserved.
  for (const data::TCurvePoint& p : points)
    if (p.T >= range->first && p.T <= range->second) kept.push_back(p);
  if (kept.size() < data::kCurveMinPoints) {
    // The range as it was typed, in the files' unit, and in K where that is another.
    std::string typed =
        rtl::FloatToStr(selection.range->first) + ":" + rtl::FloatToStr(selection.range->second);
    // A Celsius range of 20:30 reads "20:30 °C (293.15–303.15 K)" in the message.
    if (selection.unit == data::TTemperatureUnit::Celsius)
      typed +=
          " °C (" + rtl::FloatToStr(range->first) + "–" + rtl::FloatToStr(range->second) + " K)";
    throw rtl::Exception(path + ": --fit-range " + typed + " に入るデータ点が " +
                         std::to_string(kept.size()) + " 個しかありません (" +
                         std::to_string(data::kCurveMinPoints) + " 個以上必要です)");
  }
  return {std::move(kept), inFile};
}

TFitVerdict RunFit(const std::string& path, const TFitSelection& selection,
                   const kinetics::TFitOptions& options, TFitOutput output, bool correlations,
                   const report::TTextStyle& style, const report::TWrite& write) {
  const TFitPoints read = ReadFitPoints(path, selection);
  // A reference into read, which therefore has to live until the reports are done.
  const std::vector<data::TCurvePoint>& points = read.points;
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  TFitVerdict verdict = Verdict(fit.outcome, fit.quality);
  verdict.residualWaves = fit.quality.residualWaves;
  if (output == TFitOutput::Json) {
    // Nothing is written in this branch; the caller has to output the document. The counts are the
    // points kept and the points in the file, in that order.
    verdict.document = WithRange(report::FitJson(fit, options), RangeInKelvin(selection),
                                 points.size(), read.inFile);
  } else if (output == TFitOutput::Rows) {
    // Rows carry neither the correlation table nor the range line, so the output stays purely
    // tabular.
    report::WriteFitRows(points, fit, style, write);
  } else {
    write(report::FitTable(fit, options, style));
    if (correlations) write(report::CorrelationTable(fit.parameterNames, fit.correlations, style));
    write(RangeLine(RangeInKelvin(selection), points.size(), read.inFile, style));
  }
  return verdict;
}

// Follows the same steps as RunFit but leaves residualWaves alone, since that hint concerns a
// one-peak fit.
TFitVerdict RunDeconvolution(const std::string& path, const TFitSelection& selection,
                             const kinetics::TDeconvolutionOptions& options, TFitOutput output,
                             bool correlations, const report::TTextStyle& style,
                             const report::TWrite& write) {
  const TFitPoints read = ReadFitPoints(path, selection);
  const std::vector<data::TCurvePoint>& points = read.points;
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
  TFitVerdict verdict = Verdict(fit.outcome, fit.quality);
  if (output == TFitOutput::Json) {
    verdict.document = WithRange(report::DeconvolutionJson(fit, options), RangeInKelvin(selection),
                                 points.size(), read.inFile);
  } else if (output == TFitOutput::Rows) {
    report::WriteDeconvolutionRows(points, fit, style, write);
  } else {
    write(report::DeconvolutionTable(fit, options, style));
    if (correlations) write(report::CorrelationTable(fit.parameterNames, fit.correlations, style));
    write(RangeLine(RangeInKelvin(selection), points.size(), read.inFile, style));
  }
  return verdict;
}

// Needs at least one file, because the single-curve rows read curves.front(). A single file is
// valid here and is how constraints reach the fit of one curve.
TFitVerdict RunJointDeconvolution(const std::vector<TFitFile>& files, const TFitSelection& selection,
                                  const kinetics::TDeconvolutionOptions& options,
                                  const kinetics::TConstraints& constraints, TFitOutput output,
                                  bool correlations, const report::TTextStyle& style,
                                  const report::TWrite& write) {
  std::vector<std::vector<data::TCurvePoint>> curves;
  std::vector<kinetics::TRatedCurve> rated;
  std::vector<std::string> paths;
  std::size_t kept = 0, all = 0;
  for (const TFitFile& file : files) {
    // The range's minimum applies to each file separately: one curve with too few points stops the
    // whole fit, however many the others keep.
    TFitPoints read = ReadFitPoints(file.path, selection);
    all += read.inFile;
    curves.push_back(std::move(read.points));
    // Counted from curves.back() because read.points has just been moved from.
    kept += curves.back().size();
    paths.push_back(file.path);
  }
  // Runs after curves has stopped growing, so no later push_back can relocate an element used
  // here. A file without its own rate takes options.beta.
  for (std::size_t c = 0; c < files.size(); ++c)
    rated.push_back({curves[c], files[c].beta.value_or(options.beta)});
  const kinetics::TGlobalDeconvolution fit =
      kinetics::DeconvolveJointly(rated, options, constraints);
  // A single curve is converted with AsSingleCurve and goes to the same reports as
  // RunDeconvolution, so its output has the same form with or without constraints.
  const bool several = files.size() > 1;
  TFitVerdict verdict = Verdict(fit.outcome, fit.quality);
  if (output == TFitOutput::Json) {
    // The range counts are totals over the files: 120 of 200 points and 90 of 150 are reported as
    // 210 of 350.
    verdict.document = WithRange(several ? report::GlobalDeconvolutionJson(fit, paths, options)
                                         : report::DeconvolutionJson(fit.AsSingleCurve(), options),
                                 RangeInKelvin(selection), kept, all);
  } else if (output == TFitOutput::Rows) {
    if (several)
      report::WriteGlobalDeconvolutionRows(curves, fit, style, write);
    else
      report::WriteDeconvolutionRows(curves.front(), fit.AsSingleCurve(), style, write);
  } else {
    write(several ? report::GlobalDeconvolutionTable(fit, paths, options, style)
                  : report::DeconvolutionTable(fit.AsSingleCurve(), options, style));
    if (correlations) write(report::CorrelationTable(fit.parameterNames, fit.correlations, style));
    write(RangeLine(RangeInKelvin(selection), kept, all, style));
  }
  return verdict;
}

}  // namespace cli
