// The application object's error display for a command that failed more than once: every
// failure in its own box, in the order the command met them, and an EAbort among them silent.
#include <QMessageBox>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <exception>
#include <stdexcept>
#include <vector>

#include "rtl/exceptions.h"
#include "widgets/tapplication.h"

class TestApplication : public QObject {
  Q_OBJECT

private slots:
  void throwsOneFailureAsItself();
  void throwsNothingWithoutAFailure();
  void showsEveryFailureInOrder();
};

void TestApplication::throwsOneFailureAsItself() {
  // A null entry is no failure: the one left is thrown as it was, type and all.
  try {
    ECommandFailures::Throw({nullptr, std::make_exception_ptr(rtl::EZeroDivide())});
    QFAIL("nothing thrown");
  } catch (const rtl::EZeroDivide& error) {
    QCOMPARE(error.Message(), std::string("0 による浮動小数点数除算"));
  }
}

void TestApplication::throwsNothingWithoutAFailure() {
  ECommandFailures::Throw({});
  ECommandFailures::Throw({nullptr, nullptr});
}

void TestApplication::showsEveryFailureInOrder() {
  QSignalSpy shown(Application, &TApplication::MessageShown);
  // Each box is dismissed as soon as it is up.
  connect(Application, &TApplication::MessageShown, this, [] {
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
  });
  TApplication::RunCommand([] {
    ECommandFailures::Throw({std::make_exception_ptr(rtl::EZeroDivide()),
                             std::make_exception_ptr(rtl::EAbort()),
                             std::make_exception_ptr(std::runtime_error("plain")),
                             std::make_exception_ptr(rtl::Exception("厳密解には ..."))});
  });
  QCOMPARE(shown.size(), 3);
  QCOMPARE(shown.at(0).at(1).toString(), QStringLiteral("0 による浮動小数点数除算."));
  QCOMPARE(shown.at(1).at(1).toString(), QStringLiteral("plain."));
  // A message that ends in "." gets no second one.
  QCOMPARE(shown.at(2).at(1).toString(), QStringLiteral("厳密解には ..."));
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestApplication test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
