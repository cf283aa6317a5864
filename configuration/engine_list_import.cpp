// cutechess keeps a whole command line in "command" ("lc0 --weights=net.pb", or a
// quoted program path followed by arguments) and splits it when it starts the engine;
// the import splits it the same way into the program and its arguments. BanksiaGUI
// keeps the program and its arguments apart, the program often as an absolute path
// inside the engine's working folder, which the import makes relative to it.
#include "configuration/engine_list_import.h"

#include "configuration/config_read.h"
#include "configuration/engine_list.h"
#include "framework/core/command_line.h"
#include "framework/core/logger.h"
#include "framework/io/json_file.h"
#include "framework/io/path.h"

namespace orvane {

using namespace tessel;

namespace {

string normalised_path(const string& text)
{
    path p(text);
    return p.str();
}

// A text member, or the empty text.
string text_member(const json_value& object, const char* key)
{
    const json_value* v = object.member(text_ref::from_chars(key, -1));
    return v && v->type == json_string ? v->text : string();
}

// Every non-empty string of an array member, in order.
void read_strings(const json_value& object, const char* key, array<string>& out)
{
    const json_value* list = object.member(text_ref::from_chars(key, -1));
    if (!list || list->type != json_array)
        return;
    for (const json_value& v : list->items) {
        if (v.type == json_string && !v.text.is_empty())
            out.push(v.text);
    }
}

void read_variants(const json_value& object, engine_entry& out)
{
    const json_value* list = object.member(text_ref::literal("variants"));
    if (!list || list->type != json_array)
        return;
    for (const json_value& v : list->items) {
        if (v.type == json_string)
            out.add_variant(v.text);
    }
}

// Options in both formats carry the members of an option object; each object with a
// non-empty name is taken whole (moved out of the document).
void read_options(json_value& object, engine_entry& out)
{
    json_value* list = object.member(text_ref::literal("options"));
    if (!list || list->type != json_array)
        return;
    for (json_value& option : list->items) {
        if (option.type != json_object)
            continue;
        const json_value* name = option.member(text_ref::literal("name"));
        if (!name || name->type != json_string || name->text.is_empty())
            continue;
        string key = name->text;
        out.options.set(key, static_cast<json_value&&>(option));
    }
}

// The protocol text of the format: 1 or 2, or a warning and 0.
void read_protocol(const json_value& object, const char* xboard_word, engine_entry& out)
{
    const json_value* v = object.member(text_ref::literal("protocol"));
    if (!v)
        return;
    if (v->type == json_string && v->text.equals_cstr("uci"))
        out.protocol = protocol_uci;
    else if (v->type == json_string && v->text.equals_cstr(xboard_word))
        out.protocol = protocol_xboard;
    else
        log_printf_level(4, "unknown protocol %s for engine %s", v->to_display_string().c_str(), out.name.c_str());
}

// A command written as one quoted path: the quotes go.
string unquoted(const string& text)
{
    if (text.length() >= 2 && text.byte_at(0) == '"' && text.byte_at(text.length() - 1) == '"')
        return text.substr(1, text.length() - 2);
    return text;
}

void read_cutechess(json_value& object, engine_entry& out)
{
    out.name = text_member(object, "name");
    out.working_folder = normalised_path(text_member(object, "workingDirectory"));
    if (const json_value* v = config_member(object, "whitepov", json_bool)) {
        out.white_pov = v->boolean;
        out.white_pov_analysis = v->boolean;
    }
    string command = text_member(object, "command");
    command.trim();
    std::vector<std::string> parts = split_command_line(command.c_str());
    if (!parts.empty()) {
        out.command = normalised_path(string::from_chars(parts[0].data(), int32_t(parts[0].size())));
        for (size_t i = 1; i < parts.size(); ++i) {
            if (!parts[i].empty())
                out.arguments.push(string::from_chars(parts[i].data(), int32_t(parts[i].size())));
        }
    }
    read_protocol(object, "xboard", out);
    read_strings(object, "initStrings", out.init_strings);
    read_variants(object, out);
    read_options(object, out);
}

void read_banksia(json_value& object, engine_entry& out)
{
    json_value* app = object.member(text_ref::literal("app"));
    if (!app || app->type != json_object)
        return;
    out.name = text_member(*app, "name");
    out.working_folder = normalised_path(text_member(*app, "working folder"));
    config_read_int(*app, "elo", out.elo);
    config_read_bool(*app, "gpu", out.gpu);
    string logo = text_member(*app, "logo");
    if (!logo.is_empty())
        out.logo = normalised_path(logo);
    path command(unquoted(text_member(*app, "command")));
    path folder(out.working_folder);
    // Only within one drive can a command be written relative to the folder.
    if (command.is_absolute() && folder.is_absolute() &&
        (path::drive_colon_index(command.c_str()) < 0) == (path::drive_colon_index(folder.c_str()) < 0)) {
        path relative = command;
        if (relative.make_relative(folder) && relative.is_relative())
            command = relative;
    }
    out.command = command.str();
    read_protocol(*app, "wb", out);
    read_strings(*app, "initStrings", out.init_strings);
    read_strings(*app, "arguments", out.arguments);
    read_variants(*app, out);
    out.comment = text_member(object, "comment");
    read_options(object, out);
}

using entry_reader = void (*)(json_value&, engine_entry&);

import_result import_document(engine_list& list, json_value& root, entry_reader read, const char* source)
{
    import_result result;
    for (json_value& element : root.items) {
        engine_entry entry;
        if (element.type == json_object)
            read(element, entry);
        if (entry.name.is_empty())
            continue;
        if (list.add(entry) < 0)
            log_printf_level(4, "engine %s already exists - skipping", entry.name.c_str());
        else
            ++result.imported;
    }
    result.total = root.type == json_array ? root.items.count : 0;
    result.failed = false;
    log_printf_level(0, "imported %d/%d engines from %s", result.imported, result.total, source);
    return result;
}

import_result import_file(engine_list& list, const string& file_name, entry_reader read, const char* source)
{
    json_document doc;
    if (!json_load_file(doc, file_name))
        return import_result();
    return import_document(list, doc.root, read, source);
}

}  // namespace

import_result import_cutechess_engines(engine_list& list, const string& file_name)
{
    return import_file(list, file_name, read_cutechess, "cutechess");
}

import_result import_banksia_engines(engine_list& list, const string& file_name)
{
    return import_file(list, file_name, read_banksia, "banksia");
}

import_result import_cutechess_json(engine_list& list, json_value& root)
{
    return import_document(list, root, read_cutechess, "cutechess");
}

import_result import_banksia_json(engine_list& list, json_value& root)
{
    return import_document(list, root, read_banksia, "banksia");
}

}  // namespace orvane
