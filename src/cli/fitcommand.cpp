#include "cli/fitcommand.h"

#include <vector>

#include "data/curvefile.h"
#include "rtl/convert.h"

namespace cli {

bool RunFit(const std::string& path, const kinetics::TFitOptions& options, TFitOutput output,
            char separator, const std::function<void(const std::string&)>& write,
            std::string& notConverged) {
  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(path);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, options);
  const std::string sep(1, separator);

  if (output == TFitOutput::Rows) {
    const kinetics::TExactModel model(fit.trap, fit.model);
    write("T" + sep + "I_data" + sep + "I_fit\n");
    for (const data::TCurvePoint& p : points)
      write(rtl::FloatToStr(p.T) + sep + rtl::FloatToStr(p.I) + sep +
            rtl::FloatToStr(model.Current(p.T)) + "\n");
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

}  // namespace cli
