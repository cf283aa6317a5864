/*
 * Writes the input to a mkstemp file, runs stockfish through popen with that file as its standard
 * input, and collects everything it prints. Returns false when the program is not executable or
 * the file or pipe cannot be made.
 */
#include "tests/check/tests/reference_engine.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

bool run_reference_engine(const std::string& input, std::string& output)
{
    const char* program = "/usr/games/stockfish";
    if (access(program, X_OK) != 0)
        return false;
    char name[] = "/tmp/orvane-reference-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return false;
    close(fd);
    std::ofstream(name, std::ios::binary) << input;
    std::string command = std::string(program) + " <" + name;
    FILE* pipe = popen(command.c_str(), "r");
    output.clear();
    if (pipe) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    unlink(name);
    return pipe != nullptr;
}
