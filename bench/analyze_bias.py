#!/usr/bin/env python3
"""Systematic error and coverage of tscscan --analyze=FILE on exact first-order curves.

For each trap (Et, Vt, B) it writes the exact first-order rows (tscscan --model=first, 1 K apart,
from well below the peak to well past it) and analyses them: the bias of Tm (K) and of each
energy (% of Et). Then it adds 1 % relative Gaussian noise from seeds 1..N and counts in how many
seeds the truth lies within ±2 printed errors (Tm, Im against the exact peak, energies against
Et). Usage:
    bench/analyze_bias.py build/release/src/cli/tscscan [seeds]
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

TRAPS = [  # Et (eV), Vt (Hz), B (K/min)
    (0.3, 1e8, 2), (0.5, 1e8, 2), (0.5, 1e12, 20), (0.8, 1e8, 2), (0.8, 1e13, 0.5),
    (1.2, 1e10, 2), (1.2, 1e14, 50), (2.0, 1e13, 2), (2.0, 1e16, 10),
]
ENERGIES = ["E_tau", "E_delta", "E_omega", "E_rise"]


def run(tscscan, *args):
    return subprocess.run([tscscan, *args], check=True, capture_output=True, text=True).stdout


def exact_rows(tscscan, Et, Vt, B):
    """The exact rows and the exact peak (Tm, Im)."""
    lines = run(tscscan, "--model=first", f"--rates={B},{10 * B}", f"--Et={Et}", f"--Vt={Vt}", "--To=1",
                "--Te=5000").splitlines()
    Tm = float(lines[0].split("\t")[1])
    um = Et / (8.617333262e-5 * Tm)
    To, Te = math.floor(Tm / (1 + 12 / um)), math.ceil(Tm * (1 + 6 / um))
    rows = run(tscscan, "--model=first", f"--Et={Et}", f"--Vt={Vt}", f"--B={B}", f"--To={To}",
               f"--Te={Te}")
    points = [tuple(float(v) for v in line.split("\t")[:2]) for line in rows.splitlines()[1:]]
    top = max(range(len(points)), key=lambda i: points[i][1])
    return points, Tm, points[top][1]


def analyze(tscscan, points, B):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for T, I in points:
            f.write(f"{T!r}\t{I!r}\n")
    try:
        return json.loads(run(tscscan, f"--analyze={f.name}@{B}K/min", "--output=json"))
    finally:
        os.unlink(f.name)


def main():
    tscscan = sys.argv[1]
    seeds = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    print("Et\tVt\tB\tTm\tdTm(K)\t" + "\t".join(f"d{e}(%)" for e in ENERGIES))
    coverage = {}
    for Et, Vt, B in TRAPS:
        points, Tm, _ = exact_rows(tscscan, Et, Vt, B)
        a = analyze(tscscan, points, B)
        bias = [100 * (a[e] - Et) / Et if a[e] is not None else float("nan") for e in ENERGIES]
        print(f"{Et}\t{Vt:g}\t{B}\t{Tm:.3f}\t{a['Tm'] - Tm:+.5f}\t" +
              "\t".join(f"{b:+.3f}" for b in bias))
        inside = {f: 0 for f in ["Tm"] + ENERGIES}
        for seed in range(1, seeds + 1):
            rng = random.Random(seed)
            noisy = [(T, I * (1 + 0.01 * rng.gauss(0, 1))) for T, I in points]
            n = analyze(tscscan, noisy, B)
            truth = {"Tm": Tm, **{e: Et for e in ENERGIES}}
            for f in inside:
                if n[f] is not None and abs(n[f] - truth[f]) <= 2 * n[f + "_err"]:
                    inside[f] += 1
        coverage[(Et, Vt, B)] = inside
    print(f"\nshare of {seeds} seeds (1 % relative noise) with the truth within ±2 errors")
    print("Et\tVt\tB\t" + "\t".join(["Tm"] + ENERGIES))
    for (Et, Vt, B), inside in coverage.items():
        print(f"{Et}\t{Vt:g}\t{B}\t" + "\t".join(f"{inside[f] / seeds:.2f}" for f in inside))


if __name__ == "__main__":
    main()
