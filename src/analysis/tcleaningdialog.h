// The dialogs of 解析 > 熱クリーニング (Tm–Tstop)…: one that asks the range of stop temperatures,
// and one that shows the staircase of Tm against Tstop as a chart beside its table, with a
// button that copies the table as text. Window code; the steps come from kinetics, every number
// text goes through rtl.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "kinetics/traps.h"
#include "tsc/tsc.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TChart;

class TCleaningRangeDialog : public QDialog {
  Q_OBJECT

public:
  // range: the texts to start with; To, Te: the scan's range the stop temperatures must lie in;
  // separator: the decimal separator of every number.
  TCleaningRangeDialog(const kinetics::TCleaningRange& range, double To, double Te,
                       std::string separator, QWidget* parent);

  QLineEdit* FromEdit = nullptr;  // K
  QLineEdit* ToEdit = nullptr;    // K
  QLineEdit* StepEdit = nullptr;  // K

  // OK: reads the three texts; a text that is not a number or a range the series refuses is
  // shown by the application object and the dialog stays open.
  void accept() override;
  // The range accepted by OK.
  const kinetics::TCleaningRange& Range() const { return range_; }

private:
  double scanTo_;
  double scanTe_;
  std::string separator_;
  kinetics::TCleaningRange range_;
};

class TCleaningDialog : public QDialog {
  Q_OBJECT

public:
  // steps: the steps done, ascending Tstop; planned: how many the range has (more than the steps
  // when the series was stopped); separator: the decimal separator of every number.
  TCleaningDialog(std::vector<kinetics::TCleaningStep> steps, std::size_t planned,
                  std::string separator, QWidget* parent);

  TChart* Chart = nullptr;        // Tm against Tstop, points joined by lines
  QTableWidget* Table = nullptr;  // Tstop, Tm, Im, E_rise; "-" where a step found no peak
  QPushButton* CopyButton = nullptr;
  QLabel* Note = nullptr;  // says how far a stopped series came; hidden otherwise

  const std::vector<kinetics::TCleaningStep>& Steps() const { return steps_; }
  // The table as tscscan --tstop prints it: a header line, then one tab-separated line per step
  // with every digit.
  QString TableText() const;

private:
  QWidget* CreateChart();
  void FillTable();

  std::vector<kinetics::TCleaningStep> steps_;
  std::string separator_;
};
