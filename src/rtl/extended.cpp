#include "rtl/extended.h"

#include <cmath>
#include <limits>

#include "rtl/exceptions.h"

namespace rtl {

namespace {

// An infinite result from finite operands left the extended range.
Extended CheckOverflow(Extended result, Extended x, Extended y) {
  if (std::isinf(result) && std::isfinite(x) && std::isfinite(y)) throw EOverflow();
  return result;
}

}  // namespace

Extended Add(Extended x, Extended y) {
  if (std::isinf(x) && std::isinf(y) && std::signbit(x) != std::signbit(y)) throw EInvalidOp();
  return CheckOverflow(x + y, x, y);
}

Extended Sub(Extended x, Extended y) {
  if (std::isinf(x) && std::isinf(y) && std::signbit(x) == std::signbit(y)) throw EInvalidOp();
  return CheckOverflow(x - y, x, y);
}

Extended Mul(Extended x, Extended y) {
  if ((x == 0 && std::isinf(y)) || (std::isinf(x) && y == 0)) throw EInvalidOp();
  return CheckOverflow(x * y, x, y);
}

Extended Div(Extended x, Extended y) {
  if (y == 0) {
    if (x == 0) throw EInvalidOp();
    // A NaN or an infinity divided by zero is no new fault: it stays NaN or infinite.
    if (std::isfinite(x)) throw EZeroDivide();
  }
  if (std::isinf(x) && std::isinf(y)) throw EInvalidOp();
  return CheckOverflow(x / y, x, y);
}

double Store(Extended x) {
  const double stored = static_cast<double>(x);
  if (std::isinf(stored) && !std::isinf(x)) throw EOverflow();
  return stored;
}

bool LessEqual(Extended x, Extended y) {
  if (std::isnan(x) || std::isnan(y)) throw EInvalidOp();
  return x <= y;
}

bool Greater(Extended x, Extended y) {
  if (std::isnan(x) || std::isnan(y)) throw EInvalidOp();
  return x > y;
}

Extended Exp(double x, const ExpOverflowReport& report) {
  if (std::isnan(x)) return x;
  if (x <= kExpUnderflowLimit) return 0;
  if (x >= kExpOverflowLimit) {
    // One text for every report: a run can report millions of times.
    static const std::string message(kExpOverflowMessage);
    if (report) report(message);
    return std::numeric_limits<Extended>::infinity();
  }
  return std::exp(static_cast<Extended>(x));
}

}  // namespace rtl
