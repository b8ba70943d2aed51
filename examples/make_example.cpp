// Writes the example curves: examples/measured_curve.txt, a "measured" TSC curve made by the
// exact first-order model with known parameters, for trying the fit, and
// examples/three_traps.txt, three first-order traps on a thermally activated dark current, for
// trying the deconvolution; each with 1 % multiplicative noise from a fixed seed.
// The noise comes from the standard's mt19937_64 (its output is fixed by the standard) through
// Box–Muller, not std::normal_distribution, whose output differs between standard libraries.
//   make_example [--three-traps]               prints the file
//   make_example [--three-traps] --check FILE  checks that FILE holds these points (exit
//                                              status 0) or says where it differs (1)
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

constexpr const char* kHeader =
    "# A TSC curve for trying tscscan --fit: made by tscsim's exact first-order model, not\n"
    "# measured. Trap: Et = 0.8 eV, Vt = 1e8 Hz, Nt = 1e13 cm-2 trapped at 300 K; heating rate\n"
    "# B = 2 K/min, sample area s = 1 mm2; T from 300 K to 420 K in steps of 0.5 K. Each current\n"
    "# is multiplied by (1 + 0.01 z), z standard normal (Box-Muller on mt19937_64, seed 12).\n"
    "# Regenerate with build/dev/examples/make_example > examples/measured_curve.txt\n"
    "T (K)\tI (A)\n";

constexpr const char* kThreeTrapsHeader =
    "# A TSC curve for trying tscscan --fit --peaks: made by tscsim's exact first-order model,\n"
    "# not measured. Three traps, all trapped at 250 K: Et = 0.7, 0.9, 1.1 eV; Vt = 1e8, 1e9,\n"
    "# 1e10 Hz; Nt = 5e12, 1e13, 8e12 cm-2; on a dark current 1e-13 A + 1e-7 A exp(-0.5 eV/kT).\n"
    "# Heating rate B = 2 K/min, sample area s = 1 mm2; T from 250 K to 500 K in steps of 1 K.\n"
    "# Each current is multiplied by (1 + 0.01 z), z standard normal (Box-Muller on mt19937_64,\n"
    "# seed 7). Regenerate with build/dev/examples/make_example --three-traps\n"
    "T (K)\tI (A)\n";

// The points of an example: the current at To, To + step, … of the traps and a background,
// each multiplied by (1 + noise·z).
std::vector<data::TCurvePoint> Noisy(const std::vector<tsc::TTscParams>& traps,
                                     double (*background)(double), double step, int steps,
                                     unsigned seed) {
  constexpr double kNoise = 0.01;
  std::mt19937_64 random(seed);
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  std::vector<data::TCurvePoint> points;
  for (int k = 0; k <= steps; ++k) {
    const double T = traps.front().To + step * k;
    const double z =
        std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    double I = background(T);
    for (const tsc::TTscParams& trap : traps) I += kinetics::TExactModel(trap).Current(T);
    points.push_back({T, I * (1 + kNoise * z)});
  }
  return points;
}

std::vector<data::TCurvePoint> Points() {
  return Noisy({{0.8, 1e8, 1e13, 300, 420, 2, 1}}, [](double) { return 0.0; }, 0.5, 240, 12);
}

std::vector<data::TCurvePoint> ThreeTrapPoints() {
  return Noisy({{0.7, 1e8, 5e12, 250, 500, 2, 1},
                {0.9, 1e9, 1e13, 250, 500, 2, 1},
                {1.1, 1e10, 8e12, 250, 500, 2, 1}},
               [](double T) { return 1e-13 + 1e-7 * std::exp(-0.5 / (kinetics::kBoltzmann * T)); },
               1, 250, 7);
}

// The shipped file against the points: the same temperatures, and currents equal to 1e-12
// relative, so that the last digits of the model (or of the C library's log and cos) may move
// without the file going stale, while a change of trap, range, seed or noise is caught.
int Check(const std::string& path, const std::vector<data::TCurvePoint>& made) {
  try {
    const std::vector<data::TCurvePoint> shipped = data::ReadCurveFile(path);
    if (shipped.size() != made.size()) {
      std::fprintf(stderr, "make_example: %zu points in %s, %zu made\n", shipped.size(),
                   path.c_str(), made.size());
      return 1;
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (shipped[i].T == made[i].T && std::abs(shipped[i].I / made[i].I - 1) < 1e-12) continue;
      std::fprintf(stderr, "make_example: point %zu of %s differs from the model's\n", i,
                   path.c_str());
      return 1;
    }
  } catch (const rtl::Exception& error) {
    std::fprintf(stderr, "make_example: %s\n", error.Message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rtl::SetDecimalSeparator(".");
  const bool three = argc > 1 && std::string_view(argv[1]) == "--three-traps";
  const int next = three ? 2 : 1;
  const std::vector<data::TCurvePoint> points = three ? ThreeTrapPoints() : Points();
  if (argc == next + 2 && std::string_view(argv[next]) == "--check")
    return Check(argv[next + 1], points);
  std::string text = three ? kThreeTrapsHeader : kHeader;
  for (const data::TCurvePoint& p : points)
    text += rtl::FloatToStr(p.T) + "\t" + rtl::FloatToStr(p.I) + "\n";
  std::fputs(text.c_str(), stdout);
  return 0;
}
