#include "fittext/fittext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "kinetics/kinetics.h"
#include "rtl/exceptions.h"

namespace fittext {

namespace {

using kinetics::TConstrained;
using kinetics::TConstraint;

TError Fault(TFault fault, std::size_t offset, std::string_view part) {
  TError error;
  error.fault = fault;
  error.offset = offset;
  error.part = std::string(part);
  return error;
}

// A number of a text, or the fault of the part that holds it (at offset in the whole text).
std::variant<double, TError> ReadNumber(std::string_view part, std::size_t offset,
                                        const std::string& separator) {
  try {
    return rtl::StrToFloat(part, separator);
  } catch (const rtl::EConvertError& error) {
    TError fault = Fault(TFault::Number, offset, part);
    fault.reason = error.Message();
    return fault;
  } catch (const rtl::EOverflow&) {
    return Fault(TFault::Overflow, offset, part);
  }
}

// The spaces of the 範囲 cells' grammar: ASCII only, so a no-break space is part of a word.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// The end of the word (a run without spaces) that starts at `at`.
std::size_t WordEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !IsSpace(text[at])) ++at;
  return at;
}

// The code point of the UTF-8 sequence at text[at] and its length in bytes; a byte that starts
// no valid sequence counts as itself, one byte long.
std::pair<char32_t, std::size_t> CodePointAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || at + length > text.size()) return {lead, 1};
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {lead, 1};
    point = point << 6 | (byte(k) & 0x3F);
  }
  return {point, length};
}

// A space as an entry's trimming sees one: the ASCII spaces, NEL, the no-break space and
// Unicode's separators (Zs, Zl, Zp), which a cell's text may hold when pasted.
bool IsUnicodeSpace(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The bytes [begin, end) of text without the spaces around them.
std::pair<std::size_t, std::size_t> Trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [point, length] = CodePointAt(text, begin);
    if (!IsUnicodeSpace(point)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The start of the last code point: back over continuation bytes, at most three.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto [point, length] = CodePointAt(text, start);
    if (start + length != end) {
      // Not one sequence: the last byte alone, which is no space.
      break;
    }
    if (!IsUnicodeSpace(point)) break;
    end = start;
  }
  return {begin, end};
}

// The texts of one 範囲 entry that matched: the name, and the one value or the two.
struct TEntry {
  TConstrained name = TConstrained::Et;
  bool fixed = false;
  std::string_view low, high;
  std::size_t lowOffset = 0, highOffset = 0;
};

// The minus sign (U+2212) that typeset text and some input methods write before a number.
constexpr std::string_view kMinusSign = "\u2212";

// A number of a 範囲 cell: a leading minus sign reads as '-', so that a value pasted from a
// typeset text is read as the number it shows (and refused for its domain, not its shape).
std::variant<double, TError> ReadCellNumber(std::string_view part, std::size_t offset,
                                            const std::string& separator) {
  if (!part.starts_with(kMinusSign)) return ReadNumber(part, offset, separator);
  std::string plain(part.substr(kMinusSign.size() - 1));
  plain.front() = '-';
  std::variant<double, TError> read = ReadNumber(plain, offset, separator);
  // A fault quotes the part as typed, with the conversion's own words on it.
  if (std::holds_alternative<TError>(read)) return ReadNumber(part, offset, separator);
  return read;
}

bool IsCellNumber(std::string_view part, const std::string& separator) {
  return std::holds_alternative<double>(ReadCellNumber(part, 0, separator));
}

// One entry: spaces, NAME, then "=" and one word, or at least one space, LO, a separator, HI;
// spaces at the end. LO is the shortest word after which a separator and HI end the entry, so
// that "Et 1..2" splits at "..", and "Et 0.9–1.1–1.2" leaves HI "1.1–1.2". The separators are
// the en dash, "~" and the wave dashes of Japanese input (U+301C, U+FF5E), ":" and "..". A plain
// hyphen separates only two numbers, so that it stays a sign or an exponent's sign where it can
// be one: "-1.5--1.2" and "1e-3-2e-2" split at the hyphen that leaves a number on each side.
std::optional<TEntry> MatchEntry(std::string_view entry, const std::string& numberSeparator) {
  static constexpr std::array<std::pair<std::string_view, TConstrained>, 4> kNames{{
      {"Tm", TConstrained::Tm},
      {"Et", TConstrained::Et},
      {"Vt", TConstrained::Vt},
      {"b", TConstrained::Order},
  }};
  static constexpr std::array<std::string_view, 6> kSeparators{
      "\u2013", "~", "\u301C", "\uFF5E", ":", ".."};
  constexpr std::string_view kHyphen = "-";
  const std::size_t n = entry.size();
  const std::size_t start = SkipSpaces(entry, 0);
  TEntry matched;
  std::size_t at = std::string_view::npos;
  for (const auto& [text, name] : kNames)
    if (entry.substr(start).starts_with(text)) {
      matched.name = name;
      at = start + text.size();
      break;
    }
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t afterSpaces = SkipSpaces(entry, at);
  if (afterSpaces < n && entry[afterSpaces] == '=') {
    const std::size_t word = SkipSpaces(entry, afterSpaces + 1);
    const std::size_t wordEnd = WordEnd(entry, word);
    if (wordEnd > word && SkipSpaces(entry, wordEnd) == n) {
      matched.fixed = true;
      matched.low = matched.high = entry.substr(word, wordEnd - word);
      matched.lowOffset = matched.highOffset = word;
      return matched;
    }
  }
  if (afterSpaces == at) return std::nullopt;
  for (std::size_t lowEnd = afterSpaces + 1; lowEnd <= n && !IsSpace(entry[lowEnd - 1]); ++lowEnd) {
    std::size_t p = SkipSpaces(entry, lowEnd);
    std::size_t separator = 0;
    for (const std::string_view s : kSeparators)
      if (entry.substr(p).starts_with(s)) {
        separator = s.size();
        break;
      }
    const bool hyphen = separator == 0 && entry.substr(p).starts_with(kHyphen);
    if (hyphen) separator = kHyphen.size();
    if (separator == 0) continue;
    p = SkipSpaces(entry, p + separator);
    const std::size_t highEnd = WordEnd(entry, p);
    if (highEnd == p || SkipSpaces(entry, highEnd) != n) continue;
    const std::string_view low = entry.substr(afterSpaces, lowEnd - afterSpaces);
    const std::string_view high = entry.substr(p, highEnd - p);
    if (hyphen && !(IsCellNumber(low, numberSeparator) && IsCellNumber(high, numberSeparator)))
      continue;
    matched.low = low;
    matched.lowOffset = afterSpaces;
    matched.high = high;
    matched.highOffset = p;
    return matched;
  }
  return std::nullopt;
}

// The whole text's offset of a fault found in a part that starts at `base`.
TError Shifted(TError error, std::size_t base) {
  error.offset += base;
  return error;
}

}  // namespace

TParsed<TConstraint> ParseConstraint(std::string_view text, bool fixed, std::size_t components,
                                     const std::string& separator, double tmShift) {
  const std::size_t colon = text.find(':'), equals = text.find('=');
  if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
    return Fault(TFault::Shape, 0, text);
  const std::string_view number = text.substr(0, colon);
  TConstraint constraint;
  constraint.fixed = fixed;
  // At most two digits: more would be no component of any fit (and no overflow to read).
  const bool digits = !number.empty() && number.size() <= 2 &&
                      number.find_first_not_of("0123456789") == std::string_view::npos;
  constraint.component = 0;
  if (digits)
    for (const char c : number)
      constraint.component = constraint.component * 10 + std::size_t(c - '0');
  if (components == 0) return Fault(TFault::NoComponentCount, 0, number);
  if (constraint.component < 1 || constraint.component > components)
    return Fault(TFault::NoSuchComponent, 0, number);
  const std::string_view name = text.substr(colon + 1, equals - colon - 1);
  const std::optional<TConstrained> known = kinetics::ConstrainedByName(name);
  if (!known) return Fault(TFault::UnknownName, colon + 1, name);
  constraint.name = *known;
  const std::size_t valuesAt = equals + 1;
  const std::string_view values = text.substr(valuesAt);
  const std::size_t split = values.find(':');
  if (fixed != (split == std::string_view::npos))
    return Fault(TFault::ValueCount, valuesAt, values);
  const auto low = ReadNumber(fixed ? values : values.substr(0, split), valuesAt, separator);
  if (const TError* error = std::get_if<TError>(&low)) return *error;
  constraint.low = constraint.high = std::get<double>(low);
  if (!fixed) {
    const auto high = ReadNumber(values.substr(split + 1), valuesAt + split + 1, separator);
    if (const TError* error = std::get_if<TError>(&high)) return *error;
    constraint.high = std::get<double>(high);
  }
  if (constraint.name == TConstrained::Tm) {
    constraint.low += tmShift;
    constraint.high += tmShift;
  }
  if (const std::optional<TFault> fault = ValueFault(constraint)) {
    TError error = Fault(*fault, valuesAt, values);
    error.name = constraint.name;
    return error;
  }
  return constraint;
}

TParsed<std::pair<double, double>> ParseRange(std::string_view text, const std::string& separator) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return Fault(TFault::Shape, 0, text);
  const auto low = ReadNumber(text.substr(0, colon), 0, separator);
  if (const TError* error = std::get_if<TError>(&low)) return *error;
  const auto high = ReadNumber(text.substr(colon + 1), colon + 1, separator);
  if (const TError* error = std::get_if<TError>(&high)) return *error;
  if (!(std::get<double>(low) < std::get<double>(high)))
    return Fault(TFault::WrongWayRound, 0, text);
  return std::pair(std::get<double>(low), std::get<double>(high));
}

TParsed<TConstrained> ParseSame(std::string_view text) {
  if (text != "b") return Fault(TFault::NotShareable, 0, text);
  return TConstrained::Order;
}

TParsed<TRate> ParseRate(std::string_view text, const std::string& separator) {
  // The units a heating rate is given in, and the seconds in each: a rate in K/min is divided by
  // 60 as kinetics::KelvinPerSecond does, to the digit the rate --B gives (a product with 1/60
  // rounds twice, and 3.3K/min came out a last digit away from --B=3.3).
  static constexpr std::array<std::pair<std::string_view, double>, 2> kUnits{{
      {"K/min", kinetics::kSecondsPerMinute},
      {"K/s", 1.0},
  }};
  for (const auto& [unit, seconds] : kUnits) {
    if (!text.ends_with(unit)) continue;
    std::string_view number = text.substr(0, text.size() - unit.size());
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    const auto value = ReadNumber(number, 0, separator);
    if (const TError* error = std::get_if<TError>(&value)) {
      // The whole rate is the part at fault: it is what a refusal quotes.
      TError fault = *error;
      fault.part = std::string(text);
      return fault;
    }
    const double typed = std::get<double>(value);
    if (!(typed > 0) || !std::isfinite(typed)) return Fault(TFault::NotPositive, 0, text);
    return TRate{typed / seconds, typed, unit};
  }
  return Fault(TFault::NoUnit, 0, text);
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

TRatedFile SplitRatedFile(const std::string& text, bool (*isFile)(const std::string&)) {
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos || isFile(text)) return {text, std::nullopt, 0};
  return {text.substr(0, at), text.substr(at + 1), at + 1};
}

TParsed<TRatedCurveFile> ParseRatedFile(const std::string& text, const std::string& separator,
                                        bool (*isFile)(const std::string&)) {
  const TRatedFile split = SplitRatedFile(text, isFile);
  TRatedCurveFile file{split.path, std::nullopt};
  if (!split.rate) return file;
  const TParsed<TRate> rate = ParseRate(*split.rate, separator);
  if (!rate.Ok()) return Shifted(rate.Error(), split.rateOffset);
  file.rate = rate.Value();
  return file;
}

TParsed<std::vector<TConstraint>> ParseRanges(std::string_view text, std::size_t component,
                                              const std::string& separator) {
  std::vector<TConstraint> constraints;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(";,", begin), text.size());
    const std::string_view entry = text.substr(begin, end - begin);
    const auto [trimBegin, trimEnd] = Trimmed(entry);
    if (trimBegin < trimEnd) {
      const std::optional<TEntry> matched = MatchEntry(entry, separator);
      if (!matched)
        return Fault(TFault::Shape, begin + trimBegin,
                     entry.substr(trimBegin, trimEnd - trimBegin));
      TConstraint constraint;
      constraint.component = component;
      constraint.name = matched->name;
      constraint.fixed = matched->fixed;
      const auto low = ReadCellNumber(matched->low, begin + matched->lowOffset, separator);
      if (const TError* error = std::get_if<TError>(&low)) return *error;
      constraint.low = constraint.high = std::get<double>(low);
      if (!matched->fixed) {
        const auto high = ReadCellNumber(matched->high, begin + matched->highOffset, separator);
        if (const TError* error = std::get_if<TError>(&high)) return *error;
        constraint.high = std::get<double>(high);
      }
      constraints.push_back(constraint);
    }
    begin = end + 1;
  }
  return constraints;
}

std::optional<TFault> ValueFault(const TConstraint& constraint) {
  if (!constraint.fixed && !(constraint.low < constraint.high)) return TFault::WrongWayRound;
  if (!kinetics::InDomain(constraint)) return TFault::OutsideDomain;
  return std::nullopt;
}

std::optional<TClash> FindClash(const kinetics::TConstraints& constraints, bool generalOrder) {
  const std::vector<TConstraint>& all = constraints.constraints;
  if (const auto conflict = kinetics::FindConflict(all, generalOrder))
    return TClash{TClash::TKind::Conflict, *conflict, 0, 0};
  if (!constraints.sameOrder) return std::nullopt;
  if (!generalOrder) return TClash{TClash::TKind::SharedOrderNeedsGeneral, {}, 0, 0};
  // One b for all: the constraints on b of different components must agree.
  const TConstraint* order = nullptr;
  for (const TConstraint& c : all) {
    if (c.name != TConstrained::Order) continue;
    if (order && (order->fixed != c.fixed || order->low != c.low || order->high != c.high))
      return TClash{TClash::TKind::SharedOrderDisagrees, {}, order->component, c.component};
    order = &c;
  }
  return std::nullopt;
}

}  // namespace fittext
