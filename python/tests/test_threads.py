# Fits run without the GIL: other threads go on while one fits, fits in several threads give the
# digits of the same fits in turn, and Ctrl-C stops a long fit on the main thread.
import _thread
import collections
import sys
import threading

import numpy as np
import pytest

import tscsim
from conftest import EXAMPLES


def dense_curve(points):
    """The three-trap example resampled on many points, so that one fit takes a while."""
    T, I = tscsim.read_curve(str(EXAMPLES / "three_traps.txt"))
    dense = np.linspace(T[0], T[-1], points)
    return dense, np.exp(np.interp(dense, T, np.log(I)))


class ArrayAnnouncing:
    """Temperatures that say when numpy reads them: the last Python code before a fit starts."""

    def __init__(self, values, event):
        self.values, self.event = values, event

    def __array__(self, dtype=None):
        self.event.set()
        return self.values


@pytest.fixture
def no_forced_switches():
    """Python takes the lock from a thread that holds it longer than the switch interval; with
    the interval longer than any test, another thread gets it only when it is released."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    yield
    sys.setswitchinterval(interval)


def test_other_threads_run_while_one_fits(no_forced_switches):
    T, I = dense_curve(20001)
    started = threading.Event()
    result = {}

    def fit():
        result["fit"] = tscsim.deconvolve(ArrayAnnouncing(T, started), I, background="exponential")

    worker = threading.Thread(target=fit)
    worker.start()
    started.wait()
    # This thread runs on only when the fit lets go of the lock: were it held through the fit,
    # the worker would have stored its result before this line could run.
    fit_running = "fit" not in result
    worker.join()
    assert fit_running
    assert result["fit"].table() == tscsim.deconvolve(T, I, background="exponential").table()


def test_fits_in_threads_give_the_same_digits():
    T, I = tscsim.read_curve(str(EXAMPLES / "three_traps.txt"))
    options = [dict(background="exponential"), dict(peaks=3, background="linear"),
               dict(peak_at=[330, 390, 440], model="general", background="constant")]
    in_turn = [tscsim.deconvolve(T, I, **kwargs).table() for kwargs in options]
    together = [None] * len(options)

    def fit(k):
        together[k] = tscsim.deconvolve(T, I, **options[k]).table()

    threads = [threading.Thread(target=fit, args=(k,)) for k in range(len(options))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == in_turn


@pytest.mark.parametrize("joint", [False, True], ids=["one curve", "several curves"])
def test_ctrl_c_stops_a_long_fit(joint):
    T, I = dense_curve(100001)
    started = threading.Event()
    # map's iterables for one call of deconvolve: (T, I), or a list of rated curves.
    arguments = ([[[(ArrayAnnouncing(T, started), I, 0.05), (T, 2 * I, 0.5)]]] if joint
                 else [[ArrayAnnouncing(T, started)], [I]])

    def press_ctrl_c():
        started.wait()
        _thread.interrupt_main()

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    results = []
    try:
        with pytest.raises(KeyboardInterrupt):
            # Called and stored from C (map feeding deque), so no Python code runs between the
            # fit's return and the append: a fit that ignored Ctrl-C would finish, be stored,
            # and only then see KeyboardInterrupt.
            collections.deque(map(results.append,
                                  map(tscsim.deconvolve, *arguments)),
                              maxlen=0)
    finally:
        presser.join()
    assert results == []
