// Linear least squares with sign constraints: Lawson and Hanson's active-set method (NNLS) on
// Householder QR factorisations, some coefficients held non-negative and the others free.
// Knows nothing of TSC; used for the amplitudes of a fit's starts.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kinetics {

// Minimises ‖A·x − b‖ over x with x[j] ≥ 0 wherever nonNegative[j], the other coefficients free.
// A is rows × nonNegative.size(), column by column; b has rows values. Returns false, x unset,
// when the columns in play are linearly dependent or a value is not finite.
bool SolveNonNegative(std::span<const double> a, std::size_t rows, std::span<const double> b,
                      const std::vector<bool>& nonNegative, std::vector<double>& x);

}  // namespace kinetics
