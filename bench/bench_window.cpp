// Click to idle in the real window (offscreen): a Run on Button1 until its repaint is done.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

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
