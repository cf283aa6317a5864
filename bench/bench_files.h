// Input files of the benchmarks: corpora and pictures made by the bench/make_*.py
// scripts, found in a folder named by an environment variable or a default folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The bytes of NAME in the folder $ENV_VAR (or DEFAULT_DIR); empty when unreadable.
inline std::vector<uint8_t> bench_load(const char* env_var, const char* default_dir, const char* name)
{
    const char* dir = std::getenv(env_var);
    std::string path = std::string(dir ? dir : default_dir) + "/" + name;
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}
