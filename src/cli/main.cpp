// tscscan: runs one TSC scan from command-line options and prints its rows for scripts, or the
// exact kinetics beside it: exact rows, a peak analysis, the heating-rate method, a fit of a
// measured curve.
// Reads every value with the window's text conversion; every result is printed by its report,
// "." as the decimal separator whatever the locale.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/curvearguments.h"
#include "cli/fitcommand.h"
#include "cli/options.h"
#include "data/curvefile.h"
#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/measuredpeak.h"
#include "kinetics/traps.h"
#include "kinetics/models/trapkinetics.h"
#include "report/json.h"
#include "report/scans.h"
#include "report/style.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/inputs.h"
#include "tsc/tsc.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using cli::TCommand;
using cli::TModel;

// The most rows of To, To + 1 K, … ≤ Te that --analyze keeps in memory, and that one step of
// --tstop heats through: the window's own limit on a Run, whose rows it also keeps.
constexpr double kMaxKeptRows = 1e6;

// Thrown when stdout is closed (a pipe reader went away): the output ends quietly.
struct EOutputClosed {};

// Thrown for any other failure to write stdout (a full disk, an I/O error): the output is lost,
// which must not look like success.
struct EOutputFailed {
  int errorNumber;
};

[[noreturn]] void ThrowOutputError() {
  const int errorNumber = errno;
  if (errorNumber == EPIPE) throw EOutputClosed{};
  throw EOutputFailed{errorNumber};
}

void Write(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) ThrowOutputError();
}

void Flush() {
  errno = 0;
  if (std::fflush(stdout) != 0) ThrowOutputError();
}

// The stderr line for output that could not be written; returns the exit status.
int ReportOutputFailure(const EOutputFailed& failure) {
  std::fprintf(stderr, "tscscan: 出力に書き込めません (%s)\n", std::strerror(failure.errorNumber));
  return kExitFailure;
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

// How tscscan writes every result: the command's column separator, "." for decimals.
report::TTextStyle Style(const TCommand& command) { return {command.separator, "."}; }

// Whether the command prints its result as one JSON document instead of its text.
bool Json(const TCommand& command) { return command.fitOutput == cli::TFitOutput::Json; }

// {"version", "options"}: the options as given, each a text ("" for a flag), an option given
// more than once the list of its texts.
nlohmann::json ProgramJson(const TCommand& command) {
  nlohmann::json options = nlohmann::json::object();
  for (const auto& [name, value] : command.texts) {
    nlohmann::json& entry = options[name];
    if (entry.is_null())
      entry = value;
    else if (entry.is_string())
      entry = nlohmann::json::array({entry, value});
    else
      entry.push_back(value);
  }
  return {{"version", TSCSIM_VERSION}, {"options", options}};
}

// Writes the result with the "tscscan" key as one JSON document and a newline. A file name that
// is not UTF-8 is written with U+FFFD for its bad bytes rather than refused.
void WriteJson(const TCommand& command, nlohmann::json result) {
  result["tscscan"] = ProgramJson(command);
  Write(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  Flush();
}

// The values of a command, read in the window's order, then the exact models' own.
struct TValues {
  tsc::TTscParams params;
  kinetics::TModelOptions options;
  std::optional<double> R;      // --R, OTOR
  std::optional<double> alpha;  // --alpha, mixed order
  std::optional<kinetics::TDistributionOptions> distribution;  // --sigma or --width
  std::vector<double> rates;
  std::vector<double> peakAt;                     // K
  std::vector<kinetics::TTrap> traps;             // --trap, empty without
  std::optional<kinetics::TCleaningRange> tstop;  // --tstop
};

// A value the window's conversion cannot read names the option it was given to: "--B: 'nan' …",
// and so does one beyond the double range ("--B: 浮動小数点数のオーバーフロー").
template <class TRead>
auto ReadOption(std::string_view name, const TRead& read) {
  const auto named = [&](const rtl::Exception& error) {
    std::string message = "--";
    message += name;
    message += ": ";
    message += error.Message();
    return message;
  };
  try {
    return read();
  } catch (const rtl::EConvertError& error) {
    throw rtl::EConvertError(named(error));
  } catch (const rtl::EOverflow& error) {
    throw rtl::Exception(named(error));
  }
}

double ReadNumber(std::string_view name, const std::string& text) {
  return ReadOption(name, [&] { return rtl::StrToFloat(text); });
}

// The numbers of a comma-separated list, each read as the window reads a field.
std::vector<double> ReadList(std::string_view list) {
  std::vector<double> values;
  for (;;) {
    const std::size_t comma = list.find(',');
    values.push_back(rtl::StrToFloat(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return values;
}

// The fields of text between separators, each read as the window reads a field.
std::vector<double> ReadFields(std::string_view text, char separator) {
  std::vector<double> values;
  for (;;) {
    const std::size_t end = text.find(separator);
    values.push_back(rtl::StrToFloat(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return values;
}

// "Et,Vt,Nt[,b]" (the field count checked with the command line); a b of its own makes the trap
// of general order, else it is of the command's order.
kinetics::TTrap ReadTrap(const std::string& text, std::size_t place,
                         const kinetics::TModelOptions& order) {
  std::vector<double> fields;
  try {
    fields = ReadFields(text, ',');
  } catch (const rtl::EConvertError& error) {
    // Which of several traps holds the bad text is known only here.
    throw rtl::EConvertError(std::to_string(place) + "番目のトラップ: " + error.Message());
  } catch (const rtl::EOverflow& error) {
    throw rtl::Exception(std::to_string(place) + "番目のトラップ: " + error.Message());
  }
  kinetics::TTrap trap{fields[0], fields[1], fields[2], order};
  if (fields.size() == 4) trap.model = {kinetics::TOrder::General, fields[3], std::nullopt};
  return trap;
}

// --beta in K/s as the B in K/min that stands for it wherever B is read as a rate.
double ReadBeta(const std::string& text) {
  const double beta = ReadNumber("beta", text);
  const double B = kinetics::KelvinPerMinute(beta);
  if (std::isfinite(beta) && !std::isfinite(B))
    throw rtl::Exception("--beta: 温度上昇率 " + text + " K/s は大きすぎます (K/min にすると" +
                         "扱える数値の範囲を超えます)");
  return B;
}

// --peak-at's temperatures in K, typed in °C with --celsius as the curves' temperatures are; one
// given twice would start two components on the same peak.
std::vector<double> ReadStarts(const std::string& text, bool celsius) {
  std::vector<double> starts = ReadOption("peak-at", [&] { return ReadList(text); });
  std::vector<double> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
  if (repeated != sorted.end())
    throw rtl::Exception("--peak-at: 開始温度 " + rtl::FloatToStr(*repeated) +
                         (celsius ? " °C" : " K") +
                         " が 2 回以上あります (温度は 1 成分に 1 つです)");
  if (celsius)
    for (double& start : starts) start += data::kCelsiusZero;
  return starts;
}

TValues ReadValues(const TCommand& command) {
  TValues values;
  for (std::size_t k = 0; k < tsc::kTscInputs.size(); ++k)
    values.params.*tsc::kTscInputs[k].member =
        ReadNumber(tsc::kTscInputs[k].name, command.inputs[k]);
  if (command.model == TModel::Second) values.options.order = kinetics::TOrder::Second;
  if (command.model == TModel::General) values.options.order = kinetics::TOrder::General;
  if (command.order) values.options.b = ReadNumber("order", *command.order);
  if (command.capacity) values.options.capacity = ReadNumber("N", *command.capacity);
  if (command.retrapping) values.R = ReadNumber("R", *command.retrapping);
  if (command.alpha) values.alpha = ReadNumber("alpha", *command.alpha);
  if (command.sigma)
    values.distribution = {command.model == TModel::Gaussian
                               ? kinetics::TDistributionShape::Gaussian
                               : kinetics::TDistributionShape::Exponential,
                           ReadNumber("sigma", *command.sigma)};
  if (command.width)
    values.distribution = {kinetics::TDistributionShape::Uniform,
                           ReadNumber("width", *command.width)};
  if (command.rates) values.rates = ReadOption("rates", [&] { return ReadList(*command.rates); });
  if (command.beta) values.params.B = ReadBeta(*command.beta);
  if (command.peakAt) values.peakAt = ReadStarts(*command.peakAt, command.celsius);
  for (const std::string& trap : command.traps)
    values.traps.push_back(ReadTrap(trap, values.traps.size() + 1, values.options));
  if (command.tstop) {
    const std::vector<double> range =
        ReadOption("tstop", [&] { return ReadFields(*command.tstop, ':'); });
    values.tstop = kinetics::TCleaningRange{range[0], range[1], range[2]};
  }
  return values;
}

// The rows To, To + 1 K, … ≤ Te of a scan; 0 for a range the models refuse anyway.
double RowCount(const TValues& values) {
  const double span = values.params.Te - values.params.To;
  return span >= 0 ? std::floor(span) + 1 : 0;
}

// Refuses, before any work, a range of more rows than limit: "<subject>は <limit> 行まで
// (<counted>) です: …".
void CheckRows(const std::string& subject, double rows, double limit, std::string_view counted) {
  if (rows <= limit) return;
  throw rtl::Exception(subject + "は " + rtl::FloatToStr(limit) + " 行まで (" +
                       std::string(counted) + ") です: この範囲では " + rtl::FloatToStr(rows) +
                       " 行になります");
}

// The traps of --trap, or the single trap of --Et, --Vt, --Nt and the --model's order.
kinetics::TTrapSet TrapSet(const TValues& values) {
  if (values.traps.empty())
    return kinetics::TTrapSet(
        values.params, {{values.params.Et, values.params.Vt, values.params.Nt, values.options}});
  return kinetics::TTrapSet(values.params, values.traps);
}

// Rows of the traps' summed current To, To + 1, … ≤ Te, each trap's current beside them when
// asked; the traps are refused before the header.
void ScanTraps(const TValues& values, const kinetics::THeatingSegment::TRowEvent& onRow,
               const std::string& header, bool withParts) {
  const kinetics::TTrapSet traps = TrapSet(values);
  const tsc::TTscParams& scan = traps.Scan();
  const kinetics::THeating heating{scan.To, scan.Te, scan.B};
  const kinetics::THeatingSegment segment =
      kinetics::HeatingProgram(traps, std::span(&heating, 1)).front();
  Write(header);
  segment.Scan(onRow, withParts);
}

// The kinetics of the single trap of --Et, --Vt, --Nt: the order's, OTOR's or mixed order's.
kinetics::TKineticsChoice Kinetics(const TValues& values) {
  return {values.options, values.R, values.alpha, values.distribution};
}

// Rows of the chosen model, in order, to onRow; the exact models refuse their inputs first.
void ScanModel(const TCommand& command, const TValues& values, const tsc::TTscRowEvent& onRow,
               const std::string& header) {
  if (!values.traps.empty()) {
    ScanTraps(
        values, [&](const tsc::TTscRow& row, std::span<const double> /*parts*/) { onRow(row); },
        header, false);
  } else if (command.model == TModel::Scheme) {
    Write(header);
    RunScheme(values.params, onRow);
  } else {
    const kinetics::TTrapKinetics model(values.params, Kinetics(values));
    Write(header);
    model.Scan(onRow);
  }
}

// The rows as each is computed, each trap's current beside them with --components. The exact
// models refuse a current they cannot represent (the scheme prints its infinities, as the window
// shows them).
void PrintRows(const TCommand& command, const TValues& values) {
  const report::TTextStyle style = Style(command);
  const bool exact = command.model != TModel::Scheme || !values.traps.empty();
  const bool json = Json(command);
  const std::size_t parts = command.components ? values.traps.size() : 0;
  // JSON is written whole at the end, so its rows are kept: as many as --analyze keeps, and no
  // more values than those rows' four columns hold (each trap's part adds a column).
  if (json) {
    const double rows = RowCount(values);
    CheckRows("--output=json の行", rows, kMaxKeptRows, "To から Te まで 1 K ごと");
    const double columns = 4 + double(parts), cells = rows * columns;
    if (cells > 4 * kMaxKeptRows)
      throw rtl::Exception("--output=json の値は " + rtl::FloatToStr(4 * kMaxKeptRows) +
                           " 個まで (行数 × 列数) です: この範囲では " + rtl::FloatToStr(rows) +
                           " 行 × " + rtl::FloatToStr(columns) + " 列で " + rtl::FloatToStr(cells) +
                           " 個になります");
  }
  report::TRowColumns kept;
  const auto print = [&](const tsc::TTscRow& row, std::span<const double> parts) {
    if (exact && !std::isfinite(row.I))
      throw rtl::Exception("T = " + rtl::FloatToStr(row.T) + " K の電流が有限の数ではありません");
    if (json)
      kept.Add(row, parts);
    else
      Write(report::RowLine(row, parts, style));
  };
  const std::string header = json ? "" : report::RowsHeader(parts, style);
  if (command.components)
    ScanTraps(values, print, header, true);
  else
    ScanModel(
        command, values, [&](const tsc::TTscRow& row) { print(row, {}); }, header);
  if (json)
    WriteJson(command, report::RowsJson(kept));
  else
    Flush();
}

// The Tm–Tstop series, one line per Tstop as it is done; the range is refused before the header.
void PrintCleaning(const TCommand& command, const TValues& values) {
  const kinetics::TTrapSet traps = TrapSet(values);
  const std::vector<double> stops =
      kinetics::StopTemperatures(*values.tstop, traps.Scan().To, traps.Scan().Te);
  const double rows = RowCount(values);
  CheckRows("--tstop の 1 回の加熱の行", rows, kinetics::kMaxCleaningHeatingRows,
            "To から Te まで 1 K ごと");
  CheckRows("--tstop の全 Tstop の行", rows * static_cast<double>(stops.size()),
            kinetics::kMaxCleaningRows, "Tstop の数 × To から Te までの行数");
  const report::TTextStyle style = Style(command);
  kinetics::TCleaningSeries series(traps);
  if (Json(command)) {
    std::vector<kinetics::TCleaningStep> steps;
    for (const double Tstop : stops) steps.push_back(series.Step(Tstop));
    WriteJson(command, report::CleaningJson(steps));
    return;
  }
  Write(report::CleaningHeader(style));
  for (const double Tstop : stops) Write(report::CleaningLine(series.Step(Tstop), style));
  Flush();
}

// Returns the exit status: 0 with a peak in range, 1 without.
int PrintAnalysis(const TCommand& command, const TValues& values) {
  CheckRows("--analyze の行", RowCount(values), kMaxKeptRows, "To から Te まで 1 K ごと");
  std::vector<data::TCurvePoint> curve;
  ScanModel(
      command, values,
      [&](const tsc::TTscRow& row) {
        curve.push_back({row.T, row.I});
      },
      "");
  kinetics::TPeakAnalysis analysis =
      kinetics::AnalyzePeak(curve, kinetics::KelvinPerSecond(values.params.B));
  // An exact model of one trap has its own maximum and half maxima: those, not the rows'.
  if (command.model != TModel::Scheme && values.traps.empty()) {
    const kinetics::TTrapKinetics model(values.params, Kinetics(values));
    try {
      kinetics::TakeExactPeak(
          analysis, [&](double T) { return model.Current(T); }, model.ExactPeak(),
          values.params.To, values.params.Te);
    } catch (const kinetics::ENoPeak&) {
      // The rows' analysis stands.
    }
  }
  if (Json(command)) {
    WriteJson(command, report::AnalysisJson(analysis));
  } else {
    Write(report::AnalysisTable(analysis, Style(command)));
    Flush();
  }
  if (!analysis.noPeak.empty()) {
    Report(analysis.noPeak);
    return kExitFailure;
  }
  for (const std::string& reason : report::MissingFigures(analysis)) Report(reason);
  return 0;
}

// A measured curve of --analyze=FILE: its file, the rate it was recorded at (K/s) and its points.
struct TMeasuredCurve {
  std::string path;
  double beta = 0;
  std::vector<data::TCurvePoint> points;
};

// Rates closer than this share are one rate written twice (2K/min and 0.0333333333333333K/s).
constexpr double kSameRate = 1e-9;

// Two curves at one rate have peaks that differ only by their noise or their sample: the
// heating-rate method's slope through them is no trap's energy. Throws naming both curves.
void RefuseSameRates(const std::vector<TMeasuredCurve>& curves) {
  for (std::size_t a = 0; a < curves.size(); ++a)
    for (std::size_t b = a + 1; b < curves.size(); ++b)
      if (std::abs(curves[a].beta - curves[b].beta) <=
          kSameRate * std::max(curves[a].beta, curves[b].beta))
        throw rtl::Exception("'" + curves[a].path + "' と '" + curves[b].path +
                             "' の温度上昇率が同じ " +
                             rtl::FloatToStr(kinetics::KelvinPerMinute(curves[a].beta)) +
                             " K/min です: 加熱速度法には異なる温度上昇率の曲線が必要です");
}

// Every curve of --analyze=FILE, read before anything is printed so that a bad rate or file
// stops the command without half a report; a curve without @RATE is at --B (or --beta).
std::vector<TMeasuredCurve> ReadMeasuredCurves(const TCommand& command, const TValues& values) {
  const data::TTemperatureUnit unit =
      command.celsius ? data::TTemperatureUnit::Celsius : data::TTemperatureUnit::Kelvin;
  std::vector<TMeasuredCurve> curves;
  for (const std::string& text : command.analyzeFiles) {
    const cli::TCurveFile file = cli::ReadCurveArgument("analyze", text);
    const double beta = file.beta ? *file.beta : kinetics::KelvinPerSecond(values.params.B);
    curves.push_back({file.path, beta, data::ReadCurveFile(file.path, unit)});
  }
  RefuseSameRates(curves);
  return curves;
}

// The reasons for a measured curve's missing figures on stderr, each after prefix; returns the
// exit status, 1 without a peak in range.
int ReportMeasuredCurve(const kinetics::TMeasuredPeak& analysis, const std::string& prefix) {
  if (!analysis.figures.noPeak.empty()) {
    Report(prefix + analysis.figures.noPeak);
    return kExitFailure;
  }
  for (const std::string& reason : report::MissingFigures(analysis.figures))
    Report(prefix + reason);
  return 0;
}

// One measured curve's analysis, its table written or its JSON kept in document, then the
// reasons for its missing figures as ReportMeasuredCurve reports them.
int PrintMeasuredCurve(const kinetics::TMeasuredPeak& analysis, const TCommand& command,
                       const std::string& prefix, nlohmann::json& document) {
  if (Json(command)) {
    document.update(report::MeasuredAnalysisJson(analysis));
  } else {
    Write(report::MeasuredAnalysisTable(analysis, Style(command)));
    Flush();
  }
  return ReportMeasuredCurve(analysis, prefix);
}

// The curves analysed so far, each with its "file" and "beta", then the method's result; a
// curve that stops the method leaves the document without it, as the text stops at that curve.
int PrintSeveralMeasured(const TCommand& command, const std::vector<TMeasuredCurve>& curves,
                         nlohmann::json& document) {
  std::vector<kinetics::TRatePeak> peaks;
  std::vector<double> tmErrors;
  document["curves"] = nlohmann::json::array();
  for (const TMeasuredCurve& curve : curves) {
    const kinetics::TMeasuredPeak analysis =
        kinetics::AnalyzeMeasuredPeak(curve.points, curve.beta);
    if (!Json(command)) Write(report::CurveLine(curve.path, curve.beta, Style(command)));
    nlohmann::json& entry =
        document["curves"].emplace_back(nlohmann::json{{"file", curve.path}, {"beta", curve.beta}});
    if (PrintMeasuredCurve(analysis, command, curve.path + ": ", entry) != 0) return kExitFailure;
    // One Tm stands for no peak of several: said with the curve, before the method uses it.
    if (const std::size_t maxima = kinetics::SeparatedMaxima(curve.points); maxima > 1)
      Report("警告: " + curve.path + ": 曲線に離れた極大が " + std::to_string(maxima) +
             " 個あります: 加熱速度法はその 1 つの Tm しか使いません (各ピークの Et には同時"
             "当てはめ --fit=FILE@RATE … --peaks=auto を使ってください)");
    if (!analysis.figures.Tm.value) {
      Report(curve.path + ": 加熱速度法には Tm が必要です");
      return kExitFailure;
    }
    peaks.push_back({curve.beta, *analysis.figures.Tm.value});
    tmErrors.push_back(*analysis.errors.Tm.value);
  }
  const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  const kinetics::THeatingRateErrors errors = kinetics::HeatingRateErrors(peaks, tmErrors);
  if (Json(command)) {
    document.update(report::RatesEstimateJson(estimate, errors));
  } else {
    Write(report::RatesEstimateLines(estimate, errors, Style(command)));
    Flush();
  }
  return 0;
}

// --analyze=FILE: one curve's figures with their errors; with several, each curve's block after
// its "curve" line, then the heating-rate method over their peaks. Returns the exit status: 1
// when a curve has no peak in range (the method then has no Tm to use).
int PrintMeasuredAnalysis(const TCommand& command, const TValues& values) {
  const std::vector<TMeasuredCurve> curves = ReadMeasuredCurves(command, values);
  nlohmann::json document = nlohmann::json::object();
  int status = 0;
  if (curves.size() == 1) {
    const TMeasuredCurve& curve = curves.front();
    status = PrintMeasuredCurve(kinetics::AnalyzeMeasuredPeak(curve.points, curve.beta), command,
                                "", document);
  } else {
    status = PrintSeveralMeasured(command, curves, document);
  }
  // Written once every curve is analysed: a refusal on the way leaves stdout empty.
  if (Json(command)) WriteJson(command, document);
  return status;
}

void PrintRates(const TCommand& command, const TValues& values) {
  std::vector<kinetics::TRatePeak> peaks;
  for (const double B : values.rates) {
    tsc::TTscParams params = values.params;
    params.B = B;
    peaks.push_back({kinetics::KelvinPerSecond(B),
                     kinetics::TTrapKinetics(params, Kinetics(values)).ExactPeak().Tm});
  }
  const kinetics::THeatingRateEstimate estimate = kinetics::HeatingRateMethod(peaks);
  if (Json(command)) {
    WriteJson(command, report::RatesJson(values.rates, peaks, estimate));
    return;
  }
  Write(report::RatesTable(values.rates, peaks, estimate, Style(command)));
  Flush();
}

// The fit's JSON document, when it has one, then its warnings on stderr after its output, each on
// its own line; returns the exit status: 0 for a converged fit whatever the warnings say, 1 for
// one that did not converge.
int ReportVerdict(const TCommand& command, const cli::TFitVerdict& verdict) {
  if (Json(command))
    WriteJson(command, verdict.document);
  else
    Flush();
  for (const std::string& warning : verdict.warnings) Report("警告: " + warning);
  if (verdict.residualWaves)
    Report(
        "この曲線は 1 つのピークには見えません (残差が長い波を描いています)。--peaks=auto を"
        "試してください");
  if (verdict.converged) return 0;
  Report(verdict.notConverged);
  return kExitFailure;
}

// The curves of --fit, each with the rate its FILE@RATE gives.
std::vector<cli::TFitFile> FitFiles(const TCommand& command) {
  std::vector<cli::TFitFile> files;
  for (const std::string& text : command.fits) {
    const cli::TCurveFile file = cli::ReadCurveArgument("fit", text);
    files.push_back({file.path, file.beta});
  }
  return files;
}

// The points --fit-range keeps and the unit --celsius gives the files' temperatures.
cli::TFitSelection FitSelection(const TCommand& command) {
  return {command.range,
          command.celsius ? data::TTemperatureUnit::Celsius : data::TTemperatureUnit::Kelvin};
}

// The heating rate of a fit: the curve's own @RATE, else --B or --beta.
double FitBeta(const TCommand& command, const TValues& values) {
  return FitFiles(command).front().beta.value_or(kinetics::KelvinPerSecond(values.params.B));
}

// Returns the exit status, as ReportVerdict does.
int PrintDeconvolution(const TCommand& command, const TValues& values) {
  kinetics::TDeconvolutionOptions options;
  options.beta = FitBeta(command, values);
  options.s = values.params.s;
  options.model = values.options;
  options.background = command.background;
  options.weighting = command.weighting;
  options.arbitraryUnits = command.arbitraryUnits;
  options.peaks = command.peaks;
  options.peakAt = values.peakAt;
  const std::vector<cli::TFitFile> files = FitFiles(command);
  const cli::TFitVerdict verdict =
      files.size() > 1 || !command.constraints.Empty()
          ? cli::RunJointDeconvolution(files, FitSelection(command), options, command.constraints,
                                       command.fitOutput, command.correlations, Style(command),
                                       Write)
          : cli::RunDeconvolution(files.front().path, FitSelection(command), options, command.fitOutput,
                                  command.correlations, Style(command), Write);
  return ReportVerdict(command, verdict);
}

// Returns the exit status, as ReportVerdict does.
int PrintFit(const TCommand& command, const TValues& values) {
  if (command.Deconvolves()) return PrintDeconvolution(command, values);
  kinetics::TFitOptions options;
  options.beta = FitBeta(command, values);
  options.s = values.params.s;
  options.model = values.options;
  options.weighting = command.weighting;
  options.arbitraryUnits = command.arbitraryUnits;
  options.background = command.background;
  const cli::TFitVerdict verdict =
      cli::RunFit(FitFiles(command).front().path, FitSelection(command), options, command.fitOutput,
                  command.correlations, Style(command), Write);
  return ReportVerdict(command, verdict);
}

int Run(const TCommand& command) {
  try {
    const TValues values = ReadValues(command);
    if (!command.analyzeFiles.empty()) return PrintMeasuredAnalysis(command, values);
    if (command.fit) return PrintFit(command, values);
    if (command.tstop) {
      PrintCleaning(command, values);
      return 0;
    }
    if (command.rates) {
      PrintRates(command, values);
      return 0;
    }
    if (command.analyze) return PrintAnalysis(command, values);
    PrintRows(command, values);
  } catch (const EOutputClosed&) {
    return 0;
  } catch (const EOutputFailed& failure) {
    return ReportOutputFailure(failure);
  } catch (const rtl::Exception& error) {
    Report(error.Message());
    return kExitFailure;
  }
  return 0;
}

// The message and the usage text on stderr; returns the exit status of a usage error.
int ReportUsageError(const cli::EUsage& error) {
  std::fprintf(stderr, "tscscan: %s\n%s", error.message.c_str(), cli::UsageText().c_str());
  return kExitUsage;
}

// Writes a whole text to stdout; returns the exit status, 1 if it could not be written.
int PrintText(const std::string& text) {
  try {
    Write(text);
    Flush();
  } catch (const EOutputClosed&) {
    return 0;
  } catch (const EOutputFailed& failure) {
    return ReportOutputFailure(failure);
  }
  return 0;
}

// Does what the command line asks for; returns the exit status.
int Execute(const TCommand& command) {
  switch (command.action) {
    case TCommand::TAction::Help:
      return PrintText(cli::UsageText() + cli::HelpText());
    case TCommand::TAction::Version:
      return PrintText("tscscan " TSCSIM_VERSION "\n");
    case TCommand::TAction::Run:
      break;
  }
  return Run(command);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe reports EPIPE to fwrite instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  rtl::SetDecimalSeparator(".");
  TCommand command;
  try {
    command = cli::ReadCommandLine(argc, argv);
  } catch (const cli::EUsage& error) {
    return ReportUsageError(error);
  }
  return Execute(command);
}
