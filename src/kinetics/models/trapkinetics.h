// One trap level under any of the exact kinetic models a scan offers: first, second and general
// order, OTOR, mixed order and distributions of levels, chosen once and then read through one set
// of calls.
#pragma once

#include <optional>
#include <variant>

#include "kinetics/kinetics.h"
#include "kinetics/models/distribution.h"
#include "kinetics/models/mixedorder.h"
#include "kinetics/models/otor.h"
#include "tsc/tsc.h"

namespace kinetics {

// The kinetics of a trap: the order's options, or OTOR with its retrapping ratio R, or mixed order
// with its α, or a distribution of first-order levels (at most one of the three); OTOR and mixed
// order take their capacity from order.capacity.
struct TKineticsChoice {
  TModelOptions order;
  std::optional<double> R;
  std::optional<double> alpha;
  std::optional<TDistributionOptions> distribution;
};

class TTrapKinetics {
public:
  // Throws EInputRefused for what the chosen model refuses.
  TTrapKinetics(const tsc::TTscParams& params, const TKineticsChoice& choice);

  // I(T) in A for T ≥ To; 0 below the double range.
  double Current(double T) const;
  // Where dI/dT = 0 above To; throws ENoPeak when the current falls from To on.
  TPeak ExactPeak() const;
  // Rows at T = To, To + 1, … ≤ Te, with the running peak as a Run keeps it; whatever onRow throws
  // ends the scan.
  void Scan(const tsc::TTscRowEvent& onRow) const;

  using TModel = std::variant<TExactModel, TOtorModel, TMixedOrderModel, TDistributionModel>;

private:
  TModel model_;
};

}  // namespace kinetics
