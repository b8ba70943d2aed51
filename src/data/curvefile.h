// Measured curves from text files: current against temperature, as an instrument or a
// spreadsheet exports them, or as the window saves its row list. Standard library only (no Qt,
// no rtl number conversion): numbers are read with std::from_chars, "." as the decimal point on
// every machine. Failures throw rtl::Exception with a message that names the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One measured point: temperature T in K, current I in A.
struct TCurvePoint {
  double T = 0;
  double I = 0;
};

// The highest temperature a curve may hold, 2^53 K: from there on T + 1 K may round back to T,
// and the models' scans could not step through it.
inline constexpr double kCurveMaxTemperature = 9007199254740992.0;

// The fewest points a curve may have.
inline constexpr std::size_t kCurveMinPoints = 5;

// The unit a curve file's temperatures are written in; the points are always in K.
enum class TTemperatureUnit { Kelvin, Celsius };

// 0 °C in K: a temperature in °C is read as T + kCelsiusZero K.
inline constexpr double kCelsiusZero = 273.15;

// The option that reads a curve in °C, as the readers' messages name it: tscscan's by default.
inline constexpr std::string_view kCelsiusOption = "--celsius";

// A curve as a file holds it: its points (T in K) and the unit its temperatures were written in.
struct TReadCurve {
  std::vector<TCurvePoint> points;
  TTemperatureUnit unit = TTemperatureUnit::Kelvin;
};

// Reads the points of a curve text (UTF-8, with or without a byte order mark), sorted by T, in
// the unit its header's temperature column names: °C for "T/°C", "T (°C)", "T(C)", "T [degC]",
// "Temperature (Celsius)" and the like (read as T + 273.15 K), K for any other header or none.
// For a reader that has no option to say the unit (the analysis window): it tells the user the
// unit the result gives.
// Two forms:
//  - two columns T and I separated by a tab, a comma, a semicolon or spaces; blank lines and
//    lines starting with '#' are skipped, and so is one header line of words before the data;
//  - the window's saved row list: the line "Memo1" (or a first line holding one number), then
//    alternating T and I lines whose temperatures rise by 1 K from one T line to the next, as a
//    Run writes them (to the rounding of the window's 15 digits); here "," may be the decimal
//    separator, as the window writes it in a locale that uses one. It has no header: its
//    temperatures are in K. Any other text of one number a line (a column of currents, of
//    temperatures) is refused with a message that two columns are needed.
// A first line whose first field starts like a number (a digit, a sign, a point) is data.
// A subnormal number is read as the value it is; one that rounds to zero or beyond the largest
// double is refused. Throws rtl::Exception naming the line ("3 行目: ...") for a text that is not
// a number, NaN, an infinity, a number beyond the double range, a T not in
// (0, kCurveMaxTemperature), a missing or third column, a duplicate T, a second byte order mark,
// a temperature column in °F, and for fewer than kCurveMinPoints points or text that is not UTF-8.
TReadCurve ReadCurveTextInHeaderUnit(std::string_view text);

// The points ReadCurveTextInHeaderUnit reads.
std::vector<TCurvePoint> ReadCurveText(std::string_view text);

// Reads the curve file at path (ReadTextFile) as ReadCurveTextInHeaderUnit does. Throws
// EFileRead, whose message names the file and the reason: any failure of ReadTextFile or of the
// text's reader.
TReadCurve ReadCurveFileInHeaderUnit(const std::string& path);

// The points ReadCurveFileInHeaderUnit reads.
std::vector<TCurvePoint> ReadCurveFile(const std::string& path);

// Reads a curve text as ReadCurveTextInHeaderUnit does but with its temperatures in unit, the
// one the user said (°C read as T + 273.15 K), and refuses a header whose temperature column
// names the other unit ("T/°C" read as K, "T (K)" read as °C), so that a file is never taken in
// the wrong unit. The messages name celsiusOption, the reader's way of saying °C.
std::vector<TCurvePoint> ReadCurveText(std::string_view text, TTemperatureUnit unit,
                                       std::string_view celsiusOption = kCelsiusOption);

// Reads the curve file at path as ReadCurveText(text, unit, celsiusOption) does; throws
// EFileRead as ReadCurveFileInHeaderUnit does.
std::vector<TCurvePoint> ReadCurveFile(const std::string& path, TTemperatureUnit unit,
                                       std::string_view celsiusOption = kCelsiusOption);

}  // namespace data
