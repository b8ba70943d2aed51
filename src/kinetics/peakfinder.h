// Candidate peaks of a measured curve, for starting a fit without the user: the curve smoothed
// by local quadratics, its peaks and shoulders where the second derivative has a negative
// minimum, each with the activation energy the width of that minimum suggests. Qt-free.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/kinetics.h"

namespace kinetics {

// The smoothed curve at each point: value and first and second derivatives in T.
struct TSmoothedPoint {
  double T = 0;
  double I = 0;
  double slope = 0;      // dI/dT
  double curvature = 0;  // d²I/dT²
};

// Local quadratic least squares over a window of halfWidth points on each side (fewer at the
// ends), on any spacing of T, in time linear in the points whatever the window.
// points must hold at least three points, T ascending.
std::vector<TSmoothedPoint> SmoothCurve(std::span<const data::TCurvePoint> points,
                                        std::size_t halfWidth, const TCheckpoint& checkpoint = {});

// One place where the curve looks like a peak or a shoulder.
struct TPeakCandidate {
  double T = 0;         // K, where the second derivative has its minimum
  double I = 0;         // the smoothed current there
  // eV, from the width σ of the well of the second derivative around T (a peak's inflection
  // points lie about σ = kT²/Et on either side of it): Et = kT²/σ. A well without an edge on
  // either side falls back to the curvature (EnergyFromCurvature); a well narrower than a
  // quarter of the smoothing width takes the median Et/T² of the resolved candidates at its
  // own T. Clamped to [0.05, 5] eV.
  double Et = 0;
  double strength = 0;  // −I″·w², w the smoothing width (K): ranks peaks and shoulders alike
};

// The candidates of a curve, strongest first: negative minima of the smoothed second
// derivative where the smoothed current is at least 1 % of its largest value, merged when
// closer than the smoothing width. Empty when the curve has none (flat, monotonic).
std::vector<TPeakCandidate> FindPeakCandidates(std::span<const data::TCurvePoint> points,
                                               const TCheckpoint& checkpoint = {});

// The candidates of a curve from its smoothed form, for the residuals of a fit as well.
std::vector<TPeakCandidate> CandidatesOf(std::span<const TSmoothedPoint> smoothed,
                                         double smoothingWidth, const TCheckpoint& checkpoint = {});

// The half width (points) FindPeakCandidates smooths with: 2 % of the points, at least 2.
std::size_t SmoothingHalfWidth(std::size_t pointCount);
// That smoothing's width in K: the mean spacing times the window. points: at least two.
double SmoothingWidth(std::span<const data::TCurvePoint> points);

// Et (eV) of a first-order peak at T from the curvature there: ln I has the second derivative
// −(u² + 2u/T) at the maximum, u = Et/(kT²), and I″/I equals it where I′ = 0. Clamped to
// [0.05, 5] eV, the span of real trap levels; 0.05 where the curve is not curved down.
double EnergyFromCurvature(double T, double I, double curvature);

}  // namespace kinetics
