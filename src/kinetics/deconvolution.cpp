// Deconvolution: each component is parametrised by its own exact maximum (Tm, ln Im) and Et, and
// for general order ln(b − 1); the trap behind it (Vt, Nt) follows in closed form from the exact
// peak condition, so the solver moves numbers of one scale that the data pin down directly,
// instead of Vt and Nt, which a curve ties together along a long narrow valley.
#include "kinetics/deconvolution.h"
#include "kinetics/deconvolution_nested.h"
#include "kinetics/deconvolution_seam.h"
#include "kinetics/fit/differences.h"
#include "kinetics/fit/engine.h"
#include "kinetics/fit/problem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include <boost/math/statistics/runs_test.hpp>

#include "kinetics/analysis.h"
#include "kinetics/analysis_steps.h"
#include "kinetics/leastsquares.h"
#include "kinetics/nnls.h"
#include "kinetics/noise.h"
#include "kinetics/peakfinder.h"
#include "rtl/convert.h"

namespace kinetics {

using namespace detail;

std::string_view BackgroundName(TBackground background) {
  switch (background) {
    case TBackground::None:
      return "none";
    case TBackground::Constant:
      return "constant";
    case TBackground::Linear:
      return "linear";
    case TBackground::Exponential:
      return "exponential";
  }
  return "none";
}

bool TDeconvolution::Converged() const { return outcome == TFitOutcome::Converged; }

namespace detail {
// The highest start energy (eV) at a given temperature: the span of real trap levels.
constexpr double kHighestCandidateEnergy = 5;

// The curves a start is linear in: each component's with Im = 1 (its Tm, Et and b held), then
// the background's linear terms; positive marks the coefficients that must stay above zero.
bool LinearBasis(const TProblem& p, const std::vector<double>& x,
                 std::vector<std::vector<double>>& basis, std::vector<bool>& positive) {
  const std::size_t m = p.T.size();
  for (std::size_t k = 0; k < p.components; ++k) {
    TComponentShape shape = p.Shape(x, k);
    shape.logIm = 0;
    std::vector<double> curve;
    if (!p.ComponentCurve(shape, curve)) return false;
    basis.push_back(std::move(curve));
    positive.push_back(true);
  }
  const auto add = [&](bool mustBePositive, auto value) {
    std::vector<double> column(m);
    for (std::size_t i = 0; i < m; ++i) column[i] = value(p.T[i]);
    basis.push_back(std::move(column));
    positive.push_back(mustBePositive);
  };
  if (p.options.background != TBackground::None) add(false, [&](double) { return p.scale; });
  if (p.options.background == TBackground::Linear)
    add(false, [&](double t) { return p.scale * (t - p.Tref) / (p.Te - p.To); });
  if (p.options.background == TBackground::Exponential) {
    const double Ea = x[p.BackgroundStart() + 2];
    add(true, [&](double t) { return p.scale * std::exp(Ea / kBoltzmann * (1 / p.Tref - 1 / t)); });
  }
  return true;
}

// The amplitudes of a start: with every component's Tm, Et and b held, the curve is linear in
// the components' Im and in the background's linear coefficients; a weighted linear least
// squares (weights near those of the fit) gives them. Leaves x unchanged and returns false when
// a component cannot be formed.
bool MatchAmplitudes(const TProblem& p, std::vector<double>& x) {
  const std::size_t slots = p.SlotsPerComponent(), bg = p.BackgroundStart();
  std::vector<std::vector<double>> basis;
  std::vector<bool> positive;
  std::vector<double> coefficients;
  if (!LinearBasis(p, x, basis, positive)) return false;
  // The non-negative solve cannot be stopped inside: a request made while the curves were
  // formed is answered before it.
  ThrowIfCancelled(p.options);
  if (!SolvePositive(p, basis, positive, coefficients)) return false;
  for (std::size_t k = 0; k < p.components; ++k)
    x[k * slots + SlotLogIm] = std::log(coefficients[k]);
  std::size_t c = p.components;
  if (p.options.background != TBackground::None) x[bg] = coefficients[c++];
  if (p.options.background == TBackground::Linear) x[bg + 1] = coefficients[c++];
  if (p.options.background == TBackground::Exponential) x[bg + 1] = std::log(coefficients[c++]);
  return true;
}



// −2 ln L of a fit up to a constant: with the noise known, the sum itself (χ², or the deviance
// for Poisson); otherwise with the variance estimated as S/n, at least the search's floor.
double MinusTwoLogLikelihood(const TProblem& p, double sumSquares) {
  if (p.noise.Known()) return sumSquares;
  const double n = double(p.T.size());
  return n * std::log(std::max(sumSquares / n, p.options.search.varianceFloor));
}

double Bic(const TProblem& p, double sumSquares) {
  return MinusTwoLogLikelihood(p, sumSquares) + double(p.Parameters()) * std::log(double(p.T.size()));
}

double Aic(const TProblem& p, double sumSquares) {
  return MinusTwoLogLikelihood(p, sumSquares) + 2 * double(p.Parameters());
}


// Levenberg–Marquardt from x0, after matching the amplitudes when asked; not ok when x0 cannot
// be formed.
TSolved SolveFrom(const TProblem& p, std::vector<double> x0, TDepth depth, bool match) {
  ThrowIfCancelled(p.options);
  const TSearchOptions& search = p.options.search;
  if (match && !MatchAmplitudes(p, x0)) return TSolved{};
  ThrowIfCancelled(p.options);
  const int budget = depth == TDepth::Full    ? p.options.maxEvaluations
                     : depth == TDepth::Check ? search.checkEvaluations
                                              : search.trialEvaluations;
  const double tolerance = depth == TDepth::Full    ? search.fullTolerance
                           : depth == TDepth::Check ? search.checkTolerance
                                                    : search.trialTolerance;
  const TLayout layout = LayoutOf(p);
  const bool holding = std::find(p.held.begin(), p.held.end(), true) != p.held.end();
  const TParameterMap map = holding ? HoldingMap(layout, p.held, x0) : TParameterMap{};
  const TCurves fit{std::span<const TProblem>(&p, 1), layout, holding ? &map : nullptr};
  TSolved solved = SolveMapped(fit, holding ? FromSlots(map, x0) : x0, budget, tolerance);
  solved = SlotSolved(fit, solved);
  solved.u = solved.x;
  // Every slot counts, held or not: the choice between fits compares equal layouts.
  solved.bic = Bic(p, solved.solution.sumSquares);
  return solved;
}

// The best of several starts: the given one and the same with every Et scaled by the search's
// energy factors (see TSearchOptions).
TSolved SolveFromStarts(const TProblem& p, const std::vector<double>& x0, bool several) {
  TSolved best;
  const std::vector<double> factors =
      several ? p.options.search.energyFactors : std::vector<double>{1.0};
  for (const double factor : factors) {
    std::vector<double> x = x0;
    for (std::size_t k = 0; k < p.components; ++k) x[k * p.SlotsPerComponent() + SlotEt] *= factor;
    TSolved solved = SolveFrom(p, x);
    const bool better = solved.ok && (!best.ok || solved.solution.sumSquares <
                                                      best.solution.sumSquares *
                                                          (1 - p.options.search.improvement));
    if (better) best = std::move(solved);
  }
  return best;
}

// The kept fit: from a trial's solution to the end, its weights and covariance from the noise
// (FinishMapped).
TSolved Finish(TProblem& p, const TSolved& trial) {
  if (!trial.ok) return trial;
  TSolved start = trial;
  start.u = trial.x;
  return FinishMapped(std::span<TProblem>(&p, 1), LayoutOf(p), nullptr, start);
}

// Et/kTm of a first-order peak at Tm whose frequency is Vt: the root of x + ln(β·x/Tm) = ln Vt
// (the peak condition β·Et/kTm² = Vt·e^(−Et/kTm)), by a few fixed-point steps.
double PeakRatio(double Tm, double beta, double Vt) {
  double x = 30;
  for (int i = 0; i < 20; ++i) x = std::max(1e-3, std::log(Vt) - std::log(beta * x / Tm));
  return x;
}

// A start's energy inside the domain: Et and the Vt it implies at Tm a little inside their
// limits, so that the solver starts where it may move.
double StartEnergy(const TProblem& p, double Tm, double Et) {
  const TSearchOptions& search = p.options.search;
  const double kT = kBoltzmann * Tm;
  const double lowest = std::max(search.lowestEnergy * 1.1,
                                 PeakRatio(Tm, p.options.beta, search.lowestFrequency * 10) * kT);
  const double highest = std::min(search.highestEnergy / 1.1,
                                  PeakRatio(Tm, p.options.beta, search.highestFrequency / 10) * kT);
  return lowest < highest ? std::clamp(Et, lowest, highest) : Et;
}

// The start of one component at temperature T: Et from the curvature there, Im matched later.
void AppendComponentStart(const TProblem& p, std::vector<double>& x, double T, double Et) {
  const double lowest = p.To + 1e-3 * (p.Te - p.To);
  x.push_back(std::max(T, lowest));
  x.push_back(StartEnergy(p, x.back(), Et));
  x.push_back(0);  // ln Im: MatchAmplitudes sets it
  if (p.options.model.order == TOrder::General) x.push_back(std::log(p.options.model.b - 1));
}

// A start's background slots: zero, or for the exponential the search's dark current.
void AppendBackgroundStart(const TProblem& p, std::vector<double>& x) {
  if (p.options.background == TBackground::Constant) x.push_back(0);
  if (p.options.background == TBackground::Linear) x.insert(x.end(), {0.0, 0.0});
  if (p.options.background == TBackground::Exponential)
    x.insert(x.end(),
             {0.0, p.options.search.darkCurrentLogShare, p.options.search.darkCurrentEnergy});
}

std::vector<double> ComponentSlots(const TProblem& p, const std::vector<double>& x) {
  return std::vector<double>(x.begin(), x.begin() + p.BackgroundStart());
}

// The problem with k components, from a solved one's slots and one more component.
TProblem WithComponents(const TProblem& p, std::size_t k) {
  TProblem q = p;
  q.components = k;
  return q;
}

// What the fit leaves unexplained, y − f at each point; empty where the fit's curves cannot be
// formed at its own parameters (a trial that stopped at the edge of the model's domain).
std::vector<data::TCurvePoint> Unexplained(const TProblem& p, const TSolved& solved) {
  TFitter fitter(p);
  std::vector<double> r(p.T.size());
  if (!fitter.Residuals(solved.x, r.data())) return {};
  std::vector<data::TCurvePoint> rest(p.T.size());
  const double* background = solved.x.data() + p.BackgroundStart();
  for (std::size_t i = 0; i < p.T.size(); ++i) {
    double total = p.Background(background, p.T[i]);
    for (std::size_t k = 0; k < p.components; ++k) total += fitter.CachedCurve(0, k)[i];
    rest[i] = {p.T[i], p.y[i] - total};
  }
  return rest;
}

// One more component: tried at the strongest places the data and the residuals suggest that no
// component occupies yet; the best fit of those tries.
TSolved AddComponent(const TProblem& p, const TSolved& solved,
                     const std::vector<TPeakCandidate>& dataCandidates, double nearWidth,
                     double lowestShare, bool atResidual) {
  const TProblem q = WithComponents(p, p.components + 1);
  const std::vector<data::TCurvePoint> rest = Unexplained(p, solved);
  std::vector<TPeakCandidate> places = FindPeakCandidates(rest, CancelCheckpoint(p.options));
  const std::size_t tried = p.options.search.placesTried;
  if (places.size() > tried) places.resize(tried);
  std::size_t fromData = 0;
  for (const TPeakCandidate& c : dataCandidates) {
    if (fromData == tried) break;
    bool taken = false;
    for (std::size_t k = 0; k < p.components; ++k)
      taken |= std::abs(solved.x[k * p.SlotsPerComponent() + SlotTm] - c.T) < nearWidth;
    if (taken) continue;
    places.push_back(c);
    ++fromData;
  }
  double largest = 0;
  for (const double y : p.y) largest = std::max(largest, std::abs(y));
  TSolved best;
  for (const TPeakCandidate& place : places) {
    // The fit so far stays as it is; the new component starts with the height the residuals
    // leave at its place (unless told otherwise), at least the lowest share of the curve's.
    double height = 0;
    if (!rest.empty() && atResidual) {
      std::size_t nearest = 0;
      for (std::size_t i = 1; i < rest.size(); ++i)
        if (std::abs(rest[i].T - place.T) < std::abs(rest[nearest].T - place.T)) nearest = i;
      height = rest[nearest].I;
    }
    std::vector<double> x = ComponentSlots(p, solved.x);
    AppendComponentStart(q, x, place.T, place.Et);
    x[x.size() - q.SlotsPerComponent() + SlotLogIm] =
        std::log(std::max(height, lowestShare * largest));
    x.insert(x.end(), solved.x.begin() + p.BackgroundStart(), solved.x.end());
    TSolved tried = SolveFrom(q, x, TDepth::Trial, false);
    if (tried.ok && (!best.ok || tried.bic < best.bic)) best = std::move(tried);
  }
  return best;
}

TSolved AddComponent(const TProblem& p, const TSolved& solved,
                     const std::vector<TPeakCandidate>& dataCandidates, double nearWidth) {
  return AddComponent(p, solved, dataCandidates, nearWidth, p.options.search.lowestStartShare,
                      true);
}

// The verdict on a fit: its warnings, and adequate unless it did not converge, its residuals
// run in waves, χ²/ν lies far above 1 where the noise is known, or a component lies outside the
// data or is not determined.
void Judge(const TProblem& p, const TSolved& solved, std::span<const data::TCurvePoint> points,
           TDeconvolution& result) {
  result.quality.adequate = result.Converged();
  const double dof = double(p.T.size()) - double(p.Parameters());
  const std::vector<TBackgroundParameter>& background = result.backgroundParameters;
  JudgeCurves(TCurves{std::span<const TProblem>(&p, 1), LayoutOf(p)}, solved.x,
              solved.solution.stdErrors, std::span(&background, 1), result.components, points,
              dof, result.fom, result.quality);
}

// The components' order by ascending Tm: order[r] is the solver's index of the r-th.
std::vector<std::size_t> ByTemperature(const TProblem& p, const std::vector<double>& x) {
  std::vector<std::size_t> order(p.components);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return x[a * p.SlotsPerComponent() + SlotTm] < x[b * p.SlotsPerComponent() + SlotTm];
  });
  return order;
}


// The fit's components in ascending Tm, each with its errors and area.
std::vector<TComponent> ComponentsOf(const TProblem& p, const TSolved& solved,
                                     std::span<const data::TCurvePoint> points) {
  const TProblem grid = AreaGrid(p);
  std::vector<TComponent> components;
  for (const std::size_t k : ByTemperature(p, solved.x))
    components.push_back(ComponentOf(p, grid, solved, k, points));
  return components;
}

TDeconvolution Assemble(const TProblem& p, const TSolved& solved,
                        std::span<const data::TCurvePoint> points) {
  TDeconvolution result;
  const std::vector<std::size_t> order = ByTemperature(p, solved.x);
  result.components = ComponentsOf(p, solved, points);
  result.background = p.options.background;
  result.backgroundParameters = BackgroundOf(p, solved);
  result.points = p.T.size();
  result.iterations = solved.solution.iterations;
  result.outcome = solved.solution.outcome;
  for (const std::size_t k : order) {
    TTrapOfShape start;
    if (TrapOf(p.Shape(solved.start, k), p.options, p.To, p.Te, start))
      result.startTraps.push_back(start.trap);
  }
  result.rms = RmsOf(TCurves{std::span<const TProblem>(&p, 1), LayoutOf(p)}, solved);
  double deviation = 0, sum = 0;
  for (std::size_t i = 0; i < p.T.size(); ++i) {
    if (i % kCheckEvery == 0) ThrowIfCancelled(p.options);
    deviation += std::abs(p.y[i] - result.Total(p.T[i]));
    sum += p.y[i];
  }
  result.fom = 100 * deviation / sum;
  Correlations(NamedSlots(LayoutOf(p), order, p.options.background), solved,
               result.parameterNames, result.correlations, result.covariance);
  TFitQuality& quality = result.quality;
  quality.noise = p.noise;
  const double dof = double(p.T.size()) - double(p.Parameters());
  quality.chi2Reduced = dof > 0 ? solved.solution.sumSquares / dof : kNaN;
  quality.aic = Aic(p, solved.solution.sumSquares);
  quality.bic = Bic(p, solved.solution.sumSquares);
  quality.leftOut = p.leftOut;
  Judge(p, solved, points, result);
  return result;
}

// The one-peak fit's start: the vertex of the curve's peak analysis, Et from Chen's energy of the
// full width (or of a half width, or the initial rise), the height matched to the data. A curve
// cut off before a half maximum has none of those energies: then the best of the search's sweep
// of Et.
std::vector<double> AnalysisStart(std::span<const data::TCurvePoint> points, const TProblem& p) {
  const TPeakAnalysis analysis = AnalyzePeak(points, p.options.beta, p.options.decimalSeparator);
  if (!analysis.noPeak.empty()) RefuseFit(analysis.noPeak);
  const double Tm = *analysis.Tm.value;
  const auto startAt = [&](double Et) {
    std::vector<double> x;
    AppendComponentStart(p, x, Tm, Et);
    AppendBackgroundStart(p, x);
    return x;
  };
  for (const TFigure* energy :
       {&analysis.EOmega, &analysis.ETau, &analysis.EDelta, &analysis.ERise}) {
    if (!energy->value || !(*energy->value > 0)) continue;
    std::vector<double> x = startAt(*energy->value);
    if (MatchAmplitudes(p, x)) return x;
  }
  std::vector<double> best;
  double bestSum = std::numeric_limits<double>::infinity();
  std::vector<double> residuals(p.T.size());
  const TSearchOptions& search = p.options.search;
  for (double Et = search.sweepFrom; Et < search.sweepTo; Et *= search.sweepStep) {
    std::vector<double> x = startAt(Et);
    TFitter fitter(p);
    if (!MatchAmplitudes(p, x) || !fitter.Residuals(x, residuals.data())) continue;
    double sum = 0;
    for (const double r : residuals) sum += r * r;
    if (sum < bestSum) {
      bestSum = sum;
      best = x;
    }
  }
  if (best.empty()) RefuseFit("活性化エネルギーの初期値を求められません");
  return best;
}

// Refuses a curve too short for k components and the background.
void RequirePoints(const TProblem& p, std::size_t k) {
  const std::size_t needed = WithComponents(p, k).Parameters() + 1;
  if (p.T.size() >= needed) return;
  RefuseFit(TooFewPoints(p.T.size(), needed, p.kind == TKind::Relative));
}

// The start of components at given places, the background at rest.
std::vector<double> StartAt(const TProblem& p, const std::vector<TPeakCandidate>& places) {
  std::vector<double> x;
  for (const TPeakCandidate& c : places) AppendComponentStart(p, x, c.T, c.Et);
  AppendBackgroundStart(p, x);
  return x;
}

// Candidates at temperatures the user gave: the smoothed curve's height and curvature at the
// point nearest each, the energy at least the search's lowest given energy.
std::vector<TPeakCandidate> CandidatesAt(std::span<const data::TCurvePoint> points,
                                         std::span<const double> temperatures,
                                         const TDeconvolutionOptions& options) {
  const TSearchOptions& search = options.search;
  const std::vector<TSmoothedPoint> smoothed =
      SmoothCurve(points, SmoothingHalfWidth(points.size()), CancelCheckpoint(options));
  std::vector<TPeakCandidate> places;
  for (const double T : temperatures) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < smoothed.size(); ++i)
      if (std::abs(smoothed[i].T - T) < std::abs(smoothed[nearest].T - T)) nearest = i;
    const TSmoothedPoint& s = smoothed[nearest];
    const double Et = EnergyFromCurvature(T, s.I, s.curvature);
    places.push_back(
        {T, s.I, std::clamp(Et, search.lowestGivenEnergy, kHighestCandidateEnergy), 0});
  }
  return places;
}

// Grows a fit one component at a time up to k components, each added where it helps most.
TSolved GrowTo(const TProblem& p, TSolved solved, std::size_t from, std::size_t k,
               const std::vector<TPeakCandidate>& candidates, double nearWidth) {
  for (std::size_t n = from; n < k && solved.ok; ++n)
    solved = AddComponent(WithComponents(p, n), solved, candidates, nearWidth);
  return solved;
}

// The best trial fit of k components: seeded afresh at the k strongest candidates, or grown by
// one from the best fit of k − 1; overlapping peaks defeat one or the other, rarely both.
TSolved TryComponents(const TProblem& p, std::size_t k, const TSolved& fewer,
                      const std::vector<TPeakCandidate>& candidates, double nearWidth) {
  TSolved best;
  if (k <= candidates.size()) {
    const TProblem q = WithComponents(p, k);
    const std::vector<TPeakCandidate> strongest(candidates.begin(), candidates.begin() + k);
    best = SolveFrom(q, StartAt(q, strongest));
  }
  if (fewer.ok) {
    TSolved grown = AddComponent(WithComponents(p, k - 1), fewer, candidates, nearWidth);
    if (grown.ok && (!best.ok || grown.bic < best.bic)) best = std::move(grown);
  }
  return best;
}

// The number of components chosen by the data: one more while BIC falls by more than the search's
// step. Whether each is determined is judged on the finished fit (RemoveUndetermined): a trial's
// errors are those of a fit stopped early.
TSolved ChooseComponents(const TProblem& p, const std::vector<TPeakCandidate>& candidates,
                         double nearWidth, std::size_t& chosen) {
  std::vector<TSolved> fits;  // fits[k − 1]: k components
  fits.push_back(TryComponents(p, 1, TSolved{}, candidates, nearWidth));
  while (fits.back().ok && fits.size() < std::size_t(kMaxComponents) &&
         p.T.size() >= WithComponents(p, fits.size() + 1).Parameters() + 1) {
    TSolved next = TryComponents(p, fits.size() + 1, fits.back(), candidates, nearWidth);
    if (!next.ok || !(next.bic < fits.back().bic - p.options.search.bicStep)) break;
    fits.push_back(std::move(next));
  }
  chosen = fits.size();
  return fits.back();
}

// A fit grown one component at a time is tried again from its own solution with scaled energies
// too: the early components' shapes were chosen before the later ones existed.
TSolved Retried(const TProblem& p, TSolved solved) {
  if (!solved.ok) return solved;
  TSolved again = SolveFromStarts(p, solved.x, true);
  if (again.ok && again.solution.sumSquares < solved.solution.sumSquares) return again;
  return solved;
}

// The fits that the searches for several numbers of components share: the best found for each
// number, the chain grown from one component (fromOne[n − 1] holds n, before it is tried again),
// the number the data choose and that fit grown further (fromChosen[j] holds chosen + j).
struct TSharedFits {
  std::vector<TSolved> asked;  // asked[n − 1]: the checked fit SolveAsked found for n
  std::vector<TSolved> fromOne;
  bool chose = false;
  std::size_t chosen = 0;
  std::vector<TSolved> fromChosen;
};

// k components grown from the best one-component fit, each step the better of a fresh seeding at
// the strongest candidates and the previous fit with one more.
TSolved GrownFromOne(const TProblem& p, std::size_t k,
                     const std::vector<TPeakCandidate>& candidates, double nearWidth,
                     TSharedFits& shared) {
  std::vector<TSolved>& chain = shared.fromOne;
  if (chain.empty()) chain.push_back(TryComponents(p, 1, TSolved{}, candidates, nearWidth));
  while (chain.size() < k && chain.back().ok)
    chain.push_back(TryComponents(p, chain.size() + 1, chain.back(), candidates, nearWidth));
  if (chain.size() < k) return TSolved{};
  return Retried(WithComponents(p, k), chain[k - 1]);
}

TSolved GrownFromOne(const TProblem& p, std::size_t k,
                     const std::vector<TPeakCandidate>& candidates, double nearWidth) {
  TSharedFits shared;
  return GrownFromOne(p, k, candidates, nearWidth, shared);
}

// k components from the number the data choose: grown to k where they choose fewer, the lowest
// dropped where they choose more. Growing to exactly k can stop in a local minimum that a
// detour through more components avoids (two overlapping peaks first taken as one broad one).
TSolved FromChosen(const TProblem& p, std::size_t k, const std::vector<TPeakCandidate>& candidates,
                   double nearWidth, TSharedFits& shared) {
  if (!shared.chose) {
    shared.fromChosen = {ChooseComponents(p, candidates, nearWidth, shared.chosen)};
    shared.chose = true;
  }
  const std::size_t chosen = shared.chosen;
  std::vector<TSolved>& grown = shared.fromChosen;
  const TSolved& fit = grown.front();
  if (!fit.ok) return fit;
  if (chosen < k) {
    while (chosen + grown.size() - 1 < k && grown.back().ok)
      grown.push_back(AddComponent(WithComponents(p, chosen + grown.size() - 1), grown.back(),
                                   candidates, nearWidth));
    return Retried(WithComponents(p, k), grown[std::min(k - chosen, grown.size() - 1)]);
  }
  const std::size_t slots = p.SlotsPerComponent();
  std::vector<double> x = fit.x;
  for (std::size_t n = chosen; n > k; --n) {
    std::size_t lowest = 0;
    for (std::size_t c = 1; c < n; ++c)
      if (x[c * slots + SlotLogIm] < x[lowest * slots + SlotLogIm]) lowest = c;
    x.erase(x.begin() + std::ptrdiff_t(lowest * slots),
            x.begin() + std::ptrdiff_t((lowest + 1) * slots));
  }
  return chosen == k ? fit : SolveFrom(WithComponents(p, k), x, TDepth::Trial, false);
}

// Whether a fit's components all peak where the data constrain them (inside the temperatures,
// or beyond an end where the curve is cut) with Et and the frequency away from their limits.
bool InsideDomain(const TProblem& p, const TSolved& solved,
                  std::span<const data::TCurvePoint> points) {
  const TSearchOptions& search = p.options.search;
  for (std::size_t k = 0; k < p.components; ++k) {
    const TComponentShape shape = p.Shape(solved.x, k);
    if ((shape.Tm < p.To && !CutAt(points, false)) || (shape.Tm > p.Te && !CutAt(points, true)))
      return false;
    const double share = 1 + search.boundShare;
    if (shape.Et <= search.lowestEnergy * share || shape.Et >= search.highestEnergy / share)
      return false;
  }
  return true;
}

// The best of several fits of the same number of components, each taken to a check first: one
// inside the domain before one outside, then the smallest sum. A fit inside the domain is
// preferred only while its sum is at most ceiling (the best fit of fewer components): one more
// component never buys a worse fit.
TSolved BestOf(const TProblem& p, const std::vector<TSolved>& fits,
               std::span<const data::TCurvePoint> points, double ceiling = HUGE_VAL) {
  TSolved best;
  bool bestInside = false;
  for (const TSolved& fit : fits) {
    if (!fit.ok) continue;
    TSolved checked = SolveFrom(p, fit.x, TDepth::Check, false);
    if (!checked.ok) continue;
    checked.start = fit.start;
    const bool inside =
        InsideDomain(p, checked, points) && !(checked.solution.sumSquares > ceiling);
    const bool better = !best.ok || (inside && !bestInside) ||
                        (inside == bestInside &&
                         checked.solution.sumSquares <
                             best.solution.sumSquares * (1 - p.options.search.improvement));
    if (better) {
      best = std::move(checked);
      bestInside = inside;
    }
  }
  return best;
}

// Components started at given temperatures and held there while the rest settles (the widths,
// heights and orders of overlapping peaks first), then released: a start far from every
// component's shape otherwise lets neighbours trade places.
TSolved HeldAtPlaces(const TProblem& p, const std::vector<double>& x0) {
  TProblem held = p;
  held.held.assign(x0.size(), false);
  for (std::size_t k = 0; k < p.components; ++k) held.held[k * p.SlotsPerComponent() + SlotTm] = true;
  TSolved settled = SolveFromStarts(held, x0, true);
  if (!settled.ok) return settled;
  settled = SolveFrom(held, settled.x, TDepth::Check, false);
  if (!settled.ok) return settled;
  TSolved released = SolveFrom(p, settled.x, TDepth::Trial, false);
  released.start = x0;
  return released;
}

// k components as asked, started from the data: at the strongest candidates and grown where the
// data show fewer, grown from one as the choice does, from the number the data choose, and the
// best fit of k − 1 (found the same way) with one more where its residuals ask. Sets the
// problem's number of components; the checked fit, to be finished.
TSolved SolveAsked(TProblem& p, std::span<const data::TCurvePoint> points, std::size_t k,
                   const std::vector<TPeakCandidate>& candidates, double nearWidth,
                   TSharedFits& shared) {
  std::vector<TSolved> fits;
  const std::size_t seeded = std::min(k, candidates.size());
  p.components = seeded;
  const std::vector<TPeakCandidate> strongest(candidates.begin(), candidates.begin() + seeded);
  TSolved solved = SolveFromStarts(p, StartAt(p, strongest), true);
  solved = GrowTo(p, std::move(solved), seeded, k, candidates, nearWidth);
  p.components = k;
  fits.push_back(seeded < k ? Retried(p, std::move(solved)) : std::move(solved));
  fits.push_back(GrownFromOne(p, k, candidates, nearWidth, shared));
  fits.push_back(FromChosen(p, k, candidates, nearWidth, shared));
  double ceiling = HUGE_VAL;
  if (k > 1) {
    TProblem fewer = p;
    const TSolved best = SolveAsked(fewer, points, k - 1, candidates, nearWidth, shared);
    if (best.ok) {
      ceiling = best.solution.sumSquares;
      fits.push_back(AddComponent(fewer, best, candidates, nearWidth));
    }
  }
  p.components = k;
  TSolved best = BestOf(p, fits, points, ceiling);
  if (shared.asked.size() < k) shared.asked.resize(k);
  shared.asked[k - 1] = best;
  return best;
}

// Components started from the data: as many as BIC chooses, or the number asked (SolveAsked), or
// at the given temperatures (there, and grown from one preferring them, and as the number asked
// from the data). Sets the problem's number of components; the trial fit, to be finished.
TSolved SolveFromData(TProblem& p, std::span<const data::TCurvePoint> points,
                      const TDeconvolutionOptions& options,
                      std::vector<TSolved>* asked = nullptr) {
  std::vector<TPeakCandidate> candidates = FindPeakCandidates(points, CancelCheckpoint(options));
  if (candidates.empty() && options.peakAt.empty()) RefuseFit("ピークが見つかりません");
  const double nearWidth = SmoothingWidth(points);
  if (!options.peaks && options.peakAt.empty()) {
    std::size_t k = 0;
    TSolved solved = ChooseComponents(p, candidates, nearWidth, k);
    p.components = k;
    return Retried(p, std::move(solved));
  }
  TSharedFits shared;
  if (options.peakAt.empty()) {
    const std::size_t k = std::size_t(*options.peaks);
    TSolved best = SolveAsked(p, points, k, candidates, nearWidth, shared);
    if (asked) *asked = std::move(shared.asked);
    return best;
  }
  std::vector<TSolved> fits;
  std::vector<TPeakCandidate> places = CandidatesAt(points, options.peakAt, options);
  const std::size_t k = places.size();
  p.components = k;
  fits.push_back(SolveFromStarts(p, StartAt(p, places), true));
  fits.push_back(HeldAtPlaces(p, StartAt(p, places)));
  std::stable_sort(places.begin(), places.end(),
                   [](const TPeakCandidate& a, const TPeakCandidate& b) { return a.I > b.I; });
  fits.push_back(GrownFromOne(p, k, places, nearWidth));
  if (!candidates.empty()) fits.push_back(GrownFromOne(p, k, candidates, nearWidth, shared));
  return BestOf(p, fits, points);
}

// The index (in the solver's order) of the worst removable component of an assembled fit: outside
// the data before not determined, then the least determined; none when all are sound.
std::optional<std::size_t> WorstComponent(const TProblem& p, const TSolved& solved,
                                          const std::vector<TComponent>& components,
                                          std::span<const data::TCurvePoint> points) {
  return WorstRemovable(p, components, ByTemperature(p, solved.x), points);
}

// A fit that chose its own number of components keeps only those the data determine: the worst
// removable one (outside the data, not determined, at a limit of the domain) is dropped and the
// rest refitted, until none is left to drop; the fits in between stop at the search's check
// budget, the last is finished. A curve where none stays has no peak the data support.
TSolved KeepDetermined(TProblem& p, TSolved solved, std::span<const data::TCurvePoint> points) {
  bool finished = false;
  while (true) {
    const std::optional<std::size_t> worst =
        WorstComponent(p, solved, ComponentsOf(p, solved, points), points);
    if (!worst) {
      if (finished) return solved;
      solved = Finish(p, solved);
      finished = true;
      continue;
    }
    if (p.components == 1) RefuseFit("データが支持するピークがありません");
    std::vector<double> x = solved.x;
    const std::size_t slots = p.SlotsPerComponent();
    x.erase(x.begin() + std::ptrdiff_t(*worst * slots),
            x.begin() + std::ptrdiff_t((*worst + 1) * slots));
    TProblem fewer = WithComponents(p, p.components - 1);
    // The rest may have leant on the removed component: continued as they are, and where that
    // fits plainly worse, restarted with scaled energies too; the better of the two.
    TSolved refit = SolveFrom(fewer, x, TDepth::Check, false);
    const bool worse = !refit.ok || refit.bic > solved.bic + p.options.search.bicStep;
    const TSolved restarted = worse ? SolveFromStarts(fewer, x, true) : TSolved{};
    if (restarted.ok) {
      TSolved again = SolveFrom(fewer, restarted.x, TDepth::Check, false);
      if (again.ok && (!refit.ok || again.solution.sumSquares < refit.solution.sumSquares))
        refit = std::move(again);
    }
    if (!refit.ok) RefuseFit("初期値から当てはめを始められません");
    p.components -= 1;
    solved = std::move(refit);
    finished = false;
  }
}

// SolveFromData for the number asked, and for general order also the same search in first order
// continued in general order: overlapping peaks of free orders have many more local minima, and a
// first-order fit is a start near the best of them when the peaks are near first order. The
// better by its sum.
TSolved SolveGeneralFromFirst(TProblem& p, std::span<const data::TCurvePoint> points,
                              const TDeconvolutionOptions& options,
                              std::vector<TSolved>* asked) {
  TSolved general = SolveFromData(p, points, options, asked);
  if (options.model.order != TOrder::General) return general;
  // Components at given temperatures also start with every b just above first order: there
  // the widths of first-order peaks, at the places given (the first-order fit below may move
  // its components elsewhere), and b free to move from a value whose slope does not vanish.
  const double nearFirst = options.search.orderNearFirst;
  if (!options.peakAt.empty() && nearFirst != options.model.b) {
    TDeconvolutionOptions near = options;
    near.model.b = nearFirst;
    TProblem q = p;
    q.options.model.b = nearFirst;
    const TSolved nearFit = SolveFromData(q, points, near);
    if (nearFit.ok && (!general.ok || nearFit.solution.sumSquares <
                                          general.solution.sumSquares *
                                              (1 - options.search.improvement)))
      general = nearFit;
  }
  TProblem first = FirstOrderOf(p);
  const TSolved firstFit = SolveFromData(first, points, first.options);
  if (!firstFit.ok) return general;
  TProblem q = WithComponents(p, first.components);
  const TSolved continued = ContinuedInGeneralOrder(q, first, firstFit);
  if (!continued.ok) return general;
  if (general.ok && !(continued.solution.sumSquares < general.solution.sumSquares)) return general;
  p.components = q.components;
  return continued;
}

// The components from the data: for a number the data choose, only those the finished fit
// determines (judged first on a check, which does not spend a full budget on components that are
// dropped anyway), the fit finished; else the trial fit of the number asked, to be finished.
TSolved Search(TProblem& p, std::span<const data::TCurvePoint> points,
               const TDeconvolutionOptions& options, bool chosen, std::vector<TSolved>* asked) {
  if (!chosen) return SolveGeneralFromFirst(p, points, options, asked);
  const auto determined = [&](TProblem& q, const TSolved& trial) {
    if (!trial.ok) return trial;
    TSolved checked = SolveFrom(q, trial.x, TDepth::Check, false);
    if (!checked.ok) return checked;
    checked.start = trial.start;
    return KeepDetermined(q, std::move(checked), points);
  };
  if (options.model.order != TOrder::General)
    return determined(p, SolveFromData(p, points, options));
  // The weights as they were before a fit chose its own (the scatter model's refinement).
  const TProblem original = p;
  TSolved direct = determined(p, SolveFromData(p, points, options));
  // General order chosen by the data is also reached from first order: the first-order
  // components the data determine, each continued with its own b and judged again. Dropping the
  // undetermined components of free orders can otherwise take sound neighbours with them.
  TProblem first = FirstOrderOf(original);
  TSolved firstFit;
  try {
    firstFit = determined(first, SolveFromData(first, points, first.options));
  } catch (const EFitRefused&) {
    return direct;
  }
  if (!firstFit.ok) return direct;
  TProblem q = WithComponents(original, first.components);
  TSolved continued;
  try {
    continued = determined(q, ContinuedInGeneralOrder(q, first, firstFit));
  } catch (const EFitRefused&) {
    return direct;
  }
  // Compared under the same weights: the scatter model's refinement weighs each by its own fit.
  const auto bicOf = [&](std::size_t components, const TSolved& fit) {
    const TProblem same = WithComponents(original, components);
    TFitter fitter(same);
    std::vector<double> r(same.T.size());
    if (!fitter.Residuals(fit.x, r.data())) return HUGE_VAL;
    double sum = 0;
    for (const double v : r) sum += v * v;
    return Bic(same, sum);
  };
  // Dropping what free orders leave undetermined can end worse than the first-order fit it came
  // from, whose components the data all determine: then those components, continued from the
  // first-order limit and finished, are the better general-order fit, and the verdict names any
  // whose free order leaves it undetermined.
  TProblem limit = WithComponents(original, first.components);
  TSolved atLimit = Finish(limit, AtFirstOrderLimit(limit, first, firstFit));
  TSolved* best = direct.ok ? &direct : nullptr;
  TProblem* of = &p;
  double bestBic = direct.ok ? bicOf(p.components, direct) : HUGE_VAL;
  for (const auto& [fit, problem] : {std::pair{&continued, &q}, std::pair{&atLimit, &limit}}) {
    if (!fit->ok) continue;
    const double bic = bicOf(problem->components, *fit);
    if (best && !(bic < bestBic)) continue;
    best = fit;
    of = problem;
    bestBic = bic;
  }
  if (!best || best == &direct) return direct;
  p = std::move(*of);
  return std::move(*best);
}

// Where a fit without a background misses beyond the noise and the curve's ends both lie above
// the fit (flat tails of a few counts, a dark current), the same components with a constant
// background, continued from the fit under its own weights: a warning says how far BIC falls,
// when it falls by more than the search's step. A dense curve is tried on its bins.
void SuggestBackground(const TProblem& p, const TSolved& solved, TDeconvolution& result) {
  if (p.options.background != TBackground::None || !result.quality.verdict ||
      *result.quality.verdict == TVerdict::WithinNoise || p.T.size() < 20)
    return;
  const std::size_t m = p.T.size(), tail = std::max<std::size_t>(3, m / 10);
  double low = 0, high = 0;
  for (std::size_t i = 0; i < tail; ++i) {
    low += p.y[i] - result.Total(p.T[i]);
    high += p.y[m - 1 - i] - result.Total(p.T[m - 1 - i]);
  }
  if (!(low > 0 && high > 0)) return;
  std::vector<data::TCurvePoint> coarse;
  const TProblem base = Dense(p) ? Binned(p, coarse) : p;
  TProblem with = base;
  with.options.background = TBackground::Constant;
  std::vector<double> x = ComponentSlots(p, solved.x);
  AppendBackgroundStart(with, x);
  const TSolved without = SolveFrom(base, solved.x, TDepth::Check, false);
  const TSolved constant = SolveFrom(with, x, TDepth::Check, true);
  if (!without.ok || !constant.ok) return;
  const double fall = without.bic - constant.bic;
  if (!(fall > p.options.search.bicStep)) return;
  result.quality.warnings.push_back(
      "曲線の両端が当てはめより上にあります: 定数のバックグラウンド (--background=constant) で BIC が " +
      Short(fall, p.options.decimalSeparator) + " 下がります");
}

// The search and the finish of a fit from the data (not the one-peak fit's analysis start): a
// dense curve's structure is found on a binned copy, whose trial fits cost a fraction of the
// curve's, and the fit finished on every point; a number asked is never worse than fewer.
TSolved SearchAndFinish(TProblem& p, std::span<const data::TCurvePoint> points,
                        const TDeconvolutionOptions& options, bool chosen) {
  std::vector<TSolved> asked;
  if (Dense(p)) {
    std::vector<data::TCurvePoint> coarse;
    TProblem q = Binned(p, coarse);
    const TSolved found = Search(q, coarse, options, chosen, &asked);
    if (!found.ok) RefuseFit("初期値から当てはめを始められません");
    p.components = q.components;
    const TProblem searched = p;
    return NoWorseThanFewer(p, searched, Finish(p, found), asked, points, true);
  }
  TSolved solved = Search(p, points, options, chosen, &asked);
  if (chosen) return solved;
  const TProblem searched = p;
  return NoWorseThanFewer(p, searched, Finish(p, solved), asked, points, false);
}

}  // namespace detail

bool OnlyLineAndNoise(std::span<const data::TCurvePoint> points) {
  try {
    return StraightLineSuffices(ProblemOf(points, TDeconvolutionOptions{}));
  } catch (const rtl::Exception&) {
    return false;  // a curve the fit cannot take: the caller's own checks speak for it
  }
}

TDeconvolution Deconvolve(std::span<const data::TCurvePoint> points,
                          const TDeconvolutionOptions& options) {
  CheckCurve(points, options.decimalSeparator);
  TProblem p = ProblemOf(points, options);
  const auto text = [&](double value) { return rtl::FloatToStr(value, options.decimalSeparator); };
  for (const double T : options.peakAt)
    if (!(T >= p.To && T <= p.Te))
      RefuseFit("開始温度 " + text(T) + " K がデータの温度範囲 (" + text(p.To) + "–" + text(p.Te) +
                " K) の外にあります");
  // Each start is a component: no more of them than components a fit may hold, whoever calls.
  if (options.peakAt.size() > std::size_t(kMaxComponents) ||
      (options.peaks && (*options.peaks < 1 || *options.peaks > kMaxComponents)))
    RefuseFit("成分は 1 から " + std::to_string(kMaxComponents) + " 個までです");
  RequirePoints(p, !options.peakAt.empty() ? options.peakAt.size()
                   : options.peaks         ? std::size_t(*options.peaks)
                                           : 1);
  TSolved solved;
  const bool chosen = !options.startFromAnalysis && options.peakAt.empty() && !options.peaks;
  if (chosen && StraightLineSuffices(p)) RefuseFit(std::string(kOnlyLineAndNoise));
  if (options.startFromAnalysis) {
    p.components = 1;
    solved = Finish(p, SolveFrom(p, AnalysisStart(points, p), TDepth::Full, false));
  } else {
    solved = SearchAndFinish(p, points, options, chosen);
    // An exponential background's start decides where its Ea ends (see TSearchOptions): the
    // search is run again from each further dark-current energy, and a run that converged beats
    // one that did not, then a BIC of its finished sum smaller by more than the search's BIC
    // step (two runs to the same fit differ in the last digits; the first stands).
    if (options.background == TBackground::Exponential) {
      const TProblem original = WithComponents(p, 0);
      const auto rank = [&](const TProblem& q, const TSolved& fit) {
        return std::pair{fit.ok && fit.solution.outcome == TFitOutcome::Converged ? 0 : 1,
                         fit.ok ? Bic(q, fit.solution.sumSquares) : HUGE_VAL};
      };
      for (const double Ea : options.search.moreDarkCurrentEnergies) {
        TDeconvolutionOptions again = options;
        again.search.darkCurrentEnergy = Ea;
        TProblem q = original;
        q.options.search.darkCurrentEnergy = Ea;
        TSolved fit;
        try {
          fit = SearchAndFinish(q, points, again, chosen);
        } catch (const EFitRefused&) {
          continue;  // the first run's outcome stands for the curve
        }
        const auto [settled, bic] = rank(q, fit);
        const auto [bestSettled, bestBic] = rank(p, solved);
        const double step = options.search.bicStep;
        if (settled < bestSettled || (settled == bestSettled && bic < bestBic - step)) {
          p = std::move(q);
          solved = std::move(fit);
        }
      }
    }
  }
  if (!solved.ok) RefuseFit("初期値から当てはめを始められません");
  TDeconvolution result = Assemble(p, solved, points);
  SuggestBackground(p, solved, result);
  return result;
}

std::vector<double> TDeconvolution::ComponentCurrents(double T) const {
  std::vector<double> currents;
  for (const TComponent& c : components)
    currents.push_back(TExactModel(c.trap, c.model).Current(T));
  return currents;
}

double TDeconvolution::BackgroundCurrent(double T) const {
  const auto value = [&](std::size_t j) { return backgroundParameters[j].value; };
  switch (background) {
    case TBackground::None:
      return 0;
    case TBackground::Constant:
      return value(0);
    case TBackground::Linear:
      return value(0) + value(1) * T;
    case TBackground::Exponential:
      return value(0) + value(1) * std::exp(-value(2) / (kBoltzmann * T));
  }
  return 0;
}

double TDeconvolution::Total(double T) const {
  const std::vector<double> currents = ComponentCurrents(T);
  return std::accumulate(currents.begin(), currents.end(), BackgroundCurrent(T));
}

}  // namespace kinetics

namespace kinetics::seam {

bool DeconvolutionResiduals(std::span<const data::TCurvePoint> points,
                            const TDeconvolutionOptions& options, std::size_t components,
                            const std::vector<double>& x, std::vector<double>& residuals) {
  const TProblem p = WithComponents(ProblemOf(points, options), components);
  TFitter fitter(p);
  residuals.resize(p.T.size());
  return fitter.Residuals(x, residuals.data());
}

std::vector<double> DeconvolutionJacobian(std::span<const data::TCurvePoint> points,
                                          const TDeconvolutionOptions& options,
                                          std::size_t components, const std::vector<double>& x) {
  const TProblem p = WithComponents(ProblemOf(points, options), components);
  TFitter fitter(p);
  std::vector<double> jacobian(p.T.size() * x.size());
  fitter.Jacobian(x, jacobian.data());
  return jacobian;
}

}  // namespace kinetics::seam
