// The reading of a fit's constraint texts: what each text gives, each refusal's fault with where
// it lies, and tscscan's words for a refusal. Every case sets its decimal separator itself.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fittext/commandwords.h"
#include "fittext/fittext.h"
#include "kinetics/kinetics.h"
#include "rtl/exceptions.h"

namespace {

using fittext::TFault;
using kinetics::TConstrained;
using kinetics::TConstraint;

// A refusal as a test states it.
struct TExpectedError {
  TFault fault;
  // Counted in bytes, not characters, from the start of the text given to the parser. In "Tm=300;
  // Vt 1e8–abc" the en dash takes three bytes in UTF-8, so "abc" lies at 17.
  std::size_t offset;
  // The piece of the text that the refusal quotes, beginning at offset. It may be empty and still
  // have a place: "1:Et=:1" lacks its lower bound, which gives "" at 5.
  std::string part;
  std::string reason;  // Number only
};

// A template, so that one helper serves every parser whatever type it reads. The ASSERT keeps
// Error() from being asked of a success and leaves only this helper, so a caller's loop goes on to
// its next case. The error's name field is not compared here; NamesTheParameterOutsideItsDomain
// looks at it.
template <class T>
void ExpectError(const fittext::TParsed<T>& parsed, const TExpectedError& expected) {
  ASSERT_FALSE(parsed.Ok());
  const fittext::TError& error = parsed.Error();
  EXPECT_EQ(error.fault, expected.fault);
  EXPECT_EQ(error.offset, expected.offset);
  EXPECT_EQ(error.part, expected.part);
  EXPECT_EQ(error.reason, expected.reason);
}

// The numbers are compared exactly, without a tolerance, so a reading that is one last digit off
// fails. A held value must fill both low and high.
void ExpectConstraint(const TConstraint& actual, const TConstraint& expected) {
  EXPECT_EQ(actual.component, expected.component);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.fixed, expected.fixed);
  EXPECT_EQ(actual.low, expected.low);
  EXPECT_EQ(actual.high, expected.high);
}

// Takes only the characters that failed to convert, which can be fewer than the error's part: for
// the rate "xK/min" the part is the whole rate but the reason quotes just "x".
std::string NotANumber(const std::string& text) { return "'" + text + "' は浮動小数点数ではありません"; }

// ---- ParseConstraint ------------------------------------------------------------------------

struct TConstraintCase {
  const char* name;
  const char* text;
  // Chooses the grammar: true wants one value to hold, false wants two bounds parted by ':'.
  bool fixed;
  // The highest component number the text may name. 0 means that the count is not settled yet, and
  // then even component 1 is refused.
  std::size_t components;
  const char* separator;
  TConstraint expected;
};

// The ends of a domain count differently by case: bounds may touch both ends of Et's, 0.05 and 5,
// and b may be held at 3, while the refusals below include b held at 1. With ',' as decimal
// separator "0,7:0,9" still splits at the colon.
TEST(ParseConstraint, ReadsEachParameterHeldOrBounded) {
  const TConstraintCase cases[] = {
      {"held Et", "1:Et=0.8", true, 2, ".", {1, TConstrained::Et, true, 0.8, 0.8}},
      {"bounded Vt with exponents",
       "2:Vt=1e8:1e10", false, 2, ".", {2, TConstrained::Vt, false, 1e8, 1e10}},
      {"held Tm", "1:Tm=390", true, 1, ".", {1, TConstrained::Tm, true, 390, 390}},
      {"held b at the general order's end 3",
       "3:b=3", true, 3, ".", {3, TConstrained::Order, true, 3, 3}},
      {"bounds over Et's whole domain",
       "1:Et=0.05:5", false, 1, ".", {1, TConstrained::Et, false, 0.05, 5}},
      {"a component of two digits",
       "12:Et=0.7", true, 20, ".", {12, TConstrained::Et, true, 0.7, 0.7}},
      {"a leading zero", "01:Et=0.7", true, 2, ".", {1, TConstrained::Et, true, 0.7, 0.7}},
      {"spaces around a number", "1:Et= 0.7 ", true, 2, ".", {1, TConstrained::Et, true, 0.7, 0.7}},
      {"a comma as decimal separator",
       "1:Et=0,7:0,9", false, 2, ",", {1, TConstrained::Et, false, 0.7, 0.9}},
  };
  for (const TConstraintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fittext::TParsed<TConstraint> parsed =
        fittext::ParseConstraint(c.text, c.fixed, c.components, c.separator);
    // An ASSERT in the test body ends the whole test, so the cases after a failing one do not run.
    // It must come before Value(), and Error() is evaluated only when the check has failed.
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().part;
    ExpectConstraint(parsed.Value(), c.expected);
  }
}

// Has no separator of its own, as the loop reads each of these texts with ".".
struct TConstraintErrorCase {
  const char* name;
  const char* text;
  bool fixed;
  std::size_t components;
  TExpectedError expected;
};

// The faults come in a fixed order, and a text with several shows the first: "3:Ex=lots" has a bad
// component, name and number but is refused for the component. Offsets point at the faulty piece:
// in "1:Et=0.7:x" the values start at 5 and the upper bound at 9. When the two bounds are wrong
// together, as in "1.1:1.0", both are quoted from the first one on.
TEST(ParseConstraint, RefusesWithTheFaultAndWhereItLies) {
  // Component numbers have at most two digits, so "100" is refused even with 200 components.
  const TConstraintErrorCase cases[] = {
      {"no colon", "Et=0.8", true, 2, {TFault::Shape, 0, "Et=0.8", ""}},
      {"'=' before ':'", "1=Et:0.5", false, 2, {TFault::Shape, 0, "1=Et:0.5", ""}},
      {"nothing", "", true, 2, {TFault::Shape, 0, "", ""}},
      {"a count the data choose", "1:Et=0.8", true, 0, {TFault::NoComponentCount, 0, "1", ""}},
      {"a component beyond the count", "3:Et=0.8", true, 2, {TFault::NoSuchComponent, 0, "3", ""}},
      {"component 0", "0:Et=0.8", true, 2, {TFault::NoSuchComponent, 0, "0", ""}},
      {"a component that is no number", "x:Et=0.8", true, 2, {TFault::NoSuchComponent, 0, "x", ""}},
      {"three digits are no component",
       "100:Et=0.8", true, 200, {TFault::NoSuchComponent, 0, "100", ""}},
      {"the component is looked at before the name", "3:Ex=lots", true, 2,
       {TFault::NoSuchComponent, 0, "3", ""}},
      {"an unknown name", "1:Ea=0.8", true, 2, {TFault::UnknownName, 2, "Ea", ""}},
      {"names are case-sensitive", "1:et=0.8", true, 2, {TFault::UnknownName, 2, "et", ""}},
      {"no name", "1:=0.8", true, 2, {TFault::UnknownName, 2, "", ""}},
      {"two values to hold", "1:Et=0.7:0.9", true, 2, {TFault::ValueCount, 5, "0.7:0.9", ""}},
      {"one value for bounds", "1:Et=0.7", false, 2, {TFault::ValueCount, 5, "0.7", ""}},
      {"a held value that is no number",
       "1:Vt=lots", true, 2, {TFault::Number, 5, "lots", NotANumber("lots")}},
      {"an upper bound that is no number",
       "1:Et=0.7:x", false, 2, {TFault::Number, 9, "x", NotANumber("x")}},
      {"an empty lower bound", "1:Et=:1", false, 2, {TFault::Number, 5, "", NotANumber("")}},
      {"a number beyond the double range",
       "1:Et=1e400", true, 2, {TFault::Overflow, 5, "1e400", ""}},
      {"bounds the wrong way round",
       "1:Et=1.1:1.0", false, 2, {TFault::WrongWayRound, 5, "1.1:1.0", ""}},
      {"bounds of one value", "1:Et=1:1", false, 2, {TFault::WrongWayRound, 5, "1:1", ""}},
      {"Et beyond its domain", "1:Et=9", true, 2, {TFault::OutsideDomain, 5, "9", ""}},
      {"b held at first order", "2:b=1", true, 2, {TFault::OutsideDomain, 4, "1", ""}},
      {"bounds reaching below Vt's domain",
       "1:Vt=0:1e10", false, 2, {TFault::OutsideDomain, 5, "0:1e10", ""}},
  };
  for (const TConstraintErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(fittext::ParseConstraint(c.text, c.fixed, c.components, "."), c.expected);
  }
}

// ExpectError leaves out the parameter, which the wording of a domain refusal needs to state the
// right limits. 3.5 lies beyond 3, the highest b accepted above.
TEST(ParseConstraint, NamesTheParameterOutsideItsDomain) {
  const fittext::TParsed<TConstraint> parsed = fittext::ParseConstraint("2:b=3.5", true, 2, ".");
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(parsed.Error().name, TConstrained::Order);
}

// ---- ParseRange, ParseSame ------------------------------------------------------------------

TEST(ParseRange, ReadsTwoNumbersLowFirst) {
  // Unlike a constraint, a range has no component or name, only LO:HI. Spaces around either number
  // are dropped, and a negative low is read as it stands.
  const struct {
    const char* name;
    const char* text;
    double low, high;
  } cases[] = {
      {"whole kelvins", "300:460", 300, 460},
      {"spaces around the numbers", " 300 : 460 ", 300, 460},
      {"a negative low and an exponent", "-10:1e3", -10, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = fittext::ParseRange(c.text, ".");
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed.Value(), std::pair(c.low, c.high));
  }
}

// Both numbers are read before they are compared: "1e400:1" is also the wrong way round, yet the
// overflow is what is told. Equal ends are refused too, since low must be below high.
TEST(ParseRange, Refuses) {
  const struct {
    const char* name;
    const char* text;
    TExpectedError expected;
  } cases[] = {
      {"one number", "300", {TFault::Shape, 0, "300", ""}},
      {"three numbers", "300:400:500", {TFault::Shape, 0, "300:400:500", ""}},
      {"a low that is no number", "low:400", {TFault::Number, 0, "low", NotANumber("low")}},
      {"a high that is no number", "300:x", {TFault::Number, 4, "x", NotANumber("x")}},
      {"no low", ":400", {TFault::Number, 0, "", NotANumber("")}},
      {"a low beyond the double range", "1e400:1", {TFault::Overflow, 0, "1e400", ""}},
      {"the wrong way round", "400:300", {TFault::WrongWayRound, 0, "400:300", ""}},
      {"one temperature", "300:300", {TFault::WrongWayRound, 0, "300:300", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(fittext::ParseRange(c.text, "."), c.expected);
  }
}

// The text must be exactly "b": neither another case nor a leading space is forgiven, and an empty
// text is refused like a wrong name. The refusal quotes the text whole, with its space.
TEST(ParseSame, SharesTheOrderOnly) {
  const fittext::TParsed<TConstrained> shared = fittext::ParseSame("b");
  ASSERT_TRUE(shared.Ok());
  EXPECT_EQ(shared.Value(), TConstrained::Order);
  for (const char* text : {"Et", "B", " b", ""}) {
    SCOPED_TRACE(text);
    ExpectError(fittext::ParseSame(text), {TFault::NotShareable, 0, text, ""});
  }
}

// ---- rates and rated files ------------------------------------------------------------------

TEST(ParseRate, ReadsEitherUnitIntoKelvinPerSecond) {
  const struct {
    const char* name;
    const char* text;
    const char* separator;
    // The same rate twice: converted for the calculation, and as typed for showing it again.
    // "2K/min" gives 2.0 / 60.0 and 2, while for K/s the two are equal.
    double kelvinPerSecond, value;
    const char* unit;
  } cases[] = {
      {"per minute", "2K/min", ".", 2.0 / 60.0, 2, "K/min"},
      // 3.3 × (1/60) is a last digit away from 3.3 / 60, the rate --B=3.3 gives.
      {"per minute as --B reads it", "3.3K/min", ".", kinetics::KelvinPerSecond(3.3), 3.3, "K/min"},
      {"per second", "0.5K/s", ".", 0.5, 0.5, "K/s"},
      {"spaces before the unit", "5  K/min", ".", 5.0 / 60.0, 5, "K/min"},
      {"a comma separator", "0,5K/s", ",", 0.5, 0.5, "K/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fittext::TParsed<fittext::TRate> rate = fittext::ParseRate(c.text, c.separator);
    ASSERT_TRUE(rate.Ok());
    EXPECT_EQ(rate.Value().kelvinPerSecond, c.kelvinPerSecond);
    EXPECT_EQ(rate.Value().value, c.value);
    EXPECT_EQ(rate.Value().unit, c.unit);
  }
}

// Offset 0 and the whole text are expected even when only the number is wrong. The unit must end
// the text, so the space in "5K/min " counts as no unit, whereas spaces before the unit are
// accepted. "K/s" has its unit and fails on the empty number left in front of it.
TEST(ParseRate, RefusesQuotingTheWholeRate) {
  const struct {
    const char* name;
    const char* text;
    TExpectedError expected;
  } cases[] = {
      {"no unit", "5", {TFault::NoUnit, 0, "5", ""}},
      {"another unit", "5K/h", {TFault::NoUnit, 0, "5K/h", ""}},
      {"a space after the unit", "5K/min ", {TFault::NoUnit, 0, "5K/min ", ""}},
      {"a number that is no number", "xK/min", {TFault::Number, 0, "xK/min", NotANumber("x")}},
      {"a unit alone", "K/s", {TFault::Number, 0, "K/s", NotANumber("")}},
      {"zero", "0K/min", {TFault::NotPositive, 0, "0K/min", ""}},
      {"below zero", "-1K/s", {TFault::NotPositive, 0, "-1K/s", ""}},
      {"beyond the double range", "1e400K/min", {TFault::Overflow, 0, "1e400K/min", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(fittext::ParseRate(c.text, "."), c.expected);
  }
}

// Given as the isFile check, so that the cases depend on no file on the disk. Answering no makes
// an '@' part the path from its rate.
bool NoFile(const std::string&) { return false; }
bool AnyFile(const std::string&) { return true; }

// The last '@' counts because folders may contain one too: "x@y/a.txt@2K/min" splits after nine
// bytes, which puts the rate at 10. Splitting judges neither side, so an empty path or an empty
// rate comes back as it is.
TEST(SplitRatedFile, SplitsAtTheLastAtUnlessTheWholeIsAFile) {
  const struct {
    const char* name;
    const char* text;
    bool (*isFile)(const std::string&);
    const char* path;
    // No value means that there was no '@' to split at; an empty string means that an '@' was
    // there with nothing after it.
    std::optional<std::string> rate;
    // Lets a fault inside the rate be placed in the whole text. It is 0 when there is no rate.
    std::size_t rateOffset;
  } cases[] = {
      {"a file alone", "a.txt", NoFile, "a.txt", std::nullopt, 0},
      {"a file and its rate", "a.txt@2K/min", NoFile, "a.txt", "2K/min", 6},
      {"an '@' in the folder", "x@y/a.txt@2K/min", NoFile, "x@y/a.txt", "2K/min", 10},
      {"an existing file with '@' in its name", "a@5K.txt", AnyFile, "a@5K.txt", std::nullopt, 0},
      {"a rate without a file", "@2K/min", NoFile, "", "2K/min", 1},
      {"an empty rate", "a.txt@", NoFile, "a.txt", "", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fittext::TRatedFile split = fittext::SplitRatedFile(c.text, c.isFile);
    EXPECT_EQ(split.path, c.path);
    EXPECT_EQ(split.rate, c.rate);
    EXPECT_EQ(split.rateOffset, c.rateOffset);
  }
}

// Joins SplitRatedFile and ParseRate. A file without a rate is a success with an empty optional,
// not a refusal.
TEST(ParseRatedFile, ReadsTheRateAndPlacesItsFaultInTheWholeText) {
  const fittext::TParsed<fittext::TRatedCurveFile> file =
      fittext::ParseRatedFile("a.txt@2K/min", ".", NoFile);
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.Value().path, "a.txt");
  // The rate is optional, so it must be known to be there before the next check dereferences it.
  ASSERT_TRUE(file.Value().rate);
  EXPECT_EQ(file.Value().rate->kelvinPerSecond, 2.0 / 60.0);

  const fittext::TParsed<fittext::TRatedCurveFile> alone =
      fittext::ParseRatedFile("a.txt", ".", NoFile);
  ASSERT_TRUE(alone.Ok());
  EXPECT_FALSE(alone.Value().rate);

  // ParseRate alone places this fault at 0; the rate's offset in the whole text, 6, has to be
  // added.
  ExpectError(fittext::ParseRatedFile("a.txt@xK/min", ".", NoFile),
              {TFault::Number, 6, "xK/min", NotANumber("x")});
}

// ---- the window's 範囲 cells ------------------------------------------------------------------

TEST(ParseRanges, ReadsEveryEntryOfACell) {
  const struct {
    const char* name;
    const char* text;
    // A string and not a char, because a separator such as "٫" takes more than one byte in UTF-8.
    const char* separator;
    // In the order of the cell's entries. Empty entries add nothing, so a blank cell is a success
    // with no constraints.
    std::vector<TConstraint> expected;
  } cases[] = {
      {"bounds with a dash", "Et 0.9–1.1", ".", {{3, TConstrained::Et, false, 0.9, 1.1}}},
      {"a held value", "Et=0.95", ".", {{3, TConstrained::Et, true, 0.95, 0.95}}},
      {"spaces around '='", " Et = 0.95 ", ".", {{3, TConstrained::Et, true, 0.95, 0.95}}},
      {"a tilde with spaces", "Vt 1e12 ~ 1e14", ".", {{3, TConstrained::Vt, false, 1e12, 1e14}}},
      {"a colon", "b 1.2:1.8", ".", {{3, TConstrained::Order, false, 1.2, 1.8}}},
      {"two dots", "Tm\t300..320", ".", {{3, TConstrained::Tm, false, 300, 320}}},
      {"two dots after a decimal", "Et 0.9..1.1", ".", {{3, TConstrained::Et, false, 0.9, 1.1}}},
      {"two entries by ';'", "Tm=300; Vt 1e8–1e10", ".",
       {{3, TConstrained::Tm, true, 300, 300}, {3, TConstrained::Vt, false, 1e8, 1e10}}},
      {"two entries by ','", "Et=0.9,b=1.5", ".",
       {{3, TConstrained::Et, true, 0.9, 0.9}, {3, TConstrained::Order, true, 1.5, 1.5}}},
      {"the decimal separator given", "Et 0٫9–1٫1", "٫", {{3, TConstrained::Et, false, 0.9, 1.1}}},
      // The separators a keyboard or a Japanese input method types.
      {"a plain hyphen", "Et 1.50-1.60", ".", {{3, TConstrained::Et, false, 1.5, 1.6}}},
      {"a hyphen with spaces", "Et 1.50 - 1.60", ".", {{3, TConstrained::Et, false, 1.5, 1.6}}},
      {"a wave dash", "Et 1.50\u301C1.60", ".", {{3, TConstrained::Et, false, 1.5, 1.6}}},
      {"a fullwidth tilde", "Tm 300 \uFF5E 320", ".", {{3, TConstrained::Tm, false, 300, 320}}},
      // A hyphen that can be a sign or an exponent's sign stays one.
      {"negative numbers by hyphens", "b -1.5--1.2", ".",
       {{3, TConstrained::Order, false, -1.5, -1.2}}},
      {"exponents by hyphens", "Vt 1e-3-2e-2", ".", {{3, TConstrained::Vt, false, 1e-3, 2e-2}}},
      {"a negative high", "b 1 - -2", ".", {{3, TConstrained::Order, false, 1, -2}}},
      {"minus signs around an en dash", "b \u22121.5 \u2013 \u22121.2", ".",
       {{3, TConstrained::Order, false, -1.5, -1.2}}},
      {"a held value with a minus sign", "Et=\u22120.5", ".",
       {{3, TConstrained::Et, true, -0.5, -0.5}}},
      {"a hyphen with the decimal separator given", "Et 0٫9-1٫1", "٫",
       {{3, TConstrained::Et, false, 0.9, 1.1}}},
      {"an empty cell", "", ".", {}},
      {"empty entries and spaces", " ; ;,\u3000", ".", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fittext::TParsed<std::vector<TConstraint>> parsed =
        fittext::ParseRanges(c.text, 3, c.separator);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().part;
    // Must stop the test on a mismatch, or the loop below could index past the end of the
    // constraints read.
    ASSERT_EQ(parsed.Value().size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      ExpectConstraint(parsed.Value()[k], c.expected[k]);
  }
}

// One bad entry refuses the whole cell, even after a good one: "Et=0.9; Vt" gives no constraint
// but a fault at 8. An unknown name is a Shape fault here, where ParseConstraint has UnknownName.
// Entries are parted before numbers are read, so "Et=0,95" becomes "Et=0", which is fine, and
// "95", which is refused at 5.
TEST(ParseRanges, RefusesTheEntryItCannotRead) {
  const struct {
    const char* name;
    const char* text;
    const char* separator;
    TExpectedError expected;
  } cases[] = {
      {"one number without '='", "Et 0.9", ".", {TFault::Shape, 0, "Et 0.9", ""}},
      {"an unknown name", "Ea=1", ".", {TFault::Shape, 0, "Ea=1", ""}},
      {"no space after the name", "Et0.9–1.1", ".", {TFault::Shape, 0, "Et0.9–1.1", ""}},
      {"'=' without a value", "Et=", ".", {TFault::Shape, 0, "Et=", ""}},
      {"two words after '='", "Et=1 2", ".", {TFault::Shape, 0, "Et=1 2", ""}},
      // A hyphen separates two numbers only: no split leaves one on each side here.
      {"a hyphen before a word", "Et 0.9-abc", ".", {TFault::Shape, 0, "Et 0.9-abc", ""}},
      {"three numbers by hyphens", "Et 1-2-3", ".", {TFault::Shape, 0, "Et 1-2-3", ""}},
      {"a hyphen without a high", "Et 0.9-", ".", {TFault::Shape, 0, "Et 0.9-", ""}},
      {"a lone negative number", "b -1.5", ".", {TFault::Shape, 0, "b -1.5", ""}},
      {"a minus sign before no number", "Et \u2212x\u20131", ".",
       {TFault::Number, 3, "\u2212x", NotANumber("\u2212x")}},
      // The entry is quoted without the spaces around it, no-break and ideographic ones too,
      // but only ASCII spaces part a name from its values.
      {"no-break spaces around the entry",
       " \u00A0Et 0.9\u3000", ".", {TFault::Shape, 3, "Et 0.9", ""}},
      {"a no-break space after the name",
       "Et\u00A00.9–1.1", ".", {TFault::Shape, 0, "Et\u00A00.9–1.1", ""}},
      {"the second entry", "Et=0.9; Vt", ".", {TFault::Shape, 8, "Vt", ""}},
      // ',' parts entries whatever the decimal separator.
      {"a comma decimal", "Et=0,95", ",", {TFault::Shape, 5, "95", ""}},
      {"a low that is no number", "Et x–1", ".", {TFault::Number, 3, "x", NotANumber("x")}},
      {"a second separator stays in the high", "Et 0.9–1.1–1.2", ".",
       {TFault::Number, 9, "1.1–1.2", NotANumber("1.1–1.2")}},
      {"a number of the second entry", "Tm=300; Vt 1e8–abc", ".",
       {TFault::Number, 17, "abc", NotANumber("abc")}},
      {"a held value beyond the double range", "Et=1e400", ".", {TFault::Overflow, 3, "1e400", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(fittext::ParseRanges(c.text, 1, c.separator), c.expected);
  }
}

// ---- checks on read constraints ---------------------------------------------------------------

TEST(ValueFault, TellsTheWrongWayRoundBeforeTheDomain) {
  // Every comparison with NaN is false, so a bound of NaN can't count as low below high and has to
  // come out as WrongWayRound.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Order is judged before the domain: 9 to 8 fails both for Et and is told as the wrong way
  // round. At Et's lower end 0.05 a held value is refused, while bounds may start there. Infinity
  // passes the order check and is then caught by the domain.
  const struct {
    const char* name;
    TConstraint constraint;
    // Empty when the constraint has no fault.
    std::optional<TFault> expected;
  } cases[] = {
      {"bounds inside the domain", {1, TConstrained::Et, false, 0.5, 1}, std::nullopt},
      {"held at Et's lower end", {1, TConstrained::Et, true, 0.05, 0.05}, TFault::OutsideDomain},
      {"bounds from Et's lower end", {1, TConstrained::Et, false, 0.05, 1}, std::nullopt},
      {"bounds of one value", {1, TConstrained::Vt, false, 1e9, 1e9}, TFault::WrongWayRound},
      {"reversed and outside", {1, TConstrained::Et, false, 9, 8}, TFault::WrongWayRound},
      {"a NaN bound", {1, TConstrained::Tm, false, kNaN, 400}, TFault::WrongWayRound},
      {"an infinite upper bound",
       {1, TConstrained::Tm, false, 300, HUGE_VAL}, TFault::OutsideDomain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fittext::ValueFault(c.constraint), c.expected);
  }
}

TEST(FindClash, FindsConflictsThenTheSharedOrder) {
  using TKind = fittext::TClash::TKind;
  // The b of component 1 is held at 1.5. heldB2 differs from it with 1.6 and sameB2 agrees with
  // 1.5, which matters only when one b is shared by all components.
  const TConstraint heldB1{1, TConstrained::Order, true, 1.5, 1.5};
  const TConstraint heldB2{2, TConstrained::Order, true, 1.6, 1.6};
  const TConstraint sameB2{2, TConstrained::Order, true, 1.5, 1.5};
  // heldEt and boundEt constrain the same parameter of the same component, which is a conflict
  // whatever their values.
  const TConstraint heldEt{1, TConstrained::Et, true, 0.8, 0.8};
  const TConstraint boundEt{1, TConstrained::Et, false, 0.7, 0.9};
  const struct {
    const char* name;
    // The flag after the list asks for one b for all components.
    kinetics::TConstraints constraints;
    // Whether the model has a general order. Sharing b needs it, even when no b is constrained.
    bool general;
    std::optional<TKind> expected;
  } cases[] = {
      {"nothing", {}, false, std::nullopt},
      {"one b for all agreeing", {{heldB1, sameB2}, true}, true, std::nullopt},
      {"Et held and bounded", {{heldEt, boundEt}, false}, false, TKind::Conflict},
      {"a conflict before the shared order", {{heldEt, boundEt}, true}, false, TKind::Conflict},
      {"one b for all, first order", {{heldEt}, true}, false, TKind::SharedOrderNeedsGeneral},
      {"one b for all, two held bs", {{heldB1, heldB2}, true}, true, TKind::SharedOrderDisagrees},
      {"two held bs, each its own", {{heldB1, heldB2}, false}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fittext::TClash> clash = fittext::FindClash(c.constraints, c.general);
    // Wrapping the kind in an optional lets "no clash" and each kind be compared in one check,
    // without dereferencing an empty clash.
    EXPECT_EQ(clash ? std::optional(clash->kind) : std::nullopt, c.expected);
  }
  // The loop compares only the kind, so the two components named by a disagreement are checked
  // here. They are component numbers, counted from 1, not places in the list.
  const auto disagreeing = fittext::FindClash({{heldB1, heldB2}, true}, true);
  ASSERT_TRUE(disagreeing);
  EXPECT_EQ(disagreeing->first, 1u);
  EXPECT_EQ(disagreeing->second, 2u);
}

// ---- tscscan's words ----------------------------------------------------------------------------

std::string ConstraintWords(const char* option, const std::string& value, bool fixed,
                            std::size_t components) {
  const fittext::TParsed<TConstraint> parsed =
      fittext::ParseConstraint(value, fixed, components, ".");
  // An accepted text gives no words, so a case that should have been refused fails on the
  // comparison instead of asking a success for its error.
  if (parsed.Ok()) return "";
  // The error alone is not enough for the wording: fixed chooses between the VALUE and LO:HI
  // forms, and components gives the upper number in "成分は 1 から 2 です".
  return fittext::ConstraintRefusal(option, value, fixed, components, parsed.Error());
}

// Errors come from the real parsers, so parser and wording are tested together. Constraint and
// range refusals begin with the option and its value, as in "--fix=1:Et=9: ", while rate refusals
// begin with the option alone and quote the rate in the sentence.
TEST(CommandWords, WordEachRefusalAsTscscanDoes) {
  const struct {
    const char* name;
    // Built while the table is set up, before the loop's trace names a case. The range, same and
    // rate rows call Error() directly, so their texts must be ones that the parser refuses.
    std::string words;
    const char* expected;
  } cases[] = {
      {"shape of a held value", ConstraintWords("fix", "Et=0.8", true, 2),
       "--fix=Et=0.8: K:NAME=VALUE の形で指定してください (NAME は Tm, Et, Vt または b)"},
      {"shape of bounds", ConstraintWords("bounds", "1=Et", false, 2),
       "--bounds=1=Et: K:NAME=LO:HI の形で指定してください (NAME は Tm, Et, Vt または b)"},
      {"no count", ConstraintWords("fix", "1:Et=0.8", true, 0),
       "--fix=1:Et=0.8: 成分の番号には --peaks=N または --peak-at が必要です (auto では成分の数が決まっていません)"},
      {"no such component", ConstraintWords("fix", "x:Et=0.8", true, 2),
       "--fix=x:Et=0.8: 成分 x はありません (成分は 1 から 2 です)"},
      {"unknown name", ConstraintWords("fix", "1:Ea=0.8", true, 2),
       "--fix=1:Ea=0.8: パラメータ 'Ea' は使えません (Tm, Et, Vt または b)"},
      {"two values held", ConstraintWords("fix", "1:Et=1:2", true, 2), "--fix=1:Et=1:2: 値は 1 つです"},
      {"one bound", ConstraintWords("bounds", "1:Et=1", false, 2),
       "--bounds=1:Et=1: LO:HI の 2 つの値が必要です"},
      {"no number", ConstraintWords("fix", "1:Vt=lots", true, 2),
       "--fix=1:Vt=lots: 'lots' は浮動小数点数ではありません"},
      {"wrong way round", ConstraintWords("bounds", "1:Et=2:1", false, 2),
       "--bounds=1:Et=2:1: LO は HI より小さくなければなりません"},
      {"outside the domain", ConstraintWords("fix", "1:Et=9", true, 2),
       "--fix=1:Et=9: Et は 0.05 から 5 eV の範囲になければなりません"},
      {"range of one number", fittext::RangeRefusal("300", fittext::ParseRange("300", ".").Error()),
       "--fit-range=300: LO:HI の形で指定してください"},
      {"range no number", fittext::RangeRefusal("a:1", fittext::ParseRange("a:1", ".").Error()),
       "--fit-range=a:1: 'a' は浮動小数点数ではありません"},
      {"range wrong way round",
       fittext::RangeRefusal("2:1", fittext::ParseRange("2:1", ".").Error()),
       "--fit-range=2:1: LO は HI より小さくなければなりません"},
      {"same of Et",
       fittext::SameRefusal(fittext::ParseSame("Et").Error()), "--same の値 'Et' は使えません (b)"},
      {"rate without unit", fittext::RateRefusal("fit", fittext::ParseRate("5", ".").Error()),
       "--fit: 温度上昇率 '5' には単位 K/min または K/s が必要です (例: 2K/min)"},
      {"rate no number", fittext::RateRefusal("analyze", fittext::ParseRate("xK/s", ".").Error()),
       "--analyze: 温度上昇率 'xK/s' の数値を読めません: 'x' は浮動小数点数ではありません"},
      {"rate zero", fittext::RateRefusal("fit", fittext::ParseRate("0K/min", ".").Error()),
       "--fit: 温度上昇率 '0K/min' は 0 より大きい有限の数でなければなりません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.words, c.expected);
  }
}

// The clashes are written by hand instead of found by FindClash, so this checks the words alone.
TEST(CommandWords, WordEachClash) {
  using TKind = kinetics::TConstraintConflict::TKind;
  const struct {
    const char* name;
    // Only the fields that the kind uses matter: a Conflict is worded from its inner conflict, and
    // a disagreement from the two component numbers at the end, here 1 and 3. The others stay
    // empty or 0.
    fittext::TClash clash;
    const char* expected;
  } cases[] = {
      {"b without general order",
       {fittext::TClash::TKind::Conflict, {TKind::OrderNeedsGeneral, 2, TConstrained::Order}, 0, 0},
       "成分 2 の b の制約には --model=general が必要です"},
      {"twice", {fittext::TClash::TKind::Conflict, {TKind::Twice, 1, TConstrained::Et}, 0, 0},
       "成分 1 の Et に 2 つの制約 (--fix, --bounds) があります: 1 つにしてください"},
      {"Tm with Vt",
       {fittext::TClash::TKind::Conflict, {TKind::TmWithVt, 1, TConstrained::Vt}, 0, 0},
       "成分 1 の Tm と Vt の制約は同時に指定できません: 2 つで Et が決まります (Et を固定してください)"},
      {"one b without general order", {fittext::TClash::TKind::SharedOrderNeedsGeneral, {}, 0, 0},
       "--same=b には --model=general が必要です"},
      {"one b disagreeing", {fittext::TClash::TKind::SharedOrderDisagrees, {}, 1, 3},
       "--same=b では成分 1 と成分 3 の b の制約が食い違います"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fittext::ClashRefusal(c.clash), c.expected);
  }
}

// A number too large for a double, such as 1e400, is raised as an exception instead of being
// worded like the other refusals. RaiseOverflow returns quietly for another fault, shown here with
// the Shape fault of "1", so it can be called before the wording is chosen.
TEST(CommandWords, AnOverflowTravelsAsTheConversionsException) {
  const fittext::TError overflow = fittext::ParseRange("1e400:1", ".").Error();
  EXPECT_THROW(fittext::RaiseOverflow(overflow), rtl::EOverflow);
  EXPECT_NO_THROW(fittext::RaiseOverflow(fittext::ParseRange("1", ".").Error()));
}

}  // namespace
