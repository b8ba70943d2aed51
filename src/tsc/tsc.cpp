// The parts both scans share: the derived values, the temperature refusal, one inner pass.
#include "tsc/tsc.h"

#include <cmath>

#include "rtl/extended.h"
#include "tsc/scan_internal.h"

namespace tsc {

using rtl::Add;
using rtl::Div;
using rtl::Exp;
using rtl::Extended;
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

  // From 2^53 on, T + 1 can round back to T and the loops would never end.
  if (rtl::LessEqual(p.To, p.Te) &&
      (std::fabs(p.To) >= kMaxTemperatureMagnitude || std::fabs(p.Te) >= kMaxTemperatureMagnitude))
    throw ETemperatureRange();
  return v;
}

Extended BoltzmannExponent(double EJ, double T) { return Div(-Extended{EJ}, Mul(kBoltzmann, T)); }

Extended BoltzmannExponentAbove(double EJ, double T) {
  return Div(-Extended{EJ}, Mul(Add(T, kStep), kBoltzmann));
}

Extended TrapezoidIncrement(const TScanValues& v, double a, Extended b) {
  return Mul(Add(b, a), Mul(v.h, kTrapezoidFactor));
}

double PassCurrent(const TTscParams& p, const TScanValues& v, double Tp, double S) {
  const double exponent = Store(Sub(BoltzmannExponent(v.EJ, Tp), Mul(Div(p.Vt, p.B), S)));
  return Store(Mul(Exp(exponent), v.A));
}

void InnerPass(const TTscParams& p, const TScanValues& v, double T, double Tp, double& S,
               double& I) {
  const double a = Store(Exp(Store(BoltzmannExponent(v.EJ, T))));
  // The second exponential is not stored: its extended value joins the sum directly.
  const Extended b = Exp(Store(BoltzmannExponentAbove(v.EJ, T)));
  S = Store(Add(TrapezoidIncrement(v, a, b), S));
  I = PassCurrent(p, v, Tp, S);
}

void RowPassByPass(const TTscParams& p, const TScanValues& v, double T, double& S, double& I) {
  double Tp = p.To;
  while (rtl::LessEqual(Tp, T)) {
    InnerPass(p, v, T, Tp, S, I);
    Tp = Store(Add(Tp, kStep));
  }
}

}  // namespace detail
}  // namespace tsc
