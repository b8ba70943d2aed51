// The program's open and save dialogs: Qt's own file dialog, modal over the whole program while
// it is open, starting from the full path confirmed the last time. What shows the dialog is a
// replaceable function, so the commands that use a dialog can also run without a modal loop.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

class TFileDialog {
public:
  enum class TKind { Open, Save };

  // Shows the dialog as configured; returns the full path the user confirmed, or nothing when
  // the user cancelled.
  using TShow = std::function<std::optional<QString>(const TFileDialog&)>;

  // A dialog of the given kind over owner, which also parents Qt's dialog.
  TFileDialog(TKind kind, QWidget* owner) : kind_(kind), owner_(owner) {}

  // Shows the dialog through Show; a confirmed path becomes FileName and is returned.
  std::optional<QString> Execute();

  // Qt's dialog as ShowQtDialog shows it, not shown yet: the system's title, all files, one file
  // at a time (an existing one to open; to save, a question before an existing file is
  // replaced), resizable, application modal, starting from FileName when there is one.
  std::unique_ptr<QFileDialog> CreateQtDialog() const;

  // Runs the dialog of CreateQtDialog until the user confirms or cancels. The default of Show.
  static std::optional<QString> ShowQtDialog(const TFileDialog& dialog);

  // The full path confirmed last; empty until the user confirms one.
  QString FileName;
  // The file types Qt's dialog offers ("PNG 画像 (*.png)"), none for all files. The type of
  // FileName's extension is selected first, else the first; a name typed without an extension
  // gets that of the selected type.
  QStringList NameFilters;
  // What Execute shows.
  TShow Show = &TFileDialog::ShowQtDialog;

private:
  TKind kind_;
  QWidget* owner_;
};
