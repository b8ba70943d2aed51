// Checked 80-bit extended arithmetic: each operation raises the exception that a floating-point
// unit with invalid-operation, zero-divide and overflow faults enabled would raise, and the
// exponential with its two limits and its overflow report. Standard library only.
#pragma once

#include <cfloat>
#include <functional>
#include <string>

namespace rtl {

// The numeric model needs the x87 80-bit format (64-bit mantissa); a port must fail loudly here
// rather than compute different digits.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended type");

using TExtended = long double;

// Explicit checks, not FPU traps or status flags: they hold whatever order the compiler picks.
// Underflow, denormal and inexact results never fault.
TExtended Add(TExtended x, TExtended y);  // ∞ − ∞ → EInvalidOp
TExtended Sub(TExtended x, TExtended y);  // ∞ − ∞ → EInvalidOp
TExtended Mul(TExtended x, TExtended y);  // 0 × ∞ → EInvalidOp
TExtended Div(TExtended x,
             TExtended y);  // x / 0 → EZeroDivide (x finite, ≠ 0); 0 / 0, ∞ / ∞ → EInvalidOp
// Extended results out of the extended range also raise EOverflow.

// Rounds to the nearest double, as a store into a double variable does.
// Throws EOverflow when the rounded value lies beyond the double range.
double Store(TExtended x);

// x ≤ y and x > y as the FPU's ordered comparison: a NaN operand raises EInvalidOp.
bool LessEqual(TExtended x, TExtended y);
bool Greater(TExtended x, TExtended y);

// Arguments at or below this limit give 0 silently.
inline constexpr double kExpUnderflowLimit = -708.39599609375;
// Arguments at or above this limit are reported and give +∞.
inline constexpr double kExpOverflowLimit = 709.7822265625;
// The text reported for an argument at or above the overflow limit.
inline constexpr const char* kExpOverflowMessage = "exp: OVERFLOW error";

// Receives kExpOverflowMessage each time Exp meets its overflow limit, before Exp returns +∞; may
// throw, and the exception leaves Exp. The caller decides what a report does (a box, a line on
// stderr), so no computation depends on process-wide state.
using TExpOverflowReport = std::function<void(const std::string& message)>;

// The exponential of a double argument as an extended value, with the two limits above; an
// argument at or above the overflow limit calls report (when it is not empty) first.
// A NaN argument gives NaN.
TExtended Exp(double x, const TExpOverflowReport& report);

}  // namespace rtl
