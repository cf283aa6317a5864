#include "tests/check/tests/run_check.h"

#include <cstdio>

check_result run_check(const std::string& args)
{
    // cmd.exe strips the outer quotes of a /c line that starts with one.
    std::string command = "\"\"" ORVANE_BIN_DIR "/orvane-check.exe\" " + args + "\"";
    check_result result;
    FILE* pipe = _popen(command.c_str(), "rb");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    result.exit_code = _pclose(pipe);
    return result;
}
