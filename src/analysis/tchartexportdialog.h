// The options asked before a chart is saved as a picture (printed size, PNG resolution, look and
// language of the axis titles), remembered between sessions, and the one command every window
// with a chart calls to save it. Window code; every number text goes through rtl.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "analysis/chartexport.h"

class QComboBox;
class QLineEdit;
class TFileDialog;

class TChartExportDialog : public QDialog {
  Q_OBJECT

public:
  // Starts from the choices of initial; separator: the decimal separator of every number.
  TChartExportDialog(const TChartExport& initial, std::string separator, QWidget* parent);

  QLineEdit* WidthEdit = nullptr;    // mm
  QLineEdit* HeightEdit = nullptr;   // mm
  QLineEdit* DpiEdit = nullptr;      // PNG pixels per inch, a whole number
  QComboBox* StyleBox = nullptr;     // 画面, レポート
  QComboBox* LanguageBox = nullptr;  // 日本語, English

  // The choices as the fields say them. Throws EConvertError for a text that is not a number,
  // rtl::Exception for a resolution that is not whole or options with a ChartExportFault.
  TChartExport Options() const;
  // OK: closes with Accepted when the choices make a picture, else shows why and stays open.
  void accept() override;

private:
  std::string separator_;
};

// The choices remembered under "export/" in the application's settings, each one that is missing
// or unreadable taken from fallback.
TChartExport LoadChartExport(const TChartExport& fallback);
// Remembers the choices for LoadChartExport.
void SaveChartExport(const TChartExport& options);

// ファイル → グラフを画像で保存… of a window: asks the options (the remembered ones, else
// DefaultChartExport(chart)) through show, remembers them, asks the file in fileDialog (offering
// ChartFileTypes) and writes the picture with the axis titles of arbitraryUnits. Nothing when the
// user cancels either dialog; throws what ExportChart throws.
void SaveChartPicture(TChart& chart, bool arbitraryUnits, TFileDialog& fileDialog,
                      const std::function<void(TChartExportDialog&)>& show, QWidget* parent);
