// The steps of the peak analysis, each usable and testable alone: the released charge, the
// largest point, the parabola's vertex, the half-maximum temperatures, Chen's peak-shape
// energies and the initial rise. Qt-free; reads curves of (T ascending, I) points only.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "data/curvefile.h"
#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"

namespace kinetics {

// The largest |I| a curve may hold, in any unit: far beyond any measured current or count, and
// far enough below the largest double that the analyses' squares and sums stay finite.
inline constexpr double kLargestCurrent = 1e100;

// Throws ECurve for an empty curve, a T or I that is not finite, |I| above kLargestCurrent, or T
// not strictly ascending; the message writes its temperatures with decimalSeparator.
void CheckCurve(std::span<const data::TCurvePoint> curve,
                const std::string& decimalSeparator = ".");

// (1/β)∫I dT in C by the trapezoid rule over all points, β in K/s. Needs a checked curve.
double ReleasedCharge(std::span<const data::TCurvePoint> curve, double beta);

// The index of the first point with the largest current (a later equal one does not count).
// Needs a curve that is not empty.
std::size_t LargestPoint(std::span<const data::TCurvePoint> curve);

// Why the largest point at top gives no peak (kNoPeakInRange at either end, or no positive
// current); empty when it does.
std::string NoPeakReason(std::span<const data::TCurvePoint> curve, std::size_t top);

// Vertex (Tm, Im) of the parabola through three points in ascending T whose middle one is
// strictly above the left one and not below the right one: the vertex lies between the outer two.
TPeak ParabolaVertex(const data::TCurvePoint& left, const data::TCurvePoint& mid,
                     const data::TCurvePoint& right);

struct THalfMaxima {
  TFigure T1;  // K, below the peak
  TFigure T2;  // K, above it
};

// Where the current, walking out from the point top, first falls to Im/2 or below on each side,
// linear between points; a side that never gets there is missing with its reason.
THalfMaxima HalfMaxima(std::span<const data::TCurvePoint> curve, std::size_t top, double Im);

struct TChenEnergies {
  double FWHM = 0;    // K, ω = T2 − T1
  double muG = 0;     // (T2 − Tm)/ω
  double ETau = 0;    // eV, from τ = Tm − T1
  double EDelta = 0;  // eV, from δ = T2 − Tm
  double EOmega = 0;  // eV, from ω
};

// Chen's peak-shape energies E = c·kTm²/x − b·2kTm for x = τ, δ, ω, with his constants c and b
// interpolated linearly in μg from first order (μg = 0.42) to second (0.52). Needs T1 < Tm < T2.
TChenEnergies ChenEnergies(double Tm, double T1, double T2);

// The initial-rise energy (eV): the slope of ln I against −1/(kT) over the points before top
// with 0 < I ≤ Im/10; missing, with the count, for fewer than three such points.
TFigure InitialRise(std::span<const data::TCurvePoint> curve, std::size_t top, double Im);

// The initial rise over the same points with the first-order depletion of the peak at Tm added
// to ln I (FirstOrderDepletion), so that the carriers already released up to Im/10 no longer
// bend the line: the plain slope is about 1 % low there, this one exact on a first-order peak.
TFigure DepletedInitialRise(std::span<const data::TCurvePoint> curve, std::size_t top, double Tm,
                            double Im);

}  // namespace kinetics
