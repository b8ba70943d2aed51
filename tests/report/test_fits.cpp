// The fits' reports: the deconvolution's table with its columns and "-" rules, the decimal
// separator of the style (never rtl's process-wide one), curves whose total is the sum of the
// parts, and the one-peak fit's table and rows. The results are built by hand so that every
// digit of the expected text is known.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/kinetics.h"
#include "report/fits.h"
#include "rtl/convert.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const report::TTextStyle kTabs{'\t', "."};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// Two first-order components on a linear background, as Deconvolve would give them over
// 300–420 K; the errors of b are NaN as for a first-order fit.
kinetics::TDeconvolution TwoComponents() {
  kinetics::TDeconvolution fit;
  kinetics::TComponent low;
  low.Tm = 350.5;
  low.Im = 1.5e-10;
  low.Et = 0.8;
  low.EtError = 0.01;
  low.Vt = 1e10;
  low.VtError = 2e8;
  low.b = 1;
  low.bError = kNaN;
  low.Nt = 2e12;
  low.NtError = 1e11;
  low.area = 3.25;
  low.trap = {0.8, 1e10, 2e12, 300, 420, 2, 1};
  kinetics::TComponent high = low;
  high.Tm = 390;
  high.Et = 1;
  high.trap = {1, 1e12, 1e12, 300, 420, 2, 1};
  fit.components = {low, high};
  fit.background = kinetics::TBackground::Linear;
  fit.backgroundParameters = {{"c0", 2e-13, 1e-14}, {"c1", 0.5, 0.25}};
  fit.fom = 1.75;
  fit.rms = 0.125;
  fit.points = 121;
  fit.iterations = 17;
  return fit;
}

kinetics::TDeconvolutionOptions Options(kinetics::TOrder order, bool arbitraryUnits) {
  kinetics::TDeconvolutionOptions options;
  options.model.order = order;
  options.arbitraryUnits = arbitraryUnits;
  return options;
}

TEST(DeconvolutionTable, EveryLineAsTscscanPrintsIt) {
  const std::string table =
      report::DeconvolutionTable(TwoComponents(), Options(kinetics::TOrder::First, false), kTabs);
  EXPECT_EQ(table,
            "peak\tTm\tIm\tEt\tEt_err\tVt\tVt_err\tb\tb_err\tNt\tNt_err\tarea\n"
            "1\t350.5\t1.5E-10\t0.8\t0.01\t10000000000\t200000000\t1\t-\t2000000000000\t"
            "100000000000\t3.25\n"
            "2\t390\t1.5E-10\t1\t0.01\t10000000000\t200000000\t1\t-\t2000000000000\t"
            "100000000000\t3.25\n"
            "background\tlinear\tc0\t2E-13\t1E-14\tc1\t0.5\t0.25\n"
            "FOM\t1.75\n"
            "rms\t0.125\n"
            "points\t121\n"
            "iterations\t17\n"
            "converged\tyes\n");
}

// b_err applies to the general order only, Nt and its error to currents in amperes only; every
// other column is always a number, and every component line has all twelve columns.
TEST(DeconvolutionTable, DashesWhereAFigureDoesNotApply) {
  const struct {
    const char* name;
    kinetics::TOrder order;
    bool arbitraryUnits;
    double bError;
    double Nt;
    const char* bErrorText;
    const char* NtText;
    const char* NtErrorText;
  } cases[] = {
      {"first order in amperes", kinetics::TOrder::First, false, kNaN, 2e12, "-", "2000000000000",
       "100000000000"},
      {"second order in amperes", kinetics::TOrder::Second, false, kNaN, 2e12, "-", "2000000000000",
       "100000000000"},
      {"general order has b's error", kinetics::TOrder::General, false, 0.05, 2e12, "0.05",
       "2000000000000", "100000000000"},
      {"arbitrary units have no Nt", kinetics::TOrder::First, true, kNaN, kNaN, "-", "-", "-"},
      {"general order in arbitrary units", kinetics::TOrder::General, true, 0.05, kNaN, "0.05", "-",
       "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::TDeconvolution fit = TwoComponents();
    for (kinetics::TComponent& component : fit.components) {
      component.bError = c.bError;
      component.Nt = c.Nt;
    }
    const std::vector<std::string> lines =
        Split(report::DeconvolutionTable(fit, Options(c.order, c.arbitraryUnits), kTabs), '\n');
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t k = 1; k <= 2; ++k) {
      const std::vector<std::string> fields = Split(lines[k], '\t');
      ASSERT_EQ(fields.size(), 12u);
      EXPECT_EQ(fields[0], std::to_string(k));
      EXPECT_EQ(fields[8], c.bErrorText);
      EXPECT_EQ(fields[9], c.NtText);
      EXPECT_EQ(fields[10], c.NtErrorText);
      EXPECT_EQ(fields[11], "3.25");
    }
  }
}

// The window copies with the user's decimal comma while tscscan keeps its point: the style says
// which, whatever rtl's process-wide separator is at the time.
TEST(DeconvolutionTable, StyleGivesTheSeparators) {
  kinetics::TDeconvolution fit = TwoComponents();
  fit.components.resize(1);
  fit.background = kinetics::TBackground::None;
  fit.backgroundParameters.clear();
  fit.outcome = kinetics::TFitOutcome::EvaluationBudgetUsed;
  const kinetics::TDeconvolutionOptions options = Options(kinetics::TOrder::First, false);
  const struct {
    const char* name;
    const char* processSeparator;
    char column;
    const char* decimal;
    const char* firstComponent;
    const char* closing;
  } cases[] = {
      {"decimal comma in tab-separated columns",
       ".",
       '\t',
       ",",
       "1\t350,5\t1,5E-10\t0,8\t0,01\t10000000000\t200000000\t1\t-\t2000000000000\t"
       "100000000000\t3,25",
       "background\tnone\nFOM\t1,75\nrms\t0,125\npoints\t121\niterations\t17\nconverged\tno\n"},
      {"csv with a point although the process uses a comma",
       ",",
       ',',
       ".",
       "1,350.5,1.5E-10,0.8,0.01,10000000000,200000000,1,-,2000000000000,100000000000,3.25",
       "background,none\nFOM,1.75\nrms,0.125\npoints,121\niterations,17\nconverged,no\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::SetDecimalSeparator(c.processSeparator);
    const std::string table = report::DeconvolutionTable(fit, options, {c.column, c.decimal});
    rtl::SetDecimalSeparator(".");
    const std::vector<std::string> lines = Split(table, '\n');
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], c.firstComponent);
    EXPECT_EQ(table.substr(table.find("background")), c.closing);
  }
}

// Each curve is its component's exact current, the background its model, and the total the
// background plus each component in order, bit for bit; the rows print the same total beside
// the data, one write per line.
TEST(DeconvolutionCurves, TotalIsTheSumOfTheParts) {
  const kinetics::TDeconvolution fit = TwoComponents();
  const std::vector<data::TCurvePoint> points = {{300, 1e-13}, {350.5, 2e-10}, {419.25, 3e-11}};
  const report::TDeconvolutionCurves curves = report::DeconvolutionCurves(fit, points);
  ASSERT_EQ(curves.T, report::Temperatures(points));
  ASSERT_EQ(curves.components.size(), 2u);
  std::vector<std::string> written;
  report::WriteDeconvolutionRows(points, fit, kTabs,
                                 [&](const std::string& line) { written.push_back(line); });
  ASSERT_EQ(written.size(), points.size() + 1);
  EXPECT_EQ(written[0], "T\tI_data\tI_fit\tI_background\tI_1\tI_2\n");
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const double T = points[i].T;
    const double low = kinetics::TExactModel(fit.components[0].trap).Current(T);
    const double high = kinetics::TExactModel(fit.components[1].trap).Current(T);
    EXPECT_EQ(curves.components[0][i], low);
    EXPECT_EQ(curves.components[1][i], high);
    EXPECT_EQ(curves.background[i], 2e-13 + 0.5 * T);
    EXPECT_EQ(curves.total[i], curves.background[i] + low + high);
    EXPECT_EQ(written[i + 1],
              report::Line({rtl::FloatToStr(T, "."), rtl::FloatToStr(points[i].I, "."),
                            rtl::FloatToStr(curves.total[i], "."),
                            rtl::FloatToStr(curves.background[i], "."), rtl::FloatToStr(low, "."),
                            rtl::FloatToStr(high, ".")},
                           kTabs));
  }
  std::string whole;
  for (const std::string& line : written) whole += line;
  EXPECT_EQ(report::DeconvolutionRows(points, fit, kTabs), whole);
}

// The one-peak fit: its parameters with their errors, the closing lines, and rows of the data
// beside its model's current.
TEST(FitReport, TableAndRows) {
  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, 0.002}, {"Vt", 1e10, 5e8}, {"Nt", 2e12, 1e10}, {"b", 1.5, 0.25}};
  fit.trap = {0.8, 1e10, 2e12, 300, 420, 2, 1};
  fit.model = {kinetics::TOrder::General, 1.5, std::nullopt};
  fit.rms = 0.0625;
  fit.points = 3;
  fit.iterations = 9;
  fit.outcome = kinetics::TFitOutcome::Converged;
  EXPECT_EQ(report::FitTable(fit, {'\t', ","}),
            "Et\t0,8\t0,002\nVt\t10000000000\t500000000\nNt\t2000000000000\t10000000000\n"
            "b\t1,5\t0,25\nrms\t0,0625\npoints\t3\niterations\t9\nconverged\tyes\n");

  const std::vector<data::TCurvePoint> points = {{300, 1e-13}, {360, 2e-10}, {420, 3e-11}};
  const std::vector<double> fitted = report::FitCurrents(fit, points);
  const kinetics::TExactModel model(fit.trap, fit.model);
  std::string expected = "T\tI_data\tI_fit\n";
  ASSERT_EQ(fitted.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(fitted[i], model.Current(points[i].T));
    expected += rtl::FloatToStr(points[i].T, ".") + "\t" + rtl::FloatToStr(points[i].I, ".") +
                "\t" + rtl::FloatToStr(fitted[i], ".") + "\n";
  }
  EXPECT_EQ(report::FitRows(points, fit, kTabs), expected);
}

}  // namespace
