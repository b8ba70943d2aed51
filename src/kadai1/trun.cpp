#include "kadai1/trun.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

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

// The caption of the boxes and the dialog that belong to a Run as a whole.
const QString kRunCaption = QStringLiteral("tscsim");

}  // namespace

TForm1::TRun::TRun(TForm1& form, std::uint64_t rowCount, std::string separator)
    : form_(form), rowCount_(rowCount), separator_(separator), progress_(&form, separator) {
  rows_.reserve(rowCount);
}

std::exception_ptr TForm1::TRun::ScanAndHandOver(const tsc::TTscParams& params) {
  std::exception_ptr failure;
  try {
    Scan(params);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    HandOver();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  return failure;
}

void TForm1::TRun::Scan(const tsc::TTscParams& params) {
  tsc::TTscScanOptions options;
  options.onReport = [this](const std::string& message) { Report(message); };
  options.cancelRequested = [this] {
    return progress_.Tick(TRunProgress::TPhase::Scan, rows_.size(), rowCount_);
  };
  tsc::RunTscScan(
      params, [this](const tsc::TTscRow& row) { rows_.push_back(row); }, options);
}

void TForm1::TRun::HandOver() {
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

void TForm1::TRun::Finish() {
  progress_.Close();
  if (hiddenReports_ == 0 || Application == nullptr || progress_.Closing()) return;
  Application->ShowInformation(
      kRunCaption,
      QString::fromStdString(std::string(rtl::kExpOverflowMessage) + " がさらに " +
                             rtl::FloatToStr(static_cast<double>(hiddenReports_), separator_) +
                             " 回発生しました"));
}

std::vector<tsc::TTscRow> TForm1::TRun::TakeShownRows() {
  rows_.resize(shown_);
  return std::move(rows_);
}

QString TForm1::TRun::Text(double value) const {
  return QString::fromStdString(rtl::FloatToStr(value, separator_));
}

void TForm1::TRun::ShowRows(std::size_t count) {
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
  // The points go first: if memory runs out among them, the lines and the peak are those of the
  // rows whose points were added.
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

void TForm1::TRun::ShowLinesAndPeak(const QString& lines, const tsc::TTscRow& last) {
  AppendLines(form_.Memo1, lines);
  form_.Edit7->setText(Text(last.Ipk));
  form_.Edit9->setText(Text(last.Tpk));
}

void TForm1::TRun::Report(const std::string& message) {
  if (hideReports_ || Application == nullptr) {
    ++hiddenReports_;
    return;
  }
  const auto shown = std::chrono::steady_clock::now();
  const TApplication::TExpOverflowAnswer answer = Application->ShowExpOverflow(message);
  progress_.ExcludeWait(std::chrono::steady_clock::now() - shown);
  if (answer == TApplication::TExpOverflowAnswer::HideForRun) hideReports_ = true;
}
