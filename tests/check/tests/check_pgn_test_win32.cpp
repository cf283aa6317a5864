/*
 * On Windows pgn-extract is always reported unavailable, so its test skips.
 */
#include "tests/check/tests/check_pgn_test.h"

bool run_pgn_extract(const std::string&, const std::string&, std::string& why)
{
    why = "pgn-extract is not available on Windows";
    return false;
}
