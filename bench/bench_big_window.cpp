// The window on a measured curve of many points (offscreen), each action timed from the user's
// command to the window idle again, with the longest time the window could not react (a 5 ms
// timer on the user interface thread and the largest gap between its ticks):
//   fit        解析 > 測定データに当てはめ… to the result drawn (its result box answered at once)
//   fit-log    電流を対数目盛で表示 on and off again with the fitted curve shown, each repainted
//   fit-stop   中止 in the fit's progress dialog, pressed after a delay, to idle
//   dec        ピーク分離 実行 (three components) to the result drawn
//   dec-log    its 対数目盛 on and off again, each repainted
//   dec-stop   its 中止 pressed after a delay, to the run ended
//   dec-esc    Escape in it likewise
//   fit-late, dec-late, esc-late   one stop each near the end, while the fitted curves are made
// A stop is pressed at run k of RUNS after (k - 1/2) / RUNS of the median time of the whole
// action, so that the stops land early, midway and late in the fit.
// Prints every run, the medians and the slowest. Uses the window's public members
// only, so the same source times two builds (time_big_window.sh runs one after the other).
//
// usage: bench_big_window FILE [RUNS]   (default 3 runs)

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysischart.h"
#include "analysis/tanalysis.h"
#include "analysis/tanalysisdialogs.h"
#include "analysis/tdeconvolutiondialog.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/runprogress.h"
#include "widgets/tapplication.h"
#include "widgets/tchart.h"

namespace {

struct TTimes {
  double ms = 0;            // command to idle
  double longestGapMs = 0;  // the longest the window did not react meanwhile
};

// Ticks every 5 ms on the user interface thread and keeps the largest gap between two ticks.
class TGapMeter {
public:
  TGapMeter() {
    ticker_.setInterval(5);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    ticker_.start();
  }
  double LongestMs() {
    Tick();
    return longest_;
  }
  double ElapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, double(now - last_) / 1e6);
    last_ = now;
  }
  QTimer ticker_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double longest_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Waits (events processed) until done, at most timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

TTimes FitToDrawn(TForm1& form) {
  TTimes times;
  form.Analysis->ShowFitResult = [](TFitResultDialog&) {};
  TGapMeter meter;
  form.FitCurveAction->trigger();
  form.Chart1->repaint();
  QApplication::processEvents();
  times.ms = meter.ElapsedMs();
  times.longestGapMs = meter.LongestMs();
  return times;
}

// Toggles a log axis on and off, repainting each time; the mean of the two.
TTimes ToggleLog(const std::function<void()>& toggle, TChart& chart) {
  TTimes times;
  TGapMeter meter;
  for (int i = 0; i < 2; ++i) {
    toggle();
    chart.repaint();
    QApplication::processEvents();
  }
  times.ms = meter.ElapsedMs() / 2;
  times.longestGapMs = meter.LongestMs();
  return times;
}

// 中止 in the fit's progress dialog delayMs after the fit started, to idle.
TTimes FitStop(TForm1& form, int delayMs) {
  TTimes times;
  bool pressed = false;
  QElapsedTimer sincePress;
  QTimer presser;
  QElapsedTimer sinceStart;
  sinceStart.start();
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (pressed || sinceStart.elapsed() < delayMs) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<TRunProgressDialog*>(window);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      pressed = true;
      sincePress.start();
      dialog->CancelButton->click();
      return;
    }
  });
  presser.start(1);
  bool shown = false;
  form.Analysis->ShowFitResult = [&shown](TFitResultDialog&) { shown = true; };
  TGapMeter meter;
  form.FitCurveAction->trigger();
  form.Chart1->repaint();
  QApplication::processEvents();
  presser.stop();
  times.ms = pressed && !shown ? double(sincePress.nsecsElapsed()) / 1e6 : -1;
  times.longestGapMs = meter.LongestMs();
  return times;
}

TTimes RunToDrawn(TDeconvolutionDialog& dialog) {
  TTimes times;
  bool drawn = false;
  const QMetaObject::Connection done =
      QObject::connect(&dialog, &TDeconvolutionDialog::Finished, [&] {
        dialog.Chart->repaint();
        drawn = true;
      });
  TGapMeter meter;
  dialog.RunButton->click();
  WaitFor([&] { return drawn || !dialog.Running(); }, 600000);
  QApplication::processEvents();
  times.ms = drawn ? meter.ElapsedMs() : -1;
  times.longestGapMs = meter.LongestMs();
  QObject::disconnect(done);
  return times;
}

// Starts a run, stops it with stop() after delayMs, and times the stop to the run ended.
TTimes RunStopped(TDeconvolutionDialog& dialog, int delayMs, const std::function<void()>& stop) {
  TTimes times;
  dialog.RunButton->click();
  QElapsedTimer clock;
  clock.start();
  WaitFor([&] { return clock.elapsed() >= delayMs || !dialog.Running(); }, delayMs + 60000);
  if (!dialog.Running()) return {-1, -1};
  TGapMeter meter;
  stop();
  WaitFor([&] { return !dialog.Running(); }, 600000);
  dialog.Chart->repaint();
  times.ms = meter.ElapsedMs();
  times.longestGapMs = meter.LongestMs();
  return times;
}

class TTable {
public:
  void Add(const std::string& what, int run, const TTimes& times) {
    std::printf("%-9s run %d: %9.1f ms, longest gap %8.1f ms\n", what.c_str(), run, times.ms,
                times.longestGapMs);
    std::fflush(stdout);
    if (std::find(order_.begin(), order_.end(), what) == order_.end()) order_.push_back(what);
    ms_[what].push_back(times.ms);
    gaps_[what].push_back(times.longestGapMs);
  }
  double MedianMs(const std::string& what) const { return Median(ms_.at(what)); }
  void PrintMedians() const {
    for (const std::string& what : order_) {
      const std::vector<double>& ms = ms_.at(what);
      std::printf("median %-9s %9.1f ms, longest gap %8.1f ms; slowest %9.1f ms\n", what.c_str(),
                  Median(ms), Median(gaps_.at(what)), *std::max_element(ms.begin(), ms.end()));
    }
  }

private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> ms_, gaps_;
};

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  rtl::SetDecimalSeparator(".");
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_big_window FILE [RUNS] [STOP_DELAY_MS]\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  TTable table;
  // The delay of the stop at run k of an action whose median time is ms.
  const auto stopDelay = [runs](double ms, int run) { return int(ms * (run - 0.5) / runs); };
  // Late stops, once each: in the last few per cent of the action, where the fitted curves are
  // computed after the fit (about 0.6 s of the one-peak fit's 10 s, 1–2 s of the deconvolution's
  // 55 s on the machine these were chosen on).
  constexpr double kLateFit = 0.92, kLateDeconvolution = 0.97;

  TForm1 form;
  form.resize(900, 650);
  form.show();
  Settle();
  form.Analysis->FitDialog1.Show = [file](const TFileDialog&) {
    return std::optional<QString>(file);
  };
  form.Analysis->ShowFitOptions = [](TFitOptionsDialog& dialog) { dialog.accept(); };

  for (int run = 1; run <= runs; ++run) table.Add("fit", run, FitToDrawn(form));
  for (int run = 1; run <= runs; ++run)
    table.Add("fit-log", run, ToggleLog([&form] { form.LogScaleAction->trigger(); }, *form.Chart1));
  for (int run = 1; run <= runs; ++run)
    table.Add("fit-stop", run, FitStop(form, stopDelay(table.MedianMs("fit"), run)));
  table.Add("fit-late", 1, FitStop(form, int(kLateFit * table.MedianMs("fit"))));

  form.Analysis->ShowDeconvolution = [&](TDeconvolutionDialog& dialog) {
    dialog.resize(1100, 800);
    dialog.show();
    dialog.Peaks->setCurrentIndex(3);  // three components: the curve's three traps
    dialog.Background->setCurrentIndex(0);
    Settle();
    for (int run = 1; run <= runs; ++run) table.Add("dec", run, RunToDrawn(dialog));
    for (int run = 1; run <= runs; ++run)
      table.Add("dec-log", run, ToggleLog([&dialog] { dialog.LogScale->click(); }, *dialog.Chart));
    const auto stopButton = [&dialog] { dialog.StopButton->click(); };
    const auto escape = [&dialog] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &press);
    };
    for (int run = 1; run <= runs; ++run)
      table.Add("dec-stop", run,
                RunStopped(dialog, stopDelay(table.MedianMs("dec"), run), stopButton));
    table.Add("dec-late", 1,
              RunStopped(dialog, int(kLateDeconvolution * table.MedianMs("dec")), stopButton));
    for (int run = 1; run <= runs; ++run)
      table.Add("dec-esc", run, RunStopped(dialog, stopDelay(table.MedianMs("dec"), run), escape));
    table.Add("esc-late", 1,
              RunStopped(dialog, int(kLateDeconvolution * table.MedianMs("dec")), escape));
  };
  form.DeconvolutionAction->trigger();
  table.PrintMedians();
  return 0;
}
