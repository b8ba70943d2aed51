// tscscan --tstop past the last trap: the steps whose peak is a billionth of the series' first
// are printed without one, as the library's series has them.
#include <string>

#include <gtest/gtest.h>

#include "kinetics/traps.h"
#include "rtl/convert.h"
#include "support/run_tscscan.h"

namespace {

// Three first-order levels cleaned past the last one's peak (443.8 K): at 500 and 520 K what is
// left peaks at 4e-29 and 8e-67 A against the first step's 7e-13 A.
TEST(Tscscan, ThermalCleaningPastTheLastTrap) {
  rtl::SetDecimalSeparator(".");
  const TTscscanRun r = RunTscscan(
      "--trap=0.6,1e9,1e13 --trap=0.85,1e9,2e13 --trap=1.2,1e11,1e13 --To=200 --Te=550 "
      "--tstop=460:520:20");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const kinetics::TTrapSet three({0, 0, 0, 200, 550, 2, 1}, {{0.6, 1e9, 1e13, {}},
                                                             {0.85, 1e9, 2e13, {}},
                                                             {1.2, 1e11, 1e13, {}}});
  kinetics::TCleaningSeries series(three);
  std::string expected = "Tstop\tTm\tIm\tE_rise\n";
  for (const double Tstop : {460.0, 480.0, 500.0, 520.0}) {
    SCOPED_TRACE(Tstop);
    const kinetics::TFirstPeak peak = series.Step(Tstop).peak;
    ASSERT_EQ(peak.Tm.has_value(), Tstop < 500);
    // The step on its own still finds the remains' maximum.
    ASSERT_TRUE(kinetics::CleaningStep(three, Tstop).peak.Tm);
    expected += rtl::FloatToStr(Tstop) + "\t" +
                (peak.Tm ? rtl::FloatToStr(*peak.Tm) + "\t" + rtl::FloatToStr(*peak.Im) + "\t" +
                               rtl::FloatToStr(*peak.ERise)
                         : std::string("-\t-\t-")) +
                "\n";
  }
  EXPECT_EQ(r.out, expected);
}

}  // namespace
