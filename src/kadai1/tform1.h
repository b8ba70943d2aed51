// The program's main window: the seven inputs of a TSC scan, the Run / Clear / Exit commands, the
// result memo and chart, and the two peak outputs. Layout, texts, fonts and tab order live in
// kadai1.ui; the widgets are public members under their form names (Button1, Edit1, Chart1, …).
#pragma once

#include <QMainWindow>

#include "ui_kadai1.h"

class TForm1 : public QMainWindow, public Ui_TForm1 {
  Q_OBJECT

public:
  // Builds the window from kadai1.ui, unshown, with the focus on Button1.
  explicit TForm1(QWidget* parent = nullptr);

  // The chart's one series (series 0), which the Run command plots into.
  TFastLineSeries* Series1 = nullptr;

public slots:
  // 実行 (Run).
  void Button1Click();
  // クリア (Clear).
  void Button2Click();
  // 終了 (Exit).
  void Button3Click();
  // ファイル > セーブ (Save).
  void N2Click();
  // ファイル > ロード (Load).
  void N3Click();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  class RowBatch;

  // Fits the frame to the designed outer size once the platform reports the frame.
  void ApplyOuterSize();

  enum class OuterSize { NotShown, Pending, Done };
  OuterSize outerSize_ = OuterSize::NotShown;
};

// The main window once the program has created it.
extern TForm1* Form1;
