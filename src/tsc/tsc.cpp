// The parts both scans share: the derived values, the temperature refusal, one inner pass, the
// row count.
#include "tsc/tsc.h"

#include <cmath>

#include "rtl/extended.h"
#include "tsc/scan_internal.h"

namespace tsc {

using rtl::Add;
using rtl::Div;
using rtl::Exp;
using rtl::TExtended;
using rtl::Mul;
using rtl::Store;
using rtl::Sub;

ETemperatureRange::ETemperatureRange()
    : rtl::Exception("測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)") {}

namespace detail {

// Each named quantity is a double; each right-hand side is evaluated in extended precision and
// rounded once, when it is stored.
TScanValues PrepareScan(const TTscParams& p) {
  TScanValues v;
  v.EJ = Store(Mul(p.Et, kCharge));
  v.NtM = Store(Mul(p.Nt, kTrapCountFactor));
  v.sM = Store(Mul(p.s, kAreaFactor));
  v.A = Store(Mul(Mul(Mul(kCharge, v.NtM), v.sM), p.Vt));
  v.h = Store(Div(Sub(p.Te, p.To), kDivisionCount));

  if (rtl::LessEqual(p.To, p.Te) && BeyondStep(p)) throw ETemperatureRange();
  return v;
}

// From 2^53 on, T + 1 can round back to T and the loops would never end.
bool BeyondStep(const TTscParams& p) {
  return !(std::fabs(p.To) < kMaxTemperatureMagnitude &&
           std::fabs(p.Te) < kMaxTemperatureMagnitude);
}

double NextTemperature(double T) { return Store(Add(T, kStep)); }

TExtended BoltzmannExponent(double EJ, double T) { return Div(-TExtended{EJ}, Mul(kBoltzmann, T)); }

TExtended BoltzmannExponentAbove(double EJ, double T) {
  return Div(-TExtended{EJ}, Mul(Add(T, kStep), kBoltzmann));
}

TExtended TrapezoidIncrement(const TScanValues& v, double a, TExtended b) {
  return Mul(Add(b, a), Mul(v.h, kTrapezoidFactor));
}

double PassCurrent(const TTscParams& p, const TScanValues& v, double Tp, double S,
                   const TTscReportEvent& report) {
  const double exponent = Store(Sub(BoltzmannExponent(v.EJ, Tp), Mul(Div(p.Vt, p.B), S)));
  return Store(Mul(Exp(exponent, report), v.A));
}

void InnerPass(const TTscParams& p, const TScanValues& v, double T, double Tp, double& S, double& I,
               const TTscReportEvent& report) {
  const double a = Store(Exp(Store(BoltzmannExponent(v.EJ, T)), report));
  // The second exponential is not stored: its extended value joins the sum directly.
  const TExtended b = Exp(Store(BoltzmannExponentAbove(v.EJ, T)), report);
  S = Store(Add(TrapezoidIncrement(v, a, b), S));
  I = PassCurrent(p, v, Tp, S, report);
}

bool CancelRequested(const TTscScanOptions& options) {
  return options.cancelRequested && options.cancelRequested();
}

bool RowPassByPass(const TTscParams& p, const TScanValues& v, double T, double& S, double& I,
                   const TTscScanOptions& options) {
  double Tp = p.To;
  bool first = true;
  while (rtl::LessEqual(Tp, T)) {
    if (!first && CancelRequested(options)) return false;
    first = false;
    InnerPass(p, v, T, Tp, S, I, options.onReport);
    Tp = NextTemperature(Tp);
  }
  return true;
}

}  // namespace detail

std::uint64_t RowCount(const TTscParams& params, std::uint64_t limit) {
  if (std::isnan(params.To) || std::isnan(params.Te) || detail::BeyondStep(params)) return 0;
  std::uint64_t rows = 0;
  for (double T = params.To; T <= params.Te && rows <= limit; T = detail::NextTemperature(T))
    ++rows;
  return rows;
}

}  // namespace tsc
