// A fresh folder under the temporary folder that is the working folder while it lives,
// for the tests that run orvane-check scenes in it and read back what they wrote.
#pragma once

#include "tests/check/tests/run_check.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

struct scene_dir {
    std::filesystem::path path, old;

    // PREFIX names the folder ("orvane-check-NAME-"); WITH_CONFIG makes its "config"
    // folder at once, for scenes that save their records there.
    explicit scene_dir(const char* prefix, bool with_config = false)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        path = fs::temp_directory_path(ec) / (prefix + std::to_string(std::random_device{}()));
        fs::create_directories(with_config ? path / "config" : path, ec);
        old = fs::current_path(ec);
        fs::current_path(path, ec);
    }
    ~scene_dir()
    {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(path, ec);
    }
    scene_dir(const scene_dir&) = delete;
    scene_dir& operator=(const scene_dir&) = delete;

    // Writes BYTES to NAME inside the folder, making the folders NAME lies in.
    void put(const std::string& name, const std::string& bytes) const
    {
        std::error_code ec;
        std::filesystem::create_directories((path / name).parent_path(), ec);
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return read_file_bytes((path / name).generic_string()); }
};
