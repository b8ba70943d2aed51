// tscscan --analyze=FILE end to end: a curve written from the exact models' rows is analysed as
// the rows are, several rates give the trap's Et, °C files read with --celsius give what the same
// curve in K gives (--fit-range, --peak-at and a Tm of --fix and --bounds typed in °C with them),
// and the failures' messages and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kinetics/analysis.h"
#include "support/run_tscscan.h"

namespace {

using TResult = TTscscanRun;

// A folder of this process's own (CTest runs tests in parallel processes).
std::string Folder() {
  const std::string folder =
      ::testing::TempDir() + "tscscan_measured_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

TResult Tscscan(const std::string& args) { return RunTscscan(args); }

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = Folder() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::vector<std::string>> Fields(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// The "name<TAB>value" lines of an output as numbers by name ("-" left out).
std::map<std::string, double> Figures(const std::string& text) {
  std::map<std::string, double> figures;
  for (const auto& fields : Fields(text))
    if (fields.size() == 2 && fields[1] != "-") figures[fields[0]] = std::stod(fields[1]);
  return figures;
}

// The rows' T and I columns as a curve file, header included.
std::string CurveOfRows(const std::string& rows) {
  std::string text;
  for (const auto& fields : Fields(rows)) text += fields.at(0) + "\t" + fields.at(1) + "\n";
  return text;
}

// Each test's files go with it.
class MeasuredCurve : public ::testing::Test {
protected:
  void TearDown() override { std::filesystem::remove_all(Folder()); }
};

TEST_F(MeasuredCurve, AnExactCurveIsAnalysedAsItsRowsAre) {
  struct TCase {
    const char* name;
    std::string model;
    std::string rate;  // B in K/min
  } const cases[] = {
      {"first order", "--model=first", "2"},
      {"second order", "--model=second --Te=480", "2"},
      {"general order, a fast scan", "--model=general --order=1.5 --Te=480", "20"},
  };
  // The lines a measured curve's analysis prints, in order.
  std::vector<std::string> names = {"smoothing"};
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    names.emplace_back(field.name);
    names.push_back(std::string(field.name) + "_err");
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scan = c.model + " --B=" + c.rate;
    const std::string file = Write("exact.txt", CurveOfRows(Tscscan(scan).out));
    const TResult rows = Tscscan(scan + " --analyze");
    const TResult measured = Tscscan("--analyze=" + file + " --B=" + c.rate);
    ASSERT_EQ(measured.status, 0) << measured.err;
    EXPECT_EQ(measured.err, "");
    const auto lines = Fields(measured.out);
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(lines[k].at(0), names[k]);
      EXPECT_NE(lines[k].at(1), "-") << names[k];
    }
    const std::map<std::string, double> expected = Figures(rows.out);
    const std::map<std::string, double> got = Figures(measured.out);
    EXPECT_NEAR(got.at("Tm"), expected.at("Tm"), 0.05);
    // Chen's energies: the crossings come from a quadratic rather than a straight line.
    for (const char* energy : {"E_tau", "E_delta", "E_omega"})
      EXPECT_NEAR(got.at(energy), expected.at(energy), 3e-3 * expected.at(energy)) << energy;
  }
}

TEST_F(MeasuredCurve, SeveralRatesGiveTheTrapsEnergy) {
  // Three decades of rate, one of them given in K/s.
  struct TCurve {
    std::string B;     // K/min, for the scan
    std::string rate;  // as given after '@'
  } const curves[] = {{"0.3", "0.3K/min"}, {"3", "3K/min"}, {"30", "0.5K/s"}};
  std::string args;
  std::vector<std::string> files, alone;
  for (const TCurve& curve : curves) {
    files.push_back(Write("rate" + curve.B + ".txt",
                          CurveOfRows(Tscscan("--model=first --Te=445 --B=" + curve.B).out)));
    args += " --analyze=" + files.back() + "@" + curve.rate;
    alone.push_back(Tscscan("--analyze=" + files.back() + "@" + curve.rate).out);
  }
  const TResult r = Tscscan(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Each block: the curve's line with its rate in K/s, then what the file alone at its rate gives.
  std::size_t at = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const std::size_t end = r.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const auto line = Fields(r.out.substr(at, end - at)).at(0);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0], "curve");
    EXPECT_EQ(line[1], files[k]);
    EXPECT_NEAR(std::stod(line[2]), std::stod(curves[k].B) / 60, 1e-12);
    ASSERT_EQ(r.out.substr(end + 1, alone[k].size()), alone[k]);
    at = end + 1 + alone[k].size();
  }
  const std::string blocks = r.out.substr(0, at);
  const auto tail = Fields(r.out.substr(blocks.size()));
  ASSERT_EQ(tail.size(), 4u);
  EXPECT_EQ(tail[0].at(0), "Et");
  EXPECT_EQ(tail[1].at(0), "Et_err");
  EXPECT_EQ(tail[2].at(0), "Vt");
  EXPECT_EQ(tail[3].at(0), "Vt_err");
  EXPECT_NEAR(std::stod(tail[0].at(1)), 0.8, 0.003 * 0.8);
  EXPECT_NEAR(std::stod(tail[2].at(1)), 1e8, 0.05 * 1e8);
  EXPECT_GT(std::stod(tail[1].at(1)), 0);
  EXPECT_GT(std::stod(tail[3].at(1)), 0);
}

// The heating-rate method over curves that give no trap: two at one rate (however written) are
// refused by name before anything is printed, peaks that fall as the rate rises are refused with
// what to check, and a curve of two separated peaks is warned of, the joint fit suggested.
TEST_F(MeasuredCurve, RatesThatGiveNoTrap) {
  const std::string slow = Write("slow.txt", CurveOfRows(Tscscan("--model=first --B=2").out));
  const std::string fast =
      Write("fast.txt", CurveOfRows(Tscscan("--model=first --B=4 --Te=420").out));
  const std::string twoTraps = "--trap=0.7,1e8,1e13 --trap=1.1,1e10,1e13 --To=250 --Te=500";
  const std::string twoSlow = Write("two-slow.txt", CurveOfRows(Tscscan(twoTraps + " --B=2").out));
  const std::string twoFast = Write("two-fast.txt", CurveOfRows(Tscscan(twoTraps + " --B=4").out));
  const std::string notRising =
      "tscscan: 加熱速度法の傾き ln(Tm²/β) 対 1/(kTm) が正になりません: ピーク温度は温度上昇率が"
      "上がるほど高くなるはずです (温度上昇率の順序と単位を確かめてください)\n";
  struct TCase {
    const char* name;
    std::string args;
    bool blocksFirst;  // the curves' blocks are printed before the method refuses
    std::string err;
  } const refused[] = {
      {"two curves at one rate", "--analyze=" + slow + "@2K/min --analyze=" + fast + "@2K/min",
       false,
       "tscscan: '" + slow + "' と '" + fast +
           "' の温度上昇率が同じ 2 K/min です: 加熱速度法には異なる温度上昇率の曲線が必要です\n"},
      {"one rate in two units",
       "--analyze=" + slow + "@2K/min --analyze=" + fast + "@0.0333333333333333K/s", false,
       "tscscan: '" + slow + "' と '" + fast +
           "' の温度上昇率が同じ 2 K/min です: 加熱速度法には異なる温度上昇率の曲線が必要です\n"},
      {"the rates swapped", "--analyze=" + slow + "@4K/min --analyze=" + fast + "@2K/min", true,
       notRising},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.name);
    const TResult r = Tscscan(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.starts_with("curve\t" + slow + "\t"), c.blocksFirst);
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    if (!c.blocksFirst) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  const TResult several =
      Tscscan("--analyze=" + twoSlow + "@2K/min --analyze=" + twoFast + "@4K/min");
  EXPECT_EQ(several.status, 0);
  const std::string hint =
      " 個あります: 加熱速度法はその 1 つの Tm しか使いません (各ピークの Et には同時当てはめ "
      "--fit=FILE@RATE … --peaks=auto を使ってください)\n";
  EXPECT_EQ(several.err, "tscscan: 警告: " + twoSlow + ": 曲線に離れた極大が 2" + hint +
                             "tscscan: 警告: " + twoFast + ": 曲線に離れた極大が 2" + hint);
  EXPECT_NE(several.out.find("\nEt\t"), std::string::npos);
}

// A model's rows with a subnormal current on one tail row read back and fit at the trap that made
// them; relative weights leave that row out and say which it is.
TEST_F(MeasuredCurve, ASubnormalTailCurrentReadsAndFitsAtTheTrap) {
  std::string text;
  for (const auto& fields : Fields(Tscscan("--model=first --To=250 --Te=500").out))
    text += fields.at(0) + "\t" + (fields.at(0) == "470" ? "1e-310" : fields.at(1)) + "\n";
  const std::string file = Write("subnormal.txt", text);
  const std::string warning =
      "1 点 (T = 470 K: 電流が非正規化数) を当てはめから除きました: 相対重みは ln I をとり、"
      "桁の足りないこれほど小さい電流は当てはめを大きく動かします";
  for (const std::string& args : {"--fit=" + file + " --weights=relative",
                                  "--fit=" + file + " --weights=relative --peaks=auto"}) {
    SCOPED_TRACE(args);
    const TResult r = Tscscan(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\npoints\t250\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nwarning\t" + warning + "\n"), std::string::npos) << r.out;
    // The warning comes first; a fit beyond its noise may go on to say where its misfit lies.
    EXPECT_TRUE(r.err.starts_with("tscscan: 警告: " + warning + "\n")) << r.err;
    // Et: the "Et" line's value, or the fourth column of the one component's line.
    const auto lines = Fields(r.out);
    const double Et =
        lines.at(0).at(0) == "Et" ? std::stod(lines[0].at(1)) : std::stod(lines.at(1).at(3));
    EXPECT_NEAR(Et, 0.8, 1e-9);
  }
}

// The shortest text that reads back as value.
std::string Shortest(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

TEST_F(MeasuredCurve, CelsiusFilesReadAsTheSameCurveInKelvin) {
  // Whole °C on one side, and on the other exactly the K the reader makes of them.
  std::string celsius = "T/°C\tI/A\n";
  std::string kelvin = "T (K)\tI (A)\n";
  for (const auto& fields : Fields(Tscscan("--model=first").out)) {
    if (fields.at(0) == "T") continue;
    const int degrees = std::stoi(fields.at(0)) - 273;
    celsius += std::to_string(degrees) + "\t" + fields.at(1) + "\n";
    kelvin += Shortest(degrees + 273.15) + "\t" + fields.at(1) + "\n";
  }
  const std::string celsiusFile = Write("celsius.txt", celsius);
  const std::string kelvinFile = Write("kelvin.txt", kelvin);
  const TResult inCelsius = Tscscan("--analyze=" + celsiusFile + " --celsius");
  const TResult inKelvin = Tscscan("--analyze=" + kelvinFile);
  EXPECT_EQ(inCelsius.status, 0);
  EXPECT_EQ(inCelsius.err, "");
  EXPECT_EQ(inCelsius.out, inKelvin.out);
  EXPECT_NEAR(Figures(inCelsius.out).at("Tm"), 378.05 + 0.15, 0.5);

  struct TCase {
    const char* name;
    std::string args;
    std::string err;
  } const refused[] = {
      {"°C read without --celsius", "--analyze=" + celsiusFile,
       "tscscan: ファイル '" + celsiusFile +
           "' を読み込めません: 1 行目: 温度の列 'T/°C' は °C です: 温度は K として読みます (°C "
           "の曲線には --celsius を指定してください)\n"},
      {"K read with --celsius", "--celsius --analyze=" + kelvinFile,
       "tscscan: ファイル '" + kelvinFile +
           "' を読み込めません: 1 行目: 温度の列 'T (K)' は K です: --celsius は温度を °C として"
           "読みます\n"},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.name);
    const TResult r = Tscscan(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// Two first-order peaks, at 332 K (59 °C) and 626 K (353 °C), written in whole °C and in the K
// the reader makes of them. The upper peak's range in °C, 310–400, read as K holds the lower peak.
struct TTwoPeaks {
  std::string celsius;  // path of the file in °C
  std::string kelvin;   // path of the same curve in K
};

TTwoPeaks WriteTwoPeaks() {
  std::string celsius = "T (°C)\tI (A)\n";
  std::string kelvin = "T (K)\tI (A)\n";
  for (const auto& fields :
       Fields(Tscscan("--trap=0.7,1e8,1e13 --trap=1.35,1e8,1e13 --To=250 --Te=700").out)) {
    if (fields.at(0) == "T") continue;
    const int degrees = std::stoi(fields.at(0)) - 273;
    celsius += std::to_string(degrees) + "\t" + fields.at(1) + "\n";
    kelvin += Shortest(degrees + 273.15) + "\t" + fields.at(1) + "\n";
  }
  return {Write("two_celsius.txt", celsius), Write("two_kelvin.txt", kelvin)};
}

// A temperature typed in °C as the K the reader makes of it.
std::string InKelvin(double celsius) { return Shortest(celsius + 273.15); }

// The value of the first "name<TAB>value…" line of an output; NaN without one.
double FirstValue(const std::string& text, const std::string& name) {
  for (const auto& fields : Fields(text))
    if (fields.size() >= 2 && fields[0] == name) return std::stod(fields[1]);
  return std::nan("");
}

TEST_F(MeasuredCurve, CelsiusTemperatureOptionsAreInCelsius) {
  const TTwoPeaks files = WriteTwoPeaks();
  struct TCase {
    const char* name;
    std::string inCelsius;  // options with --celsius on the file in °C
    std::string inKelvin;   // the same options in K on the file in K
  } const cases[] = {
      {"a range on the upper peak", "--fit-range=310:400",
       "--fit-range=" + InKelvin(310) + ":" + InKelvin(400)},
      {"a range as JSON", "--fit-range=310:400 --output=json",
       "--fit-range=" + InKelvin(310) + ":" + InKelvin(400) + " --output=json"},
      {"a range of a deconvolution", "--peaks=1 --fit-range=310:400",
       "--peaks=1 --fit-range=" + InKelvin(310) + ":" + InKelvin(400)},
      {"starts below 0 °C and above", "--peak-at=-5,350",
       "--peak-at=" + InKelvin(-5) + "," + InKelvin(350)},
      {"a held Tm", "--peaks=2 --fix=1:Tm=60", "--peaks=2 --fix=1:Tm=" + InKelvin(60)},
      {"a bounded Tm", "--peaks=2 --bounds=2:Tm=340:345",
       "--peaks=2 --bounds=2:Tm=" + InKelvin(340) + ":" + InKelvin(345)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult celsius = Tscscan("--fit=" + files.celsius + " --celsius " + c.inCelsius);
    const TResult kelvin = Tscscan("--fit=" + files.kelvin + " " + c.inKelvin);
    EXPECT_EQ(celsius.status, 0) << celsius.err;
    EXPECT_EQ(celsius.err, kelvin.err);
    if (!celsius.out.starts_with("{")) {
      EXPECT_EQ(celsius.out, kelvin.out);
      continue;
    }
    // The documents differ only in the options they record as given.
    nlohmann::json inCelsius = nlohmann::json::parse(celsius.out);
    nlohmann::json inKelvin = nlohmann::json::parse(kelvin.out);
    inCelsius.erase("tscscan");
    inKelvin.erase("tscscan");
    EXPECT_EQ(inCelsius, inKelvin);
    EXPECT_EQ(inCelsius.at("fit_range").at("from"), 310 + 273.15);
  }

  // The range picks the upper peak and is printed in K, as every temperature is; the same
  // numbers in K pick the lower one.
  const TResult upper = Tscscan("--fit=" + files.celsius + " --celsius --fit-range=310:400");
  const double Tm = FirstValue(upper.out, "Tm");
  EXPECT_GT(Tm, 310 + 273.15);
  EXPECT_LT(Tm, 400 + 273.15);
  EXPECT_NE(upper.out.find("\nfit_range\t583.15\t673.15\t91\t451\n"), std::string::npos)
      << upper.out;
  const TResult lower = Tscscan("--fit=" + files.kelvin + " --fit-range=310:400");
  EXPECT_LT(FirstValue(lower.out, "Tm"), 400);
  // A held Tm in °C prints as the K it holds.
  const TResult held =
      Tscscan("--fit=" + files.celsius + " --celsius --peaks=2 --fix=1:Tm=60");
  EXPECT_EQ(FirstValue(held.out, "1"), 60 + 273.15);
}

TEST_F(MeasuredCurve, CelsiusTemperatureOptionsRefusedInCelsius) {
  const TTwoPeaks files = WriteTwoPeaks();
  const std::string fit = "--fit=" + files.celsius + " --celsius ";
  struct TCase {
    const char* name;
    std::string args;
    int status;
    std::string err;  // its first line
  } const cases[] = {
      {"a range of too few points, in both units", fit + "--fit-range=310:312", 1,
       "tscscan: " + files.celsius +
           ": --fit-range 310:312 °C (583.15–585.15 K) に入るデータ点が 3 個しかありません (5 "
           "個以上必要です)"},
      {"a start twice, in °C", fit + "--peak-at=60,60", 1,
       "tscscan: --peak-at: 開始温度 60 °C が 2 回以上あります (温度は 1 成分に 1 つです)"},
      {"a Tm below absolute zero", fit + "--peaks=2 --fix=1:Tm=-300", 2,
       "tscscan: --fix=1:Tm=-300: Tm は 0 から 1E300 K の範囲になければなりません (--celsius: "
       "Tm は °C で、T + 273.15 K として読みます)"},
      // -20 °C is a Tm within the data; -20 K is none.
      {"a bound below 0 °C taken", fit + "--peaks=2 --bounds=1:Tm=-20:100", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult r = Tscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      // Taken: the fit may warn about its misfit, never about the bound.
      EXPECT_EQ(r.err.find("--bounds"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    }
  }
}

TEST_F(MeasuredCurve, FailuresAndExitStatuses) {
  const std::string peak = Write("peak.txt", CurveOfRows(Tscscan("--model=first").out));
  std::string risingText;
  for (int k = 0; k < 20; ++k)
    risingText += std::to_string(300 + k) + "\t" + std::to_string(k + 1) + "e-13\n";
  const std::string rising = Write("rising.txt", risingText);
  std::string noPeakLines = "smoothing\t-\n";
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    if (field.name == "Q") break;
    noPeakLines += std::string(field.name) + "\t-\n" + std::string(field.name) + "_err\t-\n";
  }
  struct TCase {
    const char* name;
    std::string args;
    int status;
    std::string outStart;  // what the output begins with
    std::string err;
  } const cases[] = {
      {"a rate without its unit", "--analyze=" + peak + "@2", 1, "",
       "tscscan: --analyze: 温度上昇率 '2' には単位 K/min または K/s が必要です (例: 2K/min)\n"},
      {"a file that is not there", "--analyze=" + peak + ".missing", 1, "",
       "tscscan: ファイル '" + peak + ".missing' を読み込めません: ファイルがありません\n"},
      {"no peak in range", "--analyze=" + rising, 1, noPeakLines,
       "tscscan: ピークが測定範囲内にありません\n"},
      {"no peak in one of several",
       "--analyze=" + peak + "@2K/min --analyze=" + rising + "@20K/min", 1, "curve\t" + peak,
       "tscscan: " + rising + ": ピークが測定範囲内にありません\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult r = Tscscan(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(r.err, c.err);
  }
  // A usage error names the rule and is followed by the usage line.
  const TResult usage = Tscscan("--analyze=" + peak + " --fit=" + peak);
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(usage.err.starts_with(
      "tscscan: --analyze=FILE と --fit は同時に指定できません\nusage: tscscan "));
  // Alone, --analyze still analyses the rows and leaves the next argument to its option.
  const TResult flag = Tscscan("--model=first --analyze --Et 0.75");
  EXPECT_EQ(flag.status, 0);
  EXPECT_EQ(flag.out, Tscscan("--model=first --Et=0.75 --analyze").out);
}

}  // namespace

// The errors' widening in the text: one "errors scaled" line, the table's last (after the
// warnings), √(χ²/ν) of the table's own chi2_reduced, only where the fit lies beyond a known
// noise; a fit within its noise and one without a known noise (relative weights) have none.
TEST_F(MeasuredCurve, ErrorsWidenedByTheMisfitAreSaidLast) {
  const std::string curve = "--fit=" TSCSIM_SOURCE_DIR "/examples/three_traps.txt";
  const struct {
    const char* name;
    std::string args;
    bool scaled;
  } cases[] = {
      {"one peak fitted to three", curve, true},
      {"one peak fitted to three, relative weights", curve + " --weights=relative", false},
      {"three peaks on their dark current, within the noise",
       curve + " --peaks=auto --background=exponential", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult run = Tscscan(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<std::string>> lines = Fields(run.out);
    std::size_t count = 0;
    for (const auto& fields : lines) count += fields.at(0) == "errors scaled";
    ASSERT_EQ(count, c.scaled ? 1u : 0u) << run.out;
    if (!c.scaled) continue;
    ASSERT_EQ(lines.back().size(), 2u);
    EXPECT_EQ(lines.back()[0], "errors scaled");
    double chi2 = 0;
    for (const auto& fields : lines)
      if (fields.at(0) == "chi2_reduced") chi2 = std::stod(fields.at(1));
    // Both printed to 15 digits.
    EXPECT_NEAR(std::stod(lines.back()[1]), std::sqrt(chi2), 1e-13 * std::sqrt(chi2));
  }
}

// A constraint the data refuse, told as the χ² it costs: component 1's Et bounded twelve of its
// errors below the joint fit's value reads adequate no, with the cost on standard error; a bound
// around the free value reads as the free fit does.
TEST_F(MeasuredCurve, AConstraintTheDataRefuseIsNotAdequate) {
  const std::string rates = TSCSIM_SOURCE_DIR "/examples/three-rates/";
  const std::string joint = "--fit=" + rates + "rate-0.5Kmin.txt@0.5K/min --fit=" + rates +
                            "rate-5Kmin.txt@5K/min --fit=" + rates +
                            "rate-50Kmin.txt@50K/min --peaks=2";
  const TResult free = Tscscan(joint);
  ASSERT_EQ(free.status, 0) << free.err;
  ASSERT_NE(free.out.find("adequate\tyes\n"), std::string::npos) << free.out;
  const std::vector<std::vector<std::string>> table = Fields(free.out);
  // Component 1's Et and its error: columns 3 and 4 of the table's first component line.
  const double Et = std::stod(table.at(1).at(3)), error = std::stod(table.at(1).at(4));
  const auto bound = [&](double low, double high) {
    return joint + " --bounds=1:Et=" + std::to_string(low) + ":" + std::to_string(high);
  };
  const struct {
    const char* name;
    std::string args;
    bool refused;
  } cases[] = {
      {"twelve errors below", bound(Et - 20 * error, Et - 12 * error), true},
      {"around the free value", bound(Et - 5 * error, Et + 5 * error), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult run = Tscscan(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const bool adequate = run.out.find("adequate\tyes\n") != std::string::npos;
    EXPECT_EQ(adequate, !c.refused) << run.out;
    EXPECT_EQ(run.err.find("tscscan: 警告: 制約で χ² が ") != std::string::npos, c.refused)
        << run.err;
  }
}
