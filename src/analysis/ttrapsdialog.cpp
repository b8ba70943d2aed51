/*
 * Lets the user edit a list of traps as table rows, holding the values as text until OK is
 * pressed. The constructor and AddRow both build rows through AppendRow, which gives each row the
 * order box that ReadTraps later relies on. On OK, accept turns the whole table back into numbers,
 * passes them to Check if one is set, and only then replaces traps_ and closes. Cancel leaves
 * traps_ as it was.
 */
#include "analysis/ttrapsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

// The order column's choices, each with the order it sets.
struct TOrderChoice {
  const char* label;
  kinetics::TOrder order;
};
// The table's order box is filled from this list, and AppendRow finds a trap's order by searching
// it. An order missing here would leave the box with nothing selected.
constexpr TOrderChoice kOrderChoices[] = {
    {"一次", kinetics::TOrder::First},
    {"二次", kinetics::TOrder::Second},
    {"一般", kinetics::TOrder::General},
};

}  // namespace

TTrapsDialog::TTrapsDialog(const std::vector<kinetics::TTrap>& traps, const QStringList& newRow,
                           std::string separator, QWidget* parent)
    : QDialog(parent), newRow_(newRow), separator_(std::move(separator)), traps_(traps) {
  setWindowTitle(QStringLiteral("トラップを追加"));
  Table = new QTableWidget(0, ColumnCount, this);
  Table->setObjectName(QStringLiteral("TrapsTable"));
  Table->setHorizontalHeaderLabels({QStringLiteral("Et (eV)"), QStringLiteral("Vt (Hz)"),
                                    QStringLiteral("Nt (cm-2)"), QStringLiteral("次数"),
                                    QStringLiteral("b")});
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Table->setMinimumWidth(460);
  for (const kinetics::TTrap& trap : traps)
    AppendRow({ValueText(trap.Et), ValueText(trap.Vt), ValueText(trap.Nt)}, trap.model.order,
              ValueText(trap.model.b));
  // Index 0 is the trap of the input fields, which has no row here, so the note names it トラップ 1
  // and the table starts at トラップ 2.
  auto* note =
      new QLabel(TrapTitle(0) + QStringLiteral(" は入力欄 (Et, Vt, Nt) のトラップです。"), this);
  note->setObjectName(QStringLiteral("TrapsNote"));
  AddButton = new QPushButton(QStringLiteral("追加"), this);
  AddButton->setObjectName(QStringLiteral("AddTrap"));
  RemoveButton = new QPushButton(QStringLiteral("削除"), this);
  RemoveButton->setObjectName(QStringLiteral("RemoveTrap"));
  connect(AddButton, &QPushButton::clicked, this, [this] { AddRow(); });
  connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveRows(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TTrapsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TTrapsDialog::reject);

  auto* rowButtons = new QHBoxLayout;
  rowButtons->addWidget(AddButton);
  rowButtons->addWidget(RemoveButton);
  rowButtons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(Table);
  layout->addLayout(rowButtons);
  layout->addWidget(buttons);
}

// The column number is also the index into texts, so they must come in the order Et, Vt, Nt; a
// list that is too short leaves the remaining cells empty.
void TTrapsDialog::AppendRow(const QStringList& texts, kinetics::TOrder order,
                             const QString& bText) {
  const int row = Table->rowCount();
  Table->insertRow(row);
  for (int column = EtColumn; column <= NtColumn; ++column)
    Table->setItem(row, column, new QTableWidgetItem(texts.value(column)));
  auto* orderBox = new QComboBox(Table);
  for (const TOrderChoice& choice : kOrderChoices)
    orderBox->addItem(QString::fromUtf8(choice.label), QVariant::fromValue(choice.order));
  orderBox->setCurrentIndex(orderBox->findData(QVariant::fromValue(order)));
  Table->setCellWidget(row, OrderColumn, orderBox);
  Table->setItem(row, BColumn, new QTableWidgetItem(bText));
  NumberRows();
}

QString TTrapsDialog::TrapTitle(std::size_t index) {
  return QStringLiteral("トラップ ") + QString::fromStdString(std::to_string(index + 1));
}

void TTrapsDialog::NumberRows() {
  QStringList titles;
  // Row 0 passes index 1 and so reads トラップ 2, because index 0 is taken by the trap in the note.
  for (int row = 0; row < Table->rowCount(); ++row) titles << TrapTitle(std::size_t(row) + 1);
  Table->setVerticalHeaderLabels(titles);
}

QString TTrapsDialog::ValueText(double value) const {
  // A trap typed with more digits keeps them: OK without an edit must not change it.
  const std::string shortText = rtl::FloatToStrShort(value, separator_);
  // The short text is kept only if it reads back as the same double. If 1.23456 were shortened to
  // 1.235, the comparison would fail and the longer text would be shown. Testing for a finite
  // value first keeps infinity and NaN from being parsed.
  const bool exact = std::isfinite(value) && rtl::StrToFloat(shortText, separator_) == value;
  return QString::fromStdString(exact ? shortText : rtl::FloatToStr(value, separator_));
}

void TTrapsDialog::AddRow() {
  AppendRow(newRow_, kinetics::TOrder::First,
            QString::fromStdString(rtl::FloatToStr(kinetics::TModelOptions{}.b, separator_)));
}

void TTrapsDialog::RemoveRows() {
  // Selection is by cell, so several cells of one row would give its number repeatedly; the set
  // keeps it once, and in ascending order for the reverse loop below.
  std::set<int> rows;
  for (const QModelIndex& index : Table->selectionModel()->selectedIndexes())
    rows.insert(index.row());
  // With nothing selected the last row goes; the row count test keeps an empty table from yielding
  // row -1.
  if (rows.empty() && Table->rowCount() > 0) rows.insert(Table->rowCount() - 1);
  // From the last, so that the rows still to go keep their numbers.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) Table->removeRow(*row);
  NumberRows();
}

double TTrapsDialog::Number(int row, int column) const {
  const QTableWidgetItem* item = Table->item(row, column);
  // A cell without an item is parsed as empty text, just like one the user has cleared.
  return rtl::StrToFloat(item != nullptr ? item->text().toStdString() : std::string(), separator_);
}

std::vector<kinetics::TTrap> TTrapsDialog::ReadTraps() const {
  std::vector<kinetics::TTrap> traps;
  for (int row = 0; row < Table->rowCount(); ++row) {
    kinetics::TTrap trap{Number(row, EtColumn), Number(row, VtColumn), Number(row, NtColumn), {}};
    const auto* orderBox = qobject_cast<const QComboBox*>(Table->cellWidget(row, OrderColumn));
    // The order comes from the data stored with the choice, not its label, so labels can be
    // reworded freely.
    trap.model.order = orderBox->currentData().value<kinetics::TOrder>();
    // b belongs to the general order only; the other orders leave its text unread.
    if (trap.model.order == kinetics::TOrder::General) trap.model.b = Number(row, BColumn);
    traps.push_back(trap);
  }
  return traps;
}

void TTrapsDialog::accept() {
  TApplication::RunCommand([this] {
    std::vector<kinetics::TTrap> traps = ReadTraps();
    if (Check) Check(traps);
    // The move has to follow Check, which still needs the list. An exception from ReadTraps or
    // Check skips both this line and the closing, so the earlier traps survive.
    traps_ = std::move(traps);
    QDialog::accept();
  });
}
