// A fresh folder under the system's temporary folder for tests that touch the disk,
// removed with everything in it when the test ends; helpers to make files in it.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ui_test {

class temp_folder {
public:
    explicit temp_folder(const char* tag)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        for (int i = 0; i < 1000; ++i) {
            fs::path candidate = base / (std::string("orvane_") + tag + "_" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007) +
                                         "_" + std::to_string(i));
            if (fs::create_directory(candidate, ec)) {
                root = candidate;
                break;
            }
        }
    }
    ~temp_folder()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }

    // The folder (or a name inside it) with '/' separators.
    std::string path(const std::string& name = std::string()) const
    {
        std::string p = root.generic_string();
        return name.empty() ? p : p + "/" + name;
    }
    bool ok() const { return !root.empty(); }

    void write(const std::string& name, size_t bytes) const
    {
        std::ofstream out(root / name, std::ios::binary);
        out << std::string(bytes, 'x');
    }
    void make_folder(const std::string& name) const
    {
        std::error_code ec;
        std::filesystem::create_directories(root / name, ec);
    }
    // The file's modification time moved by the given hours from now.
    void age(const std::string& name, int hours) const
    {
        std::error_code ec;
        std::filesystem::last_write_time(root / name,
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(hours), ec);
    }

    std::filesystem::path root;
};

}  // namespace ui_test
