#include "widgets/tfiledialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The extension of a file type's first pattern: "png" of "PNG 画像 (*.png *.PNG)".
QString FilterSuffix(const QString& filter) {
  static const QRegularExpression kPattern(QStringLiteral("\\*\\.([^ )]+)"));
  return kPattern.match(filter).captured(1);
}

// Offers filters in dialog, starting with the type of fileName's extension when it has one of
// them; a typed name without an extension gets the selected type's.
void OfferTypes(QFileDialog& dialog, const QStringList& filters, const QString& fileName) {
  dialog.setNameFilters(filters);
  const QString suffix = QFileInfo(fileName).suffix();
  QString selected = filters.first();
  for (const QString& filter : filters)
    if (!suffix.isEmpty() && FilterSuffix(filter).compare(suffix, Qt::CaseInsensitive) == 0)
      selected = filter;
  dialog.selectNameFilter(selected);
  dialog.setDefaultSuffix(FilterSuffix(selected));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
}

}  // namespace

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
  if (!NameFilters.isEmpty()) OfferTypes(*dialog, NameFilters, FileName);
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
