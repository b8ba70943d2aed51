// The joint deconvolution of several curves as Python sees it: the curves with their rates and
// names in, the engine's result out, its table from the same report code tscscan prints with.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "deconvolution.h"
#include "interrupt.h"
#include "kinetics/fitbase.h"
#include "kinetics/globalfit.h"
#include "report/fitfields.h"
#include "report/fits.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace pytscsim {

namespace {

// One finished joint fit, with the curves it fitted (cut to the range) and their names.
struct TPyJointDeconvolution {
  // curves, betas and names run in step: index c is the same curve in all three, and CurveFits
  // pairs names[c] with fit.curves[c] too. DeconvolveCurves fills the first two in one loop, after
  // NamesOf has fixed the number of names.
  std::vector<std::vector<data::TCurvePoint>> curves;
  std::vector<double> betas;  // K/s
  std::vector<std::string> names;
  // Kept with the fit because the component dicts and the table are written with the options it
  // was made with.
  kinetics::TDeconvolutionOptions options;
  kinetics::TGlobalDeconvolution fit;
  TFitRange range;
  // Points inside the range and points read, summed over the curves, for the range line under the
  // table: two curves of 200 points cut to 150 and 120 give kept 270 and all 400.
  std::size_t kept = 0, all = 0;
};

// The names of the curves: the given ones, or curve1, curve2, ...
std::vector<std::string> NamesOf(const std::optional<std::vector<std::string>>& names,
                                 std::size_t count) {
  if (names) {
    // A list of another length would leave some curve without a name, and names are indexed by
    // curve number from here on. An empty list is therefore refused too, since it is not the same
    // as None.
    if (names->size() != count)
      throw rtl::Exception("names には曲線と同じ数の名前が必要です (曲線 " + std::to_string(count) +
                           " 本, 名前 " + std::to_string(names->size()) + " 個)");
    return *names;
  }
  std::vector<std::string> result;
  // Counts from 1, so curves[0] is called curve1, while the curve argument of curves() counts from
  // 0.
  for (std::size_t c = 1; c <= count; ++c) result.push_back("curve" + std::to_string(c));
  return result;
}

// The points and the rate of one (T, I, beta); the curve's name starts a refusal's message.
std::pair<std::vector<data::TCurvePoint>, double> RatedCurveOf(const py::handle& item,
                                                               const std::string& name) {
  py::tuple fields;
  double beta = 0;
  TDoubles T, I;
  // The order of the handlers matters: py::error_already_set is itself a std::exception, so it has
  // to be caught first for a KeyboardInterrupt to be told apart from a failed conversion.
  try {
    // The cast runs Python's own tuple conversion, so a list [T, I, beta] is taken as well; an
    // item that cannot be iterated raises a Python error and lands in the first handler.
    fields = item.cast<py::tuple>();
    // Thrown to share the message below: a pair (T, I) without its rate has size 2 and is refused
    // like an item whose values do not convert.
    if (fields.size() != 3) throw py::cast_error();
    T = fields[0].cast<TDoubles>();
    I = fields[1].cast<TDoubles>();
    beta = fields[2].cast<double>();
  } catch (const py::error_already_set& error) {
    // Ctrl-C while numpy reads the arrays stays Ctrl-C; anything else is a curve of another shape.
    if (error.matches(PyExc_KeyboardInterrupt)) throw;
    // The Python error is held by the caught exception, not left set in the interpreter, so it can
    // be replaced here by the engine's kind of refusal.
    throw rtl::Exception(name + ": 曲線は (T, I, beta) で指定してください (beta は K/s)");
  } catch (const std::exception&) {
    throw rtl::Exception(name + ": 曲線は (T, I, beta) で指定してください (beta は K/s)");
  }
  // Written as !(beta > 0) so that NaN is refused along with 0 and negative rates, since
  // comparisons with NaN are false; isfinite then stops infinity.
  if (!(beta > 0) || !std::isfinite(beta))
    throw rtl::Exception(name + ": 温度上昇率 beta は 0 より大きい有限の数 (K/s) でなければなりません");
  try {
    // Outside the first try, so that a refusal of the arrays' contents keeps its own reason
    // instead of turning into the message about the tuple's shape.
    return {CurveOf(T, I), beta};
  } catch (const rtl::Exception& refusal) {
    // With several curves the bare reason would not tell which one was refused, so it becomes
    // "curve2: ..." or starts with the caller's name for the curve.
    throw rtl::Exception(name + ": " + refusal.Message());
  }
}

// One curve is fitted as deconvolve(T, I) fits it, at its own rate, and gives a Deconvolution,
// as tscscan fits a single FILE@RATE; several give a JointDeconvolution.
bool SamePoints(const std::vector<data::TCurvePoint>& a, const std::vector<data::TCurvePoint>& b) {
  // The form of std::equal with both ends compares lengths as well, so a curve that is only the
  // beginning of another is not equal to it. Rates are not looked at: the same points given with
  // two different betas still count as the same curve.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const data::TCurvePoint& p, const data::TCurvePoint& q) {
                      // Exact comparison without a tolerance, so two measurements that differ in
                      // the last digit of one point remain two curves.
                      return p.T == q.T && p.I == q.I;
                    });
}

// Turns the arguments into options, constraints and range first, then reads the curves, and leaves
// the lock only for the fit itself. The return type is py::object because the list's length
// decides the class: one curve gives what DeconvolveCurve returns, more give a
// TPyJointDeconvolution.
py::object DeconvolveCurves(const py::sequence& curves,
                            const std::optional<std::vector<std::string>>& names,
                            const TDeconvolveArguments& arguments) {
  TPyJointDeconvolution result;
  result.options = OptionsOf(arguments);
  // Takes the options built one line above, so the two calls cannot change places.
  const kinetics::TConstraints constraints = ConstraintsOf(arguments, result.options);
  result.range = FitRangeOf(arguments.fitRange);
  if (curves.size() == 0) throw rtl::Exception("曲線が 1 本もありません");
  // Settled before a curve is read, because refusals of a curve begin with its name.
  result.names = NamesOf(names, curves.size());
  // Returning here also means that a TPyJointDeconvolution handed to Python holds at least two
  // curves.
  if (curves.size() == 1) {
    auto [points, beta] = RatedCurveOf(curves[0], result.names[0]);
    TPyDeconvolution setup;
    setup.options = result.options;
    // The rate from the tuple replaces the one OptionsOf took from the beta keyword; in the joint
    // branch the rates travel in rated instead.
    setup.options.beta = beta;
    setup.range = result.range;
    return py::cast(DeconvolveCurve(std::move(points), result.names[0], std::move(setup), constraints));
  }
  // The curves as read, before the range cuts them, so the duplicate check compares whole
  // measurements: two curves that agree inside fit_range and differ outside it are both accepted.
  std::vector<std::vector<data::TCurvePoint>> read;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    // Curve c is compared with the c curves before it, so a repeat is reported under the later
    // name, with the earlier one as its twin.
    auto [points, beta] = RatedCurveOf(curves[c], result.names[c]);
    // The same measurement twice (the same arrays, or equal copies) would count double.
    for (std::size_t e = 0; e < read.size(); ++e)
      if (SamePoints(read[e], points))
        throw rtl::Exception(result.names[c] + ": " + result.names[e] +
                             " と同じ曲線です (1 本の曲線は 1 回だけ指定してください)");
    // A copy, and the size is counted next, both before points is moved into CutToRange; after the
    // move its contents can no longer be relied on.
    read.push_back(points);
    result.all += points.size();
    result.curves.push_back(CutToRange(std::move(points), result.range, result.names[c]));
    result.kept += result.curves.back().size();
    result.betas.push_back(beta);
  }
  // Built in a second loop, once result.curves has its final length: growing that vector can move
  // its elements, and a view of one of them would then dangle.
  std::vector<kinetics::TRatedCurve> rated;
  for (std::size_t c = 0; c < result.curves.size(); ++c)
    rated.push_back({result.curves[c], result.betas[c]});
  // Made here, on the calling thread and before the lock is released, since its constructor
  // decides whether this thread may run signal handlers. It has to outlive the fit, as the
  // callback refers to it.
  TInterruptPoll poll;
  result.options.cancelRequested = [&poll] { return poll.Requested(); };
  // When a handler raises, the callback returns true, the engine gives up with an exception of its
  // own, and WithoutGil replaces that by the waiting Python error. A refusal for another reason
  // passes through unchanged.
  result.fit =
      WithoutGil(poll, [&] { return kinetics::DeconvolveJointly(rated, result.options, constraints); });
  // The callback refers to the local poll, while the options live on inside the Python object;
  // left in place it would point at a destroyed variable.
  result.options.cancelRequested = nullptr;
  return py::cast(std::move(result));
}

// What is each curve's own: its name, rate, points, FOM, noise, amounts and background.
py::list CurveFits(const TPyJointDeconvolution& result) {
  // Built anew on each access from the stored fit, so a caller who edits the dicts does not change
  // the result.
  py::list fits;
  for (std::size_t c = 0; c < result.fit.curves.size(); ++c) {
    const kinetics::TCurveFit& curve = result.fit.curves[c];
    // Joins index, name and fit so that the fields of report::kCurveFields can be read through one
    // argument; it holds pointers into result and is used only within this pass of the loop.
    const report::TCurveView view{c, &result.names[c], &curve};
    // Filled from the shared field table: an entry with an empty python name is skipped, so the
    // keys follow that table and not a list kept here.
    py::dict fit;
    for (const report::TCurveField& field : report::kCurveFields)
      if (!field.names.python.empty())
        fit[py::str(field.names.python.data(), field.names.python.size())] =
            PythonOf(field.read(view));
    // Taken from this curve's own components, not from result.fit.components, which the class's
    // components property shows.
    fit["amounts"] = ComponentDicts(curve.components, report::kAmountFields, result.options, false);
    fit["background_parameters"] = BackgroundDicts(curve.backgroundParameters);
    fits.append(fit);
  }
  return fits;
}

// A negative curve does not count from the end as in a Python list: it cannot convert to
// std::size_t, so pybind11 raises TypeError before this runs.
py::dict Curves(const TPyJointDeconvolution& result, const std::optional<TDoubles>& T,
                std::size_t curve) {
  // Raises IndexError. The size() - 1 in the message cannot wrap, as a joint result has two curves
  // or more; with three the message says 0 to 2.
  if (curve >= result.curves.size())
    throw py::index_error("curve " + std::to_string(curve) + ": 曲線は 0 から " +
                          std::to_string(result.curves.size() - 1) + " です");
  // result.curves holds the points left after the cut, so without T the temperatures are those
  // that were fitted, not the whole measurement.
  return CurvesDict(result.fit.Curve(curve), result.curves[curve], T);
}

// tscscan's table for the same curves, the names standing where it prints the files.
std::string Table(const TPyJointDeconvolution& result, bool csv) {
  // One style for both parts, so the range line uses the same separator as the table above it.
  const report::TTextStyle style = Style(csv);
  return report::GlobalDeconvolutionTable(result.fit, result.names, result.options, style) +
         RangeLine(result.range, result.kept, result.all, style);
}

// The decimal point is passed explicitly, so the FOM's text here does not depend on the separator
// set for the engine.
std::string Repr(const TPyJointDeconvolution& result) {
  return "<tscsim.JointDeconvolution: " + std::to_string(result.curves.size()) + " curves, " +
         std::to_string(result.fit.components.size()) + " components, FOM " +
         rtl::FloatToStr(result.fit.fom, ".") + " %, " +
         (result.fit.Converged() ? "converged" : "not converged") + ">";
}

void BindResultClass(py::module_& module) {
  using TJoint = TPyJointDeconvolution;
  // No constructor is bound, so Python code cannot make an empty JointDeconvolution; instances
  // come from deconvolve. The members are read-only properties and methods over the finished fit.
  py::class_<TJoint>(module, "JointDeconvolution",
                "The result of deconvolve for a list of curves: the shared components, each "
                "curve's own amounts and background, the quality for the whole.")
      .def_property_readonly(
          "components", [](const TJoint& r) { return ComponentDicts(r.fit.components, r.options); },
          "The shared components as Deconvolution.components gives them: Et, Vt, b with their "
          "errors, and the first curve's Tm, Im, Nt and area; \"fixed\" lists the held "
          "parameters.")
      .def_property_readonly(
          "curve_fits", &CurveFits,
          "One dict per curve: name, beta (K/s), points, fom (%), noise (the model of this "
          "curve's own residuals: model, a, b, c, dT, rho1, rho2, digits, step), amounts (per "
          "component Tm, Im, Nt, Nt_err, area on this curve, then Tm_err, Im_err, area_err from "
          "the whole fit's covariance; Nt None with units=\"arbitrary\") and "
          "background_parameters.")
      .def_property_readonly(
          "names", [](const TJoint& r) { return r.names; }, "The curves' names.")
      .def_property_readonly(
          "background",
          [](const TJoint& r) { return std::string(kinetics::BackgroundName(r.fit.background)); },
          "The background's model, each curve with its own parameters.")
      .def_property_readonly(
          "quality", [](const TJoint& r) { return QualityDict(report::SummaryOf(r.fit)); },
          "The quality over every curve's points, as Deconvolution.quality.")
      .def_property_readonly(
          "fom", [](const TJoint& r) { return r.fit.fom; }, "The FOM over every curve's points (%).")
      .def_property_readonly(
          "rms", [](const TJoint& r) { return r.fit.rms; }, "The residuals' RMS.")
      .def_property_readonly(
          "points", [](const TJoint& r) { return r.fit.points; }, "The points of every curve.")
      .def_property_readonly(
          "iterations", [](const TJoint& r) { return r.fit.iterations; },
          "Levenberg-Marquardt iterations of the kept fit.")
      .def_property_readonly(
          "converged", [](const TJoint& r) { return r.fit.Converged(); }, "Whether the fit converged.")
      .def_property_readonly(
          "outcome", [](const TJoint& r) { return std::string(kinetics::FitOutcomeName(r.fit.outcome)); },
          "How the solver ended, in the program's words.")
      .def_property_readonly(
          "parameter_names", [](const TJoint& r) { return r.fit.parameterNames; },
          "The solver's parameters: Tm1, Et1, lnIm1 ... on the first curve, lnA1_2 for ln of "
          "component 1's amount on curve 2 over curve 1's, then the backgrounds' (\"_2\" ... "
          "for the curves after the first).")
      .def_property_readonly(
          "correlations",
          [](const TJoint& r) { return CorrelationMatrix(r.fit.parameterNames, r.fit.correlations); },
          "The parameters' correlation matrix (n x n, in parameter_names' order).")
      .def_property_readonly(
          "covariance",
          [](const TJoint& r) { return CorrelationMatrix(r.fit.parameterNames, r.fit.covariance); },
          "The parameters' covariance matrix (n x n, in parameter_names' order); zero rows for "
          "a parameter the data do not determine or a constraint holds.")
      .def("curves", &Curves, py::arg("T") = py::none(), py::arg("curve") = 0,
           "curves(T=None, curve=0) -> dict of T, total, background and components: the fit "
           "on curve `curve` (0-based) at the temperatures T, or at that curve's own.")
      .def("table", &Table, py::arg("csv") = false,
           "The table tscscan --fit=FILE@RATE ... prints, the curves' names in place of the "
           "files; tabs, or commas with csv=True.")
      .def(
          "correlation_table",
          [](const TJoint& r, bool csv) {
            // Uses the same names and matrix as the parameter_names and correlations properties,
            // so rows and columns are in the same order there and here.
            return report::CorrelationTable(r.fit.parameterNames, r.fit.correlations, Style(csv));
          },
          py::arg("csv") = false, "The table tscscan --correlations prints after the fit's.")
      .def("__repr__", &Repr);
}

const char* const kJointDoc =
    R"(deconvolve(curves, *, names=None, ...) fits several curves of one sample jointly,
as ``tscscan --fit=FILE1@RATE1 --fit=FILE2@RATE2 ... --peaks=...`` does: each
component has one Et, Vt and b on every curve and its own amount on each, each
curve its own background. curves is a list of (T, I, beta), beta that curve's
heating rate in K/s (tscscan's FILE@2K/min is beta = 2/60); names, the names its
table prints in place of the files (curve1, curve2, ... without). The keywords
are deconvolve's (beta is not read: each curve has its own); peak_at is on the
first curve's temperatures. Returns a JointDeconvolution; a list of one curve is
fitted as deconvolve(T, I, beta=beta) fits it and gives a Deconvolution, as
tscscan fits a single FILE@RATE.)";

}  // namespace

// The class is registered along with the function because py::cast in DeconvolveCurves can wrap a
// result only once pybind11 knows its type.
void BindJointDeconvolution(py::module_& module) {
  BindResultClass(module);
  // Under a name the module already has, def adds an overload instead of replacing the function;
  // pybind11 tries overloads in the order they were registered.
  module.def(
      "deconvolve",
      [](const py::sequence& curves, const std::optional<std::vector<std::string>>& names,
         const py::object& peaks, const std::optional<std::vector<double>>& peakAt,
         const std::string& model, const std::string& background, const std::string& weights,
         const std::string& units, double beta, double s, double b, const std::optional<double>& N,
         const py::object& fix, const py::object& bounds, const std::optional<std::string>& same,
         const py::object& fitRange) {
        // Filled by position, so this order has to follow the members of TDeconvolveArguments.
        // Swapping neighbours of one type, such as beta, s and b or the four strings, would still
        // compile and silently change the fit.
        return DeconvolveCurves(curves, names,
                                {peaks, peakAt, model, background, weights, units, beta, s, b, N,
                                 fix, bounds, same, fitRange});
      },
      py::arg("curves"), py::kw_only(), py::arg("names") = py::none(), py::arg("peaks") = "auto",
      py::arg("peak_at") = py::none(), py::arg("model") = "first", py::arg("background") = "none",
      py::arg("weights") = "auto", py::arg("units") = "A",
      py::arg("beta") = kinetics::KelvinPerSecond(2.0), py::arg("s") = 1.0,
      py::arg("b") = kinetics::TModelOptions{}.b, py::arg("N") = py::none(),
      py::arg("fix") = py::none(), py::arg("bounds") = py::none(), py::arg("same") = py::none(),
      py::arg("fit_range") = py::none(), kJointDoc);
}

}  // namespace pytscsim
