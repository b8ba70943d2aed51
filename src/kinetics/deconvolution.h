// Deconvolution of a measured curve: K exact trap currents (1 ≤ K ≤ 12) of one kinetic order on
// a background, fitted together by Levenberg–Marquardt, with starts found in the data, several
// tries against local minima, and the number of components chosen by the data when asked.
// Qt-free. The one-peak fit (FitCurve) is its K = 1 case without a background.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/fitbase.h"
#include "kinetics/kinetics.h"

namespace kinetics {

inline constexpr int kMaxComponents = 12;

enum class TBackground { None, Constant, Linear, Exponential };

// "none", "constant", "linear", "exponential".
std::string_view BackgroundName(TBackground background);

// How the deconvolution searches: the budgets, tolerances, starts and cuts behind its choices.
// The defaults are what every result of the program comes from; tests and experiments may vary
// them, users do not.
struct TSearchOptions {
  // A trial fit (comparing starts and numbers of components) stops at five digits and this
  // budget: enough to tell a good start from a bad one, cheap enough to try many.
  int trialEvaluations = 60;
  double trialTolerance = 1e-6;
  // A fit checked for components the data do not determine, after one was removed, goes to
  // eight digits or this budget: its errors are then near the finished fit's.
  int checkEvaluations = 400;
  double checkTolerance = 1e-8;
  // A general-order fit continued from a first-order one starts every b at 1 + firstOrderLimit
  // (the first-order fit itself, so that the continued fit is never worse than it), from there
  // at the orders the data ask, and at each of the orders from first (near the first-order
  // limit, and two that broaden the peaks); it keeps the best.
  double firstOrderLimit = 1e-6;
  // General-order components at temperatures the user gave also start with every b at this:
  // near first order's widths, far enough from b = 1 for b to move.
  double orderNearFirst = 1.05;
  std::vector<double> ordersFromFirst = {1.001, 1.2, 1.5};
  // A curve of more than twice this many points is searched on this many bins of it, and only
  // the kept fit runs on every point.
  std::size_t binnedPoints = 1000;
  // The kept fit goes to ten digits of the sum and the parameters, more than any data support.
  double fullTolerance = 1e-10;
  // Every start is also tried with all energies scaled by these: overlapping peaks trade width
  // for height, and a start on the wrong side of that trade can end in a local minimum. Always
  // the same factors in the same order, so every run gives the same digits.
  std::vector<double> energyFactors = {1.0, 0.8, 1.25};
  // A later start replaces the best only with a sum of squares smaller by this share: ties in
  // the last digits keep the earlier start, whatever the rounding.
  double improvement = 1e-9;
  // One more component is kept while BIC falls by more than this: strong evidence on Kass and
  // Raftery's scale.
  double bicStep = 10;
  // What BIC takes as the residual variance at least: curves made by the model itself fit to the
  // last digits, and the logarithm of a vanishing variance would reward any further component.
  double varianceFloor = 1e-14;
  // A component is significant when its ln Im and its Et are known to better than this share
  // (absolute for ln Im, relative for Et).
  double significance = 0.5;
  // A new component is tried at this many of the strongest places in the residuals and as many
  // of the data's candidates that no component occupies yet.
  std::size_t placesTried = 2;
  // The domain of a component's maximum: above To and below To + spans·(Te − To) + margin, so a
  // component may peak beyond the data (a tail) but not run off to where no data constrain it.
  double domainSpans = 4;
  double domainMargin = 100;  // K
  // The physical domain of a component: Et (eV) and Vt (Hz) wider than any real trap level and
  // attempt frequency, narrow enough to keep exp(Et/kT) and the closed forms finite. A fit whose
  // parameter ends within boundShare of a limit (a factor 2 for Vt) is at a bound.
  double lowestEnergy = 0.05;
  double highestEnergy = 5;
  double lowestFrequency = 1e-2;
  double highestFrequency = 1e25;
  double boundShare = 0.01;
  // |ln Im| and |ln B| of an exponential background below this: the current stays inside the
  // double range.
  double largestLogCurrent = 700;
  // The exponential background's Ea (eV) below this: a dark current's activation energy is far
  // below the span of trap levels. Above the lowest: as Ea → 0, c + A·e^(−Ea/kT) turns into
  // c + A − A·Ea/kT with c → −A → −∞, a valley without end along which the solver never
  // converges; a background that is a line in 1/T ends at this limit instead.
  double highestBackgroundEnergy = 5;
  double lowestBackgroundEnergy = 0.05;
  // A start at a temperature the user gave takes at least this energy (eV): the curvature of a
  // shoulder underestimates it, and a too-broad start swallows its neighbours.
  double lowestGivenEnergy = 0.3;
  // No start amplitude goes below this share of the curve's largest current: the solver moves
  // ln Im, and a component started at zero would start at −∞.
  double lowestStartShare = 1e-3;
  // A fit of the number asked that ends worse than the fit of one component fewer is tried again
  // from that fit with one more component of this share of the curve's height: small enough
  // that the start is the fit of fewer to its digits.
  double addedStartShare = 1e-9;
  // The one-peak fit's last resort, for a curve cut off before a half maximum: the best of Et
  // from sweepFrom up to sweepTo eV in steps of a factor sweepStep (with Tm and Im held, Et alone
  // sets the shape, and steps of 5 % land well inside the solver's reach).
  double sweepFrom = 0.05;
  double sweepTo = 5;
  double sweepStep = 1.05;
  // The exponential background starts as a dark current of this activation energy (eV), typical
  // of conduction in a trap-rich sample, e^−5 of the curve's largest current at Te.
  double darkCurrentEnergy = 0.3;
  double darkCurrentLogShare = -5;
  // A search with an exponential background is run again from each of these dark-current
  // energies (eV): a background that rises only at the curve's hot end (a steep one, as
  // incandescence is) lies far from the first start, which then leads into the valley at Ea → 0.
  std::vector<double> moreDarkCurrentEnergies = {2.0};
};

struct TDeconvolutionOptions {
  double beta = KelvinPerSecond(2.0);  // heating rate (K/s)
  double s = 1;            // sample cross-section area (mm2)
  // The order of every component; general order fits each component's own b, starting from b.
  TModelOptions model;
  TBackground background = TBackground::None;
  TFitWeighting weighting = TFitWeighting::Auto;
  bool arbitraryUnits = false;  // currents in any unit: no Nt, areas instead
  // Exactly this many components, started at the strongest candidates; absent: chosen by BIC.
  std::optional<int> peaks;
  std::vector<double> peakAt;  // K: one component started at each (overrides peaks)
  int maxEvaluations = 4000;   // the solver's budget per fit
  // One component, started where the curve's peak analysis puts it (the vertex, Chen's energy
  // from the full width, else from a half width or the initial rise, else the best of a sweep
  // of energies), tried once: the one-peak fit. Refuses a curve whose peak is not in range.
  bool startFromAnalysis = false;
  // Asked before each trial fit, at each evaluation of the residuals and every few thousand points
  // of every pass over the curve (empty: never asked); true stops the deconvolution with
  // ECancelled. Called on the thread that runs Deconvolve.
  std::function<bool()> cancelRequested;
  // The decimal separator of the numbers in refusal messages (the caller's, e.g. the window's
  // locale); the deconvolution reads no process-wide setting.
  std::string decimalSeparator = ".";
  TSearchOptions search;
};

// A deconvolution its caller stopped through cancelRequested.
class ECancelled : public rtl::Exception {
public:
  ECancelled() : Exception("ピーク分離を中止しました") {}
};

// Which of a component's parameters a constraint held at a given value: their errors are zero
// and are reported as fixed.
struct TFixedParameters {
  bool Tm = false, Et = false, Vt = false, b = false;
};

// One fitted component: its exact maximum, its trap with standard errors.
// An error that cannot be computed is NaN, never 0.
struct TComponent {
  double Tm = 0, Im = 0;  // the component's own exact maximum (K, file unit)
  double TmError = 0, ImError = 0;
  double Et = 0, EtError = 0;
  double Vt = 0, VtError = 0;  // VtError linear: Vt·logVtError
  double logVtError = 0;       // σ of ln Vt, the error that describes Vt
  double areaError = 0;
  double b = 1, bError = 0;  // 1 or 2 for first and second order, error NaN there
  double Nt = 0, NtError = 0;  // cm-2; NaN with arbitrary units
  double area = 0;             // ∫I dT over the data's range (file unit × K)
  tsc::TTscParams trap;        // To the data's first temperature, Te its last
  TModelOptions model;
  TFixedParameters fixed;
};

struct TBackgroundParameter {
  std::string name;  // "c", "c0", "c1", "A", "Ea"
  double value = 0;
  double error = 0;
};

struct TDeconvolution {
  std::vector<TComponent> components;  // ascending Tm
  TBackground background = TBackground::None;
  std::vector<TBackgroundParameter> backgroundParameters;
  double fom = 0;          // 100·Σ|y − f|/Σy over the points in the fit (%)
  double rms = 0;          // residual RMS, as the one-peak fit reports it
  TFitQuality quality;     // χ²/ν, AIC, BIC, the verdict and its warnings
  // The solver's parameters by name ("Tm1", "Et1", "lnIm1", "lnb1" for ln(b − 1), then the
  // background's "c", "c0", "c1", "lnB", "Ea"; components numbered in ascending Tm) and their
  // correlation matrix, row by row (NaN for a parameter the data do not determine).
  std::vector<std::string> parameterNames;
  std::vector<double> correlations;
  // Their covariance, row by row in the same order (zero rows for a parameter the data do not
  // determine or a constraint holds).
  std::vector<double> covariance;
  std::size_t points = 0;  // points in the fit
  int iterations = 0;      // Levenberg–Marquardt iterations of the kept fit
  TFitOutcome outcome = TFitOutcome::Converged;
  std::vector<tsc::TTscParams> startTraps;  // the traps the kept fit started from
  bool Converged() const;

  // The fitted currents at T (≥ the first data temperature): each component's, the background's,
  // and the total.
  std::vector<double> ComponentCurrents(double T) const;
  double BackgroundCurrent(double T) const;
  double Total(double T) const;
};

// The reason a curve holds no peak above its noise: it is a straight line within the noise its
// own scatter shows (the test by which a fit that chooses its own number of components refuses).
inline constexpr std::string_view kOnlyLineAndNoise =
    "データが支持するピークがありません: 曲線は直線と雑音で説明できます";
// Whether points (T ascending) are a straight line within their estimated noise; false where the
// noise cannot be estimated.
bool OnlyLineAndNoise(std::span<const data::TCurvePoint> points);

// Deconvolves points (T ascending, as data::ReadCurveFile gives them). Throws ECurve for a curve
// the peak analysis cannot read (no points, a value that is not finite, T not ascending; the
// analysis's messages), EFitRefused for a curve that cannot be fitted (too short for the
// parameters asked, no peak found, a --peak-at temperature outside the data), EInputRefused for
// β ≤ 0, s ≤ 0, b outside (1, 3], ECancelled when options.cancelRequested asks it to stop.
TDeconvolution Deconvolve(std::span<const data::TCurvePoint> points,
                          const TDeconvolutionOptions& options);

}  // namespace kinetics
