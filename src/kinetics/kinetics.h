// Exact kinetics of thermally stimulated current: the temperature integral, the first-, second-
// and general-order currents, their exact peaks and the heating-rate method, in SI units.
// Beside the scheme of tsc, never through it: its own constants, no window code, no Qt.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "rtl/exceptions.h"
#include "tsc/tsc.h"

namespace kinetics {

// SI 2019 (exact) and CODATA 2018; the scheme keeps its own rounder values.
inline constexpr double kElementaryCharge = 1.602176634e-19;  // C
inline constexpr double kBoltzmann = 8.617333262e-5;          // eV/K

// Heating rates: kinetics works in K/s throughout; the window's and tscscan's B, and the scheme's
// TTscParams::B, are in K/min. Every crossing between the two goes through these.
inline constexpr double kSecondsPerMinute = 60;
// B [K/min] as β [K/s].
constexpr double KelvinPerSecond(double kelvinPerMinute) {
  return kelvinPerMinute / kSecondsPerMinute;
}
// The same in extended precision, for the model's ln β.
constexpr long double KelvinPerSecond(long double kelvinPerMinute) {
  return kelvinPerMinute / kSecondsPerMinute;
}
// β [K/s] as B [K/min], for a TTscParams built from a rate in K/s.
constexpr double KelvinPerMinute(double kelvinPerSecond) {
  return kelvinPerSecond * kSecondsPerMinute;
}

// Called every few thousand points of a long loop; whatever it throws ends the loop (a caller's
// cancel request). Empty: never called.
using TCheckpoint = std::function<void()>;

// Inputs the physics cannot take, refused before any row; the message names the input and its
// rule ("厳密解には 測定開始温度To > 0 K が必要です").
class EInputRefused : public rtl::Exception {
public:
  using Exception::Exception;
};

// The current falls from the start temperature on: the exact curve has no peak above To.
class ENoPeak : public rtl::Exception {
public:
  ENoPeak();
};

enum class TOrder { First, Second, General };

// What a Run does not say: the kinetic order and, for second and general order, the trap capacity.
struct TModelOptions {
  TOrder order = TOrder::First;
  double b = 1.5;                  // general order, in (1, 3]
  std::optional<double> capacity;  // trap capacity N (cm-2); Nt when absent
};

// The seven inputs of a Run as the physics reads them, derived once.
struct TModelInputs {
  double Et = 0;    // activation energy (eV)
  double Vt = 0;    // escape frequency (Hz)
  double n0 = 0;    // trapped carriers at To: Nt [cm-2] × 1e4 × s [mm2] × 1e-6
  double N = 0;     // trap capacity in carriers over the same area
  double b = 1;     // kinetic order: 1 first, 2 second, else general
  double beta = 0;  // heating rate (K/s): KelvinPerSecond(B)
  double To = 0;    // start of the scan (K)
  double Te = 0;    // end of the scan (K)
};

// Checks and converts a Run's inputs. Throws EInputRefused for To ≤ 0, Te < To, Te ≥ 2^53 K,
// B ≤ 0, Et ≤ 0, Vt ≤ 0, Nt ≤ 0, s ≤ 0, N ≤ 0, b outside (1, 3] (NaN counts as outside).
TModelInputs DeriveInputs(const tsc::TTscParams& params, const TModelOptions& options = {});

// e^x·E2(x) for x > 0, the scaled exponential integral: never overflows or underflows.
long double ScaledE2(long double x);

// ln F(T), F(T) = ∫_To^T exp(−Et/kT′) dT′ in K; −∞ when T = To. Relative error of F below 1e-12
// for Et/kT from 0 up to beyond 1e5. Needs Et > 0 and 0 < To ≤ T (not checked).
long double LogTemperatureIntegral(double Et, double To, double T);
// F(T) itself (K); 0 when it is below the double range.
double TemperatureIntegral(double Et, double To, double T);

// ln F(T) for one Et and To, with the start's share of the integral computed once: the same
// values as LogTemperatureIntegral at a fraction of its cost per temperature.
class TLogIntegral {
public:
  TLogIntegral(double Et, double To);
  long double operator()(double T) const;

private:
  long double a_ = 0;  // Et/k (K)
  double To_ = 0;
  long double logGo_ = 0;
};

// ln I along a list of temperatures with its derivatives in the model's own quantities, for a
// fitter: a = Et/k (K), ln s′ and b at fixed s′ (ln I grows with ln n0 one for one).
struct TLogCurrentSweep {
  std::vector<double> logI;        // ln(I/A)
  std::vector<double> dA;          // ∂ln I/∂a (1/K)
  std::vector<double> dLogSPrime;  // ∂ln I/∂ln s′
  std::vector<double> dB;          // ∂ln I/∂b; 0 for first order
};

struct TPeak {
  double Tm = 0;  // K
  double Im = 0;  // A
};

// The exact current of one trap level over a linear scan, I(T) = q·(−dn/dt) in amperes:
//   first order (Randall–Wilkins)   dn/dt = −Vt·n·exp(−Et/kT)
//   second order (Garlick–Gibson)   dn/dt = −(Vt/N)·n²·exp(−Et/kT)
//   general order (May–Partridge)   dn/dt = −(Vt/N^(b−1))·n^b·exp(−Et/kT), s′ = Vt·(n0/N)^(b−1)
// with n = n0 at To and T = To + β·t. Each evaluation is closed-form, O(1), independent of the
// others: a fit may evaluate it at any temperatures ≥ To (make To the first data temperature).
//
// For a fitter: LogCurrent is smooth in Et, ln Vt and ln Nt (and b, ln N) and its absolute
// error stays near 1e-15 up to well past the peak. Sweep gives ln I along a curve together with
// its analytic derivatives in a = Et/k, ln s′ and b (ln I grows with ln n0 one for one). A row
// of LogCurrent costs about 0.25 µs (first order) to 0.35 µs.
class TExactModel {
public:
  // Throws EInputRefused (see DeriveInputs).
  explicit TExactModel(const tsc::TTscParams& params, const TModelOptions& options = {});

  const TModelInputs& Inputs() const { return in_; }

  // ln(I/A) at T; −∞ when the current is below every long double. Throws EInputRefused for T < To.
  long double LogCurrent(double T) const;
  // I(T) in A; 0 below the double range. Throws EInputRefused for T < To.
  double Current(double T) const;
  // Trapped carriers left at T.
  double Carriers(double T) const;
  // ln(n(T)/n0): the share of the carriers left at T, without underflow. Throws EInputRefused
  // for T < To.
  long double LogCarriersLeft(double T) const;
  // The currents at the given temperatures, each ≥ To.
  std::vector<double> Currents(std::span<const double> temperatures) const;

  // Rows at T = To, To + 1, … ≤ Te (by repeated addition, as a Run), with the running peak as a
  // Run keeps it; whatever onRow throws ends the scan.
  void Scan(const tsc::TTscRowEvent& onRow) const;
  // The rows Scan gives, in one vector.
  std::vector<tsc::TTscRow> ScanRows() const;
  // Rows at the given temperatures (each ≥ To, e.g. those of a measured curve), with the
  // running peak as a Run keeps it.
  std::vector<tsc::TTscRow> Rows(std::span<const double> temperatures) const;

  // ln I and its derivatives at ascending temperatures (each ≥ To) in one pass. F(T) and ∂F/∂a
  // are summed interval by interval in double precision, by 5-point Gauss–Legendre on pieces
  // over which exp(−Et/kT) changes by at most a factor e^0.5 (relative error near 1e-15 per
  // piece), so ln I agrees with LogCurrent to about 1e-12 at a third of its cost.
  // Throws EInputRefused for a temperature below To or below its predecessor. checkpoint (if
  // any) is called every few thousand points or integration pieces; what it throws ends the sweep.
  void Sweep(std::span<const double> temperatures, TLogCurrentSweep& out,
             const std::function<void()>& checkpoint = {}) const;

  // Where dI/dT = 0 (wherever it lies above To, also beyond Te) and the current there.
  // Throws ENoPeak when the current falls from To on.
  TPeak ExactPeak() const;

private:
  // ln F(T), with the start's share computed once.
  long double LogIntegral(double T) const;
  // ln(1 + (b−1)·(s′/β)·F(T)) for general and second order.
  long double LogDepletion(long double logF) const;

  TModelInputs in_;
  long double a_ = 0;             // Et/k (K)
  long double logGo_ = 0;         // ln ∫_0^To exp(−Et/kT) dT
  long double logPrefactor_ = 0;  // ln(q·n0·s′) (A)
  long double logSPrime_ = 0;     // ln s′ (1/s); ln Vt for first order
  long double logBeta_ = 0;       // ln β
};

// The temperature above To where a current's logarithmic slope falls through zero: slope(T) is
// positive while the current rises (any monotone function of d ln I/dT's sign will do). Brackets
// the zero by doubling T from To and solves it by TOMS 748 to the double's precision. Throws ENoPeak
// when the slope is not positive at To or never falls below zero in the double range.
double PeakTemperature(const std::function<long double(long double)>& slope, double To);

// Rows at T = To, To + 1, … ≤ Te (by repeated addition, as a Run) of a current, with the
// running peak as a Run keeps it: the first row sets the peak, a later one moves it only with a
// strictly larger current. Whatever current or onRow throws ends the scan.
void ScanCurrents(double To, double Te, const std::function<double(double)>& current,
                  const tsc::TTscRowEvent& onRow);

// One exact peak of a heating-rate series.
struct TRatePeak {
  double beta = 0;  // K/s
  double Tm = 0;    // K
};

struct THeatingRateEstimate {
  double Et = 0;  // eV
  double Vt = 0;  // Hz
};

// Et from the slope of ln(Tm²/β) against 1/(kTm), Vt from its intercept: exact for first-order
// peaks, since βEt/(kTm²) = Vt·exp(−Et/kTm) there. Throws EInputRefused for fewer than two
// different peak temperatures, β ≤ 0 or Tm ≤ 0, a slope of zero or below from peaks that do not
// rise with the rate, and an Et or Vt that is not positive and finite.
THeatingRateEstimate HeatingRateMethod(std::span<const TRatePeak> peaks);

}  // namespace kinetics
