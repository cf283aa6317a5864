#include "configuration/config_record.h"

#include "framework/core/heap.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/core/memory_stream.h"
#include "framework/io/vfs.h"

#include <cstring>

namespace orvane {

using namespace tessel;

bool config_record::tick_due(float dt)
{
    if (save_countdown <= 0.0f)
        return false;
    // A frame time that is not a positive number counts as none: a NaN would leave the
    // countdown NaN, which reads as clean, and the change would never be written.
    if (dt > 0.0f)
        save_countdown -= dt;
    return save_countdown <= 0.0f;
}

void* config_record_alloc(size_t size)
{
    return mem_alloc(size);
}

namespace {

// The largest configuration file read; a bigger one counts as unreadable (and is kept).
constexpr int32_t largest_file = 64 << 20;
// Bytes asked for at a time.
constexpr int32_t read_chunk = 16 << 10;

// Reads the stream to its end; false on a read error or when it holds more than
// `limit` bytes. Read forwards only: asking a file for its size first costs more
// system calls (seeks to the end and back) than the small files take to read.
bool read_to_end(stream& source, array<uint8_t>& bytes, int32_t limit)
{
    for (;;) {
        bytes.grow(bytes.count + read_chunk);
        int32_t done = 0;
        if (!source.read(bytes.data + bytes.count, read_chunk, done))
            return false;
        if (done <= 0)
            return true;
        bytes.count += done;
        if (bytes.count > limit)
            return false;
    }
}

// The whole file is read first and parsed from memory, which the reader takes byte by
// byte much faster than from the file. The usual file fits the buffer on the stack;
// a larger one grows on the heap.
bool load_json(const string& name, json_document& doc)
{
    strong_ref<vfs_file> source = make_ref<vfs_file>();
    if (!source || !source->open(name, file_read, file_share_read | file_share_write | file_share_delete))
        return false;
    inline_array<uint8_t, read_chunk> bytes;
    bool read = read_to_end(*source, bytes, largest_file);
    source->close();
    if (!read)
        return false;
    memory_stream text(bytes.data, bytes.count);
    return json_value::parse_stream(doc, text, name);
}

}  // namespace

namespace {

string& config_folder()
{
    static string folder;
    return folder;
}

}  // namespace

void set_config_folder(const string& folder) { config_folder() = folder; }

string config_file_path(const char* file_name)
{
    static constexpr char prefix[] = "config/";
    const string& folder = config_folder();
    if (folder.length() == 0 || std::strncmp(file_name, prefix, sizeof prefix - 1) != 0)
        return string(file_name);
    string name = folder;
    name.append(string("/"));
    name.append(string(file_name + sizeof prefix - 1));
    return name;
}

bool config_load(const char* file_name, json_document& doc, config_file_state& state)
{
    string name = config_file_path(file_name);
    state.values_lost = false;
    if (load_json(name, doc) && doc.root.type == json_object) {
        state.keep_file = false;
        return true;
    }
    // A missing file is the first start; an existing one that failed is the user's.
    state.keep_file = file_exists(name) && !is_directory(name);
    return false;
}

namespace {

// True when writing `taken` in place of `file` would lose a value of the file (the
// rules of config_check_taken). Recurses only where both sides hold objects or arrays,
// so its depth is that of the record's own values.
bool values_lost(const json_value& file, const json_value& taken)
{
    if (file.type == json_null)
        return false;
    if (file.type != taken.type)
        return true;
    if (file.type == json_object) {
        for (const json_member& m : file.members.entries) {
            const json_value* kept = taken.member(m.key.view());
            if (kept && values_lost(m.value, *kept))
                return true;
        }
        return false;
    }
    if (file.type != json_array)
        return false;
    // The readers skip elements of another type and stop where the record has no more
    // room, so the file's elements of the right type pair up with the record's in order.
    int32_t next = 0;
    for (const json_value& element : file.items) {
        if (element.type == json_null)
            continue;
        if (next == taken.items.count || values_lost(element, taken.items[next]))
            return true;
        ++next;
    }
    return false;
}

}  // namespace

void config_check_taken(const json_value& file, const json_value& taken, config_file_state& state)
{
    if (values_lost(file, taken)) {
        state.keep_file = true;
        state.values_lost = true;
    }
}

bool config_keep_file(const string& name, config_file_state& state)
{
    if (!state.keep_file)
        return true;
    if (!file_exists(name)) {
        state.keep_file = false;
        return true;
    }
    string backup = string::concat_string_cstr(name, ".bak");
    if (!move_path(name, backup))
        return false;
    if (state.values_lost)
        log_printf_level(5, "kept %s as %s: values of the wrong type or too many entries", name.c_str(),
                         backup.c_str());
    else
        log_printf_level(5, "kept unreadable %s as %s", name.c_str(), backup.c_str());
    state.keep_file = false;
    return true;
}

string config_kept_notice(const string& name, bool values_lost)
{
    // What matters comes first: the overlay cuts what does not fit the window.
    return string::format(values_lost ? "kept %s as %s.bak: it held values of the wrong type or too many entries, "
                                        "the defaults are used for them"
                                      : "kept %s as %s.bak: it could not be read, the defaults are used",
                          name.c_str(), name.c_str());
}

bool config_store(const json_value& root, const char* file_name, const char* word, config_file_state& state,
                  const char* create_message)
{
    ++state.write_count;
    string_builder text;
    if (!json_value::write_text(root, text)) {
        log_printf_level(5, "failed to write %s config json", word);
        return false;
    }
    string name = config_file_path(file_name);
    if (!config_keep_file(name, state)) {
        log_printf_level(5, "failed to write %s config", word);
        return false;
    }
    // The shell makes "config" at first start; a folder that went missing is made again.
    path folder = path(name).parent();
    if (!folder.is_empty() && !is_directory(folder.str()))
        create_directory(folder.str());

    strong_ref<file> target = make_ref<file>();
    bool opened = target && target->open_replace(name, file_share_read);
    if (!opened) {
        if (create_message)
            log_printf_level(5, "%s", create_message);
        else
            log_printf_level(5, "failed to create %s config", word);
    }
    text_ref bytes = text.view();
    // A short write is never closed as if it were whole: dropping the open file
    // abandons the temporary file and the target stays as it was.
    bool ok = opened && stream::write_exact(*target, bytes.text, bytes.length) && target->close();
    if (!ok)
        log_printf_level(5, "failed to write %s config", word);
    return ok;
}

}  // namespace orvane
