// Long and noisy Runs in the window: the way out of repeated "exp: OVERFLOW error" boxes with its
// summary box, the progress dialog with 中止 (in the scan and while rows are handed over), input
// held back while it is up, closing the window during a Run, and Qt's Japanese dialogs.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "tsc/tsc.h"
#include "widgets/tapplication.h"

// Allocations of at least this many bytes fail while it is not 0. AddressSanitizer keeps its own
// allocator, which a replaced operator new would confuse: there the test is skipped.
std::atomic<std::size_t> failAllocationsFrom{0};

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
  const std::size_t limit = failAllocationsFrom.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

const QString kOverflow = QStringLiteral("exp: OVERFLOW error");

QString Hidden(int count) {
  return QStringLiteral("exp: OVERFLOW error がさらに %1 回発生しました").arg(count);
}

QStringList MemoLines(const TForm1& form) { return form.Memo1->toPlainText().split(u'\n'); }

QStringList Texts(const QList<BoxCloser::Box>& boxes) {
  QStringList texts;
  for (const BoxCloser::Box& box : boxes) texts.append(box.text);
  return texts;
}

// The rows a scan of params delivers, at most limit of them.
std::vector<tsc::TTscRow> ScanRows(const tsc::TTscParams& params, std::size_t limit) {
  std::vector<tsc::TTscRow> rows;
  tsc::TTscScanOptions options;
  options.cancelRequested = [&] { return rows.size() >= limit; };
  tsc::RunTscScan(
      params, [&](const tsc::TTscRow& row) { rows.push_back(row); }, options);
  return rows;
}

QString Text(double value) { return QString::fromStdString(rtl::FloatToStr(value)); }

// The progress dialog while it is up, else nullptr.
QWidget* ProgressDialog() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("RunProgress") && window->isVisible()) return window;
  return nullptr;
}

// Calls act once on the progress dialog as soon as it is up and its label starts with phase and
// counts some rows done. Polls for at most ~30 s.
class OnProgress : public QObject {
public:
  OnProgress(const QString& phase, std::function<void(QWidget*)> act)
      : phase_(phase), act_(std::move(act)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (++polls_ > 3000) timer_.stop();
      QWidget* dialog = ProgressDialog();
      if (dialog == nullptr) return;
      const auto* label = dialog->findChild<QLabel*>(QStringLiteral("RunProgressLabel"));
      if (label == nullptr || !label->text().startsWith(phase_) ||
          label->text().startsWith(phase_ + "0 "))
        return;
      timer_.stop();
      labelText = label->text();
      act_(dialog);
      acted = true;
    });
    timer_.start(10);
  }

  bool acted = false;
  QString labelText;  // the label when act was called

private:
  QString phase_;
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  int polls_ = 0;
};

// Presses the overflow box's second button.
void HideReports(QMessageBox* box) {
  for (QAbstractButton* button : box->buttons())
    if (button->text() == TApplication::kHideReportsText) return button->click();
  QFAIL("the box has no button to hide the reports");
}

void PressCancel(QWidget* dialog) {
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("RunProgressCancel")),
                    Qt::LeftButton);
}

}  // namespace

class TestLongRun : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void overflowBoxes_data();
  void overflowBoxes();
  void cancelWhileRowsAreHandedOver_data();
  void cancelWhileRowsAreHandedOver();
  void cancelInTheScanShowsTheRowsComputed();
  void closingTheWindowStopsTheRun();
  void outOfMemoryIsReported();
  void japaneseDialogs();

private:
  void Click() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  void SetInputs(const QStringList& texts);
  // The window's memo (after its first line, "Memo1"), chart and peak fields hold exactly the
  // first rows of params.
  void VerifyPrefix(const tsc::TTscParams& params, std::size_t rows);
  // The default inputs run as usual afterwards.
  void VerifyWindowWorks();

  std::unique_ptr<TForm1> form_;
};

void TestLongRun::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestLongRun::cleanup() { form_.reset(); }

void TestLongRun::SetInputs(const QStringList& texts) {
  QLineEdit* const fields[] = {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4,
                               form_->Edit5, form_->Edit6, form_->Edit8};
  for (int i = 0; i < 7; ++i) fields[i]->setText(texts.at(i));
}

void TestLongRun::VerifyPrefix(const tsc::TTscParams& params, std::size_t rows) {
  const std::vector<tsc::TTscRow> expected = ScanRows(params, rows);
  QCOMPARE(expected.size(), rows);
  const QStringList lines = MemoLines(*form_);
  QCOMPARE(lines.size(), qsizetype(1 + 2 * rows));
  QCOMPARE(form_->Series1->Count(), int(rows));
  for (std::size_t j = 0; j < rows; ++j) {
    QCOMPARE(lines.at(qsizetype(1 + 2 * j)), Text(expected[j].T));
    QCOMPARE(lines.at(qsizetype(2 + 2 * j)), Text(expected[j].I));
    QCOMPARE(form_->Series1->Point(int(j)).x, expected[j].T);
    QCOMPARE(form_->Series1->Point(int(j)).y, expected[j].I);
  }
  if (rows > 0) {
    QCOMPARE(form_->Edit7->text(), Text(expected.back().Ipk));
    QCOMPARE(form_->Edit9->text(), Text(expected.back().Tpk));
  } else {
    QCOMPARE(form_->Edit7->text(), QString());
  }
}

void TestLongRun::VerifyWindowWorks() {
  SetInputs({"0.8", "1e8", "1e13", "200", "400", "2", "1"});
  const int points = form_->Series1->Count();
  BoxCloser closer;
  Click();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(form_->Series1->Count(), points + 201);
  QCOMPARE(form_->Edit9->text(), QStringLiteral("377"));
}

void TestLongRun::overflowBoxes_data() {
  QTest::addColumn<QStringList>("inputs");
  QTest::addColumn<QString>("firstAnswer");  // how the first box is dismissed
  QTest::addColumn<QStringList>("boxes");    // texts of every box, in order

  // The first 13 rows report 169 overflows, and the scan goes on to 3000 K.
  const QStringList negativeEnergy{"-0.8", "1e8", "1e13", "1", "3000", "2", "1"};
  QStringList all;
  for (int i = 0; i < 169; ++i) all.append(kOverflow);
  QTest::newRow("second button") << negativeEnergy << "button"
                                 << QStringList{kOverflow, Hidden(168)};
  QTest::newRow("Alt+S") << negativeEnergy << "Alt+S" << QStringList{kOverflow, Hidden(168)};
  QTest::newRow("Return is OK") << negativeEnergy << "Return" << all;
  QTest::newRow("Escape is OK") << negativeEnergy << "Escape" << all;
  QTest::newRow("summary before the Run's error box")
      << QStringList{"0.8", "1e8", "1e13", "-2", "2", "2", "1"} << "button"
      << QStringList{kOverflow, Hidden(2), QStringLiteral("0 による浮動小数点数除算.")};
}

void TestLongRun::overflowBoxes() {
  QFETCH(QStringList, inputs);
  QFETCH(QString, firstAnswer);
  QFETCH(QStringList, boxes);
  SetInputs(inputs);

  // The reference: every box acknowledged with OK.
  {
    BoxCloser acknowledged;
    Click();
  }
  const QString memo = form_->Memo1->toPlainText();
  const QString peak = form_->Edit7->text() + " " + form_->Edit9->text();
  const int points = form_->Series1->Count();
  QVERIFY(points > 0);
  form_->Button2Click();
  SetInputs(inputs);

  QList<BoxCloser::Box> shown;
  {
    BoxCloser closer([&](QMessageBox* box, int index) {
      if (index == 0 && firstAnswer == "button") return HideReports(box);
      if (index > 0 || firstAnswer == "OK") return BoxCloser::ClickOk(box);
      // Keys reach the box once it is the active window, as they would for the user.
      QVERIFY(QTest::qWaitForWindowActive(box));
      if (firstAnswer == "Alt+S") {
        QTest::keySequence(box, QKeySequence(QStringLiteral("Alt+S")));
        // A mnemonic presses its button as a click animated for a moment.
        QTRY_VERIFY(!box->isVisible());
      }
      if (firstAnswer == "Return") QTest::keyClick(box, Qt::Key_Return);
      if (firstAnswer == "Escape") QTest::keyClick(box, Qt::Key_Escape);
    });
    Click();
    shown = closer.boxes;
  }
  QCOMPARE(Texts(shown), boxes);
  // The first box is the ordinary one, with the second button beside OK.
  const BoxCloser::Box& first = shown.at(0);
  QCOMPARE(first.caption, QStringLiteral("tst_long_run"));
  QCOMPARE(first.icon, QMessageBox::Critical);
  QCOMPARE(first.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(first.otherButtons, QStringList{TApplication::kHideReportsText});
  QVERIFY(first.active);
  if (boxes.at(1).startsWith(kOverflow + " が")) {
    const BoxCloser::Box& summary = shown.at(1);
    QCOMPARE(summary.caption, QStringLiteral("tscsim"));
    QCOMPARE(summary.icon, QMessageBox::Information);
    QCOMPARE(summary.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(summary.otherButtons.isEmpty());
  }
  // The same rows as when every box is acknowledged (without the first line, "Memo1", which the
  // Clear in between removed).
  QCOMPARE(form_->Memo1->toPlainText(), memo.mid(memo.indexOf(u'\n') + 1));
  QCOMPARE(form_->Series1->Count(), points);
  QCOMPARE(form_->Edit7->text() + " " + form_->Edit9->text(), peak);

  // The next Run shows its first box again.
  BoxCloser again([](QMessageBox* box, int index) {
    if (index == 0) return HideReports(box);
    BoxCloser::ClickOk(box);
  });
  Click();
  QCOMPARE(again.boxes.size(), boxes.size() == 169 ? 2 : boxes.size());
  QCOMPARE(again.boxes.at(0).text, kOverflow);
}

void TestLongRun::cancelWhileRowsAreHandedOver_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("中止") << "button";
  QTest::newRow("Escape") << "Escape";
  QTest::newRow("the dialog's close box") << "close";
}

void TestLongRun::cancelWhileRowsAreHandedOver() {
  QFETCH(QString, how);
  // 2·10^5 rows: the scan takes a small part of the half second, the hand-over seconds.
  SetInputs({"0.8", "1e8", "1e13", "1", "200000", "2", "1"});
  const tsc::TTscParams params{0.8, 1e8, 1e13, 1, 200000, 2, 1};
  int pointsAtCancel = -1;
  bool clearTookEffect = false;
  OnProgress onProgress(QStringLiteral("表示中… "), [&](QWidget* dialog) {
    // The rest of the window takes no input while the dialog is up.
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QTest::keyClick(form_->Edit1, Qt::Key_X);
    clearTookEffect = form_->Edit1->text() != QStringLiteral("0.8");
    pointsAtCancel = form_->Series1->Count();
    if (how == "button") PressCancel(dialog);
    if (how == "Escape") QTest::keyClick(dialog, Qt::Key_Escape);
    if (how == "close") dialog->close();
  });
  BoxCloser closer;
  Click();
  QVERIFY(onProgress.acted);
  QVERIFY(!clearTookEffect);
  QVERIFY(ProgressDialog() == nullptr);
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY2(onProgress.labelText.endsWith(QStringLiteral(" / 200000 行")),
           qPrintable(onProgress.labelText));

  // Stopped at the end of the chunk in progress: a whole number of chunks, not all of them.
  const int rows = form_->Series1->Count();
  QVERIFY(rows >= pointsAtCancel);
  QVERIFY(rows > 0 && rows < 200000);
  QCOMPARE(rows % int(TForm1::kRunChunkRows), 0);
  VerifyPrefix(params, std::size_t(rows));
  QTRY_VERIFY(form_->isActiveWindow());
  VerifyWindowWorks();
}

void TestLongRun::cancelInTheScanShowsTheRowsComputed() {
  // Every inner pass reports an overflow: with the boxes stopped after the first, the scan is
  // slow (quadratic, pass by pass) and the hand-over quick.
  SetInputs({"-0.8", "1e8", "1e13", "1", "30000", "-2", "1"});
  const tsc::TTscParams params{-0.8, 1e8, 1e13, 1, 30000, -2, 1};
  OnProgress onProgress(QStringLiteral("計算中… "), PressCancel);
  BoxCloser closer([](QMessageBox* box, int index) {
    if (index == 0) return HideReports(box);
    BoxCloser::ClickOk(box);
  });
  Click();
  QVERIFY(onProgress.acted);
  QVERIFY2(onProgress.labelText.endsWith(QStringLiteral(" / 30000 行")),
           qPrintable(onProgress.labelText));
  const int rows = form_->Series1->Count();
  QVERIFY(rows > 0 && rows < 30000);
  VerifyPrefix(params, std::size_t(rows));
  // The stopped Run still tells how many reports it did not show, and shows no other box.
  QCOMPARE(closer.boxes.size(), 2);
  // How many depends on where the 中止 came; the rest of the text is fixed.
  static const QRegularExpression hiddenReports(
      QStringLiteral("^exp: OVERFLOW error がさらに [1-9][0-9]* 回発生しました$"));
  QVERIFY2(hiddenReports.match(closer.boxes.at(1).text).hasMatch(),
           qPrintable(closer.boxes.at(1).text));
  VerifyWindowWorks();
}

void TestLongRun::closingTheWindowStopsTheRun() {
  SetInputs({"0.8", "1e8", "1e13", "1", "200000", "2", "1"});
  OnProgress onProgress(QStringLiteral("表示中… "), [&](QWidget*) { form_->close(); });
  BoxCloser closer;
  Click();
  QVERIFY(onProgress.acted);
  QVERIFY(form_->Series1->Count() < 200000);
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 10000);
  QCOMPARE(closer.boxes.size(), 0);
}

void TestLongRun::outOfMemoryIsReported() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("operator new is AddressSanitizer's");
#endif
  // A Run of 10^6 rows sets aside room for all its rows (32 MB) before it changes anything.
  SetInputs({"0.8", "1e8", "1e13", "1", "1000000", "2", "1"});
  const QString memo = form_->Memo1->toPlainText();
  BoxCloser closer;
  failAllocationsFrom = std::size_t(16) << 20;
  Click();
  failAllocationsFrom = 0;
  QCOMPARE(Texts(closer.boxes), QStringList{QStringLiteral("メモリが足りません.")});
  QCOMPARE(form_->Memo1->toPlainText(), memo);
  QCOMPARE(form_->Series1->Count(), 0);
  QCOMPARE(form_->Edit7->text(), QString());
  VerifyWindowWorks();
}

void TestLongRun::japaneseDialogs() {
  QVERIFY(!Application->LoadQtTranslation(QStringLiteral("/nonexistent")));
  QCOMPARE(QMessageBox(QMessageBox::Question, "", "", QMessageBox::Cancel)
               .button(QMessageBox::Cancel)
               ->text(),
           QStringLiteral("Cancel"));
  QVERIFY(Application->LoadQtTranslation());
  QCOMPARE(QMessageBox(QMessageBox::Question, "", "", QMessageBox::Cancel)
               .button(QMessageBox::Cancel)
               ->text(),
           QStringLiteral("キャンセル"));
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestLongRun test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_long_run.moc"
