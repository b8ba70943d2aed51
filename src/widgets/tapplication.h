// The application object: the program's title, the one error display for every exception that
// reaches the event loop or leaves a command, the box that reports "exp: OVERFLOW error" in the
// middle of a computation, and Qt's own Japanese texts for its dialogs. Also maps the Windows
// Japanese font names to the IPA fonts Debian ships.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "rtl/exceptions.h"

class QTranslator;

// Several failures of one command, which the error display shows one after another in their
// order. Its message holds theirs, one a line, for a caller without an application object.
class ECommandFailures : public rtl::Exception {
public:
  explicit ECommandFailures(std::vector<std::exception_ptr> failures);

  const std::vector<std::exception_ptr>& Failures() const { return failures_; }

  // Throws the failures of a command (null ones are none): nothing when there is none, the one
  // itself when there is one, an ECommandFailures of them all when there are more.
  static void Throw(const std::vector<std::exception_ptr>& failures);

private:
  std::vector<std::exception_ptr> failures_;
};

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

  // The error display: an rtl::EAbort is dropped; an ECommandFailures shows each of its failures
  // so, in turn; anything else is shown in a modal error box captioned Title() until the user
  // dismisses it.
  void ShowException(const std::exception& error);

  // How the user dismissed an exp overflow box.
  enum class TExpOverflowAnswer {
    Ok,         // OK, Return or Escape
    HideForRun  // "この実行では表示しない": no more boxes for the rest of this computation
  };

  // The text of the exp overflow box's second button; Alt+S presses it.
  static const QString kHideReportsText;

  // Shows the exp overflow report in a modal error box brought to the front, captioned with the
  // program's file name, with OK (the default, also for Escape) and kHideReportsText; returns
  // when the user dismisses it.
  TExpOverflowAnswer ShowExpOverflow(const std::string& message);

  // Shows text in a modal information box brought to the front, with an OK button, until the
  // user dismisses it.
  void ShowInformation(const QString& caption, const QString& text);

  // Loads Qt's own Japanese texts (qtbase_ja.qm from directory, by default Qt's translations
  // folder) for its dialogs and standard buttons. False, with nothing changed, when the file is
  // missing or unreadable: the dialogs then stay in English.
  bool LoadQtTranslation(const QString& directory = QString());

  // Runs a command handler; an exception leaving it goes to the error display of the application
  // object (rethrown when there is none), so it never unwinds through Qt's own frames.
  static void RunCommand(const std::function<void()>& handler);

  // Delivers an event; a std::exception escaping its handler goes to ShowException and the
  // event counts as handled, so the event loop carries on.
  bool notify(QObject* receiver, QEvent* event) override;

signals:
  // Emitted for every box shown, once it is on screen and before it waits for the user.
  void MessageShown(const QString& caption, const QString& text);

private:
  // Shows box modally (brought to the front when asked), announces it, and waits for the user.
  void ExecMessageBox(QMessageBox& box, bool bringToFront);
  void ShowMessageBox(const QString& caption, const QString& text, bool bringToFront);

  QTranslator* qtTranslator_ = nullptr;
};

// The one application object while it exists, else nullptr.
extern TApplication* Application;
