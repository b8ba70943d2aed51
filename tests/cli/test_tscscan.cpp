// tscscan end to end: the built binary with its options, output, messages and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
#include "rtl/convert.h"
#include "support/installed_locale.h"
#include "tsc/tsc.h"

namespace {

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Runs tscscan through the shell with the given argument text (already quoted).
Result RunTscscan(const std::string& args, const std::string& environment = "") {
  // CTest runs the tests of this program in parallel processes: each needs files of its own.
  const std::string stem = ::testing::TempDir() + "tscscan_" + std::to_string(getpid());
  const std::string outPath = stem + "_out.txt";
  const std::string errPath = stem + "_err.txt";
  const std::string command =
      environment + " '" TSCSCAN_PATH "' " + args + " >'" + outPath + "' 2>'" + errPath + "'";
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

const char* const kUsage =
    "usage: tscscan [--Et=TEXT] [--Vt=TEXT] [--Nt=TEXT] [--To=TEXT] [--Te=TEXT] [--B=TEXT] "
    "[--s=TEXT] [--model=NAME] [--order=TEXT] [--N=TEXT] [--analyze] [--rates=LIST] [--fit=FILE] "
    "[--output=rows] [--weights=NAME] [--csv] [--help] [--version]\n";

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
  ASSERT_EQ(lines.size(), 202u);
  EXPECT_EQ(lines[0], "T\tI\tIpk\tTpk");
  EXPECT_EQ(lines[1], "200\t1.09585698879899E-20\t1.09585698879899E-20\t200");
  EXPECT_EQ(lines[3], "202\t1.73542736919686E-20\t1.73542736919686E-20\t202");
  EXPECT_EQ(lines[201], "400\t1.69512725827282E-12\t1.38579771719641E-11\t377");
}

TEST(Tscscan, OptionsAndFormats) {
  // Without the German locale (decimal comma) the locale case below would pass for any program.
  EXPECT_TRUE(LocaleInstalled("de_DE.UTF-8"));
  const Result tabs = RunTscscan("--To=300 --Te=302.5");
  ASSERT_EQ(tabs.status, 0);
  ASSERT_EQ(Lines(tabs.out).size(), 4u);
  std::string commas = tabs.out;
  for (char& c : commas) c = c == '\t' ? ',' : c;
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
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Tscscan, ErrorsAndExitStatuses) {
  const std::string usage = kUsage;
  struct Case {
    const char* name;
    const char* args;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {"bad value, first in the window's order", "--s=x --Nt=abc", 1, "",
       "tscscan: 'abc' は浮動小数点数ではありません\n"},
      {"empty value", "--Et=", 1, "", "tscscan: '' は浮動小数点数ではありません\n"},
      {"value beyond the double range", "--Vt=1e400", 1, "",
       "tscscan: 浮動小数点数のオーバーフロー\n"},
      {"fault before any row", "--B=0", 1, "T\tI\tIpk\tTpk\n",
       "tscscan: 0 による浮動小数点数除算\n"},
      {"overflow reports, one row, then a fault", "--To=-2 --Te=2", 1,
       "T\tI\tIpk\tTpk\n-2\t0\t0\t-2\n",
       "tscscan: exp: OVERFLOW error\ntscscan: exp: OVERFLOW error\ntscscan: exp: OVERFLOW error\n"
       "tscscan: 0 による浮動小数点数除算\n"},
      {"unknown option", "--Tx=3", 2, "", "tscscan: unknown option '--Tx=3'\n" + usage},
      {"missing value", "--Te", 2, "", "tscscan: --Te needs a value\n" + usage},
      {"temperature too large", "--Te=1e16", 1, "T\tI\tIpk\tTpk\n",
       "tscscan: 測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// What the library gives for the same inputs, in tscscan's words: the command only reads,
// chooses and prints, so its output must match these texts digit for digit.
std::string RowsText(const std::vector<tsc::TTscRow>& rows, const std::string& sep = "\t") {
  std::string text = "T" + sep + "I" + sep + "Ipk" + sep + "Tpk\n";
  for (const tsc::TTscRow& r : rows)
    text += rtl::FloatToStr(r.T) + sep + rtl::FloatToStr(r.I) + sep + rtl::FloatToStr(r.Ipk) + sep +
            rtl::FloatToStr(r.Tpk) + "\n";
  return text;
}

std::string AnalysisText(const std::vector<tsc::TTscRow>& rows, double B) {
  const kinetics::TPeakAnalysis analysis = kinetics::AnalyzePeak(kinetics::CurveOf(rows), B / 60);
  std::string text;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const kinetics::TFigure& figure = analysis.*field.member;
    text += std::string(field.name) + "\t" + (figure.value ? rtl::FloatToStr(*figure.value) : "-") +
            "\n";
  }
  return text;
}

TEST(Tscscan, ExactModelsAnalysisAndRates) {
  rtl::SetDecimalSeparator(".");
  const tsc::TTscParams defaults{0.8, 1e8, 1e13, 200, 400, 2, 1};
  std::vector<tsc::TTscRow> schemeRows;
  tsc::RunTscScan(defaults, [&](const tsc::TTscRow& r) { schemeRows.push_back(r); });
  tsc::TTscParams shortScan = defaults;
  shortScan.To = 376;
  shortScan.Te = 378.5;
  tsc::TTscParams cut = defaults;
  cut.Te = 380;

  std::string rates;
  std::vector<kinetics::TRatePeak> peaks;
  for (const double B : {0.5, 2.0, 10.0}) {
    tsc::TTscParams params = defaults;
    params.B = B;
    peaks.push_back({B / 60, kinetics::TExactModel(params).ExactPeak().Tm});
    rates += rtl::FloatToStr(B) + "\t" + rtl::FloatToStr(peaks.back().Tm) + "\n";
  }
  const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  rates += "Et\t" + rtl::FloatToStr(estimate.Et) + "\nVt\t" + rtl::FloatToStr(estimate.Vt) + "\n";

  const std::string halfMissing = "Tm より高温側で電流が Im/2 まで下がりません\n";
  std::string cutReasons;
  for (const char* name : {"T2", "FWHM", "mu_g", "E_tau", "E_delta", "E_omega"})
    cutReasons += std::string("tscscan: ") + name + ": " + halfMissing;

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
       AnalysisText(kinetics::TExactModel(defaults).ScanRows(), 2), ""},
      {"missing figures go to stderr", "--model=first --Te=380 --analyze",
       AnalysisText(kinetics::TExactModel(cut).ScanRows(), 2), cutReasons},
      {"heating-rate method", "--model=first --rates=0.5,2,10", rates, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Tscscan, ExactModelErrorsAndExitStatuses) {
  const std::string usage = kUsage;
  std::string noPeakLines;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields)
    if (field.name != "Q" && field.name != "carriers")
      noPeakLines += std::string(field.name) + "\t-\n";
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
       "tscscan: 'x' は浮動小数点数ではありません\n"},
      {"bad input before a bad order", "--model=general --order=x --Vt=y", 1,
       "tscscan: 'y' は浮動小数点数ではありません\n"},
      {"empty rate", "--model=first --rates=2,,3", 1, "tscscan: '' は浮動小数点数ではありません\n"},
      {"one rate", "--model=first --rates=2", 1,
       "tscscan: 加熱速度法には ピーク温度の異なる 2 つ以上の温度上昇率が必要です\n"},
      {"negative rate", "--model=first --rates=2,-1", 1,
       "tscscan: 厳密解には 温度上昇率B > 0 K/min が必要です\n"},
      {"rates from beyond the peak", "--model=first --To=450 --Te=500 --rates=1,2", 1,
       "tscscan: 厳密解のピークが 測定開始温度To より高温側にありません\n"},
      {"no peak in range", "--model=first --To=390 --analyze", 1,
       "tscscan: ピークが測定範囲内にありません\n"},
      {"unknown model", "--model=exact", 2,
       "tscscan: unknown model 'exact' (scheme, first, second or general)\n" + usage},
      {"order without general", "--model=second --order=2", 2,
       "tscscan: --order needs --model=general\n" + usage},
      {"capacity for the first order", "--model=first --N=1e13", 2,
       "tscscan: --N needs --model=second or --model=general\n" + usage},
      {"rates of the scheme", "--rates=1,2", 2,
       "tscscan: --rates needs --model=first, second or general\n" + usage},
      {"rates and analysis", "--model=first --rates=1,2 --analyze", 2,
       "tscscan: --rates and --analyze exclude each other\n" + usage},
      {"model without its name", "--model", 2, "tscscan: --model needs a value\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (std::string(c.name) == "no peak in range") {
      // The figures that need no peak are still given.
      EXPECT_EQ(r.out.substr(0, noPeakLines.size()), noPeakLines);
      EXPECT_NE(r.out.find("\nQ\t"), std::string::npos);
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(Tscscan, HelpAndClosedOutput) {
  const Result help = RunTscscan("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, std::string(kUsage).size()), kUsage);
  // Every option with its unit, B in K/min.
  for (const char* line :
       {"\n  --Et=TEXT     activation energy (eV), default 0.8\n",
        "\n  --B=TEXT      temperature rise rate (K/min), default 2\n",
        "\n  --s=TEXT      sample cross-section area (mm2), default 1\n", "\n  --model=NAME  ",
        "\n  --order=TEXT  ", "\n  --N=TEXT      trap capacity (cm-2)", "\n  --analyze     ",
        "\n  --rates=LIST  comma-separated rates B (K/min)", "\n  --fit=FILE    ",
        "\n  --output=rows with --fit", "\n  --weights=NAME with --fit"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  const Result version = RunTscscan("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tscscan " TSCSIM_VERSION "\n");
  // The reader goes away after one line: the scan ends quietly, with no message.
  const Result closed = RunTscscan("--Te=5000 | head -1");
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.out, "T\tI\tIpk\tTpk\n");
  EXPECT_EQ(closed.err, "");
}

const std::string kExample = TSCSIM_SOURCE_DIR "/examples/measured_curve.txt";

// What --fit prints for the example curve, from the library's own fit.
std::string FitText(const kinetics::TFitOptions& options) {
  const kinetics::TFitResult fit = kinetics::FitCurve(data::ReadCurveFile(kExample), options);
  std::string text;
  for (const kinetics::TFitParameter& p : fit.parameters)
    text += std::string(p.name) + "\t" + rtl::FloatToStr(p.value) + "\t" +
            rtl::FloatToStr(p.stdError) + "\n";
  return text + "rms\t" + rtl::FloatToStr(fit.rms) + "\npoints\t" + std::to_string(fit.points) +
         "\niterations\t" + std::to_string(fit.iterations) + "\nconverged\tyes\n";
}

TEST(Tscscan, FitsAMeasuredCurve) {
  rtl::SetDecimalSeparator(".");
  kinetics::TFitOptions general;
  general.model.order = kinetics::TOrder::General;
  general.model.b = 1.8;
  kinetics::TFitOptions absolute;
  absolute.weighting = kinetics::TFitWeighting::Absolute;

  const std::vector<data::TCurvePoint> points = data::ReadCurveFile(kExample);
  const kinetics::TFitResult fit = kinetics::FitCurve(points, {});
  const kinetics::TExactModel fitted(fit.trap, fit.model);
  std::string rows = "T,I_data,I_fit\n";
  for (const data::TCurvePoint& p : points)
    rows += rtl::FloatToStr(p.T) + "," + rtl::FloatToStr(p.I) + "," +
            rtl::FloatToStr(fitted.Current(p.T)) + "\n";

  struct Case {
    const char* name;
    std::string args;
    std::string out;
  } const cases[] = {
      {"first order by default", "--fit='" + kExample + "'", FitText({})},
      {"general order fits b from --order", "--model=general --order=1.8 --fit '" + kExample + "'",
       FitText(general)},
      {"absolute weights, B and s as given",
       "--B=2 --s=1 --weights=absolute --fit='" + kExample + "'", FitText(absolute)},
      {"rows of the data and the fit, with commas", "--fit='" + kExample + "' --output=rows --csv",
       rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTscscan(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // The example's header states the trap it was made with: the fit finds it within its errors.
  EXPECT_NEAR(fit.parameters[0].value, 0.8, 3 * fit.parameters[0].stdError);
  EXPECT_NEAR(fit.parameters[2].value, 1e13, 3 * fit.parameters[2].stdError);
}

TEST(Tscscan, FitErrorsAndExitStatuses) {
  const std::string folder = ::testing::TempDir() + "tscscan_fit_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  const std::string badLine = write("bad.txt", "T\tI\n300\t1e-12\n301\tx\n");
  const std::string rising =
      write("rising.txt", "300 1e-13\n301 2e-13\n302 4e-13\n303 8e-13\n304 1.6e-12\n");
  const std::string missing = folder + "/missing.txt";
  const std::string usage = kUsage;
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
       "tscscan: --fit needs --model=first, second or general: the scheme is not fitted\n" + usage},
      {"a trap input", "--Et=0.8 --fit=" + kExample, 2,
       "tscscan: --fit takes Et, Vt, Nt, To and Te from the data, not from --Et\n" + usage},
      {"fit and analysis", "--fit=" + kExample + " --analyze", 2,
       "tscscan: --fit and --analyze exclude each other\n" + usage},
      {"rows without a fit", "--output=rows", 2, "tscscan: --output needs --fit\n" + usage},
      {"unknown output", "--fit=" + kExample + " --output=table", 2,
       "tscscan: unknown output 'table' (rows)\n" + usage},
      {"unknown weights", "--fit=" + kExample + " --weights=log", 2,
       "tscscan: unknown weights 'log' (relative or absolute)\n" + usage},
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

}  // namespace
