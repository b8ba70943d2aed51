/*
 * Runs the window that separates measured curves into peaks. Start gathers the controls into a
 * TRun through RunInput, Launch hands a copy to a worker thread, and the watcher's finished signal
 * brings the outcome back to RunEnded and TakeOutcome, which replace the shown result and redraw.
 * The window's members are used from its own thread; the worker shares just the atomic stop flag
 * and the Asked callback. The result, its fitted points and its curves belong to the curve list
 * they were computed from, so adding, removing or replacing a curve forgets them. SetRunning
 * brings the buttons and fields back in line after such changes.
 */
#include "analysis/tdeconvolutiondialog.h"

#include <QCheckBox>
#include <QDataStream>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "analysis/analysischart.h"
#include "analysis/chartcurves.h"
#include "analysis/chartexport.h"
#include "analysis/fitchoices.h"
#include "analysis/tchartexportdialog.h"
#include "data/textfile.h"
#include "fittext/fittext.h"
#include "kinetics/fit.h"
#include "kinetics/noise.h"
#include "report/fitfields.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"
#include "widgets/tchart.h"

namespace {

// The bar beside the status: empty (0 of 1) until a run makes it busy.
QProgressBar* NewProgressBar(QWidget* parent) {
  // Called at construction and again by SetRunning whenever a busy bar is replaced, so whatever a
  // bar needs has to be set here and not at the first call alone.
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QStringLiteral("Progress"));
  bar->setTextVisible(false);
  bar->setRange(0, 1);
  bar->setValue(0);
  return bar;
}

// The choices of the dialog's own combo boxes, in the order they are listed, with what each sets.
constexpr TChoice<kinetics::TOrder> kOrders[] = {
    {"一次", kinetics::TOrder::First},
    {"二次", kinetics::TOrder::Second},
    {"一般", kinetics::TOrder::General},
};
// The bool is the value of arbitraryUnits in the options, read back with Chosen<bool>.
constexpr TChoice<bool> kUnits[] = {{"A", false}, {"任意単位", true}};

// Why a fit in arbitrary units gives the main window no trap: its areas are no Nt, and a Run of
// them would not reach the measured current.
constexpr const char* kApplyInArbitraryUnits =
    "任意単位の当てはめは入力欄に反映できません: 面積から Nt が決まらず、主画面の計算が測定の"
    "電流になりません (単位を A にして当てはめ直してください)";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Selects by whole rows, one at a time, because a row stands for one component or one figure. Grid
// loosens the edit triggers afterwards.
QTableWidget* ReadOnlyTable(const char* name, QWidget* parent) {
  auto* table = new QTableWidget(parent);
  table->setObjectName(QString::fromLatin1(name));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  return table;
}

// A figure a constraint may name, in the component table's column and the constraint's name.
struct TConstrainedColumn {
  int column;
  kinetics::TConstrained name;
};
// Tells Constraints which columns to search for a ticked check. A column not listed here is not
// looked at, even if its cells could be ticked.
constexpr TConstrainedColumn kConstrainedColumns[] = {
    {TDeconvolutionDialog::ColumnTm, kinetics::TConstrained::Tm},
    {TDeconvolutionDialog::ColumnEt, kinetics::TConstrained::Et},
    {TDeconvolutionDialog::ColumnVt, kinetics::TConstrained::Vt},
    {TDeconvolutionDialog::ColumnB, kinetics::TConstrained::Order},
};

}  // namespace

// The order of the calls matters. The widgets must exist before LayOut places them and
// LoadSettings fills them; AddCurveRow must come before SetRateCarried and ShowCurve, which read
// the first curve; SetRunning needs nearly every control. The finished signal is connected last,
// as no run can start before the constructor returns.
TDeconvolutionDialog::TDeconvolutionDialog(const QString& path, data::TReadCurve curve,
                                           const QString& betaText, const QString& areaText,
                                           std::string separator, QWidget* parent)
    : QDialog(parent),
      AddDialog(TFileDialog::TKind::Open, this),
      PictureDialog(TFileDialog::TKind::Save, this),
      CsvDialog(TFileDialog::TKind::Save, this),
      AnalysisSaveDialog(TFileDialog::TKind::Save, this),
      AnalysisOpenDialog(TFileDialog::TKind::Open, this),
      ShowChartExport([](TChartExportDialog& dialog) { dialog.exec(); }),
      separator_(std::move(separator)) {
  setWindowTitle(QStringLiteral("ピーク分離"));
  setObjectName(QStringLiteral("DeconvolutionDialog"));
  // A window of its own beside the main window, not a modal dialog over it.
  setModal(false);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  CreateOptionControls();
  CreateCurveList();
  CreateCharts();
  CreateResultViews();
  CreateButtons();
  LayOut();
  LoadSettings(areaText);
  // The rate is read here and not in LoadSettings, because its field is part of the curve's row
  // and does not exist until AddCurveRow makes it. The remembered rate wins over betaText.
  const QSettings settings;
  AddCurveRow(path, std::move(curve), settings.value("deconvolution/beta", betaText).toString(),
              settings.value("deconvolution/betaunit").toString());
  // The unit is judged from the data of this file and is not among the remembered settings.
  Choose(Units, AreCounts(curves_.front().points));
  SetRateCarried(true);
  ShowCurve(0);
  SetRunning(false);
  Status->setText(CelsiusFileNote(path, curves_.back().unit));
  connect(&watcher_, &QFutureWatcher<TOutcome>::finished, this, [this] { RunEnded(); });
}

// Asks a running worker to stop and waits for it, so that no calculation outlives its window. The
// wait lasts until the worker has noticed the flag and returned.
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
  // Item k must stay the choice of k components, with 自動 at index 0: PeaksFromStarts uses the
  // number of starts directly as an index.
  for (int k = 1; k <= kinetics::kMaxComponents; ++k)
    Peaks->addItem(Text(std::to_string(k)), QVariant(k));
  PeakAt = new QLineEdit(this);
  PeakAt->setObjectName(QStringLiteral("PeakAt"));
  PeakAt->setPlaceholderText(QStringLiteral("自動 (グラフをクリックしても置けます)"));
  Order = ChoiceBox(kOrders, "Order", this);
  Background = ChoiceBox(kBackgroundChoices, "Background", this);
  Weighting = ChoiceBox(kWeightingChoices, "Weighting", this);
  Units = ChoiceBox(kUnits, "Units", this);
  Area = new QLineEdit(this);
  Area->setObjectName(QStringLiteral("Area"));
  RangeLow = new QLineEdit(this);
  RangeLow->setObjectName(QStringLiteral("RangeLow"));
  RangeHigh = new QLineEdit(this);
  RangeHigh->setObjectName(QStringLiteral("RangeHigh"));
  // editingFinished comes when the field is left or Return is pressed, so a half-typed number such
  // as "3" on the way to "300" does not move the shaded range.
  for (QLineEdit* edge : {RangeLow, RangeHigh}) {
    edge->setPlaceholderText(QStringLiteral("全体"));
    connect(edge, &QLineEdit::editingFinished, this, [this] { RangeFromFields(); });
  }
  connect(PeakAt, &QLineEdit::editingFinished, this, [this] { StartsFromField(); });
}

void TDeconvolutionDialog::CreateCurveList() {
  // Column 0 holds a table item with the file name; columns 1 and 2 hold widgets, the rate field
  // and its unit box, which the table owns and deletes with their row.
  CurveList = new QTableWidget(0, 3, this);
  CurveList->setObjectName(QStringLiteral("CurveList"));
  CurveList->setHorizontalHeaderLabels(
      {QStringLiteral("ファイル"), QStringLiteral("昇温速度"), QStringLiteral("単位")});
  CurveList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  CurveList->setSelectionBehavior(QAbstractItemView::SelectRows);
  CurveList->setSelectionMode(QAbstractItemView::SingleSelection);
  CurveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // An emptied table reports row -1, which is ignored. The comparison with shown_ ends the circle
  // in which ShowCurve selects a row and the selection calls ShowCurve.
  connect(CurveList, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 0 && row != shown_) ShowCurve(row);
  });
  RateNote = new QLabel(this);
  RateNote->setObjectName(QStringLiteral("RateNote"));
  RateNote->setWordWrap(true);
  RateNote->hide();
  AddButton = new QPushButton(QStringLiteral("追加…"), this);
  AddButton->setObjectName(QStringLiteral("AddButton"));
  AddButton->setAutoDefault(false);
  RemoveButton = new QPushButton(QStringLiteral("削除"), this);
  RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
  RemoveButton->setAutoDefault(false);
  connect(AddButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      const std::optional<QString> path = AddDialog.Execute();
      if (!path) return;
      // The file is read before AddCurve is entered, so one that cannot be read leaves the list
      // and the result untouched. encodeName turns the path into the bytes the file system uses.
      AddCurve(*path, data::ReadCurveFileInHeaderUnit(QFile::encodeName(*path).toStdString()));
    });
  });
  // Without a current row the index is -1, which RemoveCurve ignores.
  connect(RemoveButton, &QPushButton::clicked, this,
          [this] { RemoveCurve(CurveList->currentRow()); });
}

// Creates all the series once, empty; DrawShown later clears, fills, shows and hides them. The
// handlers connected here carry changes made in the chart back to the text fields.
void TDeconvolutionDialog::CreateCharts() {
  Chart = new TAnalysisChart(this);
  Chart->setObjectName(QStringLiteral("AnalysisChart"));
  connect(Chart, &TAnalysisChart::StartsChanged, this, [this] { StartsFromChart(); });
  connect(Chart, &TAnalysisChart::FitRangeChanged, this, [this] { RangeFromChart(); });
  connect(Chart, &TAnalysisChart::StartLimitReached, this, [this] {
    Status->setText(QStringLiteral("開始温度は ") + Text(std::to_string(kinetics::kMaxComponents)) +
                    QStringLiteral(" 個までです"));
  });
  DataSeries = Chart->AddSeries();
  DataSeries->SetTitle(QStringLiteral("測定データ"));
  DataSeries->SetSeriesColor(Qt::black);
  DataSeries->SetStyle(TSeriesStyle::Points);
  SumSeries = Chart->AddSeries();
  SumSeries->SetTitle(QStringLiteral("当てはめ (合計)"));
  SumSeries->SetSeriesColor(Qt::black);
  // One series for each component a fit may have, kept in ComponentSeries by component index.
  // Colour and line style depend on that index alone, so component 2 looks the same in each run.
  for (std::size_t k = 0; k < std::size_t(kinetics::kMaxComponents); ++k) {
    TFastLineSeries* series = Chart->AddSeries();
    series->SetTitle(QStringLiteral("成分 ") + Text(std::to_string(k + 1)));
    series->SetSeriesColor(ComponentColour(k));
    series->SetLineStyle(ComponentLineStyle(k));
    ComponentSeries.push_back(series);
  }
  BackgroundSeries = Chart->AddSeries();
  BackgroundSeries->SetTitle(QStringLiteral("バックグラウンド"));
  BackgroundSeries->SetSeriesColor(Qt::darkGray);
  BackgroundSeries->SetLineStyle(Qt::DashLine);
  for (TFastLineSeries* series : ComponentSeries) series->SetFitted(true);
  for (TFastLineSeries* series : {SumSeries, BackgroundSeries}) series->SetFitted(true);
  Chart->SetLegendVisible(true);
  LogScale = new QCheckBox(QStringLiteral("対数目盛"), this);
  LogScale->setObjectName(QStringLiteral("LogScale"));
  connect(LogScale, &QCheckBox::toggled, this,
          [this](bool logarithmic) { Chart->SetLeftAxisLogarithmic(logarithmic); });

  ResidualChart = new TChart(this);
  ResidualChart->setObjectName(QStringLiteral("ResidualChart"));
  // The line at zero, given its two end points by DrawResiduals.
  zeroSeries_ = ResidualChart->AddSeries();
  zeroSeries_->SetSeriesColor(Qt::darkGray);
  ResidualSeries = ResidualChart->AddSeries();
  ResidualSeries->SetSeriesColor(Qt::black);
  ResidualSeries->SetStyle(TSeriesStyle::Points);
  ResidualChart->SetTitle(QStringLiteral("残差"));
}

void TDeconvolutionDialog::CreateResultViews() {
  Progress = NewProgressBar(this);
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);
  GridCaption = new QLabel(
      QStringLiteral(
          "Et, Vt, b は全曲線に共通、Tm, Im, Nt は曲線 1 のものです (曲線ごとの値は表をコピー)"),
      this);
  GridCaption->setObjectName(QStringLiteral("GridCaption"));
  GridCaption->setWordWrap(true);
  // Shown by TakeOutcome when a joint fit covers more than one curve; with a single curve the
  // distinction it explains does not exist.
  GridCaption->hide();
  Grid = ReadOnlyTable("Grid", this);
  // Only the 範囲 cells are edited; the 固定 checks are the cells' own.
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  Grid->setToolTip(QStringLiteral(
      "Tm, Et, Vt, b のチェックは次の実行でその値に固定します。範囲の列には「Et 0.9-1.1」"
      "(その範囲で当てはめ) や「Et=0.95」(固定) を ; で区切って書けます。範囲の区切りは "
      "- – ~ 〜 ～ : .. のどれでも構いません (- は 2 つの数の間にあるときだけ区切りです)"));
  Summary = ReadOnlyTable("Summary", this);
  Summary->setColumnCount(1);
  Summary->horizontalHeader()->hide();
  Summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Creates the buttons and connects them. Commands that may throw go through
// TApplication::RunCommand, since an exception must not leave a Qt slot; 中止 and 表をコピー are
// connected without it.
void TDeconvolutionDialog::CreateButtons() {
  const auto button = [this](const char* text, const char* name) {
    auto* created = new QPushButton(QString::fromUtf8(text), this);
    created->setObjectName(QString::fromLatin1(name));
    // An auto-default button in a QDialog becomes the default while it has the focus. Turning that
    // off leaves Return with 実行, the one button set as default.
    created->setAutoDefault(false);
    return created;
  };
  RunButton = button("実行", "RunButton");
  RunButton->setDefault(true);
  StopButton = button("中止", "StopButton");
  CopyButton = button("表をコピー", "CopyButton");
  ApplyButton = button("入力欄に反映", "ApplyButton");
  CloseButton = button("閉じる", "CloseButton");
  PictureButton = button("図を保存…", "PictureButton");
  CsvButton = button("CSV で保存…", "CsvButton");
  CsvDialog.NameFilters = {QStringLiteral("CSV (*.csv)")};
  SaveAnalysisButton = button("解析を保存…", "SaveAnalysisButton");
  OpenAnalysisButton = button("解析を開く…", "OpenAnalysisButton");
  for (TFileDialog* dialog : {&AnalysisSaveDialog, &AnalysisOpenDialog})
    dialog->NameFilters = {QStringLiteral("解析ファイル (*.json)")};
  connect(SaveAnalysisButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      // A cancelled file dialog gives no path, and nothing happens.
      if (const std::optional<QString> path = AnalysisSaveDialog.Execute()) SaveAnalysis(*path);
    });
  });
  connect(OpenAnalysisButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      if (const std::optional<QString> path = AnalysisOpenDialog.Execute()) OpenAnalysis(*path);
    });
  });
  connect(PictureButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      // With a result on the chart the axis titles follow the units of its run, not the box, which
      // may have been changed since.
      SaveChartPicture(*Chart, result_ ? resultOptions_.arbitraryUnits : Chosen<bool>(Units),
                       PictureDialog, ShowChartExport, this);
    });
  });
  connect(CsvButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      // Writes the curve being shown, not the whole list. The check covers a missing result and a
      // curve without fitted points, before the user is asked for a file.
      const std::size_t c = std::size_t(shown_);
      if (!result_ || c >= fitted_.size()) return;
      const std::optional<QString> path = CsvDialog.Execute();
      if (!path) return;
      SaveDeconvolutionCsv(*path, fitted_[c], fittedCurves_[c]);
      // Reached only when the file has been written: a cancel returns earlier and an exception
      // skips it, so Escape still asks about the result.
      resultKept_ = true;
    });
  });
  // Each command runs through the application object, which shows what it throws.
  connect(RunButton, &QPushButton::clicked, this,
          [this] { TApplication::RunCommand([this] { Start(); }); });
  connect(StopButton, &QPushButton::clicked, this, [this] { Stop(); });
  connect(CopyButton, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(TableText());
    // A copied table counts as kept, just as a saved CSV does, and Escape then closes without a
    // question.
    resultKept_ = true;
  });
  connect(ApplyButton, &QPushButton::clicked, this, [this] {
    TApplication::RunCommand([this] {
      const int row = Grid->currentRow();
      // The current row of Grid is the index of the component to hand over. No row, or one beyond
      // the components, does nothing.
      if (!result_ || row < 0 || row >= int(result_->components.size())) return;
      // The same rule by which SetRunning disables this button, checked again before anything is
      // emitted.
      if (resultOptions_.arbitraryUnits) throw rtl::Exception(kApplyInArbitraryUnits);
      emit ApplyRequested(result_->components[std::size_t(row)]);
    });
  });
  // Goes through closeEvent, which stops a run first but does not ask about an unkept result; that
  // question belongs to Escape.
  connect(CloseButton, &QPushButton::clicked, this, &TDeconvolutionDialog::close);
}

// Assembles a left side of lists, options and tables and a right side of two charts, joined by a
// splitter, with the buttons in one row below.
void TDeconvolutionDialog::LayOut() {
  auto* options = new QGridLayout;
  const auto add = [this, options](int row, int column, const char* label, QWidget* field) {
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setBuddy(field);
    // Each field takes two grid columns. Pair 0 has its caption in column 0 and its field in
    // column 1; pair 1 uses columns 2 and 3.
    options->addWidget(caption, row, column * 2);
    options->addWidget(field, row, column * 2 + 1);
  };
  add(0, 0, "成分数", Peaks);
  add(0, 1, "開始温度 (K)", PeakAt);
  add(1, 0, "反応次数", Order);
  add(1, 1, "バックグラウンド", Background);
  add(2, 0, "重み", Weighting);
  add(2, 1, "単位", Units);
  add(3, 0, "範囲の下限 (K)", RangeLow);
  add(3, 1, "範囲の上限 (K)", RangeHigh);
  add(4, 0, "s (mm2)", Area);

  auto* curveButtons = new QVBoxLayout;
  curveButtons->addWidget(AddButton);
  curveButtons->addWidget(RemoveButton);
  curveButtons->addStretch();
  auto* curves = new QHBoxLayout;
  curves->addWidget(CurveList, 1);
  curves->addLayout(curveButtons);
  auto* curveList = new QVBoxLayout;
  curveList->addLayout(curves, 1);
  curveList->addWidget(RateNote);

  auto* progress = new QHBoxLayout;
  // Once this layout is installed in the left panel, the bar becomes a child of that panel.
  // SetRunning depends on it: it finds the bar's place through the layout of the bar's parent.
  progress->addWidget(Progress, 1);
  progress->addWidget(Status, 2);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {RunButton, StopButton}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(LogScale);
  for (QPushButton* button : {OpenAnalysisButton, SaveAnalysisButton, PictureButton, CsvButton,
                              CopyButton, ApplyButton, CloseButton})
    buttons->addWidget(button);

  // A QSplitter takes widgets, not layouts, so the left side needs a plain widget to carry its
  // layout.
  auto* left = new QWidget(this);
  auto* controls = new QVBoxLayout(left);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->addLayout(curveList, 1);
  controls->addLayout(options);
  controls->addLayout(progress);
  controls->addWidget(Verdict);
  controls->addWidget(GridCaption);
  controls->addWidget(Grid, 3);
  controls->addWidget(Summary, 2);

  auto* charts = new QSplitter(Qt::Vertical, this);
  charts->addWidget(Chart);
  charts->addWidget(ResidualChart);
  charts->setStretchFactor(0, 3);
  charts->setStretchFactor(1, 1);
  auto* sides = new QSplitter(Qt::Horizontal, this);
  sides->addWidget(left);
  sides->addWidget(charts);
  // Extra width is shared 2 to 3 between tables and charts; inside the charts, extra height goes 3
  // to 1 to the main one.
  sides->setStretchFactor(0, 2);
  sides->setStretchFactor(1, 3);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sides, 1);
  layout->addLayout(buttons);
  // The designed size, used until LoadSettings restores a saved geometry, which is why LayOut runs
  // first.
  resize(1200, 760);
}

namespace {

// Whether a saved geometry holds every field QWidget::saveGeometry writes: restoreGeometry reads
// a cut record without a word and opens the window at its size hint, far below the designed size.
bool CompleteGeometry(const QByteArray& geometry) {
  // Nothing has been saved yet, as on a first start.
  if (geometry.isEmpty()) return false;
  QDataStream stream(geometry);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  QRect frame, normal, inner;
  qint32 screen = 0, screenWidth = 0;
  quint8 maximized = 0, fullScreen = 0;
  // The order and types of these reads must match the record exactly. The fields after them depend
  // on its major version: 1 has neither, 2 has the screen width, 3 has the inner rectangle too.
  stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen;
  if (major > 1) stream >> screenWidth;
  if (major > 2) stream >> inner;
  // Reading past the end sets the stream's status, which catches a record cut at any point. The
  // rectangles start out invalid, so they must have been read to pass.
  return stream.status() == QDataStream::Ok && frame.isValid() && normal.isValid();
}

}  // namespace

void TDeconvolutionDialog::LoadSettings(const QString& areaText) {
  QSettings settings;
  const auto choose = [&settings](QComboBox* box, const char* key) {
    // Choices are remembered by their text, so reordering a list does no harm. A text not in the
    // list gives -1, and the box keeps its current item.
    const int index = box->findText(settings.value(QString::fromLatin1(key)).toString());
    if (index >= 0) box->setCurrentIndex(index);
  };
  choose(Peaks, "deconvolution/peaks");
  choose(Order, "deconvolution/order");
  choose(Background, "deconvolution/background");
  choose(Weighting, "deconvolution/weighting");
  Area->setText(settings.value("deconvolution/area", areaText).toString());
  // Setting the check fires toggled when it changes, which switches the chart's axis; the chart
  // must therefore exist by now.
  LogScale->setChecked(settings.value("deconvolution/log", false).toBool());
  const QByteArray geometry = settings.value("deconvolution/geometry").toByteArray();
  if (CompleteGeometry(geometry)) restoreGeometry(geometry);
}

// Called when a run starts and when the window closes. The rate and unit stored are those of the
// first curve, which the next window offers as carried over.
void TDeconvolutionDialog::SaveSettings() const {
  QSettings settings;
  // The count the starts set is theirs, not a choice to remember.
  settings.setValue("deconvolution/peaks",
                    peaksFromStarts_ ? Peaks->itemText(chosenPeaks_) : Peaks->currentText());
  settings.setValue("deconvolution/order", Order->currentText());
  settings.setValue("deconvolution/background", Background->currentText());
  settings.setValue("deconvolution/weighting", Weighting->currentText());
  settings.setValue("deconvolution/beta", Beta->text());
  settings.setValue("deconvolution/betaunit", BetaUnit->currentText());
  settings.setValue("deconvolution/area", Area->text());
  settings.setValue("deconvolution/log", LogScale->isChecked());
  settings.setValue("deconvolution/geometry", saveGeometry());
}

// Starts over with a single curve in the same window. A run is abandoned first, because the rows
// and curves it came from are about to go.
void TDeconvolutionDialog::SetCurve(const QString& path, data::TReadCurve curve) {
  Abandon();
  // Copied before the table is emptied: Beta and BetaUnit point at widgets in the first row, which
  // setRowCount(0) deletes. AddCurveRow sets both pointers again.
  const QString rate = Beta->text(), unit = BetaUnit->currentText();
  curves_.clear();
  CurveList->setRowCount(0);
  AddCurveRow(path, std::move(curve), rate, unit);
  Choose(Units, AreCounts(curves_.front().points));
  SetRateCarried(true);
  // Starts and a range belong to the curve they were placed on.
  PeakAt->clear();
  RangeLow->clear();
  RangeHigh->clear();
  Chart->SetStarts({});
  Chart->SetFitRange(std::nullopt);
  ForgetResult();
  // No curve counts as shown until ShowCurve has picked the new one.
  shown_ = -1;
  ShowCurve(0);
  // Called with no run in progress just to bring the controls in line with one curve and no
  // result. It also gives 成分数 back its own choice now that the starts are gone.
  SetRunning(false);
  Status->setText(CelsiusFileNote(path, curves_.back().unit));
}

// Makes its checks before changing anything, so a refused curve leaves the list and the result as
// they were.
void TDeconvolutionDialog::AddCurve(const QString& path, data::TReadCurve curve) {
  if (running_) return;
  // The limit counts curves already present: with kMaxCurves of them loaded, one more is refused.
  if (int(curves_.size()) >= kMaxCurves)
    throw rtl::Exception("曲線は " + std::to_string(kMaxCurves) + " 本までです");
  for (const TCurve& curve : curves_)
    if (data::SameFile(QFile::encodeName(curve.path).toStdString(),
                       QFile::encodeName(path).toStdString()))
      throw rtl::Exception("ファイル '" + QDir::toNativeSeparators(path).toStdString() +
                           "' はもう読み込んであります");
  // The rate starts empty on purpose of the later check: RunInput refuses to run until it is
  // filled in. The unit is taken from the first curve.
  AddCurveRow(path, std::move(curve), QString(), BetaUnit->currentText());
  // A result of fewer curves is not the result of these.
  ForgetResult();
  ShowCurve(int(curves_.size()) - 1);
  curves_.back().rate->setFocus();
  SetRunning(false);
  // Set last, since ForgetResult and SetRunning run before it and the former clears the status.
  Status->setText(CelsiusFileNote(path, curves_.back().unit));
}

// The last curve cannot be removed, so curves_.front() stays valid for the rest of the window.
void TDeconvolutionDialog::RemoveCurve(int index) {
  if (running_ || curves_.size() <= 1 || index < 0 || index >= int(curves_.size())) return;
  // Erased before the table row goes: removing a row can change the selection and so call
  // ShowCurve, whose range check then works on the shortened list.
  curves_.erase(curves_.begin() + index);
  CurveList->removeRow(index);
  // Removing curve 0 puts another curve first, and the mark is dropped. Removing a later one
  // leaves the mark of the first as it was.
  const bool carried = index != 0 && rateCarried_;
  // If the first row was removed, both pointers refer to deleted widgets; they are renewed before
  // SetRateCarried reads them.
  Beta = curves_.front().rate;
  BetaUnit = curves_.front().rateUnit;
  // A curve after the first had its rate given for it: only the first can still be carried.
  SetRateCarried(carried);
  ForgetResult();
  shown_ = -1;
  ShowCurve(0);
  SetRunning(false);
}

void TDeconvolutionDialog::ShowCurve(int index) {
  if (index < 0 || index >= int(curves_.size())) return;
  // Set before the row is selected, so the selection handler finds row and shown_ equal and does
  // not call back here.
  shown_ = index;
  if (CurveList->currentRow() != index) CurveList->selectRow(index);
  DrawShown();
}

// Turns the controls into the options of a fit. A field that cannot be read throws, and so does a
// refused pair of weights and units, so the caller gets either complete options or none.
kinetics::TDeconvolutionOptions TDeconvolutionDialog::Options() const {
  kinetics::TDeconvolutionOptions options;
  // The deconvolution reads K/s, whatever unit the rate was typed in.
  options.beta = CurveBeta(0);
  options.decimalSeparator = separator_;
  options.s = rtl::StrToFloat(Area->text().toStdString(), separator_);
  options.peakAt = ReadTemperatures(PeakAt->text(), separator_);
  // Starts placed are the components, one each, as tscscan's --peak-at alone.
  if (const QVariant count = Peaks->currentData(); count.isValid() && options.peakAt.empty())
    options.peaks = count.toInt();
  options.model.order = Chosen<kinetics::TOrder>(Order);
  options.background = Chosen<kinetics::TBackground>(Background);
  options.weighting = Chosen<kinetics::TFitWeighting>(Weighting);
  options.arbitraryUnits = Chosen<bool>(Units);
  CheckWeighting(options.weighting, options.arbitraryUnits);
  return options;
}

// Two empty fields mean no range at all. One empty field leaves that side open: "300" as the lower
// limit alone gives 300 to infinity.
std::optional<std::pair<double, double>> TDeconvolutionDialog::FitRange() const {
  const QString low = RangeLow->text().trimmed(), high = RangeHigh->text().trimmed();
  if (low.isEmpty() && high.isEmpty()) return std::nullopt;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const double from = low.isEmpty() ? -kInfinity : rtl::StrToFloat(low.toStdString(), separator_);
  const double to = high.isEmpty() ? kInfinity : rtl::StrToFloat(high.toStdString(), separator_);
  // Written as a negation so that a NaN is refused too; equal limits are refused as well.
  if (!(from < to)) throw rtl::Exception("当てはめ範囲の下限は上限より小さくしてください");
  return std::pair(from, to);
}

// Collects the ticked checks and the typed ranges of the component table. They refer to components
// of the last result, so without one there are none.
kinetics::TConstraints TDeconvolutionDialog::Constraints() const {
  kinetics::TConstraints constraints;
  if (!result_) return constraints;
  const int rows = std::min(Grid->rowCount(), int(result_->components.size()));
  for (int row = 0; row < rows; ++row) {
    const kinetics::TComponent& component = result_->components[std::size_t(row)];
    for (const TConstrainedColumn& c : kConstrainedColumns) {
      const QTableWidgetItem* item = Grid->item(row, c.column);
      // Skips cells that are absent, that carry no check, or whose check is not ticked.
      if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable) ||
          item->checkState() != Qt::Checked)
        continue;
      kinetics::TConstraint held{std::size_t(row + 1), c.name, true, 0, 0};
      // A held value is a range of no width: Et held at 0.95 becomes 0.95 to 0.95. It is taken
      // from the result itself, not from the cell, so rounding in the display does not enter the
      // fit.
      held.low = held.high = kinetics::ConstrainedValue(held, component);
      constraints.constraints.push_back(held);
    }
    if (const QTableWidgetItem* range = Grid->item(row, ColumnRange)) {
      // Components are numbered from 1 in constraints, while rows count from 0.
      const std::vector<kinetics::TConstraint> typed =
          ReadRanges(range->text(), std::size_t(row + 1), separator_);
      constraints.constraints.insert(constraints.constraints.end(), typed.begin(), typed.end());
    }
  }
  // Judged with the order chosen now, which applies to the coming run and may differ from that of
  // the result shown.
  CheckConstraints(constraints.constraints,
                   Chosen<kinetics::TOrder>(Order) == kinetics::TOrder::General);
  return constraints;
}

// Gathers and checks the whole input of a run before anything starts. It changes nothing in the
// window, so an exception thrown here leaves the earlier result on view.
TDeconvolutionDialog::TRun TDeconvolutionDialog::RunInput() const {
  TRun run;
  run.options = Options();
  run.constraints = Constraints();
  // Constraints name the components of the result shown: the run starts from them, unless the
  // user placed starts of their own.
  if (!run.constraints.Empty() && run.options.peakAt.empty()) {
    // result_ is certain to be set here, because Constraints returns an empty set without it.
    for (const kinetics::TComponent& c : result_->components) run.options.peakAt.push_back(c.Tm);
    // The starts now say how many components there are; a count chosen in the box must not compete
    // with them.
    run.options.peaks.reset();
  }
  const std::optional<std::pair<double, double>> range = FitRange();
  run.range = range;
  for (std::size_t c = 0; c < curves_.size(); ++c) {
    const std::string name = QFileInfo(curves_[c].path).fileName().toStdString();
    // Options has already read the rate of the first curve; the others are read in turn below.
    double beta = run.options.beta;
    if (c > 0) {
      // An empty field gets its own message here, before CurveBeta would try to read it as a
      // number.
      if (curves_[c].rate->text().trimmed().isEmpty())
        throw rtl::Exception("曲線 " + std::to_string(c + 1) + " (" + name +
                             ") の昇温速度を入力してください");
      beta = CurveBeta(c);
    }
    // A rate the model refuses is told naming its curve where there are several: the refusal
    // of the fit cannot say which it was.
    if (curves_.size() > 1 && (!(beta > 0) || !std::isfinite(beta)))
      throw rtl::Exception("曲線 " + std::to_string(c + 1) + " (" + name +
                           ") の昇温速度は 0 より大きい有限の数にしてください");
    // Rates and points are added once per curve, so entry c of both lists belongs to curve c.
    run.betas.push_back(beta);
    run.points.push_back(range ? Within(curves_[c].points, range->first, range->second)
                               : curves_[c].points);
    // A range that keeps too little is told here, naming the curve, rather than by the fit.
    if (range && run.points.back().size() < 5)
      throw rtl::Exception("当てはめ範囲に曲線 " + std::to_string(c + 1) + " (" + name +
                           ") の点が " + std::to_string(run.points.back().size()) +
                           " 個しかありません (5 個以上必要です)");
    // The first curve's fit starts at the starts: those outside a typed range begin at its ends.
    if (c == 0 && range) {
      // Finds the lowest and highest temperature by search, without relying on the order of the
      // points.
      const auto [lowest, highest] = std::minmax_element(
          run.points.front().begin(), run.points.front().end(),
          [](const data::TCurvePoint& a, const data::TCurvePoint& b) { return a.T < b.T; });
      // The ends are those of the points kept, not the limits typed: with limits 300 and 400 and
      // points from 300.4 to 399.8, the starts are held within 300.4 to 399.8. An open limit thus
      // gets a finite end too.
      run.moved = MoveStartsWithin(run.options.peakAt, lowest->T, highest->T, separator_);
    }
  }
  return run;
}

void TDeconvolutionDialog::Start() {
  if (running_) return;
  // The markers and 成分数 follow the starts as they run.
  StartsFromField();
  // Throws before the note, the settings or the running state are touched.
  TRun run = RunInput();
  // Built now, while the moved starts are at hand, and shown by TakeOutcome after the text that
  // reports convergence.
  runNote_.clear();
  for (const TMovedStart& moved : run.moved)
    runNote_ += QStringLiteral("; 開始温度 ") + Text(rtl::FloatToStrShort(moved.typed, separator_)) +
                QStringLiteral(" K は当てはめ範囲の外なので ") +
                Text(rtl::FloatToStrShort(moved.used, separator_)) +
                QStringLiteral(" K から始めました");
  // Comes after RunInput, so a run refused for its input does not store the controls at this
  // point.
  SaveSettings();
  Launch(std::move(run));
}

void TDeconvolutionDialog::Launch(TRun run) {
  // Each run gets a flag of its own, so a stop asked of one run cannot reach the next.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // Called by the calculation on the worker's thread. The flag is captured as a shared pointer and
  // Asked as a copy, so the callback does not reach into the window; returning true asks the fit
  // to stop.
  run.options.cancelRequested = [stop = stop_, asked = Asked] {
    if (asked) asked();
    return stop->load();
  };
  // What the run was started with, kept apart from the controls. TakeOutcome makes it the options
  // of the result if the run succeeds.
  runOptions_ = run.options;
  runInputs_ = run;
  runInputs_.points.clear();  // the curves keep their own points
  // The stored inputs describe the run and need no callback, which would also keep its stop flag
  // alive.
  runInputs_.options.cancelRequested = nullptr;
  closeWhenStopped_ = false;
  SetRunning(true);
  // The worker owns copies of the points and options: nothing it reads changes under it.
  watcher_.setFuture(QtConcurrent::run([run = std::move(run)] { return ComputeDeconvolution(run); }));
}

// Sets the flag and returns at once; the run is over only when RunEnded is called. Until then the
// window counts as running.
void TDeconvolutionDialog::Stop() {
  if (!running_) return;
  stop_->store(true);
  StopButton->setEnabled(false);
  Status->setText(QStringLiteral("中止しています…"));
}

// Unlike Stop, blocks until the worker has returned, so the caller may replace the curves straight
// away. It resets running_ without updating the controls, which SetCurve does at its end.
void TDeconvolutionDialog::Abandon() {
  if (!running_) return;
  stop_->store(true);
  watcher_.waitForFinished();
  running_ = false;
}

void TDeconvolutionDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is pressed by mistake far more often than 閉じる is clicked: a result that would be
  // lost is asked about first. A run in progress still stops at once.
  if (event->matches(QKeySequence::Cancel) && !running_ && result_ && !resultKept_) {
    event->accept();
    if (CloseConfirmed()) close();
    return;
  }
  // QDialog answers Escape by calling reject, which stops a run or closes the window.
  QDialog::keyPressEvent(event);
}

bool TDeconvolutionDialog::CloseConfirmed() {
  // A caption of its own: the window's would name two windows at once.
  QMessageBox box(QMessageBox::Question, windowTitle() + QStringLiteral("を閉じる"),
                  QStringLiteral("当てはめの結果をまだコピーも保存もしていません。"
                                 "閉じると結果は失われます。閉じますか?"),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("ConfirmClose"));
  QPushButton* closing = box.addButton(QStringLiteral("閉じる(&C)"), QMessageBox::AcceptRole);
  QPushButton* staying = box.addButton(QStringLiteral("戻る(&R)"), QMessageBox::RejectRole);
  // Return and a second Escape keep the window: only a deliberate choice loses the result.
  box.setDefaultButton(staying);
  box.setEscapeButton(staying);
  box.exec();
  // With 戻る as the escape button, dismissing the box any other way also counts as staying.
  return box.clickedButton() == closing;
}

void TDeconvolutionDialog::reject() {
  // Escape stops a run and leaves the window open: closing it is a second Escape.
  if (running_) return Stop();
  // close, rather than QDialog::reject, leads through closeEvent, where the settings are saved.
  close();
}

void TDeconvolutionDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The window cannot go while the worker runs, so the wish is noted and this event refused;
    // RunEnded closes the window once the worker has stopped. Launch clears the note for each new
    // run.
    closeWhenStopped_ = true;
    Stop();
    event->ignore();
    return;
  }
  SaveSettings();
  // QDialog's own close event would call reject(), which closes: the window simply hides.
  event->accept();
}

// The one place that derives what is enabled from running_, the curves and the result. It is
// therefore also called with false when no run has ended, after a curve or the result has changed.
void TDeconvolutionDialog::SetRunning(bool running) {
  running_ = running;
  if (running) {
    // A range of 0–0 makes the bar a busy indicator: the deconvolution cannot tell how far it is.
    Progress->setRange(0, 0);
  } else if (Progress->maximum() == 0) {
    // A style may go on animating a bar that was busy until it next draws it full (Fusion does,
    // some 60 times a second, in a window at rest): an idle window gets a bar that never was.
    QProgressBar* const idle = NewProgressBar(Progress->parentWidget());
    // replaceWidget hands back the layout item of the old bar, which the caller must delete; the
    // old bar itself is a separate object and goes next. Progress then points at the new bar, so a
    // pointer to it must not be kept elsewhere across a run.
    delete Progress->parentWidget()->layout()->replaceWidget(Progress, idle);
    delete Progress;
    Progress = idle;
  }
  for (QWidget* control :
       std::initializer_list<QWidget*>{Peaks, PeakAt, Order, Background, Weighting, Units, Area,
                                       RangeLow, RangeHigh, RunButton, AddButton, CurveList, Grid})
    control->setEnabled(!running);
  // The last curve has to stay, so removal needs at least two.
  RemoveButton->setEnabled(!running && curves_.size() > 1);
  SaveAnalysisButton->setEnabled(!running);
  OpenAnalysisButton->setEnabled(!running);
  StopButton->setEnabled(running);
  CopyButton->setEnabled(!running && result_.has_value());
  CsvButton->setEnabled(!running && result_.has_value());
  // Counts or any other arbitrary unit give areas, not the Nt a Run of the main window needs.
  const bool arbitrary = result_.has_value() && resultOptions_.arbitraryUnits;
  ApplyButton->setEnabled(!running && result_.has_value() && !arbitrary);
  ApplyButton->setToolTip(arbitrary ? QString::fromUtf8(kApplyInArbitraryUnits) : QString());
  // Must follow the loop above, which enables 成分数 even when the placed starts decide the count.
  PeaksFromStarts();
  if (running) Status->setText(QStringLiteral("計算中…"));
}

void TDeconvolutionDialog::RunEnded() {
  // Taken, not copied: on a long curve the outcome holds tens of megabytes.
  TOutcome outcome = watcher_.future().takeResult();
  // A stop asked for wins even over a result that arrived meanwhile: the user asked for nothing
  // to change.
  const bool stopped = stop_->load();
  // Comes before any close below: closeEvent refuses while running_ is set.
  SetRunning(false);
  // An analysis being opened ends with this run, whatever its end.
  const bool restoring = restoring_.has_value();
  if (stopped) {
    restoring_.reset();
    Status->setText(QStringLiteral("中止しました"));
    if (closeWhenStopped_) close();
    return;
  }
  Status->clear();
  // A failure of the run is thrown again inside TakeOutcome and shown by RunCommand, so execution
  // goes on after this line either way.
  TApplication::RunCommand([this, &outcome] { TakeOutcome(std::move(outcome)); });
  if (restoring && restoring_) {
    restoring_.reset();
    // The result could not be computed again: the curves and controls stay as opened.
    if (!result_) Status->setText(QStringLiteral("保存した結果をもう一度計算できませんでした"));
  }
}

// Takes over a finished outcome. Both checks come first and may throw, in which case the result
// shown before, with its options and curves, stays intact.
void TDeconvolutionDialog::TakeOutcome(TOutcome outcome) {
  // The exception was caught on the worker's thread and carried here in the outcome, so that it is
  // raised where it can be shown.
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  const kinetics::TFitOutcome fit =
      outcome.joint ? outcome.joint->outcome : outcome.result->outcome;
  if (fit != kinetics::TFitOutcome::Converged) throw kinetics::EFitNotConverged(fit);
  result_ = std::move(outcome.result);
  joint_ = std::move(outcome.joint);
  fitted_ = std::move(outcome.fitted);
  fittedCurves_ = std::move(outcome.curves);
  // The options the run used, not what the controls say now; the table, the picture and the units
  // of the residuals rely on them.
  resultOptions_ = runOptions_;
  resultOptions_.cancelRequested = nullptr;
  resultKept_ = false;
  resultInputs_ = runInputs_;
  ShowComponents();
  ShowSummary();
  ShowVerdict(*Verdict, result_->quality);
  GridCaption->setVisible(joint_ && joint_->curves.size() > 1);
  DrawShown();
  // RunEnded already called this, but before the result was stored; copy, CSV and apply can be
  // enabled only now.
  SetRunning(false);
  Status->setText(QStringLiteral("収束しました: ") +
                  Text(std::to_string(result_->components.size())) + QStringLiteral(" 成分") +
                  (joint_ ? QStringLiteral(" (") + Text(std::to_string(fitted_.size())) +
                                QStringLiteral(" 曲線)")
                          : QString()) +
                  ConvergedCaution(result_->quality) + runNote_);
  if (restoring_) FinishRestore();
  // Reached only with a converged result in place, so receivers can read it at once.
  emit Finished();
}

// Shows a result computed elsewhere by packing it as an outcome and taking the same path as a run.
// It is treated as a fit of the first curve with all of its points, and is refused like any other
// if it did not converge.
void TDeconvolutionDialog::ShowResult(const kinetics::TDeconvolution& result,
                                      const kinetics::TDeconvolutionOptions& options,
                                      const report::TDeconvolutionCurves& curves) {
  TOutcome outcome;
  outcome.result = result;
  outcome.fitted = {curves_.front().points};
  outcome.curves = {curves};
  runOptions_ = options;
  runNote_.clear();
  runInputs_ = TRun{};
  runInputs_.betas = {options.beta};
  TakeOutcome(std::move(outcome));
}

// Drops the result together with its points and curves, which are indexed alike and must not
// outlive one another. The chart and the buttons are left alone: callers follow with ShowCurve and
// SetRunning(false).
void TDeconvolutionDialog::ForgetResult() {
  result_.reset();
  joint_.reset();
  fitted_.clear();
  fittedCurves_.clear();
  Grid->clear();
  Grid->setRowCount(0);
  Grid->setColumnCount(0);
  Summary->clear();
  Summary->setRowCount(0);
  Verdict->clear();
  GridCaption->hide();
  Status->clear();
}

const report::TDeconvolutionCurves& TDeconvolutionDialog::FittedCurves() const {
  static const report::TDeconvolutionCurves kNone;
  // A shown_ of -1 turns into the largest std::size_t, fails the comparison and gives the empty
  // set. That set is static because a reference to it is returned.
  return std::size_t(shown_) < fittedCurves_.size() ? fittedCurves_[std::size_t(shown_)] : kNone;
}

// Redraws both charts for the curve in shown_, which must be a valid index; ShowCurve checks it.
void TDeconvolutionDialog::DrawShown() {
  const std::size_t c = std::size_t(shown_);
  DataSeries->Clear();
  DataSeries->AddPoints(ChartPoints(curves_[c].points));
  // Clears and hides every fitted series first, so that going from four components to two leaves
  // no old curves 3 and 4 behind.
  std::vector<TFastLineSeries*> fitted = ComponentSeries;
  fitted.push_back(SumSeries);
  fitted.push_back(BackgroundSeries);
  for (TFastLineSeries* series : fitted) {
    series->Clear();
    series->SetVisible(false);
  }
  Chart->SetTitle(QFileInfo(curves_[c].path).fileName());
  // Done before the early return below, because the residual chart must also be emptied for a
  // curve without a fit.
  DrawResiduals(c);
  if (!result_ || c >= fittedCurves_.size()) return;
  const report::TDeconvolutionCurves& curves = fittedCurves_[c];
  // Smooth curves: drawn through a bounded number of the points on a long curve.
  const auto plot = [&curves](TFastLineSeries* series, const std::vector<double>& currents) {
    AddComputedCurve(*series, curves.T, currents);
    series->SetVisible(true);
  };
  plot(SumSeries, curves.total);
  for (std::size_t k = 0; k < curves.components.size() && k < ComponentSeries.size(); ++k)
    plot(ComponentSeries[k], curves.components[k]);
  if (result_->background != kinetics::TBackground::None) plot(BackgroundSeries, curves.background);
}

void TDeconvolutionDialog::DrawResiduals(std::size_t c) {
  ResidualSeries->Clear();
  zeroSeries_->Clear();
  const bool fitted = result_ && c < fittedCurves_.size() && c < fitted_.size();
  // After a fit these are just the points it used, which a typed range may have cut down. The
  // fitted sums belong to them by index, so the full curve would not match.
  const std::vector<data::TCurvePoint>& points = fitted ? fitted_[c] : curves_[c].points;
  if (!points.empty()) {
    // Draws the zero line from the first point to the last, also when there is no fit yet.
    zeroSeries_->AddXY(points.front().T, 0);
    zeroSeries_->AddXY(points.back().T, 0);
  }
  if (!fitted) {
    ResidualChart->SetTitle(QStringLiteral("残差"));
    return;
  }
  const std::vector<double>& total = fittedCurves_[c].total;
  // Where the weights know the noise, each residual is in units of its own σ: a good fit then
  // scatters within ±2 whatever the intensity.
  // Each curve's own noise model, as the fit weighed its residuals.
  const kinetics::TNoiseModel& noise =
      joint_ && c < joint_->curves.size() ? joint_->curves[c].noise : result_->quality.noise;
  const bool known = noise.Known();
  double largest = 0;
  for (const data::TCurvePoint& p : points) largest = std::max(largest, std::abs(p.I));
  // The floor handed to PointVariances scales with the curve: a largest current of 1e-10 gives
  // (1e-22)², that is 1e-44.
  const double floor = std::pow(1e-12 * largest, 2);
  std::vector<TChartPoint> residuals;
  residuals.reserve(std::min(points.size(), total.size()));
  // Stops at the shorter of the two lists, so neither is read past its end.
  const std::size_t count = std::min(points.size(), total.size());
  // σ at the fitted sum and its slope (the temperature's jitter), as the fit weighed each point.
  std::vector<double> T(count), level(count);
  for (std::size_t i = 0; i < count; ++i) {
    T[i] = points[i].T;
    level[i] = total[i];
  }
  // Without a known noise model every variance is 1, and the division below leaves the plain
  // difference in units of current.
  const std::vector<double> variance =
      known ? kinetics::PointVariances(noise, T, level, floor) : std::vector<double>(count, 1);
  // A measured 110 against a fitted 100 with variance 100 gives (110 - 100) / 10 = 1, one σ above
  // the fit.
  for (std::size_t i = 0; i < count; ++i)
    residuals.push_back({points[i].T, (points[i].I - total[i]) / std::sqrt(variance[i])});
  ResidualSeries->AddPoints(residuals);
  ResidualChart->SetTitle(known ? QStringLiteral("残差 / σ")
                                : QStringLiteral("残差 (") +
                                      Text(CurrentUnit(resultOptions_.arbitraryUnits)) + u')');
}

void TDeconvolutionDialog::StartsFromField() {
  // A text that cannot be read leaves the markers as they are; 実行 tells what is wrong with it.
  try {
    Chart->SetStarts(ReadTemperatures(PeakAt->text(), separator_));
  } catch (const rtl::Exception&) {
  }
  // Runs also after an unreadable text; the markers are then unchanged, and the count goes on
  // following them.
  PeaksFromStarts();
}

// The opposite way of StartsFromField. setText does not fire editingFinished, so the two do not
// call each other in a circle.
void TDeconvolutionDialog::StartsFromChart() {
  QStringList texts;
  // A run reads its starts from the field, so a marker placed with the mouse is used as rounded in
  // this text.
  for (const double T : Chart->Starts()) texts << Text(rtl::FloatToStrShort(T, separator_));
  PeakAt->setText(texts.join(u' '));
  PeaksFromStarts();
}

void TDeconvolutionDialog::PeaksFromStarts() {
  const std::size_t starts = Chart->Starts().size();
  // The box has one item more than the largest count, because of 自動, so this admits starts up to
  // kMaxComponents and keeps the index below in range.
  if (starts > 0 && int(starts) < Peaks->count()) {
    // The user's choice is noted only on the first start. With 自動 chosen and starts placed one by
    // one, the index goes 1, 2, 3 while chosenPeaks_ stays 0; noting it each time would keep the
    // count instead.
    if (!peaksFromStarts_) chosenPeaks_ = Peaks->currentIndex();
    peaksFromStarts_ = true;
    // Item k is k components.
    Peaks->setCurrentIndex(int(starts));
    Peaks->setToolTip(QStringLiteral("開始温度の数で決まります (1 つに 1 成分)。"
                                     "開始温度を消すと元の選択に戻ります"));
  } else if (peaksFromStarts_) {
    // The starts are gone: the remembered choice returns and the box may be used again.
    peaksFromStarts_ = false;
    Peaks->setCurrentIndex(chosenPeaks_);
    Peaks->setToolTip(QString());
  }
  Peaks->setEnabled(!running_ && !peaksFromStarts_);
}

void TDeconvolutionDialog::RangeFromFields() {
  try {
    // With just a lower limit of 300 and data from 280 to 450, FitRange gives 300 to infinity and
    // the chart is shaded from 300 to 450. A text that cannot be read leaves the shading as it
    // was.
    const std::optional<std::pair<double, double>> range = FitRange();
    // One open end is shaded to the data's end on that side.
    if (range && !curves_.empty() && !Points().empty())
      Chart->SetFitRange(std::pair(std::max(range->first, Points().front().T),
                                   std::min(range->second, Points().back().T)));
    else
      Chart->SetFitRange(std::nullopt);
  } catch (const rtl::Exception&) {
  }
}

// Writes the range dragged in the chart into the fields, or empties them when it was removed. As
// setText does not fire editingFinished, RangeFromFields is not called in return.
void TDeconvolutionDialog::RangeFromChart() {
  const std::optional<TAnalysisChart::TRange> range = Chart->FitRange();
  RangeLow->setText(range ? Text(rtl::FloatToStrShort(range->first, separator_)) : QString());
  RangeHigh->setText(range ? Text(rtl::FloatToStrShort(range->second, separator_)) : QString());
}

// Gives the table as tab-separated text, or an empty text without a result. The units and options
// are those of the run, so changing the controls afterwards does not alter it.
QString TDeconvolutionDialog::TableText() const {
  if (!result_) return {};
  if (joint_ && joint_->curves.size() > 1) {
    std::vector<std::string> files;
    // The paths follow the order of the curve list, which is still that of the joint fit, since
    // adding or removing a curve forgets the result.
    for (const TCurve& curve : curves_)
      files.push_back(QDir::toNativeSeparators(curve.path).toStdString());
    return Text(
        report::GlobalDeconvolutionTable(*joint_, files, resultOptions_, {'\t', separator_}));
  }
  return Text(report::DeconvolutionTable(*result_, resultOptions_, {'\t', separator_}));
}
