/*
 * Reads the texts of --fix, --bounds, --same and --fit-range into the command and refuses
 * combinations that contradict each other. CheckJointFitCombinations is the entry point and
 * changes the command in place: it tests which options occur together, then the curves, then the
 * range, and only then parses each constraint and appends it to command.constraints. The
 * comparison of constraints with one another comes last because it needs the complete list.
 * Conversion and rate errors raised on the way are rethrown as EUsage, so the caller has one
 * exception type for a bad command line.
 */
#include "cli/constraints.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/curvearguments.h"
#include "data/textfile.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace cli {

namespace {

using kinetics::TConstrained;
using kinetics::TConstraint;

// Rebuilds the argument for the messages: "fix" and "1:Et=0.8" give "--fix=1:Et=0.8".
std::string Option(std::string_view name, const std::string& value) {
  std::string text = "--";
  text += name;
  text += '=';
  text += value;
  return text;
}

// Converts text, which is one piece of the option's value; value itself is passed along so that
// the message can quote the whole argument.
double ReadConstraintNumber(std::string_view option, const std::string& value,
                            const std::string& text) {
  try {
    return rtl::StrToFloat(text);
  } catch (const rtl::EConvertError& error) {
    throw EUsage{Option(option, value) + ": " + error.Message()};
  }
}

// "K:NAME=VALUE" (fixed) or "K:NAME=LO:HI" (bounds), checked against the parameter's domain and
// the number of components (0 when the data choose it).
TConstraint ReadConstraint(std::string_view option, const std::string& value, bool fixed,
                           std::size_t components) {
  // Traced for --bounds=1:Et=0.7:0.9: colon is 1 and equals is 4, so number is "1", name is "Et"
  // and rest is "0.7:0.9", whose own colon is searched for separately. An '=' before the first
  // colon, as in "Et=0.7:0.9", means that the component is absent.
  const std::string whole = Option(option, value);
  const std::size_t colon = value.find(':'), equals = value.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon)
    throw EUsage{whole + ": " + (fixed ? "K:NAME=VALUE" : "K:NAME=LO:HI") +
                 " の形で指定してください (NAME は Tm, Et, Vt または b)"};
  const std::string number = value.substr(0, colon);
  // The limit of two digits keeps std::stoi from overflowing. Anything else, such as "", "-1" or
  // "100", becomes component 0, which the range test below refuses because components count from
  // 1.
  const bool digits = !number.empty() && number.size() <= 2 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  TConstraint constraint;
  constraint.fixed = fixed;
  constraint.component = digits ? std::size_t(std::stoi(number)) : 0;
  // Tested before the component's own range, since with 0 components that message would offer the
  // numbers from 1 to 0.
  if (components == 0)
    throw EUsage{whole + ": 成分の番号には --peaks=N または --peak-at が必要です (auto では成分の数が決まっていません)"};
  if (constraint.component < 1 || constraint.component > components)
    throw EUsage{whole + ": 成分 " + number + " はありません (成分は 1 から " +
                 std::to_string(components) + " です)"};
  const std::string name = value.substr(colon + 1, equals - colon - 1);
  const std::optional<TConstrained> known = kinetics::ConstrainedByName(name);
  if (!known) throw EUsage{whole + ": パラメータ '" + name + "' は使えません (Tm, Et, Vt または b)"};
  constraint.name = *known;
  const std::string rest = value.substr(equals + 1);
  const std::size_t split = rest.find(':');
  // A fixed value must have no colon and bounds must have one, so the two sides are equal when the
  // form is right. A further colon in bounds stays in the HI text and goes to the number
  // conversion.
  if (fixed != (split == std::string::npos))
    throw EUsage{whole + ": " + (fixed ? "値は 1 つです" : "LO:HI の 2 つの値が必要です")};
  constraint.low = ReadConstraintNumber(option, value, fixed ? rest : rest.substr(0, split));
  // A fixed constraint carries its value in both low and high, so later comparisons can treat both
  // kinds alike.
  constraint.high = fixed ? constraint.low : ReadConstraintNumber(option, value, rest.substr(split + 1));
  // Equal bounds are refused as well. The negated comparison would also refuse a NaN, for which
  // every ordering test is false.
  if (!fixed && !(constraint.low < constraint.high))
    throw EUsage{whole + ": LO は HI より小さくなければなりません"};
  if (!kinetics::InDomain(constraint))
    throw EUsage{whole + ": " + kinetics::DomainMessage(constraint.name)};
  return constraint;
}

// The refusal of a conflict, in the command line's words.
std::string ConflictMessage(const kinetics::TConstraintConflict& conflict) {
  const std::string component = "成分 " + std::to_string(conflict.component);
  const std::string which = component + " の " + std::string(kinetics::ConstrainedName(conflict.name));
  switch (conflict.kind) {
    case kinetics::TConstraintConflict::TKind::OrderNeedsGeneral:
      return which + " の制約には --model=general が必要です";
    case kinetics::TConstraintConflict::TKind::Twice:
      return which + " に 2 つの制約 (--fix, --bounds) があります: 1 つにしてください";
    case kinetics::TConstraintConflict::TKind::TmWithVt:
      // This kind concerns two parameters at once, so it leaves the switch for the message below,
      // which names the component without a single parameter.
      break;
  }
  return component +
         " の Tm と Vt の制約は同時に指定できません: 2 つで Et が決まります (Et を固定してください)";
}

// Refuses two constraints on one parameter, Tm with Vt on one component (the maximum and the
// frequency together fix Et: hold Et instead), and b without general order.
void CheckConsistent(const TCommand& command) {
  const std::vector<TConstraint>& all = command.constraints.constraints;
  if (const auto conflict = kinetics::FindConflict(all, command.model == TModel::General))
    throw EUsage{ConflictMessage(*conflict)};
  if (!command.constraints.sameOrder) return;
  if (command.model != TModel::General) throw EUsage{"--same=b には --model=general が必要です"};
  // One b for all: the constraints on b of different components must agree.
  std::optional<TConstraint> order;
  // Comparing each constraint on b with the one before it is enough, because equality carries
  // along the chain. The kind must agree as well as the numbers: --fix=1:b=1.5 with
  // --bounds=2:b=1.2:1.8 is refused although 1.5 lies within the bounds.
  for (const TConstraint& c : all) {
    if (c.name != TConstrained::Order) continue;
    if (order && (order->fixed != c.fixed || order->low != c.low || order->high != c.high))
      throw EUsage{"--same=b では成分 " + std::to_string(order->component) + " と成分 " +
                   std::to_string(c.component) + " の b の制約が食い違います"};
    order = c;
  }
}

// Several curves: each with its rate, each file once, the rates not with --B or --beta, and a
// deconvolution to share.
void CheckCurves(const TCommand& command) {
  std::vector<std::string> paths;
  bool anyRate = false;
  for (const std::string& text : command.fits) {
    const TCurveArgument curve = SplitCurveArgument(text);
    // One file however spelt ("./a.txt", an absolute path, a symbolic link): its curve would
    // count twice.
    for (const std::string& earlier : paths)
      if (data::SameFile(earlier, curve.path))
        throw EUsage{"--fit: ファイル '" + curve.path + "' が 2 回指定されています"};
    paths.push_back(curve.path);
    // A single curve may omit its rate; the fit then takes the common heating rate.
    if (command.fits.size() > 1 && !curve.rate)
      throw EUsage{"--fit: 複数の曲線にはそれぞれ温度上昇率が必要です (FILE@2K/min のように): '" +
                   text + "' にはありません"};
    if (curve.rate) {
      anyRate = true;
      // The value is discarded here, as the rate is read again when the fit is set up. Reading it
      // now turns a bad rate into a usage error before any curve is loaded.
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

// Needs command.fitRange to be set. Exactly one colon is accepted, so "300:400" gives the pair 300
// and 400, while "300" and "300:350:400" are refused.
void ReadFitRange(TCommand& command) {
  const std::string& text = *command.fitRange;
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    throw EUsage{Option("fit-range", text) + ": LO:HI の形で指定してください"};
  const double low = ReadConstraintNumber("fit-range", text, text.substr(0, colon));
  const double high = ReadConstraintNumber("fit-range", text, text.substr(colon + 1));
  if (!(low < high)) throw EUsage{Option("fit-range", text) + ": LO は HI より小さくなければなりません"};
  command.range = std::make_pair(low, high);
}

}  // namespace

void CheckJointFitCombinations(TCommand& command) {
  for (const std::string_view name : {"fix", "bounds", "same", "fit-range"})
    if (command.Given(name) && !command.Given("fit"))
      throw EUsage{"--" + std::string(name) + " には --fit が必要です"};
  // Without --fit there is nothing more to read, and command.constraints and command.range keep
  // what they held.
  if (!command.Given("fit")) return;
  CheckCurves(command);
  if (command.fitRange) ReadFitRange(command);
  // --fit-range is left out of this list because it also applies to a fit of one peak.
  for (const std::string_view name : {"fix", "bounds", "same"})
    if (command.Given(name) && !command.Deconvolves())
      throw EUsage{"--" + std::string(name) + " には --peaks または --peak-at が必要です"};
  // Stays 0 when neither option gives a count, and ReadConstraint then refuses every constraint.
  std::size_t components = 0;
  if (command.peaks) components = std::size_t(*command.peaks);
  // One component per listed temperature: "350,400,450" has two commas and so three components.
  // The temperatures themselves are not converted here.
  if (command.peakAt)
    components = std::size_t(std::count(command.peakAt->begin(), command.peakAt->end(), ',')) + 1;
  for (const std::string& value : command.fixes)
    command.constraints.constraints.push_back(ReadConstraint("fix", value, true, components));
  for (const std::string& value : command.bounds)
    command.constraints.constraints.push_back(ReadConstraint("bounds", value, false, components));
  if (command.same) {
    if (*command.same != "b")
      throw EUsage{"--same の値 '" + *command.same + "' は使えません (b)"};
    command.constraints.sameOrder = true;
  }
  // Must follow both loops, since a --fix can clash with a --bounds.
  CheckConsistent(command);
}

}  // namespace cli
