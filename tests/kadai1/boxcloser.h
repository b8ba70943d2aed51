// A test helper that accepts every modal message box shown while it lives and records each one.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Accepts every modal message box that shows up while it lives, through the box's own OK button,
// and records what each box showed. Polls for at most ~10 s so a box that never appears cannot
// keep it running; a box that is never closed would hang the test instead.
class BoxCloser : public QObject {
public:
  struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool active = false;
  };

  BoxCloser() {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }

  QList<Box> boxes;

private:
  void Poll() {
    if (++polls_ > 1000) timer_.stop();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                  box->isActiveWindow()});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  }

  QTimer timer_;
  int polls_ = 0;
};
