/*
 * Separates a curve argument into its file and rate text, and converts such a rate to K/s.
 * Splitting does not check the rate, so a bad one is noticed only when it is handed to ReadRate.
 */
#include "cli/curvearguments.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <string_view>
#include <utility>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace cli {

TCurveArgument SplitCurveArgument(const std::string& text) {
  const std::size_t at = text.rfind('@');
  // A file whose own name holds '@' stays the file it always was.
  std::error_code error;
  // The overload with an error code makes a failed lookup count as no file instead of throwing.
  if (at == std::string::npos || std::filesystem::is_regular_file(text, error))
    return {text, std::nullopt};
  return {text.substr(0, at), text.substr(at + 1)};
}

double ReadRate(const std::string& option, const std::string& text) {
  // The units a heating rate is given in, and what turns each into K/s.
  static constexpr std::array<std::pair<std::string_view, double>, 2> kUnits{{
      {"K/min", 1.0 / 60.0},
      {"K/s", 1.0},
  }};
  const std::string prefix = "--" + option + ": 温度上昇率 '" + text + "' ";
  for (const auto& [unit, factor] : kUnits) {
    if (!std::string_view(text).ends_with(unit)) continue;
    // "2 K/min" leaves "2 ", trimmed to "2", and returns 2/60, about 0.033 K/s.
    std::string number = text.substr(0, text.size() - unit.size());
    while (!number.empty() && number.back() == ' ') number.pop_back();
    double value = 0;
    try {
      value = rtl::StrToFloat(number);
    } catch (const rtl::EConvertError& error) {
      throw rtl::Exception(prefix + "の数値を読めません: " + error.Message());
    }
    // Written as a negation so that NaN is refused too.
    if (!(value > 0) || !std::isfinite(value))
      throw rtl::Exception(prefix + "は 0 より大きい有限の数でなければなりません");
    return value * factor;
  }
  throw rtl::Exception(prefix + "には単位 K/min または K/s が必要です (例: 2K/min)");
}

}  // namespace cli
