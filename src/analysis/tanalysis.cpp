#include "analysis/tanalysis.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "analysis/chartcurves.h"
#include "analysis/chartexport.h"
#include "analysis/fitchoices.h"
#include "analysis/tanalysisdialogs.h"
#include "analysis/tchartexportdialog.h"
#include "analysis/tcleaningdialog.h"
#include "analysis/tdeconvolutiondialog.h"
#include "analysis/ttrapsdialog.h"
#include "data/curvefile.h"
#include "kinetics/analysis.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/kinetics.h"
#include "report/fits.h"
#include "rtl/convert.h"
#include "tsc/inputs.h"
#include "widgets/palette.h"
#include "widgets/runprogress.h"
#include "widgets/tchart.h"

namespace {

// How often the UI thread looks at a worker's progress.
constexpr int kProgressPollMs = 20;

// A new series of the chart for a component or a trap: a thin line in the palette's colour and
// line style.
TFastLineSeries* PaletteSeries(TChart* chart, const QString& title, std::size_t index) {
  TFastLineSeries* series = chart->AddSeries();
  series->SetTitle(title);
  series->SetSeriesColor(ComponentColour(index));
  series->SetLineStyle(ComponentLineStyle(index));
  series->SetFitted(true);  // a computed curve: the Run's and the measured data set the log axis
  return series;
}

// The peak analysis of a curve, or why there is none.
std::variant<kinetics::TPeakAnalysis, std::string> Analysed(
    const std::function<std::vector<data::TCurvePoint>()>& curve, double beta,
    const std::string& separator) {
  try {
    return kinetics::AnalyzePeak(curve(), beta, separator);
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
}

}  // namespace

TAnalysis::TAnalysis(QWidget* form, TChart* chart, TInputField field)
    : QObject(form),
      FitDialog1(TFileDialog::TKind::Open, form),
      ChartDialog1(TFileDialog::TKind::Save, form),
      form_(form),
      chart_(chart),
      field_(std::move(field)) {
  CreateSeries();
  UseModalDialogs();
}

TAnalysis::~TAnalysis() = default;

void TAnalysis::CreateSeries() {
  ExactSeries = chart_->AddSeries();
  ExactSeries->SetTitle(QStringLiteral("厳密解 (一次)"));
  ExactSeries->SetSeriesColor(Qt::blue);
  DataSeries = chart_->AddSeries();
  DataSeries->SetTitle(QStringLiteral("測定データ"));
  DataSeries->SetSeriesColor(Qt::black);
  DataSeries->SetStyle(TSeriesStyle::Points);
  FitSeries = chart_->AddSeries();
  FitSeries->SetTitle(QStringLiteral("当てはめ (一次)"));
  FitSeries->SetSeriesColor(QColor(0, 160, 0));
  for (TFastLineSeries* series : {ExactSeries, DataSeries, FitSeries}) series->SetVisible(false);
  // Computed curves: on a log axis the Run's and the measured data set the lower end.
  for (TFastLineSeries* series : {ExactSeries, FitSeries}) series->SetFitted(true);
}

void TAnalysis::UseModalDialogs() {
  ShowPeakAnalysis = [](TPeakAnalysisDialog& dialog) { dialog.exec(); };
  ShowFitOptions = [](TFitOptionsDialog& dialog) { dialog.exec(); };
  ShowFitResult = [](TFitResultDialog& dialog) { dialog.exec(); };
  ShowDeconvolution = [](TDeconvolutionDialog& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
  };
  ShowTraps = [](TTrapsDialog& dialog) { dialog.exec(); };
  ShowCleaningRange = [](TCleaningRangeDialog& dialog) { dialog.exec(); };
  ShowCleaning = [](TCleaningDialog& dialog) { dialog.exec(); };
  ShowChartExport = [](TChartExportDialog& dialog) { dialog.exec(); };
}

void TAnalysis::RememberRun(const tsc::TTscParams& params, std::vector<tsc::TTscRow> rows) {
  lastRun_ = TLastRun{params, std::move(rows)};
}

void TAnalysis::Forget() {
  lastRun_.reset();
  HideExactCurves();
  for (TFastLineSeries* series : {DataSeries, FitSeries}) HideSeries(series);
  ArbitraryUnits = false;
}

void TAnalysis::HideSeries(TFastLineSeries* series) {
  series->SetVisible(false);
  series->Clear();
  UpdateLegend();
}

void TAnalysis::UpdateLegend() {
  bool any = ExactSeries->Visible() || DataSeries->Visible() || FitSeries->Visible();
  for (const TFastLineSeries* series : TrapSeries) any = any || series->Visible();
  chart_->SetLegendVisible(any);
}

double TAnalysis::ReadInput(double tsc::TTscParams::*member, const std::string& separator) const {
  return rtl::StrToFloat(field_(member)->text().toStdString(), separator);
}

tsc::TTscParams TAnalysis::ReadInputs(const std::string& separator) const {
  tsc::TTscParams params;
  for (const tsc::TTscInput& input : tsc::kTscInputs)
    params.*input.member = ReadInput(input.member, separator);
  return params;
}

void TAnalysis::ShowExactCurves() {
  if (!lastRun_) return;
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

void TAnalysis::ShowTrapCurves() {
  // Every curve first: a refusal leaves the chart as it was.
  const kinetics::TTrapCurves curves = kinetics::ExactTrapCurves(lastRun_->params, ExtraTraps);
  HideExactCurves();
  while (TrapSeries.size() < curves.parts.size())
    TrapSeries.push_back(
        PaletteSeries(chart_, TTrapsDialog::TrapTitle(TrapSeries.size()), TrapSeries.size()));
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

void TAnalysis::HideExactCurves() {
  HideSeries(ExactSeries);
  for (TFastLineSeries* series : TrapSeries) HideSeries(series);
}

void TAnalysis::AnalysePeak() {
  if (!lastRun_) return;
  const std::string separator = rtl::DecimalSeparator();
  // The window labels B in K/min; the analysis reads K/s.
  const double beta = kinetics::KelvinPerSecond(lastRun_->params.B);
  std::vector<TAnalysisColumn> columns;
  columns.push_back(
      {QStringLiteral("この実行 (スキーム)"),
       Analysed([this] { return kinetics::CurveOf(lastRun_->rows); }, beta, separator)});
  // Titled as the overlay's curve is in the legend.
  auto exact = Analysed([this] { return ExactCurve(); }, beta, separator);
  // One exact trap has its own maximum and half maxima, as tscscan --model=first --analyze takes.
  if (auto* analysis = std::get_if<kinetics::TPeakAnalysis>(&exact); analysis && ExtraTraps.empty()) {
    try {
      const kinetics::TExactModel model(lastRun_->params);
      kinetics::TakeExactPeak(
          *analysis, [&](double T) { return model.Current(T); }, model.ExactPeak(),
          lastRun_->params.To, lastRun_->params.Te);
    } catch (const rtl::Exception&) {
      // No exact maximum (or inputs the model refuses): the rows' analysis stands.
    }
  }
  columns.push_back(
      {ExtraTraps.empty() ? QStringLiteral("一次反応の厳密解") : QStringLiteral("厳密解 (合計)"),
       std::move(exact)});
  TPeakAnalysisDialog dialog(columns, separator, form_);
  ShowPeakAnalysis(dialog);
}

std::vector<data::TCurvePoint> TAnalysis::ExactCurve() const {
  if (ExtraTraps.empty())
    return kinetics::CurveOf(kinetics::TExactModel(lastRun_->params).ScanRows());
  const kinetics::TTrapCurves curves = kinetics::ExactTrapCurves(lastRun_->params, ExtraTraps);
  std::vector<data::TCurvePoint> sum;
  sum.reserve(curves.T.size());
  for (std::size_t i = 0; i < curves.T.size(); ++i) sum.push_back({curves.T[i], curves.total[i]});
  return sum;
}

void TAnalysis::FitMeasuredCurve() {
  const std::string separator = rtl::DecimalSeparator();
  kinetics::TFitOptions options;
  options.beta = kinetics::KelvinPerSecond(ReadInput(&tsc::TTscParams::B, separator));
  options.s = ReadInput(&tsc::TTscParams::s, separator);
  // Messages formed by the fit use the window's separator, not a process-wide one.
  options.decimalSeparator = separator;
  TFitOptionsDialog choices(fitChoices_, form_);
  ShowFitOptions(choices);
  if (choices.result() != QDialog::Accepted) return;
  options = choices.Applied(options);
  fitChoices_ = options;
  const std::optional<QString> path = FitDialog1.Execute();
  if (!path) return;

  // The file is read and fitted on a worker thread; everything is computed before the chart
  // changes, so a failure or a stop leaves it as it was.
  const std::string file = QFile::encodeName(*path).toStdString();
  const std::optional<TMeasuredFit> measured = RunOnWorker<TMeasuredFit>(
      [file, options](const std::atomic<bool>& stop, std::atomic<std::size_t>&) {
        kinetics::TFitOptions stoppable = options;
        stoppable.cancelRequested = [&stop] { return stop.load(); };
        return FitFile(file, stoppable);
      },
      TRunProgress::TPhase::Fit, 0, separator, false);
  if (!measured) return;
  // The window shows no result of a fit that did not converge.
  if (!measured->fit.Converged()) throw kinetics::EFitNotConverged(measured->fit.outcome);
  ShowMeasuredFit(*measured, separator);
}

TAnalysis::TMeasuredFit TAnalysis::FitFile(const std::string& path,
                                           const kinetics::TFitOptions& options) {
  TMeasuredFit measured;
  data::TReadCurve curve = data::ReadCurveFileInHeaderUnit(path);
  measured.points = std::move(curve.points);
  measured.unit = curve.unit;
  measured.path = QFile::decodeName(path.c_str());
  measured.fit = kinetics::FitCurve(measured.points, options);
  // A stop asked for after the fit's last check ends here, not after the curve.
  if (options.cancelRequested && options.cancelRequested()) throw kinetics::ECancelled();
  measured.fittedT = ChartCurveTemperatures(measured.points);
  measured.fitted = report::FitCurrents(measured.fit, measured.fittedT);
  measured.arbitraryUnits = options.arbitraryUnits;
  return measured;
}

void TAnalysis::ShowMeasuredFit(const TMeasuredFit& measured, const std::string& separator) {
  DataSeries->Clear();
  FitSeries->Clear();
  DataSeries->AddPoints(ChartPoints(measured.points));
  AddComputedCurve(*FitSeries, measured.fittedT, measured.fitted);
  DataSeries->SetVisible(true);
  FitSeries->SetVisible(true);
  ArbitraryUnits = measured.arbitraryUnits;
  UpdateLegend();

  const kinetics::TFitResult& fit = measured.fit;
  TFitResultDialog dialog(fit, measured.arbitraryUnits,
                          CelsiusFileNote(measured.path, measured.unit), separator, form_);
  connect(&dialog, &TFitResultDialog::ApplyRequested, this, [this, &measured, &separator] {
    const auto value = [&measured](std::string_view name) {
      // Currents in arbitrary units determine no Nt: its field keeps what it holds.
      if (name == "Nt" && measured.arbitraryUnits) return std::nan("");
      for (const kinetics::TFitParameter& parameter : measured.fit.parameters)
        if (parameter.name == name) return parameter.value;
      return std::nan("");
    };
    ApplyTrap(value("Et"), value("Vt"), value("Nt"), separator);
  });
  ShowFitResult(dialog);
}

void TAnalysis::Deconvolve() {
  const std::optional<QString> path = FitDialog1.Execute();
  if (!path) return;
  data::TReadCurve curve = data::ReadCurveFileInHeaderUnit(QFile::encodeName(*path).toStdString());
  if (deconvolution_ != nullptr) {
    deconvolution_->SetCurve(*path, std::move(curve));
  } else {
    deconvolution_ = new TDeconvolutionDialog(
        *path, std::move(curve), field_(&tsc::TTscParams::B)->text(),
        field_(&tsc::TTscParams::s)->text(), rtl::DecimalSeparator(), form_);
    connect(deconvolution_, &TDeconvolutionDialog::ApplyRequested, this,
            [this](const kinetics::TComponent& component) {
              ApplyTrap(component.Et, component.Vt, component.Nt, rtl::DecimalSeparator());
            });
  }
  ShowDeconvolution(*deconvolution_);
}

void TAnalysis::ApplyTrap(double Et, double Vt, double Nt, const std::string& separator) {
  const auto write = [this, &separator](double tsc::TTscParams::*member, double value) {
    if (!std::isfinite(value)) return;
    field_(member)->setText(QString::fromStdString(rtl::FloatToStrShort(value, separator)));
  };
  write(&tsc::TTscParams::Et, Et);
  write(&tsc::TTscParams::Vt, Vt);
  write(&tsc::TTscParams::Nt, Nt);
}

void TAnalysis::SetLogarithmic(bool logarithmic) { chart_->SetLeftAxisLogarithmic(logarithmic); }

void TAnalysis::SaveChart() {
  // The window leaves its axes untitled; a figure for a report needs the quantities and units.
  SaveChartPicture(*chart_, ArbitraryUnits, ChartDialog1, ShowChartExport, form_);
}

void TAnalysis::EditTraps(bool overlayShown) {
  // A new row starts with the texts of the form's own trap.
  QStringList newRow;
  for (double tsc::TTscParams::*member :
       {&tsc::TTscParams::Et, &tsc::TTscParams::Vt, &tsc::TTscParams::Nt})
    newRow << field_(member)->text();
  TTrapsDialog dialog(ExtraTraps, newRow, rtl::DecimalSeparator(), form_);
  // A trap the physics refuses for the last Run's inputs is told while the table can be mended.
  dialog.Check = [this](const std::vector<kinetics::TTrap>& traps) {
    if (lastRun_) kinetics::ExactTrapCurves(lastRun_->params, traps);
  };
  ShowTraps(dialog);
  if (dialog.result() != QDialog::Accepted) return;
  ExtraTraps = dialog.Traps();
  if (overlayShown && lastRun_) ShowExactCurves();
}

void TAnalysis::CleanThermally() {
  const std::string separator = rtl::DecimalSeparator();
  // The fields and the traps are checked before anything is asked.
  const tsc::TTscParams params = ReadInputs(separator);
  const kinetics::TTrapSet traps(params, kinetics::AllTraps(params, ExtraTraps));
  TCleaningRangeDialog ask(kinetics::DefaultCleaningRange(params), params.To, params.Te, separator,
                           form_);
  ShowCleaningRange(ask);
  if (ask.result() != QDialog::Accepted) return;
  const std::vector<double> stops = kinetics::StopTemperatures(ask.Range(), params.To, params.Te);
  std::vector<kinetics::TCleaningStep> steps = RunCleaning(traps, stops, separator);
  if (steps.empty()) return;  // stopped before its first step, or the form closes
  TCleaningDialog dialog(std::move(steps), stops.size(), separator, form_);
  ShowCleaning(dialog);
}

void TAnalysis::RequestClose() {
  if (working_ != nullptr) working_->RequestClose();
}

std::vector<kinetics::TCleaningStep> TAnalysis::RunCleaning(const kinetics::TTrapSet& traps,
                                                            const std::vector<double>& stops,
                                                            const std::string& separator) {
  // The worker owns copies of the traps and stops. A stop asked for ends the series after the
  // step in progress; the steps done so far are the result.
  std::optional<std::vector<kinetics::TCleaningStep>> steps =
      RunOnWorker<std::vector<kinetics::TCleaningStep>>(
          [traps, stops](const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
            kinetics::TCleaningSeries series(traps);
            std::vector<kinetics::TCleaningStep> steps;
            for (const double Tstop : stops) {
              if (stop.load()) break;
              steps.push_back(series.Step(Tstop));
              done.store(steps.size());
            }
            return steps;
          },
          TRunProgress::TPhase::Cleaning, stops.size(), separator, true);
  return steps ? std::move(*steps) : std::vector<kinetics::TCleaningStep>{};
}

template <typename TResult>
std::optional<TResult> TAnalysis::RunOnWorker(const TWork<TResult>& work,
                                              TRunProgress::TPhase phase, std::size_t total,
                                              const std::string& separator, bool keepWhenStopped) {
  struct TOutcome {
    std::optional<TResult> result;
    std::exception_ptr failure;
  };
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  const auto done = std::make_shared<std::atomic<std::size_t>>(0);
  QFutureWatcher<TOutcome> watcher;
  QEventLoop loop;
  connect(&watcher, &QFutureWatcher<TOutcome>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run([work, stop, done] {
    TOutcome outcome;
    try {
      outcome.result = work(*stop, *done);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    return outcome;
  }));

  TRunProgress progress(form_, separator);
  working_ = &progress;
  QTimer poll;
  connect(&poll, &QTimer::timeout, this, [&] {
    if (progress.Update(phase, done->load(), total)) stop->store(true);
  });
  poll.start(kProgressPollMs);
  // Until the progress dialog shows, the form takes no input, as while any work runs; the
  // dialog's own filter holds it back afterwards.
  if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  poll.stop();
  working_ = nullptr;
  progress.Close();
  // Taken, not copied: a fit of a long curve hands back its points.
  TOutcome outcome = watcher.future().takeResult();
  if (progress.Closing()) {
    // The user closed the form during the work: it closes now, with nothing to show.
    QMetaObject::invokeMethod(
        form_, [form = form_] { form->close(); }, Qt::QueuedConnection);
    return std::nullopt;
  }
  // A stopped computation's own refusal (its ECancelled) is not news to the user.
  if (stop->load() && !keepWhenStopped) return std::nullopt;
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  return std::move(outcome.result);
}
