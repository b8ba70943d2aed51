// A measured curve named on the command line, "FILE" or "FILE@RATE" with the rate's unit
// ("curve.txt@2K/min", "curve.txt@0.5K/s"), read by fittext: here its refusal thrown in
// tscscan's words, for every option that reads several curves of one sample.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct TCurveFile {
  std::string path;
  std::optional<double> beta;  // K/s, when the text gives @RATE
};

// "FILE" or "FILE@RATE" (fittext::ParseRatedFile). Throws rtl::Exception naming the option for a
// rate without a unit, with another unit, whose number cannot be read or is not above zero, and
// rtl::EOverflow for one beyond the double range.
TCurveFile ReadCurveArgument(const std::string& option, const std::string& text);

// A heating rate with its unit, "2K/min" or "0.5K/s", in K/s. Throws as ReadCurveArgument does.
double ReadRate(const std::string& option, const std::string& text);

}  // namespace cli
