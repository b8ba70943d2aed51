// The ヘルプ > バージョン情報… box: the program's name, version and licence, and where its manual
// is. The version comes from the build (the root CMake project) only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutDialog : public QDialog {
  Q_OBJECT

public:
  // Caption "バージョン情報", over parent.
  explicit TAboutDialog(QWidget* parent);

  // The program's version as the build gives it ("0.1.0").
  static QString Version();

  QLabel* NameLabel = nullptr;     // "tscsim" and what it does
  QLabel* VersionLabel = nullptr;  // "バージョン 0.1.0"
  QLabel* LicenceLabel = nullptr;  // "ライセンス: MIT"
  QLabel* ManualLabel = nullptr;   // man tscsim and the README
  QPushButton* CloseButton = nullptr;
};
