// The window of 解析 > ピーク分離…: one or more measured curves with their heating rates, the
// options of a deconvolution (one curve) or a global fit (several), its run on a worker thread
// while everything stays responsive, and the result: its own chart of the data, the sum, each
// component and the background over a residual chart, the verdict, the component table with the
// constraints of the next run, and the summary. Non-modal; its choices are kept in QSettings.
// It only shows what kinetics computed; every number goes through rtl's number texts.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysisfile.h"
#include "analysis/deconvolutionrun.h"
#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/globalfit.h"
#include "report/fits.h"
#include "widgets/tfiledialog.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TAnalysisChart;
class TChart;
class TChartExportDialog;
class TFastLineSeries;

class TDeconvolutionDialog : public QDialog {
  Q_OBJECT

public:
  // path and curve: the first measured curve; betaText (K/min) and areaText (mm2): the texts of
  // the main window's B and s fields, taken where no earlier choice is remembered; separator: the
  // decimal separator of every number. A curve whose file was in °C is said so in the status and
  // marked "(°C)" in the list of curves. The heating rate offered for the curve is carried over
  // (RateCarriedOver) and the currents' unit chosen from its data: 任意単位 for counts
  // (AreCounts), A for anything else.
  TDeconvolutionDialog(const QString& path, data::TReadCurve curve, const QString& betaText,
                       const QString& areaText, std::string separator, QWidget* parent);
  // Stops a run in progress and waits for its thread.
  ~TDeconvolutionDialog() override;

  // One measured curve of the window: its file, its points (T in K), the unit its file wrote
  // the temperatures in, the field of its heating rate and the unit that field is read in (a rate
  // typed with its unit, "2K/min" or "0.5K/s", is read in that unit), and the SHA-256 of the
  // file's bytes when it was read (empty when it could not be read again).
  struct TCurve {
    QString path;
    std::vector<data::TCurvePoint> points;
    data::TTemperatureUnit unit = data::TTemperatureUnit::Kelvin;
    QLineEdit* rate = nullptr;
    QComboBox* rateUnit = nullptr;
    QByteArray sha256;
  };
  const std::vector<TCurve>& Curves() const { return curves_; }
  // Replaces every curve by this one (a run in progress is abandoned) and forgets the result; the
  // rate shown stays, carried over until it is confirmed, and the units follow the new data.
  void SetCurve(const QString& path, data::TReadCurve curve);
  // Adds a curve with an empty heating rate for a global fit (at most kMaxCurves).
  void AddCurve(const QString& path, data::TReadCurve curve);
  // Removes the curve at index, unless it is the only one.
  void RemoveCurve(int index);
  // The curve the chart and the residuals show.
  int ShownCurve() const { return shown_; }
  void ShowCurve(int index);
  static constexpr int kMaxCurves = 8;
  // Whether the first curve's heating rate is still the one carried over from the previous file
  // (or the last start, or the main window's B) rather than one given for this file: RateNote says
  // so until the rate is edited, confirmed with Enter or given another unit.
  bool RateCarriedOver() const { return rateCarried_; }

  // The options the controls set. Throws EConvertError for a heating rate, area, start or range
  // temperature that is not a number, rtl::Exception for Poisson weights on currents in A.
  kinetics::TDeconvolutionOptions Options() const;
  // The constraints of the component table: the figures checked as 固定 held at their values,
  // the ranges typed in 範囲. Throws rtl::Exception naming the component for a range that cannot
  // be read or does not fit the parameter.
  kinetics::TConstraints Constraints() const;
  // The fit range typed or dragged, if any (K).
  std::optional<std::pair<double, double>> FitRange() const;
  // 実行: starts the deconvolution with Options() on a worker thread (nothing when one runs).
  // Throws what Options() and Constraints() throw, before anything starts.
  void Start();
  // 中止: asks the run in progress to stop; it ends without changing anything.
  void Stop();
  bool Running() const { return running_; }
  // Stops a run in progress and leaves the window open; without a run it closes the window. The
  // close box stops a run and closes the window once it has stopped. The Escape key does the
  // same, except that it first asks whether to close a window whose result was neither copied
  // (表をコピー) nor saved (CSV で保存…): closing forgets it.
  void reject() override;

  // Keeps and shows a converged result of the first curve with the options it ran with and its
  // curves: the chart, the residuals, the verdict, the component table, the summary, the status.
  void ShowResult(const kinetics::TDeconvolution& result,
                  const kinetics::TDeconvolutionOptions& options,
                  const report::TDeconvolutionCurves& curves);

  // The last converged result (for a global fit, the shared components with the first curve's
  // figures), the options it ran with, and the fitted currents of the curve shown.
  const std::optional<kinetics::TDeconvolution>& Result() const { return result_; }
  const std::optional<kinetics::TGlobalDeconvolution>& GlobalResult() const { return joint_; }
  const kinetics::TDeconvolutionOptions& ResultOptions() const { return resultOptions_; }
  const report::TDeconvolutionCurves& FittedCurves() const;
  // The points of the shown curve.
  const std::vector<data::TCurvePoint>& Points() const {
    return curves_[std::size_t(shown_)].points;
  }
  // The result as tab-separated text with every digit: tscscan's table of the same fit. Empty
  // without a result.
  QString TableText() const;

  // 解析を保存…: writes the curves, the controls, the component table and the last result with
  // the inputs it ran with to path (the format docs/user-guide.md describes), safely: the file
  // is complete or not written. Throws rtl::Exception for a field that is not a number, a curve
  // file that cannot be read, or a write that fails.
  void SaveAnalysis(const QString& path) const;
  // 解析を開く…: reads the analysis file at path and restores the window's curves and controls;
  // its result is computed again from the same curves and inputs (on the worker thread, as
  // 実行), then the component table's checks and ranges are restored and the status says
  // whether the result equals the one saved. Throws rtl::Exception before anything changes for
  // a file that is not an analysis file and for a curve file that is missing or changed since.
  void OpenAnalysis(const QString& path);

  // Called on the worker thread each time the deconvolution asks whether to stop; tests hold a
  // run there to stop it at a known point.
  std::function<void()> Asked;
  // The dialog of 追加…, which picks a further curve.
  TFileDialog AddDialog;
  // The file dialogs of 図を保存… (PNG, SVG, PDF) and CSV で保存…, and how the picture's options
  // are asked (modally by default; tests answer them).
  TFileDialog PictureDialog;
  TFileDialog CsvDialog;
  // The file dialogs of 解析を保存… and 解析を開く….
  TFileDialog AnalysisSaveDialog;
  TFileDialog AnalysisOpenDialog;
  std::function<void(TChartExportDialog&)> ShowChartExport;

  // 自動, 1 … 12; while starts are placed it shows their count (one component each) and is
  // disabled, and it goes back to its own choice when they are removed.
  QComboBox* Peaks = nullptr;
  QLineEdit* PeakAt = nullptr;      // start temperatures (K), separated by spaces or ";"
  QComboBox* Order = nullptr;       // 一次, 二次, 一般
  QComboBox* Background = nullptr;  // なし, 定数, 一次式, 指数
  QComboBox* Weighting = nullptr;   // 自動, 相対, 絶対, ポアソン
  QComboBox* Units = nullptr;       // A, 任意単位
  QLineEdit* Beta = nullptr;        // the first curve's heating rate
  QComboBox* BetaUnit = nullptr;    // its unit: K/min, K/s
  QLabel* RateNote = nullptr;       // shown while the first curve's rate is carried over
  QLineEdit* Area = nullptr;        // s (mm2)
  QLineEdit* RangeLow = nullptr;    // fit range (K); both empty: the whole curve
  QLineEdit* RangeHigh = nullptr;
  QTableWidget* CurveList = nullptr;  // file and heating rate of each curve
  QPushButton* AddButton = nullptr;
  QPushButton* RemoveButton = nullptr;
  TAnalysisChart* Chart = nullptr;  // data, sum, components, background; starts and range
  TChart* ResidualChart = nullptr;  // residuals, in units of the noise where it is known
  QCheckBox* LogScale = nullptr;    // the chart's current axis logarithmic
  // The chart's series: the shown curve's points (black markers), the fitted sum (black line),
  // each component (the palette's colours and line styles), the background (grey, dashed); the
  // residuals of the fitted points (markers). The fitted ones hide while there is no result.
  TFastLineSeries* DataSeries = nullptr;
  TFastLineSeries* SumSeries = nullptr;
  std::vector<TFastLineSeries*> ComponentSeries;
  TFastLineSeries* BackgroundSeries = nullptr;
  TFastLineSeries* ResidualSeries = nullptr;
  QProgressBar* Progress = nullptr;  // busy while a run is in progress
  QLabel* Status = nullptr;
  // Above the table: whether the fit is adequate, in red with its warnings when it is not.
  QLabel* Verdict = nullptr;
  QLabel* GridCaption = nullptr;    // for a global fit: which figures are whose
  QTableWidget* Grid = nullptr;     // one row per component; 固定 checks and 範囲 edits
  QTableWidget* Summary = nullptr;  // background parameters, FOM, RMS, points, iterations
  QPushButton* RunButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* CopyButton = nullptr;  // 表をコピー: TableText() to the clipboard
  // 入力欄に反映: ApplyRequested for the selected row; disabled, saying why, for a result in
  // arbitrary units (no Nt the main window could run).
  QPushButton* ApplyButton = nullptr;
  QPushButton* PictureButton = nullptr;  // 図を保存…: the chart as a picture for a report
  QPushButton* CsvButton = nullptr;  // CSV で保存…: the shown curve's data and fitted curves
  QPushButton* SaveAnalysisButton = nullptr;  // 解析を保存…
  QPushButton* OpenAnalysisButton = nullptr;  // 解析を開く…
  QPushButton* CloseButton = nullptr;

  // The columns of Grid.
  enum TColumn { ColumnTm, ColumnIm, ColumnEt, ColumnVt, ColumnB, ColumnAmount, ColumnRange };

signals:
  // A run ended with a converged result, now in Result().
  void Finished();
  // 入力欄に反映 with a component selected.
  void ApplyRequested(const kinetics::TComponent& component);

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  using TOutcome = TDeconvolutionOutcome;
  using TRun = TDeconvolutionRun;

  void CreateOptionControls();
  void CreateCurveList();
  void CreateCharts();
  void CreateResultViews();
  void CreateButtons();
  void LayOut();
  void SetRunning(bool running);
  void AddCurveRow(const QString& path, data::TReadCurve curve, const QString& rate,
                   const QString& rateUnit);
  // The heating rate of curve c in K/s (ReadHeatingRate of its field in its unit).
  double CurveBeta(std::size_t c) const;
  // Marks the first curve's rate as carried over (or not) and shows or hides RateNote.
  void SetRateCarried(bool carried);
  TRun RunInput() const;
  // Starts the worker on run.
  void Launch(TRun run);
  // After a result computed again for 解析を開く…: the table's checks and ranges as saved, and
  // in the status whether the result's fields equal the saved ones.
  void FinishRestore();
  // The last result's fields as tscscan --output=json writes them for the same fit.
  nlohmann::json ResultFields() const;
  // The worker's end, on the user interface thread.
  void RunEnded();
  // Keeps and shows a result; throws what the run threw, EFitNotConverged for a fit that did
  // not converge. A stopped run is neither.
  void TakeOutcome(TOutcome outcome);
  void ShowComponents();
  void ShowSummary();
  void ForgetResult();
  // Draws the shown curve: its data, and the fit's curves and residuals where there is a result.
  void DrawShown();
  void DrawResiduals(std::size_t curve);
  // The start markers and the range shading follow the fields, and the fields the chart.
  void StartsFromField();
  void StartsFromChart();
  void RangeFromFields();
  void RangeFromChart();
  void Abandon();
  // 成分数 follows the number of starts placed (see Peaks).
  void PeaksFromStarts();
  // Asks whether to close the window and forget a result that was neither copied nor saved.
  bool CloseConfirmed();
  // The remembered choices; the area from areaText where none is (the first curve's heating rate
  // is read when its row is added).
  void LoadSettings(const QString& areaText);
  void SaveSettings() const;

  std::vector<TCurve> curves_;
  int shown_ = 0;
  std::string separator_;
  std::optional<kinetics::TDeconvolution> result_;
  std::optional<kinetics::TGlobalDeconvolution> joint_;
  std::vector<std::vector<data::TCurvePoint>> fitted_;  // the points each curve's fit ran on
  std::vector<report::TDeconvolutionCurves> fittedCurves_;
  kinetics::TDeconvolutionOptions resultOptions_;
  kinetics::TDeconvolutionOptions runOptions_;
  // The rest of the inputs of the result and of the run in progress: the heating rates (K/s),
  // the fit range, the constraints.
  TRun resultInputs_;
  TRun runInputs_;
  // The analysis file being opened while its result is computed again.
  std::optional<TSavedAnalysis> restoring_;
  QString restoringPath_;
  TFastLineSeries* zeroSeries_ = nullptr;
  QFutureWatcher<TOutcome> watcher_;
  std::shared_ptr<std::atomic<bool>> stop_;  // shared with the worker's cancel hook
  bool running_ = false;
  bool closeWhenStopped_ = false;
  bool rateCarried_ = false;
  // Whether the result shown was copied or saved since it arrived.
  bool resultKept_ = false;
  // 成分数's own choice while the starts set it.
  int chosenPeaks_ = 0;
  bool peaksFromStarts_ = false;
  // What the run in progress says beside its result: starts it moved into the fit range.
  QString runNote_;
};
