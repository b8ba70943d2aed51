// The steps of the deconvolution's search that hold a simpler fit inside a richer one: general
// order continued from first order (its limit b → 1), and a number of components asked never
// worse than fewer; and the test of a curve that is a line within its noise. Internal to the
// kinetics library: deconvolution.cpp drives them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/fit/engine.h"
#include "kinetics/fit/problem.h"

namespace kinetics::detail {

// How far a fit is taken: a trial, to compare starts and numbers of components, stops early on a
// small budget; the kept fit goes to the end (TSearchOptions says where each stops).
// A check, to judge whether a fit's components are determined, stops in between.
enum class TDepth { Trial, Check, Full };

// Levenberg–Marquardt from x0, after matching the amplitudes when asked; not ok when x0 cannot
// be formed.
TSolved SolveFrom(const TProblem& p, std::vector<double> x0, TDepth depth = TDepth::Trial,
                  bool match = true);

// The kept fit: from a trial's solution to the end, its weights and covariance from the noise.
TSolved Finish(TProblem& p, const TSolved& trial);

// The problem with k components.
TProblem WithComponents(const TProblem& p, std::size_t k);

// One more component, tried at the strongest places the data and the residuals suggest that no
// component occupies yet, started at the residual's height there (atResidual) and at least
// lowestShare of the curve's largest current; the best fit of those tries.
TSolved AddComponent(const TProblem& p, const TSolved& solved,
                     const std::vector<TPeakCandidate>& dataCandidates, double nearWidth,
                     double lowestShare, bool atResidual);

// The problem in first order, with no component yet.
TProblem FirstOrderOf(const TProblem& p);

// A first-order fit as a general-order one of as many components (q), every b at the search's
// first-order limit, checked: never worse than the first-order fit.
TSolved AtFirstOrderLimit(const TProblem& q, const TProblem& first, const TSolved& firstFit);

// A first-order fit continued in general order (q, of as many components): the best check of
// several starts of the orders, never worse than the first-order fit.
TSolved ContinuedInGeneralOrder(const TProblem& q, const TProblem& first, const TSolved& firstFit);

// The finished fit of the number asked (searched: the problem before the finish), never worse
// by the sum its finish minimises than the finished fit of any fewer, from each number's best
// check (asked[n − 1]); p is replaced with the kept fit's problem.
TSolved NoWorseThanFewer(TProblem& p, const TProblem& searched, TSolved finished,
                         const std::vector<TSolved>& asked,
                         std::span<const data::TCurvePoint> points, bool dense);

// Whether a curve of known noise is a straight line within its noise.
bool StraightLineSuffices(const TProblem& p);

}  // namespace kinetics::detail
