// Tests of the chart: point order of a series, automatic axis scaling, and what a paint of the
// widget shows (offscreen).
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "rtl/convert.h"
#include "widgets/chartscale.h"
#include "widgets/palette.h"
#include "widgets/tchart.h"
#include "widgets/tfastlineseries.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

// Blue text drawn antialiased over the grey panel: blue clearly above red and green.
bool IsBluish(QRgb pixel) {
  return qBlue(pixel) > 120 && qBlue(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 60;
}

QImage Render(TChart& chart) {
  chart.resize(480, 300);
  return chart.grab().toImage();
}

int CountPixels(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
  int count = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  return count;
}

// Significant digits of a label such as "-1.25E-12" or "1000000.1".
int SignificantDigits(const QString& label) {
  QString digits;
  for (QChar c : label) {
    if (c == u'E') break;
    if (c.isDigit()) digits += c;
  }
  while (digits.startsWith(u'0')) digits.remove(0, 1);
  while (digits.endsWith(u'0')) digits.chop(1);
  return int(digits.size());
}

// A chart that counts its paints, to see when redraws happen.
class CountingChart : public TChart {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TChart::paintEvent(event);
  }
};

}  // namespace

class TestChart : public QObject {
  Q_OBJECT

private slots:
  void addXYOrder_data();
  void addXYOrder();
  void addPointsOrder_data();
  void addPointsOrder();
  void twoLongRunsInterleave();
  void clearAndRange();
  void changesNotifyOwner();
  void changesRedrawOnceLater();

  void scale_data();
  void scale();
  void scaleInvariants_data();
  void scaleInvariants();
  void scaleWithoutFiniteData();
  void logScale_data();
  void logScale();
  void logScaleWithoutPositiveData_data();
  void logScaleWithoutPositiveData();

  void renderRisingAndFalling();
  void renderIgnoresNonFinitePoints();
  void renderSparseCharts_data();
  void renderSparseCharts();
  void renderManyPointsCoversEveryColumn();
  void markersRevisitingACentreArePixelIdentical();
  void repaintFollowsEveryChange_data();
  void repaintFollowsEveryChange();
  void titleFontFallsBackToInstalledMincho();
  void hiddenSeriesAndLegendOffLeaveThePictureAlone();
  void overlayMarkersAndLegend();
  void logAxisLeavesOutZeroAndNegative();
  void logAxisOffAgainIsPixelIdentical();
  void pictureWithoutAxisTitlesIsTheWidgetsPaint();
  void pictureWithAxisTitles();

  void logLowerEndFollowsTheData_data();
  void logLowerEndFollowsTheData();
  void fittedTailIsCutAtThePlotsEdge();
  void legendBesideThePlotHoldsEveryEntry_data();
  void legendBesideThePlotHoldsEveryEntry();
  void componentSwatchesAreDistinct();
  void minimumSpan_data();
  void minimumSpan();
  void reportPictureIsFlatOnWhite();
};

// Points are added with y = their call number, so the y order read back shows where each went.
void TestChart::addXYOrder_data() {
  QTest::addColumn<QList<double>>("xs");
  QTest::addColumn<QList<int>>("expected");

  QTest::newRow("appends") << QList<double>{1, 2, 3} << QList<int>{0, 1, 2};
  QTest::newRow("before first") << QList<double>{5, 6, 1} << QList<int>{2, 0, 1};
  QTest::newRow("between") << QList<double>{1, 3, 2} << QList<int>{0, 2, 1};
  QTest::newRow("descending") << QList<double>{3, 2, 1} << QList<int>{2, 1, 0};
  QTest::newRow("equal x after existing equal x")
      << QList<double>{1, 2, 2, 3, 2} << QList<int>{0, 1, 2, 4, 3};
  QTest::newRow("equal x at the end") << QList<double>{1, 1, 1} << QList<int>{0, 1, 2};
  QTest::newRow("two runs zigzag")
      << QList<double>{200, 201, 202, 200, 201, 202} << QList<int>{0, 3, 1, 4, 2, 5};
  QTest::newRow("infinities at the ends, NaN last")
      << QList<double>{kNaN, 1, kInf, -kInf, 2, kNaN} << QList<int>{3, 1, 4, 2, 0, 5};
}

void TestChart::addXYOrder() {
  QFETCH(QList<double>, xs);
  QFETCH(QList<int>, expected);

  TFastLineSeries series;
  for (int i = 0; i < xs.size(); ++i) series.AddXY(xs[i], i);
  QCOMPARE(series.Count(), int(expected.size()));
  QList<int> order;
  for (int i = 0; i < series.Count(); ++i) order << int(series.Point(i).y);
  QCOMPARE(order, expected);

  // The visiting order is the same as the indexed one.
  QList<int> visited;
  series.ForEachPoint([&visited](const TChartPoint& p) { visited << int(p.y); });
  QCOMPARE(visited, expected);
}

void TestChart::addPointsOrder_data() { addXYOrder_data(); }

// Points added together land where AddXY puts them one by one, with the same extent, and the
// owner hears of them once.
void TestChart::addPointsOrder() {
  QFETCH(QList<double>, xs);
  QFETCH(QList<int>, expected);

  TFastLineSeries oneByOne;
  std::vector<TChartPoint> points;
  for (int i = 0; i < xs.size(); ++i) {
    oneByOne.AddXY(xs[i], i);
    points.push_back({xs[i], double(i)});
  }
  int changes = 0;
  TFastLineSeries together([&changes] { ++changes; });
  together.AddPoints(points);
  QCOMPARE(changes, 1);
  QList<int> order;
  for (const TChartPoint& p : together.Points()) order << int(p.y);
  QCOMPARE(order, expected);
  QCOMPARE(together.HasFinitePoints(), oneByOne.HasFinitePoints());
  QCOMPARE(together.MinX(), oneByOne.MinX());
  QCOMPARE(together.MaxX(), oneByOne.MaxX());
  QCOMPARE(together.MinY(), oneByOne.MinY());
  QCOMPARE(together.MaxY(), oneByOne.MaxY());
  QCOMPARE(together.MinPositiveY(), oneByOne.MinPositiveY());
  // Added behind the others, they still go after the equal x already there.
  together.AddPoints(points);
  for (int i = 0; i < xs.size(); ++i) oneByOne.AddXY(xs[i], i);
  QCOMPARE(together.Count(), oneByOne.Count());
  for (int i = 0; i < together.Count(); ++i) {
    QCOMPARE(together.Point(i).y, oneByOne.Point(i).y);
    QVERIFY(together.Point(i).x == oneByOne.Point(i).x ||
            (std::isnan(together.Point(i).x) && std::isnan(oneByOne.Point(i).x)));
  }
}

// A second scan over the same temperatures lands each row right after its twin from the first.
void TestChart::twoLongRunsInterleave() {
  TFastLineSeries series;
  const int n = 2000;
  for (int run = 0; run < 2; ++run)
    for (int i = 0; i < n; ++i) series.AddXY(300 + i * 0.5, run);
  QCOMPARE(series.Count(), 2 * n);
  for (int i = 0; i < 2 * n; ++i) {
    const TChartPoint& p = series.Point(i);
    QCOMPARE(p.x, 300 + (i / 2) * 0.5);
    QCOMPARE(p.y, double(i % 2));
  }
}

void TestChart::clearAndRange() {
  TFastLineSeries series;
  QVERIFY(!series.HasFinitePoints());
  QCOMPARE(series.SeriesColor(), QColor(0xFF, 0, 0));

  series.AddXY(kNaN, 5);
  series.AddXY(7, kInf);
  QVERIFY(!series.HasFinitePoints());  // kept, yet no range from them
  series.AddXY(3, -2);
  series.AddXY(-1, 4);
  series.AddXY(1e300, -kInf);
  QCOMPARE(series.Count(), 5);
  QVERIFY(series.HasFinitePoints());
  QCOMPARE(series.MinX(), -1.0);
  QCOMPARE(series.MaxX(), 3.0);
  QCOMPARE(series.MinY(), -2.0);
  QCOMPARE(series.MaxY(), 4.0);

  series.Clear();
  QCOMPARE(series.Count(), 0);
  QVERIFY(!series.HasFinitePoints());
  series.AddXY(10, 20);  // the range starts afresh after Clear
  QCOMPARE(series.MinX(), 10.0);
  QCOMPARE(series.MaxY(), 20.0);
  QCOMPARE(series.Point(0).x, 10.0);
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, series.Point(1));
}

void TestChart::changesNotifyOwner() {
  int changes = 0;
  TFastLineSeries series([&changes] { ++changes; });
  series.AddXY(1, 1);
  series.AddXY(0, 1);
  series.SetSeriesColor(Qt::green);
  series.Clear();
  QCOMPARE(changes, 4);
  QCOMPARE(series.SeriesColor(), QColor(Qt::green));
}

// Changes do not paint on the spot; the chart paints once when the event loop runs again.
void TestChart::changesRedrawOnceLater() {
  CountingChart chart;
  TFastLineSeries* series = chart.AddSeries();
  chart.resize(300, 200);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QTRY_VERIFY(chart.paints > 0);
  QCoreApplication::processEvents();
  chart.paints = 0;

  series->AddXY(1, 1);
  series->AddXY(2, 3);
  chart.SetTitle(QStringLiteral("温度と電流の関係"));
  QCOMPARE(chart.paints, 0);
  QTRY_COMPARE(chart.paints, 1);
  QCOMPARE(chart.BottomAxis().labels.front(), QStringLiteral("1"));
  QCOMPARE(chart.BottomAxis().labels.back(), QStringLiteral("2"));
}

// Expected ticks as literals: a computed tick must be the double nearest the round value, so
// its label is the clean text of that value.
void TestChart::scale_data() {
  QTest::addColumn<double>("dataMin");
  QTest::addColumn<double>("dataMax");
  QTest::addColumn<double>("length");
  QTest::addColumn<double>("spacing");
  QTest::addColumn<QList<double>>("ticks");
  QTest::addColumn<QStringList>("labels");  // checked when given

  QTest::newRow("currents") << 1e-20 << 1.39e-11 << 300.0 << 30.0
                            << QList<double>{0, 2e-12, 4e-12, 6e-12, 8e-12, 1e-11, 1.2e-11}
                            << QStringList{"0",     "2E-12", "4E-12",  "6E-12",
                                           "8E-12", "1E-11", "1.2E-11"};
  QTest::newRow("temperatures") << 200.0 << 400.0 << 300.0 << 40.0
                                << QList<double>{200, 250, 300, 350, 400}
                                << QStringList{"200", "250", "300", "350", "400"};
  QTest::newRow("single point") << 300.0 << 300.0 << 200.0 << 40.0
                                << QList<double>{200, 250, 300, 350, 400} << QStringList{};
  QTest::newRow("single tiny point")
      << 3e-12 << 3e-12 << 200.0 << 40.0 << QList<double>{2e-12, 2.5e-12, 3e-12, 3.5e-12, 4e-12}
      << QStringList{};
  QTest::newRow("zero only") << 0.0 << 0.0 << 100.0 << 40.0 << QList<double>{-1, 0, 1}
                             << QStringList{"-1", "0", "1"};
  QTest::newRow("negative") << -7.3 << -2.1 << 300.0 << 50.0 << QList<double>{-7, -6, -5, -4, -3}
                            << QStringList{"-7", "-6", "-5", "-4", "-3"};
  QTest::newRow("across zero, no -0")
      << -0.35 << 0.25 << 120.0 << 40.0 << QList<double>{-0.2, 0, 0.2}
      << QStringList{"-0.2", "0", "0.2"};
  QTest::newRow("bounds swapped") << 400.0 << 200.0 << 300.0 << 40.0
                                  << QList<double>{200, 250, 300, 350, 400} << QStringList{};
  QTest::newRow("decimal step") << 0.0 << 0.3 << 100.0 << 30.0 << QList<double>{0, 0.1, 0.2, 0.3}
                                << QStringList{"0", "0.1", "0.2", "0.3"};
  QTest::newRow("fine steps on a large value")
      << 1e6 << 1e6 + 0.5 << 250.0 << 50.0
      << QList<double>{1e6, 1000000.1, 1000000.2, 1000000.3, 1000000.4, 1000000.5}
      << QStringList{"1000000", "1000000.1", "1000000.2", "1000000.3", "1000000.4", "1000000.5"};
  QTest::newRow("too short for two ticks apart")
      << 0.0 << 1.0 << 10.0 << 40.0 << QList<double>{0, 1} << QStringList{"0", "1"};
  QTest::newRow("tiny magnitudes")
      << 3e-300 << 7e-300 << 200.0 << 40.0 << QList<double>{3e-300, 4e-300, 5e-300, 6e-300, 7e-300}
      << QStringList{};
  QTest::newRow("huge magnitudes")
      << 1e300 << 5e300 << 200.0 << 40.0 << QList<double>{1e300, 2e300, 3e300, 4e300, 5e300}
      << QStringList{};
  QTest::newRow("span beyond the double range")
      << -1.5e308 << 1.5e308 << 300.0 << 50.0
      << QList<double>{-1.5e308, -1e308, -5e307, 0, 5e307, 1e308, 1.5e308} << QStringList{};
}

void TestChart::scale() {
  QFETCH(double, dataMin);
  QFETCH(double, dataMax);
  QFETCH(double, length);
  QFETCH(double, spacing);
  QFETCH(QList<double>, ticks);
  QFETCH(QStringList, labels);

  const TChartScale s = ScaleAxis(dataMin, dataMax, length, spacing);
  QVERIFY(s.valid);
  QCOMPARE(int(s.ticks.size()), int(ticks.size()));
  QCOMPARE(s.labels.size(), ticks.size());
  for (int i = 0; i < ticks.size(); ++i) {
    // Exact where a power of ten is exact; within rounding of the power elsewhere.
    QVERIFY2(std::fabs(s.ticks[i] - ticks[i]) <= 1e-15 * std::fabs(ticks[i]),
             qPrintable(QStringLiteral("tick %1: %2").arg(i).arg(s.ticks[i], 0, 'g', 17)));
    QCOMPARE(s.labels[i], QString::fromStdString(rtl::FloatToStr(ticks[i])));
  }
  if (!labels.isEmpty()) QCOMPARE(s.labels, labels);
  QCOMPARE(s.min, std::min(ticks.front(), std::min(dataMin, dataMax)));
  QCOMPARE(s.max, std::max(ticks.back(), std::max(dataMin, dataMax)));
}

// Properties every scale must have, over assorted ranges: the data inside the axis, ticks inside
// and evenly spread at a 1/2/5 step, far enough apart for the minimum spacing and for the
// labels' own width, and labels free of rounding noise.
void TestChart::scaleInvariants_data() {
  QTest::addColumn<double>("dataMin");
  QTest::addColumn<double>("dataMax");
  QTest::addColumn<double>("length");
  QTest::addColumn<double>("charWidth");  // label extent per character; 0 = not considered

  QTest::newRow("odd decimal range") << 0.0123 << 98.7 << 437.0 << 0.0;
  QTest::newRow("nano across zero") << -1e-9 << 3e-9 << 211.0 << 0.0;
  QTest::newRow("narrow at large value") << 123456.7 << 123456.9 << 300.0 << 0.0;
  QTest::newRow("elementary charge, single") << 1.602e-19 << 1.602e-19 << 300.0 << 0.0;
  QTest::newRow("subnormal") << -5e-324 << 5e-324 << 300.0 << 0.0;
  QTest::newRow("long pixel axis") << 0.0 << 1.0 << 5000.0 << 0.0;
  QTest::newRow("wide labels") << 0.0 << 123456789.0 << 300.0 << 8.0;
  QTest::newRow("wide exponent labels") << 1.3e-12 << 9.7e-12 << 250.0 << 8.0;
  QTest::newRow("labels wider than the axis") << 0.0 << 1e-13 << 30.0 << 8.0;
  QTest::newRow("zero length") << 1.0 << 2.0 << 0.0 << 0.0;
}

void TestChart::scaleInvariants() {
  QFETCH(double, dataMin);
  QFETCH(double, dataMax);
  QFETCH(double, length);
  QFETCH(double, charWidth);
  const double spacing = 40;
  const auto extent = [charWidth](const QString& label) { return charWidth * label.size(); };

  const TChartScale s = charWidth > 0 ? ScaleAxis(dataMin, dataMax, length, spacing, extent)
                                      : ScaleAxis(dataMin, dataMax, length, spacing);
  QVERIFY(s.valid);
  QVERIFY(s.min < s.max);
  QVERIFY(s.min <= dataMin && dataMax <= s.max);
  QVERIFY(!s.ticks.empty());
  QCOMPARE(s.labels.size(), qsizetype(s.ticks.size()));

  const double mantissa = s.step / std::pow(10.0, std::floor(std::log10(s.step)));
  QVERIFY2(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
               std::fabs(mantissa - 5) < 1e-9,
           qPrintable(QString::number(s.step)));
  const double pxPerStep = std::max(length, 1.0) * s.step / (s.max - s.min);
  if (s.ticks.size() > 1 && length >= spacing) QVERIFY(pxPerStep >= spacing * (1 - 1e-9));

  for (std::size_t i = 0; i < s.ticks.size(); ++i) {
    QVERIFY(s.min <= s.ticks[i] && s.ticks[i] <= s.max);
    if (i > 0) QVERIFY(std::fabs(s.ticks[i] - s.ticks[i - 1] - s.step) <= 1e-9 * s.step);
    const QString& label = s.labels[int(i)];
    QVERIFY2(SignificantDigits(label) <= 10, qPrintable(label));
    if (charWidth > 0 && s.ticks.size() > 1)
      QVERIFY2(pxPerStep >= extent(label), qPrintable(label));
  }
}

void TestChart::scaleWithoutFiniteData() {
  for (const auto& [lo, hi] : {std::pair{kNaN, 1.0}, {0.0, kInf}, {-kInf, kInf}}) {
    const TChartScale s = ScaleAxis(lo, hi, 300, 40);
    QVERIFY(!s.valid);
    QVERIFY(s.ticks.empty());
    QVERIFY(s.labels.isEmpty());
  }
}

// A peak over 200..400 K: the line spans the whole plot, stays inside it, reaches the top at the
// peak and the bottom at both ends; the blue title sits above the plot.
void TestChart::renderRisingAndFalling() {
  TChart chart;
  chart.SetTitle(QStringLiteral("温度と電流の関係"));
  TFastLineSeries* series = chart.AddSeries();
  QCOMPARE(chart.SeriesCount(), 1);
  QCOMPARE(chart.Series(0), series);
  for (int t = 200; t <= 400; ++t)
    series->AddXY(t, 1e-11 * std::exp(-std::pow((t - 300) / 30.0, 2)));

  const QImage image = Render(chart);
  const QRect plot = chart.PlotRect();
  QVERIFY(plot.width() > 200 && plot.height() > 100);
  QVERIFY(image.rect().contains(plot.translated(chart.Depth3D(), -chart.Depth3D())));
  QVERIFY(chart.Depth3D() > 0);

  QVERIFY(CountPixels(image, plot, IsRed) >= plot.width());
  QCOMPARE(CountPixels(image, image.rect(), IsRed), CountPixels(image, plot, IsRed));
  QVERIFY(CountPixels(image, QRect(plot.left(), plot.top(), plot.width(), 2), IsRed) > 0);
  QVERIFY(CountPixels(image, QRect(plot.left(), plot.bottom() - 1, 3, 2), IsRed) > 0);
  QVERIFY(CountPixels(image, QRect(plot.right() - 2, plot.bottom() - 1, 3, 2), IsRed) > 0);

  const int backTop = plot.top() - chart.Depth3D();
  QVERIFY(CountPixels(image, QRect(0, 0, image.width(), backTop), IsBluish) > 10);
  QCOMPARE(CountPixels(image, QRect(0, backTop, image.width(), image.height() - backTop), IsBluish),
           0);

  QCOMPARE(chart.BottomAxis().labels.front(), QStringLiteral("200"));
  QCOMPARE(chart.BottomAxis().labels.back(), QStringLiteral("400"));
  QCOMPARE(chart.LeftAxis().labels.front(), QStringLiteral("0"));
}

// Rows whose value overflowed are kept but leave the axes and the picture alone.
void TestChart::renderIgnoresNonFinitePoints() {
  TChart chart;
  TFastLineSeries* series = chart.AddSeries();
  series->AddXY(1, 10);
  series->AddXY(2, kInf);
  series->AddXY(kNaN, 50);
  series->AddXY(3, 20);
  series->AddXY(kInf, 30);
  series->AddXY(4, kNaN);

  const QImage image = Render(chart);
  QCOMPARE(series->Count(), 6);
  QCOMPARE(chart.LeftAxis().min, 10.0);
  QCOMPARE(chart.LeftAxis().max, 20.0);
  QCOMPARE(chart.BottomAxis().min, 1.0);
  QCOMPARE(chart.BottomAxis().max, 3.0);
  for (const QString& label : chart.LeftAxis().labels + chart.BottomAxis().labels) {
    QVERIFY2(!label.contains(u'N') && !label.contains(u'I'), qPrintable(label));
  }
  QVERIFY(CountPixels(image, chart.PlotRect(), IsRed) > 0);
}

// Charts with little or nothing to draw still paint their frame and title without trouble.
void TestChart::renderSparseCharts_data() {
  QTest::addColumn<QList<double>>("xs");  // y = x; an empty list with a series, or no series at all
  QTest::addColumn<bool>("withSeries");
  QTest::addColumn<bool>("axesValid");

  QTest::newRow("no series") << QList<double>{} << false << false;
  QTest::newRow("empty series") << QList<double>{} << true << false;
  QTest::newRow("only non-finite points") << QList<double>{kNaN, kInf} << true << false;
  QTest::newRow("one point") << QList<double>{5} << true << true;
}

void TestChart::renderSparseCharts() {
  QFETCH(QList<double>, xs);
  QFETCH(bool, withSeries);
  QFETCH(bool, axesValid);

  TChart chart;
  chart.SetTitle(QStringLiteral("温度と電流の関係"));
  if (withSeries) {
    TFastLineSeries* series = chart.AddSeries();
    for (double x : xs) series->AddXY(x, x);
  }
  const QImage image = Render(chart);
  QVERIFY(!chart.PlotRect().isEmpty());
  QCOMPARE(chart.LeftAxis().valid, axesValid);
  QCOMPARE(chart.BottomAxis().valid, axesValid);
  QCOMPARE(chart.LeftAxis().labels.isEmpty(), !axesValid);
  QVERIFY(CountPixels(image, image.rect(), IsBluish) > 0);
  QCOMPARE(CountPixels(image, chart.PlotRect(), IsRed) > 0, axesValid);
  // The frame is there: the left axis line is black.
  const QRect plot = chart.PlotRect();
  QCOMPARE(image.pixel(plot.left(), plot.center().y()), qRgb(0, 0, 0));
}

// 10^5 points alternating between two levels: every pixel column holds many points reaching both
// levels, so a correct reduction still paints each column from top to bottom.
void TestChart::renderManyPointsCoversEveryColumn() {
  TChart chart;
  TFastLineSeries* series = chart.AddSeries();
  const int n = 100000;
  for (int i = 0; i < n; ++i) series->AddXY(i, std::sin(i * 0.9));
  QCOMPARE(series->Count(), n);

  const QImage image = Render(chart);
  const QRect plot = chart.PlotRect();
  for (int x = plot.left() + 1; x < plot.right(); ++x) {
    const int red = CountPixels(image, QRect(x, plot.top(), 1, plot.height()), IsRed);
    QVERIFY2(red >= plot.height() * 9 / 10,
             qPrintable(QStringLiteral("column %1: %2 red").arg(x).arg(red)));
  }
}

void TestChart::titleFontFallsBackToInstalledMincho() {
  TChart chart;
  const QFont font = chart.TitleFont();
  QCOMPARE(font.pointSize(), 9);
  const QString family = QFontInfo(font).family();
  QVERIFY(!family.isEmpty());
  if (!QFontDatabase::families().contains(QStringLiteral("ＭＳ Ｐ明朝")))
    QVERIFY2(family == QStringLiteral("IPAPMincho") || family == QStringLiteral("IPA P明朝"),
             qPrintable(family));
}

namespace {

bool IsBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 80 && qGreen(pixel) < 80; }

void AddGlowCurve(TFastLineSeries* series, double height) {
  for (int t = 200; t <= 400; ++t)
    series->AddXY(t, height * std::exp(-std::pow((t - 300) / 30.0, 2)));
}

}  // namespace

// Extra series that are hidden, and a legend that is off, change no pixel and no axis.
void TestChart::hiddenSeriesAndLegendOffLeaveThePictureAlone() {
  TChart plain;
  AddGlowCurve(plain.AddSeries(), 1e-11);
  const QImage expected = Render(plain);

  TChart chart;
  AddGlowCurve(chart.AddSeries(), 1e-11);
  TFastLineSeries* hidden = chart.AddSeries();
  hidden->SetTitle(QStringLiteral("hidden"));
  AddGlowCurve(hidden, 5e-11);  // would raise the left axis if it counted
  hidden->SetVisible(false);
  chart.SetLegendVisible(false);
  QCOMPARE(Render(chart), expected);
  QVERIFY(chart.LegendRect().isNull());
}

// A blue line, a marker series and the legend naming them, right of the plot and its back
// plane.
void TestChart::overlayMarkersAndLegend() {
  TChart chart;
  TFastLineSeries* scheme = chart.AddSeries();
  scheme->SetTitle(QStringLiteral("スキーム"));
  AddGlowCurve(scheme, 1e-11);
  TFastLineSeries* exact = chart.AddSeries();
  exact->SetTitle(QStringLiteral("厳密解 (一次)"));
  exact->SetSeriesColor(Qt::blue);
  AddGlowCurve(exact, 2e-11);
  TFastLineSeries* data = chart.AddSeries();
  data->SetStyle(TSeriesStyle::Points);
  data->SetSeriesColor(Qt::blue);
  data->AddXY(250, 1e-11);  // one marker, away from both curves
  data->SetVisible(false);
  chart.SetLegendVisible(true);

  QImage image = Render(chart);
  QCOMPARE(chart.LeftAxis().labels.back(), QStringLiteral("2E-11"));  // the axes fit both lines
  const QRect legend = chart.LegendRect();
  QVERIFY(!legend.isNull());
  const QRect back = chart.PlotRect().translated(chart.Depth3D(), -chart.Depth3D());
  QVERIFY(legend.left() > back.right());
  QVERIFY(image.rect().contains(legend));
  QVERIFY(CountPixels(image, legend, IsRed) > 0);  // the two line samples
  QVERIFY(CountPixels(image, legend, IsBlue) > 0);
  QVERIFY(CountPixels(image, chart.PlotRect(), IsBlue) >= chart.PlotRect().width() / 2);

  // Markers only: the pixels of one square around the point, no line to anywhere else.
  exact->SetVisible(false);
  scheme->SetVisible(false);
  data->SetVisible(true);
  data->AddXY(350, 3e-11);
  image = Render(chart);
  QVERIFY(chart.LegendRect().isNull());  // the marker series has no title
  const int blue = CountPixels(image, chart.PlotRect(), IsBlue);
  QVERIFY2(blue > 0 && blue <= 2 * 16, qPrintable(QString::number(blue)));
}

// The decades of a logarithmic axis: labels at powers of ten, the range widened to whole decades,
// minor ticks at 2…9 × 10^n where a decade has room, at the unlabelled decades where it has not.
void TestChart::logScale_data() {
  QTest::addColumn<double>("dataMin");
  QTest::addColumn<double>("dataMax");
  QTest::addColumn<double>("length");
  QTest::addColumn<QStringList>("labels");
  QTest::addColumn<int>("minorTicks");

  // 300 px over 3 decades: every decade labelled, 8 minor ticks in each.
  QTest::newRow("exact powers are the ends")
      << 1e-15 << 1e-12 << 300.0 << QStringList{"1E-15", "1E-14", "1E-13", "1E-12"} << 24;
  QTest::newRow("inside one decade widens to it")
      << 2e-13 << 8e-13 << 200.0 << QStringList{"1E-13", "1E-12"} << 8;
  QTest::newRow("a single power gets the decade above")
      << 1e-12 << 1e-12 << 200.0 << QStringList{"1E-12", "1E-11"} << 8;
  // 3 decades in 60 px: 20 px a decade is below the 30 px spacing, every 2nd decade is labelled
  // and the others get a minor tick each.
  QTest::newRow("crowded decades label every second")
      << 1.5e-15 << 9e-13 << 60.0 << QStringList{"1E-14", "1E-12"} << 2;
  // 39 decades in 200 px: 5.1 px a decade, labels every 10th (51 px), 36 unlabelled decades.
  QTest::newRow("a deep tail labels every tenth")
      << 3e-50 << 2e-12 << 200.0 << QStringList{"1E-50", "1E-40", "1E-30", "1E-20"} << 36;
  QTest::newRow("arbitrary units around one")
      << 0.5 << 30.0 << 300.0 << QStringList{"0.1", "1", "10", "100"} << 24;
  // The smallest subnormal lies below 10^-323, the lowest power of ten a double holds.
  QTest::newRow("subnormal currents")
      << 4.9e-324 << 1e-322 << 100.0 << QStringList{"1E-323", "1E-322"} << 8;
  QTest::newRow("the largest doubles")
      << 1e307 << 1e308 << 100.0 << QStringList{"1E307", "1E308"} << 8;
}

void TestChart::logScale() {
  QFETCH(double, dataMin);
  QFETCH(double, dataMax);
  QFETCH(double, length);
  QFETCH(QStringList, labels);
  QFETCH(int, minorTicks);

  const TChartScale s = ScaleLogAxis(dataMin, dataMax, length, 30);
  QVERIFY(s.valid);
  QVERIFY(s.logarithmic);
  QCOMPARE(s.labels, labels);
  QCOMPARE(int(s.ticks.size()), int(labels.size()));
  QCOMPARE(int(s.minorTicks.size()), minorTicks);
  QVERIFY(s.min <= dataMin || dataMin < 1e-323);
  QVERIFY(s.max >= dataMax);
  // Every tick sits where its power of ten lies: whole decades from the start, as a fraction of
  // the decades the axis spans. log10 of a power of ten is within an ulp or two of the exponent;
  // 1e-12 of an axis is far below a pixel.
  const double decades = std::round(std::log10(s.max) - std::log10(s.min));
  for (double tick : s.ticks) {
    const double expected = std::round(std::log10(tick) - std::log10(s.min)) / decades;
    QVERIFY(std::fabs(s.Fraction(tick) - expected) < 1e-12);
  }
  for (double tick : s.minorTicks) QVERIFY(s.min <= tick && tick <= s.max);
  QVERIFY(std::is_sorted(s.minorTicks.begin(), s.minorTicks.end()));
}

void TestChart::logScaleWithoutPositiveData_data() {
  QTest::addColumn<double>("dataMin");
  QTest::addColumn<double>("dataMax");
  QTest::newRow("zero") << 0.0 << 1e-12;
  QTest::newRow("negative") << -1e-12 << 1e-12;
  QTest::newRow("NaN") << kNaN << 1e-12;
  QTest::newRow("infinite") << 1e-12 << kInf;
}

void TestChart::logScaleWithoutPositiveData() {
  QFETCH(double, dataMin);
  QFETCH(double, dataMax);
  const TChartScale s = ScaleLogAxis(dataMin, dataMax, 300, 30);
  QVERIFY(!s.valid);
  QVERIFY(s.ticks.empty() && s.minorTicks.empty() && s.labels.isEmpty());
}

namespace {

// A chart with something of every kind: a title, a line with zero and negative currents in its
// tail, a second line, markers, and the legend.
void FillRichChart(TChart& chart) {
  chart.SetTitle(QStringLiteral("温度と電流の関係"));
  TFastLineSeries* scheme = chart.AddSeries();
  scheme->SetTitle(QStringLiteral("スキーム"));
  scheme->AddXY(190, -2e-13);
  scheme->AddXY(195, 0);
  AddGlowCurve(scheme, 1e-11);
  TFastLineSeries* exact = chart.AddSeries();
  exact->SetTitle(QStringLiteral("厳密解 (一次)"));
  exact->SetSeriesColor(Qt::blue);
  AddGlowCurve(exact, 2e-11);
  TFastLineSeries* data = chart.AddSeries();
  data->SetStyle(TSeriesStyle::Points);
  data->SetSeriesColor(Qt::black);
  data->AddXY(250, 1e-12);
  data->AddXY(280, 0);
  chart.SetLegendVisible(true);
}

}  // namespace

// The line leaves out the points at zero and below: nothing red left of the first positive
// point's column, and the labels are the decades of the positive currents.
void TestChart::logAxisLeavesOutZeroAndNegative() {
  TChart chart;
  TFastLineSeries* series = chart.AddSeries();
  series->AddXY(100, -1e-13);
  series->AddXY(110, 0);
  for (int i = 0; i <= 60; ++i) series->AddXY(120 + i, 1e-15 * std::pow(10, i / 20.0));
  chart.SetLeftAxisLogarithmic(true);
  QVERIFY(chart.LeftAxisLogarithmic());

  const QImage image = Render(chart);
  // From a decade under the smallest positive current.
  QCOMPARE(chart.LeftAxis().labels, (QStringList{"1E-16", "1E-15", "1E-14", "1E-13", "1E-12"}));
  QCOMPARE(chart.BottomAxis().min, 100.0);  // the points left out still count for the T axis
  const QRect plot = chart.PlotRect();
  const int firstColumn =
      int(std::lround(plot.left() + chart.BottomAxis().Fraction(120) * (plot.width() - 1)));
  QCOMPARE(
      CountPixels(image, QRect(plot.left(), plot.top(), firstColumn - plot.left(), plot.height()),
                  IsRed),
      0);
  QVERIFY(CountPixels(image, plot, IsRed) >= plot.right() - firstColumn);
  // A straight line on this axis: at 1E-13 (x = 160) the line crosses the 1E-13 tick's row.
  const int row13 =
      int(std::lround(plot.bottom() - chart.LeftAxis().Fraction(1e-13) * (plot.height() - 1)));
  const int column160 =
      int(std::lround(plot.left() + chart.BottomAxis().Fraction(160) * (plot.width() - 1)));
  QVERIFY(CountPixels(image, QRect(column160 - 1, row13 - 1, 3, 3), IsRed) > 0);
  // A minor tick (2E-15) left of the axis, shorter than the labelled ones.
  const int row2 =
      int(std::lround(plot.bottom() - chart.LeftAxis().Fraction(2e-15) * (plot.height() - 1)));
  QCOMPARE(image.pixel(plot.left() - 1, row2), qRgb(0, 0, 0));
  QCOMPARE(image.pixel(plot.left() - 4, row2), image.pixel(plot.left() - 4, row2 - 3));
}

// Switched on and off again, the chart paints exactly what a chart never switched paints.
void TestChart::logAxisOffAgainIsPixelIdentical() {
  TChart plain;
  FillRichChart(plain);
  const QImage expected = Render(plain);

  TChart chart;
  FillRichChart(chart);
  chart.SetLeftAxisLogarithmic(true);
  const QImage logarithmic = Render(chart);
  QVERIFY(logarithmic != expected);
  QVERIFY(chart.LeftAxis().logarithmic);
  chart.SetLeftAxisLogarithmic(false);
  QCOMPARE(Render(chart), expected);
  QVERIFY(!chart.LeftAxis().logarithmic);
  QVERIFY(chart.LeftAxis().minorTicks.empty());
}

namespace {

// The chart painted as a picture onto an image of the widget's size, at the screen's resolution.
QImage Picture(TChart& chart, const TChartAxisTitles& titles) {
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  const int dotsPerMetre = int(chart.logicalDpiX() / 0.0254);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  QPainter painter(&image);
  chart.PaintPicture(painter, chart.size(), titles);
  return image;
}

}  // namespace

// A picture without axis titles is the widget's own paint, pixel for pixel, and painting one
// leaves what the widget reports of its last paint alone.
void TestChart::pictureWithoutAxisTitlesIsTheWidgetsPaint() {
  TChart chart;
  FillRichChart(chart);
  const QImage shown = Render(chart);
  const QRect plot = chart.PlotRect();
  const QRect legend = chart.LegendRect();
  QCOMPARE(Picture(chart, {}).convertToFormat(shown.format()), shown);

  Picture(chart, {QStringLiteral("電流 I (A)"), QStringLiteral("温度 T (K)")});
  QCOMPARE(chart.PlotRect(), plot);
  QCOMPARE(chart.LegendRect(), legend);
}

// Axis titles take room outside the labels: the plot shrinks from the left and from below, and
// the titles' black text shows there.
void TestChart::pictureWithAxisTitles() {
  TChart chart;
  FillRichChart(chart);
  Render(chart);
  const QRect plot = chart.PlotRect();
  const QImage untitled = Picture(chart, {});
  const QImage titled =
      Picture(chart, {QStringLiteral("電流 I (A)"), QStringLiteral("温度 T (K)")});
  QVERIFY(titled != untitled);
  const auto isDark = [](QRgb pixel) { return qGray(pixel) < 100; };
  const auto dark = [&isDark](const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += isDark(image.pixel(x, y));
    return count;
  };
  // The strip at the left edge: the title's text adds dark pixels there (a few tens at least for
  // six characters of 12 px).
  const QRect leftStrip(1, plot.top(), 14, plot.height());
  QVERIFY(dark(titled, leftStrip) > dark(untitled, leftStrip) + 20);
  // The bottom line: the tick labels ("200" at the plot's left end) move up out of it, and the
  // title, centred under the plot, takes it.
  const int lineTop = chart.height() - 16;
  const QRect leftEnd(plot.left(), lineTop, plot.width() / 4, 14);
  QVERIFY(dark(untitled, leftEnd) > 0);
  QCOMPARE(dark(titled, leftEnd), 0);
  QVERIFY(dark(titled, QRect(plot.center().x() - 40, lineTop, 80, 14)) > 20);
  QCOMPARE(chart.PlotRect(), plot);  // the widget's own layout stays
}

namespace {

// A glow curve of measured currents between 3E-12 and 1E-10 (markers), and a computed component
// whose tail underflows to 1E-300 on either side.
void AddDataAndFittedTail(TChart& chart, TFastLineSeries*& data, TFastLineSeries*& fitted) {
  data = chart.AddSeries();
  data->SetStyle(TSeriesStyle::Points);
  for (int t = 250; t <= 350; t += 5)
    data->AddXY(t, std::max(3e-12, 1e-10 * std::exp(-std::pow((t - 300) / 20.0, 2))));
  fitted = chart.AddSeries();
  fitted->SetSeriesColor(Qt::blue);
  fitted->SetFitted(true);
  for (int t = 200; t <= 400; ++t)
    fitted->AddXY(t, std::max(1e-300, 1e-10 * std::exp(-std::pow((t - 300) / 10.0, 2))));
}

}  // namespace

// Which series set the lower end of a log axis: the data's smallest positive y a decade down;
// fitted curves only when nothing else is shown, and by the same rule.
void TestChart::logLowerEndFollowsTheData_data() {
  QTest::addColumn<bool>("dataVisible");
  QTest::addColumn<bool>("tailFitted");
  QTest::addColumn<double>("lowerEnd");

  QTest::newRow("fitted tail does not pull the data's axis down") << true << true << 1e-13;
  QTest::newRow("an unfitted tail counts like data") << true << false << 1e-301;
  QTest::newRow("only fitted curves shown set it themselves") << false << true << 1e-301;
}

void TestChart::logLowerEndFollowsTheData() {
  QFETCH(bool, dataVisible);
  QFETCH(bool, tailFitted);
  QFETCH(double, lowerEnd);

  TChart chart;
  TFastLineSeries* data = nullptr;
  TFastLineSeries* tail = nullptr;
  AddDataAndFittedTail(chart, data, tail);
  data->SetVisible(dataVisible);
  tail->SetFitted(tailFitted);
  chart.SetLeftAxisLogarithmic(true);
  Render(chart);
  QCOMPARE(chart.LeftAxis().min, lowerEnd);
  QCOMPARE(chart.LeftAxis().max, 1e-10);  // the upper end as ever: the largest y of all
}

// The fitted component runs down through the plot's bottom edge and stops there: its colour is
// in the plot, at the bottom row, and nowhere below or beside the plot.
void TestChart::fittedTailIsCutAtThePlotsEdge() {
  TChart chart;
  TFastLineSeries* data = nullptr;
  TFastLineSeries* tail = nullptr;
  AddDataAndFittedTail(chart, data, tail);
  chart.SetLeftAxisLogarithmic(true);
  for (TChartStyle style : {TChartStyle::Screen, TChartStyle::Report}) {
    chart.resize(480, 300);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    chart.PaintPicture(painter, chart.size(), {}, style);
    painter.end();
    const QImage shown = Render(chart);
    if (style == TChartStyle::Screen) QCOMPARE(image.convertToFormat(shown.format()), shown);
    // Without depth the report's plot is taller: its bottom row is found as the lowest blue one.
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
      if (CountPixels(image, QRect(0, y, image.width(), 1), IsBlue) > 0) lowest = y;
    const QRect plot = chart.PlotRect();
    if (style == TChartStyle::Screen) {
      QCOMPARE(lowest, plot.bottom());
      QCOMPARE(CountPixels(image, image.rect(), IsBlue), CountPixels(image, plot, IsBlue));
    }
    // Both sides of the peak reach the bottom edge: two steep runs, not the whole width.
    const int atBottom = CountPixels(image, QRect(0, lowest, image.width(), 1), IsBlue);
    QVERIFY2(atBottom >= 2 && atBottom < plot.width() / 4, qPrintable(QString::number(atBottom)));
    QVERIFY(lowest > image.height() / 2 && lowest < image.height() - 20);  // above the labels
  }
}

// 15 titled series (data, sum, background, 12 components), each sample in a colour of its own:
// the legend lies beside the plot and its back plane, inside the widget, and shows every sample.
void TestChart::legendBesideThePlotHoldsEveryEntry_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("one column") << QSize(640, 400);
  QTest::newRow("too short for one column") << QSize(560, 180);
  QTest::newRow("small and narrow") << QSize(360, 140);
  QTest::newRow("so small the font shrinks") << QSize(320, 110);
}

void TestChart::legendBesideThePlotHoldsEveryEntry() {
  QFETCH(QSize, size);
  const int kEntries = 15;
  TChart chart;
  TFastLineSeries* data = chart.AddSeries();
  data->SetStyle(TSeriesStyle::Points);
  data->SetTitle(QStringLiteral("測定"));
  for (int k = 0; k < kEntries; ++k) {
    TFastLineSeries* series = k == 0 ? data : chart.AddSeries();
    series->SetSeriesColor(QColor::fromHsv(k * 360 / kEntries, 255, 255));
    if (k > 0) series->SetTitle(QStringLiteral("成分 %1").arg(k));
    AddGlowCurve(series, 1e-11 * (1 + k));
  }
  chart.SetLegendVisible(true);
  chart.resize(size);
  const QImage image = chart.grab().toImage();

  const QRect legend = chart.LegendRect();
  const QRect plot = chart.PlotRect();
  const QRect back = plot.translated(chart.Depth3D(), -chart.Depth3D());
  QVERIFY(!legend.isNull());
  QVERIFY(image.rect().contains(legend));
  QVERIFY(!legend.intersects(plot) && !legend.intersects(back));
  QVERIFY(legend.left() > back.right());
  for (int k = 0; k < kEntries; ++k) {
    const QRgb colour = QColor::fromHsv(k * 360 / kEntries, 255, 255).rgb();
    int inLegend = 0;
    for (int y = legend.top(); y <= legend.bottom(); ++y)
      for (int x = legend.left(); x <= legend.right(); ++x) inLegend += image.pixel(x, y) == colour;
    QVERIFY2(inLegend > 0, qPrintable(QStringLiteral("entry %1").arg(k)));
  }
}

// The twelve components' swatches: each pairwise different, so the table tells all twelve apart,
// and the last four differ from the first four in their dashes alone.
void TestChart::componentSwatchesAreDistinct() {
  const int kComponents = 12;
  QList<QImage> swatches;
  for (int k = 0; k < kComponents; ++k) {
    const QIcon icon = ComponentSwatch(std::size_t(k));
    QVERIFY(!icon.isNull());
    const QImage swatch = icon.pixmap(icon.availableSizes().value(0)).toImage();
    swatches << swatch;
    int inColour = 0;  // the line itself, in the component's colour
    for (int y = 0; y < swatch.height(); ++y)
      for (int x = 0; x < swatch.width(); ++x)
        inColour += swatch.pixel(x, y) == ComponentColour(std::size_t(k)).rgb();
    QVERIFY2(inColour > 10, qPrintable(QString::number(k)));
  }
  for (int a = 0; a < kComponents; ++a)
    for (int b = a + 1; b < kComponents; ++b)
      QVERIFY2(swatches[a] != swatches[b], qPrintable(QStringLiteral("%1 and %2").arg(a).arg(b)));
  for (int k = 8; k < kComponents; ++k) {
    QCOMPARE(ComponentColour(std::size_t(k)), ComponentColour(std::size_t(k - 8)));
    QVERIFY(ComponentLineStyle(std::size_t(k)) != ComponentLineStyle(std::size_t(k - 8)));
  }
}

// A linear axis never spans less than its minimum: a flat series gets an axis of about that span
// centred on it; a wider range, or a log axis, is not touched.
void TestChart::minimumSpan_data() {
  QTest::addColumn<double>("low");  // the series goes from low to high in a straight line
  QTest::addColumn<double>("high");
  QTest::addColumn<bool>("logarithmic");
  QTest::addColumn<bool>("widened");

  QTest::newRow("flat step") << 350.0 << 350.02 << false << true;
  QTest::newRow("a single value") << 287.5 << 287.5 << false << true;
  QTest::newRow("wider than the minimum") << 300.0 << 340.0 << false << false;
  QTest::newRow("log axis") << 350.0 << 350.02 << true << false;
}

void TestChart::minimumSpan() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(bool, logarithmic);
  QFETCH(bool, widened);
  const double kSpan = 2;

  TChart plain;
  TChart chart;
  for (TChart* c : {&plain, &chart}) {
    TFastLineSeries* series = c->AddSeries();
    for (int i = 0; i <= 10; ++i) series->AddXY(200 + i, low + (high - low) * i / 10);
    c->SetLeftAxisLogarithmic(logarithmic);
  }
  chart.SetLeftAxisMinimumSpan(kSpan);
  QCOMPARE(chart.LeftAxisMinimumSpan(), kSpan);
  Render(plain);
  Render(chart);
  const TChartScale& axis = chart.LeftAxis();
  if (!widened) {
    QCOMPARE(axis.min, plain.LeftAxis().min);
    QCOMPARE(axis.max, plain.LeftAxis().max);
    return;
  }
  QVERIFY(axis.max - axis.min >= kSpan);
  // The axis may end on a tick up to half a pixel outside the span (under 0.01 K here).
  QVERIFY2(axis.max - axis.min < kSpan * 1.01, qPrintable(QString::number(axis.max - axis.min)));
  QVERIFY(std::fabs((axis.min + axis.max) / 2 - (low + high) / 2) < 0.01);
}

namespace {

// Pixels a line was drawn in: the black of the axes or the red and blue of the series (which may
// run along an axis), not the grid's grey dots, the white or the text's light antialiasing.
bool IsInk(QRgb pixel) { return qGray(pixel) < 100 || IsRed(pixel) || IsBlue(pixel); }

}  // namespace

// A report's picture: white to every corner with no panel grey, the plot a closed rectangle
// without depth (it takes the room the screen's depth took), black axes and tick labels, and
// the series in their colours.
void TestChart::reportPictureIsFlatOnWhite() {
  TChart chart;
  FillRichChart(chart);
  Render(chart);
  const QRect plot = chart.PlotRect();
  const int depth = chart.Depth3D();
  QImage image(chart.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  chart.PaintPicture(painter, chart.size(), {}, TChartStyle::Report);
  painter.end();

  for (const QPoint corner : {QPoint(0, 0), QPoint(479, 0), QPoint(0, 299), QPoint(479, 299)})
    QCOMPARE(image.pixel(corner), qRgb(255, 255, 255));
  // No raised panel: its bevel and fill would show in a band along the edges.
  const auto notWhite = [](QRgb p) { return p != qRgb(255, 255, 255); };
  const QRect inside = image.rect().adjusted(4, 4, -4, -4);
  QCOMPARE(CountPixels(image, image.rect(), notWhite), CountPixels(image, inside, notWhite));

  const QRect frame(QPoint(plot.left(), plot.top() - depth),
                    QPoint(plot.right() + depth, plot.bottom()));
  QCOMPARE(image.pixel(frame.left(), frame.center().y()), qRgb(0, 0, 0));
  QCOMPARE(image.pixel(frame.center().x(), frame.bottom()), qRgb(0, 0, 0));
  for (int x = frame.left(); x <= frame.right(); ++x) {
    QVERIFY2(IsInk(image.pixel(x, frame.top())),
             qPrintable(QStringLiteral("top edge at %1").arg(x)));
    QVERIFY2(IsInk(image.pixel(x, frame.bottom())),
             qPrintable(QStringLiteral("axis at %1").arg(x)));
  }
  for (int y = frame.top(); y <= frame.bottom(); ++y) {
    QVERIFY2(IsInk(image.pixel(frame.left(), y)), qPrintable(QStringLiteral("axis at %1").arg(y)));
    QVERIFY2(IsInk(image.pixel(frame.right(), y)),
             qPrintable(QStringLiteral("right edge at %1").arg(y)));
  }
  // Nothing of a frame above or right of the rectangle, up to the legend: no back plane.
  QCOMPARE(CountPixels(image, QRect(frame.right() + 1, 0, 20, frame.top()), IsInk), 0);
  QCOMPARE(CountPixels(image, QRect(frame.right() + 1, frame.top(), 5, frame.height()), notWhite),
           0);
  // Tick labels left of the axis: dark text, nothing coloured.
  const QRect labels(0, frame.top(), frame.left() - 4, frame.height());
  QVERIFY(CountPixels(image, labels, [](QRgb p) { return qGray(p) < 64; }) > 20);
  QCOMPARE(CountPixels(image, labels,
                       [](QRgb p) {
                         return std::abs(qRed(p) - qGreen(p)) > 8 ||
                                std::abs(qGreen(p) - qBlue(p)) > 8;
                       }),
           0);
  QVERIFY(CountPixels(image, frame, IsRed) > frame.width() / 2);
  QVERIFY(CountPixels(image, frame, IsBlue) > frame.width() / 2);
}

// Markers of a noisy curve of 200 000 points, which return to the same pixels again and again,
// paint exactly what the same markers visited once each paint.
void TestChart::markersRevisitingACentreArePixelIdentical() {
  const auto glow = [](double T) { return 1e-11 * std::exp(-std::pow((T - 300) / 30, 2)); };
  TChart dense;
  TFastLineSeries* many = dense.AddSeries();
  many->SetStyle(TSeriesStyle::Points);
  many->SetSeriesColor(Qt::black);
  std::vector<TChartPoint> points;
  const int count = 200000;
  for (int i = 0; i < count; ++i) {
    const double T = 200 + 200.0 * i / (count - 1);
    // Alternately a little above and below the curve: the same centres, never in a row.
    points.push_back({T, glow(T) * (i % 2 == 0 ? 1.01 : 0.99) + 1e-13 * (i % 7)});
  }
  many->AddPoints(points);
  const QImage image = Render(dense);

  // The same chart with each marker centre of that paint added once: first the lowest and the
  // highest point and the last, which give it the same axes, then the first point at every
  // other centre.
  TChart sparse;
  TFastLineSeries* once = sparse.AddSeries();
  once->SetStyle(TSeriesStyle::Points);
  once->SetSeriesColor(Qt::black);
  const QRect plot = dense.PlotRect();
  const auto centreOf = [&](const TChartPoint& p) {
    return QPair<int, int>(
        int(std::lround(plot.left() + dense.BottomAxis().Fraction(p.x) * (plot.width() - 1))),
        int(std::lround(plot.bottom() - dense.LeftAxis().Fraction(p.y) * (plot.height() - 1))));
  };
  const auto byY = [](const TChartPoint& a, const TChartPoint& b) { return a.y < b.y; };
  std::vector<TChartPoint> firstVisits = {*std::min_element(points.begin(), points.end(), byY),
                                          *std::max_element(points.begin(), points.end(), byY),
                                          points.back()};
  QSet<QPair<int, int>> seen;
  for (const TChartPoint& p : firstVisits) seen.insert(centreOf(p));
  for (const TChartPoint& p : points) {
    if (seen.contains(centreOf(p))) continue;
    seen.insert(centreOf(p));
    firstVisits.push_back(p);
  }
  QVERIFY(firstVisits.size() < points.size() / 10);  // the revisits are most of the points
  once->AddPoints(firstVisits);
  const QImage sparseImage = Render(sparse);
  QCOMPARE(sparse.LeftAxis().min, dense.LeftAxis().min);
  QCOMPARE(sparse.LeftAxis().max, dense.LeftAxis().max);
  QCOMPARE(sparse.BottomAxis().min, dense.BottomAxis().min);
  QCOMPARE(sparse.BottomAxis().max, dense.BottomAxis().max);
  QCOMPARE(sparseImage, image);
}

void TestChart::repaintFollowsEveryChange_data() {
  QTest::addColumn<int>("change");
  QTest::newRow("a point added") << 0;
  QTest::newRow("cleared and filled anew") << 1;
  QTest::newRow("log axis on") << 2;
  QTest::newRow("resized") << 3;
  QTest::newRow("a series hidden") << 4;
  QTest::newRow("markers drawn as a line") << 5;
}

// A chart painted once and then changed paints what a chart built in the changed state paints.
void TestChart::repaintFollowsEveryChange() {
  QFETCH(int, change);
  const auto fill = [](TChart& chart) {
    FillRichChart(chart);
    for (int i = 0; i < 50000; ++i)
      chart.Series(2)->AddXY(200 + i * 0.002, 5e-12 * (1 + std::sin(i * 0.01)));
  };
  const auto apply = [change](TChart& chart) {
    switch (change) {
      case 0:
        chart.Series(0)->AddXY(330, 1.5e-11);
        break;
      case 1:
        chart.Series(1)->Clear();
        AddGlowCurve(chart.Series(1), 3e-12);
        break;
      case 2:
        chart.SetLeftAxisLogarithmic(true);
        break;
      case 3:
        chart.resize(400, 260);
        break;
      case 4:
        chart.Series(1)->SetVisible(false);
        break;
      case 5:
        chart.Series(2)->SetStyle(TSeriesStyle::Line);
        break;
    }
  };
  const auto render = [](TChart& chart) {
    if (chart.size() != QSize(400, 260)) chart.resize(480, 300);
    return chart.grab().toImage();
  };
  TChart changed;
  fill(changed);
  const QImage first = render(changed);
  apply(changed);
  const QImage after = render(changed);

  TChart fresh;
  fill(fresh);
  apply(fresh);
  QCOMPARE(after, render(fresh));
  QVERIFY(after != first);
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
