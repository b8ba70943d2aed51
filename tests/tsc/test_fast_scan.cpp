// The fast scan against the pass-by-pass scan: the sum jump against single steps, chosen paths,
// and thousands of generated inputs compared bit for bit, reports and faults included.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/scan_internal.h"
#include "tsc/tsc.h"

namespace {

using rtl::TExtended;
using tsc::TTscParams;
using tsc::TTscRow;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// ---------------------------------------------------------------------------------------------
// The sum jump

// n single steps S ← Store(Add(c, S)), the way the inner passes take them.
tsc::detail::TSumSteps StepByStep(TExtended c, double S, std::uint64_t n) {
  tsc::detail::TSumSteps out;
  try {
    for (std::uint64_t i = 0; i < n; ++i) S = rtl::Store(rtl::Add(c, S));
  } catch (const rtl::Exception&) {
    out.raises = true;
  }
  out.S = S;
  return out;
}

void ExpectSameSum(TExtended c, double S, std::uint64_t n) {
  const auto fast = tsc::detail::AdvanceSum(c, S, n);
  const auto slow = StepByStep(c, S, n);
  EXPECT_EQ(fast.raises, slow.raises) << "c=" << static_cast<double>(c) << " S=" << S << " n=" << n;
  EXPECT_EQ(Bits(fast.S), Bits(slow.S)) << std::hexfloat << "c=" << c << " S=" << S << " n=" << n
                                        << ": " << fast.S << " vs " << slow.S;
}

// The double unit of S and the extended unit below it.
TExtended DoubleUnit(double S) {
  return std::ldexp(TExtended{1}, std::max(std::ilogb(S) - 52, -1074));
}
TExtended ExtendedUnit(double S) { return std::ldexp(TExtended{1}, std::ilogb(S) - 63); }

TEST(SumJump, MatchesSingleStepsOnConstructedCases) {
  const double S = 1.5;  // binade [1, 2)
  const TExtended u = DoubleUnit(S);
  const TExtended g = ExtendedUnit(S);
  const double odd = 1.0 + static_cast<double>(3 * u);  // an odd unit count
  struct Case {
    const char* name;
    TExtended c;
    double S;
    std::uint64_t n;
    std::uint64_t maxLiteral;  // single steps the jump may take at most
  } const cases[] = {
      {"increment of whole units", 5 * u, S, 100000, 0},
      {"increment just above half a unit rounds up", 7 * u + u / 2 + g, S, 100000, 0},
      {"increment just below half a unit rounds down", 7 * u + u / 2 - g, S, 100000, 0},
      {"tie from an even count, even q", 6 * u + u / 2, S, 100000, 0},
      {"tie from an even count, odd q", 7 * u + u / 2, S, 100000, 0},
      {"tie from an odd count, even q", 6 * u + u / 2, odd, 100000, 0},
      {"tie from an odd count, odd q", 7 * u + u / 2, odd, 100000, 0},
      {"double rounding: extended rounds up onto the tie", 7 * u + u / 2 - g / 4, odd, 100000, 0},
      {"double rounding: extended tie to even lands on the double tie", 7 * u + u / 2 - g / 2, odd,
       1000, 0},
      {"extended tie rounding away from the double tie", 7 * u + u / 2 - 3 * g / 2, odd, 1000, 0},
      {"below half a unit: fixed point at once", u / 2 - g, S, 1000000, 0},
      {"exactly half a unit from an even count stays", u / 2, S, 1000000, 0},
      {"exactly half a unit from an odd count moves once", u / 2, odd, 1000000, 0},
      {"zero increment", 0, S, 1000000, 0},
      {"crossing many binades from 1", 0.3L, 1.0, 5000000, 200},
      {"from zero", 0.3L, 0.0, 5000000, 200},
      {"increment far above S", 1e30L, 1e-30, 1000000, 200},
      {"denormal sum", 3 * TExtended{kDenormMin} + TExtended{kDenormMin} / 2, 0.0, 1000000, 200},
      {"denormal into normal", 1e-312L, 1e-310, 1000000, 200},
      {"increment below the denormal unit", TExtended{kDenormMin} / 3, 0.0, 1000, 2},
      {"overflow on the way", 1e300L, 1e306, 1000000, 2000},
      {"overflow at the first step", 1e308L, kMax, 10, 1},
      {"infinite sum stays", 1e10L, kInf, 1000000, 1},
      {"infinite increment", std::numeric_limits<TExtended>::infinity(), 1.0, 10, 2},
      {"∞ − ∞ raises", -std::numeric_limits<TExtended>::infinity(), kInf, 10, 1},
      {"NaN increment", std::numeric_limits<TExtended>::quiet_NaN(), 1.0, 10, 2},
      {"negative increment and sum mirror the positive ones", -0.3L, -1.0, 5000000, 200},
      {"negative zero plus negative zero", -TExtended{0}, -0.0, 10, 1},
      {"positive increment draining a negative sum", 0.25L, -100.0, 300, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameSum(c.c, c.S, c.n);
    EXPECT_LE(tsc::detail::AdvanceSum(c.c, c.S, c.n).literal, c.maxLiteral);
  }
}

TEST(SumJump, MatchesSingleStepsOnGeneratedCases) {
  std::mt19937_64 random(20240611);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(random() >> 11) * 0x1p-53;
  };
  for (int i = 0; i < 3000; ++i) {
    double S = std::ldexp(uniform(1, 2), static_cast<int>(uniform(-1074, 1024)));  // denormals too
    const TExtended u = DoubleUnit(S);
    const TExtended g = ExtendedUnit(S);
    TExtended c = 0;
    switch (i % 4) {
      case 0:  // any size relative to S
        c = std::ldexp(static_cast<TExtended>(S) * uniform(1, 2), static_cast<int>(uniform(-70, 8)));
        break;
      case 1:  // a few units plus a tie or a near tie, on both grids
        c = static_cast<TExtended>(random() % 9) * u + u / 2 +
            static_cast<TExtended>(static_cast<int>(random() % 5) - 2) * g / 2;
        break;
      case 2:  // many units with arbitrary extended bits below
        c = std::ldexp(static_cast<TExtended>(random() | 1),
                       std::ilogb(S) - 63 - static_cast<int>(random() % 30));
        break;
      default: {  // q units and a remainder, from a unit count a few steps below the binade's top
        const std::uint64_t q = random() % 1000;
        const TExtended rho = static_cast<TExtended>(random() % 2048) * g;
        const auto top = static_cast<std::uint64_t>(std::ldexp(TExtended{1}, std::ilogb(S) + 1) / u);
        const std::uint64_t below = (q + 1) * (random() % 6) + random() % 3;
        if (top > below + q + top / 2)
          S = static_cast<double>(static_cast<TExtended>(top - below - q) * u);
        c = static_cast<TExtended>(q) * u + (i % 8 == 3 ? u / 2 : rho);
        break;
      }
    }
    const std::uint64_t n = 1 + random() % 20000;
    ExpectSameSum(c, S, n);
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole scans

// Everything a scan shows: rows and overflow reports as one sequence, then how it ended.
struct Trace {
  std::vector<TTscRow> rows;
  std::vector<std::size_t> reports;  // the number of rows delivered before each report
  std::string end;                   // exception type and message; empty when the scan finished
  tsc::detail::TScanStats stats;
};

using Scanner = std::function<bool(const TTscParams&, const tsc::TTscRowEvent&,
                                   const tsc::TTscScanOptions&, tsc::detail::TScanStats*)>;

const Scanner kLiteral = [](const TTscParams& p, const tsc::TTscRowEvent& onRow,
                            const tsc::TTscScanOptions& options, tsc::detail::TScanStats*) {
  return tsc::RunTscScanLiteral(p, onRow, options);
};
const Scanner kFast = tsc::detail::RunTscScanFast;

struct CallbackThrows {};

// Runs a scan; the row callback throws at row number throwAt (never when 0).
Trace Record(const Scanner& scan, const TTscParams& p, std::size_t throwAt = 0) {
  Trace t;
  tsc::TTscScanOptions options;
  options.onReport = [&](const std::string& message) {
    if (message != rtl::kExpOverflowMessage) t.end = "wrong report text: " + message;
    t.reports.push_back(t.rows.size());
  };
  try {
    scan(
        p,
        [&](const TTscRow& row) {
          t.rows.push_back(row);
          if (t.rows.size() == throwAt) throw CallbackThrows{};
        },
        options, &t.stats);
  } catch (const rtl::Exception& e) {
    t.end += std::string(typeid(e).name()) + ": " + e.Message();
  } catch (const CallbackThrows&) {
    t.end += "callback";
  }
  return t;
}

std::string Describe(const TTscParams& p) {
  char text[256];
  std::snprintf(text, sizeof text, "Et=%a Vt=%a Nt=%a To=%a Te=%a B=%a s=%a", p.Et, p.Vt, p.Nt,
                p.To, p.Te, p.B, p.s);
  return text;
}

// Bit-for-bit equality of everything the two scans showed; counts the rows compared and returns
// the fast scan's trace.
Trace ExpectSameTrace(const TTscParams& p, std::size_t throwAt,
                      std::size_t* rowsCompared = nullptr) {
  const Trace slow = Record(kLiteral, p, throwAt);
  const Trace fast = Record(kFast, p, throwAt);
  SCOPED_TRACE(Describe(p));
  EXPECT_EQ(fast.end, slow.end);
  EXPECT_EQ(fast.reports, slow.reports);
  EXPECT_EQ(fast.rows.size(), slow.rows.size());
  for (std::size_t j = 0; j < std::min(fast.rows.size(), slow.rows.size()); ++j) {
    if (std::memcmp(&fast.rows[j], &slow.rows[j], sizeof(TTscRow)) != 0) {
      ADD_FAILURE() << "row " << j << std::hexfloat << ": T " << fast.rows[j].T << " / "
                    << slow.rows[j].T << ", I " << fast.rows[j].I << " / " << slow.rows[j].I
                    << ", Ipk " << fast.rows[j].Ipk << " / " << slow.rows[j].Ipk << ", Tpk "
                    << fast.rows[j].Tpk << " / " << slow.rows[j].Tpk;
      break;
    }
  }
  if (rowsCompared != nullptr) *rowsCompared += fast.rows.size();
  return fast;
}

constexpr TTscParams kDefaults{0.8, 1e8, 1e13, 200, 400, 2, 1};

TTscParams With(std::function<void(TTscParams&)> change) {
  TTscParams p = kDefaults;
  change(p);
  return p;
}

TEST(FastScan, EachPathGivesTheLiteralTrace) {
  struct Case {
    const char* name;
    TTscParams params;
    std::size_t throwAt;
    bool allRowsFast;      // every row after the first skips its earlier passes
    bool someRowsLiteral;  // some row after the first runs pass by pass
    bool reports;          // the scan reports overflows
  } const cases[] = {
      {"default scan: the sum crosses binades in fast rows", kDefaults, 0, true, false, false},
      {"long scan from 1 K", With([](TTscParams& p) {
         p.To = 1;
         p.Te = 1500;
       }),
       0, true, false, false},
      {"negative energy: the sum stops changing", With([](TTscParams& p) {
         p.Et = -0.05;
         p.To = 1;
         p.Te = 1500;
       }),
       0, true, false, false},
      {"falling rate: earlier passes report, those rows run pass by pass", With([](TTscParams& p) {
         p.B = -2;
         p.Nt = 1e5;
         p.Te = 700;
       }),
       0, false, true, true},
      {"negative energy at low T: a and b report on every pass", With([](TTscParams& p) {
         p.Et = -1;
         p.To = 1;
         p.Te = 400;
       }),
       0, false, true, true},
      {"start below zero: reports, then an infinite sum", With([](TTscParams& p) {
         p.To = -0.5;
         p.Te = 300;
       }),
       0, false, false, true},
      // exp(700) at T = 1000, halving per row, with a width that brings the sum near DBL_MAX.
      {"sum overflows within a row", TTscParams{-60.3, 1, 1e13, 1000, 1.2e7 + 1000, 1e300, 1}, 0,
       false, true, false},
      // exp(20 K / T) falls with T while a negative Vt / B makes the exponent grow with the sum:
      // the current of a row's first pass leaves the double range before the last pass's does.
      {"current of an earlier pass overflows the double range",
       TTscParams{-0.0017, 1, 3.9e23, 2, 402, -12, 1}, 0, false, true, false},
      // Every exponential is exp(±0) = 1 and a slow decay keeps the currents visible.
      {"energy −0", TTscParams{-0.0, 1e-3, 1e13, 200, 400, 1, 1}, 0, true, false, false},
      {"callback throws at row 57", kDefaults, 57, true, false, false},
      {"callback throws at the first row", kDefaults, 1, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace fast = ExpectSameTrace(c.params, c.throwAt);
    if (c.throwAt != 0) {
      EXPECT_EQ(fast.rows.size(), c.throwAt);
    }
    if (c.allRowsFast) {
      EXPECT_EQ(fast.stats.literalRows, 1u);
    }
    if (c.someRowsLiteral) {
      EXPECT_GT(fast.stats.literalRows, 1u);
    }
    EXPECT_EQ(!fast.reports.empty(), c.reports);
  }
}

// Generated inputs: physical ones and every kind of odd one, with a fixed seed.
class InputGenerator {
public:
  explicit InputGenerator(std::uint64_t seed) : random_(seed) {}

  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(random_() >> 11) * 0x1p-53;
  }
  double Decades(double lo, double hi) { return std::pow(10.0, Uniform(lo, hi)); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  int Int(int lo, int hi) {
    return lo + static_cast<int>(random_() % static_cast<std::uint64_t>(hi - lo + 1));
  }

  TTscParams Physical(int maxSpan) {
    TTscParams p;
    p.Et = Uniform(0.05, 1.5);
    p.Vt = Decades(2, 14);
    p.Nt = Decades(5, 20);
    p.s = Decades(-3, 3);
    p.B = Decades(-3, 3);
    p.To = Chance(0.5) ? Int(1, 400) : Uniform(0.01, 400);
    p.Te = p.To + Int(0, maxSpan) + (Chance(0.2) ? Uniform(0, 1) : 0);
    return p;
  }

  // Negates or zeroes some inputs.
  void Signs(TTscParams& p) {
    for (double* x : {&p.Et, &p.Vt, &p.Nt, &p.B, &p.s}) {
      if (Chance(0.25)) *x = -*x;
      if (Chance(0.08)) *x = Chance(0.5) ? 0.0 : -0.0;
    }
  }

  TTscParams Next(int family) {
    TTscParams p = Physical(300);
    switch (family) {
      case 0:  // physical
        break;
      case 1:  // signs and zeros
        Signs(p);
        break;
      case 2:  // Vt / B huge or tiny, B down to denormals
        if (Chance(0.5)) {
          p.Vt = Decades(100, 308);
          p.B = Chance(0.5) ? Decades(-308, -100) : Decades(-323, -308);
        } else {
          p.Vt = Decades(-300, -10);
          p.B = Decades(10, 308);
        }
        Signs(p);
        break;
      case 3:  // start near zero or below it
        p.Et = Uniform(-1, 1);
        p.To = Chance(0.3) ? Int(-5, 2) : Uniform(-5, 3);
        p.Te = p.To + Int(0, 200);
        Signs(p);
        break;
      case 4:  // negative energies: exponentials near the overflow limit at low temperatures
        p.Et = -Uniform(0, 0.12);
        p.To = Uniform(0.3, 60);
        p.Te = p.To + Int(0, 300);
        p.Nt = Decades(5, 25);
        if (Chance(0.3)) p.B = -p.B;
        break;
      case 5: {  // any magnitudes
        for (double* x : {&p.Et, &p.Vt, &p.Nt, &p.B, &p.s})
          *x = (Chance(0.3) ? -1 : 1) * Decades(-320, 308);
        break;
      }
      case 6: {  // one special value
        const double specials[] = {kNaN, kInf,  -kInf,      0.0,   -0.0,
                                   kMax, -kMax, kDenormMin, 1e300, 1e-300};
        double* inputs[] = {&p.Et, &p.Vt, &p.Nt, &p.To, &p.Te, &p.B, &p.s};
        *inputs[Int(0, 6)] = specials[Int(0, 9)];
        break;
      }
      case 7:  // an infinite prefactor: an exponential that underflows in any pass makes 0 × ∞
        p.Nt = kInf;
        p.To = Uniform(1, 30);
        p.Vt = Decades(0, 308);
        p.B = Decades(-300, 300);
        break;
      case 8:  // Vt / B < 0 and a small negative energy: the first pass of a row has the largest
               // exponent, and with a large prefactor its current leaves the double range first
        p.Et = -Uniform(0, 0.01);
        p.Nt = Decades(15, 25);
        p.Vt = Decades(-3, 3);
        p.B = -Decades(-3, 3);
        p.To = Uniform(0.3, 10);
        p.Te = p.To + 250;
        break;
      case 9:  // a start temperature near 0 whose exponent is near −DBL_MAX, and Vt / B huge: the
               // first pass's exponent overflows at its store before the last pass's does
        p.Et = 0.8;
        p.To = 9286.3 / Decades(307.5, 308.2);
        p.Te = 400;
        p.B = Decades(-324, -290);
        break;
      default:  // a width far from one kelvin: huge spans (cut short by the callback), or tiny
        if (Chance(0.5)) {
          p.Te = p.To + Decades(3, 15);
        } else {
          p.Te = p.To + Decades(-300, 0);
        }
        Signs(p);
        break;
    }
    if (Chance(0.05)) std::swap(p.To, p.Te);  // start above end: no rows
    return p;
  }

private:
  std::mt19937_64 random_;
};

TEST(FastScan, GeneratedInputsGiveTheLiteralTrace) {
  InputGenerator generate(0x7e5c5ca9);
  std::size_t rows = 0;
  int scans = 0;
  for (; scans < 2500; ++scans) {
    const TTscParams p = generate.Next(scans % 11);
    // The callback ends some scans early, and every scan longer than a few hundred rows.
    const bool longScan = !(p.Te - p.To <= 400);
    const std::size_t throwAt =
        longScan || generate.Chance(0.05) ? static_cast<std::size_t>(generate.Int(1, 300)) : 0;
    ExpectSameTrace(p, throwAt, &rows);
    if (HasFailure()) return;
  }
  // Some long physical scans, where most of the time goes.
  for (int i = 0; i < 8; ++i, ++scans) {
    ExpectSameTrace(generate.Physical(2500), 0, &rows);
    if (HasFailure()) return;
  }
  // Most scans must run well past their first rows for the comparison to mean much.
  EXPECT_GT(rows, 200000u);
  RecordProperty("scans", scans);
  RecordProperty("rows", static_cast<int>(rows));
  std::printf("%d scans, %zu rows compared\n", scans, rows);
}

}  // namespace
