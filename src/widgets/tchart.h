// The chart widget: line series over automatic left and bottom axes in a classic 3D frame, on a
// raised panel under a one-line title, with a legend beside the plot. The axes refit to the
// finite data at every paint. Depends on Qt's widgets and rtl only.
#pragma once

#include <QFont>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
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
  // a column right of the plot, which narrows to make room; off by default. Many entries wrap
  // into more columns and, where the height is short, a smaller font.
  bool LegendVisible() const { return legendVisible_; }
  void SetLegendVisible(bool visible);
  // The legend's rectangle at the last paint (empty when none was drawn).
  QRect LegendRect() const { return legend_.rect; }

  // Whether the vertical axis is base-10 logarithmic, over the positive y of the visible series;
  // points at y <= 0 are then left out of the lines and markers. Its lower end lies a decade
  // under the smallest positive y of the visible series that are not Fitted() (of the fitted
  // ones when there are no others); fitted curves below it are cut at the plot's edge. Off by
  // default.
  bool LeftAxisLogarithmic() const { return leftLogarithmic_; }
  void SetLeftAxisLogarithmic(bool logarithmic);
  // The least span of a linear vertical axis, in y units: a narrower data range is widened to it
  // about its centre, so a nearly flat curve looks flat. 0 (the default) for none.
  double LeftAxisMinimumSpan() const { return leftMinimumSpan_; }
  void SetLeftAxisMinimumSpan(double span);

  // Paints the chart onto painter's device, size large in the painter's coordinates, with titles
  // on the axes: as the widget shows it (Screen), or for a report (Report: white background, flat
  // frame without depth, black axes and labels, the series as on screen). What the widget reports
  // of its last paint (PlotRect, the axes, the legend) stays as it was.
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
  // The range the axes are scaled to: the data range with y reaching a decade under the smallest
  // positive y on a log axis, or widened to the minimum span about its centre on a linear one.
  TDataRange AxisRange() const;

  // Where the legend goes and how its entries are laid out, from the last layout.
  struct TLegendLayout {
    QRect rect;         // empty when no legend is drawn
    QFont font;         // the label font, or a smaller one when rows are short of room
    int rowHeight = 0;  // height of one entry
    int rows = 0;       // entries per column; the columns fill top to bottom, left to right
    int columnWidth = 0;
  };
  // The series the legend names: visible, with points and a title, in order of adding.
  std::vector<const TFastLineSeries*> LegendEntries() const;
  // Lays the legend out right-aligned at right, from top down to at most bottom, preferably no
  // wider than maxWidth.
  TLegendLayout LayoutLegend(int right, int top, int bottom, int maxWidth) const;

  void Layout(const QSize& size, const TChartAxisTitles& titles, TChartStyle style);
  void PaintAll(QPainter& painter);
  void DrawPanel(QPainter& painter);
  void DrawBackPlaneAndGrid(QPainter& painter);
  void DrawAxes(QPainter& painter);
  void DrawSeries(QPainter& painter);
  void DrawTitle(QPainter& painter);
  void DrawLegend(QPainter& painter);
  void DrawAxisTitles(QPainter& painter);
  // The markers of the series at index.
  void DrawMarkers(QPainter& painter, std::size_t index);

  // What a series' points become on the axes of a layout: the decimated polyline of a line, the
  // marker centres of a markers series. Kept per series while neither its points nor the axes
  // and plot change, so that a repaint (a drag over the plot, a window uncovered) does not walk
  // every point again.
  struct TSeriesDrawing {
    std::uint64_t version = 0;
    bool valid = false;
    TSeriesStyle style = TSeriesStyle::Line;
    QRect plot;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool yLogarithmic = false;
    bool opaque = true;  // of the series colour: whether markers may merge across the series
    QPolygonF polyline;
    QPolygon markers;
  };
  // The drawing of the series at index for the current layout, made anew when out of date.
  const TSeriesDrawing& Drawing(std::size_t index);
  QPolygonF Polyline(const TFastLineSeries& series) const;
  QPolygon MarkerCentres(const TFastLineSeries& series) const;

  // Pixel position of a value on each axis of the last layout.
  double MapX(double x) const;
  double MapY(double y) const;
  // Whether a point has a place on the axes of the last layout.
  bool Plotted(const TChartPoint& point) const;

  std::vector<std::unique_ptr<TFastLineSeries>> series_;
  std::vector<TSeriesDrawing> drawings_;  // one per series, in the same order
  QString title_;
  QFont titleFont_;
  QFont labelFont_;

  bool legendVisible_ = false;
  bool leftLogarithmic_ = false;
  double leftMinimumSpan_ = 0;
  TChartStyle style_ = TChartStyle::Screen;  // of the paint under way
  TChartAxisTitles axisTitles_;
  QRect frameRect_;
  QRect leftTitleRect_;
  QRect bottomTitleRect_;
  TLegendLayout legend_;
  QRect titleRect_;
  QRect plotRect_;
  int depth_ = 0;
  TChartScale leftAxis_;
  TChartScale bottomAxis_;
};
