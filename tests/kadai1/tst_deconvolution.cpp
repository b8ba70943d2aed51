// 解析 > ピーク分離…: the window deconvolves the three-trap example on a worker thread and draws
// the data, the sum, each component in its own colour and the background on its own chart, the
// table shows and copies the result, 入力欄に反映 writes a component's trap, a stop mid-fit
// changes nothing, and failures are told in one box with nothing changed.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxcloser.h"
#include "deconvolution_support.h"
#include "support/run_tscscan.h"
#include "analysis/analysischart.h"
#include "analysis/chartcurves.h"
#include "analysis/tanalysis.h"
#include "analysis/tchartexportdialog.h"
#include "analysis/tdeconvolutiondialog.h"
#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/kinetics.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"

namespace {

const QString kThreeTraps = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt");
// One two-trap sample (0.75 eV, 1.1 eV) at three heating rates, with 0.5 % noise.
const QString kRates[] = {
    QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three-rates/rate-0.5Kmin.txt"),
    QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three-rates/rate-5Kmin.txt"),
    QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three-rates/rate-50Kmin.txt"),
};

QStringList RowTexts(const QTableWidget* table, int row) {
  QStringList texts;
  for (int c = 0; c < table->columnCount(); ++c) texts << table->item(row, c)->text();
  return texts;
}

// How many pixels of the image have exactly this colour.
int PixelsOf(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) ++count;
  return count;
}

// Writes to path a curve of count points from 250 to 500 K of the three traps of
// examples/three_traps.txt over a dark current, without noise.
bool WriteThreeTraps(const QString& path, int count) {
  const std::vector<tsc::TTscParams> traps = {{0.7, 1e8, 5e12, 250, 500, 2, 1},
                                              {0.9, 1e9, 1e13, 250, 500, 2, 1},
                                              {1.1, 1e10, 8e12, 250, 500, 2, 1}};
  std::vector<double> temperatures;
  for (int i = 0; i < count; ++i) temperatures.push_back(250 + 250.0 * i / (count - 1));
  std::vector<double> currents(temperatures.size(), 1e-13);
  for (const tsc::TTscParams& trap : traps) {
    const std::vector<double> part = kinetics::TExactModel(trap).Currents(temperatures);
    for (std::size_t i = 0; i < part.size(); ++i) currents[i] += part[i];
  }
  std::string text = "T (K)\tI (A)\n";
  for (std::size_t i = 0; i < currents.size(); ++i)
    text += rtl::FloatToStr(temperatures[i]) + "\t" + rtl::FloatToStr(currents[i]) + "\n";
  QFile out(path);
  return out.open(QIODevice::WriteOnly) &&
         out.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// How the user stops a run.
enum class TStop { StopButton, Escape, CloseBox };

}  // namespace

Q_DECLARE_METATYPE(TStop)

class TestDeconvolution : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void menuItemFollowsTheOnePeakFit();
  void threeTrapsAreDrawnTabledCopiedAndApplied();
  void arbitraryUnitsShowAreasAndKeepNt();
  void stopMidFitChangesNothing_data();
  void stopMidFitChangesNothing();
  void failuresAreToldAndChangeNothing_data();
  void failuresAreToldAndChangeNothing();
  void poissonWeightsNeedArbitraryUnits();
  void verdictAndFiguresOfAResult_data();
  void verdictAndFiguresOfAResult();
  void severalCurvesFitJointly();
  void aRateNoTrapCanHaveNamesItsCurve_data();
  void aRateNoTrapCanHaveNamesItsCurve();
  void heldAndBoundedFigures();
  void heldFigureShowsItsValue_data();
  void heldFigureShowsItsValue();
  void refusedConstraints_data();
  void refusedConstraints();
  void typedFitRange();
  void choicesAreKeptAndOneWindowServes();
  void aCutSavedGeometryOpensAtTheDesignedSize();
  void startsByClickingAndRangeByDragging();
  void pictureAndCsvOfTheWindow();
  void longCurveDrawsBoundedCurvesAndKeepsEveryPoint();
  void stopWhileTheCurvesAreComputedChangesNothing();

private:
  void Open(const QString& path, const std::function<void(TDeconvolutionDialog&)>& look) {
    OpenDeconvolution(*form_, path, look);
  }
  QImage Chart() { return form_->Chart1->grab().toImage(); }
  // Adds a curve through 追加… with its heating rate.
  static void Add(TDeconvolutionDialog& dialog, const QString& path, const QString& rate) {
    dialog.AddDialog.Show = [path](const TFileDialog&) { return std::optional<QString>(path); };
    dialog.AddButton->click();
    dialog.Curves().back().rate->setText(rate);
  }
  static QImage Chart(const TDeconvolutionDialog& dialog) {
    return dialog.Chart->grab().toImage();
  }

  std::unique_ptr<TForm1> form_;
};

void TestDeconvolution::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().clear();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestDeconvolution::cleanup() { form_.reset(); }

void TestDeconvolution::menuItemFollowsTheOnePeakFit() {
  const QList<QAction*> items = form_->AnalysisMenu->actions();
  QCOMPARE(items.indexOf(form_->DeconvolutionAction), items.indexOf(form_->FitCurveAction) + 1);
  QCOMPARE(form_->DeconvolutionAction->text(), QStringLiteral("ピーク分離…"));
  QVERIFY(form_->DeconvolutionAction->isEnabled());  // a measured curve needs no Run
}

// The example's three traps on its dark current (Et 0.7, 0.9, 1.1 eV; B 2 K/min, s 1 mm2): with
// an exponential background and relative weights the fit finds three components, drawn in the
// first three colours of the palette; 表をコピー gives tscscan's own table for the same options
// digit for digit.
void TestDeconvolution::threeTrapsAreDrawnTabledCopiedAndApplied() {
  BoxCloser closer;
  QStringList secondRow, summaryRows;
  QString copied;
  QImage windowChart;
  const QImage mainChart = Chart();
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ピーク分離"));
    QCOMPARE(dialog.Beta->text(), form_->Edit6->text());
    QCOMPARE(dialog.Area->text(), form_->Edit8->text());
    for (const QComboBox* box : {dialog.Peaks, dialog.Order, dialog.Background, dialog.Weighting,
                                 dialog.Units})
      QCOMPARE(box->currentIndex(), 0);  // 自動, 一次, なし, 自動, A
    QCOMPARE(dialog.Weighting->currentData().value<kinetics::TFitWeighting>(),
             kinetics::TFitWeighting::Auto);
    QVERIFY(dialog.RunButton->isDefault());
    dialog.Background->setCurrentIndex(3);  // 指数
    // Relative weights named on both sides: the comparison with tscscan holds whatever either
    // takes by default.
    dialog.Weighting->setCurrentIndex(dialog.Weighting->findText(QStringLiteral("相対")));
    RunAndWait(dialog);
    QCOMPARE(dialog.Grid->rowCount(), 3);
    secondRow = RowTexts(dialog.Grid, 1);
    for (int r = 0; r < dialog.Summary->rowCount(); ++r)
      summaryRows << dialog.Summary->verticalHeaderItem(r)->text() + u'=' +
                         dialog.Summary->item(r, 0)->text();
    // The window's chart: the data, the sum, three components in their colours, the dashed
    // background.
    QCOMPARE(dialog.DataSeries->Count(), 251);
    QCOMPARE(dialog.SumSeries->Count(), 251);
    windowChart = Chart(dialog);
    for (std::size_t k = 0; k < dialog.ComponentSeries.size(); ++k) {
      QCOMPARE(dialog.ComponentSeries[k]->Visible(), k < 3);
      QCOMPARE(dialog.ComponentSeries[k]->SeriesColor(), ComponentColour(k));
      if (k < 3)
        QVERIFY2(PixelsOf(windowChart, ComponentColour(k).rgb()) > 50, qPrintable(QString::number(k)));
    }
    QVERIFY(dialog.BackgroundSeries->Visible());
    QCOMPARE(dialog.BackgroundSeries->LineStyle(), Qt::DashLine);
    // Relative weights know no noise: the residuals are in the curve's unit.
    QCOMPARE(dialog.ResidualSeries->Count(), 251);
    QCOMPARE(dialog.ResidualChart->Title(), QStringLiteral("残差 (A)"));
    // On a log scale the data set the lower end, one decade under their smallest current; the
    // components' tails reach far below it and are cut there. The legend is beside the plot.
    dialog.LogScale->setChecked(true);
    Chart(dialog);
    const double lowest = dialog.DataSeries->MinPositiveY();
    QVERIFY2(dialog.Chart->LeftAxis().min >= lowest / 100 && dialog.Chart->LeftAxis().min < lowest,
             qPrintable(QString::number(dialog.Chart->LeftAxis().min)));
    QVERIFY(dialog.ComponentSeries[0]->MinPositiveY() < dialog.Chart->LeftAxis().min);
    QVERIFY(!dialog.Chart->LegendRect().intersects(dialog.Chart->PlotRect()));
    dialog.LogScale->setChecked(false);
    dialog.CopyButton->click();
    copied = QGuiApplication::clipboard()->text();
    dialog.Grid->selectRow(1);
    dialog.ApplyButton->click();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
  });
  QCOMPARE(closer.boxes.size(), 0);

  // Component 2 as the table shows it: each figure rounded to its error's second digit.
  QCOMPARE(secondRow, (QStringList{"389.684 ± 0.027 K", "(1.4455 ± 0.0032)E-11 A", "0.8999 ± 0.0017 eV",
                                   "(9.96 ± 0.52)E8 Hz", "1", "(1.0002 ± 0.0017)E13 cm-2", ""}));
  QVERIFY2(summaryRows.contains("バックグラウンド=指数"), qPrintable(summaryRows.join(u'\n')));
  QVERIFY(summaryRows.contains("バックグラウンドの Ea=0.5039 ± 0.0050 eV"));
  QVERIFY(summaryRows.contains("点数=251") && summaryRows.contains("収束=はい"));
  for (const QString& row : summaryRows) QVERIFY2(!row.endsWith(u'='), qPrintable(row));

  QCOMPARE(copied, Tscscan({"--fit=" + kThreeTraps, "--peaks=auto", "--background=exponential",
                            "--weights=relative"}));

  // 入力欄に反映 wrote component 2 with six significant digits, large values in the E form
  // (tscscan: 0.899882005933328, 996391918.596015, 10002400076436.6).
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.899882"));
  QCOMPARE(form_->Edit2->text(), QStringLiteral("9.96392E8"));
  QCOMPARE(form_->Edit3->text(), QStringLiteral("1.00024E13"));

  // The main window's chart is left as it was: no fitted curve lands among the scheme's.
  QCOMPARE(Chart(), mainChart);
  QVERIFY(!form_->Chart1->LegendVisible());
  QVERIFY(!form_->Analysis->ArbitraryUnits);
  // Closed, the window keeps its result for the next opening.
  QVERIFY(form_->Analysis->DeconvolutionWindow()->Result());
}

// In arbitrary units there is no Nt: the table shows areas, 入力欄に反映 writes nothing, and the
// residuals are in units of the noise. General order shows each b with its error.
void TestDeconvolution::arbitraryUnitsShowAreasAndKeepNt() {
  BoxCloser closer;
  QString lastHeader;
  QStringList firstRow;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    dialog.PeakAt->setText(QStringLiteral("330 390 440"));
    dialog.Order->setCurrentIndex(2);       // 一般
    dialog.Background->setCurrentIndex(3);  // 指数
    dialog.Units->setCurrentIndex(1);       // 任意単位
    RunAndWait(dialog);
    QCOMPARE(dialog.Grid->rowCount(), 3);
    lastHeader = dialog.Grid->horizontalHeaderItem(5)->text();
    firstRow = RowTexts(dialog.Grid, 0);
    dialog.ApplyButton->click();  // the first row is selected after a run
    // Automatic weights know the noise: the residuals are in units of it.
    QCOMPARE(dialog.ResidualChart->Title(), QStringLiteral("残差 / σ"));
  });
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(lastHeader, QStringLiteral("面積"));
  QVERIFY2(firstRow[1].endsWith(QStringLiteral(" 任意単位")), qPrintable(firstRow[1]));
  QVERIFY2(firstRow[4].contains(QStringLiteral(" ± ")), qPrintable(firstRow[4]));
  QVERIFY2(firstRow[5].endsWith(QStringLiteral(" 任意単位·K")), qPrintable(firstRow[5]));
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.8"));
  QCOMPARE(form_->Edit3->text(), QStringLiteral("1e13"));
}

void TestDeconvolution::stopMidFitChangesNothing_data() {
  QTest::addColumn<TStop>("stop");
  QTest::addColumn<bool>("closes");
  QTest::newRow("中止 keeps the dialog") << TStop::StopButton << false;
  QTest::newRow("Escape stops the run and keeps the window") << TStop::Escape << false;
  QTest::newRow("the close box closes the dialog once stopped") << TStop::CloseBox << true;
}

// A first run draws its result; a second one (two components, arbitrary units) is held inside the
// solver at its 40th question and stopped there: the chart, the table and the fields stay as
// the first run left them, and no box appears.
void TestDeconvolution::stopMidFitChangesNothing() {
  QFETCH(TStop, stop);
  QFETCH(bool, closes);
  BoxCloser closer;
  QImage before, after;
  QStringList tableBefore, tableAfter;
  QString status;
  bool visibleAfterStop = false;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    RunAndWait(dialog);
    before = Chart(dialog);
    tableBefore = RowTexts(dialog.Grid, 0);

    QSemaphore reached, resume;
    std::atomic<int> questions = 0;
    dialog.Asked = [&] {
      if (++questions != 40) return;
      reached.release();
      resume.acquire();
    };
    dialog.Peaks->setCurrentIndex(2);
    dialog.Units->setCurrentIndex(1);
    QTest::keyClick(&dialog, Qt::Key_Return);
    reached.acquire();  // the worker is now inside the solver, waiting
    if (stop == TStop::StopButton) QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
    if (stop == TStop::Escape) QTest::keyClick(&dialog, Qt::Key_Escape);
    if (stop == TStop::CloseBox) dialog.close();
    QVERIFY(dialog.isVisible());  // until the worker has stopped
    resume.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QCOMPARE(questions.load(), 40);  // it asked no more once told to stop
    visibleAfterStop = dialog.isVisible();
    status = dialog.Status->text();
    tableAfter = RowTexts(dialog.Grid, 0);
    after = Chart(dialog);
    if (dialog.isVisible()) dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(visibleAfterStop, !closes);
  QCOMPARE(status, QStringLiteral("中止しました"));
  QCOMPARE(tableAfter, tableBefore);
  QCOMPARE(after, before);
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.8"));
  QVERIFY(!form_->Analysis->ArbitraryUnits);
}

void TestDeconvolution::failuresAreToldAndChangeNothing_data() {
  QTest::addColumn<QString>("file");  // "": the three-trap example
  QTest::addColumn<QString>("beta");
  QTest::addColumn<QString>("peakAt");
  QTest::addColumn<QString>("message");  // the box's whole text; <path> stands for the file's

  QTest::newRow("missing file") << "no such file.txt" << "2" << ""
                                << "ファイル '<path>' を読み込めません: ファイルがありません.";
  QTest::newRow("heating rate not a number")
      << "" << "x" << "" << "'x' は浮動小数点数ではありません.";
  QTest::newRow("start temperature not a number")
      << "" << "2" << "330 39O" << "'39O' は浮動小数点数ではありません.";
  QTest::newRow("more starts than the chart has colours")
      << ""
      << "2"
      << "260 270 280 290 300 310 320 330 340 350 360 370 380"
      << "開始温度は 12 個までです: 13 個あります.";
  QTest::newRow("a start typed twice")
      << ""
      << "2"
      << "330 390 330"
      << "開始温度 330 K が 2 回以上あります (温度は 1 成分に 1 つです)";
  QTest::newRow("start temperature outside the data")
      << "" << "2" << "330; 600"
      << "当てはめできません: 開始温度 600 K がデータの温度範囲 (250–500 K) の外にあります.";
  QTest::newRow("zero heating rate refused")
      << "" << "0" << "" << "厳密解には 温度上昇率B > 0 K/min が必要です.";
}

void TestDeconvolution::failuresAreToldAndChangeNothing() {
  QFETCH(QString, file);
  QFETCH(QString, beta);
  QFETCH(QString, peakAt);
  QFETCH(QString, message);
  const QString path = file.isEmpty() ? kThreeTraps : QDir::temp().filePath(file);
  QTest::mouseClick(form_->Button1, Qt::LeftButton);  // a Run on the chart
  const QImage before = Chart();
  BoxCloser closer;
  bool shown = false;
  Open(path, [&](TDeconvolutionDialog& dialog) {
    shown = true;
    dialog.Beta->setText(beta);
    dialog.PeakAt->setText(peakAt);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running() && closer.boxes.size() == 1, kRunTimeoutMs);
    QVERIFY(!dialog.Result());
    dialog.reject();
  });
  QCOMPARE(shown, file.isEmpty());
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, message.replace(QStringLiteral("<path>"), path));
  QCOMPARE(Chart(), before);
  QVERIFY(!form_->Analysis->DataSeries->Visible());
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.8"));
}

// Poisson weights are for counts: on currents in A, 実行 is refused with a message before
// anything starts; in arbitrary units the same weights are taken.
void TestDeconvolution::poissonWeightsNeedArbitraryUnits() {
  BoxCloser closer;
  std::optional<kinetics::TDeconvolutionOptions> taken;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    dialog.Weighting->setCurrentIndex(dialog.Weighting->findText(QStringLiteral("ポアソン")));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.Running());
    QVERIFY(!dialog.Result());
    dialog.Units->setCurrentIndex(1);  // 任意単位
    taken = dialog.Options();
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text,
           QStringLiteral("ポアソンの重みは計数の曲線にだけ使えます: 単位を任意単位にするか、"
                          "別の重みを選んでください."));
  QVERIFY(taken && taken->weighting == kinetics::TFitWeighting::Poisson && taken->arbitraryUnits);
  QVERIFY(!form_->Analysis->DataSeries->Visible());
}

void TestDeconvolution::verdictAndFiguresOfAResult_data() {
  QTest::addColumn<bool>("adequate");
  QTest::addColumn<QString>("verdict");
  QTest::addColumn<QString>("status");

  QTest::newRow("adequate") << true << QStringLiteral("当てはめは妥当です")
                            << QStringLiteral("収束しました: 2 成分");
  QTest::newRow("converged but not adequate")
      << false
      << QStringLiteral(
             "当てはめは妥当ではありません\nχ²/ν = 12 は 1 より大きすぎます\n"
             "成分 2 はデータの外にあります")
      << QStringLiteral("収束しました: 2 成分 (当てはめは妥当ではありません)");
}

// A result made by hand: the verdict above the table (red with its warnings when the fit is not
// adequate, and the status cautions too), each figure with its error, Vt as a factor once its
// error passes 30 % of it.
void TestDeconvolution::verdictAndFiguresOfAResult() {
  QFETCH(bool, adequate);
  QFETCH(QString, verdict);
  QFETCH(QString, status);
  kinetics::TComponent sharp;
  sharp.Tm = 389.6843;
  sharp.TmError = 0.523;
  sharp.Im = 1.44554e-11;
  sharp.ImError = 2.1e-14;
  sharp.Et = 0.8999;
  sharp.EtError = 0.0017;
  sharp.Vt = 9.96e8;
  sharp.VtError = 5.2e7;
  sharp.logVtError = 5.2e7 / 9.96e8;
  sharp.Nt = 1.0002e13;
  sharp.NtError = 1.7e10;
  kinetics::TComponent broad = sharp;
  broad.Tm = 452.1;
  broad.TmError = 0;  // not computed: six digits, no "± 0"
  broad.Vt = 1e8;
  broad.logVtError = 0.5;  // a factor e^0.5 = 1.65
  broad.VtError = broad.Vt * broad.logVtError;
  kinetics::TDeconvolution result;
  result.components = {sharp, broad};
  result.quality.adequate = adequate;
  if (!adequate)
    result.quality.warnings = {"χ²/ν = 12 は 1 より大きすぎます", "成分 2 はデータの外にあります"};

  TDeconvolutionDialog dialog(QString(), {}, QStringLiteral("2"), QStringLiteral("1"), ".",
                              form_.get());
  dialog.ShowResult(result, kinetics::TDeconvolutionOptions{}, {});
  QCOMPARE(dialog.Verdict->text(), verdict);
  QCOMPARE(dialog.Verdict->palette().color(QPalette::WindowText) == QColor(Qt::red), !adequate);
  QCOMPARE(dialog.Status->text(), status);
  QCOMPARE(RowTexts(dialog.Grid, 0),
           (QStringList{"389.68 ± 0.52 K", "(1.4455 ± 0.0021)E-11 A", "0.8999 ± 0.0017 eV",
                        "(9.96 ± 0.52)E8 Hz", "1", "(1.0002 ± 0.0017)E13 cm-2", ""}));
  QCOMPARE(RowTexts(dialog.Grid, 1).mid(0, 4),
           (QStringList{"452.1 K", "(1.4455 ± 0.0021)E-11 A", "0.8999 ± 0.0017 eV",
                        "1.0E8 ×/÷ 1.6 Hz"}));
  QVERIFY(dialog.CopyButton->isEnabled());
}

// Three curves of one sample at 0.5, 5 and 50 K/min: the global fit's table is tscscan's for the
// same files digit for digit; each curve shows its own data, fit and residuals, which scatter
// about ±1 in units of the noise; removing a curve forgets the result.
void TestDeconvolution::severalCurvesFitJointly() {
  BoxCloser closer;
  QString copied;
  Open(kRates[0], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("0.5"));
    QVERIFY(!dialog.RemoveButton->isEnabled());  // the only curve stays
    Add(dialog, kRates[1], QStringLiteral("5"));
    Add(dialog, kRates[2], QStringLiteral("50"));
    QCOMPARE(dialog.CurveList->rowCount(), 3);
    QCOMPARE(dialog.CurveList->item(2, 0)->text(), QStringLiteral("rate-50Kmin.txt"));
    RunAndWait(dialog);
    QVERIFY(dialog.GlobalResult() && dialog.GlobalResult()->curves.size() == 3);
    dialog.CopyButton->click();
    copied = QGuiApplication::clipboard()->text();

    dialog.CurveList->selectRow(2);
    QCOMPARE(dialog.ShownCurve(), 2);
    QCOMPARE(dialog.SumSeries->Count(), 251);
    QCOMPARE(dialog.ResidualChart->Title(), QStringLiteral("残差 / σ"));
    double squares = 0;
    for (int i = 0; i < dialog.ResidualSeries->Count(); ++i)
      squares += std::pow(dialog.ResidualSeries->Point(i).y, 2);
    const double rms = std::sqrt(squares / dialog.ResidualSeries->Count());
    QVERIFY2(rms > 0.5 && rms < 2, qPrintable(QString::number(rms)));
    // The fastest curve's peaks lie higher than the slowest's.
    QVERIFY(dialog.GlobalResult()->curves[2].components[0].Tm >
            dialog.GlobalResult()->curves[0].components[0].Tm + 20);

    dialog.RemoveButton->click();
    QCOMPARE(dialog.CurveList->rowCount(), 2);
    QVERIFY(!dialog.Result() && dialog.Grid->rowCount() == 0);
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(copied, Tscscan({"--fit=" + kRates[0] + "@0.5K/min", "--fit=" + kRates[1] + "@5K/min",
                            "--fit=" + kRates[2] + "@50K/min", "--peaks=auto"}));
}

void TestDeconvolution::aRateNoTrapCanHaveNamesItsCurve_data() {
  QTest::addColumn<QString>("first");   // curve 1's rate (K/min unless typed with its unit)
  QTest::addColumn<QString>("second");  // curve 2's
  QTest::addColumn<QString>("message");  // how the box's text starts
  QTest::newRow("the first curve's rate zero")
      << "0" << "5" << "曲線 1 (rate-0.5Kmin.txt) の昇温速度は 0 より大きい有限の数にしてください";
  QTest::newRow("the second curve's rate negative")
      << "0.5" << "-5" << "曲線 2 (rate-5Kmin.txt) の昇温速度は 0 より大きい有限の数にしてください";
  QTest::newRow("the second curve's rate beyond every trap")
      << "0.5" << "1e40"
      << "当てはめできません: 曲線 2: 昇温速度 1E40 K/min (1.66666666666667E38 K/s) では、極大が"
         "データの温度 (250–500 K) の近くにくるトラップがありません";
}

// A heating rate no trap can have, among several curves, is told naming the curve it belongs to,
// and nothing runs or changes.
void TestDeconvolution::aRateNoTrapCanHaveNamesItsCurve() {
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(QString, message);
  BoxCloser closer;
  Open(kRates[0], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(first);
    Add(dialog, kRates[1], second);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running() && closer.boxes.size() == 1, kRunTimeoutMs);
    QVERIFY(!dialog.Result() && !dialog.GlobalResult());
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 1);
  QVERIFY2(closer.boxes.at(0).text.startsWith(message), qPrintable(closer.boxes.at(0).text));
}

// After a first fit, component 1's Et typed as held at 0.75 and component 2's Vt kept within
// 1E12–1E14: the next run holds Et exactly (shown "(固定)", "fixed" in the copy) and keeps Vt
// inside; a 固定 check holds a figure at the value shown.
void TestDeconvolution::heldAndBoundedFigures() {
  BoxCloser closer;
  Open(kRates[1], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("5"));
    dialog.Peaks->setCurrentIndex(2);
    RunAndWait(dialog);
    QCOMPARE(dialog.Grid->rowCount(), 2);
    dialog.Grid->item(0, TDeconvolutionDialog::ColumnRange)->setText(QStringLiteral("Et=0.75"));
    dialog.Grid->item(1, TDeconvolutionDialog::ColumnRange)->setText(QStringLiteral("Vt 1e12–1e14"));
    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    const kinetics::TComponent first = dialog.Result()->components[0];
    const kinetics::TComponent second = dialog.Result()->components[1];
    QCOMPARE(first.Et, 0.75);
    QVERIFY(first.fixed.Et);
    QVERIFY(second.Vt >= 1e12 && second.Vt <= 1e14);
    QCOMPARE(dialog.Grid->item(0, TDeconvolutionDialog::ColumnEt)->text(), QStringLiteral("0.75 eV (固定)"));
    QCOMPARE(dialog.Grid->item(0, TDeconvolutionDialog::ColumnEt)->checkState(), Qt::Checked);
    QVERIFY(dialog.TableText().contains(QStringLiteral("\tfixed")));

    // The ranges go, component 2's Et is checked: held at the value it shows.
    for (int row = 0; row < 2; ++row)
      dialog.Grid->item(row, TDeconvolutionDialog::ColumnRange)->setText(QString());
    dialog.Grid->item(0, TDeconvolutionDialog::ColumnEt)->setCheckState(Qt::Unchecked);
    dialog.Grid->item(1, TDeconvolutionDialog::ColumnEt)->setCheckState(Qt::Checked);
    RunAndWait(dialog);
    QCOMPARE(dialog.Result()->components[1].Et, second.Et);
    QVERIFY(!dialog.Result()->components[0].fixed.Et);
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

void TestDeconvolution::heldFigureShowsItsValue_data() {
  QTest::addColumn<QString>("held");  // the parameter a constraint held, empty for none
  QTest::addColumn<QStringList>("cells");
  const QString tm = QStringLiteral("389.68 ± 0.52 K");
  const QString im = QStringLiteral("(1.4455 ± 0.0021)E-11 A");
  const QString et = QStringLiteral("0.8999 ± 0.0017 eV");
  const QString vt = QStringLiteral("(9.96 ± 0.52)E8 Hz");
  const QString b = QStringLiteral("1.500 ± 0.050");
  const QString nt = QStringLiteral("(1.0002 ± 0.0017)E13 cm-2");
  QTest::newRow("nothing held") << QString() << QStringList{tm, im, et, vt, b, nt};
  QTest::newRow("held Tm") << "Tm"
                           << QStringList{QStringLiteral("389.684 K (固定)"), im, et, vt, b, nt};
  QTest::newRow("held Et") << "Et"
                           << QStringList{tm, im, QStringLiteral("0.8999 eV (固定)"), vt, b, nt};
  QTest::newRow("held Vt") << "Vt"
                           << QStringList{tm, im, et, QStringLiteral("9.96E8 Hz (固定)"), b, nt};
  QTest::newRow("held b") << "b" << QStringList{tm, im, et, vt, QStringLiteral("1.5 (固定)"), nt};
}

// A general-order result made by hand with one parameter held: its cell is its value without an
// error and "(固定)", its check is set, and every other cell keeps its error.
void TestDeconvolution::heldFigureShowsItsValue() {
  QFETCH(QString, held);
  QFETCH(QStringList, cells);
  kinetics::TComponent c;
  c.Tm = 389.6843;
  c.TmError = 0.523;
  c.Im = 1.44554e-11;
  c.ImError = 2.1e-14;
  c.Et = 0.8999;
  c.EtError = 0.0017;
  c.Vt = 9.96e8;
  c.VtError = 5.2e7;
  c.logVtError = 5.2e7 / 9.96e8;
  c.b = 1.5;
  c.bError = 0.05;
  c.Nt = 1.0002e13;
  c.NtError = 1.7e10;
  c.fixed = {held == "Tm", held == "Et", held == "Vt", held == "b"};
  kinetics::TDeconvolution result;
  result.components = {c};
  kinetics::TDeconvolutionOptions options;
  options.model.order = kinetics::TOrder::General;

  TDeconvolutionDialog dialog(QString(), {}, QStringLiteral("2"), QStringLiteral("1"), ".",
                              form_.get());
  dialog.ShowResult(result, options, {});
  QCOMPARE(RowTexts(dialog.Grid, 0).mid(0, 6), cells);
  const struct {
    int column;
    const char* name;
  } checks[] = {{TDeconvolutionDialog::ColumnTm, "Tm"},
                {TDeconvolutionDialog::ColumnEt, "Et"},
                {TDeconvolutionDialog::ColumnVt, "Vt"},
                {TDeconvolutionDialog::ColumnB, "b"}};
  for (const auto& check : checks)
    QCOMPARE(dialog.Grid->item(0, check.column)->checkState() == Qt::Checked,
             held == QLatin1String(check.name));
}

void TestDeconvolution::refusedConstraints_data() {
  QTest::addColumn<QString>("range");  // typed into component 1's 範囲
  QTest::addColumn<bool>("checkEt");   // component 1's Et checked as 固定 too
  QTest::addColumn<QString>("message");
  QTest::newRow("unreadable") << "Et 0.9" << false
                              << "成分 1 の範囲 'Et 0.9' を読めません: 「Et 0.9-1.1」や「Et=0.95」のように書いてください";
  QTest::newRow("wrong way round") << "Et 1.1–0.9" << false
                                   << "成分 1 の Et: 範囲の下限は上限より小さくしてください";
  QTest::newRow("outside the domain") << "Et=9" << false
                                      << "成分 1 の Et: Et は 0.05 から 5 eV の範囲になければなりません";
  QTest::newRow("b of the first order") << "b 1.2–1.8" << false
                                        << "成分 1 の b の制約には反応次数「一般」が必要です";
  QTest::newRow("held and bounded") << "Et 0.7–0.8" << true
                                    << "成分 1 の Et に固定と範囲の 2 つの制約があります: 1 つにしてください";
  QTest::newRow("Tm with Vt")
      << "Tm=300; Vt 1e8–1e10" << false
      << "成分 1 の Tm と Vt は同時に制約できません: 2 つで Et が決まります (Et を固定してください)";
}

// A constraint the fit cannot take is told before anything runs, and the result stays.
void TestDeconvolution::refusedConstraints() {
  QFETCH(QString, range);
  QFETCH(bool, checkEt);
  QFETCH(QString, message);
  BoxCloser closer;
  Open(kRates[1], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("5"));
    dialog.Peaks->setCurrentIndex(2);
    RunAndWait(dialog);
    const QStringList shown = RowTexts(dialog.Grid, 0);
    dialog.Grid->item(0, TDeconvolutionDialog::ColumnRange)->setText(range);
    if (checkEt) dialog.Grid->item(0, TDeconvolutionDialog::ColumnEt)->setCheckState(Qt::Checked);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.Running());
    QCOMPARE(RowTexts(dialog.Grid, 0).mid(0, 6), shown.mid(0, 6));
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 1);
  // A message gets its closing dot unless it ends in a parenthesis.
  QCOMPARE(closer.boxes.at(0).text, message.endsWith(u')') ? message : message + u'.');
}

// A typed range fits only its points: the data stay whole on the chart, the fit and residuals
// cover the range; a range with fewer than five points is refused naming the curve.
void TestDeconvolution::typedFitRange() {
  BoxCloser closer;
  std::size_t inRange = 0;
  for (const data::TCurvePoint& p : data::ReadCurveFile(kRates[1].toStdString()))
    inRange += p.T >= 300 && p.T <= 400;
  Open(kRates[1], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("5"));
    dialog.RangeLow->setText(QStringLiteral("300"));
    dialog.RangeHigh->setText(QStringLiteral("400"));
    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    QCOMPARE(dialog.Result()->points, inRange);
    QCOMPARE(dialog.DataSeries->Count(), 251);
    QCOMPARE(std::size_t(dialog.SumSeries->Count()), inRange);
    QCOMPARE(std::size_t(dialog.ResidualSeries->Count()), inRange);
    QVERIFY(dialog.SumSeries->MinX() >= 300 && dialog.SumSeries->MaxX() <= 400);

    dialog.RangeLow->setText(QStringLiteral("300"));
    dialog.RangeHigh->setText(QStringLiteral("302"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.Running());
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text,
           QStringLiteral("当てはめ範囲に曲線 1 (rate-5Kmin.txt) の点が 3 個しかありません (5 個以上必要です)"));
}

// The choices of a run come back at the next opening, after the program has restarted too (not
// 単位: each file's data choose it); the menu opens one window, which takes each new file in place.
void TestDeconvolution::choicesAreKeptAndOneWindowServes() {
  BoxCloser closer;
  TDeconvolutionDialog* first = nullptr;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    first = &dialog;
    dialog.Background->setCurrentIndex(dialog.Background->findText(QStringLiteral("指数")));
    dialog.Weighting->setCurrentIndex(dialog.Weighting->findText(QStringLiteral("相対")));
    dialog.Units->setCurrentIndex(1);
    dialog.Beta->setText(QStringLiteral("504"));
    dialog.BetaUnit->setCurrentIndex(dialog.BetaUnit->findText(QStringLiteral("K/s")));
    dialog.LogScale->setChecked(true);
    dialog.close();
  });
  Open(kRates[0], [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(&dialog, first);
    QCOMPARE(dialog.Curves().size(), std::size_t(1));
    QCOMPARE(dialog.Curves().front().path, kRates[0]);
    QCOMPARE(dialog.Beta->text(), QStringLiteral("504"));  // the rate typed stays too
    dialog.close();
  });
  form_ = std::make_unique<TForm1>();  // a new start of the program
  form_->show();
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.Background->currentText(), QStringLiteral("指数"));
    QCOMPARE(dialog.Weighting->currentText(), QStringLiteral("相対"));
    QCOMPARE(dialog.Units->currentText(), QStringLiteral("A"));  // currents in A
    QCOMPARE(dialog.Beta->text(), QStringLiteral("504"));
    QCOMPARE(dialog.BetaUnit->currentText(), QStringLiteral("K/s"));
    QVERIFY(dialog.RateCarriedOver());
    QVERIFY(dialog.LogScale->isChecked() && dialog.Chart->LeftAxisLogarithmic());
    dialog.close();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

// The window's size comes back at the next start of the program; a saved geometry cut short (a
// damaged settings file) is not read, and the window opens at its designed size.
void TestDeconvolution::aCutSavedGeometryOpensAtTheDesignedSize() {
  QSize designed;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    designed = dialog.size();
    dialog.resize(1000, 700);
    dialog.close();
  });
  form_ = std::make_unique<TForm1>();
  form_->show();
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.size(), QSize(1000, 700));
    dialog.close();
  });
  QSettings settings;
  const QByteArray whole = settings.value("deconvolution/geometry").toByteArray();
  QVERIFY(whole.size() > 8);
  settings.setValue("deconvolution/geometry", whole.left(whole.size() / 2));
  settings.sync();
  form_ = std::make_unique<TForm1>();
  form_->show();
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.size(), designed);
    dialog.close();
  });
}

// Two clicks on the chart place two starts, which the field lists and the run takes; a click on
// a marker takes it back; a drag chooses the fit range, which the fields show and the run fits.
void TestDeconvolution::startsByClickingAndRangeByDragging() {
  BoxCloser closer;
  Open(kRates[1], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("5"));
    Chart(dialog);  // a paint lays out the axes
    for (const double T : {330.0, 360.0, 400.0}) QTest::mouseClick(dialog.Chart, Qt::LeftButton, {}, At(dialog, T));
    QCOMPARE(dialog.Chart->Starts().size(), std::size_t(3));
    QTest::mouseClick(dialog.Chart, Qt::LeftButton, {}, At(dialog, 400));  // on its marker
    const std::vector<double> starts = dialog.Chart->Starts();
    QCOMPARE(starts.size(), std::size_t(2));
    const std::vector<double> typed = dialog.Options().peakAt;
    QCOMPARE(typed.size(), std::size_t(2));
    for (std::size_t k = 0; k < 2; ++k) QVERIFY(std::abs(typed[k] - starts[k]) < 1e-3 * starts[k]);

    QTest::mousePress(dialog.Chart, Qt::LeftButton, {}, At(dialog, 290));
    QTest::mouseMove(dialog.Chart, At(dialog, 350));
    QTest::mouseMove(dialog.Chart, At(dialog, 420));
    QTest::mouseRelease(dialog.Chart, Qt::LeftButton, {}, At(dialog, 420));
    const std::optional<std::pair<double, double>> range = dialog.FitRange();
    QVERIFY(range && std::abs(range->first - 290) < 2 && std::abs(range->second - 420) < 2);

    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    QCOMPARE(dialog.Result()->components.size(), std::size_t(2));
    QVERIFY(dialog.SumSeries->MinX() >= range->first && dialog.SumSeries->MaxX() <= range->second);
    // A typed start moves the markers too.
    dialog.PeakAt->setText(QStringLiteral("340"));
    emit dialog.PeakAt->editingFinished();
    QCOMPARE(dialog.Chart->Starts(), std::vector<double>{340});
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

// 図を保存… writes the window's chart at the size and resolution asked, in the report's look with
// the components in their colours; CSV で保存… writes the shown curve's data and fitted curves.
void TestDeconvolution::pictureAndCsvOfTheWindow() {
  BoxCloser closer;
  QTemporaryDir folder;
  const QString png = folder.filePath(QStringLiteral("fit.png"));
  const QString csv = folder.filePath(QStringLiteral("fit.csv"));
  std::size_t components = 0;
  Open(kRates[1], [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(QStringLiteral("5"));
    QVERIFY(!dialog.CsvButton->isEnabled());  // nothing fitted yet
    RunAndWait(dialog);
    components = dialog.Result()->components.size();
    dialog.ShowChartExport = [](TChartExportDialog& options) {
      options.WidthEdit->setText(QStringLiteral("80"));
      options.HeightEdit->setText(QStringLiteral("60"));
      options.DpiEdit->setText(QStringLiteral("300"));
      options.StyleBox->setCurrentIndex(1);  // レポート
      options.accept();
    };
    dialog.PictureDialog.Show = [png](const TFileDialog&) { return std::optional<QString>(png); };
    dialog.CsvDialog.Show = [csv](const TFileDialog&) { return std::optional<QString>(csv); };
    dialog.PictureButton->click();
    dialog.CsvButton->click();
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  const QImage picture(png);
  QCOMPARE(picture.size(), QSize(945, 709));  // 80 × 60 mm at 300 dpi
  QCOMPARE(picture.pixel(2, 2), qRgb(255, 255, 255));
  for (std::size_t k = 0; k < components; ++k)
    QVERIFY2(PixelsOf(picture, ComponentColour(k).rgb()) > 50, qPrintable(QString::number(k)));
  QFile table(csv);
  QVERIFY(table.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(table.readAll()).split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 252);
  QCOMPARE(lines.front(), QStringLiteral("T,data,fit,background,1,2"));
  QVERIFY(lines[1].startsWith(QStringLiteral("250,")));
}

// A curve of 20 001 points: the data and the residuals keep every point, the fitted curves (and
// the CSV) are known at every point, and the chart draws the sum and each component through at
// most kChartCurvePoints of them, with the values computed there.
void TestDeconvolution::longCurveDrawsBoundedCurvesAndKeepsEveryPoint() {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("long.txt"));
  constexpr int kCount = 20001;
  QVERIFY(WriteThreeTraps(path, kCount));
  const QString csv = folder.filePath(QStringLiteral("long.csv"));
  BoxCloser closer;
  Open(path, [&](TDeconvolutionDialog& dialog) {
    dialog.Peaks->setCurrentIndex(3);
    RunAndWait(dialog);
    QVERIFY(dialog.Result().has_value());
    QCOMPARE(dialog.Result()->components.size(), std::size_t(3));
    const report::TDeconvolutionCurves& curves = dialog.FittedCurves();
    QCOMPARE(dialog.DataSeries->Count(), kCount);
    QCOMPARE(dialog.ResidualSeries->Count(), kCount);
    QCOMPARE(curves.T.size(), std::size_t(kCount));
    QCOMPARE(curves.total.size(), std::size_t(kCount));
    const std::vector<std::size_t> indices = ChartCurveIndices(kCount);
    QVERIFY(indices.size() <= kChartCurvePoints && indices.size() > kChartCurvePoints / 2);
    const auto drawnAt = [&](const TFastLineSeries& series, const std::vector<double>& values) {
      if (series.Count() != int(indices.size())) return false;
      for (std::size_t j = 0; j < indices.size(); ++j)
        if (series.Point(int(j)).x != curves.T[indices[j]] ||
            series.Point(int(j)).y != values[indices[j]])
          return false;
      return true;
    };
    QVERIFY(drawnAt(*dialog.SumSeries, curves.total));
    for (std::size_t k = 0; k < 3; ++k)
      QVERIFY2(drawnAt(*dialog.ComponentSeries[k], curves.components[k]),
               qPrintable(QString::number(k)));
    dialog.CsvDialog.Show = [csv](const TFileDialog&) { return std::optional<QString>(csv); };
    dialog.CsvButton->click();
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  QFile table(csv);
  QVERIFY(table.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(table.readAll()).count(u'\n'), kCount + 1);
}

// On a long curve the fitted curves take a while after the fit's last question; a stop asked
// for then is heard at the next question (the run asks while it computes them) and the run
// ends with the chart and the table as the previous result left them.
void TestDeconvolution::stopWhileTheCurvesAreComputedChangesNothing() {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("long.txt"));
  QVERIFY(WriteThreeTraps(path, 20001));
  BoxCloser closer;
  Open(path, [&](TDeconvolutionDialog& dialog) {
    dialog.Peaks->setCurrentIndex(3);
    std::atomic<int> questions = 0;
    dialog.Asked = [&] { ++questions; };
    RunAndWait(dialog);
    QVERIFY(dialog.Result().has_value());
    const int whole = questions.load();
    const QImage before = Chart(dialog);
    const QStringList tableBefore = RowTexts(dialog.Grid, 0);

    // The questions the fit alone asks, with the options of the same run.
    int fitQuestions = 0;
    kinetics::TDeconvolutionOptions options = dialog.Options();
    options.cancelRequested = [&fitQuestions] {
      ++fitQuestions;
      return false;
    };
    kinetics::Deconvolve(dialog.Points(), options);
    QVERIFY2(whole > fitQuestions, qPrintable(QString("%1 %2").arg(whole).arg(fitQuestions)));

    // The same run again, held at the first question after the fit's last.
    QSemaphore reached, resume;
    questions = 0;
    dialog.Asked = [&] {
      if (++questions != fitQuestions + 1) return;
      reached.release();
      resume.acquire();
    };
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(reached.tryAcquire(1, kRunTimeoutMs));
    QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
    resume.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QCOMPARE(questions.load(), fitQuestions + 1);  // none after the stop
    QCOMPARE(dialog.Status->text(), QStringLiteral("中止しました"));
    QCOMPARE(RowTexts(dialog.Grid, 0), tableBefore);
    QCOMPARE(Chart(dialog), before);
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

int main(int argc, char** argv) {
  // The window's remembered choices go to a test folder of their own, emptied before each test.
  QStandardPaths::setTestModeEnabled(true);
  TApplication app(argc, argv);
  TestDeconvolution test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_deconvolution.moc"
