/*
 * POSIX side of run_check: popen runs the line through the shell, and all of standard output is
 * read before pclose collects the status.
 */
#include "tests/check/tests/run_check.h"

#include <cstdio>
#include <sys/wait.h>

check_result run_check(const std::string& args)
{
    return run_command_line("'" ORVANE_BIN_DIR "/orvane-check' " + args);
}

check_result run_command_line(const std::string& command)
{
    check_result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    int status = pclose(pipe);
    // A child ended by a signal gives -1, the same as a failed popen.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
