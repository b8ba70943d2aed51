// The chart widget: line series over automatic left and bottom axes in a classic 3D frame, on a
// raised panel under a one-line title. The axes refit to the finite data at every paint.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "widgets/chartscale.h"
#include "widgets/tfastlineseries.h"

class QPainter;

class TChart : public QWidget {
  Q_OBJECT

public:
  // An empty chart (no series, empty title).
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  // Adds a series owned by the chart and returns it; its changes schedule a redraw.
  TFastLineSeries* AddSeries();
  // The series at index (in order of adding); throws std::out_of_range for a bad index.
  TFastLineSeries* Series(int index) const;
  // Number of series.
  int SeriesCount() const;

  // The one-line title centred above the plot.
  QString Title() const { return title_; }
  // Sets the title text.
  void SetTitle(const QString& title);
  // Font of the title ("ＭＳ Ｐ明朝" 9 pt, IPAPMincho where that is missing).
  QFont TitleFont() const { return titleFont_; }

  // Whether the legend (the titles of the visible series that have points and a title) is drawn in
  // the plot's top left corner; off by default.
  bool LegendVisible() const { return legendVisible_; }
  void SetLegendVisible(bool visible);
  // The legend's rectangle at the last paint (empty when none was drawn).
  QRect LegendRect() const { return legendRect_; }

  // Front plot rectangle of the last paint, in widget pixels (the axes' own lines included).
  QRect PlotRect() const { return plotRect_; }
  // Depth in pixels of the 3D frame at the last paint: the back plane is PlotRect shifted right
  // and up by it.
  int Depth3D() const { return depth_; }
  // The vertical axis of the last paint.
  const TChartScale& LeftAxis() const { return leftAxis_; }
  // The horizontal axis of the last paint.
  const TChartScale& BottomAxis() const { return bottomAxis_; }

  // A size that shows a readable plot.
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Layout();
  void DrawPanel(QPainter& painter);
  void DrawBackPlaneAndGrid(QPainter& painter);
  void DrawAxes(QPainter& painter);
  void DrawSeries(QPainter& painter);
  void DrawTitle(QPainter& painter);
  void DrawLegend(QPainter& painter);
  void DrawMarkers(QPainter& painter, const TFastLineSeries& series);

  // Pixel position of a value on each axis of the last layout.
  double MapX(double x) const;
  double MapY(double y) const;

  std::vector<std::unique_ptr<TFastLineSeries>> series_;
  QString title_;
  QFont titleFont_;
  QFont labelFont_;

  bool legendVisible_ = false;
  QRect legendRect_;
  QRect titleRect_;
  QRect plotRect_;
  int depth_ = 0;
  TChartScale leftAxis_;
  TChartScale bottomAxis_;
};
