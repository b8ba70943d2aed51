// The scans' reports: rows with each trap's current, the Tm–Tstop series (streamed line by line
// and copied whole from the same functions, "-" for a step without a peak), the traps' curves,
// the peak analysis's figures and the heating-rate table.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/traps.h"
#include "report/scans.h"
#include "rtl/convert.h"

namespace {

const report::TTextStyle kTabs{'\t', "."};
const report::TTextStyle kComma{'\t', ","};
const report::TTextStyle kCsv{',', "."};

// Two first-order traps whose second heating still shows a peak after Tstop = 280 K and none
// after Tstop = Te, when both are empty.
const kinetics::TTrapSet& TwoTraps() {
  static const kinetics::TTrapSet traps({0, 0, 0, 250, 420, 2, 1},
                                        {{0.6, 1e9, 1e13, {}}, {0.8, 1e10, 2e13, {}}});
  return traps;
}

TEST(RowsReport, HeaderAndLinesWithEachTrapsCurrent) {
  EXPECT_EQ(report::RowsHeader(0, kTabs), "T\tI\tIpk\tTpk\n");
  EXPECT_EQ(report::RowsHeader(3, kCsv), "T,I,Ipk,Tpk,I_1,I_2,I_3\n");
  const tsc::TTscRow row{376.5, 1.5e-11, 2e-11, 370};
  EXPECT_EQ(report::RowLine(row, {}, kTabs), "376.5\t1.5E-11\t2E-11\t370\n");
  const std::vector<double> parts = {1e-11, 5e-12};
  EXPECT_EQ(report::RowLine(row, parts, kComma), "376,5\t1,5E-11\t2E-11\t370\t1E-11\t5E-12\n");
}

// The series a window copies is the header and the lines tscscan streams, with the style's
// decimal separator; heated to the end the sample is empty and the step has no peak.
TEST(CleaningReport, StreamedLinesMakeTheCopiedTable) {
  const std::vector<kinetics::TCleaningStep> steps = {kinetics::CleaningStep(TwoTraps(), 280),
                                                      kinetics::CleaningStep(TwoTraps(), 420),
                                                      {302.5, {}}};
  ASSERT_TRUE(steps[0].peak.Tm && steps[0].peak.Im && steps[0].peak.ERise);
  EXPECT_EQ(report::CleaningLine(steps[0], kTabs),
            "280\t" + rtl::FloatToStr(*steps[0].peak.Tm, ".") + "\t" +
                rtl::FloatToStr(*steps[0].peak.Im, ".") + "\t" +
                rtl::FloatToStr(*steps[0].peak.ERise, ".") + "\n");
  EXPECT_FALSE(steps[1].peak.Tm || steps[1].peak.Im || steps[1].peak.ERise);
  EXPECT_EQ(report::CleaningLine(steps[1], kTabs), "420\t-\t-\t-\n");
  EXPECT_EQ(report::CleaningLine(steps[2], kComma), "302,5\t-\t-\t-\n");
  EXPECT_EQ(report::CleaningHeader(kCsv), "Tstop,Tm,Im,E_rise\n");

  for (const report::TTextStyle& style : {kTabs, kComma, kCsv}) {
    std::string streamed = report::CleaningHeader(style);
    for (const kinetics::TCleaningStep& step : steps) streamed += report::CleaningLine(step, style);
    EXPECT_EQ(report::CleaningTable(steps, style), streamed);
  }
  EXPECT_NE(report::CleaningTable(steps, kComma).find(rtl::FloatToStr(*steps[0].peak.Tm, ",")),
            std::string::npos);
}

std::vector<data::TCurvePoint> ExactCurve(double To, double Te) {
  const tsc::TTscParams params{0.8, 1e8, 1e13, To, Te, 2, 1};
  return kinetics::CurveOf(kinetics::TExactModel(params).ScanRows());
}

// Every figure in the order of the analysis's table, "-" for one that cannot be formed; the
// reasons are given for a peak in range only, since without one noPeak alone says why.
TEST(AnalysisReport, FiguresDashesAndReasons) {
  const struct {
    const char* name;
    std::vector<data::TCurvePoint> curve;
    std::vector<std::string> dashes;
    std::size_t reasons;
  } cases[] = {
      {"a whole peak", ExactCurve(200, 420), {}, 0},
      {"cut before the high half width",
       ExactCurve(300, 380),
       {"T2", "FWHM", "mu_g", "E_tau", "E_delta", "E_omega"},
       6},
      {"no peak in range",
       ExactCurve(200, 340),
       {"Tm", "Im", "T1", "T2", "FWHM", "mu_g", "E_tau", "E_delta", "E_omega", "E_rise"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kinetics::TPeakAnalysis analysis = kinetics::AnalyzePeak(c.curve, 2.0 / 60);
    const std::string table = report::AnalysisTable(analysis, kComma);
    std::string expected;
    for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
      const std::optional<double>& value = (analysis.*field.member).value;
      const bool dash = std::find(c.dashes.begin(), c.dashes.end(), field.name) != c.dashes.end();
      EXPECT_EQ(!value, dash) << field.name;
      expected +=
          std::string(field.name) + "\t" + (value ? rtl::FloatToStr(*value, ",") : "-") + "\n";
    }
    EXPECT_EQ(table, expected);
    const std::vector<std::string> reasons = report::MissingFigures(analysis);
    ASSERT_EQ(reasons.size(), c.reasons);
    if (!reasons.empty()) {
      EXPECT_EQ(reasons[0], "T2: " + analysis.T2.missing);
    }
  }
}

// A measured curve's table: the smoothing, then each figure followed by its error, in the style's
// separators; a figure without a value and its error are dashes.
TEST(AnalysisReport, MeasuredFiguresWithTheirErrors) {
  kinetics::TMeasuredPeak analysis;
  analysis.smoothing = 2.5;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    analysis.figures.*field.member = {0.5, {}};
    analysis.errors.*field.member = {0.25, {}};
  }
  analysis.figures.ERise = {std::nullopt, "too few rows"};
  analysis.errors.ERise = {std::nullopt, "too few rows"};
  std::string expected = "smoothing,2.5\n";
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const std::string name(field.name);
    expected +=
        name == "E_rise" ? "E_rise,-\nE_rise_err,-\n" : name + ",0.5\n" + name + "_err,0.25\n";
  }
  EXPECT_EQ(report::MeasuredAnalysisTable(analysis, kCsv), expected);
  analysis.smoothing.reset();
  EXPECT_EQ(report::MeasuredAnalysisTable(analysis, kComma).substr(0, 31),
            "smoothing\t-\nTm\t0,5\nTm_err\t0,25\n");
  EXPECT_EQ(report::CurveLine("a b.txt", 0.5, kComma), "curve\ta b.txt\t0,5\n");
  EXPECT_EQ(report::RatesEstimateLines({0.8125, 1e10}, {0.0625, 5e8}, kCsv),
            "Et,0.8125\nEt_err,0.0625\nVt,10000000000\nVt_err,500000000\n");
}

TEST(RatesReport, RatesAsGivenThenTheEstimate) {
  const std::vector<double> rates = {0.5, 2};
  const std::vector<kinetics::TRatePeak> peaks = {{0.5 / 60, 350.25}, {2.0 / 60, 362.5}};
  EXPECT_EQ(report::RatesTable(rates, peaks, {0.8125, 1e10}, kCsv),
            "0.5,350.25\n2,362.5\nEt,0.8125\nVt,10000000000\n");
  EXPECT_EQ(report::RatesTable(rates, peaks, {0.8125, 1e10}, kComma),
            "0,5\t350,25\n2\t362,5\nEt\t0,8125\nVt\t10000000000\n");
}

}  // namespace
