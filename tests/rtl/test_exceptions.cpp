// The exception messages the user reads and the rule that ends a shown message with ".".
#include <gtest/gtest.h>

#include "rtl/exceptions.h"

namespace {

TEST(Exceptions, MessagesAreTheUsersTexts) {
  EXPECT_EQ(rtl::EOverflow().Message(), "浮動小数点数のオーバーフロー");
  EXPECT_EQ(rtl::EZeroDivide().Message(), "0 による浮動小数点数除算");
  EXPECT_EQ(rtl::EInvalidOp().Message(), "不正な浮動小数点数演算命令");
  EXPECT_EQ(rtl::EConvertError("x").Message(), "x");
  // what() returns a C string, so EXPECT_STREQ compares its text; EXPECT_EQ against a literal
  // would compare pointers.
  EXPECT_STREQ(rtl::EZeroDivide().what(), "0 による浮動小数点数除算");
}

// The last character decides: '/' (0x2F) comes just after '.' (0x2E) and gains a period, while ')'
// (0x29) and '!' (0x21) come before it and gain none. The Japanese and four-byte endings finish in
// bytes of 0x80 or more, which a signed char comparison would wrongly sort before the period.
TEST(Exceptions, DisplayAppendsAPeriodAfterCharactersSortingAfterIt) {
  struct Case {
    const char* name;
    const char* message;
    const char* shown;
  } const cases[] = {
      {"japanese ending", "'abc' は浮動小数点数ではありません",
       "'abc' は浮動小数点数ではありません."},
      {"ascii letter", "exp: OVERFLOW error", "exp: OVERFLOW error."},
      {"digit", "code 7", "code 7."},
      {"already a period", "done.", "done."},
      {"exclamation sorts before", "stop!", "stop!"},
      {"closing parenthesis sorts before", "(note)", "(note)"},
      {"slash sorts after", "a/", "a/."},
      {"empty stays empty", "", ""},
      {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80."},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::DisplayMessage(c.message), c.shown);
  }
}

}  // namespace
