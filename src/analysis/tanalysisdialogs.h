// The dialogs of the 解析 menu: the peak analysis of the last Run beside that of the exact
// first-order curve of its inputs, and the result of a fit to a measured curve. They only show
// what kinetics computed; every number is written with rtl's number text.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

#include <string>
#include <variant>
#include <vector>

#include "kinetics/analysis.h"
#include "kinetics/fit.h"

class QTableWidget;
class QPushButton;

// One column of the peak analysis: the figures of one curve, or why there are none.
struct TAnalysisColumn {
  QString title;
  std::variant<kinetics::TPeakAnalysis, std::string> figures;  // the analysis, or the reason
};

// Caption "ピーク解析": a row per figure (its name and unit), a column per curve. A figure that is
// missing says why in its cell.
class TPeakAnalysisDialog : public QDialog {
  Q_OBJECT

public:
  TPeakAnalysisDialog(const std::vector<TAnalysisColumn>& columns, const std::string& separator,
                      QWidget* parent);

  // The row label of a figure with its unit: "ピーク温度 Tm (K)".
  static QString FigureLabel(const kinetics::TFigureField& field);
  // What a cell shows: the value, or "なし (reason)".
  static QString FigureText(const kinetics::TFigure& figure, const std::string& separator);

  QTableWidget* Grid = nullptr;
  QPushButton* CloseButton = nullptr;
};

// The result of a fit to a measured curve: Et, Vt, Nt with their standard errors, the residual
// RMS and the number of points, and a button "入力欄に反映" that hands the fitted trap on.
class TFitResultDialog : public QDialog {
  Q_OBJECT

public:
  // severalPeaks: the residuals show that one peak does not describe the curve; a warning above
  // the table says so and suggests the deconvolution.
  TFitResultDialog(const kinetics::TFitResult& fit, const std::string& separator, QWidget* parent,
                   bool severalPeaks = false);

  QLabel* Warning = nullptr;  // only with severalPeaks
  QTableWidget* Grid = nullptr;
  QPushButton* ApplyButton = nullptr;  // 入力欄に反映: emits ApplyRequested, then closes
  QPushButton* CloseButton = nullptr;

signals:
  void ApplyRequested();
};
