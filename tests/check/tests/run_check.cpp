/*
 * Test helpers: made_temp_folder creates a randomly named folder under the temp directory and
 * records it in a function-static list whose destructor deletes every recorded folder at program
 * exit; read_file_bytes returns a file's whole binary contents, or an empty string when it cannot
 * be opened.
 */
#include "tests/check/tests/run_check.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// The folders made_temp_folder made, removed when the program ends.
struct made_folders {
    std::vector<std::filesystem::path> paths;
    ~made_folders()
    {
        std::error_code ec;
        for (const std::filesystem::path& p : paths)
            std::filesystem::remove_all(p, ec);
    }
};

}  // namespace

std::string made_temp_folder(const std::string& prefix)
{
    static made_folders made;
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec) / (prefix + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir, ec);
    made.paths.push_back(dir);
    return dir.string();
}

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
