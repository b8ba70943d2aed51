// The dialogs of the 解析 menu: the peak analysis of the last Run beside that of the exact
// first-order curve of its inputs, and the choices and the result of a fit to a measured curve.
// They only show what kinetics computed; every number is written with rtl's number text.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

#include <string>
#include <variant>
#include <vector>

#include "kinetics/analysis.h"
#include "kinetics/fit.h"

class QCheckBox;
class QComboBox;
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

// The choices of a fit to a measured curve asked before the file: the weights (自動 by default),
// the background and whether the currents are in arbitrary units. OK refuses Poisson weights on
// currents in A with a message and stays open.
class TFitOptionsDialog : public QDialog {
  Q_OBJECT

public:
  // Starts from the weights, background and units of initial.
  TFitOptionsDialog(const kinetics::TFitOptions& initial, QWidget* parent);

  // options with the weights, background and units chosen. Throws rtl::Exception for Poisson
  // weights on currents in A.
  kinetics::TFitOptions Applied(kinetics::TFitOptions options) const;
  // OK: closes with Accepted when the choices go together, else shows why and stays open.
  void accept() override;

  QComboBox* Weighting = nullptr;       // 自動, 相対, 絶対, ポアソン
  QComboBox* Background = nullptr;      // なし, 定数, 一次式, 指数
  QCheckBox* ArbitraryUnits = nullptr;  // 任意単位: no Nt
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// The result of a fit to a measured curve: its verdict with the warnings, Et, Vt, Nt with their
// standard errors, the residual RMS and the number of points, and a button "入力欄に反映" that
// hands the fitted trap on.
class TFitResultDialog : public QDialog {
  Q_OBJECT

public:
  // arbitraryUnits: the fit had no Nt, which shows as "-". When the residuals run in long waves
  // (one peak does not describe the curve) a warning above the table suggests the deconvolution.
  // fileNote: said above the verdict when not empty (a file read in °C, CelsiusFileNote).
  TFitResultDialog(const kinetics::TFitResult& fit, bool arbitraryUnits, const QString& fileNote,
                   const std::string& separator, QWidget* parent);

  QLabel* FileNote = nullptr;  // only when the file's temperatures were not in K
  QLabel* Warning = nullptr;   // only when the residuals run in long waves
  QLabel* Verdict = nullptr;  // 当てはめは妥当です, or in red why not
  QTableWidget* Grid = nullptr;
  QPushButton* ApplyButton = nullptr;  // 入力欄に反映: emits ApplyRequested, then closes
  QPushButton* CloseButton = nullptr;

signals:
  void ApplyRequested();

private:
  // The rows of the table: the parameters, then the fit's own figures.
  void FillGrid(const kinetics::TFitResult& fit, bool arbitraryUnits, const std::string& separator);
};
