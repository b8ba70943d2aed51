/*
 * Carries a thermal-current curve from Python into the engine's fit and hands the result back as
 * numpy arrays, dictionaries and text tables. Keyword arguments become engine options first, then
 * constraints, which need the options' component count, then a fit range; only after that is the
 * curve converted, cut to the range and fitted with the interpreter lock released. One
 * TPyDeconvolution gathers the points, options, range and fit, and the properties and methods
 * bound to Python read from that record without fitting again. Dictionaries and the structured
 * array are built from the field tables in report, so a field without a Python name stays out of
 * both. Failures surface as rtl::Exception carrying the message for the user.
 */
#include "deconvolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "convert.h"
#include "interrupt.h"
#include "kinetics/fitbase.h"
#include "report/fitfields.h"
#include "report/fits.h"
#include "report/style.h"
#include "rtl/convert.h"

namespace pytscsim {

namespace {

// Builds new dictionaries at each access of the property, so a caller who edits them does not
// change the stored fit.
py::list Components(const TPyDeconvolution& result) {
  return ComponentDicts(result.fit.components, result.options);
}

// The same as a numpy structured array, NaN where the dictionaries hold None or NaN.
py::object ComponentArray(const TPyDeconvolution& result) {
  // Two passes over the same field table: the first collects (name, "f8") pairs as the dtype, the
  // second fills one named column per field. Both passes must skip the same fields, because
  // assigning to a name that the dtype lacks raises an error in numpy.
  const py::module_ numpy = py::module_::import("numpy");
  py::list dtype;
  for (const report::TComponentField& field : report::kComponentFields)
    if (!field.names.python.empty()) dtype.append(py::make_tuple(
          py::str(field.names.python.data(), field.names.python.size()), "f8"));
  // One row per component, so a fit with no components gives an empty array that still has all its
  // named columns.
  py::object array = numpy.attr("zeros")(result.fit.components.size(), py::arg("dtype") = dtype);
  for (const report::TComponentField& field : report::kComponentFields) {
    if (field.names.python.empty()) continue;
    std::vector<double> column;
    // Each component adds exactly one entry, NaN included, which keeps the column as long as the
    // array and in the same row order as the components.
    for (const kinetics::TComponent& component : result.fit.components)
      column.push_back(report::StateOf(field, component, result.options) ==
                               report::TFieldState::Value
                           ? component.*field.member
                           : NAN);
    // Indexing a structured array by a field name selects that whole column, so this one
    // assignment fills the field for all rows.
    array[py::str(field.names.python.data(), field.names.python.size())] = ArrayOf(column);
  }
  return array;
}

py::list BackgroundParameters(const TPyDeconvolution& result) {
  return BackgroundDicts(result.fit.backgroundParameters);
}

py::dict Quality(const TPyDeconvolution& result) {
  return QualityDict(report::SummaryOf(result.fit));
}

py::array_t<double> Correlations(const TPyDeconvolution& result) {
  return CorrelationMatrix(result.fit.parameterNames, result.fit.correlations);
}

// Without T the curves are evaluated at result.points, which are the points left after the range
// cut, not the full curve the caller passed.
py::dict Curves(const TPyDeconvolution& result, const std::optional<TDoubles>& T) {
  return CurvesDict(result.fit, result.points, T);
}

// RangeLine returns an empty string when no range was given, so the table then ends where the
// fit's own table ends. Both parts take the same style, which keeps their separators alike.
std::string Table(const TPyDeconvolution& result, bool csv) {
  return report::DeconvolutionTable(result.fit, result.options, Style(csv)) +
         RangeLine(result.range, result.kept, result.all, Style(csv));
}

std::string CorrelationTable(const TPyDeconvolution& result, bool csv) {
  return report::CorrelationTable(result.fit.parameterNames, result.fit.correlations, Style(csv));
}

std::string Repr(const TPyDeconvolution& result) {
  return "<tscsim.Deconvolution: " + std::to_string(result.fit.components.size()) +
         " components, FOM " + rtl::FloatToStr(result.fit.fom, ".") + " %, " +
         (result.fit.Converged() ? "converged" : "not converged") + ">";
}

// The starts of peak_at; one temperature given twice would start two components on one peak.
std::vector<double> Starts(const std::optional<std::vector<double>>& peakAt) {
  // An absent peak_at gives an empty vector, while an empty list given by the caller is refused
  // just below. An empty options.peakAt therefore means that no starts were given, and
  // ConstraintsOf relies on that.
  if (!peakAt) return {};
  if (peakAt->empty())
    throw rtl::Exception("peak_at には 1 から " + std::to_string(kinetics::kMaxComponents) +
                         " の開始温度が必要です");
  // Sorting a copy brings equal temperatures next to each other for adjacent_find: {400, 350, 400}
  // becomes {350, 400, 400} and 400 is reported. The comparison is exact, so 400 and 400.5 pass as
  // two starts.
  std::vector<double> sorted = *peakAt;
  std::sort(sorted.begin(), sorted.end());
  const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
  if (repeated != sorted.end())
    throw rtl::Exception("peak_at: 開始温度 " + rtl::FloatToStr(*repeated, ".") +
                         " K が 2 回以上あります (温度は 1 成分に 1 つです)");
  // The caller's own order is returned; the sorted copy served only the search for repeats.
  return *peakAt;
}

}  // namespace

// Converts the names in a fixed order, so with several bad arguments the first one in this
// sequence decides the message. The combined checks come after the conversions they depend on:
// weighting and units must both be known before the Poisson rule can be tested.
kinetics::TDeconvolutionOptions OptionsOf(const TDeconvolveArguments& arguments) {
  kinetics::TDeconvolutionOptions options;
  options.beta = arguments.beta;
  options.s = arguments.s;
  options.model = ModelOptions(arguments.model, arguments.b, arguments.N);
  options.background = BackgroundNamed(arguments.background);
  options.weighting = WeightingNamed(arguments.weights);
  options.arbitraryUnits = ArbitraryUnitsNamed(arguments.units);
  if (options.weighting == kinetics::TFitWeighting::Poisson && !options.arbitraryUnits)
    throw rtl::Exception(
        "weights='poisson' には units='arbitrary' が必要です: ポアソン最尤法は計数のための"
        "もので、units='A' の電流には使えません");
  // A count beside the starts would be ignored; refused instead, as tscscan refuses both.
  const std::optional<int> peaks = PeakCount(arguments.peaks);
  // PeakCount gives no value for "auto", so the default peaks="auto" does not clash with peak_at;
  // only an explicit number beside it does.
  if (arguments.peakAt && peaks) throw rtl::Exception("peaks と peak_at は同時に指定できません");
  options.peakAt = Starts(arguments.peakAt);
  // With peak_at given, options.peaks keeps the value the engine's options start with, and the
  // number of starts sets the number of components.
  if (!arguments.peakAt) options.peaks = peaks;
  return options;
}

// Works out how many components the constraints may refer to, then passes the texts of fix, bounds
// and same to the overload that parses them. Call it with the result of OptionsOf for the same
// arguments, since the count and the kinetic order are taken from there.
kinetics::TConstraints ConstraintsOf(const TDeconvolveArguments& arguments,
                                     const kinetics::TDeconvolutionOptions& options) {
  // peak_at=[350, 400] gives 2 and peaks=3 gives 3. With peaks="auto" the count stays 0, meaning
  // it is not known before the fit.
  std::size_t components = options.peakAt.size();
  if (options.peakAt.empty() && options.peaks) components = std::size_t(*options.peaks);
  // The flag tells ConstraintTexts which argument it is reading, true for fix and false for
  // bounds. The last argument says whether the model is general order, the one in which each
  // component has its own b.
  return ConstraintsOf(ConstraintTexts(arguments.fix, true), ConstraintTexts(arguments.bounds, false),
                       arguments.same, components,
                       options.model.order == kinetics::TOrder::General);
}

// Both ends of the range belong to it: with 300 to 400 K, points at 300 and 400 stay and one at
// 400.1 goes. The order of the points is kept, so an ascending curve stays ascending.
std::vector<data::TCurvePoint> CutToRange(std::vector<data::TCurvePoint> points,
                                          const TFitRange& range, const std::string& name) {
  // Without a range the points go through uncounted; the minimum below applies only to a cut,
  // where the message can name the range as the cause.
  if (!range) return points;
  std::vector<data::TCurvePoint> kept;
  for (const data::TCurvePoint& p : points)
    if (p.T >= range->first && p.T <= range->second) kept.push_back(p);
  if (kept.size() < data::kCurveMinPoints)
    throw rtl::Exception((name.empty() ? "" : name + ": ") + "--fit-range " + FitRangeText(*range) +
                         " に入るデータ点が " + std::to_string(kept.size()) + " 個しかありません (" +
                         std::to_string(data::kCurveMinPoints) + " 個以上必要です)");
  return kept;
}

// Columns after the label are the lower limit, the upper limit, the points kept and the points
// before the cut. The counts come from DeconvolveCurve, which takes them on either side of
// CutToRange.
std::string RangeLine(const TFitRange& range, std::size_t kept, std::size_t all,
                      const report::TTextStyle& style) {
  if (!range) return "";
  return report::Line({"fit_range", report::Number(range->first, style),
                       report::Number(range->second, style), std::to_string(kept),
                       std::to_string(all)},
                      style);
}

// std::visit picks the overload for the type the variant holds. An alternative added to
// TFieldValue that no overload accepts stops the build here, so a new kind of value needs its own
// conversion in TVisit.
py::object PythonOf(const report::TFieldValue& value) {
  struct TVisit {
    py::object operator()(double v) const { return py::float_(v); }
    py::object operator()(long long v) const { return py::int_(v); }
    py::object operator()(bool v) const { return py::bool_(v); }
    py::object operator()(const std::string& v) const { return py::str(v); }
    // The conversion of a vector to a Python list comes from pybind11/stl.h; without that include
    // this cast does not work.
    py::object operator()(const std::vector<std::string>& v) const { return py::cast(v); }
    // Every noise model's terms, zero where the model has none.
    py::object operator()(const kinetics::TNoiseModel& noise) const {
      // The keys are those that the docstring of quality lists, and the key dT carries the member
      // called jitter.
      return py::dict(py::arg("model") = std::string(kinetics::NoiseName(noise)),
                      py::arg("a") = noise.a, py::arg("b") = noise.b, py::arg("c") = noise.c,
                      py::arg("dT") = noise.jitter, py::arg("rho1") = noise.rho1,
                      py::arg("rho2") = noise.rho2, py::arg("digits") = noise.digits,
                      py::arg("step") = noise.step);
    }
  };
  return std::visit(TVisit{}, value);
}

// Walks the field table for each component and lets report::StateOf decide between None, NaN and
// the number. Because the table is a parameter, callers can choose another set of fields, and key
// order in each dictionary follows that table.
py::list ComponentDicts(std::span<const kinetics::TComponent> components,
                        std::span<const report::TComponentField> fields,
                        const kinetics::TDeconvolutionOptions& options, bool listHeld) {
  py::list dicts;
  for (const kinetics::TComponent& component : components) {
    py::dict dict;
    for (const report::TComponentField& field : fields) {
      if (field.names.python.empty()) continue;
      // The name is passed with its length because a view of characters need not end in a null.
      const py::str key(field.names.python.data(), field.names.python.size());
      switch (report::StateOf(field, component, options)) {
        case report::TFieldState::NotApplicable:
          dict[key] = py::none();
          break;
        // A parameter a constraint held has no error: NaN, as JSON's null, its name under "fixed".
        case report::TFieldState::Held:
          dict[key] = std::numeric_limits<double>::quiet_NaN();
          break;
        case report::TFieldState::Value:
          // field.member is a pointer to a member of TComponent, so one line reads whichever
          // figure the table entry describes.
          dict[key] = component.*field.member;
          break;
      }
    }
    // With listHeld the key "fixed" is present even when nothing was held; its list is then empty.
    // Callers can read it without testing for the key.
    if (listHeld) {
      py::list held;
      for (const std::string_view name : report::HeldNames(component.fixed))
        held.append(py::str(name.data(), name.size()));
      dict["fixed"] = held;
    }
    dicts.append(dict);
  }
  return dicts;
}

// Uses the complete field table and asks for the "fixed" list, the form that
// Deconvolution.components returns.
py::list ComponentDicts(std::span<const kinetics::TComponent> components,
                        const kinetics::TDeconvolutionOptions& options) {
  return ComponentDicts(components, report::kComponentFields, options, true);
}

// Each entry is read through the field's own read function and converted by PythonOf, so the
// dictionary can mix text, such as a name, with numbers.
py::list BackgroundDicts(std::span<const kinetics::TBackgroundParameter> parameters) {
  py::list dicts;
  for (const kinetics::TBackgroundParameter& parameter : parameters) {
    py::dict dict;
    for (const report::TBackgroundField& field : report::kBackgroundFields)
      if (!field.names.python.empty())
        dict[py::str(field.names.python.data(), field.names.python.size())] =
            PythonOf(field.read(parameter));
    dicts.append(dict);
  }
  return dicts;
}

// Goes by the list of Python keys rather than by the summary table, and since Python dictionaries
// keep insertion order, that list sets the order the caller sees.
py::dict QualityDict(const report::TFitSummary& summary) {
  py::dict dict;
  for (const std::string_view key : report::kPythonQualityKeys) {
    const report::TSummaryField* field = report::SummaryFieldByPythonKey(key);
    if (field == nullptr) continue;
    // Three outcomes are possible: a value is converted and stored, an absent value marked
    // nullWhenAbsent becomes None, and any other absent value leaves its key out of the
    // dictionary.
    if (const std::optional<report::TFieldValue> value = field->read(summary))
      dict[py::str(key.data(), key.size())] = PythonOf(*value);
    else if (field->nullWhenAbsent)
      dict[py::str(key.data(), key.size())] = py::none();
  }
  return dict;
}

// Only the number of names is used, as the side n of the matrix. The values must number n * n in
// row order: with n = 3, row 1, column 2 is taken from index 1 * 3 + 2 = 5. The covariance
// property uses this function too.
py::array_t<double> CorrelationMatrix(std::span<const std::string> names,
                                      std::span<const double> correlations) {
  const auto n = static_cast<py::ssize_t>(names.size());
  // The new array is not filled with zeros, and the copy below goes by the length of correlations,
  // so that length must match n * n exactly.
  py::array_t<double> matrix({n, n});
  std::copy(correlations.begin(), correlations.end(), matrix.mutable_data());
  return matrix;
}

// Evaluates the fitted curves once and packs them as arrays sharing one temperature axis.
// Temperatures from the caller pass through ValuesOf, which refuses an array that is not
// one-dimensional.
py::dict CurvesDict(const kinetics::TDeconvolution& fit, std::span<const data::TCurvePoint> points,
                    const std::optional<TDoubles>& T) {
  const report::TDeconvolutionCurves curves =
      T ? report::DeconvolutionCurves(fit, ValuesOf(*T, "T"))
        : report::DeconvolutionCurves(fit, points);
  const auto count = static_cast<py::ssize_t>(curves.components.size());
  // One row per component and one column per temperature: 2 components at 100 temperatures give a
  // 2 x 100 array.
  py::array_t<double> components({count, static_cast<py::ssize_t>(curves.T.size())});
  // std::copy returns the position after the last value written, so each component continues where
  // the previous row ended. Rows line up only while each component has as many values as curves.T.
  double* out = components.mutable_data();
  for (const std::vector<double>& component : curves.components)
    out = std::copy(component.begin(), component.end(), out);
  return py::dict(py::arg("T") = ArrayOf(curves.T), py::arg("total") = ArrayOf(curves.total),
                  py::arg("background") = ArrayOf(curves.background),
                  py::arg("components") = components);
}

// The decimal mark is a point in both forms, so a comma in the csv form only ever separates
// columns.
report::TTextStyle Style(bool csv) { return {csv ? ',' : '\t', "."}; }

// The setup brings the options and the range; the points, counts and fit are filled in here.
// Points and setup are taken by value and moved on, so the finished result owns what its later
// tables and curves need.
TPyDeconvolution DeconvolveCurve(std::vector<data::TCurvePoint> points, const std::string& name,
                                 TPyDeconvolution setup, const kinetics::TConstraints& constraints) {
  TPyDeconvolution result = std::move(setup);
  // Counted before the move on the next line, which gives the vector away; kept is counted after
  // the cut.
  result.all = points.size();
  result.points = CutToRange(std::move(points), result.range, name);
  result.kept = result.points.size();
  TInterruptPoll poll;
  // The callback refers to the local poll, so it is valid only inside this function.
  result.options.cancelRequested = [&poll] { return poll.Requested(); };
  // The function passed to WithoutGil runs without the interpreter lock and must not touch Python
  // objects. It uses only engine types: the points, the options and the constraints.
  result.fit = WithoutGil(poll, [&] {
    if (constraints.Empty()) return kinetics::Deconvolve(result.points, result.options);
    // A constraint makes it the joint fit of this one curve, as tscscan runs it.
    const kinetics::TRatedCurve curve{result.points, result.options.beta};
    // The joint fit takes a span of curves, here of length 1, each with its own heating rate.
    // AsSingleCurve turns the outcome into the same type that the unconstrained branch returns, so
    // the code after the fit need not know which one ran.
    return kinetics::DeconvolveJointly(std::span(&curve, 1), result.options, constraints)
        .AsSingleCurve();
  });
  // The options outlive the call in the result; the poll does not.
  result.options.cancelRequested = nullptr;
  return result;
}

namespace {

// The options, constraints and range are checked before the curve, as tscscan checks its
// command line before it reads a file.
TPyDeconvolution Deconvolve(const TDoubles& T, const TDoubles& I,
                            const TDeconvolveArguments& arguments) {
  // The setup starts with default values; only its options and range are set before it is handed
  // over.
  TPyDeconvolution setup;
  setup.options = OptionsOf(arguments);
  const kinetics::TConstraints constraints = ConstraintsOf(arguments, setup.options);
  setup.range = FitRangeOf(arguments.fitRange);
  // The empty name leaves the message about the fit range without a prefix, as there is no file or
  // curve label to show. CurveOf reads the numpy arrays here, while the lock is still held.
  return DeconvolveCurve(CurveOf(T, I), "", std::move(setup), constraints);
}

// This text is what help() shows for deconvolve. The argument names and defaults live in
// BindDeconvolution, so a change there has to be repeated here by hand.
const char* const kDeconvolveDoc =
    R"(Deconvolves a measured curve into exact trap currents of one kinetic order on a
background, as ``tscscan --fit=FILE --peaks=...`` does, and returns a Deconvolution.

T, I        temperatures (K, strictly ascending) and currents (A, or any unit with
            units="arbitrary"), sequences of the same length
peaks       "auto": as many components as the data support (BIC); or 1 to 12
peak_at     temperatures (K): one component started at each (instead of peaks)
model       "first" (Randall-Wilkins), "second" (Garlick-Gibson) or "general"
            (May-Partridge, each component with its own b, started at b)
background  "none", "constant" (c), "linear" (c0 + c1*T) or "exponential"
            (c + A*exp(-Ea/kT))
weights     "auto" (a noise model from the curve's own scatter), "relative" (on
            ln I), "absolute" (on I) or "poisson" (counts; needs units="arbitrary")
units       "A" (Nt in cm-2 from s) or "arbitrary" (areas, no Nt)
beta        heating rate (K/s); tscscan's --B is in K/min: beta = B/60
s           sample cross-section area (mm2)
b, N        general order's starting b, and the trap capacity (cm-2) of second and
            general order (Nt when None)
fix         hold parameters of components (1 = lowest Tm), as tscscan's --fix:
            "1:Et=0.8", a list of such texts, or {(1, "Et"): 0.8}; NAME is Tm,
            Et, Vt or b; needs peaks=N or peak_at
bounds      keep parameters within ranges, as --bounds: "1:Et=0.7:0.9", a list,
            or {(1, "Et"): (0.7, 0.9)}
same        "b": one kinetic order for every component (model="general")
fit_range   (LO, HI) or "LO:HI" (K): fit only the points with LO <= T <= HI

With fix, bounds or same the fit is the constrained one tscscan runs; a held
parameter's error is NaN (null in tscscan's JSON, "fixed" in its table) and
its name is in the component's "fixed" list.
deconvolve([(T1, I1, beta1), (T2, I2, beta2), ...], ...) fits several curves
jointly and returns a JointDeconvolution (see its docstring).

The fit runs without the GIL, so other threads go on; Ctrl-C stops it with
KeyboardInterrupt. Raises tscsim.Error with the engine's message for a curve it
cannot read or fit (too few points, a value that is not finite, T not ascending,
no peak) and for an option it refuses.)";

// No constructor is bound, so Python code obtains these objects only from functions that return
// them. The properties are read-only, and those that build dictionaries or arrays do so at each
// access, so keep the result in a variable when reading it in a loop.
void BindResultClass(py::module_& module) {
  py::class_<TPyDeconvolution>(module, "Deconvolution",
                               "The result of deconvolve: components, background, quality and "
                               "correlations, each as tscscan reports it.")
      .def_property_readonly("components", &Components,
                             "One dict per component in ascending Tm: Tm (K), Im, Et (eV), Vt "
                             "(Hz), b, Nt (cm-2), area and their errors (Et_err, Vt_err, b_err, "
                             "Nt_err, Tm_err, Im_err, area_err, lnVt_err). None where tscscan "
                             "prints '-', NaN for an error that cannot be computed.")
      .def_property_readonly("component_array", &ComponentArray,
                             "The components as a numpy structured array with the same field "
                             "names, NaN where the dicts hold None or NaN (a held parameter's "
                             "error).")
      .def_property_readonly(
          "background",
          [](const TPyDeconvolution& r) {
            return std::string(kinetics::BackgroundName(r.fit.background));
          },
          "The background's model: none, constant, linear or exponential.")
      .def_property_readonly("background_parameters", &BackgroundParameters,
                             "The background's parameters: dicts of name (c, c0, c1, A, Ea), "
                             "value and error.")
      .def_property_readonly("quality", &Quality,
                             "fom (%), chi2_reduced, aic, bic, adequate, warnings, noise (its "
                             "model and a, b, c, dT, rho1, rho2, digits, step of sigma^2 = a^2 + "
                             "b*I + (c*I)^2 + (dT*dI/dT)^2 + step^2/12), left_out, "
                             "residual_waves, verdict (\"within-noise\", \"good-fom\" or "
                             "\"poor\"), errors_scaled (sqrt(chi2_reduced), the factor every "
                             "error was widened by beyond a known noise; None otherwise).")
      .def_property_readonly(
          "fom", [](const TPyDeconvolution& r) { return r.fit.fom; },
          "The figure of merit, 100*sum|y - f|/sum y (%).")
      .def_property_readonly(
          "rms", [](const TPyDeconvolution& r) { return r.fit.rms; }, "The residuals' RMS.")
      .def_property_readonly(
          "points", [](const TPyDeconvolution& r) { return r.fit.points; },
          "The points in the fit.")
      .def_property_readonly(
          "iterations", [](const TPyDeconvolution& r) { return r.fit.iterations; },
          "Levenberg-Marquardt iterations of the kept fit.")
      .def_property_readonly(
          "converged", [](const TPyDeconvolution& r) { return r.fit.Converged(); },
          "Whether the kept fit converged.")
      .def_property_readonly(
          "outcome",
          [](const TPyDeconvolution& r) {
            return std::string(kinetics::FitOutcomeName(r.fit.outcome));
          },
          "How the solver ended, in the program's words.")
      .def_property_readonly(
          "parameter_names", [](const TPyDeconvolution& r) { return r.fit.parameterNames; },
          "The solver's parameters: Tm1, Et1, lnIm1 (lnb1 for general "
          "order), ..., then the background's.")
      .def_property_readonly("correlations", &Correlations,
                             "The parameters' correlation matrix (n x n, in parameter_names' "
                             "order); NaN for a parameter the data do not determine.")
      .def_property_readonly(
          "covariance",
          [](const TPyDeconvolution& r) {
            // Shares the layout code with correlations, so both matrices have their rows and
            // columns in the order of parameter_names.
            return CorrelationMatrix(r.fit.parameterNames, r.fit.covariance);
          },
          "The parameters' covariance matrix (n x n, in parameter_names' order, in the units "
          "the solver moves them: K, eV, ln A ...); zero rows for a parameter the data do not "
          "determine.")
      .def("curves", &Curves, py::arg("T") = py::none(),
           "curves(T=None) -> dict of T, total, background and components (one row per "
           "component): the fitted currents at the temperatures T (each >= the data's first), "
           "or at the data's own without T.")
      .def("table", &Table, py::arg("csv") = false,
           "The table tscscan --fit prints, columns separated by tabs (commas with csv=True).")
      .def("correlation_table", &CorrelationTable, py::arg("csv") = false,
           "The table tscscan --correlations prints after the fit's.")
      .def("__repr__", &Repr);
}

}  // namespace

void BindDeconvolution(py::module_& module) {
  // The class is registered before the function that returns it, so the signature pybind11
  // generates for deconvolve can show the Python class name instead of the C++ type.
  BindResultClass(module);
  module.def(
      "deconvolve",
      [](const TDoubles& T, const TDoubles& I, const py::object& peaks,
         const std::optional<std::vector<double>>& peakAt, const std::string& model,
         const std::string& background, const std::string& weights, const std::string& units,
         double beta, double s, double b, const std::optional<double>& N, const py::object& fix,
         const py::object& bounds, const std::optional<std::string>& same,
         const py::object& fitRange) {
        return Deconvolve(T, I, {peaks, peakAt, model, background, weights, units, beta, s, b, N,
                                 fix, bounds, same, fitRange});
      },
      py::arg("T"), py::arg("I"), py::kw_only(), py::arg("peaks") = "auto",
      py::arg("peak_at") = py::none(), py::arg("model") = "first", py::arg("background") = "none",
      py::arg("weights") = "auto", py::arg("units") = "A",
      py::arg("beta") = kinetics::KelvinPerSecond(2.0), py::arg("s") = 1.0,
      py::arg("b") = kinetics::TModelOptions{}.b, py::arg("N") = py::none(),
      py::arg("fix") = py::none(), py::arg("bounds") = py::none(), py::arg("same") = py::none(),
      py::arg("fit_range") = py::none(), kDeconvolveDoc);
}

}  // namespace pytscsim
