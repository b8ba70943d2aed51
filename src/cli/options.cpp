#include "cli/options.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <span>

#include "cli/constraints.h"
#include "data/textfile.h"
#include "fittext/fittext.h"

namespace cli {

namespace {

// --help's second column: option texts shorter than this are padded to it, and the lines
// after an option's first start there.
constexpr std::size_t kHelpColumn = 16;

const char* const kHelpPurpose =
    "Runs one thermally stimulated current scan and prints T, I, Ipk and Tpk for every row.\n"
    "\n";

const char* const kHelpClosing =
    "\n"
    "A value may also follow its option as the next argument (--Et 0.8).\n"
    "Exit status: 0 success; 1 a bad value, an arithmetic fault, an input the exact models\n"
    "refuse, no peak in range, a file that cannot be read or fitted, or a fit that did not\n"
    "converge; 2 a usage error.\n";

// The names of --output, --weights and --model, in the order their messages list them.
constexpr auto kOutputs = std::to_array<std::pair<std::string_view, TFitOutput>>({
    {"rows", TFitOutput::Rows},
    {"json", TFitOutput::Json},
});
constexpr auto kWeightings = std::to_array<std::pair<std::string_view, kinetics::TFitWeighting>>({
    {"auto", kinetics::TFitWeighting::Auto},
    {"relative", kinetics::TFitWeighting::Relative},
    {"absolute", kinetics::TFitWeighting::Absolute},
    {"poisson", kinetics::TFitWeighting::Poisson},
});
constexpr auto kBackgrounds = std::to_array<std::pair<std::string_view, kinetics::TBackground>>({
    {"none", kinetics::TBackground::None},
    {"constant", kinetics::TBackground::Constant},
    {"linear", kinetics::TBackground::Linear},
    {"exponential", kinetics::TBackground::Exponential},
});
constexpr auto kUnits = std::to_array<std::pair<std::string_view, bool>>({
    {"A", false},
    {"arbitrary", true},
});
constexpr auto kModels = std::to_array<std::pair<std::string_view, TModel>>({
    {"scheme", TModel::Scheme},
    {"first", TModel::First},
    {"second", TModel::Second},
    {"general", TModel::General},
    {"otor", TModel::Otor},
    {"mixed", TModel::Mixed},
    {"gaussian", TModel::Gaussian},
    {"exponential", TModel::Exponential},
    {"uniform", TModel::Uniform},
});

// "--name". Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about its own inlined
// copy in `"--" + std::string(...)`.
std::string Flag(std::string_view name) {
  std::string flag = "--";
  flag += name;
  return flag;
}

// The message for two options that cannot be given together.
std::string Exclusive(std::string_view first, std::string_view second) {
  return Flag(first) + " と " + Flag(second) + " は同時に指定できません";
}

// "--name" or "--name=VALUE", as the usage line and --help show an option.
std::string Synopsis(const TOption& option) {
  std::string text = Flag(option.name);
  if (!option.value.empty()) {
    text += option.valueOptional ? "[=" : "=";
    text += option.value;
    if (option.valueOptional) text += ']';
  }
  return text;
}

std::string OptionHelp(const TOption& option) {
  if (option.input != nullptr)
    return std::string(option.input->description) + " (" + std::string(option.input->unit) +
           "), default " + std::string(option.input->designValue);
  return std::string(option.help);
}

// The option an argument names and its value; the next argument is the value of "--name".
// Returns nullptr for an argument that names no option.
const TOption* MatchOption(std::span<const char* const> args, std::size_t& i, std::string& value) {
  const std::string_view arg = args[i];
  for (const TOption& option : kOptions) {
    const std::string flag = Flag(option.name);
    if (arg == flag) {
      if (option.value.empty() || option.valueOptional) return &option;
      if (i + 1 >= args.size()) throw EUsage{flag + " には値が必要です"};
      value = args[++i];
      return &option;
    }
    if (!option.value.empty() && arg.starts_with(flag + "=")) {
      value = std::string(arg.substr(flag.size() + 1));
      // An optional value left empty would read as the option without one.
      if (option.valueOptional && value.empty()) throw EUsage{flag + "= には値が必要です"};
      return &option;
    }
  }
  return nullptr;
}

// "a", "a または b", "a, b または c".
std::string Alternatives(std::span<const std::string_view> names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += k + 1 == names.size() ? " または " : ", ";
    text += names[k];
  }
  return text;
}

// The value of a named choice among its names, or EUsage
// "--<option> の値 '<name>' は使えません (<names>)".
template <class T, std::size_t n>
T Choose(std::string_view option, const std::string& name,
         const std::array<std::pair<std::string_view, T>, n>& choices) {
  for (const auto& [choiceName, value] : choices)
    if (name == choiceName) return value;
  std::array<std::string_view, n> names;
  for (std::size_t k = 0; k < n; ++k) names[k] = choices[k].first;
  throw EUsage{Flag(option) + " の値 '" + name + "' は使えません (" + Alternatives(names) + ")"};
}

// --fit reads the trap from the data and prints a fit, nothing else: the rules of what goes
// with it, and of what needs it. The fitted model is the first order unless --model says.
void CheckFitCombinations(TCommand& command) {
  if (!command.Given("fit")) {
    // JSON is every command's; the other outputs are a fit's.
    for (const std::string_view name : {"output", "weights", "correlations"})
      if (command.Given(name) && !(name == "output" && command.outputName == "json"))
        throw EUsage{Flag(name) + " には --fit が必要です"};
    return;
  }
  if (command.Given("model") && command.modelName == "scheme")
    throw EUsage{
        "--fit には --model=first, second または general が必要です: scheme は当てはめ"
        "できません"};
  if (!command.Given("model")) command.modelName = "first";
  // The first scan input on the command line that the data give is the one named.
  for (const TOption* option : command.given)
    if (option->input != nullptr && option->name != "B" && option->name != "s")
      throw EUsage{"--fit は Et, Vt, Nt, To, Te をデータから求めます: " + Flag(option->name) +
                   " は指定できません"};
  if (command.analyze) throw EUsage{Exclusive("fit", "analyze")};
  if (command.rates) throw EUsage{Exclusive("fit", "rates")};
}

// The number of fields of text split at separator ("a,b" has 2; "" has 1).
std::size_t FieldCount(const std::string& text, char separator) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1;
}

// --peaks: "auto" (absent) or a whole number of components from 1 to kMaxComponents.
std::optional<int> ReadPeaks(const std::string& text) {
  if (text == "auto") return std::nullopt;
  const bool digits =
      !text.empty() && text.size() <= 2 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int count = digits ? std::stoi(text) : 0;
  if (count < 1 || count > kinetics::kMaxComponents)
    throw EUsage{"--peaks には auto または 1 から " + std::to_string(kinetics::kMaxComponents) +
                 " までの成分数が必要です: '" + text + "' は使えません"};
  return count;
}

// The deconvolution's options: --peaks or --peak-at (not both) with --fit; the background and
// the units with --fit, for the one-peak fit too; Poisson weights only for counts, which are
// in no unit of current; --beta in place of --B, where B is read in K/min.
void CheckDeconvolutionCombinations(TCommand& command) {
  if (command.Given("peaks") && command.Given("peak-at"))
    throw EUsage{Exclusive("peaks", "peak-at")};
  if (command.Given("B") && command.Given("beta")) throw EUsage{Exclusive("B", "beta")};
  for (const std::string_view name : {"peaks", "peak-at", "background", "units"})
    if (command.Given(name) && !command.Given("fit"))
      throw EUsage{Flag(name) + " には --fit が必要です"};
  if (command.Given("peaks")) command.peaks = ReadPeaks(command.peaksName);
  // Each start is a component: at most as many as --peaks allows.
  if (command.peakAt) {
    if (const std::size_t starts = FieldCount(*command.peakAt, ',');
        starts > static_cast<std::size_t>(kinetics::kMaxComponents))
      throw EUsage{"--peak-at には 1 から " + std::to_string(kinetics::kMaxComponents) +
                   " 個までの温度が必要です: " + std::to_string(starts) + " 個は使えません"};
  }
  if (command.Given("background"))
    command.background = Choose("background", command.backgroundName, kBackgrounds);
  if (command.Given("units")) command.arbitraryUnits = Choose("units", command.unitsName, kUnits);
  if (command.weighting == kinetics::TFitWeighting::Poisson && !command.arbitraryUnits)
    throw EUsage{
        "--weights=poisson には --units=arbitrary が必要です: ポアソン最尤法は計数のための"
        "もので、--units=A の電流には使えません"};
}

// --trap gives the traps instead of the single trap of --Et, --Vt, --Nt, of an exact order.
void CheckTrapCombinations(TCommand& command) {
  if (command.traps.empty()) return;
  for (const TOption* option : command.given)
    if (option->name == "Et" || option->name == "Vt" || option->name == "Nt")
      throw EUsage{Exclusive("trap", option->name)};
  for (const std::string& trap : command.traps)
    if (const std::size_t fields = FieldCount(trap, ','); fields != 3 && fields != 4)
      throw EUsage{"--trap には Et,Vt,Nt または Et,Vt,Nt,b が必要です: '" + trap +
                   "' は使えません"};
  if (command.Given("model") && command.modelName == "scheme")
    throw EUsage{
        "--trap には --model=first, second または general が必要です: scheme のトラップは"
        " 1 つだけです"};
  if (!command.Given("model")) command.modelName = "first";
  for (const std::string_view name : {"fit", "rates", "N"})
    if (command.Given(name)) throw EUsage{Exclusive("trap", name)};
}

// --tstop prints a Tm–Tstop series of the exact kinetics, nothing else; --components goes with
// the rows of --trap only.
void CheckCleaningCombinations(TCommand& command) {
  if (command.components && command.traps.empty())
    throw EUsage{"--components には --trap が必要です"};
  if (!command.tstop) {
    if (command.components && command.analyze) throw EUsage{Exclusive("components", "analyze")};
    return;
  }
  if (FieldCount(*command.tstop, ':') != 3)
    throw EUsage{"--tstop には FROM:TO:STEP が必要です: '" + *command.tstop + "' は使えません"};
  for (const std::string_view name : {"fit", "rates", "analyze", "components"})
    if (command.Given(name)) throw EUsage{Exclusive("tstop", name)};
  if (command.Given("model") && command.modelName == "scheme")
    throw EUsage{
        "--tstop には --model=first, second または general が必要です: scheme は熱"
        "クリーニングできません"};
  if (!command.Given("model")) command.modelName = "first";
}

// "--NAME に同じファイル 'path' が 2 回あります" when path names a file of seen, however spelt:
// one file counted twice would weigh its curve double.
void RefuseSameFileTwice(std::string_view name, const std::string& path,
                         const std::vector<std::string>& seen) {
  for (const std::string& earlier : seen)
    if (data::SameFile(earlier, path))
      throw EUsage{Flag(name) + " に同じファイル '" + path + "' が 2 回あります"};
}

// The file of each --analyze=FILE[@RATE]: with several, each needs its rate, and no file may come
// twice (its peak would count twice in the heating-rate method).
void CheckMeasuredCurves(const TCommand& command) {
  const std::size_t count = command.analyzeFiles.size();
  std::vector<std::string> seen;
  for (const std::string& text : command.analyzeFiles) {
    const fittext::TRatedFile curve = fittext::SplitRatedFile(text);
    if (curve.path.empty()) throw EUsage{"--analyze=" + text + " にはファイル名が必要です"};
    if (count > 1 && !curve.rate)
      throw EUsage{
          "--analyze=FILE を 2 つ以上指定するときは、各ファイルに温度上昇率が必要です"
          " (FILE@2K/min など): '" +
          text + "' にはありません"};
    if (curve.rate)
      for (const std::string_view rate : {"B", "beta"})
        if (command.Given(rate))
          throw EUsage{"--analyze=FILE@RATE と " + Flag(rate) +
                       " は同時に指定できません (温度上昇率は 1 か所で指定してください)"};
    RefuseSameFileTwice("analyze=FILE", curve.path, seen);
    seen.push_back(curve.path);
  }
}

// --analyze=FILE reads measured curves and prints their analysis, nothing else; --celsius needs a
// curve file to read. The curve is read, not modelled: the scan's inputs but its rate have no
// place, and the exact models' reading of the rate (--beta in K/s) applies.
void CheckMeasuredCombinations(TCommand& command) {
  if (command.celsius && command.analyzeFiles.empty() && !command.Given("fit"))
    throw EUsage{"--celsius には曲線のファイル (--analyze=FILE または --fit) が必要です"};
  if (command.analyzeFiles.empty()) return;
  if (command.analyze) throw EUsage{"--analyze と --analyze=FILE は同時に指定できません"};
  for (const std::string_view name : {"fit", "rates", "tstop", "trap"})
    if (command.Given(name))
      throw EUsage{"--analyze=FILE と " + Flag(name) + " は同時に指定できません"};
  for (const TOption* option : command.given)
    if ((option->input != nullptr && option->name != "B") || option->name == "model")
      throw EUsage{"--analyze=FILE は曲線をファイルから読みます: " + Flag(option->name) +
                   " は指定できません"};
  CheckMeasuredCurves(command);
  command.modelName = "first";
}

}  // namespace

bool TCommand::Given(std::string_view name) const {
  // A rule that asks about a name the table lacks would never fire.
  assert(std::any_of(kOptions.begin(), kOptions.end(),
                     [&](const TOption& option) { return option.name == name; }));
  return std::any_of(given.begin(), given.end(),
                     [&](const TOption* option) { return option->name == name; });
}

std::array<std::string, tsc::kTscInputs.size()> TCommand::DesignValues() {
  std::array<std::string, tsc::kTscInputs.size()> values;
  for (std::size_t k = 0; k < values.size(); ++k)
    values[k] = std::string(tsc::kTscInputs[k].designValue);
  return values;
}

TCommand ParseCommandLine(int argc, const char* const* argv) {
  const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
  TCommand command;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string value;
    const TOption* option = MatchOption(args, i, value);
    if (option == nullptr) throw EUsage{"不明なオプションです: " + std::string(args[i])};
    option->set(command, value);
    command.texts.emplace_back(option->name, value);
    if (!command.Given(option->name)) command.given.push_back(option);
    if (command.action != TCommand::TAction::Run) break;
  }
  return command;
}

// An option of one value given twice: which of the two was meant cannot be told, so neither is
// taken. (The scan inputs and --model keep the last value given, as they always have.)
void RefuseRepeats(const TCommand& command) {
  for (const std::string_view name : {"fit-range", "output", "weights", "peaks", "peak-at",
                                      "background", "units", "beta", "tstop", "same"}) {
    const auto count = std::count_if(command.texts.begin(), command.texts.end(),
                                     [&](const auto& text) { return text.first == name; });
    if (count > 1)
      throw EUsage{Flag(name) + " は 1 回だけ指定してください (" + std::to_string(count) +
                   " 回あります)"};
  }
}

// OTOR needs its R, mixed order its α, a distribution its width, and each only its own; they give
// rows, their analysis and the heating-rate method, not yet a fit, traps or thermal cleaning.
void CheckLambertCombinations(const TCommand& command) {
  const bool otor = command.model == TModel::Otor, mixed = command.model == TModel::Mixed;
  const bool spread = command.model == TModel::Gaussian || command.model == TModel::Exponential;
  const bool uniform = command.model == TModel::Uniform;
  if (command.retrapping && !otor) throw EUsage{"--R には --model=otor が必要です"};
  if (command.alpha && !mixed) throw EUsage{"--alpha には --model=mixed が必要です"};
  if (command.sigma && !spread)
    throw EUsage{"--sigma には --model=gaussian または --model=exponential が必要です"};
  if (command.width && !uniform) throw EUsage{"--width には --model=uniform が必要です"};
  if (otor && !command.retrapping) throw EUsage{"--model=otor には --R が必要です"};
  if (mixed && !command.alpha) throw EUsage{"--model=mixed には --alpha が必要です"};
  if (spread && !command.sigma)
    throw EUsage{Flag("model=" + command.modelName) + " には --sigma が必要です"};
  if (uniform && !command.width) throw EUsage{"--model=uniform には --width が必要です"};
  if (!otor && !mixed && !spread && !uniform) return;
  for (const std::string_view name : {"fit", "trap", "tstop"})
    if (command.Given(name))
      throw EUsage{Flag(name) + " には --model=first, second または general が必要です: " +
                   command.modelName + " は行、--analyze と --rates だけです"};
}

void CheckCombinations(TCommand& command) {
  RefuseRepeats(command);
  CheckMeasuredCombinations(command);
  CheckTrapCombinations(command);
  CheckCleaningCombinations(command);
  CheckFitCombinations(command);
  if (command.Given("output")) command.fitOutput = Choose("output", command.outputName, kOutputs);
  if (command.Given("weights"))
    command.weighting = Choose("weights", command.weightsName, kWeightings);
  // The correlations follow the fit's table; rows have none.
  if (command.correlations && command.fitOutput == TFitOutput::Rows)
    throw EUsage{Exclusive("correlations", "output")};
  CheckDeconvolutionCombinations(command);
  command.model = Choose("model", command.modelName, kModels);
  if (command.beta && command.model == TModel::Scheme)
    throw EUsage{
        "--beta には --model=first, second, general または --fit が必要です: scheme は "
        "--B を入力どおりに使います"};
  if (command.order && command.model != TModel::General)
    throw EUsage{"--order には --model=general が必要です"};
  if (command.capacity && command.model != TModel::Second && command.model != TModel::General &&
      command.model != TModel::Otor && command.model != TModel::Mixed)
    throw EUsage{"--N には --model=second, general, otor または mixed が必要です"};
  CheckLambertCombinations(command);
  if (command.rates && command.model == TModel::Scheme)
    throw EUsage{"--rates には --model=first, second または general が必要です"};
  if (command.rates && command.analyze) throw EUsage{Exclusive("rates", "analyze")};
  CheckJointFitCombinations(command);
}

TCommand ReadCommandLine(int argc, const char* const* argv) {
  TCommand command = ParseCommandLine(argc, argv);
  if (command.action == TCommand::TAction::Run) CheckCombinations(command);
  return command;
}

std::string UsageText() {
  std::string usage = "usage: tscscan";
  for (const TOption& option : kOptions) usage += " [" + Synopsis(option) + "]";
  return usage + "\n";
}

std::string HelpText() {
  std::string help = kHelpPurpose;
  for (const TOption& option : kOptions) {
    std::string first = "  " + Synopsis(option);
    // At least one space between the option and its text, even where the option is wide.
    first.resize(std::max(kHelpColumn, first.size() + 1), ' ');
    const std::string full = OptionHelp(option);
    std::string_view text = full;
    for (;;) {
      const std::size_t lineEnd = text.find('\n');
      help += first + std::string(text.substr(0, lineEnd)) + "\n";
      if (lineEnd == std::string_view::npos) break;
      text.remove_prefix(lineEnd + 1);
      first = std::string(kHelpColumn, ' ');
    }
  }
  return help + kHelpClosing;
}

}  // namespace cli
