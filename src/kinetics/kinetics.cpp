// Exact kinetics: closed forms evaluated in logarithms, so that neither the exponential of a
// large Et/kT nor a huge (Vt/β)·F(T) overflows or underflows on the way to the current.
#include "kinetics/kinetics.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <boost/math/constants/constants.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include "tsc/inputs.h"

namespace kinetics {

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// The largest scan end: from 2^53 on, T + 1 may round back to T and a scan would never end.
constexpr double kMaxTemperature = 9007199254740992.0;

std::string Refusal(std::string_view rule) {
  return "厳密解には " + std::string(rule) + " が必要です";
}

// "測定開始温度To > 0 K": the input's label from the table of the seven inputs, then its rule.
std::string InputRule(double tsc::TTscParams::*member, std::string_view rule) {
  return std::string(tsc::FindInput(member).label) + " " + std::string(rule);
}

std::string PositiveRule(double tsc::TTscParams::*member) {
  return InputRule(member, "> 0 " + std::string(tsc::FindInput(member).unit));
}

// The start temperature's label: "測定開始温度To".
std::string StartLabel() { return std::string(tsc::FindInput(&tsc::TTscParams::To).label); }

// 1/k for the exponential-integral series.
constexpr std::array<long double, 64> kReciprocals = [] {
  std::array<long double, 64> reciprocals{};
  for (std::size_t k = 1; k < reciprocals.size(); ++k) reciprocals[k] = 1.0L / k;
  return reciprocals;
}();

// e^z to double precision (relative error about 1e-16) over the whole long double range, 0 and
// ∞ beyond it. glibc's long double exp saves and restores the floating-point environment on
// every call and takes a slow error path at its limits: it was most of a row's time. Here the
// argument is reduced in long double, z = k·ln 2 + r with |r| ≤ ln 2 / 2, so the double
// exponential of r loses nothing to the size of z.
long double Exp(long double z) {
  if (z < -11400) return 0;
  if (z > 11357) return kInfinity;
  if (std::isnan(z)) return z;
  constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
  // Any integer near z/ln 2 will do; adding and taking away 1.5·2^52 rounds a double to one
  // without a library call (nearbyintl also saves the environment).
  constexpr double kRound = 6755399441055744.0;
  const double k = (static_cast<double>(z) * (1 / 0.6931471805599453) + kRound) - kRound;
  const long double r = z - k * kLn2;
  return std::ldexp(static_cast<long double>(std::exp(static_cast<double>(r))),
                    static_cast<int>(k));
}

// log(1 + e^z) without overflow for large z and without loss for very negative z.
long double Log1pExp(long double z) {
  if (z > 45) return z + std::log1p(Exp(-z));  // e^-45 is below half an ulp of 1
  return std::log1p(Exp(z));
}

}  // namespace

ENoPeak::ENoPeak()
    : rtl::Exception("厳密解のピークが " + StartLabel() + " より高温側にありません") {}

TModelInputs DeriveInputs(const tsc::TTscParams& p, const TModelOptions& options) {
  using TParams = tsc::TTscParams;
  // Written as !(x > 0) so that a NaN is refused too.
  if (!(p.To > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::To)));
  if (!(p.Te >= p.To)) throw EInputRefused(Refusal(InputRule(&TParams::Te, "≥ " + StartLabel())));
  if (!(p.Te < kMaxTemperature))
    throw EInputRefused(Refusal(InputRule(&TParams::Te, "< 9007199254740992 K")));
  if (!(p.B > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::B)));
  if (!(p.Et > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::Et)));
  if (!(p.Vt > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::Vt)));
  if (!(p.Nt > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::Nt)));
  if (!(p.s > 0)) throw EInputRefused(Refusal(PositiveRule(&TParams::s)));

  TModelInputs in;
  in.Et = p.Et;
  in.Vt = p.Vt;
  in.n0 = p.Nt * 1e4 * p.s * 1e-6;
  in.beta = KelvinPerSecond(p.B);
  in.To = p.To;
  in.Te = p.Te;
  in.b = 1;
  in.N = in.n0;
  if (options.order == TOrder::First) return in;

  const double capacity = options.capacity.value_or(p.Nt);
  if (!(capacity > 0)) throw EInputRefused(Refusal("トラップ容量N > 0 cm-2"));
  in.N = capacity * 1e4 * p.s * 1e-6;
  if (options.order == TOrder::Second) {
    in.b = 2;
  } else {
    if (!(options.b > 1 && options.b <= 3)) throw EInputRefused(Refusal("1 < 反応次数b ≤ 3"));
    in.b = options.b;
  }
  return in;
}

long double ScaledE2(long double x) {
  if (x < 2) {
    // E2(x) = e^−x − x·E1(x), E1(x) = −γ − ln x − Σ (−x)^k/(k·k!): below 2 the terms of the
    // series stay under 1.3 against E1(2) ≈ 0.049, so cancellation costs under 7 bits of the
    // long double's 64, and about 30 terms reach its epsilon.
    constexpr long double kEpsilon = std::numeric_limits<long double>::epsilon();
    long double power = 1;  // (−x)^k/k!
    long double series = 0;
    for (std::size_t k = 1; k < kReciprocals.size(); ++k) {
      // Multiplying by 1/k instead of dividing: a row costs about half as much.
      power *= -x * kReciprocals[k];
      const long double term = power * kReciprocals[k];
      series += term;
      if (std::fabs(term) <= kEpsilon * std::fabs(series)) break;
    }
    const long double E1 = -boost::math::constants::euler<long double>() - std::log(x) - series;
    return 1 - x * Exp(x) * E1;
  }
  // e^x·E2(x) = 1/(x+2− 1·2/(x+4− 2·3/(x+6− …))), by the modified Lentz method: converges for
  // x ≥ 2 in under a hundred terms, fewer as x grows, and never forms e^−x.
  constexpr long double kTiny = 1e-4000L;
  constexpr long double kEpsilon = std::numeric_limits<long double>::epsilon();
  long double b = x + 2;
  long double c = 1 / kTiny;
  long double d = 1 / b;
  long double h = d;
  for (int i = 1; i < 10000; ++i) {
    const long double an = -static_cast<long double>(i) * (1 + i);
    b += 2;
    d = 1 / (an * d + b);
    c = b + an / c;
    const long double delta = c * d;
    h *= delta;
    if (std::fabs(delta - 1) <= kEpsilon) break;
  }
  return h;
}

namespace {

// ln ∫_0^T exp(−a/t) dt = ln(T·E2(x)) with x = a/T.
long double LogIntegralFromZero(long double T, long double x) {
  return std::log(T) - x + std::log(ScaledE2(x));
}

// ln F(T) = ln(G(T) − G(To)), G the integral from 0, given a = Et/k and ln G(To).
long double LogIntegralFrom(long double a, double To, long double logGo, double T) {
  if (T == To) return -kInfinity;
  const long double x = a / T;
  const long double logG = LogIntegralFromZero(T, x);
  const long double lead = logGo - logG;
  if (lead < -46) return logG;  // G(To)/G(T) < 1e-20: below half the long double epsilon
  const long double ratio = std::exp(lead);
  if (ratio <= 0.5L) return logG + std::log1p(-ratio);  // loses at most one bit

  // Close to To the difference would cancel: integrate a·e^−u/u² over u from x to a/To instead.
  // Here a/To − x < ln 2 and a/To < 2x, so the pole at u = 0 lies at least three half-widths
  // from the interval and 20-point Gauss–Legendre is exact to far below the long double epsilon.
  const long double width =
      a * (static_cast<long double>(T) - To) / (static_cast<long double>(T) * To);
  const long double integral = boost::math::quadrature::gauss<long double, 20>::integrate(
      [x](long double v) { return std::exp(-v) / ((x + v) * (x + v)); }, 0.0L, width);
  return std::log(a) - x + std::log(integral);
}

}  // namespace

long double LogTemperatureIntegral(double Et, double To, double T) {
  const long double a = static_cast<long double>(Et) / kBoltzmann;
  return LogIntegralFrom(a, To, LogIntegralFromZero(To, a / To), T);
}

TLogIntegral::TLogIntegral(double Et, double To)
    : a_(static_cast<long double>(Et) / kBoltzmann),
      To_(To),
      logGo_(LogIntegralFromZero(To, a_ / To)) {}

long double TLogIntegral::operator()(double T) const {
  return LogIntegralFrom(a_, To_, logGo_, T);
}

double TemperatureIntegral(double Et, double To, double T) {
  return static_cast<double>(std::exp(LogTemperatureIntegral(Et, To, T)));
}

TExactModel::TExactModel(const tsc::TTscParams& params, const TModelOptions& options)
    : in_(DeriveInputs(params, options)) {
  a_ = static_cast<long double>(in_.Et) / kBoltzmann;
  logGo_ = LogIntegralFromZero(in_.To, a_ / in_.To);
  logBeta_ = std::log(KelvinPerSecond(static_cast<long double>(params.B)));
  // n0 from logarithms: Nt·s may lie beyond the double range even where the current does not.
  const long double logN0 = std::log(static_cast<long double>(params.Nt)) +
                            std::log(static_cast<long double>(params.s)) + std::log(1e-2L);
  logSPrime_ = std::log(static_cast<long double>(in_.Vt));
  if (in_.b != 1) {
    // n0/N = Nt/N: the area cancels.
    const double capacity = options.capacity.value_or(params.Nt);
    logSPrime_ += (in_.b - 1) * (std::log(static_cast<long double>(params.Nt)) -
                                 std::log(static_cast<long double>(capacity)));
  }
  logPrefactor_ = std::log(static_cast<long double>(kElementaryCharge)) + logN0 + logSPrime_;
}

long double TExactModel::LogIntegral(double T) const {
  return LogIntegralFrom(a_, in_.To, logGo_, T);
}

long double TExactModel::LogDepletion(long double logF) const {
  return Log1pExp(std::log(static_cast<long double>(in_.b) - 1) + logSPrime_ - logBeta_ + logF);
}

long double TExactModel::LogCurrent(double T) const {
  if (!(T >= in_.To)) throw EInputRefused(Refusal("T ≥ " + StartLabel()));
  const long double logF = LogIntegral(T);
  const long double x = a_ / T;
  if (in_.b == 1) return logPrefactor_ - x - Exp(logSPrime_ - logBeta_ + logF);
  return logPrefactor_ - x - in_.b / (in_.b - 1) * LogDepletion(logF);
}

double TExactModel::Current(double T) const { return static_cast<double>(Exp(LogCurrent(T))); }

double TExactModel::Carriers(double T) const {
  return static_cast<double>(in_.n0 * Exp(LogCarriersLeft(T)));
}

long double TExactModel::LogCarriersLeft(double T) const {
  if (!(T >= in_.To)) throw EInputRefused(Refusal("T ≥ " + StartLabel()));
  const long double logF = LogIntegral(T);
  if (in_.b == 1) return -Exp(logSPrime_ - logBeta_ + logF);
  return -LogDepletion(logF) / (in_.b - 1);
}

std::vector<double> TExactModel::Currents(std::span<const double> temperatures) const {
  std::vector<double> currents;
  currents.reserve(temperatures.size());
  for (const double T : temperatures) currents.push_back(Current(T));
  return currents;
}

namespace {

// The next row after previous (nullptr for the first): the first row sets the peak, a later
// one moves it only with a strictly larger current.
tsc::TTscRow NextRow(const tsc::TTscRow* previous, double T, double I) {
  if (previous == nullptr || I > previous->Ipk) return tsc::TTscRow{T, I, I, T};
  return tsc::TTscRow{T, I, previous->Ipk, previous->Tpk};
}

}  // namespace

void TExactModel::Scan(const tsc::TTscRowEvent& onRow) const {
  tsc::TTscRow row;
  const tsc::TTscRow* previous = nullptr;
  for (double T = in_.To; T <= in_.Te; T += 1) {
    row = NextRow(previous, T, Current(T));
    previous = &row;
    onRow(row);
  }
}

void ScanCurrents(double To, double Te, const std::function<double(double)>& current,
                  const tsc::TTscRowEvent& onRow) {
  tsc::TTscRow row;
  const tsc::TTscRow* previous = nullptr;
  for (double T = To; T <= Te; T += 1) {
    row = NextRow(previous, T, current(T));
    previous = &row;
    onRow(row);
  }
}

std::vector<tsc::TTscRow> TExactModel::ScanRows() const {
  std::vector<tsc::TTscRow> rows;
  Scan([&rows](const tsc::TTscRow& row) { rows.push_back(row); });
  return rows;
}

std::vector<tsc::TTscRow> TExactModel::Rows(std::span<const double> temperatures) const {
  std::vector<tsc::TTscRow> rows;
  rows.reserve(temperatures.size());
  for (const double T : temperatures)
    rows.push_back(NextRow(rows.empty() ? nullptr : &rows.back(), T, Current(T)));
  return rows;
}

TPeak TExactModel::ExactPeak() const {
  // d ln I/dT = x/T − b·(s′/β)·e^−x/D with D the depletion term (1 for first order). In
  // logarithms, slope(T) = ln(x/T) − ln(b·s′/β) + x + ln D is positive while the current rises;
  // at any zero its derivative is −(2 + x/b)/T < 0, so there is at most one zero.
  const auto slope = [this](long double T) {
    const long double x = a_ / T;
    const long double logF = LogIntegral(static_cast<double>(T));
    const long double logD = in_.b == 1 ? 0.0L : LogDepletion(logF);
    return std::log(x / T) - std::log(static_cast<long double>(in_.b)) - logSPrime_ + logBeta_ + x +
           logD;
  };
  TPeak peak;
  peak.Tm = PeakTemperature(slope, in_.To);
  peak.Im = Current(peak.Tm);
  return peak;
}

double PeakTemperature(const std::function<long double(long double)>& slope, double To) {
  long double lo = To;
  if (!(slope(lo) > 0)) throw ENoPeak();
  long double hi = lo;
  for (;;) {
    const long double next = hi * 2;
    if (!(next <= std::numeric_limits<double>::max())) throw ENoPeak();
    if (slope(next) <= 0) {
      lo = hi;
      hi = next;
      break;
    }
    hi = next;
  }
  std::uintmax_t iterations = 200;
  const auto [left, right] = boost::math::tools::toms748_solve(
      slope, lo, hi, boost::math::tools::eps_tolerance<double>(), iterations);
  return static_cast<double>((left + right) / 2);
}

THeatingRateEstimate HeatingRateMethod(std::span<const TRatePeak> peaks) {
  // Least-squares line y = Et·X + c with X = 1/(kTm), y = ln(Tm²/β), sums about the means.
  long double meanX = 0;
  long double meanY = 0;
  for (const TRatePeak& peak : peaks) {
    if (!(peak.beta > 0)) throw EInputRefused("加熱速度法には 温度上昇率 β > 0 K/s が必要です");
    if (!(peak.Tm > 0)) throw EInputRefused("加熱速度法には ピーク温度Tm > 0 K が必要です");
    meanX += 1 / (kBoltzmann * static_cast<long double>(peak.Tm));
    meanY += std::log(static_cast<long double>(peak.Tm) * peak.Tm / peak.beta);
  }
  const long double count = static_cast<long double>(peaks.size());
  if (peaks.size() >= 1) {
    meanX /= count;
    meanY /= count;
  }
  long double sxx = 0;
  long double sxy = 0;
  for (const TRatePeak& peak : peaks) {
    const long double dx = 1 / (kBoltzmann * static_cast<long double>(peak.Tm)) - meanX;
    const long double dy =
        std::log(static_cast<long double>(peak.Tm) * peak.Tm / peak.beta) - meanY;
    sxx += dx * dx;
    sxy += dx * dy;
  }
  if (!(sxx > 0))
    throw EInputRefused("加熱速度法には ピーク温度の異なる 2 つ以上の温度上昇率が必要です");
  const long double slope = sxy / sxx;
  const long double intercept = meanY - slope * meanX;
  // Et is the slope: the peak must move to higher temperatures at a higher rate. Peaks that do not
  // are most often two rates swapped or one given in the wrong unit.
  const auto falls = [&](const TRatePeak& a, const TRatePeak& b) {
    return a.beta <= b.beta && a.Tm > b.Tm;
  };
  bool notRising = false;
  for (const TRatePeak& a : peaks)
    for (const TRatePeak& b : peaks) notRising = notRising || falls(a, b);
  if (!(slope > 0) && notRising)
    throw EInputRefused(
        "加熱速度法の傾き ln(Tm²/β) 対 1/(kTm) が正になりません: ピーク温度は温度上昇率が上がる"
        "ほど高くなるはずです (温度上昇率の順序と単位を確かめてください)");
  // ln(Tm²/β) = Et/(kTm) + ln(Et/(k·Vt))
  THeatingRateEstimate estimate;
  estimate.Et = static_cast<double>(slope);
  estimate.Vt = static_cast<double>(slope / kBoltzmann * std::exp(-intercept));
  // Peaks that fall as the rate rises, or lie so far out that ln(Tm²/β) keeps no digits of
  // their differences (rates near the double limit), give no trap: a negative or infinite
  // estimate is no result.
  if (!(estimate.Et > 0 && estimate.Vt > 0 && std::isfinite(estimate.Et) &&
        std::isfinite(estimate.Vt)))
    throw EInputRefused(
        "加熱速度法で正の Et と Vt が求まりません: ピーク温度が温度上昇率とともに上がり、"
        "扱える数値の範囲になければなりません");
  return estimate;
}

}  // namespace kinetics
