// tscscan end to end: the built binary with its options, output, messages and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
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
    "[--s=TEXT] [--model=NAME] [--order=TEXT] [--N=TEXT] [--analyze] [--rates=LIST] [--csv] "
    "[--help] [--version]\n";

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

std::vector<tsc::TTscRow> ExactRows(const tsc::TTscParams& params,
                                    const kinetics::ModelOptions& options = {}) {
  std::vector<tsc::TTscRow> rows;
  kinetics::ExactModel(params, options).Scan([&](const tsc::TTscRow& r) { rows.push_back(r); });
  return rows;
}

std::string AnalysisText(const std::vector<tsc::TTscRow>& rows, double B) {
  const kinetics::PeakAnalysis analysis = kinetics::AnalyzePeak(rows, B / 60);
  std::string text;
  for (const kinetics::FigureField& field : kinetics::kFigureFields) {
    const kinetics::Figure& figure = analysis.*field.member;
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
  std::vector<kinetics::RatePeak> peaks;
  for (const double B : {0.5, 2.0, 10.0}) {
    tsc::TTscParams params = defaults;
    params.B = B;
    peaks.push_back({B / 60, kinetics::ExactModel(params).ExactPeak().Tm});
    rates += rtl::FloatToStr(B) + "\t" + rtl::FloatToStr(peaks.back().Tm) + "\n";
  }
  const kinetics::HeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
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
      {"first-order rows", "--model=first --To=376 --Te=378.5", RowsText(ExactRows(shortScan)), ""},
      {"second-order rows, capacity given", "--model=second --N=2e13 --To 376 --Te 378.5",
       RowsText(ExactRows(shortScan, {kinetics::Order::kSecond, 1.5, 2e13})), ""},
      {"general-order rows with commas", "--model=general --order=2.5 --To=376 --Te=378.5 --csv",
       RowsText(ExactRows(shortScan, {kinetics::Order::kGeneral, 2.5, std::nullopt}), ","), ""},
      {"analysis of the scheme's rows", "--analyze", AnalysisText(schemeRows, 2), ""},
      {"analysis of the exact rows", "--model=first --analyze",
       AnalysisText(ExactRows(defaults), 2), ""},
      {"missing figures go to stderr", "--model=first --Te=380 --analyze",
       AnalysisText(ExactRows(cut), 2), cutReasons},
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
  for (const kinetics::FigureField& field : kinetics::kFigureFields)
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
        "\n  --rates=LIST  comma-separated rates B (K/min)"})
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

}  // namespace
