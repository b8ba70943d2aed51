// Fuzz target: StrToFloat on any bytes. It returns or raises EConvertError / EOverflow, never
// anything else; it accepts exactly the texts an independent recogniser accepts; and an accepted
// text is worth the value strtold gives the same digits, rounded to double.
#include <locale.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

// The grammar, written apart from the converter as a plain left-to-right reading: spaces, sign,
// digits, separator, digits, exponent letter, sign, digits, spaces; at least one digit or the
// separator before the exponent; exponent digits that follow a prefix worth 500 or more are left
// over and spoil the text. On success `normal` holds the number in the C form strtold reads.
bool Recognise(std::string_view text, std::string_view separator, std::string& normal) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  const std::string_view body = text.substr(begin, end - begin);

  std::size_t p = 0;
  const auto digitsFrom = [&](std::size_t start) {
    while (p < body.size() && isDigit(body[p])) ++p;
    return std::string(body.substr(start, p - start));
  };
  std::string sign;
  if (p < body.size() && (body[p] == '+' || body[p] == '-')) sign = body[p++];
  const std::string integer = digitsFrom(p);
  bool hasSeparator = false;
  std::string fraction;
  if (body.substr(p, separator.size()) == separator) {
    hasSeparator = true;
    p += separator.size();
    fraction = digitsFrom(p);
  }
  if (integer.empty() && !hasSeparator) return false;
  std::string exponentSign;
  std::string exponent;
  if (p < body.size() && (body[p] == 'e' || body[p] == 'E')) {
    ++p;
    if (p < body.size() && (body[p] == '+' || body[p] == '-')) exponentSign = body[p++];
    exponent = digitsFrom(p);
  }
  if (p != body.size()) return false;
  long prefix = 0;  // the exponent without its last digit, saturated
  for (std::size_t k = 0; k + 1 < exponent.size(); ++k)
    prefix = std::min(prefix * 10 + (exponent[k] - '0'), 100000L);
  if (prefix >= 500) return false;

  normal = sign + (integer.empty() ? "0" : integer) + "." + fraction + "e" + exponentSign +
           (exponent.empty() ? "0" : exponent);
  return true;
}

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the decimal separator; the rest is the text.
  static const char* const separators[] = {".", ",", "\xD9\xAB"};
  const std::string_view separator = separators[data[0] % 3];
  rtl::SetDecimalSeparator(std::string(separator));
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string normal;
  const bool grammatical = Recognise(text, separator, normal);
  long double expected = 0;
  if (grammatical) expected = strtold_l(normal.c_str(), nullptr, CLocale());

  try {
    const double value = rtl::StrToFloat(text);
    const double rounded = static_cast<double>(expected);
    // Accepted: a number inside the double range, worth exactly the strtold digits rounded.
    if (!grammatical || std::isinf(expected) || std::isinf(rounded)) std::abort();
    if (std::signbit(value) != std::signbit(rounded) || value != rounded) std::abort();
  } catch (const rtl::EConvertError& error) {
    // Refused as no number: outside the grammar, or beyond even the extended range.
    if (grammatical && !std::isinf(expected)) std::abort();
    if (error.Message() != "'" + std::string(text) + "' は浮動小数点数ではありません") std::abort();
  } catch (const rtl::EOverflow&) {
    // A number of the extended range that no double holds.
    if (!grammatical || std::isinf(expected) || !std::isinf(static_cast<double>(expected)))
      std::abort();
  }
  return 0;
}
