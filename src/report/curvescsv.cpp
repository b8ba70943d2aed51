/*
 * Writes a measured curve beside its fit as CSV text; the overload taking a deconvolution
 * evaluates it at the same points first, which gives the index match the other one relies on.
 */
#include "report/curvescsv.h"

#include <vector>

#include "report/style.h"

namespace report {

std::string DeconvolutionCsv(std::span<const data::TCurvePoint> points,
                             const TDeconvolutionCurves& curves) {
  const TTextStyle csv{',', "."};
  std::vector<std::string> header = {"T", "data", "fit", "background"};
  for (std::size_t k = 1; k <= curves.components.size(); ++k) header.push_back(std::to_string(k));
  std::string text = Line(header, csv);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // at() throws std::out_of_range when a curve has fewer values than there are points, so a
    // mismatch ends the export instead of reading past the end.
    std::vector<std::string> fields = {Number(points[i].T, csv), Number(points[i].I, csv),
                                       Number(curves.total.at(i), csv),
                                       Number(curves.background.at(i), csv)};
    for (const std::vector<double>& component : curves.components)
      fields.push_back(Number(component.at(i), csv));
    text += Line(fields, csv);
  }
  return text;
}

std::string DeconvolutionCsv(std::span<const data::TCurvePoint> points,
                             const kinetics::TDeconvolution& fit) {
  return DeconvolutionCsv(points, DeconvolutionCurves(fit, points));
}

}  // namespace report
