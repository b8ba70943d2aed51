#include "analysis/analysischart.h"

#include <QContextMenuEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kinetics/deconvolution.h"

namespace {

// A press and release closer than this is a click; a horizontal move this long is a drag; a click
// this close to a start's marker takes the marker. Pixels.
constexpr double kClickSlopPx = 5;
constexpr int kDragPx = 5;
constexpr double kGrabPx = 5;

constexpr auto kMaxStarts = static_cast<std::size_t>(kinetics::kMaxComponents);

// Magenta stands apart from the component palette, the black data and the grey grid.
const QColor kStartColour(200, 0, 160);
constexpr double kTriangleHalfWidth = 5;
constexpr double kTriangleHeight = 8;

// Pale yellow multiplied into the plot: it tints the background and leaves the curves drawn over it
// as dark and crisp as before, as if the shade lay under them.
const QColor kFitRangeTint(255, 244, 190);
const QColor kFitRangeEdge(170, 140, 40);

}  // namespace

TAnalysisChart::TAnalysisChart(QWidget* parent) : TChart(parent) {
  setMouseTracking(true);
  setToolTip(
      QStringLiteral("クリック: 成分の開始温度を追加（印をクリックで削除）\n"
                     "横にドラッグ: フィット範囲を選択（ダブルクリックで解除）"));
}

void TAnalysisChart::SetStarts(std::vector<double> starts) {
  std::erase_if(starts, [](double value) { return !std::isfinite(value); });
  std::sort(starts.begin(), starts.end());
  if (starts.size() > kMaxStarts) starts.resize(kMaxStarts);
  starts_ = std::move(starts);
  update();
}

void TAnalysisChart::SetFitRange(std::optional<TRange> range) {
  if (range && !(std::isfinite(range->first) && std::isfinite(range->second))) range.reset();
  if (range && range->first > range->second) std::swap(range->first, range->second);
  fitRange_ = range;
  update();
}

void TAnalysisChart::paintEvent(QPaintEvent* event) {
  TChart::paintEvent(event);
  if (!Mapped()) return;
  QPainter painter(this);
  painter.setClipRect(PlotRect());
  // While dragging, the range being chosen replaces the one in force.
  if (dragging_ && pressPos_)
    DrawFitRange(painter, pressPos_->x(), dragToPx_);
  else if (fitRange_)
    DrawFitRange(painter, PixelOf(fitRange_->first), PixelOf(fitRange_->second));
  DrawStartMarkers(painter);
}

void TAnalysisChart::DrawFitRange(QPainter& painter, double fromPx, double toPx) const {
  const QRect plot = PlotRect();
  const double left = std::clamp(std::min(fromPx, toPx), double(plot.left()), double(plot.right()));
  const double right =
      std::clamp(std::max(fromPx, toPx), double(plot.left()), double(plot.right()));
  const QRectF shade(QPointF(left, plot.top() + 1), QPointF(right + 1, plot.bottom()));
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.fillRect(shade, kFitRangeTint);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(kFitRangeEdge, 1));
  painter.drawLine(QPointF(left + 0.5, plot.top() + 1), QPointF(left + 0.5, plot.bottom() - 1));
  painter.drawLine(QPointF(right + 0.5, plot.top() + 1), QPointF(right + 0.5, plot.bottom() - 1));
  painter.restore();
}

void TAnalysisChart::DrawStartMarkers(QPainter& painter) const {
  const QRect plot = PlotRect();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (double start : starts_) {
    // Pixel centres: a one-pixel line on x + 0.5 covers exactly column x.
    const double x = std::round(PixelOf(start)) + 0.5;
    if (!std::isfinite(x) || x < plot.left() || x > plot.right() + 1) continue;
    painter.setPen(QPen(kStartColour, 1, Qt::DashLine));
    painter.drawLine(QPointF(x, plot.top() + 1), QPointF(x, plot.bottom()));
    const double top = plot.top() + 1;
    const QPolygonF triangle({QPointF(x - kTriangleHalfWidth, top),
                              QPointF(x + kTriangleHalfWidth, top),
                              QPointF(x, top + kTriangleHeight)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStartColour);
    painter.drawPolygon(triangle);
  }
  painter.restore();
}

bool TAnalysisChart::Mapped() const {
  return LeftAxis().valid && BottomAxis().valid && PlotRect().width() > 1;
}

double TAnalysisChart::PixelOf(double value) const {
  return PlotRect().left() + BottomAxis().Fraction(value) * (PlotRect().width() - 1);
}

double TAnalysisChart::ValueAt(double px) const {
  const QRect plot = PlotRect();
  const TChartScale& axis = BottomAxis();
  const double fraction =
      (std::clamp(px, double(plot.left()), double(plot.right())) - plot.left()) /
      (plot.width() - 1);
  if (axis.logarithmic)
    return std::pow(10.0, std::log10(axis.min) + fraction * std::log10(axis.max / axis.min));
  return axis.min + fraction * (axis.max - axis.min);
}

std::optional<std::size_t> TAnalysisChart::StartNear(double px) const {
  std::optional<std::size_t> nearest;
  double nearestDistance = kGrabPx;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const double distance = std::abs(PixelOf(starts_[i]) - px);
    if (distance <= nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void TAnalysisChart::mousePressEvent(QMouseEvent* event) {
  lastClick_ = {};
  pressPos_.reset();
  // Another button pressed during a drag cancels it.
  if (std::exchange(dragging_, false)) update();
  rightPressUsed_ = false;
  const QPoint pos = event->position().toPoint();
  if (!Mapped() || !PlotRect().contains(pos)) return;
  if (event->button() == Qt::LeftButton) {
    pressPos_ = pos;
  } else if (event->button() == Qt::RightButton) {
    if (const auto index = StartNear(pos.x())) {
      RemoveStart(*index);
      rightPressUsed_ = true;
      emit StartsChanged();
    }
  }
}

void TAnalysisChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  UpdateCursor(pos);
  if (!pressPos_ || !(event->buttons() & Qt::LeftButton)) return;
  if (!dragging_ && std::abs(pos.x() - pressPos_->x()) >= kDragPx) dragging_ = true;
  if (dragging_) {
    dragToPx_ = pos.x();
    update();
  }
}

void TAnalysisChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressPos_) return;
  const QPoint press = *std::exchange(pressPos_, std::nullopt);
  const QPoint pos = event->position().toPoint();
  // The release decides, not the moves: a quick drag may arrive without any move in between.
  if (dragging_ || std::abs(pos.x() - press.x()) >= kDragPx) {
    dragging_ = false;
    FinishDrag(press.x(), pos.x());
  } else if (QLineF(press, pos).length() < kClickSlopPx) {
    Click(press.x());
  }
  update();
}

void TAnalysisChart::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the double-click in place of the second press, after the first click's release. It
  // means "clear the range", so the first click's change to the starts is taken back and the
  // second release does nothing.
  pressPos_.reset();
  dragging_ = false;
  if (event->button() != Qt::LeftButton) return;
  UndoClick(std::exchange(lastClick_, {}));
  ClearFitRange();
}

void TAnalysisChart::contextMenuEvent(QContextMenuEvent* event) {
  if (std::exchange(rightPressUsed_, false)) return;
  QMenu menu(this);
  QAction* clearRange = menu.addAction(QStringLiteral("範囲を解除"));
  clearRange->setEnabled(fitRange_.has_value());
  QAction* clearStarts = menu.addAction(QStringLiteral("開始温度をすべて削除"));
  clearStarts->setEnabled(!starts_.empty());
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == clearRange) {
    ClearFitRange();
  } else if (chosen == clearStarts && !starts_.empty()) {
    starts_.clear();
    update();
    emit StartsChanged();
  }
}

void TAnalysisChart::Click(double px) {
  if (const auto index = StartNear(px)) {
    lastClick_ = {TClickEffect::TKind::Removed, starts_[*index]};
    RemoveStart(*index);
    emit StartsChanged();
    return;
  }
  if (starts_.size() >= kMaxStarts) {
    emit StartLimitReached();
    return;
  }
  const double value = ValueAt(px);
  starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), value), value);
  lastClick_ = {TClickEffect::TKind::Added, value};
  update();
  emit StartsChanged();
}

void TAnalysisChart::FinishDrag(double fromPx, double toPx) {
  // The pixels are clamped to the plot, so the range lies within the axis range.
  const double lo = ValueAt(std::min(fromPx, toPx));
  const double hi = ValueAt(std::max(fromPx, toPx));
  // Dragged wholly beyond one end of the plot: nothing was chosen.
  if (!(lo < hi)) return;
  fitRange_ = TRange(lo, hi);
  emit FitRangeChanged();
}

void TAnalysisChart::RemoveStart(std::size_t index) {
  starts_.erase(starts_.begin() + std::ptrdiff_t(index));
  update();
}

void TAnalysisChart::UndoClick(const TClickEffect& effect) {
  if (effect.kind == TClickEffect::TKind::Added) {
    const auto found = std::find(starts_.begin(), starts_.end(), effect.value);
    if (found == starts_.end()) return;
    starts_.erase(found);
  } else if (effect.kind == TClickEffect::TKind::Removed && starts_.size() < kMaxStarts) {
    starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), effect.value), effect.value);
  } else {
    return;
  }
  update();
  emit StartsChanged();
}

void TAnalysisChart::ClearFitRange() {
  if (!fitRange_) return;
  fitRange_.reset();
  update();
  emit FitRangeChanged();
}

void TAnalysisChart::UpdateCursor(const QPoint& pos) {
  if (!Mapped() || !PlotRect().contains(pos))
    unsetCursor();
  else if (!pressPos_ && StartNear(pos.x()))
    setCursor(Qt::PointingHandCursor);
  else
    setCursor(Qt::CrossCursor);
}
