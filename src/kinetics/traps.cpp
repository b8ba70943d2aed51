// Several traps over a temperature program: each trap's closed form restarted at every heating
// with the carriers the heatings before it left, so that segments compose exactly.
#include "kinetics/traps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <boost/math/tools/minima.hpp>

#include "kinetics/analysis_steps.h"
#include "tsc/inputs.h"

namespace kinetics {

namespace {

constexpr long double kEmpty = -std::numeric_limits<long double>::infinity();

// A first peak counts from this share of the heating's largest current on.
constexpr double kFirstPeakShare = 0.01;

std::string Label(double tsc::TTscParams::*member) {
  return std::string(tsc::FindInput(member).label);
}

// Refuses what a scan of these shared inputs would refuse, naming no trap.
void CheckShared(const tsc::TTscParams& scan) {
  tsc::TTscParams shared = scan;
  shared.Et = 1;
  shared.Vt = 1;
  shared.Nt = 1;
  DeriveInputs(shared);
}

}  // namespace

TTrapSet::TTrapSet(const tsc::TTscParams& scan, std::vector<TTrap> traps)
    : scan_(scan), traps_(std::move(traps)) {
  assert(!traps_.empty());
  if (traps_.size() == 1) {
    // One trap is refused word for word as the single-trap model refuses it.
    DeriveInputs(TrapParams(0), traps_[0].model);
    return;
  }
  CheckShared(scan_);
  for (std::size_t k = 0; k < traps_.size(); ++k) {
    try {
      DeriveInputs(TrapParams(k), traps_[k].model);
    } catch (const EInputRefused& refusal) {
      // The trap's place is known here only; the refusal itself is passed on unchanged.
      std::string message = std::to_string(k + 1);
      message += "番目のトラップ: ";
      message += refusal.Message();
      throw EInputRefused(message);
    }
  }
}

std::vector<TTrap> AllTraps(const tsc::TTscParams& scan, std::span<const TTrap> extra) {
  std::vector<TTrap> traps{TTrap{scan.Et, scan.Vt, scan.Nt, {}}};
  traps.insert(traps.end(), extra.begin(), extra.end());
  return traps;
}

tsc::TTscParams TTrapSet::TrapParams(std::size_t k) const {
  tsc::TTscParams params = scan_;
  params.Et = traps_[k].Et;
  params.Vt = traps_[k].Vt;
  params.Nt = traps_[k].Nt;
  return params;
}

THeatingSegment::THeatingSegment(const TTrapSet& traps, const THeating& heating,
                                 std::span<const long double> logFill)
    : heating_(heating), startFill_(logFill.begin(), logFill.end()) {
  assert(logFill.size() == traps.Count());
  tsc::TTscParams scan = traps.Scan();
  scan.To = heating.from;
  scan.Te = heating.to;
  scan.B = heating.B;
  CheckShared(scan);
  models_.reserve(traps.Count());
  for (std::size_t k = 0; k < traps.Count(); ++k) {
    const TTrap& trap = traps.Traps()[k];
    tsc::TTscParams params = traps.TrapParams(k);
    params.To = scan.To;
    params.Te = scan.Te;
    params.B = scan.B;
    // A full trap keeps its Nt to the last digit; a partly emptied one starts with n = n0·e^fill,
    // formed in logarithms so that only a trap below every double is lost.
    if (logFill[k] != 0)
      params.Nt =
          static_cast<double>(std::exp(std::log(static_cast<long double>(trap.Nt)) + logFill[k]));
    if (!(params.Nt > 0)) {
      models_.emplace_back();
      continue;
    }
    // The capacity stays the trap's own: for general order s′ = Vt·(n/N)^(b−1) with today's n.
    TModelOptions options = trap.model;
    options.capacity = trap.model.capacity.value_or(trap.Nt);
    models_.emplace_back(std::in_place, params, options);
  }
}

double THeatingSegment::Current(double T) const {
  double sum = 0;
  for (const std::optional<TExactModel>& model : models_)
    if (model) sum += model->Current(T);
  return sum;
}

std::vector<double> THeatingSegment::Currents(double T) const {
  std::vector<double> currents;
  currents.reserve(models_.size());
  for (const std::optional<TExactModel>& model : models_)
    currents.push_back(model ? model->Current(T) : 0.0);
  return currents;
}

std::vector<long double> THeatingSegment::LogFillAt(double T) const {
  std::vector<long double> fill;
  fill.reserve(models_.size());
  for (std::size_t k = 0; k < models_.size(); ++k)
    fill.push_back(models_[k] ? startFill_[k] + models_[k]->LogCarriersLeft(T) : kEmpty);
  return fill;
}

void THeatingSegment::Scan(const TRowEvent& onRow, bool withParts) const {
  tsc::TTscRow row;
  std::vector<double> parts;
  bool first = true;
  for (double T = heating_.from; T <= heating_.to; T += 1) {
    double I = 0;
    if (withParts) {
      parts = Currents(T);
      for (const double part : parts) I += part;
    } else {
      I = Current(T);
    }
    // The first row sets the peak, a later one moves it only with a strictly larger current.
    if (first || I > row.Ipk) {
      row = tsc::TTscRow{T, I, I, T};
    } else {
      row.T = T;
      row.I = I;
    }
    first = false;
    onRow(row, parts);
  }
}

std::vector<THeatingSegment> HeatingProgram(const TTrapSet& traps,
                                            std::span<const THeating> heatings) {
  std::vector<THeatingSegment> segments;
  segments.reserve(heatings.size());
  std::vector<long double> fill(traps.Count(), 0.0L);
  for (const THeating& heating : heatings) {
    // Nothing heats a sample between two heatings: it only cools, instantly.
    if (!segments.empty() && !(heating.from <= segments.back().Heating().to))
      throw EInputRefused(
          "温度プログラムの加熱は 前の加熱の終わりの温度以下から始まる必要があります");
    segments.emplace_back(traps, heating, fill);
    fill = segments.back().LogFillAt(heating.to);
  }
  return segments;
}

TTrapCurves ExactTrapCurves(const tsc::TTscParams& scan, std::span<const TTrap> extra) {
  const TTrapSet traps(scan, AllTraps(scan, extra));
  const std::vector<long double> full(traps.Count(), 0.0L);
  const THeatingSegment heating(traps, {scan.To, scan.Te, scan.B}, full);
  TTrapCurves curves;
  curves.parts.resize(traps.Count());
  heating.Scan(
      [&curves](const tsc::TTscRow& row, std::span<const double> parts) {
        curves.T.push_back(row.T);
        curves.total.push_back(row.I);
        for (std::size_t k = 0; k < parts.size(); ++k) curves.parts[k].push_back(parts[k]);
      },
      true);
  return curves;
}

namespace {

// The heating's currents at the rows of a Run, and at its end when that is not one of them.
std::vector<data::TCurvePoint> SampledRows(const THeatingSegment& heating,
                                           const TCheckpoint& checkpoint) {
  std::vector<data::TCurvePoint> rows;
  for (double T = heating.Heating().from; T <= heating.Heating().to; T += 1) {
    // A heating of a million rows over many traps takes seconds: a stop is seen within a few
    // thousand rows.
    if (checkpoint && rows.size() % 4096 == 0) checkpoint();
    rows.push_back({T, heating.Current(T)});
  }
  if (rows.empty() || rows.back().T < heating.Heating().to)
    rows.push_back({heating.Heating().to, heating.Current(heating.Heating().to)});
  return rows;
}

struct TRowPeak {
  std::size_t row = 0;  // the largest row of the bracket
  TPeak peak;
};

// Every local maximum between rows, refined: a row above its left neighbour and not below its
// right one brackets a maximum of the continuous curve between those neighbours.
std::vector<TRowPeak> LocalMaxima(const THeatingSegment& heating,
                                  std::span<const data::TCurvePoint> rows) {
  // Brent's method on −I stops within about √ε·T of the maximum: 1e-5 K at 1000 K.
  constexpr int kBits = std::numeric_limits<double>::digits / 2;
  std::vector<TRowPeak> maxima;
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    if (!(rows[k].I > rows[k - 1].I && rows[k].I >= rows[k + 1].I)) continue;
    std::uintmax_t iterations = 200;
    const auto [T, negative] =
        boost::math::tools::brent_find_minima([&heating](double t) { return -heating.Current(t); },
                                              rows[k - 1].T, rows[k + 1].T, kBits, iterations);
    TRowPeak found{k, {T, -negative}};
    // Brent keeps the best point it saw; the row itself is never better, but keep the larger.
    if (found.peak.Im < rows[k].I) found.peak = {rows[k].T, rows[k].I};
    maxima.push_back(found);
  }
  return maxima;
}

}  // namespace

TFirstPeak FirstPeak(const THeatingSegment& heating, const TCheckpoint& checkpoint) {
  const std::vector<data::TCurvePoint> rows = SampledRows(heating, checkpoint);
  const std::vector<TRowPeak> maxima = LocalMaxima(heating, rows);
  double largest = 0;
  for (const data::TCurvePoint& row : rows) largest = std::max(largest, row.I);
  for (const TRowPeak& maximum : maxima) largest = std::max(largest, maximum.peak.Im);

  TFirstPeak first;
  for (const TRowPeak& maximum : maxima) {
    if (!(maximum.peak.Im > 0 && maximum.peak.Im >= kFirstPeakShare * largest)) continue;
    first.Tm = maximum.peak.Tm;
    first.Im = maximum.peak.Im;
    std::size_t valley = maximum.row;
    while (valley > 0 && rows[valley - 1].I < rows[valley].I) --valley;
    const std::span<const data::TCurvePoint> rise =
        std::span(rows).subspan(valley, maximum.row - valley + 1);
    first.ERise =
        DepletedInitialRise(rise, maximum.row - valley, maximum.peak.Tm, maximum.peak.Im).value;
    break;
  }
  return first;
}

TCleaningRange DefaultCleaningRange(const tsc::TTscParams& scan) {
  return {scan.To + 20, scan.Te - 20, 5};
}

std::vector<double> StopTemperatures(const TCleaningRange& range, double To, double Te) {
  const std::string stopRule =
      Label(&tsc::TTscParams::To) + " ≤ Tstop ≤ " + Label(&tsc::TTscParams::Te);
  std::string refusal = "熱クリーニングには ";
  if (!(range.from >= To && range.from <= Te && range.to >= To && range.to <= Te))
    refusal += stopRule;
  else if (!(range.from <= range.to))
    refusal += "Tstop の始め ≤ 終わり";
  else if (!(range.step > 0))
    refusal += "Tstop の刻み > 0 K";
  if (refusal.size() > std::string_view("熱クリーニングには ").size())
    throw EInputRefused(refusal + " が必要です");

  // One Tstop, whatever the step: a step too small to move from + step off from would
  // otherwise repeat it up to the limit.
  if (range.from == range.to) return {range.from};
  std::vector<double> stops;
  for (std::size_t k = 0;; ++k) {
    // From the start each time: a sum of steps would drift off the grid a user typed.
    const double Tstop = range.from + static_cast<double>(k) * range.step;
    if (!(Tstop <= range.to)) break;
    if (stops.size() == kMaxCleaningSteps)
      throw EInputRefused("熱クリーニングの Tstop は " + std::to_string(kMaxCleaningSteps) +
                          " 個までです");
    stops.push_back(Tstop);
  }
  return stops;
}

TCleaningStep CleaningStep(const TTrapSet& traps, double Tstop, const TCheckpoint& checkpoint) {
  const tsc::TTscParams& scan = traps.Scan();
  const THeating heatings[] = {{scan.To, Tstop, scan.B}, {scan.To, scan.Te, scan.B}};
  const std::vector<THeatingSegment> segments = HeatingProgram(traps, heatings);
  return TCleaningStep{Tstop, FirstPeak(segments[1], checkpoint)};
}

TCleaningStep TCleaningSeries::Step(double Tstop, const TCheckpoint& checkpoint) {
  TCleaningStep step = CleaningStep(traps_, Tstop, checkpoint);
  if (!std::exchange(started_, true)) {
    firstIm_ = step.peak.Im;
  } else if (firstIm_ && step.peak.Im && !(*step.peak.Im >= kCleaningEmptiedShare * *firstIm_)) {
    step.peak = {};
  }
  return step;
}

void ThermalCleaning(const TTrapSet& traps, const TCleaningRange& range,
                     const std::function<void(const TCleaningStep&)>& onStep,
                     const TCheckpoint& checkpoint) {
  TCleaningSeries series(traps);
  for (const double Tstop : StopTemperatures(range, traps.Scan().To, traps.Scan().Te))
    onStep(series.Step(Tstop, checkpoint));
}

}  // namespace kinetics
