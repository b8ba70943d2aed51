#include "constraints.h"

#include <string_view>

#include "fittext/commandwords.h"
#include "fittext/fittext.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace pytscsim {

namespace {

using kinetics::TConstraint;

// A number as Python writes it: the shortest text that reads back to the same double.
std::string NumberText(const py::handle& value) {
  // Conversion goes through Python's float(), so an int works too: 1 becomes "1.0". What float()
  // refuses raises here, and the callers turn that into their own message. Infinity and NaN become
  // "inf" and "nan", which StrToFloat later refuses.
  return py::str(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
}

// "K:NAME=" of a dict key (K, NAME).
std::string KeyText(const py::handle& key, bool fixed) {
  const char* const shape = fixed ? "fix={(K, NAME): VALUE}" : "bounds={(K, NAME): (LO, HI)}";
  try {
    const auto pair = key.cast<py::tuple>();
    if (pair.size() != 2) throw py::cast_error();
    // The key (1, "Et") gives "1:Et=". Neither the number nor the name is checked here;
    // ReadConstraint does that, so a component of -1 gets as far as its digit test.
    return std::to_string(pair[0].cast<long>()) + ":" + pair[1].cast<std::string>() + "=";
  } catch (const std::exception&) {
    // Any shape but a pair (a number, a text, a triple) ends here, as a TypeError or cast error.
    throw rtl::Exception(std::string(shape) + " の形で指定してください: " +
                         py::repr(key).cast<std::string>());
  }
}

std::string ValueText(const py::handle& value, bool fixed) {
  try {
    if (fixed) return NumberText(value);
    const auto pair = value.cast<py::sequence>();
    // A Python text is a sequence too: without the second test "12" would pass as the bounds
    // 1.0:2.0.
    if (pair.size() != 2 || py::isinstance<py::str>(value)) throw py::cast_error();
    return NumberText(pair[0]) + ":" + NumberText(pair[1]);
  } catch (const std::exception&) {
    // A value of another shape: refused below with what it was.
  }
  throw rtl::Exception(std::string(fixed ? "fix の値は数です: " : "bounds の値は (LO, HI) です: ") +
                       py::repr(value).cast<std::string>());
}

// "K:NAME=VALUE" (fixed) or "K:NAME=LO:HI" (bounds) of a fit of `components` components (0 when
// the data choose them), refused in tscscan's words.
TConstraint ReadConstraint(std::string_view option, const std::string& value, bool fixed,
                           std::size_t components) {
  const fittext::TParsed<TConstraint> constraint =
      fittext::ParseConstraint(value, fixed, components);
  if (constraint.Ok()) return constraint.Value();
  fittext::RaiseOverflow(constraint.Error());
  throw rtl::Exception(
      fittext::ConstraintRefusal(option, value, fixed, components, constraint.Error()));
}

}  // namespace

std::vector<std::string> ConstraintTexts(const py::object& value, bool fixed) {
  if (value.is_none()) return {};
  // Must come before the sequence branch, which would take a single text apart into characters.
  if (py::isinstance<py::str>(value)) return {value.cast<std::string>()};
  std::vector<std::string> texts;
  if (py::isinstance<py::dict>(value)) {
    for (const auto& [key, item] : value.cast<py::dict>())
      texts.push_back(KeyText(key, fixed) + ValueText(item, fixed));
    return texts;
  }
  try {
    // Each item held as an object: a numpy array's items are new objects that a bare handle
    // would outlive.
    for (const py::object item : value.cast<py::sequence>())
      texts.push_back(item.cast<std::string>());
  } catch (const std::exception&) {
    throw rtl::Exception(std::string(fixed ? "fix" : "bounds") +
                         " には \"K:NAME=...\" の文字列, そのリストまたは dict が必要です: " +
                         py::repr(value).cast<std::string>());
  }
  return texts;
}

kinetics::TConstraints ConstraintsOf(const std::vector<std::string>& fixes,
                                     const std::vector<std::string>& bounds,
                                     const std::optional<std::string>& same,
                                     std::size_t components, bool general) {
  kinetics::TConstraints constraints;
  for (const std::string& value : fixes)
    constraints.constraints.push_back(ReadConstraint("fix", value, true, components));
  for (const std::string& value : bounds)
    constraints.constraints.push_back(ReadConstraint("bounds", value, false, components));
  if (same) {
    const fittext::TParsed<kinetics::TConstrained> shared = fittext::ParseSame(*same);
    if (!shared.Ok()) throw rtl::Exception(fittext::SameRefusal(shared.Error()));
    constraints.sameOrder = true;
  }
  if (const auto clash = fittext::FindClash(constraints, general))
    throw rtl::Exception(fittext::ClashRefusal(*clash));
  return constraints;
}

TFitRange FitRangeOf(const py::object& value) {
  if (value.is_none()) return std::nullopt;
  std::string text;
  if (py::isinstance<py::str>(value)) {
    text = value.cast<std::string>();
  } else {
    try {
      const auto pair = value.cast<py::sequence>();
      if (pair.size() != 2) throw py::cast_error();
      text = NumberText(pair[0]) + ":" + NumberText(pair[1]);
    } catch (const std::exception&) {
      throw rtl::Exception("fit_range には (LO, HI) または \"LO:HI\" が必要です: " +
                           py::repr(value).cast<std::string>());
    }
  }
  const fittext::TParsed<std::pair<double, double>> range = fittext::ParseRange(text);
  if (!range.Ok()) {
    fittext::RaiseOverflow(range.Error());
    throw rtl::Exception(fittext::RangeRefusal(text, range.Error()));
  }
  return range.Value();
}

// FloatToStr keeps at most 15 significant digits, unlike NumberText, so the text need not read
// back to the same double: 0.30000000000000004 is written "0.3".
std::string FitRangeText(const std::pair<double, double>& range) {
  return rtl::FloatToStr(range.first) + ":" + rtl::FloatToStr(range.second);
}

}  // namespace pytscsim
