// Click to idle in the real window (offscreen): a Run on Button1 until its repaint is done; a
// noisy Run whose overflow boxes are stopped after the first; 中止 to idle in a long Run.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"
#include "widgets/tchart.h"

namespace {

void BM_RunClickToIdle(benchmark::State& state) {
  const QString end = QString::number(200 + state.range(0) - 1);
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TForm1>();
    form->Edit5->setText(end);
    form->show();
    QApplication::processEvents();
    state.ResumeTiming();

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->repaint();  // the repaint that follows the handler, done now so it is timed
    QApplication::processEvents();

    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RunClickToIdle)
    ->Arg(201)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Calls act on whatever shows up (a box, the progress dialog) every millisecond while it lives.
class Watcher : public QObject {
public:
  explicit Watcher(std::function<void()> act) : act_(std::move(act)) {
    connect(&timer_, &QTimer::timeout, this, [this] { act_(); });
    timer_.start(1);
  }

private:
  std::function<void()> act_;
  QTimer timer_;
};

// Et = -0.8, B = -2, To = 1, Te = 3000: every inner pass reports an overflow. The first box is
// answered with "この実行では表示しない" at once, the summary box with OK; the counter "hidden" is
// the count the summary box shows.
void BM_NoisyRunHiddenReports(benchmark::State& state) {
  double hidden = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TForm1>();
    form->Edit1->setText("-0.8");
    form->Edit4->setText("1");
    form->Edit5->setText("3000");
    form->Edit6->setText("-2");
    form->show();
    QApplication::processEvents();
    Watcher watcher([&hidden] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == TApplication::kHideReportsText) return button->click();
      }
      static const QRegularExpression count(QStringLiteral("さらに (\\d+) 回"));
      const QRegularExpressionMatch match = count.match(box->text());
      if (match.hasMatch()) hidden = match.captured(1).toDouble();
      box->button(QMessageBox::Ok)->click();
    });
    state.ResumeTiming();

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->repaint();
    QApplication::processEvents();

    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.counters["hidden"] = hidden;
}
BENCHMARK(BM_NoisyRunHiddenReports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A Run of 10^6 rows stopped with 中止 while the rows are handed over, at a random moment within
// 0.3 s of the progress dialog showing "表示中": the time from the press to idle (the Run ended,
// its dialog gone, the window repainted). The press comes from another thread, as the user's
// does from outside: the window sees it the next time it processes events.
void BM_CancelToIdle(benchmark::State& state) {
  static std::mt19937 random(20261214);  // one sequence over all repetitions
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>();
    form->Edit4->setText("1");
    form->Edit5->setText("1000000");
    form->show();
    QApplication::processEvents();
    std::atomic<std::int64_t> pressedAt{0};  // steady_clock ticks; 0 before the press
    std::thread presser;
    const auto delay =
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random));
    Watcher watcher([&] {
      if (presser.joinable()) return;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QStringLiteral("RunProgress") || !window->isVisible()) continue;
        auto* label = window->findChild<QLabel*>(QStringLiteral("RunProgressLabel"));
        if (label == nullptr || !label->text().startsWith(QStringLiteral("表示中"))) return;
        auto* cancel = window->findChild<QPushButton*>(QStringLiteral("RunProgressCancel"));
        presser = std::thread([cancel, delay, &pressedAt] {
          std::this_thread::sleep_for(delay);
          pressedAt = std::chrono::steady_clock::now().time_since_epoch().count();
          QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
        });
      }
    });

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->repaint();
    QApplication::processEvents();
    const auto idle = std::chrono::steady_clock::now();
    if (!presser.joinable()) {
      state.SkipWithError("the progress dialog never showed");
      break;
    }
    presser.join();
    const std::chrono::steady_clock::time_point pressed{
        std::chrono::steady_clock::duration(pressedAt.load())};
    state.SetIterationTime(std::chrono::duration<double>(idle - pressed).count());
    state.counters["pressDelayMs"] = double(delay.count());
    state.counters["rowsShown"] = form->Series1->Count();
  }
}
BENCHMARK(BM_CancelToIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The chart alone on a glow curve of 10^6 points with 1 % ripple, 1100 × 600 pixels: filling a
// series point by point (AddXY) or at once (AddPoints), and painting it as markers or a line on a
// linear or a log axis, the first paint after a change and a repaint with nothing changed.
std::vector<TChartPoint> GlowPoints(int count) {
  std::vector<TChartPoint> points;
  points.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const double T = 250 + 250.0 * i / (count - 1);
    points.push_back(
        {T,
         1e-11 * std::exp(-std::pow((T - 370) / 30, 2)) * (1 + 0.01 * std::sin(i * 0.7)) + 1e-13});
  }
  return points;
}

void BM_ChartFill(benchmark::State& state) {
  const std::vector<TChartPoint> points = GlowPoints(1000000);
  const bool together = state.range(0) != 0;
  for (auto _ : state) {
    TChart chart;
    TFastLineSeries* series = chart.AddSeries();
    if (together) {
      series->AddPoints(points);
    } else {
      for (const TChartPoint& p : points) series->AddXY(p.x, p.y);
    }
    benchmark::DoNotOptimize(series->Count());
  }
  state.SetLabel(together ? "AddPoints" : "AddXY");
}
BENCHMARK(BM_ChartFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: markers (1) or line (0), log axis (1) or linear (0), repaint unchanged (1) or the
// first paint after the points changed (0).
void BM_ChartPaint(benchmark::State& state) {
  const std::vector<TChartPoint> points = GlowPoints(1000000);
  TChart chart;
  chart.resize(1100, 600);
  TFastLineSeries* series = chart.AddSeries();
  if (state.range(0) != 0) series->SetStyle(TSeriesStyle::Points);
  chart.SetLeftAxisLogarithmic(state.range(1) != 0);
  series->AddPoints(points);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  chart.render(&image);
  for (auto _ : state) {
    if (state.range(2) == 0) {
      state.PauseTiming();
      series->Clear();
      series->AddPoints(points);
      state.ResumeTiming();
    }
    chart.render(&image);
  }
}
BENCHMARK(BM_ChartPaint)
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->ArgNames({"markers", "log", "repaint"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  rtl::SetDecimalSeparator(".");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
