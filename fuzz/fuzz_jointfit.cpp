// Fuzz target: one to three curves of one sample at rates of the input's choosing, and
// constraints (held, bounded, one b for all) of the input's choosing, give a joint fit whose
// held parameters keep their values, whose bounded ones stay inside their bounds, whose figures
// are numbers or NaN where allowed and whose correlations are a correlation matrix; or a clear
// rtl::Exception. Never a crash, an endless fit or another exception. The solver's budget is
// small so that every input stays quick.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "fuzz_bytes.h"
#include "kinetics/globalfit.h"
#include "kinetics/kinetics.h"
#include "rtl/exceptions.h"

namespace {

using kinetics::TConstrained;

// A curve of 8 to 263 points over 10 to 600 K from 100 K up of up to two first-order traps
// (the same for every curve of the sample) at B K/min, with noise, and perhaps one value of any
// double the input gives.
std::vector<data::TCurvePoint> SampleCurve(TBytes& bytes, const std::vector<double>& levels,
                                           double B) {
  const std::size_t count = 8 + bytes.Byte();
  const double To = 100, span = 10 + bytes.Word() % 591;
  std::mt19937_64 random(bytes.Word());
  std::normal_distribution<double> normal(0, 1);
  const double noise = bytes.Byte() / 2000.0;
  std::vector<data::TCurvePoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double T = To + span * double(i) / double(count - 1);
    double I = 1e-15;
    for (std::size_t k = 0; k + 1 < levels.size(); k += 2)
      I += kinetics::TExactModel(tsc::TTscParams{levels[k], levels[k + 1], 1e13, To, To + span, B, 1})
               .Current(T);
    points.push_back({T, I * (1 + noise * normal(random))});
  }
  if (bytes.Byte() < 16) points[bytes.Byte() % count].I = bytes.Double();
  return points;
}

// A constraint on component 1 or 2: a value or bounds near plausible ones, or any double.
kinetics::TConstraint Constraint(TBytes& bytes) {
  kinetics::TConstraint c;
  const std::uint8_t kind = bytes.Byte();
  c.component = 1 + kind % 2;
  c.name = static_cast<TConstrained>(kind / 2 % 4);
  c.fixed = kind & 0x10;
  const double plausible[] = {300, 0.8, 1e9, 1.5};
  const double centre = plausible[static_cast<int>(c.name)];
  c.low = kind & 0x20 ? bytes.Double() : centre * (0.5 + bytes.Byte() / 256.0);
  c.high = c.fixed ? c.low : c.low * (1.01 + bytes.Byte() / 64.0);
  return c;
}

void Check(const kinetics::TGlobalDeconvolution& fit, const kinetics::TConstraints& constraints,
           std::size_t curves) {
  if (fit.components.empty() || fit.curves.size() != curves) std::abort();
  for (const kinetics::TCurveFit& curve : fit.curves)
    if (curve.components.size() != fit.components.size()) std::abort();
  for (const kinetics::TComponent& c : fit.components) {
    for (const double value : {c.Tm, c.Im, c.Et, c.Vt, c.b}) if (std::isnan(value)) std::abort();
    for (const double error : {c.TmError, c.EtError, c.logVtError}) if (error < 0) std::abort();
  }
  for (const kinetics::TConstraint& constraint : constraints.constraints) {
    const kinetics::TComponent& c = fit.components[constraint.component - 1];
    const double value = kinetics::ConstrainedValue(constraint, c);
    if (constraint.fixed && value != constraint.low) std::abort();
    if (!constraint.fixed && (value < constraint.low || value > constraint.high)) std::abort();
  }
  if (constraints.sameOrder)
    for (const kinetics::TComponent& c : fit.components)
      if (std::abs(c.b - fit.components.front().b) > 1e-12) std::abort();
  const std::size_t n = fit.parameterNames.size();
  if (fit.correlations.size() != n * n) std::abort();
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(fit.correlations[i * n + i]) && fit.correlations[i * n + i] != 1) std::abort();
    for (std::size_t j = 0; j < n; ++j)
      if (fit.correlations[i * n + j] < -1 || fit.correlations[i * n + j] > 1) std::abort();
  }
  if (fit.Converged() && !fit.quality.adequate && fit.quality.warnings.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytes bytes(data, size);
  kinetics::TDeconvolutionOptions options;
  const std::uint8_t flags = bytes.Byte();
  options.model.order = flags & 1 ? kinetics::TOrder::General : kinetics::TOrder::First;
  options.background = static_cast<kinetics::TBackground>(flags / 2 % 4);
  options.weighting = static_cast<kinetics::TFitWeighting>(flags / 8 % 4);
  options.arbitraryUnits = true;
  options.peaks = 1 + (flags >> 5) % 2;
  options.maxEvaluations = 150;
  options.search.checkEvaluations = 60;
  const std::vector<double> levels = {0.5 + bytes.Byte() / 256.0, std::pow(10.0, 6 + bytes.Byte() % 8),
                                      0.7 + bytes.Byte() / 256.0, std::pow(10.0, 8 + bytes.Byte() % 8)};
  const std::size_t count = 1 + bytes.Byte() % 3;
  std::vector<std::vector<data::TCurvePoint>> curves;
  std::vector<kinetics::TRatedCurve> rated;
  kinetics::TConstraints constraints;
  for (int k = bytes.Byte() % 3; k > 0; --k) constraints.constraints.push_back(Constraint(bytes));
  constraints.sameOrder = flags & 0x80;
  try {
    for (std::size_t c = 0; c < count; ++c) {
      const double B = std::pow(10.0, -1 + bytes.Byte() % 4);
      curves.push_back(SampleCurve(bytes, levels, B));
    }
    for (std::size_t c = 0; c < count; ++c)
      rated.push_back({curves[c], std::pow(10.0, -2 + static_cast<int>(c))});
    // The engine takes what the command line has checked: components that exist, one constraint
    // a parameter, b only in general order, not Tm and Vt together, bounds the right way round.
    for (const kinetics::TConstraint& a : constraints.constraints) {
      if (a.component > std::size_t(*options.peaks) || !(a.low <= a.high) || !std::isfinite(a.low) ||
          !std::isfinite(a.high))
        return 0;
      if (a.name == TConstrained::Order && (options.model.order != kinetics::TOrder::General ||
                                        a.low <= 1 || a.high > 3))
        return 0;
      if ((a.name == TConstrained::Et && (a.low <= 0.05 || a.high >= 5)) ||
          (a.name == TConstrained::Vt && (a.low <= 1e-2 || a.high >= 1e25)))
        return 0;
      for (const kinetics::TConstraint& b : constraints.constraints)
        if (&a != &b && a.component == b.component &&
            (a.name == b.name || (a.name == TConstrained::Tm && b.name == TConstrained::Vt)))
          return 0;
    }
    if (constraints.sameOrder && options.model.order != kinetics::TOrder::General) return 0;
    const kinetics::TGlobalDeconvolution fit =
        kinetics::DeconvolveJointly(rated, options, constraints);
    Check(fit, constraints, count);
  } catch (const rtl::Exception& error) {
    if (error.Message().empty()) std::abort();
  }
  return 0;
}
