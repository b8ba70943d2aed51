// The joint and constrained fits' part of tscscan's command line: several curves with their
// rates, --fix, --bounds, --same and --fit-range, read and checked before any work so that a
// contradiction is a usage error naming the option.
#pragma once

#include "cli/options.h"

namespace cli {

// Checks the curves of --fit (several only as FILE@RATE, each file once, @RATE not with --B or
// --beta, several only with --peaks or --peak-at), reads --fix, --bounds, --same and --fit-range
// into command.constraints and command.range and refuses a constraint that names a component
// the fit will not have, a parameter outside the physical domain, or one that contradicts
// another. Throws EUsage.
void CheckJointFitCombinations(TCommand& command);

}  // namespace cli
