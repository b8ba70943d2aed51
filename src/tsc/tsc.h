// The TSC model: turns the seven inputs of one temperature scan into its rows, with the running
// peak. Free of any window, text or platform code; uses only rtl's numbers and exceptions.
#pragma once

#include <functional>

#include "rtl/exceptions.h"

namespace tsc {

// The inputs of one scan, in the units the window shows.
struct TTscParams {
  double Et = 0;  // activation energy (eV)
  double Vt = 0;  // escape frequency (Hz)
  double Nt = 0;  // trap count (cm-2)
  double To = 0;  // start temperature (K)
  double Te = 0;  // end temperature (K)
  double B = 0;   // temperature rise rate, used as entered (labelled K/min)
  double s = 0;   // sample cross-section area (mm2)
};

// One row of a scan.
struct TTscRow {
  double T = 0;    // row temperature (K)
  double I = 0;    // current of this row (A)
  double Ipk = 0;  // largest row current so far, this row included (A)
  double Tpk = 0;  // row temperature at which Ipk was first reached (K)
};

// Receives each row in order, before the next is computed; may throw to end the scan.
using TTscRowEvent = std::function<void(const TTscRow& row)>;

// Temperatures so large that adding 1 K no longer changes them would never end a scan.
class ETemperatureRange : public rtl::Exception {
public:
  ETemperatureRange();
};

// The largest temperature magnitude a scan accepts: from 2^53 on, T + 1 may round back to T.
inline constexpr double kMaxTemperatureMagnitude = 9007199254740992.0;  // 2^53

// Runs one complete scan, calling onRow for every row.
// Throws EZeroDivide, EInvalidOp, EOverflow at the faulting operation (rows before it stay
// delivered), ETemperatureRange before any row when To or Te reach ±2^53 and To ≤ Te, and
// whatever onRow throws. "exp: OVERFLOW error" is reported through rtl's hook.
void RunTscScan(const TTscParams& params, const TTscRowEvent& onRow);

// The scheme written out step by step, one inner pass at a time: the reference for any faster
// scan, which must deliver exactly the same rows, reports and exceptions.
void RunTscScanLiteral(const TTscParams& params, const TTscRowEvent& onRow);

}  // namespace tsc
