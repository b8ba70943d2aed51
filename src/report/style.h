// How a result's text reads: the column separator and the decimal separator, passed to every
// report explicitly, so that tscscan and the window's copies write the same text from one place.
// Never reads rtl's process-wide decimal separator; nothing from Qt.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace report {

struct TTextStyle {
  char column = '\t';         // '\t', or ',' for CSV
  std::string decimal = ".";  // the decimal separator of every number (UTF-8, not empty)
};

// Where streamed lines go, one call per line or block, each ending in '\n'.
using TWrite = std::function<void(const std::string& text)>;

// A number with the style's decimal separator, as rtl::FloatToStr writes it.
std::string Number(double value, const TTextStyle& style);
// The number, or "-" for a figure that cannot be formed.
std::string Number(const std::optional<double>& value, const TTextStyle& style);

// The fields joined by the style's column separator, with a newline after the last.
std::string Line(std::span<const std::string> fields, const TTextStyle& style);
std::string Line(std::initializer_list<std::string> fields, const TTextStyle& style);

}  // namespace report
