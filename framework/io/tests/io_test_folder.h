// A fresh folder for one test's files, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

class io_test_folder {
public:
    explicit io_test_folder(const char* tag);
    ~io_test_folder();

    // The folder, with '/' separators.
    const std::string& dir() const { return dir_; }
    // dir() + "/" + name.
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

    // Writes the bytes to a file below the folder, creating parent folders.
    void put(const std::string& name, const std::string& bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string get(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names of the files directly in the folder, sorted.
    std::string listing() const;

private:
    std::string dir_;
};
