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

// Writes a value for a reader, with at most 6 significant digits (rounded to nearest): fixed
// notation for 1E-4 ≤ |value| < 1E6, otherwise d.dddddE±n as FloatToStr writes it ("1.61753E14",
// "1.5E-6"); 0 and the special values as FloatToStr writes them.
std::string FloatToStrShort(double value);
// The same with the given decimal separator (not empty) instead of DecimalSeparator().
std::string FloatToStrShort(double value, const std::string& separator);

// value rounded to digits (≥ 1) significant digits; 0, infinities and NaN as they are.
double RoundSignificant(double value, int digits);

// A measured value with its standard error, as the result dialogs show it: the error rounded to
// two significant digits and the value to the same decimal place, "0.80010 ± 0.00016 eV"; when
// the larger of the two lies outside [1E-4, 1E6), one shared exponent, "(1.0030 ± 0.0050)E8 Hz".
// A value below its error keeps two significant digits of its own, "1.6 ± 2400 eV", so a value
// that is not zero never reads as zeros; one more than four decades below the error's leading
// digit is written apart from it, each in its own form, "2.5E-7 ± 0.50".
// An error of 0 gives the value with 6 significant digits and "± 0", a NaN error the value with 6
// significant digits and "(不定)" after the unit. The sign of the error is ignored; the value
// keeps at most 15 significant digits. An empty unit adds nothing.
std::string ValueWithError(double value, double error, std::string_view unit,
                           const std::string& separator);

// A value known only to within a factor, as the result dialogs show a frequency whose logarithm
// carries the error: both rounded to two significant digits, "1.0E8 ×/÷ 3.5 Hz" (fixed notation
// for leading digits in [1E-4, 1E6)). A factor that is not finite gives the value with 6
// significant digits and "(不定)" after the unit; a value that is not finite, FloatToStr's text.
std::string ValueTimesFactor(double value, double factor, std::string_view unit,
                             const std::string& separator);

}  // namespace rtl
