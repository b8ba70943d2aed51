#include "kadai1/tform1.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QShowEvent>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kadai1/chartexport.h"
#include "kadai1/rowlistfile.h"
#include "kadai1/runprogress.h"
#include "kadai1/taboutdialog.h"
#include "kadai1/tcleaningdialog.h"
#include "kadai1/tanalysisdialogs.h"
#include "kadai1/tdeconvolutiondialog.h"
#include "kadai1/trun.h"
#include "kadai1/ttrapsdialog.h"
#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "tsc/inputs.h"
#include "tsc/tsc.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"

TForm1* Form1 = nullptr;

namespace {

// The edit of one of the seven inputs, by the object name the inputs table gives it.
QLineEdit* InputField(const QObject& form, const tsc::TTscInput& input) {
  return form.findChild<QLineEdit*>(
      QString::fromUtf8(input.field.data(), qsizetype(input.field.size())));
}

// A failure as the user is to see it: running out of memory as EOutOfMemory. Null stays null.
std::exception_ptr ForUser(const std::exception_ptr& failure) {
  if (!failure) return failure;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return std::make_exception_ptr(rtl::EOutOfMemory());
  } catch (...) {
    return failure;
  }
}

double ReadNumber(const QLineEdit* edit, const std::string& separator) {
  return rtl::StrToFloat(edit->text().toStdString(), separator);
}

// The number in the field of one of the seven inputs. Throws EConvertError for a text that is
// not one.
double ReadInput(const QObject& form, double tsc::TTscParams::*member,
                 const std::string& separator) {
  return ReadNumber(InputField(form, tsc::FindInput(member)), separator);
}

// The seven fields in the order of the form; the first text that is not a number throws.
tsc::TTscParams ReadInputs(const QObject& form, const std::string& separator) {
  tsc::TTscParams params;
  for (const tsc::TTscInput& input : tsc::kTscInputs)
    params.*input.member = ReadNumber(InputField(form, input), separator);
  return params;
}

// A Run whose rows would not fit the window.
class ETooManyRows : public rtl::Exception {
public:
  ETooManyRows()
      : rtl::Exception("行数が多すぎます: 1 回の実行は " + std::to_string(TForm1::kMaxRunRows) +
                       " 行までです。測定開始温度と測定終了温度を確かめてください") {}
};

// The memo's lines joined by "\n". toPlainText() would also turn no-break spaces into spaces and
// split a line at a line separator (U+2028); the raw text keeps each line as it is.
QString MemoLines(const QPlainTextEdit* memo) {
  return memo->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// The window's designed place and size, its frame included.
constexpr QPoint kFormPosition(183, 122);
constexpr QSize kFormOuterSize(690, 475);
constexpr int kFormFontPixelSize = 13;

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setupUi(this);
  CreateSeries();
  UseModalDialogs();
  ApplyFonts();
  ApplyFormColour();
  // uic sizes a main window but does not place it; move() places the frame's top-left corner.
  move(kFormPosition);
  Button1->setFocus();
  BindCommands();
}

void TForm1::CreateSeries() {
  Series1 = Chart1->AddSeries();
  Chart1->SetTitle(QStringLiteral("温度と電流の関係"));
  // The legend names the series only while one of the 解析 menu's series shows.
  Series1->SetTitle(QStringLiteral("スキーム"));
  ExactSeries = Chart1->AddSeries();
  ExactSeries->SetTitle(QStringLiteral("厳密解 (一次)"));
  ExactSeries->SetSeriesColor(Qt::blue);
  DataSeries = Chart1->AddSeries();
  DataSeries->SetTitle(QStringLiteral("測定データ"));
  DataSeries->SetSeriesColor(Qt::black);
  DataSeries->SetStyle(TSeriesStyle::Points);
  FitSeries = Chart1->AddSeries();
  FitSeries->SetTitle(QStringLiteral("当てはめ (一次)"));
  FitSeries->SetSeriesColor(QColor(0, 160, 0));
  for (TFastLineSeries* series : {ExactSeries, DataSeries, FitSeries}) series->SetVisible(false);
  CreateDeconvolutionSeries();
}

void TForm1::CreateDeconvolutionSeries() {
  SumSeries = Chart1->AddSeries();
  SumSeries->SetTitle(QStringLiteral("当てはめ (合計)"));
  SumSeries->SetSeriesColor(Qt::black);
  for (std::size_t k = 0; k < std::size_t(kinetics::kMaxComponents); ++k) {
    TFastLineSeries* series = Chart1->AddSeries();
    series->SetTitle(QStringLiteral("成分 ") + QString::fromStdString(std::to_string(k + 1)));
    series->SetSeriesColor(ComponentColour(k));
    // Past the palette's last colour the colours repeat; the pattern tells those apart.
    if (k >= kComponentColours.size()) series->SetLineStyle(Qt::DashDotLine);
    ComponentSeries.push_back(series);
  }
  BackgroundSeries = Chart1->AddSeries();
  BackgroundSeries->SetTitle(QStringLiteral("バックグラウンド"));
  BackgroundSeries->SetSeriesColor(Qt::darkGray);
  BackgroundSeries->SetLineStyle(Qt::DashLine);
  for (TFastLineSeries* series : DeconvolutionSeries()) series->SetVisible(false);
}

std::vector<TFastLineSeries*> TForm1::DeconvolutionSeries() const {
  std::vector<TFastLineSeries*> series = ComponentSeries;
  series.insert(series.begin(), SumSeries);
  series.push_back(BackgroundSeries);
  return series;
}

void TForm1::UseModalDialogs() {
  ShowPeakAnalysis = [](TPeakAnalysisDialog& dialog) { dialog.exec(); };
  ShowFitResult = [](TFitResultDialog& dialog) { dialog.exec(); };
  ShowDeconvolution = [](TDeconvolutionDialog& dialog) { dialog.exec(); };
  ShowAbout = [](TAboutDialog& dialog) { dialog.exec(); };
  ShowTraps = [](TTrapsDialog& dialog) { dialog.exec(); };
  ShowCleaningRange = [](TCleaningRangeDialog& dialog) { dialog.exec(); };
  ShowCleaning = [](TCleaningDialog& dialog) { dialog.exec(); };
}

void TForm1::ApplyFonts() {
  // The .ui font format has point sizes only; the form's font is sized in pixels. The labels
  // with a font of their own get the same size explicitly, so they keep it whatever the form's.
  for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(Label7),
                          static_cast<QWidget*>(Label9), static_cast<QWidget*>(Label10)}) {
    QFont font = widget->font();
    font.setPixelSize(kFormFontPixelSize);
    widget->setFont(font);
  }
  // The menu bar shows the system menu font, not the form's.
  QFont menuFont = QApplication::font(MainMenu1);
  menuFont.setResolveMask(QFont::AllPropertiesResolved);
  MainMenu1->setFont(menuFont);
}

void TForm1::ApplyFormColour() {
  // The form's background is the button-face colour of the current palette, not a fixed colour.
  QPalette formPalette = palette();
  formPalette.setColor(QPalette::Window, formPalette.color(QPalette::Button));
  setPalette(formPalette);
}

void TForm1::BindCommands() {
  // Each command runs through the application object, which shows what it throws.
  const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { TApplication::RunCommand([this, handler] { (this->*handler)(); }); });
  };
  bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
  bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
  bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
  bind(N2, &QAction::triggered, &TForm1::N2Click);
  bind(N3, &QAction::triggered, &TForm1::N3Click);
  bind(N5, &QAction::triggered, &TForm1::N5Click);
  bind(N6, &QAction::triggered, &TForm1::N6Click);
  bind(N7, &QAction::triggered, &TForm1::N7Click);
  bind(N8, &QAction::triggered, &TForm1::N8Click);
  bind(N9, &QAction::triggered, &TForm1::N9Click);
  bind(N10, &QAction::triggered, &TForm1::N10Click);
  bind(N12, &QAction::triggered, &TForm1::N12Click);
  bind(N13, &QAction::triggered, &TForm1::N13Click);
  bind(N14, &QAction::triggered, &TForm1::N14Click);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous() || outerSize_ != TOuterSize::NotShown) return;
  outerSize_ = TOuterSize::Pending;
  ApplyOuterSize();
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Numbers follow the user's decimal separator, also after the locale settings change.
  if (event->type() == QEvent::LocaleChange)
    rtl::SetDecimalSeparator(rtl::LocaleDecimalSeparator());
  // An X11 window manager frames the window after it is shown; by its first activation the
  // frame is known, or there is none.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    ApplyOuterSize();
    if (outerSize_ == TOuterSize::Pending) outerSize_ = TOuterSize::Done;
  }
}

void TForm1::ApplyOuterSize() {
  // The designed size includes the frame, which Qt's resize() leaves out. Once the platform
  // reports the frame (where it reports one at all: offscreen has none), shrink the client area
  // by it, one time only, so that frameGeometry() comes out at the designed size.
  if (outerSize_ != TOuterSize::Pending) return;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull()) return;
  outerSize_ = TOuterSize::Done;
  resize(kFormOuterSize - frame);
}

void TForm1::Button1Click() {
  // The separator of this Run's numbers: the window may learn of a new one while a long Run
  // processes events, and one Run must not mix two.
  const std::string separator = rtl::DecimalSeparator();
  // The first text that is not a number stops the command before anything changes.
  const tsc::TTscParams params = ReadInputs(*this, separator);
  // A mistyped range (Te = 1e9) would freeze the window for hours and exhaust memory; refuse it
  // before anything changes.
  const std::uint64_t rowCount = tsc::RowCount(params, kMaxRunRows);
  if (rowCount > kMaxRunRows) throw ETooManyRows();

  TRunEnd end;
  // Setting the Run up (memory for its rows) or ending it may fail as well: that is told as the
  // Run's own failure.
  try {
    RunScan(params, rowCount, separator, end);
  } catch (...) {
    run_ = nullptr;
    if (!end.failure) end.failure = std::current_exception();
  }
  if (end.closing) {
    // The user closed the window during the Run: no box stands in the way.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  // The Run's own failure is told first, then the overlay's refusal.
  ECommandFailures::Throw({ForUser(end.failure), ForUser(end.overlayRefusal)});
}

void TForm1::RunScan(const tsc::TTscParams& params, std::uint64_t rowCount,
                     const std::string& separator, TRunEnd& end) {
  TRun run(*this, rowCount, separator);
  run_ = &run;
  end.failure = run.ScanAndHandOver(params);
  run_ = nullptr;
  end.closing = run.Closing();
  std::vector<tsc::TTscRow> shown = run.TakeShownRows();
  if (!end.closing) run.Finish();
  if (shown.empty()) return;
  RememberRun(params, std::move(shown));
  // The exact curve follows the last Run while it is on; a refusal turns it off and is told
  // after the Run's own message.
  if (N6->isChecked() && !end.closing) end.overlayRefusal = FollowExactCurve();
}

std::exception_ptr TForm1::FollowExactCurve() {
  try {
    ShowExactCurve();
  } catch (...) {
    N6->setChecked(false);
    HideExactCurves();
    return std::current_exception();
  }
  return nullptr;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (run_ != nullptr) {
    run_->RequestClose();
    event->ignore();
    return;
  }
  if (cleaning_ != nullptr) {
    cleaning_->RequestClose();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::Button2Click() {
  for (const tsc::TTscInput& input : tsc::kTscInputs) InputField(*this, input)->clear();
  Memo1->setPlainText(QString());
  Series1->Clear();
  // The 解析 menu forgets the last Run and its curves.
  lastRun_.reset();
  N5->setEnabled(false);
  N6->setChecked(false);
  N6->setEnabled(false);
  HideExactCurves();
  for (TFastLineSeries* series : {DataSeries, FitSeries}) HideSeries(series);
  for (TFastLineSeries* series : DeconvolutionSeries()) HideSeries(series);
  ArbitraryUnits = false;
}

void TForm1::Button3Click() { close(); }

void TForm1::N2Click() {
  const std::optional<QString> path = SaveDialog1.Execute();
  if (!path) return;
  SaveRowList(*path, MemoLines(Memo1));
  setWindowTitle(*path);
}

void TForm1::N3Click() {
  const std::optional<QString> path = OpenDialog1.Execute();
  if (!path) return;
  // One replacement of the whole text: line by line would cost far more for a long scan.
  Memo1->setPlainText(LoadRowList(*path));
}

void TForm1::RememberRun(const tsc::TTscParams& params, std::vector<tsc::TTscRow> rows) {
  lastRun_ = TLastRun{params, std::move(rows)};
  N5->setEnabled(true);
  N6->setEnabled(true);
}

void TForm1::HideSeries(TFastLineSeries* series) {
  series->SetVisible(false);
  series->Clear();
  UpdateLegend();
}

void TForm1::UpdateLegend() {
  bool any = ExactSeries->Visible() || DataSeries->Visible() || FitSeries->Visible();
  for (const TFastLineSeries* series : DeconvolutionSeries()) any = any || series->Visible();
  for (const TFastLineSeries* series : TrapSeries) any = any || series->Visible();
  Chart1->SetLegendVisible(any);
}

void TForm1::ShowExactCurve() {
  if (!ExtraTraps.empty()) return ShowTrapCurves();
  // Every row first: a refusal or a fault leaves the chart as it was.
  const std::vector<tsc::TTscRow> rows = kinetics::TExactModel(lastRun_->params).ScanRows();
  HideExactCurves();
  ExactSeries->SetTitle(QStringLiteral("厳密解 (一次)"));
  ExactSeries->SetSeriesColor(Qt::blue);
  for (const tsc::TTscRow& row : rows) ExactSeries->AddXY(row.T, row.I);
  ExactSeries->SetVisible(true);
  UpdateLegend();
}

void TForm1::ShowTrapCurves() {
  // Every curve first: a refusal leaves the chart as it was.
  const TTrapCurves curves = ExactTrapCurves(lastRun_->params, ExtraTraps);
  HideExactCurves();
  while (TrapSeries.size() < curves.parts.size()) {
    const std::size_t k = TrapSeries.size();
    TFastLineSeries* series = Chart1->AddSeries();
    series->SetTitle(QStringLiteral("トラップ ") + QString::fromStdString(std::to_string(k + 1)));
    series->SetSeriesColor(ComponentColour(k));
    // Past the palette's last colour the colours repeat; the pattern tells those apart.
    if (k >= kComponentColours.size()) series->SetLineStyle(Qt::DashDotLine);
    TrapSeries.push_back(series);
  }
  ExactSeries->SetTitle(QStringLiteral("厳密解 (合計)"));
  ExactSeries->SetSeriesColor(Qt::black);
  const auto plot = [&curves](TFastLineSeries* series, const std::vector<double>& currents) {
    for (std::size_t i = 0; i < currents.size(); ++i) series->AddXY(curves.T[i], currents[i]);
    series->SetVisible(true);
  };
  plot(ExactSeries, curves.total);
  for (std::size_t k = 0; k < curves.parts.size(); ++k) plot(TrapSeries[k], curves.parts[k]);
  UpdateLegend();
}

void TForm1::HideExactCurves() {
  HideSeries(ExactSeries);
  for (TFastLineSeries* series : TrapSeries) HideSeries(series);
}

void TForm1::N5Click() {
  if (!lastRun_) return;
  const std::string separator = rtl::DecimalSeparator();
  // The analysis reads B as the window labels it, K/min.
  const double beta = kinetics::KelvinPerSecond(lastRun_->params.B);
  const auto analyse = [beta, &separator](const std::vector<tsc::TTscRow>& rows) {
    std::variant<kinetics::TPeakAnalysis, std::string> figures;
    try {
      figures = kinetics::AnalyzePeak(kinetics::CurveOf(rows), beta, separator);
    } catch (const rtl::Exception& error) {
      figures = error.Message();
    }
    return figures;
  };

  std::vector<TAnalysisColumn> columns;
  columns.push_back({QStringLiteral("この実行 (スキーム)"), analyse(lastRun_->rows)});
  std::variant<kinetics::TPeakAnalysis, std::string> exact;
  try {
    exact = analyse(kinetics::TExactModel(lastRun_->params).ScanRows());
  } catch (const rtl::Exception& error) {
    exact = error.Message();
  }
  columns.push_back({QStringLiteral("一次反応の厳密解"), std::move(exact)});

  TPeakAnalysisDialog dialog(columns, separator, this);
  ShowPeakAnalysis(dialog);
}

void TForm1::N6Click() {
  if (!N6->isChecked()) {
    HideExactCurves();
    return;
  }
  if (!lastRun_) {
    N6->setChecked(false);
    return;
  }
  try {
    ShowExactCurve();
  } catch (...) {
    N6->setChecked(false);
    throw;
  }
}

void TForm1::N7Click() {
  const std::string separator = rtl::DecimalSeparator();
  kinetics::TFitOptions options;
  options.beta = kinetics::KelvinPerSecond(ReadInput(*this, &tsc::TTscParams::B, separator));
  options.decimalSeparator = separator;
  options.s = ReadInput(*this, &tsc::TTscParams::s, separator);
  const std::optional<QString> path = FitDialog1.Execute();
  if (!path) return;

  // Everything is computed before the chart changes, so a failure leaves it as it was.
  const std::vector<data::TCurvePoint> points =
      data::ReadCurveFile(QFile::encodeName(*path).toStdString());
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  // The window shows no result of a fit that did not converge.
  if (!fit.Converged()) throw kinetics::EFitNotConverged(fit.outcome);
  std::vector<double> temperatures;
  temperatures.reserve(points.size());
  for (const data::TCurvePoint& point : points) temperatures.push_back(point.T);
  const std::vector<double> fitted =
      kinetics::TExactModel(fit.trap, fit.model).Currents(temperatures);

  for (TFastLineSeries* series : DeconvolutionSeries()) HideSeries(series);
  DataSeries->Clear();
  FitSeries->Clear();
  for (const data::TCurvePoint& point : points) DataSeries->AddXY(point.T, point.I);
  for (std::size_t i = 0; i < fitted.size(); ++i) FitSeries->AddXY(temperatures[i], fitted[i]);
  DataSeries->SetVisible(true);
  FitSeries->SetVisible(true);
  UpdateLegend();

  const bool severalPeaks =
      kinetics::ResidualsShowMissingPeaks(points, fitted, options.weighting);
  TFitResultDialog dialog(fit, separator, this, severalPeaks);
  connect(&dialog, &TFitResultDialog::ApplyRequested, this, [this, &fit, &separator] {
    for (const kinetics::TFitParameter& parameter : fit.parameters) {
      if (const tsc::TTscInput* input = tsc::FindInput(parameter.name))
        InputField(*this, *input)
            ->setText(QString::fromStdString(
                rtl::FloatToStr(rtl::RoundSignificant(parameter.value, 6), separator)));
    }
  });
  ShowFitResult(dialog);
}

void TForm1::N8Click() {
  const std::optional<QString> path = FitDialog1.Execute();
  if (!path) return;
  std::vector<data::TCurvePoint> points = data::ReadCurveFile(QFile::encodeName(*path).toStdString());
  const auto field = [this](double tsc::TTscParams::*member) {
    return InputField(*this, tsc::FindInput(member))->text();
  };
  TDeconvolutionDialog dialog(std::move(points), field(&tsc::TTscParams::B),
                              field(&tsc::TTscParams::s), rtl::DecimalSeparator(), this);
  connect(&dialog, &TDeconvolutionDialog::Finished, this,
          [this, &dialog] { DrawDeconvolution(dialog); });
  connect(&dialog, &TDeconvolutionDialog::ApplyRequested, this,
          [this](const kinetics::TComponent& component) { ApplyComponent(component); });
  ShowDeconvolution(dialog);
}

void TForm1::DrawDeconvolution(const TDeconvolutionDialog& dialog) {
  const TDeconvolutionCurves& curves = dialog.Curves();
  HideSeries(FitSeries);  // a one-peak fit, perhaps of another curve
  for (TFastLineSeries* series : DeconvolutionSeries()) HideSeries(series);
  DataSeries->Clear();
  for (const data::TCurvePoint& point : dialog.Points()) DataSeries->AddXY(point.T, point.I);
  DataSeries->SetVisible(true);
  const auto plot = [&curves](TFastLineSeries* series, const std::vector<double>& currents) {
    for (std::size_t i = 0; i < currents.size(); ++i) series->AddXY(curves.T[i], currents[i]);
    series->SetVisible(true);
  };
  plot(SumSeries, curves.total);
  for (std::size_t k = 0; k < curves.components.size() && k < ComponentSeries.size(); ++k)
    plot(ComponentSeries[k], curves.components[k]);
  if (dialog.Result()->background != kinetics::TBackground::None)
    plot(BackgroundSeries, curves.background);
  ArbitraryUnits = dialog.ResultOptions().arbitraryUnits;
  UpdateLegend();
}

void TForm1::ApplyComponent(const kinetics::TComponent& component) {
  const std::string separator = rtl::DecimalSeparator();
  const auto write = [this, &separator](double tsc::TTscParams::*member, double value) {
    if (!std::isfinite(value)) return;  // Nt in arbitrary units
    InputField(*this, tsc::FindInput(member))
        ->setText(QString::fromStdString(rtl::FloatToStr(rtl::RoundSignificant(value, 6), separator)));
  };
  write(&tsc::TTscParams::Et, component.Et);
  write(&tsc::TTscParams::Vt, component.Vt);
  write(&tsc::TTscParams::Nt, component.Nt);
}

void TForm1::N9Click() { Chart1->SetLeftAxisLogarithmic(N9->isChecked()); }

void TForm1::N10Click() {
  ChartDialog1.NameFilters = ChartFileTypes();
  const std::optional<QString> path = ChartDialog1.Execute();
  if (!path) return;
  // The window leaves its axes untitled; a figure for a report needs the quantities and units.
  const TChartAxisTitles titles{
      ArbitraryUnits ? QStringLiteral("強度 (任意単位)") : QStringLiteral("電流 I (A)"),
      QStringLiteral("温度 T (K)")};
  ExportChart(*Chart1, titles, *path);
}

void TForm1::N12Click() {
  TAboutDialog dialog(this);
  ShowAbout(dialog);
}

void TForm1::N13Click() {
  // A new row starts with the texts of the form's own trap.
  QStringList newRow;
  for (double tsc::TTscParams::*member :
       {&tsc::TTscParams::Et, &tsc::TTscParams::Vt, &tsc::TTscParams::Nt})
    newRow << InputField(*this, tsc::FindInput(member))->text();
  TTrapsDialog dialog(ExtraTraps, newRow, rtl::DecimalSeparator(), this);
  // A trap the physics refuses for the last Run's inputs is told while the table can be mended.
  dialog.Check = [this](const std::vector<kinetics::TTrap>& traps) {
    if (lastRun_) ExactTrapCurves(lastRun_->params, traps);
  };
  ShowTraps(dialog);
  if (dialog.result() != QDialog::Accepted) return;
  ExtraTraps = dialog.Traps();
  if (N6->isChecked() && lastRun_) ShowExactCurve();
}

void TForm1::N14Click() {
  const std::string separator = rtl::DecimalSeparator();
  // The fields and the traps are checked before anything is asked.
  const tsc::TTscParams params = ReadInputs(*this, separator);
  const kinetics::TTrapSet traps(params, AllTraps(params, ExtraTraps));
  TCleaningRangeDialog ask(DefaultCleaningRange(params), params.To, params.Te, separator, this);
  ShowCleaningRange(ask);
  if (ask.result() != QDialog::Accepted) return;
  const std::vector<double> stops = kinetics::StopTemperatures(ask.Range(), params.To, params.Te);
  std::vector<kinetics::TCleaningStep> steps = RunCleaning(traps, stops, separator);
  if (steps.empty()) return;  // stopped before its first step, or the window closes
  TCleaningDialog dialog(std::move(steps), stops.size(), separator, this);
  ShowCleaning(dialog);
}

std::vector<kinetics::TCleaningStep> TForm1::RunCleaning(const kinetics::TTrapSet& traps,
                                                         const std::vector<double>& stops,
                                                         const std::string& separator) {
  std::vector<kinetics::TCleaningStep> steps;
  TRunProgress progress(this, separator);
  cleaning_ = &progress;
  try {
    for (const double Tstop : stops) {
      steps.push_back(kinetics::CleaningStep(traps, Tstop));
      if (progress.Update(TRunProgress::TPhase::Cleaning, steps.size(), stops.size())) break;
    }
  } catch (...) {
    cleaning_ = nullptr;
    throw;
  }
  cleaning_ = nullptr;
  progress.Close();
  if (progress.Closing()) {
    // The user closed the window during the series: it closes now, with nothing to show.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    steps.clear();
  }
  return steps;
}
