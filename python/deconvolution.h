// The deconvolution as Python sees it: the engine's result with the curve and the options it
// came from, so that its table, its curves and its correlations come from the same report code
// tscscan prints with. No fitting here.
#pragma once

#include <vector>

#include <pybind11/pybind11.h>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"

namespace pytscsim {

namespace py = pybind11;

// One finished deconvolution.
struct TPyDeconvolution {
  std::vector<data::TCurvePoint> points;
  kinetics::TDeconvolutionOptions options;
  kinetics::TDeconvolution fit;
};

// Adds the class Deconvolution and the function deconvolve to the module.
void BindDeconvolution(py::module_& module);

}  // namespace pytscsim
