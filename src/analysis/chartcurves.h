// The computed curves a chart draws beside measured data of many points: a fit, its components
// and background are smooth, so the chart takes them at a bounded number of the data's
// temperatures instead of at every one. Window code: it fills the chart's series and computes
// nothing of the physics.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "data/curvefile.h"
#include "widgets/tfastlineseries.h"

// The most points a computed curve is drawn through. A picture is at most a few thousand pixels
// wide (a PNG is twice the window's size), so this leaves at least two points in each pixel
// column of the widest, where the chart keeps four per column anyway; a curve of fewer points is
// drawn through every one.
inline constexpr std::size_t kChartCurvePoints = 8192;

// The indices of count points a computed curve is drawn through: every one up to
// kChartCurvePoints, else every k-th (k the least stride that keeps at most kChartCurvePoints),
// always with the first and the last.
std::vector<std::size_t> ChartCurveIndices(std::size_t count);

// The temperatures of the points at ChartCurveIndices(points.size()).
std::vector<double> ChartCurveTemperatures(std::span<const data::TCurvePoint> points);

// The chart's points of a curve: every point, T as x and I as y.
std::vector<TChartPoint> ChartPoints(std::span<const data::TCurvePoint> points);

// Adds to series the points (T[i], I[i]) at ChartCurveIndices(min of both sizes): a computed
// curve known at every data point, drawn through a bounded number of them.
void AddComputedCurve(TFastLineSeries& series, std::span<const double> T,
                      std::span<const double> I);
