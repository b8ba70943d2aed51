#include "widgets/runprogress.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "rtl/convert.h"

namespace {

constexpr int kDialogWidth = 320;

// What the user can do to a window: these are held back from the main window while a Run shows
// its progress. Painting, resizing and closing go on.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The bar's int range holds every row count a Run allows; clamp anyway.
int BarValue(std::uint64_t value) {
  return static_cast<int>(std::min<std::uint64_t>(value, std::numeric_limits<int>::max()));
}

}  // namespace

TRunProgressDialog::TRunProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RunProgress"));
  setWindowTitle(QStringLiteral("tscsim"));
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("RunProgressLabel"));
  Bar = new QProgressBar(this);
  Bar->setObjectName(QStringLiteral("RunProgressBar"));
  Bar->setTextVisible(false);
  CancelButton = new QPushButton(QStringLiteral("中止"), this);
  CancelButton->setObjectName(QStringLiteral("RunProgressCancel"));
  CancelButton->setDefault(true);
  connect(CancelButton, &QPushButton::clicked, this, &TRunProgressDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label);
  layout->addWidget(Bar);
  layout->addLayout(buttons);
  setMinimumWidth(kDialogWidth);
}

void TRunProgressDialog::reject() {
  // The Run stops at its next step and then closes the dialog itself.
  emit CancelRequested();
}

TRunProgress::TRunProgress(QWidget* form, std::string separator)
    : form_(form),
      separator_(std::move(separator)),
      start_(std::chrono::steady_clock::now()),
      nextUpdate_(start_) {}

TRunProgress::~TRunProgress() { Close(); }

bool TRunProgress::Update(TPhase phase, std::uint64_t done, std::uint64_t total) {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextUpdate_) return StopRequested();
  if (dialog_ == nullptr) {
    if (now - start_ < kShowAfter) return StopRequested();
    Show();
  }
  nextUpdate_ = now + kUpdateInterval;
  dialog_->Label->setText(Text(phase, done, total));
  dialog_->Bar->setMaximum(BarValue(total));
  dialog_->Bar->setValue(BarValue(done));
  QCoreApplication::processEvents();
  return StopRequested();
}

void TRunProgress::Show() {
  // Not modal in Qt's sense: Qt drops a close request to a window behind a modal dialog, and the
  // main window's close box must end the Run. The main window's input is held back by the
  // filter instead, which is all a modal dialog would do to it.
  qApp->installEventFilter(this);
  dialog_ = new TRunProgressDialog(form_);
  connect(dialog_, &TRunProgressDialog::CancelRequested, this, [this] { cancelled_ = true; });
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void TRunProgress::Close() {
  if (dialog_ == nullptr) return;
  qApp->removeEventFilter(this);
  const bool wasActive = dialog_->isActiveWindow();
  delete dialog_;
  dialog_ = nullptr;
  if (wasActive && form_->isVisible()) form_->activateWindow();
}

bool TRunProgress::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(event->type())) return false;
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == form_;
  // The menu's commands are actions; their shortcuts reach them directly.
  return qobject_cast<QAction*>(watched) != nullptr;
}

QString TRunProgress::Text(TPhase phase, std::uint64_t done, std::uint64_t total) const {
  // A fit cannot tell how far it is; a thermal-cleaning series counts its steps (段), a Run its
  // rows.
  if (phase == TPhase::Fit) return QStringLiteral("当てはめ中…");
  const QString what = phase == TPhase::Scan       ? QStringLiteral("計算中… ")
                       : phase == TPhase::HandOver ? QStringLiteral("表示中… ")
                                                   : QStringLiteral("熱クリーニング中… ");
  return what +
         QString::fromStdString(rtl::FloatToStr(static_cast<double>(done), separator_) + " / " +
                                rtl::FloatToStr(static_cast<double>(total), separator_)) +
         (phase == TPhase::Cleaning ? QStringLiteral(" 段") : QStringLiteral(" 行"));
}
