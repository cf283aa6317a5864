// Helpers of the configuration record tests: the framework core started, a fresh
// folder made the current one (records read and write "config/NAME.json" there), the
// log messages a test provoked, and JSON text in and out.
#pragma once

#include "framework/core/json_value.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_ref.h"

#include <string>
#include <vector>

class config_test_env {
public:
    config_test_env();
    ~config_test_env();

    // Every message so far as "LEVEL TEXT\n".
    std::string log() const;
    void clear_log() { messages_.clear(); }

    // Files below the folder.
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const;
    bool exists(const std::string& name) const;
    const std::string& dir() const { return dir_; }

private:
    void receive(int level, tessel::text_ref message);
    std::vector<std::pair<int, std::string>> messages_;
    std::string dir_;
    std::string old_dir_;
};

// Parses JSON text; an unset value when it does not parse.
tessel::json_value json_of(const std::string& text);
// The writer's text of a value.
std::string json_text(const tessel::json_value& value);
// A builder's text.
std::string builder_text(tessel::string_builder& out);

// A record with its defaults, held by the caller's one strong reference (records are
// made with none); give it back with T::release.
template <class T>
T* make_record()
{
    T* record = T::create();
    record->add_ref();
    return record;
}
