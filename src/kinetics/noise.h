// The noise of a measured curve, estimated from its own point-to-point scatter: each point against
// the cubic through its four neighbours (which a smooth peak follows to its fourth derivative),
// the squared misfits regressed on the intensity and the slope as σ²(I) = a² + b·I + (c·I)² +
// (δT·dI/dT)², beside the step of the values as written (step²/12); the correlation of
// neighbouring points' noise read from a fit's residuals. Qt-free.
#pragma once

#include <span>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/fitbase.h"

namespace kinetics {

// The scatter model of points (T ascending), or Poisson when every intensity is a non-negative
// whole number and the scatter is that of counting. A curve too short to show scatter (under
// 12 points) gets a proportional model of 1 %.
TNoiseModel EstimateNoise(std::span<const data::TCurvePoint> points);

// The significant digits and the least step of the values as written, from the shortest
// decimal text that reads back as each double (a file's own digits, less trailing zeros, which
// the largest over the points restores): digits 0 and step 0 for values that carry a double's
// full precision (computed, not printed).
void PrintedDigits(std::span<const data::TCurvePoint> points, int& digits, double& step);

// The step of a value as written under the noise model's digits and step (0 when it has none).
double PrintedStep(const TNoiseModel& noise, double I);

// Whether a fit's residuals (in units of σ under noise taken as white, in the order of the
// curve's points) show noise correlated between neighbours, as an instrument's filter leaves it,
// rather than a model that misses the curve: a correlation at one point's distance beyond
// chance (five of its standard deviations) that has died out a few points away, that runs along
// the whole curve (each third shows it), and that explains the residuals' excess over the white
// model there and over the whole (which the misfits against the neighbours' cubic, blind to such
// noise, estimated too small). Then sets the model's rho1 and rho2 and raises its
// noise terms (not the printed step's) to the variance the misfits did not see.
bool CorrelatedNoise(std::span<const double> residuals, TNoiseModel& noise);

// σ²(I) of a scatter model at a current I whose slope is dI/dT (for Poisson, I itself), never
// below floor.
double NoiseVariance(const TNoiseModel& noise, double I, double slope, double floor);

// σ² of each point of a curve at its level (a fit's currents at the temperatures T, ascending),
// the slope for the jitter by a central difference of the levels (one-sided at the ends): the
// weights of a fit and the residual chart's σ alike.
std::vector<double> PointVariances(const TNoiseModel& noise, std::span<const double> T,
                                   std::span<const double> levels, double floor);

// σ²(I) where the slope is not known or the curve is flat: the jitter term left out.
inline double NoiseVariance(const TNoiseModel& noise, double I, double floor) {
  return NoiseVariance(noise, I, 0, floor);
}

}  // namespace kinetics
