// 解析 > ピーク分離… as it is typed and clicked: the 範囲 cells take every separator a keyboard or
// a Japanese input method types, 成分数 shows the count the placed starts give, a start outside a
// typed fit range begins at its end (the fit equal to tscscan's from there), and Escape asks
// before it loses a result that was neither copied nor saved.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysischart.h"
#include "analysis/tanalysis.h"
#include "analysis/tdeconvolutiondialog.h"
#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "kinetics/deconvolution.h"
#include "rtl/convert.h"
#include "deconvolution_support.h"
#include "support/run_tscscan.h"
#include "widgets/tapplication.h"

namespace {

// Two traps (0.75 eV, 1.1 eV) at 5 K/min with 0.5 % noise: peaks near 341 K and 367 K.
const QString kTwoTraps = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three-rates/rate-5Kmin.txt");

// How the result was kept before Escape.
enum class TKept { Nothing, Copied, SavedAsCsv };

}  // namespace

Q_DECLARE_METATYPE(TKept)

class TestDeconvolutionInput : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void rangeCellSeparators_data();
  void rangeCellSeparators();
  void startsSetTheComponentCount_data();
  void startsSetTheComponentCount();
  void startsOutsideTheFitRange_data();
  void startsOutsideTheFitRange();
  void escapeAsksBeforeLosingAResult_data();
  void escapeAsksBeforeLosingAResult();

private:
  void Open(const std::function<void(TDeconvolutionDialog&)>& look) {
    form_->Analysis->FitDialog1.Show = [](const TFileDialog&) {
      return std::optional<QString>(kTwoTraps);
    };
    form_->Analysis->ShowDeconvolution = [&look](TDeconvolutionDialog& dialog) {
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      dialog.Beta->setText(QStringLiteral("5"));
      look(dialog);
    };
    form_->DeconvolutionAction->trigger();
  }
  // Types text into a widget as the keyboard does; a character beyond Latin-1 arrives as an
  // input method commits it.
  static void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 0x100) {
        QTest::keyClicks(widget, QString(c));
        continue;
      }
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QApplication::sendEvent(widget, &commit);
    }
  }
  // Types text into component row's 範囲 cell through its editor and commits it with Return.
  static void TypeRange(TDeconvolutionDialog& dialog, int row, const QString& text) {
    QTableWidgetItem* cell = dialog.Grid->item(row, TDeconvolutionDialog::ColumnRange);
    QVERIFY(cell != nullptr);
    // The editor closes when it loses the focus: the window is the active one first.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Grid->setCurrentItem(cell);
    dialog.Grid->editItem(cell);
    QLineEdit* editor = nullptr;
    for (QLineEdit* child : dialog.Grid->viewport()->findChildren<QLineEdit*>())
      if (child->isVisible()) editor = child;
    QVERIFY(editor != nullptr);
    Type(editor, text);
    // The view takes the text once the event loop runs.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cell->text(), text);
  }

  std::unique_ptr<TForm1> form_;
};

void TestDeconvolutionInput::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().clear();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestDeconvolutionInput::cleanup() { form_.reset(); }

void TestDeconvolutionInput::rangeCellSeparators_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("refusal");  // the box's text, empty where the range is taken
  // Bounds below the Et the first component finds alone (about 0.75 eV): a range that was read
  // moves it.
  for (const char* separator : {"-", " - ", "\u301C", "\uFF5E", "\u2013", "~", ":", ".."})
    QTest::newRow(separator) << QStringLiteral("Et 0.70") + QString::fromUtf8(separator) +
                                    QStringLiteral("0.72")
                             << QString();
  QTest::newRow("a hyphen before a word")
      << QStringLiteral("Et 0.70-x")
      << QStringLiteral(
             "成分 1 の範囲 'Et 0.70-x' を読めません: 「Et 0.9-1.1」や「Et=0.95」のように書いて"
             "ください.");
}

void TestDeconvolutionInput::rangeCellSeparators() {
  QFETCH(QString, text);
  QFETCH(QString, refusal);
  BoxCloser closer;
  Open([&](TDeconvolutionDialog& dialog) {
    dialog.Peaks->setCurrentIndex(2);
    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    const double alone = dialog.Result()->components[0].Et;
    QVERIFY2(alone > 0.72, qPrintable(QString::number(alone)));
    TypeRange(dialog, 0, text);
    QTest::keyClick(&dialog, Qt::Key_Return);
    if (!refusal.isEmpty()) {
      QVERIFY(!dialog.Running());
      QCOMPARE(dialog.Result()->components[0].Et, alone);
      dialog.reject();
      return;
    }
    QVERIFY(dialog.Running());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QVERIFY(dialog.Result());
    const double bounded = dialog.Result()->components[0].Et;
    QVERIFY2(bounded >= 0.70 && bounded <= 0.72, qPrintable(QString::number(bounded)));
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), refusal.isEmpty() ? 0 : 1);
  if (!refusal.isEmpty()) QCOMPARE(closer.boxes.at(0).text, refusal);
}

void TestDeconvolutionInput::startsSetTheComponentCount_data() {
  QTest::addColumn<int>("chosen");  // 成分数's index before the starts: 0 自動, k components
  QTest::newRow("自動") << 0;
  QTest::newRow("four components") << 4;
}

// Each start is a component: 成分数 shows their count while there are any, and its own choice,
// which is also what is remembered, when they are gone.
void TestDeconvolutionInput::startsSetTheComponentCount() {
  QFETCH(int, chosen);
  BoxCloser closer;
  QString chosenText;
  Open([&](TDeconvolutionDialog& dialog) {
    dialog.Peaks->setCurrentIndex(chosen);
    chosenText = dialog.Peaks->currentText();
    dialog.Chart->grab();  // a paint lays out the axes
    for (const double T : {341.0, 367.0, 390.0})
      QTest::mouseClick(dialog.Chart, Qt::LeftButton, {}, At(dialog, T));
    QCOMPARE(dialog.Peaks->currentText(), QStringLiteral("3"));
    QVERIFY(!dialog.Peaks->isEnabled());
    QTest::mouseClick(dialog.Chart, Qt::LeftButton, {}, At(dialog, 390));  // on its marker
    QCOMPARE(dialog.Peaks->currentText(), QStringLiteral("2"));

    RunAndWait(dialog);
    QVERIFY(dialog.Result());
    QCOMPARE(dialog.Result()->components.size(), std::size_t(2));
    QVERIFY(!dialog.Options().peaks);
    QCOMPARE(dialog.Peaks->currentText(), QStringLiteral("2"));
    QVERIFY(!dialog.Peaks->isEnabled());
    QCOMPARE(QSettings().value("deconvolution/peaks").toString(), chosenText);

    // Typed starts count as clicked ones; none gives the choice back.
    dialog.PeakAt->setText(QStringLiteral("341"));
    emit dialog.PeakAt->editingFinished();
    QCOMPARE(dialog.Peaks->currentText(), QStringLiteral("1"));
    dialog.PeakAt->clear();
    emit dialog.PeakAt->editingFinished();
    QCOMPARE(dialog.Peaks->currentIndex(), chosen);
    QVERIFY(dialog.Peaks->isEnabled());
    dialog.reject();
  });
  QCOMPARE(closer.boxes.size(), 0);
}

void TestDeconvolutionInput::startsOutsideTheFitRange_data() {
  QTest::addColumn<QString>("low");
  QTest::addColumn<QString>("high");
  QTest::addColumn<QString>("starts");
  QTest::addColumn<QString>("used");  // tscscan's --peak-at for the same fit; empty: refused
  QTest::addColumn<QString>("told");  // what the status or the box says
  // The range cuts through the second peak: its start at the maximum begins at the range's end.
  QTest::newRow("past the high end")
      << "300" << "360" << "341 367" << "341,360"
      << "; 開始温度 367 K は当てはめ範囲の外なので 360 K から始めました";
  QTest::newRow("below the low end")
      << "345" << "400" << "341 367" << "345,367"
      << "; 開始温度 341 K は当てはめ範囲の外なので 345 K から始めました";
  QTest::newRow("two beyond one end")
      << "300" << "350" << "341 360 370" << ""
      << "開始温度が当てはめ範囲 (300–350 K) の同じ端の外に 2 つあります: 範囲の外の開始温度は"
         "端に寄せて当てはめるので、1 つにするか範囲を広げてください.";
}

void TestDeconvolutionInput::startsOutsideTheFitRange() {
  QFETCH(QString, low);
  QFETCH(QString, high);
  QFETCH(QString, starts);
  QFETCH(QString, used);
  QFETCH(QString, told);
  BoxCloser closer;
  QString copied;
  Open([&](TDeconvolutionDialog& dialog) {
    dialog.RangeLow->setText(low);
    dialog.RangeHigh->setText(high);
    dialog.PeakAt->setText(starts);
    QTest::keyClick(&dialog, Qt::Key_Return);
    if (used.isEmpty()) {
      QVERIFY(!dialog.Running());
      QVERIFY(!dialog.Result());
      dialog.reject();
      return;
    }
    QVERIFY(dialog.Running());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QVERIFY(dialog.Result());
    QCOMPARE(dialog.Result()->components.size(), std::size_t(2));
    QVERIFY2(dialog.Status->text().endsWith(told), qPrintable(dialog.Status->text()));
    // The starts as typed stay for the next run.
    QCOMPARE(dialog.PeakAt->text(), starts);
    dialog.CopyButton->click();
    copied = QGuiApplication::clipboard()->text();
    dialog.reject();
  });
  if (used.isEmpty()) {
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.at(0).text, told);
    return;
  }
  QCOMPARE(closer.boxes.size(), 0);
  // tscscan adds the range it kept; every line the window copies is its.
  const QString line = Tscscan({"--fit=" + kTwoTraps + "@5K/min", "--fit-range=" + low + ":" + high,
                                "--peak-at=" + used});
  QString expected;
  for (const QString& row : line.split(u'\n', Qt::SkipEmptyParts))
    if (!row.startsWith(QStringLiteral("fit_range\t"))) expected += row + u'\n';
  QCOMPARE(copied, expected);
}

void TestDeconvolutionInput::escapeAsksBeforeLosingAResult_data() {
  QTest::addColumn<bool>("fitted");
  QTest::addColumn<TKept>("kept");
  QTest::addColumn<QString>("answer");  // the button clicked in the question, empty for none
  QTest::addColumn<bool>("asked");
  QTest::addColumn<bool>("closed");
  QTest::newRow("nothing fitted") << false << TKept::Nothing << "" << false << true;
  QTest::newRow("a result, 戻る") << true << TKept::Nothing << "戻る(&R)" << true << false;
  QTest::newRow("a result, Escape again") << true << TKept::Nothing << "" << true << false;
  QTest::newRow("a result, 閉じる") << true << TKept::Nothing << "閉じる(&C)" << true << true;
  QTest::newRow("a copied result") << true << TKept::Copied << "" << false << true;
  QTest::newRow("a result saved as CSV") << true << TKept::SavedAsCsv << "" << false << true;
}

void TestDeconvolutionInput::escapeAsksBeforeLosingAResult() {
  QFETCH(bool, fitted);
  QFETCH(TKept, kept);
  QFETCH(QString, answer);
  QFETCH(bool, asked);
  QFETCH(bool, closed);
  QTemporaryDir folder;
  BoxCloser closer([&answer](QMessageBox* box, int) {
    for (QAbstractButton* button : box->buttons())
      if (button->text() == answer) return button->click();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  Open([&](TDeconvolutionDialog& dialog) {
    if (fitted) RunAndWait(dialog);
    if (kept == TKept::Copied) dialog.CopyButton->click();
    if (kept == TKept::SavedAsCsv) {
      dialog.CsvDialog.Show = [&folder](const TFileDialog&) {
        return std::optional<QString>(folder.filePath(QStringLiteral("fit.csv")));
      };
      dialog.CsvButton->click();
    }
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(!dialog.isVisible(), closed);
    QCOMPARE(dialog.Result().has_value(), fitted);
    if (!closed) {
      // A later result is a new one to lose: copying the first one no longer keeps the window
      // from asking.
      dialog.CopyButton->click();
      RunAndWait(dialog);
      answer = QStringLiteral("閉じる(&C)");
      QTest::keyClick(&dialog, Qt::Key_Escape);
      QVERIFY(!dialog.isVisible());
    }
  });
  const int questions = int(asked) + int(!closed);
  QCOMPARE(closer.boxes.size(), questions);
  for (const BoxCloser::Box& box : closer.boxes) {
    QCOMPARE(box.caption, QStringLiteral("ピーク分離を閉じる"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.otherButtons, (QStringList{"閉じる(&C)", "戻る(&R)"}));
  }
}

int main(int argc, char** argv) {
  // The window's remembered choices go to a test folder of their own, emptied before each test.
  QStandardPaths::setTestModeEnabled(true);
  TApplication app(argc, argv);
  TestDeconvolutionInput test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_deconvolutioninput.moc"
