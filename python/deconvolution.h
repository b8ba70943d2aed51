// The deconvolution as Python sees it: the engine's result with the curve and the options it
// came from, so that its table, its curves and its correlations come from the same report code
// tscscan prints with. No fitting here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "constraints.h"
#include "convert.h"
#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "report/fitfields.h"
#include "report/style.h"

namespace pytscsim {

namespace py = pybind11;

// One finished deconvolution, with the range its points were cut to and how many of how many
// points that kept.
struct TPyDeconvolution {
  std::vector<data::TCurvePoint> points;
  kinetics::TDeconvolutionOptions options;
  kinetics::TDeconvolution fit;
  TFitRange range;
  std::size_t kept = 0, all = 0;
};

// The keyword arguments of deconvolve, as tscscan's --fit options set them.
struct TDeconvolveArguments {
  py::object peaks;
  std::optional<std::vector<double>> peakAt;
  std::string model, background, weights, units;
  double beta = 0, s = 0, b = 0;
  std::optional<double> N;
  py::object fix, bounds;
  std::optional<std::string> same;
  py::object fitRange;
};

// The engine's options of deconvolve's arguments. Throws rtl::Exception for what it refuses.
kinetics::TDeconvolutionOptions OptionsOf(const TDeconvolveArguments& arguments);
// The constraints of fix, bounds and same for the fit options describe. Throws rtl::Exception
// with tscscan's message.
kinetics::TConstraints ConstraintsOf(const TDeconvolveArguments& arguments,
                                     const kinetics::TDeconvolutionOptions& options);
// The points within range (all without one); name, when not empty, starts the message. Throws
// rtl::Exception when fewer than a curve's least points remain.
std::vector<data::TCurvePoint> CutToRange(std::vector<data::TCurvePoint> points,
                                          const TFitRange& range, const std::string& name);
// The line tscscan prints after a fit's table for --fit-range; empty without a range.
std::string RangeLine(const TFitRange& range, std::size_t kept, std::size_t all,
                      const report::TTextStyle& style);

// Fits one curve without the lock (Ctrl-C stops it), cut to setup.range, with setup.options
// and the constraints (the constrained fit of one curve when there are any); name, when not
// empty, starts a refusal of the range. Throws rtl::Exception as the engine refuses.
TPyDeconvolution DeconvolveCurve(std::vector<data::TCurvePoint> points, const std::string& name,
                                 TPyDeconvolution setup, const kinetics::TConstraints& constraints);

// A value of report's field tables as Python gives it: float, int, bool, str, a list of str, or
// the noise model's dict of model, a, b and c.
py::object PythonOf(const report::TFieldValue& value);
// One dict per component keyed by the fields' Python names: None where a figure does not apply,
// NaN for the error of a held parameter; with listHeld, "fixed" lists the held parameters.
py::list ComponentDicts(std::span<const kinetics::TComponent> components,
                        std::span<const report::TComponentField> fields,
                        const kinetics::TDeconvolutionOptions& options, bool listHeld);
// One dict per component as Deconvolution.components gives them.
py::list ComponentDicts(std::span<const kinetics::TComponent> components,
                        const kinetics::TDeconvolutionOptions& options);
// Dicts of name, value and error.
py::list BackgroundDicts(std::span<const kinetics::TBackgroundParameter> parameters);
// The quality dict with the fit's FOM, in the order of report::kPythonQualityKeys.
py::dict QualityDict(const report::TFitSummary& summary);
// The n x n matrix (correlations or covariance) of n parameters, given row by row.
py::array_t<double> CorrelationMatrix(std::span<const std::string> names,
                                      std::span<const double> correlations);
// The fitted currents at T, or at the points' temperatures without T, as curves() returns them.
py::dict CurvesDict(const kinetics::TDeconvolution& fit, std::span<const data::TCurvePoint> points,
                    const std::optional<TDoubles>& T);
// Tabs, or commas with csv; numbers with a decimal point.
report::TTextStyle Style(bool csv);

// Adds the class Deconvolution and the function deconvolve to the module.
void BindDeconvolution(py::module_& module);
// Adds the class JointDeconvolution and deconvolve's form for a list of curves.
void BindJointDeconvolution(py::module_& module);

}  // namespace pytscsim
