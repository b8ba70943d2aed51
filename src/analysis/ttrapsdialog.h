// The dialog of 解析 > トラップを追加…: a table of further trap levels (Et, Vt, Nt, order) beside
// the form's own trap, and the exact curves of all the traps together that the overlay draws.
// Window code; the currents come from kinetics, every number text goes through rtl.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kinetics/traps.h"
#include "tsc/tsc.h"

class QPushButton;
class QTableWidget;

class TTrapsDialog : public QDialog {
  Q_OBJECT

public:
  // Columns of the table.
  enum TColumn { EtColumn, VtColumn, NtColumn, OrderColumn, BColumn, ColumnCount };

  // traps: the rows to start with; newRow: the Et, Vt, Nt texts a row added by 追加 starts with;
  // separator: the decimal separator of every number.
  TTrapsDialog(const std::vector<kinetics::TTrap>& traps, const QStringList& newRow,
               std::string separator, QWidget* parent);

  // The name of a trap in the table's rows, the chart's legend and kinetics' messages: the form's
  // own trap is "トラップ 1" (index 0), the extra traps follow from "トラップ 2".
  static QString TrapTitle(std::size_t index);

  QTableWidget* Table = nullptr;        // one row per extra trap, headed by its TrapTitle
  QPushButton* AddButton = nullptr;     // 追加
  QPushButton* RemoveButton = nullptr;  // 削除: the selected rows, else the last row

  // Adds a row with the texts of newRow, first order.
  void AddRow();
  // Removes the selected rows, or the last row when none is selected.
  void RemoveRows();

  // The traps the table says. Throws EConvertError for a text that is not a number.
  std::vector<kinetics::TTrap> ReadTraps() const;
  // Called with the table's traps before OK closes the dialog; what it throws keeps it open.
  std::function<void(const std::vector<kinetics::TTrap>&)> Check;
  // OK: reads the table; a text that is not a number or a refusal of Check is shown by the
  // application object and the dialog stays open.
  void accept() override;
  // The traps accepted by OK.
  const std::vector<kinetics::TTrap>& Traps() const { return traps_; }

private:
  void AppendRow(const QStringList& texts, kinetics::TOrder order, const QString& bText);
  // Heads each row with its trap's title.
  void NumberRows();
  // A value of a kept trap: six digits when they read back to it, else every digit.
  QString ValueText(double value) const;
  double Number(int row, int column) const;

  QStringList newRow_;
  std::string separator_;
  std::vector<kinetics::TTrap> traps_;
};
