/*
 * Builds the program's about box entirely in the constructor, as a column of labels above a button
 * row. The labels go through one helper that appends to the layout, so the order of the calls is
 * the order on screen.
 */
#include "kadai1/taboutdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label is created without a parent; addWidget hands it to the dialog that owns the layout,
// which then deletes it.
QLabel* AddLabel(QVBoxLayout& layout, const QString& name, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout.addWidget(label);
  return label;
}

}  // namespace

// The macro must expand to a plain string literal, because QStringLiteral puts a u prefix on it.
QString TAboutDialog::Version() { return QStringLiteral(TSCSIM_VERSION); }

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("バージョン情報"));
  setObjectName(QStringLiteral("AboutDialog"));
  auto* layout = new QVBoxLayout(this);
  NameLabel = AddLabel(*layout, QStringLiteral("NameLabel"),
                       QStringLiteral("tscsim: 熱刺激電流 (TSC) シミュレーター"));
  QFont nameFont = NameLabel->font();
  nameFont.setBold(true);
  NameLabel->setFont(nameFont);
  VersionLabel =
      AddLabel(*layout, QStringLiteral("VersionLabel"), QStringLiteral("バージョン ") + Version());
  LicenceLabel = AddLabel(*layout, QStringLiteral("LicenceLabel"), QStringLiteral("ライセンス: MIT"));
  ManualLabel = AddLabel(*layout, QStringLiteral("ManualLabel"),
                         QStringLiteral("使い方: 端末で man tscsim、または README.md "
                                        "(パッケージでは /usr/share/doc/tscsim/README.md)"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  CloseButton = buttons->button(QDialogButtonBox::Close);
  CloseButton->setText(QStringLiteral("閉じる"));
  // Close has the reject role, so clicking it emits rejected, and reject() ends a running exec().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
