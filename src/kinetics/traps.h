// Several independent trap levels in one sample: their summed current over a temperature program
// of linear heatings with instant cooling between them, and the thermal-cleaning (Tm–Tstop)
// experiment. Each trap keeps the exact closed forms of TExactModel; no ODE solver, no Qt.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/kinetics.h"
#include "tsc/tsc.h"

namespace kinetics {

// One trap level. Its order, b and capacity N (Nt when absent) are those of TModelOptions.
struct TTrap {
  double Et = 0;  // eV
  double Vt = 0;  // Hz
  double Nt = 0;  // cm-2, trapped at the start of the program
  TModelOptions model;
};

// The form's own trap (Et, Vt, Nt of scan, first order) followed by the extra traps, in order.
std::vector<TTrap> AllTraps(const tsc::TTscParams& scan, std::span<const TTrap> extra);

// One linear heating from `from` to `to` (K) at B K/min. Unlike kinetics' own options this keeps
// the scheme's unit: a heating is a piece of a TTscParams scan and its B goes into each trap's
// TTscParams unchanged, where a round trip through K/s would move the last bit of B for about
// one rate in twenty.
struct THeating {
  double from = 0;
  double to = 0;
  double B = 0;
};

// The traps of one sample, checked once: they share the area s, the rate B and the range To–Te
// of scan (whose own Et, Vt and Nt are not read).
class TTrapSet {
public:
  // Throws EInputRefused for what DeriveInputs refuses; with more than one trap the message of a
  // trap's own input starts with the trap's place ("2番目のトラップ: "). Needs at least one trap.
  TTrapSet(const tsc::TTscParams& scan, std::vector<TTrap> traps);

  const tsc::TTscParams& Scan() const { return scan_; }
  const std::vector<TTrap>& Traps() const { return traps_; }
  std::size_t Count() const { return traps_.size(); }
  // The single-trap inputs of trap k: the scan with the trap's Et, Vt and Nt.
  tsc::TTscParams TrapParams(std::size_t k) const;

private:
  tsc::TTscParams scan_;
  std::vector<TTrap> traps_;
};

// One heating of a trap set that starts with each trap holding n_k = n0_k·e^fill_k carriers
// (fill 0: full, −∞: empty). Each trap's current is its exact closed form with n_k in place
// of n0 and the temperature integral taken from the heating's start.
class THeatingSegment {
public:
  // Throws EInputRefused for a heating that DeriveInputs refuses as a scan (from ≤ 0, to < from,
  // B ≤ 0).
  THeatingSegment(const TTrapSet& traps, const THeating& heating,
                  std::span<const long double> logFill);

  const THeating& Heating() const { return heating_; }
  // The summed current (A) at T, from ≤ T; the traps' currents added in their order.
  double Current(double T) const;
  // Each trap's current (A) at T.
  std::vector<double> Currents(double T) const;
  // ln(n_k/n0_k) of each trap after heating to T; −∞ for an empty trap.
  std::vector<long double> LogFillAt(double T) const;

  // Rows at T = from, from + 1, … ≤ to, as a Run gives them, with each trap's current beside the
  // row (empty unless asked); whatever onRow throws ends the scan.
  using TRowEvent = std::function<void(const tsc::TTscRow& row, std::span<const double> parts)>;
  void Scan(const TRowEvent& onRow, bool withParts) const;

private:
  THeating heating_;
  std::vector<long double> startFill_;
  std::vector<std::optional<TExactModel>> models_;  // none for an empty trap
};

// The heatings of a program in order, each started with what the heatings before it left. Cooling
// between two heatings is instant and empties nothing, so a heating may start at or below the
// end of the one before (continuing, or after cooling), never above it.
// Throws EInputRefused for a heating that starts above the previous end, or one a scan refuses.
std::vector<THeatingSegment> HeatingProgram(const TTrapSet& traps,
                                            std::span<const THeating> heatings);

// The exact currents (A) of several traps heated once from full, at a list of temperatures.
struct TTrapCurves {
  std::vector<double> T;                   // K
  std::vector<double> total;               // the traps' currents added in their order
  std::vector<std::vector<double>> parts;  // one per trap, in the trap set's order
};

// The traps of AllTraps(scan, extra) heated once over To..Te of the scan, at the rows of a Run
// (To, To + 1, … ≤ Te). Throws EInputRefused (naming the trap) for a trap or a scan the physics
// refuses.
TTrapCurves ExactTrapCurves(const tsc::TTscParams& scan, std::span<const TTrap> extra);

// The first peak of a heating: the lowest-temperature maximum of its continuous current with
// dI/dT = 0 whose current is at least 1 % of the heating's largest current.
struct TFirstPeak {
  std::optional<double> Tm;     // K, to 1e-5 K or better
  std::optional<double> Im;     // A
  std::optional<double> ERise;  // eV, initial rise of the peak's own rows
};

// Samples the heating at the rows of a Run (from, from + 1, … and its end), brackets every
// local maximum between rows and refines it by Brent's method. The initial-rise energy follows
// the peak analysis's rule (rows before the peak with 0 < I ≤ Im/10), over the rows from the
// valley before the peak, so that what is left of an emptied lower trap does not enter it.
// checkpoint (if any) is called every few thousand rows; what it throws ends the search.
TFirstPeak FirstPeak(const THeatingSegment& heating, const TCheckpoint& checkpoint = {});

// One step of thermal cleaning: heat To → Tstop, cool to To, heat To → Te; the second heating's
// first peak.
struct TCleaningStep {
  double Tstop = 0;
  TFirstPeak peak;
};

struct TCleaningRange {
  double from = 0;  // K
  double to = 0;    // K
  double step = 0;  // K
};

inline constexpr std::size_t kMaxCleaningSteps = 10000;
// The most rows one heating of a series (To to Te by 1 K) and all its heatings together may go
// through: some ten seconds of work, refused before any of it by every front end.
inline constexpr double kMaxCleaningHeatingRows = 1e6;
inline constexpr double kMaxCleaningRows = 1e7;

// The range offered first: Tstop from To + 20 K to Te − 20 K in steps of 5 K, so that the first
// step already heats a little and the last still leaves a part of the scan to show a peak.
TCleaningRange DefaultCleaningRange(const tsc::TTscParams& scan);

// Tstop = from, from + step, … ≤ to (each from + k·step, so that errors do not add up).
// Throws EInputRefused for from or to outside [To, Te], from > to, step ≤ 0 or more than
// kMaxCleaningSteps values.
std::vector<double> StopTemperatures(const TCleaningRange& range, double To, double Te);

// The step at one Tstop in [To, Te], on its own; checkpoint as FirstPeak's.
TCleaningStep CleaningStep(const TTrapSet& traps, double Tstop, const TCheckpoint& checkpoint = {});

// Below this share of the series' first peak current a step has no peak: once the cleaning has
// emptied the traps, what the closed forms leave of them (1e-34 A down to the subnormals) still
// has a maximum, but none that a measurement could show.
inline constexpr double kCleaningEmptiedShare = 1e-9;

// The steps of one Tm–Tstop series, taken in order: each is CleaningStep's, except that a step
// whose peak current is below kCleaningEmptiedShare of the first step's has no peak (no Tm, Im
// or ERise). When the first step has no peak, the later ones keep theirs.
class TCleaningSeries {
public:
  explicit TCleaningSeries(const TTrapSet& traps) : traps_(traps) {}

  TCleaningStep Step(double Tstop, const TCheckpoint& checkpoint = {});

private:
  const TTrapSet& traps_;
  bool started_ = false;
  std::optional<double> firstIm_;
};

// The Tm–Tstop series over the range as TCleaningSeries takes it, each step to onStep as it is
// done; whatever onStep or checkpoint (called every few thousand rows of a step) throws ends
// the series. Throws as StopTemperatures.
void ThermalCleaning(const TTrapSet& traps, const TCleaningRange& range,
                     const std::function<void(const TCleaningStep&)>& onStep,
                     const TCheckpoint& checkpoint = {});

}  // namespace kinetics
