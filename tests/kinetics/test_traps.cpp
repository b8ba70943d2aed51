// Several traps and temperature programs: one trap is the single-trap model, heatings compose,
// the Tm–Tstop staircase has the shapes the physics gives and agrees with an independent
// 50-digit computation; the refusals.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/analysis.h"
#include "kinetics/kinetics.h"
#include "kinetics/traps.h"
#include "reference_cleaning.h"

namespace {

using kinetics::TCleaningStep;
using kinetics::THeating;
using kinetics::TOrder;
using kinetics::TTrap;
using kinetics::TTrapSet;

const kinetics::TModelOptions kFirst{TOrder::First, 1.5, std::nullopt};
const kinetics::TModelOptions kSecond{TOrder::Second, 1.5, std::nullopt};

// The scan the traps share: Et, Vt and Nt are the traps' own.
tsc::TTscParams Scan(double To, double Te, double B = 2, double s = 1) {
  return tsc::TTscParams{0, 0, 0, To, Te, B, s};
}

// Three first-order levels whose exact peaks at 2 K/min lie at 263.5, 368.8 and 443.8 K (FWHM
// 23 to 33 K), each more than two widths above the one before: a textbook sample for cleaning.
const std::vector<TTrap> kThreeFirstOrder = {
    {0.6, 1e9, 1e13, kFirst},
    {0.85, 1e9, 2e13, kFirst},
    {1.2, 1e11, 1e13, kFirst},
};

// The heating To → Te of a full set, as a program of one heating.
kinetics::THeatingSegment FullHeating(const TTrapSet& set) {
  const THeating heating{set.Scan().To, set.Scan().Te, set.Scan().B};
  return kinetics::HeatingProgram(set, std::span(&heating, 1)).front();
}

std::vector<TCleaningStep> Staircase(const TTrapSet& set, double from, double to, double step) {
  std::vector<TCleaningStep> steps;
  kinetics::ThermalCleaning(set, {from, to, step},
                            [&](const TCleaningStep& s) { steps.push_back(s); });
  return steps;
}

// One trap in a set gives the rows of the single-trap model, digit for digit, and a trap's
// part of several is its own single-trap current.
TEST(TTrapSet, OneTrapIsTheSingleTrapModel) {
  const struct {
    const char* name;
    TTrap trap;
  } cases[] = {
      {"first order", {0.8, 1e8, 1e13, kFirst}},
      {"second order", {0.8, 1e8, 1e13, kSecond}},
      {"general order with its own capacity", {0.8, 1e8, 1e13, {TOrder::General, 1.7, 4e13}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTrapSet set(Scan(200, 420), {c.trap});
    const kinetics::TExactModel model(set.TrapParams(0), c.trap.model);
    const std::vector<tsc::TTscRow> expected = model.ScanRows();
    std::vector<tsc::TTscRow> rows;
    FullHeating(set).Scan(
        [&](const tsc::TTscRow& row, std::span<const double> /*parts*/) { rows.push_back(row); },
        false);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].T, expected[k].T);
      EXPECT_EQ(rows[k].I, expected[k].I);
      EXPECT_EQ(rows[k].Ipk, expected[k].Ipk);
      EXPECT_EQ(rows[k].Tpk, expected[k].Tpk);
    }
  }
  // Parts: trap k's current is the single-trap model of trap k.
  const TTrapSet three(Scan(200, 500), kThreeFirstOrder);
  const kinetics::THeatingSegment heating = FullHeating(three);
  for (const double T : {200.0, 263.5, 371.0, 499.0}) {
    const std::vector<double> parts = heating.Currents(T);
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(parts[k], kinetics::TExactModel(three.TrapParams(k)).Current(T));
    EXPECT_EQ(heating.Current(T), parts[0] + parts[1] + parts[2]);
  }
}

// Heating To → Tstop and on from Tstop without cooling is one heating To → Te: the second
// heating's currents and what is left at its end agree with the single heating's. 1e-9: each
// closed form holds F to 1e-12 relative and the exponent (Vt/β)·F stays below a few hundred
// wherever the current is within 1e-100 of its peak.
TEST(HeatingProgram, HeatingsWithoutCoolingCompose) {
  const struct {
    const char* name;
    std::vector<TTrap> traps;
    double Tstop;
  } cases[] = {
      {"three first-order traps, stop in the second peak", kThreeFirstOrder, 371.5},
      {"second and general order, stop on a rising edge",
       {{0.7, 1e9, 1e13, kSecond}, {0.9, 1e11, 3e13, {TOrder::General, 1.4, 5e13}}},
       330},
      {"general order 2.6, stop past the peak",
       {{0.8, 1e8, 1e13, {TOrder::General, 2.6, std::nullopt}}},
       380},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTrapSet set(Scan(250, 500), c.traps);
    const THeating two[] = {{250, c.Tstop, 2}, {c.Tstop, 500, 2}};
    const std::vector<kinetics::THeatingSegment> split = kinetics::HeatingProgram(set, two);
    const kinetics::THeatingSegment whole = FullHeating(set);
    double peak = 0;
    for (double T = 250; T <= 500; T += 0.5) peak = std::max(peak, whole.Current(T));
    for (double T = c.Tstop; T <= 500; T += 0.5) {
      const double expected = whole.Current(T);
      if (expected < 1e-100 * peak) continue;
      EXPECT_NEAR(split[1].Current(T), expected, 1e-9 * expected) << "T = " << T;
    }
    const std::vector<long double> left = split[1].LogFillAt(500);
    const std::vector<long double> expectedLeft = whole.LogFillAt(500);
    for (std::size_t k = 0; k < left.size(); ++k) {
      // Below e^−700 of its start a trap holds less than any double: both must have emptied it.
      if (expectedLeft[k] < -700) {
        EXPECT_LT(left[k], -700);
        continue;
      }
      EXPECT_NEAR(static_cast<double>(left[k]), static_cast<double>(expectedLeft[k]),
                  1e-9 * std::fabs(static_cast<double>(expectedLeft[k])));
    }
  }
}

TEST(HeatingProgram, RefusesAHeatingThatStartsAboveThePreviousEnd) {
  const TTrapSet set(Scan(250, 500), kThreeFirstOrder);
  const THeating jump[] = {{250, 300, 2}, {310, 500, 2}};
  try {
    kinetics::HeatingProgram(set, jump);
    FAIL() << "no refusal";
  } catch (const kinetics::EInputRefused& refusal) {
    EXPECT_EQ(refusal.Message(),
              "温度プログラムの加熱は 前の加熱の終わりの温度以下から始まる必要があります");
  }
}

// A first-order trap keeps the shape of its curve however far it is emptied, so Tm stays on its
// exact peak: three separated traps give three flat steps, each within 0.5 K of its own trap's
// exact Tm (the neighbours' tails shift it by less) and reached only by heating past the peak
// below it. Between two steps a Tstop or two may catch the moment when what is left of the lower
// trap is near 1 % of the upper one, and the two peaks merge: such a Tm lies between the steps.
// Once the last trap is emptied too, the steps to the end have no peak.
TEST(ThermalCleaning, SeparatedFirstOrderTrapsGiveThreeFlatSteps) {
  const TTrapSet set(Scan(200, 550), kThreeFirstOrder);
  std::vector<double> exactTm;
  for (std::size_t k = 0; k < 3; ++k)
    exactTm.push_back(kinetics::TExactModel(set.TrapParams(k)).ExactPeak().Tm);
  std::size_t level = 0;
  std::vector<int> onStep(3, 0);
  std::vector<int> between(3, 0);
  double previous = 0;
  int emptied = 0;
  for (const TCleaningStep& step : Staircase(set, 200, 550, 5)) {
    SCOPED_TRACE(::testing::Message() << "Tstop = " << step.Tstop);
    if (!step.peak.Tm) {
      // Some widths past the last peak: nothing is left to show.
      EXPECT_GT(step.Tstop, exactTm[2] + 30);
      ++emptied;
      continue;
    }
    ASSERT_EQ(emptied, 0) << "a peak after an emptied step";
    const double Tm = *step.peak.Tm;
    // Tm never goes down (1e-6 K: the refinement's own scatter is near 1e-11 K here).
    EXPECT_GT(Tm, previous - 1e-6);
    previous = Tm;
    while (level + 1 < 3 && Tm > exactTm[level] + 0.5) ++level;
    if (std::fabs(Tm - exactTm[level]) <= 0.5) {
      ++onStep[level];
      if (level > 0) {
        EXPECT_GT(step.Tstop, exactTm[level - 1]);
      }
    } else {
      ASSERT_GT(level, 0U) << "Tm " << Tm << " below the first step";
      EXPECT_GT(Tm, exactTm[level - 1]);
      EXPECT_LT(Tm, exactTm[level]);
      ++between[level];
    }
  }
  // 5 K steps over 350 K: at least 10 on each step, at most 2 between two steps, and the last
  // few of the 71 empty.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_GE(onStep[k], 10) << "level " << k;
    EXPECT_LE(between[k], 2) << "level " << k;
  }
  EXPECT_GE(emptied, 3);
}

// What a cleaning leaves of emptied traps still has a maximum (the three levels above heated to
// 520 K leave a "peak" of 1e-66 A): a step whose peak is below a billionth of the series' first
// has none, whichever front end takes the series (ThermalCleaning, TCleaningSeries step by step);
// every other step is CleaningStep's to the last bit.
TEST(ThermalCleaning, EmptiedTrapsLeaveNoPeak) {
  const struct {
    const char* name;
    std::vector<TTrap> traps;
    double To, Te;
    kinetics::TCleaningRange range;
    bool empties;  // whether the range reaches steps whose tiny peak is dropped
  } cases[] = {
      {"three first-order levels to the end", kThreeFirstOrder, 200, 550, {220, 530, 20}, true},
      {"one first-order trap far past its peak", {kThreeFirstOrder[1]}, 250, 500, {250, 480, 10},
       true},
      {"three levels stopped below the last peak", kThreeFirstOrder, 200, 550, {220, 440, 20},
       false},
      // Retrapping holds the carriers back: what is left peaks ever later and stays large.
      {"a second-order trap", {{0.8, 1e10, 2e13, kSecond}}, 250, 550, {300, 500, 20}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTrapSet set(Scan(c.To, c.Te), c.traps);
    const std::vector<TCleaningStep> steps = Staircase(set, c.range.from, c.range.to, c.range.step);
    kinetics::TCleaningSeries series(set);
    ASSERT_FALSE(steps.empty());
    ASSERT_TRUE(steps.front().peak.Im);
    const double first = *steps.front().peak.Im;
    int emptied = 0, dropped = 0;
    for (const TCleaningStep& step : steps) {
      SCOPED_TRACE(::testing::Message() << "Tstop = " << step.Tstop);
      const TCleaningStep alone = kinetics::CleaningStep(set, step.Tstop);
      const TCleaningStep taken = series.Step(step.Tstop);
      for (const TCleaningStep* s : {&step, &taken}) {
        EXPECT_EQ(s->peak.Tm, s->peak.Im ? alone.peak.Tm : std::nullopt);
        EXPECT_EQ(s->peak.ERise, s->peak.Im ? alone.peak.ERise : std::nullopt);
      }
      EXPECT_EQ(taken.peak.Im, step.peak.Im);
      if (step.peak.Im) {
        EXPECT_EQ(*step.peak.Im, *alone.peak.Im);
        EXPECT_GE(*alone.peak.Im, 1e-9 * first);
        EXPECT_EQ(emptied, 0) << "a peak after an emptied step";
      } else {
        // Past every double the trap holds nothing and has no peak of its own either.
        if (alone.peak.Im) {
          EXPECT_LT(*alone.peak.Im, 1e-9 * first);
          ++dropped;
        }
        ++emptied;
      }
    }
    EXPECT_EQ(dropped > 0, c.empties);
  }
}

// One first-order trap: every Tstop finds its exact peak, to the accuracy
// of the refinement (1e-4 K against Brent's √ε·T ≈ 5e-6 K); and with Tstop = To the first peak
// and its initial-rise energy are those of the peak analysis of the same rows.
TEST(ThermalCleaning, OneFirstOrderTrapStaysOnItsExactPeak) {
  const TTrapSet set(Scan(250, 500), {kThreeFirstOrder[1]});
  const double Tm = kinetics::TExactModel(set.TrapParams(0)).ExactPeak().Tm;
  // Up to 40 K past its peak (what is left then is still above 1e-300 A).
  for (const TCleaningStep& step : Staircase(set, 250, Tm + 40, 10)) {
    ASSERT_TRUE(step.peak.Tm) << "Tstop = " << step.Tstop;
    EXPECT_NEAR(*step.peak.Tm, Tm, 1e-4) << "Tstop = " << step.Tstop;
  }

  const kinetics::TFirstPeak first = kinetics::CleaningStep(set, 250).peak;
  const kinetics::TPeakAnalysis analysis =
      kinetics::AnalyzePeak(kinetics::CurveOf(kinetics::TExactModel(set.TrapParams(0)).ScanRows()),
                            kinetics::KelvinPerSecond(2.0));
  // One rule for the initial rise: the depletion at the refined Tm here, at the rows' parabola's
  // there, which moves it by a millionth; both give the trap's energy.
  ASSERT_TRUE(first.ERise && analysis.ERise.value);
  EXPECT_NEAR(*first.ERise, *analysis.ERise.value, 1e-5 * *first.ERise);
  EXPECT_NEAR(*first.ERise, set.TrapParams(0).Et, 1e-6 * *first.ERise);
}

// A stop is seen inside a step, not only between steps: the checkpoint is called every few
// thousand rows of a long heating, and what it throws ends the series before the step is done.
TEST(ThermalCleaning, AStopIsSeenInsideAStep) {
  const TTrapSet set(Scan(250, 250 + 1e5), {kThreeFirstOrder[1]});
  struct EStop {};
  int calls = 0, steps = 0;
  EXPECT_THROW(kinetics::ThermalCleaning(
                   set, {300, 300, 1}, [&](const TCleaningStep&) { ++steps; },
                   [&] {
                     if (++calls == 5) throw EStop{};
                   }),
               EStop);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(steps, 0);
  // Without a stop, one step of 10^5 rows passes the checkpoint about every 4096 rows.
  calls = 0;
  kinetics::ThermalCleaning(set, {300, 300, 1}, [&](const TCleaningStep&) { ++steps; },
                            [&] { ++calls; });
  EXPECT_EQ(steps, 1);
  EXPECT_GE(calls, 100000 / 4096);
}

// A second-order trap retraps: the emptier it is, the later it releases, so Tm climbs steadily
// with Tstop instead of standing still.
TEST(ThermalCleaning, SecondOrderTrapGivesARisingLine) {
  const TTrapSet set(Scan(250, 550), {{0.8, 1e10, 2e13, kSecond}});
  const double Tm = kinetics::TExactModel(set.TrapParams(0), kSecond).ExactPeak().Tm;
  std::vector<double> tm;
  for (const TCleaningStep& step : Staircase(set, Tm - 20, Tm + 20, 5)) {
    ASSERT_TRUE(step.peak.Tm) << "Tstop = " << step.Tstop;
    tm.push_back(*step.peak.Tm);
  }
  // Every 5 K of cleaning near the peak moves the next Tm up by at least 0.5 K (the flat steps
  // of first order hold it to 1e-4 K), 8 steps by more than 15 K in all.
  for (std::size_t k = 1; k < tm.size(); ++k) EXPECT_GT(tm[k] - tm[k - 1], 0.5) << "step " << k;
  EXPECT_GT(tm.back() - tm.front(), 15);
}

// The staircase of three overlapping traps of different orders against the independent 50-digit
// computation of reference_cleaning.h: Tm to 1e-3 K (the refinement is good to 1e-5 K), Im to
// 1e-9 relative (F is held to 1e-12; Im is flat in Tm at the peak).
TEST(ThermalCleaning, AgreesWithAHighPrecisionComputation) {
  const std::vector<TTrap> traps = {
      {0.72, 3e10, 8e12, kFirst},
      {0.85, 2e11, 2e13, {TOrder::General, 1.6, 5e13}},
      {1.05, 4e12, 1e13, kSecond},
  };
  const reference::TCleaning exact(
      {{0.72, 3e10, 8e12, 1, 8e12}, {0.85, 2e11, 2e13, 1.6, 5e13}, {1.05, 4e12, 1e13, 2, 1e13}},
      240, 460, kinetics::KelvinPerSecond(3.0), 2);
  const TTrapSet set(Scan(240, 460, 3, 2), traps);
  for (const double Tstop : {240.0, 275.0, 292.5, 310.0, 333.0, 350.0, 372.0, 395.0, 460.0}) {
    SCOPED_TRACE(::testing::Message() << "Tstop = " << Tstop);
    const kinetics::TFirstPeak peak = kinetics::CleaningStep(set, Tstop).peak;
    const std::optional<reference::TPeak> expected = exact.FirstPeak(Tstop);
    ASSERT_EQ(peak.Tm.has_value(), expected.has_value());
    if (!expected) continue;
    const double Im = static_cast<double>(expected->Im);
    EXPECT_NEAR(*peak.Tm, static_cast<double>(expected->Tm), 1e-3);
    EXPECT_NEAR(*peak.Im, Im, 1e-9 * Im);
  }
}

TEST(ThermalCleaning, StopTemperatures) {
  EXPECT_EQ(kinetics::StopTemperatures({270, 290, 5}, 250, 500),
            (std::vector<double>{270, 275, 280, 285, 290}));
  // 0.1 is not a binary number: each Tstop is from + k·step, so the 11th still lands on 1.
  EXPECT_EQ(kinetics::StopTemperatures({250, 251, 0.1}, 250, 500).size(), 11U);
  EXPECT_EQ(kinetics::StopTemperatures({500, 500, 5}, 250, 500), (std::vector<double>{500}));
  // The most a series may hold, and one more below.
  EXPECT_EQ(kinetics::StopTemperatures({1, 10000, 1}, 1, 20000).size(), 10000U);

  const std::string range = "熱クリーニングには 測定開始温度To ≤ Tstop ≤ 測定終了温度Te が必要です";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    kinetics::TCleaningRange range;
    std::string message;
  } refusals[] = {
      {"from below To", {249, 300, 5}, range},
      {"to above Te", {250, 500.5, 5}, range},
      {"NaN from", {nan, 300, 5}, range},
      {"from above to", {300, 299, 5}, "熱クリーニングには Tstop の始め ≤ 終わり が必要です"},
      {"zero step", {250, 300, 0}, "熱クリーニングには Tstop の刻み > 0 K が必要です"},
      {"negative step", {250, 300, -5}, "熱クリーニングには Tstop の刻み > 0 K が必要です"},
      {"NaN step", {250, 300, nan}, "熱クリーニングには Tstop の刻み > 0 K が必要です"},
      {"10001 steps", {250, 500, 0.025}, "熱クリーニングの Tstop は 10000 個までです"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    try {
      kinetics::StopTemperatures(c.range, 250, 500);
      ADD_FAILURE() << "no refusal";
    } catch (const kinetics::EInputRefused& refusal) {
      EXPECT_EQ(refusal.Message(), c.message);
    }
  }
}

// A trap's own input is refused with its place; a shared input, and anything of a single trap,
// as the single-trap model refuses it.
TEST(TTrapSet, Refusals) {
  const struct {
    const char* name;
    tsc::TTscParams scan;
    std::vector<TTrap> traps;
    std::string message;
  } cases[] = {
      {"second trap without escape frequency",
       Scan(250, 500),
       {kThreeFirstOrder[0], {0.8, 0, 1e13, kFirst}, kThreeFirstOrder[2]},
       "2番目のトラップ: 厳密解には 脱出周波数Vt > 0 Hz が必要です"},
      {"third trap's order out of range",
       Scan(250, 500),
       {kThreeFirstOrder[0],
        kThreeFirstOrder[1],
        {1, 1e11, 1e13, {TOrder::General, 3.5, std::nullopt}}},
       "3番目のトラップ: 厳密解には 1 < 反応次数b ≤ 3 が必要です"},
      {"first trap's capacity",
       Scan(250, 500),
       {{0.6, 1e9, 1e13, {TOrder::Second, 1.5, 0.0}}, kThreeFirstOrder[1]},
       "1番目のトラップ: 厳密解には トラップ容量N > 0 cm-2 が必要です"},
      {"shared area, several traps", Scan(250, 500, 2, 0), kThreeFirstOrder,
       "厳密解には 試料断面積s > 0 mm2 が必要です"},
      {"single trap",
       Scan(250, 500),
       {{-1, 1e9, 1e13, kFirst}},
       "厳密解には 活性化エネルギーEt > 0 eV が必要です"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const TTrapSet set(c.scan, c.traps);
      ADD_FAILURE() << "no refusal";
    } catch (const kinetics::EInputRefused& refusal) {
      EXPECT_EQ(refusal.Message(), c.message);
    }
  }
}

// The form's trap comes first, of first order whatever the extras are; the extras follow in order.
TEST(AllTraps, FormTrapFirstThenTheExtras) {
  const tsc::TTscParams form{0.7, 1e10, 3e13, 200, 420, 2, 1};
  const std::vector<TTrap> extra = {{0.9, 1e11, 1e12, kSecond},
                                    {1.1, 1e12, 2e12, {TOrder::General, 2.2, 5e12}}};
  const std::vector<TTrap> traps = kinetics::AllTraps(form, extra);
  ASSERT_EQ(traps.size(), 3u);
  EXPECT_EQ(traps[0].Et, 0.7);
  EXPECT_EQ(traps[0].Vt, 1e10);
  EXPECT_EQ(traps[0].Nt, 3e13);
  EXPECT_EQ(traps[0].model.order, TOrder::First);
  EXPECT_FALSE(traps[0].model.capacity);
  for (std::size_t k = 0; k < extra.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(traps[k + 1].Et, extra[k].Et);
    EXPECT_EQ(traps[k + 1].model.order, extra[k].model.order);
    EXPECT_EQ(traps[k + 1].model.b, extra[k].model.b);
    EXPECT_EQ(traps[k + 1].model.capacity, extra[k].model.capacity);
  }
  EXPECT_EQ(kinetics::AllTraps(form, {}).size(), 1u);
}

// The overlay's curves: rows at To, To + 1, … ≤ Te as a Run gives them, each trap's part its own
// single-trap current, the total their sum in order; a bad extra trap is refused by its place.
TEST(ExactTrapCurves, RowsOfEachTrapAndTheirSum) {
  const tsc::TTscParams form{0.6, 1e9, 1e13, 250, 420.5, 2, 1};
  const std::vector<TTrap> extra = {{0.85, 1e9, 2e13, kFirst}, {1.0, 1e11, 1e13, kSecond}};
  const kinetics::TTrapCurves curves = kinetics::ExactTrapCurves(form, extra);
  ASSERT_EQ(curves.T.size(), 171u);  // 250 … 420
  EXPECT_EQ(curves.T.front(), 250);
  EXPECT_EQ(curves.T.back(), 420);
  ASSERT_EQ(curves.parts.size(), 3u);
  const TTrapSet set(form, kinetics::AllTraps(form, extra));
  for (std::size_t k = 0; k < 3; ++k) {
    const kinetics::TExactModel model(set.TrapParams(k),
                                      {set.Traps()[k].model.order, set.Traps()[k].model.b,
                                       set.Traps()[k].Nt});
    ASSERT_EQ(curves.parts[k].size(), curves.T.size());
    for (const std::size_t row : {std::size_t{0}, std::size_t{60}, std::size_t{170}})
      EXPECT_EQ(curves.parts[k][row], model.Current(curves.T[row])) << k << " at " << row;
  }
  for (std::size_t row = 0; row < curves.T.size(); ++row)
    EXPECT_EQ(curves.total[row], curves.parts[0][row] + curves.parts[1][row] +
                                     curves.parts[2][row]);

  try {
    kinetics::ExactTrapCurves(form, std::vector<TTrap>{{0.8, 1e10, -1, kFirst}});
    ADD_FAILURE() << "no refusal";
  } catch (const kinetics::EInputRefused& refusal) {
    EXPECT_EQ(refusal.Message(), "2番目のトラップ: 厳密解には トラップ数Nt > 0 cm-2 が必要です");
  }
}

TEST(DefaultCleaningRange, TwentyKelvinInsideTheScanInStepsOfFive) {
  const kinetics::TCleaningRange range =
      kinetics::DefaultCleaningRange(tsc::TTscParams{0.8, 1e8, 1e13, 200.5, 420, 2, 1});
  EXPECT_EQ(range.from, 220.5);
  EXPECT_EQ(range.to, 400);
  EXPECT_EQ(range.step, 5);
}

}  // namespace
