// Text/number conversions for every number the user types or sees, with the decimal separator
// as explicit state. Independent of the C locale: the same texts on every machine.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The decimal separator both conversions use (UTF-8, default ".").
const std::string& DecimalSeparator();
// Sets the decimal separator; an empty text restores ".".
void SetDecimalSeparator(std::string separator);
// The decimal separator of the user's locale settings (LC_ALL / LC_NUMERIC / LANG), "." when none.
std::string LocaleDecimalSeparator();

// Reads a number text: spaces around it, sign, digits, separator, exponent; the value formed in
// 80-bit extended precision, then rounded to a double.
// Throws EConvertError ("'text' は浮動小数点数ではありません") for a text that is not a number or
// lies beyond the extended range, EOverflow for a value beyond the double range.
double StrToFloat(std::string_view text);
// The same with the given decimal separator (not empty) instead of DecimalSeparator().
double StrToFloat(std::string_view text, const std::string& separator);

// Writes a value with at most 15 significant digits: fixed notation for moderate exponents,
// otherwise d.dddE±n; "0", "INF", "-INF", "NAN" for the special values.
std::string FloatToStr(double value);
// The same with the given decimal separator (not empty) instead of DecimalSeparator().
std::string FloatToStr(double value, const std::string& separator);

}  // namespace rtl
