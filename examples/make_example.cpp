// Writes examples/measured_curve.txt: a "measured" TSC curve made by the exact first-order model
// with known parameters and 1 % multiplicative noise from a fixed seed, for trying the fit.
// The noise comes from the standard's mt19937_64 (its output is fixed by the standard) through
// Box–Muller, not std::normal_distribution, whose output differs between standard libraries.
//   make_example               prints the file
//   make_example --check FILE  checks that FILE holds these points (exit status 0) or says where
//                              it differs (1)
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

std::vector<data::TCurvePoint> Points() {
  const tsc::TTscParams trap{0.8, 1e8, 1e13, 300, 420, 2, 1};
  constexpr double kNoise = 0.01;
  constexpr unsigned kSeed = 12;
  const kinetics::TExactModel model(trap);
  std::mt19937_64 random(kSeed);
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  std::vector<data::TCurvePoint> points;
  for (int step = 0; step <= 240; ++step) {
    const double T = 300 + 0.5 * step;
    const double z =
        std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    points.push_back({T, model.Current(T) * (1 + kNoise * z)});
  }
  return points;
}

// The shipped file against the points: the same temperatures, and currents equal to 1e-12
// relative, so that the last digits of the model (or of the C library's log and cos) may move
// without the file going stale, while a change of trap, range, seed or noise is caught.
int Check(const std::string& path) {
  try {
    const std::vector<data::TCurvePoint> shipped = data::ReadCurveFile(path);
    const std::vector<data::TCurvePoint> made = Points();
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
  if (argc == 3 && std::string_view(argv[1]) == "--check") return Check(argv[2]);
  std::string text = kHeader;
  for (const data::TCurvePoint& p : Points())
    text += rtl::FloatToStr(p.T) + "\t" + rtl::FloatToStr(p.I) + "\n";
  std::fputs(text.c_str(), stdout);
  return 0;
}
