/*
 * Implements config_test_env: the constructor starts the framework core, hooks receive into the
 * logger, makes a unique temporary folder with a config subfolder and makes it the current folder,
 * and the destructor undoes these steps in reverse order. Files are read and written relative to
 * that folder with standard streams. The JSON helpers go through the framework's parser and
 * writer.
 */
#include "config_test_support.h"

#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tessel;
namespace fs = std::filesystem;

config_test_env::config_test_env()
{
    core_init();
    log_callback callback;
    callback.bind_method<&config_test_env::receive>(this);
    logger::instance()->add_callback(callback);

    // The steady clock stamp plus this per-process counter keeps two environments made within one
    // clock tick from sharing a folder.
    static std::atomic<int> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p = fs::temp_directory_path() / ("orvane_config_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    fs::create_directories(p / "config");
    dir_ = p.generic_string();
    // Saved so the destructor can return to it.
    old_dir_ = get_current_directory().c_str();
    set_current_directory(path(dir_.c_str()));
}

config_test_env::~config_test_env()
{
    // The previous folder is made current again first, so the temporary folder is no longer in use
    // when it is deleted.
    set_current_directory(path(old_dir_.c_str()));
    // The error_code overload does not throw; a folder that cannot be removed is simply left
    // behind.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    log_callback callback;
    // A callback bound the same way as in the constructor names the one to remove.
    callback.bind_method<&config_test_env::receive>(this);
    logger::instance()->remove_callback(callback);
    core_shutdown();
}

void config_test_env::receive(int level, text_ref message)
{
    // Only a text pointer and a length arrive, so the message is copied.
    messages_.emplace_back(level, std::string(message.text, size_t(message.length)));
}

std::string config_test_env::log() const
{
    std::string out;
    for (const auto& m : messages_)
        out += std::to_string(m.first) + " " + m.second + "\n";
    return out;
}

void config_test_env::put(const std::string& name, const std::string& bytes) const
{
    fs::path p = fs::path(dir_) / name;
    fs::create_directories(p.parent_path());
    // Truncates any earlier content; binary mode keeps bytes such as zero unchanged.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string config_test_env::get(const std::string& name) const
{
    std::ifstream in(fs::path(dir_) / name, std::ios::binary);
    std::ostringstream s;
    // For a missing file nothing is copied, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

bool config_test_env::exists(const std::string& name) const
{
    return fs::exists(fs::path(dir_) / name);
}

json_value json_of(const std::string& text)
{
    json_document doc;
    memory_stream source(text.data(), int32_t(text.size()));
    if (!json_value::parse_stream(doc, source, string("test")))
        return json_value();
    // The root is moved out of the document, which is destroyed on return.
    return static_cast<json_value&&>(doc.root);
}

std::string json_text(const json_value& value)
{
    string_builder out;
    json_value::write_text(value, out);
    return builder_text(out);
}

std::string builder_text(string_builder& out)
{
    text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}
