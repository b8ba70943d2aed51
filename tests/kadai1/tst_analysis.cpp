// The 解析 menu of the window: the peak analysis dialog of the last Run beside the exact
// first-order curve, and the exact curve drawn over the chart with its legend.
#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "boxcloser.h"
#include "kadai1/tanalysisdialogs.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

// The cells of the analysis dialog by row label and column, as the user reads them.
struct Shown {
  QString caption;
  QStringList columns;
  QStringList rows;
  QList<QStringList> cells;  // per row, one text per column

  QString Cell(const QString& rowStart, int column) const {
    for (int r = 0; r < rows.size(); ++r)
      if (rows[r].startsWith(rowStart)) return cells[r][column];
    return QStringLiteral("(no row %1)").arg(rowStart);
  }
};

}  // namespace

class TestAnalysis : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void menuFollowsFileAndWaitsForARun();
  void peakAnalysisOfTheDefaultRun();
  void figuresThatCannotBeFormedSayWhy();
  void exactCurveComesAndGoes();
  void refusedInputsLeaveTheOverlayOff();

private:
  void Run() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  Shown OpenAnalysis() {
    Shown shown;
    form_->ShowPeakAnalysis = [&shown](TPeakAnalysisDialog& dialog) {
      shown.caption = dialog.windowTitle();
      QTableWidget* grid = dialog.Grid;
      for (int c = 0; c < grid->columnCount(); ++c)
        shown.columns << grid->horizontalHeaderItem(c)->text();
      for (int r = 0; r < grid->rowCount(); ++r) {
        shown.rows << grid->verticalHeaderItem(r)->text();
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c) row << grid->item(r, c)->text();
        shown.cells << row;
      }
    };
    form_->N5->trigger();
    return shown;
  }
  QImage Chart() { return form_->Chart1->grab().toImage(); }

  std::unique_ptr<TForm1> form_;
};

void TestAnalysis::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestAnalysis::cleanup() { form_.reset(); }

void TestAnalysis::menuFollowsFileAndWaitsForARun() {
  const QList<QAction*> top = form_->MainMenu1->actions();
  QCOMPARE(top.size(), 2);
  QCOMPARE(top.at(1)->menu(), form_->N4);
  QCOMPARE(form_->N4->title(), QStringLiteral("解析"));
  QCOMPARE(form_->N5->text(), QStringLiteral("ピーク解析…"));
  QCOMPARE(form_->N6->text(), QStringLiteral("厳密解を重ねる"));
  for (const QAction* action : form_->N4->actions() + QList<QAction*>{form_->N4->menuAction()})
    QVERIFY(action->shortcut().isEmpty() && !action->text().contains(u'&'));
  QVERIFY(!form_->N5->isEnabled());
  QVERIFY(form_->N6->isCheckable() && !form_->N6->isChecked());

  // A Run that shows no rows leaves it so; one that does enables it; Clear forgets the Run.
  form_->Edit4->setText("400");
  form_->Edit5->setText("200");
  Run();
  QVERIFY(!form_->N5->isEnabled());
  form_->Edit4->setText("200");
  form_->Edit5->setText("400");
  Run();
  QVERIFY(form_->N5->isEnabled() && form_->N6->isEnabled());
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(!form_->N5->isEnabled() && !form_->N6->isEnabled());
}

void TestAnalysis::peakAnalysisOfTheDefaultRun() {
  Run();
  const Shown shown = OpenAnalysis();
  QCOMPARE(shown.caption, QStringLiteral("ピーク解析"));
  QCOMPARE(shown.columns, (QStringList{QStringLiteral("この実行 (スキーム)"),
                                       QStringLiteral("一次反応の厳密解")}));
  QCOMPARE(shown.rows.size(), 12);
  QCOMPARE(shown.rows.at(0), QStringLiteral("ピーク温度 Tm (K)"));
  QCOMPARE(shown.rows.at(10), QStringLiteral("放出電荷 Q (C)"));

  // The scheme's largest row is 377 K; the parabola through it and its neighbours moves its
  // vertex by less than a kelvin. The exact first-order peak of this trap is at 378.06 K,
  // 1.3726E-11 A, 35.71 K wide: the 1 K rows give it to a few hundredths of a kelvin.
  const double schemeTm = rtl::StrToFloat(shown.Cell("ピーク温度", 0).toStdString());
  QVERIFY2(std::abs(schemeTm - 377) < 1, qPrintable(shown.Cell("ピーク温度", 0)));
  const double exactTm = rtl::StrToFloat(shown.Cell("ピーク温度", 1).toStdString());
  QVERIFY2(std::abs(exactTm - 378.06) < 0.02, qPrintable(shown.Cell("ピーク温度", 1)));
  const double exactIm = rtl::StrToFloat(shown.Cell("ピーク電流", 1).toStdString());
  QVERIFY2(std::abs(exactIm / 1.3726e-11 - 1) < 1e-3, qPrintable(shown.Cell("ピーク電流", 1)));
  const double fwhm = rtl::StrToFloat(shown.Cell("半値幅", 1).toStdString());
  QVERIFY2(std::abs(fwhm - 35.71) < 0.05, qPrintable(shown.Cell("半値幅", 1)));
  // Chen's energies of the exact curve come near its 0.8 eV.
  const double eTau = rtl::StrToFloat(shown.Cell("Chen の Eτ", 1).toStdString());
  QVERIFY2(std::abs(eTau / 0.8 - 1) < 0.04, qPrintable(shown.Cell("Chen の Eτ", 1)));
}

void TestAnalysis::figuresThatCannotBeFormedSayWhy() {
  // The current still rises at 300 K: no peak inside this Run's range, for both curves.
  form_->Edit5->setText("300");
  Run();
  Shown shown = OpenAnalysis();
  const QString noPeak = QStringLiteral("なし (ピークが測定範囲内にありません)");
  QCOMPARE(shown.Cell("ピーク温度", 0), noPeak);
  QCOMPARE(shown.Cell("ピーク温度", 1), noPeak);
  QVERIFY(!shown.Cell("放出電荷", 0).startsWith(QStringLiteral("なし")));

  // Inputs the physics refuses: the exact column says which and why; the scheme's is analysed.
  form_->Edit3->setText("-1e13");
  form_->Edit5->setText("400");
  Run();
  shown = OpenAnalysis();
  QCOMPARE(shown.Cell("ピーク温度", 1),
           QStringLiteral("なし (厳密解には トラップ数Nt > 0 cm-2 が必要です)"));
  QVERIFY(!shown.Cell("放出電荷", 0).startsWith(QStringLiteral("なし")));
}

void TestAnalysis::exactCurveComesAndGoes() {
  Run();
  const QImage before = Chart();
  form_->N6->trigger();
  QVERIFY(form_->N6->isChecked());
  QVERIFY(form_->ExactSeries->Visible());
  QCOMPARE(form_->ExactSeries->Count(), 201);
  QVERIFY(form_->Chart1->LegendVisible());
  QVERIFY(Chart() != before);
  QVERIFY(!form_->Chart1->LegendRect().isNull());

  // Off again: the chart is exactly as it was without it.
  form_->N6->trigger();
  QVERIFY(!form_->N6->isChecked());
  QVERIFY(!form_->Chart1->LegendVisible());
  QCOMPARE(Chart(), before);

  // While on, a new Run brings the exact curve of its own inputs; Clear takes it away.
  form_->N6->trigger();
  form_->Edit5->setText("450");
  Run();
  QCOMPARE(form_->ExactSeries->Count(), 251);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(!form_->N6->isChecked() && !form_->ExactSeries->Visible());
  QCOMPARE(form_->ExactSeries->Count(), 0);
  QVERIFY(!form_->Chart1->LegendVisible());
}

void TestAnalysis::refusedInputsLeaveTheOverlayOff() {
  form_->Edit6->setText("-2");  // the scheme runs with it; the physics needs B > 0
  form_->Edit1->setText("0.1");
  form_->Edit5->setText("210");
  BoxCloser closer;
  Run();
  const int runBoxes = int(closer.boxes.size());
  form_->N6->trigger();
  QCOMPARE(closer.boxes.size(), runBoxes + 1);
  QCOMPARE(
      closer.boxes.back().text,
      QString::fromStdString(rtl::DisplayMessage("厳密解には 温度上昇率B > 0 K/min が必要です")));
  QVERIFY(!form_->N6->isChecked());
  QVERIFY(!form_->ExactSeries->Visible());
  QVERIFY(!form_->Chart1->LegendVisible());
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestAnalysis test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_analysis.moc"
