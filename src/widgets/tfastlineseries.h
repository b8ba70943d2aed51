// The chart's line series: points kept in ascending x order, cheap to add at the end and in the
// middle, with the finite extent of the data at hand for the chart's automatic axes.
// A plain data object; the chart that owns it is told of every change through a callback.
#pragma once

#include <QColor>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// One point of a series. Points carry no label or colour of their own: the window plots every
// point in the series colour and shows no point labels.
struct TChartPoint {
  double x = 0;
  double y = 0;
};

// How a series is drawn: a line through its points, or a small marker at each point alone.
enum class TSeriesStyle { Line, Points };

class TFastLineSeries {
public:
  // A series that calls onChange after every change (an empty callback for none).
  explicit TFastLineSeries(std::function<void()> onChange = {});
  TFastLineSeries(const TFastLineSeries&) = delete;
  TFastLineSeries& operator=(const TFastLineSeries&) = delete;

  // Adds a point after the last point whose x is less than or equal to x (a NaN x goes last).
  // O(1) amortised; the first read after points added out of x order sorts once, O(n log n).
  void AddXY(double x, double y);
  // Adds the points in their order as AddXY would one by one, with one change for all of them.
  void AddPoints(std::span<const TChartPoint> points);
  // Removes all points.
  void Clear();
  // Number of points, non-finite ones included.
  int Count() const;
  // Point at index (0 = smallest x). O(1) once the points are in order.
  const TChartPoint& Point(int index) const;
  // Calls visit for each point in x order.
  void ForEachPoint(const std::function<void(const TChartPoint&)>& visit) const;
  // The points in x order, valid until the next change.
  std::span<const TChartPoint> Points() const;
  // Counts the changes of the points, so a drawing made of them knows when it is out of date.
  std::uint64_t PointsVersion() const { return pointsVersion_; }

  // Whether any point has a finite x and a finite y; only such points are drawn.
  bool HasFinitePoints() const;
  // Smallest and largest x / y over the points with finite x and y (0 when there are none).
  double MinX() const { return minX_; }
  double MaxX() const { return maxX_; }
  double MinY() const { return minY_; }
  double MaxY() const { return maxY_; }
  // Smallest y above zero over the points with finite x and y (0 when there is none): where a
  // logarithmic axis starts.
  double MinPositiveY() const { return minPositiveY_; }

  // Colour of the line; red by default.
  QColor SeriesColor() const { return colour_; }
  // Sets the series colour.
  void SetSeriesColor(const QColor& colour);

  // Line (the default) or markers only.
  TSeriesStyle Style() const { return style_; }
  void SetStyle(TSeriesStyle style);
  // The pattern of the line (and of its sample in the legend); solid by default.
  Qt::PenStyle LineStyle() const { return lineStyle_; }
  void SetLineStyle(Qt::PenStyle lineStyle);
  // The name the chart's legend shows for the series (empty: not in the legend).
  QString Title() const { return title_; }
  void SetTitle(const QString& title);
  // A hidden series is neither drawn nor counted for the axes; series are visible by default.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // A computed curve (a fit, a component, a background): on a logarithmic axis it does not set
  // the lower end, which follows the measured or simulated data, and is clipped below it.
  bool Fitted() const { return fitted_; }
  void SetFitted(bool fitted);

private:
  // Orders x with NaN after everything, so NaN points still have a place and the order stays
  // strict.
  struct TXLess {
    bool operator()(double a, double b) const;
  };

  void Changed();
  // Widens the finite extent by one point.
  void Extend(const TChartPoint& point);
  void SortIfNeeded() const;

  // In x order unless sorted_ is false: a point added below the last x is appended and the whole
  // sorted stably at the next read, which leaves equal x in the order they were added.
  mutable std::vector<TChartPoint> points_;
  mutable bool sorted_ = true;
  std::uint64_t pointsVersion_ = 0;
  std::function<void()> onChange_;
  QColor colour_ = QColor(Qt::red);
  TSeriesStyle style_ = TSeriesStyle::Line;
  Qt::PenStyle lineStyle_ = Qt::SolidLine;
  QString title_;
  bool visible_ = true;
  bool fitted_ = false;
  bool hasFinite_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
  double minPositiveY_ = 0;
};
