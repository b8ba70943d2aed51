"""Seeded synthetic curves for the noise model of --weights=auto: how often a fit with the right
model is adequate, its χ²/ν, its Et error against the truth and the noise terms it estimated.

    PYTHONPATH=build/release/python python3 bench/noise_models.py [SEEDS]

Five kinds of noise on first-order traps (Et 0.8 eV, Vt 1e8 Hz):
  offset     1 % relative noise plus an offset of 1e-4, 3e-4 or 1e-3 of the peak (in turn),
             fitted jointly at 0.5, 2 and 8 K/min
  smoothed   1 % relative noise averaged over three neighbours (a filter), at 2 K/min
  jitter     each temperature off by a normal 0.15 K, and 0.1 % relative noise, at 2 K/min
  digits     the exact curve printed with five significant digits, at 2 K/min
  counts     Poisson counts of a peak of 1000, at 2 K/min
Seeds 1..SEEDS (default 20) of numpy's default_rng.
"""
import statistics
import sys

import numpy as np

import tscsim

ET, VT, NT = 0.8, 1e8, 1e13
TO, TE = 250.0, 450.0


K = 8.617333262e-5  # eV/K


def current(T, rate):
    """First order's current (arbitrary units) at T (K) heated at rate K/min from TO: the
    integral of the escape rate by the trapezoid rule on a 2 mK grid."""
    beta = rate / 60
    grid = np.arange(TO, TE + 1.0, 0.002)
    escape = VT * np.exp(-ET / (K * grid))
    integral = np.concatenate(([0.0], np.cumsum((escape[1:] + escape[:-1]) / 2 * 0.002)))
    at = np.interp(T, grid, integral)
    return VT * np.exp(-ET / (K * T)) * np.exp(-at / beta)


def exact(rate, step=1.0):
    T = np.arange(TO, TE + step / 2, step)
    return T, current(T, rate)


def offset_case(seed):
    rng = np.random.default_rng(seed)
    share = [1e-4, 3e-4, 1e-3][seed % 3]
    curves = []
    for rate in (0.5, 2, 8):
        T, I = exact(rate)
        peak = I.max()
        noisy = I * (1 + 0.01 * rng.normal(size=len(I))) + share * peak * rng.normal(size=len(I))
        curves.append((T, noisy, rate / 60))
    fit = tscsim.deconvolve(curves, peaks=1, units="arbitrary")
    noise = fit.curve_fits[1]["noise"]
    peak = max(curves[1][1])
    return fit, {"a/true": noise["a"] / (share * peak), "c": noise["c"]}


def smoothed_case(seed):
    rng = np.random.default_rng(seed)
    T, I = exact(2, 0.5)
    z = rng.normal(size=len(I) + 2)
    filtered = (z[:-2] + z[1:-1] + z[2:]) / 3
    fit = tscsim.deconvolve(T, I * (1 + 0.01 * filtered), peaks=1, units="arbitrary", beta=2 / 60)
    return fit, {"c/true": fit.quality["noise"]["c"] / (0.01 / np.sqrt(3))}


def jitter_case(seed):
    rng = np.random.default_rng(seed)
    T, _ = exact(2, 0.5)
    I = current(T + 0.15 * rng.normal(size=len(T)), 2)
    fit = tscsim.deconvolve(T, I * (1 + 0.001 * rng.normal(size=len(I))), peaks=1,
                            units="arbitrary", beta=2 / 60)
    return fit, {"dT": fit.quality["noise"].get("dT", 0.0)}


def digits_case(seed):
    T, I = exact(2 + 0.01 * seed, 0.5)
    printed = np.array([float(f"{v:.5g}") for v in I / I.max() * 1e4])
    fit = tscsim.deconvolve(T, printed, peaks=1, units="arbitrary", beta=(2 + 0.01 * seed) / 60)
    return fit, {}


def counts_case(seed):
    rng = np.random.default_rng(seed)
    T, I = exact(2, 0.5)
    fit = tscsim.deconvolve(T, rng.poisson(1000 * I / I.max()).astype(float), peaks=1,
                            units="arbitrary", beta=2 / 60)
    return fit, {}


def study(name, case, seeds):
    adequate, chi2, errors, within1, within2, extra = 0, [], [], 0, 0, {}
    bound = []
    for seed in range(1, seeds + 1):
        fit, figures = case(seed)
        q = fit.quality
        adequate += bool(q["adequate"])
        chi2.append(q["chi2_reduced"])
        c = fit.components[0]
        errors.append(c["Et"] - ET)
        bound.append(c["Et_err"])
        within1 += abs(c["Et"] - ET) <= c["Et_err"]
        within2 += abs(c["Et"] - ET) <= 2 * c["Et_err"]
        for key, value in figures.items():
            extra.setdefault(key, []).append(value)
    rms = float(np.sqrt(np.mean(np.square(errors))))
    line = (f"{name:9s} adequate {adequate}/{seeds}  chi2/nu median {statistics.median(chi2):.3g}"
            f"  Et rms error {rms:.2g} eV (median σ {statistics.median(bound):.2g})"
            f"  ±1σ {within1 / seeds:.2f} ±2σ {within2 / seeds:.2f}")
    for key, values in extra.items():
        line += f"  {key} median {statistics.median(values):.3g}"
    print(line, flush=True)


def main():
    seeds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    only = sys.argv[2:] or ["offset", "smoothed", "jitter", "digits", "counts"]
    cases = {"offset": offset_case, "smoothed": smoothed_case, "jitter": jitter_case,
             "digits": digits_case, "counts": counts_case}
    for name in only:
        study(name, cases[name], seeds)


if __name__ == "__main__":
    main()
