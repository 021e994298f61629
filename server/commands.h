// The operator commands of the one binary: serve, import-draws, add-draw,
// set-notice, set-discovery, credit, withdrawals, backtest, stats.
#pragma once

namespace qx {

// argv as main() got it; returns the process exit code.
int RunCommand(int argc, char** argv);

}  // namespace qx
