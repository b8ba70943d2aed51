// The chart's line series: ordered point storage and the finite extent of its data.
#include "widgets/tfastlineseries.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Two NaNs compare false both ways and so count as equal. A plain a < b would make NaN equal to
// every number, which breaks the strict weak ordering std::stable_sort requires.
bool TFastLineSeries::TXLess::operator()(double a, double b) const {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

TFastLineSeries::TFastLineSeries(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

void TFastLineSeries::AddXY(double x, double y) {
  const TChartPoint point{x, y};
  // Must run before push_back, while back() is still the previous last point. Adding x = 1, 3, 3
  // keeps the flag; a following 2 clears it, since 2 < 3.
  if (sorted_ && !points_.empty() && TXLess{}(x, points_.back().x)) sorted_ = false;
  points_.push_back(point);
  Extend(point);
  ++pointsVersion_;
  Changed();
}

void TFastLineSeries::AddPoints(std::span<const TChartPoint> points) {
  if (points.empty()) return;
  points_.reserve(points_.size() + points.size());
  for (const TChartPoint& point : points) {
    if (sorted_ && !points_.empty() && TXLess{}(point.x, points_.back().x)) sorted_ = false;
    points_.push_back(point);
    Extend(point);
  }
  ++pointsVersion_;
  Changed();
}

void TFastLineSeries::Extend(const TChartPoint& point) {
  const double x = point.x, y = point.y;
  // One non-finite coordinate drops the whole point: (5, inf) does not widen the x range either.
  if (!(std::isfinite(x) && std::isfinite(y))) return;
  if (!hasFinite_) {
    minX_ = maxX_ = x;
    minY_ = maxY_ = y;
    hasFinite_ = true;
  } else {
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
  }
  // Zero stands for none found yet, so y = -2, 5, 0.1 leaves 0, then 5, then 0.1.
  if (y > 0 && (minPositiveY_ == 0 || y < minPositiveY_)) minPositiveY_ = y;
}

void TFastLineSeries::Clear() {
  points_.clear();
  sorted_ = true;
  hasFinite_ = false;
  minX_ = maxX_ = minY_ = maxY_ = 0;
  minPositiveY_ = 0;
  ++pointsVersion_;
  Changed();
}

// Const because reads trigger it. It leaves pointsVersion_ alone, as the add that cleared sorted_
// already raised it.
void TFastLineSeries::SortIfNeeded() const {
  if (sorted_) return;
  std::stable_sort(points_.begin(), points_.end(),
                   [](const TChartPoint& a, const TChartPoint& b) { return TXLess{}(a.x, b.x); });
  sorted_ = true;
}

int TFastLineSeries::Count() const { return int(points_.size()); }

const TChartPoint& TFastLineSeries::Point(int index) const {
  SortIfNeeded();
  // A negative index converts to a huge size_t, so at() throws std::out_of_range for it too.
  return points_.at(std::size_t(index));
}

void TFastLineSeries::ForEachPoint(const std::function<void(const TChartPoint&)>& visit) const {
  // visit must not add or clear points, as that would invalidate the span being walked.
  for (const TChartPoint& point : Points()) visit(point);
}

std::span<const TChartPoint> TFastLineSeries::Points() const {
  SortIfNeeded();
  return points_;
}

bool TFastLineSeries::HasFinitePoints() const { return hasFinite_; }

// Raises no pointsVersion_, since the points stay the same.
void TFastLineSeries::SetSeriesColor(const QColor& colour) {
  colour_ = colour;
  Changed();
}

void TFastLineSeries::SetStyle(TSeriesStyle style) {
  style_ = style;
  Changed();
}

void TFastLineSeries::SetLineStyle(Qt::PenStyle lineStyle) {
  if (lineStyle_ == lineStyle) return;
  lineStyle_ = lineStyle;
  Changed();
}

void TFastLineSeries::SetTitle(const QString& title) {
  title_ = title;
  Changed();
}

void TFastLineSeries::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void TFastLineSeries::Changed() {
  // Calling an empty std::function would throw std::bad_function_call.
  if (onChange_) onChange_();
}

void TFastLineSeries::SetFitted(bool fitted) {
  fitted_ = fitted;
  Changed();
}
