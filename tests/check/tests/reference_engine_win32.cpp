#include "tests/check/tests/reference_engine.h"

// stockfish is a Linux program: the Windows build has no reference engine.
bool run_reference_engine(const std::string&, std::string&)
{
    return false;
}
