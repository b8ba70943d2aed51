#include "rtl/convert.h"

#include <langinfo.h>
#include <locale.h>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <utility>
#include <cmath>
#include <cstdlib>

#include "rtl/exceptions.h"
#include "rtl/extended.h"

namespace rtl {

namespace {

std::string& Separator() {
  static std::string separator = ".";
  return separator;
}

// The "C" locale, so that strtold reads "." whatever locale the process has set.
locale_t CLocale() {
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kLocale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NotANumber(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' は浮動小数点数ではありません");
}

// The exponent stops being read once its value reaches this; later digits make the text fail.
constexpr int kExponentReadLimit = 500;

// The significant digits of FloatToStrShort.
constexpr int kShortDigits = 6;

// Significant digits (no trailing zeros) of a value 0.d1d2… × 10^e as the Delphi general format
// writes them with the given precision: fixed notation for 10^-4 ≤ |value| < 10^precision,
// otherwise d.ddd followed by "E" and the exponent, with no "+" and no leading zeros.
std::string Layout(bool negative, const std::string& digits, int e, int precision,
                   const std::string& separator) {
  std::string text = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  if (e >= -3 && e <= precision) {
    if (e <= 0) {
      text += "0" + separator + std::string(static_cast<std::size_t>(-e), '0') + digits;
    } else {
      text += digits.substr(0, static_cast<std::size_t>(std::min(e, count)));
      if (e > count) text += std::string(static_cast<std::size_t>(e - count), '0');
      if (count > e) text += separator + digits.substr(static_cast<std::size_t>(e));
    }
  } else {
    text += digits.substr(0, 1);
    if (count > 1) text += separator + digits.substr(1);
    // Two appends, not "E" + std::to_string(…): GCC 12 at -O3 reports a false -Wrestrict there.
    text += 'E';
    text += std::to_string(e - 1);
  }
  return text;
}

// The digits of |value| (finite, not zero) rounded to nearest at `digits` significant digits,
// trailing zeros dropped, and the exponent e of value = 0.d1d2… × 10^e.
std::pair<std::string, int> ShortDigits(double value, int digits) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, digits - 1);
  const std::string_view written(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string kept;
  std::size_t pos = 0;
  for (; pos < written.size() && written[pos] != 'e'; ++pos)
    if (IsDigit(written[pos])) kept += written[pos];
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  return {kept, std::atoi(std::string(written.substr(pos + 1)).c_str()) + 1};
}

}  // namespace

const std::string& DecimalSeparator() { return Separator(); }

void SetDecimalSeparator(std::string separator) {
  Separator() = separator.empty() ? std::string(".") : std::move(separator);
}

std::string LocaleDecimalSeparator() {
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr))
    user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  std::string separator = (radix != nullptr && *radix != '\0') ? radix : ".";
  freelocale(user);
  return separator;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, DecimalSeparator()); }

double StrToFloat(std::string_view text, const std::string& separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;

  // Rebuild the number in the C form that strtold reads exactly: sign, digits, ".", digits, "e".
  std::string normal;
  if (i < n && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  bool anyMantissa = false;
  std::string integerDigits;
  while (i < n && IsDigit(text[i])) integerDigits += text[i++];
  anyMantissa = !integerDigits.empty();
  std::string fractionDigits;
  if (text.substr(i, separator.size()) == separator) {
    i += separator.size();
    anyMantissa = true;
    while (i < n && IsDigit(text[i])) fractionDigits += text[i++];
  }
  if (!anyMantissa) NotANumber(text);
  normal += integerDigits.empty() ? "0" : integerDigits;
  if (!fractionDigits.empty()) normal += "." + fractionDigits;

  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    int exponent = 0;
    while (i < n && IsDigit(text[i])) {
      exponent = exponent * 10 + (text[i++] - '0');
      if (exponent >= kExponentReadLimit) break;
    }
    normal += negativeExponent ? "e-" : "e";
    normal += std::to_string(exponent);
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotANumber(text);

  // The value in extended precision, correctly rounded; beyond the extended range the text fails,
  // below it the value is 0 (or an extended denormal, which becomes 0 as a double anyway).
  errno = 0;
  const TExtended value = strtold_l(normal.c_str(), nullptr, CLocale());
  if (std::isinf(value)) NotANumber(text);
  return Store(value);
}

std::string FloatToStr(double value) { return FloatToStr(value, DecimalSeparator()); }

std::string FloatToStr(double value, const std::string& separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // 18 significant digits, rounded to nearest from the exact binary value.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 17);
  const std::string_view written(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string digits;  // d1 d2 … d18
  std::size_t pos = 0;
  for (; pos < written.size() && written[pos] != 'e'; ++pos)
    if (IsDigit(written[pos])) digits += written[pos];
  int exponent10 =
      std::atoi(std::string(written.substr(pos + 1)).c_str());  // value = d1.d2… × 10^exponent10

  // Then half up to 15 digits: a 16th digit of 5 or more carries into the 15th.
  const bool roundUp = digits[15] >= '5';
  digits.resize(15);
  if (roundUp) {
    int k = 14;
    while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9')
      digits[static_cast<std::size_t>(k--)] = '0';
    if (k >= 0) {
      ++digits[static_cast<std::size_t>(k)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent10;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  return Layout(value < 0, digits, exponent10 + 1, 15, separator);
}

std::string FloatToStrShort(double value) { return FloatToStrShort(value, DecimalSeparator()); }

std::string FloatToStrShort(double value, const std::string& separator) {
  if (!std::isfinite(value) || value == 0) return FloatToStr(value, separator);
  // Rounded once, from the exact binary value: 6 digits of the 15-digit text could round twice.
  const auto [digits, e] = ShortDigits(value, kShortDigits);
  return Layout(value < 0, digits, e, kShortDigits, separator);
}

double RoundSignificant(double value, int digits) {
  if (!std::isfinite(value) || value == 0) return value;
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // 10^(digits − 1 − exponent) reaches 10^329 for the smallest denormal: beyond the double range,
  // inside the extended one.
  const long double scale = std::pow(10.0L, digits - 1 - exponent);
  return static_cast<double>(std::round(static_cast<long double>(value) * scale) / scale);
}

namespace {

// The decimal digits of units with the separator before the last decimals of them (none for
// decimals ≤ 0), zeros added in front as needed: (5, 3) gives "0.005".
std::string PlaceSeparator(unsigned long long units, int decimals, const std::string& separator) {
  std::string digits = std::to_string(units);
  if (decimals <= 0) return digits;
  const auto count = static_cast<std::size_t>(decimals);
  if (digits.size() <= count) digits.insert(0, count + 1 - digits.size(), '0');
  digits.insert(digits.size() - count, separator);
  return digits;
}

// A magnitude rounded to two significant digits: the digits (10 to 99) and the place of the last
// (10^place), in extended precision so that the scaling does not move it across a rounding
// boundary.
struct TTwoDigits {
  unsigned long long digits;
  int place;
};
TTwoDigits TwoDigits(double magnitude) {
  int place = static_cast<int>(std::floor(std::log10(magnitude))) - 1;
  long double units = std::round(magnitude * std::pow(10.0L, -place));
  if (units >= 100) {  // 0.000996 rounds up to 0.0010: one digit fewer behind the point
    ++place;
    units = std::round(magnitude * std::pow(10.0L, -place));
  }
  return {static_cast<unsigned long long>(units), place};
}

// The exponent of the leading digit of digits × 10^place.
int Lead(unsigned long long digits, int place) {
  return static_cast<int>(std::to_string(digits).size()) - 1 + place;
}

// Whether a number whose leading digit has this exponent is written without one.
bool Fixed(int lead) { return lead >= -4 && lead <= 5; }

// digits × 10^place written alone: fixed inside the fixed range, else d.d…E±n.
std::string Alone(unsigned long long digits, int place, const std::string& separator) {
  const int lead = Lead(digits, place);
  if (Fixed(lead))
    return PlaceSeparator(digits, -place, separator) +
           std::string(static_cast<std::size_t>(std::max(place, 0)), '0');
  std::string text = PlaceSeparator(digits, lead - place, separator);
  text += 'E';
  text += std::to_string(lead);
  return text;
}

}  // namespace

std::string ValueWithError(double value, double error, std::string_view unit,
                           const std::string& separator) {
  std::string unitText;
  if (!unit.empty()) {
    unitText = " ";
    unitText += unit;
  }
  error = std::fabs(error);
  if (!std::isfinite(value)) return FloatToStr(value, separator) + unitText;
  if (!std::isfinite(error))
    return FloatToStr(RoundSignificant(value, 6), separator) + unitText + " (不定)";
  if (error == 0) return FloatToStr(RoundSignificant(value, 6), separator) + " ± 0" + unitText;

  // The place of the error's second significant digit (10^place), and never a place finer than
  // the value's fifteenth digit, the last a double holds.
  const TTwoDigits rounded = TwoDigits(error);
  int place = rounded.place;
  if (value != 0)
    place = std::max(place, static_cast<int>(std::floor(std::log10(std::fabs(value)))) - 14);
  // Both counted in units of 10^place. Below 10^16 they fit the integer.
  const long double scale = std::pow(10.0L, -place);
  const auto errorDigits = static_cast<unsigned long long>(std::round(error * scale));
  auto valueDigits = static_cast<unsigned long long>(std::round(std::fabs(value) * scale));
  const std::string sign = value < 0 ? "-" : "";
  // The exponent of the leading digit of the larger of the two.
  const int lead = Lead(std::max(valueDigits, errorDigits), place);

  // A value below its error keeps two significant digits of its own: rounded to the error's place
  // it would lose its size or read as zero.
  int valuePlace = place;
  if (value != 0 && valueDigits < 10) {
    const TTwoDigits own = TwoDigits(std::fabs(value));
    valueDigits = own.digits;
    valuePlace = own.place;
    // Four decades below the error the shared layout would need a run of zeros: each alone.
    if (Lead(valueDigits, valuePlace) < lead - 4)
      return sign + Alone(valueDigits, valuePlace, separator) + " ± " +
             Alone(errorDigits, place, separator) + unitText;
  }
  const std::string valueSign = valueDigits != 0 ? sign : "";

  if (Fixed(lead)) {
    const auto zeros = [](int at) {
      return std::string(static_cast<std::size_t>(std::max(at, 0)), '0');
    };
    return valueSign + PlaceSeparator(valueDigits, -valuePlace, separator) + zeros(valuePlace) +
           " ± " + PlaceSeparator(errorDigits, -place, separator) + zeros(place) + unitText;
  }
  std::string text = "(" + valueSign;
  text += PlaceSeparator(valueDigits, lead - valuePlace, separator);
  text += " ± ";
  text += PlaceSeparator(errorDigits, lead - place, separator);
  text += ")E";
  text += std::to_string(lead);
  return text + unitText;
}

std::string ValueTimesFactor(double value, double factor, std::string_view unit,
                             const std::string& separator) {
  std::string unitText;
  if (!unit.empty()) {
    unitText = " ";
    unitText += unit;
  }
  if (!std::isfinite(value)) return FloatToStr(value, separator) + unitText;
  if (!std::isfinite(factor) || factor <= 0)
    return FloatToStr(RoundSignificant(value, 6), separator) + unitText + " (不定)";
  std::string text;
  if (value == 0) {
    text = "0";
  } else {
    const TTwoDigits rounded = TwoDigits(std::fabs(value));
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "literal" + string.
    if (value < 0) text = "-";
    text += Alone(rounded.digits, rounded.place, separator);
  }
  const TTwoDigits spread = TwoDigits(factor);
  return text + " ×/÷ " + Alone(spread.digits, spread.place, separator) + unitText;
}

}  // namespace rtl
