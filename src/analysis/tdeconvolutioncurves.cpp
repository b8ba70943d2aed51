// The curve list of the ピーク分離 window: a curve's row with its heating rate and unit, the mark
// on a rate carried over from the last file, and the rate each curve's field says.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <iterator>
#include <utility>

#include "analysis/analysisfile.h"
#include "analysis/fitchoices.h"
#include "analysis/tdeconvolutiondialog.h"

void TDeconvolutionDialog::AddCurveRow(const QString& path, data::TReadCurve curve,
                                       const QString& rate, const QString& rateUnit) {
  const int row = CurveList->rowCount();
  CurveList->insertRow(row);
  // The list keeps saying which curves came in °C after the status has moved on.
  auto* name = new QTableWidgetItem(
      QFileInfo(path).fileName() +
      (curve.unit == data::TTemperatureUnit::Celsius ? QStringLiteral(" (°C)") : QString()));
  name->setToolTip(QDir::toNativeSeparators(path));
  CurveList->setItem(row, 0, name);
  auto* field = new QLineEdit(rate, CurveList);
  field->setObjectName(QStringLiteral("Rate%1").arg(row + 1));
  field->setFrame(false);
  CurveList->setCellWidget(row, 1, field);
  QComboBox* unit = ChoiceBox(kRateUnitChoices, "", CurveList);
  unit->setObjectName(QStringLiteral("RateUnit%1").arg(row + 1));
  // A remembered unit that is no longer one of the choices leaves K/min.
  if (const int index = unit->findText(rateUnit); index >= 0) unit->setCurrentIndex(index);
  CurveList->setCellWidget(row, 2, unit);
  // The checksum a saved analysis keeps: of the bytes read now, as near as the window can tell.
  curves_.push_back({path, std::move(curve.points), curve.unit, field, unit,
                     FileSha256(path).value_or(QByteArray())});
  // Only the first curve's rate is ever carried over; whatever the user does with it is their
  // answer for this file.
  if (row == 0) {
    connect(field, &QLineEdit::textEdited, this, [this] { SetRateCarried(false); });
    connect(field, &QLineEdit::returnPressed, this, [this] { SetRateCarried(false); });
    connect(unit, &QComboBox::activated, this, [this] { SetRateCarried(false); });
  }
  Beta = curves_.front().rate;
  BetaUnit = curves_.front().rateUnit;
}

void TDeconvolutionDialog::SetRateCarried(bool carried) {
  rateCarried_ = carried;
  RateNote->setVisible(carried);
  const QString name = QFileInfo(curves_.front().path).fileName();
  // A rate typed with its unit is read in that unit: the box's is not said beside it.
  const QString rate = Beta->text().trimmed();
  const bool typedUnit = std::any_of(std::begin(kRateUnitChoices), std::end(kRateUnitChoices),
                                     [&rate](const TChoice<TRateUnit>& choice) {
                                       return rate.endsWith(QString::fromUtf8(choice.label));
                                     });
  RateNote->setText(carried ? QStringLiteral("昇温速度 ") + rate +
                                  (typedUnit ? QString() : u' ' + BetaUnit->currentText()) +
                                  QStringLiteral(" は前の値を引き継いだものです: '") + name +
                                  QStringLiteral("' の昇温速度を入力するか、確かめて Enter を"
                                                 "押してください")
                            : QString());
  Beta->setToolTip(carried ? RateNote->text() : QString());
  // The field waits for the answer: typing replaces the rate offered.
  if (carried) {
    Beta->setFocus();
    Beta->selectAll();
  }
}

double TDeconvolutionDialog::CurveBeta(std::size_t c) const {
  return ReadHeatingRate(curves_[c].rate->text(), Chosen<TRateUnit>(curves_[c].rateUnit),
                         separator_);
}
