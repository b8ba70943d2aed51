// The deconvolution's curves as CSV: the header naming each component by its number, one line per
// point with every digit, and the point as decimal separator whatever the user's setting.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/curvescsv.h"
#include "rtl/convert.h"

namespace {

class DeconvolutionCsv : public ::testing::Test {
protected:
  void TearDown() override { rtl::SetDecimalSeparator("."); }
};

TEST_F(DeconvolutionCsv, HeaderAndRowsWithEveryDigit) {
  // A comma as the user's separator must not reach the file: it would split the columns.
  rtl::SetDecimalSeparator(",");
  const std::vector<data::TCurvePoint> points = {{300, 1.23456789012345e-12}, {301.5, 2e-12}};
  report::TDeconvolutionCurves curves;
  curves.T = {300, 301.5};
  curves.total = {1.2345678901234e-12, 2.5e-12};
  curves.background = {0, 1e-13};
  curves.components = {{0.2e-12, 0.4e-12}, {1.0345678901234e-12, 2e-12}};
  EXPECT_EQ(report::DeconvolutionCsv(points, curves),
            "T,data,fit,background,1,2\n"
            "300,1.23456789012345E-12,1.2345678901234E-12,0,2E-13,1.0345678901234E-12\n"
            "301.5,2E-12,2.5E-12,1E-13,4E-13,2E-12\n");
}

TEST_F(DeconvolutionCsv, OneColumnPerComponentOfAFit) {
  kinetics::TComponent component;
  component.trap = {0.8, 1e10, 2e12, 300, 420, 2, 1};
  kinetics::TDeconvolution fit;
  fit.components = {component, component, component};
  const std::vector<data::TCurvePoint> points = {{300, 0}, {310, 0}, {320, 0}, {330, 0}};
  const std::string csv = report::DeconvolutionCsv(points, fit);
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "T,data,fit,background,1,2,3\n");
  std::size_t lines = 0;
  for (const char c : csv) lines += c == '\n';
  EXPECT_EQ(lines, points.size() + 1);
}

}  // namespace
