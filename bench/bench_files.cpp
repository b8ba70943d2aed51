// Times Save and Load of a long row list in the real window (offscreen): 10^5 rows of a scan,
// 2×10^5 memo lines. Save: the command from the confirmed path to the written file. Load: the
// command from the confirmed path to the repainted memo. Prints each run and the medians.
//
// usage: bench_files [RUNS]   (default 7)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

constexpr int Rows = 100000;

// Rows as a scan writes them: a temperature, then a current.
QString RowLines() {
  QStringList lines;
  lines.reserve(2 * Rows);
  for (int i = 0; i < Rows; ++i) {
    lines << QString::fromStdString(rtl::FloatToStr(200.0 + i * 0.002));
    lines << QString::fromStdString(
        rtl::FloatToStr(1.38579771719641e-11 * (1.0 + i % 997 / 1000.0)));
  }
  return lines.join(u'\n');
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  rtl::SetDecimalSeparator(".");
  QTemporaryDir dir;
  const QString path = dir.filePath("scan.txt");
  const QString rows = RowLines();

  TForm1 form;
  form.SaveDialog1.Show = [&path](const TFileDialog&) { return std::optional<QString>(path); };
  form.OpenDialog1.Show = [&path](const TFileDialog&) { return std::optional<QString>(path); };
  form.show();
  QApplication::processEvents();

  std::vector<double> saves, loads;
  for (int run = 0; run < runs; ++run) {
    form.Memo1->setPlainText(rows);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    form.N2->trigger();
    saves.push_back(Milliseconds(timer));

    form.Memo1->setPlainText(QStringLiteral("Memo1"));
    QApplication::processEvents();
    timer.start();
    form.N3->trigger();
    form.repaint();  // the repaint that follows the command, done now so it is timed
    QApplication::processEvents();
    loads.push_back(Milliseconds(timer));

    if (form.Memo1->blockCount() != 2 * Rows || form.Memo1->toPlainText() != rows) {
      std::fprintf(stderr, "the loaded lines differ from the saved ones\n");
      return 1;
    }
    std::printf("run %d: save %.1f ms, load %.1f ms\n", run + 1, saves.back(), loads.back());
  }
  std::printf(
      "%d rows (%d lines, %lld bytes): median save %.1f ms, median load %.1f ms over %d runs\n",
      Rows, 2 * Rows, static_cast<long long>(QFile(path).size()), Median(saves), Median(loads),
      runs);
  return 0;
}
