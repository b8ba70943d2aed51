// The fits' reports: the deconvolution's table with its columns and "-" rules, the decimal
// separator of the style (never rtl's process-wide one), curves whose total is the sum of the
// parts, and the one-peak fit's table and rows. The results are built by hand so that every
// digit of the expected text is known.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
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

// A fit weighted by the scatter model, judged inadequate for two reasons.
kinetics::TFitQuality Doubtful() {
  kinetics::TFitQuality quality;
  quality.noise = {kinetics::TNoiseModel::TKind::Scatter, 1e-14, 2.5e-3, 0.03125};
  quality.chi2Reduced = 4.5;
  quality.aic = -812.5;
  quality.bic = -790.25;
  quality.adequate = false;
  quality.warnings = {"残差が長い波を描いています", "成分 2 の Vt が上限にあります"};
  return quality;
}

// The closing lines of a fit of Doubtful() quality, as a tab-separated table prints them.
const char* const kDoubtfulLines =
    "noise\tmodel\t1E-14\t0.0025\t0.03125\t0\t0\t0\t0\t0\n"
    "chi2_reduced\t4.5\n"
    "AIC\t-812.5\n"
    "BIC\t-790.25\n"
    "adequate\tno\n"
    "warning\t残差が長い波を描いています\n"
    "warning\t成分 2 の Vt が上限にあります\n";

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
  low.TmError = 0.5;
  low.ImError = 2e-12;
  low.areaError = 0.125;
  low.logVtError = 0.02;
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
  fit.quality = Doubtful();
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
  EXPECT_EQ(table, std::string("peak\tTm\tIm\tEt\tEt_err\tVt\tVt_err\tb\tb_err\tNt\tNt_err\tarea\t"
                               "Tm_err\tIm_err\tarea_err\tlnVt_err\n"
                               "1\t350.5\t1.5E-10\t0.8\t0.01\t10000000000\t200000000\t1\t-\t"
                               "2000000000000\t100000000000\t3.25\t0.5\t2E-12\t0.125\t0.02\n"
                               "2\t390\t1.5E-10\t1\t0.01\t10000000000\t200000000\t1\t-\t"
                               "2000000000000\t100000000000\t3.25\t0.5\t2E-12\t0.125\t0.02\n"
                               "background\tlinear\tc0\t2E-13\t1E-14\tc1\t0.5\t0.25\n"
                               "FOM\t1.75\n"
                               "rms\t0.125\n"
                               "points\t121\n"
                               "iterations\t17\n"
                               "converged\tyes\n") +
                       kDoubtfulLines);
}

// b_err applies to the general order only, Nt and its error to currents in amperes only; every
// other column is always a number, and every component line has all sixteen columns.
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
    ASSERT_EQ(lines.size(), 16u);
    for (std::size_t k = 1; k <= 2; ++k) {
      const std::vector<std::string> fields = Split(lines[k], '\t');
      ASSERT_EQ(fields.size(), 16u);
      EXPECT_EQ(fields[0], std::to_string(k));
      EXPECT_EQ(fields[8], c.bErrorText);
      EXPECT_EQ(fields[9], c.NtText);
      EXPECT_EQ(fields[10], c.NtErrorText);
      EXPECT_EQ(fields[11], "3.25");
      EXPECT_EQ(fields[15], "0.02");
    }
  }
}

// An error the fit cannot compute is NaN and prints as NAN in every place that shows one, never
// as 0 or a dash: a reader must not take it for an exactly known figure.
TEST(FitTables, ErrorsThatCannotBeComputedPrintNaN) {
  kinetics::TDeconvolution deconvolution = TwoComponents();
  kinetics::TComponent& second = deconvolution.components[1];
  second.EtError = second.VtError = second.TmError = second.ImError = second.areaError =
      second.logVtError = kNaN;
  deconvolution.backgroundParameters[1].error = kNaN;
  const std::vector<std::string> lines = Split(
      report::DeconvolutionTable(deconvolution, Options(kinetics::TOrder::First, false), kTabs),
      '\n');
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> fields = Split(lines[2], '\t');
  ASSERT_EQ(fields.size(), 16u);
  for (const std::size_t column : {4, 6, 12, 13, 14, 15})
    EXPECT_EQ(fields[column], "NAN") << "column " << column;
  EXPECT_EQ(Split(lines[1], '\t')[12], "0.5");  // the other component keeps its errors
  EXPECT_EQ(lines[3], "background\tlinear\tc0\t2E-13\t1E-14\tc1\t0.5\tNAN");

  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, kNaN}};
  fit.component = second;
  fit.component.Vt = 1;
  const std::string table = report::FitTable(fit, {}, kTabs);
  for (const char* line : {"\nEt\t0.8\tNAN\n", "\nTm\t390\tNAN\n", "\nIm\t1.5E-10\tNAN\n",
                           "\narea\t3.25\tNAN\n", "\nlnVt\t0\tNAN\n"})
    EXPECT_NE(("\n" + table).find(line), std::string::npos) << line;
}

// The noise line names the model the residuals were weighted by; only the scatter model has
// figures, its a, b, c, dT, rho1, rho2, digits and step in that order, through the style like
// every other number.
TEST(FitTables, NoiseLineNamesTheModel) {
  using TKind = kinetics::TNoiseModel::TKind;
  const struct {
    const char* name;
    kinetics::TNoiseModel noise;
    report::TTextStyle style;
    const char* line;
  } cases[] = {
      {"relative", {TKind::Relative, 1, 2, 3}, kTabs, "noise\trelative"},
      {"absolute", {TKind::Absolute, 0, 0, 0}, kTabs, "noise\tabsolute"},
      {"poisson", {TKind::Poisson, 0, 1, 0}, kTabs, "noise\tpoisson"},
      {"scatter model",
       {TKind::Scatter, 2.5e-13, 0, 0.015},
       kTabs,
       "noise\tmodel\t2.5E-13\t0\t0.015\t0\t0\t0\t0\t0"},
      {"scatter model with every term, a decimal comma",
       {TKind::Scatter, 0.5, 1.25, 0, 0.125, 0.625, 0.25, 5, 0.001},
       {'\t', ","},
       "noise\tmodel\t0,5\t1,25\t0\t0,125\t0,625\t0,25\t5\t0,001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::TDeconvolution deconvolution = TwoComponents();
    deconvolution.quality.noise = c.noise;
    kinetics::TFitResult fit;
    fit.quality = deconvolution.quality;
    // The deconvolution's quality follows its closing figures, the one-peak fit's its
    // component's; both go on with chi2_reduced.
    const struct {
      std::string table;
      const char* previous;
    } tables[] = {
        {report::DeconvolutionTable(deconvolution, Options(kinetics::TOrder::First, false),
                                    c.style),
         "converged"},
        {report::FitTable(fit, {}, c.style), "lnVt"},
    };
    for (const auto& t : tables) {
      const std::vector<std::string> lines = Split(t.table, '\n');
      const auto noise = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("noise");
      });
      ASSERT_NE(noise, lines.end()) << t.table;
      EXPECT_EQ(*noise, c.line);
      EXPECT_TRUE(noise[-1].starts_with(t.previous)) << noise[-1];
      EXPECT_TRUE(noise[1].starts_with("chi2_reduced")) << noise[1];
    }
  }
}

// A warning is a sentence in one field: where it holds the column separator or a quote it is
// quoted as CSV quotes a field, so that a reader splitting at the separator keeps it whole.
TEST(FitTables, WarningIsOneField) {
  const struct {
    const char* name;
    const char* warning;
    char column;
    const char* line;
  } cases[] = {
      {"plain text as it is", "成分 1 の Et が下限にあります", ',',
       "warning,成分 1 の Et が下限にあります"},
      {"a comma in csv is quoted", "Et, Vt が決まりません", ',',
       "warning,\"Et, Vt が決まりません\""},
      {"a comma between tabs is not", "Et, Vt が決まりません", '\t',
       "warning\tEt, Vt が決まりません"},
      {"a quote is doubled", "\"Tm1\" がデータの外にあります", '\t',
       "warning\t\"\"\"Tm1\"\" がデータの外にあります\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::TFitResult fit;
    fit.quality.warnings = {c.warning};
    const std::vector<std::string> lines = Split(report::FitTable(fit, {}, {c.column, "."}), '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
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
      {"decimal comma in tab-separated columns", ".", '\t', ",",
       "1\t350,5\t1,5E-10\t0,8\t0,01\t10000000000\t200000000\t1\t-\t2000000000000\t"
       "100000000000\t3,25\t0,5\t2E-12\t0,125\t0,02",
       "background\tnone\nFOM\t1,75\nrms\t0,125\npoints\t121\niterations\t17\nconverged\tno\n"
       "noise\tmodel\t1E-14\t0,0025\t0,03125\t0\t0\t0\t0\t0\n"
       "chi2_reduced\t4,5\nAIC\t-812,5\nBIC\t-790,25\n"
       "adequate\tno\nwarning\t残差が長い波を描いています\nwarning\t成分 2 の Vt "
       "が上限にあります\n"},
      {"csv with a point although the process uses a comma", ",", ',', ".",
       "1,350.5,1.5E-10,0.8,0.01,10000000000,200000000,1,-,2000000000000,100000000000,3.25,"
       "0.5,2E-12,0.125,0.02",
       "background,none\nFOM,1.75\nrms,0.125\npoints,121\niterations,17\nconverged,no\n"
       "noise,model,1E-14,0.0025,0.03125,0,0,0,0,0\nchi2_reduced,4.5\nAIC,-812.5\nBIC,-790.25\n"
       "adequate,no\nwarning,残差が長い波を描いています\nwarning,成分 2 の Vt が上限にあります\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::SetDecimalSeparator(c.processSeparator);
    const std::string table = report::DeconvolutionTable(fit, options, {c.column, c.decimal});
    rtl::SetDecimalSeparator(".");
    const std::vector<std::string> lines = Split(table, '\n');
    ASSERT_EQ(lines.size(), 15u);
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

// A general-order one-peak fit whose component and quality are filled as FitCurve fills them.
kinetics::TFitResult OnePeak() {
  kinetics::TFitResult fit;
  fit.parameters = {{"Et", 0.8, 0.002}, {"Vt", 1e10, 5e8}, {"Nt", 2e12, 1e10}, {"b", 1.5, 0.25}};
  fit.trap = {0.8, 1e10, 2e12, 300, 420, 2, 1};
  fit.model = {kinetics::TOrder::General, 1.5, std::nullopt};
  fit.rms = 0.0625;
  fit.points = 3;
  fit.iterations = 9;
  fit.outcome = kinetics::TFitOutcome::Converged;
  fit.component.Tm = 360.25;
  fit.component.TmError = 0.25;
  fit.component.Im = 2e-10;
  fit.component.ImError = 1e-12;
  fit.component.area = 7.5e-9;
  fit.component.areaError = 5e-11;
  fit.component.Vt = 1e10;
  fit.component.logVtError = 0.05;
  fit.quality.noise.kind = kinetics::TNoiseModel::TKind::Absolute;
  fit.quality.chi2Reduced = 1.125;
  fit.quality.aic = -100;
  fit.quality.bic = -90.5;
  return fit;
}

// The one-peak fit: its parameters with their errors and the closing lines as before, then its
// component's figures and its quality (an adequate fit has no warning lines), and rows of the
// data beside its model's current.
TEST(FitReport, TableAndRows) {
  const kinetics::TFitResult fit = OnePeak();
  // ln Vt is formed by the report; its digits are the library's logarithm's.
  EXPECT_EQ(report::FitTable(fit, {}, {'\t', ","}),
            "Et\t0,8\t0,002\nVt\t10000000000\t500000000\nNt\t2000000000000\t10000000000\n"
            "b\t1,5\t0,25\nrms\t0,0625\npoints\t3\niterations\t9\nconverged\tyes\n"
            "Tm\t360,25\t0,25\nIm\t2E-10\t1E-12\narea\t7,5E-9\t5E-11\n"
            "lnVt\t" +
                rtl::FloatToStr(std::log(1e10), ",") +
                "\t0,05\n"
                "noise\tabsolute\nchi2_reduced\t1,125\nAIC\t-100\nBIC\t-90,5\nadequate\tyes\n");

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

// What the one-peak fit ran with shows in its table: arbitrary units have no Nt (the line
// stays, with dashes, so the lines keep their places), and a fitted background prints as the
// deconvolution prints it, after lnVt and before the quality.
TEST(FitReport, UnitsAndBackground) {
  const struct {
    const char* name;
    bool arbitraryUnits;
    kinetics::TBackground background;
    std::vector<kinetics::TBackgroundParameter> parameters;
    const char* NtLine;
    const char* afterLnVt;
  } cases[] = {
      {"amperes without a background",
       false,
       kinetics::TBackground::None,
       {},
       "Nt\t2000000000000\t10000000000",
       "noise\tabsolute"},
      {"arbitrary units", true, kinetics::TBackground::None, {}, "Nt\t-\t-", "noise\tabsolute"},
      {"a constant background",
       false,
       kinetics::TBackground::Constant,
       {{"c", 1e-13, kNaN}},
       "Nt\t2000000000000\t10000000000",
       "background\tconstant\tc\t1E-13\tNAN"},
      {"an exponential background in arbitrary units",
       true,
       kinetics::TBackground::Exponential,
       {{"c", 2, 0.5}, {"A", 1e6, 1e5}, {"Ea", 0.5, 0.01}},
       "Nt\t-\t-",
       "background\texponential\tc\t2\t0.5\tA\t1000000\t100000\tEa\t0.5\t0.01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::TFitResult fit = OnePeak();
    fit.backgroundParameters = c.parameters;
    kinetics::TFitOptions options;
    options.arbitraryUnits = c.arbitraryUnits;
    options.background = c.background;
    const std::vector<std::string> lines = Split(report::FitTable(fit, options, kTabs), '\n');
    ASSERT_EQ(lines.size(), c.parameters.empty() ? 17u : 18u);
    EXPECT_EQ(lines[2], c.NtLine);
    EXPECT_TRUE(lines[11].starts_with("lnVt\t")) << lines[11];
    EXPECT_EQ(lines[12], c.afterLnVt);
  }
}

// The correlation table: the names across and down, each row as given, NaN for an undetermined
// parameter; a result without its matrix has nothing known about any pair.
TEST(CorrelationTable, NamesAcrossAndDown) {
  const std::vector<std::string> names = {"Tm1", "Et1", "lnIm1"};
  const std::vector<double> rows = {1, -0.875, kNaN, -0.875, 1, kNaN, kNaN, kNaN, kNaN};
  EXPECT_EQ(report::CorrelationTable(names, rows, kTabs),
            "correlation\tTm1\tEt1\tlnIm1\n"
            "Tm1\t1\t-0.875\tNAN\n"
            "Et1\t-0.875\t1\tNAN\n"
            "lnIm1\tNAN\tNAN\tNAN\n");
  EXPECT_EQ(report::CorrelationTable(std::span(names).first(2), {}, {',', ","}),
            "correlation,Tm1,Et1\nTm1,NAN,NAN\nEt1,NAN,NAN\n");
  EXPECT_EQ(report::CorrelationTable({}, {}, kTabs), "correlation\n");
}

}  // namespace
