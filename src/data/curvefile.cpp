#include "data/curvefile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "data/textfile.h"
#include "rtl/exceptions.h"

namespace data {
namespace {

// A point with the line it came from and its T as written, for the messages.
struct TReadPoint {
  TCurvePoint point;
  std::size_t line;
  std::string_view tText;
};

// The UTF-8 byte order mark, which may open a text once.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

[[noreturn]] void FailLine(std::size_t line, const std::string& reason) {
  throw rtl::Exception(std::to_string(line) + " 行目: " + reason);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether line is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  while (p < end) {
    const unsigned lead = *p++;
    if (lead < 0x80) continue;
    int more;
    unsigned low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < more) return false;
    if (*p < low || *p > high) return false;
    for (int i = 1; i < more; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += more;
  }
  return true;
}

enum class TParse { Number, NotNumber };

// Reads a whole field as a finite double. A text that is no number at all gives NotNumber;
// a number the curve cannot hold (NaN, an infinity, beyond the double range) fails on the line.
// decimalComma reads "," as the decimal point, as the window writes numbers in such a locale.
TParse ParseNumber(std::string_view field, std::size_t line, bool decimalComma, double& value) {
  const std::string_view written = field;
  std::string buffer;
  if (decimalComma && field.find(',') != std::string_view::npos) {
    buffer.assign(field);
    std::replace(buffer.begin(), buffer.end(), ',', '.');
    field = buffer;
  }
  std::string_view digits = field;
  // from_chars takes no "+"; instruments often write one.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ptr != end || ec == std::errc::invalid_argument) return TParse::NotNumber;
  // Appended piece by piece, not "'" + std::string(…): GCC 12 at -O3 reports a false -Wrestrict.
  std::string quoted = "'";
  quoted += written;
  quoted += '\'';
  if (ec == std::errc::result_out_of_range) FailLine(line, quoted + " は扱える数値の範囲外です");
  if (std::isnan(value)) FailLine(line, "NaN は使えません");
  if (std::isinf(value)) FailLine(line, "無限大は使えません");
  // A subnormal (numpy's %.6g writes 4.5e-316 in a decaying tail) is read as the number it is:
  // the fits leave a current that far below the curve out of ln I weighting themselves.
  return TParse::Number;
}

// Said after a column fault on a line split at commas: such a line is most often numbers
// written with a decimal comma.
constexpr std::string_view kDecimalCommaHint =
    "',' は列の区切りです: 小数点には '.' を使ってください";

// hint, if not empty, follows the message in parentheses.
double Number(std::string_view field, std::size_t line, bool decimalComma,
              std::string_view hint = {}) {
  double value = 0;
  if (ParseNumber(field, line, decimalComma, value) == TParse::NotNumber) {
    std::string reason = "'" + std::string(field) + "' は数値ではありません";
    if (!hint.empty()) reason += " (" + std::string(hint) + ")";
    FailLine(line, reason);
  }
  return value;
}

// Whether a field begins as a number is written: a digit, a sign or a point. A first line whose
// first field does not is a header of words; one that does is data, however badly written.
bool StartsLikeNumber(std::string_view field) {
  return !field.empty() && ((field.front() >= '0' && field.front() <= '9') ||
                            field.front() == '+' || field.front() == '-' || field.front() == '.');
}

// How a text is read: in the unit its header names (K without one), or in the unit the user
// gave, refusing a header that names the other; celsiusOption is the user's way of giving °C.
struct TReading {
  TTemperatureUnit unit = TTemperatureUnit::Kelvin;
  bool unitFromHeader = true;
  std::string_view celsiusOption = kCelsiusOption;
};

// " K" or " °C", after a temperature as written.
std::string_view UnitSuffix(TTemperatureUnit unit) {
  return unit == TTemperatureUnit::Celsius ? " °C" : " K";
}

// A temperature in K that the models can scan: above 0 K, and below 2^53 K, from where T + 1 may
// round back to T. A field in °C is shifted to K first, so the limit is the same absolute zero.
double Temperature(std::string_view field, std::size_t line, bool decimalComma,
                   TTemperatureUnit unit, std::string_view hint = {}) {
  const double written = Number(field, line, decimalComma, hint);
  const double T = unit == TTemperatureUnit::Celsius ? written + kCelsiusZero : written;
  // A subnormal temperature has no finite 1/T, which every model divides by.
  if (T > 0 && T < std::numeric_limits<double>::min())
    FailLine(line, "'" + std::string(field) + "' は扱える数値の範囲外です");
  if (!(T > 0 && T < kCurveMaxTemperature)) {
    if (unit == TTemperatureUnit::Celsius)
      FailLine(line, "温度 " + std::string(field) +
                         " °C は -273.15 °C より高く 9007199254740992 K より低い値にしてください");
    FailLine(line, "温度 " + std::string(field) +
                       " K は 0 K より高く 9007199254740992 K より低い値にしてください");
  }
  return T;
}

// Whether marker occurs in text, or ends it when atEnd.
bool HasMarker(std::string_view text, std::string_view marker, bool atEnd = false) {
  return atEnd ? text.ends_with(marker) : text.find(marker) != std::string_view::npos;
}

// The header's first field when it is split by tabs, commas or semicolons, else all of it.
std::string_view TemperatureColumn(std::string_view header) {
  return header.substr(0, header.find_first_of("\t,;"));
}

// The header's temperature column with spaces dropped and ASCII lowered, so that "deg C",
// "( C )" and "Celsius" match one spelling.
std::string FoldedTemperatureColumn(std::string_view header) {
  std::string folded;
  for (const char c : TemperatureColumn(header))
    if (c != ' ') folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return folded;
}

// Whether the temperature column is in degrees Fahrenheit, which no reader of this program takes.
// The degree sign is also typed as the masculine ordinal º and the ring above ˚.
bool NamesFahrenheit(std::string_view header) {
  const std::string folded = FoldedTemperatureColumn(header);
  for (const std::string_view marker :
       {"°f", "ºf", "˚f", "℉", "degf", "deg.f", "fahrenheit", "(f)", "[f]"})
    if (HasMarker(folded, marker)) return true;
  return HasMarker(folded, "/f", true);
}

// The unit the header's temperature column names ("T/°C", "Temp [°C]", "T [degC]", "T (K)"), if
// it names one. The temperature column is the header's first field when the header is split by
// tabs, commas or semicolons; a header of space-separated words is searched whole, since the
// current's unit (A) is never mistaken for either.
std::optional<TTemperatureUnit> HeaderUnit(std::string_view header) {
  const std::string folded = FoldedTemperatureColumn(header);
  for (const std::string_view marker :
       {"°c", "ºc", "˚c", "℃", "degc", "deg.c", "celsius", "(c)", "[c]"})
    if (HasMarker(folded, marker)) return TTemperatureUnit::Celsius;
  if (HasMarker(folded, "/c", true)) return TTemperatureUnit::Celsius;
  for (const std::string_view marker : {"(k)", "[k]", "kelvin", "°k", "ºk", "˚k"})
    if (HasMarker(folded, marker)) return TTemperatureUnit::Kelvin;
  if (HasMarker(folded, "/k", true)) return TTemperatureUnit::Kelvin;
  return std::nullopt;
}

// Refuses a header whose temperature column names a unit other than the one it is read in.
void CheckHeaderUnit(std::string_view header, std::size_t line, const TReading& reading) {
  const std::optional<TTemperatureUnit> named = HeaderUnit(header);
  if (!named || *named == reading.unit) return;
  const std::string column(TemperatureColumn(header));
  const std::string option(reading.celsiusOption);
  if (*named == TTemperatureUnit::Celsius)
    FailLine(line, "温度の列 '" + column + "' は °C です: 温度は K として読みます (°C の曲線には " +
                       option + " を指定してください)");
  FailLine(line, "温度の列 '" + column + "' は K です: " + option + " は温度を °C として読みます");
}

// The columns of a data line: split at commas or semicolons when it has any (each column
// trimmed, an empty one an error), otherwise at runs of spaces and tabs.
std::vector<std::string_view> Columns(std::string_view line, std::size_t lineNumber) {
  std::vector<std::string_view> columns;
  if (line.find_first_of(",;") != std::string_view::npos) {
    while (true) {
      const std::size_t cut = line.find_first_of(",;");
      const std::string_view column = Trimmed(line.substr(0, cut));
      if (column.empty()) FailLine(lineNumber, "空の列があります");
      columns.push_back(column);
      if (cut == std::string_view::npos) break;
      line.remove_prefix(cut + 1);
    }
    return columns;
  }
  while (!line.empty()) {
    std::size_t length = 0;
    while (length < line.size() && !IsBlank(line[length])) ++length;
    columns.push_back(line.substr(0, length));
    line = Trimmed(line.substr(length));
  }
  return columns;
}

// The lines of text with their numbers (from 1), each ended by "\n", "\r\n" or a lone "\r".
struct TLine {
  std::string_view text;
  std::size_t number;
};

std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back({text.substr(0, end), number++});
    if (end == std::string_view::npos) break;
    const std::size_t next =
        (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return lines;
}

enum class TForm { Undecided, Columns, RowList };

// The form of a text, by its first line that is neither blank nor a comment: the row list (the
// line "Memo1" or a lone number) or columns. noPoint: the line holds no point, being "Memo1" or
// a header of words.
TForm FormOf(std::string_view line, std::size_t number, bool& noPoint) {
  noPoint = line == "Memo1";
  if (noPoint) return TForm::RowList;
  double value = 0;
  const std::vector<std::string_view> columns = Columns(line, number);
  if (columns.size() == 1 && ParseNumber(line, number, true, value) == TParse::Number)
    return TForm::RowList;
  noPoint = ParseNumber(columns.front(), number, false, value) == TParse::NotNumber &&
            !StartsLikeNumber(columns.front());
  return TForm::Columns;
}

// Sorts points by T; a T that appears twice fails on the later of its two lines.
void SortByTemperature(std::vector<TReadPoint>& points, TTemperatureUnit unit) {
  std::stable_sort(points.begin(), points.end(),
                   [](const TReadPoint& a, const TReadPoint& b) { return a.point.T < b.point.T; });
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].point.T != points[i - 1].point.T) continue;
    const TReadPoint& first = std::min(
        points[i - 1], points[i], [](const auto& a, const auto& b) { return a.line < b.line; });
    const TReadPoint& second = &first == &points[i] ? points[i - 1] : points[i];
    FailLine(second.line, "温度 " + std::string(second.tText) + std::string(UnitSuffix(unit)) +
                              " が " + std::to_string(first.line) + " 行目と重複しています");
  }
}

// What a one-column text must be, said after any fault that shows it is something else (a
// column of currents, of temperatures, a row list edited by hand).
constexpr std::string_view kTwoColumnsNeeded =
    "曲線には T と I の 2 列が必要です (1 列のファイルは 実行の行一覧をセーブしたもの: T と I "
    "が交互の行で T が 1 K ずつ上がるものだけを読みます)";

// How far apart two row-list temperatures may be written and still be one Run step of 1 K: a
// thousandth of a kelvin, and the rounding of the 15 digits the window writes (2e-14 of T, so
// 0.1, 1.1, 2.1 … pass, and from 10^14 K on, where those digits hold no fraction, a kelvin or two).
bool IsRunStep(double from, double to) {
  const double rounding = 2e-14 * std::max(std::fabs(from), std::fabs(to));
  return std::fabs(to - from - 1) <= 1e-3 + rounding;
}

// Refuses a row list's T line, written as tText on line and read as the number T, that does not
// stand 1 K above the T line before it (previous, its T as written), as a Run's rows do and a
// column of other numbers split in two does not (currents, temperatures alone).
void CheckRunStep(const TReadPoint& previous, double T, std::size_t line, std::string_view tText,
                  TTemperatureUnit unit) {
  if (IsRunStep(previous.point.T, T)) return;
  FailLine(line, "温度 " + std::string(tText) + std::string(UnitSuffix(unit)) + " が前の温度 (" +
                     std::to_string(previous.line) + " 行目) から 1 K 上がっていません: " +
                     std::string(kTwoColumnsNeeded));
}

TReadCurve ReadCurve(std::string_view text, const TReading& reading) {
  if (text.find('\0') != std::string_view::npos) throw rtl::Exception(std::string(kNotUtf8Text));
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

  TForm form = TForm::Undecided;
  TTemperatureUnit unit = reading.unit;
  std::vector<TReadPoint> points;
  // The row list's T line waiting for its I line. A row list's temperatures stay as written
  // until the end: whether the text is one at all (its steps) is told before their range.
  std::optional<TReadPoint> pendingT;

  for (const TLine& raw : SplitLines(text)) {
    if (!IsUtf8(raw.text)) FailLine(raw.number, "UTF-8 ではない文字があります");
    const std::string_view line = Trimmed(raw.text);
    // A second mark is no part of a header or a number: the file was joined or saved twice.
    if (line.find(kBom) != std::string_view::npos)
      FailLine(raw.number, "2 つ目のバイト順マーク (BOM) があります");
    if (line.empty() || line.front() == '#') continue;

    if (form == TForm::Undecided) {
      bool noPoint = false;
      form = FormOf(line, raw.number, noPoint);
      // Degrees Fahrenheit read as kelvin would move every peak: refused by every reader.
      if (noPoint && form == TForm::Columns && NamesFahrenheit(line))
        FailLine(raw.number,
                 "温度の列 '" + std::string(TemperatureColumn(line)) +
                     "' は °F です: °F の温度は読めません (K または °C で書いてください)");
      if (noPoint && form == TForm::Columns) {
        if (reading.unitFromHeader)
          unit = HeaderUnit(line).value_or(TTemperatureUnit::Kelvin);
        else
          CheckHeaderUnit(line, raw.number, reading);
      }
      if (noPoint) continue;
    }

    if (form == TForm::RowList) {
      if (line.find_first_of(" \t;") != std::string_view::npos)
        FailLine(raw.number, "行一覧の行には数値が 1 つだけ必要です");
      const double value = Number(line, raw.number, true);
      if (pendingT) {
        pendingT->point.I = value;
        points.push_back(*pendingT);
        pendingT.reset();
      } else {
        if (!points.empty()) CheckRunStep(points.back(), value, raw.number, line, unit);
        pendingT = TReadPoint{{value, 0}, raw.number, line};
      }
      continue;
    }

    const std::vector<std::string_view> columns = Columns(line, raw.number);
    if (columns.size() == 1) FailLine(raw.number, "電流の列がありません (列は T と I の 2 つです)");
    const std::string_view hint =
        line.find(',') != std::string_view::npos ? kDecimalCommaHint : std::string_view{};
    if (columns.size() > 2)
      FailLine(raw.number, hint.empty() ? std::string("3 列目があります (列は T と I の 2 つです)")
                                        : "3 列目があります (列は T と I の 2 つです。" +
                                              std::string(hint) + ")");
    points.push_back({{Temperature(columns[0], raw.number, false, unit, hint),
                       Number(columns[1], raw.number, false, hint)},
                      raw.number,
                      columns[0]});
  }
  if (form == TForm::RowList) {
    if (pendingT)
      FailLine(pendingT->line,
               "温度の行に続く電流の行がありません: " + std::string(kTwoColumnsNeeded));
    for (TReadPoint& p : points) p.point.T = Temperature(p.tText, p.line, true, unit);
  }

  SortByTemperature(points, unit);
  if (points.size() < kCurveMinPoints)
    throw rtl::Exception("データ点が " + std::to_string(points.size()) + " 個しかありません (" +
                         std::to_string(kCurveMinPoints) + " 個以上必要です)");

  TReadCurve curve;
  curve.unit = unit;
  curve.points.reserve(points.size());
  for (const TReadPoint& p : points) curve.points.push_back(p.point);
  return curve;
}

// Reads the file at path with read, naming the file in any failure.
template <class TRead>
auto ReadFile(const std::string& path, const TRead& read) {
  const std::string bytes = ReadTextFile(path);
  try {
    return read(bytes);
  } catch (const rtl::Exception& e) {
    throw EFileRead(path, e.Message());
  }
}

}  // namespace

TReadCurve ReadCurveTextInHeaderUnit(std::string_view text) { return ReadCurve(text, {}); }

std::vector<TCurvePoint> ReadCurveText(std::string_view text) {
  return ReadCurveTextInHeaderUnit(text).points;
}

std::vector<TCurvePoint> ReadCurveText(std::string_view text, TTemperatureUnit unit,
                                       std::string_view celsiusOption) {
  return ReadCurve(text, {unit, false, celsiusOption}).points;
}

TReadCurve ReadCurveFileInHeaderUnit(const std::string& path) {
  return ReadFile(path, [](std::string_view text) { return ReadCurveTextInHeaderUnit(text); });
}

std::vector<TCurvePoint> ReadCurveFile(const std::string& path) {
  return ReadCurveFileInHeaderUnit(path).points;
}

std::vector<TCurvePoint> ReadCurveFile(const std::string& path, TTemperatureUnit unit,
                                       std::string_view celsiusOption) {
  return ReadFile(path, [unit, celsiusOption](std::string_view text) {
    return ReadCurveText(text, unit, celsiusOption);
  });
}

}  // namespace data
