/*
 * Reads theme files in JSON form from the virtual file system. parse_theme_file opens and parses a
 * file and accepts only an object at the root. read_board_theme takes four named colours;
 * read_ui_theme starts from the light theme and overrides it with every member whose value
 * converts to a colour. Both require a non-empty string name and give nothing for a file without
 * one.
 */
#include "configuration/board_theme.h"

#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/io/vfs.h"
#include "framework/ui/theme.h"

#include <cmath>

namespace orvane {

using namespace tessel;

bool theme_colour_from_json(const json_value& v, uint32_t& out)
{
    if (v.type != json_number || !std::isfinite(v.number))
        return false;
    // The number is truncated and its low 32 bits kept, so 4294967295.7 gives 0xFFFFFFFF,
    // 4294967296 gives 0, and -1 also gives 0xFFFFFFFF.
    double t = std::trunc(v.number);
    // 2^63 is exactly representable; everything at or past it (or below -2^63) is out.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return false;
    out = uint32_t(uint64_t(int64_t(t)));
    return true;
}

namespace {

bool parse_theme_file(const string& path, json_document& doc)
{
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    if (!f->open(path, file_read, file_share_read)) {
        log_printf_level(4, "can't open %s", path.c_str());
        return false;
    }
    return json_value::parse_stream(doc, *f, path) && doc.root.type == json_object;
}

}  // namespace

bool read_board_theme(const string& path, string& name, board_colors& colours)
{
    // Colours are reset first, so a key that is missing or not a usable number keeps its default
    // colour.
    colours = board_colors();
    json_document doc;
    if (!parse_theme_file(path, doc))
        return false;
    const json_value& root = doc.root;
    struct member {
        const char* key;
        uint32_t* field;
    };
    const member members[] = {{"light", &colours.light},
                              {"dark", &colours.dark},
                              {"highlight_light", &colours.highlight_light},
                              {"highlight_dark", &colours.highlight_dark}};
    for (const member& m : members)
        if (const json_value* v = root.member(text_ref::from_chars(m.key, -1)))
            theme_colour_from_json(*v, *m.field);
    name = string();
    if (const json_value* n = root.member(text_ref::literal("name")))
        if (n->type == json_string)
            name = n->text;
    if (name.is_empty()) {
        colours = board_colors();
        return false;
    }
    return true;
}

strong_ref<theme> read_ui_theme(const string& path, string& name)
{
    json_document doc;
    if (!parse_theme_file(path, doc))
        return {};
    const json_value& root = doc.root;
    name = string();
    if (const json_value* n = root.member(text_ref::literal("name")))
        if (n->type == json_string)
            name = n->text;
    if (name.is_empty())
        return {};
    strong_ref<theme> t = theme::light();
    // Every member is tried, name included: a string fails the conversion and is skipped, while
    // any number, whatever its key, becomes a theme colour.
    for (const auto& m : root.members) {
        uint32_t c;
        if (theme_colour_from_json(m.value, c))
            t->set_color(text_ref::from_string(m.key), c);
    }
    return t;
}

}  // namespace orvane
