// Reading and writing "config/engines.json.gz": a JSON array of engine objects, one
// gzip member when the name ends in ".gz". The writer replaces the file through a
// temporary file, so a failed write leaves the old list byte for byte; a list file
// that exists but does not read, or holds a value the list cannot take, is moved aside
// before the first write over it.
#include "configuration/engine_list_file.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "configuration/engine_list.h"
#include "framework/core/buffered_stream.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/json_file.h"
#include "framework/io/path.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace orvane {

using namespace tessel;

namespace {

// Every element that is a non-empty string, in order.
void read_strings(const json_value* list, array<string>& out)
{
    if (!list || list->type != json_array)
        return;
    for (const json_value& v : list->items) {
        if (v.type == json_string && !v.text.is_empty())
            out.push(v.text);
    }
}

void put_strings(json_value& object, const char* key, const array<string>& strings)
{
    if (strings.count == 0)
        return;
    json_value list = json_value::make_array();
    list.items.grow(strings.count);
    for (const string& s : strings)
        list.items.push(json_value::from_string(s));
    config_put(object, key, static_cast<json_value&&>(list));
}

// An option's "name" when it is a string. Written files put it first, so the first
// member is looked at before the key's hash chain (the same member either way: a key
// holds one place).
const json_value* option_name(const json_value& option)
{
    if (option.members.count() > 0) {
        const json_member& first = option.members[0];
        if (first.key.equals_text_ref(text_ref::literal("name")))
            return first.value.type == json_string ? &first.value : nullptr;
    }
    return config_member(option, "name", json_string);
}

string normalised(const string& text)
{
    path p(text);
    return p.str();
}

}  // namespace

void engine_entry_read(json_value& object, engine_entry& out)
{
    if (object.type != json_object)
        return;
    config_read_string(object, "name", out.name);
    config_read_string(object, "command", out.command);
    if (config_read_string(object, "working_folder", out.working_folder))
        out.working_folder = normalised(out.working_folder);
    read_strings(object.member(text_ref::literal("arguments")), out.arguments);
    read_strings(object.member(text_ref::literal("init_strings")), out.init_strings);
    if (const json_value* v = config_member(object, "protocol", json_string)) {
        if (v->text.equals_cstr("uci"))
            out.protocol = protocol_uci;
        else if (v->text.equals_cstr("xboard"))
            out.protocol = protocol_xboard;
        else
            log_printf_level(4, "unknown protocol %s for engine %s", v->text.c_str(), out.name.c_str());
    }
    if (const json_value* v = config_member(object, "force_ponder", json_string)) {
        if (v->text.equals_cstr("off"))
            out.force_ponder = ponder_off;
        else if (v->text.equals_cstr("on"))
            out.force_ponder = ponder_on;
    }
    config_read_string(object, "force_own_book", out.force_own_book);
    config_read_int(object, "force_own_book_randomness", out.force_own_book_randomness, -100, 100);
    config_read_int(object, "elo", out.elo);
    // Odds scale the engine's clock: never negative, and a value that is not finite
    // (which the writer could not store) keeps the default.
    if (const json_value* v = config_member(object, "time_odds", json_number)) {
        if (std::isfinite(v->number))
            out.time_odds = v->number < 0.0 ? 0.0 : v->number;
    }
    config_read_bool(object, "gpu", out.gpu);
    config_read_string(object, "logo", out.logo);
    config_read_string(object, "comment", out.comment);
    config_read_bool(object, "crlf", out.crlf);
    config_read_bool(object, "old_protocol", out.old_protocol);
    config_read_bool(object, "white_pov", out.white_pov);
    config_read_bool(object, "white_pov_analysis", out.white_pov_analysis);
    if (const json_value* v = config_member(object, "variants", json_array)) {
        for (const json_value& variant : v->items) {
            if (variant.type == json_string)
                out.add_variant(variant.text);
        }
    }
    if (json_value* v = object.member(text_ref::literal("options")); v && v->type == json_array) {
        // Room for all of them at once (the list's engines carry dozens each).
        if (out.options.type == json_unset && v->items.count > 0)
            out.options = json_value::make_object();
        if (out.options.type == json_object)
            out.options.members.entries.grow(out.options.members.count() + v->items.count);
        for (json_value& option : v->items) {
            if (option.type != json_object)
                continue;
            const json_value* name = option_name(option);
            if (!name || name->text.is_empty())
                continue;
            string key = name->text;
            // A later option of the same name replaces an earlier one.
            out.options.set(key, static_cast<json_value&&>(option));
        }
    }
}

namespace {

// The JSON type each member of an engine object needs, and for arrays that of their
// elements.
struct member_type {
    const char* key;
    int32_t type;
    int32_t elements;
};

constexpr member_type engine_member_types[] = {
    {"name", json_string, json_unset},
    {"command", json_string, json_unset},
    {"working_folder", json_string, json_unset},
    {"arguments", json_array, json_string},
    {"init_strings", json_array, json_string},
    {"protocol", json_string, json_unset},
    {"force_ponder", json_string, json_unset},
    {"force_own_book", json_string, json_unset},
    {"force_own_book_randomness", json_number, json_unset},
    {"elo", json_number, json_unset},
    {"time_odds", json_number, json_unset},
    {"gpu", json_bool, json_unset},
    {"logo", json_string, json_unset},
    {"comment", json_string, json_unset},
    {"crlf", json_bool, json_unset},
    {"old_protocol", json_bool, json_unset},
    {"white_pov", json_bool, json_unset},
    {"white_pov_analysis", json_bool, json_unset},
    {"variants", json_array, json_string},
    {"options", json_array, json_object},
};

bool member_types_hold(const json_member& m)
{
    for (const member_type& t : engine_member_types) {
        if (!m.key.equals_cstr(t.key))
            continue;
        if (m.value.type == json_null)
            return true;
        if (m.value.type != t.type)
            return false;
        if (t.type != json_array)
            return true;
        for (const json_value& element : m.value.items) {
            if (element.type == json_null)
                continue;
            if (element.type != t.elements)
                return false;
            // An option is known by its name: one without a usable name is dropped.
            if (t.elements == json_object) {
                const json_value* name = option_name(element);
                if (!name || name->text.is_empty())
                    return false;
            }
        }
        return true;
    }
    return true;  // a key the list does not use
}

}  // namespace

bool engine_entry_types_hold(const json_value& object)
{
    if (object.type != json_object)
        return false;
    const json_value* name = config_member(object, "name", json_string);
    if (!name || name->text.is_empty())
        return false;
    for (const json_member& m : object.members.entries) {
        if (!member_types_hold(m))
            return false;
    }
    return true;
}

namespace {

// The entry's object without its options, which come last.
json_value entry_object_without_options(const engine_entry& e)
{
    json_value object = json_value::make_object();
    config_put_string(object, "name", e.name);
    config_put_string(object, "command", e.command);
    config_put_string(object, "working_folder", e.working_folder);
    put_strings(object, "arguments", e.arguments);
    put_strings(object, "init_strings", e.init_strings);
    if (e.protocol == protocol_uci || e.protocol == protocol_xboard)
        config_put(object, "protocol", json_value::from_cstr(engine_list::protocol_name(e.protocol)));
    if (e.force_ponder == ponder_off || e.force_ponder == ponder_on)
        config_put(object, "force_ponder", json_value::from_cstr(e.force_ponder == ponder_off ? "off" : "on"));
    if (!e.force_own_book.is_empty())
        config_put_string(object, "force_own_book", e.force_own_book);
    if (e.force_own_book_randomness != 0)
        config_put_number(object, "force_own_book_randomness", e.force_own_book_randomness);
    if (e.elo != 0)
        config_put_number(object, "elo", e.elo);
    if (e.time_odds != 1.0)
        config_put_number(object, "time_odds", e.time_odds);
    if (e.gpu)
        config_put_bool(object, "gpu", true);
    if (!e.logo.is_empty())
        config_put_string(object, "logo", e.logo);
    if (!e.comment.is_empty())
        config_put_string(object, "comment", e.comment);
    if (e.crlf)
        config_put_bool(object, "crlf", true);
    if (e.old_protocol)
        config_put_bool(object, "old_protocol", true);
    if (e.white_pov)
        config_put_bool(object, "white_pov", true);
    if (e.white_pov_analysis)
        config_put_bool(object, "white_pov_analysis", true);
    if (e.variants.count() > 0) {
        json_value list = json_value::make_array();
        list.items.grow(e.variants.count());
        for (const auto& v : e.variants)
            list.items.push(json_value::from_string(v.key));
        config_put(object, "variants", static_cast<json_value&&>(list));
    }
    return object;
}

}  // namespace

json_value engine_entry_to_json(const engine_entry& e)
{
    json_value object = entry_object_without_options(e);
    if (e.options.members.count() > 0) {
        json_value list = json_value::make_array();
        list.items.grow(e.options.members.count());
        for (const json_member& m : e.options.members)
            list.items.push(m.value);
        config_put(object, "options", static_cast<json_value&&>(list));
    }
    return object;
}

namespace {

void append_json_string(const string& text, string_builder& out)
{
    static const char hex[] = "0123456789abcdef";
    out.append_char('"');
    const char* p = text.c_str();
    int32_t run = 0;  // bytes copied as they are
    for (int32_t i = 0; i < text.length(); ++i) {
        uint8_t c = uint8_t(p[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append_bytes(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append_cstr("\\\""); break;
        case '\\': out.append_cstr("\\\\"); break;
        case '\n': out.append_cstr("\\n"); break;
        case '\r': out.append_cstr("\\r"); break;
        case '\t': out.append_cstr("\\t"); break;
        default: {
            char u[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
            out.append_cstr(u);
        }
        }
    }
    out.append_bytes(p + run, text.length() - run);
    out.append_char('"');
}

void append_json_number(double v, string_builder& out)
{
    if (!std::isfinite(v)) {
        out.append_cstr("null");
        return;
    }
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v)
            break;
    }
    out.append_cstr(text);
}

}  // namespace

void json_compact_text(const json_value& v, string_builder& out)
{
    switch (v.type) {
    case json_bool: out.append_cstr(v.boolean ? "true" : "false"); break;
    case json_number: append_json_number(v.number, out); break;
    case json_string: append_json_string(v.text, out); break;
    case json_array:
        out.append_char('[');
        for (int32_t i = 0; i < v.items.count; ++i) {
            if (i > 0)
                out.append_char(',');
            json_compact_text(v.items[i], out);
        }
        out.append_char(']');
        break;
    case json_object:
        out.append_char('{');
        for (int32_t i = 0; i < v.members.count(); ++i) {
            if (i > 0)
                out.append_char(',');
            append_json_string(v.members[i].key, out);
            out.append_char(':');
            json_compact_text(v.members[i].value, out);
        }
        out.append_char('}');
        break;
    default: out.append_cstr("null"); break;
    }
}

bool engine_list::load(const string& path_name)
{
    stopwatch watch;
    watch.start();
    file_name = path_name;
    json_document doc;
    if (!json_load_file(doc, path_name)) {
        // A missing file is a first start; an existing one that failed is the user's
        // list, which the next write must not replace unseen.
        file_state.keep_file = file_exists(path_name) && !is_directory(path_name);
        file_state.values_lost = false;
        return false;
    }
    file_state.keep_file = doc.root.type != json_array;
    file_state.values_lost = false;
    // An engine or a member of the wrong type is not taken: the next write would lose
    // it, so the file is kept first.
    if (!file_state.keep_file) {
        for (const json_value& element : doc.root.items) {
            if (element.type != json_null && !engine_entry_types_hold(element)) {
                file_state.keep_file = true;
                file_state.values_lost = true;
                break;
            }
        }
    }
    int32_t loaded = add_from_json(doc.root);
    log_printf_level(0, "loaded %d engines in %d msec", loaded, int32_t(watch.stop()));
    return true;
}

int32_t engine_list::add_from_json(json_value& root)
{
    int32_t loaded = 0;
    for (json_value& element : root.items) {
        engine_entry entry;
        engine_entry_read(element, entry);
        if (entry.name.is_empty())
            continue;
        if (add(entry) < 0)
            log_printf_level(4, "engine %s already exists - skipping", entry.name.c_str());
        else
            ++loaded;
    }
    return loaded;
}

bool engine_list::write(const string& path_name)
{
    ++file_state.write_count;
    // The option objects, most of the list, are lent to the written array (moved in
    // and back after the text is made) rather than copied.
    json_value root = json_value::make_array();
    root.items.grow(entries.count);
    for (engine_entry& e : entries) {
        json_value& object = root.items.emplace(entry_object_without_options(e));
        if (e.options.members.count() == 0)
            continue;
        json_value list = json_value::make_array();
        list.items.grow(e.options.members.count());
        for (json_member& m : e.options.members)
            list.items.push(static_cast<json_value&&>(m.value));
        config_put(object, "options", static_cast<json_value&&>(list));
    }
    string_builder text;
    // Only a value left unset (never read from a file) stops the text.
    bool whole = json_value::write_text(root, text);
    for (int32_t i = 0; i < entries.count; ++i) {
        json_members& options = entries[i].options.members;
        if (options.count() == 0)
            continue;
        json_value& lent = root.items[i].members.entries.last().value;
        for (int32_t k = 0; k < options.count(); ++k)
            options[k].value = static_cast<json_value&&>(lent.items[k]);
    }
    if (!whole) {
        log_printf_level(5, "cannot write %s", path_name.c_str());
        return false;
    }
    text_ref bytes = text.view();

    if (file_state.keep_file && path_name.equals(file_name) && !config_keep_file(path_name, file_state)) {
        log_printf_level(5, "cannot create %s", path_name.c_str());
        return false;
    }
    strong_ref<file> target = make_ref<file>();
    if (!target || !target->open_replace(path_name, file_share_read)) {
        log_printf_level(5, "cannot create %s", path_name.c_str());
        return false;
    }
    bool ok;
    if (path_name.ends_with(".gz")) {
        // The compressor hands out a few bytes at a time: gathered into whole
        // buffers before they reach the file.
        buffered_stream buffered(target.get(), buffered_stream::default_buffer_size);
        deflate_stream gz(&buffered, format_gzip, 9);
        gz.compressor().gzip_name = gzip_member_name(path_name);
        gz.compressor().gzip_time = uint32_t(std::time(nullptr));
        ok = stream::write_exact(gz, bytes.text, bytes.length);
        ok = gz.close() && ok;
        ok = buffered.close() && ok;
    } else {
        ok = stream::write_exact(*target, bytes.text, bytes.length);
    }
    // A short or failed write is never closed as if it were whole: releasing the open
    // file abandons the temporary file and the target stays as it was.
    ok = ok && target->close();
    if (!ok)
        log_printf_level(5, "cannot write %s", path_name.c_str());
    return ok;
}

}  // namespace orvane
