// An independent high-precision computation of thermal cleaning, for the tests: 50 decimal
// digits, no logarithmic tricks, no exponential integral. Each trap obeys its rate equation
//   dn/dT = −(Vt/β)·N^(1−b)·n^b·exp(−Et/kT)   (b = 1: dn/dT = −(Vt/β)·n·exp(−Et/kT)),
// which separates; the time integral F = ∫exp(−Et/kT′)dT′ is summed by 10-point Gauss–Legendre
// on 1 K pieces (exp(−Et/kT) changes by under 1 % per kelvin here, so each piece is exact far
// below 1e-40), and n follows from F. Peaks are bracketed on the rows of a Run and found by
// bisection on the exact derivative dI/dT, to 1e-20 K.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include <boost/math/quadrature/gauss.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

namespace reference {

using TReal = boost::multiprecision::cpp_bin_float_50;

struct TTrap {
  double Et;  // eV
  double Vt;  // Hz
  double Nt;  // cm-2
  double b;   // 1 first order, else general (2 second)
  double N;   // capacity, cm-2
};

struct TPeak {
  TReal Tm;
  TReal Im;
};

class TCleaning {
public:
  // β in K/s, s in mm2; the Run's rows from To to Te (1 K apart).
  TCleaning(std::vector<TTrap> traps, double To, double Te, double beta, double s)
      : traps_(std::move(traps)), To_(To), Te_(Te), beta_(beta), s_(s) {
    // F from To to each whole kelvin above it, summed once.
    for (const TTrap& trap : traps_) {
      std::vector<TReal> cumulative{0};
      for (double t = To; t < Te + 1; t += 1)
        cumulative.push_back(cumulative.back() + F(trap, t, t + 1));
      grid_.push_back(cumulative);
    }
  }

  // The first peak (at least 1 % of the largest current) of the heating To → Te after the
  // heating To → Tstop.
  std::optional<TPeak> FirstPeak(double Tstop) const {
    std::vector<TReal> n0;
    for (const TTrap& trap : traps_)
      n0.push_back(Carriers(trap, Full(trap), FromStart(n0.size(), Tstop)));
    std::vector<TReal> T, I;
    for (double t = To_; t <= Te_; t += 1) {
      T.push_back(t);
      I.push_back(Current(n0, t));
    }
    std::vector<TPeak> maxima;
    TReal largest = 0;
    for (const TReal& i : I) largest = std::max(largest, i);
    for (std::size_t k = 1; k + 1 < T.size(); ++k) {
      if (!(I[k] > I[k - 1] && I[k] >= I[k + 1])) continue;
      TReal lo = T[k - 1], hi = T[k + 1];
      while (hi - lo > TReal(1e-20)) {
        const TReal mid = (lo + hi) / 2;
        (Slope(n0, mid) > 0 ? lo : hi) = mid;
      }
      const TPeak peak{(lo + hi) / 2, Current(n0, (lo + hi) / 2)};
      largest = std::max(largest, peak.Im);
      maxima.push_back(peak);
    }
    for (const TPeak& peak : maxima)
      if (peak.Im >= largest / 100) return peak;
    return std::nullopt;
  }

private:
  static constexpr double kBoltzmann = 8.617333262e-5;  // eV/K
  static constexpr double kCharge = 1.602176634e-19;    // C

  TReal Full(const TTrap& trap) const { return TReal(trap.Nt) * s_ / 100; }
  TReal Capacity(const TTrap& trap) const { return TReal(trap.N) * s_ / 100; }
  TReal A(const TTrap& trap) const { return TReal(trap.Et) / TReal(kBoltzmann); }

  // ∫_from^to exp(−Et/kT) dT.
  TReal F(const TTrap& trap, TReal from, TReal to) const {
    using Gauss = boost::math::quadrature::gauss<TReal, 10>;
    const TReal a = A(trap);
    TReal sum = 0;
    for (TReal lo = from; lo < to; lo += 1) {
      const TReal hi = lo + 1 < to ? lo + 1 : to;
      sum += Gauss::integrate([&a](const TReal& t) { return exp(-a / t); }, lo, hi);
    }
    return sum;
  }

  // ∫_To^T exp(−Et/kT′) dT′ for trap k, from the sums at whole kelvins.
  TReal FromStart(std::size_t k, const TReal& T) const {
    const TReal whole = floor(T - To_);
    const std::size_t j = static_cast<std::size_t>(whole);
    return grid_[k][j] + F(traps_[k], To_ + whole, T);
  }

  TReal Carriers(const TTrap& trap, const TReal& n, const TReal& f) const {
    const TReal rate = TReal(trap.Vt) / beta_;
    if (trap.b == 1) return n * exp(-rate * f);
    const TReal b = trap.b;
    const TReal sPrime = rate * pow(n / Capacity(trap), b - 1);
    return n * pow(1 + (b - 1) * sPrime * f, -1 / (b - 1));
  }

  // −dn/dT·β for n carriers at T: the rate of release (1/s).
  TReal Release(const TTrap& trap, const TReal& n, const TReal& T) const {
    return TReal(trap.Vt) * pow(n / Capacity(trap), TReal(trap.b) - 1) * n * exp(-A(trap) / T);
  }

  TReal Current(const std::vector<TReal>& n0, const TReal& T) const {
    TReal sum = 0;
    for (std::size_t k = 0; k < traps_.size(); ++k)
      sum += kCharge * Release(traps_[k], Carriers(traps_[k], n0[k], FromStart(k, T)), T);
    return sum;
  }

  // dI/dT = Σ I_k·(a_k/T² − b_k·(Vt/β)·(n_k/N_k)^(b_k−1)·exp(−a_k/T)).
  TReal Slope(const std::vector<TReal>& n0, const TReal& T) const {
    TReal sum = 0;
    for (std::size_t k = 0; k < traps_.size(); ++k) {
      const TTrap& trap = traps_[k];
      const TReal n = Carriers(trap, n0[k], FromStart(k, T));
      const TReal current = kCharge * Release(trap, n, T);
      sum += current * (A(trap) / (T * T) - TReal(trap.b) * Release(trap, n, T) / (n * beta_));
    }
    return sum;
  }

  std::vector<TTrap> traps_;
  std::vector<std::vector<TReal>> grid_;
  double To_, Te_, beta_, s_;
};

}  // namespace reference
