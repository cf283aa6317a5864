/*
 * Provides the shared helpers for the engine configuration tests: a log collector, a throwaway
 * folder, and JSON parse and print functions. engine_test_log starts the core and registers
 * receive with the logger for its lifetime, storing each message with its level for text and has
 * to inspect. engine_test_folder owns a fresh temporary directory, which put, get and exists reach
 * by name, and removes it on destruction.
 */
#include "engine_test_support.h"

#include "configuration/engine_list_file.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tessel;
namespace fs = std::filesystem;

engine_test_log::engine_test_log()
{
    // The core is started before the callback is registered with the logger.
    core_init();
    log_callback callback;
    callback.bind_method<&engine_test_log::receive>(this);
    logger::instance()->add_callback(callback);
}

engine_test_log::~engine_test_log()
{
    // The callback is rebuilt the same way as in the constructor to pass to remove_callback, and
    // the core shuts down only after removal.
    log_callback callback;
    callback.bind_method<&engine_test_log::receive>(this);
    logger::instance()->remove_callback(callback);
    core_shutdown();
}

void engine_test_log::receive(int level, text_ref message)
{
    messages_.emplace_back(level, std::string(message.text, size_t(message.length)));
}

// Each message becomes one line holding the level, a space and the text, in arrival order.
std::string engine_test_log::text() const
{
    std::string out;
    for (const auto& m : messages_)
        out += std::to_string(m.first) + " " + m.second + "\n";
    return out;
}

bool engine_test_log::has(int level, const std::string& message) const
{
    for (const auto& m : messages_) {
        // Both level and the whole message must match exactly.
        if (m.first == level && m.second == message)
            return true;
    }
    return false;
}

engine_test_folder::engine_test_folder()
{
    // The clock count plus a counter shared by all instances keeps folder names apart even within
    // one clock tick.
    static std::atomic<int> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p =
        fs::temp_directory_path() / ("orvane_engines_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    fs::create_directories(p);
    dir_ = p.generic_string();
}

engine_test_folder::~engine_test_folder()
{
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void engine_test_folder::put(const std::string& name, const std::string& bytes) const
{
    fs::path p = fs::path(at(name));
    // Parent folders of a nested name are created first, and truncation makes the bytes replace
    // any old contents.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string engine_test_folder::get(const std::string& name) const
{
    std::ifstream in(fs::path(at(name)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool engine_test_folder::exists(const std::string& name) const { return fs::exists(fs::path(at(name))); }

json_value parse_json(const std::string& text)
{
    memory_stream source(text.data(), int32_t(text.size()));
    json_document doc;
    // Text that fails to parse yields an empty json_value rather than an error.
    if (!json_value::parse_stream(doc, source, string("test")))
        return json_value();
    return static_cast<json_value&&>(doc.root);
}

std::string compact_json(const json_value& value)
{
    string_builder out;
    orvane::json_compact_text(value, out);
    text_ref text = out.view();
    return std::string(text.text, size_t(text.length));
}
