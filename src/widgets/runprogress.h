// The progress of a long Run: after half a second of work a small dialog says what the Run is
// doing ("計算中… N / M 行"), with a bar and a 中止 button, and the window's events are processed
// between steps of the work. Window code only; the scan knows nothing of it.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

// The dialog: label, bar and 中止. 中止, Escape and the close box all ask to stop; the dialog
// stays until its owner closes it.
class TRunProgressDialog : public QDialog {
  Q_OBJECT

public:
  explicit TRunProgressDialog(QWidget* parent);

  QLabel* Label = nullptr;
  QProgressBar* Bar = nullptr;
  QPushButton* CancelButton = nullptr;

  void reject() override;

signals:
  void CancelRequested();
};

class TRunProgress : public QObject {
public:
  // What the work is doing: a Run's scan or hand-over (rows), a thermal-cleaning series (steps),
  // a fit (no count: the bar shows that it is busy).
  enum class TPhase { Scan, HandOver, Cleaning, Fit };

  // The dialog shows once the work has taken this long, and is updated at most this often.
  static constexpr std::chrono::milliseconds kShowAfter{500};
  static constexpr std::chrono::milliseconds kUpdateInterval{50};

  // Progress of work on the window form, starting now; numbers are written with separator.
  TRunProgress(QWidget* form, std::string separator);
  ~TRunProgress() override;
  TRunProgress(const TRunProgress&) = delete;
  TRunProgress& operator=(const TRunProgress&) = delete;

  // Called between small steps of the work (as often as every inner pass of a scan): reads the
  // clock only now and then, and otherwise does what Update does. Returns whether to stop.
  bool Tick(TPhase phase, std::uint64_t done, std::uint64_t total) {
    if (++ticks_ % kTicksPerClockRead != 0) return StopRequested();
    return Update(phase, done, total);
  }

  // Once the work has taken kShowAfter: shows the dialog, and at most every kUpdateInterval
  // brings it up to date and processes the window's events (the rest of the window takes no
  // input meanwhile). Returns whether to stop.
  bool Update(TPhase phase, std::uint64_t done, std::uint64_t total);

  // Whether the user asked to stop (中止, Escape, the dialog's close box) or the window closes.
  bool StopRequested() const { return cancelled_ || closing_; }
  // Forgets a 中止, so that the next phase runs until the next one. A close stays requested.
  void ClearCancel() { cancelled_ = false; }
  // Stops the work for the window to close.
  void RequestClose() { closing_ = true; }
  bool Closing() const { return closing_; }

  // Time spent waiting for the user in a box is not work: the dialog's half second starts anew.
  void ExcludeWait(std::chrono::steady_clock::duration wait) { start_ += wait; }

  // Hides the dialog and gives the window its input back.
  void Close();

  // The dialog while it is shown, else nullptr.
  TRunProgressDialog* Dialog() const { return dialog_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  static constexpr std::uint64_t kTicksPerClockRead = 64;

  void Show();
  QString Text(TPhase phase, std::uint64_t done, std::uint64_t total) const;

  QWidget* form_;
  std::string separator_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point nextUpdate_;
  std::uint64_t ticks_ = 0;
  bool cancelled_ = false;
  bool closing_ = false;
  TRunProgressDialog* dialog_ = nullptr;
};
