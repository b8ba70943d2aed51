// tscscan's options table against everything that lists the options: the parser, the usage
// line, --help and the man page; and the order in which broken rules are reported.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"

namespace {

// Runs ReadCommandLine on the arguments after the program name.
cli::TCommand Read(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"tscscan"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return cli::ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The message of the usage error ReadCommandLine throws, or "" when it accepts the arguments.
std::string UsageError(const std::vector<std::string>& args) {
  try {
    Read(args);
  } catch (const cli::EUsage& error) {
    return error.message;
  }
  return "";
}

// "--name" or "--name=VALUE" (appended piece by piece: GCC 12 at -O3 warns about its own
// inlined copy in `"--" + std::string(...)`).
std::string Synopsis(const cli::TOption& option) {
  std::string text = "--";
  text += option.name;
  if (!option.value.empty()) {
    text += option.valueOptional ? "[=" : "=";
    text += option.value;
    if (option.valueOptional) text += ']';
  }
  return text;
}

// An argument for each option that it accepts on its own: a value option's value is one of
// its names where it has named values.
std::string SampleValue(const cli::TOption& option) {
  if (option.name == "model") return "first";
  if (option.name == "output") return "rows";
  if (option.name == "weights") return "absolute";
  if (option.name == "background") return "linear";
  if (option.name == "units") return "arbitrary";
  if (option.name == "trap") return "0.8,1e8,1e13";
  if (option.name == "tstop") return "250:300:5";
  if (option.name == "fix") return "1:Et=0.8";
  if (option.name == "bounds") return "1:Et=0.5:1";
  if (option.name == "same") return "b";
  if (option.name == "fit-range") return "300:400";
  if (option.name == "analyze") return "curve.txt";
  return "1";
}

// Options that are refused alone (they need another) and what they need, to try them alone.
std::vector<std::string> Companions(const cli::TOption& option) {
  if (option.name == "order") return {"--model=general"};
  if (option.name == "N") return {"--model=second"};
  if (option.name == "R") return {"--model=otor"};
  if (option.name == "alpha") return {"--model=mixed"};
  if (option.name == "sigma") return {"--model=gaussian"};
  if (option.name == "width") return {"--model=uniform"};
  if (option.name == "rates") return {"--model=first"};
  for (const std::string_view name :
       {"output", "weights", "correlations", "peaks", "peak-at", "background", "units"})
    if (option.name == name) return {"--fit=curve.txt"};
  if (option.name == "beta") return {"--model=first"};
  if (option.name == "fix" || option.name == "bounds") return {"--fit=curve.txt", "--peaks=2"};
  if (option.name == "same") return {"--fit=curve.txt", "--peaks=2", "--model=general"};
  if (option.name == "fit-range") return {"--fit=curve.txt"};
  if (option.name == "components") return {"--trap=1,1,1"};
  if (option.name == "celsius") return {"--analyze=curve.txt"};
  return {};
}

TEST(OptionsTable, RowsAreWellFormed) {
  std::set<std::string_view> names;
  for (const cli::TOption& option : cli::kOptions) {
    SCOPED_TRACE(option.name);
    EXPECT_TRUE(names.insert(option.name).second) << "listed twice";
    EXPECT_NE(option.set, nullptr);
    EXPECT_EQ(option.name.find('='), std::string_view::npos);
    // A scan input's help comes from the inputs table, every other option's from its row.
    EXPECT_EQ(option.help.empty(), option.input != nullptr);
  }
}

// Every row reaches the command in both spellings, is recorded as given, and a value option
// without its value is refused by name; a flag takes no value.
TEST(OptionsTable, ParserAcceptsEveryOptionInItsForms) {
  for (const cli::TOption& option : cli::kOptions) {
    SCOPED_TRACE(option.name);
    const std::string flag = "--" + std::string(option.name);
    std::vector<std::vector<std::string>> spellings;
    if (option.value.empty()) {
      spellings.push_back({flag});
      EXPECT_EQ(UsageError({flag + "=1"}), "不明なオプションです: " + flag + "=1");
    } else if (option.valueOptional) {
      // Alone it is a flag: the next argument is never its value.
      spellings.push_back({flag});
      spellings.push_back({flag + "=" + SampleValue(option)});
      EXPECT_EQ(UsageError({flag, SampleValue(option)}),
                "不明なオプションです: " + SampleValue(option));
      EXPECT_EQ(UsageError({flag + "="}), flag + "= には値が必要です");
    } else {
      spellings.push_back({flag + "=" + SampleValue(option)});
      spellings.push_back({flag, SampleValue(option)});
      EXPECT_EQ(UsageError({flag}), flag + " には値が必要です");
    }
    for (std::vector<std::string> args : spellings) {
      for (const std::string& companion : Companions(option)) args.push_back(companion);
      EXPECT_EQ(UsageError(args), "");
      const cli::TCommand command = Read(args);
      EXPECT_TRUE(command.Given(option.name));
      EXPECT_EQ(command.given.front(), &option);
    }
  }
}

TEST(OptionsTable, ScanInputsComeFromTheInputsTable) {
  const cli::TCommand defaults = Read({});
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k) {
    const tsc::TTscInput& input = tsc::kTscInputs[k];
    SCOPED_TRACE(input.name);
    EXPECT_EQ(defaults.inputs[k], input.designValue);
    EXPECT_EQ(cli::kOptions[k].name, input.name);
    EXPECT_EQ(cli::kOptions[k].input, &input);
    const cli::TCommand command = Read({"--" + std::string(input.name) + "=7.5"});
    EXPECT_EQ(command.inputs[k], "7.5");
  }
}

// Where --Te's text is kept in TCommand::inputs.
const std::size_t kTe = static_cast<std::size_t>(
    std::find_if(tsc::kTscInputs.begin(), tsc::kTscInputs.end(),
                 [](const tsc::TTscInput& input) { return input.name == "Te"; }) -
    tsc::kTscInputs.begin());

struct TParseCase {
  const char* name;
  std::vector<std::string> args;
  cli::TCommand::TAction action;
  std::string endTemperature;  // what --Te holds afterwards
};

TEST(OptionsTable, ArgumentsAreReadInOrder) {
  const TParseCase cases[] = {
      {"help stops the reading: a later bad option is not seen",
       {"--help", "--Tx"},
       cli::TCommand::TAction::Help,
       "400"},
      {"version stops the reading",
       {"--version", "--model=exact"},
       cli::TCommand::TAction::Version,
       "400"},
      {"a value that looks like an option is still the value",
       {"--Te", "--help"},
       cli::TCommand::TAction::Run,
       "--help"},
      {"later option wins", {"--Te=300", "--Te", "350"}, cli::TCommand::TAction::Run, "350"},
      {"an empty value is a value", {"--Te="}, cli::TCommand::TAction::Run, ""},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::TCommand command = Read(c.args);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.inputs[kTe], c.endTemperature);
  }
}

struct TRefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

// Where a command line breaks two rules, the one reported is fixed: scripts and the tests of
// tscscan's output rely on the message.
TEST(OptionsTable, FirstBrokenRuleIsReported) {
  const TRefusalCase cases[] = {
      {"an unknown option before a help", {"--Tx", "--help"}, "不明なオプションです: --Tx"},
      {"reading stops at the first unknown option", {"--Tx", "--Ty"}, "不明なオプションです: --Tx"},
      {"the first data input on the line is named",
       {"--B=1", "--Vt=1", "--Et=1", "--fit=f"},
       "--fit は Et, Vt, Nt, To, Te をデータから求めます: --Vt は指定できません"},
      {"an input rule before the analysis rule",
       {"--analyze", "--Nt=1", "--fit=f"},
       "--fit は Et, Vt, Nt, To, Te をデータから求めます: --Nt は指定できません"},
      {"the analysis rule before the rates rule",
       {"--rates=1,2", "--analyze", "--fit=f"},
       "--fit と --analyze は同時に指定できません"},
      {"output needs a fit before weights do",
       {"--weights=x", "--output=y"},
       "--output には --fit が必要です"},
      {"needing a fit before an unknown model",
       {"--model=exact", "--weights=relative"},
       "--weights には --fit が必要です"},
      {"an unknown output before unknown weights",
       {"--fit=f", "--weights=x", "--output=y"},
       "--output の値 'y' は使えません (rows または json)"},
      {"unknown weights before an unknown model",
       {"--fit=f", "--model=x", "--weights=y"},
       "--weights の値 'y' は使えません (auto, relative, absolute または poisson)"},
      {"an unknown model before what the model allows",
       {"--model=exact", "--order=2"},
       "--model の値 'exact' は使えません (scheme, first, second, general, otor, mixed, gaussian, exponential または uniform)"},
      {"the scheme is refused for a fit before its name is read",
       {"--model=scheme", "--fit=f"},
       "--fit には --model=first, second または general が必要です: scheme は当てはめできません"},
      {"the fit's default model allows neither order nor N",
       {"--fit=f", "--order=2"},
       "--order には --model=general が必要です"},
      {"order before N", {"--N=1", "--order=2"}, "--order には --model=general が必要です"},
      {"N before rates",
       {"--rates=1", "--N=1"},
       "--N には --model=second, general, otor または mixed が必要です"},
      {"rates need an exact model before the analysis rule",
       {"--rates=1", "--analyze"},
       "--rates には --model=first, second または general が必要です"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsageError(c.args), c.message);
  }
}

// --analyze=FILE reads measured curves: what it stores, and the rules of what goes with it.
TEST(OptionsTable, MeasuredCurvesAndCelsius) {
  const cli::TCommand flag = Read({"--analyze", "--Et", "0.8"});
  EXPECT_TRUE(flag.analyze);
  EXPECT_TRUE(flag.analyzeFiles.empty());
  EXPECT_EQ(flag.inputs[0], "0.8");
  const cli::TCommand files =
      Read({"--analyze=a.txt@2K/min", "--celsius", "--analyze=b.txt@20K/min"});
  EXPECT_FALSE(files.analyze);
  EXPECT_EQ(files.analyzeFiles, (std::vector<std::string>{"a.txt@2K/min", "b.txt@20K/min"}));
  EXPECT_TRUE(files.celsius);
  EXPECT_EQ(UsageError({"--fit=f", "--celsius"}), "");
  EXPECT_EQ(UsageError({"--analyze=a.txt", "--beta=0.1"}), "");
}

TEST(OptionsTable, MeasuredCurveRefusals) {
  const TRefusalCase cases[] = {
      {"celsius without a curve file",
       {"--celsius", "--analyze"},
       "--celsius には曲線のファイル (--analyze=FILE または --fit) が必要です"},
      {"the rows' analysis and a file's",
       {"--analyze", "--analyze=a.txt"},
       "--analyze と --analyze=FILE は同時に指定できません"},
      {"a fit",
       {"--analyze=a.txt", "--fit=b.txt"},
       "--analyze=FILE と --fit は同時に指定できません"},
      {"rates",
       {"--rates=1,2", "--analyze=a.txt"},
       "--analyze=FILE と --rates は同時に指定できません"},
      {"thermal cleaning",
       {"--analyze=a.txt", "--tstop=250:300:5"},
       "--analyze=FILE と --tstop は同時に指定できません"},
      {"traps",
       {"--analyze=a.txt", "--trap=0.8,1e8,1e13"},
       "--analyze=FILE と --trap は同時に指定できません"},
      {"a scan input the file gives",
       {"--analyze=a.txt", "--Et=0.8"},
       "--analyze=FILE は曲線をファイルから読みます: --Et は指定できません"},
      {"a model",
       {"--model=first", "--analyze=a.txt"},
       "--analyze=FILE は曲線をファイルから読みます: --model は指定できません"},
      {"a curve without its rate among several",
       {"--analyze=a.txt@2K/min", "--analyze=b.txt"},
       "--analyze=FILE を 2 つ以上指定するときは、各ファイルに温度上昇率が必要です "
       "(FILE@2K/min など): 'b.txt' にはありません"},
      {"the same file twice",
       {"--analyze=a.txt@2K/min", "--analyze=./a.txt@20K/min"},
       "--analyze=FILE に同じファイル './a.txt' が 2 回あります"},
      {"B with a file's rate",
       {"--B=2", "--analyze=a.txt@2K/min"},
       "--analyze=FILE@RATE と --B は同時に指定できません (温度上昇率は 1 か所で指定してください)"},
      {"beta with a file's rate",
       {"--analyze=a.txt@2K/min", "--beta=0.1"},
       "--analyze=FILE@RATE と --beta は同時に指定できません (温度上昇率は 1 か所で指定して"
       "ください)"},
      {"a rate without a file",
       {"--analyze=@2K/min"},
       "--analyze=@2K/min にはファイル名が必要です"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsageError(c.args), c.message);
  }
}

// --peak-at starts one component per temperature: as many as --peaks allows, counted before
// any number is read.
// An option of one value given twice is refused rather than read as its last value; the scan
// inputs and --model still take their last value, and options that add up may repeat.
TEST(OptionsTable, OneValueOptionsAreGivenOnce) {
  EXPECT_EQ(UsageError({"--fit=a.txt", "--fit-range=300:400", "--fit-range=310:390"}),
            "--fit-range は 1 回だけ指定してください (2 回あります)");
  EXPECT_EQ(
      UsageError({"--fit=a.txt", "--peaks=2", "--weights=absolute", "--peaks=3", "--peaks=auto"}),
      "--peaks は 1 回だけ指定してください (3 回あります)");
  EXPECT_EQ(UsageError({"--To=1", "--To=400", "--Te=500", "--model=first", "--model=second"}), "");
  EXPECT_EQ(UsageError({"--fit=a.txt@2K/min", "--fit=b.txt@20K/min", "--peaks=2", "--fix=1:Et=0.7",
                        "--fix=2:Et=0.9"}),
            "");
}

TEST(OptionsTable, StartTemperaturesAreAtMostTwelve) {
  std::string twelve = "--peak-at=1";
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "literal" + string.
  for (int k = 2; k <= 12; ++k) {
    twelve += ',';
    twelve += std::to_string(k);
  }
  EXPECT_EQ(UsageError({"--fit=f", twelve}), "");
  EXPECT_EQ(UsageError({"--fit=f", twelve + ",x"}),
            "--peak-at には 1 から 12 個までの温度が必要です: 13 個は使えません");
  EXPECT_EQ(UsageError({"--fit=f", "--peak-at=" + std::string(40, ',')}),
            "--peak-at には 1 から 12 個までの温度が必要です: 41 個は使えません");
}

TEST(OptionsTable, TrapAndCleaningRules) {
  const TRefusalCase cases[] = {
      {"the first of the single trap's inputs on the line",
       {"--Nt=1", "--trap=1,1,1", "--Et=1"},
       "--trap と --Nt は同時に指定できません"},
      {"a trap's shape before the model",
       {"--model=scheme", "--trap=1,1,1,1,1"},
       "--trap には Et,Vt,Nt または Et,Vt,Nt,b が必要です: '1,1,1,1,1' は使えません"},
      {"traps and a fit", {"--trap=1,1,1", "--fit=f"}, "--trap と --fit は同時に指定できません"},
      {"one capacity for several traps",
       {"--trap=1,1,1", "--model=second", "--N=1"},
       "--trap と --N は同時に指定できません"},
      {"components with the analysis",
       {"--trap=1,1,1", "--components", "--analyze"},
       "--components と --analyze は同時に指定できません"},
      {"cleaning and a fit",
       {"--tstop=1:2:1", "--fit=f"},
       "--tstop と --fit は同時に指定できません"},
      {"cleaning the scheme",
       {"--tstop=1:2:1", "--model=scheme"},
       "--tstop には --model=first, second または general が必要です: scheme "
       "は熱クリーニングできません"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsageError(c.args), c.message);
  }
  // Traps and cleaning are exact: first order unless --model says.
  EXPECT_EQ(Read({"--trap=1,1,1"}).model, cli::TModel::First);
  EXPECT_EQ(Read({"--tstop=1:2:1"}).model, cli::TModel::First);
  EXPECT_EQ(Read({"--trap=1,1,1", "--trap=2,2,2"}).traps,
            (std::vector<std::string>{"1,1,1", "2,2,2"}));
}

TEST(OptionsTable, FitMakesTheFirstOrderTheDefaultModel) {
  EXPECT_EQ(Read({"--fit=f"}).model, cli::TModel::First);
  EXPECT_EQ(Read({"--fit=f", "--model=general"}).model, cli::TModel::General);
  EXPECT_EQ(Read({}).model, cli::TModel::Scheme);
}

// The fit weights by the curve's own noise unless told; Poisson weights are for counts, which
// have no unit of current; the one-peak fit takes units and a background as the deconvolution
// does; the correlations follow a fit's table.
TEST(OptionsTable, FitWeightsUnitsAndCorrelations) {
  const cli::TCommand plain = Read({"--fit=f"});
  EXPECT_EQ(plain.weighting, kinetics::TFitWeighting::Auto);
  EXPECT_FALSE(plain.arbitraryUnits);
  EXPECT_FALSE(plain.correlations);
  const cli::TCommand counts = Read({"--fit=f", "--weights=poisson", "--units=arbitrary",
                                     "--background=constant", "--correlations"});
  EXPECT_EQ(counts.weighting, kinetics::TFitWeighting::Poisson);
  EXPECT_TRUE(counts.arbitraryUnits);
  EXPECT_EQ(counts.background, kinetics::TBackground::Constant);
  EXPECT_TRUE(counts.correlations);
  EXPECT_FALSE(counts.Deconvolves());

  const std::string poisson =
      "--weights=poisson には --units=arbitrary が必要です: ポアソン最尤法は計数のためのもので、"
      "--units=A の電流には使えません";
  const TRefusalCase cases[] = {
      {"poisson weights in amperes by default", {"--fit=f", "--weights=poisson"}, poisson},
      {"poisson weights in amperes by name",
       {"--fit=f", "--peaks=2", "--units=A", "--weights=poisson"},
       poisson},
      {"unknown units before the poisson rule",
       {"--fit=f", "--weights=poisson", "--units=mA"},
       "--units の値 'mA' は使えません (A または arbitrary)"},
      {"weights need a fit before poisson needs counts",
       {"--weights=poisson"},
       "--weights には --fit が必要です"},
      {"a background needs a curve", {"--background=linear"}, "--background には --fit が必要です"},
      {"units need a curve", {"--units=A"}, "--units には --fit が必要です"},
      {"correlations need a curve", {"--correlations"}, "--correlations には --fit が必要です"},
      {"correlations with rows",
       {"--correlations", "--fit=f", "--output=rows"},
       "--correlations と --output は同時に指定できません"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsageError(c.args), c.message);
  }
}

// JSON is every command's output; rows are a fit's alone.
TEST(OptionsTable, JsonGoesWithEveryCommandRowsWithAFitOnly) {
  const std::vector<std::vector<std::string>> accepted = {
      {"--output=json"},
      {"--output=json", "--model=first", "--trap=1,1,1", "--components"},
      {"--output=json", "--analyze"},
      {"--output=json", "--analyze=f"},
      {"--output=json", "--model=first", "--rates=1,2"},
      {"--output=json", "--model=first", "--tstop=250:300:5"},
      {"--output=json", "--fit=f", "--correlations"},
      {"--output=json", "--fit=f@1K/s", "--fit=g@2K/s", "--peaks=2", "--fix=1:Et=0.8"},
  };
  for (const std::vector<std::string>& args : accepted) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Read(args).fitOutput, cli::TFitOutput::Json);
  }
  EXPECT_EQ(UsageError({"--output=rows"}), "--output には --fit が必要です");
  EXPECT_EQ(UsageError({"--output=rows", "--analyze"}), "--output には --fit が必要です");
}

// The options as given, repeats and flags included, for the JSON document's record of them.
TEST(OptionsTable, TextsKeepEveryOptionAsGiven) {
  const cli::TCommand command =
      Read({"--fit=a@1K/s", "--fit", "b@2K/s", "--peaks=2", "--correlations", "--output=json"});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"fit", "a@1K/s"}, {"fit", "b@2K/s"}, {"peaks", "2"},
      {"correlations", ""}, {"output", "json"},
  };
  EXPECT_EQ(command.texts, expected);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string RunHelp() {
  FILE* pipe = popen("'" TSCSCAN_PATH "' --help", "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(OptionsTable, UsageLineAndHelpListEveryOption) {
  const std::string help = RunHelp();
  const std::string usage = help.substr(0, help.find('\n') + 1);
  ASSERT_EQ(usage, cli::UsageText());
  for (const cli::TOption& option : cli::kOptions) {
    SCOPED_TRACE(option.name);
    EXPECT_NE(usage.find(" [" + Synopsis(option) + "]"), std::string::npos);
    // Its own line, at the start, then at least one space and the first line of its text.
    const std::string line = "\n  " + Synopsis(option) + " ";
    const std::size_t at = help.find(line);
    ASSERT_NE(at, std::string::npos);
    const std::string firstLine = option.input
                                      ? std::string(option.input->description)
                                      : std::string(option.help.substr(0, option.help.find('\n')));
    const std::size_t end = help.find('\n', at + 1);
    EXPECT_NE(help.substr(at, end - at).find(firstLine), std::string::npos) << firstLine;
  }
}

// The man page's text with its escapes for "-" undone.
std::string Unescape(std::string text) {
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The lines of one section of a man page: after ".SH <title>", up to the next ".SH".
std::vector<std::string> Section(const std::string& page, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH ")) {
      inside = line == ".SH " + title;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The options the man page's OPTIONS section describes, each the tag line of a ".TP"
// paragraph (".B --csv", ".BI --Et= TEXT", ".B --output=rows"): name -> value ("" for a flag).
std::map<std::string, std::string> ManPageOptions(const std::string& page) {
  const std::vector<std::string> lines = Section(page, "OPTIONS");
  std::map<std::string, std::string> options;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k] != ".TP") continue;
    std::string tag = Unescape(lines[k + 1]);
    tag = tag.substr(tag.find(' ') + 1);  // the macro
    std::erase(tag, ' ');                 // .BI's bold/italic halves
    // An optional value, "--analyze[=FILE]", is listed as its value.
    if (const std::size_t open = tag.find("[="); open != std::string::npos && tag.ends_with(']'))
      tag = tag.substr(0, open) + tag.substr(open + 1, tag.size() - open - 2);
    EXPECT_TRUE(tag.starts_with("--")) << "a paragraph of OPTIONS tagged " << lines[k + 1];
    const std::size_t equals = tag.find('=');
    const std::string name =
        tag.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    options[name] = equals == std::string::npos ? "" : tag.substr(equals + 1);
  }
  return options;
}

// Every "--name" the SYNOPSIS section mentions.
std::set<std::string> SynopsisNames(const std::string& page) {
  std::set<std::string> names;
  for (const std::string& escaped : Section(page, "SYNOPSIS")) {
    const std::string line = Unescape(escaped);
    for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-'))
        ++end;
      names.insert(line.substr(at + 2, end - at - 2));
    }
  }
  return names;
}

TEST(OptionsTable, ManPageDocumentsExactlyTheTablesOptions) {
  const std::string page = ReadText(TSCSCAN_MAN_PAGE);
  ASSERT_FALSE(page.empty()) << "cannot read " TSCSCAN_MAN_PAGE;
  const std::map<std::string, std::string> documented = ManPageOptions(page);
  const std::set<std::string> synopsis = SynopsisNames(page);
  std::set<std::string> table;
  for (const cli::TOption& option : cli::kOptions) {
    const std::string name(option.name);
    table.insert(name);
    const auto entry = documented.find(name);
    if (entry == documented.end()) {
      ADD_FAILURE() << "--" << name << " is not described under OPTIONS in " TSCSCAN_MAN_PAGE;
      continue;
    }
    EXPECT_EQ(entry->second, option.value) << "the value --" << name << " takes";
    EXPECT_TRUE(synopsis.contains(name)) << "--" << name << " is missing from the SYNOPSIS";
  }
  for (const auto& [name, value] : documented)
    EXPECT_TRUE(table.contains(name))
        << "the man page describes --" << name << ", which tscscan does not have";
  for (const std::string& name : synopsis)
    EXPECT_TRUE(table.contains(name))
        << "the SYNOPSIS names --" << name << ", which tscscan does not have";
}

// The usage errors the DIAGNOSTICS section quotes, one of each form, are the ones the parser
// gives: a reworded message must be reworded there too.
TEST(OptionsTable, ManPageQuotesTheUsageMessages) {
  const std::string page = ReadText(TSCSCAN_MAN_PAGE);
  std::string diagnostics;
  for (const std::string& line : Section(page, "DIAGNOSTICS")) diagnostics += Unescape(line) + " ";
  const std::vector<std::vector<std::string>> commandLines = {
      {"--Tx"},
      {"--Te"},
      {"--model=exact"},
      {"--model=second", "--order=2"},
      {"--model=scheme", "--fit=f"},
      {"--fit=f", "--analyze"},
      {"--Et=1", "--fit=f"},
      {"--fit=f", "--peaks=0"},
      {"--fit=f", "--weights=poisson"},
      {"--trap=1,2"},
      {"--tstop=250:300"},
      {"--analyze=a.txt@2K/min", "--analyze=b.txt"},
      {"--celsius"},
  };
  for (const std::vector<std::string>& args : commandLines) {
    const std::string message = UsageError(args);
    SCOPED_TRACE(args.front());
    ASSERT_FALSE(message.empty());
    EXPECT_NE(diagnostics.find(message), std::string::npos)
        << "DIAGNOSTICS in " TSCSCAN_MAN_PAGE " does not quote: " << message;
  }
}

}  // namespace
