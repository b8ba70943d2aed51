#include "kadai1/tform1.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QShowEvent>
#include <QStringList>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kadai1/rowlistfile.h"
#include "kadai1/runprogress.h"
#include "kadai1/tanalysisdialogs.h"
#include "kinetics/analysis.h"
#include "kinetics/fit.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "tsc/inputs.h"
#include "tsc/tsc.h"
#include "widgets/tapplication.h"

TForm1* Form1 = nullptr;

namespace {

// The edit of one of the seven inputs, by the object name the inputs table gives it.
QLineEdit* InputField(const QObject& form, const tsc::TTscInput& input) {
  return form.findChild<QLineEdit*>(
      QString::fromUtf8(input.field.data(), qsizetype(input.field.size())));
}

// Rethrows a failure as the user is to see it: running out of memory as EOutOfMemory.
[[noreturn]] void RethrowForUser(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    throw rtl::EOutOfMemory();
  }
}

double ReadNumber(const QLineEdit* edit, const std::string& separator) {
  return rtl::StrToFloat(edit->text().toStdString(), separator);
}

// A Run whose rows would not fit the window.
class ETooManyRows : public rtl::Exception {
public:
  ETooManyRows()
      : rtl::Exception("行数が多すぎます: 1 回の実行は " + std::to_string(TForm1::kMaxRunRows) +
                       " 行までです。測定開始温度と測定終了温度を確かめてください") {}
};

// Appends lines (joined by "\n", not empty) after the memo's last line in one edit, leaving the
// caret after them.
void AppendLines(QPlainTextEdit* memo, const QString& lines) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  const bool empty = memo->document()->isEmpty();
  cursor.beginEditBlock();
  cursor.insertText(empty ? lines : QStringLiteral("\n") + lines);
  cursor.endEditBlock();
  memo->setTextCursor(cursor);
}

// The memo's lines joined by "\n". toPlainText() would also turn no-break spaces into spaces and
// split a line at a line separator (U+2028); the raw text keeps each line as it is.
QString MemoLines(const QPlainTextEdit* memo) {
  return memo->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// The caption of the boxes and the dialog that belong to a Run as a whole.
const QString kRunCaption = QStringLiteral("tscsim");

}  // namespace

// One Run: the scan's rows, kept until they are handed to the controls; the exp overflow boxes
// of this Run and the count of those the user chose not to see; the progress dialog.
class TForm1::TRun {
public:
  TRun(TForm1& form, std::uint64_t rowCount, std::string separator)
      : form_(form), rowCount_(rowCount), separator_(separator), progress_(&form, separator) {
    rows_.reserve(rowCount);
  }

  // Runs the scan, keeping its rows. Returns early when the user stops it; throws what the
  // scan throws, with the rows before the fault kept.
  void Scan(const tsc::TTscParams& params) {
    tsc::TTscScanOptions options;
    options.onReport = [this](const std::string& message) { Report(message); };
    options.cancelRequested = [this] {
      return progress_.Tick(TRunProgress::TPhase::Scan, rows_.size(), rowCount_);
    };
    tsc::RunTscScan(
        params, [this](const tsc::TTscRow& row) { rows_.push_back(row); }, options);
  }

  // Hands the kept rows to the memo, the chart and the peak fields, one chunk at a time, until
  // all are shown or the user stops it. A 中止 during the scan ended the scan only: its rows are
  // still shown, and a second 中止 stops that too. After each chunk the three controls show one
  // and the same prefix of the rows. Throws std::bad_alloc with that still true.
  void HandOver() {
    progress_.ClearCancel();
    // A repaint of the chart walks all its points: one per chunk would make a Run of 10^6 rows
    // slower by a second. The chart is redrawn once, when the hand-over ends; the memo shows the
    // progress.
    const struct TChartRepaintHeld {
      TChart* chart;
      ~TChartRepaintHeld() { chart->setUpdatesEnabled(true); }
    } held{form_.Chart1};
    held.chart->setUpdatesEnabled(false);
    while (shown_ < rows_.size()) {
      if (progress_.Update(TRunProgress::TPhase::HandOver, shown_, rows_.size())) return;
      ShowRows(std::min<std::size_t>(rows_.size() - shown_, kRunChunkRows));
    }
  }

  // Ends the progress display, then tells how many reports the user chose not to see.
  void Finish() {
    progress_.Close();
    if (hiddenReports_ == 0 || Application == nullptr || progress_.Closing()) return;
    Application->ShowInformation(
        kRunCaption,
        QString::fromStdString(std::string(rtl::kExpOverflowMessage) + " がさらに " +
                               rtl::FloatToStr(static_cast<double>(hiddenReports_), separator_) +
                               " 回発生しました"));
  }

  // The rows handed to the controls; the Run keeps none afterwards.
  std::vector<tsc::TTscRow> TakeShownRows() {
    rows_.resize(shown_);
    return std::move(rows_);
  }

  void RequestClose() { progress_.RequestClose(); }
  bool Closing() const { return progress_.Closing(); }

private:
  QString Text(double value) const {
    return QString::fromStdString(rtl::FloatToStr(value, separator_));
  }

  // The next count rows: their points, their lines in one edit, then the peak fields of the
  // last of them. The points go first: if memory runs out among them, the lines and the peak
  // are those of the rows whose points were added.
  void ShowRows(std::size_t count) {
    const tsc::TTscRow* const first = rows_.data() + shown_;
    QString lines;
    lines.reserve(static_cast<qsizetype>(count) * 44);  // two numbers of up to 21 characters
    std::vector<qsizetype> rowEnds;
    rowEnds.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) lines += u'\n';
      lines += Text(first[i].T);
      lines += u'\n';
      lines += Text(first[i].I);
      rowEnds.push_back(lines.size());
    }
    std::size_t added = 0;
    try {
      for (; added < count; ++added) form_.Series1->AddXY(first[added].T, first[added].I);
    } catch (const std::bad_alloc&) {
      if (added > 0) {
        lines.truncate(rowEnds[added - 1]);
        ShowLinesAndPeak(lines, first[added - 1]);
        shown_ += added;
      }
      throw;
    }
    ShowLinesAndPeak(lines, first[count - 1]);
    shown_ += count;
  }

  void ShowLinesAndPeak(const QString& lines, const tsc::TTscRow& last) {
    AppendLines(form_.Memo1, lines);
    form_.Edit7->setText(Text(last.Ipk));
    form_.Edit9->setText(Text(last.Tpk));
  }

  // An "exp: OVERFLOW error" of the scan: a box, until the user chooses to see no more of them
  // in this Run; from then on only counted.
  void Report(const std::string& message) {
    if (hideReports_ || Application == nullptr) {
      ++hiddenReports_;
      return;
    }
    const auto shown = std::chrono::steady_clock::now();
    const TApplication::TExpOverflowAnswer answer = Application->ShowExpOverflow(message);
    progress_.ExcludeWait(std::chrono::steady_clock::now() - shown);
    if (answer == TApplication::TExpOverflowAnswer::HideForRun) hideReports_ = true;
  }

  TForm1& form_;
  std::uint64_t rowCount_;
  std::string separator_;
  std::vector<tsc::TTscRow> rows_;
  std::size_t shown_ = 0;  // rows handed to the controls
  bool hideReports_ = false;
  std::uint64_t hiddenReports_ = 0;
  TRunProgress progress_;
};

namespace {

// The window's designed place and size, its frame included.
constexpr QPoint kFormPosition(183, 122);
constexpr QSize kFormOuterSize(690, 475);
constexpr int kFormFontPixelSize = 13;

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setupUi(this);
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
  ShowPeakAnalysis = [](TPeakAnalysisDialog& dialog) { dialog.exec(); };
  ShowFitResult = [](TFitResultDialog& dialog) { dialog.exec(); };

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

  // The form's background is the button-face colour of the current palette, not a fixed colour.
  QPalette formPalette = palette();
  formPalette.setColor(QPalette::Window, formPalette.color(QPalette::Button));
  setPalette(formPalette);

  // uic sizes a main window but does not place it; move() places the frame's top-left corner.
  move(kFormPosition);
  Button1->setFocus();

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

  // The seven texts in the order of the form; the first that is not a number stops the command
  // before anything changes.
  tsc::TTscParams params;
  for (const tsc::TTscInput& input : tsc::kTscInputs)
    params.*input.member = ReadNumber(InputField(*this, input), separator);

  // A mistyped range (Te = 1e9) would freeze the window for hours and exhaust memory; refuse it
  // before anything changes.
  const std::uint64_t rowCount = tsc::RowCount(params, kMaxRunRows);
  if (rowCount > kMaxRunRows) throw ETooManyRows();

  std::exception_ptr failure;
  bool closing = false;
  try {
    TRun run(*this, rowCount, separator);
    run_ = &run;
    // The rows reach the controls after the scan, also when it ends by a fault: the user sees
    // the same lines, points and peak as row-by-row updates would leave, and a long scan does
    // not pay for one memo edit per line.
    try {
      run.Scan(params);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      run.HandOver();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    run_ = nullptr;
    closing = run.Closing();
    std::vector<tsc::TTscRow> shown = run.TakeShownRows();
    if (!closing) run.Finish();
    if (!shown.empty()) {
      RememberRun(params, std::move(shown));
      // The exact curve follows the last Run while it is on; a refusal turns it off and is told
      // after the Run's own message.
      if (N6->isChecked() && !closing) {
        try {
          ShowExactCurve();
        } catch (...) {
          N6->setChecked(false);
          HideSeries(ExactSeries);
          if (failure && Application != nullptr) {
            try {
              RethrowForUser(failure);
            } catch (const std::exception& error) {
              Application->ShowException(error);
            }
          }
          failure = std::current_exception();
        }
      }
    }
  } catch (...) {
    run_ = nullptr;
    if (!failure) failure = std::current_exception();
  }

  if (closing) {
    // The user closed the window during the Run: no box stands in the way.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  if (failure) RethrowForUser(failure);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (run_ != nullptr) {
    run_->RequestClose();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::Button2Click() {
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit8}) edit->clear();
  Memo1->setPlainText(QString());
  Series1->Clear();
  // The 解析 menu forgets the last Run and its curves.
  lastRun_.reset();
  N5->setEnabled(false);
  N6->setChecked(false);
  N6->setEnabled(false);
  for (TFastLineSeries* series : {ExactSeries, DataSeries, FitSeries}) HideSeries(series);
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
  Chart1->SetLegendVisible(ExactSeries->Visible() || DataSeries->Visible() || FitSeries->Visible());
}

void TForm1::ShowExactCurve() {
  // Every row first: a refusal or a fault leaves the chart as it was.
  const std::vector<tsc::TTscRow> rows = kinetics::TExactModel(lastRun_->params).ScanRows();
  ExactSeries->Clear();
  for (const tsc::TTscRow& row : rows) ExactSeries->AddXY(row.T, row.I);
  ExactSeries->SetVisible(true);
  UpdateLegend();
}

void TForm1::N5Click() {
  if (!lastRun_) return;
  const std::string separator = rtl::DecimalSeparator();
  // The analysis reads B as the window labels it, K/min.
  const double beta = lastRun_->params.B / 60;
  const auto analyse = [beta](const std::vector<tsc::TTscRow>& rows) {
    std::variant<kinetics::TPeakAnalysis, std::string> figures;
    try {
      figures = kinetics::AnalyzePeak(kinetics::CurveOf(rows), beta);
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
    HideSeries(ExactSeries);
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
  options.B = ReadNumber(Edit6, separator);
  options.s = ReadNumber(Edit8, separator);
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

  DataSeries->Clear();
  FitSeries->Clear();
  for (const data::TCurvePoint& point : points) DataSeries->AddXY(point.T, point.I);
  for (std::size_t i = 0; i < fitted.size(); ++i) FitSeries->AddXY(temperatures[i], fitted[i]);
  DataSeries->SetVisible(true);
  FitSeries->SetVisible(true);
  UpdateLegend();

  TFitResultDialog dialog(fit, separator, this);
  connect(&dialog, &TFitResultDialog::ApplyRequested, this, [this, &fit, &separator] {
    for (const kinetics::TFitParameter& parameter : fit.parameters) {
      for (const tsc::TTscInput& input : tsc::kTscInputs) {
        if (input.name != parameter.name) continue;
        InputField(*this, input)
            ->setText(QString::fromStdString(rtl::FloatToStr(parameter.value, separator)));
      }
    }
  });
  ShowFitResult(dialog);
}
