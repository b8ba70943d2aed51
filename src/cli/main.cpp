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

enum class TModel { Scheme, First, Second, General };

// What the command line asks for, as texts: values are read only when the command runs, so
// that a bad value is reported like the window reports it.
struct TCommand {
  enum class TAction { Run, Help, Version };
  TAction action = TAction::Run;
  std::array<std::string, tsc::kTscInputs.size()> inputs;  // in the table's order
  TModel model = TModel::Scheme;
  std::optional<std::string> order;     // --order, general order only
  std::optional<std::string> capacity;  // --N, second and general order
  std::optional<std::string> rates;     // --rates, exact models only
  bool analyze = false;
  std::optional<std::string> fit;  // --fit, the measured curve's file
  cli::TFitOutput fitOutput = cli::TFitOutput::Parameters;
  kinetics::TFitWeighting weighting = kinetics::TFitWeighting::Relative;
  char separator = '\t';
};

// A command line that does not make sense: the message, then the usage text, exit status 2.
struct EUsage {
  std::string message;
};

// Thrown when stdout is closed (a pipe reader went away): the output ends quietly.
struct EOutputClosed {};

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
TCommand ParseCommandLine(int argc, char** argv) {
  TCommand command;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    command.inputs[k] = std::string(tsc::kTscInputs[k].designValue);
  std::string modelName = "scheme";

  // Every option that takes a value, each with where its value goes.
  struct TValueOption {
    std::string name;
    std::string* text;
  };
  std::vector<TValueOption> valueOptions;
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
      command.action = TCommand::TAction::Help;
      return command;
    }
    if (arg == "--version") {
      command.action = TCommand::TAction::Version;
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
    const TValueOption* matched = nullptr;
    std::string value;
    for (const TValueOption& option : valueOptions) {
      const std::string flag = "--" + option.name;
      if (arg == flag) {
        if (i + 1 >= argc) throw EUsage{flag + " needs a value"};
        value = argv[++i];
        matched = &option;
      } else if (arg.substr(0, flag.size() + 1) == flag + "=") {
        value = std::string(arg.substr(flag.size() + 1));
        matched = &option;
      }
      if (matched) break;
    }
    if (!matched) throw EUsage{"unknown option '" + std::string(arg) + "'"};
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
      throw EUsage{"--fit needs --model=first, second or general: the scheme is not fitted"};
    if (!modelGiven) modelName = "first";
    for (const std::string& name : inputsGiven)
      if (name != "B" && name != "s")
        throw EUsage{"--fit takes Et, Vt, Nt, To and Te from the data, not from --" + name};
    if (command.analyze) throw EUsage{"--fit and --analyze exclude each other"};
    if (command.rates) throw EUsage{"--fit and --rates exclude each other"};
  } else if (outputGiven || weightsGiven) {
    throw EUsage{std::string(outputGiven ? "--output" : "--weights") + " needs --fit"};
  }
  if (outputGiven && output != "rows") throw EUsage{"unknown output '" + output + "' (rows)"};
  if (outputGiven) command.fitOutput = cli::TFitOutput::Rows;
  if (weightsGiven && weights == "absolute")
    command.weighting = kinetics::TFitWeighting::Absolute;
  else if (weightsGiven && weights != "relative")
    throw EUsage{"unknown weights '" + weights + "' (relative or absolute)"};

  if (modelName == "scheme")
    command.model = TModel::Scheme;
  else if (modelName == "first")
    command.model = TModel::First;
  else if (modelName == "second")
    command.model = TModel::Second;
  else if (modelName == "general")
    command.model = TModel::General;
  else
    throw EUsage{"unknown model '" + modelName + "' (scheme, first, second or general)"};
  if (command.order && command.model != TModel::General)
    throw EUsage{"--order needs --model=general"};
  if (command.capacity && command.model != TModel::Second && command.model != TModel::General)
    throw EUsage{"--N needs --model=second or --model=general"};
  if (command.rates && command.model == TModel::Scheme)
    throw EUsage{"--rates needs --model=first, second or general"};
  if (command.rates && command.analyze)
    throw EUsage{"--rates and --analyze exclude each other"};
  return command;
}

void Write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw EOutputClosed{};
}

void Flush() {
  if (std::fflush(stdout) != 0) throw EOutputClosed{};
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
struct TValues {
  tsc::TTscParams params;
  kinetics::TModelOptions options;
  std::vector<double> rates;
};

TValues ReadValues(const TCommand& command) {
  TValues values;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    values.params.*tsc::kTscInputs[k].member = rtl::StrToFloat(command.inputs[k]);
  if (command.model == TModel::Second) values.options.order = kinetics::TOrder::Second;
  if (command.model == TModel::General) values.options.order = kinetics::TOrder::General;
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
void ScanModel(const TCommand& command, const TValues& values, const tsc::TTscRowEvent& onRow,
               const std::string& header) {
  if (command.model == TModel::Scheme) {
    Write(header);
    RunScheme(values.params, onRow);
  } else {
    const kinetics::TExactModel model(values.params, values.options);
    Write(header);
    model.Scan(onRow);
  }
}

void PrintRows(const TCommand& command, const TValues& values) {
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
int PrintAnalysis(const TCommand& command, const TValues& values) {
  std::vector<data::TCurvePoint> curve;
  ScanModel(
      command, values,
      [&](const tsc::TTscRow& row) {
        curve.push_back({row.T, row.I});
      },
      "");
  const kinetics::TPeakAnalysis analysis = kinetics::AnalyzePeak(curve, values.params.B / 60);
  const std::string sep(1, command.separator);
  std::vector<std::string> reasons;
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const kinetics::TFigure& figure = analysis.*field.member;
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

void PrintRates(const TCommand& command, const TValues& values) {
  std::vector<kinetics::TRatePeak> peaks;
  for (const double B : values.rates) {
    tsc::TTscParams params = values.params;
    params.B = B;
    peaks.push_back({B / 60, kinetics::TExactModel(params, values.options).ExactPeak().Tm});
  }
  const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  const std::string sep(1, command.separator);
  for (std::size_t k = 0; k < peaks.size(); ++k)
    Write(rtl::FloatToStr(values.rates[k]) + sep + rtl::FloatToStr(peaks[k].Tm) + "\n");
  Write("Et" + sep + rtl::FloatToStr(estimate.Et) + "\n");
  Write("Vt" + sep + rtl::FloatToStr(estimate.Vt) + "\n");
  Flush();
}

// Returns the exit status: 0 for a converged fit, 1 for one that did not converge.
int PrintFit(const TCommand& command, const TValues& values) {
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

int Run(const TCommand& command) {
  try {
    const TValues values = ReadValues(command);
    if (command.fit) return PrintFit(command, values);
    if (command.rates) {
      PrintRates(command, values);
      return 0;
    }
    if (command.analyze) return PrintAnalysis(command, values);
    PrintRows(command, values);
  } catch (const EOutputClosed&) {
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

  TCommand command;
  try {
    command = ParseCommandLine(argc, argv);
  } catch (const EUsage& error) {
    std::fprintf(stderr, "tscscan: %s\n%s", error.message.c_str(), Usage().c_str());
    return kExitUsage;
  }
  switch (command.action) {
    case TCommand::TAction::Help:
      std::fputs(Usage().c_str(), stdout);
      std::fputs(Help().c_str(), stdout);
      return 0;
    case TCommand::TAction::Version:
      std::fputs("tscscan " TSCSIM_VERSION "\n", stdout);
      return 0;
    case TCommand::TAction::Run:
      break;
  }
  return Run(command);
}
