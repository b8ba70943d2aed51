// Time of one scan by row count, the fast scan against the pass-by-pass one, and of the two
// number conversions. Compare medians from one run, e.g.
//   bench_scan --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "rtl/convert.h"
#include "tsc/tsc.h"

namespace {

// The default inputs from 1 K on, one row per kelvin.
tsc::TTscParams Rows(benchmark::State& state) {
  const double rows = static_cast<double>(state.range(0));
  return tsc::TTscParams{0.8, 1e8, 1e13, 1, rows, 2, 1};
}

template <bool (*Scan)(const tsc::TTscParams&, const tsc::TTscRowEvent&,
                       const tsc::TTscScanOptions&)>
void BM_Scan(benchmark::State& state) {
  const tsc::TTscParams params = Rows(state);
  for (auto _ : state) {
    double last = 0;
    Scan(params, [&](const tsc::TTscRow& row) { last = row.I; }, {});
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));  // rows per second
}

void BM_LiteralScan(benchmark::State& state) { BM_Scan<tsc::RunTscScanLiteral>(state); }
void BM_FastScan(benchmark::State& state) { BM_Scan<tsc::RunTscScan>(state); }

// The pass-by-pass scan is quadratic: 20,000 rows take seconds, once is enough.
BENCHMARK(BM_LiteralScan)->Arg(201)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralScan)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastScan)
    ->Arg(201)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_FloatToStr(benchmark::State& state) {
  double value = 1.3857977171964057e-11;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::FloatToStr(value));
}
BENCHMARK(BM_FloatToStr);

void BM_StrToFloat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rtl::StrToFloat("1.38579771719641E-11"));
}
BENCHMARK(BM_StrToFloat);

}  // namespace

BENCHMARK_MAIN();
