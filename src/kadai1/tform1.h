// The program's main window: the seven inputs of a TSC scan, the Run / Clear / Exit commands, the
// result memo and chart, and the two peak outputs. Layout, texts, fonts and tab order live in
// kadai1.ui; the widgets are public members under their form names (Button1, Edit1, Chart1, …).
#pragma once

#include <QMainWindow>

#include <cstdint>

#include "ui_kadai1.h"
#include "widgets/tfiledialog.h"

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

  // The chart's one series (series 0), which the Run command plots into.
  TFastLineSeries* Series1 = nullptr;

  // The dialogs of Save and Load, each starting from the path chosen in it the last time.
  TFileDialog SaveDialog1{TFileDialog::TKind::Save, this};
  TFileDialog OpenDialog1{TFileDialog::TKind::Open, this};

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

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // During a Run: stops the Run, and closes the window once the Run has ended.
  void closeEvent(QCloseEvent* event) override;

private:
  class TRun;

  TRun* run_ = nullptr;  // the Run in progress

  // Fits the frame to the designed outer size once the platform reports the frame.
  void ApplyOuterSize();

  enum class OuterSize { NotShown, Pending, Done };
  OuterSize outerSize_ = OuterSize::NotShown;
};

// The main window once the program has created it.
extern TForm1* Form1;
