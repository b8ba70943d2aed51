// Time of one fit of the exact first-order model: a 500-point curve of the default trap, clean
// and with 1 % noise, and the example file the README fits; and of deconvolutions: 250 points
// of four first-order traps with 4 components and with their number chosen by the data, 240
// points of nine general-order traps with 9 components. The counters give the solver's
// iterations, the fitted parameters, the number of components and the FOM. Compare medians from one run, e.g.
//   bench_fit --benchmark_repetitions=11 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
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

// Traps of one order summed over an even grid of points, × (1 + 0.01·z) from a fixed seed.
std::vector<data::TCurvePoint> TrapsCurve(const std::vector<tsc::TTscParams>& traps,
                                          const std::vector<kinetics::TModelOptions>& models,
                                          int count) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> z;
  std::vector<data::TCurvePoint> points;
  const double To = traps.front().To, Te = traps.front().Te;
  for (int i = 0; i < count; ++i) {
    const double T = To + (Te - To) * i / (count - 1);
    double I = 0;
    for (std::size_t k = 0; k < traps.size(); ++k)
      I += kinetics::TExactModel(traps[k], models[k]).Current(T);
    points.push_back({T, I * (1 + 0.01 * z(random))});
  }
  return points;
}

// Four first-order traps from 250 K to 500 K, their maxima near 287, 327, 369 and 419 K.
std::vector<data::TCurvePoint> FourPeaks() {
  const std::vector<tsc::TTscParams> traps = {{0.6, 1e8, 5e12, 250, 500, 2, 1},
                                              {0.75, 1e9, 1e13, 250, 500, 2, 1},
                                              {0.85, 1e9, 8e12, 250, 500, 2, 1},
                                              {1.05, 1e10, 1e13, 250, 500, 2, 1}};
  return TrapsCurve(traps, std::vector<kinetics::TModelOptions>(4), 250);
}

// Nine general-order traps from 200 K to 600 K (b from 1.2 to 2.4), maxima 30 to 45 K apart.
std::vector<data::TCurvePoint> NinePeaks() {
  std::vector<tsc::TTscParams> traps;
  std::vector<kinetics::TModelOptions> models;
  for (int k = 0; k < 9; ++k) {
    traps.push_back({0.5 + 0.12 * k, 1e7 * std::pow(3.0, k), 1e13 * (1 + 0.3 * (k % 3)), 200, 600,
                     2, 1});
    models.push_back({kinetics::TOrder::General, 1.2 + 0.15 * k, std::nullopt});
  }
  return TrapsCurve(traps, models, 240);
}

void Deconvolve(benchmark::State& state, const std::vector<data::TCurvePoint>& points,
                const kinetics::TDeconvolutionOptions& options) {
  kinetics::TDeconvolution fit;
  for (auto _ : state) {
    fit = kinetics::Deconvolve(points, options);
    benchmark::DoNotOptimize(fit);
  }
  state.counters["components"] = double(fit.components.size());
  state.counters["FOM"] = fit.fom;
  state.counters["iterations"] = fit.iterations;
  state.counters["converged"] = fit.Converged();
}

void BM_DeconvolveFourPeaks(benchmark::State& state) {
  kinetics::TDeconvolutionOptions options;
  if (state.range(0) > 0) options.peaks = int(state.range(0));
  Deconvolve(state, FourPeaks(), options);
}
// The argument is --peaks: 4, or 0 for auto.
BENCHMARK(BM_DeconvolveFourPeaks)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DeconvolveNineGeneralPeaks(benchmark::State& state) {
  kinetics::TDeconvolutionOptions options;
  options.model.order = kinetics::TOrder::General;
  options.peaks = 9;
  Deconvolve(state, NinePeaks(), options);
}
BENCHMARK(BM_DeconvolveNineGeneralPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
