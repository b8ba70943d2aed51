// Time of the exact models' rows, of printing the same rows, and of the peak analysis, by row
// count. Compare medians from one run, e.g.
//   bench_kinetics --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/models/trapkinetics.h"
#include "kinetics/traps.h"
#include "rtl/convert.h"

namespace {

// The default trap from 1 K on, one row per kelvin.
tsc::TTscParams Rows(benchmark::State& state) {
  return tsc::TTscParams{0.8, 1e8, 1e13, 1, static_cast<double>(state.range(0)), 2, 1};
}

void BM_ExactScan(benchmark::State& state, kinetics::TOrder order) {
  const kinetics::TExactModel model(Rows(state), {order, 1.5, std::nullopt});
  for (auto _ : state) {
    double last = 0;
    model.Scan([&](const tsc::TTscRow& row) { last = row.I; });
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What printing costs beside it: the four number texts of each row, as tscscan writes them.
void BM_FormatRows(benchmark::State& state) {
  rtl::SetDecimalSeparator(".");
  const std::vector<tsc::TTscRow> rows = kinetics::TExactModel(Rows(state)).ScanRows();
  for (auto _ : state) {
    std::size_t length = 0;
    for (const tsc::TTscRow& r : rows)
      length += (rtl::FloatToStr(r.T) + "\t" + rtl::FloatToStr(r.I) + "\t" +
                 rtl::FloatToStr(r.Ipk) + "\t" + rtl::FloatToStr(r.Tpk) + "\n")
                    .size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 10^6 rows: the default trap's exact curve at 1 K steps from 1 K.
void BM_AnalyzePeak(benchmark::State& state) {
  const std::vector<data::TCurvePoint> curve =
      kinetics::CurveOf(kinetics::TExactModel(Rows(state)).ScanRows());
  for (auto _ : state) {
    const kinetics::TPeakAnalysis analysis =
        kinetics::AnalyzePeak(curve, kinetics::KelvinPerSecond(2.0));
    benchmark::DoNotOptimize(analysis.Tm.value);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExactPeak(benchmark::State& state) {
  const kinetics::TExactModel model(tsc::TTscParams{0.8, 1e8, 1e13, 1, 1000, 2, 1});
  for (auto _ : state) benchmark::DoNotOptimize(model.ExactPeak().Tm);
}

// OTOR (at R = 0.96, near the hole of the empirical forms), mixed order and a Gaussian band of
// levels beside them: the same rows through the trap-kinetics choice.
void BM_LambertScan(benchmark::State& state, kinetics::TKineticsChoice choice) {
  const kinetics::TTrapKinetics model(Rows(state), choice);
  for (auto _ : state) {
    double last = 0;
    model.Scan([&](const tsc::TTscRow& row) { last = row.I; });
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LambertPeak(benchmark::State& state, kinetics::TKineticsChoice choice) {
  const kinetics::TTrapKinetics model(tsc::TTscParams{0.8, 1e8, 1e13, 1, 1000, 2, 1}, choice);
  for (auto _ : state) benchmark::DoNotOptimize(model.ExactPeak().Tm);
}

BENCHMARK_CAPTURE(BM_LambertScan, otor, kinetics::TKineticsChoice{{}, 0.96, {}, {}})
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LambertScan, mixed, kinetics::TKineticsChoice{{}, {}, 0.5, {}})
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LambertScan, gaussian,
                  kinetics::TKineticsChoice{
                      {}, {}, {}, {{kinetics::TDistributionShape::Gaussian, 0.05}}})
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LambertPeak, otor, kinetics::TKineticsChoice{{}, 0.96, {}, {}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LambertPeak, mixed, kinetics::TKineticsChoice{{}, {}, 0.5, {}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_ExactScan, first, kinetics::TOrder::First)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExactScan, second, kinetics::TOrder::Second)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExactScan, general, kinetics::TOrder::General)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzePeak)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactPeak)->Unit(benchmark::kMicrosecond);

// A 100-step Tm–Tstop series of three first-order traps over 250–500 K (Tstop 250, 252.5, …,
// 497.5): two heatings and a first-peak search each.
void BM_ThermalCleaning(benchmark::State& state) {
  const kinetics::TModelOptions first{kinetics::TOrder::First, 1.5, std::nullopt};
  const kinetics::TTrapSet traps(
      tsc::TTscParams{0, 0, 0, 250, 500, 2, 1},
      {{0.6, 1e9, 1e13, first}, {0.85, 1e9, 2e13, first}, {1.2, 1e11, 1e13, first}});
  for (auto _ : state) {
    double last = 0;
    kinetics::ThermalCleaning(traps, {250, 497.5, 2.5}, [&](const kinetics::TCleaningStep& step) {
      last = step.peak.Tm.value_or(0);
    });
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_ThermalCleaning)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
