/*
 * Turns an analysis into indented JSON text and back, and checks curve files against their
 * recorded SHA-256. AnalysisText writes what it is given without checking it. ReadAnalysisText
 * walks the parsed document through one TReader, which throws rtl::Exception at the first value
 * that breaks a rule, so a caller gets a complete analysis or none. Both directions share the name
 * tables, which keeps the written words readable. Reading does not open the curve files:
 * CheckCurveFiles does that as a separate step and relies on the lower-case hashes that reading
 * produces.
 */
#include "analysis/analysisfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>
#include <string_view>

#include "rtl/exceptions.h"

namespace {

using nlohmann::json;

// One row of a table that pairs a word in the file with its value in memory; NameOf searches by
// value, TReader::Named by word.
template <typename T>
struct TName {
  const char* name;
  T value;
};

// The words in these tables are part of the file format: changing one makes files already saved
// with it unreadable. The first row of a table is also what NameOf falls back to.
constexpr TName<kinetics::TOrder> kOrderNames[] = {{"first", kinetics::TOrder::First},
                                                   {"second", kinetics::TOrder::Second},
                                                   {"general", kinetics::TOrder::General}};
constexpr TName<kinetics::TBackground> kBackgroundNames[] = {
    {"none", kinetics::TBackground::None},
    {"constant", kinetics::TBackground::Constant},
    {"linear", kinetics::TBackground::Linear},
    {"exponential", kinetics::TBackground::Exponential}};
constexpr TName<kinetics::TFitWeighting> kWeightingNames[] = {
    {"auto", kinetics::TFitWeighting::Auto},
    {"relative", kinetics::TFitWeighting::Relative},
    {"absolute", kinetics::TFitWeighting::Absolute},
    {"poisson", kinetics::TFitWeighting::Poisson}};
constexpr TName<bool> kUnitNames[] = {{"A", false}, {"arbitrary", true}};
// The figures a table row may list as held. The match is exact, so "tm" is refused, and it is made
// on reading only.
constexpr const char* kHeldNames[] = {"Tm", "Et", "Vt", "b"};

// N is deduced from the array, so a table can grow without a separate count. A value with no row
// gets the first row's word, so a new enumerator needs its own row to survive a save and reload.
template <typename T, std::size_t N>
const char* NameOf(const TName<T> (&names)[N], T value) {
  for (const TName<T>& name : names)
    if (name.value == value) return name.name;
  return names[0].name;
}

QString Quoted(const QString& path) { return u'\'' + QDir::toNativeSeparators(path) + u'\''; }

// What is wrong with an analysis file, naming it.
[[noreturn]] void Refuse(const QString& path, const QString& reason) {
  // Both texts go into one arg call, which substitutes them in a single pass; chained calls would
  // expand a "%2" that happens to occur in the path.
  throw rtl::Exception(QStringLiteral("ファイル %1 は開けません: %2")
                           .arg(Quoted(path), reason)
                           .toStdString());
}

// No range becomes null, while a range open at both ends becomes [null, null]; ReadRange keeps the
// two apart. A range from minus infinity to 400 is written as [null, 400.0].
json Range(const std::optional<std::pair<double, double>>& range) {
  if (!range) return nullptr;
  // An open end is null: JSON has no infinity.
  const auto end = [](double T) { return std::isfinite(T) ? json(T) : json(nullptr); };
  return json::array({end(range->first), end(range->second)});
}

// Writes the settings shared by the current options and the inputs of a finished run. The callers
// add "range", and for a run also "betas" and "constraints". ReadOptions must read the same keys.
json OptionsJson(const kinetics::TDeconvolutionOptions& options) {
  return {{"peaks", options.peaks ? json(*options.peaks) : json(nullptr)},
          {"peakAt", options.peakAt},
          {"order", NameOf(kOrderNames, options.model.order)},
          {"background", NameOf(kBackgroundNames, options.background)},
          {"weighting", NameOf(kWeightingNames, options.weighting)},
          {"units", NameOf(kUnitNames, options.arbitraryUnits)},
          {"s", options.s}};
}

// Reads the values of one analysis file, each refused by the key it was read under.
class TReader {
public:
  explicit TReader(const QString& path) : path_(path) {}

  // Does not return, which lets the readers below use a value right after its check and lets Named
  // end without a return. The key's length is passed on because a string_view need not end in a
  // zero.
  [[noreturn]] void Fail(std::string_view key, const char* what) const {
    Refuse(path_, QStringLiteral("\"%1\" %2").arg(QString::fromUtf8(key.data(), qsizetype(key.size())),
                                                  QString::fromUtf8(what)));
  }

  // The reference points into the parsed document, which must outlive it. A key holding null
  // counts as present; callers that allow null test for it themselves. On a value that is no
  // object, find gives end, so the key is reported as missing; hence the callers' is_object
  // checks.
  const json& Member(const json& object, std::string_view key) const {
    const auto found = object.find(key);
    if (found == object.end()) Fail(key, "がありません");
    return *found;
  }
  const json& Object(const json& object, std::string_view key) const {
    const json& value = Member(object, key);
    if (!value.is_object()) Fail(key, "はオブジェクトではありません");
    return value;
  }
  const json& Array(const json& object, std::string_view key) const {
    const json& value = Member(object, key);
    if (!value.is_array()) Fail(key, "は配列ではありません");
    return value;
  }
  // Integers pass too and are converted, so 5 and 5.0 read alike.
  double Number(const json& value, std::string_view key) const {
    if (!value.is_number() || !std::isfinite(value.get<double>())) Fail(key, "は有限の数ではありません");
    return value.get<double>();
  }
  // The unnamed int only tells this overload from the one above, which takes the value itself
  // instead of the object holding it; callers pass 0.
  double Number(const json& object, std::string_view key, int) const {
    return Number(Member(object, key), key);
  }
  std::optional<double> NumberOrNull(const json& value, std::string_view key) const {
    if (value.is_null()) return std::nullopt;
    return Number(value, key);
  }
  std::string String(const json& value, std::string_view key) const {
    if (!value.is_string()) Fail(key, "は文字列ではありません");
    return value.get<std::string>();
  }
  bool Bool(const json& object, std::string_view key) const {
    const json& value = Member(object, key);
    if (!value.is_boolean()) Fail(key, "は true か false ではありません");
    return value.get<bool>();
  }
  // The reverse of NameOf, but strict: an unknown word is refused instead of falling back to the
  // first row.
  template <typename T, std::size_t N>
  T Named(const TName<T> (&names)[N], const json& object, std::string_view key) const {
    const std::string text = String(Member(object, key), key);
    for (const TName<T>& name : names)
      if (text == name.name) return name.value;
    Fail(key, "の値を知りません");
  }

  // Undoes Range: null gives no range, and a null end becomes the infinity on its side, so [null,
  // 400] reads as minus infinity to 400.
  std::optional<std::pair<double, double>> ReadRange(const json& object) const {
    const json& value = Member(object, "range");
    if (value.is_null()) return std::nullopt;
    if (!value.is_array() || value.size() != 2) Fail("range", "は 2 つの値の配列ではありません");
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double low = NumberOrNull(value[0], "range").value_or(-kInfinity);
    const double high = NumberOrNull(value[1], "range").value_or(kInfinity);
    // Equal ends are refused as well as reversed ones: [300, 300] fails.
    if (!(low < high)) Fail("range", "の下限が上限より小さくありません");
    return std::pair(low, high);
  }

  kinetics::TDeconvolutionOptions ReadOptions(const json& object) const {
    kinetics::TDeconvolutionOptions options;
    const json& peaks = Member(object, "peaks");
    if (!peaks.is_null()) {
      // The limits are tested as long long, before the narrowing to int, so a huge number cannot
      // wrap into the valid range. A number written as 3.0 is not an integer to the JSON library
      // and is refused.
      if (!peaks.is_number_integer() || peaks.get<long long>() < 1 ||
          peaks.get<long long>() > kinetics::kMaxComponents)
        Fail("peaks", "は 1 から 12 の整数か null ではありません");
      options.peaks = peaks.get<int>();
    }
    for (const json& T : Array(object, "peakAt")) options.peakAt.push_back(Number(T, "peakAt"));
    if (options.peakAt.size() > std::size_t(kinetics::kMaxComponents))
      Fail("peakAt", "の温度が多すぎます");
    options.model.order = Named(kOrderNames, object, "order");
    options.background = Named(kBackgroundNames, object, "background");
    options.weighting = Named(kWeightingNames, object, "weighting");
    options.arbitraryUnits = Named(kUnitNames, object, "units");
    options.s = Number(object, "s", 0);
    return options;
  }

  kinetics::TConstraints ReadConstraints(const json& object) const {
    kinetics::TConstraints constraints;
    for (const json& entry : Array(object, "constraints")) {
      if (!entry.is_object()) Fail("constraints", "の要素がオブジェクトではありません");
      kinetics::TConstraint constraint;
      // Read as a double, so 3 and 3.0 both pass while 2.5 fails the floor test. The range is
      // tested before the cast because converting a negative double to an unsigned type is
      // undefined. Components count from 1.
      const double component = Number(entry, "component", 0);
      if (component < 1 || component > kinetics::kMaxComponents || component != std::floor(component))
        Fail("component", "は 1 から 12 の整数ではありません");
      constraint.component = std::size_t(component);
      const std::optional<kinetics::TConstrained> name =
          kinetics::ConstrainedByName(String(Member(entry, "name"), "name"));
      if (!name) Fail("name", "の値を知りません");
      constraint.name = *name;
      constraint.fixed = Bool(entry, "fixed");
      constraint.low = Number(entry, "low", 0);
      constraint.high = Number(entry, "high", 0);
      constraints.constraints.push_back(constraint);
    }
    return constraints;
  }

private:
  // Used in messages only; the reader does not open the file.
  QString path_;
};

}  // namespace

// Feeds the file to the hash as a stream and returns 64 lower-case hex digits, or none when the
// file cannot be opened or read.
std::optional<QByteArray> FileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return std::nullopt;
  return hash.result().toHex();
}

QByteArray AnalysisText(const TSavedAnalysis& analysis) {
  // Made an array explicitly: a default json is null, and an empty list would then be written as
  // null, which TReader::Array refuses.
  json curves = json::array();
  for (const TSavedCurve& curve : analysis.curves)
    curves.push_back({{"path", curve.path.toStdString()},
                      {"sha256", curve.sha256.toStdString()},
                      {"rate", curve.rate ? json(curve.rate->toStdString()) : json(nullptr)},
                      {"rate_unit", curve.rateUnit.toStdString()}});
  json options = OptionsJson(analysis.options);
  options["range"] = Range(analysis.range);
  json rows = json::array();
  for (const TSavedRow& row : analysis.rows)
    rows.push_back({{"held", row.held}, {"ranges", row.ranges.toStdString()}});
  json document = {{"format", kAnalysisFormat},
                   {"version", kAnalysisVersion},
                   {"curves", curves},
                   {"options", options},
                   {"table", {{"decimalSeparator", analysis.separator}, {"rows", rows}}},
                   {"result", nullptr}};
  // A finished run carries its own copy of the options and range, apart from the current ones
  // above. Without a run, "result" stays null, since the reader requires the key.
  if (const std::optional<TSavedRun>& run = analysis.result) {
    json inputs = OptionsJson(run->options);
    inputs["betas"] = run->betas;
    inputs["range"] = Range(run->range);
    json constraints = json::array();
    for (const kinetics::TConstraint& c : run->constraints.constraints)
      constraints.push_back({{"component", c.component},
                             {"name", std::string(kinetics::ConstrainedName(c.name))},
                             {"fixed", c.fixed},
                             {"low", c.low},
                             {"high", c.high}});
    inputs["constraints"] = constraints;
    document["result"] = {{"inputs", inputs}, {"fields", run->fields}};
  }
  // The library keeps object keys sorted, so they appear alphabetically and not in the order set
  // here. Numbers are written with enough digits to read back as the same double.
  return QByteArray::fromStdString(document.dump(2) + '\n');
}

// The path serves the error messages; the content comes from the text alone.
TSavedAnalysis ReadAnalysisText(const QByteArray& text, const QString& path) {
  // The last argument turns parse exceptions off: bad JSON yields a discarded value, which is then
  // refused with the file's name like other faults.
  const json document = json::parse(text.constData(), text.constData() + text.size(), nullptr,
                                    false);
  if (document.is_discarded()) Refuse(path, QStringLiteral("JSON として読めません"));
  const auto format = document.is_object() ? document.find("format") : document.end();
  if (!document.is_object() || format == document.end() || *format != kAnalysisFormat)
    Refuse(path, QStringLiteral("tscsim の解析ファイルではありません"));
  const TReader read(path);
  // Tested before the rest of the content, so a file of a later version is reported as such and
  // not by some key this code does not know.
  const json& version = read.Member(document, "version");
  if (!version.is_number_integer() || version.get<long long>() < 1)
    read.Fail("version", "は 1 以上の整数ではありません");
  if (version.get<long long>() > kAnalysisVersion)
    Refuse(path, QStringLiteral("新しい版 (%1) の解析ファイルです: この版が読めるのは %2 までです")
                     .arg(version.get<long long>())
                     .arg(kAnalysisVersion));

  TSavedAnalysis analysis;
  for (const json& curve : read.Array(document, "curves")) {
    if (!curve.is_object()) read.Fail("curves", "の要素がオブジェクトではありません");
    TSavedCurve saved;
    saved.path = QString::fromStdString(read.String(read.Member(curve, "path"), "path"));
    saved.sha256 = QByteArray::fromStdString(read.String(read.Member(curve, "sha256"), "sha256"));
    // fromHex skips characters that are not hex digits, so converting there and back reproduces
    // the text only if all 64 are digits. The length test alone would let a "g" through.
    if (saved.sha256.size() != 64 ||
        QByteArray::fromHex(saved.sha256).toHex() != saved.sha256.toLower())
      read.Fail("sha256", "は SHA-256 の 16 進 64 桁ではありません");
    // FileSha256 gives lower case and CheckCurveFiles compares byte by byte, so upper-case digits
    // would otherwise look like a changed file.
    saved.sha256 = saved.sha256.toLower();
    // The rate stays text, or none for null, and is not parsed as a number here. Its unit is
    // required either way.
    if (const json& rate = read.Member(curve, "rate"); !rate.is_null())
      saved.rate = QString::fromStdString(read.String(rate, "rate"));
    saved.rateUnit = QString::fromStdString(read.String(read.Member(curve, "rate_unit"), "rate_unit"));
    if (saved.rateUnit != QStringLiteral("K/min") && saved.rateUnit != QStringLiteral("K/s"))
      read.Fail("rate_unit", "は \"K/min\" か \"K/s\" ではありません");
    analysis.curves.push_back(saved);
  }
  if (analysis.curves.empty()) read.Fail("curves", "が空です");
  // The window holds at most 8 curves (TDeconvolutionDialog::kMaxCurves).
  if (analysis.curves.size() > 8) read.Fail("curves", "の曲線が多すぎます (8 本まで)");

  const json& options = read.Object(document, "options");
  analysis.options = read.ReadOptions(options);
  analysis.range = read.ReadRange(options);

  // The separator is only recorded here; the "ranges" texts below are kept as written, without
  // conversion.
  const json& table = read.Object(document, "table");
  analysis.separator = read.String(read.Member(table, "decimalSeparator"), "decimalSeparator");
  if (analysis.separator != "." && analysis.separator != ",")
    read.Fail("decimalSeparator", "は \".\" か \",\" ではありません");
  for (const json& row : read.Array(table, "rows")) {
    if (!row.is_object()) read.Fail("rows", "の要素がオブジェクトではありません");
    TSavedRow saved;
    for (const json& name : read.Array(row, "held")) {
      const std::string held = read.String(name, "held");
      bool known = false;
      for (const char* figure : kHeldNames) known = known || held == figure;
      if (!known) read.Fail("held", "の値を知りません");
      saved.held.push_back(held);
    }
    saved.ranges = QString::fromStdString(read.String(read.Member(row, "ranges"), "ranges"));
    analysis.rows.push_back(saved);
  }
  if (analysis.rows.size() > std::size_t(kinetics::kMaxComponents))
    read.Fail("rows", "の行が多すぎます");

  // The key must be present even when there is no run; null says so.
  const json& result = read.Member(document, "result");
  if (!result.is_null()) {
    if (!result.is_object()) read.Fail("result", "はオブジェクトでも null でもありません");
    const json& inputs = read.Object(result, "inputs");
    TSavedRun run;
    run.options = read.ReadOptions(inputs);
    for (const json& beta : read.Array(inputs, "betas")) {
      run.betas.push_back(read.Number(beta, "betas"));
      if (!(run.betas.back() > 0)) read.Fail("betas", "に 0 より大きくない値があります");
    }
    // Each beta belongs to the curve at the same place in the list, so the counts must agree. As
    // "curves" is not empty, a run has at least one beta.
    if (run.betas.size() != analysis.curves.size())
      read.Fail("betas", "の数が曲線の数と違います");
    run.range = read.ReadRange(inputs);
    run.constraints = read.ReadConstraints(inputs);
    // Only checked to be an object; its members are passed on as they stand.
    run.fields = read.Object(result, "fields");
    analysis.result = std::move(run);
  }
  return analysis;
}

// Stops at the first curve that fails, in list order. A missing file, an unreadable one and a
// changed one get different messages, which is why existence is tested before hashing.
void CheckCurveFiles(const TSavedAnalysis& analysis) {
  for (const TSavedCurve& curve : analysis.curves) {
    if (!QFile::exists(curve.path))
      throw rtl::Exception(QStringLiteral("曲線のファイル %1 がありません").arg(Quoted(curve.path)).toStdString());
    const std::optional<QByteArray> sha256 = FileSha256(curve.path);
    if (!sha256)
      throw rtl::Exception(QStringLiteral("曲線のファイル %1 を読めません").arg(Quoted(curve.path)).toStdString());
    if (*sha256 != curve.sha256)
      throw rtl::Exception(
          QStringLiteral("曲線のファイル %1 は解析を保存した後に変わっています (SHA-256 が違います)")
              .arg(Quoted(curve.path))
              .toStdString());
  }
}

// Replaces every occurrence, not just those inside numbers: from "." to ",", "1.5 2.5" becomes
// "1,5 2,5". The text must therefore not use the old separator for anything else.
QString WithSeparator(const QString& text, const std::string& from, const std::string& to) {
  if (from == to) return text;
  QString converted = text;
  converted.replace(QString::fromStdString(from), QString::fromStdString(to));
  return converted;
}
