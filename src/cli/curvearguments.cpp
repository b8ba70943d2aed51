#include "cli/curvearguments.h"

#include "fitspec/commandwords.h"
#include "fitspec/fitspec.h"
#include "rtl/exceptions.h"

namespace cli {

namespace {

[[noreturn]] void Refuse(const std::string& option, const fitspec::TError& error) {
  fitspec::RaiseOverflow(error);
  throw rtl::Exception(fitspec::RateRefusal(option, error));
}

}  // namespace

TCurveFile ReadCurveArgument(const std::string& option, const std::string& text) {
  const fitspec::TParsed<fitspec::TRatedCurveFile> file = fitspec::ParseRatedFile(text);
  if (!file.Ok()) Refuse(option, file.Error());
  const std::optional<fitspec::TRate>& rate = file.Value().rate;
  return {file.Value().path, rate ? std::optional(rate->kelvinPerSecond) : std::nullopt};
}

double ReadRate(const std::string& option, const std::string& text) {
  const fitspec::TParsed<fitspec::TRate> rate = fitspec::ParseRate(text);
  if (!rate.Ok()) Refuse(option, rate.Error());
  return rate.Value().kelvinPerSecond;
}

}  // namespace cli
