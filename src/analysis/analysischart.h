// The analysis window's chart: a TChart on which the user places the components' starting
// temperatures by clicking and chooses the fit range by dragging. It uses TChart's public interface
// only, and its overlays never reach the pictures PaintPicture paints.
#pragma once

#include <QPoint>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/tchart.h"

class QContextMenuEvent;
class QMouseEvent;

class TAnalysisChart : public TChart {
  Q_OBJECT

public:
  // A fit range [lo, hi] in temperature (data units of the horizontal axis), lo <= hi.
  using TRange = std::pair<double, double>;

  // An empty chart with no starts and no fit range.
  explicit TAnalysisChart(QWidget* parent = nullptr);

  // The starting temperatures, ascending.
  std::vector<double> Starts() const { return starts_; }
  // Replaces the starts without emitting StartsChanged: non-finite values are dropped, the rest
  // sorted and, beyond the most a fit takes, only the lowest kept.
  void SetStarts(std::vector<double> starts);

  // The fit range, or none when the whole curve is fitted.
  std::optional<TRange> FitRange() const { return fitRange_; }
  // Replaces the fit range without emitting FitRangeChanged; reversed bounds are swapped and a
  // range with a non-finite bound counts as none.
  void SetFitRange(std::optional<TRange> range);

signals:
  // The user added or removed a start.
  void StartsChanged();
  // The user clicked for one more start while the chart already held as many as a fit takes.
  void StartLimitReached();
  // The user dragged a new fit range or cleared it.
  void FitRangeChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // What a left click did to the starts, so that the first click of a double-click can be taken
  // back.
  struct TClickEffect {
    enum class TKind { None, Added, Removed } kind = TKind::None;
    double value = 0;
  };

  void DrawFitRange(QPainter& painter, double fromPx, double toPx) const;
  void DrawStartMarkers(QPainter& painter) const;

  // Whether the last paint left axes on which pixels and temperatures convert.
  bool Mapped() const;
  // Horizontal pixel of a temperature on the last paint's axes (not finite off a log axis).
  double PixelOf(double value) const;
  // Temperature at a horizontal pixel, the pixel first clamped to the plot.
  double ValueAt(double px) const;
  // Index of the start whose marker lies within the grab distance of px, if any.
  std::optional<std::size_t> StartNear(double px) const;

  void Click(double px);
  void FinishDrag(double fromPx, double toPx);
  void RemoveStart(std::size_t index);
  void UndoClick(const TClickEffect& effect);
  void ClearFitRange();
  void UpdateCursor(const QPoint& pos);

  std::vector<double> starts_;
  std::optional<TRange> fitRange_;

  // The press that may become a click or a drag; none after a double-click took it over.
  std::optional<QPoint> pressPos_;
  bool dragging_ = false;
  double dragToPx_ = 0;
  // Set when a right press removed a marker, so the context menu that follows it stays shut.
  bool rightPressUsed_ = false;
  // The effect of the last click, until the next press.
  TClickEffect lastClick_;
};
