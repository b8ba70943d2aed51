# The joint fit of several curves and the constrained fit: the module prints tscscan's tables for
# the same curves and options, its dicts hold the tables' numbers, and it refuses what tscscan
# refuses with tscscan's words.
import math

import numpy as np
import pytest

import tscsim
from conftest import EXAMPLES

RATES = EXAMPLES / "three-rates"
TWO_PEAKS = EXAMPLES / "two_peaks.txt"
# The scatter model's terms after its name, in the order the text gives them.
NOISE_TERMS = ["a", "b", "c", "dT", "rho1", "rho2", "digits", "step"]


def rated_curves():
    """The three example curves as (path, T, I, beta in K/s, tscscan's FILE@RATE)."""
    curves = []
    for rate in ["0.5", "5", "50"]:
        path = str(RATES / f"rate-{rate}Kmin.txt")
        T, I = tscsim.read_curve(path)
        # tscscan turns K/min into K/s by multiplying by 1/60: the same double.
        curves.append((path, T, I, float(rate) * (1 / 60), f"--fit={path}@{rate}K/min"))
    return curves


def write_curve(path, T, I):
    with open(path, "w", encoding="utf-8") as out:
        out.write("T(K)\tI(A)\n")
        for t, i in zip(T, I):
            out.write(f"{t!r}\t{i!r}\n")
    return str(path)


# (name, keyword arguments of deconvolve, tscscan's options besides the curves)
JOINT = [
    ("components chosen", dict(peaks="auto"), ["--peaks=auto"]),
    ("two components, one Vt held, a constant background each",
     dict(peaks=2, fix={(1, "Vt"): 1e9}, background="constant"),
     ["--peaks=2", "--fix=1:Vt=1e9", "--background=constant"]),
    ("part of each curve", dict(peaks=2, fit_range=(280, 420)), ["--peaks=2", "--fit-range=280:420"]),
]


@pytest.mark.parametrize("name, kwargs, options", JOINT, ids=[j[0] for j in JOINT])
def test_joint_fit_is_tscscans(tscscan, name, kwargs, options):
    curves = rated_curves()
    fit = tscsim.deconvolve([(T, I, beta) for _, T, I, beta, _ in curves],
                            names=[path for path, *_ in curves], **kwargs)
    out = tscscan.stdout(*(argument for *_, argument in curves), *options, "--correlations")
    table = fit.table().splitlines()
    range_line = table[-1:] if "fit_range" in kwargs else []
    assert table[:len(table) - len(range_line)] + fit.correlation_table().splitlines() + range_line == out

    rows = [r.split("\t") for r in out]
    assert len(fit.components) == sum(r[0].isdigit() for r in rows)
    for c, curve in enumerate(fit.curve_fits):
        noise = curve["noise"]
        assert ["curve", str(c + 1), curve["name"], tscsim.format_number(curve["beta"]),
                str(curve["points"]), tscsim.format_number(curve["fom"]), noise["model"]] + [
                    tscsim.format_number(noise[f])
                    for f in NOISE_TERMS if noise["model"] == "model"] in rows
        assert curve["beta"] == curves[c][3]
        for k, amount in enumerate(curve["amounts"]):
            assert ["amount", str(c + 1), str(k + 1)] + [
                tscsim.format_number(amount[f])
                for f in ["Tm", "Im", "Nt", "Nt_err", "area", "Tm_err", "Im_err", "area_err"]] in rows
    held = [component["fixed"] for component in fit.components]
    assert held == [["Vt"], []] if "fix" in kwargs else all(not h for h in held)
    assert fit.points == sum(curve["points"] for curve in fit.curve_fits)
    assert fit.correlations.shape == (len(fit.parameter_names),) * 2


def test_a_constraint_the_data_refuse_is_not_adequate():
    """Component 1's Et held 12 of its errors off its free value costs about 12² in χ²: the fit is
    not adequate and says what the constraint cost; held at its free value it is adequate."""
    curves = [(T, I, beta) for _, T, I, beta, _ in rated_curves()]
    free = tscsim.deconvolve(curves, peaks=2)
    first = free.components[0]
    for offset, refused in ((12, True), (0, False)):
        fit = tscsim.deconvolve(curves, peaks=2,
                                fix={(1, "Et"): first["Et"] + offset * first["Et_err"]})
        costs = [w for w in fit.quality["warnings"] if w.startswith("制約で χ² が ")]
        assert fit.quality["adequate"] is not refused
        assert len(costs) == (1 if refused else 0), fit.quality["warnings"]
        if refused:
            assert "(自由度 1, p = " in costs[0]


def test_dicts_keep_their_keys_in_order():
    """Scripts that print or iterate the dicts see the keys in the order they always had: the
    table's columns, then "fixed"; the quality; each curve's own figures."""
    curves = rated_curves()
    fit = tscsim.deconvolve([(T, I, beta) for _, T, I, beta, _ in curves], peaks=2)
    columns = ["Tm", "Im", "Et", "Et_err", "Vt", "Vt_err", "b", "b_err", "Nt", "Nt_err", "area",
               "Tm_err", "Im_err", "area_err", "lnVt_err"]
    assert [list(c) for c in fit.components] == [columns + ["fixed"]] * 2
    assert list(fit.quality) == ["fom", "chi2_reduced", "aic", "bic", "adequate", "warnings",
                                 "noise", "left_out", "residual_waves", "verdict", "errors_scaled"]
    assert list(fit.quality["noise"]) == ["model"] + NOISE_TERMS
    assert [list(c) for c in fit.curve_fits] == [
        ["name", "beta", "points", "fom", "noise", "amounts", "background_parameters"]] * 3
    assert list(fit.curve_fits[0]["amounts"][0]) == ["Tm", "Im", "Nt", "Nt_err", "area", "Tm_err",
                                                     "Im_err", "area_err"]


def test_joint_fit_names_its_curves_and_gives_each_curves_rows(tscscan):
    curves = rated_curves()
    fit = tscsim.deconvolve([(T, I, beta) for _, T, I, beta, _ in curves], peaks=2)
    assert fit.names == ["curve1", "curve2", "curve3"]
    assert [r.split("\t")[2] for r in fit.table().splitlines() if r.startswith("curve\t")] == fit.names
    out = tscscan.stdout(*(argument for *_, argument in curves), "--peaks=2", "--output=rows")
    expected = [r.split("\t") for r in out[1:]]
    for c, (_, T, I, _, _) in enumerate(curves):
        fitted = fit.curves(curve=c)
        got = [[str(c + 1), *map(tscsim.format_number, r)]
               for r in zip(T, I, fitted["total"], fitted["background"], *fitted["components"])]
        assert got == [r for r in expected if r[0] == str(c + 1)]
    with pytest.raises(IndexError):
        fit.curves(curve=3)


# (name, the curve's keyword arguments, tscscan's options): fix and bounds in each form the module
# takes, one b for all.
CONSTRAINED = [
    ("held Et as text, bounds as a dict", dict(peaks=2, fix="1:Et=0.8", bounds={(2, "Et"): (0.7, 1.2)}),
     ["--peaks=2", "--fix=1:Et=0.8", "--bounds=2:Et=0.7:1.2"]),
    ("held Tm of the second as a list, started at temperatures",
     dict(peak_at=[320, 370], fix=["2:Tm=368"], background="linear"),
     ["--peak-at=320,370", "--fix=2:Tm=368", "--background=linear"]),
    ("general order, one b for all within bounds",
     dict(peaks=2, model="general", same="b", bounds=["1:b=1.2:2.5", "2:b=1.2:2.5"]),
     ["--peaks=2", "--model=general", "--same=b", "--bounds=1:b=1.2:2.5", "--bounds=2:b=1.2:2.5"]),
]


@pytest.mark.parametrize("name, kwargs, options", CONSTRAINED, ids=[c[0] for c in CONSTRAINED])
def test_constrained_fit_is_tscscans(tscscan, name, kwargs, options):
    T, I = tscsim.read_curve(str(TWO_PEAKS))
    fit = tscsim.deconvolve(T, I, **kwargs)
    out = tscscan.stdout(f"--fit={TWO_PEAKS}", *options, "--correlations")
    assert fit.table().splitlines() + fit.correlation_table().splitlines() == out
    for option in options:
        if option.startswith("--fix="):
            k, rest = option.removeprefix("--fix=").split(":", 1)
            parameter, value = rest.split("=")
            component = fit.components[int(k) - 1]
            assert parameter in component["fixed"]
            assert component[parameter] == float(value)
            assert math.isnan(component[f"{parameter}_err"])
            assert math.isnan(fit.component_array[f"{parameter}_err"][int(k) - 1])
    if kwargs.get("same") == "b":
        assert fit.components[0]["b"] == fit.components[1]["b"]


@pytest.mark.parametrize("joint", [False, True])
def test_fit_range_fits_the_points_cut(tscscan, tmp_path, joint):
    T, I = tscsim.read_curve(str(TWO_PEAKS))
    low, high = 300.5, 400
    inside = (T >= low) & (T <= high)
    cut = write_curve(tmp_path / "cut.txt", T[inside], I[inside])
    whole = write_curve(tmp_path / "whole.txt", T, I)
    if joint:
        fit = tscsim.deconvolve([(T, I, 3 * (1 / 60))], names=[whole], peaks=2, fit_range=(low, high))
        same = tscsim.deconvolve(T[inside], I[inside], peaks=2, beta=3 * (1 / 60))
        options = [f"--fit={whole}@3K/min", "--peaks=2"]
    else:
        fit = tscsim.deconvolve(T, I, peaks=2, fit_range=f"{low}:{high}")
        same = tscsim.deconvolve(T[inside], I[inside], peaks=2)
        options = [f"--fit={whole}", "--peaks=2"]
    table = fit.table().splitlines()
    assert table == tscscan.stdout(*options, f"--fit-range={low}:{high}")
    assert table[-1] == f"fit_range\t{low}\t{high}\t{inside.sum()}\t{len(T)}"
    assert table[:-1] == same.table().splitlines()
    cut_options = [o.replace(whole, cut) for o in options]
    assert table[:-1] == tscscan.stdout(*cut_options)


# (name, keyword arguments of deconvolve on the two-peak curve, tscscan's options for the same)
REFUSED = [
    ("a held value without its name", dict(peaks=2, fix="1:Et"), ["--peaks=2", "--fix=1:Et"]),
    ("a component number without a count", dict(fix="1:Et=0.8"), ["--peaks=auto", "--fix=1:Et=0.8"]),
    ("a component the fit will not have", dict(peaks=2, bounds=["3:Et=0.5:1"]),
     ["--peaks=2", "--bounds=3:Et=0.5:1"]),
    ("an unknown parameter", dict(peak_at=[320, 370], fix={(1, "Ea"): 0.8}),
     ["--peak-at=320,370", "--fix=1:Ea=0.8"]),
    ("two values to hold", dict(peaks=2, fix="1:Et=0.7:0.9"), ["--peaks=2", "--fix=1:Et=0.7:0.9"]),
    ("one value for bounds", dict(peaks=2, bounds="1:Et=0.7"), ["--peaks=2", "--bounds=1:Et=0.7"]),
    ("a value that is no number", dict(peaks=2, fix="1:Vt=lots"), ["--peaks=2", "--fix=1:Vt=lots"]),
    ("bounds the wrong way round", dict(peaks=2, bounds="1:Et=0.9:0.7"),
     ["--peaks=2", "--bounds=1:Et=0.9:0.7"]),
    ("Et beyond its domain", dict(peaks=2, fix="1:Et=5"), ["--peaks=2", "--fix=1:Et=5"]),
    ("b below 1 held", dict(peaks=2, model="general", fix="1:b=1"),
     ["--peaks=2", "--model=general", "--fix=1:b=1"]),
    ("b without general order", dict(peaks=2, fix="2:b=1.5"), ["--peaks=2", "--fix=2:b=1.5"]),
    ("held and bounded at once", dict(peaks=2, fix="1:Et=0.8", bounds="1:Et=0.7:0.9"),
     ["--peaks=2", "--fix=1:Et=0.8", "--bounds=1:Et=0.7:0.9"]),
    ("Tm with Vt", dict(peaks=2, fix=["1:Tm=320", "1:Vt=1e9"]),
     ["--peaks=2", "--fix=1:Tm=320", "--fix=1:Vt=1e9"]),
    ("one b for all without general order", dict(peaks=2, same="b"), ["--peaks=2", "--same=b"]),
    ("one of something other than b", dict(peaks=2, same="Et"), ["--peaks=2", "--same=Et"]),
    ("one b for all, two held bs", dict(peaks=2, model="general", same="b", fix=["1:b=1.5", "2:b=1.6"]),
     ["--peaks=2", "--model=general", "--same=b", "--fix=1:b=1.5", "--fix=2:b=1.6"]),
    ("a range of one number", dict(fit_range="300"), ["--peaks=auto", "--fit-range=300"]),
    ("a range the wrong way round", dict(fit_range="400:300"), ["--peaks=auto", "--fit-range=400:300"]),
    ("a range that is no numbers", dict(fit_range="low:400"), ["--peaks=auto", "--fit-range=low:400"]),
]


@pytest.mark.parametrize("joint", [False, True])
@pytest.mark.parametrize("name, kwargs, options", REFUSED, ids=[r[0] for r in REFUSED])
def test_refusals_carry_tscscans_message(tscscan, name, kwargs, options, joint):
    T, I = tscsim.read_curve(str(TWO_PEAKS))
    with pytest.raises(tscsim.Error) as refused:
        if joint:
            tscsim.deconvolve([(T, I, 0.05), (T, 2 * I, 0.5)], **kwargs)
        else:
            tscsim.deconvolve(T, I, **kwargs)
    assert str(refused.value) == tscscan.usage_error(f"--fit={TWO_PEAKS}", *options)


def test_a_range_with_too_few_points_names_the_curve(tscscan):
    T, I = tscsim.read_curve(str(TWO_PEAKS))
    path = str(TWO_PEAKS)
    message = tscscan.refusal(f"--fit={path}", "--peaks=1", "--fit-range=300:302")
    with pytest.raises(tscsim.Error) as refused:
        tscsim.deconvolve([(T, I, 0.05)], names=[path], peaks=1, fit_range=(300, 302))
    assert str(refused.value) == message
    with pytest.raises(tscsim.Error) as refused:
        tscsim.deconvolve(T, I, peaks=1, fit_range="300:302")
    assert str(refused.value) == message.removeprefix(f"{path}: ")


T = np.arange(300.0, 320.0)
I = np.exp(-((T - 310) ** 2) / 20)

# (name, the call, the message) for the joint form's own arguments.
OWN_REFUSALS = [
    ("no curves", lambda: tscsim.deconvolve([]), "曲線が 1 本もありません"),
    ("a curve without its rate", lambda: tscsim.deconvolve([(T, I, 0.1), (T, I)]),
     "curve2: 曲線は (T, I, beta) で指定してください (beta は K/s)"),
    ("a rate of zero", lambda: tscsim.deconvolve([(T, I, 0.0)], names=["cold"]),
     "cold: 温度上昇率 beta は 0 より大きい有限の数 (K/s) でなければなりません"),
    ("a bad curve names itself", lambda: tscsim.deconvolve([(T, I, 0.1), (T, I[:-1], 0.1)]),
     "curve2: T と I の長さが違います (20 と 19)"),
    ("names that do not match", lambda: tscsim.deconvolve([(T, I, 0.1)], names=["a", "b"]),
     "names には曲線と同じ数の名前が必要です (曲線 1 本, 名前 2 個)"),
    ("a fix key that is no pair", lambda: tscsim.deconvolve(T, I, peaks=1, fix={1: 0.8}),
     "fix={(K, NAME): VALUE} の形で指定してください: 1"),
    ("bounds that are one number", lambda: tscsim.deconvolve(T, I, peaks=1, bounds={(1, "Et"): 0.8}),
     "bounds の値は (LO, HI) です: 0.8"),
    ("the same arrays twice", lambda: tscsim.deconvolve([(T, I, 0.1), (T, I, 1.0)]),
     "curve2: curve1 と同じ曲線です (1 本の曲線は 1 回だけ指定してください)"),
    ("an equal copy", lambda: tscsim.deconvolve([(T, I, 0.1), (T.copy(), I.copy(), 1.0)],
                                                  names=["a", "b"]),
     "b: a と同じ曲線です (1 本の曲線は 1 回だけ指定してください)"),
    ("a range of three numbers", lambda: tscsim.deconvolve(T, I, fit_range=(300, 310, 320)),
     "fit_range には (LO, HI) または \"LO:HI\" が必要です: (300, 310, 320)"),
]


@pytest.mark.parametrize("name, call, message", OWN_REFUSALS, ids=[c[0] for c in OWN_REFUSALS])
def test_the_joint_forms_own_refusals(name, call, message):
    with pytest.raises(tscsim.Error) as refused:
        call()
    assert str(refused.value) == message
