// The dialog of 解析 > ピーク分離…: the options of a deconvolution of a measured curve, its run on
// a worker thread while the window stays responsive (a busy indicator and 中止), and the table of
// its result. It only shows what kinetics computed; every number goes through rtl's number texts.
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
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "report/fits.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TDeconvolutionDialog : public QDialog {
  Q_OBJECT

public:
  // points: the measured curve; betaText (K/min) and areaText (mm2): the texts of the window's B
  // and s fields, read when 実行 is pressed; separator: the decimal separator of every number.
  TDeconvolutionDialog(std::vector<data::TCurvePoint> points, const QString& betaText,
                       const QString& areaText, std::string separator, QWidget* parent);
  // Stops a run in progress and waits for its thread.
  ~TDeconvolutionDialog() override;

  // The options the controls set. Throws EConvertError for a heating rate, area or start
  // temperature that is not a number, rtl::Exception for Poisson weights on currents in A.
  kinetics::TDeconvolutionOptions Options() const;
  // 実行: starts the deconvolution with Options() on a worker thread (nothing when one runs).
  // Throws what Options() throws, before anything starts.
  void Start();
  // 中止: asks the run in progress to stop; it ends without changing anything.
  void Stop();
  bool Running() const { return running_; }
  // Escape and the close box: a run in progress is stopped, and the dialog closes once it has.
  void reject() override;

  // Keeps and shows a converged result with the options it ran with and its curves: the verdict,
  // the component table, the summary and the status.
  void ShowResult(const kinetics::TDeconvolution& result,
                  const kinetics::TDeconvolutionOptions& options,
                  const report::TDeconvolutionCurves& curves);

  // The last converged result, the options it ran with and its curves.
  const std::optional<kinetics::TDeconvolution>& Result() const { return result_; }
  const kinetics::TDeconvolutionOptions& ResultOptions() const { return resultOptions_; }
  const report::TDeconvolutionCurves& Curves() const { return curves_; }
  const std::vector<data::TCurvePoint>& Points() const { return points_; }
  // The result as tab-separated text with every digit: tscscan's component table (peak, Tm, Im,
  // Et, Et_err, Vt, Vt_err, b, b_err, Nt, Nt_err, area; "-" where a figure does not apply), then
  // the background, FOM, rms, points, iterations and converged lines. Empty without a result.
  QString TableText() const;

  // Called on the worker thread each time the deconvolution asks whether to stop; tests hold a
  // run there to stop it at a known point.
  std::function<void()> Asked;

  QComboBox* Peaks = nullptr;        // 自動, 1 … 12
  QLineEdit* PeakAt = nullptr;       // start temperatures (K), separated by spaces or ";"
  QComboBox* Order = nullptr;        // 一次, 二次, 一般
  QComboBox* Background = nullptr;   // なし, 定数, 一次式, 指数
  QComboBox* Weighting = nullptr;    // 自動, 相対, 絶対, ポアソン
  QComboBox* Units = nullptr;        // A, 任意単位
  QLineEdit* Beta = nullptr;         // 昇温速度 (K/min)
  QLineEdit* Area = nullptr;         // s (mm2)
  QProgressBar* Progress = nullptr;  // busy while a run is in progress
  QLabel* Status = nullptr;
  // Above the table: whether the fit is adequate, in red with its warnings when it is not.
  QLabel* Verdict = nullptr;
  QTableWidget* Grid = nullptr;     // one row per component
  QTableWidget* Summary = nullptr;  // background parameters, FOM, RMS, points, iterations
  QPushButton* RunButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* CopyButton = nullptr;   // 表をコピー: TableText() to the clipboard
  QPushButton* ApplyButton = nullptr;  // 入力欄に反映: ApplyRequested for the selected row
  QPushButton* CloseButton = nullptr;

signals:
  // A run ended with a converged result, now in Result() and Curves().
  void Finished();
  // 入力欄に反映 with a component selected.
  void ApplyRequested(const kinetics::TComponent& component);

private:
  // What the worker hands back: the result with its curves, or why there is none.
  struct TOutcome {
    std::optional<kinetics::TDeconvolution> result;
    report::TDeconvolutionCurves curves;
    std::exception_ptr failure;
  };

  void CreateOptionControls();
  void CreateResultViews();
  void CreateButtons();
  void LayOut();
  void SetRunning(bool running);
  // The worker's end, on the user interface thread.
  void RunEnded();
  // Keeps and shows a result; throws what the run threw, EFitNotConverged for a fit that did
  // not converge. A stopped run is neither.
  void TakeOutcome(const TOutcome& outcome);
  void ShowComponents();
  void ShowSummary();

  std::vector<data::TCurvePoint> points_;
  std::string separator_;
  std::optional<kinetics::TDeconvolution> result_;
  kinetics::TDeconvolutionOptions resultOptions_;
  kinetics::TDeconvolutionOptions runOptions_;
  report::TDeconvolutionCurves curves_;
  QFutureWatcher<TOutcome> watcher_;
  std::shared_ptr<std::atomic<bool>> stop_;  // shared with the worker's cancel hook
  bool running_ = false;
  bool closeWhenStopped_ = false;
};
