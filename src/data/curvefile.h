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

// Reads the points of a curve text (UTF-8, with or without a byte order mark), sorted by T.
// Two forms:
//  - two columns T and I separated by a tab, a comma, a semicolon or spaces; blank lines and
//    lines starting with '#' are skipped, and so is one header line of words before the data;
//  - the window's saved row list: the line "Memo1" (or a first line holding one number), then
//    alternating T and I lines; here "," may be the decimal separator, as the window writes it
//    in a locale that uses one.
// A first line whose first field starts like a number (a digit, a sign, a point) is data.
// A subnormal number is read as the value it is; one that rounds to zero or beyond the largest
// double is refused. Throws rtl::Exception naming the line ("3 行目: ...") for a text that is not
// a number, NaN, an infinity, a number beyond the double range, a T not in
// (0, kCurveMaxTemperature), a missing or third column, a duplicate T, a second byte order mark,
// and for fewer than kCurveMinPoints points or text that is not UTF-8.
std::vector<TCurvePoint> ReadCurveText(std::string_view text);

// Reads the curve file at path (ReadTextFile) as ReadCurveText does. Throws EFileRead, whose
// message names the file and the reason: any failure of ReadTextFile or of ReadCurveText.
std::vector<TCurvePoint> ReadCurveFile(const std::string& path);

// The unit a curve file's temperatures are written in; the points are always in K.
enum class TTemperatureUnit { Kelvin, Celsius };

// Reads a curve text as the one-argument ReadCurveText does, its temperatures in unit (°C read as
// T + 273.15 K), and refuses a header whose temperature column names the other unit ("T/°C" read
// as K, "T (K)" read as °C), so that a file is never taken in the wrong unit. The messages are
// tscscan's: they name --celsius, the option that reads °C.
std::vector<TCurvePoint> ReadCurveText(std::string_view text, TTemperatureUnit unit);

// Reads the curve file at path as ReadCurveText(text, unit) does; throws EFileRead as the
// one-argument ReadCurveFile does.
std::vector<TCurvePoint> ReadCurveFile(const std::string& path, TTemperatureUnit unit);

}  // namespace data
