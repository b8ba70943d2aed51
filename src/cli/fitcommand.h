// tscscan --fit: reads a measured curve, fits the exact kinetics to it and prints the fitted
// trap or the data beside the fitted curve, as the fit's report writes them.
#pragma once

#include <string>

#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "report/style.h"

namespace cli {

enum class TFitOutput {
  Parameters,  // name<TAB>value<TAB>stderr for Et, Vt, Nt (b), then rms, points, iterations,
               // converged
  Rows,        // T<TAB>I_data<TAB>I_fit at the data's temperatures (and the parts of a
               // deconvolution)
};

// Reads the curve at path, fits it and hands the output text to write. Returns whether the fit
// converged; when it did not, notConverged gets the message for stderr. Throws rtl::Exception
// for a file that cannot be read, a curve that cannot be fitted and inputs the physics refuses.
// A one-peak fit whose residuals show more peaks than one also sets looksLikeSeveralPeaks.
bool RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
            const report::TTextStyle& style, const report::TWrite& write, std::string& notConverged,
            bool& looksLikeSeveralPeaks);

// The deconvolution of the curve at path: with TFitOutput::Parameters one line per component
// (peak, Tm, Im, Et, Et_err, Vt, Vt_err, b, b_err, Nt, Nt_err, area; "-" where a figure does not
// apply), the background's model and parameters, FOM, rms, points, iterations, converged; with
// Rows T, I_data, I_fit, I_background and each component's current at every point. Returns and
// throws as RunFit does.
bool RunDeconvolution(const std::string& path, const kinetics::TDeconvolutionOptions& options,
                      TFitOutput output, const report::TTextStyle& style,
                      const report::TWrite& write, std::string& notConverged);

}  // namespace cli
