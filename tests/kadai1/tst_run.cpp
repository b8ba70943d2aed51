// The Run command (実行) in the window: the rows of a scan in the memo, the chart and the peak
// fields, the conversion and arithmetic errors with what stays unchanged, and the decimal
// separator. Every box the tests provoke is dismissed by BoxCloser.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

// An empty memo would still give one line, and the memo of a new form already holds "Memo1", so a
// memo with n rows has 1 + 2n lines: a temperature line and a current line per row.
QStringList MemoLines(const TForm1& form) { return form.Memo1->toPlainText().split(u'\n'); }

// Keeps the order in which the series stores its points, so that a test can see where the points
// of a second run were inserted.
QList<double> PointXs(const TForm1& form) {
  QList<double> xs;
  for (int i = 0; i < form.Series1->Count(); ++i) xs.append(form.Series1->Point(i).x);
  return xs;
}

// What the user sees of the results; compared before and after a command that must change nothing.
struct Shown {
  QString memo;
  QString peakCurrent;
  QString peakTemperature;
  // Only the number of points is compared; a point whose value changed in place would go
  // unnoticed.
  int points;
  bool operator==(const Shown&) const = default;
};

// The initialisers follow the declaration order of Shown. Edit7 (the current) and Edit9 (the
// temperature) are both strings, so swapping them would still compile.
Shown WhatIsShown(const TForm1& form) {
  return {form.Memo1->toPlainText(), form.Edit7->text(), form.Edit9->text(), form.Series1->Count()};
}

}  // namespace

class TestRun : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void defaultRunShowsEveryRow();
  void secondRunAppendsAndInterleaves();
  void enterAndSpaceOnTheFocusedButtonRun_data();
  void enterAndSpaceOnTheFocusedButtonRun();
  void errors_data();
  void errors();
  void commaSeparator();

private:
  // The tests read the results as soon as this returns. Where a box is expected, a BoxCloser has
  // to exist before the call.
  void Click() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }

  std::unique_ptr<TForm1> form_;
};

// Qt Test calls this before each test function and again for each data row, so no test sees the
// memo or points of another. The wait for activation matters because QApplication::focusWidget()
// is null while no window of the program is active.
void TestRun::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// The separator is set outside the form and outlives it, so the comma from commaSeparator() is
// undone here even when that test fails halfway.
void TestRun::cleanup() {
  form_.reset();
  rtl::SetDecimalSeparator(".");
}

void TestRun::defaultRunShowsEveryRow() {
  Click();
  const QStringList lines = MemoLines(*form_);
  // 200 to 400 in steps of one, both ends included, is 201 rows: 1 + 2 * 201 = 403 lines.
  QCOMPARE(lines.size(), 403);
  QCOMPARE(lines.mid(0, 7), QStringList({"Memo1", "200", "1.09585698879899E-20", "201",
                                         "1.38062842369818E-20", "202", "1.73542736919686E-20"}));
  QCOMPARE(lines.mid(401), QStringList({"400", "1.69512725827282E-12"}));
  QCOMPARE(form_->Edit7->text(), QStringLiteral("1.38579771719641E-11"));
  QCOMPARE(form_->Edit9->text(), QStringLiteral("377"));
  QCOMPARE(form_->Series1->Count(), 201);
  for (int i = 0; i < 201; ++i) {
    const TChartPoint& point = form_->Series1->Point(i);
    QCOMPARE(point.x, 200.0 + i);
    QCOMPARE(QString::fromStdString(rtl::FloatToStr(point.y)), lines.at(2 + 2 * i));
  }
}

void TestRun::secondRunAppendsAndInterleaves() {
  Click();
  Click();
  const QStringList lines = MemoLines(*form_);
  QCOMPARE(lines.size(), 805);
  QCOMPARE(lines.at(403), QStringLiteral("200"));
  QCOMPARE(lines.mid(403), lines.mid(1, 402));
  // Each point of the second run goes after the first run's point with the same temperature.
  QCOMPARE(form_->Series1->Count(), 402);
  const QList<double> xs = PointXs(*form_);
  for (int i = 0; i < 201; ++i) {
    QCOMPARE(xs.at(2 * i), 200.0 + i);
    QCOMPARE(xs.at(2 * i + 1), 200.0 + i);
  }
  QCOMPARE(form_->Edit7->text(), QStringLiteral("1.38579771719641E-11"));
  QCOMPARE(form_->Edit9->text(), QStringLiteral("377"));
}

void TestRun::enterAndSpaceOnTheFocusedButtonRun_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("Enter") << int(Qt::Key_Enter);
  QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestRun::enterAndSpaceOnTheFocusedButtonRun() {
  QFETCH(int, key);
  // Nothing here sets the focus, so this also checks that a newly shown form starts with Button1
  // focused.
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  QTest::keyClick(form_->Button1, Qt::Key(key));
  // 403 lines mean exactly one Run; a key that triggered two would leave 805.
  QCOMPARE(MemoLines(*form_).size(), 403);
}

void TestRun::errors_data() {
  QTest::addColumn<QStringList>("inputs");  // Edit1…Edit6, Edit8
  QTest::addColumn<QStringList>("boxes");   // texts of the boxes, in order
  QTest::addColumn<QStringList>("addedLines");

  const QStringList defaults{"0.8", "1e8", "1e13", "200", "400", "2", "1"};
  // Copies the defaults and replaces one text. The index is the place in the list, not the number
  // in the field's name: 5 is Edit6, and 6 is Edit8.
  auto with = [&](int field, const QString& text) {
    QStringList inputs = defaults;
    inputs[field] = text;
    return inputs;
  };
  const QString zeroDivide = QStringLiteral("0 による浮動小数点数除算.");
  // Both Edit3 and Edit5 are bad, yet one box is expected, for Edit3: the first fault ends the
  // Run.
  QTest::newRow("first bad field is reported") <<
      [&] {
        QStringList inputs = with(2, "abc");
        inputs[4] = "x";
        return inputs;
      }() << QStringList{"'abc' は浮動小数点数ではありません."}
                                               << QStringList();
  QTest::newRow("empty Et") << with(0, "") << QStringList{"'' は浮動小数点数ではありません."}
                            << QStringList();
  QTest::newRow("full-width digit kept as typed")
      << with(5, QStringLiteral("２"))
      << QStringList{QStringLiteral("'２' は浮動小数点数ではありません.")} << QStringList();
  QTest::newRow("value beyond the double range")
      << with(1, "1e400") << QStringList{"浮動小数点数のオーバーフロー."} << QStringList();
  QTest::newRow("zero heating rate") << with(5, "0") << QStringList{zeroDivide} << QStringList();
  QTest::newRow("start above end: nothing, no box") << [&] {
    QStringList inputs = with(3, "400");
    inputs[4] = "200";
    return inputs;
  }() << QStringList() << QStringList();
  const QString tooMany = QString::fromStdString(
      "行数が多すぎます: 1 回の実行は 1000000 行までです。"
      "測定開始温度と測定終了温度を確かめてください.");
  // 1 to 1000001 with both ends included is 1000001 rows, one more than the limit.
  QTest::newRow("one row past the row limit") << [&] {
    QStringList inputs = with(3, "1");
    inputs[4] = "1000001";
    return inputs;
  }() << QStringList{tooMany} << QStringList();
  QTest::newRow("mistyped end temperature")
      << with(4, "1e9") << QStringList{tooMany} << QStringList();
  // From 2^53 = 9007199254740992 on, adding 1 to a double may give the same double back, so a scan
  // up to 1e16 could not advance by one kelvin. The range also exceeds the row limit, but the box
  // expected is the one about the temperature.
  QTest::newRow("temperature one kelvin cannot advance")
      << with(4, "1e16")
      // The message ends in ")", which sorts before ".": the display adds no period.
      << QStringList{QStringLiteral(
             "測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)")}
      << QStringList();
  // The row finished before the zero divide stays in the memo, and its current "0" at "-2" counts
  // as the peak.
  QTest::newRow("overflow reports, one row, then zero divide")
      <<
      [&] {
        QStringList inputs = with(3, "-2");
        inputs[4] = "2";
        return inputs;
      }()
      << QStringList{"exp: OVERFLOW error", "exp: OVERFLOW error", "exp: OVERFLOW error",
                     zeroDivide}
      << QStringList{"-2", "0"};
}

void TestRun::errors() {
  QFETCH(QStringList, inputs);
  QFETCH(QStringList, boxes);
  QFETCH(QStringList, addedLines);

  // A first Run gives the window results that a failing Run must keep.
  Click();
  const Shown before = WhatIsShown(*form_);
  // The order matches the inputs column. Edit7 is left out because it shows a result.
  QLineEdit* const fields[] = {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4,
                               form_->Edit5, form_->Edit6, form_->Edit8};
  for (int i = 0; i < 7; ++i) fields[i]->setText(inputs.at(i));

  // Created after the first Run, so its list holds only the boxes of the Run under test.
  BoxCloser closer;
  Click();
  QStringList shownTexts;
  for (const BoxCloser::Box& box : closer.boxes) {
    shownTexts.append(box.text);
    const bool expBox = box.text == QStringLiteral("exp: OVERFLOW error");
    // The exp report is captioned with the file name, the error display with the title; for
    // this test program both read "tst_run".
    QCOMPARE(box.caption, QStringLiteral("tst_run"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (expBox) QVERIFY(box.active);
  }
  // Comparing the whole lists checks the number, the texts and the order of the boxes at once; for
  // a row without boxes both are empty.
  QCOMPARE(shownTexts, boxes);

  const Shown after = WhatIsShown(*form_);
  if (addedLines.isEmpty()) {
    QVERIFY(after == before);
  } else {
    QCOMPARE(after.memo, before.memo + "\n" + addedLines.join(u'\n'));
    QCOMPARE(after.points, before.points + int(addedLines.size() / 2));
    QCOMPARE(after.peakCurrent, addedLines.at(1));
    QCOMPARE(after.peakTemperature, addedLines.at(0));
  }

  // The window goes on working: the default inputs run again.
  const QStringList defaults{"0.8", "1e8", "1e13", "200", "400", "2", "1"};
  for (int i = 0; i < 7; ++i) fields[i]->setText(defaults.at(i));
  Click();
  // The points kept from before count too: 201 + 201 = 402 usually, 202 + 201 = 403 after the case
  // that adds a row.
  QCOMPARE(form_->Series1->Count(), after.points + 201);
  QCOMPARE(form_->Edit9->text(), QStringLiteral("377"));
}

void TestRun::commaSeparator() {
  // The form was built under the point, so Edit1 still holds "0.8", which the comma makes
  // unreadable.
  rtl::SetDecimalSeparator(",");
  BoxCloser closer;
  Click();
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, QStringLiteral("'0.8' は浮動小数点数ではありません."));
  QCOMPARE(MemoLines(*form_), QStringList{"Memo1"});

  // The other default texts contain no separator, so this one edit is enough.
  form_->Edit1->setText("0,8");
  Click();
  // The same closer watched both Runs; a count still at 1 means the second showed no box.
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(form_->Edit7->text(), QStringLiteral("1,38579771719641E-11"));
  QCOMPARE(MemoLines(*form_).at(2), QStringLiteral("1,09585698879899E-20"));
}

int main(int argc, char** argv) {
  // Declared before the test object so that it is destroyed after it; widgets need a living
  // application.
  TApplication app(argc, argv);
  TestRun test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_run.moc"
