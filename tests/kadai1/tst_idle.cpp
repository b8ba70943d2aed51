// The ピーク分離 window at rest: once a run has ended (with a result, with a refusal, or stopped)
// nothing in it repaints until something changes. Paint events are counted over a second of
// idling; a count, not a time, is what the test compares.
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "boxcloser.h"
#include "analysis/tanalysis.h"
#include "analysis/tdeconvolutiondialog.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

const QString kThreeTraps = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt");

// Bounds a hang; a run of the example takes a fraction of a second.
constexpr int kRunTimeoutMs = 60000;

// Counts the paint events of every widget inside window while it lives.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }
  TPaintCounter(const TPaintCounter&) = delete;
  TPaintCounter& operator=(const TPaintCounter&) = delete;

  // The most paints any one widget had, and its name.
  std::pair<int, QString> Most() const {
    std::pair<int, QString> most{0, QString()};
    for (auto it = counts_.begin(); it != counts_.end(); ++it)
      if (it.value() > most.first) most = {it.value(), it.key()};
    return most;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == window_)
      ++counts_[QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                widget->objectName()];
    return false;
  }

private:
  QWidget* window_;
  QHash<QString, int> counts_;
};

enum class TEnd { Result, Refusal, Stop };

}  // namespace

Q_DECLARE_METATYPE(TEnd)

class TestIdle : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void windowAtRestAfterARunPaintsNothing_data();
  void windowAtRestAfterARunPaintsNothing();

private:
  std::unique_ptr<TForm1> form_;
};

void TestIdle::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().clear();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestIdle::cleanup() { form_.reset(); }

void TestIdle::windowAtRestAfterARunPaintsNothing_data() {
  QTest::addColumn<TEnd>("end");
  QTest::newRow("a run with a result") << TEnd::Result;
  QTest::newRow("a run the fit refuses") << TEnd::Refusal;
  QTest::newRow("a run stopped by 中止") << TEnd::Stop;
}

// While it runs the bar is busy and animates; afterwards a widget may repaint at most for a
// blinking text cursor (twice a second), where the busy bar's animation went on some 60 times a
// second after every run.
void TestIdle::windowAtRestAfterARunPaintsNothing() {
  QFETCH(TEnd, end);
  BoxCloser closer;
  std::optional<std::pair<int, QString>> most;
  form_->Analysis->FitDialog1.Show = [](const TFileDialog&) {
    return std::optional<QString>(kThreeTraps);
  };
  form_->Analysis->ShowDeconvolution = [&](TDeconvolutionDialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSemaphore reached, resume;
    std::atomic<bool> held = false;
    if (end == TEnd::Stop)
      dialog.Asked = [&] {
        if (held.exchange(true)) return;
        reached.release();
        resume.acquire();
      };
    // A start beyond the data's 250–500 K is refused inside the run, after the bar turned busy.
    if (end == TEnd::Refusal) dialog.PeakAt->setText(QStringLiteral("330; 600"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.Running());
    if (end == TEnd::Stop) {
      reached.acquire();
      QTest::qWait(100);  // the busy bar animates meanwhile
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      resume.release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(end != TEnd::Refusal || closer.boxes.size() == 1, kRunTimeoutMs);
    QTest::qWait(200);  // what the end of the run changed is drawn
    {
      const TPaintCounter counter(&dialog);
      QTest::qWait(1000);
      most = counter.Most();
    }
    dialog.reject();
  };
  form_->DeconvolutionAction->trigger();
  QVERIFY(most.has_value());
  QVERIFY2(most->first <= 2, qPrintable(QStringLiteral("%1 paints of %2 in an idle second")
                                            .arg(most->first)
                                            .arg(most->second)));
}

int main(int argc, char** argv) {
  // The window's remembered choices go to a test folder of their own, emptied before each test.
  QStandardPaths::setTestModeEnabled(true);
  TApplication app(argc, argv);
  TestIdle test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_idle.moc"
