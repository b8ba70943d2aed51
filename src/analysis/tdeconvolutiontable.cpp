// The analysis window's result tables: the component grid (each figure with its error, held
// figures checked, the 範囲 cells kept) and the summary beneath it, both read from report's field
// tables.
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/fitchoices.h"
#include "analysis/tdeconvolutiondialog.h"
#include "report/fitfields.h"
#include "rtl/convert.h"
#include "widgets/palette.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A figure without a standard error, with six significant digits and its unit.
QString Rounded(double value, std::string_view unit, const std::string& separator) {
  std::string text = rtl::FloatToStrShort(value, separator);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return Text(text);
}

// A figure with its standard error. An error of exactly 0 (an exact fit) adds nothing to the six
// digits, so a column never fills with "± 0".
QString Measured(double value, double error, std::string_view unit, const std::string& separator) {
  if (error == 0) return Rounded(value, unit, separator);
  return Text(rtl::ValueWithError(value, error, unit, separator));
}

// How a grid cell writes a figure with its error.
enum class TCellForm {
  Measured,   // six digits alone where the error is exactly 0
  WithError,  // the value with its error, whatever the error
  Frequency,  // Vt with its error, as ln Vt's error describes it
};

// A figure of the component grid: its header (UTF-8), its value and its error in
// report::kComponentFields, how the two are written, and for a frequency the error of its
// logarithm, which describes it.
struct TGridFigure {
  const char* label;
  const report::TComponentField* value;
  const report::TComponentField* error;
  TCellForm form;
  const report::TComponentField* logError = nullptr;
  // The fields' text headers, for the check below.
  std::string_view valueName, errorName, logErrorName;
};

constexpr TGridFigure Figure(const char* label, std::string_view value, std::string_view error,
                             TCellForm form, std::string_view logError = {}) {
  return {label,
          report::ComponentField(value),
          report::ComponentField(error),
          form,
          logError.empty() ? nullptr : report::ComponentField(logError),
          value,
          error,
          logError};
}

// The grid's columns before the amount, in the order of TDeconvolutionDialog::TColumn.
constexpr TGridFigure kGridFigures[] = {
    Figure("Tm", "Tm", "Tm_err", TCellForm::Measured),
    Figure("Im", "Im", "Im_err", TCellForm::Measured),
    Figure("Et", "Et", "Et_err", TCellForm::WithError),
    Figure("Vt", "Vt", "Vt_err", TCellForm::Frequency, "lnVt_err"),
    Figure("b", "b", "b_err", TCellForm::WithError),
};
// The amount column: the number of carriers where it applies (currents in A), else the area.
constexpr TGridFigure kAmountFigures[] = {
    Figure("Nt", "Nt", "Nt_err", TCellForm::WithError),
    Figure("面積", "area", "area_err", TCellForm::Measured),
};
// Whether every figure names fields of the table, so that a renamed field fails to build.
constexpr bool NamesFields(std::span<const TGridFigure> figures) {
  for (const TGridFigure& figure : figures)
    if (!report::HasComponentField(figure.valueName) ||
        !report::HasComponentField(figure.errorName) ||
        (figure.form == TCellForm::Frequency && !report::HasComponentField(figure.logErrorName)))
      return false;
  return true;
}
static_assert(NamesFields(kGridFigures) && NamesFields(kAmountFigures));

// The figure the amount column shows for a fit run with options.
const TGridFigure& AmountFigure(const kinetics::TDeconvolutionOptions& options) {
  const TGridFigure& carriers = kAmountFigures[0];
  return report::Applies(carriers.value->applies, options) ? carriers : kAmountFigures[1];
}

// Whether a constraint held the figure: its error is then the table's held one.
bool HeldFigure(const TGridFigure& figure, const kinetics::TComponent& c,
                const kinetics::TDeconvolutionOptions& options) {
  return report::StateOf(*figure.error, c, options) == report::TFieldState::Held;
}

// A figure's cell: held, its value and "(固定)"; without an error that applies (b of a fit of
// first or second order), its value alone; else value and error in the figure's form.
QString FigureCell(const TGridFigure& figure, const kinetics::TComponent& c,
                   const kinetics::TDeconvolutionOptions& options, const std::string& separator) {
  const std::string unit =
      report::UnitWith(figure.value->unit, CurrentUnit(options.arbitraryUnits));
  const double value = c.*figure.value->member;
  switch (report::StateOf(*figure.error, c, options)) {
    case report::TFieldState::Held:
      return Rounded(value, unit, separator) + QStringLiteral(" (固定)");
    case report::TFieldState::NotApplicable:
      return Rounded(value, unit, separator);
    case report::TFieldState::Value:
      break;
  }
  const double error = c.*figure.error->member;
  switch (figure.form) {
    case TCellForm::Measured:
      return Measured(value, error, unit, separator);
    case TCellForm::WithError:
      return Text(rtl::ValueWithError(value, error, unit, separator));
    case TCellForm::Frequency:
      return FrequencyText(value, error, c.*figure.logError->member, separator);
  }
  return {};
}

// The labels of the summary's closing figures, by their names in report::kClosingFields.
struct TSummaryLabel {
  std::string_view field;
  const char* label;  // UTF-8
};
constexpr TSummaryLabel kSummaryLabels[] = {
    {"FOM", "FOM"},
    {"rms", "残差 RMS"},
    {"points", "点数"},
    {"iterations", "反復回数"},
    {"converged", "収束"},
};

// A closing figure as the summary writes it: six digits with the field's unit, a count, or
// はい / いいえ with how the solver ended.
QString SummaryCell(const report::TSummaryField& field, const report::TFieldValue& value,
                    kinetics::TFitOutcome outcome, const std::string& separator) {
  if (const double* number = std::get_if<double>(&value))
    return Rounded(*number, field.unit, separator);
  if (const long long* count = std::get_if<long long>(&value)) return Text(std::to_string(*count));
  if (const bool* yes = std::get_if<bool>(&value))
    return *yes ? QStringLiteral("はい")
                : QStringLiteral("いいえ (") +
                      Text(std::string(kinetics::FitOutcomeName(outcome))) + u')';
  return {};
}

// The unit of a background parameter by its name.
std::string ParameterUnit(const std::string& name, bool arbitraryUnits) {
  if (name == "Ea") return "eV";
  if (name == "c1") return CurrentUnit(arbitraryUnits) + "/K";
  return CurrentUnit(arbitraryUnits);
}

}  // namespace

void TDeconvolutionDialog::ShowComponents() {
  const bool general = resultOptions_.model.order == kinetics::TOrder::General;
  // A range typed for the last run stays with its component when the count is the same.
  QStringList ranges;
  for (int row = 0; row < Grid->rowCount(); ++row)
    ranges << (Grid->item(row, ColumnRange) ? Grid->item(row, ColumnRange)->text() : QString());
  if (ranges.size() != int(result_->components.size())) ranges.clear();
  Grid->clear();
  Grid->setColumnCount(7);
  Grid->setRowCount(int(result_->components.size()));
  QStringList labels;
  for (const TGridFigure& figure : kGridFigures) labels << QString::fromUtf8(figure.label);
  labels << QString::fromUtf8(AmountFigure(resultOptions_).label) << QStringLiteral("範囲");
  Grid->setHorizontalHeaderLabels(labels);
  std::vector<const TGridFigure*> figures;
  for (const TGridFigure& figure : kGridFigures) figures.push_back(&figure);
  figures.push_back(&AmountFigure(resultOptions_));
  for (std::size_t k = 0; k < result_->components.size(); ++k) {
    const kinetics::TComponent& c = result_->components[k];
    auto* header = new QTableWidgetItem(ComponentSwatch(k), Text(std::to_string(k + 1)));
    Grid->setVerticalHeaderItem(int(k), header);
    for (int column = 0; column < int(figures.size()); ++column) {
      const TGridFigure& figure = *figures[std::size_t(column)];
      auto* item = new QTableWidgetItem(FigureCell(figure, c, resultOptions_, separator_));
      Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
      // Tm, Et, Vt and b (the general order's) can be held at their values in the next run.
      const bool constrainable = column == ColumnTm || column == ColumnEt || column == ColumnVt ||
                                 (column == ColumnB && general);
      if (constrainable) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(HeldFigure(figure, c, resultOptions_) ? Qt::Checked : Qt::Unchecked);
      }
      item->setFlags(flags);
      Grid->setItem(int(k), column, item);
    }
    auto* range = new QTableWidgetItem(ranges.isEmpty() ? QString() : ranges[int(k)]);
    range->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    Grid->setItem(int(k), ColumnRange, range);
  }
  Grid->resizeColumnsToContents();
  Grid->setColumnWidth(ColumnRange, std::max(Grid->columnWidth(ColumnRange), 120));
  Grid->selectRow(0);
}

void TDeconvolutionDialog::ShowSummary() {
  const kinetics::TDeconvolution& fit = *result_;
  QStringList labels{QStringLiteral("バックグラウンド")};
  QStringList values{QString::fromUtf8(LabelOf(kBackgroundChoices, fit.background))};
  for (const kinetics::TBackgroundParameter& p : fit.backgroundParameters) {
    labels << QStringLiteral("バックグラウンドの ") + Text(p.name);
    values << Text(rtl::ValueWithError(
        p.value, p.error, ParameterUnit(p.name, resultOptions_.arbitraryUnits), separator_));
  }
  const report::TFitSummary summary = report::SummaryOf(fit);
  for (const TSummaryLabel& shown : kSummaryLabels)
    for (const report::TSummaryField& field : report::kClosingFields)
      if (field.names.text == shown.field)
        if (const std::optional<report::TFieldValue> value = field.read(summary)) {
          labels << QString::fromUtf8(shown.label);
          values << SummaryCell(field, *value, fit.outcome, separator_);
        }
  Summary->clear();
  Summary->setRowCount(int(labels.size()));
  Summary->setVerticalHeaderLabels(labels);
  for (int r = 0; r < values.size(); ++r) Summary->setItem(r, 0, new QTableWidgetItem(values[r]));
}
