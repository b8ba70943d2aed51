/*
 * Builds one model from the choice at construction, keeps it by value in a variant, and answers
 * each later call by visiting the alternative held.
 */
#include "kinetics/models/trapkinetics.h"

namespace kinetics {

namespace {

TTrapKinetics::TModel ModelOf(const tsc::TTscParams& params, const TKineticsChoice& choice) {
  // The first option set wins: with both R and alpha given, the OTOR model is built and alpha is
  // not read.
  if (choice.distribution) return TDistributionModel(params, *choice.distribution);
  if (choice.R) return TOtorModel(params, {*choice.R, choice.order.capacity});
  if (choice.alpha) return TMixedOrderModel(params, {*choice.alpha, choice.order.capacity});
  return TExactModel(params, choice.order);
}

}  // namespace

TTrapKinetics::TTrapKinetics(const tsc::TTscParams& params, const TKineticsChoice& choice)
    : model_(ModelOf(params, choice)) {}

double TTrapKinetics::Current(double T) const {
  return std::visit([T](const auto& model) { return model.Current(T); }, model_);
}

TPeak TTrapKinetics::ExactPeak() const {
  return std::visit([](const auto& model) { return model.ExactPeak(); }, model_);
}

void TTrapKinetics::Scan(const tsc::TTscRowEvent& onRow) const {
  // TExactModel runs its own Scan; the other models supply To, Te and Current to the shared
  // ScanCurrents.
  if (const auto* exact = std::get_if<TExactModel>(&model_)) return exact->Scan(onRow);
  const TModelInputs& in =
      std::visit([](const auto& model) -> const TModelInputs& { return model.Inputs(); }, model_);
  ScanCurrents(
      in.To, in.Te, [this](double T) { return Current(T); }, onRow);
}

}  // namespace kinetics
