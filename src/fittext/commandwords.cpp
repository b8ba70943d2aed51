/*
 * Words the refusals for fit options given as text: each function turns an error already found
 * into one Japanese message and returns it, leaving the throwing to its caller. RaiseOverflow is
 * the exception: it throws, and it has to see an error before the refusals do, since they have no
 * case for an overflow and would word it as some other fault.
 */
#include "fittext/commandwords.h"

#include "rtl/exceptions.h"

namespace fittext {

namespace {

// The option as the command line writes it, so that a message names what a user can copy.
std::string Option(std::string_view name, std::string_view value) {
  // For example, name "fit-range" and value "300:400" give "--fit-range=300:400".
  std::string text = "--";
  text += name;
  text += '=';
  text += value;
  return text;
}

}  // namespace

// Returns normally for any other fault, so the caller can go on to word it.
void RaiseOverflow(const TError& error) {
  if (error.fault == TFault::Overflow) throw rtl::EOverflow();
}

// fixed picks between the one-value wording (K:NAME=VALUE) and the two-value one (K:NAME=LO:HI),
// so it must match option. components is used only for a component that does not exist: with 3
// components and part "4", the message says 4 is missing and the range is 1 to 3.
std::string ConstraintRefusal(std::string_view option, std::string_view value, bool fixed,
                              std::size_t components, const TError& error) {
  const std::string whole = Option(option, value) + ": ";
  switch (error.fault) {
    case TFault::NoComponentCount:
      return whole +
             "成分の番号には --peaks=N または --peak-at が必要です (auto "
             "では成分の数が決まっていません)";
    case TFault::NoSuchComponent:
      return whole + "成分 " + error.part + " はありません (成分は 1 から " +
             std::to_string(components) + " です)";
    case TFault::UnknownName:
      return whole + "パラメータ '" + error.part + "' は使えません (Tm, Et, Vt または b)";
    case TFault::ValueCount:
      return whole + (fixed ? "値は 1 つです" : "LO:HI の 2 つの値が必要です");
    case TFault::Number:
      return whole + error.reason;
    case TFault::WrongWayRound:
      return whole + "LO は HI より小さくなければなりません";
    case TFault::OutsideDomain:
      return whole + kinetics::DomainMessage(error.name);
    default:
      // Shape; a constraint's text has no other faults.
      break;
  }
  return whole + (fixed ? "K:NAME=VALUE" : "K:NAME=LO:HI") +
         " の形で指定してください (NAME は Tm, Et, Vt または b)";
}

std::string RangeRefusal(std::string_view value, const TError& error) {
  const std::string whole = Option("fit-range", value) + ": ";
  switch (error.fault) {
    case TFault::Number:
      return whole + error.reason;
    case TFault::WrongWayRound:
      return whole + "LO は HI より小さくなければなりません";
    default:
      // Shape; a range has no other faults.
      break;
  }
  return whole + "LO:HI の形で指定してください";
}

// The fault is not looked at: whatever it is, the message quotes error.part and names b as the
// accepted value.
std::string SameRefusal(const TError& error) {
  return "--same の値 '" + error.part + "' は使えません (b)";
}

std::string RateRefusal(std::string_view option, const TError& error) {
  // The prefix stops in mid-sentence after the quoted rate; each ending below starts with the
  // particle that completes it, so neither half can be reworded alone.
  const std::string prefix = "--" + std::string(option) + ": 温度上昇率 '" + error.part + "' ";
  switch (error.fault) {
    case TFault::Number:
      return prefix + "の数値を読めません: " + error.reason;
    case TFault::NotPositive:
      return prefix + "は 0 より大きい有限の数でなければなりません";
    default:
      // NoUnit; a rate has no other faults.
      break;
  }
  return prefix + "には単位 K/min または K/s が必要です (例: 2K/min)";
}

std::string ClashRefusal(const TClash& clash) {
  switch (clash.kind) {
    case TClash::TKind::SharedOrderNeedsGeneral:
      return "--same=b には --model=general が必要です";
    case TClash::TKind::SharedOrderDisagrees:
      return "--same=b では成分 " + std::to_string(clash.first) + " と成分 " +
             std::to_string(clash.second) + " の b の制約が食い違います";
    // Only this kind goes on to read clash.conflict; the kinds above have returned by then.
    case TClash::TKind::Conflict:
      break;
  }
  const kinetics::TConstraintConflict& conflict = clash.conflict;
  const std::string component = "成分 " + std::to_string(conflict.component);
  const std::string which =
      component + " の " + std::string(kinetics::ConstrainedName(conflict.name));
  switch (conflict.kind) {
    case kinetics::TConstraintConflict::TKind::OrderNeedsGeneral:
      return which + " の制約には --model=general が必要です";
    case kinetics::TConstraintConflict::TKind::Twice:
      return which + " に 2 つの制約 (--fix, --bounds) があります: 1 つにしてください";
    // Leaves the switch because its message names both Tm and Vt, where which holds a single name.
    case kinetics::TConstraintConflict::TKind::TmWithVt:
      break;
  }
  return component +
         " の Tm と Vt の制約は同時に指定できません: 2 つで Et が決まります (Et "
         "を固定してください)";
}

}  // namespace fittext
