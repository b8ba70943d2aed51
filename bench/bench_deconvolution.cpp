// Times 解析 > ピーク分離… in the real window (offscreen) on examples/three_traps.txt: from the
// click on 実行 to the result drawn on the chart (the window's plot done and the chart repainted),
// and how the window answers meanwhile: a 5 ms timer on the user interface thread counts its
// ticks and the longest gap between two (the longest time the window could not react).
// Prints each run and the medians, for the default options and for an exponential background.
//
// usage: bench_deconvolution [RUNS]   (default 7)

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/analysischart.h"
#include "analysis/tanalysis.h"
#include "analysis/tdeconvolutiondialog.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

struct TRunTimes {
  double drawnMs = 0;   // 実行 → result drawn and the chart repainted
  int ticks = 0;        // timer ticks while the fit ran
  double longestGapMs = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One run in the open window: click 実行, wait for the drawn result while a timer ticks.
TRunTimes TimeRun(TDeconvolutionDialog& dialog) {
  TRunTimes times;
  QElapsedTimer clock;
  qint64 lastTick = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    times.longestGapMs = std::max(times.longestGapMs, double(now - lastTick) / 1e6);
    lastTick = now;
    ++times.ticks;
  });
  bool drawn = false;
  // Connected after the window's own connection, so it runs once the window has plotted.
  const QMetaObject::Connection done =
      QObject::connect(&dialog, &TDeconvolutionDialog::Finished, [&] {
        dialog.Chart->repaint();
        times.drawnMs = double(clock.nsecsElapsed()) / 1e6;
        drawn = true;
      });
  clock.start();
  ticker.start();
  dialog.RunButton->click();
  while (!drawn && dialog.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  while (!drawn) QCoreApplication::processEvents();
  ticker.stop();
  QObject::disconnect(done);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  rtl::SetDecimalSeparator(".");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TForm1 form;
  form.show();
  form.Analysis->FitDialog1.Show = [](const TFileDialog&) {
    return std::optional<QString>(QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt"));
  };
  form.Analysis->ShowDeconvolution = [runs](TDeconvolutionDialog& dialog) {
    dialog.show();
    for (const int background : {0, 3}) {
      dialog.Background->setCurrentIndex(background);
      std::vector<double> drawn, gaps, ticks;
      for (int run = 0; run < runs; ++run) {
        const TRunTimes times = TimeRun(dialog);
        std::printf("background %-6s run %d: drawn after %7.1f ms, %3d ticks, longest gap %5.1f ms\n",
                    background == 0 ? "none" : "exp", run + 1, times.drawnMs, times.ticks,
                    times.longestGapMs);
        drawn.push_back(times.drawnMs);
        gaps.push_back(times.longestGapMs);
        ticks.push_back(times.ticks);
      }
      std::printf("background %-6s median: drawn after %7.1f ms, %3.0f ticks, longest gap %5.1f ms\n",
                  background == 0 ? "none" : "exp", Median(drawn), Median(ticks), Median(gaps));
    }
  };
  form.DeconvolutionAction->trigger();
  return 0;
}
