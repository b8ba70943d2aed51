// The curve reader: a table of texts it reads with the points they give, a table of texts it
// refuses with their messages, and the file checks around them.
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/curvefile.h"
#include "data/textfile.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

using data::TCurvePoint;

// Five rising points in several spellings below; the values are exact in the text, so the
// points compare exactly.
const std::vector<TCurvePoint> kFive = {
    {300, 1e-12}, {301, 2.5e-12}, {302, 4e-12}, {303, 2.5e-12}, {304, 1e-12}};

// One text the reader must accept, with the points it must return. The points stand in the
// reader's output order, rising T, and not in the order of the text's lines.
struct GoodCase {
  // Handed to SCOPED_TRACE, so a failure inside the loop says which row of the table it came from.
  const char* name;
  std::string text;
  std::vector<TCurvePoint> points;
};

// Each text holds exactly five points, the fewest the reader accepts, so a form that loses one row
// fails with an exception instead of passing with a shorter curve. The rows copy kFive while the
// table is being built, which works because kFive is defined above it: globals of one source file
// are initialised from top to bottom. The last subnormal case relies on rounding: 4.9e-324 is
// nearest to one step of the smallest subnormal, so it must equal denorm_min and not zero.
const GoodCase kGood[] = {
    {"tabs, a comment and a header of words",
     "# sample 3, 2 K/min\nT\tI\n300\t1e-12\n301\t2.5e-12\n302\t4e-12\n303\t2.5e-12\n304\t1e-12\n",
     kFive},
    {"commas with a byte order mark, CRLF and a header with units",
     "\xEF\xBB\xBFT (K),I (A)\r\n300,1E-12\r\n301,2.5E-12\r\n302,4E-12\r\n303,2.5E-12\r\n"
     "304,1E-12\r\n",
     kFive},
    {"semicolons with spaces, a lone CR, no final line end",
     "300 ; 1e-12\r301 ; 2.5e-12\r302 ; 4e-12\r303 ; 2.5e-12\r304 ; 1e-12", kFive},
    {"runs of spaces and tabs, blank lines, a leading plus",
     "  300   +1e-12\n\n301 \t 2.5e-12\n302 4e-12\n   \n303 2.5e-12\n304 1e-12\n", kFive},
    {"a cooling scan is sorted by T",
     "304\t1e-12\n303\t2.5e-12\n302\t4e-12\n301\t2.5e-12\n300\t1e-12\n", kFive},
    {"a negative current from an offset is kept",
     "300\t-1e-14\n301\t2.5e-12\n302\t4e-12\n303\t2.5e-12\n304\t1e-12\n",
     {{300, -1e-14}, {301, 2.5e-12}, {302, 4e-12}, {303, 2.5e-12}, {304, 1e-12}}},
    {"the window's row list with its E-notation",
     "Memo1\n200\n1.09585698879899E-20\n201\n1.38062842369818E-20\n202\n1.73542736919686E-20\n"
     "203\n2.17E-20\n204\n2.7E-20\n",
     {{200, 1.09585698879899E-20},
      {201, 1.38062842369818E-20},
      {202, 1.73542736919686E-20},
      {203, 2.17E-20},
      {204, 2.7E-20}}},
    {"a row list in a locale with a decimal comma",
     "Memo1\n200,5\n1,5E-20\n201,5\n2E-20\n202,5\n3E-20\n203,5\n2E-20\n204,5\n1E-20\n",
     {{200.5, 1.5E-20}, {201.5, 2E-20}, {202.5, 3E-20}, {203.5, 2E-20}, {204.5, 1E-20}}},
    {"a header of words that start with no digit, sign or point",
     "Temperature K\tCurrent A\n300\t1e-12\n301\t2.5e-12\n302\t4e-12\n303\t2.5e-12\n"
     "304\t1e-12\n",
     kFive},
    {"the smallest normal current is kept",
     "300\t2.2250738585072014e-308\n301\t2.5e-12\n"
     "302\t4e-12\n303\t2.5e-12\n304\t1e-12\n",
     {{300, 2.2250738585072014e-308}, {301, 2.5e-12}, {302, 4e-12}, {303, 2.5e-12}, {304, 1e-12}}},
    // numpy's %.6g and tscscan's exact rows write these in a decaying tail.
    {"subnormal currents are the numbers they are",
     "300\t1e-12\n301\t2.5e-12\n302\t4e-12\n303\t4.5e-316\n304\t5.1E-320\n",
     {{300, 1e-12}, {301, 2.5e-12}, {302, 4e-12}, {303, 4.5e-316}, {304, 5.1E-320}}},
    {"the smallest negative subnormal in a row list with a decimal comma",
     "Memo1\n200\n1E-20\n201\n2E-20\n202\n-4,9e-324\n203\n2E-20\n204\n1E-20\n",
     {{200, 1E-20},
      {201, 2E-20},
      {202, -std::numeric_limits<double>::denorm_min()},
      {203, 2E-20},
      {204, 1E-20}}},
    {"a row list saved after Clear has no Memo1 line",
     "300\n1e-12\n301\n2.5e-12\n302\n4e-12\n303\n2.5e-12\n304\n1e-12\n", kFive},
};

// Runs the whole table through the reader without a unit argument. None of these headers names °C,
// so the temperatures must come back as the numbers written.
TEST(ReadCurveText, ReadsEveryForm) {
  for (const GoodCase& c : kGood) {
    SCOPED_TRACE(c.name);
    const std::vector<TCurvePoint> points = data::ReadCurveText(c.text);
    // This has to be fatal because the loop below indexes both vectors with one counter. A wrong
    // size ends the whole test, so the later rows of the table are not tried in that run.
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Compares without a tolerance on purpose. With currents such as 5.1E-320 in the table, any
      // usual tolerance would also accept a value flushed to zero.
      EXPECT_EQ(points[i].T, c.points[i].T) << "point " << i;
      EXPECT_EQ(points[i].I, c.points[i].I) << "point " << i;
    }
  }
}

// A Run's rows as the window saves them: T from To in steps of T + 1 rounded to a double, each
// written in the window's 15 digits, which leave the written steps a little off 1 K (0.1, 1.1,
// 2.1 …; at 1e14 K the last digit is the kelvin). All read, in order.
TEST(ReadCurveText, ReadsTheRowsOfARunFromAnyStart) {
  // The starts put the rounding in different places. 1.0 / 3 has no finite decimal form, so its
  // text is already rounded. 9999.99 passes 10000 after one step, where 15 significant digits
  // leave one decimal place fewer than before, so neighbouring rows are rounded to different
  // places.
  for (const double To : {0.1, 0.3, 1.0 / 3, 200.5, 273.15, 9999.99, 1e9 + 0.7, 1e14}) {
    SCOPED_TRACE(To);
    // The Memo1 line and the alternating lines make this a row list, the form in which the reader
    // insists on 1 K steps. The same temperatures in two columns would not meet that check.
    std::string text = "Memo1\n";
    double T = To;
    // T is summed step by step, so each row carries the rounding of the ones before it, which To +
    // i would not. The current stays at 1E-20 because only the temperatures matter here.
    for (int i = 0; i < 12; ++i, T += 1) text += rtl::FloatToStr(T) + "\n1E-20\n";
    const std::vector<TCurvePoint> points = data::ReadCurveText(text);
    ASSERT_EQ(points.size(), 12U);
    // The expected value is To + i, while the text came from the running sum cut to 15 digits, so
    // equality can't be asked for. The tolerance grows with the start because 15 digits are a
    // relative precision: for To = 0.1 it is 1e-13 * 12.1, or 1.21e-12 K.
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_NEAR(points[i].T, To + static_cast<double>(i), 1e-13 * (To + 12)) << "point " << i;
  }
}

struct BadCase {
  const char* name;
  std::string text;
  std::string message;
};

// What a one-column text that is no row list of a Run is told.
const std::string kTwoColumns =
    "曲線には T と I の 2 列が必要です (1 列のファイルは 実行の行一覧をセーブしたもの: T と I "
    "が交互の行で T が 1 K ずつ上がるものだけを読みます)";

// Four good rows to put a bad one after.
const std::string kFour = "300\t1e-12\n301\t2e-12\n302\t3e-12\n303\t2e-12\n";

const BadCase kBad[] = {
    {"a word among the numbers", kFour + "304\tabc\n", "5 行目: 'abc' は数値ではありません"},
    {"a second header line after the data", "T\tI\n" + kFour + "T\tI\n",
     "6 行目: 'T' は数値ではありません"},
    {"NaN", kFour + "304\tnan\n", "5 行目: NaN は使えません"},
    {"an infinity as the window writes it", "Memo1\n200\nINF\n", "3 行目: 無限大は使えません"},
    {"a negative infinity in a temperature", kFour + "-inf\t1e-12\n", "5 行目: 無限大は使えません"},
    {"beyond the double range", kFour + "304\t1e400\n", "5 行目: '1e400' は扱える数値の範囲外です"},
    {"a current that underflows to zero", kFour + "304\t1e-400\n",
     "5 行目: '1e-400' は扱える数値の範囲外です"},
    {"a third column", kFour + "304\t1e-12\t0.5\n",
     "5 行目: 3 列目があります (列は T と I の 2 つです)"},
    {"no current column", kFour + "304\n", "5 行目: 電流の列がありません (列は T と I の 2 つです)"},
    {"an empty column between commas", "300,,1e-12\n", "1 行目: 空の列があります"},
    {"a decimal comma in columns is a third column", "300,5,1e-12\n",
     "1 行目: 3 列目があります (列は T と I の 2 つです。',' は列の区切りです: 小数点には '.' "
     "を使ってください)"},
    {"a decimal comma in the current", "300\t1,5e-12\n",
     "1 行目: '300\t1' は数値ではありません (',' は列の区切りです: 小数点には '.' "
     "を使ってください)"},
    // A first line that starts like a number is data, never a header to drop.
    {"a letter O in the first temperature", "3O0\t1e-12\n" + kFour,
     "1 行目: '3O0' は数値ではありません"},
    {"a unit after the first temperature", "300K\t1e-12\n" + kFour,
     "1 行目: '300K' は数値ではありません"},
    {"a point-led first line that is no number", ".x\t1e-12\n" + kFour,
     "1 行目: '.x' は数値ではありません"},
    {"a second byte order mark before the header", "\xEF\xBB\xBF\xEF\xBB\xBFT\tI\n" + kFour,
     "1 行目: 2 つ目のバイト順マーク (BOM) があります"},
    {"a byte order mark inside the data",
     kFour + "\xEF\xBB\xBF"
             "304\t1e-12\n",
     "5 行目: 2 つ目のバイト順マーク (BOM) があります"},
    {"a subnormal temperature, whose 1/T is infinite", kFour + "1e-310\t1e-12\n",
     "5 行目: '1e-310' は扱える数値の範囲外です"},
    {"a temperature of 0 K", kFour + "0\t1e-12\n",
     "5 行目: 温度 0 K は 0 K より高く 9007199254740992 K より低い値にしてください"},
    {"a negative temperature in a row list", "Memo1\n-200\n1E-20\n",
     "2 行目: 温度 -200 K は 0 K より高く 9007199254740992 K より低い値にしてください"},
    {"a temperature where 1 K steps are lost", kFour + "9007199254740992\t1e-12\n",
     "5 行目: 温度 9007199254740992 K は 0 K より高く 9007199254740992 K より低い値にして"
     "ください"},
    {"a duplicate temperature names both lines", kFour + "301.0\t5e-12\n",
     "5 行目: 温度 301.0 K が 2 行目と重複しています"},
    {"two Runs in one row list repeat their temperatures",
     "Memo1\n200\n1E-20\n201\n2E-20\n202\n3E-20\n200\n1E-20\n",
     "8 行目: 温度 200 K が前の温度 (6 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a row list ending on a temperature", "Memo1\n200\n1E-20\n201\n",
     "4 行目: 温度の行に続く電流の行がありません: " + kTwoColumns},
    // One column of other numbers split into T and I lines: refused, not read as a curve.
    {"a column of currents, an even count",
     "1e-12\n2.5e-12\n4e-12\n6e-12\n4e-12\n2.5e-12\n1e-12\n5e-13\n2e-13\n1e-13\n",
     "3 行目: 温度 4e-12 K が前の温度 (1 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a column of currents, an odd count",
     "1e-12\n2.5e-12\n4e-12\n6e-12\n4e-12\n2.5e-12\n1e-12\n5e-13\n2e-13\n",
     "3 行目: 温度 4e-12 K が前の温度 (1 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a column of currents below zero from an offset",
     "-1e-14\n2.5e-12\n4e-12\n6e-12\n4e-12\n2.5e-12\n1e-12\n5e-13\n2e-13\n1e-13\n",
     "3 行目: 温度 4e-12 K が前の温度 (1 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a column of integers that are no Run", "25\n31\n41\n53\n61\n77\n85\n97\n101\n113\n",
     "3 行目: 温度 41 K が前の温度 (1 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a column of temperatures in 1 K steps", "# T only\n300\n301\n302\n303\n304\n305\n",
     "4 行目: 温度 302 K が前の温度 (2 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a row list in 2 K steps", "Memo1\n200\n1E-20\n202\n2E-20\n204\n3E-20\n",
     "4 行目: 温度 202 K が前の温度 (2 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a row list with a step off by a hundredth", "Memo1\n200\n1E-20\n201\n2E-20\n202,01\n3E-20\n",
     "6 行目: 温度 202,01 K が前の温度 (4 行目) から 1 K 上がっていません: " + kTwoColumns},
    {"a row list line with two numbers", "Memo1\n200\n1E-20\n201 2E-20\n",
     "4 行目: 行一覧の行には数値が 1 つだけ必要です"},
    {"four rows", kFour, "データ点が 4 個しかありません (5 個以上必要です)"},
    {"an empty text", "", "データ点が 0 個しかありません (5 個以上必要です)"},
    {"a header alone", "T\tI\n", "データ点が 0 個しかありません (5 個以上必要です)"},
    {"a Shift-JIS header", "\x89\xB7\x93x\tI\n" + kFour, "1 行目: UTF-8 ではない文字があります"},
    {"UTF-16",
     std::string("3\0"
                 "0\0"
                 "0\0",
                 6),
     "UTF-8 のテキストではありません"},
};

// Uses try and catch instead of EXPECT_THROW because the wording is checked as well as the type.
// An exception of another type is not caught here, and the test framework reports it as a failure.
TEST(ReadCurveText, RefusesWithTheLine) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.name);
    try {
      data::ReadCurveText(c.text);
      // Reached only when the reader returns normally. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << "read without error";
    } catch (const rtl::Exception& e) {
      // The whole message is compared, so a change to the reader's wording, its line count or the
      // quoted text has to be made in the table too.
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The five points of kFive written in °C: the reader adds 273.15 K to each, in double as it does.
const std::string kFiveCelsius =
    "26.85\t1e-12\n27.85\t2.5e-12\n28.85\t4e-12\n29.85\t2.5e-12\n30.85\t1e-12\n";

std::vector<TCurvePoint> Shifted(const std::vector<double>& celsius) {
  std::vector<TCurvePoint> points;
  for (std::size_t k = 0; k < celsius.size(); ++k)
    points.push_back({celsius[k] + 273.15, kFive[k].I});
  return points;
}

// Has no unit of its own: the loop that walks a table decides it. The first table below is read as
// Kelvin and the second as Celsius.
struct UnitBadCase {
  const char* name;
  std::string text;
  std::string message;
};

// A text with the unit the caller asks for, which is separate from any unit the header names.
struct UnitCase {
  const char* name;
  std::string text;
  data::TTemperatureUnit unit;
  // In kelvin whichever unit the text is read in, since the reader converts before it returns.
  std::vector<TCurvePoint> points;
};

// Covers headers that agree with the given unit or say nothing about it. Headers that contradict
// it belong to RefusesATemperatureColumnInTheOtherUnit.
TEST(ReadCurveText, ReadsTemperaturesInTheUnitItIsGiven) {
  const std::vector<TCurvePoint> celsius = Shifted({26.85, 27.85, 28.85, 29.85, 30.85});
  const std::string kelvinRows = "300\t1e-12\n301\t2.5e-12\n302\t4e-12\n303\t2.5e-12\n304\t1e-12\n";
  // The same kind of unitless header appears with both units, which shows that the argument
  // decides when the header is silent. The row list in °C also shows that the 1 K step rule holds
  // for °C rows: 26.85 to 27.85 is a step of one kelvin as well.
  const UnitCase cases[] = {
      {"a header in °C read in °C", "T/°C\tI/A\n" + kFiveCelsius, data::TTemperatureUnit::Celsius,
       celsius},
      {"no header read in °C", kFiveCelsius, data::TTemperatureUnit::Celsius, celsius},
      {"the window's row list read in °C",
       "Memo1\n26.85\n1e-12\n27.85\n2.5e-12\n28.85\n4e-12\n29.85\n2.5e-12\n30.85\n1e-12\n",
       data::TTemperatureUnit::Celsius, celsius},
      {"a header in K read in K", "T (K),I (A)\n" + kelvinRows, data::TTemperatureUnit::Kelvin,
       kFive},
      {"a header without a unit read in K", "T\tI\n" + kelvinRows, data::TTemperatureUnit::Kelvin,
       kFive},
      {"a header without a unit read in °C", "Temperature\tCurrent\n" + kFiveCelsius,
       data::TTemperatureUnit::Celsius, celsius},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TCurvePoint> points = data::ReadCurveText(c.text, c.unit);
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      EXPECT_EQ(points[k].T, c.points[k].T);
      EXPECT_EQ(points[k].I, c.points[k].I);
    }
  }
}

// Carries no points, because the unit alone settles them: °C rows must give the shifted points and
// kelvin rows must give kFive.
struct HeaderUnitCase {
  const char* name;
  std::string text;
  data::TTemperatureUnit unit;  // the unit the header names
};

// The reader without a unit (the window's) takes the one the header names: a °C header is never
// read as K.
TEST(ReadCurveText, ReadsTheUnitItsHeaderNames) {
  const std::string kelvinRows = "300\t1e-12\n301\t2.5e-12\n302\t4e-12\n303\t2.5e-12\n304\t1e-12\n";
  // A °C row pairs its header with kFiveCelsius, so a header whose unit went unnoticed would give
  // 26.85 K for the first point instead of about 300 K. Where no unit is named for the
  // temperature, kelvin is the default.
  const HeaderUnitCase cases[] = {
      {"T (°C)", "T (°C)\tI (A)\n" + kFiveCelsius, data::TTemperatureUnit::Celsius},
      {"T(C) with commas", "T(C),I(A)\n" + kFiveCelsius, data::TTemperatureUnit::Celsius},
      {"Temp [degC] with semicolons", "Temp [degC];I [A]\n" + kFiveCelsius,
       data::TTemperatureUnit::Celsius},
      {"℃ in a header of words split at spaces", "T ℃ I A\n" + kFiveCelsius,
       data::TTemperatureUnit::Celsius},
      {"T/ºC, the degree typed as the ordinal", "T/ºC\tI/A\n" + kFiveCelsius,
       data::TTemperatureUnit::Celsius},
      {"Temperature (Celsius)", "Temperature (Celsius)\tCurrent\n" + kFiveCelsius,
       data::TTemperatureUnit::Celsius},
      {"T (K)", "T (K)\tI (A)\n" + kelvinRows, data::TTemperatureUnit::Kelvin},
      {"a header without a unit", "T\tI\n" + kelvinRows, data::TTemperatureUnit::Kelvin},
      {"no header", kelvinRows, data::TTemperatureUnit::Kelvin},
      // The current's column is no temperature's: "I (C)" says nothing of T.
      {"a unit only in the current's column", "T,I (C)\n" + kelvinRows,
       data::TTemperatureUnit::Kelvin},
      {"the window's row list, which has no header", "Memo1\n300\n1e-12\n301\n2.5e-12\n302\n"
       "4e-12\n303\n2.5e-12\n304\n1e-12\n", data::TTemperatureUnit::Kelvin},
  };
  const std::vector<TCurvePoint> celsius = Shifted({26.85, 27.85, 28.85, 29.85, 30.85});
  for (const HeaderUnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The result carries the unit beside the points, because the points are in kelvin either way
    // and no longer show how the file was written.
    const data::TReadCurve read = data::ReadCurveTextInHeaderUnit(c.text);
    EXPECT_EQ(read.unit, c.unit);
    // Both choices are const vectors that outlive the loop, so the reference binds to one of them
    // directly and no copy is made.
    const std::vector<TCurvePoint>& expected =
        c.unit == data::TTemperatureUnit::Celsius ? celsius : kFive;
    ASSERT_EQ(read.points.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(read.points[k].T, expected[k].T);
      EXPECT_EQ(read.points[k].I, expected[k].I);
    }
    // The reader of points alone reads the same.
    EXPECT_EQ(data::ReadCurveText(c.text).front().T, expected.front().T);
  }
  // A temperature below absolute zero in °C is refused in the unit it was written in.
  try {
    // -274 °C is -0.85 K, just below the limit. The message keeps the temperature and the lower
    // limit in °C, while the upper limit is still given in K. Five good rows follow, so a shortage
    // of points can't be the cause.
    data::ReadCurveTextInHeaderUnit("T (°C)\tI (A)\n-274\t1e-12\n" + kFiveCelsius);
    ADD_FAILURE() << "read without error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "2 行目: 温度 -274 °C は -273.15 °C より高く 9007199254740992 K "
                           "より低い値にしてください");
  }
}

// A column in °F, however the degree is typed, is refused by every reader, the window's too.
TEST(ReadCurveText, RefusesFahrenheit) {
  // The degree is written as the degree sign, the masculine ordinal, the ring above, the single
  // character ℉, or left out. Declaring column as std::string turns each literal into a string,
  // which the concatenations below need.
  for (const std::string column : {"T (°F)", "T/ºF", "Temp [˚F]", "T/F", "Temperature (F)", "℉"}) {
    SCOPED_TRACE(column);
    const std::string message =
        "1 行目: 温度の列 '" + column +
        "' は °F です: °F の温度は読めません (K または °C で書いてください)";
    // The message must be the same for both units: asking for °C does not make a °F column
    // readable, so no option is suggested.
    for (const auto unit : {data::TTemperatureUnit::Kelvin, data::TTemperatureUnit::Celsius}) {
      try {
        data::ReadCurveText(column + "\tI/A\n" + kFiveCelsius, unit);
        ADD_FAILURE() << "read without error";
      } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), message);
      }
    }
    // The call without a unit takes a separate path that follows the header, so it has to be shown
    // to refuse °F as well. Only the exception type is checked here.
    EXPECT_THROW(data::ReadCurveText(column + "\tI/A\n" + kFiveCelsius), rtl::Exception);
  }
}

TEST(ReadCurveText, RefusesATemperatureColumnInTheOtherUnit) {
  // Builds the expected message around the column's text as the file has it. For a header with no
  // tab, comma or semicolon that text is the whole line, as in 'T ℃ I A'.
  const auto celsiusRefused = [](const std::string& column) {
    return "1 行目: 温度の列 '" + column +
           "' は °C です: 温度は K として読みます (°C の曲線には --celsius を指定してください)";
  };
  // The rows, 26.85 to 30.85, would also be valid kelvin temperatures. Nothing but the header can
  // give the mistake away, so each case depends on its unit being recognised.
  const UnitBadCase cases[] = {
      {"T/°C read in K", "T/°C\tI/A\n" + kFiveCelsius, celsiusRefused("T/°C")},
      {"T(C) read in K", "T(C),I(A)\n" + kFiveCelsius, celsiusRefused("T(C)")},
      {"Temp [°C] read in K", "Temp [°C];I [A]\n" + kFiveCelsius, celsiusRefused("Temp [°C]")},
      {"T [degC] read in K", "T [degC]\tI [A]\n" + kFiveCelsius, celsiusRefused("T [degC]")},
      {"Temperature (C) read in K", "Temperature (C)\tCurrent (A)\n" + kFiveCelsius,
       celsiusRefused("Temperature (C)")},
      {"a header of words split at spaces read in K", "T ℃ I A\n" + kFiveCelsius,
       celsiusRefused("T ℃ I A")},
      // The degree sign as it is often mistyped: the masculine ordinal and the ring above.
      {"T/ºC read in K", "T/ºC\tI/A\n" + kFiveCelsius, celsiusRefused("T/ºC")},
      {"T/˚C read in K", "T/˚C\tI/A\n" + kFiveCelsius, celsiusRefused("T/˚C")},
  };
  for (const UnitBadCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      data::ReadCurveText(c.text, data::TTemperatureUnit::Kelvin);
      ADD_FAILURE() << "read without error";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A reader of another front end names its own way of saying °C.
  try {
    // The third argument replaces --celsius in the hint. The calls above leave it out and get
    // --celsius.
    data::ReadCurveText("T (°C)\tI (A)\n" + kFiveCelsius, data::TTemperatureUnit::Kelvin,
                        "celsius=True");
    ADD_FAILURE() << "read without error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "1 行目: 温度の列 'T (°C)' は °C です: 温度は K として読みます (°C "
                           "の曲線には celsius=True を指定してください)");
  }
  // The mirror of the table above, read as Celsius. -273.15 °C converts to exactly 0 K and is
  // refused because the limit itself is excluded. The duplicate is reported as written, 28.85 °C,
  // and not as its kelvin value.
  const UnitBadCase inCelsius[] = {
      {"T (K) read in °C", "T (K)\tI (A)\n" + kFiveCelsius,
       "1 行目: 温度の列 'T (K)' は K です: --celsius は温度を °C として読みます"},
      {"below absolute zero in °C", "T\tI\n-273.15\t1e-12\n" + kFiveCelsius,
       "2 行目: 温度 -273.15 °C は -273.15 °C より高く 9007199254740992 K "
       "より低い値にしてください"},
      {"a duplicate in °C", kFiveCelsius + "28.85\t1e-12\n",
       "6 行目: 温度 28.85 °C が 3 行目と重複しています"},
  };
  for (const UnitBadCase& c : inCelsius) {
    SCOPED_TRACE(c.name);
    try {
      data::ReadCurveText(c.text, data::TTemperatureUnit::Celsius);
      ADD_FAILURE() << "read without error";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Gives each test a folder of its own on disk. The class has the same name as the function under
// test, so calls to the function need the data:: prefix.
class ReadCurveFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture do not share files
    // even when they run at the same time in separate processes.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("curvefile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Runs also when an ASSERT has left the test body early, so a failed test does not leave its
  // files behind.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Binary mode keeps line ends and byte order marks exactly as given. The stream is a temporary
  // that closes at the end of its statement, so the bytes are on disk before the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Turns the outcome into a string. A file that is read after all gives "read without error",
  // which matches no expected message and shows up plainly in the failed comparison.
  std::string Message(const std::string& path) {
    try {
      data::ReadCurveFile(path);
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return "read without error";
  }

  // Set in SetUp; the framework makes a new fixture object for each test, so no path carries over.
  std::filesystem::path folder_;
};

// The header and the last row use commas while the rows of kFour use tabs, so the separator has to
// be found line by line. The added row brings the count to the five the reader needs.
TEST_F(ReadCurveFile, ReadsAFileWithAByteOrderMark) {
  const std::string path = Write("good.csv", "\xEF\xBB\xBFT,I\n" + kFour + "304,1e-12\n");
  const std::vector<TCurvePoint> points = data::ReadCurveFile(path);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points.back().T, 304);
  EXPECT_EQ(points.back().I, 1e-12);
}

// The file reader puts the path in front of the reason. For a fault in the text, the reason is the
// text reader's own message with its line number.
TEST_F(ReadCurveFile, MessagesNameTheFile) {
  const std::string bad = Write("bad.txt", kFour + "304\tx\n");
  EXPECT_EQ(Message(bad),
            "ファイル '" + bad + "' を読み込めません: 5 行目: 'x' は数値ではありません");
  const std::string missing = (folder_ / "missing.txt").string();
  EXPECT_EQ(Message(missing), "ファイル '" + missing + "' を読み込めません: ファイルがありません");
  // A folder exists and can be named like a file, so it gets its own reason instead of the one for
  // a missing file.
  EXPECT_EQ(Message(folder_.string()),
            "ファイル '" + folder_.string() + "' を読み込めません: フォルダーです");
  // Exists but is a device, not a regular file. This check needs a system that has /dev/null.
  EXPECT_EQ(Message("/dev/null"),
            "ファイル '/dev/null' を読み込めません: 通常のファイルではありません");
}

TEST_F(ReadCurveFile, ReadsInCelsiusAndNamesTheFile) {
  const std::string path = Write("celsius.txt", "T/°C\tI/A\n" + kFiveCelsius);
  // The expected value is written as the sum 26.85 + 273.15 so that it is rounded the same way as
  // the reader's conversion.
  EXPECT_EQ(data::ReadCurveFile(path, data::TTemperatureUnit::Celsius).front().T, 26.85 + 273.15);
  const data::TReadCurve inHeaderUnit = data::ReadCurveFileInHeaderUnit(path);
  EXPECT_EQ(inHeaderUnit.unit, data::TTemperatureUnit::Celsius);
  EXPECT_EQ(inHeaderUnit.points.front().T, 26.85 + 273.15);
  try {
    // The header names °C, so asking for Kelvin must fail. The handler takes data::EFileRead, a
    // narrower check than in the other tests: a different exception type would escape it and fail
    // the test.
    data::ReadCurveFile(path, data::TTemperatureUnit::Kelvin);
    ADD_FAILURE() << "read without error";
  } catch (const data::EFileRead& e) {
    // Only the start of the message is compared, up to the line number; the rest is checked in the
    // text tests. The length comes from the expected string itself, so it counts bytes correctly
    // with Japanese text, and a shorter message gives a mismatch, not an exception.
    EXPECT_EQ(e.Message().substr(0, ("ファイル '" + path + "' を読み込めません: 1 行目").size()),
              "ファイル '" + path + "' を読み込めません: 1 行目");
  }
}

TEST_F(ReadCurveFile, RefusesAFileOverTheLimitBeforeReadingIt) {
  // A sparse file: one byte over the limit costs no disk space.
  const std::string path = Write("huge.txt", "");
  // resize_file needs an existing file, which is why an empty one is written first. One byte over
  // the limit is the smallest size that must be refused.
  std::filesystem::resize_file(path, data::kTextFileLimit + 1);
  EXPECT_EQ(Message(path), "ファイル '" + path + "' を読み込めません: 64 MiB を超えています");
}

}  // namespace
