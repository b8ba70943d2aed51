/*
 * Thins long curves to a bounded number of points for drawing. ChartCurveIndices picks the
 * indices, and ChartCurveTemperatures and AddComputedCurve both take theirs from it, so for equal
 * lengths they pick the same positions; ChartPoints keeps every point.
 */
#include "analysis/chartcurves.h"

#include <algorithm>

std::vector<std::size_t> ChartCurveIndices(std::size_t count) {
  std::vector<std::size_t> indices;
  // Leaves before count - 1 can wrap around and before back() is called on an empty vector.
  if (count == 0) return indices;
  // With the last index added after the stride's own, (count - 1) / stride + 2 ≤ the most.
  const std::size_t stride = count <= kChartCurvePoints
                                 ? 1
                                 : (count - 1 + kChartCurvePoints - 3) / (kChartCurvePoints - 2);
  indices.reserve((count - 1) / stride + 2);
  for (std::size_t i = 0; i < count; i += stride) indices.push_back(i);
  // For 20000 points the stride is 3 and the loop ends at 19998, so 19999 is added and 6668
  // indices remain.
  if (indices.back() != count - 1) indices.push_back(count - 1);
  return indices;
}

std::vector<double> ChartCurveTemperatures(std::span<const data::TCurvePoint> points) {
  std::vector<double> temperatures;
  for (const std::size_t i : ChartCurveIndices(points.size())) temperatures.push_back(points[i].T);
  return temperatures;
}

std::vector<TChartPoint> ChartPoints(std::span<const data::TCurvePoint> points) {
  std::vector<TChartPoint> chartPoints;
  chartPoints.reserve(points.size());
  for (const data::TCurvePoint& p : points) chartPoints.push_back({p.T, p.I});
  return chartPoints;
}

void AddComputedCurve(TFastLineSeries& series, std::span<const double> T,
                      std::span<const double> I) {
  std::vector<TChartPoint> chartPoints;
  for (const std::size_t i : ChartCurveIndices(std::min(T.size(), I.size())))
    chartPoints.push_back({T[i], I[i]});
  series.AddPoints(chartPoints);
}
