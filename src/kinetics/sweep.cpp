// The exact currents along a curve in one pass, with the derivatives a fitter needs: the
// temperature integral is carried from one temperature to the next instead of being formed anew
// at each, so a curve of a few hundred points costs a few microseconds per parameter set.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "kinetics/kinetics.h"

namespace kinetics {
namespace {

// 5-point Gauss–Legendre nodes and weights on [−1, 1]. The same doubles as Boost's
// gauss<double, 5> except the middle weight, whose 16-digit literal rounds to one ulp above
// Boost's correctly rounded 0.47862867049936647; every fitted figure depends on these bits, so
// the table stays as the results were made with it.
constexpr std::array<double, 5> kNodes = {0.0, -0.5384693101056831, 0.5384693101056831,
                                          -0.9061798459386640, 0.9061798459386640};
constexpr std::array<double, 5> kWeights = {0.5688888888888889, 0.4786286704993665,
                                            0.4786286704993665, 0.2369268850561891,
                                            0.2369268850561891};

// The widest change of a/T over one piece: e^0.5 across a piece keeps the 5-point rule's error,
// (Δ/2)^10 times 8e-10, near 1e-15.
constexpr double kPieceSpan = 0.5;

constexpr double kHuge = 1e300;
// Beyond (s′/β)·F = e^40 fewer than e^−(e^40) of the carriers are left: ln I is far below any
// current a fit can see.
constexpr double kDepleted = 40;

// How many points or pieces a sweep runs between two calls of its checkpoint.
constexpr std::size_t kCheckEvery = 4096;

}  // namespace

void TExactModel::Sweep(std::span<const double> temperatures, TLogCurrentSweep& out,
                        const std::function<void()>& checkpoint) const {
  const std::size_t m = temperatures.size();
  out.logI.resize(m);
  out.dA.resize(m);
  out.dLogSPrime.resize(m);
  out.dB.resize(m);
  const double a = static_cast<double>(a_);
  const double b = in_.b;
  const double logSOverBeta = static_cast<double>(logSPrime_ - logBeta_);
  const double prefactor = static_cast<double>(logPrefactor_);
  // phi = F(T)·e^(a/T) and psi = −(∂F/∂a)·e^(a/T) at the last temperature: scaled by the
  // integrand there, so that neither underflows however large a/T is.
  double phi = 0, psi = 0, last = in_.To;
  // Points and pieces since the checkpoint was last called: a single step may hold many pieces.
  std::size_t work = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (checkpoint && ++work >= kCheckEvery) {
      work = 0;
      checkpoint();
    }
    const double T = temperatures[i];
    if (!(T >= last))
      throw EInputRefused("厳密解には 昇順で To 以上の温度 が必要です");
    if (T > last) {
      const double shift = std::exp(a / T - a / last);
      phi *= shift;
      psi *= shift;
      const double span = a * (1 / last - 1 / T);
      const int pieces = std::max(1, static_cast<int>(std::min(std::ceil(span / kPieceSpan), 1e6)));
      const double width = (T - last) / pieces;
      for (int p = 0; p < pieces; ++p) {
        if (checkpoint && ++work >= kCheckEvery) {
          work = 0;
          checkpoint();
        }
        const double mid = last + (p + 0.5) * width, half = width / 2;
        for (std::size_t j = 0; j < kNodes.size(); ++j) {
          const double t = mid + half * kNodes[j];
          const double value = half * kWeights[j] * std::exp(a / T - a / t);
          phi += value;
          psi += value / t;
        }
      }
      last = T;
    }
    const double x = a / T;
    // g = (s′/β)·F(T); ratio = psi/phi turns ∂F/∂a into a multiple of F.
    const double logG = phi > 0 ? logSOverBeta + std::log(phi) - x : -kHuge;
    const double g = std::exp(logG);
    const double ratio = phi > 0 ? psi / phi : 0.0;
    if (logG > kDepleted) {
      // The trap is empty: ln I falls without bound and no parameter moves it back in reach.
      out.logI[i] = b == 1 ? prefactor - x - g : prefactor - x - b / (b - 1) * (std::log(b - 1) + logG);
      out.dA[i] = out.dLogSPrime[i] = out.dB[i] = 0;
    } else if (b == 1) {
      out.logI[i] = prefactor - x - g;
      out.dA[i] = -1 / T + g * ratio;
      out.dLogSPrime[i] = 1 - g;
      out.dB[i] = 0;
    } else {
      const double G = (b - 1) * g, logD = std::log1p(G), D = 1 + G;
      out.logI[i] = prefactor - x - b / (b - 1) * logD;
      out.dA[i] = -1 / T + b * g / D * ratio;
      out.dLogSPrime[i] = 1 - b * g / D;
      out.dB[i] = logD / ((b - 1) * (b - 1)) - b / (b - 1) * g / D;
    }
  }
}

}  // namespace kinetics
