// The fast scan: the same rows, reports and faults as the pass-by-pass scan in O(1) work per
// ordinary row instead of O(row number).
//
// Within row r (r + 1 inner passes) the row temperature T is fixed, so the two exponentials and
// the trapezoid increment c are the same on every pass; only Tp and the running sum S change.
// Only the last pass's current reaches the row. The fast row therefore
//   1. computes a, b and c once, as the first pass does (the same faults, in the same order);
//   2. advances S over all r + 1 passes at once (AdvanceSum, exact to the bit);
//   3. proves that none of the first r passes can report or fault (QuietPasses);
//   4. runs the last pass's current computation as it is.
// Whenever a step cannot be taken or proved, the row runs pass by pass from its starting S.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rtl/extended.h"
#include "tsc/scan_internal.h"
#include "tsc/tsc.h"

namespace tsc {

namespace detail {

using rtl::TExtended;

namespace {

// One step S ← Store(c + S) without raising: false when Add or Store would raise.
bool LiteralSumStep(TExtended c, double& S) {
  if (std::isinf(c) && std::isinf(S) && std::signbit(c) != std::signbit(S)) return false;  // ∞ − ∞
  const TExtended sum = c + S;
  if (std::isinf(sum) && std::isfinite(c) && std::isfinite(S)) return false;  // beyond extended
  const double stored = static_cast<double>(sum);
  if (std::isinf(stored) && !std::isinf(sum)) return false;  // beyond double
  S = stored;
  return true;
}

}  // namespace

// Each step rounds twice: c + S to the 64-bit extended significand, then to the 53-bit double.
// Take S > 0 in the binade [2^e, 2^(e+1)) and c ≥ 0 small enough that c + S stays below 2^(e+1):
//  - S is a multiple of the double unit u = 2^(e−52) (2^−1074 for denormal S), hence of the
//    extended unit g = 2^(e−63) there, and S / g is even. So the extended sum is S + C with C = c
//    rounded to a multiple of g (ties to the even multiple) — the same C for every S in the binade.
//  - Write C = q·u + ρ with 0 ≤ ρ < u. The store adds q units, plus one when ρ > u/2; when ρ is
//    exactly u/2 the tie goes to the even unit count, so it adds one exactly when S/u + q is odd.
//    After one such tie the unit count is even, and from then on every step adds q rounded up to
//    even. So, apart from a possible first tie step, every step adds the same d units.
// The steps are applied d units at a time while every starting S keeps c + S below 2^(e+1) with a
// unit to spare; steps near the top of a binade, at S = 0 and for anything unusual go one by one.
// A step that leaves S unchanged leaves it unchanged for good: the loop stops there.
TSumSteps AdvanceSum(TExtended c, double S, std::uint64_t n) {
  TSumSteps out;
  // Rounding to nearest is symmetric: two negative operands give the negated sum of their
  // magnitudes, zeros and overflows included.
  if (std::signbit(c) && std::signbit(S) && !std::isnan(c) && !std::isnan(S)) {
    out = AdvanceSum(-c, -S, n);
    out.S = -out.S;
    return out;
  }
  while (n > 0) {
    const bool regular = S > 0 && std::isfinite(S) && c >= 0 && std::isfinite(c);
    if (regular) {
      const int e = std::ilogb(S);
      const TExtended u = std::ldexp(TExtended{1}, std::max(e - 52, -1074));
      const TExtended top = std::ldexp(TExtended{1}, e + 1);
      if (c < top - S) {  // top − S is exact: both are multiples of u
        // c + S rounds onto the grid g; its difference with S is a multiple of g below 2^(e+1),
        // at most 64 bits wide: exact.
        const TExtended C = (c + S) - S;
        const TExtended qUnits = std::floor(C / u);
        const TExtended rho = C - qUnits * u;
        const auto q = static_cast<std::uint64_t>(qUnits);   // < 2^53
        const auto M = static_cast<std::uint64_t>(top / u);  // units up to 2^(e+1), ≤ 2^53
        const auto m = static_cast<std::uint64_t>(S / u);    // S in units, exact
        const TExtended half = u / 2;
        // A step from m stays on the grid g while m + q + 2 ≤ M: then c + S < (M − 1)·u + g.
        if (q + 2 <= M && m <= M - q - 2) {
          if (rho == half && (m & 1) != 0) {
            // A tie from an odd unit count: rounds to the even count, once.
            const std::uint64_t next = m + q + ((m + q) & 1);
            S = static_cast<double>(static_cast<TExtended>(next) * u);
            --n;
            continue;
          }
          const std::uint64_t d = q + (rho > half ? 1 : (rho == half ? (q & 1) : 0));
          if (d == 0) break;                     // c rounds away in every step: S stays
          const std::uint64_t last = M - q - 2;  // the largest unit count a step may start from
          const std::uint64_t steps = std::min<std::uint64_t>(n, (last - m) / d + 1);
          S = static_cast<double>(static_cast<TExtended>(m + steps * d) * u);
          n -= steps;
          continue;
        }
      }
    }
    const double before = S;
    if (!LiteralSumStep(c, S)) {
      out.raises = true;
      break;
    }
    ++out.literal;
    --n;
    if (std::bit_cast<std::uint64_t>(S) == std::bit_cast<std::uint64_t>(before)) break;
  }
  out.S = S;
  return out;
}

namespace {

// What the first r passes of a row can be checked against. X and Y stay in extended precision:
// they are the very values the passes compute before rounding, so that the bounds below are
// reached by the same roundings as the passes themselves.
struct TQuietBounds {
  TExtended Xmax = 0;    // largest −EJ/(k×Tp) over the pass temperatures so far
  TExtended Xmin = 0;    // smallest
  bool Xfinite = true;  // every one of them finite
  TExtended Y = 0;       // Vt / B, as each pass computes it
  double A = 0;
  double maxExponent = 0;  // exponents at most this give currents far inside the double range
};

// Exponents this far below the overflow limit cannot reach it, whatever the rounding of expl.
constexpr double kExponentMargin = 1;

// The exponents at most which exp(x) × |A| stays below DBL_MAX / e^2 (and below the overflow
// limit of exp itself, less a margin).
double MaxQuietExponent(double A) {
  double limit = rtl::kExpOverflowLimit - kExponentMargin;
  if (std::isfinite(A) && A != 0) {
    const TExtended largest = std::numeric_limits<double>::max();
    const TExtended room = std::log(largest) - std::log(std::fabs(TExtended{A})) - 2;
    limit = std::min(limit, static_cast<double>(room));
  }
  return limit;
}

// True when no pass with Tp among the earlier rows' temperatures and S between S0 and S1 can
// report an overflow or raise. Such a pass computes
//   exponent = Store(X − Y × S),   I = Store(Exp(exponent) × A)
// and every one of these roundings is monotone, so with X in [Xmin, Xmax] and S between S0 and
// S1 (S moves one way within a row) the stored exponent lies between Store(Xmin − max(Y×S)) and
// Store(Xmax − min(Y×S)), computed with the very same operations.
bool QuietPasses(const TQuietBounds& k, double S0, double S1) {
  if (!k.Xfinite || !std::isfinite(k.Y)) return false;
  if (std::isnan(S0) || std::isnan(S1)) return false;
  // Infinite sums: only a sum that is +∞ or −∞ on every pass, times Y ≠ 0, is safe (0 × ∞ raises).
  if (std::isinf(S0) || std::isinf(S1)) {
    if (S0 != S1 || k.Y == 0) return false;
  }
  const TExtended P0 = k.Y * S0;
  const TExtended P1 = k.Y * S1;
  const TExtended upper = k.Xmax - std::min(P0, P1);  // X finite: never ∞ − ∞
  const TExtended lower = k.Xmin - std::max(P0, P1);
  const double upperStored = static_cast<double>(upper);
  const double lowerStored = static_cast<double>(lower);
  // Stores that would overflow. An infinite bound comes only from an infinite sum, and then every
  // pass's exponent is that same infinity.
  if (std::isinf(upperStored) && !std::isinf(upper)) return false;
  if (std::isinf(lowerStored) && !std::isinf(lower)) return false;
  if (!(upperStored <= k.maxExponent)) return false;  // a report, or a current beyond the range
  // With A = ±∞ an exponential that underflows to 0 makes 0 × ∞.
  if (std::isinf(k.A) && !(lowerStored > rtl::kExpUnderflowLimit + kExponentMargin)) return false;
  return true;
}

// One scan's state beyond the pass-by-pass one: what the quiet-pass proof needs, and the last
// second exponential for reuse.
class TFastScan {
public:
  TFastScan(const TTscParams& p, const TScanValues& v, const TTscReportEvent& report)
      : p_(p), v_(v), report_(report) {
    bounds_.A = v.A;
    bounds_.maxExponent = MaxQuietExponent(v.A);
  }

  // Row r (r ≥ 1) at T from the sum S: true with S and I as all r + 1 inner passes leave them, or
  // false with nothing changed and nothing observable done, when the row must run pass by pass.
  // Raises, and reports, exactly what the passes would. X receives −EJ/(k×T).
  bool Row(double T, std::uint64_t r, double& S, double& I, TExtended& X, TScanStats& counts) {
    // The first pass's operations in its own order, so that a fault here is the one the first
    // pass would raise. An exponential that reports would report on every pass: rows with one
    // run pass by pass.
    X = BoltzmannExponent(v_.EJ, T);
    const double argA = rtl::Store(X);
    if (argA >= rtl::kExpOverflowLimit) return false;
    // Exp is a pure function below its overflow limit: the kept value is the one it would give.
    const bool known =
        haveLastB_ && std::bit_cast<std::uint64_t>(argA) == std::bit_cast<std::uint64_t>(lastArgB_);
    const double a = rtl::Store(known ? lastB_ : rtl::Exp(argA, report_));
    const double argB = rtl::Store(BoltzmannExponentAbove(v_.EJ, T));
    if (argB >= rtl::kExpOverflowLimit) return false;
    const TExtended b = rtl::Exp(argB, report_);
    haveLastB_ = true;
    lastArgB_ = argB;
    lastB_ = b;
    const TExtended c = TrapezoidIncrement(v_, a, b);

    const TSumSteps sum = AdvanceSum(c, S, r + 1);
    counts.sumSteps += sum.literal;
    if (sum.raises || !QuietPasses(bounds_, S, sum.S)) return false;

    // The last pass: its current reaches the row, with whatever it reports or raises.
    S = sum.S;
    I = PassCurrent(p_, v_, T, S, report_);
    return true;
  }

  // After row r: Vt / B has been computed by row 0, and T joins the pass temperatures of the
  // rows that follow.
  void RowDone(std::uint64_t r, TExtended X) {
    if (r == 0) bounds_.Y = static_cast<TExtended>(p_.Vt) / p_.B;
    if (!std::isfinite(X)) bounds_.Xfinite = false;
    bounds_.Xmax = r == 0 ? X : std::max(bounds_.Xmax, X);
    bounds_.Xmin = r == 0 ? X : std::min(bounds_.Xmin, X);
  }

private:
  const TTscParams& p_;
  const TScanValues& v_;
  const TTscReportEvent& report_;
  TQuietBounds bounds_;
  // b of one row is usually a of the next (T + 1 is exact): its exponential is kept for reuse.
  bool haveLastB_ = false;
  double lastArgB_ = 0;
  TExtended lastB_ = 0;
};

}  // namespace

bool RunTscScanFast(const TTscParams& p, const TTscRowEvent& onRow, const TTscScanOptions& options,
                    TScanStats* stats) {
  const TScanValues v = PrepareScan(p);
  TScanStats unused;
  TScanStats& counts = stats != nullptr ? *stats : unused;
  counts = TScanStats{};
  TFastScan fast(p, v, options.onReport);

  double S = 0;
  double T = p.To;
  double I = 0;
  TPeak peak;
  std::uint64_t r = 0;  // row number: the row runs r + 1 inner passes
  while (rtl::LessEqual(T, p.Te)) {
    if (CancelRequested(options)) return false;
    TExtended X = 0;
    // Row 0 runs as it is: its one pass meets Vt / B and every other operation for the first time.
    if (r == 0 || !fast.Row(T, r, S, I, X, counts)) {
      ++counts.literalRows;
      if (!RowPassByPass(p, v, T, S, I, options)) return false;
      X = BoltzmannExponent(v.EJ, T);  // the row computed it already: cannot raise now
    }
    fast.RowDone(r, X);
    ++counts.rows;
    onRow(peak.Row(T, I));
    T = NextTemperature(T);
    ++r;
  }
  return true;
}

}  // namespace detail

bool RunTscScan(const TTscParams& params, const TTscRowEvent& onRow,
                const TTscScanOptions& options) {
  return detail::RunTscScanFast(params, onRow, options, nullptr);
}

}  // namespace tsc
