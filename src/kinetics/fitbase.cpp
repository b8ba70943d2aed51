/*
 * Turns refusals, solver outcomes, verdicts and noise kinds into text; an outcome's name passes
 * through NotConvergedMessage into EFitNotConverged, and the name functions return views of string
 * literals, which outlive the call.
 */
#include "kinetics/fitbase.h"

namespace kinetics {

void RefuseFit(const std::string& reason) { throw EFitRefused("当てはめできません: " + reason); }

std::string TooFewPoints(std::size_t count, std::size_t needed, bool positiveOnly) {
  return std::string(positiveOnly ? "正の電流の点が " : "データ点が ") + std::to_string(count) +
         " 個しかありません (" + std::to_string(needed) + " 個以上必要です)";
}

std::string_view FitOutcomeName(TFitOutcome outcome) {
  switch (outcome) {
    case TFitOutcome::Converged:
      return "収束しました";
    case TFitOutcome::EvaluationBudgetUsed:
      return "評価回数の上限に達しました";
    case TFitOutcome::ToleranceTooSmall:
      // Shares the return after the switch with any value outside the enum, so control never runs
      // off the end.
      break;
  }
  return "これ以上残差を減らせません (許容誤差に届きません)";
}

std::string NotConvergedMessage(TFitOutcome outcome) {
  // The view is copied into a string because std::string's operator+ takes no string_view before
  // C++26.
  return "当てはめが収束しませんでした: " + std::string(FitOutcomeName(outcome));
}

EFitNotConverged::EFitNotConverged(TFitOutcome outcome)
    : rtl::Exception(NotConvergedMessage(outcome)) {}

std::string_view VerdictName(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::WithinNoise:
      return "within-noise";
    case TVerdict::GoodFom:
      return "good-fom";
    case TVerdict::Poor:
      break;
  }
  return "poor";
}

std::string_view NoiseName(const TNoiseModel& noise) {
  switch (noise.kind) {
    case TNoiseModel::TKind::Relative:
      return "relative";
    case TNoiseModel::TKind::Absolute:
      return "absolute";
    case TNoiseModel::TKind::Poisson:
      return "poisson";
    case TNoiseModel::TKind::Scatter:
      return "model";
  }
  // Reached only by a kind outside the four, which then reads as TNoiseModel's default kind.
  return "relative";
}

}  // namespace kinetics
