#include "kinetics/fit.h"

#include <algorithm>

#include "kinetics/deconvolution.h"

namespace kinetics {

namespace {

// The fewest points a fit takes: one more than the most parameters (four), so that the residual
// variance behind the standard errors has a degree of freedom.
constexpr std::size_t kFitMinPoints = 5;

}  // namespace

TFitResult FitCurve(std::span<const data::TCurvePoint> points, const TFitOptions& options) {
  if (points.size() < kFitMinPoints) RefuseFit(TooFewPoints(points.size(), kFitMinPoints, false));

  // The inputs the physics refuses (β, s, N, b, the data's temperatures) before any work, with
  // the exact models' messages; the trap itself is the fit's to find.
  const tsc::TTscParams given{
      1, 1, 1, points.front().T, points.back().T, KelvinPerMinute(options.beta), options.s};
  DeriveInputs(given, options.model);

  const bool relative = options.weighting == TFitWeighting::Relative;
  const std::size_t positive = static_cast<std::size_t>(std::count_if(
      points.begin(), points.end(), [](const data::TCurvePoint& p) { return p.I > 0; }));
  if (relative && positive < kFitMinPoints) RefuseFit(TooFewPoints(positive, kFitMinPoints, true));
  if (std::all_of(points.begin(), points.end(),
                  [&](const data::TCurvePoint& p) { return p.I == points.front().I; }))
    RefuseFit("電流がすべて同じ値です");

  // One component on the background asked, started from the curve's own peak analysis.
  TDeconvolutionOptions one;
  one.beta = options.beta;
  one.s = options.s;
  one.model = options.model;
  one.weighting = options.weighting;
  one.background = options.background;
  one.arbitraryUnits = options.arbitraryUnits;
  one.peaks = 1;
  one.startFromAnalysis = true;
  one.maxEvaluations = options.maxEvaluations;
  one.decimalSeparator = options.decimalSeparator;
  one.cancelRequested = options.cancelRequested;
  const TDeconvolution fit = Deconvolve(points, one);
  const TComponent& c = fit.components.front();

  TFitResult result;
  result.trap = c.trap;
  result.model = c.model;
  result.parameters = {{"Et", c.Et, c.EtError}, {"Vt", c.Vt, c.VtError}, {"Nt", c.Nt, c.NtError}};
  if (options.model.order == TOrder::General) result.parameters.push_back({"b", c.b, c.bError});
  result.points = fit.points;
  result.rms = fit.rms;
  result.iterations = fit.iterations;
  result.outcome = fit.outcome;
  result.start = fit.startTraps.front();
  result.component = c;
  result.backgroundParameters = fit.backgroundParameters;
  result.quality = fit.quality;
  result.parameterNames = fit.parameterNames;
  result.correlations = fit.correlations;
  return result;
}

}  // namespace kinetics
