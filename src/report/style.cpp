/*
 * Formats numbers through rtl::FloatToStr and joins finished fields into lines, adding no quotes,
 * so a field that may contain the column separator must arrive already quoted.
 */
#include "report/style.h"

#include "rtl/convert.h"

namespace report {

std::string Number(double value, const TTextStyle& style) {
  return rtl::FloatToStr(value, style.decimal);
}

std::string Number(const std::optional<double>& value, const TTextStyle& style) {
  return value ? Number(*value, style) : std::string("-");
}

std::string Line(std::span<const std::string> fields, const TTextStyle& style) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) line += style.column;
    line += fields[k];
  }
  line += '\n';
  return line;
}

std::string Line(std::initializer_list<std::string> fields, const TTextStyle& style) {
  // The span only views the list's array, which outlives this call.
  return Line(std::span(fields.begin(), fields.size()), style);
}

}  // namespace report
