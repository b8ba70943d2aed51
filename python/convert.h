// Conversions between Python values and the engine's: numpy arrays to curves and back, the names
// of models, backgrounds and weights, trap tuples. No computation of its own; refusals are
// rtl::Exception, which the module raises as tscsim.Error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/kinetics.h"
#include "kinetics/models/trapkinetics.h"
#include "kinetics/traps.h"
#include "tsc/tsc.h"

namespace pytscsim {

namespace py = pybind11;

// Any sequence of numbers numpy can read, converted to contiguous doubles.
using TDoubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The points of a curve from its temperatures (K) and currents. Throws rtl::Exception for an
// array that is not one-dimensional and for arrays of different lengths; the engine judges the
// rest (finite values, ascending T, enough points).
std::vector<data::TCurvePoint> CurveOf(const TDoubles& T, const TDoubles& I);

// The values of a one-dimensional array, name being the argument's in the message. Throws
// rtl::Exception for an array that is not one-dimensional.
std::vector<double> ValuesOf(const TDoubles& values, const char* name);

// A new one-dimensional float64 array holding values.
py::array_t<double> ArrayOf(std::span<const double> values);

// Rows as {"T", "I", "Ipk", "Tpk"} arrays and "peak": the last row's running peak
// {"Tpk", "Ipk"} (None without rows).
py::dict RowsDict(std::span<const tsc::TTscRow> rows);

// "first", "second", "general" with b (general order) and the capacity N (cm-2; Nt when None).
// Throws rtl::Exception for another name.
kinetics::TModelOptions ModelOptions(const std::string& model, double b,
                                     const std::optional<double>& N);

// The kinetics exact() offers: an order's, OTOR with its R, mixed order with its alpha, or a
// distribution of levels with its sigma (gaussian, exponential) or width (uniform); each of these
// only with its own model, and required there.
struct TKineticsArguments {
  std::optional<double> R, alpha, sigma, width;
};
kinetics::TKineticsChoice KineticsOf(const std::string& model, double b,
                                     const std::optional<double>& N,
                                     const TKineticsArguments& arguments);

kinetics::TBackground BackgroundNamed(const std::string& name);
kinetics::TFitWeighting WeightingNamed(const std::string& name);
// "A": false, "arbitrary": true.
bool ArbitraryUnitsNamed(const std::string& name);

// --peaks' "auto" (none) or a whole number of components. Throws rtl::Exception for another value.
std::optional<int> PeakCount(const py::object& peaks);

// A trap (Et, Vt, Nt) or (Et, Vt, Nt, b), the fourth making it general order with its own b;
// place counts from 1 for the message. Throws rtl::Exception for another shape.
kinetics::TTrap TrapOf(const py::handle& trap, std::size_t place,
                       const kinetics::TModelOptions& order);

// The seven inputs of a scan.
tsc::TTscParams ScanParams(double Et, double Vt, double Nt, double To, double Te, double B,
                           double s);

}  // namespace pytscsim
