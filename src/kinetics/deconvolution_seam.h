// The deconvolution's inner problem opened for tests: its residuals and its analytic Jacobian at
// any point of the solver's parameter vector. Not for other callers: the layout of the vector is
// the deconvolution's own and may change with it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"

namespace kinetics::seam {

// The solver's vector: per component Tm (K), Et (eV), ln Im (file unit) and, for general order,
// ln(b − 1); then the background's slots in units of the largest |I|: c for the constant;
// c0, c1 for the line c0 + c1·(T − Te)/(Te − To); c, ln B, Ea (eV) for the exponential
// c + e^(ln B + Ea/k·(1/Te − 1/T)).
// Residuals at x for `components` components; false when x lies outside the model's domain.
bool DeconvolutionResiduals(std::span<const data::TCurvePoint> points,
                            const TDeconvolutionOptions& options, std::size_t components,
                            const std::vector<double>& x, std::vector<double>& residuals);

// The Jacobian the solver is given at x, column by column (one column per slot).
std::vector<double> DeconvolutionJacobian(std::span<const data::TCurvePoint> points,
                                          const TDeconvolutionOptions& options,
                                          std::size_t components, const std::vector<double>& x);

}  // namespace kinetics::seam
