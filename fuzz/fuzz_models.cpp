// Fuzz target: for any seven scan inputs, a model parameter and a choice of model (OTOR, mixed
// order, a Gaussian, exponential or uniform band of levels), the model refuses its inputs with
// EInputRefused or gives, at temperatures of a short range from To, currents that are never NaN
// nor negative (+∞ only where the physics' current passes the double range, which tscscan then
// refuses by name) and a share of carriers left in [0, 1]; OTOR's and mixed order's peaks are ENoPeak or a finite
// temperature at or above To. Never a NaN, a crash, a hang or another exception.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kinetics/kinetics.h"
#include "kinetics/models/trapkinetics.h"

namespace {

// Temperatures sampled per input: a band's current is a quadrature each.
constexpr int kSamples = 6;
constexpr double kMaxSpan = 50;

template <class TModel>
void Check(const TModel& model, const tsc::TTscParams& params, bool peak) {
  for (int k = 0; k < kSamples; ++k) {
    const double T = params.To + (params.Te - params.To) * k / (kSamples - 1);
    if (!(T >= params.To)) continue;
    const double current = model.Current(T);
    if (std::isnan(current) || current < 0) std::abort();
    const long double left = model.LogCarriersLeft(T);
    if (std::isnan(left) || left > 1e-12L) std::abort();
  }
  if (!peak) return;
  try {
    const kinetics::TPeak found = model.ExactPeak();
    if (!std::isfinite(found.Tm) || found.Tm < params.To || !(found.Im >= 0)) std::abort();
  } catch (const kinetics::ENoPeak&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double fields[8];
  if (size < sizeof fields + 1) return 0;
  std::memcpy(fields, data, sizeof fields);
  const unsigned choice = data[sizeof fields] % 5;
  tsc::TTscParams params{fields[0], fields[1], fields[2], fields[3],
                         fields[4], fields[5], fields[6]};
  if (params.Te - params.To > kMaxSpan) params.Te = params.To + kMaxSpan;
  const double parameter = fields[7];
  try {
    switch (choice) {
      case 0:
        Check(kinetics::TOtorModel(params, {parameter, std::nullopt}), params, true);
        break;
      case 1:
        Check(kinetics::TMixedOrderModel(params, {parameter, std::nullopt}), params, true);
        break;
      default: {
        const kinetics::TDistributionShape shape =
            choice == 2   ? kinetics::TDistributionShape::Gaussian
            : choice == 3 ? kinetics::TDistributionShape::Exponential
                          : kinetics::TDistributionShape::Uniform;
        Check(kinetics::TDistributionModel(params, {shape, parameter}), params, false);
        break;
      }
    }
  } catch (const kinetics::EInputRefused& refused) {
    if (refused.Message().empty()) std::abort();
  }
  return 0;
}
