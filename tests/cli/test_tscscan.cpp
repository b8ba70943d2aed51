// tscscan end to end: the built binary with its options, output, messages and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/curvefile.h"
#include "kinetics/analysis.h"
#include "kinetics/fit.h"
#include "kinetics/kinetics.h"
#include "kinetics/models/trapkinetics.h"
#include "kinetics/traps.h"
#include "report/fits.h"
#include "rtl/convert.h"
#include "support/installed_locale.h"
#include "support/run_tscscan.h"
#include "tsc/tsc.h"

namespace {

using Result = TTscscanRun;

// Used both for the files the shell leaves behind in RunTscscanInto and for the example curves
// that the tests cut or convert.
std::string ReadFile(const std::string& path) { return ReadWholeFile(path); }

// The expected usage text, kept as a second copy of what the program prints. Refusals with exit
// status 2 are compared with their message plus this text, and --help must start with it, so a new
// or renamed option has to be entered here too.
const char* const kUsage =
    "usage: tscscan [--Et=TEXT] [--Vt=TEXT] [--Nt=TEXT] [--To=TEXT] [--Te=TEXT] [--B=TEXT] "
    "[--s=TEXT] [--model=NAME] [--order=TEXT] [--N=TEXT] [--R=TEXT] [--alpha=TEXT] [--sigma=TEXT] "
    "[--width=TEXT] "
    "[--analyze[=FILE]] [--celsius] [--rates=LIST] [--fit=FILE] "
    "[--output=NAME] [--weights=NAME] [--peaks=N] [--peak-at=LIST] [--background=NAME] "
    "[--units=NAME] [--fix=K:NAME=VALUE] [--bounds=K:NAME=LO:HI] [--same=b] "
    "[--fit-range=LO:HI] [--correlations] [--beta=TEXT] [--trap=Et,Vt,Nt[,b]] [--components] "
    "[--tstop=FROM:TO:STEP] [--csv] [--help] [--version]\n";

// Splits at '\n'. A final newline adds no empty element, so "a\nb\n" gives two lines, the same as
// "a\nb"; a test that cares about the last newline has to compare the raw text. Empty text gives
// an empty vector, so callers check the size before they index.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Tscscan, DefaultScanPrintsEveryRow) {
  const Result r = RunTscscan("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  // One header and 201 rows, both end temperatures included. This is an ASSERT because the checks
  // below index up to 201.
  ASSERT_EQ(lines.size(), 202u);
  EXPECT_EQ(lines[0], "T\tI\tIpk\tTpk");
  EXPECT_EQ(lines[1], "200\t1.09585698879899E-20\t1.09585698879899E-20\t200");
  EXPECT_EQ(lines[3], "202\t1.73542736919686E-20\t1.73542736919686E-20\t202");
  EXPECT_EQ(lines[201], "400\t1.69512725827282E-12\t1.38579771719641E-11\t377");
}

TEST(Tscscan, OptionsAndFormats) {
  // Without the German locale (decimal comma) the locale case below would pass for any program.
  EXPECT_TRUE(LocaleInstalled("de_DE.UTF-8"));
  // The reference run for the table below. The rows are 300, 301 and 302: the next step, 303, lies
  // past 302.5, so the end is not added as a row of its own. With the header that makes four
  // lines.
  const Result tabs = RunTscscan("--To=300 --Te=302.5");
  ASSERT_EQ(tabs.status, 0);
  ASSERT_EQ(Lines(tabs.out).size(), 4u);
  std::string commas = tabs.out;
  // The expected CSV is the tab output with its separators exchanged, which holds as long as no
  // field contains a tab or a comma.
  for (char& c : commas) c = c == '\t' ? ',' : c;
  // Each case runs with its own environment prefix. In the locale case the single row 0.5 shows
  // the decimal point, since the next step, 1.5, is past 1. In the last case To ends up as 400,
  // above Te = 200, so the header stands alone; had the first --To counted, there would be 200
  // rows.
  struct Case {
    const char* name;
    const char* args;
    const char* environment;
    std::string out;
  } const cases[] = {
      {"space-separated values read the same", "--To 300 --Te 302.5", "", tabs.out},
      {"csv separates by commas", "--csv --To=300 --Te=302.5", "", commas},
      {"point separator whatever the locale", "--To=0.5 --Te=1",
       "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8", "T\tI\tIpk\tTpk\n0.5\t0\t0\t0.5\n"},
      {"later option wins", "--To=1 --To=400 --Te=200", "", "T\tI\tIpk\tTpk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args, c.environment);
    EXPECT_EQ(r.status, 0);
    // Checked apart from the output, so a stray message on stderr fails the case even when the
    // rows are right.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

// Status 1 stands for a value or a calculation that fails and carries the message alone. Status 2
// stands for a command line that cannot be understood and carries the usage text after the
// message.
TEST(Tscscan, ErrorsAndExitStatuses) {
  const std::string usage = kUsage;
  // The first case gives --s before --Nt but expects the complaint about --Nt: the inputs are read
  // in a fixed order, not in that of the command line. Where a fault comes up during the scan, the
  // header and the rows before it are already out, so those cases expect output as well as a
  // message. The temperature limit 9007199254740992 is 2^53; above it, adding 1 to a double can
  // leave it unchanged, so a scan in 1 K steps could stop advancing.
  struct Case {
    const char* name;
    const char* args;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {"bad value, first in the window's order", "--s=x --Nt=abc", 1, "",
       "tscscan: --Nt: 'abc' は浮動小数点数ではありません\n"},
      {"empty value", "--Et=", 1, "", "tscscan: --Et: '' は浮動小数点数ではありません\n"},
      {"value beyond the double range", "--Vt=1e400", 1, "",
       "tscscan: --Vt: 浮動小数点数のオーバーフロー\n"},
      {"a trap's value beyond the double range", "--model=first --trap=1e400,1e8,1e13", 1, "",
       "tscscan: 1番目のトラップ: 浮動小数点数のオーバーフロー\n"},
      {"fault before any row", "--B=0", 1, "T\tI\tIpk\tTpk\n",
       "tscscan: 0 による浮動小数点数除算\n"},
      {"overflow reports, one row, then a fault", "--To=-2 --Te=2", 1,
       "T\tI\tIpk\tTpk\n-2\t0\t0\t-2\n",
       "tscscan: exp: OVERFLOW error\ntscscan: exp: OVERFLOW error\ntscscan: exp: OVERFLOW error\n"
       "tscscan: 0 による浮動小数点数除算\n"},
      {"unknown option", "--Tx=3", 2, "", "tscscan: 不明なオプションです: --Tx=3\n" + usage},
      {"missing value", "--Te", 2, "", "tscscan: --Te には値が必要です\n" + usage},
      {"temperature too large", "--Te=1e16", 1, "T\tI\tIpk\tTpk\n",
       "tscscan: 測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // The whole of stderr is compared, which fixes the order of messages too: the three overflow
    // reports must come before the final fault.
    EXPECT_EQ(r.err, c.err);
  }
}

// What the library gives for the same inputs, in tscscan's words: the command only reads,
// chooses and prints, so its output must match these texts digit for digit.
std::string RowsText(const std::vector<tsc::TTscRow>& rows, const std::string& sep = "\t") {
  // The header is written before the loop, so an empty vector still gives one line, just as the
  // command prints a header for a range without rows.
  std::string text = "T" + sep + "I" + sep + "Ipk" + sep + "Tpk\n";
  for (const tsc::TTscRow& r : rows)
    text += rtl::FloatToStr(r.T) + sep + rtl::FloatToStr(r.I) + sep + rtl::FloatToStr(r.Ipk) + sep +
            rtl::FloatToStr(r.Tpk) + "\n";
  return text;
}

// The lines tscscan --analyze prints for an analysis.
std::string FiguresText(const kinetics::TPeakAnalysis& analysis) {
  std::string text;
  // kFigureFields pairs a printed name with a pointer to a member of TPeakAnalysis. Looping over
  // it makes the table decide which figures appear and in what order, so a figure added there is
  // expected here without a change.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const kinetics::TFigure& figure = analysis.*field.member;
    // A figure that could not be determined holds no value and is printed as "-", so its line is
    // kept and the number of lines stays the same.
    text += std::string(field.name) + "\t" + (figure.value ? rtl::FloatToStr(*figure.value) : "-") +
            "\n";
  }
  return text;
}

// B comes in K/min, as on the command line, while AnalyzePeak takes K/s: 2 K/min becomes 2 / 60 =
// 0.0333 K/s.
std::string AnalysisText(const std::vector<tsc::TTscRow>& rows, double B) {
  return FiguresText(kinetics::AnalyzePeak(kinetics::CurveOf(rows), B / 60));
}

// The analysis tscscan --analyze prints for an exact model: the rows' with the model's own peak.
std::string ExactAnalysisText(const tsc::TTscParams& params,
                              const kinetics::TKineticsChoice& choice) {
  // One model object serves the rows, the current at a given temperature and the exact peak, so
  // all three rest on the same parameters.
  const kinetics::TTrapKinetics model(params, choice);
  std::vector<tsc::TTscRow> rows;
  model.Scan([&](const tsc::TTscRow& r) { rows.push_back(r); });
  // The analysis starts from the scanned rows, whose highest point can only fall on a step of the
  // scan. TakeExactPeak then works on this result with the model's own maximum, which may lie
  // between two rows, so the two calls cannot change places.
  kinetics::TPeakAnalysis analysis =
      kinetics::AnalyzePeak(kinetics::CurveOf(rows), params.B / 60);
  kinetics::TakeExactPeak(
      analysis, [&](double T) { return model.Current(T); }, model.ExactPeak(), params.To,
      params.Te);
  return FiguresText(analysis);
}

// The rows of OTOR or mixed order over the scan's range.
std::vector<tsc::TTscRow> LambertRows(const tsc::TTscParams& params,
                                      const kinetics::TKineticsChoice& choice) {
  std::vector<tsc::TTscRow> rows;
  // Also used below for the Gaussian and uniform bands, which go through the same TTrapKinetics.
  // The lambda fills a local vector by reference, which is sound because it is used while Scan
  // runs and not after this function returns.
  kinetics::TTrapKinetics(params, choice).Scan([&](const tsc::TTscRow& r) { rows.push_back(r); });
  return rows;
}

TEST(Tscscan, ExactModelsAnalysisAndRates) {
  // The expected texts are formatted in this process by rtl::FloatToStr, so its separator has to
  // be set before the first of them is built. The program under test runs as a process of its own
  // and is not affected.
  rtl::SetDecimalSeparator(".");
  // In the order Et, Vt, Nt, To, Te, B, s. These are the values the command takes when the options
  // are left out, so the cases below name just what they change. Were a default to change in the
  // program, this line would have to follow.
  const tsc::TTscParams defaults{0.8, 1e8, 1e13, 200, 400, 2, 1};
  std::vector<tsc::TTscRow> schemeRows;
  tsc::RunTscScan(defaults, [&](const tsc::TTscRow& r) { schemeRows.push_back(r); });
  tsc::TTscParams shortScan = defaults;
  // Up to 378.5 K this gives three rows, 376, 377 and 378, close to the scheme's peak at 377 K.
  // That keeps the expected text short while the current is still large enough to show many
  // digits.
  shortScan.To = 376;
  shortScan.Te = 378.5;
  tsc::TTscParams cut = defaults;
  // At 380 K the current has not yet fallen to half its maximum. The figures that need the
  // half-height point on the hot side are then missing, which the case with cutReasons expects.
  cut.Te = 380;
  tsc::TTscParams wide = defaults;
  // The OTOR and uniform-band analyses run to 500 K and expect an empty stderr, so the curve must
  // fall to half its maximum within the scan.
  wide.Te = 500;

  std::string rates;
  std::vector<kinetics::TRatePeak> peaks;
  // The same rates, in the same order, as --rates=0.5,2,10. Each gets its own exact model, because
  // the peak temperature moves with the heating rate and that shift is what the method evaluates.
  for (const double B : {0.5, 2.0, 10.0}) {
    tsc::TTscParams params = defaults;
    params.B = B;
    // The rate is stored in K/s for HeatingRateMethod, while the printed line below keeps the
    // K/min the user typed: 0.5 is printed, 0.5 / 60 goes into the estimate.
    peaks.push_back({B / 60, kinetics::TExactModel(params).ExactPeak().Tm});
    rates += rtl::FloatToStr(B) + "\t" + rtl::FloatToStr(peaks.back().Tm) + "\n";
  }
  // Needs the peaks of all rates, so it follows the loop. Its two results come after the lines for
  // the rates, Et first and then Vt.
  const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  rates += "Et\t" + rtl::FloatToStr(estimate.Et) + "\nVt\t" + rtl::FloatToStr(estimate.Vt) + "\n";

  const std::string halfMissing = "Tm より高温側で電流が Im/2 まで下がりません\n";
  std::string cutReasons;
  // The figures that depend on the half-height temperature above the peak, in the order their
  // messages appear on stderr. The text is compared as a whole, so the order of this list matters.
  for (const char* name : {"T2", "FWHM", "mu_g", "E_tau", "E_delta", "E_omega"})
    cutReasons += std::string("tscscan: ") + name + ": " + halfMissing;

  // In the four-part choices used for LambertRows and ExactAnalysisText, the first part holds
  // order, b and capacity, the second R, the third alpha and the fourth the distribution with its
  // width. An empty part means the option is not in use: {{}, {}, 0.3, {}} is --model=mixed
  // --alpha=0.3, and {{}, 2.0, {}, {}} is --model=otor --R=2.
  struct Case {
    const char* name;
    const char* args;
    std::string out;
    std::string err;
  } const cases[] = {
      {"first-order rows", "--model=first --To=376 --Te=378.5",
       RowsText(kinetics::TExactModel(shortScan).ScanRows()), ""},
      {"second-order rows, capacity given", "--model=second --N=2e13 --To 376 --Te 378.5",
       RowsText(kinetics::TExactModel(shortScan, {kinetics::TOrder::Second, 1.5, 2e13}).ScanRows()),
       ""},
      {"general-order rows with commas", "--model=general --order=2.5 --To=376 --Te=378.5 --csv",
       RowsText(kinetics::TExactModel(shortScan, {kinetics::TOrder::General, 2.5, std::nullopt})
                    .ScanRows(),
                ","),
       ""},
      {"analysis of the scheme's rows", "--analyze", AnalysisText(schemeRows, 2), ""},
      {"analysis of the exact rows", "--model=first --analyze",
       ExactAnalysisText(defaults, {}), ""},
      {"missing figures go to stderr", "--model=first --Te=380 --analyze",
       ExactAnalysisText(cut, {}), cutReasons},
      {"heating-rate method", "--model=first --rates=0.5,2,10", rates, ""},
      {"OTOR rows, capacity given", "--model=otor --R=0.96 --N=2e13 --To=376 --Te=378.5",
       RowsText(LambertRows(shortScan, {{kinetics::TOrder::First, 1.5, 2e13}, 0.96, {}, {}})), ""},
      {"mixed-order rows", "--model=mixed --alpha=0.3 --To 376 --Te 378.5",
       RowsText(LambertRows(shortScan, {{}, {}, 0.3, {}})), ""},
      {"analysis of the OTOR rows", "--model=otor --R=2 --Te=500 --analyze",
       ExactAnalysisText(wide, {{}, 2.0, {}, {}}), ""},
      {"Gaussian band's rows", "--model=gaussian --sigma=0.05 --To=376 --Te=378.5",
       RowsText(LambertRows(shortScan,
                            {{}, {}, {}, {{kinetics::TDistributionShape::Gaussian, 0.05}}})),
       ""},
      {"uniform band's analysis", "--model=uniform --width=0.1 --Te=500 --analyze",
       ExactAnalysisText(wide, {{}, {}, {}, {{kinetics::TDistributionShape::Uniform, 0.1}}}),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    // Missing figures do not make the run fail: the scan cut off at 380 K gives "-" and reasons on
    // stderr, yet still ends with 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Tscscan, ExactModelErrorsAndExitStatuses) {
  const std::string usage = kUsage;
  // Q and carriers can be had without a peak, so they are left out here. The text is later
  // compared with the start of the output, which relies on those two coming after all the other
  // figures in kFigureFields.
  std::string noPeakLines;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields)
    if (field.name != "Q" && field.name != "carriers")
      noPeakLines += std::string(field.name) + "\t-\n";
  // A value outside the model's domain, such as b = 3.5 or To = 0, ends with 1 and no usage text.
  // Options that do not fit together, such as --order with --model=second, end with 2 and the
  // usage. The empty item in --rates=2,,3 is an error and is not skipped, and with both --order
  // and --Vt unreadable the message is about --Vt.
  struct Case {
    const char* name;
    const char* args;
    int status;
    std::string err;
  } const cases[] = {
      {"start at 0 K", "--model=first --To=0", 1,
       "tscscan: 厳密解には 測定開始温度To > 0 K が必要です\n"},
      {"end below start", "--model=second --To=300 --Te=200", 1,
       "tscscan: 厳密解には 測定終了温度Te ≥ 測定開始温度To が必要です\n"},
      {"order above 3", "--model=general --order=3.5", 1,
       "tscscan: 厳密解には 1 < 反応次数b ≤ 3 が必要です\n"},
      {"capacity 0", "--model=second --N=0", 1,
       "tscscan: 厳密解には トラップ容量N > 0 cm-2 が必要です\n"},
      {"bad order text", "--model=general --order=x", 1,
       "tscscan: --order: 'x' は浮動小数点数ではありません\n"},
      {"bad input before a bad order", "--model=general --order=x --Vt=y", 1,
       "tscscan: --Vt: 'y' は浮動小数点数ではありません\n"},
      {"empty rate", "--model=first --rates=2,,3", 1,
       "tscscan: --rates: '' は浮動小数点数ではありません\n"},
      {"one rate", "--model=first --rates=2", 1,
       "tscscan: 加熱速度法には ピーク温度の異なる 2 つ以上の温度上昇率が必要です\n"},
      {"rates near the double limit", "--model=first --rates=1e307,1e308", 1,
       "tscscan: 加熱速度法で正の Et と Vt が求まりません: ピーク温度が温度上昇率とともに上がり、"
       "扱える数値の範囲になければなりません\n"},
      {"negative rate", "--model=first --rates=2,-1", 1,
       "tscscan: 厳密解には 温度上昇率B > 0 K/min が必要です\n"},
      {"rates from beyond the peak", "--model=first --To=450 --Te=500 --rates=1,2", 1,
       "tscscan: 厳密解のピークが 測定開始温度To より高温側にありません\n"},
      {"no peak in range", "--model=first --To=390 --analyze", 1,
       "tscscan: ピークが測定範囲内にありません\n"},
      {"unknown model", "--model=exact", 2,
       "tscscan: --model の値 'exact' は使えません (scheme, first, second, general, otor, mixed, gaussian, "
       "exponential または uniform)\n" +
           usage},
      {"order without general", "--model=second --order=2", 2,
       "tscscan: --order には --model=general が必要です\n" + usage},
      {"capacity for the first order", "--model=first --N=1e13", 2,
       "tscscan: --N には --model=second, general, otor または mixed が必要です\n" + usage},
      {"rates of the scheme", "--rates=1,2", 2,
       "tscscan: --rates には --model=first, second または general が必要です\n" + usage},
      {"rates and analysis", "--model=first --rates=1,2 --analyze", 2,
       "tscscan: --rates と --analyze は同時に指定できません\n" + usage},
      {"model without its name", "--model", 2, "tscscan: --model には値が必要です\n" + usage},
      {"OTOR without R", "--model=otor", 2, "tscscan: --model=otor には --R が必要です\n" + usage},
      {"alpha without mixed order", "--model=otor --R=1 --alpha=0.5", 2,
       "tscscan: --alpha には --model=mixed が必要です\n" + usage},
      {"R of the first order", "--model=first --R=0.5", 2,
       "tscscan: --R には --model=otor が必要です\n" + usage},
      {"mixed order without alpha", "--model=mixed", 2,
       "tscscan: --model=mixed には --alpha が必要です\n" + usage},
      {"a fit of OTOR", "--model=otor --R=0.5 --fit=curve.txt", 2,
       "tscscan: --fit には --model=first, second または general が必要です: otor は行、"
       "--analyze と --rates だけです\n" + usage},
      {"traps of mixed order", "--model=mixed --alpha=0.5 --trap=1,1e12,1e10", 2,
       "tscscan: --trap には --model=first, second または general が必要です: mixed は行、"
       "--analyze と --rates だけです\n" + usage},
      {"R of zero", "--model=otor --R=0", 1, "tscscan: 厳密解には 再捕獲比R > 0 (有限) が必要です\n"},
      {"R not a number", "--model=otor --R=x", 1,
       "tscscan: --R: 'x' は浮動小数点数ではありません\n"},
      {"capacity below the trapped carriers", "--model=otor --R=0.5 --N=1e12", 1,
       "tscscan: 厳密解には トラップ容量N ≥ Nt が必要です\n"},
      {"alpha of 1", "--model=mixed --alpha=1", 1, "tscscan: 厳密解には 0 < α < 1 が必要です\n"},
      {"a Gaussian without its width", "--model=gaussian", 2,
       "tscscan: --model=gaussian には --sigma が必要です\n" + usage},
      {"sigma of the uniform band", "--model=uniform --sigma=0.1", 2,
       "tscscan: --sigma には --model=gaussian または --model=exponential が必要です\n" + usage},
      {"a width of nothing", "--model=uniform --width=0", 1,
       "tscscan: 厳密解には 分布の幅 w > 0 eV (有限) が必要です\n"},
      {"capacity of a distribution", "--model=exponential --sigma=0.1 --N=1e13", 2,
       "tscscan: --N には --model=second, general, otor または mixed が必要です\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // The case is picked by its name, so renaming it in the table alone would send it to the
    // branch that expects no output at all.
    if (std::string(c.name) == "no peak in range") {
      // The figures that need no peak are still given.
      EXPECT_EQ(r.out.substr(0, noPeakLines.size()), noPeakLines);
      // Q still gets a line after the missing figures; its value is not compared here.
      EXPECT_NE(r.out.find("\nQ\t"), std::string::npos);
    } else {
      // These refusals come before the header is printed, unlike --B=0 in the plain scheme, where
      // the header is already out when the fault occurs.
      EXPECT_EQ(r.out, "");
    }
  }
}

// One --trap is the exact model of its order, digit for digit; with --components each column is
// that trap's own single-trap current and I their sum.
TEST(Tscscan, TrapsGiveTheExactModelsRows) {
  rtl::SetDecimalSeparator(".");
  // Each case pairs a --trap command with the --model command it must equal. The trap 0.8,1e8,1e13
  // has the command's default Et, Vt and Nt, so the second command need not name them. A fourth
  // field is the trap's own order: 1.7 there matches --model=general --order=1.7.
  const struct {
    const char* name;
    const char* traps;
    const char* model;
  } cases[] = {
      {"first order by default", "--trap=0.8,1e8,1e13", "--model=first"},
      {"the model's order", "--trap=0.8,1e8,1e13 --model=second", "--model=second"},
      {"--order for general", "--trap=0.8,1e8,1e13 --model=general --order=2.5",
       "--model=general --order=2.5"},
      {"a b of its own", "--trap=0.8,1e8,1e13,1.7", "--model=general --order=1.7"},
      {"analysis", "--trap=0.8,1e8,1e13 --analyze", "--model=first --analyze"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both commands get the same three-row range, so any difference comes from the way the trap is
    // given.
    const Result traps = RunTscscan(std::string(c.traps) + " --To=376 --Te=378.5");
    const Result model = RunTscscan(std::string(c.model) + " --To=376 --Te=378.5");
    EXPECT_EQ(traps.status, model.status);
    EXPECT_EQ(traps.out, model.out);
    // Two runs that both failed without output would compare equal; this check keeps such a pair
    // from passing.
    EXPECT_FALSE(traps.out.empty());
  }

  // Three traps with B = 3 and s = 2, both away from their defaults, so a rate or an area that did
  // not reach the individual traps would show in the numbers. The second trap uses the
  // space-separated form of the option.
  const Result r = RunTscscan("--trap=0.6,1e9,1e13 --trap 0.8,1e10,2e13 --trap=1,1e11,1e13,2 "
                              "--To=250 --Te=252 --B=3 --s=2 --components --csv");
  EXPECT_EQ(r.status, 0);
  // The same traps as in the command. The first two name no order and are of first order; the
  // third has b = 2 and is therefore built as general order with that b, without a capacity.
  const std::vector<kinetics::TTrap> traps = {
      {0.6, 1e9, 1e13, {}},
      {0.8, 1e10, 2e13, {}},
      {1, 1e11, 1e13, {kinetics::TOrder::General, 2, std::nullopt}}};
  // The shared parameters carry the range, B and s. Their Et, Vt and Nt are 0 because each trap
  // brings its own, which TrapParams(k) joins with the shared ones.
  const kinetics::TTrapSet set({0, 0, 0, 250, 252, 3, 2}, traps);
  std::string expected = "T,I,Ipk,Tpk,I_1,I_2,I_3\n";
  for (const double T : {250.0, 251.0, 252.0}) {
    // Summed from 0 in the order of the traps. Adding in another order can round differently, and
    // the result is compared as text.
    double sum = 0;
    std::string parts;
    for (std::size_t k = 0; k < 3; ++k) {
      const double part = kinetics::TExactModel(set.TrapParams(k), traps[k].model).Current(T);
      sum += part;
      parts += ',';
      parts += rtl::FloatToStr(part);
    }
    // Every current rises over these three kelvins: each row is its own peak.
    expected += rtl::FloatToStr(T) + "," + rtl::FloatToStr(sum) + "," + rtl::FloatToStr(sum) +
                "," + rtl::FloatToStr(T) + parts + "\n";
  }
  EXPECT_EQ(r.out, expected);
}

// --tstop prints the library's cleaning steps; '-' where the second heating has no peak.
TEST(Tscscan, ThermalCleaning) {
  rtl::SetDecimalSeparator(".");
  // FROM:TO:STEP of 280:420:70 gives the three temperatures 280, 350 and 420, with TO included.
  // The last equals Te.
  const Result r = RunTscscan("--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=420 "
                              "--tstop=280:420:70");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // B = 2 and s = 1 are the defaults that the command above leaves unnamed; the library needs them
  // spelt out.
  const kinetics::TTrapSet set({0, 0, 0, 250, 420, 2, 1},
                               {{0.6, 1e9, 1e13, {}}, {0.8, 1e10, 2e13, {}}});
  std::string expected = "Tstop\tTm\tIm\tE_rise\n";
  // 420 K is left to the fixed line after the loop, because that step yields no peak to read
  // numbers from.
  for (const double Tstop : {280.0, 350.0}) {
    const kinetics::TFirstPeak peak = kinetics::CleaningStep(set, Tstop).peak;
    // The optionals are dereferenced in the next statement, so a step without a peak has to stop
    // the test here.
    ASSERT_TRUE(peak.Tm && peak.ERise);
    expected += rtl::FloatToStr(Tstop) + "\t" + rtl::FloatToStr(*peak.Tm) + "\t" +
                rtl::FloatToStr(*peak.Im) + "\t" + rtl::FloatToStr(*peak.ERise) + "\n";
  }
  // Heated to the end, the sample is empty.
  expected += "420\t-\t-\t-\n";
  EXPECT_EQ(r.out, expected);
}

TEST(Tscscan, TrapAndCleaningErrors) {
  const std::string usage = kUsage;
  // The form of an option and its contents are told apart. Two fields in --trap or a --tstop
  // without its step is a usage error with status 2, while a field that is no number or lies
  // outside the model's domain ends with 1 and names the trap by its place, counted from 1. The
  // step 0.01 from 200 to 400 would give 20001 temperatures, above the limit of 10000.
  const struct {
    const char* name;
    const char* args;
    int status;
    std::string err;
  } cases[] = {
      {"a trap with the single trap's input", "--trap=1,1,1 --Vt=1", 2,
       "tscscan: --trap と --Vt は同時に指定できません\n" + usage},
      {"a trap of two fields", "--trap=1,1,1 --trap=1,2", 2,
       "tscscan: --trap には Et,Vt,Nt または Et,Vt,Nt,b が必要です: '1,2' は使えません\n" + usage},
      {"traps and the scheme", "--trap=1,1,1 --model=scheme", 2,
       "tscscan: --trap には --model=first, second または general が必要です: scheme のトラップは "
       "1 つだけです\n" +
           usage},
      {"components without traps", "--model=first --components", 2,
       "tscscan: --components には --trap が必要です\n" + usage},
      {"cleaning without a step", "--tstop=250:300", 2,
       "tscscan: --tstop には FROM:TO:STEP が必要です: '250:300' は使えません\n" + usage},
      {"cleaning and analysis", "--tstop=250:300:5 --analyze", 2,
       "tscscan: --tstop と --analyze は同時に指定できません\n" + usage},
      {"second trap refused by name", "--trap=0.6,1e9,1e13 --trap=0.8,1e10,-1", 1,
       "tscscan: 2番目のトラップ: 厳密解には トラップ数Nt > 0 cm-2 が必要です\n"},
      {"a b out of range", "--trap=0.6,1e9,1e13 --trap=0.8,1e10,1e13,1", 1,
       "tscscan: 2番目のトラップ: 厳密解には 1 < 反応次数b ≤ 3 が必要です\n"},
      {"a trap's text that is no number", "--trap=0.6,1e9,1e13 --trap=0.8,x,1e13", 1,
       "tscscan: 2番目のトラップ: 'x' は浮動小数点数ではありません\n"},
      {"cleaning beyond the scan", "--tstop=250:450:5", 1,
       "tscscan: 熱クリーニングには 測定開始温度To ≤ Tstop ≤ 測定終了温度Te が必要です\n"},
      {"cleaning with a zero step", "--tstop=250:300:0", 1,
       "tscscan: 熱クリーニングには Tstop の刻み > 0 K が必要です\n"},
      {"cleaning in too many steps", "--tstop=200:400:0.01", 1,
       "tscscan: 熱クリーニングの Tstop は 10000 個までです\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // The refusals come before any header, also where just the second trap is at fault.
    EXPECT_EQ(r.out, "");
  }
}

TEST(Tscscan, HelpAndClosedOutput) {
  const Result help = RunTscscan("--help");
  EXPECT_EQ(help.status, 0);
  // Just the start is compared, because the explanation of the options follows the usage text.
  EXPECT_EQ(help.out.substr(0, std::string(kUsage).size()), kUsage);
  // Every option with its unit, B in K/min.
  for (const char* line :
       {"\n  --Et=TEXT     activation energy (eV), default 0.8\n",
        "\n  --B=TEXT      temperature rise rate (K/min), default 2\n",
        "\n  --s=TEXT      sample cross-section area (mm2), default 1\n", "\n  --model=NAME  ",
        "\n  --order=TEXT  ", "\n  --N=TEXT      trap capacity (cm-2)", "\n  --analyze[=FILE] print",
        "\n  --celsius     with --analyze=FILE or --fit",
        "\n  --rates=LIST  comma-separated rates B (K/min)", "\n  --fit=FILE    ",
        "\n  --output=NAME json: print the result", "\n  --weights=NAME with --fit"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  const Result version = RunTscscan("--version");
  EXPECT_EQ(version.status, 0);
  // The version comes from the build as a string literal that is joined to its neighbours at
  // compile time, so no number has to be kept up to date here.
  EXPECT_EQ(version.out, "tscscan " TSCSIM_VERSION "\n");
  // The reader goes away after one line: the scan ends quietly, with no message.
  const Result closed = RunTscscan("--Te=5000 | head -1");
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.out, "T\tI\tIpk\tTpk\n");
  EXPECT_EQ(closed.err, "");
}

// A path from the build's source directory, so the tests do not depend on the directory they are
// started in. The commands below put it in single quotes for the shell.
const std::string kExample = TSCSIM_SOURCE_DIR "/examples/measured_curve.txt";

// What the one-peak fit of the example curve prints with these options, from the library's own
// fit and its report, the correlation table after it when asked.
Result FitText(const kinetics::TFitOptions& options, bool correlations = false) {
  // FitCurve runs in this process on the same file that the command reads. The options passed in
  // leave the heating rate and area at the library's defaults, which correspond to --B=2 and
  // --s=1: the case that names both expects the same text as the fit with absolute weights alone.
  const kinetics::TFitResult fit = kinetics::FitCurve(data::ReadCurveFile(kExample), options);
  Result r;
  r.status = 0;
  r.out = report::FitTable(fit, options, {'\t', "."});
  if (correlations) r.out += report::CorrelationTable(fit.parameterNames, fit.correlations, {});
  // One line per warning, in the order of the fit. These belong on stderr, so they are kept apart
  // from the table in r.out.
  for (const std::string& warning : fit.quality.warnings)
    r.err += "tscscan: 警告: " + warning + "\n";
  return r;
}

// The "warning" lines of a fit's table, each as tscscan says it on stderr (unquoted: a sentence
// that holds the separator is quoted in the table).
std::string WarningsOnStderr(const std::string& table, char separator = '\t') {
  // The separator is part of the tag, so a line whose first field merely begins with "warning"
  // does not match.
  const std::string tag = std::string("warning") + separator;
  std::string err;
  for (const std::string& line : Lines(table)) {
    if (!line.starts_with(tag)) continue;
    std::string text = line.substr(tag.size());
    // Undoes the quoting of a CSV field. The outer quotes go first, since the loop below would
    // otherwise take an outer quote for half of a doubled one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
      // Each doubled quote becomes a single one, and ++at steps over the one that stays so that it
      // is not paired with the next. From a""b the loop makes a"b and goes on at b; four quotes in
      // a row become two.
      for (std::size_t at = 0; (at = text.find("\"\"", at)) != std::string::npos; ++at)
        text.erase(at, 1);
    }
    err += "tscscan: 警告: " + text + "\n";
  }
  return err;
}

TEST(Tscscan, FitsAMeasuredCurve) {
  // FitText and the rows below are formatted in this process, so the separator has to be set
  // before the first of them is built.
  rtl::SetDecimalSeparator(".");
  kinetics::TFitOptions general;
  general.model.order = kinetics::TOrder::General;
  // Corresponds to --order=1.8. For the general order this b is where the fit starts, not a value
  // that is held.
  general.model.b = 1.8;
  kinetics::TFitOptions absolute;
  absolute.weighting = kinetics::TFitWeighting::Absolute;
  kinetics::TFitOptions relative;
  relative.weighting = kinetics::TFitWeighting::Relative;
  // The one-peak fit takes the deconvolution's units and background.
  kinetics::TFitOptions arbitrary;
  arbitrary.arbitraryUnits = true;
  arbitrary.background = kinetics::TBackground::Linear;
  kinetics::TFitOptions counts;
  // Counts are in arbitrary units, and Poisson weights are refused without that setting, so the
  // two options belong together here as on the command line.
  counts.arbitraryUnits = true;
  counts.weighting = kinetics::TFitWeighting::Poisson;

  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(kExample);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, {});
  // Rebuilt from the fitted trap and its kinetics. I_fit in the rows must be this model's current
  // at the measured temperatures, not at the steps of a scan.
  const kinetics::TExactModel fitted(fit.trap, fit.model);
  // FitText supplies the warnings expected on stderr; its table is then replaced by the rows. The
  // warnings are the same because the form of the output does not change the fit.
  Result rows = FitText({});
  rows.out = "T,I_data,I_fit\n";
  for (const data::TCurvePoint& p : points)
    rows.out += rtl::FloatToStr(p.T) + "," + rtl::FloatToStr(p.I) + "," +
                rtl::FloatToStr(fitted.Current(p.T)) + "\n";

  struct Case {
    const char* name;
    std::string args;
    // Filled by FitText when the table is built, so the library's fits run before the first
    // command starts. The loop compares its out and err, while the status is checked against 0
    // directly.
    Result expected;
  } const cases[] = {
      {"first order, auto weights by default", "--fit='" + kExample + "'", FitText({})},
      {"auto weights by name", "--weights=auto --fit='" + kExample + "'", FitText({})},
      {"general order fits b from --order", "--model=general --order=1.8 --fit '" + kExample + "'",
       FitText(general)},
      {"absolute weights, B and s as given",
       "--B=2 --s=1 --weights=absolute --fit='" + kExample + "'", FitText(absolute)},
      {"relative weights", "--weights=relative --fit='" + kExample + "'", FitText(relative)},
      {"arbitrary units and a background without --peaks",
       "--fit='" + kExample + "' --units=arbitrary --background=linear", FitText(arbitrary)},
      {"poisson weights for counts", "--fit='" + kExample + "' --units=arbitrary --weights=poisson",
       FitText(counts)},
      {"the correlations after the table", "--fit='" + kExample + "' --correlations",
       FitText({}, true)},
      {"rows of the data and the fit, with commas; warnings still on stderr",
       "--fit='" + kExample + "' --output=rows --csv", rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected.out);
    EXPECT_EQ(r.err, c.expected.err);
  }
  // The example's header states the trap it was made with: the fit finds it within its errors.
  EXPECT_NEAR(fit.parameters[0].value, 0.8, 3 * fit.parameters[0].stdError);
  // The parameters stand in the order Et, Vt, Nt, so index 0 is compared with 0.8 eV and index 2
  // with 1e13. The margin is three of the fit's own standard errors.
  EXPECT_NEAR(fit.parameters[2].value, 1e13, 3 * fit.parameters[2].stdError);
}

TEST(Tscscan, FitErrorsAndExitStatuses) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const std::string folder = ::testing::TempDir() + "tscscan_fit_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a command reads it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  // The x stands in the third line with the header counted, which is the number the message must
  // give.
  const std::string badLine = write("bad.txt", "T\tI\n300\t1e-12\n301\tx\n");
  // The current doubles with each kelvin, so the highest value is the last point and no maximum
  // lies inside the range. Five points are enough for the fit to begin, so the refusal is about
  // the peak and not about the number of points.
  const std::string rising =
      write("rising.txt", "300 1e-13\n301 2e-13\n302 4e-13\n303 8e-13\n304 1.6e-12\n");
  const std::string missing = folder + "/missing.txt";
  const std::string usage = kUsage;
  // Shared by two cases: without --units the currents count as amperes, so naming --units=A must
  // give the same refusal.
  const std::string poisson =
      "--weights=poisson には --units=arbitrary が必要です: ポアソン最尤法は計数のためのもので、"
      "--units=A の電流には使えません";
  // Status 1 covers what goes wrong with the file, the curve or a value, such as --B=0. Status 2
  // covers options that contradict each other, for instance --Et with --fit, where the data
  // determine Et.
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string err;
  } const cases[] = {
      {"no such file", "--fit=" + missing, 1,
       "tscscan: ファイル '" + missing + "' を読み込めません: ファイルがありません\n"},
      {"a bad line", "--fit=" + badLine, 1,
       "tscscan: ファイル '" + badLine + "' を読み込めません: 3 行目: 'x' は数値ではありません\n"},
      {"a curve without a peak", "--fit=" + rising, 1,
       "tscscan: 当てはめできません: ピークが測定範囲内にありません\n"},
      {"heating rate 0", "--B=0 --fit=" + kExample, 1,
       "tscscan: 厳密解には 温度上昇率B > 0 K/min が必要です\n"},
      {"the scheme", "--model=scheme --fit=" + kExample, 2,
       "tscscan: --fit には --model=first, second または general が必要です: scheme "
       "は当てはめできません\n" +
           usage},
      {"a trap input", "--Et=0.8 --fit=" + kExample, 2,
       "tscscan: --fit は Et, Vt, Nt, To, Te をデータから求めます: --Et は指定できません\n" +
           usage},
      {"fit and analysis", "--fit=" + kExample + " --analyze", 2,
       "tscscan: --fit と --analyze は同時に指定できません\n" + usage},
      {"rows without a fit", "--output=rows", 2,
       "tscscan: --output には --fit が必要です\n" + usage},
      {"unknown output", "--fit=" + kExample + " --output=table", 2,
       "tscscan: --output の値 'table' は使えません (rows または json)\n" + usage},
      {"unknown weights", "--fit=" + kExample + " --weights=log", 2,
       "tscscan: --weights の値 'log' は使えません (auto, relative, absolute または poisson)\n" +
           usage},
      {"poisson weights for currents in amperes", "--fit=" + kExample + " --weights=poisson", 2,
       "tscscan: " + poisson + "\n" + usage},
      {"poisson weights with --units=A", "--fit=" + kExample + " --weights=poisson --units=A", 2,
       "tscscan: " + poisson + "\n" + usage},
      {"correlations without a fit", "--correlations", 2,
       "tscscan: --correlations には --fit が必要です\n" + usage},
      {"correlations of rows", "--fit=" + kExample + " --output=rows --correlations", 2,
       "tscscan: --correlations と --output は同時に指定できません\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    // A fit that cannot be done leaves stdout empty, without even a table header.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Reached after a mismatch as well, because the checks in the loop are EXPECT and do not leave
  // the test.
  std::filesystem::remove_all(folder);
}

const std::string kThreeTraps = TSCSIM_SOURCE_DIR "/examples/three_traps.txt";

// Splits at tabs and takes no account of quotes, so it suits tab-separated tables and not the CSV
// output. An empty field between two tabs is kept; an empty one at the very end is dropped, which
// the checks on the number of fields would show.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The three-trap example (its header states the traps: Et 0.7, 0.9, 1.1 eV on a dark current
// of 0.5 eV) deconvolved with the number of peaks chosen by the data.
TEST(Tscscan, DeconvolvesTheThreeTrapExample) {
  const Result r = RunTscscan("--fit='" + kThreeTraps + "' --peaks=auto --background=exponential");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Fifteen lines before any warning: the header, three peaks, the background, five lines from FOM
  // to converged and five on the quality. The checks below address them by position.
  ASSERT_GE(lines.size(), 15u) << r.out;
  EXPECT_EQ(lines[0],
            "peak\tTm\tIm\tEt\tEt_err\tVt\tVt_err\tb\tb_err\tNt\tNt_err\tarea\tTm_err\tIm_err\t"
            "area_err\tlnVt_err");
  // The k-th line is compared with the k-th energy, so the table must list the peaks in this
  // order.
  const double energies[] = {0.7, 0.9, 1.1};
  for (int k = 0; k < 3; ++k) {
    const std::vector<std::string> f = Fields(lines[1 + k]);
    // Sixteen fields, as in the header above. Index 3 is Et, 4 its error, 7 the order b and 8 the
    // error of b.
    ASSERT_EQ(f.size(), 16u) << lines[1 + k];
    EXPECT_EQ(f[0], std::to_string(k + 1));
    // Each Et within four of its standard errors of the trap that made the curve.
    EXPECT_NEAR(std::stod(f[3]), energies[k], 4 * std::stod(f[4])) << lines[1 + k];
    EXPECT_EQ(f[7], "1");
    EXPECT_EQ(f[8], "-");  // first order: b is not fitted
  }
  const std::vector<std::string> background = Fields(lines[4]);
  // A name, a kind and then three groups of symbol, value and error: 2 + 3 * 3 = 11 fields.
  ASSERT_EQ(background.size(), 11u) << lines[4];
  EXPECT_EQ(background[0], "background");
  EXPECT_EQ(background[1], "exponential");
  // The symbols stand at 2, 5 and 8. Joined they read c, A and Ea, which checks all three with one
  // comparison and places the value of Ea at 9 and its error at 10.
  EXPECT_EQ(background[2] + background[5] + background[8], "cAEa");
  EXPECT_NEAR(std::stod(background[9]), 0.5, 4 * std::stod(background[10]));
  const std::vector<std::string> fom = Fields(lines[5]);
  EXPECT_EQ(fom[0], "FOM");
  EXPECT_LT(std::stod(fom[1]), 2.5);
  EXPECT_EQ(Fields(lines[6])[0], "rms");
  EXPECT_EQ(lines[7], "points\t251");
  EXPECT_EQ(Fields(lines[8])[0], "iterations");
  EXPECT_EQ(lines[9], "converged\tyes");
  // Then the quality, each warning also on stderr.
  const char* const quality[] = {"noise", "chi2_reduced", "AIC", "BIC", "adequate"};
  // Follows directly on "converged" at index 9, so these names are expected at indices 10 to 14.
  for (std::size_t k = 0; k < std::size(quality); ++k)
    EXPECT_EQ(Fields(lines[10 + k])[0], quality[k]);
  EXPECT_EQ(r.err, WarningsOnStderr(r.out));

  // The rows: every point with the total, the background and each component, which add up.
  const Result rows =
      RunTscscan("--fit='" + kThreeTraps + "' --peaks=3 --background=exponential --output=rows");
  ASSERT_EQ(rows.status, 0) << rows.err;
  const std::vector<std::string> rowLines = Lines(rows.out);
  // The header and 251 points, the number the table reported above.
  ASSERT_EQ(rowLines.size(), 252u);
  EXPECT_EQ(rowLines[0], "T\tI_data\tI_fit\tI_background\tI_1\tI_2\tI_3");
  // The first row, the last and one between, so both ends of the range and its inside are covered.
  for (const std::string& line : {rowLines[1], rowLines[140], rowLines[251]}) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 7u);
    // The background at index 3 and the three components after it; index 2 holds the total they
    // must add up to.
    const double parts = std::stod(f[3]) + std::stod(f[4]) + std::stod(f[5]) + std::stod(f[6]);
    EXPECT_NEAR(std::stod(f[2]), parts, 1e-13 * parts) << line;  // 15 printed digits
  }
}

// Arbitrary units give no Nt; --beta in K/s is --B in K/min; a start temperature list; the
// correlation table follows the deconvolution's.
TEST(Tscscan, DeconvolutionOptions) {
  const Result arbitrary =
      RunTscscan("--fit='" + kThreeTraps + "' --peak-at=330,390,440 --units=arbitrary --csv");
  ASSERT_EQ(arbitrary.status, 0) << arbitrary.err;
  const std::vector<std::string> lines = Lines(arbitrary.out);
  ASSERT_GE(lines.size(), 4u);
  // Looks for two dashes side by side. The error of b is a dash in first order anyway, but alone
  // it would give just one, so a match needs the missing Nt next to it.
  for (int k = 1; k <= 3; ++k) EXPECT_NE(lines[k].find(",-,-,"), std::string::npos) << lines[k];
  // The table was written with commas, so the helper has to look for "warning," and undo the
  // quotes around sentences that contain a comma.
  EXPECT_EQ(arbitrary.err, WarningsOnStderr(arbitrary.out, ','));

  const Result perMinute = RunTscscan("--fit='" + kThreeTraps + "' --peaks=3 --B=3");
  const Result perSecond = RunTscscan("--fit='" + kThreeTraps + "' --peaks=3 --beta=0.05");
  ASSERT_EQ(perMinute.status, 0);
  ASSERT_EQ(perSecond.status, 0);
  // 3 K/min and 0.05 K/s are one rate; its double differs in the last bit at most.
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(std::stod(Fields(Lines(perMinute.out)[k])[3]),
                std::stod(Fields(Lines(perSecond.out)[k])[3]), 1e-9);

  // The same deconvolution with its correlations: its table unchanged, then the matrix.
  const Result correlated =
      RunTscscan("--fit='" + kThreeTraps + "' --peaks=3 --B=3 --correlations");
  ASSERT_EQ(correlated.status, 0);
  // The table is the start of the longer output, byte for byte. This is an ASSERT because the
  // matrix is cut off at exactly that length.
  ASSERT_EQ(correlated.out.substr(0, perMinute.out.size()), perMinute.out);
  const std::vector<std::string> matrix = Lines(correlated.out.substr(perMinute.out.size()));
  ASSERT_FALSE(matrix.empty());
  const std::vector<std::string> names = Fields(matrix[0]);
  EXPECT_EQ(names[0], "correlation");
  // The header holds the word "correlation" and n names, and n rows follow it, so both counts are
  // n + 1.
  ASSERT_EQ(matrix.size(), names.size());
  // Field 0 of a row is its name, so field k of row k lies on the diagonal.
  for (std::size_t k = 1; k < matrix.size(); ++k) {
    const std::vector<std::string> row = Fields(matrix[k]);
    ASSERT_EQ(row.size(), names.size()) << matrix[k];
    EXPECT_EQ(row[0], names[k]);
    // A parameter the data determine correlates fully with itself.
    if (row[k] != "NAN") {
      EXPECT_NEAR(std::stod(row[k]), 1, 1e-12) << matrix[k];
    }
  }
}

// A curve of three peaks fitted with one peak: the fit converges, so the exit status is 0, but
// the verdict is no, its residuals run in long waves, each warning is said on stderr and the
// old hint to deconvolve follows. This needs the fit's verdict from the engine (quality.adequate,
// warnings and residualWaves filled by FitCurve).
TEST(Tscscan, OnePeakFitOfSeveralPeaksWarns) {
  const Result onePeak = RunTscscan("--fit='" + kThreeTraps + "'");
  EXPECT_EQ(onePeak.status, 0);
  const std::vector<std::string> lines = Lines(onePeak.out);
  // The table of a one-peak fit is laid out differently from that of a deconvolution: "converged"
  // is at index 6 and "adequate" at 15, so 16 lines must be there before they are read.
  ASSERT_GE(lines.size(), 16u) << onePeak.out;
  EXPECT_EQ(lines[6], "converged\tyes");
  EXPECT_EQ(lines[15], "adequate\tno");
  EXPECT_GE(lines.size(), 17u) << "no warning line";
  // The hint comes after all the warnings, and nothing else may stand on stderr.
  EXPECT_EQ(onePeak.err, WarningsOnStderr(onePeak.out) +
                             "tscscan: この曲線は 1 つのピークには見えません (残差が長い波を描いて"
                             "います)。--peaks=auto を試してください\n");
  // The comparison above would also hold with no warnings in either place; this asks for at least
  // one.
  EXPECT_NE(onePeak.err.find("tscscan: 警告: "), std::string::npos);
}

TEST(Tscscan, DeconvolutionErrorsAndExitStatuses) {
  const std::string folder = ::testing::TempDir() + "tscscan_dec_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  std::string fallingText, shortText;
  // An exponential decay, 1000 at 300 K and about 368 at 320 K. It falls all the way, so the
  // search for peaks has nothing to find.
  for (int T = 300; T <= 400; ++T)
    fallingText += std::to_string(T) + " " + std::to_string(1e3 * std::exp((300 - T) / 20.0)) + "\n";
  // Ten points with the currents 1, 2, 3 repeating. All are positive, so each counts towards the
  // 10 in the message, while four components need at least 13.
  for (int T = 300; T < 310; ++T)
    shortText += std::to_string(T) + " " + std::to_string(1 + (T % 3)) + "\n";
  const std::string falling = write("falling.txt", fallingText);
  const std::string shortCurve = write("short.txt", shortText);
  const std::string usage = kUsage;
  // Ends in a space so that options can be appended directly.
  const std::string fit = "--fit='" + kThreeTraps + "' ";
  // The same overflow has a different status by place: --Vt=1e400 in the plain scan ends with 1,
  // but 1e400 inside --fix, --bounds or --fit-range ends with 2 and the usage text. A start
  // temperature of 600 K ends with 1, because the file must be read before it is known to lie
  // outside the data.
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string err;
  } const cases[] = {
      {"no components", fit + "--peaks=0", 2,
       "tscscan: --peaks には auto または 1 から 12 までの成分数が必要です: '0' は使えません\n" +
           usage},
      {"thirteen components", fit + "--peaks=13", 2,
       "tscscan: --peaks には auto または 1 から 12 までの成分数が必要です: '13' は使えません\n" +
           usage},
      {"a word", fit + "--peaks=abc", 2,
       "tscscan: --peaks には auto または 1 から 12 までの成分数が必要です: 'abc' は使えません\n" +
           usage},
      {"peaks and starts", fit + "--peaks=2 --peak-at=330,390", 2,
       "tscscan: --peaks と --peak-at は同時に指定できません\n" + usage},
      {"two heating rates", fit + "--peaks=2 --B=2 --beta=0.03", 2,
       "tscscan: --B と --beta は同時に指定できません\n" + usage},
      // A number beyond the double range in a constraint or a range is named with its option,
      // not a crash.
      {"a held value beyond the double range", fit + "--peaks=2 --fix=1:Et=1e400", 2,
       "tscscan: --fix=1:Et=1e400: 浮動小数点数のオーバーフロー\n" + usage},
      {"a bound beyond the double range", fit + "--peaks=2 --bounds=1:Et=0.1:1e999", 2,
       "tscscan: --bounds=1:Et=0.1:1e999: 浮動小数点数のオーバーフロー\n" + usage},
      {"a range beyond the double range", fit + "--peaks=2 --fit-range=1e400:500", 2,
       "tscscan: --fit-range=1e400:500: 浮動小数点数のオーバーフロー\n" + usage},
      {"unknown units", fit + "--peaks=2 --units=mA", 2,
       "tscscan: --units の値 'mA' は使えません (A または arbitrary)\n" + usage},
      {"unknown background", fit + "--peaks=2 --background=cubic", 2,
       "tscscan: --background の値 'cubic' は使えません (none, constant, linear または "
       "exponential)\n" +
           usage},
      {"unknown weights", fit + "--peaks=2 --weights=chi", 2,
       "tscscan: --weights の値 'chi' は使えません (auto, relative, absolute または poisson)\n" +
           usage},
      {"a background without a curve", "--background=linear", 2,
       "tscscan: --background には --fit が必要です\n" + usage},
      {"units without a curve", "--units=arbitrary", 2,
       "tscscan: --units には --fit が必要です\n" + usage},
      {"components without a curve", "--peaks=2", 2,
       "tscscan: --peaks には --fit が必要です\n" + usage},
      {"the scheme at a rate per second", "--beta=0.1", 2,
       "tscscan: --beta には --model=first, second, general または --fit が必要です: scheme は --B "
       "を入力どおりに使います\n" +
           usage},
      {"a start outside the data", fit + "--peak-at=330,600", 1,
       "tscscan: 当てはめできません: 開始温度 600 K がデータの温度範囲 (250–500 K) "
       "の外にあります\n"},
      {"no peak found", "--fit='" + falling + "' --peaks=auto", 1,
       "tscscan: 当てはめできません: ピークが見つかりません\n"},
      {"too short for the components asked",
       "--fit='" + shortCurve + "' --peaks=4 --weights=relative", 1,
       "tscscan: 当てはめできません: 正の電流の点が 10 個しかありません (13 個以上必要です)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  std::filesystem::remove_all(folder);
}

// Runs tscscan with stdout going where redirect says ("> /dev/full", "| head -c 0"); the
// status is tscscan's own, not the pipe's.
Result RunTscscanInto(const std::string& args, const std::string& redirect) {
  // The files carry the process id and are overwritten by the next call from the same process, so
  // their contents are read before this function returns.
  const std::string stem = ::testing::TempDir() + "tscscan_w_" + std::to_string(getpid());
  const std::string errPath = stem + "_err.txt";
  const std::string statusPath = stem + "_status.txt";
  // The braces group the program with "echo $?", and the redirection applies to the group. Inside
  // it $? is still the program's own status, while after "| head -c 0" it would be that of head.
  // The status goes to a file, so it survives when stdout is full or closed.
  const std::string command = "{ '" TSCSCAN_PATH "' " + args + " 2>'" + errPath + "'; echo $? >'" +
                              statusPath + "'; } " + redirect;
  // -1 means that no shell could be started. The exit status of the pipeline is not looked at, as
  // the wanted one is in the file.
  EXPECT_NE(std::system(command.c_str()), -1);
  Result r;
  // std::stoi throws on an empty file, so a status that was not written makes the test fail and is
  // not taken for 0. r.out stays empty, because the output went elsewhere.
  r.status = std::stoi(ReadFile(statusPath));
  r.err = ReadFile(errPath);
  return r;
}

// Output that cannot be written is an error with the system's reason; a reader that went away
// is not.
TEST(Tscscan, WriteErrors) {
  const std::string example = TSCSIM_SOURCE_DIR "/examples/measured_curve.txt";
  // One command for each kind of output: help, version, rows, analysis, cleaning, fit table and
  // fit rows. The literals are wrapped in std::string because the elements of a braced list in a
  // range-for must all have one type.
  for (const std::string& args :
       {std::string("--help"), std::string("--version"), std::string("--Te=300"),
        std::string("--model=first --analyze"), std::string("--model=first --tstop=220:300:40"),
        "--fit='" + example + "'", "--fit='" + example + "' --output=rows"}) {
    SCOPED_TRACE(args);
    // /dev/full accepts the open but fails each write with "no space left". A short output may sit
    // in a buffer until the end, so the program has to notice a failure of the final flush as
    // well.
    const Result full = RunTscscanInto(args, ">/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tscscan: 出力に書き込めません (No space left on device)\n");
    // head leaves without reading. Whether a short output is written before or after that depends
    // on timing, and both must end quietly with 0.
    const Result closed = RunTscscanInto(args, "| head -c 0");
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "");
  }
}

// What keeps every row of To–Te, or heats through them once per Tstop, is bounded before it
// starts; the plain scan streams and is not.
TEST(Tscscan, RowLimits) {
  // The counts include both ends: 1 to 1000001 K is 1000001 rows, and 300 to 2000000 K is 1999701.
  // In the series, 200 to 1000000 K gives 999801 rows for one heating, which is within the limit,
  // but 300:400:1 has 101 temperatures and 101 * 999801 = 100979901 is not.
  const struct {
    const char* name;
    const char* args;
    int status;
    std::string err;
  } cases[] = {
      {"an analysis of a billion rows", "--model=first --analyze --To=1 --Te=1e9", 1,
       "tscscan: --analyze の行は 1000000 行まで (To から Te まで 1 K ごと) です: この範囲では "
       "1000000000 行になります\n"},
      {"one row over the limit", "--model=first --analyze --To=1 --Te=1000001", 1,
       "tscscan: --analyze の行は 1000000 行まで (To から Te まで 1 K ごと) です: この範囲では "
       "1000001 行になります\n"},
      {"one heating of the cleaning over the limit",
       "--model=first --To=300 --Te=2000000 --tstop=300:300:1", 1,
       "tscscan: --tstop の 1 回の加熱の行は 1000000 行まで (To から Te まで 1 K ごと) です: この"
       "範囲では 1999701 行になります\n"},
      {"a cleaning series over the limit", "--model=first --Te=1e6 --tstop=300:400:1", 1,
       "tscscan: --tstop の全 Tstop の行は 10000000 行まで (Tstop の数 × To から Te までの行数) "
       "です: この範囲では 100979901 行になります\n"},
      {"the traps' cleaning too", "--trap=0.8,1e8,1e13 --Te=1e6 --tstop=300:400:1", 1,
       "tscscan: --tstop の全 Tstop の行は 10000000 行まで (Tstop の数 × To から Te までの行数) "
       "です: この範囲では 100979901 行になります\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // At the limit the analysis runs: a part of a kelvin adds no row.
  const Result atLimit = RunTscscan("--model=first --analyze --To=1 --Te=1000000.5");
  EXPECT_EQ(atLimit.status, 0);
  EXPECT_EQ(atLimit.out.substr(0, 3), "Tm\t");
  // The scan streams its rows: no limit, it ends when the reader has enough.
  const Result streamed = RunTscscan("--model=first --To=1 --Te=1e9 | head -2 | tail -1");
  EXPECT_EQ(streamed.out.substr(0, 2), "1\t");
}

// Messages name the real cause: the option, the file and line, the sign, the repetition.
TEST(Tscscan, MessagesNameTheCause) {
  const std::string folder = ::testing::TempDir() + "tscscan_msg_" + std::to_string(getpid());
  // Process ids are used again, and create_symlink throws when the link already exists, so
  // anything left by an earlier run is removed first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  const std::string loop = folder + "/loop";
  // The two links point to each other, so opening either fails with too many levels of links. A
  // link may be made before its target exists, which is why the order of the two calls does not
  // matter.
  std::filesystem::create_symlink(folder + "/loop2", loop);
  std::filesystem::create_symlink(loop, folder + "/loop2");
  // The comma counts as a column separator, so "300,5" already fills two columns and the text
  // after the tab becomes a third. That is why the message speaks of a third column and advises a
  // decimal point.
  const std::string commas = write("commas.txt", "T;I\n300,5\t1,5e-12\n301,5\t2e-12\n");
  // The fourth line holds 1e16 K, above the limit of 2^53, between temperatures that are fine.
  // There is no header, so the line count starts with the data.
  const std::string hot = write("hot.txt", "300 1\n301 2\n302 3\n1e16 2\n304 1\n");
  const std::string example = TSCSIM_SOURCE_DIR "/examples/measured_curve.txt";
  const std::string usage = kUsage;
  // Repeated starts are found by value: 350 and 350.0 are the same temperature. With FROM equal to
  // TO, a step of 1e-300 still gives a single Tstop and does not run into the limit on their
  // number. Nt and s of 1e308 are each valid doubles, but their product is not finite, so the run
  // ends at its first row with just the header printed.
  const struct {
    const char* name;
    std::string args;
    int status;
    std::string out;  // the start of the output for a run that prints figures, else all of it
    std::string err;
  } cases[] = {
      {"a loop of links", "--fit='" + loop + "'", 1, "",
       "tscscan: ファイル '" + loop +
           "' を読み込めません: 開けません (Too many levels of symbolic "
           "links)\n"},
      {"a heating rate too large for K/min", "--model=first --beta=1e308", 1, "",
       "tscscan: --beta: 温度上昇率 1e308 K/s は大きすぎます (K/min にすると扱える数値の範囲を超え"
       "ます)\n"},
      {"a temperature in a file", "--fit='" + hot + "'", 1, "",
       "tscscan: ファイル '" + hot +
           "' を読み込めません: 4 行目: 温度 1e16 K は 0 K より高く "
           "9007199254740992 K より低い値にしてください\n"},
      {"a single Tstop whatever the step", "--model=first --tstop=300:300:1e-300", 0,
       "Tstop\tTm\tIm\tE_rise\n300\t", ""},
      {"a start temperature repeated", "--fit='" + example + "' --peak-at=350,350.0", 1, "",
       "tscscan: --peak-at: 開始温度 350 K が 2 回以上あります (温度は 1 成分に 1 つです)\n"},
      {"no start temperature", "--fit='" + example + "' --peak-at=", 1, "",
       "tscscan: --peak-at: '' は浮動小数点数ではありません\n"},
      {"NaN as a rate", "--B=nan", 1, "", "tscscan: --B: 'nan' は浮動小数点数ではありません\n"},
      {"a bad Tstop", "--model=first --tstop=300:x:5", 1, "",
       "tscscan: --tstop: 'x' は浮動小数点数ではありません\n"},
      {"decimal commas", "--fit='" + commas + "'", 1, "",
       "tscscan: ファイル '" + commas +
           "' を読み込めません: 2 行目: 3 列目があります (列は T と I "
           "の 2 つです。',' は列の区切りです: 小数点には '.' を使ってください)\n"},
      {"negative currents", "--analyze --Nt=-1e13", 1, "Tm\t-",
       "tscscan: 電流が負です: 正の電流の行がありません (電流の向きを確かめてください)\n"},
      {"an infinite current of the exact model", "--model=first --Nt=1e308 --s=1e308", 1,
       "T\tI\tIpk\tTpk\n", "tscscan: T = 200 K の電流が有限の数ではありません\n"},
      {"an infinite current of the traps", "--trap=0.8,1e8,1e308 --s=1e308", 1, "T\tI\tIpk\tTpk\n",
       "tscscan: T = 200 K の電流が有限の数ではありません\n"},
      {"thirteen starts", "--fit='" + example + "' --peak-at=1,2,3,4,5,6,7,8,9,10,11,12,13", 2, "",
       "tscscan: --peak-at には 1 から 12 個までの温度が必要です: 13 個は使えません\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Figures printed (a Tstop line, the analysis without a peak) are the library's own tests'
    // business: only the start here.
    if (c.out.empty() || c.out.ends_with('\n'))
      EXPECT_EQ(r.out, c.out);
    else
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
  }
  std::filesystem::remove_all(folder);
}


// The worked example: one sample with two traps heated at three rates a decade apart.
const std::string kRates = TSCSIM_SOURCE_DIR "/examples/three-rates/";
// Three curves in the form FILE@RATE, with the rate and its unit after the @, and a space at the
// end for further options. It is built from kRates, which must stay above it because objects in
// one source file are initialised from top to bottom.
const std::string kJoint = "--fit='" + kRates + "rate-0.5Kmin.txt@0.5K/min' --fit='" + kRates +
                           "rate-5Kmin.txt@5K/min' --fit='" + kRates + "rate-50Kmin.txt@50K/min' ";

// The joint fit's table: the shared components, a line per curve, a line per curve and
// component, a background per curve, then FOM and the verdict over all; its rows carry each
// curve's index first.
TEST(Tscscan, FitsSeveralRatesJointly) {
  const Result r = RunTscscan(kJoint + "--peaks=auto");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // The positions used below: the header at 0, the components at 1 and 2, the curves at 3 to 5,
  // the amounts at 6 to 11, the backgrounds at 12 to 14, then FOM at 15, points at 17 and
  // converged at 19.
  ASSERT_GE(lines.size(), 21u) << r.out;
  // The activation energies the two traps of the sample were made with, in the order of the table.
  const double truth[] = {0.75, 1.1};
  for (int k = 1; k <= 2; ++k) {
    const std::vector<std::string> f = Fields(lines[k]);
    ASSERT_EQ(f.size(), 16u) << lines[k];
    EXPECT_NEAR(std::stod(f[3]), truth[k - 1], 4 * std::stod(f[4])) << lines[k];
    // Limits the standard error itself. The check above allows four of them, so a very uncertain
    // fit would pass it; with this bound the energy is off by less than 0.008 eV.
    EXPECT_LT(std::stod(f[4]), 0.002) << lines[k];
  }
  const char* const files[] = {"rate-0.5Kmin.txt", "rate-5Kmin.txt", "rate-50Kmin.txt"};
  // The command line gives K/min and the table prints K/s, so 5K/min is expected as 5 / 60 =
  // 0.0833.
  const double rates[] = {0.5 / 60, 5.0 / 60, 50.0 / 60};
  for (int c = 0; c < 3; ++c) {
    const std::vector<std::string> f = Fields(lines[3 + c]);
    // The curve's own noise model closes its line: the scatter model with its eight terms.
    ASSERT_EQ(f.size(), 15u) << lines[3 + c];
    EXPECT_EQ(f[6], "model");
    EXPECT_GT(std::stod(f[7]), 0);
    EXPECT_EQ(f[0], "curve");
    EXPECT_EQ(f[1], std::to_string(c + 1));
    EXPECT_EQ(f[2], kRates + files[c]);
    // With 15 printed digits 50 / 60 comes back about 3e-16 off, so exact equality would fail and
    // 1e-15 is wide enough.
    EXPECT_NEAR(std::stod(f[3]), rates[c], 1e-15);
    EXPECT_EQ(f[4], "251");
  }
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 2; ++k) {
      // The lines run through the components within a curve. Curve 3 with component 2 has c = 2
      // and k = 1 and stands at 6 + 4 + 1 = 11, right before the backgrounds.
      const std::vector<std::string> f = Fields(lines[6 + 2 * c + k]);
      ASSERT_EQ(f.size(), 11u) << lines[6 + 2 * c + k];
      // Joins the word with both indices, so curve 2 and component 1 must read "amount21".
      EXPECT_EQ(f[0] + f[1] + f[2], "amount" + std::to_string(c + 1) + std::to_string(k + 1));
      // Tm_err, Im_err and area_err of the component on this curve.
      for (int e = 8; e < 11; ++e) EXPECT_GT(std::stod(f[std::size_t(e)]), 0) << lines[6 + 2 * c + k];
    }
  }
  EXPECT_EQ(lines[12], "background\t1\tnone");
  EXPECT_EQ(Fields(lines[15])[0], "FOM");
  // The three curves have 251 points each, and the joint fit counts them together.
  EXPECT_EQ(lines[17], "points\t753");
  EXPECT_EQ(lines[19], "converged\tyes");
  EXPECT_EQ(r.err, WarningsOnStderr(r.out));

  const Result rows = RunTscscan(kJoint + "--peaks=2 --output=rows --csv");
  ASSERT_EQ(rows.status, 0) << rows.err;
  const std::vector<std::string> rowLines = Lines(rows.out);
  ASSERT_EQ(rowLines.size(), 1u + 3 * 251);
  EXPECT_EQ(rowLines[0], "curve,T,I_data,I_fit,I_background,I_1,I_2");
  // The curve's index comes first and the curves follow each other in the order given: the first
  // row is curve 1 at 250 K, and row 753 is curve 3 at 500 K.
  EXPECT_EQ(rowLines[1].substr(0, 6), "1,250,");
  EXPECT_EQ(rowLines[753].substr(0, 6), "3,500,");
}

// A held parameter prints as fixed and keeps its value; --fit-range gives what the same points
// cut into a file give, and says how many it kept.
TEST(Tscscan, ConstraintsAndFitRange) {
  // The held Et of 0.76 differs from the 0.75 the curves were made with, so a fit that ignored the
  // constraint would move away from it and show up in the printed value.
  const Result held = RunTscscan(kJoint + "--peaks=2 --fix=1:Et=0.76 --fix=2:Vt=2e13");
  ASSERT_EQ(held.status, 0) << held.err;
  const std::vector<std::string> first = Fields(Lines(held.out)[1]);
  EXPECT_EQ(first[3], "0.76");
  EXPECT_EQ(first[4], "fixed");
  const std::vector<std::string> second = Fields(Lines(held.out)[2]);
  // 2e13 is printed in full, without an exponent.
  EXPECT_EQ(second[5], "20000000000000");
  EXPECT_EQ(second[6], "fixed");
  // Holding Vt also fixes its logarithm, so the last column, lnVt_err, has no error to show
  // either.
  EXPECT_EQ(second[15], "fixed");

  const std::string folder = ::testing::TempDir() + "tscscan_range_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::string cut;
  for (const std::string& line : Lines(ReadFile(kRates + "rate-5Kmin.txt"))) {
    const std::vector<std::string> f = Fields(line);
    // The header is tested first because std::stod would throw on "T(K)". Both limits belong to
    // the range, as with --fit-range=300:400.
    if (f[0] == "T(K)" || (std::stod(f[0]) >= 300 && std::stod(f[0]) <= 400)) cut += line + "\n";
  }
  const std::string cutPath = folder + "/cut.txt";
  std::ofstream(cutPath, std::ios::binary) << cut;
  const Result ranged =
      RunTscscan("--fit='" + kRates + "rate-5Kmin.txt' --B=5 --peaks=2 --fit-range=300:400");
  const Result cutFit = RunTscscan("--fit='" + cutPath + "' --B=5 --peaks=2");
  ASSERT_EQ(ranged.status, 0) << ranged.err;
  // The extra line gives the limits, the points kept and the points read: 300 to 400 K is 101 of
  // 251. Apart from it, the table must equal that of the cut file digit for digit.
  EXPECT_EQ(ranged.out, cutFit.out + "fit_range\t300\t400\t101\t251\n");
  EXPECT_EQ(ranged.err, cutFit.err);
  // A file in °C fits with --celsius as the same file in K does, and is refused without it.
  std::string celsius = "T(C)\tI(A)\n";
  for (const std::string& line : Lines(ReadFile(kRates + "rate-5Kmin.txt"))) {
    const std::vector<std::string> f = Fields(line);
    // The temperature is moved by 273.15, so 300 K becomes 26.85, while the current is copied as
    // text and keeps its digits.
    if (f[0] != "T(K)") celsius += rtl::FloatToStr(std::stod(f[0]) - 273.15) + "\t" + f[1] + "\n";
  }
  const std::string celsiusPath = folder + "/celsius.txt";
  std::ofstream(celsiusPath, std::ios::binary) << celsius;
  const Result inCelsius = RunTscscan("--fit='" + celsiusPath + "' --celsius --B=5 --peaks=2");
  const Result inKelvin = RunTscscan("--fit='" + kRates + "rate-5Kmin.txt' --B=5 --peaks=2");
  ASSERT_EQ(inCelsius.status, 0) << inCelsius.err;
  // Not compared as text: the conversion to °C and back rounds the temperatures, which can shift
  // the fitted energies in their last digits.
  for (int k = 1; k <= 2; ++k)
    EXPECT_NEAR(std::stod(Fields(Lines(inCelsius.out)[k])[3]),
                std::stod(Fields(Lines(inKelvin.out)[k])[3]), 1e-6);
  // The same file without --celsius must be refused, and the message has to name the option that
  // would help.
  const Result unsaid = RunTscscan("--fit='" + celsiusPath + "' --B=5 --peaks=2");
  EXPECT_EQ(unsaid.status, 1);
  EXPECT_NE(unsaid.err.find("--celsius"), std::string::npos) << unsaid.err;
  // The one-peak fit takes the range too.
  const Result onePeak =
      RunTscscan("--fit='" + kRates + "rate-5Kmin.txt' --B=5 --fit-range=300:350");
  ASSERT_EQ(onePeak.status, 0) << onePeak.err;
  // 300 to 350 K with both ends is 51 points. The line comes last here too, although the rest of
  // the one-peak table differs.
  EXPECT_EQ(Lines(onePeak.out).back(), "fit_range\t300\t350\t51\t251");
  std::filesystem::remove_all(folder);
}

// One file is one curve however its path is spelt: through "..", or through a symbolic link.
// Fitted or analysed twice it would count double and shrink the errors by √2.
TEST(Tscscan, TheSameFileUnderAnotherNameIsRefused) {
  const std::string folder = ::testing::TempDir() + "tscscan_same_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string file = kRates + "rate-5Kmin.txt";
  const std::string link = folder + "/link.txt";
  std::filesystem::create_symlink(file, link);
  // Goes up one directory and back into the same one, so the text of the path differs while the
  // file does not.
  const std::string dotted = kRates + "../three-rates/rate-5Kmin.txt";
  for (const std::string& other : {dotted, link}) {
    SCOPED_TRACE(other);
    // The two curves carry different rates, so neither the path text nor the rate shows the
    // repetition; the files themselves have to be compared.
    const Result fit =
        RunTscscan("--fit='" + file + "@5K/min' --fit='" + other + "@50K/min' --peaks=2");
    EXPECT_EQ(fit.status, 2);
    // Compares the first line of stderr. The message quotes the second spelling, the one in which
    // the file was found again.
    EXPECT_EQ(fit.err.substr(0, fit.err.find('\n')),
              "tscscan: --fit: ファイル '" + other + "' が 2 回指定されています");
    const Result analysis =
        RunTscscan("--analyze='" + file + "@5K/min' --analyze='" + other + "@50K/min'");
    EXPECT_EQ(analysis.status, 2);
    EXPECT_EQ(analysis.err.substr(0, analysis.err.find('\n')),
              "tscscan: --analyze=FILE に同じファイル '" + other + "' が 2 回あります");
  }
  std::filesystem::remove_all(folder);
}

TEST(Tscscan, JointFitAndConstraintRefusals) {
  const std::string usage = kUsage;
  // A single curve without a rate, with a space at the end. In the first case it stands beside a
  // curve that has one, which is what makes the missing rate an error.
  const std::string one = "--fit='" + kRates + "rate-5Kmin.txt' ";
  // What the command line alone decides ends with 2 and the usage text: an unknown component, two
  // constraints on one parameter, or b held in first order. What needs the data ends with 1:
  // --fit-range=300:302 keeps 3 points where 5 are needed, and whether Tm = 100 K lies outside the
  // range of maxima is known once the curve has been read.
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string err;
  } const cases[] = {
      {"a curve without its rate", one + "--fit='" + kRates + "rate-50Kmin.txt@50K/min' --peaks=2",
       2,
       "tscscan: --fit: 複数の曲線にはそれぞれ温度上昇率が必要です (FILE@2K/min のように): '" +
           kRates + "rate-5Kmin.txt' にはありません\n" + usage},
      {"a rate without its unit", "--fit='" + kRates + "rate-5Kmin.txt@5' --peaks=2", 2,
       "tscscan: --fit: 温度上昇率 '5' には単位 K/min または K/s が必要です (例: 2K/min)\n" +
           usage},
      {"the same file twice",
       "--fit='" + kRates + "rate-5Kmin.txt@5K/min' --fit='" + kRates +
           "rate-5Kmin.txt@50K/min' --peaks=2",
       2, "tscscan: --fit: ファイル '" + kRates + "rate-5Kmin.txt' が 2 回指定されています\n" + usage},
      {"a rate and --B", "--fit='" + kRates + "rate-5Kmin.txt@5K/min' --B=5 --peaks=2", 2,
       "tscscan: --fit の @RATE と --B は同時に指定できません\n" + usage},
      {"several curves without components", kJoint, 2,
       "tscscan: 複数の --fit には --peaks または --peak-at が必要です\n" + usage},
      {"a constraint on a number the data choose", one + "--peaks=auto --fix=1:Et=0.8", 2,
       "tscscan: --fix=1:Et=0.8: 成分の番号には --peaks=N または --peak-at が必要です (auto "
       "では成分の数が決まっていません)\n" +
           usage},
      {"a component that is not there", one + "--peaks=2 --fix=3:Et=0.8", 2,
       "tscscan: --fix=3:Et=0.8: 成分 3 はありません (成分は 1 から 2 です)\n" + usage},
      {"an energy outside the domain", one + "--peaks=2 --bounds=1:Et=0.01:1", 2,
       "tscscan: --bounds=1:Et=0.01:1: Et は 0.05 から 5 eV の範囲になければなりません\n" + usage},
      {"an unknown parameter", one + "--peaks=2 --fix=1:Nt=1e10", 2,
       "tscscan: --fix=1:Nt=1e10: パラメータ 'Nt' は使えません (Tm, Et, Vt または b)\n" + usage},
      {"held and bounded at once", one + "--peaks=2 --fix=1:Et=0.8 --bounds=1:Et=0.7:0.9", 2,
       "tscscan: 成分 1 の Et に 2 つの制約 (--fix, --bounds) があります: 1 つにしてください\n" +
           usage},
      {"Tm and Vt together", one + "--peaks=2 --fix=1:Tm=340 --fix=1:Vt=1e9", 2,
       "tscscan: 成分 1 の Tm と Vt の制約は同時に指定できません: 2 つで Et が決まります (Et "
       "を固定してください)\n" +
           usage},
      {"b in first order", one + "--peaks=2 --fix=1:b=1.5", 2,
       "tscscan: 成分 1 の b の制約には --model=general が必要です\n" + usage},
      {"one b in first order", one + "--peaks=2 --same=b", 2,
       "tscscan: --same=b には --model=general が必要です\n" + usage},
      {"bounds the wrong way round", one + "--peaks=2 --bounds=1:Et=0.9:0.8", 2,
       "tscscan: --bounds=1:Et=0.9:0.8: LO は HI より小さくなければなりません\n" + usage},
      {"a range without a curve", "--fit-range=300:400", 2,
       "tscscan: --fit-range には --fit が必要です\n" + usage},
      {"a range too narrow", one + "--fit-range=300:302", 1,
       "tscscan: " + kRates + "rate-5Kmin.txt: --fit-range 300:302 に入るデータ点が 3 個しかありません (5 "
       "個以上必要です)\n"},
      {"a held maximum outside the data", one + "--peaks=2 --fix=1:Tm=100", 1,
       "tscscan: 当てはめできません: 成分 1 の Tm の制約 (100 K) が極大の範囲 (250–1350 K) "
       "の外にあります\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
