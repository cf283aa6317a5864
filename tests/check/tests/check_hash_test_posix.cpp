/*
 * Gives the digest line of /usr/bin/sha512sum for a file, read through popen, or the fallback when
 * that tool is not executable or the pipe cannot open.
 */
#include "tests/check/tests/check_hash_test.h"

#include <cstdio>
#include <unistd.h>

std::string system_sha512(const std::string& path, const std::string& fallback)
{
    if (access("/usr/bin/sha512sum", X_OK) != 0)
        return fallback;
    std::string command = "/usr/bin/sha512sum < '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return fallback;
    std::string out;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    // "HEX  -\n" from standard input.
    size_t space = out.find(' ');
    // Output without any space, such as none at all, is returned as it came.
    return space == std::string::npos ? out : out.substr(0, space) + "\n";
}
