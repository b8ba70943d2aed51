// The deconvolution on long curves: writes a three-trap curve of N points with seeded noise (for
// timing tscscan --peaks=auto on it, see time_peaks_auto.sh), and measures how long a cancel
// request takes to stop Deconvolve: another thread sets the flag after a delay, and the time from
// then until ECancelled arrives is the latency.
//   bench_large_curve write N FILE             the curve, 250–500 K, 1 % noise (seed 7)
//   bench_large_curve cancel N DELAY_MS [RUNS]  the latency at each run and the median

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"

namespace {

using TClock = std::chrono::steady_clock;

// The traps and dark current of examples/three_traps.txt on a finer grid, each current times
// (1 + 0.01 z), z from Box–Muller on mt19937_64.
std::vector<data::TCurvePoint> ThreeTraps(std::size_t count) {
  const std::vector<tsc::TTscParams> traps = {{0.7, 1e8, 5e12, 250, 500, 2, 1},
                                              {0.9, 1e9, 1e13, 250, 500, 2, 1},
                                              {1.1, 1e10, 8e12, 250, 500, 2, 1}};
  std::vector<kinetics::TExactModel> models;
  for (const tsc::TTscParams& trap : traps) models.emplace_back(trap);
  std::mt19937_64 random(7);
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  std::vector<data::TCurvePoint> points;
  points.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double T = 250 + 250 * double(k) / double(count - 1);
    const double z =
        std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    double I = 1e-13 + 1e-7 * std::exp(-0.5 / (kinetics::kBoltzmann * T));
    for (const kinetics::TExactModel& model : models) I += model.Current(T);
    points.push_back({T, I * (1 + 0.01 * z)});
  }
  return points;
}

int Write(std::size_t count, const char* path) {
  std::ofstream out(path);
  out << "T (K)\tI (A)\n";
  for (const data::TCurvePoint& p : ThreeTraps(count))
    out << rtl::FloatToStr(p.T) << '\t' << rtl::FloatToStr(p.I) << '\n';
  return out ? 0 : 1;
}

// One run: Deconvolve with the number of components chosen by the data, stopped after delayMs.
// Returns the milliseconds from the request to ECancelled (negative: it finished first).
double CancelLatency(const std::vector<data::TCurvePoint>& points, int delayMs) {
  std::atomic<bool> stop{false};
  std::atomic<TClock::rep> requestedAt{0};
  kinetics::TDeconvolutionOptions options;
  options.cancelRequested = [&] { return stop.load(std::memory_order_relaxed); };
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    requestedAt = TClock::now().time_since_epoch().count();
    stop = true;
  });
  double latency = -1;
  try {
    kinetics::Deconvolve(points, options);
  } catch (const kinetics::ECancelled&) {
    const TClock::duration since =
        TClock::now().time_since_epoch() - TClock::duration(requestedAt.load());
    latency = std::chrono::duration<double, std::milli>(since).count();
  }
  canceller.join();
  return latency;
}

int Cancel(std::size_t count, int delayMs, int runs) {
  const std::vector<data::TCurvePoint> points = ThreeTraps(count);
  std::vector<double> latencies;
  for (int run = 0; run < runs; ++run) {
    const double ms = CancelLatency(points, delayMs);
    std::printf("run %d: cancel after %d ms answered in %.2f ms\n", run + 1, delayMs, ms);
    if (ms >= 0) latencies.push_back(ms);
  }
  if (latencies.empty()) return 1;
  std::sort(latencies.begin(), latencies.end());
  std::printf("%zu points, cancel after %d ms: median %.2f ms, largest %.2f ms (%zu runs)\n",
              count, delayMs, latencies[latencies.size() / 2], latencies.back(),
              latencies.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rtl::SetDecimalSeparator(".");
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 4) return Write(std::strtoull(argv[2], nullptr, 10), argv[3]);
  if (mode == "cancel" && (argc == 4 || argc == 5))
    return Cancel(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]),
                  argc == 5 ? std::max(1, std::atoi(argv[4])) : 5);
  std::fputs("usage: bench_large_curve write N FILE | cancel N DELAY_MS [RUNS]\n", stderr);
  return 2;
}
