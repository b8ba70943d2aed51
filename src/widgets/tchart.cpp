// The chart widget: layout of title, axes, 3D frame and legend, and the painting of each part.
#include "widgets/tchart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

constexpr int kMargin = 6;            // between the bevel and the contents, and around the title
constexpr int kTickLength = 4;        // outer tick marks of both axes
constexpr int kMinorTickLength = 2;   // the unlabelled ticks between them
constexpr int kLabelGap = 2;          // between a tick mark and its label
constexpr double kDepthRatio = 0.15;  // 3D depth as a share of the plot area's smaller side
constexpr double kMinBottomSpacingPx = 40;
constexpr int kMarkerHalf = 2;     // a marker is a square of 2 × 2 + 1 pixels
constexpr int kLegendGap = 8;      // between the plot (its back plane included) and the legend
constexpr int kLegendPadding = 4;  // inside the legend box, and between its columns
constexpr int kLegendSample = 18;  // length of the line sample before each title
// The legend's font shrinks down to this pixel size before it takes more than its share of the
// width; below it the titles stop being readable.
constexpr int kMinLegendPixelSize = 8;
constexpr double kLegendWidthShare = 0.5;  // of the width inside the panel
// A curve far off the axis (a fitted tail at 1E-300 on a log axis) maps to pixel positions of
// millions; clamped to this distance beyond the plot, it crosses the plot's edge within a
// hundredth of a pixel of where it would, and the paint engine never sees a huge coordinate.
constexpr double kFarOffPlotPx = 1e6;

QFont MinchoFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")});
  return font;
}

// Builds one polyline with at most four vertices per pixel column: where it enters the column,
// its lowest and highest point there, and where it leaves. Drawn aliased, that covers the same
// pixels as the full polyline, however many points share a column.
class TColumnDecimator {
public:
  void Add(int column, double y) {
    if (open_ && column == column_) {
      last_ = y;
      low_ = std::min(low_, y);
      high_ = std::max(high_, y);
      return;
    }
    Flush();
    open_ = true;
    column_ = column;
    first_ = last_ = low_ = high_ = y;
  }

  // The finished polyline; the decimator starts empty afterwards.
  QPolygonF Take() {
    Flush();
    QPolygonF result;
    result.swap(polyline_);
    return result;
  }

private:
  void Flush() {
    if (!open_) return;
    for (double y : {first_, low_, high_, last_}) {
      const QPointF vertex(column_, y);
      if (polyline_.isEmpty() || polyline_.back() != vertex) polyline_.append(vertex);
    }
    open_ = false;
  }

  QPolygonF polyline_;
  bool open_ = false;
  int column_ = 0;
  double first_ = 0, last_ = 0, low_ = 0, high_ = 0;
};

// TChart's MapX and MapY of one layout for many points: the same pixels, with the axes'
// logarithms taken once instead of at every point.
class TPixelMap {
public:
  TPixelMap(const QRect& plot, const TChartScale& bottomAxis, const TChartScale& leftAxis)
      : xFraction_(bottomAxis),
        yFraction_(leftAxis),
        left_(plot.left()),
        xScale_(plot.width() - 1),
        bottom_(plot.bottom()),
        yScale_(plot.height() - 1),
        lowest_(plot.top() - kFarOffPlotPx),
        highest_(plot.bottom() + kFarOffPlotPx) {}
  double X(double x) const { return left_ + xFraction_(x) * xScale_; }
  double Y(double y) const {
    return std::clamp(bottom_ - yFraction_(y) * yScale_, lowest_, highest_);
  }

private:
  TScaleFraction xFraction_, yFraction_;
  double left_, xScale_, bottom_, yScale_, lowest_, highest_;
};

void DrawPolyline(QPainter& painter, const QPolygonF& polyline, const QColor& colour,
                  Qt::PenStyle lineStyle) {
  painter.setPen(QPen(colour, 1, lineStyle));
  if (polyline.size() == 1) {
    painter.drawPoint(polyline.front());
  } else if (polyline.size() > 1) {
    painter.drawPolyline(polyline);
  }
}

}  // namespace

TChart::TChart(QWidget* parent)
    : QWidget(parent), titleFont_(MinchoFont()), labelFont_(MinchoFont()) {
  titleFont_.setPointSize(9);
  labelFont_.setPixelSize(12);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the panel covers every pixel
}

TChart::~TChart() = default;

TFastLineSeries* TChart::AddSeries() {
  series_.push_back(std::make_unique<TFastLineSeries>([this] { update(); }));
  drawings_.emplace_back();
  update();
  return series_.back().get();
}

TFastLineSeries* TChart::Series(int index) const { return series_.at(std::size_t(index)).get(); }

int TChart::SeriesCount() const { return int(series_.size()); }

void TChart::SetLegendVisible(bool visible) {
  legendVisible_ = visible;
  update();
}

void TChart::SetTitle(const QString& title) {
  title_ = title;
  update();
}

QSize TChart::sizeHint() const { return {400, 260}; }

void TChart::SetLeftAxisLogarithmic(bool logarithmic) {
  leftLogarithmic_ = logarithmic;
  update();
}

void TChart::SetLeftAxisMinimumSpan(double span) {
  leftMinimumSpan_ = span;
  update();
}

void TChart::paintEvent(QPaintEvent*) {
  Layout(size(), {}, TChartStyle::Screen);
  QPainter painter(this);
  PaintAll(painter);
}

void TChart::PaintPicture(QPainter& painter, const QSize& size, const TChartAxisTitles& titles,
                          TChartStyle style) {
  // The widget goes on reporting the layout of its own last paint, not the picture's.
  const auto shown = std::tuple(frameRect_, titleRect_, plotRect_, depth_, leftAxis_, bottomAxis_,
                                legend_, leftTitleRect_, bottomTitleRect_, axisTitles_, style_);
  Layout(size, titles, style);
  PaintAll(painter);
  std::tie(frameRect_, titleRect_, plotRect_, depth_, leftAxis_, bottomAxis_, legend_,
           leftTitleRect_, bottomTitleRect_, axisTitles_, style_) = shown;
}

void TChart::PaintAll(QPainter& painter) {
  DrawPanel(painter);
  DrawBackPlaneAndGrid(painter);
  DrawAxes(painter);
  DrawSeries(painter);
  DrawTitle(painter);
  DrawLegend(painter);
  DrawAxisTitles(painter);
}

TChart::TDataRange TChart::DataRange() const {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TDataRange range{nan, nan, nan, nan};
  const auto widen = [](double& low, double& high, double seriesLow, double seriesHigh) {
    low = std::isnan(low) ? seriesLow : std::min(low, seriesLow);
    high = std::isnan(high) ? seriesHigh : std::max(high, seriesHigh);
  };
  // On a log axis the fitted curves' lowest points are kept apart: a component's tail may
  // underflow to 1E-300, and only when nothing else is shown do they set the lower end.
  double fittedMinY = nan;
  for (const auto& series : series_) {
    if (!series->Visible() || !series->HasFinitePoints()) continue;
    widen(range.minX, range.maxX, series->MinX(), series->MaxX());
    if (!leftLogarithmic_) {
      widen(range.minY, range.maxY, series->MinY(), series->MaxY());
    } else if (series->MinPositiveY() > 0) {
      double& low = series->Fitted() ? fittedMinY : range.minY;
      low = std::isnan(low) ? series->MinPositiveY() : std::min(low, series->MinPositiveY());
      range.maxY = std::isnan(range.maxY) ? series->MaxY() : std::max(range.maxY, series->MaxY());
    }
  }
  if (std::isnan(range.minY)) range.minY = fittedMinY;
  return range;  // no data: axes without ticks
}

TChart::TDataRange TChart::AxisRange() const {
  TDataRange range = DataRange();
  if (leftLogarithmic_) {
    // A decade of room under the lowest point keeps it off the axis line (a subnormal with no
    // decade under it stays as it is).
    const double decadeUnder = range.minY / 10;
    if (decadeUnder > 0) range.minY = decadeUnder;
  } else if (range.maxY - range.minY < leftMinimumSpan_) {
    const double centre = range.minY / 2 + range.maxY / 2;
    range.minY = centre - leftMinimumSpan_ / 2;
    range.maxY = centre + leftMinimumSpan_ / 2;
  }
  return range;
}

void TChart::Layout(const QSize& size, const TChartAxisTitles& titles, TChartStyle style) {
  style_ = style;
  frameRect_ = QRect(QPoint(0, 0), size);
  axisTitles_ = titles;
  const QRect inner = frameRect_.adjusted(1, 1, -1, -1);
  int top = inner.top() + kMargin;
  titleRect_ = QRect();
  if (!title_.isEmpty()) {
    titleRect_ = QRect(inner.left(), top, inner.width(), QFontMetrics(titleFont_).height());
    top = titleRect_.bottom() + 1 + kMargin;
  }

  const QFontMetrics labelMetrics(labelFont_);
  const int labelHeight = labelMetrics.height();
  // Axis titles, one label line high, go outside the tick labels.
  const int leftTitleRoom = titles.left.isEmpty() ? 0 : labelHeight + kLabelGap;
  const int bottomTitleRoom = titles.bottom.isEmpty() ? 0 : labelHeight + kLabelGap;
  // The area for the plot and its depth; the top label is centred on the top tick, so half a
  // label of room stays free above it. The legend, when shown, takes a column at the right.
  const int areaLeft = inner.left() + kMargin + leftTitleRoom;
  int areaRight = inner.right() - kMargin;
  const int areaTop = top + labelHeight / 2;
  const int areaBottom =
      inner.bottom() - kMargin - bottomTitleRoom - labelHeight - kLabelGap - kTickLength;
  legend_ = {};
  if (legendVisible_) {
    // Down to the plot's bottom only: the bottom axis's last label, centred on the plot's right
    // end, may reach past it into the legend's column.
    legend_ = LayoutLegend(areaRight, areaTop, areaBottom, int(kLegendWidthShare * inner.width()));
    if (!legend_.rect.isNull()) areaRight = legend_.rect.left() - kLegendGap;
  }
  const int areaSide = std::min(areaRight - areaLeft, areaBottom - areaTop);
  depth_ = style == TChartStyle::Report ? 0 : std::max(0, int(std::lround(kDepthRatio * areaSide)));

  const TDataRange range = AxisRange();
  const int plotTop = areaTop + depth_;
  const int plotBottom = std::max(plotTop, areaBottom);
  leftAxis_ = leftLogarithmic_
                  ? ScaleLogAxis(range.minY, range.maxY, plotBottom - plotTop, 2.0 * labelHeight)
                  : ScaleAxis(range.minY, range.maxY, plotBottom - plotTop, 2.0 * labelHeight);
  int labelWidth = 0;
  for (const QString& label : leftAxis_.labels)
    labelWidth = std::max(labelWidth, labelMetrics.horizontalAdvance(label));

  const int plotLeft = areaLeft + labelWidth + kLabelGap + kTickLength;
  const int plotRight = std::max(plotLeft, areaRight - depth_);
  bottomAxis_ = ScaleAxis(range.minX, range.maxX, plotRight - plotLeft, kMinBottomSpacingPx,
                          [&labelMetrics](const QString& label) {
                            return double(labelMetrics.horizontalAdvance(label));
                          });
  plotRect_ = QRect(QPoint(plotLeft, plotTop), QPoint(plotRight, plotBottom));
  leftTitleRect_ = QRect(inner.left() + kMargin, plotTop, labelHeight, plotRect_.height());
  bottomTitleRect_ =
      QRect(plotLeft, inner.bottom() - kMargin - labelHeight + 1, plotRect_.width(), labelHeight);
}

std::vector<const TFastLineSeries*> TChart::LegendEntries() const {
  std::vector<const TFastLineSeries*> entries;
  for (const auto& series : series_)
    if (series->Visible() && series->Count() > 0 && !series->Title().isEmpty())
      entries.push_back(series.get());
  return entries;
}

TChart::TLegendLayout TChart::LayoutLegend(int right, int top, int bottom, int maxWidth) const {
  const std::vector<const TFastLineSeries*> entries = LegendEntries();
  TLegendLayout legend;
  if (entries.empty()) return legend;
  const int count = int(entries.size());
  // The label font first; while the columns that fit the height are too wide together, a pixel
  // smaller: shorter rows take more entries a column and the titles narrow too.
  for (int pixelSize = labelFont_.pixelSize();; --pixelSize) {
    legend.font = labelFont_;
    legend.font.setPixelSize(pixelSize);
    const QFontMetrics metrics(legend.font);
    legend.rowHeight = metrics.height();
    int textWidth = 0;
    for (const TFastLineSeries* series : entries)
      textWidth = std::max(textWidth, metrics.horizontalAdvance(series->Title()));
    legend.columnWidth = kLegendPadding + kLegendSample + kLegendPadding + textWidth;
    const int rowsThatFit = std::max(1, (bottom - top + 1 - 2 * kLegendPadding) / legend.rowHeight);
    const int columns = (count + rowsThatFit - 1) / rowsThatFit;
    legend.rows = (count + columns - 1) / columns;  // the columns as even as they can be
    const int width = columns * legend.columnWidth + kLegendPadding;
    const int height = 2 * kLegendPadding + legend.rows * legend.rowHeight;
    legend.rect = QRect(right - width + 1, top, width, height);
    if (width <= maxWidth || pixelSize <= kMinLegendPixelSize) break;
  }
  return legend;
}

double TChart::MapX(double x) const {
  return plotRect_.left() + bottomAxis_.Fraction(x) * (plotRect_.width() - 1);
}

double TChart::MapY(double y) const {
  const double pixel = plotRect_.bottom() - leftAxis_.Fraction(y) * (plotRect_.height() - 1);
  return std::clamp(pixel, plotRect_.top() - kFarOffPlotPx, plotRect_.bottom() + kFarOffPlotPx);
}

bool TChart::Plotted(const TChartPoint& point) const {
  // A logarithmic axis has no place for zero or below: such points are left out, not drawn at
  // minus infinity.
  return std::isfinite(point.x) && std::isfinite(point.y) &&
         (!leftAxis_.logarithmic || point.y > 0);
}

void TChart::DrawPanel(QPainter& painter) {
  const QRect r = frameRect_;
  if (style_ == TChartStyle::Report) {  // a figure on white paper: no panel around it
    painter.fillRect(r, Qt::white);
    return;
  }
  painter.fillRect(r, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

void TChart::DrawBackPlaneAndGrid(QPainter& painter) {
  const QRect& front = plotRect_;
  const QRect back = front.translated(depth_, -depth_);

  // Each grid line runs along a side wall from the front axis to the back plane, then across it.
  painter.setPen(QPen(QColor(Qt::gray), 1, Qt::DotLine));
  if (leftAxis_.valid) {
    for (double tick : leftAxis_.ticks) {
      const int y = int(std::lround(MapY(tick)));
      const QPoint onBack(back.left(), y - depth_);
      painter.drawLine(QPoint(front.left(), y), onBack);
      painter.drawLine(onBack, QPoint(back.right(), y - depth_));
    }
  }
  if (bottomAxis_.valid) {
    for (double tick : bottomAxis_.ticks) {
      const int x = int(std::lround(MapX(tick)));
      const QPoint onBack(x + depth_, back.bottom());
      painter.drawLine(QPoint(x, front.bottom()), onBack);
      painter.drawLine(onBack, QPoint(x + depth_, back.top()));
    }
  }

  // Back plane outline and the edges of floor and side wall joining it to the front.
  painter.setPen(QPen(QColor(Qt::black), 1));
  painter.drawLine(back.topLeft(), back.topRight());
  painter.drawLine(back.topRight(), back.bottomRight());
  painter.drawLine(back.bottomLeft(), back.bottomRight());
  painter.drawLine(back.topLeft(), back.bottomLeft());
  painter.drawLine(front.bottomLeft(), back.bottomLeft());
  painter.drawLine(front.bottomRight(), back.bottomRight());
  painter.drawLine(front.topLeft(), back.topLeft());
}

void TChart::DrawAxes(QPainter& painter) {
  const QRect& front = plotRect_;
  painter.setPen(QPen(QColor(Qt::black), 1));
  painter.drawLine(front.topLeft(), front.bottomLeft());
  painter.drawLine(front.bottomLeft(), front.bottomRight());

  painter.setFont(labelFont_);
  const QFontMetrics metrics(labelFont_);
  const int labelHeight = metrics.height();
  for (std::size_t i = 0; i < leftAxis_.ticks.size(); ++i) {
    const int y = int(std::lround(MapY(leftAxis_.ticks[i])));
    painter.drawLine(front.left() - kTickLength, y, front.left() - 1, y);
    const int right = front.left() - kTickLength - kLabelGap;
    painter.drawText(QRect(0, y - labelHeight / 2, right, labelHeight),
                     Qt::AlignRight | Qt::AlignVCenter, leftAxis_.labels[int(i)]);
  }
  for (double tick : leftAxis_.minorTicks) {
    const int y = int(std::lround(MapY(tick)));
    painter.drawLine(front.left() - kMinorTickLength, y, front.left() - 1, y);
  }
  for (std::size_t i = 0; i < bottomAxis_.ticks.size(); ++i) {
    const int x = int(std::lround(MapX(bottomAxis_.ticks[i])));
    painter.drawLine(x, front.bottom() + 1, x, front.bottom() + kTickLength);
    const QString& label = bottomAxis_.labels[int(i)];
    const int width = metrics.horizontalAdvance(label) + 2;
    painter.drawText(
        QRect(x - width / 2, front.bottom() + kTickLength + kLabelGap, width, labelHeight),
        Qt::AlignHCenter | Qt::AlignTop, label);
  }
}

void TChart::DrawSeries(QPainter& painter) {
  if (!leftAxis_.valid || !bottomAxis_.valid) return;
  painter.save();
  painter.setClipRect(plotRect_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const TFastLineSeries& series = *series_[i];
    if (!series.Visible() || !series.HasFinitePoints()) continue;
    if (series.Style() == TSeriesStyle::Points) {
      DrawMarkers(painter, i);
      continue;
    }
    DrawPolyline(painter, Drawing(i).polyline, series.SeriesColor(), series.LineStyle());
  }
  painter.restore();
}

const TChart::TSeriesDrawing& TChart::Drawing(std::size_t index) {
  const TFastLineSeries& series = *series_[index];
  TSeriesDrawing& drawing = drawings_[index];
  const bool current = drawing.valid && drawing.version == series.PointsVersion() &&
                       drawing.style == series.Style() && drawing.plot == plotRect_ &&
                       drawing.xMin == bottomAxis_.min && drawing.xMax == bottomAxis_.max &&
                       drawing.yMin == leftAxis_.min && drawing.yMax == leftAxis_.max &&
                       drawing.yLogarithmic == leftAxis_.logarithmic &&
                       drawing.opaque == (series.SeriesColor().alpha() == 255);
  if (current) return drawing;
  drawing = {};
  drawing.version = series.PointsVersion();
  drawing.style = series.Style();
  drawing.plot = plotRect_;
  drawing.xMin = bottomAxis_.min;
  drawing.xMax = bottomAxis_.max;
  drawing.yMin = leftAxis_.min;
  drawing.yMax = leftAxis_.max;
  drawing.yLogarithmic = leftAxis_.logarithmic;
  drawing.opaque = series.SeriesColor().alpha() == 255;
  if (series.Style() == TSeriesStyle::Points)
    drawing.markers = MarkerCentres(series);
  else
    drawing.polyline = Polyline(series);
  drawing.valid = true;
  return drawing;
}

QPolygonF TChart::Polyline(const TFastLineSeries& series) const {
  const TPixelMap map(plotRect_, bottomAxis_, leftAxis_);
  TColumnDecimator decimator;
  for (const TChartPoint& point : series.Points())
    if (Plotted(point)) decimator.Add(int(std::lround(map.X(point.x))), map.Y(point.y));
  return decimator.Take();
}

QPolygon TChart::MarkerCentres(const TFastLineSeries& series) const {
  const TPixelMap map(plotRect_, bottomAxis_, leftAxis_);
  // An opaque marker drawn twice at one centre covers the same pixels as once, so each centre is
  // kept once, however many points share it; a marker whose centre lies more than its half width
  // outside the plot is clipped away whole. A translucent colour would darken where markers
  // overlap: there only neighbours closer than a pixel are merged.
  const bool opaque = series.SeriesColor().alpha() == 255;
  const QRect reach = plotRect_.adjusted(-kMarkerHalf, -kMarkerHalf, kMarkerHalf, kMarkerHalf);
  std::vector<bool> taken(opaque ? std::size_t(reach.width()) * std::size_t(reach.height()) : 0);
  QPolygon centres;
  QPoint last(std::numeric_limits<int>::min(), 0);
  for (const TChartPoint& point : series.Points()) {
    if (!Plotted(point)) continue;
    const QPoint centre(int(std::lround(map.X(point.x))), int(std::lround(map.Y(point.y))));
    if (centre == last) continue;
    last = centre;
    if (opaque) {
      if (!reach.contains(centre)) continue;
      const std::size_t cell = std::size_t(centre.y() - reach.top()) * std::size_t(reach.width()) +
                               std::size_t(centre.x() - reach.left());
      if (taken[cell]) continue;
      taken[cell] = true;
    }
    centres.append(centre);
  }
  return centres;
}

void TChart::DrawTitle(QPainter& painter) {
  if (title_.isEmpty()) return;
  painter.setFont(titleFont_);
  painter.setPen(QColor(Qt::blue));
  painter.drawText(titleRect_, Qt::AlignHCenter | Qt::AlignTop, title_);
}

void TChart::DrawMarkers(QPainter& painter, std::size_t index) {
  // A small open square per point; markers closer than a pixel are drawn once.
  painter.setPen(QPen(series_[index]->SeriesColor(), 1));
  painter.setBrush(Qt::NoBrush);
  for (const QPoint& centre : Drawing(index).markers)
    painter.drawRect(centre.x() - kMarkerHalf, centre.y() - kMarkerHalf, 2 * kMarkerHalf,
                     2 * kMarkerHalf);
}

void TChart::DrawLegend(QPainter& painter) {
  if (legend_.rect.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(legend_.font);
  painter.setPen(QPen(QColor(Qt::black), 1));
  painter.setBrush(QColor(Qt::white));
  painter.drawRect(legend_.rect.adjusted(0, 0, -1, -1));
  const std::vector<const TFastLineSeries*> entries = LegendEntries();
  for (int i = 0; i < int(entries.size()); ++i) {
    const TFastLineSeries& series = *entries[std::size_t(i)];
    const int sampleLeft =
        legend_.rect.left() + kLegendPadding + i / legend_.rows * legend_.columnWidth;
    const int y = legend_.rect.top() + kLegendPadding + i % legend_.rows * legend_.rowHeight;
    const int middle = y + legend_.rowHeight / 2;
    painter.setPen(QPen(series.SeriesColor(), series.Style() == TSeriesStyle::Line ? 2 : 1,
                        series.LineStyle()));
    painter.setBrush(Qt::NoBrush);
    if (series.Style() == TSeriesStyle::Line) {
      painter.drawLine(sampleLeft, middle, sampleLeft + kLegendSample, middle);
    } else {
      const int centre = sampleLeft + kLegendSample / 2;
      painter.drawRect(centre - kMarkerHalf, middle - kMarkerHalf, 2 * kMarkerHalf,
                       2 * kMarkerHalf);
    }
    painter.setPen(QColor(Qt::black));
    const int textLeft = sampleLeft + kLegendSample + kLegendPadding;
    painter.drawText(
        QRect(textLeft, y, legend_.columnWidth - (textLeft - sampleLeft), legend_.rowHeight),
        Qt::AlignLeft | Qt::AlignVCenter, series.Title());
  }
  painter.restore();
}

void TChart::DrawAxisTitles(QPainter& painter) {
  if (axisTitles_.left.isEmpty() && axisTitles_.bottom.isEmpty()) return;
  painter.save();
  painter.setFont(labelFont_);
  painter.setPen(QColor(Qt::black));
  painter.drawText(bottomTitleRect_, Qt::AlignHCenter | Qt::AlignTop, axisTitles_.bottom);
  // Turned a quarter anticlockwise about its centre, the left title reads upwards along the axis.
  const QRectF left(leftTitleRect_);
  painter.translate(left.center());
  painter.rotate(-90);
  painter.drawText(QRectF(-left.height() / 2, -left.width() / 2, left.height(), left.width()),
                   Qt::AlignCenter, axisTitles_.left);
  painter.restore();
}
