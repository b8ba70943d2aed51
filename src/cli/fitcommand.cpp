#include "cli/fitcommand.h"

#include <span>
#include <vector>

#include "data/curvefile.h"
#include "rtl/convert.h"

namespace cli {

bool RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
            char separator, const std::function<void(const std::string&)>& write,
            std::string& notConverged, bool& looksLikeSeveralPeaks) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  const std::string sep(1, separator);
  std::vector<double> fitted;
  fitted.reserve(points.size());
  const kinetics::TExactModel model(fit.trap, fit.model);
  for (const data::TCurvePoint& p : points) fitted.push_back(model.Current(p.T));
  looksLikeSeveralPeaks = kinetics::ResidualsShowMissingPeaks(points, fitted, options.weighting);

  if (output == TFitOutput::Rows) {
    write("T" + sep + "I_data" + sep + "I_fit\n");
    for (std::size_t i = 0; i < points.size(); ++i)
      write(rtl::FloatToStr(points[i].T) + sep + rtl::FloatToStr(points[i].I) + sep +
            rtl::FloatToStr(fitted[i]) + "\n");
  } else {
    std::string text;
    for (const kinetics::TFitParameter& p : fit.parameters)
      text += std::string(p.name) + sep + rtl::FloatToStr(p.value) + sep +
              rtl::FloatToStr(p.stdError) + "\n";
    text += "rms" + sep + rtl::FloatToStr(fit.rms) + "\n";
    text += "points" + sep + std::to_string(fit.points) + "\n";
    text += "iterations" + sep + std::to_string(fit.iterations) + "\n";
    text += "converged" + sep + (fit.Converged() ? "yes" : "no") + "\n";
    write(text);
  }
  if (!fit.Converged()) notConverged = kinetics::NotConvergedMessage(fit.outcome);
  return fit.Converged();
}

namespace {

// A figure, or "-" where it does not apply.
std::string Figure(double value, bool applies) { return applies ? rtl::FloatToStr(value) : "-"; }

std::string ComponentTable(const kinetics::TDeconvolution& fit,
                           const kinetics::TDeconvolutionOptions& options, const std::string& sep) {
  std::string text;
  for (const char* column :
       {"peak", "Tm", "Im", "Et", "Et_err", "Vt", "Vt_err", "b", "b_err", "Nt", "Nt_err", "area"})
    text += (text.empty() ? "" : sep) + column;
  text += "\n";
  const bool general = options.model.order == kinetics::TOrder::General;
  const bool amperes = !options.arbitraryUnits;
  for (std::size_t k = 0; k < fit.components.size(); ++k) {
    const kinetics::TComponent& c = fit.components[k];
    text += std::to_string(k + 1);
    for (const std::string& figure :
         {rtl::FloatToStr(c.Tm), rtl::FloatToStr(c.Im), rtl::FloatToStr(c.Et),
          rtl::FloatToStr(c.EtError), rtl::FloatToStr(c.Vt), rtl::FloatToStr(c.VtError),
          rtl::FloatToStr(c.b), Figure(c.bError, general), Figure(c.Nt, amperes),
          Figure(c.NtError, amperes), rtl::FloatToStr(c.area)})
      text += sep + figure;
    text += "\n";
  }
  return text;
}

std::string Summary(const kinetics::TDeconvolution& fit, const std::string& sep) {
  std::string text = "background" + sep + std::string(kinetics::BackgroundName(fit.background));
  for (const kinetics::TBackgroundParameter& p : fit.backgroundParameters)
    text += sep + p.name + sep + rtl::FloatToStr(p.value) + sep + rtl::FloatToStr(p.error);
  text += "\n";
  text += "FOM" + sep + rtl::FloatToStr(fit.fom) + "\n";
  text += "rms" + sep + rtl::FloatToStr(fit.rms) + "\n";
  text += "points" + sep + std::to_string(fit.points) + "\n";
  text += "iterations" + sep + std::to_string(fit.iterations) + "\n";
  text += "converged" + sep + (fit.Converged() ? "yes" : "no") + "\n";
  return text;
}

void WriteParts(std::span<const data::TCurvePoint> points, const kinetics::TDeconvolution& fit,
                const std::string& sep, const std::function<void(const std::string&)>& write) {
  std::string header = "T" + sep + "I_data" + sep + "I_fit" + sep + "I_background";
  for (std::size_t k = 1; k <= fit.components.size(); ++k) header += sep + "I_" + std::to_string(k);
  write(header + "\n");
  for (const data::TCurvePoint& p : points) {
    const std::vector<double> parts = fit.ComponentCurrents(p.T);
    const double background = fit.BackgroundCurrent(p.T);
    double total = background;
    for (const double I : parts) total += I;
    std::string line = rtl::FloatToStr(p.T) + sep + rtl::FloatToStr(p.I) + sep +
                       rtl::FloatToStr(total) + sep + rtl::FloatToStr(background);
    for (const double I : parts) line += sep + rtl::FloatToStr(I);
    write(line + "\n");
  }
}

}  // namespace

bool RunDeconvolution(const std::string& path, const kinetics::TDeconvolutionOptions& options,
                      TFitOutput output, char separator,
                      const std::function<void(const std::string&)>& write,
                      std::string& notConverged) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TDeconvolution fit = kinetics::Deconvolve(points, options);
  const std::string sep(1, separator);
  if (output == TFitOutput::Rows)
    WriteParts(points, fit, sep, write);
  else
    write(ComponentTable(fit, options, sep) + Summary(fit, sep));
  if (!fit.Converged()) notConverged = kinetics::NotConvergedMessage(fit.outcome);
  return fit.Converged();
}

}  // namespace cli
