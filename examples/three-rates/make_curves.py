#!/usr/bin/env python3
"""Makes the three curves of the worked example: one sample with two trap levels
(0.75 eV, 1e9 Hz, 1e13 cm-2 and 1.1 eV, 1e13 Hz, 8e12 cm-2), heated at 0.5, 5 and 50 K/min
from 250 K to 500 K, with seeded noise of 0.5 % of each curve's peak current.

Usage: make_curves.py [TSCSCAN]   (default: tscscan on PATH)
"""
import random
import subprocess
import sys

TSCSCAN = sys.argv[1] if len(sys.argv) > 1 else "tscscan"
TRAPS = ["--trap=0.75,1e9,1e13", "--trap=1.1,1e13,8e12"]
RATES = ["0.5", "5", "50"]  # K/min

random.seed(20261214)
for rate in RATES:
    rows = subprocess.run([TSCSCAN, "--model=first", *TRAPS, "--To=250", "--Te=500", "--B=" + rate],
                          check=True, capture_output=True, text=True).stdout.splitlines()[1:]
    points = [(float(r.split("\t")[0]), float(r.split("\t")[1])) for r in rows]
    peak = max(i for _, i in points)
    with open(f"rate-{rate}Kmin.txt", "w", encoding="utf-8") as out:
        out.write("T(K)\tI(A)\n")
        for t, i in points:
            out.write(f"{t:g}\t{i + random.gauss(0, 0.005 * peak):.6e}\n")
