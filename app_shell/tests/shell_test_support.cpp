/*
 * Implements the shell tests' helpers. temp_folder makes a fresh folder, optionally makes it
 * current, and starts the core for its lifetime; files are written and read relative to it.
 * allow_slow_engine_loads edits config/general.json inside such a folder. stored_zip assembles an
 * uncompressed zip archive in memory. run_program starts a child process and waits for it with a
 * time limit.
 */
#include "shell_test_support.h"

#include "framework/core/child_process.h"
#include "framework/core/core_init.h"
#include "framework/core/crc32.h"
#include "framework/io/file_system.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace shell_test {

temp_folder::temp_folder(bool make_current) : current_(make_current)
{
    tessel::core_init();
    // A steady clock count plus a per-process serial keeps two folders made in the same tick
    // apart. Errors are only collected in ec, so dir_ is set even when creation failed.
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec) / ("orvane_shell_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    fs::create_directories(p, ec);
    dir_ = p.generic_string();
    // The earlier current folder is saved so the destructor can restore it.
    if (current_) {
        old_dir_ = tessel::get_current_directory().c_str();
        tessel::set_current_directory(tessel::path(dir_.c_str()));
    }
}

temp_folder::~temp_folder()
{
    // The earlier folder is restored before the remove, so the process no longer sits in the tree
    // being deleted.
    if (current_)
        tessel::set_current_directory(tessel::path(old_dir_.c_str()));
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    tessel::core_shutdown();
}

// Parent folders are created first, so a name such as "config/general.json" works in a new folder;
// an existing file is truncated.
void temp_folder::put(const std::string& name, const std::string& bytes) const
{
    fs::path p = fs::path(dir_) / name;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened yields "", which allow_slow_engine_loads treats as a missing key.
std::string temp_folder::get(const std::string& name) const
{
    std::ifstream in(fs::path(dir_) / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool temp_folder::exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(fs::path(dir_) / name, ec);
}

namespace {

// Little endian, low byte first; only the low 16 bits of v are written.
void put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

// Finds the key, then the first digit after it, and replaces the run of digits and dots there with
// 60. For example `"engine_load_timeout_sec": 15.5,` becomes `"engine_load_timeout_sec": 60,`.
// With no key or no digit, the whole file is replaced by the single setting.
void allow_slow_engine_loads(const temp_folder& home)
{
    const std::string name = "config/general.json";
    const std::string key = "\"engine_load_timeout_sec\"";
    std::string text = home.get(name);
    const size_t at = text.find(key);
    const size_t value = at == std::string::npos ? at : text.find_first_of("0123456789", at + key.size());
    if (value == std::string::npos) {
        home.put(name, "{" + key + ":60}");
        return;
    }
    // A number running to the end of the text gives npos, and replace then clamps the length to
    // the end.
    const size_t end = text.find_first_not_of("0123456789.", value);
    text.replace(value, end - value, "60");
    home.put(name, text);
}

// Each member writes a local header, its name and its data to body, and a central directory entry
// holding the same CRC, sizes and the header's offset. Compressed and stored sizes are equal. The
// end record gives the member count twice, the directory's size, and its offset, which equals
// body.size() because the directory follows the body. Counts and name lengths are written in 16
// bits.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string body, directory;
    for (const auto& [name, data] : members) {
        const uint32_t crc = tessel::crc32_update(data.data(), data.size(), 0);
        // Taken before the header is written: the offset of this member's local header.
        const uint32_t offset = uint32_t(body.size());
        put32(body, 0x04034b50);
        put16(body, 10);
        put16(body, 0);
        put16(body, 0);  // stored
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, uint32_t(data.size()));
        put32(body, uint32_t(data.size()));
        put16(body, uint32_t(name.size()));
        put16(body, 0);
        body += name;
        body += data;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, uint32_t(data.size()));
        put32(directory, uint32_t(data.size()));
        put16(directory, uint32_t(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // The end record follows the body and the directory.
    std::string out = body + directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, uint32_t(body.size()));
    put16(out, 0);
    return out;
}

// Returns -1 when the child cannot start (the reason and whether the folder exists go to stderr)
// or when it outlives timeout_ms, in which case it is killed; otherwise it returns the child's
// exit code.
int run_program(const std::string& executable, const std::string& folder, const std::string& arguments,
                int timeout_ms)
{
    tessel::child_process child(true);
    if (!child.start(executable.c_str(), folder.c_str(), arguments.c_str())) {
        std::fprintf(stderr, "cannot start %s in %s (the folder %s): %s\n", executable.c_str(), folder.c_str(),
                     fs::is_directory(folder) ? "exists" : "is missing", child.start_error());
        return -1;
    }
    // Closing the child's input lets a program that reads its input see the end of it instead of
    // waiting.
    child.close_input();
    if (!child.wait_exit(timeout_ms)) {
        std::fprintf(stderr, "%s did not end within %d ms\n", executable.c_str(), timeout_ms);
        child.kill();
        return -1;
    }
    return child.exit_code();
}

}  // namespace shell_test
