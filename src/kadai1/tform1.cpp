#include "kadai1/tform1.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <QShowEvent>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "analysis/tanalysis.h"
#include "kadai1/rowlistfile.h"
#include "kadai1/taboutdialog.h"
#include "kadai1/trun.h"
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
  CreateAnalysis();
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
}

void TForm1::CreateAnalysis() {
  Analysis = new TAnalysis(this, Chart1, [this](double tsc::TTscParams::*member) {
    return InputField(*this, tsc::FindInput(member));
  });
  ShowAbout = [](TAboutDialog& dialog) { dialog.exec(); };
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
  bind(PeakAnalysisAction, &QAction::triggered, &TForm1::PeakAnalysisClick);
  bind(ExactCurveAction, &QAction::triggered, &TForm1::ExactCurveClick);
  bind(FitCurveAction, &QAction::triggered, &TForm1::FitCurveClick);
  bind(DeconvolutionAction, &QAction::triggered, &TForm1::DeconvolutionClick);
  bind(LogScaleAction, &QAction::triggered, &TForm1::LogScaleClick);
  bind(SaveChartAction, &QAction::triggered, &TForm1::SaveChartClick);
  bind(AboutAction, &QAction::triggered, &TForm1::AboutClick);
  bind(TrapsAction, &QAction::triggered, &TForm1::TrapsClick);
  bind(CleaningAction, &QAction::triggered, &TForm1::CleaningClick);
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
  if (ExactCurveAction->isChecked() && !end.closing) end.overlayRefusal = FollowExactCurve();
}

std::exception_ptr TForm1::FollowExactCurve() {
  try {
    Analysis->ShowExactCurves();
  } catch (...) {
    ExactCurveAction->setChecked(false);
    Analysis->HideExactCurves();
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
  if (Analysis->Busy()) {
    Analysis->RequestClose();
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
  Analysis->Forget();
  PeakAnalysisAction->setEnabled(false);
  ExactCurveAction->setChecked(false);
  ExactCurveAction->setEnabled(false);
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
  Analysis->RememberRun(params, std::move(rows));
  PeakAnalysisAction->setEnabled(true);
  ExactCurveAction->setEnabled(true);
}

void TForm1::PeakAnalysisClick() { Analysis->AnalysePeak(); }

void TForm1::ExactCurveClick() {
  if (!ExactCurveAction->isChecked()) {
    Analysis->HideExactCurves();
    return;
  }
  if (!Analysis->HasRun()) {
    ExactCurveAction->setChecked(false);
    return;
  }
  try {
    Analysis->ShowExactCurves();
  } catch (...) {
    ExactCurveAction->setChecked(false);
    throw;
  }
}

void TForm1::FitCurveClick() { Analysis->FitMeasuredCurve(); }

void TForm1::DeconvolutionClick() { Analysis->Deconvolve(); }

void TForm1::LogScaleClick() { Analysis->SetLogarithmic(LogScaleAction->isChecked()); }

void TForm1::SaveChartClick() { Analysis->SaveChart(); }

void TForm1::AboutClick() {
  TAboutDialog dialog(this);
  ShowAbout(dialog);
}

void TForm1::TrapsClick() { Analysis->EditTraps(ExactCurveAction->isChecked()); }

void TForm1::CleaningClick() { Analysis->CleanThermally(); }
