// What the one-peak fit and the deconvolution share: how the residuals are weighted, how a solver
// run ended in the user's words, and the refusals of a curve that cannot be fitted. Builds on the
// solver's outcome only; fit.h and deconvolution.h build on it, never the other way round.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// How the residuals are weighted: on ln I (each point counts by its relative deviation; points
// with I ≤ 0 are left out), on I itself (the peak dominates), or on I with the Poisson σ = √I of
// counted currents (at least 1).
enum class TFitWeighting { Relative, Absolute, Poisson };

}  // namespace kinetics
