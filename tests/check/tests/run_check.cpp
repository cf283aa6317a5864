#include "tests/check/tests/run_check.h"

#include <cstdio>

std::string read_file_bytes(const std::string& name)
{
    std::string bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
}
