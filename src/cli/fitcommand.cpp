#include "cli/fitcommand.h"

#include <vector>

#include "data/curvefile.h"
#include "report/fits.h"

namespace cli {

bool RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
            const report::TTextStyle& style, const report::TWrite& write, std::string& notConverged,
            bool& looksLikeSeveralPeaks) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  const std::vector<double> fitted = report::FitCurrents(fit, points);
  looksLikeSeveralPeaks = kinetics::ResidualsShowMissingPeaks(points, fitted, options.weighting);
  if (output == TFitOutput::Rows)
    report::WriteFitRows(points, fit, style, write);
  else
    write(report::FitTable(fit, style));
  if (!fit.Converged()) notConverged = kinetics::NotConvergedMessage(fit.outcome);
  return fit.Converged();
}

bool RunDeconvolution(const std::string& path, const kinetics::TDeconvolutionOptions& options,
                      TFitOutput output, const report::TTextStyle& style,
                      const report::TWrite& write, std::string& notConverged) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
  if (output == TFitOutput::Rows)
    report::WriteDeconvolutionRows(points, fit, style, write);
  else
    write(report::DeconvolutionTable(fit, options, style));
  if (!fit.Converged()) notConverged = kinetics::NotConvergedMessage(fit.outcome);
  return fit.Converged();
}

}  // namespace cli
