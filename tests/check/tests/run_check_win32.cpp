#include "tests/check/tests/run_check.h"

#include <cstdio>

check_result run_command_line(const std::string& command)
{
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

check_result run_check(const std::string& args)
{
    // cmd.exe strips the outer quotes of a /c line that starts with one.
    std::string command = "\"\"" ORVANE_BIN_DIR "/orvane-check.exe\" " + args + "\"";
    // Under Wine, _pclose now and then fails to collect the exit status of a command
    // that has ended (it returns -1), and under load cmd.exe now and then fails to start
    // the program at all (it returns 9009, "not recognized"). orvane-check never exits
    // with either code: run it again.
    check_result result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run_command_line(command);
        if (result.exit_code != -1 && result.exit_code != 9009)
            break;
    }
    return result;
}
