// Fuzz target: any bytes read as one of a fit's constraint texts (--fix, --bounds, --fit-range,
// --same, a rate, FILE@RATE, a 範囲 cell) give a value that keeps its promises or a fault whose
// part is the text at its offset; the readers never throw, and every fault can be worded.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fittext/commandwords.h"
#include "fittext/fittext.h"

namespace {

// A fault names a part of the text read, where it lies; only Number carries the conversion's
// message; tscscan has words for every fault but Overflow, which travels as an exception.
void CheckFault(const fittext::TError& error, std::string_view text) {
  if (error.offset > text.size() || text.substr(error.offset, error.part.size()) != error.part)
    std::abort();
  if ((error.fault == fittext::TFault::Number) == error.reason.empty()) std::abort();
}

void CheckConstraint(const kinetics::TConstraint& c, bool fixed, std::size_t components) {
  if (c.fixed != fixed || c.component < 1 || c.component > components) std::abort();
  if (fixed && c.low != c.high) std::abort();
  if (fittext::ValueFault(c)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the reader, the second the components and the decimal separator.
  static const char* const kSeparators[] = {".", ",", "\xD9\xAB"};
  const int reader = data[0] % 7;
  const std::size_t components = data[1] % 21;
  const std::string separator = kSeparators[data[1] % 3];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  try {
    switch (reader) {
      case 0:
      case 1: {
        const bool fixed = reader == 0;
        const auto parsed = fittext::ParseConstraint(text, fixed, components, separator);
        if (parsed.Ok()) {
          CheckConstraint(parsed.Value(), fixed, components);
        } else {
          CheckFault(parsed.Error(), text);
          if (parsed.Error().fault != fittext::TFault::Overflow &&
              fittext::ConstraintRefusal(fixed ? "fix" : "bounds", text, fixed, components,
                                         parsed.Error())
                  .empty())
            std::abort();
        }
        break;
      }
      case 2: {
        const auto parsed = fittext::ParseRange(text, separator);
        if (parsed.Ok()) {
          const auto [low, high] = parsed.Value();
          if (!std::isfinite(low) || !std::isfinite(high) || !(low < high)) std::abort();
        } else {
          CheckFault(parsed.Error(), text);
          if (fittext::RangeRefusal(text, parsed.Error()).empty()) std::abort();
        }
        break;
      }
      case 3: {
        const auto parsed = fittext::ParseSame(text);
        if (parsed.Ok() != (text == "b")) std::abort();
        if (!parsed.Ok()) CheckFault(parsed.Error(), text);
        break;
      }
      case 4:
      case 5: {
        std::optional<fittext::TRate> rate;
        if (reader == 4) {
          const auto parsed = fittext::ParseRate(text, separator);
          if (!parsed.Ok()) {
            CheckFault(parsed.Error(), text);
            if (fittext::RateRefusal("fit", parsed.Error()).empty()) std::abort();
            break;
          }
          rate = parsed.Value();
        } else {
          const auto parsed =
              fittext::ParseRatedFile(text, separator, [](const std::string&) { return false; });
          if (!parsed.Ok()) {
            CheckFault(parsed.Error(), text);
            break;
          }
          // The file and the rate, with the '@' between them, are the whole text.
          const std::size_t at = text.rfind('@');
          if ((at == std::string::npos) != !parsed.Value().rate) std::abort();
          if (parsed.Value().path != text.substr(0, std::min(at, text.size()))) std::abort();
          rate = parsed.Value().rate;
        }
        if (rate && (!(rate->kelvinPerSecond > 0) || !std::isfinite(rate->kelvinPerSecond) ||
                     (rate->unit != "K/min" && rate->unit != "K/s")))
          std::abort();
        break;
      }
      default: {
        const auto parsed = fittext::ParseRanges(text, 1, separator);
        if (!parsed.Ok()) {
          CheckFault(parsed.Error(), text);
          break;
        }
        for (const kinetics::TConstraint& c : parsed.Value()) {
          if (c.component != 1 || !std::isfinite(c.low) || !std::isfinite(c.high)) std::abort();
          if (c.fixed && c.low != c.high) std::abort();
        }
        // Whatever was read can be checked together.
        (void)fittext::FindClash({parsed.Value(), false}, true);
        break;
      }
    }
  } catch (...) {
    std::abort();
  }
  return 0;
}
