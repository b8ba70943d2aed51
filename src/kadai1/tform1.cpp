#include "kadai1/tform1.h"

#include <QFont>
#include <QPalette>
#include <QShowEvent>
#include <QStringList>
#include <QTextCursor>

#include <cmath>
#include <cstdint>
#include <string>

#include "kadai1/rowlistfile.h"
#include "rtl/convert.h"
#include "tsc/tsc.h"
#include "widgets/tapplication.h"

TForm1* Form1 = nullptr;

namespace {

QString Text(double value) { return QString::fromStdString(rtl::FloatToStr(value)); }

double ReadNumber(const QLineEdit* edit) { return rtl::StrToFloat(edit->text().toStdString()); }

// A Run whose rows would not fit the window.
class ETooManyRows : public rtl::Exception {
public:
  ETooManyRows()
      : rtl::Exception("行数が多すぎます: 1 回の実行は " + std::to_string(TForm1::kMaxRunRows) +
                       " 行までです。測定開始温度と測定終了温度を確かめてください") {}
};

// The rows of a scan from To to Te, counted the way the scan steps (T + 1 as a double), and at
// most cap + 1. Temperatures the scan itself refuses (from 2^53 on) count as none here.
std::uint64_t CountRows(double To, double Te, std::uint64_t cap) {
  if (!(std::fabs(To) < tsc::kMaxTemperatureMagnitude &&
        std::fabs(Te) < tsc::kMaxTemperatureMagnitude))
    return 0;
  std::uint64_t rows = 0;
  for (double T = To; T <= Te && rows <= cap; T = T + 1) ++rows;
  return rows;
}

// Appends lines after the memo's last line in one edit, leaving the caret after them.
void AppendLines(QPlainTextEdit* memo, const QStringList& lines) {
  if (lines.isEmpty()) return;
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  const bool empty = memo->document()->isEmpty();
  cursor.beginEditBlock();
  cursor.insertText((empty ? QString() : QStringLiteral("\n")) + lines.join(u'\n'));
  cursor.endEditBlock();
  memo->setTextCursor(cursor);
}

// The memo's lines joined by "\n". toPlainText() would also turn no-break spaces into spaces and
// split a line at a line separator (U+2028); the raw text keeps each line as it is.
QString MemoLines(const QPlainTextEdit* memo) {
  return memo->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

}  // namespace

// The window's share of one Run: the peak fields, the memo lines and the chart points of every
// delivered row, handed to the controls when the batch ends.
class TForm1::RowBatch {
public:
  explicit RowBatch(TForm1& form) : form_(form) {}
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;
  ~RowBatch() {
    if (!anyRow_) return;
    form_.Edit7->setText(Text(last_.Ipk));
    form_.Edit9->setText(Text(last_.Tpk));
    AppendLines(form_.Memo1, lines_);
  }

  void Add(const tsc::TTscRow& row) {
    anyRow_ = true;
    last_ = row;
    lines_.append(Text(row.T));
    lines_.append(Text(row.I));
    form_.Series1->AddXY(row.T, row.I, QString(), clTeeColor);
  }

private:
  TForm1& form_;
  bool anyRow_ = false;
  tsc::TTscRow last_;
  QStringList lines_;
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
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous() || outerSize_ != OuterSize::NotShown) return;
  outerSize_ = OuterSize::Pending;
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
    if (outerSize_ == OuterSize::Pending) outerSize_ = OuterSize::Done;
  }
}

void TForm1::ApplyOuterSize() {
  // The designed size includes the frame, which Qt's resize() leaves out. Once the platform
  // reports the frame (where it reports one at all: offscreen has none), shrink the client area
  // by it, one time only, so that frameGeometry() comes out at the designed size.
  if (outerSize_ != OuterSize::Pending) return;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull()) return;
  outerSize_ = OuterSize::Done;
  resize(kFormOuterSize - frame);
}

void TForm1::Button1Click() {
  // The seven texts in the order of the form; the first that is not a number stops the command
  // before anything changes.
  tsc::TTscParams params;
  params.Et = ReadNumber(Edit1);
  params.Vt = ReadNumber(Edit2);
  params.Nt = ReadNumber(Edit3);
  params.To = ReadNumber(Edit4);
  params.Te = ReadNumber(Edit5);
  params.B = ReadNumber(Edit6);
  params.s = ReadNumber(Edit8);

  // A mistyped range (Te = 1e9) would freeze the window for hours and exhaust memory; refuse it
  // before anything changes.
  const std::uint64_t rows = CountRows(params.To, params.Te, TForm1::kMaxRunRows);
  if (rows > TForm1::kMaxRunRows) throw ETooManyRows();

  // The rows reach the window in one batch when the scan ends, also when it ends by a fault:
  // the user sees the same lines, points and peak as row-by-row updates would leave, and a long
  // scan does not pay for one memo edit per line.
  RowBatch batch(*this);
  tsc::RunTscScan(params, [&batch](const tsc::TTscRow& row) { batch.Add(row); });
}

void TForm1::Button2Click() {
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit8}) edit->clear();
  Memo1->setPlainText(QString());
  Series1->Clear();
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
