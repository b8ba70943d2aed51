// tscscan's command line: every option once, in one table that the parser, the usage line and
// --help read, and the rules of which options go together. Reads no number: values stay texts
// until the command runs. Never depends on the window or on how a command is carried out.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/fitcommand.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/globalfit.h"
#include "tsc/inputs.h"

namespace cli {

struct TOption;

enum class TModel { Scheme, First, Second, General, Otor, Mixed, Gaussian, Exponential, Uniform };

// What the command line asks for, as texts: values are read only when the command runs, so
// that a bad value is reported like the window reports it.
struct TCommand {
  enum class TAction { Run, Help, Version };
  TAction action = TAction::Run;
  std::array<std::string, tsc::kTscInputs.size()> inputs = DesignValues();  // table's order
  std::string modelName = "scheme";  // --model, until CheckCombinations reads it into model
  TModel model = TModel::Scheme;
  std::optional<std::string> order;     // --order, general order only
  std::optional<std::string> capacity;  // --N, second and general order, OTOR, mixed order
  std::optional<std::string> retrapping;  // --R, OTOR only
  std::optional<std::string> alpha;       // --alpha, mixed order only
  std::optional<std::string> sigma;       // --sigma, Gaussian and exponential distributions
  std::optional<std::string> width;       // --width, uniform distribution
  std::optional<std::string> rates;     // --rates, exact models only
  bool analyze = false;  // --analyze without a file: the analysis of the scan's rows
  // --analyze=FILE or FILE@RATE, each as given, in order: the measured curves to analyse.
  std::vector<std::string> analyzeFiles;
  bool celsius = false;  // --celsius: curve files hold temperatures in °C
  std::optional<std::string> fit;  // --fit, the first measured curve's "FILE" or "FILE@RATE"
  std::vector<std::string> fits;   // every --fit, in order: several curves are fitted jointly
  std::vector<std::string> fixes;   // --fix, each "K:NAME=VALUE"
  std::vector<std::string> bounds;  // --bounds, each "K:NAME=LO:HI"
  std::optional<std::string> same;  // --same, "b"
  std::optional<std::string> fitRange;  // --fit-range, "LO:HI" (K; °C with --celsius)
  // --fix, --bounds and --same as CheckCombinations reads them.
  kinetics::TConstraints constraints;
  // --fit-range as CheckCombinations reads it: the lowest and highest temperature fitted, in the
  // curve files' unit.
  std::optional<std::pair<double, double>> range;
  std::string outputName;          // --output, until CheckCombinations reads it
  std::string weightsName;         // --weights, until CheckCombinations reads it
  TFitOutput fitOutput = TFitOutput::Parameters;
  kinetics::TFitWeighting weighting = kinetics::TFitWeighting::Auto;
  std::string peaksName;                // --peaks, until CheckCombinations reads it
  std::optional<int> peaks;             // --peaks=N; absent with --peaks=auto
  std::optional<std::string> peakAt;    // --peak-at, a list of temperatures (K; °C with --celsius)
  std::string backgroundName;           // --background, until CheckCombinations reads it
  kinetics::TBackground background = kinetics::TBackground::None;
  std::string unitsName;                // --units, until CheckCombinations reads it
  bool arbitraryUnits = false;
  bool correlations = false;            // --correlations: the correlations after the fit's table
  std::optional<std::string> beta;      // --beta, the heating rate in K/s instead of --B
  std::vector<std::string> traps;       // --trap, each "Et,Vt,Nt[,b]" as given, in order
  bool components = false;              // --components: each trap's current beside the rows
  std::optional<std::string> tstop;     // --tstop, "FROM:TO:STEP" (K)
  // Whether --fit deconvolves: --peaks or --peak-at was given.
  bool Deconvolves() const { return Given("peaks") || Given("peak-at"); }
  char separator = '\t';
  // Every option as given, its name (without "--") and its value text ("" for a flag), in
  // command-line order, repeats included.
  std::vector<std::pair<std::string, std::string>> texts;
  // The options given, each once, in the order they first appear on the command line.
  std::vector<const TOption*> given;

  // Whether the option of this name (without "--") was given.
  bool Given(std::string_view name) const;

  // The inputs' design values: the texts of a command line that gives none.
  static std::array<std::string, tsc::kTscInputs.size()> DesignValues();
};

// One option: the parser matches it, the usage line and --help show it, and its setter stores
// what it says in the command.
struct TOption {
  using TSetter = void (*)(TCommand& command, const std::string& value);
  std::string_view name;   // after "--": "Et", "model"
  std::string_view value;  // what its value is called ("TEXT", "NAME"); empty for a flag
  // The --help text; each '\n' starts a line under the first. Empty for a scan input, whose
  // text comes from its row of tsc::kTscInputs.
  std::string_view help;
  TSetter set;                            // gets the value text; "" for a flag
  const tsc::TTscInput* input = nullptr;  // the scan input it sets, if it is one
  // The value may be left out ("--analyze" or "--analyze=FILE"); it is then never taken from
  // the next argument, so that "--analyze --Et 0.8" stays a flag followed by an option.
  bool valueOptional = false;
};

namespace options_detail {

template <std::size_t k>
void SetInput(TCommand& command, const std::string& value) {
  command.inputs[k] = value;
}

// One "--<name>=TEXT" row per scan input, in the inputs table's order.
template <std::size_t... k>
constexpr std::array<TOption, sizeof...(k)> InputOptions(std::index_sequence<k...> /*unused*/) {
  return {{TOption{tsc::kTscInputs[k].name, "TEXT", "", &SetInput<k>, &tsc::kTscInputs[k]}...}};
}

template <std::size_t m, std::size_t n>
constexpr std::array<TOption, m + n> Join(const std::array<TOption, m>& first,
                                          const std::array<TOption, n>& second) {
  std::array<TOption, m + n> joined{};
  for (std::size_t k = 0; k < m; ++k) joined[k] = first[k];
  for (std::size_t k = 0; k < n; ++k) joined[m + k] = second[k];
  return joined;
}

// Every option but the scan inputs, in the order the usage line and --help show them. A new
// option is a row here (and the dist/tscscan.1 paragraph the tests ask for), plus a rule in
// CheckCombinations if it goes only with some options.
inline constexpr auto kCommandOptions = std::to_array<TOption>({
    {"model", "NAME",
     "scheme: the window's scan (default), B used as entered;\n"
     "first, second, general: the exact first-order (Randall-Wilkins),\n"
     "second-order (Garlick-Gibson) or general-order (May-Partridge)\n"
     "current, B read in K/min, rows at To, To + 1 K, ... up to Te;\n"
     "otor: one trap and one recombination centre (--R), exact through\n"
     "the Lambert W function; mixed: mixed order (--alpha), exact;\n"
     "gaussian, exponential (--sigma), uniform (--width): first-order levels\n"
     "spread over Et (Gaussian about Et, exponential above Et, uniform\n"
     "from Et to Et + width), summed by quadrature to 1e-10",
     [](TCommand& command, const std::string& value) { command.modelName = value; }},
    {"order", "TEXT", "kinetic order b of the general order, 1 < b <= 3, default 1.5",
     [](TCommand& command, const std::string& value) { command.order = value; }},
    {"N", "TEXT", "trap capacity (cm-2) of second and general order, OTOR and mixed\norder, default Nt",
     [](TCommand& command, const std::string& value) { command.capacity = value; }},
    {"R", "TEXT", "retrapping ratio R = A_n/A_m of OTOR, R > 0 (1: second order)",
     [](TCommand& command, const std::string& value) { command.retrapping = value; }},
    {"alpha", "TEXT", "alpha = n0/(n0 + M) of mixed order, 0 < alpha < 1",
     [](TCommand& command, const std::string& value) { command.alpha = value; }},
    {"sigma", "TEXT", "width sigma (eV) of the gaussian and exponential distributions, > 0",
     [](TCommand& command, const std::string& value) { command.sigma = value; }},
    {"width", "TEXT", "width w (eV) of the uniform distribution, > 0",
     [](TCommand& command, const std::string& value) { command.width = value; }},
    {"analyze", "FILE",
     "print the peak analysis of the rows instead of the rows: Tm (K),\n"
     "Im (A), T1, T2, FWHM (K), mu_g, E_tau, E_delta, E_omega, E_rise (eV),\n"
     "Q (C), carriers; '-' for a figure that cannot be formed.\n"
     "=FILE: of the measured curve in FILE instead, at --B, --beta or\n"
     "FILE@RATE (2K/min, 0.5K/s), smoothed over a width chosen from its\n"
     "noise (the smoothing line, K), each figure followed by NAME_err,\n"
     "its standard error. Repeat =FILE@RATE for several rates: one block\n"
     "per curve, then Et and Vt by the heating-rate method with errors",
     [](TCommand& command, const std::string& value) {
       if (value.empty())
         command.analyze = true;
       else
         command.analyzeFiles.push_back(value);
     },
     nullptr, true},
    {"celsius", "",
     "with --analyze=FILE or --fit: the curve files' temperatures are in\n"
     "degrees Celsius (read as T + 273.15 K), and so are --fit-range,\n"
     "--peak-at and a Tm of --fix and --bounds; the output stays in K",
     [](TCommand& command, const std::string& /*value*/) { command.celsius = true; }},
    {"rates", "LIST",
     "comma-separated rates B (K/min): the exact peak Tm (K) at each,\n"
     "then Et (eV) and Vt (Hz) by the heating-rate method",
     [](TCommand& command, const std::string& value) { command.rates = value; }},
    {"fit", "FILE",
     "fit the exact model (--model first by default, second or general)\n"
     "to the measured curve in FILE, with B and s as given; FILE holds\n"
     "T (K) and I (A) in two columns, or is a row list the window saved.\n"
     "Prints Et (eV), Vt (Hz), Nt (cm-2) and for general order b, each\n"
     "with its standard error, then rms, points, iterations, converged,\n"
     "Tm, Im, area and lnVt with their errors, the noise model,\n"
     "chi2_reduced, AIC, BIC, adequate (yes or no), the verdict\n"
     "(within-noise, good-fom or poor) and the warnings.\n"
     "Repeat it as FILE@RATE (RATE with its unit: 2K/min, 0.5K/s) for\n"
     "curves of one sample at several rates, fitted jointly with --peaks\n"
     "or --peak-at: one Et, Vt and b per component for all curves",
     [](TCommand& command, const std::string& value) {
       if (!command.fit) command.fit = value;
       command.fits.push_back(value);
     }},
    {"output", "NAME",
     "json: print the result as one JSON document (any command);\n"
     "rows, with --fit: print T, I_data and I_fit at the data's temperatures",
     [](TCommand& command, const std::string& value) { command.outputName = value; }},
    {"weights", "NAME",
     "with --fit: auto (the default: a noise model from the curve's own\n"
     "scatter), relative (on ln I), absolute (on I) or poisson (maximum\n"
     "likelihood for counts; needs --units=arbitrary)",
     [](TCommand& command, const std::string& value) { command.weightsName = value; }},
    {"peaks", "N",
     "with --fit: deconvolve the curve into N components (1 to 12) of\n"
     "the --model's order on a background, started at the N strongest\n"
     "peaks and shoulders of the curve; auto: as many as the data\n"
     "support (BIC). Prints one line per component and the FOM (%)",
     [](TCommand& command, const std::string& value) { command.peaksName = value; }},
    {"peak-at", "LIST",
     "with --fit: deconvolve with one component started at each\n"
     "comma-separated temperature (K; °C with --celsius), 1 to 12 of them",
     [](TCommand& command, const std::string& value) { command.peakAt = value; }},
    {"background", "NAME",
     "with --fit: none (the default), constant (c), linear (c0 + c1*T)\n"
     "or exponential (c + A*exp(-Ea/kT))",
     [](TCommand& command, const std::string& value) { command.backgroundName = value; }},
    {"units", "NAME",
     "with --fit: A (the default: currents in amperes, Nt in cm-2 from\n"
     "--s) or arbitrary (any unit: areas, no Nt)",
     [](TCommand& command, const std::string& value) { command.unitsName = value; }},
    {"fix", "K:NAME=VALUE",
     "with --peaks=N or --peak-at: hold component K's (1 = lowest Tm)\n"
     "Tm (K; °C with --celsius), Et (eV), Vt (Hz) or b at VALUE; its\n"
     "error prints 'fixed'. Repeat it for several",
     [](TCommand& command, const std::string& value) { command.fixes.push_back(value); }},
    {"bounds", "K:NAME=LO:HI",
     "with --peaks=N or --peak-at: keep component K's Tm, Et, Vt or b\n"
     "within LO and HI. Repeat it for several",
     [](TCommand& command, const std::string& value) { command.bounds.push_back(value); }},
    {"same", "b",
     "with --peaks or --peak-at and --model=general: one kinetic order b\n"
     "for every component",
     [](TCommand& command, const std::string& value) { command.same = value; }},
    {"fit-range", "LO:HI",
     "with --fit: fit only the points with LO <= T <= HI (K; °C with\n"
     "--celsius); the FOM and the verdict are over those points",
     [](TCommand& command, const std::string& value) { command.fitRange = value; }},
    {"correlations", "",
     "with --fit: after the fit's table, the correlations of its\n"
     "parameters, one line per parameter",
     [](TCommand& command, const std::string& /*value*/) { command.correlations = true; }},
    {"beta", "TEXT",
     "heating rate in K/s instead of --B in K/min (exact models, --fit)",
     [](TCommand& command, const std::string& value) { command.beta = value; }},
    {"trap", "Et,Vt,Nt[,b]",
     "one trap level of several (repeat it; not with --Et, --Vt, --Nt):\n"
     "Et (eV), Vt (Hz), Nt (cm-2) and, for general order, its own b;\n"
     "without b of the --model's order (first by default, general with\n"
     "--order). The current is the sum of the traps' exact currents",
     [](TCommand& command, const std::string& value) { command.traps.push_back(value); }},
    {"components", "", "with --trap: each trap's current I_1 ... I_K after Tpk",
     [](TCommand& command, const std::string& /*value*/) { command.components = true; }},
    {"tstop", "FROM:TO:STEP",
     "thermal cleaning: for Tstop = FROM, FROM + STEP, ... <= TO heat\n"
     "To -> Tstop, cool instantly to To, heat To -> Te; print Tstop, Tm,\n"
     "Im and E_rise of the first peak (at least 1 % of the largest\n"
     "current) of the second heating, '-' where there is none",
     [](TCommand& command, const std::string& value) { command.tstop = value; }},
    {"csv", "", "separate the columns by commas instead of tabs",
     [](TCommand& command, const std::string& /*value*/) { command.separator = ','; }},
    {"help", "", "show this text",
     [](TCommand& command, const std::string& /*value*/) {
       command.action = TCommand::TAction::Help;
     }},
    {"version", "", "show the program's version",
     [](TCommand& command, const std::string& /*value*/) {
       command.action = TCommand::TAction::Version;
     }},
});

}  // namespace options_detail

// Every option of tscscan, in the order the usage line and --help show them: the scan inputs
// first, generated from tsc::kTscInputs, then the command's own.
inline constexpr auto kOptions = options_detail::Join(
    options_detail::InputOptions(std::make_index_sequence<tsc::kTscInputs.size()>{}),
    options_detail::kCommandOptions);

// A command line that does not make sense: the message (Japanese, like the engine's messages
// tscscan reports), then the usage text, exit status 2.
struct EUsage {
  std::string message;
};

// Separates the options from their values and records which were given; stops at --help or
// --version. Throws EUsage for an unknown option or an option without its value.
TCommand ParseCommandLine(int argc, const char* const* argv);

// Reads the named values (--model, --output, --weights, --background, --units) and refuses
// options that do not go together, in a fixed order so that the first broken rule is the one
// reported; --fit makes the first order the default model. Throws EUsage.
void CheckCombinations(TCommand& command);

// The command line, parsed and checked (no checks for --help and --version). Throws EUsage.
TCommand ReadCommandLine(int argc, const char* const* argv);

// "usage: tscscan [--Et=TEXT] ... [--version]\n"
std::string UsageText();
// What --help prints after the usage line: a line of purpose, every option with its text, and
// the exit statuses.
std::string HelpText();

}  // namespace cli
