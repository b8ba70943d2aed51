// 解析 > 熱クリーニング (Tm–Tstop)…: the range asked first with its defaults, the staircase of
// three well-separated traps in the chart and table, its copy, 中止 in a long series, and the
// refusals that show one box and nothing else.
#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "boxcloser.h"
#include "support/run_tscscan.h"
#include "analysis/tanalysis.h"
#include "analysis/tcleaningdialog.h"
#include "kadai1/tform1.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/tapplication.h"
#include "widgets/tchart.h"

namespace {

// What the result dialog showed.
struct TShown {
  int rows = 0;
  QStringList Tstop;
  QStringList Tm;
  int chartPoints = 0;
  TChartScale TmAxis;  // the chart's vertical axis, painted once
  bool noteVisible = false;
  QString note;
  QString copied;
};

}  // namespace

class TestCleaning : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void menuItemFollowsTheTraps();
  void defaultRange_data();
  void defaultRange();
  void staircaseOfThreeTraps();
  void flatStepKeepsTwoKelvinOnTheAxis();
  void stoppedSeriesShowsTheStepsSoFar();
  void closingTheWindowStopsTheSeries();
  void refusalsShowOneBoxAndNothingElse_data();
  void refusalsShowOneBoxAndNothingElse();

private:
  // The form's own trap at 0.6 eV and two deeper ones: their own peaks lie near 287, 378 and
  // 470 K at 2 K/min, far apart against their widths (about 25 K).
  void ThreeTraps() {
    form_->Edit1->setText("0.6");
    form_->Edit4->setText("150");
    form_->Edit5->setText("550");
    form_->Analysis->ExtraTraps = {kinetics::TTrap{0.8, 1e8, 1e13, {}}, kinetics::TTrap{1.0, 1e8, 1e13, {}}};
  }
  // Runs the command with FROM, TO, STEP typed in the range dialog; what the result dialog
  // showed, if it showed.
  std::optional<TShown> Clean(const QString& from, const QString& to, const QString& step) {
    std::optional<TShown> shown;
    form_->Analysis->ShowCleaningRange = [&](TCleaningRangeDialog& dialog) {
      dialog.FromEdit->setText(from);
      dialog.ToEdit->setText(to);
      dialog.StepEdit->setText(step);
      dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      rangeAccepted_ = dialog.result() == QDialog::Accepted;
    };
    form_->Analysis->ShowCleaning = [&shown](TCleaningDialog& dialog) {
      TShown seen;
      seen.rows = dialog.Table->rowCount();
      for (int row = 0; row < seen.rows; ++row) {
        seen.Tstop << dialog.Table->item(row, 0)->text();
        seen.Tm << dialog.Table->item(row, 1)->text();
      }
      seen.chartPoints = dialog.Chart->Series(0)->Count();
      dialog.Chart->grab();
      seen.TmAxis = dialog.Chart->LeftAxis();
      seen.noteVisible = !dialog.Note->isHidden();
      seen.note = dialog.Note->text();
      dialog.CopyButton->click();
      seen.copied = QGuiApplication::clipboard()->text();
      shown = seen;
    };
    form_->CleaningAction->trigger();
    return shown;
  }

  std::unique_ptr<TForm1> form_;
  bool rangeAccepted_ = false;
};

void TestCleaning::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestCleaning::cleanup() {
  form_.reset();
  rtl::SetDecimalSeparator(".");
}

void TestCleaning::menuItemFollowsTheTraps() {
  const QList<QAction*> items = form_->AnalysisMenu->actions();
  QCOMPARE(items.last(), form_->CleaningAction);
  QCOMPARE(items.indexOf(form_->CleaningAction), items.indexOf(form_->TrapsAction) + 1);
  QCOMPARE(form_->CleaningAction->text(), QStringLiteral("熱クリーニング (Tm–Tstop)…"));
}

void TestCleaning::defaultRange_data() {
  QTest::addColumn<QString>("separator");
  QTest::addColumn<QString>("To");
  QTest::addColumn<QString>("Te");
  QTest::addColumn<QStringList>("offered");
  QTest::newRow("design values") << "." << "200" << "400" << QStringList{"220", "380", "5"};
  QTest::newRow("fractional To, comma as separator")
      << "," << "200,5" << "400" << QStringList{"220,5", "380", "5"};
  // A range narrower than 40 K gets FROM above TO: offered as it is, refused only on OK.
  QTest::newRow("narrow range") << "." << "300" << "330" << QStringList{"320", "310", "5"};
}

void TestCleaning::defaultRange() {
  QFETCH(QString, separator);
  QFETCH(QString, To);
  QFETCH(QString, Te);
  QFETCH(QStringList, offered);
  rtl::SetDecimalSeparator(separator.toStdString());
  form_->Edit4->setText(To);
  form_->Edit5->setText(Te);
  if (separator == ",") {
    form_->Edit1->setText("0,8");  // the fields are read with the same separator
  }
  QStringList seen;
  bool resultShown = false;
  form_->Analysis->ShowCleaningRange = [&seen](TCleaningRangeDialog& dialog) {
    seen << dialog.FromEdit->text() << dialog.ToEdit->text() << dialog.StepEdit->text();
    dialog.reject();
  };
  form_->Analysis->ShowCleaning = [&resultShown](TCleaningDialog&) { resultShown = true; };
  form_->CleaningAction->trigger();
  QCOMPARE(seen, offered);
  QVERIFY(!resultShown);  // キャンセル: nothing runs
}

void TestCleaning::staircaseOfThreeTraps() {
  ThreeTraps();
  const std::optional<TShown> shown = Clean("170", "530", "10");
  QVERIFY(shown);
  QCOMPARE(shown->rows, 37);  // 170, 180, … 530
  QCOMPARE(shown->Tstop.first(), QStringLiteral("170"));
  QCOMPARE(shown->Tstop.last(), QStringLiteral("530"));
  QVERIFY(!shown->noteVisible);

  // Each trap's own exact peak, alone over the same scan.
  double ownTm[3] = {};
  const double Et[3] = {0.6, 0.8, 1.0};
  for (int k = 0; k < 3; ++k)
    ownTm[k] = kinetics::TExactModel(tsc::TTscParams{Et[k], 1e8, 1e13, 150, 550, 2, 1})
                   .ExactPeak()
                   .Tm;
  // The flat parts: Tstop well below a trap's peak and well above the previous one's, so that
  // the trap is still full and its shallower neighbour emptied. The tail of a neighbour still
  // shifts Tm there by a few hundredths of a kelvin; 0.5 K stays far below the ~90 K between
  // two steps of the staircase.
  struct TFlat {
    double fromTstop;
    double toTstop;
    int trap;
  };
  for (const TFlat flat : {TFlat{170, 230, 0}, TFlat{320, 340, 1}, TFlat{410, 420, 2}}) {
    for (int row = 0; row < shown->rows; ++row) {
      const double Tstop = rtl::StrToFloat(shown->Tstop[row].toStdString());
      if (Tstop < flat.fromTstop || Tstop > flat.toTstop) continue;
      const double Tm = rtl::StrToFloat(shown->Tm[row].toStdString());
      QVERIFY2(std::abs(Tm - ownTm[flat.trap]) < 0.5,
               qPrintable(shown->Tstop[row] + " " + shown->Tm[row]));
    }
  }
  // Heated to 530 K the traps leave a "peak" of 1e-20 A, a billionth of the first step's: none.
  QCOMPARE(shown->Tm.last(), QStringLiteral("-"));
  // The chart has a point for each step that found a peak ("-" in the table has none).
  QCOMPARE(shown->chartPoints, int(shown->rows - shown->Tm.count(QStringLiteral("-"))));

  // The copy is tscscan's table of the same traps and range, digit for digit.
  const TTscscanRun tscscan = RunTscscanArguments(
      {"--model=first", "--trap=0.6,1e8,1e13", "--trap=0.8,1e8,1e13", "--trap=1.0,1e8,1e13",
       "--To=150", "--Te=550", "--B=2", "--s=1", "--tstop=170:530:10"});
  QVERIFY2(tscscan.status == 0, tscscan.err.c_str());
  QCOMPARE(shown->copied, QString::fromStdString(tscscan.out));

  // The table reads six digits of each Tm the copy holds in full.
  const QStringList lines = shown->copied.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), shown->rows + 1);  // the header first
  bool longerInTheCopy = false;
  for (int row = 0; row < shown->rows; ++row) {
    const QString copiedTm = lines[row + 1].section(u'\t', 1, 1);
    if (copiedTm == QStringLiteral("-")) {
      QCOMPARE(shown->Tm[row], copiedTm);
      continue;
    }
    const double Tm = rtl::StrToFloat(copiedTm.toStdString());
    QCOMPARE(shown->Tm[row], QString::fromStdString(rtl::FloatToStrShort(Tm)));
    longerInTheCopy = longerInTheCopy || copiedTm.size() > shown->Tm[row].size();
  }
  QVERIFY(longerInTheCopy);
}

// The form's trap alone, stopped well below its peak near 287 K: Tm moves by hundredths of a
// kelvin, and the chart's Tm axis still spans 2 K (to the tick within half a pixel past it)
// centred on the points, so the step looks flat.
void TestCleaning::flatStepKeepsTwoKelvinOnTheAxis() {
  form_->Edit1->setText("0.6");
  form_->Edit4->setText("150");
  form_->Edit5->setText("550");
  const std::optional<TShown> shown = Clean("170", "230", "10");
  QVERIFY(shown);
  double lowTm = 1e300, highTm = -1e300;
  for (const QString& text : shown->Tm) {
    const double Tm = rtl::StrToFloat(text.toStdString());
    lowTm = std::min(lowTm, Tm);
    highTm = std::max(highTm, Tm);
  }
  QVERIFY2(highTm - lowTm < 0.1, qPrintable(shown->Tm.join(' ')));
  const TChartScale& axis = shown->TmAxis;
  QVERIFY(axis.valid);
  QVERIFY2(axis.max - axis.min >= 2 && axis.max - axis.min < 2.05,
           qPrintable(QString::number(axis.max - axis.min)));
  QVERIFY(std::abs((axis.min + axis.max) / 2 - (lowTm + highTm) / 2) < 0.05);
}

void TestCleaning::stoppedSeriesShowsTheStepsSoFar() {
  ThreeTraps();
  // 9001 steps of a few tenths of a millisecond each: the progress dialog comes after half a
  // second, and the closer presses its 中止 as soon as it is up.
  BoxCloser closer;
  closer.cancelRuns = true;
  const std::optional<TShown> shown = Clean("170", "530", "0.04");
  QVERIFY(shown);
  QVERIFY(shown->rows > 0 && shown->rows < 9001);
  // The steps done, in order from the first Tstop, and a note of how far the series came.
  QCOMPARE(shown->Tstop.first(), QStringLiteral("170"));
  QVERIFY(shown->noteVisible);
  QCOMPARE(shown->note, QStringLiteral("中止しました: %1 / 9001 段").arg(shown->rows));
  QCOMPARE(shown->copied.count(u'\n'), shown->rows + 1);
  QVERIFY(closer.boxes.isEmpty());
  // The window takes input again: the progress dialog is gone.
  for (QWidget* window : QApplication::topLevelWidgets())
    QVERIFY(window->objectName() != QStringLiteral("RunProgress") || !window->isVisible());
}

void TestCleaning::closingTheWindowStopsTheSeries() {
  ThreeTraps();
  // Closes the window as soon as the progress dialog of the long series is up.
  QTimer poll;
  bool closed = false;
  connect(&poll, &QTimer::timeout, this, [this, &poll, &closed] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != QStringLiteral("RunProgress") || !window->isVisible()) continue;
      poll.stop();
      closed = form_->close();
    }
  });
  poll.start(10);
  const std::optional<TShown> shown = Clean("170", "530", "0.04");
  // The close waits for the series to stop, shows no result, and then closes the window.
  QVERIFY(!closed);
  QVERIFY(!shown);
  QTRY_VERIFY(!form_->isVisible());
}

void TestCleaning::refusalsShowOneBoxAndNothingElse_data() {
  QTest::addColumn<QString>("field");  // Et's text
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("step");
  QTest::addColumn<bool>("asked");  // whether the range dialog came up
  QTest::addColumn<QString>("message");
  QTest::newRow("Et not a number") << "x" << "170" << "10" << false
                                   << "'x' は浮動小数点数ではありません";
  QTest::newRow("FROM not a number") << "0.6" << "abc" << "10" << true
                                     << "'abc' は浮動小数点数ではありません";
  QTest::newRow("FROM below To") << "0.6" << "100" << "10" << true << "";
  QTest::newRow("zero STEP") << "0.6" << "170" << "0" << true << "";
}

void TestCleaning::refusalsShowOneBoxAndNothingElse() {
  QFETCH(QString, field);
  QFETCH(QString, from);
  QFETCH(QString, step);
  QFETCH(bool, asked);
  QFETCH(QString, message);
  ThreeTraps();
  form_->Edit1->setText(field);
  BoxCloser closer;
  rangeAccepted_ = false;
  bool rangeAsked = false;
  const auto showRange = [&](TCleaningRangeDialog& dialog) {
    rangeAsked = true;
    dialog.FromEdit->setText(from);
    dialog.StepEdit->setText(step);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    rangeAccepted_ = dialog.result() == QDialog::Accepted;
  };
  bool resultShown = false;
  form_->Analysis->ShowCleaningRange = showRange;
  form_->Analysis->ShowCleaning = [&resultShown](TCleaningDialog&) { resultShown = true; };
  form_->CleaningAction->trigger();
  QCOMPARE(rangeAsked, asked);
  QVERIFY(!rangeAccepted_);  // a bad range keeps the dialog open for mending
  QVERIFY(!resultShown);
  QCOMPARE(closer.boxes.size(), 1);
  // The range's own refusals are kinetics's messages, tested there; here: told once.
  if (!message.isEmpty())
    QCOMPARE(closer.boxes[0].text, QString::fromStdString(rtl::DisplayMessage(message.toStdString())));
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestCleaning test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_cleaning.moc"
