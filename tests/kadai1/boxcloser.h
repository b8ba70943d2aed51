// A test helper that accepts every modal message box shown while it lives and records each one.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>

// Accepts every modal message box that shows up while it lives, through the box's own OK button
// (or as answer says), and records what each box showed. Polls for at most ~10 s so a box that
// never appears cannot keep it running; a box that is never closed would hang the test instead.
class BoxCloser : public QObject {
public:
  struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool active = false;
    QStringList otherButtons;  // texts of the buttons that are not standard ones
  };

  // Dismisses a box; the default clicks OK.
  using Answer = std::function<void(QMessageBox* box, int index)>;

  explicit BoxCloser(Answer answer = {}) : answer_(std::move(answer)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }

  QList<Box> boxes;
  // Also stops every Run that shows its progress dialog, through the dialog's 中止.
  bool cancelRuns = false;

  static void ClickOk(QMessageBox* box) {
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  }

private:
  void Poll() {
    if (++polls_ > 1000) timer_.stop();
    if (cancelRuns) {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QStringLiteral("RunProgress") || !window->isVisible()) continue;
        if (auto* cancel = window->findChild<QAbstractButton*>(QStringLiteral("RunProgressCancel")))
          cancel->click();
      }
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // An answer may wait for events, during which this timer fires again: one box at a time.
    timer_.stop();
    QStringList others;
    for (QAbstractButton* button : box->buttons())
      if (box->standardButton(button) == QMessageBox::NoButton) others.append(button->text());
    // The platform activates a box shortly after showing it; on a loaded machine the first poll
    // can come before that.
    const bool active = QTest::qWaitForWindowActive(box, 2000);
    boxes.append(
        {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), active, others});
    if (answer_)
      answer_(box, int(boxes.size()) - 1);
    else
      ClickOk(box);
    timer_.start(10);
  }

  Answer answer_;

  QTimer timer_;
  int polls_ = 0;
};
