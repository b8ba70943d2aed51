// Checked extended arithmetic and the exponential with its limits.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/exceptions.h"
#include "rtl/extended.h"

namespace {

using rtl::TExtended;
constexpr TExtended kInf = std::numeric_limits<TExtended>::infinity();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

TEST(CheckedArithmetic, FaultsWhereTheFloatingPointUnitWould) {
  EXPECT_THROW(rtl::Div(1, 0), rtl::EZeroDivide);
  EXPECT_THROW(rtl::Div(-1e-300L, 0), rtl::EZeroDivide);
  EXPECT_THROW(rtl::Div(0, 0), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Div(kInf, kInf), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Add(kInf, -kInf), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Sub(kInf, kInf), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Mul(0, kInf), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Mul(-kInf, 0), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Mul(1e3000L, 1e3000L), rtl::EOverflow);
  EXPECT_THROW(rtl::LessEqual(std::nanl(""), 1), rtl::EInvalidOp);
  EXPECT_THROW(rtl::Greater(1, std::nanl("")), rtl::EInvalidOp);
}

TEST(CheckedArithmetic, InfinitiesAndTinyValuesPassQuietly) {
  EXPECT_EQ(rtl::Add(kInf, kInf), kInf);
  EXPECT_EQ(rtl::Sub(kInf, -kInf), kInf);
  EXPECT_EQ(rtl::Mul(kInf, -2), -kInf);
  EXPECT_EQ(rtl::Div(kInf, 0), kInf);
  EXPECT_EQ(rtl::Div(1, kInf), 0);
  EXPECT_EQ(rtl::Mul(1e-3000L, 1e-3000L), 0);  // underflow never faults
  EXPECT_EQ(rtl::Store(1e-400L), 0);           // neither does a store below the double range
  EXPECT_GT(rtl::Store(3e-320L), 0);           // denormals are kept
}

TEST(CheckedArithmetic, StoreOverflowsOnlyWhenTheRoundedValueLeavesTheDoubleRange) {
  // Just above the largest double but closer to it than to 2^1024: rounds down, no fault.
  EXPECT_EQ(rtl::Store(static_cast<TExtended>(kDoubleMax) * (1 + 1e-17L)), kDoubleMax);
  EXPECT_THROW(rtl::Store(static_cast<TExtended>(kDoubleMax) * 2), rtl::EOverflow);
  EXPECT_THROW(rtl::Store(-1e400L), rtl::EOverflow);
  // An infinity stored stays an infinity: the overflow happened (and was reported) elsewhere.
  EXPECT_EQ(rtl::Store(kInf), std::numeric_limits<double>::infinity());
  // Rounding to nearest: 1 + 2^-53 is a tie and goes to even.
  EXPECT_EQ(rtl::Store(1 + std::ldexp(1.0L, -53)), 1.0);
}

class ExpLimits : public ::testing::Test {
protected:
  TExtended Exp(double x) { return rtl::Exp(x, report_); }
  std::vector<std::string> reports_;
  const rtl::TExpOverflowReport report_ = [this](const std::string& m) { reports_.push_back(m); };
};

TEST_F(ExpLimits, BelowTheLowerLimitIsZeroSilently) {
  EXPECT_EQ(Exp(-708.39599609375), 0);
  EXPECT_EQ(Exp(-1e300), 0);
  EXPECT_EQ(Exp(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_GT(Exp(std::nextafter(-708.39599609375, 0.0)), 0);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ExpLimits, AtTheUpperLimitReportsAndGivesInfinity) {
  EXPECT_EQ(Exp(709.7822265625), kInf);
  EXPECT_EQ(Exp(std::numeric_limits<double>::infinity()), kInf);
  EXPECT_EQ(reports_, (std::vector<std::string>{"exp: OVERFLOW error", "exp: OVERFLOW error"}));
  // Just below the limit the ordinary value, still inside the double range.
  const TExtended below = Exp(std::nextafter(709.7822265625, 0.0));
  EXPECT_LT(below, static_cast<TExtended>(kDoubleMax));
  EXPECT_GT(below, 1e308L);
  EXPECT_EQ(reports_.size(), 2u);
}

TEST_F(ExpLimits, AThrowingReportLeavesExp) {
  const rtl::TExpOverflowReport abort = [](const std::string&) { throw rtl::EAbort(); };
  EXPECT_THROW(rtl::Exp(710, abort), rtl::EAbort);
  EXPECT_EQ(rtl::Exp(710, {}), kInf);  // no report at all
}

TEST_F(ExpLimits, OrdinaryValuesAreCorrectToDoublePrecision) {
  EXPECT_EQ(Exp(0), 1);
  EXPECT_EQ(static_cast<double>(Exp(1)), std::exp(1.0));
  EXPECT_EQ(static_cast<double>(Exp(-46.3)), std::exp(-46.3));
}

}  // namespace
