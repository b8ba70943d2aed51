// The scan written out step by step: every row runs all its inner passes. Quadratic in the row
// count, and the reference the fast scan is checked against.
#include "rtl/extended.h"
#include "tsc/scan_internal.h"
#include "tsc/tsc.h"

namespace tsc {

bool RunTscScanLiteral(const TTscParams& p, const TTscRowEvent& onRow,
                       const TTscScanOptions& options) {
  const detail::TScanValues v = detail::PrepareScan(p);
  double S = 0;
  double T = p.To;
  double I = 0;
  detail::TPeak peak;
  while (rtl::LessEqual(T, p.Te)) {
    if (detail::CancelRequested(options)) return false;
    if (!detail::RowPassByPass(p, v, T, S, I, options)) return false;
    onRow(peak.Row(T, I));
    T = detail::NextTemperature(T);
  }
  return true;
}

}  // namespace tsc
