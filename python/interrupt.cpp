#include "interrupt.h"

namespace pytscsim {

namespace {

// Often enough that Ctrl-C feels immediate, rare enough that taking the lock costs nothing.
constexpr std::chrono::milliseconds kPollInterval{50};

// Python's main thread, the one its signal handlers run on; it stays the same for the life of
// the process.
unsigned long mainThreadIdent = 0;

}  // namespace

void NoteMainThread() {
  const py::object mainThread = py::module_::import("threading").attr("main_thread")();
  mainThreadIdent = mainThread.attr("ident").cast<unsigned long>();
}

TInterruptPoll::TInterruptPoll() {
  mainThread_ = PyThread_get_thread_ident() == mainThreadIdent;
  next_ = std::chrono::steady_clock::now() + kPollInterval;
}

bool TInterruptPoll::Requested() {
  if (raised_) return true;
  if (!mainThread_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return false;
  next_ = now + kPollInterval;
  py::gil_scoped_acquire gil;
  raised_ = PyErr_CheckSignals() != 0;
  return raised_;
}

void TInterruptPoll::Check() {
  if (Requested()) throw EInterrupted{};
}

}  // namespace pytscsim
