// Peak analysis of any sampled TSC curve (a Run, an exact model, a measured file): peak, half
// widths, symmetry, Chen's and the initial-rise energies, released charge. Qt-free; reads points
// (T ascending, I), the same type a measured file gives, nothing else.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "data/curvefile.h"
#include "kinetics/kinetics.h"
#include "rtl/exceptions.h"
#include "tsc/tsc.h"

namespace kinetics {

// A curve the analysis cannot read: no rows, a temperature or current that is not a finite
// number, temperatures not strictly ascending.
class ECurve : public rtl::Exception {
public:
  using Exception::Exception;
};

// One figure of the analysis: its value, or why it cannot be formed.
struct TFigure {
  std::optional<double> value;
  std::string missing;  // the reason, when value is empty
};

struct TPeakAnalysis {
  // Empty when the curve has a peak inside its range; else the reason, and every figure from Tm
  // to E_rise is missing with it.
  std::string noPeak;
  TFigure Tm;    // K, vertex of the parabola through the largest row and its neighbours
  TFigure Im;    // A, the parabola's value there
  TFigure T1;    // K, where the curve crosses Im/2 below Tm (linear between rows)
  TFigure T2;    // K, the same above Tm
  TFigure FWHM;  // K, T2 − T1
  TFigure muG;   // symmetry factor (T2 − Tm)/(T2 − T1)
  // eV, the peak-shape energies from τ = Tm − T1, δ = T2 − Tm and ω = T2 − T1: each the energy
  // of the exact first-order peak of that width, with Chen's step in μg (ShapeEnergies).
  TFigure ETau;
  TFigure EDelta;
  TFigure EOmega;
  // eV, initial rise: ln I plus the first-order depletion against 1/(kT) over the rising rows
  // with 0 < I ≤ Im/10 (DepletedInitialRise).
  TFigure ERise;
  TFigure Q;       // C, (1/β)∫I dT by the trapezoid rule over all rows
  TFigure carriers;  // Q/q
};

// The figures in the order they are reported, with their names and units.
struct TFigureField {
  std::string_view name;  // "Tm", "mu_g", "E_tau", …
  std::string_view unit;  // "K", "A", "eV", "C", "" for pure numbers
  TFigure TPeakAnalysis::*member;
};

inline constexpr std::array<TFigureField, 12> kFigureFields{{
    {"Tm", "K", &TPeakAnalysis::Tm},
    {"Im", "A", &TPeakAnalysis::Im},
    {"T1", "K", &TPeakAnalysis::T1},
    {"T2", "K", &TPeakAnalysis::T2},
    {"FWHM", "K", &TPeakAnalysis::FWHM},
    {"mu_g", "", &TPeakAnalysis::muG},
    {"E_tau", "eV", &TPeakAnalysis::ETau},
    {"E_delta", "eV", &TPeakAnalysis::EDelta},
    {"E_omega", "eV", &TPeakAnalysis::EOmega},
    {"E_rise", "eV", &TPeakAnalysis::ERise},
    {"Q", "C", &TPeakAnalysis::Q},
    {"carriers", "", &TPeakAnalysis::carriers},
}};

// "ピークが測定範囲内にありません": the largest row is the first or the last one.
inline constexpr std::string_view kNoPeakInRange = "ピークが測定範囲内にありません";

// A shape energy that no first-order peak of kLeastShapeU ≤ Et/kTm ≤ kMostShapeU reads the same
// (peakshape.h): a peak far broader, narrower or more lopsided than any trap's, such as a sum of
// overlapping peaks whose Chen reading of δ is negative.
inline constexpr std::string_view kNoFirstOrderWidth =
    "ピークの幅と対称因子 μg が Et/kTm = 3 から 10000 のどの 1 次のピークとも合いません (広すぎ"
    "る、狭すぎる、または非対称すぎるピークです)";

// Analyses a curve scanned at beta K/s (KelvinPerSecond(B) for a Run).
// Throws ECurve for a curve it cannot read, its numbers written with decimalSeparator (the
// caller's; the analysis reads no process-wide setting), EInputRefused for beta ≤ 0. A curve
// without a peak in range is no error: noPeak says so, Q and carriers are still given.
TPeakAnalysis AnalyzePeak(std::span<const data::TCurvePoint> curve, double beta,
                          const std::string& decimalSeparator = ".");

// The analysis of an exact model's rows with the model's own peak in place of the rows': Tm and Im
// at the model's maximum (peak, where dI/dT = 0), T1 and T2 where current(T) crosses Im/2 (solved
// on the current near the rows' estimates), and FWHM, μg and the shape energies from them. Only
// where the rows gave those figures and the maximum lies within them (To..Te); E_rise, Q and the
// carriers stay the rows'.
void TakeExactPeak(TPeakAnalysis& analysis, const std::function<double(double)>& current,
                   const TPeak& peak, double To, double Te);

// The (T, I) of each row of a scan (a Run's or an exact model's), for the analysis.
std::vector<data::TCurvePoint> CurveOf(std::span<const tsc::TTscRow> rows);

}  // namespace kinetics
