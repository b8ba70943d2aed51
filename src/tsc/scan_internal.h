// The pieces both scans are built from: the derived values, one inner pass, one row run pass by
// pass, the peak rule, and the sum step the fast scan jumps over. Not part of the public API;
// the tests include it to pin down the fast scan's shortcuts one by one.
#pragma once

#include <cstdint>

#include "rtl/extended.h"
#include "tsc/tsc.h"

namespace tsc::detail {

// The physical constants, each the double nearest to its decimal value.
inline constexpr double kCharge = 1.602e-19;       // q (C)
inline constexpr double kBoltzmann = 1.3801e-23;   // k (J/K)
inline constexpr double kTrapCountFactor = 10000;  // cm-2 → m-2
inline constexpr double kAreaFactor = 1e-6;        // mm2 → m2
inline constexpr double kDivisionCount = 600;      // the integration width is the span / 600
inline constexpr double kStep = 1;                 // K per row and per inner pass
inline constexpr double kTrapezoidFactor = 0.5;

// The values every pass uses, derived once from the inputs.
struct TScanValues {
  double EJ = 0;   // activation energy (J)
  double NtM = 0;  // trap count (m-2)
  double sM = 0;   // area (m2)
  double A = 0;    // current prefactor q Nt s Vt (A)
  double h = 0;    // integration width (K)
};

// Derives the values above, then refuses temperatures that one kelvin cannot advance. Faults in
// that order, before any row.
TScanValues PrepareScan(const TTscParams& p);

// Whether To or Te lies where one kelvin can no longer advance a temperature (±2^53 and beyond).
bool BeyondStep(const TTscParams& p);

// The temperature after T, stepped as both loops step: T + 1 rounded to a double.
double NextTemperature(double T);

// −EJ / (k × T): the exponent of the Boltzmann factor at T, kept in extended precision as each
// pass computes it. Faults at T = 0.
rtl::TExtended BoltzmannExponent(double EJ, double T);
// The same one kelvin above T, with T + 1 left unrounded. Faults at T = −1.
rtl::TExtended BoltzmannExponentAbove(double EJ, double T);

// What a pass adds to the running sum: the trapezoid (b + a) × h / 2 of its row.
rtl::TExtended TrapezoidIncrement(const TScanValues& v, double a, rtl::TExtended b);

// The current of a pass at Tp once the sum has reached S.
double PassCurrent(const TTscParams& p, const TScanValues& v, double Tp, double S,
                   const TTscReportEvent& report);

// One inner pass at row temperature T and pass temperature Tp: adds the trapezoid of the row to S
// and computes the current I from the new S.
void InnerPass(const TTscParams& p, const TScanValues& v, double T, double Tp, double& S, double& I,
               const TTscReportEvent& report);

// Whether the caller asks the scan to stop.
bool CancelRequested(const TTscScanOptions& options);

// All inner passes of the row at T (Tp = To, To + 1, … while Tp ≤ T), asking for cancel between
// two passes. False when cancelled, with S and I part way through the row.
bool RowPassByPass(const TTscParams& p, const TScanValues& v, double T, double& S, double& I,
                   const TTscScanOptions& options);

// The running peak: the first row sets it, a strictly larger current moves it.
class TPeak {
public:
  TTscRow Row(double T, double I) {
    if (!set_ || rtl::Greater(I, Ipk_)) {
      set_ = true;
      Ipk_ = I;
      Tpk_ = T;
    }
    return TTscRow{T, I, Ipk_, Tpk_};
  }

private:
  bool set_ = false;
  double Ipk_ = 0;
  double Tpk_ = 0;
};

// What n passes do to the running sum when the increment c is the same on every pass:
// S ← Store(c + S), n times, with the extended sum rounded to a double each time.
struct TSumSteps {
  double S = 0;
  bool raises = false;        // a step would raise (S holds the value before that step)
  std::uint64_t literal = 0;  // steps taken one by one (for the tests and benchmarks)
};
TSumSteps AdvanceSum(rtl::TExtended c, double S, std::uint64_t n);

// How a fast scan computed its rows.
struct TScanStats {
  std::uint64_t rows = 0;
  std::uint64_t literalRows = 0;  // rows run pass by pass
  std::uint64_t sumSteps = 0;     // sum steps taken one by one inside fast rows
};

// The fast scan, counting its paths into stats (may be null). Returns as RunTscScan does.
bool RunTscScanFast(const TTscParams& p, const TTscRowEvent& onRow, const TTscScanOptions& options,
                    TScanStats* stats);

}  // namespace tsc::detail
