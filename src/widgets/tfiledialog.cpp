#include "widgets/tfiledialog.h"

#include <QFileDialog>

std::optional<QString> TFileDialog::Execute() {
  std::optional<QString> path = Show(*this);
  if (path) FileName = *path;
  return path;
}

std::unique_ptr<QFileDialog> TFileDialog::CreateQtDialog() const {
  // No caption: Qt titles the dialog by its accept mode, in the user's language.
  auto dialog = std::make_unique<QFileDialog>(owner_);
  if (kind_ == TKind::Save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setSizeGripEnabled(true);
  // A full path opens its folder with its name in the name field.
  if (!FileName.isEmpty()) dialog->selectFile(FileName);
  return dialog;
}

std::optional<QString> TFileDialog::ShowQtDialog(const TFileDialog& dialog) {
  const std::unique_ptr<QFileDialog> qtDialog = dialog.CreateQtDialog();
  if (qtDialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = qtDialog->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}
