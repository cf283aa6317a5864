// Runs Debian's stockfish as an outside reference for the chess tests. Only the Linux
// build has it; elsewhere the tests that need it are skipped.
#pragma once

#include <string>

// Feeds `input` (UCI commands, "quit" last) to /usr/games/stockfish and returns true
// with everything it printed, or false when the program is not available here.
bool run_reference_engine(const std::string& input, std::string& output);
