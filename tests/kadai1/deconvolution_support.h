// What the tests of the ピーク分離 window share: opening it on a file as the user does, a run to
// its end, tscscan's output to compare with, and where a temperature lies on its chart.
#pragma once

#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysischart.h"
#include "analysis/tanalysis.h"
#include "analysis/tdeconvolutiondialog.h"
#include "kadai1/tform1.h"
#include "support/run_tscscan.h"

// How long a run may take before a test calls it a hang.
inline constexpr int kRunTimeoutMs = 60000;

// Opens the dialog on the file through 解析 → ピーク分離…, shown, and hands it to look.
inline void OpenDeconvolution(TForm1& form, const QString& path,
                              const std::function<void(TDeconvolutionDialog&)>& look) {
  form.Analysis->FitDialog1.Show = [path](const TFileDialog&) {
    return std::optional<QString>(path);
  };
  form.Analysis->ShowDeconvolution = [&look](TDeconvolutionDialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    look(dialog);
  };
  form.DeconvolutionAction->trigger();
}

// Return presses 実行; waits until the run has ended.
inline void RunAndWait(TDeconvolutionDialog& dialog) {
  QTest::keyClick(&dialog, Qt::Key_Return);
  QVERIFY(dialog.Running());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
}

// tscscan's standard output for these arguments; its exit status and standard error instead
// when it fails, so that a comparison tells why.
inline QString Tscscan(const QStringList& arguments) {
  std::vector<std::string> words;
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  const TTscscanRun run = RunTscscanArguments(words);
  if (run.status != 0)
    return QStringLiteral("tscscan exited with %1: %2")
        .arg(run.status)
        .arg(QString::fromStdString(run.err));
  return QString::fromStdString(run.out);
}

// Where a temperature lies on the window's chart, at the plot's middle height.
inline QPoint At(const TDeconvolutionDialog& dialog, double temperature) {
  const QRect plot = dialog.Chart->PlotRect();
  return {plot.left() + int(std::lround(dialog.Chart->BottomAxis().Fraction(temperature) *
                                        (plot.width() - 1))),
          plot.center().y()};
}
