// Fuzz target: for any seven doubles (a short scan at most), the fast scan and the literal one
// deliver the same rows bit for bit, the same overflow reports in the same places, and end the
// same way.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "tsc/tsc.h"

namespace {

// Rows of one fuzzed scan at most: the literal scan is quadratic and each input must stay quick.
constexpr double kMaxSpan = 100;

// One scan as the outside world sees it: rows and reports in order, then how it ended.
using Scan = bool (*)(const tsc::TTscParams&, const tsc::TTscRowEvent&,
                      const tsc::TTscScanOptions&);

std::vector<std::uint64_t> Trace(Scan scan, const tsc::TTscParams& params, std::string& ending) {
  std::vector<std::uint64_t> events;
  tsc::TTscScanOptions options;
  options.onReport = [&](const std::string&) { events.push_back(~0ULL); };
  ending.clear();
  try {
    scan(
        params,
        [&](const tsc::TTscRow& row) {
          for (const double field : {row.T, row.I, row.Ipk, row.Tpk}) {
            std::uint64_t bits;
            std::memcpy(&bits, &field, sizeof bits);
            events.push_back(bits);
          }
        },
        options);
  } catch (const rtl::Exception& error) {
    ending = std::string(typeid(error).name()) + ": " + error.Message();
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double fields[7];
  if (size < sizeof fields) return 0;
  std::memcpy(fields, data, sizeof fields);
  tsc::TTscParams params{fields[0], fields[1], fields[2], fields[3],
                         fields[4], fields[5], fields[6]};
  if (params.Te - params.To > kMaxSpan) params.Te = params.To + kMaxSpan;

  std::string literalEnding;
  std::string fastEnding;
  const auto literal = Trace(&tsc::RunTscScanLiteral, params, literalEnding);
  const auto fast = Trace(&tsc::RunTscScan, params, fastEnding);
  if (literal != fast || literalEnding != fastEnding) std::abort();
  return 0;
}
