// Time of one fit of the exact first-order model: a 500-point curve of the default trap, clean
// and with 1 % noise, and the example file the README fits. The counters give the solver's
// iterations and the fitted parameters. Compare medians from one run, e.g.
//   bench_fit --benchmark_repetitions=11 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/fit.h"

namespace {

// The default trap (0.8 eV, 1e8 Hz, 1e13 cm-2, 2 K/min, 1 mm2) from 300 K to 450 K, 500 points,
// with noise × (1 + noise·z) from a fixed seed.
std::vector<data::TCurvePoint> DefaultCurve(double noise) {
  const tsc::TTscParams trap{0.8, 1e8, 1e13, 300, 450, 2, 1};
  const kinetics::TExactModel model(trap);
  std::mt19937_64 random(1);
  std::normal_distribution<double> z;
  std::vector<data::TCurvePoint> points;
  for (int i = 0; i < 500; ++i) {
    const double T = 300 + 150.0 * i / 499;
    points.push_back({T, model.Current(T) * (1 + noise * z(random))});
  }
  return points;
}

void Report(benchmark::State& state, const kinetics::TFitResult& fit) {
  state.counters["iterations"] = fit.iterations;
  state.counters["converged"] = fit.Converged();
  for (const auto& p : fit.parameters) state.counters[p.name] = p.value;
}

void BM_Fit500(benchmark::State& state) {
  const std::vector<data::TCurvePoint> points = DefaultCurve(state.range(0) / 100.0);
  kinetics::TFitResult fit;
  for (auto _ : state) {
    fit = kinetics::FitCurve(points, {});
    benchmark::DoNotOptimize(fit);
  }
  Report(state, fit);
}
// The argument is the noise in per cent.
BENCHMARK(BM_Fit500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FitExampleFile(benchmark::State& state) {
  const std::vector<data::TCurvePoint> points =
      data::ReadCurveFile(TSCSIM_SOURCE_DIR "/examples/measured_curve.txt");
  kinetics::TFitResult fit;
  for (auto _ : state) {
    fit = kinetics::FitCurve(points, {});
    benchmark::DoNotOptimize(fit);
  }
  Report(state, fit);
}
BENCHMARK(BM_FitExampleFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
