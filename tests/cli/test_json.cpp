// tscscan --output=json end to end: every command's document parses and holds, under the
// names the text output gives them, exactly the numbers its text prints; refusals print no JSON.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rtl/convert.h"
#include "support/run_tscscan.h"

namespace {

using nlohmann::json;

using TRun = TTscscanRun;

// Runs tscscan from the source folder (so that file names are the README's) with the argument
// text (already quoted).
TRun RunCli(const std::string& args) { return RunTscscan(args, "", TSCSIM_SOURCE_DIR); }

// An empty part between two separators is kept, but getline yields nothing after a final
// separator: "a\nb\n" gives two parts, so the newline that ends the output adds no blank line.
// Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Turns the text output into lines of tab-separated fields. An empty line would become a list
// without fields, while the helpers below read fields[0] unconditionally, so they need output
// without blank lines.
std::vector<std::vector<std::string>> Table(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : Split(text, '\n')) lines.push_back(Split(line, '\t'));
  return lines;
}

// A JSON value against the text's field: the same double prints as the same 15 digits, and a
// figure the text cannot give ("-", NAN, an infinity) is null.
void ExpectSame(const json& value, const std::string& text, const std::string& where) {
  SCOPED_TRACE(where + " = " + text);
  if (text == "-" || text == "NAN" || text == "INF" || text == "-INF") {
    EXPECT_TRUE(value.is_null()) << value;
  } else if (text == "yes" || text == "no") {
    EXPECT_EQ(value, text == "yes");
  } else if (text == "within-noise" || text == "good-fom" || text == "poor") {
    EXPECT_EQ(value, text);  // the verdict, a word in both
  } else {
    ASSERT_TRUE(value.is_number()) << value;
    EXPECT_EQ(rtl::FloatToStr(value.get<double>(), "."), text);
  }
}

// Lines "name value…" whose figures sit under their names; for measured analyses also their
// "name_err" lines.
void ExpectNamedLines(const std::vector<std::vector<std::string>>& lines, const json& document) {
  // Each line needs a name and a figure. A name the document lacks makes at() throw, which
  // GoogleTest reports as a failure of the whole test.
  for (const std::vector<std::string>& fields : lines)
    ExpectSame(document.at(fields[0]), fields[1], fields[0]);
}

// A header line, then rows whose fields sit in one list per column (scans) or in one object per
// row (Tm–Tstop steps).
void ExpectColumns(const std::vector<std::vector<std::string>>& lines, const json& columns) {
  for (std::size_t row = 1; row < lines.size(); ++row)
    for (std::size_t k = 0; k < lines[0].size(); ++k)
      ExpectSame(columns.at(lines[0][k]).at(row - 1), lines[row][k], lines[0][k]);
}
void ExpectRowObjects(const std::vector<std::vector<std::string>>& lines, const json& rows) {
  // The header line is not a step, hence the one less. Asserting the size first keeps at(row - 1)
  // within the list.
  ASSERT_EQ(rows.size(), lines.size() - 1);
  for (std::size_t row = 1; row < lines.size(); ++row)
    for (std::size_t k = 0; k < lines[0].size(); ++k)
      ExpectSame(rows.at(row - 1).at(lines[0][k]), lines[row][k], lines[0][k]);
}

// Several measured curves: each "curve" line opens its block, the method's lines close them.
void ExpectSeveralMeasured(const std::vector<std::vector<std::string>>& lines,
                           const json& document) {
  // No block is open yet; the first "curve" line brings this to 0, the index of its entry in the
  // document.
  int curve = -1;
  for (const std::vector<std::string>& fields : lines) {
    if (fields[0] == "curve") {
      ++curve;
      EXPECT_EQ(document.at("curves").at(curve).at("file"), fields[1]);
      ExpectSame(document.at("curves").at(curve).at("beta"), fields[2], "beta");
    } else if (fields[0].starts_with("Et") || fields[0].starts_with("Vt")) {
      // The prefix match takes a figure and its error line alike, such as "Et" and "Et_err". They
      // belong to all the curves together and so are looked up at the top of the document, not in
      // the current curve's entry.
      ExpectSame(document.at(fields[0]), fields[1], fields[0]);
    } else {
      ExpectSame(document.at("curves").at(curve).at(fields[0]), fields[1], fields[0]);
    }
  }
  // After the last block curve + 1 is the number of "curve" lines, so an entry in the document
  // that the text does not show fails here.
  EXPECT_EQ(document.at("curves").size(), static_cast<std::size_t>(curve + 1));
}

// The lines for single peaks carry no name: the first field is B and the second Tm, matched to the
// document's peaks in order. Any line that does not start with Et or Vt is taken as such a pair.
void ExpectRates(const std::vector<std::vector<std::string>>& lines, const json& document) {
  std::size_t peak = 0;
  for (const std::vector<std::string>& fields : lines) {
    if (fields[0] == "Et" || fields[0] == "Vt") {
      ExpectSame(document.at(fields[0]), fields[1], fields[0]);
    } else {
      ExpectSame(document.at("peaks").at(peak).at("B"), fields[0], "B");
      // The index advances only in the second lookup, so B and Tm are read from the same entry.
      ExpectSame(document.at("peaks").at(peak++).at("Tm"), fields[1], "Tm");
    }
  }
  EXPECT_EQ(document.at("peaks").size(), peak);
}

// Which parameter a "fixed" error column belongs to.
std::string HeldName(const std::string& column) {
  // This column's error is that of a logarithm, while the held parameter is listed as plain Vt.
  // The other columns are cut at their first underscore, so "Et_err" gives "Et"; a name without
  // one is returned whole.
  if (column == "lnVt_err") return "Vt";
  return column.substr(0, column.find('_'));
}

// Checks one component row against its object, pairing fields with names by position, so the row
// needs at least as many fields as the header. Where the text prints the word "fixed" in place of
// an error, the document must say the same in two places: null under the column's name, and the
// parameter's name in the component's "fixed" list.
void ExpectComponent(const std::vector<std::string>& header, const std::vector<std::string>& fields,
                     const json& component) {
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (fields[k] != "fixed") {
      ExpectSame(component.at(header[k]), fields[k], header[k]);
      continue;
    }
    EXPECT_TRUE(component.at(header[k]).is_null()) << header[k];
    // Looked up only once the text has shown a held parameter, so a component without one may lack
    // the list.
    const json& fixed = component.at("fixed");
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), HeldName(header[k])), fixed.end())
        << header[k] << " not in " << fixed;
  }
}

// The argument first is the position of the model's name, which depends on the kind of fit: 1 for
// a single curve, 2 in a joint fit, where the curve's number stands before it. Name, value and
// error follow for each parameter.
void ExpectBackground(const std::vector<std::string>& fields, std::size_t first,
                      const json& background) {
  EXPECT_EQ(background.at("model"), fields[first]);
  // Takes away the fields up to and including the model and divides the rest into threes: 5 fields
  // with first = 1 give (5 - 1 - 1) / 3 = 1 parameter, and 9 fields with first = 2 give 2.
  const std::size_t count = (fields.size() - first - 1) / 3;
  ASSERT_EQ(background.at("parameters").size(), count);
  for (std::size_t p = 0; p < count; ++p) {
    const json& parameter = background.at("parameters").at(p);
    EXPECT_EQ(parameter.at("name"), fields[first + 1 + 3 * p]);
    ExpectSame(parameter.at("value"), fields[first + 2 + 3 * p], "background value");
    ExpectSame(parameter.at("error"), fields[first + 3 + 3 * p], "background error");
  }
}

// Every line of a fit's table (one peak, deconvolution or joint), its correlation table and its
// fit_range line, against the document.
void ExpectFit(const std::vector<std::vector<std::string>>& lines, const json& document) {
  std::vector<std::string> header, names;
  std::size_t component = 0, parameter = 0, warning = 0, correlation = 0;
  bool scaled = false;
  for (const std::vector<std::string>& fields : lines) {
    const std::string& key = fields[0];
    SCOPED_TRACE(key);
    if (key == "peak") {
      header = fields;
    } else if (key == "fit_range") {
      ExpectSame(document.at("fit_range").at("from"), fields[1], "from");
      ExpectSame(document.at("fit_range").at("to"), fields[2], "to");
      EXPECT_EQ(document.at("fit_range").at("points_kept"), std::stoul(fields[3]));
      EXPECT_EQ(document.at("fit_range").at("points_in_file"), std::stoul(fields[4]));

    } else if (key == "correlation") {
      names.assign(fields.begin() + 1, fields.end());
      EXPECT_EQ(document.at("correlations").at("names"), names);
    } else if (!names.empty()) {
      for (std::size_t k = 1; k < fields.size(); ++k)
        ExpectSame(document.at("correlations").at("matrix").at(correlation).at(k - 1), fields[k],
                   key);
      ++correlation;
    } else if (!header.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) {
      ExpectComponent(header, fields, document.at("components").at(component++));
    } else if (key == "Et" || key == "Vt" || key == "Nt" || key == "b") {
      const json& p = document.at("parameters").at(parameter++);
      EXPECT_EQ(p.at("name"), key);
      ExpectSame(p.at("value"), fields[1], key);
      ExpectSame(p.at("error"), fields[2], key + "_err");
    } else if (key == "Tm" || key == "Im" || key == "area" || key == "lnVt") {
      ExpectSame(document.at(key), fields[1], key);
      ExpectSame(document.at(key + "_err"), fields[2], key + "_err");
    } else if (key == "background") {
      const bool joint = document.contains("curves");
      ExpectBackground(fields, joint ? 2 : 1,
                       joint ? document.at("curves").at(std::stoul(fields[1]) - 1).at("background")
                             : document.at("background"));
    } else if (key == "curve") {
      const json& curve = document.at("curves").at(std::stoul(fields[1]) - 1);
      EXPECT_EQ(curve.at("file"), fields[2]);
      ExpectSame(curve.at("beta"), fields[3], "beta");
      EXPECT_EQ(curve.at("points"), std::stoul(fields[4]));
      ExpectSame(curve.at("FOM"), fields[5], "FOM");
    } else if (key == "amount") {
      const json& amount = document.at("curves")
                               .at(std::stoul(fields[1]) - 1)
                               .at("amounts")
                               .at(std::stoul(fields[2]) - 1);
      const char* const columns[] = {"Tm", "Im", "Nt", "Nt_err", "area"};
      for (std::size_t k = 0; k < 5; ++k)
        ExpectSame(amount.at(columns[k]), fields[k + 3], columns[k]);
    } else if (key == "points" || key == "iterations") {
      EXPECT_EQ(document.at(key), std::stol(fields[1]));
    } else if (key == "noise") {
      EXPECT_EQ(document.at("noise").at("model"), fields[1]);
      // The scatter model's terms in the order the text gives them.
      const char* const terms[] = {"a", "b", "c", "dT", "rho1", "rho2", "digits", "step"};
      ASSERT_LE(fields.size(), std::size(terms) + 2);
      for (std::size_t k = 2; k < fields.size(); ++k)
        ExpectSame(document.at("noise").at(terms[k - 2]), fields[k], "noise");
    } else if (key == "errors scaled") {
      ExpectSame(document.at("errors_scaled"), fields[1], key);
      scaled = true;
    } else if (key == "warning") {
      if (fields[1].find('"') == std::string::npos) {
        EXPECT_EQ(document.at("warnings").at(warning), fields[1]);
      }
      ++warning;
    } else {
      ExpectSame(document.at(key), fields[1], key);
    }
  }
  EXPECT_EQ(document.contains("components") ? document.at("components").size() : 0, component);
  EXPECT_EQ(document.at("warnings").size(), warning);
  // Every fit's document says whether its errors were widened; the text only where they were.
  EXPECT_EQ(!document.at("errors_scaled").is_null(), scaled);
  EXPECT_EQ(document.at("correlations").at("matrix").size(), correlation);
}

// The shape of a case's text output, which decides the Expect function that reads it.
enum class TKind { Rows, Steps, Figures, SeveralMeasured, Rates, Fit };

// One command line to run both ways; the name appears in the trace of a failure.
struct TJsonCase {
  const char* name;
  std::string args;  // the text's command line; JSON adds --output=json
  TKind kind;
};

// A relative path works because RunCli starts the program in the source folder. It must stay above
// kJoint, which is built from it: globals in one file are initialised in the order they are
// defined.
const std::string kRates = "examples/three-rates/";
const std::string kJoint = "--fit=" + kRates + "rate-0.5Kmin.txt@0.5K/min --fit=" + kRates +
                           "rate-5Kmin.txt@5K/min --fit=" + kRates + "rate-50Kmin.txt@50K/min";

// The fits run with --correlations for the text: the document always holds the matrix.
TEST(TscscanJson, EveryCommandsDocumentHoldsItsTextsNumbers) {
  // The kind has to fit the output its options produce, since nothing derives one from the other:
  // a Fit case read as Figures would look for its lines in the wrong places.
  const TJsonCase cases[] = {
      {"the README's scan", "--To=200 --Te=400", TKind::Rows},
      {"an exact model's rows", "--model=general --order=1.5 --To=300 --Te=420", TKind::Rows},
      {"traps with their components",
       "--model=first --trap=0.8,1e8,1e13 --trap=1.0,1e10,1e13,1.5 --components --To=300 --Te=450",
       TKind::Rows},
      {"the analysis of the scan", "--analyze --model=first", TKind::Figures},
      {"the analysis of a scan without a peak in range", "--analyze --model=first --Te=250",
       TKind::Figures},
      {"the README's measured curve", "--analyze=examples/measured_curve.txt@2K/min",
       TKind::Figures},
      {"several measured curves and their heating-rate method",
       "--analyze=" + kRates + "rate-0.5Kmin.txt@0.5K/min --analyze=" + kRates +
           "rate-50Kmin.txt@50K/min",
       TKind::SeveralMeasured},
      {"the heating-rate method", "--model=first --rates=0.5,2,8", TKind::Rates},
      {"Tm-Tstop", "--model=first --trap=0.8,1e8,1e13 --trap=1.0,1e10,1e13 --tstop=300:400:20",
       TKind::Steps},
      {"a one-peak fit with a background and a range",
       "--fit=examples/measured_curve.txt@2K/min --background=constant --fit-range=300:420 "
       "--correlations",
       TKind::Fit},
      {"a one-peak fit of several peaks, with warnings",
       "--fit=examples/three_traps.txt --correlations", TKind::Fit},
      {"a general-order fit in arbitrary units",
       "--fit=examples/measured_curve.txt --model=general --units=arbitrary --correlations",
       TKind::Fit},
      {"a deconvolution with a background",
       "--fit=examples/three_traps.txt --peaks=auto --B=3 "
       "--background=exponential --correlations",
       TKind::Fit},
      {"a deconvolution from start temperatures",
       "--fit=examples/two_peaks.txt --peak-at=320,360 --correlations", TKind::Fit},
      {"the README's joint fit", kJoint + " --peaks=auto --correlations", TKind::Fit},
      {"the README's constraints",
       "--fit=" + kRates +
           "rate-5Kmin.txt@5K/min --peaks=2 --fix=1:Et=0.75 "
           "--bounds=2:Vt=1e12:1e14 --correlations",
       TKind::Fit},
      {"a joint general-order fit with a shared b and a range",
       kJoint + " --peaks=2 --model=general --same=b --fix=2:Et=1.1 --fit-range=280:420 "
                "--correlations",
       TKind::Fit},
  };
  for (const TJsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun text = RunCli(c.args);
    const TRun document = RunCli(c.args + " --output=json");
    // The same verdict: warnings and reasons on stderr, the same exit status.
    EXPECT_EQ(document.status, text.status);
    EXPECT_EQ(document.err, text.err);
    // Checked before parsing so that malformed output fails with its first 200 characters instead
    // of an exception. Being an assertion in the test body, it also ends the test, and the cases
    // after it are not run.
    ASSERT_TRUE(json::accept(document.out)) << document.out.substr(0, 200);
    ASSERT_TRUE(document.out.ends_with("}\n"));
    const json parsed = json::parse(document.out);
    EXPECT_EQ(parsed.at("tscscan").at("version"), TSCSIM_VERSION);
    EXPECT_EQ(parsed.at("tscscan").at("options").at("output"), "json");
    const std::vector<std::vector<std::string>> lines = Table(text.out);
    // The helpers use lines[0] and lines.size() - 1, which would wrap round to a huge number for
    // an empty table.
    ASSERT_FALSE(lines.empty());
    switch (c.kind) {
      case TKind::Rows:
        ExpectColumns(lines, parsed.at("rows"));
        // ExpectColumns reads only as many rows as the text has, so surplus rows in the document
        // are caught here, through the T column.
        EXPECT_EQ(parsed.at("rows").at("T").size(), lines.size() - 1);
        break;
      case TKind::Steps:
        ExpectRowObjects(lines, parsed.at("steps"));
        break;
      case TKind::Figures:
        ExpectNamedLines(lines, parsed);
        // Each text line accounts for one member of the document, so a figure that the text does
        // not print makes the sizes differ.
        EXPECT_EQ(parsed.size(), lines.size() + 1);  // and "tscscan"
        break;
      case TKind::SeveralMeasured:
        ExpectSeveralMeasured(lines, parsed);
        break;
      case TKind::Rates:
        ExpectRates(lines, parsed);
        break;
      case TKind::Fit:
        ExpectFit(lines, parsed);
        break;
    }
  }
}

// Each option as its text; a repeated one as the list of its texts, a flag as "".
TEST(TscscanJson, RecordsTheOptionsAsGiven) {
  const TRun run = RunCli(kJoint + " --peaks=2 --correlations --output=json");
  // Stops here with the program's own message; parsing the output of a failed run would only
  // throw.
  ASSERT_EQ(run.status, 0) << run.err;
  const json options = json::parse(run.out).at("tscscan").at("options");
  // The library makes an object of a braced list when every element is a pair that begins with a
  // string, as in the outer list here. The three file texts are not pairs, so they stay an array,
  // whose order counts in the comparison; the order of the options does not.
  const json expected = {{"fit",
                          {kRates + "rate-0.5Kmin.txt@0.5K/min", kRates + "rate-5Kmin.txt@5K/min",
                           kRates + "rate-50Kmin.txt@50K/min"}},
                         {"peaks", "2"},
                         {"correlations", ""},
                         {"output", "json"}};
  EXPECT_EQ(options, expected);
}

// A refusal, before any work or half-way through rows that a text would already have printed,
// says what the text says on stderr with its status and prints no JSON at all.
TEST(TscscanJson, RefusalsPrintNothingOnStdout) {
  const struct {
    const char* name;
    std::string args;
  } cases[] = {
      {"a bad value", "--Nt=abc"},
      {"a fault after rows the text prints", "--To=-2 --Te=2"},
      {"a file that cannot be read", "--fit=examples/missing.txt"},
      {"a curve the fit cannot read", "--fit=README.md --peaks=2"},
      {"a range that keeps too few points",
       "--fit=examples/measured_curve.txt --fit-range=300:301"},
      {"an input the exact models refuse", "--model=first --Et=-1"},
      {"a usage error", "--tstop=1:2:1 --rates=1,2 --model=first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun text = RunCli(c.args);
    const TRun document = RunCli(c.args + " --output=json");
    // Shows that the case really is refused; without it two successful runs would agree on their
    // status as well.
    EXPECT_NE(text.status, 0);
    EXPECT_EQ(document.status, text.status);
    // Only the JSON run must be silent on stdout: the text run may have printed rows before it met
    // the fault, so its output is not compared.
    EXPECT_EQ(document.out, "");
    EXPECT_EQ(document.err, text.err);
  }
}

// JSON keeps its rows until the end: as many as --analyze keeps, refused before any work.
TEST(TscscanJson, RowsAreBoundedBeforeTheScan) {
  // Both ends count, so 0 to 2000000 in steps of 1 K makes 2000001 rows, above the limit of
  // 1000000.
  const TRun run = RunCli("--To=0 --Te=2e6 --output=json");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tscscan: --output=json の行は 1000000 行まで (To から Te まで 1 K ごと) です: "
            "この範囲では 2000001 行になります\n");
  // Counted in values: forty traps' parts make 44 columns, and rows that pass alone do not.
  std::string traps;
  // The same trap forty times is enough, since only the number of columns matters here.
  for (int k = 0; k < 40; ++k) traps += " --trap=0.8,1e8,1e13";
  // 1 to 900000 makes 900000 rows, within the row limit, but times 44 columns that is 39600000
  // values against a limit of 4000000. The refusal must therefore come from the second limit, with
  // its own message.
  const TRun wide = RunCli("--To=1 --Te=900000 --components --output=json" + traps);
  EXPECT_EQ(wide.status, 1);
  EXPECT_EQ(wide.out, "");
  EXPECT_EQ(wide.err,
            "tscscan: --output=json の値は 4000000 個まで (行数 × 列数) です: この範囲では "
            "900000 行 × 44 列で 39600000 個になります\n");
}

}  // namespace
