// Writes examples/measured_curve.txt: a "measured" TSC curve made by the exact first-order model
// with known parameters and 1 % multiplicative noise from a fixed seed, for trying the fit.
// The noise comes from the standard's mt19937_64 (its output is fixed by the standard) through
// Box–Muller, not std::normal_distribution, whose output differs between standard libraries.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "kinetics/kinetics.h"
#include "rtl/convert.h"

int main() {
  rtl::SetDecimalSeparator(".");
  tsc::TTscParams trap;
  trap.Et = 0.8;
  trap.Vt = 1e8;
  trap.Nt = 1e13;
  trap.To = 300;
  trap.Te = 420;
  trap.B = 2;
  trap.s = 1;
  constexpr double kNoise = 0.01;
  constexpr unsigned kSeed = 12;
  const kinetics::ExactModel model(trap);
  std::mt19937_64 random(kSeed);
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };

  std::string text =
      "# A TSC curve for trying tscscan --fit: made by tscsim's exact first-order model, not\n"
      "# measured. Trap: Et = 0.8 eV, Vt = 1e8 Hz, Nt = 1e13 cm-2 trapped at 300 K; heating rate\n"
      "# B = 2 K/min, sample area s = 1 mm2; T from 300 K to 420 K in steps of 0.5 K. Each "
      "current\n"
      "# is multiplied by (1 + 0.01 z), z standard normal (Box-Muller on mt19937_64, seed 12).\n"
      "# Regenerate with build/dev/examples/make_example > examples/measured_curve.txt\n"
      "T (K)\tI (A)\n";
  for (int step = 0; step <= 240; ++step) {
    const double T = 300 + 0.5 * step;
    const double z =
        std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    text += rtl::FloatToStr(T) + "\t" + rtl::FloatToStr(model.Current(T) * (1 + kNoise * z)) + "\n";
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
