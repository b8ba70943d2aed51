"""Times one deconvolution of a GLOCANIN curve by tscsim against the same fit by scipy: K exact
first-order (Randall-Wilkins) components, absolute residuals, one run each.

    PYTHONPATH=build/dev/python python3 bench/deconvolve_scipy.py CURVE.csv [BETA] [TM,TM,...]

BETA the heating rate in K/s, TM the temperatures (K) scipy starts its components at.

e.g. Refglow002.csv (four first-order peaks, 8.4 K/s as published with it). scipy is started at
the published peak temperatures, so it times one local fit; tscsim's time includes its own search
for starts in the data and its tries against local minima.
"""
import sys
import time

import numpy as np
from scipy.optimize import least_squares
from scipy.special import expn

import tscsim

K_BOLTZMANN = 8.617333262e-5  # eV/K


def log_component(T, E, log_s, log_n0, beta):
    """ln I of one first-order component, n0 trapped at T[0]:
    I = n0·s·exp(−E/kT)·exp(−(s/β)·∫_T0^T exp(−E/kT′)dT′), the integral T·E2(E/kT) − T0·E2(E/kT0)
    written as exp(−E/kT)·(T·e^x·E2(x)) to keep it inside the double range."""
    x = E / (K_BOLTZMANN * T)
    scaled = T * expn(2, x) * np.exp(x)  # T·e^x·E2(x)
    integral = np.exp(-x) * scaled - np.exp(-x[0]) * scaled[0]
    return log_n0 + log_s - x - np.exp(log_s) / beta * integral


def model(p, T, beta):
    return sum(np.exp(log_component(T, *p[3 * k:3 * k + 3], beta)) for k in range(len(p) // 3))


def starts(T, I, peaks, energy, beta):
    """(E, ln s, ln n0) of a component at each of the peak temperatures, all of one energy: at the
    maximum of a first-order peak β·E/(k·Tm²) = s·exp(−E/kTm); n0 scales it to the curve there."""
    p = []
    for Tm in peaks:
        log_s = np.log(beta * energy / (K_BOLTZMANN * Tm ** 2)) + energy / (K_BOLTZMANN * Tm)
        log_peak = log_component(np.array([T[0], Tm]), energy, log_s, 0.0, beta)[1]
        p += [energy, log_s, np.log(np.interp(Tm, T, I)) - log_peak]
    return np.array(p)


def main():
    path = sys.argv[1]
    beta = float(sys.argv[2]) if len(sys.argv) > 2 else 8.4
    # Refglow002's four peaks as published with it, rounded; scipy starts every component there
    # at 1.5 eV, where tscsim finds its starts in the data.
    peaks = [float(t) for t in sys.argv[3].split(",")] if len(sys.argv) > 3 else [417, 457, 484, 512]
    T, I = tscsim.read_curve(path)

    start = time.perf_counter()
    fit = tscsim.deconvolve(T, I, peaks=len(peaks), units="arbitrary", weights="absolute",
                            beta=beta)
    tscsim_seconds = time.perf_counter() - start

    start = time.perf_counter()
    solved = least_squares(lambda p: model(p, T, beta) - I, starts(T, I, peaks, 1.5, beta),
                           method="lm", xtol=1e-10, ftol=1e-10, max_nfev=20000)
    scipy_seconds = time.perf_counter() - start

    scipy_fom = 100 * np.abs(I - model(solved.x, T, beta)).sum() / I.sum()
    tscsim_energies = ", ".join(f"{c['Et']:.4f}" for c in fit.components)
    scipy_energies = ", ".join(f"{e:.4f}" for e in sorted(solved.x[0::3]))
    print(f"curve {path}, {len(peaks)} first-order components, beta {beta} K/s, one run each")
    print(f"tscsim.deconvolve   {tscsim_seconds:8.3f} s  FOM {fit.fom:.4f} %  Et {tscsim_energies} eV")
    print(f"scipy least_squares {scipy_seconds:8.3f} s  FOM {scipy_fom:.4f} %  Et {scipy_energies} eV"
          f"  ({solved.nfev} evaluations, {solved.message})")
    print(f"ratio tscsim/scipy  {tscsim_seconds / scipy_seconds:.2f}")


if __name__ == "__main__":
    main()
