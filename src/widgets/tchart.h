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

// The titles a picture of the chart gives its axes (the window shows none); an empty title takes
// no room.
struct TChartAxisTitles {
  QString left;    // beside the vertical axis, reading upwards
  QString bottom;  // under the horizontal axis
};

// How a chart is painted: as the window shows it (raised panel, 3D frame), or for a report (white
// background, flat frame, black axes).
enum class TChartStyle { Screen, Report };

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

  // Whether the vertical axis is base-10 logarithmic, over the positive y of the visible series;
  // points at y <= 0 are then left out of the lines and markers. Off by default.
  bool LeftAxisLogarithmic() const { return leftLogarithmic_; }
  void SetLeftAxisLogarithmic(bool logarithmic);

  // Paints the chart as the widget shows it onto painter's device, size large in the painter's
  // coordinates, with titles on the axes. What the widget reports of its last paint (PlotRect,
  // the axes, the legend) stays as it was.
  void PaintPicture(QPainter& painter, const QSize& size, const TChartAxisTitles& titles,
                    TChartStyle style = TChartStyle::Screen);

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
  // The finite data range of the visible series; the y range over positive y only when the
  // vertical axis is logarithmic. NaN bounds when there is none.
  struct TDataRange {
    double minX, maxX, minY, maxY;
  };
  TDataRange DataRange() const;

  void Layout(const QSize& size, const TChartAxisTitles& titles);
  void PaintAll(QPainter& painter);
  void DrawPanel(QPainter& painter);
  void DrawBackPlaneAndGrid(QPainter& painter);
  void DrawAxes(QPainter& painter);
  void DrawSeries(QPainter& painter);
  void DrawTitle(QPainter& painter);
  void DrawLegend(QPainter& painter);
  void DrawAxisTitles(QPainter& painter);
  void DrawMarkers(QPainter& painter, const TFastLineSeries& series);

  // Pixel position of a value on each axis of the last layout.
  double MapX(double x) const;
  double MapY(double y) const;
  // Whether a point has a place on the axes of the last layout.
  bool Plotted(const TChartPoint& point) const;

  std::vector<std::unique_ptr<TFastLineSeries>> series_;
  QString title_;
  QFont titleFont_;
  QFont labelFont_;

  bool legendVisible_ = false;
  bool leftLogarithmic_ = false;
  TChartAxisTitles axisTitles_;
  QRect frameRect_;
  QRect leftTitleRect_;
  QRect bottomTitleRect_;
  QRect legendRect_;
  QRect titleRect_;
  QRect plotRect_;
  int depth_ = 0;
  TChartScale leftAxis_;
  TChartScale bottomAxis_;
};
