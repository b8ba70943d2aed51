// tscscan end to end: the built binary with its options, output, messages and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  const char* usage =
      "usage: tscscan [--Et=TEXT] [--Vt=TEXT] [--Nt=TEXT] [--To=TEXT] [--Te=TEXT] [--B=TEXT] "
      "[--s=TEXT] [--csv] [--help] [--version]\n";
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
      {"unknown option", "--Tx=3", 2, "",
       std::string("tscscan: unknown option '--Tx=3'\n") + usage},
      {"missing value", "--Te", 2, "", std::string("tscscan: --Te needs a value\n") + usage},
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

TEST(Tscscan, HelpAndClosedOutput) {
  const Result help = RunTscscan("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: tscscan"), std::string::npos);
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
