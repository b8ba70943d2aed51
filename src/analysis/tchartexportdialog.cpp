/*
 * Asks how a chart is to be saved as a picture, checks and remembers the answers, and starts the
 * export. SaveChartPicture drives the path: stored choices, completed by the chart's defaults,
 * fill the dialog; once it is accepted they are read back, stored and passed with the chosen file
 * to ExportChart. Options is where field text becomes checked values; accept calls it to decide
 * whether to close, and SaveChartPicture calls it again for the result. Two constant tables link
 * combo box rows, enum values and settings words for building, reading, loading and saving.
 */
#include "analysis/tchartexportdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/tapplication.h"
#include "widgets/tfiledialog.h"

namespace {

// A choice of a combo box with the value it stands for and the word the settings keep.
template <typename TValue>
struct TChoice {
  const char* label;
  TValue value;
  // Written to the settings, so a changed word makes choices stored earlier unknown, and they load
  // as the fallback. The label can change without that effect.
  const char* key;
};
// The position in the table is also the row in the combo box, and the first entry is what Chosen
// returns when nothing is selected.
constexpr TChoice<TChartStyle> kStyleChoices[] = {
    {"画面", TChartStyle::Screen, "screen"},
    {"レポート", TChartStyle::Report, "report"},
};
constexpr TChoice<TChartLanguage> kLanguageChoices[] = {
    {"日本語", TChartLanguage::Japanese, "ja"},
    {"English", TChartLanguage::English, "en"},
};

// N is deduced from the array, so the loops cover exactly its entries. Item i of the box is
// choices[i], which Chosen depends on; sorting or inserting items afterwards would break that
// link.
template <typename TValue, std::size_t N>
QComboBox* ChoiceBox(const TChoice<TValue> (&choices)[N], TValue selected, const char* name,
                     QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  for (const TChoice<TValue>& choice : choices) box->addItem(QString::fromUtf8(choice.label));
  for (std::size_t i = 0; i < N; ++i)
    if (choices[i].value == selected) box->setCurrentIndex(int(i));
  return box;
}

template <typename TValue, std::size_t N>
TValue Chosen(const TChoice<TValue> (&choices)[N], const QComboBox* box) {
  // currentIndex is -1 when no item is selected. Without the max, the cast to size_t would turn
  // that into a huge index.
  return choices[std::size_t(std::max(box->currentIndex(), 0))].value;
}

// The value a settings word stands for; fallback for a word of none.
template <typename TValue, std::size_t N>
TValue FromKey(const TChoice<TValue> (&choices)[N], const QString& key, TValue fallback) {
  for (const TChoice<TValue>& choice : choices)
    if (key == QLatin1String(choice.key)) return choice.value;
  return fallback;
}

template <typename TValue, std::size_t N>
QString ToKey(const TChoice<TValue> (&choices)[N], TValue value) {
  for (const TChoice<TValue>& choice : choices)
    if (choice.value == value) return QLatin1String(choice.key);
  return {};
}

// A remembered number, or fallback when it is missing or not a number.
double SettingsNumber(const QSettings& settings, const QString& key, double fallback) {
  bool valid = false;
  const double value = settings.value(key).toDouble(&valid);
  return valid && std::isfinite(value) ? value : fallback;
}

}  // namespace

// The separator is moved into separator_ in the initializer list, so the body must use the member
// and not the parameter.
TChartExportDialog::TChartExportDialog(const TChartExport& initial, std::string separator,
                                       QWidget* parent)
    : QDialog(parent), separator_(std::move(separator)) {
  setWindowTitle(QStringLiteral("グラフを画像で保存"));
  setObjectName(QStringLiteral("ChartExportDialog"));
  // Gives each field an object name and the dialog as parent, which deletes it.
  const auto edit = [this](const std::string& text, const char* name) {
    auto* field = new QLineEdit(QString::fromStdString(text), this);
    field->setObjectName(QLatin1String(name));
    return field;
  };
  WidthEdit = edit(rtl::FloatToStrShort(initial.widthMm, separator_), "ExportWidth");
  HeightEdit = edit(rtl::FloatToStrShort(initial.heightMm, separator_), "ExportHeight");
  DpiEdit = edit(rtl::FloatToStr(initial.dpi, separator_), "ExportDpi");
  StyleBox = ChoiceBox(kStyleChoices, initial.style, "ExportStyle", this);
  LanguageBox = ChoiceBox(kLanguageChoices, initial.language, "ExportLanguage", this);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("幅 (mm)"), WidthEdit);
  fields->addRow(QStringLiteral("高さ (mm)"), HeightEdit);
  fields->addRow(QStringLiteral("解像度 (dpi, PNG)"), DpiEdit);
  fields->addRow(QStringLiteral("体裁"), StyleBox);
  fields->addRow(QStringLiteral("軸ラベルの言語"), LanguageBox);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存先を選ぶ…"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TChartExportDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TChartExportDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

TChartExport TChartExportDialog::Options() const {
  const auto read = [this](const QLineEdit* field) {
    // Throws on text that is not a number. The fields are read in the order width, height,
    // resolution, so the first unreadable one is reported.
    return rtl::StrToFloat(field->text().toStdString(), separator_);
  };
  TChartExport options;
  options.widthMm = read(WidthEdit);
  options.heightMm = read(HeightEdit);
  const double dpi = read(DpiEdit);
  // Tested while still a double, because the cast to int would silently cut 300.5 to 300; here
  // round gives 301, the two differ and the value is refused. Both limits are themselves allowed.
  if (dpi != std::round(dpi) || dpi < kMinChartDpi || dpi > kMaxChartDpi)
    throw rtl::Exception("解像度は " + rtl::FloatToStr(kMinChartDpi, separator_) + " dpi 以上 " +
                         rtl::FloatToStr(kMaxChartDpi, separator_) +
                         " dpi 以下の整数にしてください");
  options.dpi = int(dpi);
  options.style = Chosen(kStyleChoices, StyleBox);
  options.language = Chosen(kLanguageChoices, LanguageBox);
  // Judges the choices as a whole after all of them are set. LoadChartExport applies the same test
  // to stored ones.
  if (const std::optional<std::string> fault = ChartExportFault(options))
    throw rtl::Exception(*fault);
  return options;
}

void TChartExportDialog::accept() {
  TApplication::RunCommand([this] {
    // Called for its exceptions alone. A throw skips QDialog::accept, so the dialog stays open
    // with the text as typed.
    Options();
    QDialog::accept();
  });
}

TChartExport LoadChartExport(const TChartExport& fallback) {
  // A default-constructed QSettings uses the organization and application names set on
  // QCoreApplication.
  const QSettings settings;
  // Gaps are filled one by one from fallback, but the final check is on the whole set: one that
  // fails is replaced entirely, including its acceptable parts.
  TChartExport options;
  options.widthMm = SettingsNumber(settings, QStringLiteral("export/widthMm"), fallback.widthMm);
  options.heightMm = SettingsNumber(settings, QStringLiteral("export/heightMm"), fallback.heightMm);
  options.dpi = int(SettingsNumber(settings, QStringLiteral("export/dpi"), fallback.dpi));
  options.style = FromKey(kStyleChoices, settings.value(QStringLiteral("export/style")).toString(),
                          fallback.style);
  options.language =
      FromKey(kLanguageChoices, settings.value(QStringLiteral("export/language")).toString(),
              fallback.language);
  // Remembered choices the pictures no longer accept (edited by hand) give way to the fallback.
  return ChartExportFault(options) ? fallback : options;
}

void SaveChartExport(const TChartExport& options) {
  QSettings settings;
  settings.setValue(QStringLiteral("export/widthMm"), options.widthMm);
  settings.setValue(QStringLiteral("export/heightMm"), options.heightMm);
  settings.setValue(QStringLiteral("export/dpi"), options.dpi);
  // Stored as a word and not as the enum's number, so reordering the enum leaves remembered
  // choices valid.
  settings.setValue(QStringLiteral("export/style"), ToKey(kStyleChoices, options.style));
  settings.setValue(QStringLiteral("export/language"), ToKey(kLanguageChoices, options.language));
}

void SaveChartPicture(TChart& chart, bool arbitraryUnits, TFileDialog& fileDialog,
                      const std::function<void(TChartExportDialog&)>& show, QWidget* parent) {
  // The chart's defaults serve only as the fallback, so remembered choices win over them.
  TChartExportDialog dialog(LoadChartExport(DefaultChartExport(chart)), rtl::DecimalSeparator(),
                            parent);
  // Has to return after the user has finished, since the result is read straight away. If the
  // dialog was never run, result() is still 0, which equals Rejected, and nothing is saved.
  show(dialog);
  if (dialog.result() != QDialog::Accepted) return;
  // The closed dialog is a local that still exists, so its fields can be read here.
  const TChartExport options = dialog.Options();
  // Stored before the file is asked, so the choices are remembered even if the user then cancels
  // the file dialog.
  SaveChartExport(options);
  fileDialog.NameFilters = ChartFileTypes();
  const std::optional<QString> path = fileDialog.Execute();
  if (!path) return;
  ExportChart(chart, arbitraryUnits, options, *path);
}
