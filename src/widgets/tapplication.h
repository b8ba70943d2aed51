// The application object: the program's title, the one error display for every exception that
// reaches the event loop, and the box that reports "exp: OVERFLOW error" in the middle of a
// computation. Also maps the Windows Japanese font names to the IPA fonts Debian ships.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>

#include "rtl/extended.h"

class TApplication : public QApplication {
  Q_OBJECT

public:
  // argc must outlive the object, as for QApplication.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The title formed from a program file path: the file name without its folder, cut at its
  // first ".", every character after the first in lower case ("/x/TSCSim.bin.exe" → "Tscsim").
  static QString TitleFromFilePath(const QString& filePath);

  // The application title, formed from this program's file path.
  QString Title() const;

  // The error display: an rtl::EAbort is dropped; anything else is shown in a modal error box
  // captioned Title() until the user dismisses it.
  void ShowException(const std::exception& error);

  // Shows the exp overflow report in a modal error box brought to the front, captioned with the
  // program's file name; returns when the user dismisses it.
  void ShowExpOverflow(const std::string& message);

  // Routes rtl::Exp's overflow reports to ShowExpOverflow until this object is destroyed.
  void InstallExpOverflowHook();

  // Runs a command handler; an exception leaving it goes to the error display of the application
  // object (rethrown when there is none), so it never unwinds through Qt's own frames.
  static void RunCommand(const std::function<void()>& handler);

  // Delivers an event; a std::exception escaping its handler goes to ShowException and the
  // event counts as handled, so the event loop carries on.
  bool notify(QObject* receiver, QEvent* event) override;

signals:
  // Emitted for every box shown, once it is on screen and before it waits for the user.
  void messageShown(const QString& caption, const QString& text);

private:
  void ShowMessageBox(const QString& caption, const QString& text, bool bringToFront);

  bool hookInstalled_ = false;
  rtl::ExpOverflowHook previousHook_;
};

// The one application object while it exists, else nullptr.
extern TApplication* Application;
