// Helpers of the engine list tests: a fresh folder per test, the log messages a test
// provoked, and entries written as JSON text.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/text_ref.h"

#include <string>
#include <vector>

namespace tessel {
class json_value;
}

// Starts the framework core for the test's lifetime and records every log message.
class engine_test_log {
public:
    engine_test_log();
    ~engine_test_log();
    // Every message so far as "LEVEL TEXT", one per line.
    std::string text() const;
    bool has(int level, const std::string& message) const;
    void clear() { messages_.clear(); }

private:
    void receive(int level, tessel::text_ref message);
    std::vector<std::pair<int, std::string>> messages_;
};

// A fresh folder below the system's temporary folder, removed at the end.
class engine_test_folder {
public:
    engine_test_folder();
    ~engine_test_folder();
    // The folder with '/' separators.
    const std::string& dir() const { return dir_; }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string dir_;
};

// Parses JSON text (the reader's dialect); an unset value when it does not parse.
tessel::json_value parse_json(const std::string& text);
// One line of compact JSON.
std::string compact_json(const tessel::json_value& value);
