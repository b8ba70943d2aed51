// Fuzz target: a curve and arbitrary deconvolution options, start temperatures among them, give a
// result whose figures are numbers (or NaN where a rule allows it), a quality and a correlation
// matrix that keep their rules, or a clear rtl::Exception; never a crash, an endless fit or
// another exception. The curve is either small and arbitrary (up to 40 points read from the
// input) or long (up to a few thousand points of up to three exact traps made from a few bytes
// of parameters, with noise and a few arbitrary values set into it), so that the paths of long
// curves are reached too. The solver's budget is small so that every input stays quick.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "kinetics/deconvolution.h"
#include "kinetics/kinetics.h"
#include "rtl/exceptions.h"

namespace {

// Aborts on a figure that is not a number where the rules do not make it one: b's error at
// first and second order, Nt and its error in arbitrary units, and an error the data leave
// undetermined (the solver's NaN) may be NaN; no value may, nor the summary figures, except a
// figure of merit over fitted currents whose sum is not a finite non-zero number.
void CheckFigures(const kinetics::TDeconvolution& fit,
                  const kinetics::TDeconvolutionOptions& options,
                  const std::vector<data::TCurvePoint>& points) {
  const auto number = [](double value) {
    if (std::isnan(value)) std::abort();
  };
  // A standard error is NaN when it cannot be computed, otherwise never below zero.
  const auto error = [](double value) {
    if (value < 0) std::abort();
  };
  const bool general = options.model.order == kinetics::TOrder::General;
  for (const kinetics::TComponent& c : fit.components) {
    for (const double value : {c.Tm, c.Im, c.Et, c.Vt, c.b, c.area}) number(value);
    for (const double value :
         {c.TmError, c.ImError, c.EtError, c.VtError, c.logVtError, c.areaError, c.bError})
      error(value);
    if (options.arbitraryUnits) {
      if (!std::isnan(c.Nt) || !std::isnan(c.NtError)) std::abort();
    } else {
      number(c.Nt);
      error(c.NtError);
    }
    if (!general && !std::isnan(c.bError)) std::abort();
  }
  for (const kinetics::TBackgroundParameter& p : fit.backgroundParameters) {
    number(p.value);
    error(p.error);
  }
  number(fit.rms);
  number(fit.quality.bic);
  double sum = 0;
  // Over the points in the fit, as the figure of merit sums them: relative weights, chosen or
  // taken as the noise model, leave out the points with I ≤ 0.
  const bool relative = options.weighting == kinetics::TFitWeighting::Relative ||
                        (options.weighting == kinetics::TFitWeighting::Auto &&
                         fit.quality.noise.kind == kinetics::TNoiseModel::TKind::Relative);
  for (const data::TCurvePoint& p : points)
    if (!relative || p.I > 0) sum += p.I;
  if (std::isfinite(sum) && sum != 0) number(fit.fom);
}

// Aborts on a quality that breaks its rules: χ²/ν, AIC and BIC finite for a converged fit, and a
// verdict against such a fit gives its reasons, none of them empty.
void CheckQuality(const kinetics::TDeconvolution& fit) {
  const kinetics::TFitQuality& quality = fit.quality;
  if (!fit.Converged()) return;
  for (const double value : {quality.chi2Reduced, quality.aic, quality.bic})
    if (!std::isfinite(value)) std::abort();
  if (!quality.adequate && quality.warnings.empty()) std::abort();
  for (const std::string& warning : quality.warnings)
    if (warning.empty()) std::abort();
}

// Aborts on a correlation matrix that is not one: a row per parameter named, every entry in
// [−1, 1] or NaN (a parameter the data do not determine), and the diagonal 1 or NaN.
void CheckCorrelations(const kinetics::TDeconvolution& fit) {
  const std::size_t n = fit.parameterNames.size();
  if (fit.correlations.empty()) return;
  if (fit.correlations.size() != n * n) std::abort();
  for (std::size_t i = 0; i < n; ++i) {
    const double diagonal = fit.correlations[i * n + i];
    if (!std::isnan(diagonal) && diagonal != 1) std::abort();
    for (std::size_t j = 0; j < n; ++j) {
      const double r = fit.correlations[i * n + j];
      if (std::isnan(r)) continue;
      if (r < -1 || r > 1) std::abort();
    }
  }
}

// Up to 40 points from the input: temperatures from 10 K up in positive steps, currents as
// given (any double) or as a positive number of the input's choosing.
std::vector<data::TCurvePoint> ListedCurve(TBytes& bytes) {
  std::vector<data::TCurvePoint> points;
  double T = 10 + bytes.Word() / 16.0;
  while (!bytes.Empty() && points.size() < 40) {
    T += 0.05 + bytes.Word() / 256.0;
    const std::uint8_t kind = bytes.Byte();
    const double I = kind & 1 ? bytes.Double() : std::ldexp(1 + bytes.Word(), -(kind >> 1) - 20);
    points.push_back({T, I});
  }
  return points;
}

// A long curve from a few bytes: 16 to 4111 points over a range of 10 to 1000 K from 20 K up, up
// to three first-order traps of plausible levels, multiplicative noise from a seed, then up to
// four points whose current is any double the input gives (a subnormal, an infinity, a negative).
std::vector<data::TCurvePoint> MadeCurve(TBytes& bytes) {
  const std::size_t count = 16 + bytes.Word() % 4096;
  const double To = 20 + bytes.Byte() * 2.0, span = 10 + bytes.Word() % 991;
  std::vector<kinetics::TExactModel> traps;
  for (int k = bytes.Byte() % 4; k > 0; --k) {
    const double Et = 0.1 + bytes.Byte() / 128.0;
    const double Vt = std::pow(10.0, 4 + bytes.Byte() % 12);
    traps.emplace_back(tsc::TTscParams{Et, Vt, 1e13, To, To + span, 2, 1});
  }
  const double noise = bytes.Byte() / 1000.0;
  std::mt19937_64 random(bytes.Word());
  std::normal_distribution<double> normal(0, 1);
  std::vector<data::TCurvePoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double T = To + span * double(i) / double(count - 1);
    double I = 1e-15;
    for (const kinetics::TExactModel& trap : traps) I += trap.Current(T);
    points.push_back({T, I * (1 + noise * normal(random))});
  }
  for (int k = bytes.Byte() % 5; k > 0; --k) {
    const std::size_t at = bytes.Word() % count;
    points[at].I = bytes.Double();
  }
  return points;
}

// Up to 12 start temperatures: mostly inside the data's range (repeats possible), some as any
// double the input gives.
std::vector<double> StartTemperatures(TBytes& bytes, const std::vector<data::TCurvePoint>& points) {
  std::vector<double> temperatures;
  if (points.empty()) return temperatures;
  const double To = points.front().T, Te = points.back().T;
  for (int k = bytes.Byte() % 13; k > 0; --k) {
    const std::uint8_t kind = bytes.Byte();
    temperatures.push_back(kind < 16 ? bytes.Double() : To + (Te - To) * bytes.Word() / 65535.0);
  }
  return temperatures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytes bytes(data, size);
  kinetics::TDeconvolutionOptions options;
  const std::uint8_t flags = bytes.Byte();
  options.model.order = static_cast<kinetics::TOrder>(flags % 3);
  options.background = static_cast<kinetics::TBackground>(flags / 3 % 4);
  options.weighting = static_cast<kinetics::TFitWeighting>(flags / 12 % 4);
  options.arbitraryUnits = flags & 0x80;
  // The number of peaks (0: chosen by the data) and, in the byte's higher part, the kind of
  // curve and whether start temperatures are given: an input of a byte below 5 there keeps the
  // small curve read point by point.
  const std::uint8_t choice = bytes.Byte();
  const std::uint8_t peaks = choice % 5, shape = choice / 5;
  if (peaks > 0) options.peaks = peaks;
  options.maxEvaluations = 200;
  // Either a heating rate from the input as it stands (any double), or a plausible one.
  options.beta = (flags & 0x40) ? bytes.Double() : 0.01 + bytes.Byte() / 10.0;

  std::vector<data::TCurvePoint> points;
  try {
    points = shape & 1 ? MadeCurve(bytes) : ListedCurve(bytes);
    // Start temperatures override the number of peaks.
    if (shape & 2) options.peakAt = StartTemperatures(bytes, points);
    const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
    if (fit.components.empty() || fit.components.size() > kinetics::kMaxComponents) std::abort();
    for (std::size_t k = 1; k < fit.components.size(); ++k)
      if (fit.components[k].Tm < fit.components[k - 1].Tm) std::abort();
    CheckFigures(fit, options, points);
    CheckQuality(fit);
    CheckCorrelations(fit);
  } catch (const rtl::Exception& error) {
    if (error.Message().empty()) std::abort();
  }
  return 0;
}
