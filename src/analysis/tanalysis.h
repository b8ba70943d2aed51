// The window's 解析 features behind one controller: the curves drawn beside the Run's scheme
// (the exact overlay with extra traps, a measured curve with its one-peak fit or deconvolution),
// the dialogs of the analyses, the chart's pictures, and the Tm–Tstop series on a worker thread.
// Window code: the physics comes from kinetics, the tables from report; it knows no main form.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/fit.h"
#include "kinetics/traps.h"
#include "tsc/tsc.h"
#include "widgets/runprogress.h"
#include "widgets/tfiledialog.h"

class QLineEdit;
class QWidget;
class TChart;
class TFastLineSeries;
class TDeconvolutionDialog;
class TFitOptionsDialog;
class TFitResultDialog;
class TPeakAnalysisDialog;
class TTrapsDialog;
class TCleaningRangeDialog;
class TCleaningDialog;
class TChartExportDialog;
namespace kinetics {
struct TComponent;
}

class TAnalysis : public QObject {
  Q_OBJECT

public:
  // The form's input field of one of the seven inputs, by the member of TTscParams it holds.
  using TInputField = std::function<QLineEdit*(double tsc::TTscParams::*)>;

  // Draws into chart (whose first series is the Run's) on form, reading and writing the form's
  // fields through field. Adds its own series to the chart, hidden until used.
  TAnalysis(QWidget* form, TChart* chart, TInputField field);
  ~TAnalysis() override;

  // The series drawn beside the Run's, hidden until used: the exact first-order curve of the last
  // Run's inputs (blue line), a measured curve (markers) and the curve fitted to it (green line).
  TFastLineSeries* ExactSeries = nullptr;
  TFastLineSeries* DataSeries = nullptr;
  TFastLineSeries* FitSeries = nullptr;
  // The traps of トラップを追加… beside the form's own, and the overlay's curve of each trap (thin
  // lines in the colours of ComponentColour, the form's trap first), added when first needed.
  // With extra traps the overlay's ExactSeries is their sum (black).
  std::vector<kinetics::TTrap> ExtraTraps;
  std::vector<TFastLineSeries*> TrapSeries;
  // The dialog that picks a measured curve for the fit and the deconvolution.
  TFileDialog FitDialog1;
  // The dialog of the chart's pictures, offering PNG, SVG and PDF.
  TFileDialog ChartDialog1;
  // The chart's currents are in arbitrary units (a one-peak fit of a curve in such units): a
  // picture of the chart then titles its vertical axis 強度 (任意単位) instead of 電流 I (A).
  bool ArbitraryUnits = false;

  // How the dialogs are shown: modally by default (the ピーク分離 window beside the main
  // window); tests look at them instead.
  std::function<void(TPeakAnalysisDialog&)> ShowPeakAnalysis;
  std::function<void(TFitOptionsDialog&)> ShowFitOptions;
  std::function<void(TFitResultDialog&)> ShowFitResult;
  std::function<void(TDeconvolutionDialog&)> ShowDeconvolution;
  std::function<void(TTrapsDialog&)> ShowTraps;
  std::function<void(TCleaningRangeDialog&)> ShowCleaningRange;
  std::function<void(TCleaningDialog&)> ShowCleaning;
  std::function<void(TChartExportDialog&)> ShowChartExport;

  // Keeps the inputs and rows of a Run that showed rows, for the peak analysis and the overlay.
  void RememberRun(const tsc::TTscParams& params, std::vector<tsc::TTscRow> rows);
  // Forgets the last Run and hides every curve of its own; the extra traps stay.
  void Forget();
  bool HasRun() const { return lastRun_.has_value(); }

  // The peak analysis of the last Run's rows beside that of the exact curve of the same inputs
  // over the same range: the first-order curve, or with extra traps the sum the overlay draws.
  // Nothing without a Run.
  void AnalysePeak();
  // Shows the exact curve of the last Run (the sum and each trap's with extra traps). Throws
  // before anything changes when the physics refuses the inputs; nothing without a Run.
  void ShowExactCurves();
  // Hides the overlay: the exact curve or sum, and each trap's curve.
  void HideExactCurves();
  // Fits the exact first-order model, with B and s from their fields and the weights, background
  // and units asked first (the last choices again), to the curve in the file chosen in
  // FitDialog1; draws the data and the fitted curve and shows the fitted trap with its verdict,
  // whose 入力欄に反映 writes Et, Vt, Nt into the fields. Throws before anything changes.
  void FitMeasuredCurve();
  // Reads the curve in the file chosen in FitDialog1 and shows it in the ピーク分離 window, which
  // deconvolves it: a new window (B and s from their fields where it remembers none), or the
  // open one with this curve in place of its curves. The main chart is left as it is.
  void Deconvolve();
  // The ピーク分離 window, once opened (it stays, hidden when closed, until the form goes).
  TDeconvolutionDialog* DeconvolutionWindow() const { return deconvolution_; }
  // The current axis on a base-10 logarithmic scale, or linear.
  void SetLogarithmic(bool logarithmic);
  // Asks the picture's size, resolution, look and language (the last choices again), then writes
  // the chart with its axes titled to the file chosen in ChartDialog1.
  void SaveChart();
  // Edits the extra traps; OK keeps them, and the overlay follows when overlayShown.
  void EditTraps(bool overlayShown);
  // The form's own trap and the extra traps over To–Te with B and s from the fields: asks the
  // range of Tstop, runs the series on a worker thread with progress and 中止, shows the staircase.
  void CleanThermally();

  // Whether a fit or the Tm–Tstop series runs on a worker thread; while one does, the form's
  // close waits for it.
  bool Busy() const { return working_ != nullptr; }
  // Stops the work for the form to close; the form is closed once it has stopped.
  void RequestClose();

private:
  void CreateSeries();
  void UseModalDialogs();
  // Hides one of the series and empties it.
  void HideSeries(TFastLineSeries* series);
  // The legend shows while any of these series does.
  void UpdateLegend();
  void ShowTrapCurves();
  // The curve the overlay draws over the last Run's range: the exact first-order curve of the
  // form's trap, or with extra traps the currents of all of them added.
  std::vector<data::TCurvePoint> ExactCurve() const;
  // Writes a trap's Et, Vt, Nt into the fields as short texts of six significant digits (a figure
  // that is not finite, such as Nt in arbitrary units, is left alone).
  void ApplyTrap(double Et, double Vt, double Nt, const std::string& separator);
  // The number in the field of an input. Throws EConvertError for a text that is not one.
  double ReadInput(double tsc::TTscParams::*member, const std::string& separator) const;
  tsc::TTscParams ReadInputs(const std::string& separator) const;
  // The steps at the stop temperatures in order, computed on a worker thread, until the user
  // stops them or the form closes.
  std::vector<kinetics::TCleaningStep> RunCleaning(const kinetics::TTrapSet& traps,
                                                   const std::vector<double>& stops,
                                                   const std::string& separator);

  // A measured curve with its one-peak fit and the fitted curve the chart draws: the fitted
  // currents at the data's temperatures (at a bounded number of them on a long curve).
  struct TMeasuredFit {
    std::vector<data::TCurvePoint> points;
    kinetics::TFitResult fit;
    std::vector<double> fittedT;
    std::vector<double> fitted;
    bool arbitraryUnits = false;  // the currents in any unit: no Nt
    QString path;                 // the file, for what the result says of its unit
    data::TTemperatureUnit unit = data::TTemperatureUnit::Kelvin;  // as its header names it
  };
  // Reads and fits the curve in the file at path (run on a worker thread), its temperatures in
  // the unit its header names.
  static TMeasuredFit FitFile(const std::string& path, const kinetics::TFitOptions& options);
  // Draws the data and the fitted curve and shows the fitted trap.
  void ShowMeasuredFit(const TMeasuredFit& measured, const std::string& separator);

  // Work for a worker thread: reads the stop request, counts what it has done.
  template <typename TResult>
  using TWork =
      std::function<TResult(const std::atomic<bool>& stop, std::atomic<std::size_t>& done)>;
  // Runs work on a worker thread while the form takes no input: after half a second a progress
  // dialog with 中止 shows phase with done / total. Returns the work's result; nothing when the
  // form closes meanwhile, or when the user stopped it unless keepWhenStopped (the work then
  // returns what it did so far). Rethrows what the work threw.
  template <typename TResult>
  std::optional<TResult> RunOnWorker(const TWork<TResult>& work, TRunProgress::TPhase phase,
                                     std::size_t total, const std::string& separator,
                                     bool keepWhenStopped);

  QWidget* form_;
  TChart* chart_;
  TInputField field_;

  struct TLastRun {
    tsc::TTscParams params;
    std::vector<tsc::TTscRow> rows;  // the rows shown, T ascending within the Run
  };
  std::optional<TLastRun> lastRun_;
  // The weights, background and units of the last fit, offered again for the next.
  kinetics::TFitOptions fitChoices_;
  TDeconvolutionDialog* deconvolution_ = nullptr;  // owned by the form, as its child
  // The progress of the work running on a worker thread, if any.
  TRunProgress* working_ = nullptr;
};
