// The TSC model: turns the seven inputs of one temperature scan into its rows, with the running
// peak. Free of any window, text or platform code; uses only rtl's numbers and exceptions.
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/exceptions.h"
#include "rtl/extended.h"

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

// Receives each "exp: OVERFLOW error" report at the moment of the overflow; the scan goes on with
// +∞ when it returns, and ends at once when it throws.
using TTscReportEvent = rtl::TExpOverflowReport;

// Asked between rows and between the inner passes of a row that runs pass by pass; true stops
// the scan there. Called often (up to once per inner pass): it should be cheap.
using TTscCancelCheck = std::function<bool()>;

// What a scan tells its caller beside the rows. Empty members: reports are dropped, the scan
// is never stopped.
struct TTscScanOptions {
  TTscReportEvent onReport;
  TTscCancelCheck cancelRequested;
};

// Temperatures so large that adding 1 K no longer changes them would never end a scan.
class ETemperatureRange : public rtl::Exception {
public:
  ETemperatureRange();
};

// The largest temperature magnitude a scan accepts: from 2^53 on, T + 1 may round back to T.
inline constexpr double kMaxTemperatureMagnitude = 9007199254740992.0;  // 2^53

// Runs one scan, calling onRow for every row and options.onReport for every exp overflow.
// Returns true when the last row has been delivered, false when options.cancelRequested stopped
// the scan (the row in progress is not delivered). Throws EZeroDivide, EInvalidOp, EOverflow at
// the faulting operation (rows before it stay delivered), ETemperatureRange before any row when
// To or Te reach ±2^53 and To ≤ Te, and whatever onRow or onReport throws.
bool RunTscScan(const TTscParams& params, const TTscRowEvent& onRow,
                const TTscScanOptions& options = {});

// The scheme written out step by step, one inner pass at a time: the reference for any faster
// scan, which must deliver exactly the same rows, reports and exceptions. Asks for cancel
// between every two inner passes.
bool RunTscScanLiteral(const TTscParams& params, const TTscRowEvent& onRow,
                       const TTscScanOptions& options = {});

// The number of rows a scan of params delivers when nothing stops it: the values To, To + 1, …
// (stepped as the scan steps) that do not exceed Te, counted up to limit + 1 at most (a longer
// scan counts as limit + 1). 0 for temperatures the scan refuses and for a NaN bound (the scan
// faults before any row). Never throws; O(min(rows, limit)).
std::uint64_t RowCount(const TTscParams& params, std::uint64_t limit);

}  // namespace tsc
