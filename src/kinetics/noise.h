// The noise of a measured curve, estimated from its own point-to-point scatter: each point against
// the cubic through its four neighbours (which a smooth peak follows to its fourth derivative),
// the squared misfits regressed on the intensity as σ²(I) = a² + b·I + (c·I)². Qt-free.
#pragma once

#include <span>

#include "data/curvefile.h"
#include "kinetics/fitbase.h"

namespace kinetics {

// The scatter model of points (T ascending), or Poisson when every intensity is a non-negative
// whole number and the scatter is that of counting. A curve too short to show scatter (under
// 12 points) gets a proportional model of 1 %.
TNoiseModel EstimateNoise(std::span<const data::TCurvePoint> points);

// σ²(I) of a scatter model (for Poisson, I itself), never below floor.
double NoiseVariance(const TNoiseModel& noise, double I, double floor);

}  // namespace kinetics
