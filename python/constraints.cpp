/*
 * Turns the constraint and fit-range arguments of a Python call into the values the fitting engine
 * takes. Numbers, pairs and dicts are first rewritten as command-line text and then parsed, so a
 * text and a Python object meet the same checks and the same messages. ConstraintTexts does the
 * rewriting; its lists go to ConstraintsOf, which parses each entry alone and then checks the
 * whole set for conflicts. FitRangeOf does both steps itself. The rewritten numbers carry a dot,
 * so the decimal separator of rtl must be "." when they are read back.
 */
#include "constraints.h"

#include <algorithm>
#include <string_view>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace pytscsim {

namespace {

using kinetics::TConstrained;
using kinetics::TConstraint;

// The option as the command line writes it, so that a message names what a user can copy.
std::string Option(std::string_view name, const std::string& value) {
  return "--" + std::string(name) + "=" + value;
}

// Puts the whole option in front of the converter's message, since the bad number may be just one
// half of LO:HI. Only EConvertError is reworded; the EOverflow of a number beyond the double range
// passes through as it is.
double ReadNumber(std::string_view option, const std::string& value, const std::string& text) {
  try {
    return rtl::StrToFloat(text);
  } catch (const rtl::EConvertError& error) {
    throw rtl::Exception(Option(option, value) + ": " + error.Message());
  }
}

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

// "K:NAME=VALUE" (fixed) or "K:NAME=LO:HI" (bounds), checked against the parameter's domain and
// the number of components (0 when the data choose it).
TConstraint ReadConstraint(std::string_view option, const std::string& value, bool fixed,
                           std::size_t components) {
  const std::string whole = Option(option, value);
  // The first colon ends the component number. In "1:Et=0.7:0.9" it stands at 1 and the equals
  // sign at 4; the colon between the bounds is looked for later, in the part after the equals
  // sign.
  const std::size_t colon = value.find(':'), equals = value.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon)
    throw rtl::Exception(whole + ": " + (fixed ? "K:NAME=VALUE" : "K:NAME=LO:HI") +
                         " の形で指定してください (NAME は Tm, Et, Vt または b)");
  const std::string number = value.substr(0, colon);
  // At most two plain digits, so std::stoi can neither throw nor overflow. Anything else, such as
  // "", "+1" or "100", becomes component 0, which the range check below refuses.
  const bool digits = !number.empty() && number.size() <= 2 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  TConstraint constraint;
  constraint.fixed = fixed;
  constraint.component = digits ? std::size_t(std::stoi(number)) : 0;
  // Tested before the range, which would otherwise be reported as running from 1 to 0.
  if (components == 0)
    throw rtl::Exception(whole + ": 成分の番号には --peaks=N または --peak-at が必要です (auto では成分の数が決まっていません)");
  if (constraint.component < 1 || constraint.component > components)
    throw rtl::Exception(whole + ": 成分 " + number + " はありません (成分は 1 から " +
                         std::to_string(components) + " です)");
  const std::string name = value.substr(colon + 1, equals - colon - 1);
  const std::optional<TConstrained> known = kinetics::ConstrainedByName(name);
  if (!known)
    throw rtl::Exception(whole + ": パラメータ '" + name + "' は使えません (Tm, Et, Vt または b)");
  constraint.name = *known;
  const std::string rest = value.substr(equals + 1);
  const std::size_t split = rest.find(':');
  // A held value must have no colon and bounds must have one. A second colon, as in "0.7:0.9:1",
  // gets past this test, but then "0.9:1" fails as a number.
  if (fixed != (split == std::string::npos))
    throw rtl::Exception(whole + ": " + (fixed ? "値は 1 つです" : "LO:HI の 2 つの値が必要です"));
  constraint.low = ReadNumber(option, value, fixed ? rest : rest.substr(0, split));
  // A held parameter has low equal to high, so the two ends are filled in either case.
  constraint.high = fixed ? constraint.low : ReadNumber(option, value, rest.substr(split + 1));
  if (!fixed && !(constraint.low < constraint.high))
    throw rtl::Exception(whole + ": LO は HI より小さくなければなりません");
  // Comes last because the domain depends on the name and both ends, all set by now.
  if (!kinetics::InDomain(constraint))
    throw rtl::Exception(whole + ": " + kinetics::DomainMessage(constraint.name));
  return constraint;
}

// The refusal of a conflict, in tscscan's words.
std::string ConflictMessage(const kinetics::TConstraintConflict& conflict) {
  const std::string component = "成分 " + std::to_string(conflict.component);
  const std::string which = component + " の " + std::string(kinetics::ConstrainedName(conflict.name));
  // The Tm with Vt message stands after the switch, so a new kind without its own case would be
  // reported with those words.
  switch (conflict.kind) {
    case kinetics::TConstraintConflict::TKind::OrderNeedsGeneral:
      return which + " の制約には --model=general が必要です";
    case kinetics::TConstraintConflict::TKind::Twice:
      return which + " に 2 つの制約 (--fix, --bounds) があります: 1 つにしてください";
    case kinetics::TConstraintConflict::TKind::TmWithVt:
      break;
  }
  return component +
         " の Tm と Vt の制約は同時に指定できません: 2 つで Et が決まります (Et を固定してください)";
}

// Refuses two constraints on one parameter, Tm with Vt on one component (the maximum and the
// frequency together fix Et: hold Et instead), b without general order, and constraints on b
// that disagree under one b for all.
void CheckConsistent(const kinetics::TConstraints& constraints, bool general) {
  const std::vector<TConstraint>& all = constraints.constraints;
  if (const auto conflict = kinetics::FindConflict(all, general))
    throw rtl::Exception(ConflictMessage(*conflict));
  if (!constraints.sameOrder) return;
  if (!general) throw rtl::Exception("--same=b には --model=general が必要です");
  // Points to the last constraint on b seen. Comparing neighbours is enough, because equality
  // carries along the list: two components held at 1.5 agree, while one held at 1.5 and one
  // bounded by 1.2:1.8 are refused.
  const TConstraint* order = nullptr;
  for (const TConstraint& c : all) {
    if (c.name != TConstrained::Order) continue;
    if (order && (order->fixed != c.fixed || order->low != c.low || order->high != c.high))
      throw rtl::Exception("--same=b では成分 " + std::to_string(order->component) + " と成分 " +
                           std::to_string(c.component) + " の b の制約が食い違います");
    order = &c;
  }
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

// Fixes are read before bounds, so a bad fix is reported first. With components at 0 any
// constraint is refused, though same alone is still accepted in general order.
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
    if (*same != "b") throw rtl::Exception("--same の値 '" + *same + "' は使えません (b)");
    constraints.sameOrder = true;
  }
  // Needs the full list and sameOrder, hence after both loops.
  CheckConsistent(constraints, general);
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
  // Exactly one colon is allowed: "300:400" passes, "300" and "300:400:500" do not.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    throw rtl::Exception(Option("fit-range", text) + ": LO:HI の形で指定してください");
  const double low = ReadNumber("fit-range", text, text.substr(0, colon));
  const double high = ReadNumber("fit-range", text, text.substr(colon + 1));
  if (!(low < high))
    throw rtl::Exception(Option("fit-range", text) + ": LO は HI より小さくなければなりません");
  return std::make_pair(low, high);
}

// FloatToStr keeps at most 15 significant digits, unlike NumberText, so the text need not read
// back to the same double: 0.30000000000000004 is written "0.3".
std::string FitRangeText(const std::pair<double, double>& range) {
  return rtl::FloatToStr(range.first) + ":" + rtl::FloatToStr(range.second);
}

}  // namespace pytscsim
