// The window under random input: a few hundred Runs with generated texts in the seven inputs
// (valid, invalid, huge, tiny, empty, non-ASCII, very long). After each Run the window must be
// consistent: either rows were added with the peak fields among them, or a box was shown and
// nothing changed — never a crash or a hang.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "widgets/tapplication.h"

namespace {

constexpr int kRuns = 300;
constexpr int kRunsPerWindow = 25;  // a fresh window now and then keeps the memo short

// A text for one input, drawn from the kinds a person might type or paste; mostly a number near
// the field's usual value, so that many Runs get as far as the scan.
QString RandomText(QRandomGenerator& random, double usual) {
  if (random.bounded(100) < 88) {
    const double factor =
        std::pow(10.0, random.generateDouble() * 4 - 2) * (random.bounded(20) == 0 ? -1 : 1);
    return QString::fromStdString(rtl::FloatToStr(usual * factor));
  }
  static const QStringList kInvalid{"abc",
                                    "1,5",
                                    "--1",
                                    "e5",
                                    "+",
                                    "-",
                                    "1 2",
                                    "1..2",
                                    "0x10",
                                    "\t1",
                                    "1\t",
                                    "INF",
                                    "NAN",
                                    "1e5000",
                                    "1e-4999e",
                                    "1e+",
                                    "１",
                                    "０.８",
                                    "１e8",
                                    QStringLiteral("\u3000"
                                                   "1"),
                                    QStringLiteral("é"),
                                    QStringLiteral("温度"),
                                    QStringLiteral("\U0001F600"),
                                    " . ",
                                    "."};
  static const QStringList kExtreme{"1e400",  "-1e400",           "1e308",  "-1e308", "1e-400",
                                    "4e-324", "1e4999",           "0",      "-0",     "1e16",
                                    "-1e16",  "9007199254740992", "1e-300", "1e300"};
  switch (random.bounded(5)) {
    case 0:
      return kInvalid.at(random.bounded(int(kInvalid.size())));
    case 1:
      return kExtreme.at(random.bounded(int(kExtreme.size())));
    case 2:
      return QString();
    case 3: {  // very long
      const int length = 1000 + random.bounded(20000);
      switch (random.bounded(3)) {
        case 0:
          return "1" + QString(length, u'0');
        case 1:
          return "0." + QString(length, u'3');
        default:
          return QString(length, u'x');
      }
    }
    default: {  // an ordinary number, in the separator's own form
      const double magnitude = std::pow(10.0, random.bounded(-25, 25));
      return QString::fromStdString(rtl::FloatToStr((random.generateDouble() * 2 - 1) * magnitude));
    }
  }
}

// Start and end temperatures: mostly a short scan somewhere, sometimes anything at all.
QPair<QString, QString> RandomRange(QRandomGenerator& random) {
  if (random.bounded(6) == 0) return {RandomText(random, 200), RandomText(random, 400)};
  const double start = random.bounded(-20, 600) + (random.bounded(2) ? 0.5 : 0.0);
  const double span = random.bounded(-5, 150);
  return {QString::fromStdString(rtl::FloatToStr(start)),
          QString::fromStdString(rtl::FloatToStr(start + span))};
}

// The box of a text that is not a number: the whole text, whatever the field held.
const QRegularExpression& ConversionMessage() {
  static const QRegularExpression conversion(
      QStringLiteral("^'.*' は浮動小数点数ではありません\\.$"),
      QRegularExpression::DotMatchesEverythingOption);
  return conversion;
}

const QString kTooManyRows = QStringLiteral(
    "行数が多すぎます: 1 回の実行は 1000000 行までです。"
    "測定開始温度と測定終了温度を確かめてください.");

bool IsKnownMessage(const QString& text) {
  static const QRegularExpression hiddenReports(
      QStringLiteral("^exp: OVERFLOW error がさらに [1-9][0-9]* 回発生しました$"));
  static const QStringList fixed{
      QStringLiteral("浮動小数点数のオーバーフロー."),
      QStringLiteral("0 による浮動小数点数除算."),
      QStringLiteral("不正な浮動小数点数演算命令."),
      QStringLiteral("exp: OVERFLOW error"),
      QStringLiteral("測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)"),
      kTooManyRows};
  return ConversionMessage().match(text).hasMatch() || hiddenReports.match(text).hasMatch() ||
         fixed.contains(text);
}

bool StopsBeforeAnyChange(const QString& text) {
  return ConversionMessage().match(text).hasMatch() || text == kTooManyRows;
}

}  // namespace

class TestRandomInput : public QObject {
  Q_OBJECT

private slots:
  void windowStaysConsistent();
};

void TestRandomInput::windowStaysConsistent() {
  rtl::SetDecimalSeparator(".");
  // Random inputs often report an exp overflow in every inner pass, millions of boxes in one Run.
  // The box itself is tested elsewhere; here the first box of a Run asks for no more, and a Run
  // that still takes long is stopped through its progress dialog, which must leave the window as
  // consistent as any fault.
  const BoxCloser::Answer hideReports = [](QMessageBox* box, int) {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == TApplication::kHideReportsText) {
        button->click();
        return;
      }
    }
    BoxCloser::ClickOk(box);
  };
  QRandomGenerator random(20261214);
  std::unique_ptr<TForm1> form;
  int runsWithRows = 0;
  int runsWithBoxes = 0;

  for (int run = 0; run < kRuns; ++run) {
    if (run % kRunsPerWindow == 0) {
      form = std::make_unique<TForm1>();
      form->show();
    }
    QLineEdit* const fields[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4,
                                 form->Edit5, form->Edit6, form->Edit8};
    const double usual[] = {0.8, 1e8, 1e13, 200, 400, 2, 1};
    for (int i = 0; i < 7; ++i) fields[i]->setText(RandomText(random, usual[i]));
    const auto [start, end] = RandomRange(random);
    form->Edit4->setText(start);
    form->Edit5->setText(end);
    const QStringList inputs = [&] {
      QStringList texts;
      for (QLineEdit* field : fields) texts.append(field->text().left(40));
      return texts;
    }();

    const QString memoBefore = form->Memo1->toPlainText();
    const int linesBefore = int(memoBefore.count(u'\n')) + 1;
    const int pointsBefore = form->Series1->Count();
    const QString peakCurrentBefore = form->Edit7->text();
    const QString peakTemperatureBefore = form->Edit9->text();

    BoxCloser closer(hideReports);
    closer.cancelRuns = true;
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const QString context =
        QStringLiteral("run %1, inputs %2").arg(run).arg(inputs.join(QStringLiteral(" | ")));
    const QString memoAfter = form->Memo1->toPlainText();
    const QStringList lines = memoAfter.split(u'\n');
    const int added = form->Series1->Count() - pointsBefore;
    QVERIFY2(added >= 0, qPrintable(context));
    QVERIFY2(lines.size() - linesBefore == 2 * added, qPrintable(context));

    for (const BoxCloser::Box& box : closer.boxes) {
      QVERIFY2(IsKnownMessage(box.text), qPrintable(context + " → " + box.text.left(200)));
      if (StopsBeforeAnyChange(box.text))
        QVERIFY2(closer.boxes.size() == 1 && added == 0, qPrintable(context));
    }
    if (added == 0) {
      QVERIFY2(memoAfter == memoBefore, qPrintable(context));
      QVERIFY2(
          form->Edit7->text() == peakCurrentBefore && form->Edit9->text() == peakTemperatureBefore,
          qPrintable(context));
    } else {
      ++runsWithRows;
      // The peak fields show a current and a temperature of this Run's rows.
      QStringList temperatures;
      QStringList currents;
      for (int i = linesBefore; i + 1 < int(lines.size()); i += 2) {
        temperatures.append(lines.at(i));
        currents.append(lines.at(i + 1));
      }
      QVERIFY2(temperatures.contains(form->Edit9->text()), qPrintable(context));
      QVERIFY2(currents.contains(form->Edit7->text()), qPrintable(context));
    }
    if (!closer.boxes.isEmpty()) ++runsWithBoxes;
  }
  // The generator reaches both outcomes often, or the test proves little.
  QVERIFY(runsWithRows > kRuns / 10);
  QVERIFY(runsWithBoxes > kRuns / 10);
  qInfo("%d runs: %d added rows, %d showed a box", kRuns, runsWithRows, runsWithBoxes);
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestRandomInput test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_random_input.moc"
