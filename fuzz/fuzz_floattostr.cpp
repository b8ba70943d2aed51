// Fuzz target: FloatToStr for any double bit pattern. The text follows the grammar of the number
// texts with at most 15 significant digits, and reads back (StrToFloat) to within half a unit of
// its 15th digit; exactly for values that have 15 significant digits or fewer, unless the
// extended intermediate of the reading lands on a midpoint between two doubles.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the form: [-] then fixed "int[.frac]" or scientific "d[.frac]E[-]exp"; no trailing
// zeros in a fraction, no leading zeros, no "+"; returns the count of significant digits and
// the decimal exponent of the first one (value = d.ddd × 10^exponent).
bool Shape(const std::string& text, int& significant, int& exponent) {
  std::size_t p = text[0] == '-' ? 1 : 0;
  std::string digits;
  const std::size_t intStart = p;
  while (p < text.size() && IsDigit(text[p])) digits += text[p++];
  const int intCount = static_cast<int>(p - intStart);
  if (intCount == 0 || (intCount > 1 && text[intStart] == '0')) return false;
  int fracCount = 0;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && IsDigit(text[p])) digits += text[p++], ++fracCount;
    if (fracCount == 0 || text[p - 1] == '0') return false;
  }
  int written = 0;
  const bool scientific = p < text.size() && text[p] == 'E';
  if (scientific) {
    if (intCount != 1 || text[intStart] == '0') return false;
    ++p;
    const bool negative = p < text.size() && text[p] == '-';
    if (negative) ++p;
    const std::size_t expStart = p;
    while (p < text.size() && IsDigit(text[p])) ++p;
    if (p == expStart || (p - expStart > 1 && text[expStart] == '0')) return false;
    written = std::atoi(text.c_str() + expStart) * (negative ? -1 : 1);
  }
  if (p != text.size()) return false;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;  // zero is written "0" and handled apart
  const std::size_t last = digits.find_last_not_of('0');
  significant = static_cast<int>(last - first + 1);
  exponent = scientific ? written : intCount - 1 - static_cast<int>(first);
  // Fixed notation is used exactly for exponents −4 … 14 of the first digit.
  if (scientific == (exponent >= -4 && exponent <= 14)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  rtl::SetDecimalSeparator(".");
  const std::string text = rtl::FloatToStr(value);

  if (std::isnan(value)) {
    if (text != "NAN") std::abort();
    return 0;
  }
  if (std::isinf(value)) {
    if (text != (value > 0 ? "INF" : "-INF")) std::abort();
    return 0;
  }
  if (value == 0) {
    if (text != "0") std::abort();
    return 0;
  }
  if ((text[0] == '-') != (value < 0)) std::abort();
  int significant = 0;
  int exponent = 0;
  if (!Shape(text, significant, exponent) || significant > 15) std::abort();

  // The shortest text that reads back exactly: a value with at most 15 significant digits.
  char shortest[64];
  const auto result =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
  const std::string_view s(shortest, static_cast<std::size_t>(result.ptr - shortest));
  const std::size_t mantissaDigits = s.substr(0, s.find('e')).size() - (value < 0 ? 1 : 0) -
                                     (s.find('.') != std::string_view::npos ? 1 : 0);

  try {
    const double back = rtl::StrToFloat(text);
    if (mantissaDigits <= 15) {
      // Exact, but for the one rounding the reading itself makes: a text within 2^-65 of the
      // midpoint between two doubles rounds to that midpoint in extended precision first, and the
      // tie then goes to the even neighbour.
      if (back != value) {
        const long double midpoint =
            (static_cast<long double>(back) + static_cast<long double>(value)) / 2;
        const bool neighbours = std::nextafter(value, back) == back;
        if (!neighbours || strtold(text.c_str(), nullptr) != midpoint) std::abort();
      }
    } else {
      // Half a unit of the 15th digit, plus the rounding of the read-back itself to a double.
      const long double unit = std::pow(10.0L, exponent - 14);
      const long double error =
          std::fabs(static_cast<long double>(back) - static_cast<long double>(value));
      const long double ulp = std::fabs(std::nextafter(value, 0.0) - value);
      if (error > unit / 2 + ulp) std::abort();
    }
  } catch (const rtl::EOverflow&) {
    // Only the largest doubles round up to a 15-digit text beyond the double range.
    if (std::fabs(value) < 1.797693134862e308) std::abort();
  }
  return 0;
}
