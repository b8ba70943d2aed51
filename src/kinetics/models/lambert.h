// Logarithms that the closed forms of OTOR and mixed order share, without overflow or
// cancellation: they take a share's logarithm v and return logarithms of sums with e^v.
#pragma once

#include <cmath>

namespace kinetics::lambert {

// ln(e^v + c) for e^v + c > 0, with 1 + c given apart so that a c near −1 costs no digits (the
// caller forms 1 + c without the cancellation).
inline long double LogExpPlus(long double v, long double c, long double onePlusC) {
  if (v < 40) return std::log(std::expm1(v) + onePlusC);
  return v + std::log1p(c * std::exp(-v));
}

// ln(1 + K) from ln K.
inline long double Log1pExp(long double logK) {
  if (logK < 40) return std::log1p(std::exp(logK));
  return logK + std::log1p(std::exp(-logK));
}

}  // namespace kinetics::lambert
