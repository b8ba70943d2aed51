// The exact shape of a first-order peak, and what the peak analysis reads from it: the
// peak-shape energies without the error of Chen's constant coefficients, and the depletion that
// bends the initial rise. Qt-free.
//
// A first-order peak I/Im against x = T/Tm depends on u = Et/(kTm) alone:
//   ln(I/Im) = −u·(1/x − 1) − u·(x·e^(u − u/x)·S(u/x) − S(u)),   S(z) = e^z·E2(z),
// whatever the scan's start (the integral's lower limit only scales the current) and whatever Vt
// and β (they only set Tm). So each of τ/Tm, δ/Tm and ω/Tm gives u, and Et = u·kTm, exactly.
#pragma once

#include <optional>

namespace kinetics {

// The smallest and largest u = Et/(kTm) the shape energies are read over: far beyond any trap a
// scan shows (u is near 15 to 45 for Vt from 1e5 to 1e16 Hz), and narrow enough that the shape is
// a peak worth the name (at u = 3 the full width is already 0.6·Tm, at u = 15 0.15·Tm).
inline constexpr double kLeastShapeU = 3;
inline constexpr double kMostShapeU = 1e4;

// The half-maximum temperatures of the first-order peak of u (kLeastShapeU ≤ u ≤ kMostShapeU) as
// shares of Tm: (T1 − Tm)/Tm < 0 and (T2 − Tm)/Tm > 0, each to about 1e-15 of itself.
struct TFirstOrderShape {
  double low = 0;   // (T1 − Tm)/Tm
  double high = 0;  // (T2 − Tm)/Tm
};
TFirstOrderShape FirstOrderShape(double u);

// The peak-shape energies (eV) from Tm, T1 and T2 (T1 < Tm < T2): for each of Chen's formulas
// (from τ, δ and ω, his constants stepped with μg), the u of the first-order peak that his
// formula reads as it reads this one, and Et = u·kTm. Exact on a first-order peak, whatever
// Et/kTm, where his constant coefficients are off by up to 5 %; on a wider order his reading is
// corrected by the first-order error of his formula at that u, which his own error there mostly
// shares (within 1 % on second order, where his own are off by up to 4 %). An energy that no
// first-order peak of kLeastShapeU ≤ u ≤ kMostShapeU reads the same (a negative reading of a
// lopsided sum of peaks too) is empty.
struct TShapeEnergies {
  std::optional<double> ETau, EDelta, EOmega;
};
TShapeEnergies ShapeEnergies(double Tm, double T1, double T2);

// −ln(n(T)/n0) of a first-order peak at Tm with energy Et (eV), up to a constant:
// (s/β)·∫e^(−Et/kT) with s/β from the peak condition, u·x·e^(u − u/x)·S(u/x) for u = Et/(kTm),
// x = T/Tm. The initial rise I = s·n·e^(−Et/kT) is a line in 1/kT once this is added to ln I.
struct TDepletion {
  double value = 0;     // (s/β)·∫_0^T e^(−Et/kT′) dT′ (> 0)
  double dValueDE = 0;  // its slope in Et (1/eV), at fixed T and Tm
};
TDepletion FirstOrderDepletion(double T, double Tm, double Et);

}  // namespace kinetics
