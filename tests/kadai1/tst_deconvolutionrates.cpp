// 解析 > ピーク分離…: the heating rate in K/min or K/s reaches the fit as tscscan reads the same
// text, each newly opened file is asked for its rate (the one offered is marked as carried over),
// the currents' unit starts from the file's data (counts: 任意単位, else A), and a fit in
// arbitrary units is not written into the main window's fields.
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tanalysis.h"
#include "analysis/tdeconvolutiondialog.h"
#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "deconvolution_support.h"
#include "support/run_tscscan.h"
#include "widgets/tapplication.h"

namespace {

// Two traps (0.75 eV, 1.1 eV) measured at 5 K/min, with 0.5 % noise.
const QString kFiveKmin = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three-rates/rate-5Kmin.txt");
const QString kThreeTraps = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt");

// Writes the lines "T\tI" under a header; false when the file cannot be written.
bool WriteCurve(const QString& path, const std::vector<std::string>& rows) {
  std::string text = "T(K)\tI(A)\n";
  for (const std::string& row : rows) text += row + "\n";
  QFile out(path);
  return out.open(QIODevice::WriteOnly) &&
         out.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// The two traps of 0.75 and 1.1 eV at 5 K/min as a photon counter would give them: the current
// times 1e15, rounded to whole counts.
bool WriteCounts(const QString& path) {
  const std::vector<tsc::TTscParams> traps = {{0.75, 1e9, 1e13, 250, 500, 5, 1},
                                              {1.1, 1e11, 1e13, 250, 500, 5, 1}};
  std::vector<double> temperatures;
  for (int T = 250; T <= 500; ++T) temperatures.push_back(T);
  std::vector<double> currents(temperatures.size(), 0);
  for (const tsc::TTscParams& trap : traps) {
    const std::vector<double> part = kinetics::TExactModel(trap).Currents(temperatures);
    for (std::size_t i = 0; i < part.size(); ++i) currents[i] += part[i];
  }
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < currents.size(); ++i)
    rows.push_back(rtl::FloatToStr(temperatures[i]) + "\t" +
                   rtl::FloatToStr(std::round(currents[i] * 1e15)));
  return WriteCurve(path, rows);
}

}  // namespace

class TestDeconvolutionRates : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void rateReachesTheFitAsTscscanReadsIt_data();
  void rateReachesTheFitAsTscscanReadsIt();
  void refusedRates_data();
  void refusedRates();
  void eachNewFileIsAskedForItsRate();
  void aCarriedRateTypedWithItsUnitKeepsIt();
  void aDamagedRememberedUnitLeavesKelvinPerMinute_data();
  void aDamagedRememberedUnitLeavesKelvinPerMinute();
  void unitsStartFromTheData_data();
  void unitsStartFromTheData();
  void countsAreFittedInArbitraryUnitsAndNotApplied();

private:
  void Open(const QString& path, const std::function<void(TDeconvolutionDialog&)>& look) {
    OpenDeconvolution(*form_, path, look);
  }
  static void ChooseRateUnit(TDeconvolutionDialog& dialog, const QString& unit) {
    dialog.BetaUnit->setCurrentIndex(dialog.BetaUnit->findText(unit));
  }

  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;
};

void TestDeconvolutionRates::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().clear();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestDeconvolutionRates::cleanup() { form_.reset(); }

void TestDeconvolutionRates::rateReachesTheFitAsTscscanReadsIt_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("unit");  // the unit chosen beside the field
  QTest::addColumn<QString>("rate");  // tscscan's option for the same rate
  // 0.0837 K/s is one of the rates that --beta's round trip through K/min moves by a last digit:
  // the window has to take the same turn.
  QTest::newRow("K/s chosen, as --beta") << "0.0837"
                                         << "K/s"
                                         << "--beta=0.0837";
  QTest::newRow("K/min chosen, as --B") << "5.022"
                                        << "K/min"
                                        << "--B=5.022";
  QTest::newRow("typed with K/s, as FILE@RATE") << "0.0837K/s"
                                                << "K/min"
                                                << "@0.0837K/s";
  QTest::newRow("typed with K/min, as FILE@RATE") << "3.3 K/min"
                                                  << "K/s"
                                                  << "@3.3K/min";
  QTest::newRow("K/min chosen, as --B, where 3.3 × (1/60) is not 3.3 / 60") << "3.3"
                                                                            << "K/min"
                                                                            << "--B=3.3";
}

// The copied table, every digit of it, is tscscan's for the same curve at the same rate.
void TestDeconvolutionRates::rateReachesTheFitAsTscscanReadsIt() {
  QFETCH(QString, typed);
  QFETCH(QString, unit);
  QFETCH(QString, rate);
  BoxCloser closer;
  QString copied;
  Open(kFiveKmin, [&](TDeconvolutionDialog& dialog) {
    ChooseRateUnit(dialog, unit);
    dialog.Beta->setText(typed);
    dialog.Peaks->setCurrentIndex(2);
    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    dialog.CopyButton->click();
    copied = QGuiApplication::clipboard()->text();
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  const QStringList arguments = rate.startsWith(u'@')
                                    ? QStringList{"--fit=" + kFiveKmin + rate, "--peaks=2"}
                                    : QStringList{"--fit=" + kFiveKmin, rate, "--peaks=2"};
  QCOMPARE(copied, Tscscan(arguments));
}

void TestDeconvolutionRates::refusedRates_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");  // the box's whole text
  QTest::newRow("zero in K/s") << "0K/s"
                               << "昇温速度 '0K/s' は 0 より大きい有限の数にしてください.";
  QTest::newRow("negative in K/min")
      << "-2 K/min"
      << "昇温速度 '-2 K/min' は 0 より大きい有限の数にしてください.";
  QTest::newRow("no number before the unit")
      << "fastK/s"
      << "昇温速度 'fastK/s' の数値を読めません: 'fast' は浮動小数点数ではありません";
  QTest::newRow("a unit the window does not know") << "8.4K/h"
                                                   << "'8.4K/h' は浮動小数点数ではありません.";
}

// A rate that cannot be read is told before anything runs, and no result appears.
void TestDeconvolutionRates::refusedRates() {
  QFETCH(QString, typed);
  QFETCH(QString, message);
  BoxCloser closer;
  Open(kFiveKmin, [&](TDeconvolutionDialog& dialog) {
    dialog.Beta->setText(typed);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(closer.boxes.size() == 1, kRunTimeoutMs);
    QVERIFY(!dialog.Running() && !dialog.Result());
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 1);
  QVERIFY2(closer.boxes.at(0).text.startsWith(message.chopped(1)),
           qPrintable(closer.boxes.at(0).text));
}

// The first file is offered the main window's B, marked as carried over; a rate typed for it
// clears the mark. The next file keeps that rate but is marked again, naming the new file, until
// Enter confirms it (which also runs); after a restart the remembered rate is marked too.
void TestDeconvolutionRates::eachNewFileIsAskedForItsRate() {
  BoxCloser closer;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.Beta->text(), form_->Edit6->text());
    QVERIFY(dialog.RateCarriedOver());
    QVERIFY(dialog.RateNote->isVisible());
    QVERIFY2(dialog.RateNote->text().contains(QStringLiteral("three_traps.txt")),
             qPrintable(dialog.RateNote->text()));
    dialog.Beta->selectAll();
    QTest::keyClicks(dialog.Beta, QStringLiteral("0.0833"));
    QVERIFY(!dialog.RateCarriedOver());
    QVERIFY(!dialog.RateNote->isVisible());
    ChooseRateUnit(dialog, QStringLiteral("K/s"));
    dialog.close();
  });
  Open(kFiveKmin, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.Beta->text(), QStringLiteral("0.0833"));
    QCOMPARE(dialog.BetaUnit->currentText(), QStringLiteral("K/s"));
    QVERIFY(dialog.RateCarriedOver());
    QVERIFY(dialog.RateNote->isVisible());
    const QString note = dialog.RateNote->text();
    QVERIFY2(note.contains(QStringLiteral("rate-5Kmin.txt")) &&
                 note.contains(QStringLiteral("0.0833 K/s")),
             qPrintable(note));
    QCOMPARE(dialog.Beta->toolTip(), note);
    dialog.Beta->setFocus();
    QTest::keyClick(dialog.Beta, Qt::Key_Return);
    QVERIFY(!dialog.RateCarriedOver());
    QVERIFY(!dialog.RateNote->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QVERIFY(dialog.Result());
    dialog.close();
  });
  form_ = std::make_unique<TForm1>();  // a new start of the program
  form_->show();
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.Beta->text(), QStringLiteral("0.0833"));
    QVERIFY(dialog.RateCarriedOver());
    dialog.close();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

// A rate remembered as typed with its unit is offered in that unit, whatever the box beside it
// says, and the note quotes it as typed.
void TestDeconvolutionRates::aCarriedRateTypedWithItsUnitKeepsIt() {
  QSettings().setValue("deconvolution/beta", QStringLiteral("8.4K/s"));
  QSettings().setValue("deconvolution/betaunit", QStringLiteral("K/min"));
  BoxCloser closer;
  Open(kFiveKmin, [&](TDeconvolutionDialog& dialog) {
    QVERIFY(dialog.RateCarriedOver());
    QVERIFY2(dialog.RateNote->text().startsWith(QStringLiteral("昇温速度 8.4K/s は")),
             qPrintable(dialog.RateNote->text()));
    QCOMPARE(dialog.Options().beta, 8.4);
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

void TestDeconvolutionRates::aDamagedRememberedUnitLeavesKelvinPerMinute_data() {
  QTest::addColumn<QVariant>("remembered");
  QTest::newRow("a unit the window does not offer") << QVariant(QStringLiteral("K/h"));
  QTest::newRow("bytes that are no text") << QVariant(QByteArray("\xff\x00\x01", 3));
  QTest::newRow("a number") << QVariant(7);
}

// A settings file whose rate unit cannot be one of the choices opens in K/min, the rate still
// offered and marked, and the fit runs at that rate in K/min.
void TestDeconvolutionRates::aDamagedRememberedUnitLeavesKelvinPerMinute() {
  QFETCH(QVariant, remembered);
  QSettings().setValue("deconvolution/beta", QStringLiteral("5"));
  QSettings().setValue("deconvolution/betaunit", remembered);
  BoxCloser closer;
  Open(kFiveKmin, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.BetaUnit->currentText(), QStringLiteral("K/min"));
    QCOMPARE(dialog.Beta->text(), QStringLiteral("5"));
    QVERIFY(dialog.RateCarriedOver());
    QCOMPARE(dialog.Options().beta, kinetics::KelvinPerSecond(5.0));
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

void TestDeconvolutionRates::unitsStartFromTheData_data() {
  QTest::addColumn<QStringList>("currents");  // from 300 K in steps of 1 K, repeated to 6 points
  QTest::addColumn<QString>("units");
  QTest::newRow("counts") << QStringList{"0", "12", "40000"} << "任意単位";
  QTest::newRow("counts written with a decimal point")
      << QStringList{"3.0", "7", "1e3"} << "任意単位";
  QTest::newRow("a fraction among whole numbers") << QStringList{"3", "7.5", "9"} << "A";
  QTest::newRow("a negative whole number") << QStringList{"3", "-1", "9"} << "A";
  QTest::newRow("currents in A") << QStringList{"1.2e-13", "3.4e-12", "2e-13"} << "A";
}

// Whatever unit the previous file was given, a newly opened file starts with the one its data
// call for.
void TestDeconvolutionRates::unitsStartFromTheData() {
  QFETCH(QStringList, currents);
  QFETCH(QString, units);
  const QString path = dir_.filePath(QStringLiteral("curve.txt"));
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i)
    rows.push_back(std::to_string(300 + i) + "\t" + currents[i % currents.size()].toStdString());
  QVERIFY(WriteCurve(path, rows));
  const QString other =
      units == QStringLiteral("A") ? QStringLiteral("任意単位") : QStringLiteral("A");
  BoxCloser closer;
  Open(kThreeTraps, [&](TDeconvolutionDialog& dialog) {
    dialog.Units->setCurrentIndex(dialog.Units->findText(other));
    dialog.close();
  });
  QString chosen;
  Open(path, [&](TDeconvolutionDialog& dialog) {
    chosen = dialog.Units->currentText();
    dialog.close();
  });
  QVERIFY2(closer.boxes.isEmpty(), qPrintable(closer.boxes.value(0).text));
  QCOMPARE(chosen, units);
}

// A counts file is fitted in arbitrary units from the start: 入力欄に反映 is disabled, saying
// why, and leaves the main window's fields alone; fitted again in A it writes the trap.
void TestDeconvolutionRates::countsAreFittedInArbitraryUnitsAndNotApplied() {
  const QString path = dir_.filePath(QStringLiteral("counts.txt"));
  QVERIFY(WriteCounts(path));
  BoxCloser closer;
  bool enabledInArbitrary = true, enabledInA = false;
  QString tip;
  Open(path, [&](TDeconvolutionDialog& dialog) {
    QCOMPARE(dialog.Units->currentText(), QStringLiteral("任意単位"));
    dialog.Beta->setText(QStringLiteral("5"));
    dialog.Peaks->setCurrentIndex(2);
    RunAndWait(dialog);
    QVERIFY(dialog.Result() && dialog.ResultOptions().arbitraryUnits);
    enabledInArbitrary = dialog.ApplyButton->isEnabled();
    tip = dialog.ApplyButton->toolTip();
    dialog.Grid->selectRow(0);
    dialog.ApplyButton->click();
    dialog.Units->setCurrentIndex(dialog.Units->findText(QStringLiteral("A")));
    RunAndWait(dialog);
    enabledInA = dialog.ApplyButton->isEnabled() && dialog.ApplyButton->toolTip().isEmpty();
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY(!enabledInArbitrary);
  QVERIFY2(tip.contains(QStringLiteral("単位を A に")), qPrintable(tip));
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.8"));
  QVERIFY(enabledInA);
}

int main(int argc, char** argv) {
  // The window's remembered choices go to a test folder of their own, emptied before each test.
  QStandardPaths::setTestModeEnabled(true);
  TApplication app(argc, argv);
  TestDeconvolutionRates test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_deconvolutionrates.moc"
