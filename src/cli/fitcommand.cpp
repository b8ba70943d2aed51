#include "cli/fitcommand.h"

#include <vector>

#include "data/curvefile.h"
#include "report/fits.h"

namespace cli {

namespace {

TFitVerdict Verdict(kinetics::TFitOutcome outcome, const kinetics::TFitQuality& quality) {
  TFitVerdict verdict;
  verdict.converged = outcome == kinetics::TFitOutcome::Converged;
  if (!verdict.converged) verdict.notConverged = kinetics::NotConvergedMessage(outcome);
  verdict.warnings = quality.warnings;
  return verdict;
}

}  // namespace

TFitVerdict RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
                   bool correlations, const report::TTextStyle& style,
                   const report::TWrite& write) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  if (output == TFitOutput::Rows) {
    report::WriteFitRows(points, fit, style, write);
  } else {
    write(report::FitTable(fit, options, style));
    if (correlations) write(report::CorrelationTable(fit.parameterNames, fit.correlations, style));
  }
  TFitVerdict verdict = Verdict(fit.outcome, fit.quality);
  verdict.residualWaves = fit.quality.residualWaves;
  return verdict;
}

TFitVerdict RunDeconvolution(const std::string& path,
                             const kinetics::TDeconvolutionOptions& options, TFitOutput output,
                             bool correlations, const report::TTextStyle& style,
                             const report::TWrite& write) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
  if (output == TFitOutput::Rows) {
    report::WriteDeconvolutionRows(points, fit, style, write);
  } else {
    write(report::DeconvolutionTable(fit, options, style));
    if (correlations) write(report::CorrelationTable(fit.parameterNames, fit.correlations, style));
  }
  return Verdict(fit.outcome, fit.quality);
}

}  // namespace cli
