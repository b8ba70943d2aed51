// The analysis window's run: what it reads from the texts typed (start temperatures, the 範囲
// cells' constraints) and the deconvolution a worker computes from them, with the fitted curves
// at every point. No widget: the window hands a run over and takes its outcome back.
#include "analysis/deconvolutionrun.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string>

#include "fittext/fittext.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

// The fitted curves at the points, a block of points at a time: on a long curve they take
// seconds, and a stop asked for meanwhile ends the run after the block in hand.
report::TDeconvolutionCurves CurvesAt(const kinetics::TDeconvolution& fit,
                                      std::span<const data::TCurvePoint> points,
                                      const kinetics::TDeconvolutionOptions& options) {
  constexpr std::size_t kBlock = 4096;
  report::TDeconvolutionCurves curves;
  // Sized before the loop, so even an empty span of points yields one (empty) vector per
  // component.
  curves.components.resize(fit.components.size());
  for (std::size_t first = 0; first < points.size(); first += kBlock) {
    // Asked before each block, the first included. The exception drops the curves gathered so far
    // and reaches the catch in ComputeDeconvolution, which keeps it as the failure.
    if (options.cancelRequested && options.cancelRequested()) throw kinetics::ECancelled();
    // The last block takes what is left: 10000 points are computed as 4096, 4096 and 1808.
    const report::TDeconvolutionCurves block = report::DeconvolutionCurves(
        fit, points.subspan(first, std::min(kBlock, points.size() - first)));
    const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    append(curves.T, block.T);
    append(curves.total, block.total);
    append(curves.background, block.background);
    for (std::size_t k = 0; k < block.components.size() && k < curves.components.size(); ++k)
      append(curves.components[k], block.components[k]);
  }
  return curves;
}

}  // namespace

std::vector<double> ReadTemperatures(const QString& text, const std::string& separator) {
  // A comma does not split, since it may be the decimal separator: with "," the text "400,5 450"
  // is two starts. Runs of gaps count as one, and a blank text gives no starts without an error.
  static const QRegularExpression kGaps(QStringLiteral("[\\s;]+"));
  std::vector<double> temperatures;
  for (const QString& part : text.split(kGaps, Qt::SkipEmptyParts))
    temperatures.push_back(rtl::StrToFloat(part.toStdString(), separator));
  // Each start is a component, and the chart has a colour for kMaxComponents of them.
  if (temperatures.size() > static_cast<std::size_t>(kinetics::kMaxComponents))
    throw rtl::Exception("開始温度は " + std::to_string(kinetics::kMaxComponents) +
                         " 個までです: " + std::to_string(temperatures.size()) + " 個あります");
  // Sorting a copy brings equal values side by side while the starts returned keep the order
  // typed. Numbers are compared, not texts, so "400 400.0" is refused as a repeat.
  std::vector<double> sorted = temperatures;
  std::sort(sorted.begin(), sorted.end());
  if (const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
      repeated != sorted.end())
    throw rtl::Exception("開始温度 " + rtl::FloatToStr(*repeated, separator) +
                         " K が 2 回以上あります (温度は 1 成分に 1 つです)");
  return temperatures;
}

std::vector<kinetics::TConstraint> ReadRanges(const QString& text, std::size_t component,
                                              const std::string& separator) {
  // The parser reports faults as values; from here on they become exceptions. Number and overflow
  // faults keep the conversion's own exception types, and every other fault falls through to the
  // message below, which quotes the part that was not understood.
  const fittext::TParsed<std::vector<kinetics::TConstraint>> read =
      fittext::ParseRanges(text.toStdString(), component, separator);
  if (read.Ok()) return read.Value();
  const fittext::TError& error = read.Error();
  switch (error.fault) {
    case fittext::TFault::Number:
      throw rtl::EConvertError(error.reason);
    case fittext::TFault::Overflow:
      throw rtl::EOverflow();
    default:
      break;
  }
  throw rtl::Exception("成分 " + std::to_string(component) + " の範囲 '" + error.part +
                       "' を読めません: 「Et 0.9-1.1」や「Et=0.95」のように書いてください");
}

void CheckConstraints(const std::vector<kinetics::TConstraint>& constraints, bool general) {
  const auto which = [](std::size_t component, kinetics::TConstrained name) {
    return "成分 " + std::to_string(component) + " の " +
           std::string(kinetics::ConstrainedName(name));
  };
  // Each constraint is checked by itself first, so the search for conflicts below sees only
  // constraints whose own values hold. The first fault in the list's order is the one reported.
  for (const kinetics::TConstraint& c : constraints) {
    const std::optional<fittext::TFault> fault = fittext::ValueFault(c);
    if (fault == fittext::TFault::WrongWayRound)
      throw rtl::Exception(which(c.component, c.name) + ": 範囲の下限は上限より小さくしてください");
    if (fault)
      throw rtl::Exception(which(c.component, c.name) + ": " + kinetics::DomainMessage(c.name));
  }
  // Whether a constraint on the order is allowed depends on general, not on the constraint's own
  // value, so it is found here and not in the loop above.
  const std::optional<kinetics::TConstraintConflict> conflict =
      kinetics::FindConflict(constraints, general);
  if (!conflict) return;
  switch (conflict->kind) {
    case kinetics::TConstraintConflict::TKind::OrderNeedsGeneral:
      throw rtl::Exception(which(conflict->component, conflict->name) +
                           " の制約には反応次数「一般」が必要です");
    case kinetics::TConstraintConflict::TKind::Twice:
      throw rtl::Exception(which(conflict->component, conflict->name) +
                           " に固定と範囲の 2 つの制約があります: 1 つにしてください");
    case kinetics::TConstraintConflict::TKind::TmWithVt:
      throw rtl::Exception("成分 " + std::to_string(conflict->component) +
                           " の Tm と Vt は同時に制約できません: 2 つで Et が決まります (Et "
                           "を固定してください)");
  }
}

std::vector<TMovedStart> MoveStartsWithin(std::vector<double>& starts, double low, double high,
                                          const std::string& separator) {
  std::vector<TMovedStart> moved;
  for (double& T : starts) {
    // Requires low <= high, as std::clamp does. With 300 to 400 K a start at 280 becomes 300 and
    // is recorded as {280, 300}; one at 350, or exactly at an end, stays as it is and is not
    // recorded.
    const double used = std::clamp(T, low, high);
    if (used == T) continue;
    moved.push_back({T, used});
    T = used;
  }
  // Compared only after the move, because starts typed apart can meet at an end: 280 and 290 both
  // become 300 when low is 300. A start typed exactly at 300 collides with a moved one as well.
  // When this throws, starts already holds the moved values.
  for (std::size_t k = 0; k < starts.size(); ++k)
    for (std::size_t j = k + 1; j < starts.size(); ++j)
      if (starts[k] == starts[j])
        throw rtl::Exception("開始温度が当てはめ範囲 (" + rtl::FloatToStrShort(low, separator) +
                             "–" + rtl::FloatToStrShort(high, separator) +
                             " K) の同じ端の外に 2 つあります: 範囲の外の開始温度は端に寄せて"
                             "当てはめるので、1 つにするか範囲を広げてください");
  return moved;
}

std::vector<data::TCurvePoint> Within(const std::vector<data::TCurvePoint>& points, double low,
                                      double high) {
  std::vector<data::TCurvePoint> kept;
  // Both ends are included and the points keep their order; the result is empty when no point lies
  // within.
  for (const data::TCurvePoint& p : points)
    if (p.T >= low && p.T <= high) kept.push_back(p);
  return kept;
}


TDeconvolutionOutcome ComputeDeconvolution(const TDeconvolutionRun& run) {
  TDeconvolutionOutcome outcome;
  // Nothing thrown by the fit or the curves leaves this function: the catch stores it for the
  // caller to rethrow or inspect. A stop during CurvesAt comes after result was set, so failure
  // has to be looked at before result.
  try {
    outcome.fitted = run.points;
    // One curve without constraints is the one-curve deconvolution; the rest is a joint fit.
    if (run.points.size() == 1 && run.constraints.Empty()) {
      // The run is const, so the curve's heating rate goes into a copy of the options. CurvesAt
      // can take run.options unchanged, as it reads only cancelRequested from them.
      kinetics::TDeconvolutionOptions options = run.options;
      options.beta = run.betas.front();
      outcome.result = kinetics::Deconvolve(run.points.front(), options);
      outcome.curves.push_back(CurvesAt(*outcome.result, run.points.front(), run.options));
      return outcome;
    }
    std::vector<kinetics::TRatedCurve> rated;
    // Rates are paired with curves by index, so betas needs an entry for each curve in points. The
    // same index then links fitted and curves in the outcome.
    for (std::size_t c = 0; c < run.points.size(); ++c)
      rated.push_back({run.points[c], run.betas[c]});
    outcome.joint = kinetics::DeconvolveJointly(rated, run.options, run.constraints);
    // Fills result on this path too, so a reader of result need not know which fit ran; joint
    // stays empty after a one-curve deconvolution.
    outcome.result = outcome.joint->AsSingleCurve();
    for (std::size_t c = 0; c < run.points.size(); ++c)
      outcome.curves.push_back(CurvesAt(outcome.joint->Curve(c), run.points[c], run.options));
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
}
