/*
 * Builds three dialogs on top of what kinetics computed: a table of peak figures by curve, the
 * choices made before a fit, and the result of that fit. The constructors do nearly all the work,
 * creating widgets with the dialog as parent so that Qt deletes them with it. The table cells are
 * filled once from the arguments and do not follow later changes. In the options dialog control
 * also runs back: the constructor writes the initial choices into the boxes, Applied reads them
 * out, and accept uses Applied as its check before closing.
 */
#include "analysis/tanalysisdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string_view>

#include "analysis/fitchoices.h"
#include "rtl/convert.h"
#include "tsc/inputs.h"
#include "widgets/tapplication.h"

namespace {

// What each figure is called in the dialog, by its name in kinetics::kFigureFields.
struct TFigureName {
  // Compared with the name of a TFigureField by FigureLabel, so the spelling must match exactly.
  std::string_view name;
  const char* label;
};
// The order here does not matter, since FigureLabel searches by name; the rows follow
// kinetics::kFigureFields. A figure without an entry still gets its row, labelled with its raw
// name.
constexpr TFigureName kFigureNames[] = {
    {"Tm", "ピーク温度 Tm"},
    {"Im", "ピーク電流 Im"},
    {"T1", "半値温度 T1 (低温側)"},
    {"T2", "半値温度 T2 (高温側)"},
    {"FWHM", "半値幅 FWHM"},
    {"mu_g", "対称因子 μg"},
    {"E_tau", "Chen の Eτ"},
    {"E_delta", "Chen の Eδ"},
    {"E_omega", "Chen の Eω"},
    {"E_rise", "初期立ち上がり法の E"},
    {"Q", "放出電荷 Q"},
    {"carriers", "放出キャリア数 Q/q"},
};

// A string_view need not end in a zero byte, so the length is passed along. It counts bytes, not
// characters: "μg" is 3 bytes of UTF-8 and becomes 2 QChars.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a cell shows for a figure that cannot be formed.
QString Missing(const std::string& reason) {
  return QStringLiteral("なし (") + QString::fromStdString(reason) + u')';
}

}  // namespace

QString TPeakAnalysisDialog::FigureLabel(const kinetics::TFigureField& field) {
  // The raw name is the fallback that stays when the loop finds no entry.
  QString label = Utf8(field.name);
  for (const TFigureName& name : kFigureNames)
    if (name.name == field.name) label = QString::fromUtf8(name.label);
  // A figure without a unit gets no empty parentheses.
  if (!field.unit.empty()) label += QStringLiteral(" (") + Utf8(field.unit) + u')';
  return label;
}

QString TPeakAnalysisDialog::FigureText(const kinetics::TFigure& figure,
                                        const std::string& separator) {
  // The value is optional and is tested before it is read; without one, the reason stored beside
  // it becomes the text.
  if (figure.value) return QString::fromStdString(rtl::FloatToStrShort(*figure.value, separator));
  return Missing(figure.missing);
}

TPeakAnalysisDialog::TPeakAnalysisDialog(const std::vector<TAnalysisColumn>& columns,
                                         const std::string& separator, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("ピーク解析"));
  setObjectName(QStringLiteral("PeakAnalysisDialog"));

  Grid = new QTableWidget(int(kinetics::kFigureFields.size()), int(columns.size()), this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList rowLabels;
  // Row r is field r of kFigureFields, both here and in the loop that fills the cells. The two
  // must go on walking the same array, or labels and values part.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields)
    rowLabels << FigureLabel(field);
  Grid->setVerticalHeaderLabels(rowLabels);
  QStringList columnTitles;
  for (const TAnalysisColumn& column : columns) columnTitles << column.title;
  Grid->setHorizontalHeaderLabels(columnTitles);

  for (int c = 0; c < int(columns.size()); ++c) {
    const auto& figures = columns[std::size_t(c)].figures;
    for (int r = 0; r < int(kinetics::kFigureFields.size()); ++r) {
      QString text;
      // get_if gives null when the column holds a reason instead of an analysis, so the else
      // branch can take the string without a further test.
      if (const auto* analysis = std::get_if<kinetics::TPeakAnalysis>(&figures)) {
        // The field holds a pointer to a member of TPeakAnalysis, so one expression reads
        // whichever figure belongs to row r.
        text = FigureText(analysis->*(kinetics::kFigureFields[std::size_t(r)].member), separator);
      } else {
        // A curve without an analysis repeats its reason in every row of its column.
        text = Missing(std::get<std::string>(figures));
      }
      auto* item = new QTableWidgetItem(text);
      // The tooltip repeats the text, so a long reason can be read even where the column runs out
      // of the window.
      item->setToolTip(text);
      // The table takes ownership of the item.
      Grid->setItem(r, c, item);
    }
  }
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Grid->resizeColumnsToContents();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  CloseButton = buttons->button(QDialogButtonBox::Close);
  CloseButton->setText(QStringLiteral("閉じる"));
  // Close has the reject role in a QDialogButtonBox, so its click arrives as rejected and there is
  // no accepted to connect.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid);
  layout->addWidget(buttons);
  resize(720, 440);
}

TFitOptionsDialog::TFitOptionsDialog(const kinetics::TFitOptions& initial, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("測定データへの当てはめ"));
  setObjectName(QStringLiteral("FitOptionsDialog"));
  Weighting = ChoiceBox(kWeightingChoices, "Weighting", this);
  Choose(Weighting, initial.weighting);
  Background = ChoiceBox(kBackgroundChoices, "Background", this);
  Choose(Background, initial.background);
  ArbitraryUnits = new QCheckBox(QStringLiteral("任意単位 (Nt を求めない)"), this);
  ArbitraryUnits->setObjectName(QStringLiteral("ArbitraryUnits"));
  ArbitraryUnits->setChecked(initial.arbitraryUnits);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  OkButton = buttons->button(QDialogButtonBox::Ok);
  OkButton->setText(QStringLiteral("ファイルを選ぶ…"));
  CancelButton = buttons->button(QDialogButtonBox::Cancel);
  CancelButton->setText(QStringLiteral("キャンセル"));
  // Leads to the override below, which may refuse to close.
  connect(buttons, &QDialogButtonBox::accepted, this, &TFitOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("重み"), Weighting);
  form->addRow(QStringLiteral("バックグラウンド"), Background);
  form->addRow(QString(), ArbitraryUnits);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Takes the options by value and overwrites three fields; whatever else the caller had set comes
// back unchanged.
kinetics::TFitOptions TFitOptionsDialog::Applied(kinetics::TFitOptions options) const {
  options.weighting = Chosen<kinetics::TFitWeighting>(Weighting);
  options.background = Chosen<kinetics::TBackground>(Background);
  options.arbitraryUnits = ArbitraryUnits->isChecked();
  // Runs on the values just read, before the return, so a refused pair of weights and units leaves
  // as an exception and the caller gets no options.
  CheckWeighting(options.weighting, options.arbitraryUnits);
  return options;
}

// The exception of Applied is shown by RunCommand and does not reach this method, so the flag
// carries the outcome: it turns true only when Applied has returned.
void TFitOptionsDialog::accept() {
  bool valid = false;
  TApplication::RunCommand([this, &valid] {
    // Called for its check alone; the options it returns are dropped, so default ones do as input.
    Applied({});
    valid = true;
  });
  if (valid) QDialog::accept();
}

TFitResultDialog::TFitResultDialog(const kinetics::TFitResult& fit, bool arbitraryUnits,
                                   const QString& fileNote, const std::string& separator,
                                   QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("測定データへの当てはめ"));
  setObjectName(QStringLiteral("FitResultDialog"));
  // Creates Grid, which the layout below adds; it has to run before that.
  FillGrid(fit, arbitraryUnits, separator);

  auto* buttons = new QDialogButtonBox(this);
  ApplyButton = buttons->addButton(QStringLiteral("入力欄に反映"), QDialogButtonBox::AcceptRole);
  ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
  CloseButton = buttons->addButton(QDialogButtonBox::Close);
  CloseButton->setText(QStringLiteral("閉じる"));
  // The signal goes out before accept, so directly connected receivers run while the dialog is
  // still open.
  connect(ApplyButton, &QPushButton::clicked, this, [this] {
    emit ApplyRequested();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // Without a note the label is not created and FileNote stays null; the same holds for Warning
  // below. Code that reads either must test the pointer.
  if (!fileNote.isEmpty()) {
    FileNote = new QLabel(fileNote, this);
    FileNote->setObjectName(QStringLiteral("FileNote"));
    FileNote->setWordWrap(true);
    layout->addWidget(FileNote);
  }
  if (fit.quality.residualWaves) {
    Warning = new QLabel(QStringLiteral("この曲線は 1 つのピークには見えません (残差が長い波を"
                                        "描いています)。解析 → ピーク分離… を試してください。"),
                         this);
    Warning->setObjectName(QStringLiteral("Warning"));
    Warning->setWordWrap(true);
    layout->addWidget(Warning);
  }
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);
  ShowVerdict(*Verdict, fit.quality);
  layout->addWidget(Verdict);
  layout->addWidget(Grid);
  layout->addWidget(buttons);
  resize(560, 320);
}

// Collects labels and values in two lists that must grow in step: entry r of both makes row r.
// With three parameters the table has 3 + 4 = 7 rows.
void TFitResultDialog::FillGrid(const kinetics::TFitResult& fit, bool arbitraryUnits,
                                const std::string& separator) {
  // Counts keep every digit; measured figures are read in six.
  const auto text = [&separator](double value) {
    return QString::fromStdString(rtl::FloatToStr(value, separator));
  };
  // Each parameter under the label and unit of its input field, rounded to its standard error;
  // Vt, fitted as a logarithm, as a factor when its error is large.
  QStringList labels;
  QStringList values;
  for (const kinetics::TFitParameter& parameter : fit.parameters) {
    // Null when no input field has this name; the row then shows the raw name, and the value is
    // written with an empty unit.
    const tsc::TTscInput* input = tsc::FindInput(parameter.name);
    const std::string_view name = parameter.name;
    labels << (input != nullptr
                   ? Utf8(input->label) + QStringLiteral(" (") + Utf8(input->unit) + u')'
                   : QString::fromUtf8(parameter.name));
    // The row stays in place with a dash, so the table keeps its shape whether or not Nt is known.
    if (name == "Nt" && arbitraryUnits) {
      values << QStringLiteral("-");
    } else if (name == "Vt") {
      // The third argument is the relative error: 1e12 with a standard error of 2e11 gives 0.2,
      // which to first order is also the error of its natural logarithm.
      values << FrequencyText(parameter.value, parameter.stdError,
                              parameter.stdError / parameter.value, separator);
    } else {
      values << QString::fromStdString(
          rtl::ValueWithError(parameter.value, parameter.stdError,
                              input != nullptr ? input->unit : std::string_view(), separator));
    }
  }
  // These four labels and the four values that follow must keep the same order.
  labels << QStringLiteral("残差 RMS") << QStringLiteral("点数") << QStringLiteral("反復回数")
         << QStringLiteral("収束");
  values << QString::fromStdString(rtl::FloatToStrShort(fit.rms, separator))
         << text(double(fit.points)) << text(double(fit.iterations))
         << (fit.Converged()
                 ? QStringLiteral("はい")
                 : QStringLiteral("いいえ (") + Utf8(kinetics::FitOutcomeName(fit.outcome)) + u')');

  // Sized by the labels, while the loop below fills by the values; equal lists leave no row empty.
  Grid = new QTableWidget(int(labels.size()), 1, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setVerticalHeaderLabels(labels);
  Grid->setHorizontalHeaderLabels({QStringLiteral("当てはめた値 ± 標準誤差")});
  for (int r = 0; r < int(values.size()); ++r) Grid->setItem(r, 0, new QTableWidgetItem(values[r]));
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}
