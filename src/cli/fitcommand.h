// tscscan --fit: reads a measured curve, fits the exact kinetics to it and prints the fitted
// trap or the data beside the fitted curve, as the fit's report writes them.
#pragma once

#include <string>
#include <vector>

#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "report/style.h"

namespace cli {

enum class TFitOutput {
  Parameters,  // the fit's table: its figures with their errors, the closing lines and the
               // fit's quality
  Rows,        // T<TAB>I_data<TAB>I_fit at the data's temperatures (and the parts of a
               // deconvolution)
};

// What a fit has to say beside its output, for stderr and the exit status.
struct TFitVerdict {
  bool converged = true;
  std::string notConverged;           // the message when it did not converge
  std::vector<std::string> warnings;  // the reasons to distrust the fit, in the user's words
  // The residuals of a one-peak fit run in long waves: the curve looks like several peaks.
  bool residualWaves = false;
};

// Reads the curve at path, fits it and hands the output text to write; with correlations the
// table is followed by its parameters' correlation table. Throws rtl::Exception for a file that
// cannot be read, a curve that cannot be fitted and inputs the physics refuses.
TFitVerdict RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
                   bool correlations, const report::TTextStyle& style, const report::TWrite& write);

// The deconvolution of the curve at path: with TFitOutput::Parameters the deconvolution's table
// (one line per component, the background, FOM, the closing lines and the quality), with Rows
// T, I_data, I_fit, I_background and each component's current at every point. Returns and throws
// as RunFit does.
TFitVerdict RunDeconvolution(const std::string& path,
                             const kinetics::TDeconvolutionOptions& options, TFitOutput output,
                             bool correlations, const report::TTextStyle& style,
                             const report::TWrite& write);

}  // namespace cli
