#include "rtl/extended.h"

#include <cmath>
#include <limits>

#include "rtl/exceptions.h"

namespace rtl {

namespace {

// An infinite result from finite operands left the extended range.
TExtended CheckOverflow(TExtended result, TExtended x, TExtended y) {
  if (std::isinf(result) && std::isfinite(x) && std::isfinite(y)) throw EOverflow();
  return result;
}

}  // namespace

TExtended Add(TExtended x, TExtended y) {
  if (std::isinf(x) && std::isinf(y) && std::signbit(x) != std::signbit(y)) throw EInvalidOp();
  return CheckOverflow(x + y, x, y);
}

TExtended Sub(TExtended x, TExtended y) {
  if (std::isinf(x) && std::isinf(y) && std::signbit(x) == std::signbit(y)) throw EInvalidOp();
  return CheckOverflow(x - y, x, y);
}

TExtended Mul(TExtended x, TExtended y) {
  if ((x == 0 && std::isinf(y)) || (std::isinf(x) && y == 0)) throw EInvalidOp();
  return CheckOverflow(x * y, x, y);
}

TExtended Div(TExtended x, TExtended y) {
  if (y == 0) {
    if (x == 0) throw EInvalidOp();
    // A NaN or an infinity divided by zero is no new fault: it stays NaN or infinite.
    if (std::isfinite(x)) throw EZeroDivide();
  }
  if (std::isinf(x) && std::isinf(y)) throw EInvalidOp();
  return CheckOverflow(x / y, x, y);
}

double Store(TExtended x) {
  const double stored = static_cast<double>(x);
  if (std::isinf(stored) && !std::isinf(x)) throw EOverflow();
  return stored;
}

bool LessEqual(TExtended x, TExtended y) {
  if (std::isnan(x) || std::isnan(y)) throw EInvalidOp();
  return x <= y;
}

bool Greater(TExtended x, TExtended y) {
  if (std::isnan(x) || std::isnan(y)) throw EInvalidOp();
  return x > y;
}

TExtended Exp(double x, const TExpOverflowReport& report) {
  if (std::isnan(x)) return x;
  if (x <= kExpUnderflowLimit) return 0;
  if (x >= kExpOverflowLimit) {
    // One text for every report: a run can report millions of times.
    static const std::string kMessage(kExpOverflowMessage);
    if (report) report(kMessage);
    return std::numeric_limits<TExtended>::infinity();
  }
  return std::exp(static_cast<TExtended>(x));
}

}  // namespace rtl
