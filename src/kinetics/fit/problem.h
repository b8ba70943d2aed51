// One curve of a fit: its fitted points and their weights, the map from a component's maximum to
// its trap, the judgement of a fitted component. Internal to the kinetics library; callers use
// deconvolution.h and globalfit.h, the fits reach it through engine.h.
#pragma once

#include <array>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fitbase.h"
#include "kinetics/kinetics.h"
#include "kinetics/leastsquares.h"
#include "kinetics/peakfinder.h"

namespace kinetics::detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A model current below every long double has ln I = −∞; the residual uses this floor instead.
constexpr long double kLogCurrentFloor = -1e4L;

// The currents of a sweep into curve, ln I held at the floor (a current of e^−10^4 is 0).
inline void CurrentsOf(const TLogCurrentSweep& sweep, std::vector<double>& curve) {
  curve.resize(sweep.logI.size());
  for (std::size_t i = 0; i < curve.size(); ++i)
    curve[i] = std::exp(std::max(sweep.logI[i], static_cast<double>(kLogCurrentFloor)));
}

// The parameters of one component in the solver's vector.
enum TSlot : std::size_t { SlotTm = 0, SlotEt = 1, SlotLogIm = 2, SlotLogOrderExcess = 3 };

// The trap of a component from its maximum: the exact peak condition of the general order,
// βu·(1 + (b−1)(s′/β)F(Tm)) = b·s′·e^(−Et/kTm), u = Et/(kTm²), solved for s′, and the current at
// Tm solved for n0; first order is its limit b → 1. Returns false where no trap has that maximum.
struct TComponentShape {
  double Tm, Et, logIm, b;
};

struct TTrapOfShape {
  tsc::TTscParams trap;
  TModelOptions model;
  // The model's own quantities, whose derivatives TExactModel::Sweep gives: a = Et/k (K),
  // ln s′, ln n0 and b.
  std::array<double, 4> theta{};
};

bool TrapOf(const TComponentShape& shape, const TDeconvolutionOptions& options, double To,
            double Te, TTrapOfShape& out);

// Throws ECancelled when the options' cancel request asks to stop.
void ThrowIfCancelled(const TDeconvolutionOptions& options);

// The checkpoint of the long loops over the points: a cancel request is answered within a few
// thousand points instead of at the end of a pass over a curve of millions.
TCheckpoint CancelCheckpoint(const TDeconvolutionOptions& options);

// How many points a loop of the deconvolution runs between two looks at the cancel request.
constexpr std::size_t kCheckEvery = 4096;

using TKind = TNoiseModel::TKind;

// Poisson's deviance residual of a count y against the model's f: sign(f − y)·√(2(f − y + y
// ln(y/f))), the difference of logarithms formed without cancellation near f = y.
double DevianceResidual(double y, double f);

// d DevianceResidual / d f: (1 − y/f)/r, whose limit at f = y is 1/√y.
double DevianceSlope(double y, double f);

// The fitted points and everything the residuals need.
struct TProblem {
  std::vector<double> T, y;  // points in the fit
  std::vector<double> logY;  // ln y for relative weights
  // 1/σ of each residual for absolute weights and the scatter model (a bin's √count included);
  // for Poisson, 1/√max(y, 1), which only the starts' linear least squares use.
  std::vector<double> weight;
  // How many of the curve's points each fitted value stands for (a bin's mean of several), empty
  // when each stands for one.
  std::vector<double> count;
  TKind kind = TKind::Relative;  // the weighting, Auto resolved
  TNoiseModel noise;
  std::size_t leftOut = 0;  // points of the curve not in the fit
  // The points relative weights left out as subnormal (also counted in leftOut), and the first
  // and last temperatures of each run of them in a row, for the warning that names them.
  std::size_t subnormal = 0;
  std::vector<std::pair<double, double>> subnormalRuns;
  // The slots the solver leaves at their values (none when empty).
  std::vector<bool> held;
  double poissonFloor = 1e-300;  // the least model count a deviance takes
  double To = 0, Te = 0;       // the data's first and last temperatures
  double scale = 1;            // the largest |y|
  double Tref = 0;             // the exponential background's reference temperature: Te
  TDeconvolutionOptions options;
  std::size_t components = 0;

  std::size_t SlotsPerComponent() const {
    return options.model.order == TOrder::General ? 4 : 3;
  }
  std::size_t BackgroundSlots() const {
    switch (options.background) {
      case TBackground::None:
        return 0;
      case TBackground::Constant:
        return 1;
      case TBackground::Linear:
        return 2;
      case TBackground::Exponential:
        return 3;
    }
    return 0;
  }
  std::size_t Parameters() const { return components * SlotsPerComponent() + BackgroundSlots(); }
  std::size_t BackgroundStart() const { return components * SlotsPerComponent(); }

  TComponentShape Shape(const std::vector<double>& x, std::size_t k) const {
    const std::size_t at = k * SlotsPerComponent();
    double b = options.model.order == TOrder::Second ? 2 : 1;
    if (options.model.order == TOrder::General) b = 1 + std::exp(x[at + SlotLogOrderExcess]);
    return {x[at + SlotTm], x[at + SlotEt], x[at + SlotLogIm], b};
  }

  bool ShapeInside(const TComponentShape& s) const {
    const TSearchOptions& search = options.search;
    if (!(s.Tm > To && s.Tm < To + search.domainSpans * (Te - To) + search.domainMargin))
      return false;
    if (!(s.Et > search.lowestEnergy && s.Et < search.highestEnergy)) return false;
    if (!(std::abs(s.logIm) < search.largestLogCurrent)) return false;
    return options.model.order != TOrder::General || (s.b > 1 && s.b <= 3);
  }

  // The component's currents at the fitted temperatures, with the sweep behind them; false
  // outside the model's domain.
  bool ComponentCurve(const TComponentShape& shape, std::vector<double>& curve,
                      TLogCurrentSweep& sweep) const {
    if (!ShapeInside(shape)) return false;
    TTrapOfShape trap;
    if (!TrapOf(shape, options, To, Te, trap)) return false;
    // The frequency the shape implies, s′ = Vt·(n0/N)^(b−1), which does not move with the height.
    const double frequency = std::exp(trap.theta[1]);
    if (!(frequency > options.search.lowestFrequency && frequency < options.search.highestFrequency))
      return false;
    TExactModel(trap.trap, trap.model).Sweep(T, sweep, CancelCheckpoint(options));
    CurrentsOf(sweep, curve);
    return true;
  }
  bool ComponentCurve(const TComponentShape& shape, std::vector<double>& curve) const {
    TLogCurrentSweep sweep;
    return ComponentCurve(shape, curve, sweep);
  }

  // Background at T from its slots: c; c0 + c1·(T − Tref)/(Te − To); c + e^(lnB + Ea/k·(1/Tref −
  // 1/T)), each in units of scale.
  double Background(const double* p, double t) const {
    switch (options.background) {
      case TBackground::None:
        return 0;
      case TBackground::Constant:
        return scale * p[0];
      case TBackground::Linear:
        return scale * (p[0] + p[1] * (t - Tref) / (Te - To));
      case TBackground::Exponential:
        return scale * (p[0] + std::exp(p[1] + p[2] / kBoltzmann * (1 / Tref - 1 / t)));
    }
    return 0;
  }

  bool BackgroundInside(const double* p) const {
    if (options.background != TBackground::Exponential) return true;
    const TSearchOptions& search = options.search;
    if (!(std::abs(p[1]) < search.largestLogCurrent && p[2] > search.lowestBackgroundEnergy &&
          p[2] < search.highestBackgroundEnergy))
      return false;
    // The reported pre-exponential A = scale·e^(ln B + Ea/(k·Tref)) must be a double too, and
    // so must the exponential before the scale multiplies it: at a low Tref a large Ea would
    // make A infinite, and A·e^(−Ea/kT) then ∞·0.
    const double logA = p[1] + p[2] / (kBoltzmann * Tref) + std::max(0.0, std::log(scale));
    return logA < std::log(std::numeric_limits<double>::max());
  }

  double Multiplicity(std::size_t i) const { return count.empty() ? 1.0 : std::sqrt(count[i]); }

  double Residual(std::size_t i, double total) const {
    switch (kind) {
      case TKind::Relative: {
        const long double logTotal =
            total > 0 ? std::log(static_cast<long double>(total)) : kLogCurrentFloor;
        return static_cast<double>(logTotal - logY[i]) * Multiplicity(i);
      }
      case TKind::Poisson:
        return Multiplicity(i) * DevianceResidual(y[i], std::max(total, poissonFloor));
      case TKind::Absolute:
      case TKind::Scatter:
        break;
    }
    return (total - y[i]) * weight[i];
  }

  // d Residual / d total (for relative weights, times the total).
  double Slope(std::size_t i, double total) const {
    switch (kind) {
      case TKind::Relative:
        return Multiplicity(i);
      case TKind::Poisson:
        return Multiplicity(i) * DevianceSlope(y[i], std::max(total, poissonFloor));
      case TKind::Absolute:
      case TKind::Scatter:
        break;
    }
    return weight[i];
  }

  // d Residual / d total itself, given Slope(i, total): for relative weights the slope over the
  // total, 0 for a total in the denormals or below, where 1/total would be infinite.
  double TotalSlope(double slope, double total) const {
    if (kind != TKind::Relative) return slope;
    return total >= std::numeric_limits<double>::min() ? slope / total : 0;
  }
};

// ∂θ/∂slot for component k at x, θ = (a, ln s′, ln n0, b): row j holds the slopes of θ in the
// component's slot j.
std::array<std::array<double, 4>, 4> ThetaSlopes(const TProblem& p, const std::vector<double>& x,
                                                 std::size_t k);

// Weighted linear least squares y ≈ Σ c·basis, the coefficients marked positive kept above zero
// (raised to the search's lowest start share where they end at zero); false for dependent curves.
bool SolvePositive(const TProblem& p, const std::vector<std::vector<double>>& basis,
                   const std::vector<bool>& positive, std::vector<double>& coefficients);

void Weigh(TProblem& p, const std::vector<double>* fitted);

// Why no trap of the search's domain peaks near the data's temperatures at the options' heating
// rate (naming the rate in K/min and K/s and the domain); empty when one can.
std::string RateRefusal(std::span<const data::TCurvePoint> points,
                        const TDeconvolutionOptions& options);

// The points in the fit and the weights of their residuals; refuses what cannot be fitted.
TProblem ProblemOf(std::span<const data::TCurvePoint> points, const TDeconvolutionOptions& options);

// One solved fit (engine.h).
struct TSolved;

// Whether a curve is dense enough that a fit's search runs on its bins (Binned) and only the
// finish on every point.
inline bool Dense(const TProblem& p) { return p.T.size() > 2 * p.options.search.binnedPoints; }

// The curve in bins of equal counts of consecutive points, at most the search's binned points of
// them: each the mean temperature and current of its points, weighted by how many it holds.
// points receives the bins as a curve.
TProblem Binned(const TProblem& p, std::vector<data::TCurvePoint>& points);

// The temperatures a component's area error is formed on: the fitted points', or evenly spaced
// ones over the range of a long curve.
TProblem AreaGrid(const TProblem& p);

// A component's area over the grid's temperatures by the trapezoid rule; NaN outside the domain.
double AreaOn(const TProblem& grid, const TComponentShape& shape);

// Component k of a solved fit (the solver's index) with its errors and its area over points.
TComponent ComponentOf(const TProblem& p, const TProblem& grid, const TSolved& solved,
                       std::size_t k, std::span<const data::TCurvePoint> points);

// −2 ln L of a fit up to a constant, and its AIC and BIC, for the problem's points and parameters.
double MinusTwoLogLikelihood(const TProblem& p, double sumSquares);

// The background's parameters in the user's units, with their errors.
std::vector<TBackgroundParameter> BackgroundOf(const TProblem& p, const TSolved& solved);

// What is wrong with a fitted component, from the least to the worst.
enum class TFault { None, AtBound, Undetermined, Outside };

struct TComponentFault {
  TFault fault = TFault::None;
  std::string why;  // the warning, in the user's words
  // Whether a fit that chooses its own number of components drops it: outside the data or not
  // determined. A parameter at a limit of the domain is a warning: such a component often stands
  // for something real the model lacks (a background not asked for), and dropping it would
  // spoil the others.
  bool removable = false;
};

// A number in a warning: three significant digits with the caller's decimal separator.
std::string Short(double value, const std::string& separator);

// Whether the curve is cut at its start (first) or end (last): the current there at least the
// search's cut share of its largest, so that a component may peak beyond it.
bool CutAt(std::span<const data::TCurvePoint> points, bool end);

// The worst fault of component c, numbered (by ascending Tm) in the warning.
TComponentFault FaultOf(const TProblem& p, const TComponent& c, std::size_t number,
                        std::span<const data::TCurvePoint> points);

// The Wald–Wolfowitz runs statistic of the residuals' signs: far below zero in long waves.
double RunsStatistic(std::span<const double> residuals);

// Whether the fit's residuals run in long waves that the noise does not explain.
bool Waves(const TProblem& p, std::span<const double> residuals, double chi2Reduced);

}  // namespace kinetics::detail
