#include "analysis/tdeconvolutiondialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/fitchoices.h"
#include "kinetics/fit.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"

namespace {

// The choices of the dialog's own combo boxes, in the order they are listed, with what each sets.
constexpr TChoice<kinetics::TOrder> kOrders[] = {
    {"一次", kinetics::TOrder::First},
    {"二次", kinetics::TOrder::Second},
    {"一般", kinetics::TOrder::General},
};
constexpr TChoice<bool> kUnits[] = {{"A", false}, {"任意単位", true}};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A figure without a standard error, with six significant digits and its unit.
QString Rounded(double value, std::string_view unit, const std::string& separator) {
  std::string text = rtl::FloatToStr(rtl::RoundSignificant(value, 6), separator);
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

// The start temperatures typed, separated by spaces or ";". Throws EConvertError for one that is
// not a number, rtl::Exception for more than the chart draws or one typed twice.
std::vector<double> ReadTemperatures(const QString& text, const std::string& separator) {
  static const QRegularExpression kGaps(QStringLiteral("[\\s;]+"));
  std::vector<double> temperatures;
  for (const QString& part : text.split(kGaps, Qt::SkipEmptyParts))
    temperatures.push_back(rtl::StrToFloat(part.toStdString(), separator));
  // Each start is a component, and the chart has a colour for kMaxComponents of them.
  if (temperatures.size() > static_cast<std::size_t>(kinetics::kMaxComponents))
    throw rtl::Exception("開始温度は " + std::to_string(kinetics::kMaxComponents) +
                         " 個までです: " + std::to_string(temperatures.size()) + " 個あります");
  std::vector<double> sorted = temperatures;
  std::sort(sorted.begin(), sorted.end());
  if (const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
      repeated != sorted.end())
    throw rtl::Exception("開始温度 " + rtl::FloatToStr(*repeated, separator) +
                         " K が 2 回以上あります (温度は 1 成分に 1 つです)");
  return temperatures;
}

// A small square of the component's colour, as its curve has on the chart.
QIcon Swatch(std::size_t component) {
  QPixmap swatch(12, 12);
  swatch.fill(ComponentColour(component));
  return QIcon(swatch);
}

QTableWidget* ReadOnlyTable(const char* name, QWidget* parent) {
  auto* table = new QTableWidget(parent);
  table->setObjectName(QString::fromLatin1(name));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  return table;
}

// The unit of the curve's currents as the result shows it.
std::string CurrentUnit(bool arbitraryUnits) { return arbitraryUnits ? "任意単位" : "A"; }

// The unit of a background parameter by its name.
std::string ParameterUnit(const std::string& name, bool arbitraryUnits) {
  if (name == "Ea") return "eV";
  if (name == "c1") return CurrentUnit(arbitraryUnits) + "/K";
  return CurrentUnit(arbitraryUnits);
}

}  // namespace

TDeconvolutionDialog::TDeconvolutionDialog(std::vector<data::TCurvePoint> points,
                                           const QString& betaText, const QString& areaText,
                                           std::string separator, QWidget* parent)
    : QDialog(parent), points_(std::move(points)), separator_(std::move(separator)) {
  setWindowTitle(QStringLiteral("ピーク分離"));
  setObjectName(QStringLiteral("DeconvolutionDialog"));
  CreateOptionControls();
  Beta->setText(betaText);
  Area->setText(areaText);
  CreateResultViews();
  CreateButtons();
  LayOut();
  SetRunning(false);
  connect(&watcher_, &QFutureWatcher<TOutcome>::finished, this, [this] { RunEnded(); });
}

TDeconvolutionDialog::~TDeconvolutionDialog() {
  if (!running_) return;
  stop_->store(true);
  watcher_.waitForFinished();
}

void TDeconvolutionDialog::CreateOptionControls() {
  Peaks = new QComboBox(this);
  Peaks->setObjectName(QStringLiteral("Peaks"));
  // Each item carries its count of components; 自動 none.
  Peaks->addItem(QStringLiteral("自動"), QVariant());
  for (int k = 1; k <= kinetics::kMaxComponents; ++k)
    Peaks->addItem(Text(std::to_string(k)), QVariant(k));
  PeakAt = new QLineEdit(this);
  PeakAt->setObjectName(QStringLiteral("PeakAt"));
  PeakAt->setPlaceholderText(QStringLiteral("自動 (例: 330 390 440)"));
  Order = ChoiceBox(kOrders, "Order", this);
  Background = ChoiceBox(kBackgroundChoices, "Background", this);
  Weighting = ChoiceBox(kWeightingChoices, "Weighting", this);
  Units = ChoiceBox(kUnits, "Units", this);
  Beta = new QLineEdit(this);
  Beta->setObjectName(QStringLiteral("Beta"));
  Area = new QLineEdit(this);
  Area->setObjectName(QStringLiteral("Area"));
}

void TDeconvolutionDialog::CreateResultViews() {
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setTextVisible(false);
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);
  Grid = ReadOnlyTable("Grid", this);
  Summary = ReadOnlyTable("Summary", this);
  Summary->setColumnCount(1);
  Summary->horizontalHeader()->hide();
  Summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void TDeconvolutionDialog::CreateButtons() {
  const auto button = [this](const char* text, const char* name) {
    auto* created = new QPushButton(QString::fromUtf8(text), this);
    created->setObjectName(QString::fromLatin1(name));
    created->setAutoDefault(false);
    return created;
  };
  RunButton = button("実行", "RunButton");
  RunButton->setDefault(true);
  StopButton = button("中止", "StopButton");
  CopyButton = button("表をコピー", "CopyButton");
  ApplyButton = button("入力欄に反映", "ApplyButton");
  CloseButton = button("閉じる", "CloseButton");
  // Each command runs through the application object, which shows what it throws.
  connect(RunButton, &QPushButton::clicked, this,
          [this] { TApplication::RunCommand([this] { Start(); }); });
  connect(StopButton, &QPushButton::clicked, this, [this] { Stop(); });
  connect(CopyButton, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(TableText()); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] {
    const int row = Grid->currentRow();
    if (result_ && row >= 0 && row < int(result_->components.size()))
      emit ApplyRequested(result_->components[std::size_t(row)]);
  });
  connect(CloseButton, &QPushButton::clicked, this, &TDeconvolutionDialog::reject);
}

void TDeconvolutionDialog::LayOut() {
  auto* options = new QGridLayout;
  const auto add = [this, options](int row, int column, const char* label, QWidget* field) {
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setBuddy(field);
    options->addWidget(caption, row, column * 2);
    options->addWidget(field, row, column * 2 + 1);
  };
  add(0, 0, "成分数", Peaks);
  add(0, 1, "開始温度 (K)", PeakAt);
  add(1, 0, "反応次数", Order);
  add(1, 1, "バックグラウンド", Background);
  add(2, 0, "重み", Weighting);
  add(2, 1, "単位", Units);
  add(3, 0, "昇温速度 (K/min)", Beta);
  add(3, 1, "s (mm2)", Area);

  auto* progress = new QHBoxLayout;
  progress->addWidget(Progress, 1);
  progress->addWidget(Status, 2);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {RunButton, StopButton}) buttons->addWidget(button);
  buttons->addStretch();
  for (QPushButton* button : {CopyButton, ApplyButton, CloseButton}) buttons->addWidget(button);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(options);
  layout->addLayout(progress);
  layout->addWidget(Verdict);
  layout->addWidget(Grid, 3);
  layout->addWidget(Summary, 2);
  layout->addLayout(buttons);
  resize(820, 620);
}

kinetics::TDeconvolutionOptions TDeconvolutionDialog::Options() const {
  kinetics::TDeconvolutionOptions options;
  // The window labels the heating rate in K/min; the deconvolution reads K/s.
  options.beta = kinetics::KelvinPerSecond(rtl::StrToFloat(Beta->text().toStdString(), separator_));
  options.decimalSeparator = separator_;
  options.s = rtl::StrToFloat(Area->text().toStdString(), separator_);
  if (const QVariant count = Peaks->currentData(); count.isValid()) options.peaks = count.toInt();
  options.peakAt = ReadTemperatures(PeakAt->text(), separator_);
  options.model.order = Chosen<kinetics::TOrder>(Order);
  options.background = Chosen<kinetics::TBackground>(Background);
  options.weighting = Chosen<kinetics::TFitWeighting>(Weighting);
  options.arbitraryUnits = Chosen<bool>(Units);
  CheckWeighting(options.weighting, options.arbitraryUnits);
  return options;
}

void TDeconvolutionDialog::Start() {
  if (running_) return;
  kinetics::TDeconvolutionOptions options = Options();
  stop_ = std::make_shared<std::atomic<bool>>(false);
  options.cancelRequested = [stop = stop_, asked = Asked] {
    if (asked) asked();
    return stop->load();
  };
  runOptions_ = options;
  closeWhenStopped_ = false;
  SetRunning(true);
  // The worker owns copies of the points and options: nothing it reads changes under it.
  watcher_.setFuture(QtConcurrent::run([points = points_, options] {
    TOutcome outcome;
    try {
      outcome.result = kinetics::Deconvolve(points, options);
      outcome.curves = report::DeconvolutionCurves(*outcome.result, points);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    return outcome;
  }));
}

void TDeconvolutionDialog::Stop() {
  if (!running_) return;
  stop_->store(true);
  StopButton->setEnabled(false);
  Status->setText(QStringLiteral("中止しています…"));
}

void TDeconvolutionDialog::reject() {
  if (running_) {
    closeWhenStopped_ = true;
    Stop();
    return;
  }
  QDialog::reject();
}

void TDeconvolutionDialog::SetRunning(bool running) {
  running_ = running;
  // A range of 0–0 makes the bar a busy indicator: the deconvolution cannot tell how far it is.
  Progress->setRange(0, running ? 0 : 1);
  Progress->setValue(0);
  for (QWidget* control : std::initializer_list<QWidget*>{Peaks, PeakAt, Order, Background,
                                                          Weighting, Units, Beta, Area, RunButton})
    control->setEnabled(!running);
  StopButton->setEnabled(running);
  CopyButton->setEnabled(!running && result_.has_value());
  ApplyButton->setEnabled(!running && result_.has_value());
  if (running) Status->setText(QStringLiteral("計算中…"));
}

void TDeconvolutionDialog::RunEnded() {
  const TOutcome outcome = watcher_.result();
  // A stop asked for wins even over a result that arrived meanwhile: the user asked for nothing
  // to change.
  const bool stopped = stop_->load();
  SetRunning(false);
  if (stopped) {
    Status->setText(QStringLiteral("中止しました"));
    if (closeWhenStopped_) QDialog::reject();
    return;
  }
  Status->clear();
  TApplication::RunCommand([this, &outcome] { TakeOutcome(outcome); });
}

void TDeconvolutionDialog::TakeOutcome(const TOutcome& outcome) {
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if (!outcome.result->Converged()) throw kinetics::EFitNotConverged(outcome.result->outcome);
  ShowResult(*outcome.result, runOptions_, outcome.curves);
  emit Finished();
}

void TDeconvolutionDialog::ShowResult(const kinetics::TDeconvolution& result,
                                      const kinetics::TDeconvolutionOptions& options,
                                      const report::TDeconvolutionCurves& curves) {
  result_ = result;
  curves_ = curves;
  resultOptions_ = options;
  resultOptions_.cancelRequested = nullptr;
  ShowVerdict(*Verdict, result_->quality);
  ShowComponents();
  ShowSummary();
  SetRunning(false);
  Status->setText(QStringLiteral("収束しました: ") +
                  Text(std::to_string(result_->components.size())) + QStringLiteral(" 成分") +
                  ConvergedCaution(result_->quality));
}

void TDeconvolutionDialog::ShowComponents() {
  const bool arbitrary = resultOptions_.arbitraryUnits;
  const bool general = resultOptions_.model.order == kinetics::TOrder::General;
  const std::string current = CurrentUnit(arbitrary);
  Grid->clear();
  Grid->setColumnCount(6);
  Grid->setRowCount(int(result_->components.size()));
  Grid->setHorizontalHeaderLabels({QStringLiteral("Tm"), QStringLiteral("Im"), QStringLiteral("Et"),
                                   QStringLiteral("Vt"), QStringLiteral("b"),
                                   arbitrary ? QStringLiteral("面積") : QStringLiteral("Nt")});
  for (std::size_t k = 0; k < result_->components.size(); ++k) {
    const kinetics::TComponent& c = result_->components[k];
    const QStringList cells = {
        Measured(c.Tm, c.TmError, "K", separator_),
        Measured(c.Im, c.ImError, current, separator_),
        Text(rtl::ValueWithError(c.Et, c.EtError, "eV", separator_)),
        FrequencyText(c.Vt, c.VtError, c.logVtError, separator_),
        general ? Text(rtl::ValueWithError(c.b, c.bError, "", separator_))
                : Rounded(c.b, "", separator_),
        arbitrary ? Measured(c.area, c.areaError, current + "·K", separator_)
                  : Text(rtl::ValueWithError(c.Nt, c.NtError, "cm-2", separator_))};
    auto* header = new QTableWidgetItem(Swatch(k), Text(std::to_string(k + 1)));
    Grid->setVerticalHeaderItem(int(k), header);
    for (int column = 0; column < cells.size(); ++column)
      Grid->setItem(int(k), column, new QTableWidgetItem(cells[column]));
  }
  Grid->resizeColumnsToContents();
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
  labels << QStringLiteral("FOM") << QStringLiteral("残差 RMS") << QStringLiteral("点数")
         << QStringLiteral("反復回数") << QStringLiteral("収束");
  values << Rounded(fit.fom, "%", separator_) << Rounded(fit.rms, "", separator_)
         << Text(std::to_string(fit.points)) << Text(std::to_string(fit.iterations))
         << (fit.Converged() ? QStringLiteral("はい")
                             : QStringLiteral("いいえ (") +
                                   Text(std::string(kinetics::FitOutcomeName(fit.outcome))) + u')');
  Summary->clear();
  Summary->setRowCount(int(labels.size()));
  Summary->setVerticalHeaderLabels(labels);
  for (int r = 0; r < values.size(); ++r) Summary->setItem(r, 0, new QTableWidgetItem(values[r]));
}

QString TDeconvolutionDialog::TableText() const {
  if (!result_) return {};
  return Text(report::DeconvolutionTable(*result_, resultOptions_, {'\t', separator_}));
}
