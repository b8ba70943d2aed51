// The number texts: which texts are numbers and what they are worth, and how values are shown.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "support/installed_locale.h"

namespace {

// Every test starts from the "." separator and leaves it so.
class Conversions : public ::testing::Test {
protected:
  // The separator is one process-wide setting that calls without a separator argument read, so a
  // test that switches it would change the results of the tests after it. TearDown runs even when
  // a fatal assertion ends the test early, which lets a test change the setting without restoring
  // it itself.
  void SetUp() override { rtl::SetDecimalSeparator("."); }
  void TearDown() override { rtl::SetDecimalSeparator("."); }
};

// The value is compared for exact equality, not within a tolerance, so a result one unit off in
// the last place fails.
struct Accepted {
  const char* name;
  const char* text;
  double value;
};

TEST_F(Conversions, AcceptedTextsHaveTheirExactValues) {
  // The smallest positive double, 2^-1074. The row that uses it fails if denormal results are
  // flushed to zero.
  const double denormalMin = std::numeric_limits<double>::denorm_min();
  // The two kinds of underflow differ on the way: 1e-400 still fits the extended format and
  // becomes zero only when narrowed to double, while 1e-4999 is already too small for extended.
  // Exponent digits are taken while the number read so far is below 500, so 4, 49, 499 allows one
  // more digit and gives 4999, and 0002 is simply 2. An exponent letter with no digits after it
  // leaves the mantissa as it is, so 7e- is 7.
  const Accepted cases[] = {
      {"plain integer", "5", 5},
      {"trailing separator", "5.", 5},
      {"leading separator", ".5", 0.5},
      {"lone separator is zero", ".", 0},
      {"sign and lone separator", "-.", -0.0},
      {"plus sign", "+2.5", 2.5},
      {"minus sign", "-2.5", -2.5},
      {"spaces around", "  0.8   ", 0.8},
      {"exponent letter e", "1e8", 1e8},
      {"exponent letter E with sign", "1.5E-3", 1.5e-3},
      {"exponent plus sign", "2e+3", 2000},
      {"exponent without digits is zero", "1e", 1},
      {"exponent sign without digits", "7e-", 7},
      {"separator then exponent", ".e5", 0},
      {"default Et", "0.8", 0.8},
      {"default Nt", "1e13", 1e13},
      {"below the double range is zero", "1e-400", 0},
      {"exponent of 500 read whole, tiny", "1e-500", 0},
      {"exponent stops at four digits, below the extended range", "1e-4999", 0},
      {"denormal kept", "4.9406564584124654e-324", denormalMin},
      {"long mantissa rounded once from extended", "0.1000000000000000055511151231257827", 0.1},
      {"largest double", "1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"many digits then exponent", "12345678901234567890e-10", 1234567890.1234567890},
      {"leading zeros in exponent", "3e0002", 300},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = rtl::StrToFloat(c.text);
    EXPECT_EQ(value, c.value);
    // Equality alone treats 0.0 and -0.0 as the same value, so the sign bit is compared
    // separately. This is what tells the row "-." from the row ".".
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
}

// The extended format has a 64-bit mantissa, so its steps just above 1 are 2^-63. The 2^-66 part
// is an eighth of such a step and is dropped, which leaves exactly 1 + 2^-53. A parser that rounds
// only once gives the neighbouring double and fails here.
TEST_F(Conversions, ExtendedIntermediateRoundsTwice) {
  // 1 + 2^-53 + 2^-66 lies above the halfway point between 1 and the next double, but the
  // extended value it first rounds to is exactly halfway, which then rounds to even: 1.
  // Read straight into a double it would be 1 + 2^-52.
  EXPECT_EQ(rtl::StrToFloat("1.000000000000000111035854989671723"), 1.0);
}

struct Rejected {
  const char* name;
  const char* text;
};

TEST_F(Conversions, RejectedTextsRaiseConvertErrorNamingTheText) {
  // The exponent rows follow from where reading stops. In 1e5000 the digits 5, 50, 500 reach the
  // limit, the last 0 is left over, and leftover characters make the whole text invalid; in
  // 1e49999 reading stops after 4999 and a 9 is left. Only plain spaces may surround a number, so
  // tabs and the full-width space are refused. The full-width space is written apart from the 1
  // because a hex escape would otherwise swallow that digit.
  const Rejected cases[] = {
      {"empty", ""},
      {"only spaces", "   "},
      {"lone sign", "-"},
      {"lone plus", "+"},
      {"exponent without mantissa", "e5"},
      {"letters", "abc"},
      {"tab before", "\t1"},
      {"tab after", "1\t"},
      {"full-width space",
       "\xE3\x80\x80"
       "1"},
      {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92"},
      {"comma with point separator", "1,5"},
      {"exponent reading stops at 500", "1e5000"},
      {"digits after a stopped exponent", "1e49999"},
      {"two signs", "+-1"},
      {"space inside", "1 2"},
      {"two separators", "1.2.3"},
      {"trailing letter", "1f"},
      {"infinity text", "INF"},
      {"nan text", "NAN"},
      {"hex", "0x10"},
      {"letter after the exponent", "1e499e"},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text;
    // A try block is used instead of EXPECT_THROW because the message is checked too. An exception
    // of another type is not caught here and ends the test as a failure.
    try {
      rtl::StrToFloat(text);
      // Reached only when the text was accepted. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const rtl::EConvertError& e) {
      // The text appears in the message unchanged, with its spaces and tabs, between single
      // quotes. Trimming it before building the message would break the rows with blanks.
      EXPECT_EQ(e.Message(), "'" + text + "' は浮動小数点数ではありません");
    }
  }
}

TEST_F(Conversions, ValuesBeyondTheExtendedRangeAreNotNumbers) {
  // Exponent reading stops at 500, yet a long mantissa can still carry the value past 1.19e4932.
  const std::string huge = "1" + std::string(4500, '0') + "e499";
  // A 1 with 4500 zeros times 10^499 is 10^4999, although the exponent that was read is below 500.
  EXPECT_THROW(rtl::StrToFloat(huge), rtl::EConvertError);
  // The same 10^4999 written with the exponent alone: 499 is still below the limit, so the fourth
  // digit is taken.
  EXPECT_THROW(rtl::StrToFloat("1e4999"), rtl::EConvertError);
  // Within the extended range but beyond the double range: an overflow, not a conversion error.
  EXPECT_THROW(rtl::StrToFloat("1e400"), rtl::EOverflow);
  EXPECT_THROW(rtl::StrToFloat("1e500"), rtl::EOverflow);
  // The largest double is about 1.79769e308, so this lies just outside on the negative side; the
  // size decides, not the sign.
  EXPECT_THROW(rtl::StrToFloat("-1.8e308"), rtl::EOverflow);
  // That this text throws is already checked above, so this block only has to look at the message.
  try {
    rtl::StrToFloat("1e400");
  } catch (const rtl::EOverflow& e) {
    EXPECT_EQ(e.Message(), "浮動小数点数のオーバーフロー");
  }
}

TEST_F(Conversions, CommaSeparatorReplacesThePoint) {
  rtl::SetDecimalSeparator(",");
  EXPECT_EQ(rtl::StrToFloat("1,5"), 1.5);
  EXPECT_EQ(rtl::StrToFloat("0,8"), 0.8);
  // The set separator replaces the point rather than joining it, so a point is now just an invalid
  // character.
  EXPECT_THROW(rtl::StrToFloat("0.8"), rtl::EConvertError);
  EXPECT_EQ(rtl::FloatToStr(-2.5), "-2,5");
  EXPECT_EQ(rtl::FloatToStr(1.38579771719641e-11), "1,38579771719641E-11");
  rtl::SetDecimalSeparator("");
  EXPECT_EQ(rtl::DecimalSeparator(), ".");
}

TEST_F(Conversions, MultiByteSeparator) {
  rtl::SetDecimalSeparator("\xD9\xAB");  // Arabic decimal separator, two bytes in UTF-8
  // The literals are split because a hex escape takes in every hex digit that follows: joined, the
  // 25 would become part of the escape.
  EXPECT_EQ(rtl::StrToFloat("1\xD9\xAB"
                            "25"),
            1.25);
  EXPECT_EQ(rtl::FloatToStr(1.25),
            "1\xD9\xAB"
            "25");
  // The first byte of the separator alone does not count as a separator; all its bytes must match.
  EXPECT_THROW(rtl::StrToFloat("1\xD9"), rtl::EConvertError);
}

// Shared by the tables for the fifteen-digit text, the short text and RoundSignificant; each test
// applies its own function to the value.
struct Shown {
  const char* name;
  double value;
  const char* text;
};

TEST_F(Conversions, ValuesAreShownWithFifteenDigits) {
  // The layout is chosen after rounding: 999999999999999.9 rounds to 10^15, which has sixteen
  // integer digits and so is shown as 1E15, while 10^14 stays fixed. Rounding goes through
  // eighteen digits first. The double nearest 2.421072493769445 lies about 1.4e-19 below that tie,
  // so rounding it directly would end in 44; at eighteen digits it becomes the tie itself, which
  // then goes up to 45.
  const Shown cases[] = {
      {"integer", 200, "200"},
      {"smallest fixed exponent", 0.0001, "0.0001"},
      {"first scientific below", 0.00001, "1E-5"},
      {"fifteen integer digits", 123456789012345, "123456789012345"},
      {"ten to the fifteen", 1e15, "1E15"},
      {"negative", -2.5, "-2.5"},
      {"peak current", 1.3857977171964057e-11, "1.38579771719641E-11"},
      {"zero", 0, "0"},
      {"negative zero", -0.0, "0"},
      {"infinity", std::numeric_limits<double>::infinity(), "INF"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "-INF"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {"one tenth", 0.1, "0.1"},
      {"binary noise dropped", 0.1 + 0.2, "0.3"},
      {"fraction with integer part", 1234.5678, "1234.5678"},
      {"fixed with leading zeros", 0.00012345, "0.00012345"},
      {"rounding carries to a new digit", 9.9999999999999995, "10"},
      {"carry across the exponent boundary", 999999999999999.9, "1E15"},
      {"half up at the sixteenth digit", 1.0000000000000005, "1"},
      {"a sixteenth digit of five rounds half up", 123456789012344.5, "123456789012345"},
      {"eighteen digits first, then fifteen", 2.421072493769445, "2.42107249376945"},
      {"largest double", std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {"smallest denormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {"negative scientific", -1.5e-20, "-1.5E-20"},
      {"large scientific with digits", 1.25e100, "1.25E100"},
      {"exponent boundary 10^14 stays fixed", 1e14, "100000000000000"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::FloatToStr(c.value), c.text);
  }
}

// The short texts of the dialogs and of values written into input fields: six significant digits
// in the same layout as the fifteen-digit text, with the fixed range ending at six digits.
TEST_F(Conversions, ValuesAreShownShortWithSixDigits) {
  // Here too the rounded value picks the layout. 999999.5 goes up to 1000000, which has seven
  // integer digits, and becomes 1E6. 0.000099999996 rounds to 0.0001, which is the smallest fixed
  // exponent, so it is not written as 1E-4.
  const Shown cases[] = {
      {"fitted frequency factor", 1.61753e14, "1.61753E14"},
      {"rounded to six digits", 161753123456789.0, "1.61753E14"},
      {"peak analysis carriers", 96501668772.4352, "9.65017E10"},
      {"small value", 1.5e-6, "1.5E-6"},
      {"six integer digits stay fixed", 999999, "999999"},
      {"ten to the six", 1e6, "1E6"},
      {"rounding carries past six integer digits", 999999.5, "1E6"},
      {"fraction rounded", 123456.7, "123457"},
      {"fraction kept to six digits", 0.123456789, "0.123457"},
      {"smallest fixed exponent", 0.0001, "0.0001"},
      {"first scientific below", 0.00001, "1E-5"},
      {"rounding carries into the fixed range", 0.000099999996, "0.0001"},
      {"trailing zeros dropped", 2.5000001, "2.5"},
      {"negative", -0.80012345, "-0.800123"},
      {"negative scientific", -1.61753e14, "-1.61753E14"},
      {"integer", 200, "200"},
      {"zero", 0, "0"},
      {"negative zero", -0.0, "0"},
      {"infinity", std::numeric_limits<double>::infinity(), "INF"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "-INF"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {"largest double", std::numeric_limits<double>::max(), "1.79769E308"},
      {"smallest denormal", std::numeric_limits<double>::denorm_min(), "4.94066E-324"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::FloatToStrShort(c.value), c.text);
  }
}

TEST_F(Conversions, ShortTextsUseTheSeparator) {
  // A separator passed with the call wins over the process-wide one, which is still the point
  // here.
  EXPECT_EQ(rtl::FloatToStrShort(-0.80012345, ","), "-0,800123");
  EXPECT_EQ(rtl::FloatToStrShort(1.5e-6, ","), "1,5E-6");
  // Without an argument the short text falls back to the process-wide setting.
  rtl::SetDecimalSeparator("\xD9\xAB");
  EXPECT_EQ(rtl::FloatToStrShort(1.25), "1\xD9\xAB" "25");
}

// Also used for ValueTimesFactor, where the error field holds the factor.
struct TUncertain {
  const char* name;
  double value, error;
  const char* unit;
  const char* text;
};

TEST_F(Conversions, ValuesAreRoundedToTheirErrorsTwoDigits) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The error is rounded to two digits first and its last place then sets the value's. 0.000163
  // becomes 0.00016, so 0.8001020939893 is cut at the fifth decimal to 0.80010. 0.000996 becomes
  // 0.0010, which moves the last place from the fifth decimal to the fourth, so the value is
  // 0.0123. When the value needs an exponent both share it: 5.04e5 beside 1.00301234e8 is 0.0050
  // in units of 10^8. An error that is NaN or infinite gives six digits and the mark for
  // undetermined, whereas a zero error is shown as 0.
  const TUncertain cases[] = {
      {"energy in eV", 0.8001020939893, 0.000163, "eV", "0.80010 ± 0.00016 eV"},
      {"error rounds up to a new digit", 0.0123456, 0.000996, "", "0.0123 ± 0.0010"},
      {"error of 95 in its second digit rounds up", 352.4449, 0.0995, "K", "352.44 ± 0.10 K"},
      {"frequency needs an exponent", 1.00301234e8, 5.04e5, "Hz", "(1.0030 ± 0.0050)E8 Hz"},
      {"trap count needs an exponent", 9.98765e12, 1.234e11, "cm-2", "(9.99 ± 0.12)E12 cm-2"},
      {"tiny current needs a negative exponent", 1.3857977e-11, 2.34e-14, "A",
       "(1.3858 ± 0.0023)E-11 A"},
      {"huge value", 6.02214076e23, 1.1e21, "", "(6.022 ± 0.011)E23"},
      {"largest fixed value", 999999.7, 0.25, "", "999999.70 ± 0.25"},
      {"value rounding up to a new exponent", 999999.996, 0.25, "", "(1.00000000 ± 0.00000025)E6"},
      {"smallest fixed place", 0.000123456, 0.0000012, "", "0.0001235 ± 0.0000012"},
      {"below the fixed range", 0.0000123456, 0.00000012, "", "(1.235 ± 0.012)E-5"},
      {"error in the integer places", 12345.6, 1234, "", "12300 ± 1200"},
      {"error larger than the value: two digits of the value", 0.5, 3.2, "", "0.50 ± 3.2"},
      {"negative value", -1.23456, 0.0123, "", "-1.235 ± 0.012"},
      {"small negative value keeps its sign and two digits", -0.004, 0.31, "", "-0.0040 ± 0.31"},
      {"negative zero has no sign", -0.0, 0.31, "", "0.00 ± 0.31"},
      {"negative with exponent", -2.5e-7, 1.04e-9, "", "(-2.500 ± 0.010)E-7"},
      {"zero value", 0, 0.0021, "", "0.0000 ± 0.0021"},
      {"negative error counts as its size", 0.8001, -0.00016, "", "0.80010 ± 0.00016"},
      {"error far below the fifteenth digit", 1.5, 1e-20, "", "1.50000000000000 ± 0.00000000000000"},
      {"zero error: six digits", 1.23456789, 0, "eV", "1.23457 ± 0 eV"},
      {"no error: six digits, undetermined", 0.8001020939893, kNaN, "eV", "0.800102 eV (不定)"},
      {"no error on a large value", 102620939893.4, kNaN, "Hz", "102621000000 Hz (不定)"},
      {"infinite error is no error", 2.5, std::numeric_limits<double>::infinity(), "",
       "2.5 (不定)"},
      {"no value", kNaN, 0.1, "eV", "NAN eV"},
  };
  for (const TUncertain& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::ValueWithError(c.value, c.error, c.unit, "."), c.text);
  }
}

// A value smaller than its error is rounded to two significant digits of its own instead of the
// error's place; the error keeps its two digits and its layout.
TEST_F(Conversions, ValuesBelowTheirErrorsKeepTwoDigits) {
  // 2411 rounds to 2400, whose last place is the hundreds; there 1.566 would vanish, so it keeps
  // 1.6. The rule starts when fewer than two digits are left: 0.1 with error 0.52 still has 0.10,
  // but 0.094 would be 0.09 and so keeps 0.094. A shared exponent stays that of the error, so
  // 3.14e37 is 0.31 in units of 10^38. Some decades further down, as with 1.2e30 beside 4.8e38,
  // the shared form would need a long run of zeros, and each number gets its own layout.
  const TUncertain cases[] = {
      {"error in the thousands", 1.566, 2411, "eV", "1.6 ± 2400 eV"},
      {"value with two digits at the error's place is as before", 0.1, 0.52, "", "0.10 ± 0.52"},
      {"value with one digit at the error's place gets its own", 0.094, 0.52, "", "0.094 ± 0.52"},
      {"value rounding up to a new digit", 0.0996, 5, "", "0.10 ± 5.0"},
      {"value in the integer places", 150, 24110, "", "150 ± 24000"},
      {"shared exponent, value a decade below", 3.14e37, 4.8e38, "Hz", "(0.31 ± 4.8)E38 Hz"},
      {"shared exponent, value four decades below", 1.234e35, 4.8e38, "Hz", "(0.0012 ± 4.8)E38 Hz"},
      {"value two decades below is not zero", 1e36, 4.8e38, "Hz", "(0.010 ± 4.8)E38 Hz"},
      {"fixed, value four decades below", 1e-8, 0.0005, "", "0.000000010 ± 0.00050"},
      {"value far below: each alone, with exponents", 1.2e30, 4.8e38, "Hz", "1.2E30 ± 4.8E38 Hz"},
      {"value far below a fixed error", 2.5e-7, 0.5, "", "2.5E-7 ± 0.50"},
      {"negative value far below", -3e-9, 12, "A", "-3.0E-9 ± 12 A"},
      {"smallest denormal value", 4.9406564584124654e-324, 1, "", "4.9E-324 ± 1.0"},
      {"error near the largest double", 1, 1e308, "", "1.0 ± 1.0E308"},
  };
  for (const TUncertain& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::ValueWithError(c.value, c.error, c.unit, "."), c.text);
  }
  EXPECT_EQ(rtl::ValueWithError(1.566, 2411, "eV", ","), "1,6 ± 2400 eV");
  // The two numbers are laid out separately here, and the separator has to reach both.
  EXPECT_EQ(rtl::ValueWithError(2.5e-7, 0.5, "", ","), "2,5E-7 ± 0,50");
}

// A frequency known to within a factor: value and factor each to two significant digits.
TEST_F(Conversions, ValuesTimesFactors) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Value and factor are rounded independently, since a factor has no decimal place to lend to the
  // value. 9.96e12 carries to 1.0E13, and 123.4 becomes 120. A factor of 9.96 carries to 10, and
  // 3.3e7 takes an exponent of its own. Without a usable factor the value is shown with six
  // digits, so 1.0349e8 is written out as 103490000.
  const TUncertain cases[] = {
      {"frequency with an exponent", 1.0349e8, 3.4567, "Hz", "1.0E8 ×/÷ 3.5 Hz"},
      {"value rounding up to a new digit", 9.96e12, 1.5, "Hz", "1.0E13 ×/÷ 1.5 Hz"},
      {"factor rounding up to a new digit", 2.5e10, 9.96, "Hz", "2.5E10 ×/÷ 10 Hz"},
      {"huge factor", 4.2e9, 3.3e7, "Hz", "4.2E9 ×/÷ 3.3E7 Hz"},
      {"value in the fixed range", 123.4, 1.44, "", "120 ×/÷ 1.4"},
      {"negative value", -0.0123, 2, "", "-0.012 ×/÷ 2.0"},
      {"zero value", 0, 2, "", "0 ×/÷ 2.0"},
      {"undetermined factor", 1.0349e8, kNaN, "Hz", "103490000 Hz (不定)"},
      {"infinite factor", 2.5, std::numeric_limits<double>::infinity(), "", "2.5 (不定)"},
      {"no value", kNaN, 2, "Hz", "NAN Hz"},
  };
  for (const TUncertain& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::ValueTimesFactor(c.value, c.error, c.unit, "."), c.text);
  }
  EXPECT_EQ(rtl::ValueTimesFactor(1.0349e8, 3.4567, "Hz", ","), "1,0E8 ×/÷ 3,5 Hz");
}

TEST_F(Conversions, ValuesWithErrorsUseTheGivenSeparator) {
  EXPECT_EQ(rtl::ValueWithError(0.8001, 0.00016, "eV", ","), "0,80010 ± 0,00016 eV");
  // The separator goes into both mantissas, not into the shared exponent.
  EXPECT_EQ(rtl::ValueWithError(1.003e8, 5e5, "Hz", "\xD9\xAB"),
            "(1\xD9\xAB" "0030 ± 0\xD9\xAB" "0050)E8 Hz");
  // The undetermined form is built without an error text, so its use of the separator is checked
  // on its own.
  EXPECT_EQ(rtl::ValueWithError(0.80010209, std::numeric_limits<double>::quiet_NaN(), "", ","), "0,800102 (不定)");
}

TEST_F(Conversions, RoundingToSignificantDigits) {
  const Shown cases[] = {
      {"fitted energy", 0.8001020939893, "0.800102"},
      {"fitted frequency fits a narrow field", 102620939893.4, "102621000000"},
      {"trap count", 9.98765432e12, "9987650000000"},
      {"peak current", 1.3857977171964e-11, "1.3858E-11"},
      {"rounding carries to a new digit", 999999.7, "1000000"},
      {"negative", -273.156789, "-273.157"},
      {"six digits stay", 0.800102, "0.800102"},
      {"zero", 0, "0"},
      {"tiny", 1.2345678e-300, "1.23457E-300"},
      {"largest double", std::numeric_limits<double>::max(), "1.79769E308"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    // RoundSignificant returns a double, so the result is shown with up to fifteen digits, where
    // anything left beyond the sixth would be visible. The fifteen-digit layout also keeps
    // 102621000000 fixed, which the short text would write with an exponent.
    EXPECT_EQ(rtl::FloatToStr(rtl::RoundSignificant(c.value, 6)), c.text);
  }
}

// The limit matters: 0.1 + 0.2 is shown as 0.3 and reads back as a different double, so the values
// below are ones whose shortest decimal form fits in fifteen digits.
TEST_F(Conversions, ShownTextsReadBackToTheSameDigits) {
  // A value with at most 15 significant digits survives a round trip exactly.
  for (const double value :
       {0.8, 1e8, 1e13, 200.0, 400.0, 2.0, 1.0, -273.15, 6.02214076e23, 1e-300}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(rtl::StrToFloat(rtl::FloatToStr(value)), value);
  }
}

// The locale variables of the test process, cleared for the duration and restored afterwards,
// so that a case sees only the settings it makes and the host's own settings cannot leak in.
class TLocaleEnvironment {
public:
  TLocaleEnvironment() {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may no longer be valid once the
      // variable is removed. An absent variable is kept as nullopt, apart from one that is set but
      // empty, so that the destructor can restore either state.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Variables that did not exist before are removed again; otherwise a case's own setting would
  // outlive it.
  ~TLocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  // A copy would restore the same variables a second time, possibly over settings made in between.
  TLocaleEnvironment(const TLocaleEnvironment&) = delete;
  TLocaleEnvironment& operator=(const TLocaleEnvironment&) = delete;

  // A null value leaves the variable alone, which means unset only while a TLocaleEnvironment is
  // alive and has cleared it.
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
  }

private:
  // Names given to Set must be in this list, since only these are cleared and restored.
  static constexpr const char* kVariables[] = {
      "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",        "LC_TIME", "LC_COLLATE",
      "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",          "LC_NAME", "LC_ADDRESS",
      "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG"};
  // The name pointers refer to the string literals in kVariables, so they stay valid; only the
  // values need copies.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// No glibc locale has this name: the settings that name it cannot be loaded.
constexpr const char* kMissingLocale = "xx_XX.UTF-8";

struct TLocaleCase {
  const char* name;
  const char* lcAll;      // nullptr: unset
  const char* lcNumeric;  // nullptr: unset
  const char* lang;       // nullptr: unset
  const char* separator;
};

// Decimal separators as glibc's locale data gives them: "," for German, "." for C and US English.
TEST(LocaleDecimalSeparator, FollowsTheUsersNumberSettings) {
  // Without these checks an uninstalled locale would give the fallback point: the German rows
  // would fail for a misleading reason, and the US English ones would pass without testing
  // anything.
  ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8"));
  ASSERT_TRUE(LocaleInstalled("en_US.UTF-8"));
  ASSERT_FALSE(LocaleInstalled(kMissingLocale)) << kMissingLocale << " should not exist";
  // LC_ALL comes before LC_NUMERIC, and LC_NUMERIC before LANG. The rows that test this pair
  // German with US English because their separators differ, so the result shows which variable was
  // used. With a missing LANG, loading all categories at once fails in glibc, so the number
  // category has to be loaded by itself to get the comma.
  const TLocaleCase cases[] = {
      {"C locale gives a point", "C", nullptr, nullptr, "."},
      {"German gives a comma", "de_DE.UTF-8", nullptr, nullptr, ","},
      {"US English gives a point", "en_US.UTF-8", nullptr, nullptr, "."},
      {"LC_ALL overrides LC_NUMERIC", "en_US.UTF-8", "de_DE.UTF-8", nullptr, "."},
      {"LC_NUMERIC overrides LANG", nullptr, "de_DE.UTF-8", "en_US.UTF-8", ","},
      {"LANG alone decides", nullptr, nullptr, "de_DE.UTF-8", ","},
      {"LC_NUMERIC still read when LANG names a missing locale", nullptr, "de_DE.UTF-8",
       kMissingLocale, ","},
      {"a missing locale gives a point", kMissingLocale, nullptr, nullptr, "."},
      {"no settings at all give a point", nullptr, nullptr, nullptr, "."},
  };
  for (const TLocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the row's settings, because its constructor would clear them, and inside the
    // loop, so that each row starts from an empty set of variables and the host's values return
    // afterwards.
    const TLocaleEnvironment environment;
    TLocaleEnvironment::Set("LC_ALL", c.lcAll);
    TLocaleEnvironment::Set("LC_NUMERIC", c.lcNumeric);
    TLocaleEnvironment::Set("LANG", c.lang);
    // The variables change from row to row, so the function has to read them at each call; an
    // answer remembered from the first row would fail at the German one.
    EXPECT_EQ(rtl::LocaleDecimalSeparator(), c.separator);
  }
}

}  // namespace
