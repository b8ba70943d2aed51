// tscscan: runs one TSC scan from command-line options and prints its rows for scripts, or the
// exact kinetics beside it: exact rows, a peak analysis, the heating-rate method, a fit of a
// measured curve.
// Reads every value with the window's text conversion and writes every number with its
// number text, "." as the decimal separator whatever the locale.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fitcommand.h"
#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/inputs.h"
#include "tsc/tsc.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

enum class Model { kScheme, kFirst, kSecond, kGeneral };

// What the command line asks for, as texts: values are read only when the command runs, so
// that a bad value is reported like the window reports it.
struct Command {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  std::array<std::string, tsc::kTscInputs.size()> inputs;  // in the table's order
  Model model = Model::kScheme;
  std::optional<std::string> order;     // --order, general order only
  std::optional<std::string> capacity;  // --N, second and general order
  std::optional<std::string> rates;     // --rates, exact models only
  bool analyze = false;
  std::optional<std::string> fit;  // --fit, the measured curve's file
  cli::TFitOutput fitOutput = cli::TFitOutput::kParameters;
  kinetics::TFitWeighting weighting = kinetics::TFitWeighting::kRelative;
  char separator = '\t';
};

// A command line that does not make sense: the message, then the usage text, exit status 2.
struct UsageError {
  std::string message;
};

// Thrown when stdout is closed (a pipe reader went away): the output ends quietly.
struct OutputClosed {};

std::string Usage() {
  std::string usage = "usage: tscscan";
  for (const tsc::TTscInput& input : tsc::kTscInputs)
    usage += " [--" + std::string(input.name) + "=TEXT]";
  return usage +
         " [--model=NAME] [--order=TEXT] [--N=TEXT] [--analyze] [--rates=LIST] [--fit=FILE] "
         "[--output=rows] [--weights=NAME] [--csv] [--help] [--version]\n";
}

std::string Help() {
  std::string help =
      "Runs one thermally stimulated current scan and prints T, I, Ipk and Tpk for every row.\n"
      "\n";
  for (const tsc::TTscInput& input : tsc::kTscInputs) {
    std::string option = "  --" + std::string(input.name) + "=TEXT";
    option.resize(16, ' ');
    help += option + std::string(input.description) + " (" + std::string(input.unit) +
            "), default " + std::string(input.designValue) + "\n";
  }
  return help +
         "  --model=NAME  scheme: the window's scan (default), B used as entered;\n"
         "                first, second, general: the exact first-order (Randall-Wilkins),\n"
         "                second-order (Garlick-Gibson) or general-order (May-Partridge)\n"
         "                current, B read in K/min, rows at To, To + 1 K, ... up to Te\n"
         "  --order=TEXT  kinetic order b of the general order, 1 < b <= 3, default 1.5\n"
         "  --N=TEXT      trap capacity (cm-2) of second and general order, default Nt\n"
         "  --analyze     print the peak analysis of the rows instead of the rows: Tm (K),\n"
         "                Im (A), T1, T2, FWHM (K), mu_g, E_tau, E_delta, E_omega, E_rise (eV),\n"
         "                Q (C), carriers; '-' for a figure that cannot be formed\n"
         "  --rates=LIST  comma-separated rates B (K/min): the exact peak Tm (K) at each,\n"
         "                then Et (eV) and Vt (Hz) by the heating-rate method\n"
         "  --fit=FILE    fit the exact model (--model first by default, second or general)\n"
         "                to the measured curve in FILE, with B and s as given; FILE holds\n"
         "                T (K) and I (A) in two columns, or is a row list the window saved.\n"
         "                Prints Et (eV), Vt (Hz), Nt (cm-2) and for general order b, each\n"
         "                with its standard error, then rms, points, iterations, converged\n"
         "  --output=rows with --fit: print T, I_data and I_fit at the data's temperatures\n"
         "  --weights=NAME with --fit: relative (on ln I, the default) or absolute (on I)\n"
         "  --csv         separate the columns by commas instead of tabs\n"
         "  --help        show this text\n"
         "  --version     show the program's version\n"
         "\n"
         "A value may also follow its option as the next argument (--Et 0.8).\n"
         "Exit status: 0 success; 1 a bad value, an arithmetic fault, an input the exact models\n"
         "refuse, no peak in range, a file that cannot be read or fitted, or a fit that did not\n"
         "converge; 2 a usage error.\n";
}

// Separates the options from their values; reads no number.
Command ParseCommandLine(int argc, char** argv) {
  Command command;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    command.inputs[k] = std::string(tsc::kTscInputs[k].designValue);
  std::string modelName = "scheme";

  // Every option that takes a value, each with where its value goes.
  struct ValueOption {
    std::string name;
    std::string* text;
  };
  std::vector<ValueOption> valueOptions;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    valueOptions.push_back({std::string(tsc::kTscInputs[k].name), &command.inputs[k]});
  std::string order, capacity, rates, fit, output, weights;
  valueOptions.push_back({"model", &modelName});
  valueOptions.push_back({"order", &order});
  valueOptions.push_back({"N", &capacity});
  valueOptions.push_back({"rates", &rates});
  valueOptions.push_back({"fit", &fit});
  valueOptions.push_back({"output", &output});
  valueOptions.push_back({"weights", &weights});
  bool modelGiven = false, outputGiven = false, weightsGiven = false;
  std::vector<std::string> inputsGiven;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      command.action = Command::Action::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = Command::Action::kVersion;
      return command;
    }
    if (arg == "--csv") {
      command.separator = ',';
      continue;
    }
    if (arg == "--analyze") {
      command.analyze = true;
      continue;
    }
    const ValueOption* matched = nullptr;
    std::string value;
    for (const ValueOption& option : valueOptions) {
      const std::string flag = "--" + option.name;
      if (arg == flag) {
        if (i + 1 >= argc) throw UsageError{flag + " needs a value"};
        value = argv[++i];
        matched = &option;
      } else if (arg.substr(0, flag.size() + 1) == flag + "=") {
        value = std::string(arg.substr(flag.size() + 1));
        matched = &option;
      }
      if (matched) break;
    }
    if (!matched) throw UsageError{"unknown option '" + std::string(arg) + "'"};
    *matched->text = value;
    if (matched->text == &order) command.order = value;
    if (matched->text == &capacity) command.capacity = value;
    if (matched->text == &rates) command.rates = value;
    if (matched->text == &fit) command.fit = value;
    modelGiven |= matched->text == &modelName;
    outputGiven |= matched->text == &output;
    weightsGiven |= matched->text == &weights;
    if (matched->text >= command.inputs.data() &&
        matched->text < command.inputs.data() + command.inputs.size())
      inputsGiven.push_back(matched->name);
  }

  if (command.fit) {
    if (modelGiven && modelName == "scheme")
      throw UsageError{"--fit needs --model=first, second or general: the scheme is not fitted"};
    if (!modelGiven) modelName = "first";
    for (const std::string& name : inputsGiven)
      if (name != "B" && name != "s")
        throw UsageError{"--fit takes Et, Vt, Nt, To and Te from the data, not from --" + name};
    if (command.analyze) throw UsageError{"--fit and --analyze exclude each other"};
    if (command.rates) throw UsageError{"--fit and --rates exclude each other"};
  } else if (outputGiven || weightsGiven) {
    throw UsageError{std::string(outputGiven ? "--output" : "--weights") + " needs --fit"};
  }
  if (outputGiven && output != "rows") throw UsageError{"unknown output '" + output + "' (rows)"};
  if (outputGiven) command.fitOutput = cli::TFitOutput::kRows;
  if (weightsGiven && weights == "absolute")
    command.weighting = kinetics::TFitWeighting::kAbsolute;
  else if (weightsGiven && weights != "relative")
    throw UsageError{"unknown weights '" + weights + "' (relative or absolute)"};

  if (modelName == "scheme")
    command.model = Model::kScheme;
  else if (modelName == "first")
    command.model = Model::kFirst;
  else if (modelName == "second")
    command.model = Model::kSecond;
  else if (modelName == "general")
    command.model = Model::kGeneral;
  else
    throw UsageError{"unknown model '" + modelName + "' (scheme, first, second or general)"};
  if (command.order && command.model != Model::kGeneral)
    throw UsageError{"--order needs --model=general"};
  if (command.capacity && command.model != Model::kSecond && command.model != Model::kGeneral)
    throw UsageError{"--N needs --model=second or --model=general"};
  if (command.rates && command.model == Model::kScheme)
    throw UsageError{"--rates needs --model=first, second or general"};
  if (command.rates && command.analyze)
    throw UsageError{"--rates and --analyze exclude each other"};
  return command;
}

void Write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw OutputClosed{};
}

void Flush() {
  if (std::fflush(stdout) != 0) throw OutputClosed{};
}

// The stderr line for a message, after whatever the rows already printed.
void Report(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tscscan: %s\n", message.c_str());
}

// The window's scan; an exponential beyond its limit is reported on stderr and the scan goes on.
void RunScheme(const tsc::TTscParams& params, const tsc::TTscRowEvent& onRow) {
  tsc::TTscScanOptions options;
  options.onReport = Report;  // after the rows that came before it
  tsc::RunTscScan(params, onRow, options);
}

// The values of a command, read in the window's order, then the exact models' own.
struct Values {
  tsc::TTscParams params;
  kinetics::ModelOptions options;
  std::vector<double> rates;
};

Values ReadValues(const Command& command) {
  Values values;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    values.params.*tsc::kTscInputs[k].member = rtl::StrToFloat(command.inputs[k]);
  if (command.model == Model::kSecond) values.options.order = kinetics::Order::kSecond;
  if (command.model == Model::kGeneral) values.options.order = kinetics::Order::kGeneral;
  if (command.order) values.options.b = rtl::StrToFloat(*command.order);
  if (command.capacity) values.options.capacity = rtl::StrToFloat(*command.capacity);
  if (command.rates) {
    std::string_view list = *command.rates;
    for (;;) {
      const std::size_t comma = list.find(',');
      values.rates.push_back(rtl::StrToFloat(list.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return values;
}

// Rows of the chosen model, in order, to onRow; the exact models refuse their inputs first.
void ScanModel(const Command& command, const Values& values, const tsc::TTscRowEvent& onRow,
               const std::string& header) {
  if (command.model == Model::kScheme) {
    Write(header);
    RunScheme(values.params, onRow);
  } else {
    const kinetics::ExactModel model(values.params, values.options);
    Write(header);
    model.Scan(onRow);
  }
}

void PrintRows(const Command& command, const Values& values) {
  const std::string sep(1, command.separator);
  ScanModel(
      command, values,
      [&](const tsc::TTscRow& row) {
        Write(rtl::FloatToStr(row.T) + sep + rtl::FloatToStr(row.I) + sep +
              rtl::FloatToStr(row.Ipk) + sep + rtl::FloatToStr(row.Tpk) + "\n");
      },
      "T" + sep + "I" + sep + "Ipk" + sep + "Tpk\n");
  Flush();
}

// Returns the exit status: 0 with a peak in range, 1 without.
int PrintAnalysis(const Command& command, const Values& values) {
  std::vector<tsc::TTscRow> rows;
  ScanModel(
      command, values, [&](const tsc::TTscRow& row) { rows.push_back(row); }, "");
  const kinetics::PeakAnalysis analysis = kinetics::AnalyzePeak(rows, values.params.B / 60);
  const std::string sep(1, command.separator);
  std::vector<std::string> reasons;
  for (const kinetics::FigureField& field : kinetics::kFigureFields) {
    const kinetics::Figure& figure = analysis.*field.member;
    Write(std::string(field.name) + sep + (figure.value ? rtl::FloatToStr(*figure.value) : "-") +
          "\n");
    if (!figure.value && analysis.noPeak.empty())
      reasons.push_back(std::string(field.name) + ": " + figure.missing);
  }
  Flush();
  if (!analysis.noPeak.empty()) {
    Report(analysis.noPeak);
    return kExitFailure;
  }
  for (const std::string& reason : reasons) Report(reason);
  return 0;
}

void PrintRates(const Command& command, const Values& values) {
  std::vector<kinetics::RatePeak> peaks;
  for (const double B : values.rates) {
    tsc::TTscParams params = values.params;
    params.B = B;
    peaks.push_back({B / 60, kinetics::ExactModel(params, values.options).ExactPeak().Tm});
  }
  const kinetics::HeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  const std::string sep(1, command.separator);
  for (std::size_t k = 0; k < peaks.size(); ++k)
    Write(rtl::FloatToStr(values.rates[k]) + sep + rtl::FloatToStr(peaks[k].Tm) + "\n");
  Write("Et" + sep + rtl::FloatToStr(estimate.Et) + "\n");
  Write("Vt" + sep + rtl::FloatToStr(estimate.Vt) + "\n");
  Flush();
}

// Returns the exit status: 0 for a converged fit, 1 for one that did not converge.
int PrintFit(const Command& command, const Values& values) {
  kinetics::TFitOptions options;
  options.B = values.params.B;
  options.s = values.params.s;
  options.model = values.options;
  options.weighting = command.weighting;
  std::string notConverged;
  const bool converged =
      cli::RunFit(*command.fit, options, command.fitOutput, command.separator, Write, notConverged);
  Flush();
  if (converged) return 0;
  Report(notConverged);
  return kExitFailure;
}

int Run(const Command& command) {
  try {
    const Values values = ReadValues(command);
    if (command.fit) return PrintFit(command, values);
    if (command.rates) {
      PrintRates(command, values);
      return 0;
    }
    if (command.analyze) return PrintAnalysis(command, values);
    PrintRows(command, values);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const rtl::Exception& error) {
    Report(error.Message());
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe reports EPIPE to fwrite instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  rtl::SetDecimalSeparator(".");

  Command command;
  try {
    command = ParseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tscscan: %s\n%s", error.message.c_str(), Usage().c_str());
    return kExitUsage;
  }
  switch (command.action) {
    case Command::Action::kHelp:
      std::fputs(Usage().c_str(), stdout);
      std::fputs(Help().c_str(), stdout);
      return 0;
    case Command::Action::kVersion:
      std::fputs("tscscan " TSCSIM_VERSION "\n", stdout);
      return 0;
    case Command::Action::kRun:
      break;
  }
  return Run(command);
}
