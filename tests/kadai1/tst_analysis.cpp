// The 解析 menu of the window: the peak analysis dialog of the last Run beside the exact
// first-order curve, the exact curve drawn over the chart with its legend, and the fit of a
// measured curve.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "boxcloser.h"
#include "analysis/chartcurves.h"
#include "analysis/tanalysis.h"
#include "analysis/tanalysisdialogs.h"
#include "analysis/tdeconvolutiondialog.h"
#include "data/curvefile.h"
#include "kadai1/tform1.h"
#include "kinetics/kinetics.h"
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
  void exactColumnIncludesTheExtraTraps();
  void exactCurveComesAndGoes();
  void refusedInputsLeaveTheOverlayOff();
  void overlayRefusalFollowsTheRunsOwnBoxes_data();
  void overlayRefusalFollowsTheRunsOwnBoxes();
  void fitShowsDataCurveAndTrap();
  void fitOfSeveralPeaksWarns();
  void fitFailuresChangeNothing_data();
  void fitFailuresChangeNothing();
  void fitRunsOnAWorkerAndStops();
  void fitOfALongCurveDrawsEveryPointAndABoundedCurve();
  void fitOptionsOfferAutomaticWeightsAndRefusePoissonInAmperes();
  void fitInArbitraryUnitsLeavesNtAlone();
  void fitVerdictAndWarnings_data();
  void fitVerdictAndWarnings();
  void misfitInWordsAndColour_data();
  void misfitInWordsAndColour();
  void fitFrequencyAndNtTexts_data();
  void fitFrequencyAndNtTexts();
  void celsiusFileIsReadInKelvinAndSaidSo_data();
  void celsiusFileIsReadInKelvinAndSaidSo();

private:
  void Run() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  Shown OpenAnalysis() {
    Shown shown;
    form_->Analysis->ShowPeakAnalysis = [&shown](TPeakAnalysisDialog& dialog) {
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
    form_->PeakAnalysisAction->trigger();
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
  // The fit's choices as offered: tests that look at them set their own.
  form_->Analysis->ShowFitOptions = [](TFitOptionsDialog& dialog) { dialog.accept(); };
}

void TestAnalysis::cleanup() { form_.reset(); }

void TestAnalysis::menuFollowsFileAndWaitsForARun() {
  const QList<QAction*> top = form_->MainMenu1->actions();
  QCOMPARE(top.size(), 3);  // ファイル, 解析, ヘルプ
  QCOMPARE(top.at(1)->menu(), form_->AnalysisMenu);
  QCOMPARE(form_->AnalysisMenu->title(), QStringLiteral("解析"));
  QCOMPARE(form_->PeakAnalysisAction->text(), QStringLiteral("ピーク解析…"));
  QCOMPARE(form_->ExactCurveAction->text(), QStringLiteral("厳密解を重ねる"));
  for (const QAction* action : form_->AnalysisMenu->actions() + QList<QAction*>{form_->AnalysisMenu->menuAction()})
    QVERIFY(action->shortcut().isEmpty() && !action->text().contains(u'&'));
  QVERIFY(!form_->PeakAnalysisAction->isEnabled());
  QVERIFY(form_->ExactCurveAction->isCheckable() && !form_->ExactCurveAction->isChecked());

  // A Run that shows no rows leaves it so; one that does enables it; Clear forgets the Run.
  form_->Edit4->setText("400");
  form_->Edit5->setText("200");
  Run();
  QVERIFY(!form_->PeakAnalysisAction->isEnabled());
  form_->Edit4->setText("200");
  form_->Edit5->setText("400");
  Run();
  QVERIFY(form_->PeakAnalysisAction->isEnabled() && form_->ExactCurveAction->isEnabled());
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(!form_->PeakAnalysisAction->isEnabled() && !form_->ExactCurveAction->isEnabled());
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
  // Every figure reads in six significant digits (the carriers, about 1E11, in the E form).
  for (const QStringList& row : shown.cells)
    for (const QString& cell : row)
      QCOMPARE(cell, QString::fromStdString(rtl::FloatToStrShort(rtl::StrToFloat(cell.toStdString()))));
  QVERIFY2(shown.Cell("放出キャリア数", 1).contains(u'E'), qPrintable(shown.Cell("放出キャリア数", 1)));
}

// With an extra trap equal to the form's own, the exact curve the overlay draws is twice the
// single trap's: the same peak temperature, twice its current and charge (to the six digits shown).
// The single trap's column is its exact maximum and half maxima, the sum's is read from its rows
// 1 K apart: their peak temperatures and widths agree within the rows' hundredths of a kelvin.
void TestAnalysis::exactColumnIncludesTheExtraTraps() {
  Run();
  const Shown single = OpenAnalysis();
  form_->Analysis->ExtraTraps = {kinetics::TTrap{0.8, 1e8, 1e13, {}}};
  const Shown doubled = OpenAnalysis();
  QCOMPARE(doubled.columns.at(1), QStringLiteral("厳密解 (合計)"));
  for (const char* figure : {"ピーク温度", "半値幅"}) {
    const double one = rtl::StrToFloat(single.Cell(figure, 1).toStdString());
    const double two = rtl::StrToFloat(doubled.Cell(figure, 1).toStdString());
    QVERIFY2(std::abs(two - one) < 0.02, qPrintable(doubled.Cell(figure, 1)));
  }
  for (const char* figure : {"ピーク電流", "放出電荷"}) {
    const double one = rtl::StrToFloat(single.Cell(figure, 1).toStdString());
    const double two = rtl::StrToFloat(doubled.Cell(figure, 1).toStdString());
    QVERIFY2(std::abs(two / (2 * one) - 1) < 1e-5, qPrintable(doubled.Cell(figure, 1)));
  }
  // The scheme's column is the Run's, which the extra traps do not change.
  QCOMPARE(doubled.Cell("ピーク電流", 0), single.Cell("ピーク電流", 0));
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
  form_->ExactCurveAction->trigger();
  QVERIFY(form_->ExactCurveAction->isChecked());
  QVERIFY(form_->Analysis->ExactSeries->Visible());
  QCOMPARE(form_->Analysis->ExactSeries->Count(), 201);
  QVERIFY(form_->Chart1->LegendVisible());
  QVERIFY(Chart() != before);
  QVERIFY(!form_->Chart1->LegendRect().isNull());

  // Off again: the chart is exactly as it was without it.
  form_->ExactCurveAction->trigger();
  QVERIFY(!form_->ExactCurveAction->isChecked());
  QVERIFY(!form_->Chart1->LegendVisible());
  QCOMPARE(Chart(), before);

  // While on, a new Run brings the exact curve of its own inputs; Clear takes it away.
  form_->ExactCurveAction->trigger();
  form_->Edit5->setText("450");
  Run();
  QCOMPARE(form_->Analysis->ExactSeries->Count(), 251);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(!form_->ExactCurveAction->isChecked() && !form_->Analysis->ExactSeries->Visible());
  QCOMPARE(form_->Analysis->ExactSeries->Count(), 0);
  QVERIFY(!form_->Chart1->LegendVisible());
}

void TestAnalysis::refusedInputsLeaveTheOverlayOff() {
  form_->Edit6->setText("-2");  // the scheme runs with it; the physics needs B > 0
  form_->Edit1->setText("0.1");
  form_->Edit5->setText("210");
  BoxCloser closer;
  Run();
  const int runBoxes = int(closer.boxes.size());
  form_->ExactCurveAction->trigger();
  QCOMPARE(closer.boxes.size(), runBoxes + 1);
  QCOMPARE(
      closer.boxes.back().text,
      QString::fromStdString(rtl::DisplayMessage("厳密解には 温度上昇率B > 0 K/min が必要です")));
  QVERIFY(!form_->ExactCurveAction->isChecked());
  QVERIFY(!form_->Analysis->ExactSeries->Visible());
  QVERIFY(!form_->Chart1->LegendVisible());
}

void TestAnalysis::overlayRefusalFollowsTheRunsOwnBoxes_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("field2");  // a second field to set, or ""
  QTest::addColumn<QString>("text2");
  QTest::addColumn<QStringList>("boxes");  // every box of the Run, in order

  const QString overflow = QStringLiteral("exp: OVERFLOW error");
  QTest::newRow("a Run without a fault: the refusal alone")
      << "Edit3"
      << "-1e13"
      << ""
      << "" << QStringList{QStringLiteral("厳密解には トラップ数Nt > 0 cm-2 が必要です.")};
  // One row (-2 K) before the scheme divides by zero: the overlay is tried on that row, and its
  // refusal comes after the Run's own boxes, the fault last among them.
  QTest::newRow("a Run that faults: its boxes, then the refusal")
      << "Edit4"
      << "-2"
      << "Edit5"
      << "2"
      << QStringList{overflow, overflow, overflow, QStringLiteral("0 による浮動小数点数除算."),
                     QStringLiteral("厳密解には 測定開始温度To > 0 K が必要です.")};
}

void TestAnalysis::overlayRefusalFollowsTheRunsOwnBoxes() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, field2);
  QFETCH(QString, text2);
  QFETCH(QStringList, boxes);
  Run();
  form_->ExactCurveAction->trigger();
  QVERIFY(form_->Analysis->ExactSeries->Visible());
  form_->findChild<QLineEdit*>(field)->setText(text);
  if (!field2.isEmpty()) form_->findChild<QLineEdit*>(field2)->setText(text2);

  BoxCloser closer;
  Run();
  QStringList shown;
  for (const BoxCloser::Box& box : closer.boxes) shown << box.text;
  QCOMPARE(shown, boxes);
  // The Run's rows stay; the overlay is off and gone.
  QVERIFY(form_->PeakAnalysisAction->isEnabled());
  QVERIFY(!form_->ExactCurveAction->isChecked());
  QVERIFY(!form_->Analysis->ExactSeries->Visible());
  QCOMPARE(form_->Analysis->ExactSeries->Count(), 0);
  QVERIFY(!form_->Chart1->LegendVisible());
}

// The example curve (first order, Et 0.8 eV, Vt 1e8 Hz, Nt 1e13 cm-2, B 2 K/min, s 1 mm2, 1 %
// noise): the fit comes back near those values, the data and the fitted line join Series1 on
// the chart, and 入力欄に反映 writes the fitted trap into Edit1–3.
void TestAnalysis::fitShowsDataCurveAndTrap() {
  form_->Analysis->FitDialog1.Show = [](const TFileDialog&) {
    return std::optional<QString>(QStringLiteral(TSCSIM_SOURCE_DIR "/examples/measured_curve.txt"));
  };
  QStringList rows;
  QStringList values;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog& dialog) {
    QVERIFY(dialog.Warning == nullptr);  // a clean single peak
    for (int r = 0; r < dialog.Grid->rowCount(); ++r) {
      rows << dialog.Grid->verticalHeaderItem(r)->text();
      values << dialog.Grid->item(r, 0)->text();
    }
    QVERIFY(form_->Analysis->DataSeries->Visible() && form_->Analysis->FitSeries->Visible());
    dialog.ApplyButton->click();
  };
  BoxCloser closer;
  form_->FitCurveAction->trigger();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(rows.mid(0, 3), (QStringList{QStringLiteral("活性化エネルギーEt (eV)"),
                                        QStringLiteral("脱出周波数Vt (Hz)"),
                                        QStringLiteral("トラップ数Nt (cm-2)")}));
  QVERIFY(rows.contains(QStringLiteral("残差 RMS")) && rows.contains(QStringLiteral("点数")));
  QVERIFY2(values.at(0).contains(QStringLiteral(" ± ")), qPrintable(values.at(0)));
  QCOMPARE(values.at(rows.indexOf(QStringLiteral("点数"))), QStringLiteral("241"));

  // 1 % noise on 241 points: a few standard errors, well inside these bounds.
  const double Et = rtl::StrToFloat(form_->Edit1->text().toStdString());
  const double Vt = rtl::StrToFloat(form_->Edit2->text().toStdString());
  const double Nt = rtl::StrToFloat(form_->Edit3->text().toStdString());
  QVERIFY2(std::abs(Et / 0.8 - 1) < 1e-3, qPrintable(form_->Edit1->text()));
  QVERIFY2(std::abs(std::log(Vt / 1e8)) < 0.05, qPrintable(form_->Edit2->text()));
  QVERIFY2(std::abs(Nt / 1e13 - 1) < 1e-2, qPrintable(form_->Edit3->text()));
  // The dialog rounds Et to its error's second digit ("0.80010 ± 0.00016 eV"), the field to six
  // significant digits: the same fit, within half a unit of the dialog's last digit plus the
  // field's own rounding (half of 1e-6).
  QCOMPARE(values.at(0).section(u' ', 1, 1), QStringLiteral("±"));
  QCOMPARE(values.at(0).section(u' ', 3), QStringLiteral("eV"));
  const QString shownEt = values.at(0).section(u' ', 0, 0);
  const double lastDigit = std::pow(10.0, -double(shownEt.size() - shownEt.indexOf(u'.') - 1));
  QVERIFY2(std::abs(rtl::StrToFloat(shownEt.toStdString()) - Et) <= lastDigit / 2 + 5e-7,
           qPrintable(shownEt + " / " + form_->Edit1->text()));
  // Vt and Nt go in as short E forms, not as runs of zeros ("100023000").
  static const QRegularExpression kShortE(QStringLiteral("^[1-9](\\.\\d{1,5})?E(8|13)$"));
  for (const QLineEdit* field : {form_->Edit2, form_->Edit3})
    QVERIFY2(kShortE.match(field->text()).hasMatch(), qPrintable(field->text()));
  // The fields get six significant digits, which the narrow fields show whole.
  for (const QLineEdit* field : {form_->Edit1, form_->Edit2, form_->Edit3}) {
    QString digits = field->text().section(u'E', 0, 0).remove(u'.').remove(u'-');
    while (digits.startsWith(u'0')) digits.remove(0, 1);
    while (digits.endsWith(u'0')) digits.chop(1);
    QVERIFY2(digits.size() <= 6, qPrintable(field->text()));
  }
  QCOMPARE(values.at(rows.indexOf(QStringLiteral("収束"))), QStringLiteral("はい"));
  for (const QString& value : values) QVERIFY(!value.isEmpty());

  QCOMPARE(form_->Analysis->DataSeries->Count(), 241);
  QCOMPARE(form_->Analysis->FitSeries->Count(), 241);
  QVERIFY(form_->Chart1->LegendVisible());
  QCOMPARE(form_->Series1->Count(), 0);

  QTest::mouseClick(form_->Button2, Qt::LeftButton);  // Clear removes both
  QVERIFY(!form_->Analysis->DataSeries->Visible() && !form_->Analysis->FitSeries->Visible());
  QCOMPARE(form_->Analysis->DataSeries->Count() + form_->Analysis->FitSeries->Count(), 0);
}

// A curve of three traps fitted by one peak: the dialog says so above the trap it found.
void TestAnalysis::fitOfSeveralPeaksWarns() {
  form_->Analysis->FitDialog1.Show = [](const TFileDialog&) {
    return std::optional<QString>(QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt"));
  };
  QString warning;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog& dialog) {
    if (dialog.Warning != nullptr) warning = dialog.Warning->text();
  };
  form_->FitCurveAction->trigger();
  QCOMPARE(warning, QStringLiteral("この曲線は 1 つのピークには見えません (残差が長い波を描いてい"
                                   "ます)。解析 → ピーク分離… を試してください。"));
}

void TestAnalysis::fitFailuresChangeNothing_data() {
  QTest::addColumn<QByteArray>("file");  // empty: no such file
  QTest::addColumn<QString>("B");
  QTest::addColumn<QString>("message");  // the box's whole text; <path> stands for the file's

  QTest::newRow("missing file") << QByteArray() << "2"
                                << "ファイル '<path>' を読み込めません: ファイルがありません.";
  QTest::newRow("not a number on a line")
      << QByteArray("300\t1e-12\n301\tabc\n") << "2"
      << "ファイル '<path>' を読み込めません: 2 行目: 'abc' は数値ではありません.";
  QTest::newRow("monotone curve") << QByteArray(
                                         "1 1e-12\n2 2e-12\n3 3e-12\n4 4e-12\n5 5e-12\n6 6e-12\n")
                                  << "2"
                                  << "当てはめできません: ピークが測定範囲内にありません.";
  QTest::newRow("bad heating rate field") << QByteArray() << "x"
                                          << "'x' は浮動小数点数ではありません.";
}

void TestAnalysis::fitFailuresChangeNothing() {
  QFETCH(QByteArray, file);
  QFETCH(QString, B);
  QFETCH(QString, message);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("curve.txt"));
  if (!file.isEmpty()) {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
  }
  form_->Analysis->FitDialog1.Show = [path](const TFileDialog&) { return std::optional<QString>(path); };
  bool dialogShown = false;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog&) { dialogShown = true; };
  Run();
  form_->Edit6->setText(B);
  const QImage before = Chart();
  BoxCloser closer;
  form_->FitCurveAction->trigger();
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, message.replace(QStringLiteral("<path>"), path));
  QVERIFY(!dialogShown);
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.8"));
  QVERIFY(!form_->Analysis->DataSeries->Visible() && !form_->Analysis->FitSeries->Visible());
  QCOMPARE(Chart(), before);
}

// A fit of a long curve runs on a worker thread: the window shows its progress, and 中止 ends it
// with nothing shown and nothing changed.
void TestAnalysis::fitRunsOnAWorkerAndStops() {
  // 400,000 points of one first-order peak: a second or more of fitting, well past the half
  // second after which the progress dialog shows.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.txt"));
  {
    const tsc::TTscParams trap{0.8, 1e8, 1e13, 300, 450, 2, 1};
    std::vector<double> temperatures;
    for (int i = 0; i < 400000; ++i) temperatures.push_back(300 + i * 150.0 / 400000);
    const std::vector<double> currents = kinetics::TExactModel(trap).Currents(temperatures);
    std::string text;
    for (std::size_t i = 0; i < currents.size(); ++i)
      text += rtl::FloatToStr(temperatures[i]) + "\t" + rtl::FloatToStr(currents[i]) + "\n";
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.data(), qint64(text.size()));
  }
  form_->Analysis->FitDialog1.Show = [path](const TFileDialog&) {
    return std::optional<QString>(path);
  };
  bool dialogShown = false;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog&) { dialogShown = true; };
  bool progressShown = false;
  QTimer watch;
  connect(&watch, &QTimer::timeout, this, [&progressShown] {
    for (QWidget* window : QApplication::topLevelWidgets())
      progressShown = progressShown || (window->objectName() == QStringLiteral("RunProgress") &&
                                        window->isVisible());
  });
  watch.start(5);
  BoxCloser closer;
  closer.cancelRuns = true;
  form_->FitCurveAction->trigger();
  watch.stop();
  QVERIFY(progressShown);
  QVERIFY(!dialogShown);
  QVERIFY(closer.boxes.isEmpty());
  QVERIFY(!form_->Analysis->DataSeries->Visible() && !form_->Analysis->FitSeries->Visible());
  QVERIFY(!form_->Analysis->Busy());
}

// 20 001 points of one first-order peak without noise: the data series holds every point, the
// fitted curve is drawn through at most kChartCurvePoints of the data's temperatures, first and
// last included, and lies on the data there.
void TestAnalysis::fitOfALongCurveDrawsEveryPointAndABoundedCurve() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.txt"));
  constexpr int kCount = 20001;
  const tsc::TTscParams trap{0.8, 1e8, 1e13, 300, 450, 2, 1};
  std::vector<double> temperatures;
  for (int i = 0; i < kCount; ++i) temperatures.push_back(300 + i * 150.0 / (kCount - 1));
  const std::vector<double> currents = kinetics::TExactModel(trap).Currents(temperatures);
  {
    std::string text;
    for (std::size_t i = 0; i < currents.size(); ++i)
      text += rtl::FloatToStr(temperatures[i]) + "\t" + rtl::FloatToStr(currents[i]) + "\n";
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.data(), qint64(text.size()));
  }
  form_->Analysis->FitDialog1.Show = [path](const TFileDialog&) {
    return std::optional<QString>(path);
  };
  bool dialogShown = false;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog&) { dialogShown = true; };
  BoxCloser closer;
  form_->FitCurveAction->trigger();
  QVERIFY(dialogShown);
  QVERIFY(closer.boxes.isEmpty());

  const TFastLineSeries& data = *form_->Analysis->DataSeries;
  const TFastLineSeries& fit = *form_->Analysis->FitSeries;
  QCOMPARE(data.Count(), kCount);
  const std::vector<std::size_t> indices = ChartCurveIndices(kCount);
  QVERIFY(indices.size() <= kChartCurvePoints && indices.size() > kChartCurvePoints / 2);
  QCOMPARE(fit.Count(), int(indices.size()));
  double peak = 0;
  for (const double I : currents) peak = std::max(peak, I);
  for (std::size_t j = 0; j < indices.size(); ++j) {
    const TChartPoint& p = fit.Point(int(j));
    QCOMPARE(p.x, data.Point(int(indices[j])).x);
    // The curve written with 15 significant digits, fitted by the model that made it: the fit
    // meets every point to far better than a thousandth of the peak.
    QVERIFY2(std::abs(p.y - data.Point(int(indices[j])).y) < 1e-3 * peak,
             qPrintable(QString::number(p.x)));
  }
  QCOMPARE(fit.MinX(), temperatures.front());
  QCOMPARE(fit.MaxX(), temperatures.back());
}

// The fit's choices before the file: 自動 weights, no background and currents in A by default;
// Poisson weights on currents in A are refused with a message and the dialog stays open, while
// in arbitrary units they go through.
void TestAnalysis::fitOptionsOfferAutomaticWeightsAndRefusePoissonInAmperes() {
  TFitOptionsDialog dialog(kinetics::TFitOptions{}, form_.get());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.Weighting->currentIndex(), 0);
  QCOMPARE(dialog.Weighting->currentText(), QStringLiteral("自動"));
  QCOMPARE(dialog.Weighting->currentData().value<kinetics::TFitWeighting>(),
           kinetics::TFitWeighting::Auto);
  QCOMPARE(dialog.Background->currentText(), QStringLiteral("なし"));
  QVERIFY(!dialog.ArbitraryUnits->isChecked());

  dialog.Weighting->setCurrentIndex(dialog.Weighting->findText(QStringLiteral("ポアソン")));
  {
    BoxCloser closer;
    dialog.OkButton->click();
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.at(0).text,
             QStringLiteral("ポアソンの重みは計数の曲線にだけ使えます: 単位を任意単位にするか、"
                            "別の重みを選んでください."));
  }
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Rejected));

  dialog.ArbitraryUnits->setChecked(true);
  dialog.Background->setCurrentIndex(dialog.Background->findText(QStringLiteral("定数")));
  BoxCloser closer;
  dialog.OkButton->click();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  const kinetics::TFitOptions chosen = dialog.Applied({});
  QCOMPARE(chosen.weighting, kinetics::TFitWeighting::Poisson);
  QCOMPARE(chosen.background, kinetics::TBackground::Constant);
  QVERIFY(chosen.arbitraryUnits);
}

// A fit in arbitrary units shows no Nt, leaves Nt's field alone when applied, titles the chart's
// pictures in arbitrary units, and the next fit offers the same choices; キャンセル there asks for
// no file.
void TestAnalysis::fitInArbitraryUnitsLeavesNtAlone() {
  form_->Analysis->FitDialog1.Show = [](const TFileDialog&) {
    return std::optional<QString>(QStringLiteral(TSCSIM_SOURCE_DIR "/examples/measured_curve.txt"));
  };
  form_->Analysis->ShowFitOptions = [](TFitOptionsDialog& dialog) {
    dialog.ArbitraryUnits->setChecked(true);
    dialog.accept();
  };
  QString shownNt;
  form_->Analysis->ShowFitResult = [&](TFitResultDialog& dialog) {
    for (int r = 0; r < dialog.Grid->rowCount(); ++r)
      if (dialog.Grid->verticalHeaderItem(r)->text().contains(QStringLiteral("Nt")))
        shownNt = dialog.Grid->item(r, 0)->text();
    dialog.ApplyButton->click();
  };
  BoxCloser closer;
  form_->FitCurveAction->trigger();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(shownNt, QStringLiteral("-"));
  QCOMPARE(form_->Edit3->text(), QStringLiteral("1e13"));
  QVERIFY(form_->Edit1->text() != QStringLiteral("0.8"));  // Et was written
  QVERIFY(form_->Analysis->ArbitraryUnits);

  bool offeredArbitrary = false;
  bool fileAsked = false;
  form_->Analysis->ShowFitOptions = [&](TFitOptionsDialog& dialog) {
    offeredArbitrary = dialog.ArbitraryUnits->isChecked();
    dialog.reject();
  };
  form_->Analysis->FitDialog1.Show = [&](const TFileDialog&) {
    fileAsked = true;
    return std::optional<QString>();
  };
  form_->FitCurveAction->trigger();
  QVERIFY(offeredArbitrary);
  QVERIFY(!fileAsked);
  QCOMPARE(closer.boxes.size(), 0);
}

void TestAnalysis::fitVerdictAndWarnings_data() {
  QTest::addColumn<bool>("adequate");
  QTest::addColumn<QStringList>("warnings");
  QTest::addColumn<bool>("waves");
  QTest::addColumn<QString>("verdict");

  QTest::newRow("adequate fit") << true << QStringList() << false
                                << QStringLiteral("当てはめは妥当です");
  QTest::newRow("not adequate: each warning on its own line")
      << false
      << QStringList{QStringLiteral("χ²/ν = 8.1 は 1 より大きすぎます"),
                     QStringLiteral("Et が上限にあります")}
      << false
      << QStringLiteral(
             "当てはめは妥当ではありません\nχ²/ν = 8.1 は 1 より大きすぎます\n"
             "Et が上限にあります");
  QTest::newRow("long waves also point to the deconvolution")
      << false << QStringList{QStringLiteral("残差が長い波を描いています")} << true
      << QStringLiteral("当てはめは妥当ではありません\n残差が長い波を描いています");
}

// The one-peak fit's dialog states its verdict above the table: in red with the warnings when
// the fit is not adequate; residuals in long waves add the pointer to 解析 → ピーク分離….
void TestAnalysis::fitVerdictAndWarnings() {
  QFETCH(bool, adequate);
  QFETCH(QStringList, warnings);
  QFETCH(bool, waves);
  QFETCH(QString, verdict);
  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, 0.001}, {"Vt", 1e8, 1e6}, {"Nt", 1e13, 1e11}};
  fit.outcome = kinetics::TFitOutcome::Converged;
  fit.quality.adequate = adequate;
  for (const QString& warning : warnings) fit.quality.warnings.push_back(warning.toStdString());
  fit.quality.residualWaves = waves;
  TFitResultDialog dialog(fit, false, QString(), ".", form_.get());
  QCOMPARE(dialog.Verdict->text(), verdict);
  const QColor red(Qt::red);
  QCOMPARE(dialog.Verdict->palette().color(QPalette::WindowText) == red, !adequate);
  QCOMPARE(dialog.Warning != nullptr, waves);
  if (waves) QVERIFY(dialog.Warning->text().contains(QStringLiteral("解析 → ピーク分離…")));
}

void TestAnalysis::misfitInWordsAndColour_data() {
  QTest::addColumn<bool>("adequate");
  QTest::addColumn<int>("verdict");  // kinetics::TVerdict
  QTest::addColumn<QString>("text");
  QTest::addColumn<QColor>("colour");
  const auto level = [](kinetics::TVerdict v) { return int(v); };
  QTest::newRow("within the noise: green")
      << true << level(kinetics::TVerdict::WithinNoise)
      << QStringLiteral("当てはめは妥当です\n外れは雑音の範囲内です") << QColor(0x1e, 0x7b, 0x34);
  QTest::newRow("beyond the noise, a good FOM: amber")
      << true << level(kinetics::TVerdict::GoodFom)
      << QStringLiteral("当てはめは妥当です\n外れは雑音を超えますが FOM は良好です (2.5 % 以下)")
      << QColor(0xa1, 0x5c, 0x00);
  QTest::newRow("poor: red")
      << true << level(kinetics::TVerdict::Poor)
      << QStringLiteral("当てはめは妥当です\n外れが大きすぎます (FOM が 2.5 % を超えます)")
      << QColor(Qt::red);
  QTest::newRow("not adequate: red, the warnings after the misfit")
      << false << level(kinetics::TVerdict::GoodFom)
      << QStringLiteral("当てはめは妥当ではありません\n外れは雑音を超えますが FOM は良好です (2.5 % 以下)\n"
                        "χ²/ν = 8.1 が雑音から期待される 1 を大きく超えています")
      << QColor(Qt::red);
}

// The misfit's three levels read in words under the verdict and in its colour.
void TestAnalysis::misfitInWordsAndColour() {
  QFETCH(bool, adequate);
  QFETCH(int, verdict);
  QFETCH(QString, text);
  QFETCH(QColor, colour);
  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, 0.001}, {"Vt", 1e8, 1e6}, {"Nt", 1e13, 1e11}};
  fit.outcome = kinetics::TFitOutcome::Converged;
  fit.quality.adequate = adequate;
  fit.quality.verdict = kinetics::TVerdict(verdict);
  if (!adequate) fit.quality.warnings = {"χ²/ν = 8.1 が雑音から期待される 1 を大きく超えています"};
  TFitResultDialog dialog(fit, false, QString(), ".", form_.get());
  QCOMPARE(dialog.Verdict->text(), text);
  QCOMPARE(dialog.Verdict->palette().color(QPalette::WindowText), colour);
}

void TestAnalysis::fitFrequencyAndNtTexts_data() {
  QTest::addColumn<double>("VtError");
  QTest::addColumn<bool>("arbitrary");
  QTest::addColumn<QString>("Vt");
  QTest::addColumn<QString>("Nt");

  QTest::newRow("Vt to 10 %: value ± error") << 1e7 << false << QStringLiteral("(1.00 ± 0.10)E8 Hz")
                                             << QStringLiteral("(1.000 ± 0.012)E13 cm-2");
  QTest::newRow("Vt to 30 % still ±") << 3e7 << false << QStringLiteral("(1.00 ± 0.30)E8 Hz")
                                      << QStringLiteral("(1.000 ± 0.012)E13 cm-2");
  // σ(ln Vt) = 0.5: a factor e^0.5 = 1.65.
  QTest::newRow("Vt to 50 %: a factor") << 5e7 << false << QStringLiteral("1.0E8 ×/÷ 1.6 Hz")
                                        << QStringLiteral("(1.000 ± 0.012)E13 cm-2");
  // σ(ln Vt) = 24: a factor e^24 = 2.6E10, and a ± would read as zero.
  QTest::newRow("Vt undetermined: a huge factor")
      << 2.4e9 << false << QStringLiteral("1.0E8 ×/÷ 2.6E10 Hz")
      << QStringLiteral("(1.000 ± 0.012)E13 cm-2");
  QTest::newRow("arbitrary units: no Nt")
      << 1e7 << true << QStringLiteral("(1.00 ± 0.10)E8 Hz") << QStringLiteral("-");
}

// The dialog's Vt and Nt cells: Vt as a factor once its error passes 30 % of it, Nt "-" in
// arbitrary units.
void TestAnalysis::fitFrequencyAndNtTexts() {
  QFETCH(double, VtError);
  QFETCH(bool, arbitrary);
  QFETCH(QString, Vt);
  QFETCH(QString, Nt);
  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, 0.001}, {"Vt", 1e8, VtError}, {"Nt", 1e13, 1.2e11}};
  TFitResultDialog dialog(fit, arbitrary, QString(), ".", form_.get());
  QCOMPARE(dialog.Grid->item(1, 0)->text(), Vt);
  QCOMPARE(dialog.Grid->item(2, 0)->text(), Nt);
}

void TestAnalysis::celsiusFileIsReadInKelvinAndSaidSo_data() {
  QTest::addColumn<QString>("header");  // the temperature column's header in °C

  QTest::newRow("T (°C)") << QStringLiteral("T (°C)");
  QTest::newRow("T(C)") << QStringLiteral("T(C)");
  QTest::newRow("T [degC]") << QStringLiteral("T [degC]");
}

// The example curve written in °C, and the same in the K the reader makes of each °C: the fit and
// the ピーク分離 window take the unit the header names, give what the curve in K gives, and say
// that the file was in °C; a file in K is said nothing of.
void TestAnalysis::celsiusFileIsReadInKelvinAndSaidSo() {
  QFETCH(QString, header);
  QTemporaryDir dir;
  const QString celsiusPath = dir.filePath(QStringLiteral("celsius.txt"));
  const QString kelvinPath = dir.filePath(QStringLiteral("kelvin.txt"));
  {
    // Whole and half degrees, exact in both texts; the K written as the shortest text that reads
    // back as the reader's T + 273.15.
    QByteArray celsius = header.toUtf8() + "\tI (A)\n";
    QByteArray kelvin = "T (K)\tI (A)\n";
    for (const data::TCurvePoint& p :
         data::ReadCurveFile(TSCSIM_SOURCE_DIR "/examples/measured_curve.txt")) {
      const double degrees = p.T - 273;
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, degrees + 273.15).ptr;
      const QByteArray current = QByteArray::fromStdString(rtl::FloatToStr(p.I));
      celsius += QByteArray::number(degrees) + '\t' + current + '\n';
      kelvin += QByteArray(buffer, int(end - buffer)) + '\t' + current + '\n';
    }
    QFile celsiusFile(celsiusPath), kelvinFile(kelvinPath);
    QVERIFY(celsiusFile.open(QIODevice::WriteOnly) && kelvinFile.open(QIODevice::WriteOnly));
    celsiusFile.write(celsius);
    kelvinFile.write(kelvin);
  }
  const QString note =
      QStringLiteral("'celsius.txt' の温度は °C です: T + 273.15 K として読みました (温度はすべて K "
                     "で示します)");

  // The one-peak fit: the same table as the curve in K, the note above the verdict.
  const auto fit = [this](const QString& path, QString& shownNote) {
    form_->Analysis->FitDialog1.Show = [path](const TFileDialog&) {
      return std::optional<QString>(path);
    };
    QStringList values;
    form_->Analysis->ShowFitResult = [&](TFitResultDialog& dialog) {
      shownNote = dialog.FileNote != nullptr ? dialog.FileNote->text() : QString();
      for (int r = 0; r < dialog.Grid->rowCount(); ++r) values << dialog.Grid->item(r, 0)->text();
    };
    BoxCloser closer;
    form_->FitCurveAction->trigger();
    return closer.boxes.isEmpty() ? values : QStringList{closer.boxes.at(0).text};
  };
  QString celsiusNote, kelvinNote = QStringLiteral("(not shown)");
  const QStringList inCelsius = fit(celsiusPath, celsiusNote);
  QVERIFY(!inCelsius.isEmpty());
  QCOMPARE(celsiusNote, note);
  const double firstT = form_->Analysis->DataSeries->MinX();
  QCOMPARE(inCelsius, fit(kelvinPath, kelvinNote));
  QCOMPARE(kelvinNote, QString());
  QCOMPARE(firstT, form_->Analysis->DataSeries->MinX());

  // The ピーク分離 window says it in its status and keeps it in the list of curves; a curve in K
  // added beside it is said nothing of.
  form_->Analysis->FitDialog1.Show = [celsiusPath](const TFileDialog&) {
    return std::optional<QString>(celsiusPath);
  };
  bool looked = false;
  form_->Analysis->ShowDeconvolution = [&](TDeconvolutionDialog& dialog) {
    looked = true;
    QCOMPARE(dialog.Status->text(), note);
    QCOMPARE(dialog.CurveList->item(0, 0)->text(), QStringLiteral("celsius.txt (°C)"));
    QCOMPARE(dialog.Points().front().T, firstT);
    dialog.AddDialog.Show = [kelvinPath](const TFileDialog&) {
      return std::optional<QString>(kelvinPath);
    };
    dialog.AddButton->click();
    QCOMPARE(dialog.Curves().size(), std::size_t(2));
    QCOMPARE(dialog.Status->text(), QString());
    QCOMPARE(dialog.CurveList->item(1, 0)->text(), QStringLiteral("kelvin.txt"));
    QCOMPARE(dialog.Curves().at(1).points.front().T, firstT);
  };
  BoxCloser closer;
  form_->DeconvolutionAction->trigger();
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY(looked);
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestAnalysis test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_analysis.moc"
