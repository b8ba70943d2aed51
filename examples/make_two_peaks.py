"""Writes two_peaks.txt, the curve examples/deconvolve.py reads: two first-order traps made by
tscsim's exact model on a constant dark current, with 1 % multiplicative noise from a seeded
generator, so that the same file comes out on every machine.

    PYTHONPATH=build/dev/python python3 examples/make_two_peaks.py > examples/two_peaks.txt
"""
import numpy as np

import tscsim

TRAPS = [(0.75, 1e9, 4e12), (1.0, 1e11, 6e12)]  # Et (eV), Vt (Hz), Nt (cm-2)
TO, TE, B, S = 250, 450, 2, 1  # K, K, K/min, mm2
DARK_CURRENT = 2e-14  # A
SEED = 2026


def curve_text():
    rows = tscsim.traps(TRAPS, To=TO, Te=TE, B=B, s=S)
    noise = np.random.default_rng(SEED).normal(size=len(rows["T"]))
    current = (rows["I"] + DARK_CURRENT) * (1 + 0.01 * noise)
    lines = [
        "# A TSC curve for examples/deconvolve.py: made by tscsim's exact first-order model",
        "# (examples/make_two_peaks.py), not measured. Two traps: Et = 0.75, 1.0 eV; Vt = 1e9,",
        "# 1e11 Hz; Nt = 4e12, 6e12 cm-2; on a dark current of 2e-14 A. B = 2 K/min, s = 1 mm2.",
        "# Each current is multiplied by 1 + 0.01 z, z standard normal (numpy's default_rng(2026)).",
        "T\tI",
    ]
    lines += [f"{tscsim.format_number(t)}\t{tscsim.format_number(i)}"
              for t, i in zip(rows["T"], current)]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    print(curve_text(), end="")
