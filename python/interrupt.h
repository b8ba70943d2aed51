// Runs the engine without Python's lock and lets Ctrl-C stop it: the engine's cancel checks poll
// Python's signal handlers, with the lock taken back for that moment only. pybind11 only; the
// engine itself never sees Python.
#pragma once

#include <chrono>

#include <pybind11/pybind11.h>

namespace pytscsim {

namespace py = pybind11;

// Thrown from an engine callback when a signal handler raised (KeyboardInterrupt); the Python
// error stays set for py::error_already_set once the lock is held again.
struct EInterrupted {};

// Notes which thread is Python's main thread; called once, with the lock, as the module loads.
void NoteMainThread();

// Asks Python's signal handlers whether to stop, at most every few tens of milliseconds and only
// on the main thread (the only one Python runs handlers on): taking the lock costs up to a
// switch interval while another thread runs Python.
class TInterruptPoll {
public:
  // Notes whether this is Python's main thread; runs no Python code, so that nothing can
  // switch threads between the call's arguments and the engine.
  TInterruptPoll();
  // True once a signal handler has raised; called without the lock.
  bool Requested();
  // Throws EInterrupted when Requested().
  void Check();
  // Whether a handler raised: the error to rethrow is set.
  bool Raised() const { return raised_; }

private:
  bool mainThread_ = false;
  bool raised_ = false;
  std::chrono::steady_clock::time_point next_;
};

// Runs work without the lock and returns what it returns. An EInterrupted (or the engine's
// refusal after Requested() said stop) becomes the Python error a signal handler raised.
template <class TWork>
auto WithoutGil(TInterruptPoll& poll, const TWork& work) -> decltype(work()) {
  try {
    py::gil_scoped_release release;
    return work();
  } catch (const EInterrupted&) {
    throw py::error_already_set();
  } catch (...) {
    // The engine ends a cancelled fit with its own exception; what stopped it was the handler.
    if (poll.Raised()) throw py::error_already_set();
    throw;
  }
}

}  // namespace pytscsim
