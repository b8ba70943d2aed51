// The joint and constrained fits' arguments as Python passes them: fix, bounds, same and
// fit_range read into the engine's constraints and range, refused with the words tscscan uses
// for --fix, --bounds, --same and --fit-range. Conversions and checks only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "kinetics/globalfit.h"

namespace pytscsim {

namespace py = pybind11;

// The lowest and highest temperature fitted (K).
using TFitRange = std::optional<std::pair<double, double>>;

// fix or bounds as tscscan's texts: None (none), one "K:NAME=..." text, a list of them, or a dict
// {(K, NAME): VALUE} (fix) / {(K, NAME): (LO, HI)} (bounds) written as those texts. Throws
// rtl::Exception for another shape.
std::vector<std::string> ConstraintTexts(const py::object& value, bool fixed);

// The constraints of fix and bounds texts and same (None or "b") for a fit of `components`
// components (0 when the data choose them), general order or not. Throws rtl::Exception with
// tscscan's message for what tscscan refuses.
kinetics::TConstraints ConstraintsOf(const std::vector<std::string>& fixes,
                                     const std::vector<std::string>& bounds,
                                     const std::optional<std::string>& same,
                                     std::size_t components, bool general);

// fit_range: None, (LO, HI) or tscscan's "LO:HI". Throws rtl::Exception with tscscan's message.
TFitRange FitRangeOf(const py::object& value);

// The texts fit_range's range is written as in messages and tables: "LO:HI".
std::string FitRangeText(const std::pair<double, double>& range);

}  // namespace pytscsim
