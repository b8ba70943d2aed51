// The chart's line series: ordered point storage and the finite extent of its data.
#include "widgets/tfastlineseries.h"

#include <cmath>
#include <utility>

// A plain a < b is false both ways round whenever one side is NaN, which would make NaN equivalent
// to every number and break the ordering the multimap relies on. Here two NaNs are equivalent to
// each other only, and any number, infinity included, comes before them.
bool TFastLineSeries::TXLess::operator()(double a, double b) const {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

TFastLineSeries::TFastLineSeries(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

void TFastLineSeries::AddXY(double x, double y) {
  TChartPoint point{x, y};
  // A multimap puts a new key after the keys equal to it, which is the order wanted for repeated
  // temperatures; at the end (the usual case) the hint makes the insertion constant time.
  if (points_.empty() || !TXLess{}(x, points_.rbegin()->first)) {
    points_.emplace_hint(points_.end(), x, std::move(point));
  } else {
    points_.emplace(x, std::move(point));
  }

  // A point with one non-finite coordinate is stored and counted but moves no bound. Adding (1,
  // -2) and then (3, 5) gives y bounds of -2 and 5 and a smallest positive y of 5.
  if (std::isfinite(x) && std::isfinite(y)) {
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
    // Zero can stand for "none yet" because only y above zero is ever stored here.
    if (y > 0 && (minPositiveY_ == 0 || y < minPositiveY_)) minPositiveY_ = y;
  }
  // Marked before Changed(), so a callback that calls Point() already gets a rebuilt index.
  indexStale_ = true;
  Changed();
}

void TFastLineSeries::Clear() {
  points_.clear();
  hasFinite_ = false;
  minX_ = maxX_ = minY_ = maxY_ = 0;
  minPositiveY_ = 0;
  // The pointers in the index refer to the nodes just destroyed; an empty index matches the empty
  // map, so it needs no rebuild.
  index_.clear();
  indexStale_ = false;
  Changed();
}

int TFastLineSeries::Count() const { return int(points_.size()); }

const TChartPoint& TFastLineSeries::Point(int index) const {
  if (indexStale_) {
    index_.clear();
    index_.reserve(points_.size());
    for (const auto& entry : points_) index_.push_back(&entry.second);
    indexStale_ = false;
  }
  // A negative index turns into a huge std::size_t, so at() throws std::out_of_range for it as for
  // one past the end.
  return *index_.at(std::size_t(index));
}

void TFastLineSeries::ForEachPoint(const std::function<void(const TChartPoint&)>& visit) const {
  for (const auto& entry : points_) visit(entry.second);
}

bool TFastLineSeries::HasFinitePoints() const { return hasFinite_; }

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
  // Calling an empty std::function would throw, and a series may be made without a callback.
  if (onChange_) onChange_();
}

void TFastLineSeries::SetFitted(bool fitted) {
  fitted_ = fitted;
  Changed();
}
