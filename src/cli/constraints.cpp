#include "cli/constraints.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/curvearguments.h"
#include "data/curvefile.h"
#include "data/textfile.h"
#include "fittext/commandwords.h"
#include "fittext/fittext.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace cli {

namespace {

using kinetics::TConstraint;

// A number beyond the double range is a usage error naming the option, as every other fault of
// its text is.
void RefuseOverflow(const std::string& option, const fittext::TError& error) {
  if (error.fault == fittext::TFault::Overflow)
    throw EUsage{option + ": " + rtl::EOverflow().Message()};
}

// "K:NAME=VALUE" (fixed) or "K:NAME=LO:HI" (bounds) of a fit of `components` components (0 when
// the data choose them). With --celsius a Tm is typed in °C, as the curves' temperatures are.
TConstraint ReadConstraint(std::string_view option, const std::string& value, bool fixed,
                           std::size_t components, bool celsius) {
  const fittext::TParsed<TConstraint> constraint = fittext::ParseConstraint(
      value, fixed, components, rtl::DecimalSeparator(), celsius ? data::kCelsiusZero : 0);
  if (constraint.Ok()) return constraint.Value();
  const fittext::TError& error = constraint.Error();
  RefuseOverflow("--" + std::string(option) + "=" + value, error);
  std::string refusal = fittext::ConstraintRefusal(option, value, fixed, components, error);
  // The domain is in K; the value was not.
  if (celsius && error.fault == fittext::TFault::OutsideDomain &&
      error.name == kinetics::TConstrained::Tm)
    refusal += " (--celsius: Tm は °C で、T + 273.15 K として読みます)";
  throw EUsage{refusal};
}

// Refuses two constraints on one parameter, Tm with Vt on one component, b without general
// order, and under one b for all, constraints on b that disagree (fittext::FindClash).
void CheckConsistent(const TCommand& command) {
  if (const auto clash = fittext::FindClash(command.constraints, command.model == TModel::General))
    throw EUsage{fittext::ClashRefusal(*clash)};
}

// Several curves: each with its rate, each file once, the rates not with --B or --beta, and a
// deconvolution to share.
void CheckCurves(const TCommand& command) {
  std::vector<std::string> paths;
  bool anyRate = false;
  for (const std::string& text : command.fits) {
    const fittext::TRatedFile curve = fittext::SplitRatedFile(text);
    // One file however spelt ("./a.txt", an absolute path, a symbolic link): its curve would
    // count twice.
    for (const std::string& earlier : paths)
      if (data::SameFile(earlier, curve.path))
        throw EUsage{"--fit: ファイル '" + curve.path + "' が 2 回指定されています"};
    paths.push_back(curve.path);
    if (command.fits.size() > 1 && !curve.rate)
      throw EUsage{"--fit: 複数の曲線にはそれぞれ温度上昇率が必要です (FILE@2K/min のように): '" +
                   text + "' にはありません"};
    if (curve.rate) {
      anyRate = true;
      try {
        ReadRate("fit", *curve.rate);
      } catch (const rtl::Exception& error) {
        throw EUsage{error.Message()};
      }
    }
  }
  for (const std::string_view name : {"B", "beta"})
    if (anyRate && command.Given(name))
      throw EUsage{"--fit の @RATE と --" + std::string(name) + " は同時に指定できません"};
  if (command.fits.size() > 1 && !command.Deconvolves())
    throw EUsage{"複数の --fit には --peaks または --peak-at が必要です"};
}

void ReadFitRange(TCommand& command) {
  const std::string& text = *command.fitRange;
  const fittext::TParsed<std::pair<double, double>> range = fittext::ParseRange(text);
  if (!range.Ok()) {
    RefuseOverflow("--fit-range=" + text, range.Error());
    throw EUsage{fittext::RangeRefusal(text, range.Error())};
  }
  command.range = range.Value();
}

}  // namespace

void CheckJointFitCombinations(TCommand& command) {
  for (const std::string_view name : {"fix", "bounds", "same", "fit-range"})
    if (command.Given(name) && !command.Given("fit"))
      throw EUsage{"--" + std::string(name) + " には --fit が必要です"};
  if (!command.Given("fit")) return;
  CheckCurves(command);
  if (command.fitRange) ReadFitRange(command);
  for (const std::string_view name : {"fix", "bounds", "same"})
    if (command.Given(name) && !command.Deconvolves())
      throw EUsage{"--" + std::string(name) + " には --peaks または --peak-at が必要です"};
  std::size_t components = 0;
  if (command.peaks) components = std::size_t(*command.peaks);
  if (command.peakAt)
    components = std::size_t(std::count(command.peakAt->begin(), command.peakAt->end(), ',')) + 1;
  for (const std::string& value : command.fixes)
    command.constraints.constraints.push_back(
        ReadConstraint("fix", value, true, components, command.celsius));
  for (const std::string& value : command.bounds)
    command.constraints.constraints.push_back(
        ReadConstraint("bounds", value, false, components, command.celsius));
  if (command.same) {
    const fittext::TParsed<kinetics::TConstrained> same = fittext::ParseSame(*command.same);
    if (!same.Ok()) throw EUsage{fittext::SameRefusal(same.Error())};
    command.constraints.sameOrder = true;
  }
  CheckConsistent(command);
}

}  // namespace cli
