// The joint fit's inner problem opened for tests: its residuals and its Jacobian in the solver's
// variables, through the constraints' map (held slots, logistic bounds, one shared b, Tm following
// from a held Vt). Not for other callers: the layout is the joint fit's own and may change with it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kinetics/globalfit.h"

namespace kinetics::seam {

// A joint problem of `components` components over the curves with the constraints. Its slots:
// per component Tm (K), Et (eV), ln Im (first curve's unit) and, for general order, ln(b − 1);
// then ln of each component's amount on curve 2, 3, … over its amount on curve 1 (curve by curve);
// then each curve's background slots (see deconvolution_seam.h); then ln Vt of each component
// (read only for a component whose Vt is constrained). Held values are taken into the slots.
struct TJointProblem {
  std::span<const TRatedCurve> curves;
  TDeconvolutionOptions options;
  TConstraints constraints;
  std::size_t components = 1;
  std::vector<double> slots;
};

// The solver's variables at the problem's slots.
std::vector<double> JointVariables(const TJointProblem& problem);
// Every curve's residuals at the variables u; false outside the model's domain.
bool JointResiduals(const TJointProblem& problem, const std::vector<double>& u,
                    std::vector<double>& residuals);
// The Jacobian the solver is given at u, column by column (one column per variable).
std::vector<double> JointJacobian(const TJointProblem& problem, const std::vector<double>& u);

}  // namespace kinetics::seam
