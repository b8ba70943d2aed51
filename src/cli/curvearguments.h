// A measured curve named on the command line, "FILE" or "FILE@RATE" with the rate's unit
// ("curve.txt@2K/min", "curve.txt@0.5K/s"): the file and the heating rate it was recorded at.
// Shared by every option that reads several curves of one sample.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct TCurveArgument {
  std::string path;
  std::optional<std::string> rate;  // the text after the last '@', when there is one
};

// Splits "FILE@RATE" at its last '@'; a text without '@', or one that names an existing file, is
// a file alone.
TCurveArgument SplitCurveArgument(const std::string& text);

// A heating rate with its unit, "2K/min" or "0.5K/s" (a space before the unit allowed), in K/s.
// Throws rtl::Exception naming the option for a rate without a unit, with another unit, or whose
// number the window's conversion cannot read or that is not above zero.
double ReadRate(const std::string& option, const std::string& text);

}  // namespace cli
