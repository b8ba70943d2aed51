/*
 * Asks for a range of stop temperatures and shows the finished steps as a table and a chart. The
 * range dialog parses its three fields on OK and keeps the new range only after
 * kinetics::StopTemperatures has accepted it for the scan. The result dialog holds its own steps,
 * and the grid, the chart and the copied text are all produced from them. Its constructor sets the
 * steps and the separator first, because FillTable and CreateChart read those members.
 */
#include "analysis/tcleaningdialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "report/scans.h"
#include "rtl/convert.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"
#include "widgets/tchart.h"

namespace {

// Uses the separator that accept later parses with, so an untouched field can be read back.
QString Text(double value, const std::string& separator) {
  return QString::fromStdString(rtl::FloatToStr(value, separator));
}

}  // namespace

// The two scan ends are kept only for the check in accept and are not shown. range_ starts as the
// caller's range, so a cancelled dialog still holds that one.
TCleaningRangeDialog::TCleaningRangeDialog(const kinetics::TCleaningRange& range, double To,
                                           double Te, std::string separator, QWidget* parent)
    : QDialog(parent), scanTo_(To), scanTe_(Te), separator_(std::move(separator)), range_(range) {
  setWindowTitle(QStringLiteral("熱クリーニング (Tm–Tstop)"));
  // Reads separator_ because the parameter has already been moved from.
  const auto edit = [this](double value, const QString& name) {
    auto* field = new QLineEdit(Text(value, separator_), this);
    field->setObjectName(name);
    return field;
  };
  FromEdit = edit(range.from, QStringLiteral("CleaningFrom"));
  ToEdit = edit(range.to, QStringLiteral("CleaningTo"));
  StepEdit = edit(range.step, QStringLiteral("CleaningStep"));
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("最初の Tstop (K)"), FromEdit);
  fields->addRow(QStringLiteral("最後の Tstop (K)"), ToEdit);
  fields->addRow(QStringLiteral("間隔 (K)"), StepEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TCleaningRangeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TCleaningRangeDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

void TCleaningRangeDialog::accept() {
  TApplication::RunCommand([this] {
    const auto read = [this](const QLineEdit* field) {
      return rtl::StrToFloat(field->text().toStdString(), separator_);
    };
    // Braced initializers are evaluated from left to right, so the first unreadable field is the
    // one reported. The order must stay from, to, step, as in the struct.
    const kinetics::TCleaningRange range{read(FromEdit), read(ToEdit), read(StepEdit)};
    kinetics::StopTemperatures(range, scanTo_, scanTe_);  // refuses a range it cannot run
    // Assigned only after the check. Text that does not parse or a refused range throws earlier,
    // which leaves range_ as it was and the dialog open.
    range_ = range;
    QDialog::accept();
  });
}

// planned is the number of steps asked for; steps may hold fewer if the run was stopped early.
TCleaningDialog::TCleaningDialog(std::vector<kinetics::TCleaningStep> steps, std::size_t planned,
                                 std::string separator, QWidget* parent)
    : QDialog(parent), steps_(std::move(steps)), separator_(std::move(separator)) {
  setWindowTitle(QStringLiteral("熱クリーニング (Tm–Tstop)"));
  // Starts without rows because FillTable sets their number from steps_.
  Table = new QTableWidget(0, 4, this);
  Table->setObjectName(QStringLiteral("CleaningTable"));
  Table->setHorizontalHeaderLabels({QStringLiteral("Tstop (K)"), QStringLiteral("Tm (K)"),
                                    QStringLiteral("Im (A)"), QStringLiteral("E_rise (eV)")});
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setWordWrap(false);
  // Must come before the columns are sized, since their widths are taken from the cell texts.
  FillTable();
  // Every digit of every column in sight, as the copy has them.
  Table->resizeColumnsToContents();
  // Read after the resize, when the horizontal header's length is the sum of the final column
  // widths. With a row header of 30 pixels and columns adding up to 360, the minimum is 30 + 360 +
  // 24 = 414.
  Table->setMinimumWidth(Table->verticalHeader()->width() + Table->horizontalHeader()->length() +
                         24);
  CopyButton = new QPushButton(QStringLiteral("表をコピー"), this);
  CopyButton->setObjectName(QStringLiteral("CopyCleaning"));
  // The text is built at the click from steps_, not collected from the cells.
  connect(CopyButton, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(TableText()); });
  Note = new QLabel(this);
  Note->setObjectName(QStringLiteral("CleaningNote"));
  // Visible only for an incomplete run. With 7 steps of 12 planned it reads "中止しました: 7 / 12 段";
  // the text is set for a complete run too, but stays hidden.
  Note->setVisible(steps_.size() < planned);
  Note->setText(QStringLiteral("中止しました: ") +
                QString::fromStdString(rtl::FloatToStr(double(steps_.size()), separator_) + " / " +
                                       rtl::FloatToStr(double(planned), separator_)) +
                QStringLiteral(" 段"));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(close, &QDialogButtonBox::rejected, this, &TCleaningDialog::reject);

  auto* tableSide = new QVBoxLayout;
  tableSide->addWidget(Table);
  tableSide->addWidget(CopyButton);
  auto* body = new QHBoxLayout;
  // The stretch of 1 gives extra width to the chart, while the table side keeps the width it
  // needs. This call also sets the Chart member.
  body->addWidget(CreateChart(), 1);
  body->addLayout(tableSide);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(Note);
  layout->addWidget(close);
}

QWidget* TCleaningDialog::CreateChart() {
  auto* panel = new QWidget(this);
  Chart = new TChart(panel);
  Chart->setObjectName(QStringLiteral("CleaningChart"));
  Chart->SetTitle(QStringLiteral("Tm–Tstop"));
  Chart->setMinimumSize(360, 280);
  // Where Tm hardly moves, an axis fitted to the data would blow hundredths of a kelvin up into
  // a staircase; 2 K keeps a flat step flat.
  Chart->SetLeftAxisMinimumSpan(2);
  // Points joined by lines: one series draws the line, a second the markers on it.
  TFastLineSeries* line = Chart->AddSeries();
  TFastLineSeries* points = Chart->AddSeries();
  // One colour for both series, so the line and its markers read as a single curve.
  for (TFastLineSeries* series : {line, points}) series->SetSeriesColor(ComponentColour(0));
  points->SetStyle(TSeriesStyle::Points);
  for (const kinetics::TCleaningStep& step : steps_) {
    // Skipped in both series, so the markers stay on the line and the line runs straight to the
    // next step that has a Tm. The table keeps the row: 10 steps of which 2 have no Tm give 8
    // points and 10 rows.
    if (!step.peak.Tm) continue;  // no peak left to show
    line->AddXY(step.Tstop, *step.peak.Tm);
    points->AddXY(step.Tstop, *step.peak.Tm);
  }
  // The chart draws no axis titles on screen: labels beside and under it say what and in what.
  auto* yTitle = new QLabel(QStringLiteral("Tm (K)"), panel);
  auto* xTitle = new QLabel(QStringLiteral("Tstop (K)"), panel);
  xTitle->setAlignment(Qt::AlignHCenter);
  // The x label shares column 1 with the chart, which centres it under the chart and not under the
  // whole panel.
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(yTitle, 0, 0, Qt::AlignVCenter);
  grid->addWidget(Chart, 0, 1);
  grid->addWidget(xTitle, 1, 1);
  return panel;
}

void TCleaningDialog::FillTable() {
  Table->setRowCount(int(steps_.size()));
  for (int row = 0; row < int(steps_.size()); ++row) {
    const kinetics::TCleaningStep& step = steps_[std::size_t(row)];
    // The same tab and decimal separator that TableText passes on, so cells and copied text follow
    // one style.
    const report::TTextStyle style{'\t', separator_};
    // The order must match the header labels set in the constructor. A further column would need a
    // header, a text here, and a new count both in the loop and where the table is created.
    const std::string texts[] = {
        report::Number(step.Tstop, style), report::Number(step.peak.Tm, style),
        report::Number(step.peak.Im, style), report::Number(step.peak.ERise, style)};
    for (int column = 0; column < 4; ++column)
      Table->setItem(row, column, new QTableWidgetItem(QString::fromStdString(texts[column])));
  }
}

QString TCleaningDialog::TableText() const {
  // Goes back to the steps, so selection and column widths in the grid have no effect on what is
  // copied.
  return QString::fromStdString(report::CleaningTable(steps_, {'\t', separator_}));
}
