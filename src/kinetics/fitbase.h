// What the one-peak fit and the deconvolution share: how the residuals are weighted, how a solver
// run ended in the user's words, and the refusals of a curve that cannot be fitted. Builds on the
// solver's outcome only; fit.h and deconvolution.h build on it, never the other way round.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kinetics/leastsquares.h"
#include "rtl/exceptions.h"

namespace kinetics {

// A curve that cannot support a fit (too few points, no peak, flat, no positive current); the
// message says why ("当てはめできません: ...").
class EFitRefused : public rtl::Exception {
public:
  using Exception::Exception;
};

// Throws EFitRefused("当てはめできません: " + reason).
[[noreturn]] void RefuseFit(const std::string& reason);

// Why a curve is too short: "データ点が 3 個しかありません (5 個以上必要です)", or with
// positiveOnly (relative weights count only points with I > 0) "正の電流の点が …".
std::string TooFewPoints(std::size_t count, std::size_t needed, bool positiveOnly);

// How a fit ended, in the user's words: "評価回数の上限に達しました", …
std::string_view FitOutcomeName(TFitOutcome outcome);

// The message for a fit that ended without converging: "当てはめが収束しませんでした: " and the
// outcome's name.
std::string NotConvergedMessage(TFitOutcome outcome);

// A fit whose solver stopped before it converged, with NotConvergedMessage(outcome).
class EFitNotConverged : public rtl::Exception {
public:
  explicit EFitNotConverged(TFitOutcome outcome);
};

// The least current relative weights take: the smallest normal double. A subnormal current
// keeps only a few digits and no instrument measures one; it comes from a model's tail written
// by a program, and one of them on a tail row (1e-310, ln I = −714 where the curve has −190)
// would pull a fit on ln I far off.
inline constexpr double kLeastLogCurrent = std::numeric_limits<double>::min();

// How the residuals are weighted: on ln I (each point counts by its relative deviation; points
// with I ≤ 0 or subnormal are left out), on I itself (the peak dominates), Poisson maximum
// likelihood for counts (the deviance is minimised), or by a noise model estimated from the
// curve's own point-to-point scatter (counts whose scatter is that of counting are fitted as
// Poisson).
enum class TFitWeighting { Relative, Absolute, Poisson, Auto };

// The noise a fit weighted its residuals by. For Scatter, σ²(I) = a² + b·I + (c·I)²: a floor
// (a, in the curve's unit), a counting part (b) and a proportional part (c).
struct TNoiseModel {
  enum class TKind { Relative, Absolute, Poisson, Scatter };
  TKind kind = TKind::Relative;
  double a = 0, b = 0, c = 0;
  // The scatter model's further terms. jitter: the temperature's own noise δT (K), which moves a
  // current by dI/dT·δT. rho1, rho2: the correlation of neighbouring points' noise one and two
  // points apart (an instrument's filter). digits, step: the values as written, in digits
  // significant digits (0 when they carry all a double has) and never finer than step, so that a
  // value of decimal exponent e has the step max(10^(e − digits + 1), step) and a variance of
  // step²/12 beyond its noise.
  double jitter = 0;
  double rho1 = 0, rho2 = 0;
  int digits = 0;
  double step = 0;
  // Whether the noise is known (Poisson or the scatter model): then χ²/ν should be near 1 and
  // the errors come from the weights themselves.
  bool Known() const { return kind == TKind::Poisson || kind == TKind::Scatter; }
  // How much neighbour correlation raises the variance of a figure that averages many points
  // (a fitted parameter): 1 + 2ρ1 + 2ρ2.
  double SmoothVarianceFactor() const { return 1 + 2 * (rho1 + rho2); }
  // How much it raises the variance of χ² over its value for independent points: 1 + 2(ρ1² + ρ2²).
  double ChiSquareVarianceFactor() const { return 1 + 2 * (rho1 * rho1 + rho2 * rho2); }
};

// "relative", "absolute", "poisson", "model".
std::string_view NoiseName(const TNoiseModel& noise);

// How far a fit's misfit lies from its curve's noise, at a glance: within the noise (χ²
// consistent with the noise model), beyond it but with a figure of merit the field calls good
// (FOM ≤ kGoodFom %), or poor.
enum class TVerdict { WithinNoise, GoodFom, Poor };

// "within-noise", "good-fom", "poor".
std::string_view VerdictName(TVerdict verdict);

// The largest FOM (%) of a good fit, as glow-curve deconvolution has long judged one.
inline constexpr double kGoodFom = 2.5;

// How well a fit describes its curve, and the reasons to distrust it.
struct TFitQuality {
  TNoiseModel noise;
  // χ²/ν: the weighted sum of squares (the deviance for Poisson) over the degrees of freedom.
  double chi2Reduced = 0;
  double aic = 0, bic = 0;
  // Converged, no long waves in the residuals, χ²/ν not far above 1 where the noise is known,
  // every component inside the data and determined.
  bool adequate = true;
  // One sentence per reason to distrust the fit (residual waves, χ²/ν, a parameter at a bound,
  // a component outside the data or not determined, points left out), in the user's words.
  std::vector<std::string> warnings;
  // The misfit against the noise (every deconvolution and fit of a measured curve gives one).
  std::optional<TVerdict> verdict;
  std::size_t leftOut = 0;  // points of the curve not in the fit
  // The residuals run in long waves: the model misses structure (a one-peak fit of a curve of
  // several peaks); its warning is among the warnings.
  bool residualWaves = false;
  // Where χ²/ν lies beyond a known noise, the factor √(χ²/ν) by which every error of the fit is
  // widened (the Birge ratio: the misfit counted in the errors); none where the errors are the
  // noise's own or, without a known noise, the residuals' scatter itself.
  std::optional<double> errorsScaled;
};

}  // namespace kinetics
