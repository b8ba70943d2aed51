// tscscan: runs one TSC scan from command-line options and prints its rows for scripts.
// Reads every value with the window's text conversion and writes every number with its
// number text, "." as the decimal separator whatever the locale.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/tsc.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: tscscan [--Et=TEXT] [--Vt=TEXT] [--Nt=TEXT] [--To=TEXT] [--Te=TEXT] [--B=TEXT] "
    "[--s=TEXT] [--csv] [--help] [--version]\n";

constexpr const char* kHelp =
    "Runs one thermally stimulated current scan and prints T, I, Ipk and Tpk for every row.\n"
    "\n"
    "  --Et=TEXT   activation energy (eV), default 0.8\n"
    "  --Vt=TEXT   escape frequency (Hz), default 1e8\n"
    "  --Nt=TEXT   trap count (cm-2), default 1e13\n"
    "  --To=TEXT   start temperature (K), default 200\n"
    "  --Te=TEXT   end temperature (K), default 400\n"
    "  --B=TEXT    temperature rise rate (K/min), default 2\n"
    "  --s=TEXT    sample cross-section area (mm2), default 1\n"
    "  --csv       separate the columns by commas instead of tabs\n"
    "  --help      show this text\n"
    "  --version   show the program's version\n"
    "\n"
    "A value may also follow its option as the next argument (--Et 0.8).\n"
    "Exit status: 0 success, 1 a bad value or an arithmetic fault, 2 a usage error.\n";

// One option per scan input, in the order the window reads its fields, with its design value.
struct Input {
  const char* name;
  double tsc::TTscParams::*member;
  std::string text;
};

// Thrown when stdout is closed (a pipe reader went away): the scan ends quietly.
struct OutputClosed {};

void Write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw OutputClosed{};
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe reports EPIPE to fwrite instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  rtl::SetDecimalSeparator(".");

  std::array<Input, 7> inputs{{{"Et", &tsc::TTscParams::Et, "0.8"},
                               {"Vt", &tsc::TTscParams::Vt, "1e8"},
                               {"Nt", &tsc::TTscParams::Nt, "1e13"},
                               {"To", &tsc::TTscParams::To, "200"},
                               {"Te", &tsc::TTscParams::Te, "400"},
                               {"B", &tsc::TTscParams::B, "2"},
                               {"s", &tsc::TTscParams::s, "1"}}};
  char separator = '\t';

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("tscscan " TSCSIM_VERSION "\n", stdout);
      return 0;
    }
    if (arg == "--csv") {
      separator = ',';
      continue;
    }
    bool known = false;
    for (Input& input : inputs) {
      const std::string option = std::string("--") + input.name;
      if (arg == option) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "tscscan: %s needs a value\n%s", option.c_str(), kUsage);
          return kExitUsage;
        }
        input.text = argv[++i];
        known = true;
      } else if (arg.substr(0, option.size() + 1) == option + "=") {
        input.text = std::string(arg.substr(option.size() + 1));
        known = true;
      }
      if (known) break;
    }
    if (!known) {
      std::fprintf(stderr, "tscscan: unknown option '%s'\n%s", argv[i], kUsage);
      return kExitUsage;
    }
  }

  tsc::TTscScanOptions options;
  options.onReport = [](const std::string& message) {
    std::fflush(stdout);  // keep the report after the rows that came before it
    std::fprintf(stderr, "tscscan: %s\n", message.c_str());
  };

  try {
    tsc::TTscParams params;
    for (const Input& input : inputs) params.*input.member = rtl::StrToFloat(input.text);

    const std::string sep(1, separator);
    Write("T" + sep + "I" + sep + "Ipk" + sep + "Tpk\n");
    tsc::RunTscScan(
        params,
        [&](const tsc::TTscRow& row) {
          Write(rtl::FloatToStr(row.T) + sep + rtl::FloatToStr(row.I) + sep +
                rtl::FloatToStr(row.Ipk) + sep + rtl::FloatToStr(row.Tpk) + "\n");
        },
        options);
    if (std::fflush(stdout) != 0) throw OutputClosed{};
  } catch (const OutputClosed&) {
    return 0;
  } catch (const rtl::Exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tscscan: %s\n", error.Message().c_str());
    return kExitFailure;
  }
  return 0;
}
