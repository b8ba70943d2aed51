// tscscan --fit: reads a measured curve, fits the exact kinetics to it and prints the fitted
// trap or the data beside the fitted curve. Every number through rtl::FloatToStr.
#pragma once

#include <functional>
#include <string>

#include "kinetics/fit.h"

namespace cli {

enum class TFitOutput {
  Parameters,  // name<TAB>value<TAB>stderr for Et, Vt, Nt (b), then rms, points, iterations,
                // converged
  Rows,        // T<TAB>I_data<TAB>I_fit at the data's temperatures
};

// Reads the curve at path, fits it and hands the output text to write. Returns whether the fit
// converged; when it did not, notConverged gets the message for stderr. Throws rtl::Exception
// for a file that cannot be read, a curve that cannot be fitted and inputs the physics refuses.
bool RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
            char separator, const std::function<void(const std::string&)>& write,
            std::string& notConverged);

}  // namespace cli
