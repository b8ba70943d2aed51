// The texts that constrain a fit (tscscan's --fix, --bounds, --same, --fit-range, FILE@RATE, the
// Python module's same arguments, the window's 範囲 cells) read into kinetics' types; a refusal is
// a value saying what was wrong and where, for each front end to word. Never depends on Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kinetics/globalfit.h"
#include "rtl/convert.h"

namespace fittext {

// What was wrong with a text.
enum class TFault {
  Shape,             // not of the form the text takes ("K:NAME=VALUE", "LO:HI", "NAME LO–HI")
  NoComponentCount,  // a component number where the fit chooses how many components it has
  NoSuchComponent,   // a component number outside 1 … the components
  UnknownName,       // a parameter no constraint may name
  ValueCount,        // two values to hold, or one for bounds
  Number,            // a number the conversion cannot read
  Overflow,          // a number beyond the double range
  WrongWayRound,     // LO not below HI
  OutsideDomain,     // a value outside its parameter's physical domain
  NoUnit,            // a heating rate without K/min or K/s
  NotPositive,       // a heating rate not above zero, or not finite
  NotShareable,      // one value for all components of a parameter that cannot be shared
};

// A refused text: the fault, where in the text it lies (bytes from its start) and the part at
// fault (the component number, the name, the values after '=', the number, the entry, the rate).
struct TError {
  TFault fault = TFault::Shape;
  std::size_t offset = 0;
  std::string part;
  // Number: the conversion's own message.
  std::string reason;
  // OutsideDomain, WrongWayRound: the parameter the values are for.
  kinetics::TConstrained name = kinetics::TConstrained::Et;
};

// What a reading gives: its value, or why there is none.
template <class T>
class TParsed {
public:
  TParsed(T value) : outcome_(std::move(value)) {}
  TParsed(TError error) : outcome_(std::move(error)) {}
  bool Ok() const { return outcome_.index() == 0; }
  const T& Value() const { return std::get<0>(outcome_); }
  const TError& Error() const { return std::get<1>(outcome_); }

private:
  std::variant<T, TError> outcome_;
};

// "K:NAME=VALUE" (fixed) or "K:NAME=LO:HI" for a fit of `components` components (0 when the data
// choose them), NAME one of Tm, Et, Vt, b; the values inside the parameter's domain. tmShift is
// added to a Tm's values before they are checked (273.15 for a Tm typed in °C; the constraint
// holds K). Faults in the order they are looked for: Shape, NoComponentCount, NoSuchComponent,
// UnknownName, ValueCount, Number/Overflow, WrongWayRound, OutsideDomain.
TParsed<kinetics::TConstraint> ParseConstraint(
    std::string_view text, bool fixed, std::size_t components,
    const std::string& separator = rtl::DecimalSeparator(), double tmShift = 0);

// "LO:HI", two numbers with LO below HI (K). Faults: Shape, Number/Overflow, WrongWayRound.
TParsed<std::pair<double, double>> ParseRange(
    std::string_view text, const std::string& separator = rtl::DecimalSeparator());

// The parameter one value of which every component shares: "b" (the kinetic order) only.
// Fault: NotShareable.
TParsed<kinetics::TConstrained> ParseSame(std::string_view text);

// A heating rate as typed, "2K/min" or "0.5K/s" (spaces before the unit allowed).
struct TRate {
  double kelvinPerSecond = 0;
  double value = 0;       // the number typed, in `unit`
  std::string_view unit;  // "K/min" or "K/s"
};
// A heating rate with its unit. Faults, the part being the whole rate: NoUnit, Number/Overflow,
// NotPositive.
TParsed<TRate> ParseRate(std::string_view text,
                         const std::string& separator = rtl::DecimalSeparator());

// "FILE" or "FILE@RATE" split at its last '@'; the rate not yet read.
struct TRatedFile {
  std::string path;
  std::optional<std::string> rate;  // the text after the last '@', when there is one
  std::size_t rateOffset = 0;       // where it starts in the whole text
};
// Whether a path names an existing regular file (std::filesystem, errors counted as no).
bool IsRegularFile(const std::string& path);
// Splits "FILE@RATE"; a text without '@', or one that isFile says is a file, is a file alone (a
// file whose own name holds '@' stays the file it is).
TRatedFile SplitRatedFile(const std::string& text,
                          bool (*isFile)(const std::string&) = IsRegularFile);

// A curve file with the rate it was recorded at, when the text gives one.
struct TRatedCurveFile {
  std::string path;
  std::optional<TRate> rate;
};
// SplitRatedFile, then ParseRate on the rate; a fault's offset counts from the whole text's start.
TParsed<TRatedCurveFile> ParseRatedFile(const std::string& text,
                                        const std::string& separator = rtl::DecimalSeparator(),
                                        bool (*isFile)(const std::string&) = IsRegularFile);

// The constraints of one component's 範囲 cell: entries separated by ";" or ",", each
// "NAME LO–HI" (also "-", "~", "〜", "～", ":" or ".." between the two; a hyphen only where a
// number stands on each side of it; at least one space after NAME) keeping NAME within LO and HI,
// or "NAME=VALUE" holding it; NAME one of Tm, Et, Vt, b; a number may start with the minus sign
// U+2212. Only the window reads these cells: tscscan's --bounds is ParseConstraint's. Values are
// not checked (ValueFault does). Faults: Shape (the part the entry without the spaces around
// it), Number/Overflow.
TParsed<std::vector<kinetics::TConstraint>> ParseRanges(std::string_view text,
                                                        std::size_t component,
                                                        const std::string& separator);

// Why a constraint's values cannot be taken, WrongWayRound or OutsideDomain; nothing when they can.
std::optional<TFault> ValueFault(const kinetics::TConstraint& constraint);

// Why constraints each readable cannot stand together.
struct TClash {
  enum class TKind {
    Conflict,                 // kinetics::FindConflict's: see `conflict`
    SharedOrderNeedsGeneral,  // one b for all in a fit not of general order
    SharedOrderDisagrees,     // one b for all, held or bounded differently on two components
  };
  TKind kind = TKind::Conflict;
  kinetics::TConstraintConflict conflict;
  std::size_t first = 0, second = 0;  // SharedOrderDisagrees: the two components (1-based)
};
// The first clash of the constraints in their order (conflicts before the shared order); nothing
// when they stand together.
std::optional<TClash> FindClash(const kinetics::TConstraints& constraints, bool generalOrder);

}  // namespace fittext
