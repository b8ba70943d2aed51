// The TSC scan: the rows of the default scan to the last shown digit, the row count and peak
// rules, and the faults with the rows delivered before them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/tsc.h"

namespace {

using tsc::TTscParams;
using tsc::TTscRow;

// The values are positional: the fourth and fifth are To = 200 and Te = 400, so the default scan
// has 400 - 200 + 1 = 201 rows. Reordering the struct's members would silently change every test
// here.
constexpr TTscParams kDefaults{0.8, 1e8, 1e13, 200, 400, 2, 1};

// Works on a copy of the defaults, so a case names only the inputs it changes and no test can
// affect another.
TTscParams With(std::function<void(TTscParams&)> change) {
  TTscParams p = kDefaults;
  change(p);
  return p;
}

// Everything a scan tells the outside world: its rows, its overflow reports, and how it ended.
struct Outcome {
  std::vector<TTscRow> rows;
  int overflowReports = 0;
  // Stays -1 when no row was ever delivered, which keeps that apart from a first row that came
  // with 0 reports.
  int reportsBeforeFirstRow = -1;
  std::string failure;  // the exception's message; empty when the scan ran to its end
};

// Runs the scan to its end or to its fault. The outcome lives outside the try block, so rows and
// reports gathered before an exception survive it. Only rtl::Exception is turned into text;
// another type would leave this function and fail the test.
Outcome RunScan(const TTscParams& params) {
  Outcome out;
  tsc::TTscScanOptions options;
  options.onReport = [&](const std::string& message) {
    EXPECT_EQ(message, "exp: OVERFLOW error");
    ++out.overflowReports;
  };
  try {
    const bool ended = tsc::RunTscScan(
        params,
        [&](const TTscRow& row) {
          // Must come before the push_back: after it the list is no longer empty and the count
          // would never be taken.
          if (out.rows.empty()) out.reportsBeforeFirstRow = out.overflowReports;
          out.rows.push_back(row);
        },
        options);
    // No cancel callback is set, so a scan that returns at all must report that it ran to its end.
    // After a fault this line is skipped.
    EXPECT_TRUE(ended);
  } catch (const rtl::Exception& e) {
    out.failure = e.Message();
  }
  return out;
}

// Compares currents as the text a user would see, 15 significant digits, so a difference beyond
// the last shown digit does not fail a test.
std::string Text(double value) { return rtl::FloatToStr(value); }

TEST(Scan, DefaultInputsGiveTheKnownRows) {
  // The expected texts below are written with a point, so the separator is fixed before any number
  // is formatted.
  rtl::SetDecimalSeparator(".");
  const Outcome out = RunScan(kDefaults);
  ASSERT_EQ(out.failure, "");
  // An ASSERT, because the lines below index up to row 200 and must not run on a shorter list.
  ASSERT_EQ(out.rows.size(), 201u);
  EXPECT_EQ(out.overflowReports, 0);
  for (std::size_t j = 0; j < out.rows.size(); ++j)
    EXPECT_EQ(out.rows[j].T, 200.0 + static_cast<double>(j));

  EXPECT_EQ(Text(out.rows[0].I), "1.09585698879899E-20");
  EXPECT_EQ(Text(out.rows[1].I), "1.38062842369818E-20");
  // Evaluated wholly in doubles this row would read ...685: it shows the extended intermediates.
  EXPECT_EQ(Text(out.rows[2].I), "1.73542736919686E-20");
  EXPECT_EQ(Text(out.rows[176].I), "1.38029179429915E-11");  // T = 376
  EXPECT_EQ(Text(out.rows[178].I), "1.38459830107973E-11");  // T = 378
  EXPECT_EQ(Text(out.rows[200].I), "1.69512725827282E-12");
  // Row j has T = 200 + j, so the maximum sits at j = 177, T = 377. Its neighbours, 1.38029E-11
  // and 1.38459E-11, are both below 1.38579E-11, and from here on each row must repeat that peak
  // unchanged.
  for (std::size_t j = 177; j < out.rows.size(); ++j) {
    SCOPED_TRACE(out.rows[j].T);
    EXPECT_EQ(Text(out.rows[j].Ipk), "1.38579771719641E-11");
    EXPECT_EQ(out.rows[j].Tpk, 377);
  }
  // Before the maximum the peak follows the rising current row by row.
  EXPECT_EQ(out.rows[176].Ipk, out.rows[176].I);
  EXPECT_EQ(out.rows[176].Tpk, 376);
}

// Rows start at To and step by one kelvin while T does not exceed Te: from 0.5 to 3 that gives
// 0.5, 1.5 and 2.5, as 3.5 is past the end. The temperatures used are exact in binary, so plain
// equality is enough.
TEST(Scan, RowCountFollowsTheTemperatureRange) {
  struct Case {
    const char* name;
    double To, Te;
    std::vector<double> temperatures;
  } const cases[] = {
      {"start equals end: one row", 300, 300, {300}},
      {"half a kelvin: one row", 200, 200.5, {200}},
      {"fractional start", 0.5, 3, {0.5, 1.5, 2.5}},
      {"start above end: no rows", 400, 200, {}},
      {"negative span ending below zero", -5.5, -2.5, {-5.5, -4.5, -3.5, -2.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = RunScan(With([&](TTscParams& p) {
      p.To = c.To;
      p.Te = c.Te;
    }));
    EXPECT_EQ(out.failure, "");
    std::vector<double> temperatures;
    for (const TTscRow& row : out.rows) temperatures.push_back(row.T);
    EXPECT_EQ(temperatures, c.temperatures);
    // The count computed without scanning must match the rows really delivered. The limit of 1000
    // is far above every case, so it does not cut in.
    EXPECT_EQ(tsc::RowCount(With([&](TTscParams& p) {
                              p.To = c.To;
                              p.Te = c.Te;
                            }),
                            1000),
              c.temperatures.size());
  }
}

// A result of limit + 1 means "more than the limit": 1 to 1e15 with a limit of 1000 gives 1001.
// Ranges that the scan refuses, and NaN ends, count as 0.
TEST(Scan, RowCountStopsOneAfterTheLimitAndCountsNoneWhereTheScanFaultsFirst) {
  const double big = tsc::kMaxTemperatureMagnitude;
  const double nan = std::nan("");
  struct Case {
    const char* name;
    double To, Te;
    std::uint64_t limit, rows;
  } const cases[] = {
      {"exactly the limit", 1, 1000000, 1000000, 1000000},
      {"one row past the limit", 1, 1000001, 1000000, 1000001},
      {"far past the limit counts as one past it", 1, 1e15, 1000, 1001},
      {"end at 2^53 is refused by the scan", 1, big, 1000, 0},
      {"start at -2^53 is refused by the scan", -big, 0, 1000, 0},
      {"NaN start", nan, 400, 1000, 0},
      {"NaN end", 200, nan, 1000, 0},
      {"just below 2^53", big - 3, big - 1, 1000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tsc::RowCount(With([&](TTscParams& p) {
                              p.To = c.To;
                              p.Te = c.Te;
                            }),
                            c.limit),
              c.rows);
  }
}

// Both scans, for the tests that must hold for each.
using ScanFunction = bool (*)(const TTscParams&, const tsc::TTscRowEvent&,
                              const tsc::TTscScanOptions&);
// The two scans share one signature, so a test can loop over both; the name goes into the failure
// trace.
const struct {
  const char* name;
  ScanFunction scan;
} kScans[] = {{"fast", &tsc::RunTscScan}, {"literal", &tsc::RunTscScanLiteral}};

TEST(Scan, CancelStopsBetweenRowsAndInsideARowRunPassByPass) {
  // A negative energy and a falling rate: every pass reports an overflow, so every row runs pass
  // by pass in both scans.
  const TTscParams passByPass = With([](TTscParams& p) {
    p.Et = -0.8;
    p.B = -2;
    p.To = 1;
    p.Te = 300;
  });
  struct Case {
    const char* name;
    TTscParams params;
    std::size_t cancelAfterRows;  // asked for cancel once this many rows are delivered
    int cancelAtCheckOfTheRow;    // and at this check since the last row (1: between rows)
  } const cases[] = {
      {"between rows", kDefaults, 57, 1},
      {"before the first row", kDefaults, 0, 1},
      {"inside a slow row", passByPass, 120, 30},
  };
  for (const auto& s : kScans) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + ": " + c.name);
      // The uncancelled run comes first, while the options hold no cancel callback, and serves as
      // the reference for the rows and the report count.
      Outcome full;
      tsc::TTscScanOptions options;
      options.onReport = [&](const std::string&) { ++full.overflowReports; };
      s.scan(
          c.params, [&](const TTscRow& row) { full.rows.push_back(row); }, options);

      std::vector<TTscRow> rows;
      int reports = 0;
      int checksSinceRow = 0;
      options.onReport = [&](const std::string&) { ++reports; };
      options.cancelRequested = [&] {
        // The order of the two conditions matters: checks are counted only once enough rows have
        // arrived. With 120 rows and check 30, the first check after row 120 falls between rows
        // and the 30th falls inside the row for T = 121.
        return rows.size() >= c.cancelAfterRows && ++checksSinceRow >= c.cancelAtCheckOfTheRow;
      };
      const bool ended = s.scan(
          c.params,
          [&](const TTscRow& row) {
            rows.push_back(row);
            // Restarts the count with each row, so that check 1 is the one right after a delivery.
            checksSinceRow = 0;
          },
          options);
      EXPECT_FALSE(ended);
      // Also guards the comparison below, which indexes both lists. That comparison is bitwise, so
      // even a 0 and a -0 would count as different.
      ASSERT_EQ(rows.size(), c.cancelAfterRows);  // the row in progress is not delivered
      for (std::size_t j = 0; j < rows.size(); ++j)
        EXPECT_EQ(std::memcmp(&rows[j], &full.rows[j], sizeof(TTscRow)), 0) << "row " << j;
      // Stopped part way through the row: only some of its passes have reported.
      if (c.cancelAtCheckOfTheRow > 1) {
        EXPECT_GT(reports, 0);
        EXPECT_LT(reports, full.overflowReports);
      }
    }
  }
}

// An exception from the report callback must pass through the scan with its type intact. At T = -2
// the first overflow is reported before the row is complete, so no row may be delivered.
TEST(Scan, ThrowingReportEndsTheScan) {
  for (const auto& s : kScans) {
    SCOPED_TRACE(s.name);
    tsc::TTscScanOptions options;
    options.onReport = [](const std::string&) { throw rtl::EAbort(); };
    std::size_t rows = 0;
    EXPECT_THROW(s.scan(
                     With([](TTscParams& p) {
                       p.To = -2;
                       p.Te = 2;
                     }),
                     [&](const TTscRow&) { ++rows; }, options),
                 rtl::EAbort);
    EXPECT_EQ(rows, 0u);
  }
}

// With a single row there is nothing to compare against, so the peak columns must come from the
// row itself.
TEST(Scan, OneRowIsItsOwnPeak) {
  const Outcome out = RunScan(With([](TTscParams& p) { p.To = p.Te = 350; }));
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].Ipk, out.rows[0].I);
  EXPECT_EQ(out.rows[0].Tpk, 350);
  EXPECT_GT(out.rows[0].I, 0);
}

TEST(Scan, FirstRowSetsThePeakAndEqualCurrentsKeepTheEarlierOne) {
  // Vt = 0 makes every current exactly 0: the peak stays at the first row.
  const Outcome zero = RunScan(With([](TTscParams& p) { p.Vt = 0; }));
  ASSERT_EQ(zero.rows.size(), 201u);
  for (const TTscRow& row : zero.rows) {
    EXPECT_EQ(row.I, 0);
    // Only a strictly greater current may move the peak. If equal ones did, the second row would
    // already show 201.
    EXPECT_EQ(row.Tpk, 200);
  }
  // Negative trap counts give negative currents that grow in magnitude: the first row stays the
  // peak.
  const Outcome negative = RunScan(With([](TTscParams& p) {
    p.Nt = -1e13;
    p.Te = 210;
  }));
  ASSERT_EQ(negative.rows.size(), 11u);
  EXPECT_LT(negative.rows[0].I, 0);
  EXPECT_EQ(negative.rows.back().Ipk, negative.rows[0].I);
  EXPECT_EQ(negative.rows.back().Tpk, 200);
}

// Two kinds of overflow are told apart here: one inside an exponential is reported and the scan
// goes on, while one in storing a result ends it, like a division by zero or an invalid operation.
// Each case therefore checks the rows, the reports and the final message together.
TEST(Scan, FaultsEndTheScanAfterTheRowsBeforeThem) {
  const std::string zeroDivide = "0 による浮動小数点数除算";
  const std::string invalid = "不正な浮動小数点数演算命令";
  const std::string overflow = "浮動小数点数のオーバーフロー";
  struct Case {
    const char* name;
    TTscParams params;
    std::size_t rows;
    int reports;
    std::string failure;
  } const cases[] = {
      {"zero heating rate divides by zero", With([](TTscParams& p) { p.B = 0; }), 0, 0, zeroDivide},
      {"zero heating rate and frequency is invalid", With([](TTscParams& p) {
         // With Vt = 0 as well the quotient is 0 / 0, an invalid operation, where a non-zero Vt
         // over 0 is a division by zero.
         p.B = 0;
         p.Vt = 0;
       }),
       0, 0, invalid},
      {"start at zero kelvin divides by zero", With([](TTscParams& p) { p.To = 0; }), 0, 0,
       zeroDivide},
      {"start at minus one divides by zero at T + 1", With([](TTscParams& p) { p.To = -1; }), 0, 1,
       zeroDivide},
      {"zero energy at zero kelvin is 0 / 0", With([](TTscParams& p) {
         p.To = 0;
         p.Et = 0;
       }),
       0, 0, invalid},
      {"scan crossing zero faults at the row T = 0", With([](TTscParams& p) {
         p.Et = 0;
         p.To = -3;
         p.Te = 2;
       }),
       2, 0, invalid},
      {"exponent beyond the double range overflows at its store", With([](TTscParams& p) {
         // The ratio is 1e300 / 1e-300 = 1e600. That fits an extended value, whose range ends near
         // 1e4932, but not a double, which ends near 1.8e308, so the fault comes only when the
         // result is stored.
         p.Vt = 1e300;
         p.B = 1e-300;
       }),
       0, 0, overflow},
      {"current prefactor beyond the double range", With([](TTscParams& p) { p.Nt = 1e305; }), 0, 0,
       overflow},
      {"infinite exponentials times a zero width are invalid",
       With([](TTscParams& p) { p.To = p.Te = -2; }), 0, 2, invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = RunScan(c.params);
    EXPECT_EQ(out.rows.size(), c.rows);
    EXPECT_EQ(out.overflowReports, c.reports);
    EXPECT_EQ(out.failure, c.failure);
  }
}

// Starts at the same T = -2 as the last fault case above, but Te = 2 leaves a width other than
// zero, so the infinite exponentials give an infinite S instead of an invalid operation and the
// row is delivered.
TEST(Scan, NegativeStartReportsOverflowsThenDividesByZero) {
  const Outcome out = RunScan(With([](TTscParams& p) {
    p.To = -2;
    p.Te = 2;
  }));
  // Row T = -2: both exponentials overflow (two reports), S becomes +∞ and the current exp(-∞) = 0.
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.reportsBeforeFirstRow, 2);
  EXPECT_EQ(out.rows[0].T, -2);
  EXPECT_EQ(out.rows[0].I, 0);
  EXPECT_EQ(out.rows[0].Ipk, 0);
  EXPECT_EQ(out.rows[0].Tpk, -2);
  // Row T = -1: its first exponential overflows once more, then (T + 1) × k = 0 divides by zero.
  EXPECT_EQ(out.overflowReports, 3);
  EXPECT_EQ(out.failure, "0 による浮動小数点数除算");
}

TEST(Scan, ThrowingCallbackEndsTheScan) {
  int calls = 0;
  EXPECT_THROW(tsc::RunTscScan(kDefaults,
                               [&](const TTscRow&) {
                                 // Throws while the third row is being delivered; a final count of
                                 // 3 shows that no row follows the exception.
                                 if (++calls == 3) throw rtl::EAbort();
                               }),
               rtl::EAbort);
  EXPECT_EQ(calls, 3);
}

// From 2^53 on, adding 1 to a double can round back to the same value, so a scan could step
// forever. Such ranges are refused before the first row, even when start and end are equal. A
// start above the end needs no step, so 1e300 down to 0 is an empty scan and no fault.
TEST(Scan, TemperaturesThatOneKelvinCannotAdvanceAreRefused) {
  const double big = tsc::kMaxTemperatureMagnitude;
  struct Case {
    const char* name;
    double To, Te;
    bool refused;
  } const cases[] = {
      {"end at 2^53", 1, big, true},
      {"end far beyond", 1, 1e300, true},
      {"start at -2^53", -big, 0, true},
      {"both at 2^53", big, big, true},
      {"just below 2^53 runs", big - 2, big - 1, false},
      {"start above end is no scan at all", 1e300, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = RunScan(With([&](TTscParams& p) {
      p.To = c.To;
      p.Te = c.Te;
    }));
    if (c.refused) {
      EXPECT_TRUE(out.rows.empty());
      // Compared with the exception's own message, so that the wording itself is pinned in one
      // place, after the loop.
      EXPECT_EQ(out.failure, tsc::ETemperatureRange().Message());
    } else {
      EXPECT_EQ(out.failure, "");
    }
  }
  EXPECT_EQ(tsc::ETemperatureRange().Message(),
            "測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)");
}

}  // namespace
