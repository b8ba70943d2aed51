"""Deconvolves a TSC curve with tscsim and draws the data, the fitted sum, each component and the
residuals into a PNG.

    PYTHONPATH=build/dev/python python3 examples/deconvolve.py [CURVE] [PNG] [options]

CURVE is any file tscscan --fit reads (by default examples/two_peaks.txt, 2 K/min, in amperes);
for example a GLOCANIN reference glow curve, arbitrary units at 8.4 K/s:

    python3 examples/deconvolve.py Refglow002.csv refglow002.png --beta=8.4 --units=arbitrary
"""
import argparse
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

import tscsim  # noqa: E402


def draw(T, I, fit, path):
    """Data, sum, background and components above, residuals below, written to path."""
    curves = fit.curves()
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 5.5),
                                         gridspec_kw={"height_ratios": [3, 1]})
    top.plot(T, I, ".", color="0.3", markersize=3, label="data")
    top.plot(T, curves["total"], "-", color="black", linewidth=1.2, label="sum")
    for k, (component, fields) in enumerate(zip(curves["components"], fit.components), start=1):
        top.plot(T, component, "--", linewidth=1,
                 label=f"{k}: Tm {fields['Tm']:.1f} K, Et {fields['Et']:.3f} eV")
    if fit.background != "none":
        top.plot(T, curves["background"], ":", color="0.5", label=f"background ({fit.background})")
    top.set_ylabel("I")
    top.set_title(f"{len(fit.components)} components, FOM {fit.fom:.3g} %")
    top.legend(fontsize=8)
    bottom.plot(T, I - curves["total"], ".", color="0.3", markersize=3)
    bottom.axhline(0, color="black", linewidth=0.8)
    bottom.set_xlabel("T (K)")
    bottom.set_ylabel("data - sum")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("curve", nargs="?", default=str(here / "two_peaks.txt"))
    parser.add_argument("png", nargs="?", default="deconvolution.png")
    parser.add_argument("--beta", type=float, default=2 / 60, help="heating rate (K/s)")
    parser.add_argument("--units", default="A", choices=["A", "arbitrary"])
    parser.add_argument("--background", default="constant",
                        choices=["none", "constant", "linear", "exponential"])
    arguments = parser.parse_args()
    T, I = tscsim.read_curve(arguments.curve)
    fit = tscsim.deconvolve(T, I, background=arguments.background, beta=arguments.beta,
                            units=arguments.units)
    print(fit.table(), end="")
    draw(T, I, fit, arguments.png)


if __name__ == "__main__":
    main()
