# Every refusal is tscsim.Error, a ValueError, with the engine's message: the text tscscan prints
# after "tscscan: " for the same inputs, or the module's own for arguments tscscan has no form
# of. Bad arrays are refused, never crash.
import numpy as np
import pytest

import tscsim
from conftest import EXAMPLES

THREE = str(EXAMPLES / "three_traps.txt")
MEASURED = str(EXAMPLES / "measured_curve.txt")


def curve(path):
    return tscsim.read_curve(path)


# (name, the call, tscscan's options for the same inputs)
LIKE_TSCSCAN = [
    ("the scheme divides by zero", lambda: tscsim.scan(B=0), ["--B=0"]),
    ("exact model from zero kelvin", lambda: tscsim.exact(To=0), ["--model=first", "--To=0"]),
    ("negative activation energy", lambda: tscsim.exact(Et=-1), ["--model=first", "--Et=-1"]),
    ("general order beyond 3", lambda: tscsim.exact(model="general", b=5),
     ["--model=general", "--order=5"]),
    ("OTOR with a negative R", lambda: tscsim.exact(model="otor", R=-1), ["--model=otor", "--R=-1"]),
    ("mixed order with alpha 1", lambda: tscsim.exact(model="mixed", alpha=1),
     ["--model=mixed", "--alpha=1"]),
    ("second trap refused, named by its place",
     lambda: tscsim.traps([(0.8, 1e8, 1e13), (0.9, -1, 1e13)]),
     ["--trap=0.8,1e8,1e13", "--trap=0.9,-1,1e13"]),
    ("Tstop outside the scan", lambda: tscsim.thermal_cleaning([(0.8, 1e8, 1e13)], tstop=(100, 300, 5)),
     ["--trap=0.8,1e8,1e13", "--tstop=100:300:5"]),
    ("start outside the data", lambda: tscsim.deconvolve(*curve(THREE), peak_at=[100]),
     [f"--fit={THREE}", "--peak-at=100"]),
    ("no sample area", lambda: tscsim.deconvolve(*curve(MEASURED), peaks=1, s=0),
     [f"--fit={MEASURED}", "--peaks=1", "--s=0"]),
    ("general order b beyond 3 in a fit",
     lambda: tscsim.deconvolve(*curve(MEASURED), model="general", b=4),
     [f"--fit={MEASURED}", "--model=general", "--order=4"]),
]


@pytest.mark.parametrize("name, call, options", LIKE_TSCSCAN, ids=[c[0] for c in LIKE_TSCSCAN])
def test_refusals_carry_tscscans_message(tscscan, name, call, options):
    with pytest.raises(tscsim.Error) as refused:
        call()
    assert str(refused.value) == tscscan.refusal(*options)
    assert isinstance(refused.value, ValueError)


def test_unreadable_file_is_refused_as_tscscan_refuses_it(tscscan, tmp_path):
    # Two column faults, then one column of currents (an even count) and of temperatures (odd):
    # never read as T and I lines in turn.
    one_column = ["1e-12\n2.5e-12\n4e-12\n6e-12\n4e-12\n2.5e-12\n", "300\n301\n302\n"]
    for text in ["T\tI\n300\t1e-12\n301\tx\n", "300\t1e-12\n", *one_column]:
        path = tmp_path / "bad.txt"
        path.write_text(text)
        with pytest.raises(tscsim.Error) as refused:
            tscsim.read_curve(str(path))
        assert str(refused.value) == tscscan.refusal(f"--fit={path}")
        if text in one_column:
            assert "曲線には T と I の 2 列が必要です" in str(refused.value)


# A curve file's temperature column and what read_curve does with it, as tscscan --fit does with
# the same file: (name, header, rows in °C, celsius, refused). The refusals are tscscan's, naming
# celsius=True where tscscan names --celsius.
CELSIUS_FILES = [
    ("°C header read in °C", "T (°C)\tI (A)", True, True, False),
    ("no header read in °C", None, True, True, False),
    ("T(C) header read in K", "T(C)\tI(A)", True, False, True),
    ("°C header read in K", "T (°C)\tI (A)", True, False, True),
    ("K header read in °C", "T (K)\tI (A)", False, True, True),
]


@pytest.mark.parametrize("name, header, in_celsius, celsius, refused", CELSIUS_FILES,
                         ids=[c[0] for c in CELSIUS_FILES])
def test_read_curve_takes_celsius_as_tscscan_does(tscscan, tmp_path, name, header, in_celsius,
                                                  celsius, refused):
    degrees = np.arange(27, 47)
    currents = np.exp(-((degrees - 37) ** 2) / 20) * 1e-12
    rows = [f"{d if in_celsius else repr(d + 273.15)}\t{c!r}" for d, c in zip(degrees, currents)]
    path = tmp_path / "curve.txt"
    path.write_text("\n".join(([header] if header else []) + rows) + "\n", encoding="utf-8")
    options = [f"--fit={path}"] + (["--celsius"] if celsius else [])
    if refused:
        with pytest.raises(tscsim.Error) as error:
            tscsim.read_curve(str(path), celsius=celsius)
        message = tscscan.refusal(*options)
        assert "--celsius" in message
        assert str(error.value) == message.replace("--celsius", "celsius=True")
        return
    T, I = tscsim.read_curve(str(path), celsius=celsius)
    # The kelvin tscscan's reader makes of each °C, to the last bit: 20.0 + 273.15 in double.
    assert T.tolist() == [float(d) + 273.15 for d in degrees]
    assert I.tolist() == currents.tolist()


T = np.arange(300.0, 320.0)
I = np.exp(-((T - 310) ** 2) / 20)

# (name, T, I, message) for analyze and deconvolve alike.
BAD_ARRAYS = [
    ("lengths differ", T, I[:-1], "T と I の長さが違います (20 と 19)"),
    ("two-dimensional", T.reshape(4, 5), I, "T は 1 次元の配列でなければなりません (2 次元です)"),
    ("no points", [], [], "曲線に行がありません"),
    ("a current that is NaN", T, np.where(T == 305, np.nan, I),
     "T = 305 K の電流が有限の数ではありません"),
    ("an infinite temperature", np.where(T == 301, np.inf, T), I,
     "温度が有限の数ではない行があります (2 行目)"),
    ("temperatures descending", T[::-1], I, "温度が昇順ではありません (319 K の次が 318 K)"),
    ("a temperature below absolute zero", np.where(T == 303, -21.2, T), I,
     "T[3]: 温度 -21.2 K は 0 K より高く 9007199254740992 K より低い値にしてください"),
    ("a temperature of 0 K", np.where(T == 300, 0.0, T), I,
     "T[0]: 温度 0 K は 0 K より高く 9007199254740992 K より低い値にしてください"),
    ("a temperature twice", np.r_[T[:5], T[4:19]], I, "温度が昇順ではありません (304 K の次が 304 K)"),
]


@pytest.mark.parametrize("function", [tscsim.analyze, tscsim.deconvolve])
@pytest.mark.parametrize("name, temperatures, currents, message", BAD_ARRAYS,
                         ids=[c[0] for c in BAD_ARRAYS])
def test_bad_arrays_are_refused(function, name, temperatures, currents, message):
    with pytest.raises(tscsim.Error) as refused:
        function(temperatures, currents)
    assert str(refused.value) == message


def test_too_few_points_for_a_fit():
    with pytest.raises(tscsim.Error) as refused:
        tscsim.deconvolve(T[:3], I[:3])
    assert str(refused.value) == "当てはめできません: データ点が 3 個しかありません (4 個以上必要です)"
    # The analysis of the same points is no error: they have no peak in range.
    assert tscsim.analyze(T[:3], I[:3])["no_peak"] == "ピークが測定範囲内にありません"


def test_what_is_not_numbers_is_a_type_error():
    with pytest.raises(TypeError):
        tscsim.analyze(["a", "b"], [1, 2])


# (name, the call, the message) for calls tscscan has no form of: the module's own arguments and
# a fit's curves asked for below the data.
OTHER_CALLS = [
    ("unknown model", lambda: tscsim.exact(model="third"),
     "model の値 'third' は使えません (first, second, general, otor, mixed, gaussian, exponential または uniform)"),
    ("OTOR without R", lambda: tscsim.exact(model="otor"), 'model="otor" には R が必要です'),
    ("alpha of OTOR", lambda: tscsim.exact(model="otor", R=1, alpha=0.5),
     'alpha には model="mixed" が必要です'),
    ("R of the first order", lambda: tscsim.exact(R=0.5), 'R には model="otor" が必要です'),
    ("uniform band without its width", lambda: tscsim.exact(model="uniform"),
     'model="uniform" には width が必要です'),
    ("sigma of the uniform band", lambda: tscsim.exact(model="uniform", width=0.1, sigma=0.1),
     'sigma には model="gaussian" または model="exponential" が必要です'),
    ("unknown background", lambda: tscsim.deconvolve(T, I, background="quadratic"),
     "background の値 'quadratic' は使えません (none, constant, linear または exponential)"),
    ("unknown weights", lambda: tscsim.deconvolve(T, I, weights="chi"),
     "weights の値 'chi' は使えません (auto, relative, absolute または poisson)"),
    ("unknown units", lambda: tscsim.deconvolve(T, I, units="mA"),
     "units の値 'mA' は使えません (A または arbitrary)"),
    ("no components", lambda: tscsim.deconvolve(T, I, peaks=0),
     "peaks には auto または 1 から 12 の整数が必要です: 0"),
    ("too many components", lambda: tscsim.deconvolve(T, I, peaks=13),
     "peaks には auto または 1 から 12 の整数が必要です: 13"),
    ("True is not a count", lambda: tscsim.deconvolve(T, I, peaks=True),
     "peaks には auto または 1 から 12 の整数が必要です: True"),
    ("numpy's True is not a count either", lambda: tscsim.deconvolve(T, I, peaks=np.bool_(True)),
     "peaks には auto または 1 から 12 の整数が必要です: True"),
    ("a word other than auto", lambda: tscsim.deconvolve(T, I, peaks="all"),
     "peaks には auto または 1 から 12 の整数が必要です: 'all'"),
    ("Poisson weights for amperes", lambda: tscsim.deconvolve(T, I, weights="poisson"),
     "weights='poisson' には units='arbitrary' が必要です: ポアソン最尤法は計数のためのもので、"
     "units='A' の電流には使えません"),
    ("a count beside the starts", lambda: tscsim.deconvolve(T, I, peaks=2, peak_at=[305, 310]),
     "peaks と peak_at は同時に指定できません"),
    ("no starts", lambda: tscsim.deconvolve(T, I, peak_at=[]),
     "peak_at には 1 から 12 の開始温度が必要です"),
    ("one start twice", lambda: tscsim.deconvolve(T, I, peak_at=[305, 310, 305]),
     "peak_at: 開始温度 305 K が 2 回以上あります (温度は 1 成分に 1 つです)"),
    ("a trap of two numbers", lambda: tscsim.traps([(0.8, 1e8)]),
     "1番目のトラップ: 数は 3 つ (Et, Vt, Nt) か 4 つ (Et, Vt, Nt, b) です (2 つあります)"),
    ("a trap that is no numbers", lambda: tscsim.traps([(0.8, 1e8, 1e13), "trap"]),
     "2番目のトラップ: (Et, Vt, Nt) または (Et, Vt, Nt, b) の数の組が必要です: 'trap'"),
    ("no traps", lambda: tscsim.thermal_cleaning([]), "トラップが 1 つもありません"),
    # tscscan --tstop's limits on the work, before any of it.
    ("a cleaning heating of too many rows",
     lambda: tscsim.thermal_cleaning([(0.8, 1e8, 1e13)], To=200, Te=1e7, tstop=(300, 400, 50)),
     "1 回の加熱の行は 1000000 行まで (To から Te まで 1 K ごと) です: この範囲では 9999801 行になります"),
    ("a series of too many rows",
     lambda: tscsim.thermal_cleaning([(0.8, 1e8, 1e13)], To=200, Te=100200, tstop=(300, 100000, 100)),
     "全 Tstop の行は 10000000 行まで (Tstop の数 × To から Te までの行数) です: この範囲では "
     "99800998 行になります"),
    ("Tstop range of two numbers", lambda: tscsim.thermal_cleaning([(0.8, 1e8, 1e13)], tstop=(220, 300)),
     "tstop には (FROM, TO, STEP) の 3 つの数が必要です (2 つあります)"),
    ("fitted curves below the data",
     lambda: tscsim.deconvolve(*curve(MEASURED), peaks=1).curves([100.0]),
     "厳密解には T ≥ 測定開始温度To が必要です"),
    ("rows beyond what an array holds", lambda: tscsim.scan(To=1, Te=2e7),
     "行は 10000000 行まで (To から Te まで 1 K ごと) です: この範囲ではそれより多くなります"),
]


@pytest.mark.parametrize("name, call, message", OTHER_CALLS, ids=[c[0] for c in OTHER_CALLS])
def test_other_calls_are_refused(name, call, message):
    with pytest.raises(tscsim.Error) as refused:
        call()
    assert str(refused.value) == message


def test_a_numpy_integer_is_a_count():
    # A count read from an array is numpy's integer: the same fit as Python's.
    T, I = curve(MEASURED)
    assert (tscsim.deconvolve(T, I, peaks=np.int64(1)).table()
            == tscsim.deconvolve(T, I, peaks=1).table())


def test_numpy_arrays_of_constraints_and_traps_are_read_as_lists():
    # A numpy array's items are new objects each time they are read: each must be held while it
    # is converted (they were read through a bare handle, freed memory under valgrind).
    T, I = curve(THREE)
    fixes = ["1:Et=0.75", "2:Et=0.9"]
    assert (tscsim.deconvolve(T, I, peaks=3, fix=np.array(fixes)).table()
            == tscsim.deconvolve(T, I, peaks=3, fix=fixes).table())
    traps = [[0.8, 1e8, 1e13], [0.9, 1e9, 2e13]]
    from_array = tscsim.traps(np.array(traps), To=300, Te=320)
    from_list = tscsim.traps(traps, To=300, Te=320)
    assert np.array_equal(from_array["parts"], from_list["parts"])
