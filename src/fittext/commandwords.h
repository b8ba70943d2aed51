// tscscan's words for a refused --fix, --bounds, --same, --fit-range or FILE@RATE. The Python
// module says the same for its fix, bounds, same and fit_range, naming the option a user can copy
// to tscscan, so the words live here once. Qt-free, like the reading they word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fittext/fittext.h"

namespace fittext {

// Throws rtl::EOverflow for an Overflow fault (a number beyond the double range travels as the
// conversion's own exception, never as a refusal of the option); returns otherwise.
void RaiseOverflow(const TError& error);

// "--OPTION=VALUE: …" for ParseConstraint's fault on VALUE, OPTION "fix" (fixed) or "bounds", in
// a fit of `components` components.
std::string ConstraintRefusal(std::string_view option, std::string_view value, bool fixed,
                              std::size_t components, const TError& error);

// "--fit-range=VALUE: …" for ParseRange's fault on VALUE.
std::string RangeRefusal(std::string_view value, const TError& error);

// "--same の値 'VALUE' は使えません (b)" for ParseSame's fault.
std::string SameRefusal(const TError& error);

// "--OPTION: 温度上昇率 'RATE' …" for ParseRate's (or ParseRatedFile's) fault.
std::string RateRefusal(std::string_view option, const TError& error);

// The refusal of constraints that cannot stand together, naming --fix, --bounds and --model.
std::string ClashRefusal(const TClash& clash);

}  // namespace fittext
