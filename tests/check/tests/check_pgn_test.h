// Platform helpers of the PGN command tests.
#pragma once

#include <string>

// Runs Debian's pgn-extract over a PGN file, writing what it read to `out`. False with
// a reason in `why` when the program is not there (Windows, or not installed) or fails.
bool run_pgn_extract(const std::string& in, const std::string& out, std::string& why);
