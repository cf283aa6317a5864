/*
 * Gives each test its own temporary folder. It writes and reads files relative to that folder,
 * lists its top-level entries, and deletes the whole tree when the object is destroyed.
 */
#include "io_test_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

io_test_folder::io_test_folder(const char* tag)
{
    // The steady-clock count plus a process-wide serial keep two folders with the same tag apart,
    // even when both are created within one clock tick.
    static std::atomic<int> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p = fs::temp_directory_path() /
                 ("orvane_io_" + std::string(tag) + "_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    fs::create_directories(p);
    dir_ = p.generic_string();
}

io_test_folder::~io_test_folder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ignored);
}

void io_test_folder::put(const std::string& name, const std::string& bytes) const
{
    fs::path p = fs::path(at(name));
    fs::create_directories(p.parent_path());
    // trunc makes a second put replace the file instead of leaving the tail of longer old content.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string io_test_folder::get(const std::string& name) const
{
    std::ifstream in(fs::path(at(name)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool io_test_folder::exists(const std::string& name) const { return fs::exists(fs::path(at(name))); }

std::string io_test_folder::listing() const
{
    std::vector<std::string> names;
    // The listing is not recursive, and sub-folders appear among the names; after sorting, the
    // names are joined with single spaces.
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().generic_string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}
