# The module gives tscscan's numbers for the same inputs: every row, figure and table compared
# with the text this build's tscscan prints, digit for digit (tscscan prints 15 significant
# digits; format_number writes a float the same way).
import json
import math

import numpy as np
import pytest

import tscsim
from conftest import EXAMPLES, field, line

# (name, keyword arguments of scan/exact, tscscan's options). The scheme's cases include its exp
# overflows (a negative Et), which tscscan reports on stderr while the rows go on.
SCANS = [
    ("default scheme", "scan", {}, []),
    ("scheme, other inputs", "scan", dict(Et=0.55, Vt=3e6, Nt=2e12, To=150, Te=260.5, B=7, s=2.5),
     ["--Et=0.55", "--Vt=3e6", "--Nt=2e12", "--To=150", "--Te=260.5", "--B=7", "--s=2.5"]),
    ("scheme with exp overflows", "scan", dict(Et=-50, To=300, Te=302),
     ["--Et=-50", "--To=300", "--Te=302"]),
    ("first order", "exact", dict(Et=0.9, Vt=1e9, B=3), ["--model=first", "--Et=0.9", "--Vt=1e9", "--B=3"]),
    ("second order with capacity", "exact", dict(model="second", N=3e13),
     ["--model=second", "--N=3e13"]),
    ("general order", "exact", dict(model="general", b=1.7, To=250, Te=450),
     ["--model=general", "--order=1.7", "--To=250", "--Te=450"]),
    ("OTOR with capacity", "exact", dict(model="otor", R=0.96, N=3e13),
     ["--model=otor", "--R=0.96", "--N=3e13"]),
    ("mixed order", "exact", dict(model="mixed", alpha=0.4, To=250, Te=450),
     ["--model=mixed", "--alpha=0.4", "--To=250", "--Te=450"]),
    ("Gaussian band", "exact", dict(model="gaussian", sigma=0.05, To=300, Te=420),
     ["--model=gaussian", "--sigma=0.05", "--To=300", "--Te=420"]),
]


@pytest.mark.parametrize("name, function, kwargs, options", SCANS, ids=[s[0] for s in SCANS])
def test_rows_are_tscscans(tscscan, name, function, kwargs, options):
    rows = getattr(tscsim, function)(**kwargs)
    out, messages, status = tscscan.run(*options)
    assert status == 0
    assert out[0] == "T\tI\tIpk\tTpk"
    assert [line(*r) for r in zip(rows["T"], rows["I"], rows["Ipk"], rows["Tpk"])] == out[1:]
    assert rows["peak"] == {"Tpk": rows["Tpk"][-1], "Ipk": rows["Ipk"][-1]}
    if function == "scan":
        assert rows["overflows"] == messages


def test_exact_peak_is_where_the_current_turns():
    rows = tscsim.exact(model="general", b=1.4)
    peak = rows["exact_peak"]
    # The rows are 1 K apart: the exact maximum lies within a kelvin of the largest row and is
    # at least as high.
    assert abs(peak["Tm"] - rows["peak"]["Tpk"]) < 1
    assert peak["Im"] >= rows["peak"]["Ipk"]
    assert tscsim.exact(Et=0.05, Vt=1e12)["exact_peak"] is None


@pytest.mark.parametrize("model, b", [("second", 1.5), ("general", 1.8)])
def test_traps_and_their_parts_are_tscscans(tscscan, model, b):
    # The second trap has its own b; the others take the model's order.
    traps = [(0.7, 1e8, 5e12), (0.95, 1e10, 1e13, 1.6), (1.1, 1e11, 8e12)]
    rows = tscsim.traps(traps, To=220, Te=480, B=3, model=model, b=b)
    out = tscscan.stdout(f"--model={model}", *([f"--order={b}"] if model == "general" else []),
                         "--To=220", "--Te=480", "--B=3", "--components",
                         *(f"--trap={','.join(map(str, t))}" for t in traps))
    assert out[0] == "T\tI\tIpk\tTpk\tI_1\tI_2\tI_3"
    assert rows["parts"].shape == (3, len(rows["T"]))
    got = [line(*r) for r in zip(rows["T"], rows["I"], rows["Ipk"], rows["Tpk"], *rows["parts"])]
    assert got == out[1:]


def test_thermal_cleaning_is_tscscans(tscscan):
    # A range long enough that the last steps empty the lower trap and some have no peak.
    traps = [(0.7, 1e8, 5e12), (1.0, 1e10, 1e13)]
    options = [f"--trap={','.join(map(str, t))}" for t in traps]
    for tstop, flag in [(None, []), ((250, 440, 10), ["--tstop=250:440:10"])]:
        series = tscsim.thermal_cleaning(traps, To=250, Te=450, tstop=tstop)
        out = tscscan.stdout("--To=250", "--Te=450", *options, *(flag or ["--tstop=270:430:5"]))
        assert out[0] == "Tstop\tTm\tIm\tE_rise"
        got = ["\t".join(field(v) for v in step)
               for step in zip(series["Tstop"], series["Tm"], series["Im"], series["E_rise"])]
        assert got == out[1:]
    assert "-" in out[-1]


def test_thermal_cleaning_past_the_last_trap_has_no_peak(tscscan):
    # What three levels leave at 500 and 520 K peaks below a billionth of the first step's peak.
    traps = [(0.6, 1e9, 1e13), (0.85, 1e9, 2e13), (1.2, 1e11, 1e13)]
    series = tscsim.thermal_cleaning(traps, To=200, Te=550, tstop=(220, 530, 20))
    out = tscscan.stdout("--To=200", "--Te=550", "--tstop=220:530:20",
                         *(f"--trap={','.join(map(str, t))}" for t in traps))
    got = ["\t".join(field(v) for v in step)
           for step in zip(series["Tstop"], series["Tm"], series["Im"], series["E_rise"])]
    assert got == out[1:]
    assert [s for s, tm in zip(series["Tstop"], series["Tm"]) if tm != tm] == [500, 520]
    assert all(im >= 1e-9 * series["Im"][0] for im in series["Im"] if im == im)


# (name, keyword arguments of exact, tscscan's options): a peak with every figure, one whose high
# side never falls to Im/2 in range (figures missing), and a current that falls from To on.
ANALYSES = [
    ("first order", dict(), ["--model=first"]),
    ("high side cut off", dict(model="general", b=2.5, B=5),
     ["--model=general", "--order=2.5", "--B=5"]),
    ("no peak in range", dict(Et=0.05, Vt=1e12), ["--model=first", "--Et=0.05", "--Vt=1e12"]),
]


@pytest.mark.parametrize("name, kwargs, options", ANALYSES, ids=[a[0] for a in ANALYSES])
def test_analysis_is_tscscans(tscscan, name, kwargs, options):
    figures = tscsim.exact(**kwargs)["analysis"]
    out, messages, status = tscscan.run(*options, "--analyze")
    assert [f"{name}\t{field(figures[name])}" for name in
            ["Tm", "Im", "T1", "T2", "FWHM", "mu_g", "E_tau", "E_delta", "E_omega", "E_rise", "Q",
             "carriers"]] == out
    if figures["no_peak"]:
        assert (status, messages) == (1, [figures["no_peak"]])
    else:
        assert messages == [f"{name}: {reason}" for name, reason in figures["missing"].items()]


# (name, curve file, keyword arguments of deconvolve, tscscan's options)
FITS = [
    ("three traps, components chosen, exponential background", "three_traps.txt",
     dict(background="exponential"), ["--peaks=auto", "--background=exponential"]),
    ("one component", "measured_curve.txt", dict(peaks=1), ["--peaks=1"]),
    ("one component of three, its errors widened by the misfit", "three_traps.txt", dict(peaks=1),
     ["--peaks=1"]),
    ("started at given temperatures, linear background", "three_traps.txt",
     dict(peak_at=[330, 390, 440], background="linear", weights="relative"),
     ["--peak-at=330,390,440", "--background=linear", "--weights=relative"]),
    ("general order in arbitrary units at another rate", "measured_curve.txt",
     dict(peaks=1, model="general", units="arbitrary", beta=0.05, weights="absolute"),
     ["--peaks=1", "--model=general", "--units=arbitrary", "--beta=0.05", "--weights=absolute"]),
]


@pytest.mark.parametrize("name, curve, kwargs, options", FITS, ids=[f[0] for f in FITS])
def test_deconvolution_is_tscscans(tscscan, name, curve, kwargs, options):
    path = EXAMPLES / curve
    T, I = tscsim.read_curve(str(path))
    fit = tscsim.deconvolve(T, I, **kwargs)
    out = tscscan.stdout(f"--fit={path}", *options, "--correlations")
    table = fit.table().splitlines()
    assert table + fit.correlation_table().splitlines() == out

    # Each component's numbers are the table's, in its column order; '-' is None, NAN is NaN.
    header = out[0].split("\t")
    for k, component in enumerate(fit.components):
        cells = out[k + 1].split("\t")
        assert cells[0] == str(k + 1)
        for column, cell in zip(header[1:], cells[1:]):
            value = component[column]
            assert cell == ("-" if value is None else tscsim.format_number(value)), column
            expected = np.nan if value is None else value
            assert np.array_equal(fit.component_array[column][k], expected, equal_nan=True)
    rows = dict(r.split("\t", 1) for r in out[len(fit.components) + 1:] if "\t" in r)
    quality = fit.quality
    assert rows["FOM"] == tscsim.format_number(quality["fom"]) == tscsim.format_number(fit.fom)
    assert rows["chi2_reduced"] == tscsim.format_number(quality["chi2_reduced"])
    assert rows["BIC"] == tscsim.format_number(quality["bic"])
    assert rows["adequate"] == ("yes" if quality["adequate"] else "no")
    # The factor the errors were widened by, None where they were not (and the text has no line).
    scaled = quality["errors_scaled"]
    assert rows.get("errors scaled") == (None if scaled is None else tscsim.format_number(scaled))
    known = quality["noise"]["model"] in ("model", "poisson")
    assert (scaled is not None) == (known and quality["verdict"] != "within-noise")
    assert scaled is None or scaled == pytest.approx(math.sqrt(quality["chi2_reduced"]), rel=1e-12)
    assert rows["noise"].split("\t")[0] == quality["noise"]["model"]
    assert rows["background"].split("\t")[0] == fit.background
    assert [f"warning\t{w}" for w in quality["warnings"]] == [r for r in out if r.startswith("warning\t")]
    for parameter in fit.background_parameters:
        assert f"{parameter['name']}\t{tscsim.format_number(parameter['value'])}" in rows["background"]

    names = fit.parameter_names
    assert fit.correlations.shape == (len(names), len(names))
    assert out[len(table)] == "correlation\t" + "\t".join(names)


def test_curves_are_tscscans_rows(tscscan):
    path = EXAMPLES / "three_traps.txt"
    T, I = tscsim.read_curve(str(path))
    fit = tscsim.deconvolve(T, I, peaks=3, background="constant")
    out = tscscan.stdout(f"--fit={path}", "--peaks=3", "--background=constant", "--output=rows")
    curves = fit.curves()
    assert out[0] == "T\tI_data\tI_fit\tI_background\tI_1\tI_2\tI_3"
    assert [line(*r) for r in zip(T, I, curves["total"], curves["background"], *curves["components"])] == out[1:]
    # Between the data's temperatures: the total is the background and the components added.
    between = tscsim.deconvolve(T, I, peaks=3, background="constant").curves(T[:-1] + 0.5)
    assert np.array_equal(between["T"], T[:-1] + 0.5)
    assert np.allclose(between["total"], between["background"] + between["components"].sum(axis=0),
                       rtol=1e-15, atol=0)


@pytest.mark.parametrize("name, curve, kwargs, options", FITS, ids=[f[0] for f in FITS])
def test_deconvolution_is_tscscans_json(tscscan, name, curve, kwargs, options):
    """The module's numbers are the very doubles tscscan --output=json gives for the same fit,
    and its covariance is the one behind the errors and correlations both report."""
    path = EXAMPLES / curve
    T, I = tscsim.read_curve(str(path))
    fit = tscsim.deconvolve(T, I, **kwargs)
    document = json.loads("\n".join(tscscan.stdout(f"--fit={path}", *options, "--output=json")))
    assert len(document["components"]) == len(fit.components)
    for ours, theirs in zip(fit.components, document["components"]):
        for key in ("Tm", "Im", "Et", "Et_err", "Vt", "Vt_err", "b", "area", "Tm_err", "lnVt_err"):
            assert ours[key] == theirs[key] or (np.isnan(ours[key]) and theirs[key] is None), key
    for key, value in (("FOM", fit.fom), ("chi2_reduced", fit.quality["chi2_reduced"]),
                       ("BIC", fit.quality["bic"])):
        assert document[key] == value, key
    assert document["correlations"]["names"] == fit.parameter_names
    matrix = np.array(document["correlations"]["matrix"], dtype=float)
    assert np.array_equal(matrix, fit.correlations, equal_nan=True)

    errors = np.sqrt(np.diag(fit.covariance))
    for k, component in enumerate(fit.components):
        at = fit.parameter_names.index(f"Et{k + 1}")
        assert errors[at] == pytest.approx(component["Et_err"], rel=1e-12)
    determined = errors > 0
    scaled = fit.covariance[np.ix_(determined, determined)] / np.outer(errors[determined],
                                                                       errors[determined])
    assert np.allclose(np.clip(scaled, -1, 1), fit.correlations[np.ix_(determined, determined)],
                       rtol=0, atol=1e-12)


def test_a_subnormal_tail_current_reads_and_fits_as_tscscans(tscscan, tmp_path):
    """A model's rows with 1e-310 on one tail row: read_curve gives that number, and the fit on
    ln I leaves that row out, says so, and is tscscan's."""
    rows = tscscan.stdout("--model=first", "--To=250", "--Te=500")[1:]
    cells = [r.split("\t")[:2] for r in rows]
    path = tmp_path / "subnormal.txt"
    path.write_text("".join(f"{T}\t{'1e-310' if T == '470' else I}\n" for T, I in cells))
    T, I = tscsim.read_curve(str(path))
    assert len(T) == 251
    assert I[T == 470].tolist() == [1e-310]
    fit = tscsim.deconvolve(T, I, peaks=1, weights="relative")
    assert fit.table().splitlines() == tscscan.stdout(f"--fit={path}", "--peaks=1",
                                                      "--weights=relative")
    assert fit.quality["left_out"] == 1
    assert fit.quality["warnings"][0].startswith("1 点 (T = 470 K: 電流が非正規化数)")
    assert fit.components[0]["Et"] == pytest.approx(0.8, rel=1e-9)


# The measured-curve analysis is tscscan's JSON document, number for number, from a file (a str or
# a pathlib.Path) or from the same points as arrays; a curve without a peak in range says why.
def test_measured_analysis_is_tscscans_json(tscscan, tmp_path):
    path = EXAMPLES / "measured_curve.txt"
    out = "\n".join(tscscan.stdout(f"--analyze={path}", "--B=2", "--output=json"))
    document = json.loads(out)
    del document["tscscan"]  # the command's own options and version
    from_file = tscsim.analyze_file(path, beta=2 / 60)
    assert {key: from_file[key] for key in document} == document
    assert from_file["no_peak"] is None and from_file["missing"] == {}
    T, I = tscsim.read_curve(str(path))
    assert tscsim.analyze_measured(T, I, beta=2 / 60) == from_file
    # A curve cut before its peak: every figure that needs one missing, with tscscan's reason.
    cut = tmp_path / "rising.txt"
    cut.write_text("".join(f"{t}\t{i!r}\n" for t, i in zip(T, I) if t < 340))
    rising = tscsim.analyze_file(cut, beta=2 / 60)
    _, messages, status = tscscan.run(f"--analyze={cut}", "--B=2")
    assert status == 1 and rising["no_peak"] == messages[-1].removeprefix(f"{cut}: ")
    assert rising["Tm"] is None and "Tm" in rising["missing"]


def test_a_missing_file_is_file_not_found(tscscan, tmp_path):
    missing = tmp_path / "nowhere.txt"
    for call in [lambda: tscsim.read_curve(missing),
                 lambda: tscsim.analyze_file(str(missing), beta=1.0)]:
        with pytest.raises(FileNotFoundError) as raised:
            call()
        assert raised.value.filename == str(missing)
        assert raised.value.strerror == tscscan.refusal(f"--fit={missing}")
