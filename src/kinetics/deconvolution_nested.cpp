// The nested fits of the deconvolution's search: general order holds first order as its limit
// b → 1, and k components hold k − 1 (one of them at no height). A richer fit that ends worse
// than the simpler one it holds is a search that lost its way; these steps start it from the
// simpler fit and keep the better.
#include "kinetics/deconvolution_nested.h"

#include <algorithm>
#include <cmath>

#include "kinetics/peakfinder.h"

namespace kinetics::detail {

// The problem in first order, with no component yet: where a general-order search starts again.
TProblem FirstOrderOf(const TProblem& p) {
  TProblem first = WithComponents(p, 0);
  first.options.model.order = TOrder::First;
  return first;
}

// The orders the data ask of a fit at the first-order limit: each component's b moved by the
// Gauss–Newton step of the sum in b alone (the slope in ln(b − 1) over b − 1) where that step
// raises it, at most to b = 2. False where no component's b would move or the slopes cannot be
// formed.
bool OrdersAsked(const TProblem& q, std::vector<double>& x) {
  TFitter fitter(q);
  const std::size_t m = q.T.size(), n = x.size(), slots = q.SlotsPerComponent();
  std::vector<double> r(m), jacobian(m * n);
  if (!fitter.Residuals(x, r.data())) return false;
  fitter.Jacobian(x, jacobian.data());
  bool moved = false;
  for (std::size_t k = 0; k < q.components; ++k) {
    const std::size_t j = k * slots + SlotLogOrderExcess;
    const double* column = jacobian.data() + j * m;
    double slope = 0, curvature = 0;
    for (std::size_t i = 0; i < m; ++i) {
      slope += r[i] * column[i];
      curvature += column[i] * column[i];
    }
    // The column is (b − 1)·∂r/∂b: the step in b is −slope/curvature·(b − 1). A step below
    // b − 1 itself leaves b at the limit, where the data do not ask for more.
    const double excess = std::exp(x[j]);
    const double step = curvature > 0 ? -slope / curvature * excess : 0;
    if (!(step > excess)) continue;
    x[j] = std::log(std::min(excess + step, 1.0));
    moved = true;
  }
  return moved;
}

// The slots of a first-order fit in general order (q, of as many components), every b at b.
std::vector<double> InGeneralOrder(const TProblem& first, const TSolved& firstFit, double b) {
  std::vector<double> x;
  for (std::size_t k = 0; k < first.components; ++k) {
    x.insert(x.end(), firstFit.x.begin() + std::ptrdiff_t(k * 3),
             firstFit.x.begin() + std::ptrdiff_t(k * 3 + 3));
    x.push_back(std::log(b - 1));
  }
  x.insert(x.end(), firstFit.x.begin() + std::ptrdiff_t(first.BackgroundStart()),
           firstFit.x.end());
  return x;
}

// A first-order fit as a general-order one: every b at the search's first-order limit, where
// the curves are first order's to its digits, checked. General order holds first order as its
// limit b → 1; this fit is never worse than the first-order one.
TSolved AtFirstOrderLimit(const TProblem& q, const TProblem& first, const TSolved& firstFit) {
  const std::vector<double> x =
      InGeneralOrder(first, firstFit, 1 + q.options.search.firstOrderLimit);
  TSolved fit = SolveFrom(q, x, TDepth::Check, false);
  if (fit.ok) fit.start = x;
  return fit;
}

// A first-order fit continued in general order (q, of as many components): from the first-order
// limit (never worse than the first-order fit), from there with every b the data ask (the solver
// moves ln(b − 1), whose slope vanishes near b = 1, so b barely leaves the limit alone), and with
// every b at each of the search's orders from first (near the limit, and two that broaden the
// peaks). The best check is kept.
TSolved ContinuedInGeneralOrder(const TProblem& q, const TProblem& first, const TSolved& firstFit) {
  TSolved continued;
  const auto keep = [&](TSolved fit, const std::vector<double>& x) {
    if (!fit.ok) return;
    fit.start = x;
    if (!continued.ok || fit.solution.sumSquares <
                             continued.solution.sumSquares * (1 - q.options.search.improvement))
      continued = std::move(fit);
  };
  const TSolved atLimit = AtFirstOrderLimit(q, first, firstFit);
  if (atLimit.ok) {
    keep(atLimit, atLimit.start);
    std::vector<double> asked = atLimit.x;
    if (OrdersAsked(q, asked)) keep(SolveFrom(q, asked, TDepth::Check, false), atLimit.start);
  }
  for (const double b : q.options.search.ordersFromFirst) {
    const std::vector<double> x = InGeneralOrder(first, firstFit, b);
    keep(SolveFrom(q, x, TDepth::Check, false), x);
  }
  return continued;
}

// The sum of squares of slots x under the weights of p (of as many components); ∞ where the
// curves cannot be formed.
double SumUnder(const TProblem& p, const std::vector<double>& x) {
  TFitter fitter(p);
  std::vector<double> r(p.T.size());
  if (!fitter.Residuals(x, r.data())) return HUGE_VAL;
  double sum = 0;
  for (const double v : r) sum += v * v;
  return sum;
}

// The better of a finished fit of its number of components and the finished fit of one fewer
// (less) with one more component where its residuals ask, finished. Better is a smaller sum both
// under the weights the search began with (searched, before any finish) and under each fit's
// own, which the scatter model forms from the fit itself: where the two disagree the fit stands.
// The new component starts at the search's added start share of the curve's height, so that the
// start is the fit of fewer itself: from a start at the residual's height, a solver stopped by a
// component at a limit of the domain may not find the way down. A fit that did not converge
// gives way to one that did and is no worse than less: the spare components of a number asked
// beyond the data's can drift without end. p, the finished problem, is replaced with the
// better's.
TSolved NoWorseThan(TProblem& p, const TProblem& searched, TSolved finished, const TSolved& less,
                    std::span<const data::TCurvePoint> points) {
  if (!less.ok) return finished;
  const TProblem lessSearched = WithComponents(searched, searched.components - 1);
  const double share = 1 + searched.options.search.improvement;
  // Whether fit a (of problem pa) has the larger sums than b (of pb) by both measures.
  const auto above = [&](const TSolved& a, const TProblem& pa, const TSolved& b,
                         const TProblem& pb) {
    return a.solution.sumSquares > b.solution.sumSquares * share &&
           SumUnder(pa, a.x) > SumUnder(pb, b.x) * share;
  };
  const bool converged = finished.ok && finished.solution.outcome == TFitOutcome::Converged;
  if (converged && !above(finished, searched, less, lessSearched)) return finished;
  const std::vector<TPeakCandidate> candidates =
      FindPeakCandidates(points, CancelCheckpoint(searched.options));
  const TSolved grown = AddComponent(lessSearched, less, candidates, SmoothingWidth(points),
                                     searched.options.search.addedStartShare, false);
  TProblem q = searched;
  TSolved again = Finish(q, grown);
  if (!again.ok || again.solution.outcome != TFitOutcome::Converged) return finished;
  const bool better = converged ? above(finished, searched, again, searched)
                                : !above(again, searched, less, lessSearched);
  if (!better) return finished;
  p = std::move(q);
  return again;
}

// The finished fit of the number asked, never worse than the finished fit of any fewer: each
// number's best search (asked[n − 1], checked) is finished in turn from one component up and
// replaced by the fit of one fewer with one more where that is better. A dense curve (whose every finish runs on all its points) compares with one fewer only.
// searched is the problem before the finish, with the number asked.
TSolved NoWorseThanFewer(TProblem& p, const TProblem& searched, TSolved finished,
                         const std::vector<TSolved>& asked,
                         std::span<const data::TCurvePoint> points, bool dense) {
  const std::size_t k = searched.components;
  if (k < 2 || asked.size() < k) return finished;
  TSolved less;
  for (std::size_t n = dense ? k - 1 : 1; n < k; ++n) {
    TProblem q = WithComponents(searched, n);
    TSolved fit = Finish(q, asked[n - 1]);
    less = n == 1 || dense
               ? std::move(fit)
               : NoWorseThan(q, WithComponents(searched, n), std::move(fit), less, points);
  }
  return NoWorseThan(p, searched, std::move(finished), less, points);
}

// Whether a curve of known noise is a straight line within its noise (χ² of the weighted line
// within four standard deviations of its degrees of freedom): then it holds no peak to fit, and
// the components a search would find stand for noise.
bool StraightLineSuffices(const TProblem& p) {
  if (!p.noise.Known() || p.T.size() < 10) return false;
  const std::size_t m = p.T.size();
  // Weighted least squares for y ≈ α + β·(T − To), in closed form.
  double sw = 0, st = 0, sy = 0, stt = 0, sty = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double w = p.weight[i] * p.weight[i], t = p.T[i] - p.To;
    sw += w;
    st += w * t;
    sy += w * p.y[i];
    stt += w * t * t;
    sty += w * t * p.y[i];
  }
  const double determinant = sw * stt - st * st;
  if (!(determinant > 0)) return false;
  const double slope = (sw * sty - st * sy) / determinant, level = (sy - slope * st) / sw;
  double chi2 = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double r = (p.y[i] - level - slope * (p.T[i] - p.To)) * p.weight[i];
    chi2 += r * r;
  }
  const double dof = double(m) - 2;
  return chi2 / dof < 1 + 4 * std::sqrt(2 / dof);
}

}  // namespace kinetics::detail
