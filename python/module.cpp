// The Python module tscsim: the window's scheme, the exact models, several traps, thermal
// cleaning, the peak analysis and the deconvolution of the same engine tscscan runs, with numpy
// arrays in and out. Every refusal is tscsim.Error with the message tscscan prints.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "convert.h"
#include "data/curvefile.h"
#include "data/textfile.h"
#include "deconvolution.h"
#include "interrupt.h"
#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/measuredpeak.h"
#include "kinetics/traps.h"
#include "report/json.h"
#include "report/style.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "tsc/tsc.h"

namespace py = pybind11;
using pytscsim::TDoubles;

namespace {

// The most rows a scan returns: its four columns then take 320 MB. tscscan streams its rows and
// needs no limit; an array must be held whole.
constexpr std::uint64_t kMaxRows = 10'000'000;

// Called with the lock held and before a scan starts, so that a too wide range is refused before
// memory is taken for it. RowCount gets the limit as well, and its answer is only compared with
// it, which is why the message says "more" and gives no number.
void CheckRowCount(const tsc::TTscParams& params) {
  const std::uint64_t rows = tsc::RowCount(params, kMaxRows);
  if (rows > kMaxRows)
    throw rtl::Exception(
        "行は " + std::to_string(kMaxRows) +
        " 行まで (To から Te まで 1 K ごと) です: この範囲ではそれより多くなります");
}

// Rows and overflow messages are gathered in C++ vectors while the lock is released, and turned
// into Python objects once it is held again.
py::dict Scan(double Et, double Vt, double Nt, double To, double Te, double B, double s) {
  const tsc::TTscParams params = pytscsim::ScanParams(Et, Vt, Nt, To, Te, B, s);
  CheckRowCount(params);
  std::vector<tsc::TTscRow> rows;
  // Messages about overflow do not end the scan; they are collected in the order they come and
  // returned beside the rows.
  std::vector<std::string> overflows;
  pytscsim::TInterruptPoll poll;
  tsc::TTscScanOptions options;
  // Runs without Python's lock, so it may touch only C++ data; making a Python string here would
  // be invalid.
  options.onReport = [&overflows](const std::string& message) { overflows.push_back(message); };
  // Here the scan is stopped by a return value: once this gives true, RunTscScan ends and reports
  // that it did not finish. Exact and Traps stop by an exception from poll.Check() instead.
  options.cancelRequested = [&poll] { return poll.Requested(); };
  // On this path no exception is thrown by a cancelled scan, so WithoutGil returns normally and
  // the result has to be looked at.
  const bool finished = pytscsim::WithoutGil(poll, [&] {
    return tsc::RunTscScan(
        params, [&rows](const tsc::TTscRow& row) { rows.push_back(row); }, options);
  });
  // The handler's error is still set from PyErr_CheckSignals, and the lock is back, so
  // error_already_set can pick it up and carry it to Python. The rows gathered so far are dropped.
  if (!finished) throw py::error_already_set();
  py::dict result = pytscsim::RowsDict(rows);
  result["overflows"] = overflows;
  return result;
}

// The figures of an analysis as analyze() gives them: each value or None, the reasons of the
// missing ones, and why there is no peak.
py::dict AnalysisDict(const kinetics::TPeakAnalysis& analysis) {
  // Each figure's name is a key whether or not it has a value, so callers can read it without
  // testing for it; missing holds reasons just for those that are None.
  py::dict result;
  py::dict missing;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    // field.member is a pointer to a member of the analysis, so one table of fields drives the
    // loop and a figure added to kFigureFields appears here without a change.
    const kinetics::TFigure& figure = analysis.*field.member;
    // Copied into a std::string for a null-terminated name, which the dict's key access by const
    // char* needs.
    const std::string name(field.name);
    if (figure.value) {
      result[name.c_str()] = *figure.value;
    } else {
      result[name.c_str()] = py::none();
      missing[name.c_str()] = figure.missing;
    }
  }
  // The cast to py::object gives both branches of the conditional a common type; py::none and
  // py::str alone have none.
  result["no_peak"] = analysis.noPeak.empty() ? py::object(py::none()) : py::str(analysis.noPeak);
  result["missing"] = missing;
  return result;
}

// Works in two stages: the rows and the model's peak without the lock, then the dicts and the peak
// analysis with it. The model object is shared by both, so the figures belong to the same curve as
// the rows.
py::dict Exact(double Et, double Vt, double Nt, double To, double Te, double B, double s,
               const std::string& model, double b, const std::optional<double>& N,
               const std::optional<double>& R, const std::optional<double>& alpha,
               const std::optional<double>& sigma, const std::optional<double>& width) {
  const tsc::TTscParams params = pytscsim::ScanParams(Et, Vt, Nt, To, Te, B, s);
  const kinetics::TTrapKinetics exact(
      params, pytscsim::KineticsOf(model, b, N, {R, alpha, sigma, width}));
  // Has to come before the scan, whose callback appends rows without a limit of its own.
  CheckRowCount(params);
  std::vector<tsc::TTscRow> rows;
  pytscsim::TInterruptPoll poll;
  // Stays empty when the model has no peak; the code below tests it twice, for exact_peak and for
  // the analysis.
  std::optional<kinetics::TPeak> peak;
  pytscsim::WithoutGil(poll, [&] {
    exact.Scan([&](const tsc::TTscRow& row) {
      // Looked at before the row is added, so the checks fall on rows 0, 4096, 8192 and so on:
      // about 2442 for ten million rows. The check throws EInterrupted through Scan, and
      // WithoutGil turns it into the Python error.
      if (rows.size() % 4096 == 0) poll.Check();
      rows.push_back(row);
    });
    // Inside the callable so that only a missing peak is absorbed and the rows survive; another
    // exception, EInterrupted included, still leaves through WithoutGil.
    try {
      peak = exact.ExactPeak();
    } catch (const kinetics::ENoPeak&) {
      // A current that falls from To on has no peak: None, as the rows are still a result.
    }
  });
  py::dict result = pytscsim::RowsDict(rows);
  // The key is present either way, so callers test its value against None and not its existence.
  if (peak)
    result["exact_peak"] = py::dict(py::arg("Tm") = peak->Tm, py::arg("Im") = peak->Im);
  else
    result["exact_peak"] = py::none();
  // The rows' analysis with the model's own maximum and half maxima, as tscscan --analyze gives
  // it for an exact model.
  try {
    // B is in K/min and the analysis takes K/s, hence the conversion: B = 2 becomes 2/60, about
    // 0.0333. The analysis starts from the rows, which lie 1 K apart.
    kinetics::TPeakAnalysis analysis =
        kinetics::AnalyzePeak(kinetics::CurveOf(rows), kinetics::KelvinPerSecond(params.B));
    // The model is evaluated between the rows here, so the maximum and half widths are not tied to
    // the 1 K grid. Without a peak the figures stay as the rows gave them.
    if (peak)
      kinetics::TakeExactPeak(
          analysis, [&](double T) { return exact.Current(T); }, *peak, params.To, params.Te);
    result["analysis"] = AnalysisDict(analysis);
  } catch (const kinetics::ECurve&) {
    result["analysis"] = py::none();  // rows the analysis cannot read (a single row)
  }
  return result;
}

// The traps of a list of tuples, of the given order unless a tuple has its own b.
std::vector<kinetics::TTrap> TrapsOf(const py::sequence& traps,
                                     const kinetics::TModelOptions& order) {
  // Its size plus one is handed to TrapOf as the position of the trap, counted from 1: with two
  // traps already stored, the next tuple is number 3.
  std::vector<kinetics::TTrap> result;
  // Each row held as an object: a numpy array's rows are new objects that a bare handle would
  // outlive.
  for (const py::object trap : traps)
    result.push_back(pytscsim::TrapOf(trap, result.size() + 1, order));
  // Checked after the loop, so an empty list, tuple or array is refused in the same way.
  if (result.empty()) throw rtl::Exception("トラップが 1 つもありません");
  return result;
}

// The current of each trap is stored next to the rows during the scan and rearranged into a matrix
// afterwards, when Python arrays may be made.
py::dict Traps(const py::sequence& trapList, double To, double Te, double B, double s,
               const std::string& model, double b) {
  // Et, Vt and Nt are given as 0 because each tuple brings its own; from these parameters the trap
  // set needs the range, the rate and s.
  const kinetics::TTrapSet traps(pytscsim::ScanParams(0, 0, 0, To, Te, B, s),
                                 TrapsOf(trapList, pytscsim::ModelOptions(model, b, std::nullopt)));
  const kinetics::THeating heating{To, Te, B};
  // One heating from To to Te is a program with a single segment. It is held by value, so it does
  // not depend on the container HeatingProgram returns.
  const kinetics::THeatingSegment segment =
      kinetics::HeatingProgram(traps, std::span(&heating, 1)).front();
  CheckRowCount(traps.Scan());
  std::vector<tsc::TTscRow> rows;
  // Kept flat and grown together with rows: after each callback it holds rows.size() times the
  // number of traps.
  std::vector<double> parts;  // row by row, one current per trap
  pytscsim::TInterruptPoll poll;
  pytscsim::WithoutGil(poll, [&] {
    // Both vectors are appended to in the same callback, so a row and its currents cannot get out
    // of step. The span is copied at once and not kept, and the rows are counted for the poll as
    // in Exact.
    segment.Scan(
        [&](const tsc::TTscRow& row, std::span<const double> currents) {
          if (rows.size() % 4096 == 0) poll.Check();
          rows.push_back(row);
          parts.insert(parts.end(), currents.begin(), currents.end());
        },
        true);
  });
  // From here on the lock is held again, which the dict and the array need.
  py::dict result = pytscsim::RowsDict(rows);
  // Signed types, as numpy's shapes and indices are; the product row * count is then formed
  // without mixing signed and unsigned.
  const auto count = static_cast<py::ssize_t>(traps.Count());
  const auto rowCount = static_cast<py::ssize_t>(rows.size());
  // Stored row by row, returned trap by trap: parts[k] is trap k's current at every row.
  py::array_t<double> byTrap({count, rowCount});
  // Gives access without bounds checks, so the loops below must stay within the shape {count,
  // rowCount}; the 2 must match the array's number of dimensions.
  auto out = byTrap.mutable_unchecked<2>();
  // Transposes the flat storage: with 3 traps, trap 1 at row 2 is parts[2 * 3 + 1], element 7, and
  // goes to out(1, 2).
  for (py::ssize_t row = 0; row < rowCount; ++row)
    for (py::ssize_t k = 0; k < count; ++k)
      out(k, row) = parts[static_cast<std::size_t>(row * count + k)];
  result["parts"] = byTrap;
  return result;
}

// Settles the range of stop temperatures, refuses too much work, and then lets the engine report
// one finished step at a time into four vectors.
py::dict ThermalCleaning(const py::sequence& trapList, double To, double Te, double B, double s,
                         const std::optional<std::vector<double>>& tstop, const std::string& model,
                         double b) {
  const kinetics::TTrapSet traps(pytscsim::ScanParams(0, 0, 0, To, Te, B, s),
                                 TrapsOf(trapList, pytscsim::ModelOptions(model, b, std::nullopt)));
  // The default is worked out first and replaced as a whole when tstop is given, so the three
  // numbers are not mixed with defaults.
  kinetics::TCleaningRange range = kinetics::DefaultCleaningRange(traps.Scan());
  if (tstop) {
    // Checked before the elements are read, because operator[] on a shorter vector would read past
    // its end.
    if (tstop->size() != 3)
      throw rtl::Exception("tstop には (FROM, TO, STEP) の 3 つの数が必要です (" +
                           std::to_string(tstop->size()) + " つあります)");
    range = {(*tstop)[0], (*tstop)[1], (*tstop)[2]};
  }
  // tscscan --tstop's limits, before any work: rows of one heating, and of all of them.
  const tsc::TTscParams& scan = traps.Scan();
  // One row at To and one for each full kelvin after it: 200 to 400 gives 201, and so does 200 to
  // 400.5. A Te below To gives 0. The count stays a double, so a huge range cannot overflow an
  // integer before it is compared.
  const double rows = scan.Te >= scan.To ? std::floor(scan.Te - scan.To) + 1 : 0;
  // Counts the list of stop temperatures itself instead of deriving the number from the range. As
  // a double it can be multiplied by rows without wrapping: 33 stops of 201 rows make 6633.
  const double stops = double(kinetics::StopTemperatures(range, scan.To, scan.Te).size());
  // Ends in a throw, so neither check below needs an else. The words passed in name what was
  // counted, and the text is the same for both limits.
  const auto refuse = [](const std::string& subject, double limit, const std::string& counted,
                         double count) {
    throw rtl::Exception(subject + "は " + rtl::FloatToStr(limit) + " 行まで (" + counted +
                         ") です: この範囲では " + rtl::FloatToStr(count) + " 行になります");
  };
  // The single heating is checked before the total, so when both limits are passed the message
  // names the rows of one heating.
  if (rows > kinetics::kMaxCleaningHeatingRows)
    refuse("1 回の加熱の行", kinetics::kMaxCleaningHeatingRows, "To から Te まで 1 K ごと", rows);
  if (rows * stops > kinetics::kMaxCleaningRows)
    refuse("全 Tstop の行", kinetics::kMaxCleaningRows, "Tstop の数 × To から Te までの行数",
           rows * stops);
  // Parallel vectors with one entry per step, so index i is the same Tstop in all four.
  std::vector<double> stop, Tm, Im, ERise;
  pytscsim::TInterruptPoll poll;
  pytscsim::WithoutGil(poll, [&] {
    // The two callbacks run without the lock and touch C++ vectors only. The second, without
    // arguments, gives the engine a place to poll apart from finished steps, so Ctrl-C need not
    // wait for a step to end.
    kinetics::ThermalCleaning(
        traps, range,
        [&](const kinetics::TCleaningStep& step) {
          stop.push_back(step.Tstop);
          // A missing figure becomes NaN instead of being skipped; otherwise Tm, Im and E_rise
          // would grow shorter than Tstop and no longer line up with it.
          Tm.push_back(step.peak.Tm.value_or(NAN));
          Im.push_back(step.peak.Im.value_or(NAN));
          ERise.push_back(step.peak.ERise.value_or(NAN));
          // Throws EInterrupted once a handler has raised; the steps collected up to then are
          // discarded with it.
          poll.Check();
        },
        [&] { poll.Check(); });
  });
  return py::dict(py::arg("Tstop") = pytscsim::ArrayOf(stop), py::arg("Tm") = pytscsim::ArrayOf(Tm),
                  py::arg("Im") = pytscsim::ArrayOf(Im),
                  py::arg("E_rise") = pytscsim::ArrayOf(ERise));
}

// Runs with the lock held throughout, with no interrupt poll. beta is passed on as it is, in K/s,
// unlike the B of Scan, Exact and Traps.
py::dict Analyze(const TDoubles& T, const TDoubles& I, double beta) {
  const std::vector<data::TCurvePoint> curve = pytscsim::CurveOf(T, I);
  return AnalysisDict(kinetics::AnalyzePeak(curve, beta));
}

// The points of a curve file as tscscan --fit and --analyze=FILE read it; celsius: the file's
// temperatures are in °C, as --celsius says (a header that names the other unit is refused, with
// a message that names this argument). A file that is not there is FileNotFoundError (with the
// engine's message as its text), as a Python program expects; every other refusal tscsim.Error.
std::vector<data::TCurvePoint> CurveFile(const std::filesystem::path& path, bool celsius) {
  // Reads first and asks about the file's existence only after a failure, so the usual case costs
  // no extra look at the disk.
  try {
    return data::ReadCurveFile(
        path.string(), celsius ? data::TTemperatureUnit::Celsius : data::TTemperatureUnit::Kelvin,
        "celsius=True");
  } catch (const data::EFileRead& refusal) {
    // The overload with an error code does not throw. If existence cannot be determined, for
    // example for lack of permission on a directory, error is set and the engine's refusal stands.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
      // Called with three arguments, as Python's own OSError is, so that errno, strerror and
      // filename are filled in and a caller can read them from the exception.
      const py::object raised = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(
          ENOENT, refusal.Message(), path.string());
      // Takes a reference of its own to the exception object; error_already_set then fetches the
      // error and carries it out of the function.
      PyErr_SetObject(PyExc_FileNotFoundError, raised.ptr());
      throw py::error_already_set();
    }
    // A bare throw passes on the original exception with its own type, not a copy cut down to
    // EFileRead.
    throw;
  }
}

// Splits the points into two arrays in the order the reader gave them, so T[i] and I[i] belong
// together and can go straight into analyze or deconvolve.
py::tuple ReadCurve(const std::filesystem::path& path, bool celsius) {
  const std::vector<data::TCurvePoint> points = CurveFile(path, celsius);
  std::vector<double> T, I;
  for (const data::TCurvePoint& point : points) {
    T.push_back(point.T);
    I.push_back(point.I);
  }
  return py::make_tuple(pytscsim::ArrayOf(T), pytscsim::ArrayOf(I));
}

// The measured-curve analysis as tscscan --analyze=FILE --output=json writes it, key for key and
// number for number (the document read back by Python's json), with "no_peak" and "missing", the
// reasons tscscan writes on standard error, as analyze() gives them.
py::dict MeasuredDict(const kinetics::TMeasuredPeak& analysis) {
  // Goes through the JSON text instead of building the dict field by field, so that the keys and
  // the rounding have a single source, the report code.
  const std::string text = report::MeasuredAnalysisJson(analysis).dump();
  // Python's parser turns null into None and numbers into Python's own, so missing figures need no
  // handling here.
  py::dict result = py::module_::import("json").attr("loads")(text);
  py::dict missing;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    // The member accesses bind tighter than .*, so this reads (analysis.figures).*(field.member).
    // The values are already in the dict; this loop picks up the reasons, which are added under
    // their own key.
    const kinetics::TFigure& figure = analysis.figures.*field.member;
    if (!figure.value) missing[std::string(field.name).c_str()] = figure.missing;
  }
  // Set after the document is loaded, so this value stands even if the document had a key of the
  // same name.
  result["no_peak"] =
      analysis.figures.noPeak.empty() ? py::object(py::none()) : py::str(analysis.figures.noPeak);
  result["missing"] = missing;
  return result;
}

py::dict AnalyzeMeasured(const TDoubles& T, const TDoubles& I, double beta) {
  return MeasuredDict(kinetics::AnalyzeMeasuredPeak(pytscsim::CurveOf(T, I), beta));
}

// The file is read before the analysis, so a missing file is reported as such whatever beta is.
py::dict AnalyzeFile(const std::filesystem::path& path, double beta, bool celsius) {
  return MeasuredDict(kinetics::AnalyzeMeasuredPeak(CurveFile(path, celsius), beta));
}

std::string FormatNumber(double value) { return report::Number(value, report::TTextStyle{}); }

// tscsim.Error: a ValueError whose message is the engine's, word for word.
void BindError(py::module_& module) {
  // Static so that the exception type is created once and the translator, a lambda without
  // captures, can still reach it. The reference is not given back, so the type stays valid until
  // the process ends.
  static PyObject* const kError = PyErr_NewExceptionWithDoc(
      "tscsim.Error",
      "A refusal of the engine (an input the physics cannot take, a curve that cannot be read or "
      "fitted, an arithmetic fault of the scheme) with the message tscscan prints.",
      PyExc_ValueError, nullptr);
  module.add_object("Error", py::handle(kError));
  // Catches rtl::Exception and the types derived from it. Other exceptions leave the lambda again,
  // and pybind11 passes them on to the translators registered before it, so a KeyboardInterrupt
  // keeps its type.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const rtl::Exception& refusal) {
      // PyErr_SetString decodes the text as UTF-8, so the engine's Japanese messages must be in
      // that encoding to reach Python intact.
      PyErr_SetString(kError, refusal.Message().c_str());
    }
  });
}

const char* const kModuleDoc =
    R"(tscsim: thermally stimulated current from Python.

The same engine as the tscsim window and the tscscan command, with numpy arrays
in and out:

  scan(...)              the window's scheme: rows T, I, Ipk, Tpk and the peak
  exact(...)             the exact first-, second- or general-order current
  traps(...)             several trap levels heated together, each trap's current
  thermal_cleaning(...)  the Tm-Tstop series
  analyze(T, I, ...)     the peak analysis of any curve
  analyze_measured(T, I, beta=...)  a measured curve's analysis with errors
  analyze_file(path, beta=...)      the same of a curve file
  read_curve(path)       a curve file as tscscan --fit reads it (in K)
  deconvolve(T, I, ...)  components, background, quality and correlations;
                         deconvolve([(T, I, beta), ...]) fits several curves jointly

Rates: B is in K/min as tscscan's --B; beta is in K/s. Every refusal raises
tscsim.Error (a ValueError) with the engine's message, the text tscscan prints
after "tscscan: ". Scans and fits release the GIL; Ctrl-C stops them.)";

const char* const kScanDoc =
    R"(The window's scheme (tscscan without --model): Et (eV), Vt (Hz), Nt (cm-2), To and
Te (K), B as entered (labelled K/min), s (mm2). Returns a dict of numpy arrays T, I,
Ipk, Tpk (one element per row, the digits tscscan prints), "peak": the last row's
{"Tpk", "Ipk"} (None without rows), and "overflows": the scheme's exp overflow
reports, which tscscan prints on stderr while the scan goes on. Raises tscsim.Error
for an arithmetic fault or a range of more than 10 000 000 rows.)";

const char* const kExactDoc =
    R"(The exact current (tscscan --model=first|second|general|otor|mixed): model "first"
(Randall-Wilkins), "second" (Garlick-Gibson), "general" (May-Partridge, order b in
(1, 3]), "otor" (one trap, one recombination centre; retrapping ratio R > 0 required)
or "mixed" (mixed order; alpha = n0/(n0 + M) in (0, 1) required), or first-order levels
spread over the energy: "gaussian" or "exponential" (sigma in eV required) or "uniform"
(width in eV required); N the trap capacity (cm-2) of second and general order, OTOR
and mixed order, Nt when None. B in K/min.
Returns the rows as scan does, "exact_peak": {"Tm", "Im"} where dI/dT = 0 (None
when the current falls from To on) and "analysis", the rows' peak analysis as analyze()
gives it with the model's own Tm, Im, half maxima and the figures from them (tscscan
--analyze of the model). Raises tscsim.Error for inputs the physics
refuses.)";

const char* const kTrapsDoc =
    R"(Several trap levels in one sample (tscscan --trap ... --components): traps is a list
of (Et, Vt, Nt) or (Et, Vt, Nt, b) tuples; a b of its own makes a trap general
order, the others take model and b; each trap's capacity is its own Nt. Returns the
rows of the summed current as scan does and "parts": a 2-D array, parts[k] trap k's
current at every row.)";

const char* const kCleaningDoc =
    R"(Thermal cleaning (tscscan --tstop): for each Tstop heat To -> Tstop, cool to To,
heat To -> Te, and find the second heating's first peak. traps as in traps(); tstop
= (FROM, TO, STEP) in K, by default from To + 20 K to Te - 20 K in 5 K steps.
Returns a dict of arrays Tstop, Tm, Im, E_rise, NaN where a step has no peak (also
where its peak is below 1e-9 of the first step's: what is left of emptied traps).)";

const char* const kAnalyzeMeasuredDoc =
    R"(The analysis of a measured curve with errors (tscscan --analyze=FILE --output=json):
T (K, strictly ascending), I (A or counts), beta the heating rate in K/s (required).
Returns tscscan's JSON document as a dict, key for key and number for number: each
figure and NAME_err its standard error (None where it cannot be formed), the smoothing;
plus "no_peak" (the reason, or None) and "missing" (each missing figure's reason).)";

const char* const kAnalyzeFileDoc =
    R"(analyze_measured() of a curve file (str or os.PathLike) read as tscscan reads it:
beta in K/s (required), celsius=True for temperatures in degrees Celsius. A missing
file raises FileNotFoundError, every other refusal tscsim.Error.)";

const char* const kAnalyzeDoc =
    R"(The peak analysis of a curve (tscscan --analyze): T (K, strictly ascending), I (A),
beta the heating rate in K/s. Returns a dict of the figures Tm, Im, T1, T2, FWHM,
mu_g, E_tau, E_delta, E_omega, E_rise, Q, carriers (None where a figure cannot be
formed), "no_peak": why the curve has no peak in range (None when it has one) and
"missing": the reason for each figure that is None. Raises tscsim.Error for a curve
it cannot read.)";

}  // namespace

// Runs once when the module is first imported, with the lock held. The separator, the error type
// and the main thread's number are set up before the functions are defined, since calls depend on
// them.
PYBIND11_MODULE(tscsim, module) {
  // The engine's messages write numbers with a decimal point, as tscscan does.
  rtl::SetDecimalSeparator(".");
  module.doc() = kModuleDoc;
  BindError(module);
  // Until this has run the stored identifier is 0, TInterruptPoll would take no thread for the
  // main one, and Ctrl-C would not stop a scan.
  pytscsim::NoteMainThread();
  module.attr("__version__") = TSCSIM_VERSION;
  module.def("scan", &Scan, py::arg("Et") = 0.8, py::arg("Vt") = 1e8, py::arg("Nt") = 1e13,
             py::arg("To") = 200.0, py::arg("Te") = 400.0, py::arg("B") = 2.0, py::arg("s") = 1.0,
             kScanDoc);
  // After s the arguments are keyword only, so a call cannot pass one of the many optional numbers
  // in the wrong place. The default of b is read from TModelOptions, which keeps it equal to the
  // engine's.
  module.def("exact", &Exact, py::arg("Et") = 0.8, py::arg("Vt") = 1e8, py::arg("Nt") = 1e13,
             py::arg("To") = 200.0, py::arg("Te") = 400.0, py::arg("B") = 2.0, py::arg("s") = 1.0,
             py::kw_only(), py::arg("model") = "first", py::arg("b") = kinetics::TModelOptions{}.b,
             py::arg("N") = py::none(), py::arg("R") = py::none(), py::arg("alpha") = py::none(),
             py::arg("sigma") = py::none(), py::arg("width") = py::none(), kExactDoc);
  // traps has no default, and pybind11 raises TypeError when it is left out, before Traps runs.
  module.def("traps", &Traps, py::arg("traps"), py::arg("To") = 200.0, py::arg("Te") = 400.0,
             py::arg("B") = 2.0, py::arg("s") = 1.0, py::kw_only(), py::arg("model") = "first",
             py::arg("b") = kinetics::TModelOptions{}.b, kTrapsDoc);
  module.def("thermal_cleaning", &ThermalCleaning, py::arg("traps"), py::arg("To") = 200.0,
             py::arg("Te") = 400.0, py::arg("B") = 2.0, py::arg("s") = 1.0, py::kw_only(),
             py::arg("tstop") = py::none(), py::arg("model") = "first",
             py::arg("b") = kinetics::TModelOptions{}.b, kCleaningDoc);
  // The default is 2 K/min expressed in K/s, about 0.0333, so it matches the default B of scan and
  // its rows can be analysed without giving a rate.
  module.def("analyze", &Analyze, py::arg("T"), py::arg("I"), py::kw_only(),
             py::arg("beta") = kinetics::KelvinPerSecond(2.0), kAnalyzeDoc);
  // beta has no default here, unlike in analyze: the rate of a measurement has to be stated, and a
  // call without it is a TypeError.
  module.def("analyze_measured", &AnalyzeMeasured, py::arg("T"), py::arg("I"), py::kw_only(),
             py::arg("beta"), kAnalyzeMeasuredDoc);
  module.def("analyze_file", &AnalyzeFile, py::arg("path"), py::kw_only(), py::arg("beta"),
             py::arg("celsius") = false, kAnalyzeFileDoc);
  module.def("read_curve", &ReadCurve, py::arg("path"), py::kw_only(), py::arg("celsius") = false,
             "read_curve(path, *, celsius=False) -> (T, I): the points of a curve file as "
             "tscscan --fit reads it (two columns, or a row list the window saved, its T rising by "
             "1 K), sorted by T, "
             "T in K. celsius=True reads temperatures in degrees Celsius as T + 273.15 K, as "
             "tscscan's --celsius does. Raises tscsim.Error naming the file and the line for a "
             "file it cannot read, and for a header whose temperature column names the other "
             "unit (T (°C) without celsius=True, T (K) with it).");
  module.def("format_number", &FormatNumber, py::arg("value"),
             "The text tscscan prints for a number: 15 significant digits, as the window "
             "shows it.");
  // Before the joint form, which uses the name deconvolve as well; this order decides which
  // signature pybind11 tries first.
  pytscsim::BindDeconvolution(module);
  pytscsim::BindJointDeconvolution(module);
}
