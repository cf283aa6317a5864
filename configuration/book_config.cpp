/*
 * Reads, writes and labels the twenty opening-book sets. read hands the parsed file to read_json
 * through config_read_record, and write sends to_json to config_store. When the file has a "books"
 * array, every set is reset before the array fills them, so a set the array lacks comes back empty
 * rather than keeping its earlier values.
 */
#include "configuration/book_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/string_builder.h"
#include "framework/io/path.h"

namespace orvane {

using namespace tessel;

bool book_set::format_label(int32_t number, string_builder& out) const
{
    if (filename.is_empty()) {
        out.appendf("%d: %s", number, "[no book]");
        return false;
    }
    // Only the last path component is shown: set 3 with "books/main.bin", max_plies 16 and
    // randomness 0 reads "3: main.bin (ply:16)".
    path name = path(filename).file_name();
    out.appendf("%d: %s", number, name.c_str());
    append_limits(out);
    return true;
}

void book_set::append_limits(string_builder& out) const
{
    if (max_plies == 0 && randomness == 0)
        return;
    out.append_cstr(" (");
    if (max_plies != 0)
        out.appendf("ply:%d", max_plies);
    if (max_plies != 0 && randomness != 0)
        out.append_cstr(",");
    // A negative randomness prints with its sign, e.g. -50 gives "rnd:-50%"; %% is the literal
    // percent sign.
    if (randomness != 0)
        out.appendf("rnd:%d%%", randomness);
    out.append_cstr(")");
}

book_config::~book_config()
{
    if (save_pending())
        write();
}

void book_config::read()
{
    config_read_record(*this, file_name);
}

void book_config::read_json(const json_value& root)
{
    // Clamped to 0 .. 19, so it always indexes a set, though possibly one the file left empty.
    config_read_active(root, "active_set", active_set, set_count);
    config_read_sets(
        config_member(root, "books", json_array), sets, set_count, [](book_set& s) { s = book_set(); },
        [](book_set& s, const json_value& e) {
            config_read_string(e, "filename", s.filename);
            config_read_int(e, "max_plies", s.max_plies, 0, 1000);
            config_read_int(e, "randomness", s.randomness, -100, 100);
            config_read_bool(e, "sequential", s.sequential);
        });
}

// All twenty sets are written, empty ones included, so config_check_taken can pair the file's
// array elements with these in order.
json_value book_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_set", active_set);
    json_value list = json_value::make_array();
    for (const book_set& s : sets) {
        json_value object = json_value::make_object();
        config_put_string(object, "filename", s.filename);
        config_put_number(object, "max_plies", s.max_plies);
        config_put_number(object, "randomness", s.randomness);
        config_put_bool(object, "sequential", s.sequential);
        list.append(static_cast<json_value&&>(object));
    }
    config_put(root, "books", static_cast<json_value&&>(list));
    return root;
}

bool book_config::write()
{
    // "book" names the file in the failure logs, e.g. "failed to write book config".
    return config_store(to_json(), file_name, "book", file_state);
}

}  // namespace orvane
