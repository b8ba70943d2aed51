// Time of one scan by row count, and of the two number conversions.
#include <benchmark/benchmark.h>

#include "rtl/convert.h"
#include "tsc/tsc.h"

namespace {

void BM_LiteralScan(benchmark::State& state) {
  const double rows = static_cast<double>(state.range(0));
  const tsc::TTscParams params{0.8, 1e8, 1e13, 200, 200 + rows - 1, 2, 1};
  for (auto _ : state) {
    double last = 0;
    tsc::RunTscScanLiteral(params, [&](const tsc::TTscRow& row) { last = row.I; });
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_LiteralScan)->Arg(201)->Arg(2000)->Unit(benchmark::kMillisecond);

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
