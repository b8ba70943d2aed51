/*
 * Turns Python arguments into the engine's curves, model choices, fit options and traps, and the
 * engine's rows and values back into numpy arrays and dicts. Text options go through one lookup
 * over constant tables, which supply both the accepted spellings and the list shown in a refusal.
 * Arrays are copied in both directions, so neither side depends on the other's memory afterwards.
 * Refusals worded here are thrown as rtl::Exception, while a Python error raised during an
 * object's own integer conversion passes through unchanged. No state is kept between calls.
 */
#include "convert.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <pybind11/stl.h>

#include "data/curvefile.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace pytscsim {

namespace {

// "a, b または c", as tscscan lists the names an option takes.
template <class T, std::size_t n>
T Choose(std::string_view argument, const std::string& name,
         const std::array<std::pair<std::string_view, T>, n>& choices) {
  // The list of names grows while the search runs and is used only if nothing matches. With three
  // choices it reads "first, second または general": the last name gets the word, the earlier ones a
  // comma.
  std::string names;
  for (std::size_t k = 0; k < n; ++k) {
    if (choices[k].first == name) return choices[k].second;
    if (k > 0) names += k + 1 == n ? " または " : ", ";
    names += choices[k].first;
  }
  throw rtl::Exception(std::string(argument) + " の値 '" + name + "' は使えません (" + names + ")");
}

// The order of entries in these tables is the order in which a refusal lists the names.
constexpr auto kOrders = std::to_array<std::pair<std::string_view, kinetics::TOrder>>({
    {"first", kinetics::TOrder::First},
    {"second", kinetics::TOrder::Second},
    {"general", kinetics::TOrder::General},
});
constexpr auto kBackgrounds = std::to_array<std::pair<std::string_view, kinetics::TBackground>>({
    {"none", kinetics::TBackground::None},
    {"constant", kinetics::TBackground::Constant},
    {"linear", kinetics::TBackground::Linear},
    {"exponential", kinetics::TBackground::Exponential},
});
constexpr auto kWeightings = std::to_array<std::pair<std::string_view, kinetics::TFitWeighting>>({
    {"auto", kinetics::TFitWeighting::Auto},
    {"relative", kinetics::TFitWeighting::Relative},
    {"absolute", kinetics::TFitWeighting::Absolute},
    {"poisson", kinetics::TFitWeighting::Poisson},
});
constexpr auto kUnits = std::to_array<std::pair<std::string_view, bool>>({
    {"A", false},
    {"arbitrary", true},
});

}  // namespace

// Copies shape(0) consecutive doubles starting at data(), so the array's elements must lie next to
// each other in memory. The dimension check comes first because shape(0) alone would not describe
// an array of two dimensions, and a scalar array has no such axis.
std::vector<double> ValuesOf(const TDoubles& values, const char* name) {
  if (values.ndim() != 1)
    throw rtl::Exception(std::string(name) + " は 1 次元の配列でなければなりません (" +
                         std::to_string(values.ndim()) + " 次元です)");
  const double* first = values.data();
  return std::vector<double>(first, first + values.shape(0));
}

// Pairs the two arrays by index, so unequal lengths are refused before the loop reads both. Two
// empty arrays give an empty curve.
std::vector<data::TCurvePoint> CurveOf(const TDoubles& T, const TDoubles& I) {
  const std::vector<double> temperatures = ValuesOf(T, "T");
  const std::vector<double> currents = ValuesOf(I, "I");
  if (temperatures.size() != currents.size())
    throw rtl::Exception("T と I の長さが違います (" + std::to_string(temperatures.size()) +
                         " と " + std::to_string(currents.size()) + ")");
  std::vector<data::TCurvePoint> points(temperatures.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    // The limits the curve reader puts on a temperature; a value that is not finite is left to
    // the analysis's and the fit's own check, which names it.
    const double t = temperatures[k];
    // Both ends are excluded: 0 K and the limit itself are refused. The message spells the limit
    // out as text, so changing kCurveMaxTemperature means changing that text too. The index shown
    // counts from 0, as in Python.
    if (std::isfinite(t) && !(t > 0 && t < data::kCurveMaxTemperature))
      throw rtl::Exception("T[" + std::to_string(k) + "]: 温度 " + rtl::FloatToStr(t) +
                           " K は 0 K より高く 9007199254740992 K より低い値にしてください");
    points[k] = {t, currents[k]};
  }
  return points;
}

py::array_t<double> ArrayOf(std::span<const double> values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::dict RowsDict(std::span<const tsc::TTscRow> rows) {
  // One pointer to member selects the field, so the four columns share a single copying loop and
  // have equal lengths.
  const auto column = [&rows](double tsc::TTscRow::*member) {
    py::array_t<double> array(static_cast<py::ssize_t>(rows.size()));
    double* out = array.mutable_data();
    for (const tsc::TTscRow& row : rows) *out++ = row.*member;
    return array;
  };
  py::dict result;
  result["T"] = column(&tsc::TTscRow::T);
  result["I"] = column(&tsc::TTscRow::I);
  result["Ipk"] = column(&tsc::TTscRow::Ipk);
  result["Tpk"] = column(&tsc::TTscRow::Tpk);
  // back() needs at least one row, so an empty scan gets None as its peak. Otherwise the last
  // row's Tpk and Ipk stand for the whole scan, which relies on the rows being in scan order.
  if (rows.empty())
    result["peak"] = py::none();
  else
    result["peak"] = py::dict(py::arg("Tpk") = rows.back().Tpk, py::arg("Ipk") = rows.back().Ipk);
  return result;
}

// Accepts only the three order names. b and N are passed on without a check here.
kinetics::TModelOptions ModelOptions(const std::string& model, double b,
                                     const std::optional<double>& N) {
  return {Choose("model", model, kOrders), b, N};
}

kinetics::TKineticsChoice KineticsOf(const std::string& model, double b,
                                     const std::optional<double>& N,
                                     const TKineticsArguments& arguments) {
  // The names exact() takes, checked before any value so that a misspelt model is named first.
  enum class TKind { Order, Otor, Mixed, Gaussian, Exponential, Uniform };
  constexpr auto kModels = std::to_array<std::pair<std::string_view, TKind>>({
      {"first", TKind::Order},
      {"second", TKind::Order},
      {"general", TKind::Order},
      {"otor", TKind::Otor},
      {"mixed", TKind::Mixed},
      {"gaussian", TKind::Gaussian},
      {"exponential", TKind::Exponential},
      {"uniform", TKind::Uniform},
  });
  const TKind kind = Choose("model", model, kModels);
  // Gaussian and exponential bands share sigma; the uniform one takes width instead.
  const bool spread = kind == TKind::Gaussian || kind == TKind::Exponential;
  // Arguments that belong to another model are refused before a missing one is reported. With
  // model="otor", alpha given and R absent, the message is therefore about alpha.
  if (arguments.R && kind != TKind::Otor) throw rtl::Exception("R には model=\"otor\" が必要です");
  if (arguments.alpha && kind != TKind::Mixed)
    throw rtl::Exception("alpha には model=\"mixed\" が必要です");
  if (arguments.sigma && !spread)
    throw rtl::Exception("sigma には model=\"gaussian\" または model=\"exponential\" が必要です");
  if (arguments.width && kind != TKind::Uniform)
    throw rtl::Exception("width には model=\"uniform\" が必要です");
  // Has to run before the optional is dereferenced in the distribution cases below, since reading
  // an empty one is undefined.
  const auto required = [&](bool given, const char* name) {
    if (!given) throw rtl::Exception("model=\"" + model + "\" には " + name + " が必要です");
  };
  kinetics::TKineticsChoice choice;
  // The second lookup inside ModelOptions cannot fail here, because the three names mapped to
  // TKind::Order are exactly those in kOrders. For the other models the order is just
  // value-initialised, while b and N are still carried along.
  choice.order = kind == TKind::Order ? ModelOptions(model, b, N) : kinetics::TModelOptions{{}, b, N};
  switch (kind) {
    case TKind::Order:
      break;
    case TKind::Otor:
      required(arguments.R.has_value(), "R");
      choice.R = arguments.R;
      break;
    case TKind::Mixed:
      required(arguments.alpha.has_value(), "alpha");
      choice.alpha = arguments.alpha;
      break;
    case TKind::Gaussian:
    case TKind::Exponential:
      required(arguments.sigma.has_value(), "sigma");
      choice.distribution = {kind == TKind::Gaussian ? kinetics::TDistributionShape::Gaussian
                                                     : kinetics::TDistributionShape::Exponential,
                             *arguments.sigma};
      break;
    case TKind::Uniform:
      required(arguments.width.has_value(), "width");
      choice.distribution = {kinetics::TDistributionShape::Uniform, *arguments.width};
      break;
  }
  return choice;
}

kinetics::TBackground BackgroundNamed(const std::string& name) {
  return Choose("background", name, kBackgrounds);
}

kinetics::TFitWeighting WeightingNamed(const std::string& name) {
  return Choose("weights", name, kWeightings);
}

bool ArbitraryUnitsNamed(const std::string& name) { return Choose("units", name, kUnits); }

// Returns nullopt for "auto" and otherwise a count from 1 to kMaxComponents. Any other text has no
// integer conversion and so reaches the refusal at the end, as does a float such as 2.0.
std::optional<int> PeakCount(const py::object& peaks) {
  if (py::isinstance<py::str>(peaks) && peaks.cast<std::string>() == "auto") return std::nullopt;
  // An integer of Python's or numpy's (np.int64(2) from an array); bool is an int to Python, but
  // peaks=True is a mistake, not one component, and so is numpy's bool.
  const std::string type = py::str(py::type::of(peaks).attr("__name__"));
  if (PyIndex_Check(peaks.ptr()) != 0 && !PyBool_Check(peaks.ptr()) && type != "bool_") {
    // PyNumber_Index returns a new reference, which the steal hands to the object to release. A
    // null result means a Python exception is already set, and error_already_set carries it on.
    const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(peaks.ptr()));
    if (!index) throw py::error_already_set();
    const long long count = PyLong_AsLongLong(index.ptr());
    // -1 is both a possible value and the error signal, hence the second test. For 2**70 the
    // pending OverflowError must be cleared before a C++ exception is thrown; the -1 left in count
    // then fails the range test.
    if (count == -1 && PyErr_Occurred() != nullptr) PyErr_Clear();  // beyond long long: refused
    if (count >= 1 && count <= kinetics::kMaxComponents) return static_cast<int>(count);
  }
  throw rtl::Exception("peaks には auto または 1 から " + std::to_string(kinetics::kMaxComponents) +
                       " の整数が必要です: " + py::repr(peaks).cast<std::string>());
}

kinetics::TTrap TrapOf(const py::handle& trap, std::size_t place,
                       const kinetics::TModelOptions& order) {
  const std::string prefix = std::to_string(place) + "番目のトラップ: ";
  std::vector<double> fields;
  try {
    // The sequence conversion comes from pybind11/stl.h; without that include this cast would not
    // compile.
    fields = trap.cast<std::vector<double>>();
  } catch (const py::cast_error&) {
    throw rtl::Exception(prefix + "(Et, Vt, Nt) または (Et, Vt, Nt, b) の数の組が必要です: " +
                         py::repr(trap).cast<std::string>());
  }
  if (fields.size() != 3 && fields.size() != 4)
    throw rtl::Exception(prefix + "数は 3 つ (Et, Vt, Nt) か 4 つ (Et, Vt, Nt, b) です (" +
                         std::to_string(fields.size()) + " つあります)");
  kinetics::TTrap result{fields[0], fields[1], fields[2], order};
  // A fourth number replaces the shared model entirely for this trap: general order with its own
  // b, and no N even when the shared options have one. With three numbers the trap keeps the
  // shared model.
  if (fields.size() == 4) result.model = {kinetics::TOrder::General, fields[3], std::nullopt};
  return result;
}

// All seven arguments are doubles matched by position, so swapping two would still compile.
tsc::TTscParams ScanParams(double Et, double Vt, double Nt, double To, double Te, double B,
                           double s) {
  return {Et, Vt, Nt, To, Te, B, s};
}

}  // namespace pytscsim
