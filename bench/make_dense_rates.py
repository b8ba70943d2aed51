#!/usr/bin/python3
"""Writes the two-trap sample of examples/three-rates (0.75 eV, 1e9 Hz, 1e13 cm-2 and 1.1 eV,
1e13 Hz, 8e12 cm-2, first order, 1 mm2) heated at 0.5, 5 and 50 K/min from 250 K to 500 K, on a
grid of N points each, with seeded noise of 0.5 % of each curve's peak: dense curves for timing
the joint fit (bench/time_joint.sh dense).

Usage: make_dense_rates.py N FOLDER
"""
import sys

import numpy as np

K_B = 8.617333262e-5  # eV/K
Q = 1.602176634e-19   # C
TRAPS = [(0.75, 1e9, 1e13), (1.1, 1e13, 8e12)]
RATES = [0.5, 5, 50]  # K/min


def current(T, beta):
    """First-order current (A) at the temperatures T for a heating rate beta (K/s): the
    Randall-Wilkins integral by the trapezoid rule on a grid much finer than T."""
    fine = np.linspace(T[0], T[-1], 20 * len(T))
    total = np.zeros_like(T)
    for Et, Vt, Nt in TRAPS:
        boltzmann = np.exp(-Et / (K_B * fine))
        integral = np.concatenate(([0.0], np.cumsum((boltzmann[1:] + boltzmann[:-1]) / 2 * np.diff(fine))))
        n0 = Nt * 1e-2  # carriers in 1 mm2
        rate = n0 * Vt * boltzmann * np.exp(-Vt / beta * integral)
        total += Q * np.interp(T, fine, rate)
    return total


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    random = np.random.default_rng(20270104)
    T = np.linspace(250, 500, count)
    for rate in RATES:
        I = current(T, rate / 60)
        I = I + random.normal(0, 0.005 * I.max(), count)
        with open(f"{folder}/rate-{rate:g}Kmin.txt", "w", encoding="utf-8") as out:
            out.write("T(K)\tI(A)\n")
            for t, i in zip(T, I):
                out.write(f"{t:.6f}\t{i:.6e}\n")


if __name__ == "__main__":
    main()
