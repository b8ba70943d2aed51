/*
 * Turns the result-style parses of fittext into exceptions, so that a caller gets either a usable
 * value or a throw.
 */
#include "cli/curvearguments.h"

#include "fittext/commandwords.h"
#include "fittext/fittext.h"
#include "rtl/exceptions.h"

namespace cli {

namespace {

// The overflow check has to come first: it leaves as its own exception type, and only the
// remaining faults get the refusal text that names the option.
[[noreturn]] void Refuse(const std::string& option, const fittext::TError& error) {
  fittext::RaiseOverflow(error);
  throw rtl::Exception(fittext::RateRefusal(option, error));
}

}  // namespace

TCurveFile ReadCurveArgument(const std::string& option, const std::string& text) {
  const fittext::TParsed<fittext::TRatedCurveFile> file = fittext::ParseRatedFile(text);
  if (!file.Ok()) Refuse(option, file.Error());
  const std::optional<fittext::TRate>& rate = file.Value().rate;
  // An absent rate stays nullopt so the caller can put in its own; "curve.txt@2K/min" gives 2/60,
  // about 0.0333 K/s.
  return {file.Value().path, rate ? std::optional(rate->kelvinPerSecond) : std::nullopt};
}

double ReadRate(const std::string& option, const std::string& text) {
  const fittext::TParsed<fittext::TRate> rate = fittext::ParseRate(text);
  if (!rate.Ok()) Refuse(option, rate.Error());
  return rate.Value().kelvinPerSecond;
}

}  // namespace cli
