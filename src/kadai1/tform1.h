// The program's main window: the seven inputs of a TSC scan, the Run / Clear / Exit commands, the
// result memo and chart, and the two peak outputs. Layout, texts, fonts and tab order live in
// kadai1.ui; the widgets are public members under their form names (Button1, Edit1, Chart1, …).
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tsc/tsc.h"
#include "ui_kadai1.h"
#include "widgets/tfiledialog.h"

class TAboutDialog;
class TAnalysis;

class TForm1 : public QMainWindow, public Ui_TForm1 {
  Q_OBJECT

public:
  // Builds the window from kadai1.ui, unshown, with the focus on Button1.
  explicit TForm1(QWidget* parent = nullptr);

  // The most rows one Run shows; a longer scan is refused before it starts.
  static constexpr std::uint64_t kMaxRunRows = 1000000;
  // Rows handed to the memo and chart at a time; between two chunks a long Run shows its progress
  // and may be stopped.
  static constexpr std::uint64_t kRunChunkRows = 20000;

  // The chart's first series (series 0), which the Run command plots into.
  TFastLineSeries* Series1 = nullptr;
  // The 解析 menu's features and the chart's pictures, drawing beside Series1 on Chart1.
  TAnalysis* Analysis = nullptr;
  // The dialogs of Save and Load, each starting from the path chosen in it the last time.
  TFileDialog SaveDialog1{TFileDialog::TKind::Save, this};
  TFileDialog OpenDialog1{TFileDialog::TKind::Open, this};

  // How the version box is shown: modally by default; tests look at it instead.
  std::function<void(TAboutDialog&)> ShowAbout;

public slots:
  // 実行 (Run): scans the seven inputs and hands the rows to the memo, the chart and the peak
  // fields. A Run that takes longer than half a second shows its progress and can be stopped.
  void Button1Click();
  // クリア (Clear): empties the seven inputs, the memo and the chart; the peak fields and the
  // caption keep their texts.
  void Button2Click();
  // 終了 (Exit): closes the window as its close box does, which ends the program.
  void Button3Click();
  // ファイル > セーブ (Save): writes the memo's lines to the file chosen in SaveDialog1 and shows
  // its path as the caption. Nothing changes when the user cancels or the file cannot be written.
  void N2Click();
  // ファイル > ロード (Load): replaces the memo's lines by those of the file chosen in
  // OpenDialog1. Nothing changes when the user cancels or the file cannot be read.
  void N3Click();
  // 解析 > ピーク解析…: the peak analysis of the last Run's rows beside that of the exact
  // first-order curve of the same inputs over the same range. Disabled until a Run shows rows.
  void PeakAnalysisClick();
  // 解析 > 厳密解を重ねる (checkable): shows or hides the exact first-order curve of the last
  // Run's inputs over its range, with a legend. Inputs the physics refuses: the message is shown
  // and the item goes off.
  void ExactCurveClick();
  // 解析 > 測定データに当てはめ…: fits the exact first-order model, with B and s from their
  // fields, to a measured curve chosen in a file dialog; shows the data and the fitted curve on
  // the chart and the fitted trap in a dialog whose 入力欄に反映 writes Et, Vt, Nt into Edit1–3.
  // A bad field, an unreadable file or a fit that fails: a message, and nothing changes.
  void FitCurveClick();
  // 解析 > ピーク分離…: reads a measured curve chosen in a file dialog and opens the dialog that
  // deconvolves it, with B and s from their fields. Each converged result is drawn at once and
  // stays after the dialog closes; its 入力欄に反映 writes the selected component's Et, Vt, Nt
  // into Edit1–3. An unreadable file: a message, and nothing changes.
  void DeconvolutionClick();
  // 解析 > 電流を対数目盛で表示 (checkable, off at start): the chart's current axis on a base-10
  // logarithmic scale over the positive currents; zero and negative ones are left out.
  void LogScaleClick();
  // ファイル > グラフを画像で保存…: writes the chart as shown, with its axes titled, to a file
  // chosen in a file dialog as PNG (twice the size shown), SVG or PDF by its extension. Nothing is
  // written when the user cancels; a failure leaves no file and shows a message.
  void SaveChartClick();
  // 解析 > トラップを追加…: edits the extra traps in a table; OK keeps them and brings the exact
  // overlay up to date. A text that is not a number, or a trap the physics refuses for the last
  // Run's inputs: a message, and the dialog stays open with nothing changed.
  void TrapsClick();
  // 解析 > 熱クリーニング (Tm–Tstop)…: the form's own trap and the extra traps over To–Te with B
  // and s from the fields; asks the range of Tstop, then shows the Tm–Tstop staircase. The series
  // runs on a worker thread; a long one shows its progress, and 中止 shows the steps done so far.
  // A bad field, trap or range: a message, and nothing is shown.
  void CleaningClick();
  // ヘルプ > バージョン情報…: the program's name, version, licence and manual.
  void AboutClick();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // During a Run: stops the Run, and closes the window once the Run has ended.
  void closeEvent(QCloseEvent* event) override;

private:
  class TRun;

  // What a Run leaves to be told once it has ended.
  struct TRunEnd {
    bool closing = false;               // the user closed the window during the Run
    std::exception_ptr failure;         // the Run's own, the first only
    std::exception_ptr overlayRefusal;  // the exact curve's refusal of the Run's inputs
  };

  // The constructor's steps.
  void CreateSeries();
  void CreateAnalysis();
  void ApplyFonts();
  void ApplyFormColour();
  void BindCommands();

  // Runs the scan of params and shows its rows, keeps them for the 解析 menu and brings the
  // exact curve up to date; what is to be told goes to end. Throws what the Run's set-up throws.
  void RunScan(const tsc::TTscParams& params, std::uint64_t rowCount, const std::string& separator,
               TRunEnd& end);
  // Shows the exact curve of the last Run; when the physics refuses its inputs, turns the
  // overlay off and returns the refusal.
  std::exception_ptr FollowExactCurve();
  // Keeps the rows a Run showed for the 解析 menu and enables it.
  void RememberRun(const tsc::TTscParams& params, std::vector<tsc::TTscRow> rows);

  TRun* run_ = nullptr;  // the Run in progress

  // Fits the frame to the designed outer size once the platform reports the frame.
  void ApplyOuterSize();

  enum class TOuterSize { NotShown, Pending, Done };
  TOuterSize outerSize_ = TOuterSize::NotShown;
};

// The main window once the program has created it.
extern TForm1* Form1;
