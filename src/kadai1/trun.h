// One Run of the window: the scan's rows, kept until they are handed to the memo, the chart and
// the peak fields; the exp overflow boxes of this Run and the count of those the user chose not
// to see; the progress dialog. Window code over tsc's scan; the scan knows nothing of it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "widgets/runprogress.h"
#include "kadai1/tform1.h"
#include "tsc/tsc.h"

class TForm1::TRun {
public:
  // A Run of rowCount rows (as tsc::RowCount counts them) on form, its numbers written with
  // separator. Throws std::bad_alloc when the rows do not fit in memory.
  TRun(TForm1& form, std::uint64_t rowCount, std::string separator);

  // Runs the scan, then hands its rows to the controls, also when the scan ends by a fault: the
  // user sees the same lines, points and peak as row-by-row updates would leave, and a long scan
  // does not pay for one memo edit per line. Returns the first failure of the two, else null.
  std::exception_ptr ScanAndHandOver(const tsc::TTscParams& params);

  // Ends the progress display, then tells how many reports the user chose not to see.
  void Finish();

  // The rows handed to the controls; the Run keeps none afterwards.
  std::vector<tsc::TTscRow> TakeShownRows();

  void RequestClose() { progress_.RequestClose(); }
  bool Closing() const { return progress_.Closing(); }

private:
  // Runs the scan, keeping its rows. Returns early when the user stops it; throws what the
  // scan throws, with the rows before the fault kept.
  void Scan(const tsc::TTscParams& params);
  // Hands the kept rows to the memo, the chart and the peak fields, one chunk at a time, until
  // all are shown or the user stops it. A 中止 during the scan ended the scan only: its rows are
  // still shown, and a second 中止 stops that too. After each chunk the three controls show one
  // and the same prefix of the rows. Throws std::bad_alloc with that still true.
  void HandOver();
  // The next count rows: their points, their lines in one edit, then the peak fields of the
  // last of them.
  void ShowRows(std::size_t count);
  void ShowLinesAndPeak(const QString& lines, const tsc::TTscRow& last);
  // An "exp: OVERFLOW error" of the scan: a box, until the user chooses to see no more of them
  // in this Run; from then on only counted.
  void Report(const std::string& message);
  QString Text(double value) const;

  TForm1& form_;
  std::uint64_t rowCount_;
  std::string separator_;
  std::vector<tsc::TTscRow> rows_;
  std::size_t shown_ = 0;  // rows handed to the controls
  bool hideReports_ = false;
  std::uint64_t hiddenReports_ = 0;
  TRunProgress progress_;
};
