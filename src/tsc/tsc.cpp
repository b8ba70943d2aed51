#include "tsc/tsc.h"

#include <cmath>

#include "rtl/extended.h"

namespace tsc {

using rtl::Add;
using rtl::Div;
using rtl::Exp;
using rtl::Extended;
using rtl::Mul;
using rtl::Store;
using rtl::Sub;

namespace {

// The physical constants, each the double nearest to its decimal value.
constexpr double kCharge = 1.602e-19;      // q (C)
constexpr double kBoltzmann = 1.3801e-23;  // k (J/K)
constexpr double kTrapCountFactor = 10000;  // cm-2 → m-2
constexpr double kAreaFactor = 1e-6;        // mm2 → m2
constexpr double kDivisionCount = 600;      // the integration width is the span / 600
constexpr double kStep = 1;                 // K per row and per inner pass
constexpr double kTrapezoidFactor = 0.5;

}  // namespace

ETemperatureRange::ETemperatureRange()
    : rtl::Exception("測定温度の絶対値が大きすぎます (9007199254740992 K 未満にしてください)") {}

void RunTscScanLiteral(const TTscParams& p, const TTscRowEvent& onRow) {
  // Each named quantity is a double; each right-hand side is evaluated in extended precision
  // and rounded once, when it is stored.
  const double EJ = Store(Mul(p.Et, kCharge));
  const double NtM = Store(Mul(p.Nt, kTrapCountFactor));
  const double sM = Store(Mul(p.s, kAreaFactor));
  const double A = Store(Mul(Mul(Mul(kCharge, NtM), sM), p.Vt));
  const double h = Store(Div(Sub(p.Te, p.To), kDivisionCount));

  // From 2^53 on, T + 1 can round back to T and the loops would never end.
  if (rtl::LessEqual(p.To, p.Te) &&
      (std::fabs(p.To) >= kMaxTemperatureMagnitude || std::fabs(p.Te) >= kMaxTemperatureMagnitude))
    throw ETemperatureRange();

  double S = 0;
  double T = p.To;
  double I = 0;
  bool peakSet = false;
  double Ipk = 0;
  double Tpk = 0;
  while (rtl::LessEqual(T, p.Te)) {
    double Tp = p.To;
    while (rtl::LessEqual(Tp, T)) {
      const double a = Store(Exp(Store(Div(-Extended{EJ}, Mul(kBoltzmann, T)))));
      // The second exponential is not stored: its extended value joins the sum directly.
      const Extended b = Exp(Store(Div(-Extended{EJ}, Mul(Add(T, kStep), kBoltzmann))));
      S = Store(Add(Mul(Add(b, a), Mul(h, kTrapezoidFactor)), S));
      const double exponent =
          Store(Sub(Div(-Extended{EJ}, Mul(kBoltzmann, Tp)), Mul(Div(p.Vt, p.B), S)));
      I = Store(Mul(Exp(exponent), A));
      Tp = Store(Add(Tp, kStep));
    }
    if (!peakSet || rtl::Greater(I, Ipk)) {
      peakSet = true;
      Ipk = I;
      Tpk = T;
    }
    onRow(TTscRow{T, I, Ipk, Tpk});
    T = Store(Add(T, kStep));
  }
}

void RunTscScan(const TTscParams& params, const TTscRowEvent& onRow) {
  RunTscScanLiteral(params, onRow);
}

}  // namespace tsc
