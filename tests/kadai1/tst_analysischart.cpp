// Tests of the analysis chart's mouse work (offscreen): starts placed and taken away by clicks,
// the fit range chosen by dragging and cleared by a double-click, and what the overlays paint.
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/analysischart.h"
#include "kinetics/deconvolution.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns [first, last] of the plot in which after differs from before, and how many pixels of
// each column differ.
struct TChange {
  int first = -1;
  int last = -1;
  std::vector<int> perColumn;
};

TChange Changed(const QImage& before, const QImage& after, const QRect& plot) {
  TChange change;
  change.perColumn.assign(std::size_t(after.width()), 0);
  for (int x = plot.left(); x <= plot.right(); ++x)
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      if (before.pixel(x, y) != after.pixel(x, y)) {
        ++change.perColumn[std::size_t(x)];
        if (change.first < 0) change.first = x;
        change.last = x;
      }
  return change;
}

}  // namespace

class TestAnalysisChart : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void clicksAddAndRemoveStarts();
  void pressToRelease_data();
  void pressToRelease();
  void clicksOutsideThePlotDoNothing_data();
  void clicksOutsideThePlotDoNothing();
  void dragChoosesFitRange_data();
  void dragChoosesFitRange();
  void dragShowsTheShadeLive();
  void thirteenthStartIsRefused();
  void doubleClickClearsRangeAndKeepsStarts_data();
  void doubleClickClearsRangeAndKeepsStarts();
  void settersNormaliseAndStayQuiet();
  void picturesLeaveOverlaysOut();

private:
  // Paints the chart once, so that its plot rectangle and axes are known.
  QImage Grab() { return chart_->grab().toImage(); }
  // Pixel column of a temperature, and the plot's middle row.
  int Px(double temperature) const {
    const QRect plot = chart_->PlotRect();
    return plot.left() +
           int(std::lround(chart_->BottomAxis().Fraction(temperature) * (plot.width() - 1)));
  }
  int MidY() const { return chart_->PlotRect().center().y(); }
  QPoint At(double temperature) const { return {Px(temperature), MidY()}; }
  // Temperature of one pixel: a click lands on a whole pixel, so the start it places is within
  // half of this of the temperature aimed at.
  double PixelWidth() const {
    const TChartScale& axis = chart_->BottomAxis();
    return (axis.max - axis.min) / (chart_->PlotRect().width() - 1);
  }
  void Click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(chart_.get(), button, {}, pos);
  }
  void Drag(const QPoint& from, const QPoint& to) {
    QTest::mousePress(chart_.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(chart_.get(), (from + to) / 2);
    QTest::mouseMove(chart_.get(), to);
    QTest::mouseRelease(chart_.get(), Qt::LeftButton, {}, to);
  }
  // What a widget receives of a double-click on X11: press, release, double-click, release.
  void DoubleClick(const QPoint& pos) {
    QTest::mouseClick(chart_.get(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(chart_.get(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(chart_.get(), Qt::LeftButton, {}, pos);
  }

  std::unique_ptr<TAnalysisChart> chart_;
  std::unique_ptr<QSignalSpy> startsSpy_;
  std::unique_ptr<QSignalSpy> rangeSpy_;
};

void TestAnalysisChart::init() {
  chart_ = std::make_unique<TAnalysisChart>();
  chart_->resize(640, 400);
  // Two peaks from 250 K to 400 K, black markers like a measured curve.
  TFastLineSeries* data = chart_->AddSeries();
  data->SetSeriesColor(Qt::black);
  for (double t = 250; t <= 400; t += 1)
    data->AddXY(
        t, std::exp(-std::pow((t - 300) / 10, 2)) + 0.6 * std::exp(-std::pow((t - 350) / 12, 2)));
  Grab();
  QVERIFY(chart_->BottomAxis().valid);
  QVERIFY(chart_->BottomAxis().min <= 250 && chart_->BottomAxis().max >= 400);
  startsSpy_ = std::make_unique<QSignalSpy>(chart_.get(), &TAnalysisChart::StartsChanged);
  rangeSpy_ = std::make_unique<QSignalSpy>(chart_.get(), &TAnalysisChart::FitRangeChanged);
}

void TestAnalysisChart::cleanup() {
  startsSpy_.reset();
  rangeSpy_.reset();
  chart_.reset();
}

void TestAnalysisChart::clicksAddAndRemoveStarts() {
  const QImage empty = Grab();
  // The higher one first: the starts come back ascending whatever the order of the clicks.
  Click(At(350));
  Click(At(300));
  std::vector<double> starts = chart_->Starts();
  QCOMPARE(starts.size(), 2u);
  QVERIFY(std::abs(starts[0] - 300) <= PixelWidth() / 2);
  QVERIFY(std::abs(starts[1] - 350) <= PixelWidth() / 2);
  QCOMPARE(startsSpy_->count(), 2);
  QVERIFY(!chart_->FitRange());

  // Each marker is drawn in its own column down the plot (dashed: about half of it), with only
  // its small triangle spreading beside it.
  const TChange marks = Changed(empty, Grab(), chart_->PlotRect());
  QVERIFY(marks.first >= Px(300) - 6 && marks.last <= Px(350) + 6);
  for (double start : {300.0, 350.0})
    QVERIFY2(marks.perColumn[std::size_t(Px(start))] > chart_->PlotRect().height() / 3,
             qPrintable(QString::number(marks.perColumn[std::size_t(Px(start))])));
  QCOMPARE(marks.perColumn[std::size_t(Px(325))], 0);

  // A click 3 px beside a marker takes that marker away; a right-click on a marker too.
  Click(At(300) + QPoint(3, 40));
  QCOMPARE(chart_->Starts().size(), 1u);
  QVERIFY(std::abs(chart_->Starts()[0] - 350) <= PixelWidth() / 2);
  Click(At(350) - QPoint(2, 0), Qt::RightButton);
  QVERIFY(chart_->Starts().empty());
  QCOMPARE(startsSpy_->count(), 4);
  QCOMPARE(Grab(), empty);

  // A right-click away from every marker changes nothing.
  Click(At(300));
  Click(At(330), Qt::RightButton);
  QCOMPARE(chart_->Starts().size(), 1u);
}

void TestAnalysisChart::pressToRelease_data() {
  QTest::addColumn<QPoint>("move");
  QTest::addColumn<bool>("start");
  QTest::addColumn<bool>("range");
  QTest::newRow("no move is a click") << QPoint(0, 0) << true << false;
  QTest::newRow("4 px sideways is still a click") << QPoint(4, 0) << true << false;
  QTest::newRow("3 px each way (4.2 px) is a click") << QPoint(-3, 3) << true << false;
  QTest::newRow("5 px sideways is a drag") << QPoint(5, 0) << false << true;
  QTest::newRow("5 px to the left is a drag") << QPoint(-5, 2) << false << true;
  QTest::newRow("5 px down is neither") << QPoint(0, 5) << false << false;
  QTest::newRow("4 px sideways and 8 down is neither") << QPoint(4, 8) << false << false;
}

void TestAnalysisChart::pressToRelease() {
  QFETCH(QPoint, move);
  QFETCH(bool, start);
  QFETCH(bool, range);
  const QPoint from = At(320);
  QTest::mousePress(chart_.get(), Qt::LeftButton, {}, from);
  QTest::mouseMove(chart_.get(), from + move);
  QTest::mouseRelease(chart_.get(), Qt::LeftButton, {}, from + move);
  QCOMPARE(chart_->Starts().size(), start ? 1u : 0u);
  QCOMPARE(startsSpy_->count(), start ? 1 : 0);
  QCOMPARE(chart_->FitRange().has_value(), range);
  QCOMPARE(rangeSpy_->count(), range ? 1 : 0);
  // A click places the start where the button went down, not where it came up.
  if (start) QVERIFY(std::abs(chart_->Starts()[0] - 320) <= PixelWidth() / 2);
}

void TestAnalysisChart::clicksOutsideThePlotDoNothing_data() {
  QTest::addColumn<int>("where");  // 0 left, 1 right, 2 above, 3 below the plot
  QTest::newRow("on the vertical axis' labels") << 0;
  QTest::newRow("right of the plot") << 1;
  QTest::newRow("above the plot") << 2;
  QTest::newRow("on the horizontal axis' labels") << 3;
}

void TestAnalysisChart::clicksOutsideThePlotDoNothing() {
  QFETCH(int, where);
  const QRect plot = chart_->PlotRect();
  const QPoint outside = std::vector<QPoint>{
      {plot.left() - 10, MidY()},
      {plot.right() + 3, MidY()},
      {Px(320), plot.top() - 3},
      {Px(320), plot.bottom() + 10},
  }[std::size_t(where)];
  QVERIFY(!plot.contains(outside));
  Click(outside);
  Click(outside, Qt::RightButton);
  // A drag that starts outside chooses nothing, even when it ends inside.
  Drag(outside, At(330));
  QVERIFY(chart_->Starts().empty());
  QVERIFY(!chart_->FitRange());
  QCOMPARE(startsSpy_->count(), 0);
  QCOMPARE(rangeSpy_->count(), 0);
}

void TestAnalysisChart::dragChoosesFitRange_data() {
  QTest::addColumn<double>("from");
  QTest::addColumn<double>("to");
  QTest::addColumn<double>("lo");
  QTest::addColumn<double>("hi");
  QTest::addColumn<int>("beyond");  // pixels the drag ends beyond the plot's right edge
  QTest::newRow("left to right") << 280.0 << 330.0 << 280.0 << 330.0 << 0;
  QTest::newRow("right to left") << 370.0 << 290.0 << 290.0 << 370.0 << 0;
  QTest::newRow("past the right edge stops at the axis' end")
      << 320.0 << kNaN << 320.0 << kNaN << 30;
}

void TestAnalysisChart::dragChoosesFitRange() {
  QFETCH(double, from);
  QFETCH(double, to);
  QFETCH(double, lo);
  QFETCH(double, hi);
  QFETCH(int, beyond);
  const TChartScale axis = chart_->BottomAxis();
  if (beyond > 0) hi = axis.max;
  const QImage before = Grab();
  const QPoint end = beyond > 0 ? QPoint(chart_->PlotRect().right() + beyond, MidY()) : At(to);
  Drag(At(from), end);

  const auto range = chart_->FitRange();
  QVERIFY(range);
  QVERIFY2(std::abs(range->first - lo) <= PixelWidth() / 2,
           qPrintable(QString::number(range->first)));
  QVERIFY2(std::abs(range->second - hi) <= PixelWidth() / 2,
           qPrintable(QString::number(range->second)));
  QVERIFY(range->second <= axis.max);
  QCOMPARE(rangeSpy_->count(), 1);
  QVERIFY(chart_->Starts().empty());
  QCOMPARE(startsSpy_->count(), 0);

  // The shade and its edge lines cover the range's columns and nothing else, and tint most of
  // each column (the dotted grid and the curve may keep a few pixels).
  const TChange shade = Changed(before, Grab(), chart_->PlotRect());
  QVERIFY2(std::abs(shade.first - Px(lo)) <= 1, qPrintable(QString::number(shade.first)));
  QVERIFY2(std::abs(shade.last - Px(hi)) <= 1, qPrintable(QString::number(shade.last)));
  const int middle = (Px(lo) + Px(hi)) / 2;
  QVERIFY(shade.perColumn[std::size_t(middle)] > chart_->PlotRect().height() * 3 / 4);
}

void TestAnalysisChart::dragShowsTheShadeLive() {
  const QImage before = Grab();
  QTest::mousePress(chart_.get(), Qt::LeftButton, {}, At(290));
  QTest::mouseMove(chart_.get(), At(340));
  const TChange live = Changed(before, Grab(), chart_->PlotRect());
  QVERIFY(std::abs(live.first - Px(290)) <= 1 && std::abs(live.last - Px(340)) <= 1);
  QVERIFY(!chart_->FitRange());
  QCOMPARE(rangeSpy_->count(), 0);

  // Back over the press point the shade shrinks with the mouse; the release there is a drag, not
  // a click.
  QTest::mouseMove(chart_.get(), At(300));
  const TChange shrunk = Changed(before, Grab(), chart_->PlotRect());
  QVERIFY(std::abs(shrunk.last - Px(300)) <= 1);
  QTest::mouseRelease(chart_.get(), Qt::LeftButton, {}, At(290) + QPoint(2, 0));
  QVERIFY(chart_->Starts().empty());
  QCOMPARE(rangeSpy_->count(), 1);
}

void TestAnalysisChart::thirteenthStartIsRefused() {
  QSignalSpy limitSpy(chart_.get(), &TAnalysisChart::StartLimitReached);
  std::vector<double> twelve;
  for (int i = 0; i < kinetics::kMaxComponents; ++i) twelve.push_back(260 + 10 * i);
  chart_->SetStarts(twelve);
  Grab();
  Click(At(375));
  QCOMPARE(chart_->Starts(), twelve);
  QCOMPARE(startsSpy_->count(), 0);
  QCOMPARE(limitSpy.count(), 1);
  // A full set still gives up a start to a click on its marker, and then takes a new one.
  Click(At(300));
  QCOMPARE(chart_->Starts().size(), twelve.size() - 1);
  Click(At(375));
  QCOMPARE(chart_->Starts().size(), twelve.size());
  QCOMPARE(limitSpy.count(), 1);
}

void TestAnalysisChart::doubleClickClearsRangeAndKeepsStarts_data() {
  QTest::addColumn<double>("at");
  QTest::newRow("on free ground") << 330.0;
  QTest::newRow("on a start's marker") << 300.0;
}

void TestAnalysisChart::doubleClickClearsRangeAndKeepsStarts() {
  QFETCH(double, at);
  chart_->SetStarts({300, 360});
  const std::vector<double> starts = chart_->Starts();
  const QImage withStarts = Grab();
  chart_->SetFitRange(std::pair(280.0, 380.0));
  Grab();
  DoubleClick(At(at));
  QVERIFY(!chart_->FitRange());
  QCOMPARE(rangeSpy_->count(), 1);
  QCOMPARE(chart_->Starts(), starts);
  QCOMPARE(Grab(), withStarts);
}

void TestAnalysisChart::settersNormaliseAndStayQuiet() {
  std::vector<double> many;
  for (int i = 13; i >= 0; --i) many.push_back(250 + 10 * i);
  many.insert(many.begin() + 3, kNaN);
  chart_->SetStarts(many);
  const std::vector<double> starts = chart_->Starts();
  QCOMPARE(starts.size(), std::size_t(kinetics::kMaxComponents));
  QCOMPARE(starts.front(), 250.0);
  QCOMPARE(starts.back(), 360.0);
  QVERIFY(std::is_sorted(starts.begin(), starts.end()));

  chart_->SetFitRange(std::pair(390.0, 270.0));
  QCOMPARE(chart_->FitRange(), std::optional(std::pair(270.0, 390.0)));
  chart_->SetFitRange(std::pair(270.0, kNaN));
  QVERIFY(!chart_->FitRange());
  QCOMPARE(startsSpy_->count(), 0);
  QCOMPARE(rangeSpy_->count(), 0);
}

void TestAnalysisChart::picturesLeaveOverlaysOut() {
  const auto picture = [this] {
    QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart_->PaintPicture(painter, image.size(), {"I / A", "T / K"}, TChartStyle::Report);
    return image;
  };
  const QImage plain = picture();
  Click(At(300));
  Drag(At(280), At(340));
  QCOMPARE(chart_->Starts().size(), 1u);
  QVERIFY(chart_->FitRange());
  QCOMPARE(picture(), plain);
}

QTEST_MAIN(TestAnalysisChart)
#include "tst_analysischart.moc"
