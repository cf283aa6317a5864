/*
 * Runs the installed pgn-extract on the input, dropping its stderr, and reports absence or a
 * nonzero exit through why.
 */
#include "tests/check/tests/check_pgn_test.h"

#include <cstdlib>
#include <unistd.h>

bool run_pgn_extract(const std::string& in, const std::string& out, std::string& why)
{
    const char* program = "/usr/games/pgn-extract";
    if (access(program, X_OK) != 0) {
        why = "pgn-extract is not installed";
        return false;
    }
    std::string command = std::string(program) + " -s '" + in + "' -o '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        why = "pgn-extract failed on " + in;
        return false;
    }
    return true;
}
